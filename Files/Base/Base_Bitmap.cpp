// The platform bitmap over a BMP-shaped block, its BMP loader, and the one-image bitmap loader.
#include "Files/Base/Base_Bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Block offsets (a BMP file's offsets less the two-byte signature).
constexpr int32_t kPixelOffsetAt = 8, kHeaderAt = 12;
// The smallest header ReadLayout takes and the one MakeBlock writes. Placed at offset 12, it ends
// at 52, where the runner's own blocks start their pixels.
constexpr int32_t kInfoHeaderBytes = 40;
// Images the loader takes: no side above this, no more pixels than that.
constexpr int64_t kLargestSide = 16384, kMostPixels = int64_t{8192} * 8192;

// Put together byte by byte, so neither the alignment of the pointer nor the byte order of the
// machine matters.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Format 4 counts as 15 bits although its pixels fill two bytes; Recompute allows for that.
// Formats outside 1 to 6 read as 32 bits.
int32_t BitsOf(int32_t format) {
  switch (format) {
    case 1:
      return 1;
    case 2:
      return 4;
    case 3:
      return 8;
    case 4:
      return 15;
    case 5:
      return 16;
    case 6:
      return 24;
    default:
      return 32;
  }
}

// A block of the runner's own: the header and stride x height bytes of zeroed pixels at offset 52.
uint8_t* MakeBlock(int32_t width, int32_t height, int32_t bits, int32_t stride, int32_t* size) {
  *size = kBitmapHeaderBytes + stride * height;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(*size), true));
  // The size field counts the two signature bytes the block does not hold: a 2 x 2 image of 32
  // bits has a block of 52 + 16 = 68 bytes and stores 70.
  Put32(block, static_cast<uint32_t>(*size + 2));
  // In a block made here the offset counts from the block itself, and AttachBuffer reads it that
  // way. A BMP file counts from its signature, so ReadLayout takes 2 off.
  Put32(block + kPixelOffsetAt, kBitmapHeaderBytes);
  uint8_t* h = block + kHeaderAt;
  Put32(h, kInfoHeaderBytes);
  Put32(h + 4, static_cast<uint32_t>(width));
  Put32(h + 8, static_cast<uint32_t>(height));
  Put16(h + 12, 1);
  Put16(h + 14, static_cast<uint16_t>(bits));
  return block;
}

// One channel of a bit-field pixel scaled to 8 bits; a channel without bits reads as `none`.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t none) {
  // Without this test the loop below would find no set bit to stop at.
  if (mask == 0) return none;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  uint32_t top = mask >> shift;
  uint32_t value = (pixel & mask) >> shift;
  // Scaled so that a full channel gives 255: with mask 0x7C00 and pixel 0x4000 the shift is 10,
  // top is 31 and value is 16, which gives 16 * 255 / 31 = 131.
  return static_cast<uint8_t>(value * 255 / top);
}

struct BmpLayout {
  int32_t width, height;  // height positive
  bool topDown;
  int32_t bits;
  uint32_t compression;
  int32_t headerSize;
  int32_t pixelsAt;  // block offset of the first stored row
  int32_t stride;    // of the stored rows (padded to 4 bytes)
};

