// The byte buffer's shared half (construction, alignment, seek, growth, text and raw-byte operations, the
// typed interface of the save forms) and the standard and fast kinds' typed access.
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

namespace {

// Walks n bytes of a wrap buffer of the size from position p, block by block round its end:
// copy(offset in the buffer, offset in the caller's bytes, length). Returns the position after them.
template <typename Copy>
int32_t AroundTheEnd(int32_t p, int32_t size, int64_t n, Copy copy) {
  // Each chunk stops at the end of the buffer, so copy gets one unbroken run each time. With size
  // 10, p 8 and n 5 it copies 2 bytes at 8, then 3 at 0, and returns 3. The size must be above 0
  // and p below it, or the chunk would be empty and the loop would not end.
  for (int64_t done = 0; done < n;) {
    int64_t chunk = std::min<int64_t>(n - done, size - p);
    copy(p, done, chunk);
    done += chunk;
    p = static_cast<int32_t>((p + chunk) % size);
  }
  return p;
}

// A power of two itself, so the doubling in PowerOfTwoAtLeast lands on it exactly. It also bounds
// the padding that each allocated block carries.
constexpr int32_t kBufferMaxAlignment = 1024;

uint8_t* AlignPointer(uint8_t* block, int32_t alignment) {
  auto address = reinterpret_cast<uintptr_t>(block);
  // The mask rounds up correctly only for a power of two. An address ending in 0x05 with alignment
  // 8 moves to 0x08. The result can lie up to alignment - 1 bytes into the block, which is why
  // blocks are allocated with alignment extra bytes.
  uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return reinterpret_cast<uint8_t*>((address + mask) & ~mask);
}

// Zero and negative requests give 1, 3 gives 4, and 5000 stops at 1024. Align and AlignPointer
// depend on this for their bit masks.
int32_t PowerOfTwoAtLeast(int32_t alignment) {
  int32_t a = 1;
  while (a < alignment && a < kBufferMaxAlignment) a <<= 1;
  return a;
}

int32_t ClampSize(int64_t size) { return static_cast<int32_t>(std::clamp<int64_t>(size, 0, kBufferMaxSize)); }
// Only the int32 range is enforced, not the buffer's size: a position may lie past the end, and
// the reads and writes test for that themselves.
int32_t ClampPosition(int64_t position) { return static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)); }

void Put16(uint8_t* out, uint16_t v, bool network) {
  if (network) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
  } else {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
  }
}

