// The render-state cache's set rule, the device layer's mapping of engine states, and the drawing settings
// that are remembered and re-applied.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "GraphicsFixture.h"

namespace gfx {
namespace {

// Dirtiness is a comparison of the wanted and applied values, not a record that a setter ran. A
// fresh cache holds 5 for SrcBlend on both sides, so asking for 5 changes nothing, and going to 2
// and back to 5 before a flush leaves nothing to send.
TEST(RenderStateCache, DirtyExactlyWhileWantedDiffersFromApplied) {
  CRenderStateCache cache;
  EXPECT_FALSE(cache.HasDirty());
  cache.SetRenderState(EngineState::SrcBlend, 5);  // already wanted
  EXPECT_FALSE(cache.HasDirty());
  cache.SetRenderState(EngineState::SrcBlend, 2);
  EXPECT_TRUE(cache.HasDirty());
  EXPECT_EQ(cache.GetRenderState(EngineState::SrcBlend), 2);
  cache.SetRenderState(EngineState::SrcBlend, 5);  // back to the applied value
  EXPECT_FALSE(cache.HasDirty());
  cache.SetSamplerState(7, 3, 1);
  // Four entries per stage share one 32-bit word: stage 7, entry 3 is bit 7 * 4 + 3 = 31, the last
  // one.
  EXPECT_EQ(cache.samplerDirty[0], 1u << 31);
  cache.SetSamplerState(7, 3, 0);
  EXPECT_FALSE(cache.HasDirty());
}

// The indices sit just past each limit: 33 after the last render state, stage 8 after stage 7,
// entry 4 after entry 3.
TEST(RenderStateCache, OutOfRangeReadsAreZeroAndWritesIgnored) {
  CRenderStateCache cache;
  EXPECT_EQ(cache.GetRenderState(33), 0);
  EXPECT_EQ(cache.GetRenderState(-1), 0);
  EXPECT_EQ(cache.GetSamplerState(8, 0), 0);
  EXPECT_EQ(cache.GetSamplerState(0, 4), 0);
  cache.SetRenderState(33, 7);
  cache.SetSamplerState(8, 0, 7);
  EXPECT_FALSE(cache.HasDirty());
}

TEST(RenderStateCache, RestoreSetsTheSavedValuesByTheSetRule) {
  CRenderStateCache cache;
  cache.SetRenderState(EngineState::AlphaRef, 50);
  cache.Save();
  cache.SetRenderState(EngineState::AlphaRef, 90);
  // Changed only after Save, so Restore has to bring back sampler entries as well as render
  // states.
  cache.SetSamplerState(2, 0, 1);
  cache.Restore();
  EXPECT_EQ(cache.GetRenderState(EngineState::AlphaRef), 50);
  EXPECT_EQ(cache.GetSamplerState(2, 0), 0);
  EXPECT_TRUE(cache.HasDirty());  // 50 was never applied
}

// WriteToBuffer accepts any type with a matching WriteBytes, so a local struct that collects the
// bytes is enough here.
TEST(RenderStateCache, WritesTheWantedStatesOneToThirtyTwo) {
  struct Buffer {
    std::vector<uint8_t> bytes;
    void WriteBytes(const void* data, int size, int count) {
      const auto* p = static_cast<const uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + size * count);
    }
  } buffer;
  CRenderStateCache cache;
  cache.SetRenderState(1, 0x01020304);
  cache.SetRenderState(32, 7);
  // The result counts states, not bytes: 32 states of 4 bytes make 128. State n starts at byte 4 *
  // (n - 1), which puts state 1 at 0 and state 32 at 124; state 0 is left out.
  EXPECT_EQ(cache.WriteToBuffer(&buffer), 32);
  ASSERT_EQ(buffer.bytes.size(), 128u);
  EXPECT_EQ(buffer.bytes[0], 0x04);  // little-endian
  EXPECT_EQ(buffer.bytes[3], 0x01);
  EXPECT_EQ(buffer.bytes[124], 7);
}

// These tests work on the global cache, so it is saved around each of them. Values kept outside
// it, such as g_FogOn, g_BlendSrc or the device caps, are not covered, and a test that changes
// them puts them back itself.
class DeviceStates : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    GR_Batch_Flush();
    g_RenderStateCache.Save();
  }
  void TearDown() override {
    g_RenderStateCache.Restore();
    GR_Batch_Flush();
    Screen::TearDown();
  }
};

struct MappingCase {
  int32_t index, value, deviceState, sent;
};

