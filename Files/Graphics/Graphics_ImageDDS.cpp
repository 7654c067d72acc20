// DDS files read from a block in memory: the header checked against the data, the levels found, and the
// block-compressed (DXT), channel-mask, float, fixed-point, pixel-pair and palette layouts decoded into
// 8-bit B, G, R, A pixels.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// The file: "DDS ", a header of 124 bytes (its pixel format of 32 bytes at 72), then the data.
constexpr uint32_t kHeaderBytes = 124, kPixelFormatBytes = 32, kDataStart = 4 + kHeaderBytes;
constexpr uint32_t kFlagDepth = 0x800000;    // header flags
constexpr uint32_t kCaps2Volume = 0x200000;  // header caps 2
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfPalette8 = 0x20, kPfRgb = 0x40,
                   kPfYuv = 0x200, kPfLuminance = 0x20000, kPfBumpLuminance = 0x40000,
                   kPfBumpDuDv = 0x80000;  // pixel-format flags
// A palette image's 256 entries of R, G, B, A come after the header, before the first level.
constexpr uint32_t kPaletteBytes = 256 * 4;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// Uncompressed layouts a header may name by their device format number instead of by masks.
struct NumberedLayout {
  uint32_t number;
  int32_t bitCount;
  uint32_t masks[4];
  bool luminance;
};
constexpr NumberedLayout kNumberedLayouts[] = {
    {20, 24, {0xFF0000, 0xFF00, 0xFF, 0}, false},               // R8G8B8
    {21, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false},      // A8R8G8B8
    {22, 32, {0xFF0000, 0xFF00, 0xFF, 0}, false},               // X8R8G8B8
    {23, 16, {0xF800, 0x7E0, 0x1F, 0}, false},                  // R5G6B5
    {24, 16, {0x7C00, 0x3E0, 0x1F, 0}, false},                  // X1R5G5B5
    {25, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, false},             // A1R5G5B5
    {26, 16, {0xF00, 0xF0, 0xF, 0xF000}, false},                // A4R4G4B4
    {27, 8, {0xE0, 0x1C, 0x3, 0}, false},                       // R3G3B2
    {28, 8, {0, 0, 0, 0xFF}, false},                            // A8
    {29, 16, {0xE0, 0x1C, 0x3, 0xFF00}, false},                 // A8R3G3B2
    {30, 16, {0xF00, 0xF0, 0xF, 0}, false},                     // X4R4G4B4
    {31, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, false},  // A2B10G10R10
    {32, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false},      // A8B8G8R8
    {33, 32, {0xFF, 0xFF00, 0xFF0000, 0}, false},               // X8B8G8R8
    {35, 32, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, false},  // A2R10G10B10
    {50, 8, {0xFF, 0, 0, 0}, true},                             // L8
    {51, 16, {0xFF, 0, 0, 0xFF00}, true},                       // A8L8
    {52, 8, {0xF, 0, 0, 0xF0}, true},                           // A4L4
    {81, 16, {0xFFFF, 0, 0, 0}, true},                          // L16
};

// Layouts of float channels, by their device format number: R, then G, then B and A, each of 16 or 32 bits.
struct FloatLayout {
  uint32_t number;
  DdsLayout layout;
  int32_t channels;
};
constexpr FloatLayout kFloatLayouts[] = {
    {111, DdsLayout::Float16, 1},  // R16F
    {112, DdsLayout::Float16, 2},  // G16R16F
    {113, DdsLayout::Float16, 4},  // A16B16G16R16F
    {114, DdsLayout::Float32, 1},  // R32F
    {115, DdsLayout::Float32, 2},  // G32R32F
    {116, DdsLayout::Float32, 4},  // A32B32G32R32F
};

