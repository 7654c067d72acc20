// The render-state cache (wanted and applied values with dirty bits), the device layer that maps engine
// indices to device states, and the remembered drawing settings with their re-apply after a reset.
#include "Files/Graphics/Graphics_RenderState.h"

#include <cstring>
#include <initializer_list>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Support/Support_Convert.h"

namespace {

// Keeps render settings in three layers so that the device hears only of real changes. The GR_
// setters remember a setting in a global and put its engine value in the cache as wanted. Flush
// passes the dirty entries to the mapped functions, which convert them to device values, and a
// last layer drops any value equal to the one last sent. Texture stage states and the orthographic
// fog range skip the cache, so they flush the batcher first when they change. After a device
// reset, GR_D3D_SettingsInit rebuilds the device's state from the remembered globals.
enum class Conversion : uint8_t { None, Unchanged, Fill, Shade, Blend, Cull, Compare, FogMode, Mask15, StencilOp };

// initial is an engine value, as it stands before conversion. Entries with Conversion::None drive
// no device state, and their deviceState of 0 is not used.
struct EngineStateInfo {
  int32_t deviceState;
  Conversion conversion;
  int32_t initial;
};

// Per engine index: the device state it drives, how its value converts, and the cache's starting value.
const EngineStateInfo kEngineStates[kEngineRenderStateCount] = {
    {0, Conversion::None, 0},
    {DeviceState::ZEnable, Conversion::Unchanged, 0},
    {DeviceState::FillMode, Conversion::Fill, 3},
    {DeviceState::ShadeMode, Conversion::Shade, 1},
    {DeviceState::ZWriteEnable, Conversion::Unchanged, 1},
    {DeviceState::AlphaTestEnable, Conversion::Unchanged, 0},
    {DeviceState::SrcBlend, Conversion::Blend, 5},
    {DeviceState::DestBlend, Conversion::Blend, 6},
    {DeviceState::CullMode, Conversion::Cull, 0},
    {DeviceState::ZFunc, Conversion::Compare, 4},
    {DeviceState::AlphaRef, Conversion::Unchanged, 1},
    {DeviceState::AlphaFunc, Conversion::Compare, 5},
    {DeviceState::AlphaBlendEnable, Conversion::Unchanged, 1},
    {DeviceState::FogEnable, Conversion::Unchanged, 0},
    {0, Conversion::None, 0},
    {DeviceState::FogColour, Conversion::Unchanged, 0},
    {DeviceState::FogTableMode, Conversion::FogMode, 1},
    {DeviceState::FogStart, Conversion::Unchanged, 0},
    {DeviceState::FogEnd, Conversion::Unchanged, 0x3F800000},  // 1.0f
    {0, Conversion::None, 0},
    {DeviceState::RangeFogEnable, Conversion::Unchanged, 0},
    {DeviceState::Lighting, Conversion::Unchanged, 0},
    {0, Conversion::None, 0},
    {DeviceState::FogVertexMode, Conversion::FogMode, 3},
    {DeviceState::ColourWriteEnable, Conversion::Mask15, 15},
    {DeviceState::StencilEnable, Conversion::Unchanged, 0},
    {DeviceState::StencilFail, Conversion::StencilOp, 1},
    {DeviceState::StencilZFail, Conversion::StencilOp, 1},
    {DeviceState::StencilPass, Conversion::StencilOp, 1},
    {DeviceState::StencilFunc, Conversion::Compare, 8},
    {DeviceState::StencilRef, Conversion::Unchanged, 0},
    {DeviceState::StencilMask, Conversion::Unchanged, -1},
    {DeviceState::StencilWriteMask, Conversion::Unchanged, -1},
};

// Values outside a conversion's range fall back to one fixed device value instead of being passed
// on: a Blend of 18 becomes 1, a Compare of 0 becomes 8.
int32_t Convert(Conversion conversion, int32_t v) {
  switch (conversion) {
    case Conversion::Fill:
      return v == 1 || v == 2 ? v : 3;
    case Conversion::Shade:
      return v == 1 ? 1 : 2;
    case Conversion::Blend:
      return v >= 2 && v <= 17 ? v : 1;
    case Conversion::Cull:
      // Engine values 0, 1 and 2 become 1, 2 and 3; anything else counts as 0 and becomes 1.
      return v == 1 ? 2 : v == 2 ? 3 : 1;
    case Conversion::Compare:
      return v >= 1 && v <= 7 ? v : 8;
    case Conversion::FogMode:
      return v >= 0 && v <= 2 ? v : 3;
    case Conversion::Mask15:
      return v & 15;
    case Conversion::StencilOp:
      return v >= 2 && v <= 8 ? v : 1;
    default:
      return v;
  }
}

constexpr int32_t kSamplerDeviceState[4] = {DeviceSampler::MagFilter, DeviceSampler::MinFilter, DeviceSampler::AddressU,
                                            DeviceSampler::AddressV};

// The mask is an array of 32-bit words: bit 32 is the lowest bit of mask[1].
void SetBit(uint32_t* mask, int32_t bit, bool on) {
  uint32_t b = 1u << (bit & 31);
  if (on)
    mask[bit >> 5] |= b;
  else
    mask[bit >> 5] &= ~b;
}

bool Dirty(const uint32_t* mask, int32_t bit) { return (mask[bit >> 5] >> (bit & 31)) & 1u; }

// Float states travel through the integer state call as their raw bits, so 1.0f is sent as
// 0x3F800000. Copying the bytes avoids both a numeric conversion and an aliasing violation.
int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

void State(int32_t index, int32_t value) { g_RenderStateCache.SetRenderState(index, value); }

}  // namespace

