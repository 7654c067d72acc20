// Feeds arbitrary bytes to the 3D model file reader, then writes what it read and reads that again: the
// second reading must accept the text the first one made. An empty corpus folder is seeded with the files
// of two small models.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Model.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  auto file = [](const std::vector<std::pair<int32_t, std::vector<double>>>& records) {
    int32_t model = GR_Model_Create();
    for (const auto& [kind, values] : records)
      GR_Model_AddRecord(model, kind, values.data(), static_cast<int32_t>(values.size()));
    std::string text = GR_Model_WriteFile(GR_Model_Get(model));
    GR_Model_Destroy(model);
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  fuzz::SeedEmptyCorpus(
      *argc, *argv,
      {file({{kModelBegin, {4}},
             {kModelVertexColour, {0, 0, 0, 255, 1}},
             {kModelVertexNormalTexture, {1, 0, 0, 0, 0, 1, 0.5f, 0.5f}},
             {kModelVertex, {0, 1, 0}},
             {kModelEnd, {}}}),
       file({{kModelBlock, {0, 0, 0, 1, 1, 1, 1, 1}}, {kModelCylinder, {0, 0, 0, 2, 2, 2, 1, 1, 1, 8}},
             {kModelEllipsoid, {0, 0, 0, 1, 1, 1, 1, 1, 6}}, {kModelFloor, {0, 0, 0, 4, 4, 0, 1, 1}}})});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int32_t model = GR_Model_Create();
  C3DModel* m = GR_Model_Get(model);
  if (GR_Model_ReadFile(m, data, static_cast<int32_t>(size))) {
    std::string text = GR_Model_WriteFile(m);
    int32_t copy = GR_Model_Create();
    if (!GR_Model_ReadFile(GR_Model_Get(copy), reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size())))
      std::abort();
    GR_Model_Destroy(copy);
  }
  GR_Model_Destroy(model);
  return 0;
}