// Checks the block's header against the block; false for anything the block cannot hold or that is not
// read here.
bool ReadLayout(const uint8_t* block, int32_t size, BmpLayout* out) {
  // Comes before any read, since the fields below lie within these first 52 bytes.
  if (size < kHeaderAt + kInfoHeaderBytes) return false;
  const uint8_t* h = block + kHeaderAt;
  uint32_t headerSize = Get32(h);
  int32_t width = static_cast<int32_t>(Get32(h + 4));
  int32_t height = static_cast<int32_t>(Get32(h + 8));
  int32_t bits = Get16(h + 14);
  uint32_t compression = Get32(h + 16);
  if (headerSize < kInfoHeaderBytes || headerSize > static_cast<uint32_t>(size - kHeaderAt)) return false;
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  // A negative height marks rows stored top to bottom; the row count is its absolute value.
  int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // These limits also keep the later 32-bit sizes in range: at 4 bytes a pixel the largest image
  // takes 268435456 bytes.
  if (width > kLargestSide || rows > kLargestSide || width * rows > kMostPixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Compression 0 is plain pixels and 3 is bit fields; run-length coded files are refused.
  if (!(compression == 0 || (compression == 3 && (bits == 16 || bits == 32)))) return false;
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 = 3
  // words, or 12 bytes.
  int64_t stride = ((static_cast<int64_t>(width) * bits + 31) / 32) * 4;
  int64_t pixelsAt = static_cast<int64_t>(Get32(block + kPixelOffsetAt)) - 2;
  // The pixels may not overlap the header, and the last row must end inside the block. Expand and
  // the row swap in LoadFromStream rely on this and check nothing again.
  if (pixelsAt < kHeaderAt + static_cast<int64_t>(headerSize) || pixelsAt + stride * rows > size) return false;
  *out = {width,
          static_cast<int32_t>(rows),
          height < 0,
          bits,
          compression,
          static_cast<int32_t>(headerSize),
          static_cast<int32_t>(pixelsAt),
          static_cast<int32_t>(stride)};
  return true;
}

// The pixels of a stored BMP of 1, 4, 8, 16 or 32 bits as 32-bit pixels, rows top to bottom.
void Expand(const uint8_t* block, const BmpLayout& l, uint32_t* out) {
  const uint8_t* palette = block + kHeaderAt + l.headerSize;
  uint32_t colours = 0;
  if (l.bits <= 8) {
    uint32_t used = Get32(block + kHeaderAt + 32);
    // A count of 0 means the full palette, 256 colours for 8 bits. The next line caps it at the
    // four-byte entries that fit between header and pixels, so a false count cannot lead past
    // them.
    colours = used != 0 ? used : 1u << l.bits;
    colours = std::min<uint32_t>(colours, static_cast<uint32_t>(l.pixelsAt - (kHeaderAt + l.headerSize)) / 4);
  }
  // Bit fields follow a 40-byte header and lie inside the larger ones at the same place.
  uint32_t red = 0x7C00, green = 0x3E0, blue = 0x1F, alpha = 0;
  if (l.bits == 32) {
    red = 0xFF0000;
    green = 0xFF00;
    blue = 0xFF;
  }
  bool fields = l.compression == 3;
  // The three masks are read only if they end before the pixels; otherwise the defaults above
  // stay. The alpha mask needs a header of at least 56 bytes, and with none Channel gives 0xFF, an
  // opaque pixel.
  if (fields && kHeaderAt + kInfoHeaderBytes + 12 <= l.pixelsAt) {
    const uint8_t* m = block + kHeaderAt + kInfoHeaderBytes;
    red = Get32(m);
    green = Get32(m + 4);
    blue = Get32(m + 8);
    if (l.headerSize >= 56) alpha = Get32(m + 12);
  }
  for (int32_t y = 0; y < l.height; ++y) {
    // Bottom-up files store the last row first: with 4 rows, output row 0 comes from stored row 3.
    int32_t stored = l.topDown ? y : l.height - 1 - y;
    const uint8_t* row = block + l.pixelsAt + static_cast<size_t>(stored) * l.stride;
    uint32_t* to = out + static_cast<size_t>(y) * l.width;
    for (int32_t x = 0; x < l.width; ++x) {
      if (l.bits <= 8) {
        int32_t perByte = 8 / l.bits;
        // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 0 shifts by 4 and x
        // = 1 by 0.
        uint32_t index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * l.bits)) & ((1u << l.bits) - 1);
        // The fourth byte of a palette entry is not alpha, so it is replaced by 0xFF; an index
        // beyond the palette gives opaque black.
        to[x] = index < colours ? 0xFF000000u | (Get32(palette + 4 * index) & 0xFFFFFFu) : 0xFF000000u;
      } else if (l.bits == 32 && !fields) {
        to[x] = Get32(row + 4 * x);  // bytes B, G, R, A as stored
      } else {
        // Only 16-bit pixels and 32-bit ones with bit fields get here, as LoadFromStream does not
        // send 24-bit images through Expand.
        uint32_t p = l.bits == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
        to[x] = static_cast<uint32_t>(Channel(p, alpha, 0xFF)) << 24 | static_cast<uint32_t>(Channel(p, red, 0)) << 16 |
                static_cast<uint32_t>(Channel(p, green, 0)) << 8 | Channel(p, blue, 0);
      }
    }
  }
}

}  // namespace

TBitmap::~TBitmap() { MemoryManager_Free(m_block); }

// Counts replaced or dropped images. ScanLine does not call it, so pixels written through its
// pointer leave the count alone.
void TBitmap::Changed() { ++m_changes; }

void TBitmap::Recompute() {
  int32_t bits = BitsOf(m_pixelFormat);
  // Rounds up to whole bytes without padding: 3 pixels of 24 bits give 9, while a loaded file of
  // that width has rows of 12. Use m_stride rather than working it out from the width.
  m_stride = bits == 15 ? m_width * 2 : static_cast<int32_t>((static_cast<int64_t>(m_width) * bits + 7) / 8);
}