CRenderStateCache g_RenderStateCache;

// The converted value last sent for each device state number, used to skip repeats. It is only
// right while every change goes through GR_D3D_SetDeviceRenderState.
int32_t g_DeviceRenderStates[kDeviceRenderStateCount];
int32_t g_DeviceSamplerStates[8][16];
uint8_t g_DeviceZEnable = 0;
// Holds the engine value, not the converted one: with culling on this is 2 while the device gets
// 3.
int32_t g_DeviceCullMode = 0;
uint8_t g_DeviceFogEnable = 0;
uint8_t g_DeviceLighting = 0;

// From here on are the remembered settings. They outlive a device reset, and GR_D3D_SettingsInit
// applies them again.
int32_t g_BlendSrc = 5, g_BlendDest = 6;
int32_t g_ColourWriteMask = 15;
uint8_t g_CullingOn = 0, g_HiddenOn = 1, g_ZWriteOn = 1, g_ShadingSmooth = 1, g_LightingOn = 0, g_Perspective = 1,
        g_FogOn = 0;
uint32_t g_FogColour = 0;
float g_FogStart = 0.0f, g_FogEnd = 1.0f;
uint8_t g_AlphaTestOn = 0;
int32_t g_AlphaTestRef = 0, g_AlphaTestFunc = 5;
uint8_t g_TextureBlending = 1;
uint8_t g_TextureInterpolation[8] = {};
uint8_t g_StartInterpolation = 0;
uint8_t g_TextureRepeat[8] = {};

// Applied and wanted start out equal and nothing is dirty, so the starting values aren't sent by a
// plain Flush. ForceAll is what gets them to the device.
CRenderStateCache::CRenderStateCache() {
  dirty[0] = dirty[1] = samplerDirty[0] = samplerDirty[1] = 0;
  for (int32_t i = 0; i < kEngineRenderStateCount; ++i)
    applied[i] = wanted[i] = savedWanted[i] = kEngineStates[i].initial;
  for (int32_t i = 0; i < kSamplerEntryCount; ++i) samplerApplied[i] = samplerWanted[i] = savedSamplerWanted[i] = 0;
}

