// Colour conversions in single precision with the byte scaling games compare against.
#include "Files/Support/Support_Colour.h"

#include <cmath>

namespace {

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 128.0 and so 128.
uint8_t ByteFromFraction(float x) {
  float scaled = x * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;  // negative, and not-a-number
  // Capping before the cast keeps infinity and large values away from an int conversion that is
  // undefined for them.
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

// A blended channel outside 0..255 wraps to its low 8 bits, as it always has; a non-finite one gives 0.
int32_t WrapChannel(float value) {
  float rounded = std::nearbyint(value);
  if (!std::isfinite(rounded)) return 0;
  // The remainder is taken while still a float, since a large value would not fit an int. It keeps
  // its sign, and the mask wraps negatives: 300 gives 44, -10 gives 246.
  return static_cast<int32_t>(std::fmod(rounded, 256.0f)) & 0xFF;
}

}  // namespace

void Colour_MakeTriple(ColourTriple* out, uint8_t a, uint8_t b, uint8_t c) {
  out->c[0] = a;
  out->c[1] = b;
  out->c[2] = c;
}

void Colour_MakeTripleReversed(ColourTriple* out, uint8_t a, uint8_t b, uint8_t c) {
  out->c[0] = c;
  out->c[1] = b;
  out->c[2] = a;
}

int32_t Colour_TripleToInt(const ColourTriple* t) {
  return static_cast<int32_t>(t->c[0]) << 16 | static_cast<int32_t>(t->c[1]) << 8 | t->c[2];
}

ColourTriple Colour_ToHSV(int32_t colour) {
  float r = static_cast<float>(colour & 0xFF) / 255.0f;
  float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  float v = std::fmax(r, std::fmax(g, b));
  float m = std::fmin(r, std::fmin(g, b));
  float h = 0.0f, s = 0.0f;
  if (v != 0.0f) {
    float d = v - m;
    s = d / v;
    if (s != 0.0f) {
      // Exact comparison works because v is a copy of one of the channels; red wins a tie, then
      // green.
      if (r == v)
        h = 60.0f * (g - b) / d;
      else if (g != v)
        h = 60.0f * (r - g) / d + 240.0f;
      else
        h = 60.0f * (b - r) / d + 120.0f;
      // Only the red case with more blue than green goes negative: magenta gives -60, hence 300.
      if (h < 0.0f) h += 360.0f;
    }
  }
  return {{ByteFromFraction(h / 360.0f), ByteFromFraction(s), ByteFromFraction(v)}};
}

int32_t Colour_FromHSV(const ColourTriple* hsv) {
  float s = static_cast<float>(hsv->c[1]) / 255.0f;
  float v = static_cast<float>(hsv->c[2]) / 255.0f;
  float red = v, green = v, blue = v;
  if (s != 0.0f) {
    float h = static_cast<float>(hsv->c[0]) * 360.0f / 255.0f;
    // Hue byte 255 is 360 degrees, the same red as 0. Left alone it would reach sector 6, whose
    // default case gives magenta at full saturation.
    if (h == 360.0f) h = 0.0f;
    h /= 60.0f;
    // Sector number and position within it: hue byte 85 is 120 degrees, so i is 2 and f is 0, pure
    // green at full saturation.
    int i = static_cast<int>(h);
    float f = h - static_cast<float>(i);
    float p = (1.0f - s) * v, q = (1.0f - s * f) * v, t = (1.0f - s * (1.0f - f)) * v;
    switch (i) {
      case 0: red = v; green = t; blue = p; break;
      case 1: red = q; green = v; blue = p; break;
      case 2: red = p; green = v; blue = t; break;
      case 3: red = p; green = q; blue = v; break;
      case 4: red = t; green = p; blue = v; break;
      default: red = v; green = p; blue = q; break;
    }
  }
  return ByteFromFraction(red) | ByteFromFraction(green) << 8 | ByteFromFraction(blue) << 16;
}

// t is not clamped, so channels can overshoot and wrap: 200 and 100 at t = -1 give 300, stored as
// 44. The top byte of both inputs is dropped.
int32_t Colour_Merge(int32_t a, int32_t b, float t) {
  int32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float from = static_cast<float>((a >> shift) & 0xFF), to = static_cast<float>((b >> shift) & 0xFF);
    result |= WrapChannel(from * (1.0f - t) + to * t) << shift;
  }
  return result;
}
