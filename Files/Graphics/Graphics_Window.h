// The window layer's caption and full-screen services that the message box and the run loop use.
#pragma once

const char* GR_Window_GetCaption();
void GR_Window_SetCaption(const char* text, bool force);
void GR_D3D_LeaveFullscreen();
void GR_Window_Init();
