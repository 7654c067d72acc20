// Telling image kinds apart by their first bytes, and decoding an image of any kind the runner reads.
#include "Files/Graphics/Graphics_Image.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// The length is tested before the bytes, so data shorter than the text gives false and is not read
// past its end.
bool StartsWith(const uint8_t* data, uint32_t length, const char* text) {
  size_t n = std::strlen(text);
  return length >= n && std::memcmp(data, text, n) == 0;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A TGA header: 18 bytes whose colour-map and image types, entry and pixel sizes, and image size are each
// one a TGA file can have.
bool LooksLikeTga(const uint8_t* h, uint32_t length) {
  if (length < 18) return false;
  const uint8_t mapType = h[1], imageType = h[2], entryBits = h[7], pixelBits = h[16];
  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so each pair shares one set of
  // allowed pixel sizes.
  const bool mapped = imageType == 1 || imageType == 9;
  const bool trueColour = imageType == 2 || imageType == 10;
  const bool grey = imageType == 3 || imageType == 11;
  if (!mapped && !trueColour && !grey) return false;
  // A colour-mapped image needs its map, while a true-colour or grey one may carry a map that its
  // pixels do not use.
  if (mapType > 1 || (mapped && mapType != 1)) return false;
  // The entry size is checked only when a map is present; without one the byte may hold anything.
  if (mapType == 1 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32) return false;
  if (mapped && pixelBits != 8 && pixelBits != 16) return false;
  if (trueColour && pixelBits != 15 && pixelBits != 16 && pixelBits != 24 && pixelBits != 32) return false;
  if (grey && pixelBits != 8 && pixelBits != 16) return false;
  // Both sizes are stored low byte first: 0x80, 0x02 gives 128 + 2 * 256 = 640.
  const uint32_t width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
  return width > 0 && height > 0;
}

}  // namespace

// The first match wins, so the order matters: the kinds with a signature come first, and the two
// known only by plausible header fields come last, where a chance match cannot take a signed file.
ImageKind Image_Sniff(const uint8_t* data, uint32_t length) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr) return ImageKind::Unknown;
  if (StartsWith(data, length, "RAW ")) return ImageKind::Raw;
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageKind::Png;
  // After the two start-of-image bytes, the third is the 0xFF that opens the next marker.
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::Jpeg;
  if (StartsWith(data, length, "GIF87a") || StartsWith(data, length, "GIF89a")) return ImageKind::Gif;
  if (StartsWith(data, length, "DDS ")) return ImageKind::Dds;
  if (StartsWith(data, length, "BM")) return ImageKind::Bmp;
  // Two characters alone would match ordinary text too easily, so the white space that must follow
  // them is tested as well.
  if (length >= 3 && data[0] == 'P' && (data[1] == '5' || data[1] == '6') && IsSpace(data[2])) return ImageKind::Pnm;
  if (length >= 3 && data[0] == 'P' && (data[1] == 'F' || data[1] == 'f') && IsSpace(data[2])) return ImageKind::Pfm;
  if (StartsWith(data, length, "#?")) return ImageKind::Hdr;
  if (BMP_LooksLikeDib(data, length)) return ImageKind::Dib;
  if (LooksLikeTga(data, length)) return ImageKind::Tga;
  return ImageKind::Unknown;
}

const char* Image_KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::Raw:
      return "RAW";
    case ImageKind::Png:
      return "PNG";
    case ImageKind::Jpeg:
      return "JPEG";
    case ImageKind::Gif:
      return "GIF";
    case ImageKind::Bmp:
      return "BMP";
    case ImageKind::Dib:
      return "DIB";
    case ImageKind::Tga:
      return "TGA";
    case ImageKind::Dds:
      return "DDS";
    // Grey "P5" data is of this kind too, so it is also named PPM.
    case ImageKind::Pnm:
      return "PPM";
    case ImageKind::Hdr:
      return "HDR";
    case ImageKind::Pfm:
      return "PFM";
    default:
      return "unknown";
  }
}

uint8_t Image_FloatToByte(float value) {
  // Written as a negated test because every comparison with not-a-number is false; "value <= 0"
  // would let it through to the cast, where the result is undefined.
  if (!(value > 0.0f)) return 0;  // not-a-number too
  if (value >= 1.0f) return 255;
  // Adding a half makes the truncating cast round: 0.5 gives 127.5 + 0.5 = 128. Values here are
  // below 1, so the result cannot pass 255.
  return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

uint32_t* Image_Decode(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  ImageKind kind = Image_Sniff(data, length);
  // This narrows the kinds before handing over to Image_DecodeAny, which sniffs the same bytes
  // again and so reaches the same decoder.
  if (kind != ImageKind::Png && kind != ImageKind::Jpeg && kind != ImageKind::Gif) return nullptr;
  return Image_DecodeAny(data, length, width, height);
}

uint32_t* Image_DecodeAny(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = nullptr;
  // The JPEG and GIF decoders take signed lengths; longer data is read as far as that reaches.
  int32_t bounded = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(length);
  switch (Image_Sniff(data, length)) {
    case ImageKind::Png:
      // PNG_Decode would return the held decoder's image whatever the data; this variant gives a
      // block of the caller's own.
      pixels = PNG_DecodeToBlock(data, length, &w, &h);
      break;
    case ImageKind::Jpeg:
      pixels = JPEG_DecodeFromMemory(data, bounded, &w, &h);
      break;
    case ImageKind::Gif:
      pixels = GIF_DecodeFromMemory(data, bounded, &w, &h);
      break;
    case ImageKind::Dds: {
      DdsImage dds;
      // The levels in dds are pointers to undecoded pixels, so data must stay in place until the
      // level is decoded.
      if (DDS_Read(data, length, &dds)) pixels = reinterpret_cast<uint8_t*>(DDS_DecodeLevel(dds, 0, &w, &h));
      break;
    }
    case ImageKind::Pnm:
      pixels = PNM_DecodeFromMemory(data, length, &w, &h);
      break;
    case ImageKind::Pfm:
      pixels = PFM_DecodeFromMemory(data, length, &w, &h);
      break;
    case ImageKind::Hdr:
      pixels = HDR_DecodeFromMemory(data, length, &w, &h);
      break;
    case ImageKind::Bmp:
    case ImageKind::Dib:
      pixels = BMP_DecodeFromMemory(data, length, &w, &h);
      break;
    case ImageKind::Tga:
      pixels = TGA_DecodeFromMemory(data, length, &w, &h);
      break;
    // "RAW " blocks and unknown data leave pixels null and fail below.
    default:
      break;
  }
  // The caller's width and height are written only past this point, so a failed decode leaves them
  // as they were.
  if (pixels == nullptr) return nullptr;
  *width = w;
  *height = h;
  return reinterpret_cast<uint32_t*>(pixels);
}