void Put32(uint8_t* out, uint32_t v, bool network) {
  // Shifts pick the bytes, so the result does not depend on the machine's own byte order.
  // 0x01020304 is stored as 01 02 03 04 in network order and as 04 03 02 01 otherwise.
  for (int i = 0; i < 4; ++i) out[network ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

// The network order of an 8-byte value is two 32-bit words, the low-order word first, each big-endian:
// not a 64-bit big-endian value, and peers expect exactly this.
void Put64(uint8_t* out, uint64_t v, bool network) {
  if (network) {
    // 0x1122334455667788 goes out as 55 66 77 88 11 22 33 44. Get64 reassembles the words in the
    // same order, so the two must change together.
    Put32(out, static_cast<uint32_t>(v), true);
    Put32(out + 4, static_cast<uint32_t>(v >> 32), true);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

uint16_t Get16(const uint8_t* in, bool network) {
  return network ? static_cast<uint16_t>(in[0] << 8 | in[1]) : static_cast<uint16_t>(in[1] << 8 | in[0]);
}

uint32_t Get32(const uint8_t* in, bool network) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[network ? 3 - i : i]) << (8 * i);
  return v;
}

uint64_t Get64(const uint8_t* in, bool network) {
  if (network) return static_cast<uint64_t>(Get32(in, true)) | static_cast<uint64_t>(Get32(in + 4, true)) << 32;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

float NarrowToFloat(double x) {
  if (x > FLT_MAX && x <= DBL_MAX) return FLT_MAX * 2.0f;  // +infinity without an out-of-range cast
  if (x < -FLT_MAX && x >= -DBL_MAX) return -FLT_MAX * 2.0f;
  // NaN and the infinities fail both range tests above and are converted here, keeping their
  // meaning as floats.
  return static_cast<float>(x);
}

bool IsKnownType(int32_t type) { return type >= kBufferU8 && type <= kBufferU64; }

// Raised before each use, so the first buffer gets 1 and none gets 0. Buffer_GetIfSame compares it
// to tell a buffer from a later one that was given the same id.
uint64_t g_BufferSerial = 0;

}  // namespace

// Gives 0 for text, whose width depends on its content, and for unknown types, so callers handle
// text first and then treat 0 as a bad type. kBufferF16 has a width here although
// Buffer_EncodeNumber refuses it.
int32_t Buffer_TypeSize(int32_t type) {
  switch (type) {
    case kBufferU8:
    case kBufferS8:
    case kBufferBool:
      return 1;
    case kBufferU16:
    case kBufferS16:
    case kBufferF16:
      return 2;
    case kBufferU32:
    case kBufferS32:
    case kBufferF32:
      return 4;
    case kBufferF64:
    case kBufferU64:
      return 8;
    default:
      return 0;
  }
}

// Fills three views of one number, and the type and the buffer kind decide later which is stored.
// For 1.0, bits is the double's pattern 0x3FF0000000000000 while whole is 1.
BufferOperand BufferOperand::Number(double x) {
  BufferOperand op;
  op.real = x;
  std::memcpy(&op.bits, &x, sizeof x);
  op.whole = Real_TruncInt64(x);
  return op;
}

BufferOperand BufferOperand::Text(const char* text) {
  BufferOperand op;
  // The operand borrows the caller's characters, so they must stay alive until the write is done.
  // The null test keeps strlen off a null pointer.
  op.text = text != nullptr ? text : "";
  op.length = static_cast<uint32_t>(std::strlen(op.text));
  return op;
}

// Turns a script value into an operand and returns false when the value's kind does not suit the
// type: text needs a string, the other known types need a real or an integer.
bool Buffer_OperandOf(int32_t type, const ScriptValue* value, BufferOperand* op) {
  if (!IsKnownType(type)) return true;  // the kind refuses the type itself
  uint32_t kind = value->kind & kValueKindMask;
  if (type == kBufferText) {
    if (kind != kValueString) return false;
    op->text = value->text != nullptr ? value->text : "";
    op->length = ScriptText_Length(value->text);
    return true;
  }
  switch (kind) {
    case kValueReal:
      *op = BufferOperand::Number(value->real);
      return true;
    case kValueInt32:
    case kValueInt64: {
      int64_t whole = kind == kValueInt32 ? value->i32 : value->i64;
      op->real = static_cast<double>(whole);
      // For an integer, bits holds the integer itself and not the pattern of a double. A standard
      // buffer therefore stores the 64-bit integer 5 as 05 followed by seven zero bytes, while the
      // real 5.0 is stored as its double pattern. Beyond 2^53 real may be rounded, but bits and
      // whole stay exact.
      op->bits = static_cast<uint64_t>(whole);
      op->whole = whole;
      return true;
    }
    default:
      return false;
  }
}

// Returns the number of bytes written, or -1 with out untouched for types that are not encoded
// here, text and kBufferF16 among them. The out array needs room for 8 bytes.
int32_t Buffer_EncodeNumber(int32_t type, const BufferOperand& value, bool network, uint8_t* out) {
  switch (type) {
    case kBufferU8:
    case kBufferS8:
      // Only the low 8 bits are kept: 300 is stored as 44 and -1 as 255. Signed and unsigned share
      // this code because they differ only when decoded.
      out[0] = static_cast<uint8_t>(Real_TruncInt32(value.real));
      return 1;
    case kBufferBool:
      // Exactly 0.5, negative numbers and NaN all store 0.
      out[0] = value.real > 0.5 ? 1 : 0;
      return 1;
    case kBufferU16:
    case kBufferS16:
      Put16(out, static_cast<uint16_t>(Real_TruncInt32(value.real)), network);
      return 2;
    case kBufferU32:  // through 64 bits, so that -1 is stored as 4294967295
      Put32(out, static_cast<uint32_t>(Real_TruncInt64(value.real)), network);
      return 4;
    case kBufferS32:
      Put32(out, static_cast<uint32_t>(Real_TruncInt32(value.real)), network);
      return 4;
    case kBufferF32: {
      float f = NarrowToFloat(value.real);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      Put32(out, bits, network);
      return 4;
    }
    case kBufferF64: {
      uint64_t bits;
      std::memcpy(&bits, &value.real, sizeof bits);
      Put64(out, bits, network);
      return 8;
    }
    case kBufferU64:
      // Network buffers send the integer value, standard ones the raw bits. Buffer_DecodeNumber
      // makes the same distinction on the way back.
      Put64(out, network ? static_cast<uint64_t>(value.whole) : value.bits, network);
      return 8;
    default:
      return -1;
  }
}

// The counterpart of Buffer_EncodeNumber. A type it does not handle leaves out as it was, so
// callers reset the reading first; they must also have checked that the type's full width is
// available.
void Buffer_DecodeNumber(int32_t type, const uint8_t* bytes, bool network, BufferReading* out) {
  switch (type) {
    case kBufferU8:
    case kBufferBool:
      out->real = bytes[0];
      break;
    case kBufferS8:
      // The cast brings the sign back: byte 255 reads as -1.
      out->real = static_cast<int8_t>(bytes[0]);
      break;
    case kBufferU16:
      out->real = Get16(bytes, network);
      break;
    case kBufferS16:
      out->real = static_cast<int16_t>(Get16(bytes, network));
      break;
    case kBufferU32:
      out->real = Get32(bytes, network);
      break;
    case kBufferS32:
      out->real = static_cast<int32_t>(Get32(bytes, network));
      break;
    case kBufferF32: {
      uint32_t bits = Get32(bytes, network);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      out->real = f;
      break;
    }
    case kBufferF64: {
      uint64_t bits = Get64(bytes, network);
      std::memcpy(&out->real, &bits, sizeof bits);
      break;
    }
    case kBufferU64:
      // The exact 64 bits are kept beside real, because a double cannot hold every integer above
      // 2^53; ReadU64 returns these.
      out->bits = Get64(bytes, network);
      // Standard kinds give the stored bytes back as the real's own, so a real written as u64 reads back
      // as itself; the network kind stores a number.
      if (network)
        out->real = static_cast<double>(out->bits);
      else
        std::memcpy(&out->real, &out->bits, sizeof out->bits);
      break;
    default:
      break;
  }
}

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment) : m_serial(++g_BufferSerial) {
  m_alignment = PowerOfTwoAtLeast(alignment);
  m_kind = kind;
  m_size = ClampSize(size);
  // A new buffer counts as fully used from the start.
  m_usedSize = m_size;
  // The extra alignment bytes leave room for AlignPointer to move the data start forward and still
  // have m_size bytes behind it.
  m_blockSize = m_size + m_alignment;
  m_block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(m_blockSize), true));
  m_data = AlignPointer(m_block, m_alignment);
}

