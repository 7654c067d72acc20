// Binding device textures to the fixed pipeline's stages, with the texture-swap count the overlay shows.
#pragma once

#include <cstdint>

struct DeviceTexture;

// One device texture; the texture layer adds its CPU copy, size and render-target surfaces.
struct CDeviceTexture {
  DeviceTexture* texture = nullptr;
};

// The stage the batcher binds its texture to (shaders may move it).
extern int32_t g_BaseTextureStage;
// Texture changes this frame; the frame start zeroes it.
extern int32_t g_TextureSwaps;

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* texture);
