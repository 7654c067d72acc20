// The drawing built-ins for colours, draw state, primitive shapes, user primitives, pixel reads and textures.
#pragma once

// Registers them in the built-in function table.
void Function_Graphics_Init();