void CRenderStateCache::SetRenderState(int32_t index, int32_t value) {
  if (index < 0 || index >= kEngineRenderStateCount || wanted[index] == value) return;
  wanted[index] = value;
  // Compared with the applied value, not the previous wanted one, so a change that is undone
  // before the next Flush costs nothing: 5 to 2 sets the bit, and back to 5 clears it.
  SetBit(dirty, index, value != applied[index]);
}

void CRenderStateCache::SetSamplerState(int32_t stage, int32_t entry, int32_t value) {
  if (stage < 0 || stage > 7 || entry < 0 || entry > 3) return;
  // Four entries per stage in one flat array: stage 2, entry 3 is index 11. Flush and Restore undo
  // this with i / 4 and i % 4.
  int32_t i = stage * 4 + entry;
  if (samplerWanted[i] == value) return;
  samplerWanted[i] = value;
  SetBit(samplerDirty, i, value != samplerApplied[i]);
}

// Returns the wanted value, which the device may not have yet. An index out of range gives 0.
int32_t CRenderStateCache::GetRenderState(int32_t index) const {
  return index >= 0 && index < kEngineRenderStateCount ? wanted[index] : 0;
}

int32_t CRenderStateCache::GetSamplerState(int32_t stage, int32_t entry) const {
  return stage >= 0 && stage <= 7 && entry >= 0 && entry <= 3 ? samplerWanted[stage * 4 + entry] : 0;
}

// Must run before a draw that depends on changed states, because the setters send nothing
// themselves.
void CRenderStateCache::Flush() {
  if ((dirty[0] | dirty[1]) != 0) {
    for (int32_t i = 0; i < kEngineRenderStateCount; ++i) {
      if (!Dirty(dirty, i)) continue;
      GR_D3D_SetRenderStateMapped(i, wanted[i]);
      // Bringing applied level with wanted is what lets the bits be cleared below; SetRenderState
      // relies on a clear bit meaning the two are equal.
      applied[i] = wanted[i];
    }
    dirty[0] = dirty[1] = 0;
  }
  if ((samplerDirty[0] | samplerDirty[1]) != 0) {
    for (int32_t i = 0; i < kSamplerEntryCount; ++i) {
      if (!Dirty(samplerDirty, i)) continue;
      GR_D3D_SetSamplerStateMapped(i / 4, i % 4, samplerWanted[i]);
      samplerApplied[i] = samplerWanted[i];
    }
    samplerDirty[0] = samplerDirty[1] = 0;
  }
}

// Marks entries dirty even where wanted equals applied, as after a reset, when the cache can't
// know that the device has lost its values. The layer below still skips values equal to
// g_DeviceRenderStates, so that record has to be cleared first, as GR_D3D_ApplyDefaultStates does.
void CRenderStateCache::ForceAll() {
  for (int32_t i = 1; i <= 13; ++i) SetBit(dirty, i, true);
  for (int32_t i = 15; i <= 18; ++i) SetBit(dirty, i, true);
  // Indices 14, 19 and 22 are passed over, since they have no device state to drive.
  for (int32_t i : {20, 21, 23, 24, 32}) SetBit(dirty, i, true);
  // Every stage's sampler entries: the callers rely on all of them being on the device afterwards.
  samplerDirty[0] = 0xFFFFFFFFu;
  Flush();
}

// There is one slot, so a second Save replaces the first. Only wanted values are kept, not the
// remembered globals.
void CRenderStateCache::Save() {
  std::memcpy(savedWanted, wanted, sizeof wanted);
  std::memcpy(savedSamplerWanted, samplerWanted, sizeof samplerWanted);
}

// Goes through the setters so that the dirty bits are worked out against what the device has now.
// Nothing is sent until the next Flush, and globals such as g_BlendSrc keep their current values.
void CRenderStateCache::Restore() {
  for (int32_t i = 0; i < kEngineRenderStateCount; ++i) SetRenderState(i, savedWanted[i]);
  for (int32_t i = 0; i < kSamplerEntryCount; ++i) SetSamplerState(i / 4, i % 4, savedSamplerWanted[i]);
}