// Wraps memory that already exists, without copying it or moving its start, so here the alignment
// applies to positions and not to the address. With owns set, the memory must come from the memory
// manager, since it is released through MemoryManager_Free. Null memory gives size 0 whatever size
// was asked.
IBuffer::IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns) : m_serial(++g_BufferSerial) {
  m_alignment = PowerOfTwoAtLeast(alignment);
  m_kind = kind;
  m_block = static_cast<uint8_t*>(memory);
  m_data = m_block;
  m_size = memory != nullptr ? std::max(size, 0) : 0;
  m_blockSize = m_size;
  m_usedSize = m_size;
  m_ownsBlock = owns;
}

IBuffer::IBuffer() : m_serial(++g_BufferSerial) {}

IBuffer::~IBuffer() {
  // The block is freed, not m_data, which may point some bytes into it.
  if (m_ownsBlock) MemoryManager_Free(m_block);
}

// Moves the position up to the next multiple of the alignment. In a wrap buffer the distance
// travelled counts, not the offset in the block: m_wrapPhase holds the length of the completed
// turns modulo the alignment. Outside a turn the formula is plain rounding, 5 going to 8 for
// alignment 4.
void IBuffer::Align() {
  int64_t a = m_alignment;
  int64_t p = m_position;
  if (a > 1) p = std::min<int64_t>(((m_wrapPhase + p + a - 1) & ~(a - 1)) - m_wrapPhase, INT32_MAX);
  if (m_kind == kBufferWrap && m_size > 0 && p >= m_size) {
    int64_t turns = p / m_size;
    p -= turns * m_size;
    // With size 10, alignment 4 and position 9, rounding gives 12, which becomes position 2 with
    // phase 2. The next call sees 2 + 2 = 4, already aligned, and stays; without the phase it
    // would skip to 4. Reducing the factors first keeps the product small.
    m_wrapPhase = static_cast<int32_t>((m_wrapPhase + (turns % a) * (m_size % a)) % a);
  }
  m_position = static_cast<int32_t>(p);
}

