// The 32-bit bitmap: construction, conversions, edge treatments, bounds and gradients.
#include "Files/Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// Builds 32-bit images in one tracked block of pixels, edits them in place and writes them out to
// platform bitmaps. A new image fills a block from Allocate, copies another through Assign, or
// adopts a block the caller hands over. Validity, sizes and pixel pointer change together, and the
// public editing and export methods test m_valid before they touch a pixel. Keying out a
// background has a fixed order: RemoveBack clears alpha and calls BleedColours, and only then can
// SoftenEdges find the transparent pixels it works from.
uint32_t Alpha(uint32_t p) { return p >> 24; }

// A script colour 0x00BBGGRR as an opaque pixel.
uint32_t PixelOf(uint32_t colour) {
  // Red moves from the low byte to bits 16 to 23 and blue the other way, while green stays:
  // 0x00102030 becomes 0xFF302010.
  return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

}  // namespace

// The three low bytes are blended alike, so it does not matter which one is red; the top byte
// stays 0. Halfway between 0 and 255 is 127.5, which rounds to the even 128.
uint32_t GR_LerpColour(uint32_t colour1, uint32_t colour2, double t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    double a = colour1 >> shift & 0xFF, b = colour2 >> shift & 0xFF;
    double value = std::nearbyint(a * (1.0 - t) + b * t);
    // A t outside 0 to 1 can push the value past a byte, so it is clamped before the unsigned
    // conversion.
    result |= static_cast<uint32_t>(std::clamp(value, 0.0, 255.0)) << shift;
  }
  return result;
}

// The old block goes first and every field is cleared, so a refused size leaves an empty invalid
// bitmap and not a stale one.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
  MemoryManager_Free(m_pixels);
  m_pixels = nullptr;
  m_valid = 0;
  m_width = m_height = m_byteSize = 0;
  // An image larger than any decoder gives stays invalid.
  if (static_cast<int64_t>(width) * height > kImageMaxPixels) return false;
  m_width = width;
  m_height = height;
  m_byteSize = width * height * 4;
  m_pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(m_byteSize), true));
  m_valid = 1;
  return true;
}

// The members still have their defaults here, so Assign starts from a null block.
CBitmap32::CBitmap32(const CBitmap32& source) { Assign(source); }

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The sums are 64-bit so that x = 2147483647 with width 1 is refused instead of wrapping to a
  // negative number.
  if (!source.IsValid() || x < 0 || y < 0 || width < 1 || height < 1 ||
      static_cast<int64_t>(x) + width > source.m_width || static_cast<int64_t>(y) + height > source.m_height)
    return;
  if (!Allocate(width, height)) return;
  // Rows are copied one by one because the two images have different row lengths. With a source 10
  // wide, x = 2 and y = 3, the first copied pixel is index 32.
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(m_pixels + static_cast<size_t>(row) * width,
                source.m_pixels + static_cast<size_t>(y + row) * source.m_width + x, static_cast<size_t>(width) * 4);
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
  std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * m_height, PixelOf(colour));
}

CBitmap32::CBitmap32(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha) {
  if (bitmap == nullptr || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) return;
  if (keepAlpha && bitmap->GetPixelFormat() != kPixelFormat32) return;
  TBitmap* source = bitmap;
  // Declared outside the branch because source may point at it until the last row has been read.
  TBitmap converted;
  // Only 24-bit and 32-bit rows can be read directly below; any other format is first redrawn into
  // a 32-bit copy.
  if (!keepAlpha && bitmap->GetPixelFormat() != kPixelFormat24 && bitmap->GetPixelFormat() != kPixelFormat32) {
    converted.SetPixelFormat(kPixelFormat32);
    converted.SetWidth(bitmap->GetWidth());
    converted.SetHeight(bitmap->GetHeight());
    converted.CopyPixelsFrom(bitmap);
    source = &converted;
  }
  if (!Allocate(source->GetWidth(), source->GetHeight())) return;
  bool threeBytes = source->GetPixelFormat() == kPixelFormat24;
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* row = nullptr;
    source->ScanLine(y, &row, nullptr);
    uint32_t* out = m_pixels + static_cast<size_t>(y) * m_width;
    if (keepAlpha) {
      std::memcpy(out, row, static_cast<size_t>(m_width) * 4);
      continue;
    }
    for (int32_t x = 0; x < m_width; ++x) {
      const uint8_t* p = row + x * (threeBytes ? 3 : 4);
      // The bytes 10 20 30 (hex) become 0xFF302010; a fourth byte, if there is one, is ignored.
      out[x] = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
  if (removeBack) {
    RemoveBack();
    if (smooth) SoftenEdges();
  }
}

CBitmap32::CBitmap32(uint32_t* pixels, int32_t width, int32_t height, bool removeBack, bool smooth, bool keepAlpha) {
  if (pixels == nullptr || width < 1 || height < 1 || static_cast<int64_t>(width) * height > kImageMaxPixels) {
    // Ownership passes to the bitmap even when the size is refused, so the caller must not use or
    // free the block after this call.
    MemoryManager_Free(pixels);
    return;
  }
  m_valid = 1;
  m_width = width;
  m_height = height;
  m_byteSize = width * height * 4;
  m_pixels = pixels;
  // The alpha is made opaque before RemoveBack, which then clears it only where the background
  // colour matches.
  if (!keepAlpha)
    for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i) m_pixels[i] |= 0xFF000000u;
  if (removeBack) {
    RemoveBack();
    if (smooth) SoftenEdges();
  }
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
  if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
  // Paint returns without writing for an unknown kind, so the opaque black must be in place before
  // it.
  std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * m_height, 0xFF000000u);
  Paint(kind, colour1, colour2);
}

