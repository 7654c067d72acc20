// The platform half of the interaction built-ins: the Num Lock state, keys put into the input stream and
// the physical key state, over SDL2.
#pragma once

#include <cstdint>

// On while the lock is on and the key itself is not held.
bool Function_InteractionM_GetNumLock();
// Switches the lock and sends a Num Lock press and release through the input stream when it differs.
void Function_InteractionM_SetNumLock(bool on);
void Function_InteractionM_KeyPress(int32_t key);
void Function_InteractionM_KeyRelease(int32_t key);
// The key (or for codes 1, 2 and 4 to 6 the mouse button) is down now, whatever the frame's state says.
bool Function_InteractionM_KeyIsDown(int32_t key);
