// The drawing built-ins for colours, draw state, primitive shapes, user primitives, pixel reads and textures.
#pragma once

#include <cstdint>

struct ScriptValue;

// Registers them in the built-in function table, with the sprite, background and path drawing built-ins.
void Function_Graphics_Init();
// The surface built-ins and the window and display built-ins, which Function_Graphics_Init registers after
// its own.
void Function_GraphicsSurface_Init();
void Function_GraphicsWindow_Init();

void Function_GraphicsSprite_Init();
void Function_GraphicsTile_Init();
void Function_GraphicsSkeleton_Init();

// Results of the texture getters: a texture value (pointer kind), and the [left, top, right, bottom] UVs of
// a texture handle on its page ([0, 0, 1, 1] for a texture id or none).
void Function_ReturnTexture(ScriptValue* result, int32_t handle);
void Function_ReturnUVs(ScriptValue* result, int32_t handle);