// Normalised fixed-point channels, by device format number: R, G, B and A each a field of the pixel, or 1
// where the layout lacks it, as the device samples it. An unsigned field of n bits is 0..1 in steps of
// 1 / (2^n - 1); a signed one -1..1 in steps of 1 / (2^(n - 1) - 1), its most negative value -1 as well.
// The bump-map layouts put U in red, V in green and luminance or W in blue; CxV8U8's blue is
// sqrt(1 - U^2 - V^2). Those that a header may also give by masks (the bump-map ones with a bump-map flag,
// G16R16 with the RGB flag) have them here, so that a layout reads alike however the header names it.
enum class Source : uint8_t { One, Unsigned, Signed, Derived };
struct Field {
  Source source;
  uint8_t shift, bits;
};
constexpr Field kOne = {Source::One, 0, 0};
constexpr Field U(uint8_t shift, uint8_t bits) { return {Source::Unsigned, shift, bits}; }
constexpr Field S(uint8_t shift, uint8_t bits) { return {Source::Signed, shift, bits}; }
struct FixedLayout {
  uint32_t number;
  int32_t bytes;
  Field channels[4];  // R, G, B, A
  uint32_t maskFlag;  // the flag of the same layout given by masks, or 0
  uint32_t masks[4];
};
constexpr FixedLayout kFixedLayouts[] = {
    {34, 4, {U(0, 16), U(16, 16), kOne, kOne}, kPfRgb, {0xFFFF, 0xFFFF0000, 0, 0}},                      // G16R16
    {36, 8, {U(0, 16), U(16, 16), U(32, 16), U(48, 16)}, 0, {}},                                         // A16B16G16R16
    {60, 2, {S(0, 8), S(8, 8), kOne, kOne}, kPfBumpDuDv, {0xFF, 0xFF00, 0, 0}},                          // V8U8
    {61, 2, {S(0, 5), S(5, 5), U(10, 6), kOne}, kPfBumpLuminance, {0x1F, 0x3E0, 0xFC00, 0}},             // L6V5U5
    {62, 4, {S(0, 8), S(8, 8), U(16, 8), kOne}, kPfBumpLuminance, {0xFF, 0xFF00, 0xFF0000, 0}},          // X8L8V8U8
    {63, 4, {S(0, 8), S(8, 8), S(16, 8), S(24, 8)}, kPfBumpDuDv, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},  // Q8W8V8U8
    {64, 4, {S(0, 16), S(16, 16), kOne, kOne}, kPfBumpDuDv, {0xFFFF, 0xFFFF0000, 0, 0}},                 // V16U16
    // A2W10V10U10
    {67, 4, {S(0, 10), S(10, 10), S(20, 10), U(30, 2)}, kPfBumpDuDv, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}},
    {110, 8, {S(0, 16), S(16, 16), S(32, 16), S(48, 16)}, 0, {}},        // Q16W16V16U16
    {117, 2, {S(0, 8), S(8, 8), {Source::Derived, 0, 0}, kOne}, 0, {}},  // CxV8U8
};

// Layouts of pixel pairs in four bytes, by their four-letter code: two values of their own (luminance Y,
// or green) and two the pair shares (the colour differences U and V, or red and blue), at these bytes.
struct PairLayout {
  uint32_t code;
  uint8_t own[2], shared[2];
  bool yuv;
};
constexpr PairLayout kPairLayouts[] = {
    {FourCC('Y', 'U', 'Y', '2'), {0, 2}, {1, 3}, true},   // Y0 U Y1 V
    {FourCC('U', 'Y', 'V', 'Y'), {1, 3}, {0, 2}, true},   // U Y0 V Y1
    {FourCC('R', 'G', 'B', 'G'), {1, 3}, {0, 2}, false},  // R8G8_B8G8: R G0 B G1
    {FourCC('G', 'R', 'G', 'B'), {0, 2}, {1, 3}, false},  // G8R8_G8B8: G0 R G1 B
};

const FixedLayout* FindFixed(uint32_t number) {
  for (const FixedLayout& f : kFixedLayouts)
    if (f.number == number) return &f;
  return nullptr;
}
const PairLayout* FindPairs(uint32_t code) {
  for (const PairLayout& p : kPairLayouts)
    if (p.code == code) return &p;
  return nullptr;
}

