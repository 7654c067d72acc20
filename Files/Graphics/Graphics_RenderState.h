// The render-state cache that every drawing setting goes through, the device layer under it that turns
// engine states into device states and drops repeats, and the drawing settings scripts change.
#pragma once

#include <cstdint>

constexpr int32_t kEngineRenderStateCount = 33;  // engine indices 0..32
constexpr int32_t kSamplerEntryCount = 32;       // 8 stages x 4 entries

// Engine render-state indices.
namespace EngineState {
constexpr int32_t ZEnable = 1, FillMode = 2, Shading = 3, ZWrite = 4, AlphaTest = 5, SrcBlend = 6, DestBlend = 7,
                  Culling = 8, ZFunc = 9, AlphaRef = 10, AlphaFunc = 11, AlphaBlend = 12, Fog = 13, FogColour = 15,
                  FogTableMode = 16, FogStart = 17, FogEnd = 18, RangeFog = 20, Lighting = 21, FogVertexMode = 23,
                  ColourWriteMask = 24, StencilEnable = 25, StencilPass = 28, StencilFunc = 29, StencilRef = 30,
                  StencilWriteMask = 32;
}
// Sampler entries of a stage: 0 mag filter, 1 min filter (0 filtered), 2 and 3 address u, v (0 repeating).
constexpr int32_t kSamplerMagFilter = 0, kSamplerMinFilter = 1, kSamplerAddressU = 2, kSamplerAddressV = 3;

class CRenderStateCache {
 public:
  CRenderStateCache();

  void SetRenderState(int32_t index, int32_t value);
  void SetSamplerState(int32_t stage, int32_t entry, int32_t value);
  int32_t GetRenderState(int32_t index) const;
  int32_t GetSamplerState(int32_t stage, int32_t entry) const;
  // Applies every dirty state through the device layer, in ascending order.
  void Flush();
  // Marks the common states and every sampler entry dirty and flushes.
  void ForceAll();
  void Save();
  void Restore();
  // The debugger's graphics-state dump: wanted values of indices 1..32 as 32 little-endian 4-byte words.
  template <class Buffer>
  int32_t WriteToBuffer(Buffer* buffer) const {
    buffer->WriteBytes(&wanted[1], 4, 32);
    return 32;
  }
  bool HasDirty() const { return (dirty[0] | dirty[1] | samplerDirty[0] | samplerDirty[1]) != 0; }

  uint32_t dirty[2];
  int32_t applied[kEngineRenderStateCount];
  int32_t wanted[kEngineRenderStateCount];
  uint32_t samplerDirty[2];
  int32_t samplerApplied[kSamplerEntryCount];
  int32_t samplerWanted[kSamplerEntryCount];
  int32_t savedWanted[kEngineRenderStateCount];
  int32_t savedSamplerWanted[kSamplerEntryCount];
};

extern CRenderStateCache g_RenderStateCache;

// Device-layer shadows: the value last sent per device state number and per stage and sampler-state number;
// all bits set means none sent yet.
constexpr int32_t kDeviceRenderStateCount = 210;
extern int32_t g_DeviceRenderStates[kDeviceRenderStateCount];
extern int32_t g_DeviceSamplerStates[8][16];
extern uint8_t g_DeviceZEnable;
extern int32_t g_DeviceCullMode;
extern uint8_t g_DeviceFogEnable;
extern uint8_t g_DeviceLighting;

void GR_D3D_SetRenderStateMapped(int32_t index, int32_t value);
void GR_D3D_SetSamplerStateMapped(int32_t stage, int32_t entry, int32_t value);
void GR_D3D_SetDeviceRenderState(int32_t number, int32_t value);
void GR_D3D_ApplyDefaultStates();
// Saves the cache's wanted states (the application surface's drawing calls it before it changes states).
void GR_D3D_SaveRenderStates();

// Drawing settings remembered by their setters.
extern int32_t g_BlendSrc, g_BlendDest;
extern int32_t g_ColourWriteMask;
extern uint8_t g_CullingOn, g_HiddenOn, g_ZWriteOn, g_ShadingSmooth, g_LightingOn, g_Perspective, g_FogOn;
extern uint32_t g_FogColour;
extern float g_FogStart, g_FogEnd;
extern uint8_t g_AlphaTestOn;
extern int32_t g_AlphaTestRef, g_AlphaTestFunc;
extern uint8_t g_TextureBlending;
extern uint8_t g_TextureInterpolation[8];
extern uint8_t g_StartInterpolation;
extern uint8_t g_TextureRepeat[8];

void GR_SetBlendMode(int32_t mode);
void GR_SetBlendFactors(int32_t source, int32_t dest);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_3D_SetCulling(bool on);
void GR_3D_SetHidden(bool on);
void GR_3D_SetZWriteEnable(bool on);
void GR_3D_SetShading(bool smooth);
void GR_3D_SetLighting(bool on);
void GR_3D_SetPerspective(bool on);
// When the 3D flag changes: flushes, and the 3D, perspective and hidden-surface flags take the value.
void GR_3D_SetMode(bool on);
void GR_3D_SetFog(bool on, uint32_t colour, int16_t start, int16_t end);
void GR_3D_UpdateFogRange();
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int32_t reference);
int32_t GR_GetAlphaTestRef();
void GR_SetAlphaTestFunc(int32_t function);
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int32_t stage, bool on);
bool GR_GetTextureInterpolation();
bool GR_GetTextureRepeat();
void GR_SetTextureBlending(bool on);
void GR_D3D_SetupTextureStages(bool on);
void GR_D3D_SettingsInit();