// Drops the pixels but keeps size and format, so the next ScanLine makes a zeroed block of the
// same shape.
void TBitmap::FreeImage() {
  MemoryManager_Free(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
  Changed();
}

// Setting the width it already has keeps the pixels; any other value discards them, with no
// scaling or copying.
void TBitmap::SetWidth(int32_t width) {
  if (width == m_width) return;
  FreeImage();
  m_width = width;
  Recompute();
}

void TBitmap::SetHeight(int32_t height) {
  if (height == m_height) return;
  FreeImage();
  m_height = height;
}

void TBitmap::SetPixelFormat(int32_t format) {
  // A format out of range becomes 32-bit before the comparison, so on a 32-bit bitmap it changes
  // nothing.
  if (format < 1 || format > 7) format = kPixelFormat32;
  if (format == m_pixelFormat) return;
  FreeImage();
  m_pixelFormat = format;
  Recompute();
}

// The block is made on first use. The return value is the start of the pixels whatever y is; only
// row follows y, and it is null when y is outside the image.
uint8_t* TBitmap::ScanLine(int32_t y, uint8_t** row, int32_t* stride) {
  if (m_block == nullptr) {
    // m_stride may still be the padded one of a loaded file whose block has since been freed, and
    // the new block is unpadded.
    Recompute();
    int32_t width = std::max(m_width, 0), height = std::max(m_height, 0);
    m_block = MakeBlock(width, height, BitsOf(m_pixelFormat), m_stride, &m_blockSize);
    m_pixels = m_block + kBitmapHeaderBytes;
  }
  if (row != nullptr) *row = y >= 0 && y < m_height ? m_pixels + static_cast<size_t>(y) * m_stride : nullptr;
  if (stride != nullptr) *stride = m_stride;
  return m_pixels;
}

void TBitmap::Assign(const IBitmap* other) {
  MemoryManager_Free(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  m_pixelFormat = other->GetPixelFormat();
  Recompute();
  const auto* source = dynamic_cast<const TBitmap*>(other);
  // Pixels are copied only from a TBitmap that has a block; otherwise just size and format are
  // taken, and ScanLine makes the block later.
  if (source != nullptr && source->m_block != nullptr) {
    m_blockSize = source->m_blockSize;
    m_block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(m_blockSize), false));
    std::memcpy(m_block, source->m_block, static_cast<size_t>(m_blockSize));
    // The distance is carried over instead of a fixed 52, because a loaded 24-bit file keeps its
    // pixels where the file had them. The stride is copied too, as it may be padded.
    m_pixels = m_block + (source->m_pixels - source->m_block);
    m_stride = source->m_stride;
  }
  Changed();
}

// Takes over the block, which the destructor frees through the memory manager. It must be laid out
// as MakeBlock does for 32 bits: nothing is checked, and the pixel offset is taken as relative to
// the block.
void TBitmap::AttachBuffer(uint8_t* block, int32_t size) {
  MemoryManager_Free(m_block);
  m_block = block;
  m_blockSize = size;
  m_width = static_cast<int32_t>(Get32(block + kHeaderAt + 4));
  m_height = static_cast<int32_t>(Get32(block + kHeaderAt + 8));
  m_pixelFormat = kPixelFormat32;
  m_stride = 4 * m_width;
  m_pixels = block + Get32(block + kPixelOffsetAt);
  Changed();
}