// The name of a layout the reader does not take, for messages: a four-letter code as its letters, a
// device format number as a number, masks by their flags.
void NameUnsupported(DdsImage* image, uint32_t flags, uint32_t fourCC) {
  bool letters = true;
  for (int i = 0; i < 4; ++i)
    letters = letters && (fourCC >> (8 * i) & 0xFF) >= 0x20 && (fourCC >> (8 * i) & 0xFF) < 0x7F;
  if (!(flags & kPfFourCC))
    std::snprintf(image->unsupported, sizeof image->unsupported, "with pixel-format flags 0x%08X", flags);
  else if (letters)
    std::snprintf(image->unsupported, sizeof image->unsupported, "\"%c%c%c%c\"", fourCC & 0xFF, fourCC >> 8 & 0xFF,
                  fourCC >> 16 & 0xFF, fourCC >> 24);
  else
    std::snprintf(image->unsupported, sizeof image->unsupported, "%u", fourCC);
}

bool IsBlockLayout(DdsLayout layout) { return layout <= DdsLayout::Dxt5; }

// The masks must be runs of bits inside the pixel, and give at least one channel.
bool MasksFit(const DdsImage& image) {
  if (image.bitCount != 8 && image.bitCount != 16 && image.bitCount != 24 && image.bitCount != 32) return false;
  bool any = false;
  for (uint32_t mask : image.masks) {
    if (mask == 0) continue;
    any = true;
    if (image.bitCount < 32 && mask >> image.bitCount != 0) return false;
    uint32_t shifted = mask >> std::countr_zero(mask);
    if ((shifted & (shifted + 1)) != 0) return false;
  }
  return any;
}

// A fixed-point layout the header gives by masks under one of flags: the image takes it.
bool FindFixedByMasks(uint32_t flags, DdsImage* image, const uint32_t masks[4]) {
  for (const FixedLayout& f : kFixedLayouts) {
    if (!(flags & f.maskFlag) || image->bitCount != 8 * f.bytes || !std::equal(masks, masks + 4, f.masks)) continue;
    image->layout = DdsLayout::Fixed;
    image->format = f.number;
    return true;
  }
  return false;
}

