// Drawing the running room once per frame: the draw events in their fixed order (pre-draw; per view, or once
// without views: draw begin, each drawable instance's draw from the back, draw end; post-draw; GUI begin,
// GUI, GUI end).
//
// So far this is the order of the events only. The pictures the room itself puts on the screen (the
// application surface, the views' ports and projections, background and foreground layers, tiles, sprites
// of instances without a draw event, particle systems and the cursor) come with the graphics and sprite
// modules; drawing built-ins called from the events draw as they are.
#pragma once

#include <cstdint>

void Room_Draw();
// Raises (type, sub-type) for each drawable instance (live and visible) whose object has or inherits it,
// from the last of the active list to the first.
void Room_PerformDrawEvent(int32_t type, int32_t subType);
