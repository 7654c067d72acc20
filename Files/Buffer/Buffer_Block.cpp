// The buffers' whole-block operations: the copy engine, save and load, copies between buffers, fills,
// MD5 and SHA-1 digests, Base64 both ways and the surface read-back. They are the same for every kind.
#include "Files/Buffer/Buffer_Block.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VM.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Digest.h"
#include "Platform/MemoryManager.h"

namespace {

int64_t Modulo(int64_t x, int64_t n) {
  int64_t r = x % n;
  return r < 0 ? r + n : r;
}

int64_t RoundUp(int64_t x, int64_t alignment) { return (x + alignment - 1) / alignment * alignment; }

// One copy of n bytes from source offset a to destination offset c; either side may wrap round its end.
struct CopyRun {
  int64_t a = 0;
  int64_t n = 0;
  int64_t c = 0;
  bool wrapSource = false;
  bool wrapDestination = false;
};

// The source side; false when there is nothing to copy from.
bool PlanSource(const void* source, int32_t length, int32_t offset, int32_t count, bool wrap, CopyRun* run) {
  if (source == nullptr || length <= 0) return false;
  run->n = count < 0 ? length : count;
  if (wrap) {
    run->a = Modulo(offset, length);
    run->wrapSource = run->a + run->n > length;
  } else {
    run->a = std::clamp<int64_t>(offset, 0, length - 1);
    run->n = std::min<int64_t>(run->n, length - run->a);
  }
  return true;
}

// The destination side of a destination that does not grow; false when it takes nothing.
bool PlanFixedDestination(int64_t size, int32_t offset, bool wrap, CopyRun* run) {
  if (size <= 0) return false;
  if (wrap) {
    run->c = Modulo(offset, size);
    run->wrapDestination = run->c + run->n > size;
    return true;
  }
  run->c = std::max(offset, 0);
  if (run->c >= size) return false;
  run->n = std::min(run->n, size - run->c);
  return true;
}

// Copies the run with one block copy per contiguous piece, calling noteEnd with the destination offset
// after each piece. Returns the destination offset after the copy.
template <typename NoteEnd>
int64_t Perform(uint8_t* destination, int64_t size, const uint8_t* source, int64_t length, CopyRun run,
                NoteEnd noteEnd) {
  if (!run.wrapSource && !run.wrapDestination) {
    if (run.n > 0) std::memmove(destination + run.c, source + run.a, static_cast<size_t>(run.n));
    run.c += run.n;
    noteEnd(run.c);
    return run.c;
  }
  // Going round a wrapping destination more than once, only its last turn stays: the bytes before it would
  // be overwritten, so they are skipped.
  if (run.wrapDestination && run.n > size) {
    int64_t skip = run.n - size;
    run.a = (run.a + skip) % length;
    run.c = (run.c + skip) % size;
    run.n = size;
  }
  while (run.n > 0) {
    int64_t chunk = std::min({run.n, size - run.c, length - run.a});
    std::memmove(destination + run.c, source + run.a, static_cast<size_t>(chunk));
    run.c += chunk;
    noteEnd(run.c);
    // Only a wrapping destination goes back to its start: any other one ends at the end of the copy.
    if (run.wrapDestination) run.c %= size;
    run.n -= chunk;
    run.a = (run.a + chunk) % length;
  }
  return run.c;
}

// Bytes a digest takes between two looks at the shut-down signal.
constexpr int64_t kDigestPiece = 1 << 20;

// Feeds the range to a digest in pieces of at most kDigestPiece bytes, each ending at the end of the buffer
// at the latest: the clamped range, or for a wrap buffer the wrapping one (which may repeat the buffer).
// False for a buffer of size 0, and once the shut-down signal came between two pieces (the run is ending).
template <typename Feed>
bool FeedRange(const IBuffer& b, int32_t offset, int32_t size, Feed feed) {
  if (b.m_size <= 0) return false;
  int64_t n = 0;
  int64_t at = 0;
  if (b.m_kind != kBufferWrap) {
    int32_t start = 0;
    int32_t count = 0;
    b.ClampedRange(offset, size, &start, &count);
    at = start;
    n = count;
  } else {
    n = size < 0 ? b.m_size : size;
    at = Modulo(offset, b.m_size);
  }
  VMLongLoop loop(1);
  while (n > 0) {
    int64_t piece = std::min({n, b.m_size - at, kDigestPiece});
    feed(b.m_data + at, piece);
    n -= piece;
    at = (at + piece) % b.m_size;
    if (n > 0 && loop.Ending()) return false;
  }
  return true;
}

void GiveText(ScriptValue* out, const char* text) {
  ScriptValue_Free(out);
  ScriptValue_InitString(out, text);
}

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// What a fill writes over its range, as a sequence of bytes from the range's start: `lead` zero bytes up to
// the first aligned offset (none when the range starts aligned), then strides of the value followed by zero
// bytes up to the next aligned offset. `written` bytes of it are written: a last stride too short for the
// value is left out.
struct FillPattern {
  std::vector<uint8_t> stride;
  int64_t width = 0;
  int64_t lead = 0;
  int64_t written = 0;