// Base 0 counts from the start, 1 from the current position and 2 backwards from the end; any
// other base just returns the position. The absolute bases also restart the wrap phase, as no
// turns lie behind them.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case 0:
      m_position = std::max(offset, 0);
      m_wrapPhase = 0;
      break;
    case 1: {
      // Added in 64 bits, so a large offset cannot overflow before it is reduced or clamped.
      int64_t p = static_cast<int64_t>(m_position) + offset;
      if (m_kind == kBufferWrap && m_size > 0) {
        int64_t s = m_size;
        int64_t a = m_alignment;
        if (p < 0) {  // each turn back: phase += alignment - size mod alignment
          // Rounds up to the number of turns that brings p back to 0 or more. With size 10,
          // alignment 4, phase 2 and position 2, an offset of -5 gives p = -3, one turn, position
          // 7. The phase drops by 10 mod 4 = 2 to 0, matching a distance of 12 - 5 = 7.
          int64_t turns = (-p + s - 1) / s;
          p += turns * s;
          int64_t back = (turns % a) * (s % a) % a;
          m_wrapPhase = static_cast<int32_t>((m_wrapPhase - back + a) % a);
        }
        if (p >= s) {
          int64_t turns = p / s;
          p -= turns * s;
          m_wrapPhase = static_cast<int32_t>((m_wrapPhase + (turns % a) * (s % a)) % a);
        }
      }
      // In kinds that do not wrap, a seek before the start stops at 0, while one past the end is
      // kept.
      m_position = ClampPosition(p);
      break;
    }
    case 2:
      // In a 10-byte buffer an offset of 4 gives position 6, and 0 gives position 10, just past
      // the last byte. Negative offsets count as 0, and those beyond the size lead to the start.
      m_position = m_size - std::min(std::max(offset, 0), m_size);
      m_wrapPhase = 0;
      break;
    default:
      break;
  }
  return m_position;
}

// Moves the content to a fresh block even when shrinking, so pointers into the old data, such as
// the text of a BufferReading, must not be used afterwards.
void IBuffer::Resize(int32_t n) {
  n = ClampSize(n);
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(n + m_alignment), true));
  uint8_t* data = AlignPointer(block, m_alignment);
  int32_t keep = std::min(m_size, n);
  if (keep > 0 && m_data != nullptr) std::memcpy(data, m_data, static_cast<size_t>(keep));
  // Freed only after the copy above. A block the buffer does not own is left to its owner, and
  // from here on the buffer owns the new one.
  if (m_ownsBlock) MemoryManager_Free(m_block);
  m_block = block;
  m_blockSize = n + m_alignment;
  m_data = data;
  m_size = n;
  m_ownsBlock = true;
  // A position at or past the new end starts over at 0. The growing writes are not affected,
  // because they resize to more than the current position.
  if (m_position >= n) {
    m_position = 0;
    m_wrapPhase = 0;
  }
  m_usedSize = std::min(std::max(m_usedSize, m_position), n);
}