// Engine index and value, the device state it drives, and the value that reaches it.
const MappingCase kMappings[] = {
    {2, 1, 8, 1},        {2, 7, 8, 3},   {3, 1, 9, 1},   {3, 5, 9, 2},   {6, 17, 19, 17},
    {6, 20, 19, 1},      {7, 0, 20, 1},  {8, 1, 22, 2},  {8, 2, 22, 3},  {8, 9, 22, 1},
    {9, 7, 23, 7},       {9, 0, 23, 8},  {16, 2, 35, 2}, {16, 9, 35, 3}, {23, -1, 140, 3},
    {24, 0x1F, 168, 15}, {26, 9, 53, 1}, {28, 8, 55, 8}, {29, 0, 56, 8}, {10, 300, 24, 300},
};

TEST_F(DeviceStates, EngineStatesAreConvertedByTheirTable) {
  for (const MappingCase& c : kMappings) {
    g_RenderStateCache.SetRenderState(c.index, c.value);
    // Flushed row by row because several rows share an index; with one flush at the end, the last
    // value would replace the earlier ones unseen.
    g_RenderStateCache.Flush();
    EXPECT_EQ(g_DeviceRenderStates[c.deviceState], c.sent) << "index " << c.index << " value " << c.value;
  }
}

TEST_F(DeviceStates, StatesWithoutADeviceStateReachNothing) {
  std::vector<int32_t> before(g_DeviceRenderStates, g_DeviceRenderStates + kDeviceRenderStateCount);
  for (int32_t index : {14, 19, 22}) g_RenderStateCache.SetRenderState(index, 77);
  g_RenderStateCache.Flush();
  // The flush marks the value as applied even though no device state takes it, so the entry does
  // not stay dirty.
  EXPECT_EQ(g_RenderStateCache.applied[19], 77);
  EXPECT_EQ(std::vector<int32_t>(g_DeviceRenderStates, g_DeviceRenderStates + kDeviceRenderStateCount), before);
}

TEST_F(DeviceStates, SamplerEntriesMeanFilteredAndRepeatingAtZero) {
  const int32_t kFilter = 5, kAddressU = 1;
  g_RenderStateCache.SetSamplerState(1, 0, 0);
  g_RenderStateCache.SetSamplerState(1, 2, 0);
  // Entries already applied as 0 are clean and a plain Flush would skip them; ForceAll sends them
  // regardless.
  g_RenderStateCache.ForceAll();
  EXPECT_EQ(g_DeviceSamplerStates[1][kFilter], 2);
  EXPECT_EQ(g_DeviceSamplerStates[1][kAddressU], 1);
  g_RenderStateCache.SetSamplerState(1, 0, 1);
  g_RenderStateCache.SetSamplerState(1, 2, 1);
  g_RenderStateCache.Flush();
  EXPECT_EQ(g_DeviceSamplerStates[1][kFilter], 1);
  EXPECT_EQ(g_DeviceSamplerStates[1][kAddressU], 3);
}

// Columns are mode, source factor, destination factor. Modes 7 and -1 are unknown and get the pair
// of mode 0.
TEST_F(DeviceStates, BlendModesChooseTheirFactors) {
  const int32_t cases[][3] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}, {-1, 5, 6}};
  for (const auto& c : cases) {
    GR_SetBlendMode(c[0]);
    EXPECT_EQ(g_BlendSrc, c[1]) << c[0];
    EXPECT_EQ(g_BlendDest, c[2]) << c[0];
    EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::SrcBlend), c[1]);
  }
  // Restoring the cache does not reach g_BlendSrc and g_BlendDest, so the mode is reset here.
  GR_SetBlendMode(0);
}

// The whole sampler table is compared, which also catches a write for stage 8 that lands on
// another stage's entry.
TEST_F(DeviceStates, TextureSettingsOfAStageOutsideTheEightChangeNothing) {
  CRenderStateCache before = g_RenderStateCache;
  GR_SetTextureInterpolationExt(8, true);
  GR_SetTextureRepeatExt(8, true);
  EXPECT_EQ(std::memcmp(before.samplerWanted, g_RenderStateCache.samplerWanted, sizeof before.samplerWanted), 0);
}