void GR_D3D_SetRenderStateMapped(int32_t index, int32_t value) {
  if (index < 0 || index >= kEngineRenderStateCount) return;
  const EngineStateInfo& info = kEngineStates[index];
  // These four are recorded even if the device call is later skipped as a repeat.
  switch (index) {
    case EngineState::ZEnable:
      g_DeviceZEnable = value != 0;
      break;
    case EngineState::Culling:
      g_DeviceCullMode = value;
      break;
    case EngineState::Fog:
      g_DeviceFogEnable = value != 0;
      break;
    case EngineState::Lighting:
      g_DeviceLighting = value != 0;
      break;
    default:
      break;
  }
  if (info.conversion == Conversion::None) return;
  GR_D3D_SetDeviceRenderState(info.deviceState, Convert(info.conversion, value));
}

void GR_D3D_SetSamplerStateMapped(int32_t stage, int32_t entry, int32_t value) {
  if (stage < 0 || stage > 7 || entry < 0 || entry > 3) return;
  // Zero is the "on" value for both pairs: linear filtering for entries 0 and 1, wrapping for
  // entries 2 and 3. The setters therefore pass on ? 0 : 1.
  int32_t converted = entry < 2 ? (value == 0 ? DeviceSampler::FilterLinear : DeviceSampler::FilterPoint)
                                : (value == 0 ? DeviceSampler::AddressWrap : DeviceSampler::AddressClamp);
  int32_t number = kSamplerDeviceState[entry];
  if (g_DeviceSamplerStates[stage][number] == converted) return;
  g_DeviceSamplerStates[stage][number] = converted;
  Device_SetSamplerState(stage, number, static_cast<uint32_t>(converted));
}

void GR_D3D_SetDeviceRenderState(int32_t number, int32_t value) {
  // The last filter before the device. A repeated value stops here, even when ForceAll marked it
  // dirty.
  if (number < 0 || number >= kDeviceRenderStateCount || g_DeviceRenderStates[number] == value) return;
  g_DeviceRenderStates[number] = value;
  Device_SetRenderState(number, static_cast<uint32_t>(value));
}

void GR_D3D_ApplyDefaultStates() {
  // Fills every entry with -1. No default below has that value, so none of them is skipped as a
  // repeat.
  std::memset(g_DeviceRenderStates, 0xFF, sizeof g_DeviceRenderStates);
  // The device's samplers are back at their defaults too, so nothing counts as sent.
  std::memset(g_DeviceSamplerStates, 0xFF, sizeof g_DeviceSamplerStates);
  static const int32_t kDefaults[][2] = {
      {DeviceState::Lighting, 1},
      {DeviceState::ZEnable, 1},
      {DeviceState::FillMode, 3},
      {DeviceState::ShadeMode, 2},
      {DeviceState::ZWriteEnable, 1},
      {DeviceState::AlphaTestEnable, 0},
      {DeviceState::LastPixel, 1},
      {DeviceState::SrcBlend, 2},
      {DeviceState::DestBlend, 1},
      {DeviceState::CullMode, 1},
      {DeviceState::ZFunc, 4},
      {DeviceState::AlphaRef, 128},
      {DeviceState::AlphaFunc, 8},
      {DeviceState::DitherEnable, 1},
      {DeviceState::AlphaBlendEnable, 0},
      {DeviceState::FogEnable, 0},
      {DeviceState::SpecularEnable, 0},
      {DeviceState::FogColour, 0},
      {DeviceState::FogTableMode, 0},
      {DeviceState::FogStart, 0},
      {DeviceState::FogEnd, 1},
      {DeviceState::StencilEnable, 0},
      {DeviceState::StencilZFail, 1},
      {DeviceState::ColourWriteEnable, 15},
      {DeviceState::BlendOp, 1},
      {DeviceState::NormalizeNormals, 1},
  };
  for (const auto& entry : kDefaults) GR_D3D_SetDeviceRenderState(entry[0], entry[1]);
}

