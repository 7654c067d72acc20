// What a decoder gives for a file, decoded from a copy of exactly the bytes given, so that reading past
// them is a sanitizer report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace test {

struct Decoded {
  bool ok = false;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

using ImageDecoder = uint32_t* (*)(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height);

// The first length bytes of the file through the decoder (Image_Decode or Image_DecodeAny).
inline Decoded DecodeWith(ImageDecoder decoder, const std::vector<uint8_t>& file, size_t length = SIZE_MAX) {
  std::vector<uint8_t> bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(length, file.size())));
  Decoded d;
  uint32_t* pixels =
      decoder(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), &d.width, &d.height);
  if (pixels == nullptr) return d;
  d.ok = true;
  d.pixels.assign(pixels, pixels + static_cast<size_t>(d.width) * d.height);
  MemoryManager_Free(pixels);
  return d;
}

}  // namespace test