// The caps are replaced by hand to play a device without fog, then one with vertex fog alone. The
// EXPECT checks do not stop the test on failure, so the real caps are put back either way.
TEST_F(DeviceStates, FogNeedsTableOrVertexFog) {
  uint32_t caps = g_DeviceCaps.rasterCaps;
  g_DeviceCaps.rasterCaps = 0;
  GR_3D_SetFog(true, 0x0000FF, 10, 100);
  EXPECT_EQ(g_FogOn, 0);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::Fog), 0);
  g_DeviceCaps.rasterCaps = kRasterCapsFogVertex;
  GR_3D_SetFog(true, 0x0000FF, 10, 100);
  EXPECT_EQ(g_FogOn, 1);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::FogVertexMode), 3);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::RangeFog), 1);
  g_DeviceCaps.rasterCaps = caps;
  GR_3D_SetFog(false, 0, 0, 1);
}

// Fog distances travel through the integer state table as the bit pattern of a float. Copying the
// bytes recovers the number; a cast would convert the integer instead.
float AsFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST_F(DeviceStates, FogRangeIsNormalisedUnderAnOrthographicProjection) {
  GR_3D_SetFog(true, 0x0000FF, 100, 1000);
  g_RenderStateCache.Flush();
  // A distance d becomes (d - 1) / 31999: 100 gives about 0.0031 and 1000 about 0.0312.
  EXPECT_FLOAT_EQ(AsFloat(g_DeviceRenderStates[36]), static_cast<float>(99.0 / 31999.0));
  EXPECT_FLOAT_EQ(AsFloat(g_DeviceRenderStates[37]), static_cast<float>(999.0 / 31999.0));
  EXPECT_EQ(static_cast<uint32_t>(g_RenderStateCache.GetRenderState(EngineState::FogColour)), 0xFFFF0000u);
  // With the flag cleared, the update rewrites the remembered range as plain distances. Nothing is
  // flushed here, so the values are read from the cache.
  g_ProjectionIsOrtho = 0;
  GR_3D_UpdateFogRange();
  EXPECT_FLOAT_EQ(AsFloat(g_RenderStateCache.GetRenderState(EngineState::FogStart)), 100.0f);
  EXPECT_FLOAT_EQ(AsFloat(g_RenderStateCache.GetRenderState(EngineState::FogEnd)), 1000.0f);
  g_ProjectionIsOrtho = 1;
  GR_3D_SetFog(false, 0, 0, 1);
}

TEST_F(DeviceStates, FogColoursWhatLiesBeyondTheRange) {
  // 2D drawing lies halfway into the camera's depth, far beyond a range ending at 1000.
  GR_3D_SetFog(true, 0x0000FF, 100, 1000);
  GR_Draw_Rectangle(10, 10, 20, 20, 0);
  // The first rectangle may still be waiting in the batch, and it must keep the range it was drawn
  // under. The new range starts beyond the depth of 2D drawing, so the second rectangle stays
  // white.
  GR_3D_SetFog(true, 0x0000FF, 20000, 30000);
  GR_Draw_Rectangle(30, 10, 40, 20, 0);
  GR_3D_SetFog(false, 0, 0, 1);
  Image image = ReadScreen();
  EXPECT_EQ(image.At(15, 15), kRed);
  EXPECT_EQ(image.At(35, 15), kWhite);
}

TEST_F(DeviceStates, SettingsInitBringsBackTheRememberedSettings) {
  GR_3D_SetFog(true, 0x00FF00, 5, 50);
  GR_SetTextureInterpolation(!g_StartInterpolation);
  GR_SetTextureRepeatExt(0, true);
  // Stage 5 is set against stage 0 so that the loop below can show stage 0's setting replacing it.
  GR_SetTextureRepeatExt(5, false);
  GR_SetAlphaTestRef(42);
  GR_D3D_SettingsInit();
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::Fog), 1);
  EXPECT_EQ(static_cast<uint32_t>(g_RenderStateCache.GetRenderState(EngineState::FogColour)), 0xFF00FF00u);
  EXPECT_FLOAT_EQ(g_FogEnd, 50.0f);
  for (int32_t stage = 0; stage < 8; ++stage) {
    // The sampler entry is inverted: 0 means filtered, so interpolation switched on expects 0.
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(stage, 0), g_StartInterpolation ? 0 : 1) << stage;
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(stage, 2), 0) << stage;  // every stage repeats as stage 0
  }
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::AlphaRef), 42);
  EXPECT_FALSE(g_RenderStateCache.HasDirty());  // all of it is on the device
  GR_3D_SetFog(false, 0, 0, 1);
  GR_SetTextureRepeat(false);
  GR_SetAlphaTestRef(0);
  // TearDown restores the latest snapshot, so this one makes it keep the settings as they stand
  // now.
  g_RenderStateCache.Save();
}

}  // namespace
}  // namespace gfx
