// BMP files and packed DIBs read from a block in memory: run-length pixels are decoded here, every other
// layout goes to stb_image, a packed DIB or a 56-byte info header first made into a file it reads.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

namespace {

// The file header: "BM", the file's size, two reserved words, and where the pixels start.
constexpr uint32_t kFileHeaderBytes = 14;
// Info headers: the core header (16-bit sizes), the info header, the one with four masks in it, and the
// version 4 header (masks and colour space).
constexpr uint32_t kCoreHeader = 12, kInfoHeader = 40, kMaskHeader = 56, kV4Header = 108, kV5Header = 124;
constexpr uint32_t kRle8 = 1, kRle4 = 2, kBitFields = 3;

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct BmpInfo {
  uint32_t at;  // where the info header starts: 14 in a file, 0 in a packed DIB
  uint32_t headerBytes;
  int64_t width, height;  // a negative height: rows top first
  uint32_t bits, compression;
  // The palette follows the header (and its three masks): B, G, R and an unused byte per entry, without
  // that byte after a core header.
  uint32_t paletteAt, paletteEntries;
  uint32_t pixelsAt;
};

// The info header and where its palette and pixels lie. A file says where its pixels start, and its
// palette is what fits before them; a packed DIB's follow its header, the palette as long as it declares.
// False for headers of no known size and places past the data.
bool ReadInfo(const uint8_t* data, uint32_t length, uint32_t at, BmpInfo* info) {
  if (length < at + 16) return false;
  const uint8_t* h = data + at;
  *info = {at, U32(h), 0, 0, 0, 0, 0, 0, 0};
  const bool core = info->headerBytes == kCoreHeader;
  if (!core && info->headerBytes != kInfoHeader && info->headerBytes != kMaskHeader && info->headerBytes != kV4Header &&
      info->headerBytes != kV5Header)
    return false;
  if (length < at + info->headerBytes) return false;
  // The core header's sizes are unsigned 16-bit, the others' signed 32-bit.
  info->width = core ? int64_t{U16(h + 4)} : int64_t{static_cast<int32_t>(U32(h + 4))};
  info->height = core ? int64_t{U16(h + 6)} : int64_t{static_cast<int32_t>(U32(h + 8))};
  info->bits = U16(h + (core ? 10 : 14));
  info->compression = core ? 0 : U32(h + 16);
  const uint32_t used = core ? 0 : U32(h + 32);
  const uint64_t declared = used != 0 ? used : info->bits <= 8 ? 1u << info->bits : 0;
  const uint32_t entryBytes = core ? 3 : 4;
  const uint32_t masks = info->headerBytes == kInfoHeader && info->compression == kBitFields ? 12 : 0;
  const uint64_t paletteAt = uint64_t{at} + info->headerBytes + masks;
  info->paletteAt = static_cast<uint32_t>(paletteAt);
  if (at == kFileHeaderBytes) {
    info->pixelsAt = U32(data + 10);
    const uint64_t room = info->pixelsAt > paletteAt ? info->pixelsAt - paletteAt : 0;
    info->paletteEntries = static_cast<uint32_t>(std::min<uint64_t>({declared, room / entryBytes, 256}));
    return info->pixelsAt <= length;
  }
  if (declared > 256) return false;
  info->paletteEntries = static_cast<uint32_t>(declared);
  const uint64_t pixelsAt = paletteAt + declared * entryBytes;
  info->pixelsAt = static_cast<uint32_t>(std::min<uint64_t>(pixelsAt, UINT32_MAX));
  return pixelsAt <= length;
}

// Run-length pixels, rows bottom first: a count and an index (RLE4: two indexes in its nibbles, taken in
// turn), or 0 and an escape: 0 ends the row, 1 the bitmap, 2 moves right and up by the next two bytes,
// and 3 or more is that many indexes as they are, padded to a 16-bit boundary. Pixels no code reaches
// keep index 0, as in a newly made bitmap. Data that ends before the bitmap does is cut.
uint8_t* DecodeRunLength(const uint8_t* data, uint32_t length, const BmpInfo& info, int32_t* width, int32_t* height) {
  const bool four = info.compression == kRle4;
  if (info.bits != (four ? 4u : 8u) || info.height < 1) return nullptr;
  const int64_t w = info.width, h = info.height;
  std::vector<uint8_t> indexes(static_cast<size_t>(w * h), 0);
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (x < w && y < h) indexes[static_cast<size_t>((h - 1 - y) * w + x)] = static_cast<uint8_t>(index);
    ++x;
  };
  auto nibbleOrByte = [four](const uint8_t* bytes, uint32_t i) {
    return four ? (i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15u) : bytes[i];
  };
  uint32_t at = info.pixelsAt;
  for (;;) {
    if (length - at < 2) return nullptr;
    const uint32_t count = data[at], code = data[at + 1];
    at += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? code >> 4 : code & 15) : code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (length - at < 2) return nullptr;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {
      uint32_t bytes = four ? (code + 1) / 2 : code;
      bytes += bytes & 1;
      if (length - at < bytes) return nullptr;
      for (uint32_t i = 0; i < code; ++i) put(nibbleOrByte(data + at, i));
      at += bytes;
    }
  }
  const uint8_t* palette = data + info.paletteAt;
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(static_cast<uint32_t>(indexes.size() * 4), false));
  for (size_t i = 0; i < indexes.size(); ++i) {
    const uint8_t* entry = palette + indexes[i] * 4;
    pixels[i] =
        indexes[i] < info.paletteEntries ? 0xFF000000u | entry[2] << 16 | entry[1] << 8 | entry[0] : 0xFF000000u;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return reinterpret_cast<uint8_t*>(pixels);
}