  FillPattern(const uint8_t* value, int64_t valueWidth, int64_t start, int64_t n, int64_t alignment)
      : width(valueWidth) {
    stride.assign(static_cast<size_t>(RoundUp(width, alignment)), 0);
    std::memcpy(stride.data(), value, static_cast<size_t>(width));
    int64_t strideLength = static_cast<int64_t>(stride.size());
    lead = start % alignment == 0 ? 0 : std::min(RoundUp(start, alignment) - start, n);
    if (lead + width > n) {
      written = lead;
    } else {
      int64_t rest = (n - lead) % strideLength;
      written = n - rest + (rest >= width ? rest : 0);
    }
  }

  // Writes the sequence's bytes [from, from + count) to out.
  void Emit(uint8_t* out, int64_t from, int64_t count) const {
    if (from < lead) {
      int64_t zeros = std::min(lead - from, count);
      std::memset(out, 0, static_cast<size_t>(zeros));
      out += zeros;
      from += zeros;
      count -= zeros;
    }
    if (count <= 0) return;
    auto strideLength = static_cast<int64_t>(stride.size());
    int64_t into = (from - lead) % strideLength;
    if (into != 0) {
      int64_t part = std::min(strideLength - into, count);
      std::memcpy(out, stride.data() + into, static_cast<size_t>(part));
      out += part;
      count -= part;
    }
    if (count <= 0) return;
    if (strideLength == 1) {
      std::memset(out, stride[0], static_cast<size_t>(count));
      return;
    }
    // One stride, then the bytes already written copied after themselves, doubling each time.
    int64_t done = std::min(strideLength, count);
    std::memcpy(out, stride.data(), static_cast<size_t>(done));
    while (done < count) {
      int64_t piece = std::min(done, count - done);
      std::memcpy(out + done, out, static_cast<size_t>(piece));
      done += piece;
    }
  }
};

}  // namespace

int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                              bool wrapSource) {
  CopyRun run;
  if (buffer == nullptr || !PlanSource(source, sourceLength, sourceOffset, count, wrapSource, &run)) return -1;
  if (grow) {
    run.c = std::max(destinationOffset, 0);
    if (run.c + run.n > buffer->m_size) {
      if (run.c + run.n > kBufferMaxSize) return -1;
      buffer->Resize(static_cast<int32_t>(run.c + run.n));
    }
  } else if (!PlanFixedDestination(buffer->m_size, destinationOffset, wrapDestination, &run)) {
    return -1;
  }
  return static_cast<int32_t>(Perform(buffer->m_data, buffer->m_size, static_cast<const uint8_t*>(source), sourceLength,
                                      run, [buffer](int64_t end) { buffer->NoteUsed(end); }));
}

int32_t Buffer_CopyBetweenBlocks(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                                 int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool wrapDestination,
                                 bool wrapSource) {
  CopyRun run;
  if (destination == nullptr || !PlanSource(source, sourceLength, sourceOffset, count, wrapSource, &run)) return -1;
  if (!PlanFixedDestination(destinationLength, destinationOffset, wrapDestination, &run)) return -1;
  return static_cast<int32_t>(Perform(static_cast<uint8_t*>(destination), destinationLength,
                                      static_cast<const uint8_t*>(source), sourceLength, run, [](int64_t) {}));
}