void GR_D3D_SaveRenderStates() { g_RenderStateCache.Save(); }

// Each mode is shorthand for a pair of factors; 0 and unknown modes get the 5, 6 pair that is also
// the starting value.
void GR_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1:
      GR_SetBlendFactors(5, 2);
      break;
    case 2:
      GR_SetBlendFactors(5, 4);
      break;
    case 3:
      GR_SetBlendFactors(1, 4);
      break;
    default:
      GR_SetBlendFactors(5, 6);
      break;
  }
}

void GR_SetBlendFactors(int32_t source, int32_t dest) {
  g_BlendSrc = source;
  g_BlendDest = dest;
  State(EngineState::SrcBlend, source);
  State(EngineState::DestBlend, dest);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel: red and blue alone give 1 + 4 = 5. GR_D3D_SettingsInit takes the mask
  // apart with the same bits.
  g_ColourWriteMask = (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0) + (alpha ? 8 : 0);
  State(EngineState::ColourWriteMask, g_ColourWriteMask);
}

void GR_3D_SetCulling(bool on) {
  g_CullingOn = on;
  // Engine value 2 reaches the device as 3, and 0 as 1; see Convert.
  State(EngineState::Culling, on ? 2 : 0);
}

// The wish is remembered even outside 3D mode, but depth testing is only switched on when both it
// and g_3DMode are set.
void GR_3D_SetHidden(bool on) {
  g_HiddenOn = on;
  State(EngineState::ZEnable, g_3DMode && on ? 1 : 0);
}

void GR_3D_SetZWriteEnable(bool on) {
  g_ZWriteOn = on;
  State(EngineState::ZWrite, on ? 1 : 0);
}

void GR_3D_SetShading(bool smooth) {
  g_ShadingSmooth = smooth;
  State(EngineState::Shading, smooth ? 2 : 1);
}

void GR_3D_SetLighting(bool on) {
  g_LightingOn = on;
  State(EngineState::Lighting, on ? 1 : 0);
}

// Only remembered: no device state or matrix changes here.
void GR_3D_SetPerspective(bool on) { g_Perspective = on; }

void GR_3D_SetMode(bool on) {
  // Asking for the current mode does nothing, so perspective and hidden settings changed since the
  // switch are kept.
  if ((g_3DMode != 0) == on) return;
  // What is batched so far belongs to the old mode and has to be drawn before the states change.
  GR_Batch_Flush();
  // Set before GR_3D_SetHidden, which reads it to decide on depth testing.
  g_3DMode = on ? 1 : 0;
  GR_3D_SetPerspective(on);
  GR_3D_SetHidden(on);
}

// Start and end come in as whole numbers from -32768 to 32767. When fog is turned off, the colour
// and range are still remembered, but only the enable state is changed.
void GR_3D_SetFog(bool on, uint32_t colour, int16_t start, int16_t end) {
  g_FogOn = on;
  g_FogColour = colour;
  g_FogStart = static_cast<float>(start);
  g_FogEnd = static_cast<float>(end);
  if (!g_FogOn) {
    State(EngineState::Fog, 0);
    return;
  }
  State(EngineState::Fog, 1);
  uint32_t caps = g_DeviceCaps.rasterCaps;
  // Table fog is preferred where the device offers both kinds. Range-based fog is requested only
  // in the vertex case.
  int mode = (caps & kRasterCapsFogTable) ? 1 : (caps & kRasterCapsFogVertex) ? 2 : 0;
  if (mode == 1) {
    State(EngineState::FogTableMode, 3);
  } else if (mode == 2) {
    State(EngineState::FogVertexMode, 3);
    State(EngineState::RangeFog, 1);
  } else {
    // The device offers neither kind, so the remembered setting is cleared too and a later
    // GR_D3D_SettingsInit won't turn fog on again.
    g_FogOn = 0;
    State(EngineState::Fog, 0);
    return;
  }
  // The fog colour is remembered as a script colour and converted only here: red, 0x0000FF,
  // becomes 0xFFFF0000.
  State(EngineState::FogColour, static_cast<int32_t>(GR_MakeARGB(g_FogColour, 255)));
  GR_3D_UpdateFogRange();
}