// Doubles the size until need fits, which keeps a run of small writes from reallocating each time.
// With strict set, one byte must remain beyond need: at size 16 a need of 16 leaves the buffer
// alone, or grows it to 32 when strict. False means the maximum size would be passed, and nothing
// has changed.
bool IBuffer::GrowFor(int64_t need, bool strict) {
  int64_t limit = strict ? need + 1 : need;
  if (limit > kBufferMaxSize) return false;
  int64_t size = std::max<int64_t>(m_size, 1);
  while (size < limit) size *= 2;
  // Doubling may overshoot the maximum; the clamp brings it back, and the limit test above
  // guarantees that need still fits.
  if (size > m_size) Resize(ClampSize(size));
  return true;
}

// A high-water mark: it never falls here and never passes the buffer's size.
void IBuffer::NoteUsed(int64_t end) {
  m_usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(m_usedSize, end), m_size));
}

// Needs a position inside the buffer on entry and leaves one there, since reaching the end turns
// it to 0 at once. Each turn adds size mod alignment to the phase, 2 for size 10 and alignment 4,
// so that Align keeps counting the whole distance. More bytes than the size overwrite the earliest
// ones.
void IBuffer::PutWrapping(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    m_data[m_position] = bytes[i];
    if (++m_position >= m_size) {
      m_position = 0;
      m_wrapPhase = (m_wrapPhase + m_size % m_alignment) % m_alignment;
    }
  }
}

// Moves position and phase exactly as PutWrapping does, so a reader follows the same path as the
// writer. The same precondition holds.
void IBuffer::GetWrapping(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    bytes[i] = m_data[m_position];
    if (++m_position >= m_size) {
      m_position = 0;
      m_wrapPhase = (m_wrapPhase + m_size % m_alignment) % m_alignment;
    }
  }
}

// Hands out a pointer into the buffer instead of a copy, valid only until the block is changed or
// replaced. The position must lie before the end. For a, b and a zero byte at position 5, the
// length is 2 and the position becomes 8, past the zero.
void IBuffer::TakeText(BufferReading* out) {
  out->isText = true;
  const uint8_t* start = m_data + m_position;
  size_t left = static_cast<size_t>(m_size - m_position);
  const auto* zero = static_cast<const uint8_t*>(std::memchr(start, 0, left));
  out->text = start;
  if (zero != nullptr) {
    out->length = static_cast<uint32_t>(zero - start);
    m_position += static_cast<int32_t>(out->length) + 1;
  } else {  // no zero byte before the end: the bytes to the end, and the reading stops there
    out->length = static_cast<uint32_t>(left);
    out->terminated = false;
    m_position = m_size;
  }
}

// A value of the wrong kind is refused before the buffer is touched, so the position is not even
// aligned.
int32_t IBuffer::Write(int32_t type, const ScriptValue* value) {
  BufferOperand op;
  if (!Buffer_OperandOf(type, value, &op)) return kBufferWrongValue;
  return WriteOperand(type, op);
}

// The output is initialised whatever the result, so a script gets a value even from a failed read.
// Text is passed on with its length because it may lack a zero byte.
int32_t IBuffer::Read(int32_t type, ScriptValue* out) {
  BufferReading r;
  int32_t result = ReadOperand(type, &r);
  if (r.isText)
    ScriptValue_InitText(out, ScriptText_CreateN(reinterpret_cast<const char*>(r.text), r.length));
  else
    ScriptValue_InitReal(out, r.real);
  return result;
}

void IBuffer::Peek(int32_t position, int32_t type, ScriptValue* out) {
  BufferReading r;
  PeekOperand(position, type, &r);
  ScriptValue_InitReal(out, r.real);
}

// Only a value of the wrong kind is reported. A position or type that PokeOperand passes over
// still returns kBufferOk.
int32_t IBuffer::Poke(int32_t position, int32_t type, const ScriptValue* value) {
  BufferOperand op;
  if (!Buffer_OperandOf(type, value, &op)) return kBufferWrongValue;
  PokeOperand(position, type, op);
  return kBufferOk;
}

void IBuffer::WriteString(const char* text) {
  // Null is stored as a text of the single byte 4, which ReadString turns back into null. A failed
  // write is not returned but counted in m_writeFailures, so a run of writes can be judged once at
  // its end.
  if (WriteOperand(kBufferText, BufferOperand::Text(text != nullptr ? text : "\x04")) != kBufferOk) ++m_writeFailures;
}

