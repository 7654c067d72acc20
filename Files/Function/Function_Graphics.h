// The drawing built-ins for colours, draw state, primitive shapes, user primitives, pixel reads and textures.
#pragma once

// Registers them in the built-in function table.
void Function_Graphics_Init();
// The surface built-ins and the window and display built-ins, which Function_Graphics_Init registers after
// its own.
void Function_GraphicsSurface_Init();
void Function_GraphicsWindow_Init();