uint8_t* Buffer_ReadGameFile(const char* name, int32_t* size, bool (*stop)()) {
  if (name == nullptr) return nullptr;
  errno = 0;
  uint8_t* bytes = LoadSave_LoadFromSaveArea(name, size, stop);
  if (bytes != nullptr || errno == ECANCELED) return bytes;
  return LoadSave_LoadFromBundle(name, size, stop);
}

bool IBuffer::ClampedRange(int32_t offset, int32_t size, int32_t* start, int32_t* count) const {
  if (m_size <= 0) return false;
  *start = std::clamp(offset, 0, m_size - 1);
  int32_t rest = m_size - *start;
  *count = size < 0 ? rest : std::min(size, rest);
  return true;
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
  // A buffer of no bytes saves as an empty file, which loads back as a buffer of size 0.
  if (m_size <= 0) return LoadSave_SaveFile(name, nullptr, 0);
  int32_t start = 0;
  int32_t count = 0;
  ClampedRange(offset, size, &start, &count);
  return LoadSave_SaveFile(name, m_data + start, count);
}

bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset) {
  if (name == nullptr || IsUrl(name)) return false;
  int32_t length = 0;
  uint8_t* bytes = Buffer_ReadGameFile(name, &length, Run_StopForTermination);
  if (bytes == nullptr) return false;
  Buffer_CopyFromMemory(this, bytes, length, sourceOffset, size, destinationOffset,
                        m_kind == kBufferGrow || m_size == 0, m_kind == kBufferWrap, false);
  MemoryManager_Free(bytes);
  return true;
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
  // Growing the destination replaces its block, which must not be the source.
  if (destination == nullptr || destination == this) return;
  Buffer_CopyFromMemory(destination, m_data, m_size, sourceOffset, size, destinationOffset,
                        destination->m_kind == kBufferGrow || destination->m_size == 0,
                        destination->m_kind == kBufferWrap, m_kind == kBufferWrap);
}

int32_t IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const ScriptValue* value) {
  BufferOperand op;
  if (!Buffer_OperandOf(type, value, &op)) return kBufferWrongValue;
  FillOperand(offset, size, type, op);
  return kBufferOk;
}

void IBuffer::FillOperand(int32_t offset, int32_t size, int32_t type, const BufferOperand& value) {
  if (m_size <= 0 || type == kBufferF16 || type == kBufferU64) return;
  uint8_t number[8];
  std::vector<uint8_t> text;
  const uint8_t* bytes = number;
  int64_t width;
  if (type == kBufferText) {
    text.assign(value.text, value.text + value.length);
    text.push_back(0);
    bytes = text.data();
    width = static_cast<int64_t>(text.size());
  } else {
    // In the buffer's own byte order, so that the values read back as written.
    width = Buffer_EncodeNumber(type, value, m_kind == kBufferNetwork, number);
    if (width < 0) return;
  }

  bool wrap = m_kind == kBufferWrap;
  int64_t n = size < 0 ? m_size : size;
  int64_t start;
  if (wrap) {
    start = Modulo(offset, m_size);
  } else {
    if (offset < 0 || offset >= m_size) return;
    start = offset;
    n = std::min<int64_t>(n, m_size - offset);
  }
  // The alignment is counted from offset 0 of the buffer on the running offset, also in a wrap buffer.
  FillPattern pattern(bytes, width, start, n, m_alignment);
  if (pattern.written <= 0) return;
  if (!wrap) {
    pattern.Emit(m_data + start, 0, pattern.written);
    NoteUsed(start + pattern.written);
    return;
  }
  // Round a wrap buffer more than once, only the last turn stays.
  int64_t from = 0;
  int64_t count = pattern.written;
  int64_t at = start;
  if (count > m_size) {
    from = count - m_size;
    at = (start + from) % m_size;
    count = m_size;
  }
  int64_t first = std::min<int64_t>(count, m_size - at);
  pattern.Emit(m_data + at, from, first);
  NoteUsed(at + first);
  if (count > first) pattern.Emit(m_data, from + first, count - first);
}