bool ReadPixelFormat(const uint8_t* pf, DdsImage* image) {
  uint32_t flags = U32(pf + 4), fourCC = U32(pf + 8);
  if (flags & kPfFourCC) {
    switch (fourCC) {
      case FourCC('D', 'X', 'T', '1'):
        image->layout = DdsLayout::Dxt1;
        return true;
      case FourCC('D', 'X', 'T', '2'):
        image->layout = DdsLayout::Dxt2;
        return true;
      case FourCC('D', 'X', 'T', '3'):
        image->layout = DdsLayout::Dxt3;
        return true;
      case FourCC('D', 'X', 'T', '4'):
        image->layout = DdsLayout::Dxt4;
        return true;
      case FourCC('D', 'X', 'T', '5'):
        image->layout = DdsLayout::Dxt5;
        return true;
      default:
        break;
    }
    for (const FloatLayout& f : kFloatLayouts) {
      if (f.number != fourCC) continue;
      image->layout = f.layout;
      image->channels = f.channels;
      return true;
    }
    for (const NumberedLayout& n : kNumberedLayouts) {
      if (n.number != fourCC) continue;
      image->layout = DdsLayout::Masks;
      image->bitCount = n.bitCount;
      std::copy(n.masks, n.masks + 4, image->masks);
      image->luminance = n.luminance;
      return true;
    }
    if (FindFixed(fourCC) != nullptr || FindPairs(fourCC) != nullptr) {
      image->layout = FindFixed(fourCC) != nullptr ? DdsLayout::Fixed : DdsLayout::Pairs;
      image->format = fourCC;
      return true;
    }
    NameUnsupported(image, flags, fourCC);
    return false;
  }
  image->bitCount = static_cast<int32_t>(U32(pf + 12));
  if (flags & kPfPalette8) {
    image->layout = DdsLayout::Palette8;
    return image->bitCount == 8;
  }
  if (flags & (kPfBumpDuDv | kPfBumpLuminance)) {
    const uint32_t masks[4] = {U32(pf + 16), U32(pf + 20), U32(pf + 24), U32(pf + 28)};
    if (FindFixedByMasks(flags & (kPfBumpDuDv | kPfBumpLuminance), image, masks)) return true;
    NameUnsupported(image, flags, 0);
    return false;
  }
  if ((flags & kPfYuv) && !(flags & (kPfRgb | kPfLuminance))) {
    NameUnsupported(image, flags, 0);
    return false;
  }
  image->layout = DdsLayout::Masks;
  uint32_t alpha = (flags & (kPfAlphaPixels | kPfAlpha)) ? U32(pf + 28) : 0;
  if (flags & (kPfRgb | kPfLuminance)) {
    image->luminance = (flags & kPfLuminance) != 0 && (flags & kPfRgb) == 0;
    image->masks[0] = U32(pf + 16);
    image->masks[1] = image->luminance ? 0 : U32(pf + 20);
    image->masks[2] = image->luminance ? 0 : U32(pf + 24);
  } else if ((flags & kPfAlpha) == 0) {
    return false;
  }
  image->masks[3] = alpha;
  if (FindFixedByMasks(flags & kPfRgb, image, image->masks)) return true;
  return MasksFit(*image);
}

uint32_t LevelBytes(const DdsImage& image, int32_t width, int32_t height) {
  if (IsBlockLayout(image.layout)) return DXT_LevelBytes(image.layout, width, height);
  if (image.layout == DdsLayout::Pairs)
    return (static_cast<uint32_t>(width) + 1) / 2 * 4 * static_cast<uint32_t>(height);
  const uint32_t pixelBytes = image.layout == DdsLayout::Fixed      ? FindFixed(image.format)->bytes
                              : image.layout == DdsLayout::Float16  ? 2 * image.channels
                              : image.layout == DdsLayout::Float32  ? 4 * image.channels
                              : image.layout == DdsLayout::Palette8 ? 1
                                                                    : image.bitCount / 8;
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * pixelBytes;
}

// Five and six bits widen by repeating their top bits below them.
void Expand565(uint16_t c, uint8_t rgb[3]) {
  uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
  rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// The value step/steps of the way from a to b, as Mesa's software rasteriser samples DXT textures: the
// weight in 256ths is 255 x step / steps, and the difference times it is shifted down (rounding towards
// minus infinity), so that a page decoded here and one the device decodes read back alike.
uint8_t Between(int32_t a, int32_t b, int32_t step, int32_t steps) {
  return static_cast<uint8_t>(a + (((b - a) * (255 * step / steps)) >> 8));
}

// A channel of a masked pixel as 8 bits, rounded to the nearest.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  int shift = std::countr_zero(mask);
  uint64_t most = mask >> shift;
  uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint32_t>((value * 255 + most / 2) / most);
}

uint32_t* DecodeMasks(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  const int32_t bytes = image.bitCount / 8;
  const uint32_t* m = image.masks;
  for (size_t i = 0; i < count; ++i, data += bytes) {
    uint32_t p = 0;
    for (int32_t b = 0; b < bytes; ++b) p |= static_cast<uint32_t>(data[b]) << (8 * b);
    uint32_t r = m[0] ? Channel(p, m[0]) : 0;
    uint32_t g = image.luminance ? r : m[1] ? Channel(p, m[1]) : 0;
    uint32_t b = image.luminance ? r : m[2] ? Channel(p, m[2]) : 0;
    pixels[i] = Pixel(r, g, b, m[3] ? Channel(p, m[3]) : 255);
  }
  return pixels;
}

