// Feeds arbitrary bytes to the vector sprite reader, and draws what it accepts (without a device the
// batcher takes the vertices into scratch memory), so every count and index the renderer follows is one
// the reader checked. An empty corpus folder is first seeded with vector data the test game builder writes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/VectorData.h"

namespace {

using namespace gamebuilder;

std::vector<std::vector<uint8_t>> Seeds() {
  VectorData data;
  data.jpegTables = {0xFF, 0xD8, 0xFF, 0xD9};
  data.items.push_back(VectorBitmap(3, 6, 1, 1, {1, 2, 3, 4}));
  data.items.push_back(VectorBitmap(4, 5, 2, 1, {0, 1, 0, 0}, {}, {1, 2, 3, 4, 5, 6, 7, 8}));
  data.items.push_back(VectorBitmap(5, 3, 0, 0, EncodePng(2, 1, {0xFFFF0000, 0x800000FF})));
  VectorMeshData stroke = VectorRectangle(0, 0, 400, 400, 0, true);
  stroke.lineStyle = 0;
  stroke.linePoints = {{0, 0}, {40, 0}, {0, 40}};
  stroke.lineTriangles = {{0, 1, 2}};
  stroke.lineFringeEdges = {{0, 1}};
  stroke.lineFringeVectors = {{0, -1}, {1, 0}, {0, 1}};
  data.items.push_back(VectorShape(
      1, {VectorSolid(0x80FF0000), VectorGradient(1, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}), VectorBitmapFill(3, 1)},
      {stroke, VectorRectangle(0, 0, 100, 100, 1), VectorRectangle(0, 0, 100, 100, 2)}, {0xFF00FF00}));
  VectorPlacementData clip = VectorShow(3, 1);
  clip.clipDepth = 3;
  data.frames.push_back({{clip, VectorShow(3, 2, 20, 20), VectorShow(3, 4)}, {0, 400, 0, 400}});
  data.bounds = {0, 400, 0, 400};
  data.width = data.height = 2;
  data.masks = {RunLengths({"#.", ".#"})};

  std::vector<std::vector<uint8_t>> seeds = {WriteVectorData(data)};
  data.version = 5;
  seeds.push_back(WriteVectorData(data));
  data.versionWord = false;
  data.jpegTables.clear();
  data.masks.clear();
  seeds.push_back(WriteVectorData(data));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  // The reader gets exactly the input's bytes: a read past them is a report.
  std::vector<uint8_t> bytes(data, data + size);
  CSprite sprite;
  if (!sprite.LoadVectorData(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(size), 0, 0)) return 0;
  sprite.kind = kSpriteVector;
  g_VectorAntiAlias = 1;
  for (int32_t frame = 0; frame < sprite.frameCount && frame < 4; ++frame)
    sprite.DrawVector(frame, 0, 0, 10, 10, 1, 1, 30, 0xFFFFFF, 1);
  return 0;
}
