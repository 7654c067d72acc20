// The memory stream. Length words read from a stream are never trusted past the bytes that remain, so a
// damaged or hostile stream gives short results, never a read outside the block or a huge allocation.
#include "Files/Support/Support_Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Platform/MemoryManager.h"

namespace {

// Sizes and positions are 32-bit quantities to every caller and to the memory manager.
constexpr int64_t kStreamLimit = std::numeric_limits<int32_t>::max();
// The most input handed to zlib at a time, and the size of the stack window its output passes
// through.
constexpr uint32_t kZChunk = 16384;

void* ZAlloc(void*, uInt items, uInt size) {
  // Multiplied in 64 bits so that a large product can't wrap to a small allocation; zlib takes
  // Z_NULL as out of memory.
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes == 0 || bytes > kStreamLimit) return Z_NULL;
  return MEM_ALLOC(static_cast<uint32_t>(bytes), false);
}

void ZFree(void*, void* block) { MemoryManager_Free(block); }

}  // namespace

// A size of 0 or less allocates nothing, and the first write makes the block.
CStream::CStream(int32_t initialSize) {
  if (initialSize > 0) {
    m_block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(initialSize), true));
    m_size = initialSize;
  }
}

CStream::~CStream() { ReleaseBlock(); }

void CStream_Delete(CStream* stream) { delete stream; }

// A borrowed block belongs to another stream and is only let go. The position is left as it was,
// so callers that need another one set it themselves.
void CStream::ReleaseBlock() {
  if (!m_borrowed) MemoryManager_Free(m_block);
  m_block = nullptr;
  m_borrowed = false;
  m_size = 0;
}

// A cursor before the block would make every later read and write touch memory in front of it.
void CStream::SetPosition(int32_t position) { m_position = std::max<int64_t>(position, 0); }

// Origin 0 counts from the start, 1 from the position and 2 from the end: in a block of 10, offset
// -4 from the end gives 6. An unknown origin moves nothing. The target may lie past the end, and a
// later write there grows the block to reach it.
int64_t CStream::Seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = m_position + offset; break;
    case 2: target = m_size + offset; break;
    default: return m_position;
  }
  m_position = std::clamp<int64_t>(target, 0, kStreamLimit);
  return m_position;
}

// Makes the block at least this large, or returns false and changes nothing. A borrowed block
// can't grow, since its memory isn't this stream's to reallocate.
bool CStream::Grow(int64_t needed) {
  if (needed <= m_size) return true;
  if (m_borrowed || needed > kStreamLimit) return false;
  // Doubling keeps repeated small writes cheap: 100 bytes that need 101 become 200, while a need
  // of 500 gives 500. m_size is the whole block, so the zero slack counts as content wherever
  // m_size is used.
  int64_t newSize = std::min(std::max(m_size * 2, needed), kStreamLimit);
  m_block = static_cast<uint8_t*>(MEM_REALLOC(m_block, static_cast<uint32_t>(newSize)));  // zero-fills
  m_size = newSize;
  return true;
}

int32_t CStream::ReadBytes(void* destination, int32_t length) {
  if (destination == nullptr || length <= 0) return 0;
  int64_t count = std::min<int64_t>(length, Remaining());
  if (count <= 0) return 0;
  std::memcpy(destination, m_block + m_position, static_cast<size_t>(count));
  m_position += count;
  return static_cast<int32_t>(count);
}

// Writes all of the bytes or none: when the block can't grow, it returns 0 and the position stays.
int32_t CStream::WriteBytes(const void* source, int32_t length) {
  if (source == nullptr || length <= 0) return 0;
  // Bytes of this stream's own block stay valid across a growth that moves the block.
  const auto* bytes = static_cast<const uint8_t*>(source);
  bool own = m_block != nullptr && bytes >= m_block && bytes < m_block + m_size;
  int64_t ownOffset = own ? bytes - m_block : 0;
  if (!Grow(m_position + length)) return 0;
  if (own) bytes = m_block + ownOffset;
  // Source and destination may overlap when a stream writes its own bytes, so memcpy would not do.
  std::memmove(m_block + m_position, bytes, static_cast<size_t>(length));
  m_position += length;
  return length;
}

// Values narrower than their width at the end of the block are made of the bytes that are left.
int32_t CStream::ReadInteger() { return static_cast<int32_t>(ReadCount()); }