bool TBitmap::LoadFromStream(CStream* stream) {
  // The old image goes first, so after a failed load the bitmap has no pixels but still its former
  // size and format.
  FreeImage();
  if (stream == nullptr || stream->GetPosition() >= stream->GetSize()) return false;
  uint8_t signature[2] = {0, 0};
  if (stream->ReadBytes(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return false;
  int64_t total = stream->GetSize();
  if (total - 2 > INT32_MAX) return false;
  int32_t size = static_cast<int32_t>(total - 2);
  // A stream with nothing after the signature gives size 0; at least one byte is requested, and
  // ReadLayout then refuses the block.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(std::max(size, 1)), false));
  // The position is absolute and the size covers the whole stream, so the BMP has to begin at the
  // start of the stream.
  stream->SetPosition(2);
  if (stream->ReadBytes(block, size) != size) {
    MemoryManager_Free(block);
    return false;
  }
  BmpLayout l;
  if (!ReadLayout(block, size, &l)) {
    MemoryManager_Free(block);
    return false;
  }
  if (l.bits == 24) {
    // Kept as it is: the rows turned top to bottom in place.
    if (!l.topDown) {
      std::vector<uint8_t> swap(static_cast<size_t>(l.stride));
      // Half the rows are enough, as each step swaps a pair: with 5 rows, 0 and 4 then 1 and 3
      // change places and row 2 stays.
      for (int32_t y = 0; y < l.height / 2; ++y) {
        uint8_t* a = block + l.pixelsAt + static_cast<size_t>(y) * l.stride;
        uint8_t* b = block + l.pixelsAt + static_cast<size_t>(l.height - 1 - y) * l.stride;
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
      }
    }
    // Top-down files had a negative height here; both kinds now hold the positive one.
    Put32(block + kHeaderAt + 8, static_cast<uint32_t>(l.height));
    m_block = block;
    m_blockSize = size;
    // Set from the layout, since the offset in this block still counts the signature.
    m_pixels = block + l.pixelsAt;
    m_width = l.width;
    m_height = l.height;
    m_pixelFormat = kPixelFormat24;
    m_stride = l.stride;
  } else {
    int32_t newSize = 0;
    uint8_t* expanded = MakeBlock(l.width, l.height, 32, 4 * l.width, &newSize);
    std::memcpy(expanded, block, kHeaderAt);
    // The copy above overwrote this field with the file's own offset, so it has to be set again
    // after it.
    Put32(expanded + kPixelOffsetAt, kBitmapHeaderBytes);
    Expand(block, l, reinterpret_cast<uint32_t*>(expanded + kBitmapHeaderBytes));
    // Expand reads rows and palette from the file's block, so it can be freed only now.
    MemoryManager_Free(block);
    m_block = expanded;
    m_blockSize = newSize;
    m_pixels = expanded + kBitmapHeaderBytes;
    m_width = l.width;
    m_height = l.height;
    m_pixelFormat = kPixelFormat32;
    m_stride = 4 * l.width;
  }
  Changed();
  return true;
}

// Copies the shared top-left area, converting between 24 and 32 bits; size and format here do not
// change. ScanLine makes a block for either side that has none.
void TBitmap::CopyPixelsFrom(TBitmap* other) {
  uint8_t* to = nullptr;
  int32_t toStride = 0;
  ScanLine(0, &to, &toStride);
  uint8_t* from = nullptr;
  int32_t fromStride = 0;
  other->ScanLine(0, &from, &fromStride);
  int32_t width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
  // This bitmap should be 24- or 32-bit, since the output moves on by 3 or 4 bytes a pixel.
  int32_t toBytes = m_pixelFormat == kPixelFormat24 ? 3 : 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = from + static_cast<size_t>(y) * fromStride;
    uint8_t* out = to + static_cast<size_t>(y) * toStride;
    for (int32_t x = 0; x < width; ++x, out += toBytes) {
      // These values stay for a source that is neither 24- nor 32-bit, which therefore copies as
      // opaque black; a 24-bit source keeps the alpha of 0xFF.
      uint8_t b = 0, g = 0, r = 0, a = 0xFF;
      if (other->m_pixelFormat == kPixelFormat24) {
        b = in[3 * x];
        g = in[3 * x + 1];
        r = in[3 * x + 2];
      } else if (other->m_pixelFormat == kPixelFormat32) {
        b = in[4 * x];
        g = in[4 * x + 1];
        r = in[4 * x + 2];
        a = in[4 * x + 3];
      }
      out[0] = b;
      out[1] = g;
      out[2] = r;
      if (toBytes == 4) out[3] = a;
    }
  }
}

TBitmap* TBitmap_Create() { return new TBitmap; }

// Copies the pixels, so the caller keeps its own. Negative sides count as 0, and null pixels leave
// the image zeroed.
BitmapLoader::BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  m_block = MakeBlock(width, height, 32, 4 * width, &m_blockSize);
  if (pixels != nullptr && width > 0 && height > 0)
    std::memcpy(m_block + kBitmapHeaderBytes, pixels, static_cast<size_t>(width) * height * 4);
  m_count = 1;
}

BitmapLoader::~BitmapLoader() { MemoryManager_Free(m_block); }

// Each bitmap gets a copy of the block, because it frees what it is attached to while the loader
// keeps its own for further calls. The caller owns the result; with a count of 1, only index 0
// gives one.
IBitmap* BitmapLoader::CreateBitmap(int32_t i) const {
  if (i < 0 || i >= m_count) return nullptr;
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(m_blockSize), false));
  std::memcpy(copy, m_block, static_cast<size_t>(m_blockSize));
  auto* bitmap = new TBitmap;
  bitmap->AttachBuffer(copy, m_blockSize);
  return bitmap;
}

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height) {
  return new BitmapLoader(pixels, width, height);
}

bool Support_VertexBufferNeedsConversion() { return false; }
