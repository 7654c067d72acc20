// Texture binding per stage through the device layer.
#include "Files/Graphics/Graphics_DeviceTexture.h"

#include "Files/Graphics_API/GraphicsAPI_Device.h"

int32_t g_BaseTextureStage = 0;
int32_t g_TextureSwaps = 0;

namespace {
CDeviceTexture* g_BoundTextures[8];
}

void GR_D3D_SetTexture(int32_t stage, CDeviceTexture* texture) {
  if (stage < 0 || stage > 7) return;
  if (g_BoundTextures[stage] != texture) {
    g_BoundTextures[stage] = texture;
    ++g_TextureSwaps;
  }
  Device_SetTexture(stage, texture != nullptr ? texture->texture : nullptr);
}
