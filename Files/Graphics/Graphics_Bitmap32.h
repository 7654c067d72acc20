// CBitmap32: the in-memory 32-bit image of run-time sprites and backgrounds, from which textures, collision
// masks and saved PNG files are made: conversions from and to the platform bitmap, sub-rectangles,
// nearest-neighbour resizing, keying out the background colour, softened and bled edges, alpha from another
// image's brightness, the opaque bounds and six two-colour gradients.
//
// Pixels are 0xAARRGGBB words (bytes B, G, R, A), rows top to bottom without padding; a transparent pixel
// has alpha 0. Script colours (0x00BBGGRR) become pixels with red and blue exchanged. Operations on an
// invalid bitmap do nothing; a bitmap of more pixels than the decoders give (kImageMaxPixels) is invalid.
#pragma once

#include <cstdint>

class TBitmap;

class CBitmap32 {
 public:
  struct Data {
    int32_t byteSize;
    uint32_t* pixels;
  };
  // Gradient kinds; any other paints nothing (an opaque black image).
  enum : int32_t {
    kHorizontal = 0,
    kVertical = 1,
    kRectangle = 2,
    kEllipse = 3,
    kDoubleHorizontal = 4,
    kDoubleVertical = 5
  };

  CBitmap32() = default;
  explicit CBitmap32(const CBitmap32& source);
  // The sub-rectangle; invalid unless it lies inside a valid source.
  CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
  // Every pixel the colour, opaque; sizes below 1 become 1.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  // With keepAlpha the 4 bytes of a 32-bit bitmap's pixels are taken as B, G, R, A (any other format gives
  // an invalid bitmap); else any format is read as B, G, R with alpha 255. Then, with removeBack, RemoveBack,
  // and with removeBack and smooth, SoftenEdges.
  CBitmap32(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha);
  // The same over decoded pixels (width x height 0xAARRGGBB words, as the image decoders give them): the
  // bitmap takes the memory-manager block itself instead of a copy (it is freed, the bitmap invalid, for
  // a size out of bounds).
  CBitmap32(uint32_t* pixels, int32_t width, int32_t height, bool removeBack, bool smooth, bool keepAlpha);
  CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
  virtual ~CBitmap32();
  CBitmap32& operator=(const CBitmap32&) = delete;

  void Assign(const CBitmap32& other);
  bool IsValid() const { return m_valid != 0; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  Data GetData() const { return {m_byteSize, m_pixels}; }

  // Pixels of the bottom-left pixel's colour become transparent (their colour kept); then BleedColours.
  void RemoveBack();
  // Every transparent pixel, in row order, takes 32 of alpha from each pixel of the 3 x 3 block around it
  // that has at least 32.
  void SoftenEdges();
  // Every transparent pixel takes the colour of its first neighbour (left, right, above, below) with
  // alpha above 0, staying transparent.
  void BleedColours();
  // Over the part both have, alpha := min(alpha, (R + G + B) / 3 of the other's pixel).
  void AlphaFromIntensity(const CBitmap32* other);
  // Nearest neighbour from the top-left; sizes below 1 change nothing.
  void Resize(int32_t width, int32_t height);
  // A new memory-manager block of four int32 {left, top, right, bottom} of the pixels with alpha above 0;
  // {width - 1, height - 1, 0, 0} when there are none, all zero for an invalid or empty bitmap.
  int32_t* GetOpaqueBounds() const;
  // New platform bitmaps (the caller owns them), null when invalid: 24-bit B, G, R; 32-bit R, G, B, A (the
  // order the PNG writer takes).
  TBitmap* ToTBitmap24() const;
  TBitmap* ToTBitmap32() const;

 private:
  bool Allocate(int32_t width, int32_t height);
  template <typename Put>
  TBitmap* ToTBitmap(int32_t format, int32_t bytes, Put put) const;
  void Paint(int32_t kind, uint32_t colour1, uint32_t colour2);

  uint8_t m_valid = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_byteSize = 0;
  uint32_t* m_pixels = nullptr;  // tracked block
};

// Each channel colour1 x (1 - t) + colour2 x t, rounded to the nearest (ties to even), as a script colour.
uint32_t GR_LerpColour(uint32_t colour1, uint32_t colour2, double t);