CBitmap32::~CBitmap32() { MemoryManager_Free(m_pixels); }

void CBitmap32::Paint(int32_t kind, uint32_t colour1, uint32_t colour2) {
  const int32_t W = m_width, H = m_height;
  // half is the distance from the edge to the middle along the shorter side: 20 for an image of
  // 100 x 40.
  const double w = W, h = H, half = std::min(W, H) / 2.0;
  auto set = [this](int32_t x, int32_t y, uint32_t colour1, uint32_t colour2, double t) {
    m_pixels[static_cast<size_t>(y) * m_width + x] = PixelOf(GR_LerpColour(colour1, colour2, t));
  };
  if (kind == kEllipse) {
    // The outermost ellipse does not cover the corners, so everything is given colour1 first.
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) set(x, y, colour1, colour2, 0.0);
    // Rings from the outside in, each painting over the last, so colour2 is reached at the centre.
    for (int32_t i = 0; i < half; ++i) {
      double t = i / half;
      uint32_t pixel = PixelOf(GR_LerpColour(colour1, colour2, t));
      // Both radii shrink by one pixel a ring and stay above 0 because i is below half. For 100 x
      // 40, ring 10 has radii 40 and 10 and t = 0.5.
      double rx = w / 2 - i, ry = h / 2 - i;
      for (int32_t y = i; y <= H - 1 - i; ++y) {
        double dy = (y - h / 2) / ry;
        for (int32_t x = i; x <= W - 1 - i; ++x) {
          double dx = (x - w / 2) / rx;
          if (dx * dx + dy * dy <= 1.0) m_pixels[static_cast<size_t>(y) * W + x] = pixel;
        }
      }
    }
    return;
  }
  // kEllipse has already returned, so this range leaves just the five kinds whose t depends on the
  // pixel's position.
  if (kind < kHorizontal || kind > kDoubleVertical) return;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      double t = 0;
      switch (kind) {
        case kHorizontal:
          // t starts at 0 and stops short of 1: a width of 4 gives 0, 0.25, 0.5 and 0.75.
          t = x / w;
          break;
        case kVertical:
          t = y / h;
          break;
        case kRectangle:
          // The distance to the nearest of the four edges sets t, which gives nested rectangles.
          t = std::min({x, W - 1 - x, y, H - 1 - y}) / half;
          break;
        case kDoubleHorizontal:
          // The ramp rises to the middle and falls again: a width of 8 gives 0, 0.25, 0.5, 0.75,
          // 0.75, 0.5, 0.25, 0.
          t = std::min(x, W - 1 - x) / (w / 2);
          break;
        default:
          t = std::min(y, H - 1 - y) / (h / 2);
          break;
      }
      set(x, y, colour1, colour2, t);
    }
  }
}

void CBitmap32::Assign(const CBitmap32& other) {
  MemoryManager_Free(m_pixels);
  m_pixels = nullptr;
  m_width = other.m_width;
  m_height = other.m_height;
  m_valid = other.m_valid;
  // Sizes and validity are copied even from a bitmap without pixels; the byte size then stays 0 to
  // agree with the null block.
  m_byteSize = 0;
  if (other.m_valid && other.m_pixels != nullptr) {
    m_byteSize = other.m_byteSize;
    m_pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(m_byteSize), false));
    std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteSize));
  }
}

void CBitmap32::RemoveBack() {
  if (!m_valid || m_width < 1 || m_height < 1) return;
  // The colour is read before the loop and without its alpha, so pixels match whatever their
  // alpha. A match anywhere in the image counts, not just an area joined to the corner.
  uint32_t back = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & 0xFFFFFFu;
  for (int64_t i = 0, n = static_cast<int64_t>(m_width) * m_height; i < n; ++i)
    if ((m_pixels[i] & 0xFFFFFFu) == back) m_pixels[i] &= 0xFFFFFFu;
  // Without this the keyed colour would remain under the transparent pixels, where filtered
  // sampling could mix it into the sprite's edge.
  BleedColours();
}