// The low byte comes first, whatever the machine's byte order. With only the bytes 05 01 left, the
// result is 0x0105 = 261.
uint32_t CStream::ReadCount() {
  uint8_t bytes[4] = {};
  ReadBytes(bytes, 4);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

double CStream::ReadReal() {
  uint8_t bytes[8] = {};
  ReadBytes(bytes, 8);
  uint64_t bits = 0;
  // Going from byte 7 down leaves byte 0 lowest, the order in which WriteReal stores them.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Stored as a whole four-byte integer, of which any nonzero value is true.
bool CStream::ReadBoolean() { return Remaining() > 0 && ReadInteger() != 0; }

int32_t CStream::ReadString(char** out) {
  uint32_t stored = ReadCount();
  // A stored length of 1000 with 12 bytes left gives 12 characters.
  int64_t count = std::min<int64_t>(stored, Remaining());
  if (count <= 0) {
    *out = nullptr;
    return 0;
  }
  // The extra byte holds the terminator, which isn't part of the stored text. The caller owns the
  // allocation; an empty text gives null instead.
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(count + 1), true));
  int32_t got = ReadBytes(text, static_cast<int32_t>(count));
  *out = text;
  return got;
}

char* CStream::ReadNewString() {
  char* text = nullptr;
  ReadString(&text);
  return text;
}

// Returns the position after the write, which is the old position if the write failed.
int64_t CStream::WriteInteger(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                      static_cast<uint8_t>(v >> 24)};
  WriteBytes(bytes, 4);
  return m_position;
}

int64_t CStream::WriteReal(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  WriteBytes(bytes, 8);
  return m_position;
}

int64_t CStream::WriteBoolean(bool value) { return WriteInteger(value ? 1 : 0); }

// Stores the length and then the characters without a terminator, as ReadString expects. A null or
// oversized text is stored as length 0 with no characters, so the reader stays in step.
void CStream::WriteString(const char* text) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > static_cast<size_t>(kStreamLimit)) length = 0;
  WriteInteger(static_cast<int32_t>(length));
  WriteBytes(text, static_cast<int32_t>(length));
}

// Copies from the source's position to this stream's position and moves both. A length of 0 means
// the whole source and always copies, even when borrow is set.
int64_t CStream::CopyFrom(CStream* source, int64_t length, bool borrow) {
  if (source == nullptr || source == this || length < 0) return 0;
  if (length == 0) {
    // The whole of the source, whatever its position.
    source->m_position = 0;
    int32_t written = WriteBytes(source->m_block, static_cast<int32_t>(source->m_size));
    source->m_position = source->m_size;
    return written;
  }
  int64_t count = std::min(length, source->Remaining());
  // Borrowing shares the source's memory, so the source must keep its block in place for as long
  // as this stream uses it. The position ends up behind the borrowed bytes, and a reader has to
  // rewind first.
  if (borrow) {
    ReleaseBlock();
    m_block = source->m_block != nullptr ? source->m_block + source->m_position : nullptr;
    m_borrowed = true;
    m_size = m_position = count;
    source->m_position += count;
    return count;
  }
  int32_t written = WriteBytes(source->m_block + source->m_position, static_cast<int32_t>(count));
  // Moves only by what was written, so a failed write leaves the source where it was.
  source->m_position += written;
  return written;
}

// Reads a length word and that many bytes into a new stream, rewound for reading, which the caller
// must delete.
CStream* CStream::ReadBlock() {
  uint32_t count = ReadCount();
  auto* block = new CStream(0);
  block->AppendFrom(this, count);  // a count of 0 copies the whole of this stream, as stored files expect
  block->m_position = 0;
  return block;
}

// Reads a length word and inflates the zlib data behind it into a new stream that the caller owns,
// or returns null on failure. This stream moves past the packed bytes in either case.
CStream* CStream::ZDecompressStream() {
  uint32_t count = ReadCount();
  int64_t available = std::min<int64_t>(count, Remaining());
  CStream input(0);
  // The check matters because CopyFrom would take a length of 0 as the whole stream.
  if (available > 0) input.CopyFrom(this, available, true);
  input.m_position = 0;
  g_Console->Output("ZDecompressStream %d\n", static_cast<int32_t>(count));

  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  if (inflateInit(&z) != Z_OK) return nullptr;
  auto* output = new CStream(0);
  uint8_t window[kZChunk];
  int status = Z_OK;
  bool failed = false;
  while (!failed && status != Z_STREAM_END && input.Remaining() > 0) {
    auto chunk = static_cast<uInt>(std::min<int64_t>(kZChunk, input.Remaining()));
    z.next_in = input.m_block + input.m_position;
    z.avail_in = chunk;
    input.m_position += chunk;
    do {
      z.next_out = window;
      z.avail_out = kZChunk;
      status = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR isn't among the failures: it only means that no progress was possible, as when
      // the last call filled the window exactly and used up the input.
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
        failed = true;
        break;
      }
      auto produced = static_cast<int32_t>(kZChunk - z.avail_out);
      if (produced > 0 && output->WriteBytes(window, produced) != produced) {
        failed = true;
        break;
      }
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  }
  inflateEnd(&z);
  // Input that runs out before the zlib end mark counts as failed, and the partial output is
  // dropped.
  if (failed || status != Z_STREAM_END) {
    delete output;
    return nullptr;
  }
  g_Console->Output("Done ZDecompressStream\n");
  output->m_position = 0;
  return output;
}