// A 16-bit float: a sign, 5 bits of exponent biased by 15 and 10 of fraction; an exponent of 0 has no
// leading 1 (numbers below 2^-14), one of 31 is infinity or not-a-number.
float HalfToFloat(uint32_t half) {
  const uint32_t exponent = half >> 10 & 31, fraction = half & 0x3FF;
  float value = exponent == 31
                    ? (fraction != 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity())
                : exponent == 0 ? std::ldexp(static_cast<float>(fraction), -24)
                                : std::ldexp(static_cast<float>(fraction | 0x400), static_cast<int>(exponent) - 25);
  return half & 0x8000 ? -value : value;
}

// Float channels clamped to 0..1 and rounded to 8 bits; a channel the layout lacks reads as 1, as the
// device samples it.
uint32_t* DecodeFloats(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  const bool half = image.layout == DdsLayout::Float16;
  for (size_t i = 0; i < count; ++i) {
    uint8_t c[4] = {255, 255, 255, 255};  // R, G, B, A
    for (int32_t k = 0; k < image.channels; ++k, data += half ? 2 : 4)
      c[k] = Image_FloatToByte(half ? HalfToFloat(data[0] | data[1] << 8) : std::bit_cast<float>(U32(data)));
    pixels[i] = Pixel(c[0], c[1], c[2], c[3]);
  }
  return pixels;
}

// A field's value, a signed one's as a two's complement number.
int64_t FieldValue(uint64_t pixel, Field f) {
  const int64_t value = static_cast<int64_t>(pixel >> f.shift & ((uint64_t{1} << f.bits) - 1));
  const int64_t top = int64_t{1} << (f.bits - 1);
  return f.source == Source::Signed && value >= top ? value - 2 * top : value;
}

// Each channel rounded to the nearest 8-bit value; signed ones clamp to 0..1, as float layouts do.
uint32_t* DecodeFixed(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  const FixedLayout& layout = *FindFixed(image.format);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  for (size_t i = 0; i < count; ++i, data += layout.bytes) {
    uint64_t p = 0;
    for (int32_t b = 0; b < layout.bytes; ++b) p |= static_cast<uint64_t>(data[b]) << (8 * b);
    uint32_t c[4];  // R, G, B, A
    for (int k = 0; k < 4; ++k) {
      const Field f = layout.channels[k];
      if (f.source == Source::One) {
        c[k] = 255;
      } else if (f.source == Source::Derived) {
        // From U and V each -1..1 (the most negative value too).
        const Field u = layout.channels[0], v = layout.channels[1];
        const float top = static_cast<float>((int64_t{1} << (u.bits - 1)) - 1);
        const float x = std::max(-1.0f, static_cast<float>(FieldValue(p, u)) / top),
                    y = std::max(-1.0f, static_cast<float>(FieldValue(p, v)) / top);
        const float square = 1.0f - x * x - y * y;
        c[k] = Image_FloatToByte(square > 0.0f ? std::sqrt(square) : 0.0f);
      } else {
        const int64_t value = FieldValue(p, f);
        const int64_t most = (int64_t{1} << (f.source == Source::Signed ? f.bits - 1 : f.bits)) - 1;
        c[k] = value <= 0 ? 0 : static_cast<uint32_t>((value * 255 + most / 2) / most);
      }
    }
    pixels[i] = Pixel(c[0], c[1], c[2], c[3]);
  }
  return pixels;
}

// A colour of luminance y and colour differences u, v (video levels: y 16..235, u and v 16..240 about
// 128) in 8-bit RGB, by the usual integer conversion.
uint32_t YuvPixel(int32_t y, int32_t u, int32_t v) {
  const int32_t c = y - 16, d = u - 128, e = v - 128;
  auto clip = [](int32_t x) { return static_cast<uint32_t>(std::clamp(x >> 8, 0, 255)); };
  return Pixel(clip(298 * c + 409 * e + 128), clip(298 * c - 100 * d - 208 * e + 128), clip(298 * c + 516 * d + 128),
               255);
}

