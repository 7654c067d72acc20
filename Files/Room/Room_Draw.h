// Drawing the running room once per frame: the pre-draw event; views following their instances; each
// visible view (or the whole room without views) with its clear, draw begin, background layers, then tiles,
// instances and particle systems merged by depth, foreground layers and draw end; the post-draw event; the
// GUI events; and the cursor sprite.
//
// The views are drawn into the application surface (when it is in use), which is then put on the window
// letterboxed; the pre-draw and post-draw events draw on the back buffer, the GUI events through the GUI
// transform.
#pragma once

#include <cstdint>

// Room pixels, inclusive: what the current view shows.
struct RoomRect {
  int32_t left, top, right, bottom;
};

void Room_Draw();
// The views follow their instances; the view-to-port slots and the port scale are rebuilt.
void Room_UpdateViews();
void Room_DrawView(const RoomRect& rect);
// Tiles (deepest first), instances (from the back of the active list) and particle systems merged by
// depth: at equal depths an instance comes before a particle system, which comes before a tile. The
// shorter orders serve rooms without tiles.
void Room_DrawByDepth(const RoomRect& rect);
void Room_DrawInstancesAndParticles(const RoomRect& rect);
void Room_DrawInstances();
// The visible bounds become the rectangle; then (type, sub-type) is raised for each drawable instance (live
// and visible) whose object has or inherits it, from the last of the active list to the first.
void Room_PerformDrawEvent(const RoomRect& rect, int32_t type, int32_t subType);
// The same; with clear, the window colour clears the target just before the first instance runs it.
// True when an instance ran it.
bool Room_PerformPreDrawEvent(const RoomRect& rect, int32_t type, int32_t subType, bool clear);
