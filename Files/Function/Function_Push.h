// Local push notifications and the Windows 8 store-app features: neither service exists on this platform,
// so the built-ins are registered for games that call them and answer with fixed results.
#pragma once

void InitPushFunctions();
void Function_Win8_Init();
// The asynchronous pass's push step, every frame: no notification ever arrives here.
void Push_DispatchEvents();