// Packs the whole block of the source, whatever its position, and writes the length and the data
// at this stream's position. Returns the source's position, not a size.
int64_t CStream::ZCompressStream(CStream* source) {
  int64_t saved = source->m_position;
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return saved;
  CStream packed(0);
  uint8_t window[kZChunk];
  int64_t offset = 0;
  bool last;
  do {
    auto chunk = static_cast<uInt>(std::min<int64_t>(kZChunk, source->m_size - offset));
    // An empty source is last at once, so the loop still runs once with Z_FINISH and writes a
    // valid empty zlib stream.
    last = offset + chunk >= source->m_size;
    z.next_in = chunk > 0 ? source->m_block + offset : nullptr;
    z.avail_in = chunk;
    offset += chunk;
    do {
      z.next_out = window;
      z.avail_out = kZChunk;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      packed.WriteBytes(window, static_cast<int32_t>(kZChunk - z.avail_out));
    } while (z.avail_out == 0);
  } while (!last);
  deflateEnd(&z);
  // The count covers the whole grown block, zero slack included; the inflater stops at the stream's end
  // and stored files were written this way.
  WriteInteger(static_cast<int32_t>(packed.m_size));
  // For example, 16,484 packed bytes arrive as 16,384 and then 100; the block doubles to 32,768,
  // and that is the count written.
  WriteBytes(packed.m_block, static_cast<int32_t>(packed.m_size));
  source->m_position = saved;
  return saved;
}

bool CStream::LoadFromFile(const char* name, int32_t offset) {
  int32_t length = 0;
  uint8_t* bytes = LoadSave_LoadFromBundle(name, &length);
  if (bytes == nullptr) bytes = LoadSave_LoadFromSaveArea(name, &length);
  if (bytes == nullptr) return false;
  // An offset past the end gives an empty stream and still returns true.
  int32_t start = std::clamp(offset, 0, length);
  // Released only once a file was found, so a failed load keeps the old contents.
  ReleaseBlock();
  m_size = length - start;
  if (m_size > 0) {
    m_block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(m_size), false));
    std::memcpy(m_block, bytes + start, static_cast<size_t>(m_size));
  }
  MemoryManager_Free(bytes);
  return true;
}

void CStream::SaveToFile(const char* path) {
  if (m_block == nullptr || path == nullptr) return;
  FILE* file = std::fopen(path, "wbe");
  if (file == nullptr) return;
  // Only the bytes before the position are saved, which leaves out the slack of a grown block; a
  // stream rewound to 0 gives an empty file.
  std::fwrite(m_block, 1, static_cast<size_t>(std::min(m_position, m_size)), file);
  std::fclose(file);
}

// Covers the bytes before the position, as SaveToFile does. Returns the number of bytes, half the
// number of digits; the caller owns the text.
int32_t CStream::ToHex(char** out) {
  static const char kDigits[] = "0123456789ABCDEF";
  int64_t count = std::min(m_position, m_size);
  if (count <= 0) {
    *out = nullptr;
    return 0;
  }
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(count * 2 + 1), false));
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[m_block[i] >> 4];
    text[2 * i + 1] = kDigits[m_block[i] & 0x0F];
  }
  text[count * 2] = '\0';
  *out = text;
  return static_cast<int32_t>(count);
}

// Replaces the contents with the bytes of the digit pairs and rewinds. In "3f", '3' (0x33) gives 3
// and 'f' (0x66) gives 6 + 9 = 15, which makes 0x3F. An odd last character is ignored; the result
// is true only if every pair was made of hex digits.
bool CStream::FromHex(const char* text) {
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  // Non-digits still give a nibble by the same bit rule; texts stored with a stray character decode so.
  auto nibble = [](char c) { return (c & 0x40) != 0 ? (c & 0x0F) + 9 : c & 0x0F; };
  size_t length = text != nullptr ? std::strlen(text) : 0;
  size_t pairs = std::min<size_t>(length / 2, static_cast<size_t>(kStreamLimit));
  int64_t count = 0;
  for (size_t k = 0; k < pairs; ++k)
    if (isHex(text[2 * k]) && isHex(text[2 * k + 1])) ++count;
  // A borrowed block must go first, since reallocating it would pull the memory from under its
  // owner.
  if (m_borrowed) ReleaseBlock();
  if (count > 0) m_block = static_cast<uint8_t*>(MEM_REALLOC(m_block, static_cast<uint32_t>(count)));
  m_size = count;
  m_position = 0;
  for (int64_t k = 0; k < count; ++k)
    m_block[k] = static_cast<uint8_t>(nibble(text[2 * k]) << 4 | nibble(text[2 * k + 1]));
  return static_cast<size_t>(count) == pairs;
}
