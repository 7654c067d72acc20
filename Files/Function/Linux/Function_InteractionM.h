// The platform half of the interaction built-ins: the Num Lock state, keys put into the input stream and
// the physical key state, over SDL2; the open and save file dialogs through zenity.
#pragma once

#include <cstdint>
#include <string>

// On while the lock is on and the key itself is not held.
bool Function_InteractionM_GetNumLock();
// Switches the lock and sends a Num Lock press and release through the input stream when it differs.
void Function_InteractionM_SetNumLock(bool on);
void Function_InteractionM_KeyPress(int32_t key);
void Function_InteractionM_KeyRelease(int32_t key);
// The key (or for codes 1, 2 and 4 to 6 the mouse button) is down now, whatever the frame's state says.
bool Function_InteractionM_KeyIsDown(int32_t key);

// The open or save dialog: the chosen full path, or the empty text after Cancel, where no dialog may wait,
// or when zenity is not installed. The filter is the game's "name|pattern|name|pattern" text (patterns
// separated by ';'); folder and caption may be null. A name typed into the save dialog without an
// extension gets the extension of the filter's first pattern.
std::string Function_InteractionM_FileDialog(bool save, const char* filter, const char* fileName, const char* folder,
                                             const char* caption);
// The extension a save dialog adds: the text after the first '.' that follows the first '|' of the filter,
// up to the next '|' (or ';'); empty when that names no plain extension.
std::string Function_InteractionM_DefaultExtension(const char* filter);
