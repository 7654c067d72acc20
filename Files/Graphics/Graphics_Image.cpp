// Telling image kinds apart by their first bytes, and decoding whichever of PNG, JPEG and GIF the data is.
#include "Files/Graphics/Graphics_Image.h"

#include <cstring>

#include "Platform/MemoryManager.h"

ImageKind Image_Sniff(const uint8_t* data, uint32_t length) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return ImageKind::Unknown;
  if (length >= 4 && std::memcmp(data, "RAW ", 4) == 0) return ImageKind::Raw;
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageKind::Png;
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::Jpeg;
  if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ImageKind::Gif;
  return ImageKind::Unknown;
}

uint32_t* Image_Decode(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  // The JPEG and GIF decoders take signed lengths; longer data is read as far as that reaches.
  int32_t bounded = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(length);
  switch (Image_Sniff(data, length)) {
    case ImageKind::Png:
      pixels = PNG_DecodeToBlock(data, length, &w, &h);
      break;
    case ImageKind::Jpeg:
      pixels = JPEG_DecodeFromMemory(data, bounded, &w, &h);
      break;
    case ImageKind::Gif:
      pixels = GIF_DecodeFromMemory(data, bounded, &w, &h);
      break;
    default:
      break;
  }
  if (pixels == nullptr) return nullptr;
  *width = w;
  *height = h;
  return reinterpret_cast<uint32_t*>(pixels);
}
