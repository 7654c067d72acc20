// The platform bitmap (TBitmap behind IBitmap) that the graphics code reads and writes device-independent
// images through, with its BMP stream loader, and the image loader (BitmapLoader behind IBitmapLoader) that
// hands one 32-bit image out as new bitmaps.
//
// A bitmap keeps its pixels in one tracked block laid out like a BMP file without its two-byte signature:
// file size, reserved word, pixel offset, the 40-byte info header (size, width, height, planes, bits per
// pixel, compression ...), then palette and pixels. Rows in the block run top to bottom.
#pragma once

#include <cstdint>

class CStream;

// Pixel formats and their bits per pixel: 1 1-bit, 2 4-bit, 3 8-bit, 4 15-bit, 5 16-bit, 6 24-bit (bytes B,
// G, R), 7 32-bit (4 bytes; any other bit count maps here). Rows of bitmaps made here are not padded.
constexpr int32_t kPixelFormat24 = 6, kPixelFormat32 = 7;
// The bytes before the pixels in a block the runner makes.
constexpr int32_t kBitmapHeaderBytes = 52;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Replaces the image with a BMP file read from the stream's start. False, the bitmap empty, when the
  // stream is at its end, does not start with "BM", or holds a header its bytes do not match: every BMP
  // of 1, 4, 8, 16, 24 or 32 bits without run-length compression, bottom-up or top-down, rows padded to 4
  // bytes. 24-bit images keep format 6; the others become format 7 (palette indexes the palette does not
  // hold give opaque black; 16-bit pixels are 5-5-5 unless bit fields say otherwise).
  virtual bool LoadFromStream(CStream* stream) = 0;
  // Each setter that changes something frees the image (the next ScanLine makes one of the new shape).
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual int32_t GetPixelFormat() const = 0;
  // Without an image makes a zeroed one of the current shape. Returns the first row; row gets row y (null
  // for a row outside the image) and stride the bytes between rows; both are optional.
  virtual uint8_t* ScanLine(int32_t y, uint8_t** row, int32_t* stride) = 0;
  // Takes a copy of the other's image, size and format.
  virtual void Assign(const IBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual void* GetHandle() const = 0;
  // Takes a block the runner made (pixels at the offset stored at its byte 8), 32-bit, its size from the
  // header.
  virtual void AttachBuffer(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  bool LoadFromStream(CStream* stream) override;
  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return m_width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return m_height; }
  void SetPixelFormat(int32_t format) override;
  int32_t GetPixelFormat() const override { return m_pixelFormat; }
  uint8_t* ScanLine(int32_t y, uint8_t** row, int32_t* stride) override;
  void Assign(const IBitmap* other) override;
  void FreeImage() override;
  void* GetHandle() const override { return nullptr; }
  void AttachBuffer(uint8_t* block, int32_t size) override;

  // Copies another bitmap's pixels into this one's image of the same size in its own format (formats 6
  // and 7; pixels of other formats read as opaque black).
  void CopyPixelsFrom(TBitmap* other);
  const uint8_t* Block() const { return m_block; }
  int32_t BlockSize() const { return m_blockSize; }
  // Every change of size, format or image adds one.
  int32_t Changes() const { return m_changes; }

 private:
  void Changed();
  void Recompute();

  uint8_t* m_block = nullptr;
  uint8_t* m_pixels = nullptr;  // the first row inside the block
  int32_t m_blockSize = 0;
  int32_t m_pixelFormat = kPixelFormat32;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_stride = 0;
  int32_t m_changes = -1;
};

TBitmap* TBitmap_Create();

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool HasMultipleImages() const = 0;
  virtual int32_t GetImageCount() const = 0;
  // A new bitmap of image i (the caller owns it); null past the count.
  virtual IBitmap* CreateBitmap(int32_t i) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;
  bool HasMultipleImages() const override { return false; }
  int32_t GetImageCount() const override { return m_count; }
  IBitmap* CreateBitmap(int32_t i) const override;

 private:
  uint8_t* m_block = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_count = 0;
};

// A loader holding one 32-bit image (pixels 0xAARRGGBB, rows top to bottom).
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);

// Buffers copied to and from vertex buffers need no vertex-format conversion on this platform.
bool Support_VertexBufferNeedsConversion();