// The same image as a file stb_image reads: with the file header a packed DIB lacks; a 56-byte header
// (whose alpha mask stb_image would skip, taking the pixels for three more masks) widened to a version 4
// header with an empty colour space; a core header made an info header, as stb_image counts a core
// header's palette four entries short (the entries it misses left unset, the pixels read from 12 bytes
// on); a palette of 8 bits or fewer given all of its 2 ^ bits entries of four bytes, those the image
// lacks black, so that no index reaches past it; and the pixels right after the header, its masks or that
// palette, as stb_image refuses a file that leaves a gap before them (a palette no pixel uses, or bytes
// some writers leave).
std::vector<uint8_t> AsReadableFile(const uint8_t* data, uint32_t length, const BmpInfo& info) {
  const bool core = info.headerBytes == kCoreHeader, indexed = info.bits <= 8;
  const uint32_t headerBytes = core ? kInfoHeader : info.headerBytes == kMaskHeader ? kV4Header : info.headerBytes;
  const uint32_t headerEnd = info.at + info.headerBytes;
  if (info.pixelsAt < info.paletteAt) return {};  // pixels said to start inside the header
  // What goes between the header and the pixels: the palette (all entries, four bytes each) of an indexed
  // image, else the three masks that follow a 40-byte header, if any.
  const uint32_t between = indexed ? 4u << info.bits : info.paletteAt - headerEnd;
  std::vector<uint8_t> file(kFileHeaderBytes + headerBytes + between, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file.data() + 10, static_cast<uint32_t>(file.size()));
  uint8_t* header = file.data() + kFileHeaderBytes;
  if (core) {
    // Size, width, height, planes and bits; no compression, and the rest 0.
    Put32(header, kInfoHeader);
    Put32(header + 4, static_cast<uint32_t>(info.width));
    Put32(header + 8, static_cast<uint32_t>(info.height));
    header[12] = 1;
    header[14] = static_cast<uint8_t>(info.bits);
  } else {
    std::memcpy(header, data + info.at, info.headerBytes);
    Put32(header, headerBytes);
  }
  uint8_t* after = header + headerBytes;
  if (indexed) {
    const uint32_t entryBytes = core ? 3 : 4;
    const uint8_t* palette = data + info.paletteAt;
    // A header may declare more entries than the depth can index: those are not needed.
    const uint32_t entries = std::min(info.paletteEntries, 1u << info.bits);
    for (uint32_t i = 0; i < entries; ++i) std::memcpy(after + 4 * i, palette + entryBytes * i, 3);
  } else {
    std::memcpy(after, data + headerEnd, between);
  }
  file.insert(file.end(), data + info.pixelsAt, data + length);
  Put32(file.data() + 2, static_cast<uint32_t>(file.size()));
  return file;
}

}  // namespace

bool BMP_LooksLikeDib(const uint8_t* data, uint32_t length) {
  BmpInfo info;
  if (!ReadInfo(data, length, 0, &info)) return false;
  const uint32_t planes = U16(data + (info.headerBytes == kCoreHeader ? 8 : 12));
  const bool bitsKnown =
      info.bits == 1 || info.bits == 4 || info.bits == 8 || info.bits == 16 || info.bits == 24 || info.bits == 32;
  return planes == 1 && bitsKnown && info.compression <= kBitFields && info.width > 0 && info.height != 0;
}

uint8_t* BMP_DecodeFromMemory(const uint8_t* data, uint32_t length, int32_t* width, int32_t* height) {
  if (data == nullptr) return nullptr;
  const bool file = length >= 2 && data[0] == 'B' && data[1] == 'M';
  BmpInfo info;
  if (!ReadInfo(data, length, file ? kFileHeaderBytes : 0, &info)) return nullptr;
  const int64_t rows = info.height < 0 ? -info.height : info.height;
  if (info.width < 1 || info.width > kImageMaxSide || rows < 1 || rows > kImageMaxSide ||
      info.width * rows > kImageMaxPixels)
    return nullptr;
  if (info.compression == kRle8 || info.compression == kRle4) return DecodeRunLength(data, length, info, width, height);
  if (file && info.headerBytes != kMaskHeader && info.headerBytes != kCoreHeader && info.bits > 8 &&
      info.pixelsAt == info.paletteAt)
    return STB_DecodeFromMemory(data, length, ImageKind::Bmp, width, height);
  std::vector<uint8_t> readable = AsReadableFile(data, length, info);
  if (readable.empty()) return nullptr;
  return STB_DecodeFromMemory(readable.data(), static_cast<uint32_t>(readable.size()), ImageKind::Bmp, width, height);
}