bool IBuffer::MD5(ScriptValue* out, int32_t offset, int32_t size) {
  MD5Context context;
  MD5_Init(&context);
  auto feed = [&context](const uint8_t* bytes, int64_t n) { MD5_Update(&context, bytes, static_cast<uint32_t>(n)); };
  if (!FeedRange(*this, offset, size, feed)) return false;
  MD5_Final(&context);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
  GiveText(out, text);
  return true;
}

bool IBuffer::SHA1(ScriptValue* out, int32_t offset, int32_t size) {
  SHA1Context context;
  SHA1_Reset(&context);
  auto feed = [&context](const uint8_t* bytes, int64_t n) { SHA1_Input(&context, bytes, static_cast<uint32_t>(n)); };
  if (!FeedRange(*this, offset, size, feed)) return false;
  SHA1_Result(&context);
  char text[41];
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.digest[i]);
  GiveText(out, text);
  return true;
}

bool IBuffer::Base64Encode(ScriptValue* out, int32_t offset, int32_t size) {
  int32_t start = 0;
  int32_t count = 0;
  if (!ClampedRange(offset, size, &start, &count)) return false;
  auto length = static_cast<uint32_t>(4 * ((static_cast<int64_t>(count) + 2) / 3));
  char* text = ScriptText_Alloc(length);
  Base64_Encode(m_data + start, static_cast<uint32_t>(count), text);
  ScriptValue_Free(out);
  ScriptValue_InitText(out, text);
  return true;
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t size) {
  if (text == nullptr) return false;
  // The whole block is copied, not only the decoded bytes: they are followed by zero bytes to its end.
  int64_t blockLength = 3 * static_cast<int64_t>(std::strlen(text)) / 4 + 4;
  if (blockLength > kBufferMaxSize) return false;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(blockLength), true));
  Base64_Decode(text, static_cast<int32_t>(blockLength), block, false);
  Buffer_CopyFromMemory(this, block, static_cast<int32_t>(blockLength), 0, size, destinationOffset,
                        m_kind == kBufferGrow || m_size == 0, m_kind == kBufferWrap, false);
  MemoryManager_Free(block);
  return true;
}

namespace {

// Whether rows of 4 * width bytes, the first at the offset and each next one 4 * width + rowPadding bytes
// on, all lie within size bytes. The rows run one way, so the first and the last are the outermost.
bool PixelRowsFit(int64_t width, int64_t height, int64_t offset, int64_t rowPadding, int64_t size) {
  if (width <= 0 || height <= 0 || offset < 0) return false;
  int64_t row = 4 * width;
  int64_t last = offset + (height - 1) * (row + rowPadding);
  return last >= 0 && std::max(offset, last) + row <= size;
}

}  // namespace

bool IBuffer::PutPixelRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t offset, int32_t rowPadding) {
  if (pixels == nullptr || !PixelRowsFit(width, height, offset, rowPadding, m_size)) return false;
  int64_t row = 4 * static_cast<int64_t>(width);
  int64_t step = row + rowPadding;
  for (int64_t y = 0; y < height; ++y)
    std::memcpy(m_data + offset + y * step, pixels + y * row, static_cast<size_t>(row));
  return true;
}

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowPadding) {
  if (m_size <= 0 || offset < 0 || !GR_Surface_Exists(surface)) return;
  if (!PixelRowsFit(GR_Surface_GetWidth(surface), GR_Surface_GetHeight(surface), offset, rowPadding, m_size)) return;
  int32_t readWidth = 0;
  int32_t readHeight = 0;
  uint8_t* pixels = GR_Surface_ReadPixels(surface, &readWidth, &readHeight);
  // The rows are placed by the size actually read back, which the placement checks again.
  PutPixelRows(pixels, readWidth, readHeight, offset, rowPadding);
  MemoryManager_Free(pixels);
}