// Pairs of pixels in four bytes; an odd width's last pair gives its first pixel alone.
uint32_t* DecodePairs(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  const PairLayout& layout = *FindPairs(image.format);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  uint32_t* out = pixels;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; x += 2, data += 4) {
      const uint8_t a = data[layout.shared[0]], b = data[layout.shared[1]];
      for (int32_t k = 0; k < 2 && x + k < width; ++k) {
        const uint8_t own = data[layout.own[k]];
        *out++ = layout.yuv ? YuvPixel(own, a, b) : Pixel(a, own, b, 255);
      }
    }
  }
  return pixels;
}

uint32_t* DecodePalette(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = image.palette + data[i] * 4;
    pixels[i] = Pixel(entry[0], entry[1], entry[2], entry[3]);
  }
  return pixels;
}

uint32_t* DecodeBlocks(const DdsImage& image, const uint8_t* data, int32_t width, int32_t height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(count * 4), false));
  const uint32_t blockBytes = image.layout == DdsLayout::Dxt1 ? 8 : 16;
  const bool premultiplied = image.layout == DdsLayout::Dxt2 || image.layout == DdsLayout::Dxt4;
  uint32_t block[16];
  for (int32_t by = 0; by < height; by += 4) {
    for (int32_t bx = 0; bx < width; bx += 4, data += blockBytes) {
      DXT_DecodeBlock(data, image.layout, block);
      for (int32_t y = 0; y < 4 && by + y < height; ++y) {
        for (int32_t x = 0; x < 4 && bx + x < width; ++x) {
          uint32_t p = block[y * 4 + x];
          if (premultiplied) {
            uint32_t a = p >> 24, c[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
            for (uint32_t& v : c) v = a == 0 ? 0 : std::min<uint32_t>(255, (v * 255 + a / 2) / a);
            p = Pixel(c[0], c[1], c[2], a);
          }
          pixels[static_cast<size_t>(by + y) * width + bx + x] = p;
        }
      }
    }
  }
  return pixels;
}

}  // namespace

int32_t Image_FullChainLevels(int32_t width, int32_t height) {
  return std::bit_width(static_cast<uint32_t>(std::max({width, height, 1})));
}

uint32_t DXT_LevelBytes(DdsLayout layout, int32_t width, int32_t height) {
  uint32_t blocks =
      static_cast<uint32_t>(std::max(1, (width + 3) / 4)) * static_cast<uint32_t>(std::max(1, (height + 3) / 4));
  return blocks * (layout == DdsLayout::Dxt1 ? 8 : 16);
}

void DXT_DecodeBlock(const uint8_t* block, DdsLayout layout, uint32_t pixels[16]) {
  const uint8_t* colour = layout == DdsLayout::Dxt1 ? block : block + 8;
  uint16_t c0 = static_cast<uint16_t>(colour[0] | colour[1] << 8),
           c1 = static_cast<uint16_t>(colour[2] | colour[3] << 8);
  uint8_t rgb[4][3];
  Expand565(c0, rgb[0]);
  Expand565(c1, rgb[1]);
  // DXT1 with the first colour not above the second has three colours and transparent black; the other
  // layouts always have four colours.
  const bool threeColours = layout == DdsLayout::Dxt1 && c0 <= c1;
  for (int k = 0; k < 3; ++k) {
    if (threeColours) {
      rgb[2][k] = static_cast<uint8_t>((rgb[0][k] + rgb[1][k] + 1) / 2);
      rgb[3][k] = 0;
    } else {
      rgb[2][k] = Between(rgb[0][k], rgb[1][k], 1, 3);
      rgb[3][k] = Between(rgb[0][k], rgb[1][k], 2, 3);
    }
  }
  uint8_t alphas[16];
  std::fill(alphas, alphas + 16, 255);
  if (layout == DdsLayout::Dxt2 || layout == DdsLayout::Dxt3) {
    // Four bits a pixel, the low nibble first.
    for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2)) & 0xF) * 17);
  } else if (layout == DdsLayout::Dxt4 || layout == DdsLayout::Dxt5) {
    const uint8_t a0 = block[0], a1 = block[1];
    // Six alphas between the two, or four and then 0 and 255.
    uint8_t table[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    for (int i = 1; i < (a0 > a1 ? 7 : 5); ++i) table[i + 1] = Between(a0, a1, i, a0 > a1 ? 7 : 5);
    // Three bits a pixel in a 48-bit little-endian word.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alphas[i] = table[bits >> (3 * i) & 7];
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t index = colour[4 + i / 4] >> (2 * (i % 4)) & 3;
    uint32_t alpha = threeColours && index == 3 ? 0 : alphas[i];
    pixels[i] = Pixel(rgb[index][0], rgb[index][1], rgb[index][2], alpha);
  }
}

