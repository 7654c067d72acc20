// The game registrar's movement, motion-planning and collision families: place and move built-ins, paths
// started by instances, the planners and their grids, and the shape, position and distance queries.
#pragma once

void Function_Motion_Register();
void Function_Collision_Register();
