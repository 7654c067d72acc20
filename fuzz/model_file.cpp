// Feeds arbitrary bytes to the 3D model file reader, then writes what it read and reads that again: the
// second reading must accept the text the first one made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Files/Graphics/Graphics_Model.h"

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