void CBitmap32::SoftenEdges() {
  if (!m_valid || m_width < 1 || m_height < 1) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (Alpha(m_pixels[static_cast<size_t>(y) * m_width + x]) != 0) continue;
      for (int32_t qy = std::max(y - 1, 0); qy <= std::min(y + 1, m_height - 1); ++qy) {
        for (int32_t qx = std::max(x - 1, 0); qx <= std::min(x + 1, m_width - 1); ++qx) {
          uint32_t& q = m_pixels[static_cast<size_t>(qy) * m_width + qx];
          // Subtracting in the top byte leaves the colour alone. An opaque pixel along a straight
          // edge touches three transparent ones and falls from 255 to 159; even seven hits leave
          // 31, which is then too low to be reduced further.
          if (Alpha(q) >= 32) q -= 32u << 24;
        }
      }
    }
  }
}

void CBitmap32::BleedColours() {
  if (!m_valid || m_width < 1 || m_height < 1) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
      if (Alpha(p) != 0) continue;
      const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[0] >= m_width || n[1] < 0 || n[1] >= m_height) continue;
        uint32_t q = m_pixels[static_cast<size_t>(n[1]) * m_width + n[0]];
        if (Alpha(q) > 0) {
          // Alpha stays 0, so a filled pixel is no source for later ones and the colour spreads by
          // one pixel only.
          p = q & 0xFFFFFFu;
          break;
        }
      }
    }
  }
}

void CBitmap32::AlphaFromIntensity(const CBitmap32* other) {
  if (!m_valid || other == nullptr || !other->m_valid) return;
  int32_t width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t o = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
      // The other image's alpha plays no part. 0xFF8000 gives (255 + 128 + 0) / 3 = 127, rounded
      // down.
      uint32_t intensity = ((o >> 16 & 0xFF) + (o >> 8 & 0xFF) + (o & 0xFF)) / 3;
      uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
      p = (p & 0xFFFFFFu) | std::min(Alpha(p), intensity) << 24;
    }
  }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
  if (static_cast<int64_t>(width) * height > kImageMaxPixels) return;
  auto* resized = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(width) * height * 4, true));
  for (int32_t y = 0; y < height; ++y) {
    // Rounding down keeps the source row below m_height: enlarging 2 rows to 4 reads rows 0, 0, 1,
    // 1.
    int64_t sy = static_cast<int64_t>(y) * m_height / height;
    for (int32_t x = 0; x < width; ++x) {
      int64_t sx = static_cast<int64_t>(x) * m_width / width;
      resized[static_cast<size_t>(y) * width + x] = m_pixels[sy * m_width + sx];
    }
  }
  // The old block is the source of every sample, so it is freed only after the loops.
  MemoryManager_Free(m_pixels);
  m_pixels = resized;
  m_width = width;
  m_height = height;
  m_byteSize = width * height * 4;
}

int32_t* CBitmap32::GetOpaqueBounds() const {
  auto* bounds = static_cast<int32_t*>(MEM_ALLOC(4 * sizeof(int32_t), true));
  if (!m_valid || m_width < 1 || m_height < 1) return bounds;
  // Left and top start at their largest values and right and bottom at 0, so the first visible
  // pixel sets all four. The edges are inclusive: a single pixel at (3, 5) gives {3, 5, 3, 5}.
  bounds[0] = m_width - 1;
  bounds[1] = m_height - 1;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (Alpha(m_pixels[static_cast<size_t>(y) * m_width + x]) == 0) continue;
      bounds[0] = std::min(bounds[0], x);
      bounds[1] = std::min(bounds[1], y);
      bounds[2] = std::max(bounds[2], x);
      bounds[3] = std::max(bounds[3], y);
    }
  }
  return bounds;
}

// A new platform bitmap of the format, each pixel written by put(pixel, destination bytes).
template <typename Put>
TBitmap* CBitmap32::ToTBitmap(int32_t format, int32_t bytes, Put put) const {
  if (!m_valid) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetPixelFormat(format);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* row = nullptr;
    // The address is asked for on each row, so nothing here depends on the platform bitmap's
    // padding or row order.
    bitmap->ScanLine(y, &row, nullptr);
    for (int32_t x = 0; x < m_width; ++x) put(m_pixels[static_cast<size_t>(y) * m_width + x], row + bytes * x);
  }
  return bitmap;
}

TBitmap* CBitmap32::ToTBitmap24() const {
  return ToTBitmap(kPixelFormat24, 3, [](uint32_t p, uint8_t* out) {
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p >> 16);
  });
}

TBitmap* CBitmap32::ToTBitmap32() const {
  return ToTBitmap(kPixelFormat32, 4, [](uint32_t p, uint8_t* out) {
    out[0] = static_cast<uint8_t>(p >> 16);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p);
    out[3] = static_cast<uint8_t>(p >> 24);
  });
}
