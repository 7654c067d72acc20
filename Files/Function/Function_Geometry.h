// The geometry built-ins: points and rectangles against rectangles, triangles and circles, distances,
// directions, vector components, dot products and angle differences.
#pragma once

// The ones of the math registrar: distances, directions, components, dot products, angle_difference.
void Function_Geometry_Register();
// The ones of the game registrar: the six point-in and rectangle-in tests.
void Function_Geometry_RegisterGame();