bool DDS_Read(const uint8_t* data, uint32_t length, DdsImage* image) {
  *image = {};
  if (data == nullptr || length < kDataStart || U32(data) != FourCC('D', 'D', 'S', ' ') ||
      U32(data + 4) != kHeaderBytes || U32(data + 76) != kPixelFormatBytes)
    return false;
  const uint32_t flags = U32(data + 8), height = U32(data + 12), width = U32(data + 16);
  const uint32_t declaredLevels = U32(data + 28), caps2 = U32(data + 112);
  if (width < 1 || height < 1 || width > static_cast<uint32_t>(kImageMaxSide) ||
      height > static_cast<uint32_t>(kImageMaxSide) ||
      static_cast<uint64_t>(width) * height > static_cast<uint64_t>(kImageMaxPixels))
    return false;
  if (!ReadPixelFormat(data + 76, image)) return false;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  // A volume's levels each hold their slices one after another: only the first slice of the first level is
  // taken. A cube map's faces each hold their chain: the first face's comes first.
  const bool volume = (flags & kFlagDepth) && (caps2 & kCaps2Volume) && U32(data + 24) > 1;
  const int32_t chain = Image_FullChainLevels(image->width, image->height);
  int32_t levels = volume ? 1 : std::clamp(static_cast<int32_t>(std::min<uint32_t>(declaredLevels, 64)), 1, chain);
  uint64_t position = kDataStart;
  if (image->layout == DdsLayout::Palette8) {
    if (length - position < kPaletteBytes) return false;
    image->palette = data + position;
    position += kPaletteBytes;
  }
  for (int32_t i = 0; i < levels; ++i) {
    uint32_t bytes = LevelBytes(*image, std::max(image->width >> i, 1), std::max(image->height >> i, 1));
    if (position + bytes > length) return false;  // cut short
    image->level[i] = data + position;
    image->levelBytes[i] = bytes;
    position += bytes;
  }
  image->levels = levels;
  return true;
}

uint32_t* DDS_DecodeLevel(const DdsImage& image, int32_t level, int32_t* width, int32_t* height) {
  if (level < 0 || level >= image.levels) return nullptr;
  int32_t w = std::max(image.width >> level, 1), h = std::max(image.height >> level, 1);
  *width = w;
  *height = h;
  switch (image.layout) {
    case DdsLayout::Masks:
      return DecodeMasks(image, image.level[level], w, h);
    case DdsLayout::Float16:
    case DdsLayout::Float32:
      return DecodeFloats(image, image.level[level], w, h);
    case DdsLayout::Palette8:
      return DecodePalette(image, image.level[level], w, h);
    case DdsLayout::Fixed:
      return DecodeFixed(image, image.level[level], w, h);
    case DdsLayout::Pairs:
      return DecodePairs(image, image.level[level], w, h);
    default:
      return DecodeBlocks(image, image.level[level], w, h);
  }
}