// Null here means either a stored null or a failed read; the overload below tells them apart by
// its result.
char* IBuffer::ReadString() {
  char* text = nullptr;
  ReadString(&text);
  return text;
}

bool IBuffer::ReadString(char** text) {
  *text = nullptr;
  BufferReading r;
  // Text that ran to the end without a zero byte is refused as well, though TakeText has already
  // moved the position to the end by then.
  if (ReadOperand(kBufferText, &r) != kBufferOk || !r.isText || !r.fitted || !r.terminated) return false;
  if (r.length == 1 && r.text[0] == 0x04) return true;
  // The copy belongs to the caller and stays valid when the buffer changes.
  auto* copy = static_cast<char*>(MEM_ALLOC(r.length + 1, false));
  std::memcpy(copy, r.text, r.length);
  copy[r.length] = '\0';
  *text = copy;
  return true;
}

bool IBuffer::WriteNumber(int32_t type, double value) {
  if (WriteOperand(type, BufferOperand::Number(value)) == kBufferOk) return true;
  ++m_writeFailures;
  return false;
}

bool IBuffer::ReadNumber(int32_t type, double* value) {
  BufferReading r;
  // The fitted test matters because a standard buffer answers a read past its end with kBufferOk
  // and the value -3, which could just as well be a stored number.
  if (ReadOperand(type, &r) != kBufferOk || r.isText || !r.fitted) return false;
  *value = r.real;
  return true;
}

// Fills all views from the integer, so that standard buffers, which store bits, and network
// buffers, which store whole, both keep it exactly.
void IBuffer::WriteU64(uint64_t value) {
  BufferOperand op;
  op.bits = value;
  op.whole = static_cast<int64_t>(value);
  op.real = static_cast<double>(value);
  if (WriteOperand(kBufferU64, op) != kBufferOk) ++m_writeFailures;
}