// Works from the projection values current at the call, so the orthographic range goes stale when
// the near or far plane changes until this runs again.
void GR_3D_UpdateFogRange() {
  if (g_ProjectionIsOrtho == 1) {
    double zn = g_ProjectionZNear, zf = g_ProjectionZFar;
    // Under an orthographic projection the distances are rescaled to fractions of the depth range:
    // with near 0 and far 1000, a fog from 250 to 750 becomes 0.25 to 0.75. The two planes must
    // differ, or this divides by zero.
    float start = static_cast<float>((static_cast<double>(g_FogStart) - zn) / (zf - zn));
    float end = static_cast<float>((static_cast<double>(g_FogEnd) - zn) / (zf - zn));
    // These go to the device at once, past the cache: what is already batched is drawn with the old range.
    if (g_DeviceRenderStates[DeviceState::FogStart] != FloatBits(start) ||
        g_DeviceRenderStates[DeviceState::FogEnd] != FloatBits(end))
      GR_Batch_Flush();
    GR_D3D_SetDeviceRenderState(DeviceState::FogStart, FloatBits(start));
    GR_D3D_SetDeviceRenderState(DeviceState::FogEnd, FloatBits(end));
  } else {
    // In the other case the plain distances are used, and they wait in the cache for the next
    // Flush.
    State(EngineState::FogStart, FloatBits(g_FogStart));
    State(EngineState::FogEnd, FloatBits(g_FogEnd));
  }
}

void GR_SetAlphaTest(bool on) {
  // Without a device the request is dropped entirely and not remembered, unlike the reference and
  // function setters below.
  if (!Device_Exists()) return;
  g_AlphaTestOn = on;
  State(EngineState::AlphaTest, on ? 1 : 0);
}

bool GR_GetAlphaTest() { return g_AlphaTestOn != 0; }

void GR_SetAlphaTestRef(int32_t reference) {
  g_AlphaTestRef = reference;
  State(EngineState::AlphaRef, reference);
}

int32_t GR_GetAlphaTestRef() { return g_AlphaTestRef; }

void GR_SetAlphaTestFunc(int32_t function) {
  g_AlphaTestFunc = function;
  State(EngineState::AlphaFunc, function);
}

void GR_SetTextureInterpolation(bool on) {
  for (int32_t stage = 0; stage < 8; ++stage) GR_SetTextureInterpolationExt(stage, on);
}

// Magnification and minification are switched together. A stage outside 0 to 7 is ignored.
void GR_SetTextureInterpolationExt(int32_t stage, bool on) {
  if (stage < 0 || stage > 7) return;
  g_TextureInterpolation[stage] = on;
  g_RenderStateCache.SetSamplerState(stage, kSamplerMagFilter, on ? 0 : 1);
  g_RenderStateCache.SetSamplerState(stage, kSamplerMinFilter, on ? 0 : 1);
}

void GR_SetTextureRepeat(bool on) {
  for (int32_t stage = 0; stage < 8; ++stage) GR_SetTextureRepeatExt(stage, on);
}

void GR_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage > 7) return;
  g_TextureRepeat[stage] = on;
  g_RenderStateCache.SetSamplerState(stage, kSamplerAddressU, on ? 0 : 1);
  g_RenderStateCache.SetSamplerState(stage, kSamplerAddressV, on ? 0 : 1);
}

// Stage 0 stands for all eight, which is exact only as long as no stage was set on its own.
bool GR_GetTextureInterpolation() { return g_TextureInterpolation[0] != 0; }
bool GR_GetTextureRepeat() { return g_TextureRepeat[0] != 0; }

void GR_SetTextureBlending(bool on) {
  g_TextureBlending = on;
  // Stage states go straight to the device, so vertices already batched must be drawn with the old
  // ones first.
  GR_Batch_Flush();
  GR_D3D_SetupTextureStages(on);
}

void GR_D3D_SetupTextureStages(bool on) {
  if (on) {
    // Modulate multiplies texture by vertex colour: half of each, 128 and 128 out of 255, gives
    // about 64. Alpha works the same way.
    Device_SetTextureStageState(0, DeviceStage::ColourOp, DeviceStage::OpModulate);
    Device_SetTextureStageState(0, DeviceStage::ColourArg1, DeviceStage::ArgTexture);
    Device_SetTextureStageState(0, DeviceStage::ColourArg2, DeviceStage::ArgDiffuse);
    Device_SetTextureStageState(0, DeviceStage::AlphaOp, DeviceStage::OpModulate);
    Device_SetTextureStageState(0, DeviceStage::AlphaArg1, DeviceStage::ArgTexture);
    Device_SetTextureStageState(0, DeviceStage::AlphaArg2, DeviceStage::ArgDiffuse);
  } else {
    // Only the operations change here, so the first argument stays whatever it was last set to.
    // The vertex colour and alpha no longer take part.
    Device_SetTextureStageState(0, DeviceStage::ColourOp, DeviceStage::OpSelectArg1);
    Device_SetTextureStageState(0, DeviceStage::AlphaOp, DeviceStage::OpSelectArg1);
  }
}

void GR_D3D_SettingsInit() {
  if (!Device_Exists()) return;
  g_BaseTextureStage = 0;
  // Comes first, because it wipes the record of sent values that the later steps are compared
  // with.
  GR_D3D_ApplyDefaultStates();
  State(EngineState::AlphaBlend, 1);
  State(EngineState::Culling, g_CullingOn ? 2 : 0);
  GR_SetBlendFactors(g_BlendSrc, g_BlendDest);
  GR_3D_SetLighting(g_LightingOn);
  State(EngineState::Shading, g_ShadingSmooth ? 2 : 1);
  GR_3D_SetHidden(g_HiddenOn);
  // Truncated back to the whole numbers GR_3D_SetFog takes. This also repeats the capability
  // check, so fog is switched off if the device can't do it.
  GR_3D_SetFog(g_FogOn, g_FogColour, static_cast<int16_t>(Real_TruncInt32(g_FogStart)),
               static_cast<int16_t>(Real_TruncInt32(g_FogEnd)));
  GR_D3D_SetTexture(g_BaseTextureStage, nullptr);
  // Uses the start setting rather than g_TextureInterpolation, so interpolation changed later, for
  // one stage or for all, is reset here.
  GR_SetTextureInterpolation(g_StartInterpolation);
  GR_Batch_Flush();
  GR_D3D_SetupTextureStages(g_TextureBlending);
  // Stage 0's setting is spread to all eight stages.
  GR_SetTextureRepeat(g_TextureRepeat[0]);
  GR_SetColourWriteEnable(g_ColourWriteMask & 1, g_ColourWriteMask & 2, g_ColourWriteMask & 4, g_ColourWriteMask & 8);
  State(EngineState::AlphaTest, g_AlphaTestOn);
  GR_SetAlphaTestRef(g_AlphaTestRef);
  GR_SetAlphaTestFunc(g_AlphaTestFunc);
  // Has to come last. The setters above mark nothing where the cached value hasn't changed,
  // although the device has just been put back to its defaults; forcing sends those values as
  // well.
  g_RenderStateCache.ForceAll();
}