bool IBuffer::ReadS32(int32_t* value) {
  // The save forms read long runs of words (a saved game holds ten thousand declaration flags): a plain
  // little-endian buffer without alignment is read directly.
  if (m_alignment == 1 && m_kind != kBufferWrap && m_kind != kBufferFast && m_kind != kBufferNetwork &&
      m_position >= 0 && static_cast<int64_t>(m_position) + 4 <= m_size) {
    const uint8_t* at = m_data + m_position;
    *value = static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                  static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
    m_position += 4;
    return true;
  }
  // The general way for the remaining cases. A double holds every 32-bit integer exactly, so
  // nothing is lost on the way through it.
  double v = 0;
  if (!ReadNumber(kBufferS32, &v)) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool IBuffer::ReadU64(uint64_t* value) {
  BufferReading r;
  if (ReadOperand(kBufferU64, &r) != kBufferOk || !r.fitted) return false;
  *value = r.bits;
  return true;
}

// Copies raw bytes without aligning the position or changing byte order, and returns the number of
// bytes taken, which may be fewer than asked.
int32_t IBuffer::WriteBytes(const void* data, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (data == nullptr || n <= 0 || elementSize <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (m_kind == kBufferGrow) {
    n = std::min<int64_t>(n, kBufferMaxSize - m_position);
    if (n <= 0) return 0;
    // Grows to exactly the size needed, unlike the typed writes, which double through GrowFor.
    if (m_position + n > m_size) Resize(static_cast<int32_t>(m_position + n));
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
  } else {
    if (m_size <= 0) return 0;
    if (m_kind == kBufferWrap) {
      // A seek can leave the position past the end, so it is reduced first, as AroundTheEnd
      // requires.
      m_position = AroundTheEnd(ReduceIntoSize(m_position), m_size, n, [&](int32_t at, int64_t done, int64_t chunk) {
        std::memcpy(m_data + at, bytes + done, static_cast<size_t>(chunk));
      });
    } else {
      if (m_position >= m_size) return 0;
      // What does not fit is cut off: 5 bytes at position 7 of a 10-byte buffer store 3.
      n = std::min<int64_t>(n, m_size - m_position);
      std::memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
      m_position += static_cast<int32_t>(n);
    }
  }
  NoteUsed(m_position);
  return static_cast<int32_t>(n);
}

// Returns the width a write will take, or a negative number for a refused type. Text leaves bytes
// untouched, since PlaceOperand copies it straight from the operand, and its width includes the
// closing zero.
int64_t IBuffer::EncodeOperand(int32_t type, const BufferOperand& value, bool networkOrder, uint8_t* bytes) {
  if (type == kBufferText) return static_cast<int64_t>(value.length) + 1;
  return Buffer_EncodeNumber(type, value, networkOrder, bytes);
}

// The caller must have made room up to end and must not have moved the position since computing
// it, because end - m_position is taken as the width.
void IBuffer::PlaceOperand(int32_t type, const BufferOperand& value, const uint8_t* bytes, int64_t end) {
  if (type == kBufferText) {
    std::memcpy(m_data + m_position, value.text, value.length);
    m_data[m_position + value.length] = 0;
  } else {
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(end - m_position));
  }
  m_position = static_cast<int32_t>(end);
  NoteUsed(end);
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (destination == nullptr || n <= 0 || elementSize <= 0 || m_size <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(destination);
  if (m_kind == kBufferWrap) {
    // Reading may go round the buffer several times, so only the int32 result limits the count;
    // the destination must hold all of it.
    n = std::min<int64_t>(n, INT32_MAX);
    m_position = AroundTheEnd(ReduceIntoSize(m_position), m_size, n, [&](int32_t at, int64_t done, int64_t chunk) {
      std::memcpy(bytes + done, m_data + at, static_cast<size_t>(chunk));
    });
  } else {
    if (m_position >= m_size) return 0;
    n = std::min<int64_t>(n, m_size - m_position);
    std::memcpy(bytes, m_data + m_position, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
  }
  return static_cast<int32_t>(n);
}

// Standard kinds.

int32_t Buffer_Standard::WriteOperand(int32_t type, const BufferOperand& value) {
  // Aligned before anything is measured, so end includes the skipped bytes. The position stays
  // aligned even when the write is then refused.
  Align();
  bool grow = m_kind == kBufferGrow;
  bool wrap = m_kind == kBufferWrap;
  if (m_position >= m_size && !grow) return kBufferNoRoom;
  uint8_t bytes[8];
  int64_t width = EncodeOperand(type, value, false, bytes);
  if (width < 0) return kBufferBadType;
  int64_t end = m_position + width;
  if (end > m_size) {
    if (grow) {
      if (!GrowFor(end, false)) return kBufferNoRoom;
    } else if (!wrap) {
      return kBufferNoRoom;
    }
  }
  // A wrap buffer takes this way even when the value fits, so that a write ending exactly at the
  // end returns the position to 0.
  if (wrap) {
    if (type == kBufferText) {
      static const uint8_t kZero = 0;
      PutWrapping(reinterpret_cast<const uint8_t*>(value.text), value.length);
      PutWrapping(&kZero, 1);
    } else {
      PutWrapping(bytes, static_cast<uint32_t>(width));
    }
    NoteUsed(m_position);
    return kBufferOk;
  }
  PlaceOperand(type, value, bytes, end);
  return kBufferOk;
}

int32_t Buffer_Standard::ReadOperand(int32_t type, BufferReading* out) {
  *out = BufferReading();
  Align();
  if (m_position >= m_size) {
    out->real = -3;
    // The result is still kBufferOk here; fitted is what separates this -3 from a stored one.
    out->fitted = false;
    return kBufferOk;
  }
  if (type == kBufferText) {  // never read across the end of a wrap buffer
    TakeText(out);
    return kBufferOk;
  }
  int32_t width = Buffer_TypeSize(type);
  if (width == 0) return kBufferBadType;
  bool wrap = m_kind == kBufferWrap;
  if (static_cast<int64_t>(m_position) + width > m_size && !wrap) {
    out->real = -3;
    out->fitted = false;
    return kBufferOk;
  }
  // Collected in a local array because in a wrap buffer a value's bytes may lie on both sides of
  // the end, while decoding needs them in one run.
  uint8_t bytes[8];
  if (wrap) {
    GetWrapping(bytes, static_cast<uint32_t>(width));
  } else {
    std::memcpy(bytes, m_data + m_position, static_cast<size_t>(width));
    m_position += width;
  }
  if (type == kBufferF16) return kBufferBadType;  // its bytes are consumed, the value stays 0
  Buffer_DecodeNumber(type, bytes, false, out);
  return kBufferOk;
}

// Reads at the given offset without alignment and without moving the position. Whatever cannot be
// read leaves the default reading.
void Buffer_Standard::PeekOperand(int32_t position, int32_t type, BufferReading* out) {
  *out = BufferReading();
  if (position < 0 || type == kBufferF16 || type == kBufferText || type == kBufferU64) return;
  int32_t width = Buffer_TypeSize(type);
  if (width == 0) return;
  uint8_t bytes[8];
  if (m_kind == kBufferWrap) {
    if (m_size <= 0) return;
    int32_t p = ReduceIntoSize(position);
    for (int32_t i = 0; i < width; ++i) bytes[i] = m_data[(p + i) % m_size];
  } else {
    // Subtracting the width from the size avoids an overflow for large positions. If the buffer is
    // smaller than the value, the right side is negative and every position is refused.
    if (position > static_cast<int64_t>(m_size) - width) return;
    std::memcpy(bytes, m_data + position, static_cast<size_t>(width));
  }
  Buffer_DecodeNumber(type, bytes, false, out);
}

void Buffer_Standard::PokeOperand(int32_t position, int32_t type, const BufferOperand& value) {
  if (position < 0 || type == kBufferF16 || type == kBufferU64) return;
  uint8_t bytes[8];
  const uint8_t* source = bytes;
  int64_t width;
  if (type == kBufferText) {
    source = reinterpret_cast<const uint8_t*>(value.text);
    width = static_cast<int64_t>(value.length) + 1;
  } else {
    width = Buffer_EncodeNumber(type, value, false, bytes);
    if (width < 0) return;
  }
  if (m_kind == kBufferWrap) {
    if (m_size <= 0) return;
    int32_t p = ReduceIntoSize(position);
    for (int64_t i = 0; i < width; ++i) {
      bool terminator = type == kBufferText && i == width - 1;
      // The closing zero is written as a constant, because the text is taken by its length and the
      // byte after it is not read.
      m_data[(p + i) % m_size] = terminator ? 0 : source[i];
    }
    NoteUsed(p + width);
    return;
  }
  // A poke is stored whole or not at all, and it does not enlarge a growing buffer.
  if (position > m_size - width) return;
  if (type == kBufferText) {
    std::memcpy(m_data + position, source, value.length);
    m_data[position + value.length] = 0;
  } else {
    std::memcpy(m_data + position, source, static_cast<size_t>(width));
  }
  NoteUsed(position + width);
}

// Fast kind: one type test and one bounds test per call.

int32_t Buffer_Fast::WriteOperand(int32_t type, const BufferOperand& value) {
  // This kind skips Align, growth and wrapping: the position moves one byte per call and stops at
  // the end.
  if (type != kBufferU8) return kBufferFastType;
  if (m_position >= m_size) return kBufferNoRoom;
  m_data[m_position++] = static_cast<uint8_t>(Real_TruncInt32(value.real));
  return kBufferOk;
}

int32_t Buffer_Fast::ReadOperand(int32_t type, BufferReading* out) {
  *out = BufferReading();
  if (type != kBufferU8) {
    out->fitted = false;
    return kBufferFastType;
  }
  if (m_position >= m_size) {
    out->fitted = false;
    // Unlike the standard kind, reading at the end is reported by the result itself, and real is
    // not set to -3.
    return kBufferNoRoom;
  }
  out->real = m_data[m_position++];
  return kBufferOk;
}

void Buffer_Fast::PeekOperand(int32_t position, int32_t type, BufferReading* out) {
  *out = BufferReading();
  if (type == kBufferU8 && position >= 0 && position < m_size) out->real = m_data[position];
}

void Buffer_Fast::PokeOperand(int32_t position, int32_t type, const BufferOperand& value) {
  if (type == kBufferU8 && position >= 0 && position < m_size)
    m_data[position] = static_cast<uint8_t>(Real_TruncInt32(value.real));
}
