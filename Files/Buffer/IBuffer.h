// Byte buffers: a block of memory with a read/write position, typed reads and writes by data-type code, the
// alignment rule, and the behaviours at the end of the block (fixed, grow, wrap, the one-byte fast kind and
// the network kind with its byte order); the whole-block operations (Buffer_Block.h has the copy engine
// under them). The buffer table that scripts reach buffers through is at the end.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueBuffer.h"

// The largest buffer: its block (size + alignment, at most 1024) still fits a signed 32-bit size.
constexpr int64_t kBufferMaxSize = INT32_MAX - 2048;

// Kinds. Any other code is a fixed buffer.
constexpr int32_t kBufferFixed = 0;
constexpr int32_t kBufferGrow = 1;
constexpr int32_t kBufferWrap = 2;
constexpr int32_t kBufferFast = 3;
constexpr int32_t kBufferNetwork = 5;

// Data-type codes.
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferS8 = 2;
constexpr int32_t kBufferU16 = 3;
constexpr int32_t kBufferS16 = 4;
constexpr int32_t kBufferU32 = 5;
constexpr int32_t kBufferS32 = 6;
constexpr int32_t kBufferF16 = 7;  // has a width but is refused
constexpr int32_t kBufferF32 = 8;
constexpr int32_t kBufferF64 = 9;
constexpr int32_t kBufferBool = 10;
constexpr int32_t kBufferText = 11;
constexpr int32_t kBufferU64 = 12;

// Results of Write and Poke (and the internal result of Read).
constexpr int32_t kBufferOk = 0;
constexpr int32_t kBufferBadType = -1;  // unknown code, or f16
constexpr int32_t kBufferNoRoom = -2;
constexpr int32_t kBufferFastType = -4;  // the fast kind serves u8 only
// The value's kind does not suit the type: a number for text, or a text (or anything but a number) for
// a number type. Nothing is written; the built-ins report it.
constexpr int32_t kBufferWrongValue = -5;

// The width of a type: 1, 2, 10 -> 1; 3, 4, 7 -> 2; 5, 6, 8 -> 4; 9, 12 -> 8; text and unknown codes 0.
int32_t Buffer_TypeSize(int32_t type);

// A value on its way into a buffer, taken apart once: the real for the number types, the 8 raw bytes and the
// whole number for u64, the bytes of a text (without its zero byte).
struct BufferOperand {
  double real = 0;
  uint64_t bits = 0;   // standard kinds store these for u64: a real's own bytes, or a 64-bit integer
  int64_t whole = 0;   // the network kind stores this for u64
  const char* text = nullptr;
  uint32_t length = 0;
  static BufferOperand Number(double x);
  static BufferOperand Text(const char* text);
};

// The operand of a script value for a type: a text type takes a string, the number types a real or a 32- or
// 64-bit integer. False when the value's kind does not suit the type; an unknown type passes (the kinds
// refuse it themselves).
bool Buffer_OperandOf(int32_t type, const ScriptValue* value, BufferOperand* op);

// A value on its way out. A text points into the buffer's data (valid until the buffer next changes).
struct BufferReading {
  double real = 0;
  uint64_t bits = 0;         // u64: the 8 bytes as stored (standard) or the number read (network)
  const uint8_t* text = nullptr;
  uint32_t length = 0;
  bool isText = false;
  bool fitted = true;        // false when the value did not lie before the end (the value is -3 or 0)
  bool terminated = true;    // text only: a zero byte ended it inside the buffer
};

class IBuffer : public IValueBuffer {
 public:
  // From a size: a zero-filled block of size + alignment bytes, the alignment raised to a power of two.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // Over existing memory, taken as it is (not realigned); freed at the end only when owns is set.
  IBuffer(void* memory, int32_t size, int32_t kind, int32_t alignment, bool owns);
  // Empty: size 0, grow kind, alignment 1, no block.
  IBuffer();
  ~IBuffer() override;
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Typed access with script values. A text type takes a string value; the number types take a real or a
  // 32- or 64-bit integer (u64 takes the 64-bit integer's own value, a real's own 8 bytes).
  int32_t Write(int32_t type, const ScriptValue* value);
  // The value read (raw storage): a real, or a string for text; the result as Write's.
  int32_t Read(int32_t type, ScriptValue* out);
  virtual int32_t Seek(int32_t base, int32_t offset);
  // At an absolute position, without alignment and without moving the position.
  void Peek(int32_t position, int32_t type, ScriptValue* out);
  int32_t Poke(int32_t position, int32_t type, const ScriptValue* value);

  // The kind-specific halves of the operations above.
  virtual int32_t WriteOperand(int32_t type, const BufferOperand& value) = 0;
  virtual int32_t ReadOperand(int32_t type, BufferReading* out) = 0;
  virtual void PeekOperand(int32_t position, int32_t type, BufferReading* out) = 0;
  virtual void PokeOperand(int32_t position, int32_t type, const BufferOperand& value) = 0;

  // The text forms: a null text is written as the one-character text 0x04 and read back as null.
  void WriteString(const char* text) override;
  // A new tracked copy of the next text, or null (also when nothing could be read).
  char* ReadString();
  // Raw copies at the position without alignment; they return the bytes copied.
  int32_t WriteBytes(const void* data, int32_t elementSize, int32_t count);
  int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
  // A new block of n bytes with the old contents (the rest zero); the position returns to 0 when it falls
  // outside the new size.
  void Resize(int32_t n);

  // Whole-block operations (Buffer_Block.cpp). They work on a range (offset, size) rather than at the
  // position, and never move the position (except Resize). A negative size means the whole buffer. The
  // clamped range (Save, Base64Encode, the digests of every kind but wrap) clamps the offset into the buffer
  // and clips the size at its end, so an offset past the end still names the last byte; a wrap buffer's
  // digests, fills and copies reduce the offset into the buffer and continue at 0 as long as the size asks.
  // On a buffer of size 0 the operations that read or fill a range do nothing and return at once; Load and
  // Base64Decode grow it.

  // Writes the clamped range, raw, to the save-area path of the name (folders made as needed) through a
  // temporary file renamed over the old one; a buffer of size 0 writes an empty file. False when nothing was
  // written.
  bool Save(const char* name, int32_t offset, int32_t size);
  // Reads the whole file (from the save area when it is there, else from the game's folder) and copies size
  // bytes of it from sourceOffset to destinationOffset: a grow buffer, or one of size 0, grows to take
  // them; a wrap buffer wraps them. False for a URL or a missing file, and for a read the shut-down signal
  // cut short (nothing placed); true even when nothing was placed.
  bool Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
  // Copies a range of this buffer into another one (not this one), by the same rules as Load; a wrap
  // buffer's range continues at its start.
  void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
  // Repeats the value over the range, each copy at an offset that is a multiple of the alignment and the
  // gaps zero; a remainder too short for one more value is left as it was. Types 1 to 6 and 8 to 11 (f16,
  // u64 and unknown codes write nothing). kBufferWrongValue, nothing written, when the value's kind does
  // not suit the type.
  int32_t Fill(int32_t offset, int32_t size, int32_t type, const ScriptValue* value);
  void FillOperand(int32_t offset, int32_t size, int32_t type, const BufferOperand& value);
  // The lower-case hexadecimal MD5 or SHA-1 digest of the range into out; false, out untouched, for a
  // buffer of size 0, and when the shut-down signal came while it was taken (the run is ending).
  bool MD5(ScriptValue* out, int32_t offset, int32_t size);
  bool SHA1(ScriptValue* out, int32_t offset, int32_t size);
  // The Base64 text of the clamped range into out; false, out untouched, for a buffer of size 0.
  bool Base64Encode(ScriptValue* out, int32_t offset, int32_t size);
  // Decodes the text into a zero-filled block of 3 * length / 4 + 4 bytes and copies the whole block (or
  // its first size bytes when size >= 0) to the offset, by the rules of Load. False for a null text.
  bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
  // Reads the surface's pixels back (4 bytes a pixel, top row first) into the buffer from the offset, each
  // row followed by rowPadding bytes left as they were (a negative padding steps back, so rows may overlap
  // or come in reverse order); nothing when the surface does not exist or the rows do not fit. The mode has
  // no effect.
  void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowPadding);
  // The row placement of GetSurface for pixels already read back: false, nothing written, unless the offset
  // is not negative and every row lies inside the buffer.
  bool PutPixelRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t offset, int32_t rowPadding);
  // The clamped range of (offset, size): false for a buffer of size 0.
  bool ClampedRange(int32_t offset, int32_t size, int32_t* start, int32_t* count) const;

  // Number writes and reads that say whether they succeeded: a write that was refused counts in
  // WriteFailures; a read fails when the value does not lie wholly before the end.
  bool WriteNumber(int32_t type, double value);
  bool ReadNumber(int32_t type, double* value);

  // The typed interface of the save forms.
  void WriteS32(int32_t value) override { WriteNumber(kBufferS32, value); }
  void WriteF64(double value) override { WriteNumber(kBufferF64, value); }
  void WriteU64(uint64_t value) override;
  bool ReadS32(int32_t* value) override;
  bool ReadF64(double* value) override { return ReadNumber(kBufferF64, value); }
  bool ReadU64(uint64_t* value) override;
  bool ReadString(char** text) override;
  uint32_t Remaining() const override { return m_position < m_size ? static_cast<uint32_t>(m_size - m_position) : 0; }

  // Used size := min(max(used size, end), size).
  void NoteUsed(int64_t end);

  int32_t WriteFailures() const { return m_writeFailures; }
  void ResetWriteFailures() { m_writeFailures = 0; }

  uint8_t* m_block = nullptr;  // as allocated, or as given
  int32_t m_blockSize = 0;
  uint8_t* m_data = nullptr;   // first byte of the buffer, aligned inside the block
  int32_t m_size = 0;
  int32_t m_alignment = 1;     // a power of two
  int32_t m_kind = kBufferGrow;
  int32_t m_position = 0;
  int32_t m_usedSize = 0;      // furthest offset written, never above the size
  // Alignment phase carried across the end of a wrap buffer, so that a stream of values stays aligned as if
  // the buffer were unrolled even when its size is not a multiple of the alignment.
  int32_t m_wrapPhase = 0;
  int32_t m_inUse = 0;         // holders of pointers into the data; the table refuses to delete while > 0
  bool m_ownsBlock = true;
  // Never shared by two buffers of a run, so a holder of an id can tell that its buffer was deleted even
  // when a new one has taken the slot.
  uint64_t m_serial;

 protected:
  // The alignment rule every typed Write and Read starts with (not the fast kind).
  void Align();
  // Grows by doubling until need bytes fit (need < size after growth when strict); false when that would
  // pass the largest buffer.
  bool GrowFor(int64_t need, bool strict);
  // Byte copies at the position that wrap round the end, advancing the position and the wrap phase.
  void PutWrapping(const uint8_t* bytes, uint32_t count);
  void GetWrapping(uint8_t* bytes, uint32_t count);
  int32_t ReduceIntoSize(int32_t position) const { return m_size > 0 ? position % m_size : 0; }
  // A text from the position up to its zero byte, never past the end of the buffer.
  void TakeText(BufferReading* out);
  // The width of a value of the type: a text with its zero byte, or a number encoded into bytes; -1 for a
  // type that is neither.
  static int64_t EncodeOperand(int32_t type, const BufferOperand& value, bool networkOrder, uint8_t* bytes);
  // Copies an encoded value to the position, which has room up to end, and moves past it.
  void PlaceOperand(int32_t type, const BufferOperand& value, const uint8_t* bytes, int64_t end);

  int32_t m_writeFailures = 0;
};

// Kinds 0 (fixed), 1 (grow), 2 (wrap) and any other code but 3 and 5 (fixed).
class Buffer_Standard final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  int32_t WriteOperand(int32_t type, const BufferOperand& value) override;
  int32_t ReadOperand(int32_t type, BufferReading* out) override;
  void PeekOperand(int32_t position, int32_t type, BufferReading* out) override;
  void PokeOperand(int32_t position, int32_t type, const BufferOperand& value) override;
};

// Kind 3: one byte at a time, no alignment, no growth.
class Buffer_Fast final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  int32_t WriteOperand(int32_t type, const BufferOperand& value) override;
  int32_t ReadOperand(int32_t type, BufferReading* out) override;
  void PeekOperand(int32_t position, int32_t type, BufferReading* out) override;
  void PokeOperand(int32_t position, int32_t type, const BufferOperand& value) override;
};

// Kind 5: multi-byte values in network byte order; always grows, never wraps.
class Buffer_Network final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  int32_t WriteOperand(int32_t type, const BufferOperand& value) override;
  int32_t ReadOperand(int32_t type, BufferReading* out) override;
  void PeekOperand(int32_t position, int32_t type, BufferReading* out) override;
  void PokeOperand(int32_t position, int32_t type, const BufferOperand& value) override;
};

// The encodings of the number types, shared by the kinds: width bytes into out (little-endian, or the
// network order), or -1 for f16 and unknown codes; and back.
int32_t Buffer_EncodeNumber(int32_t type, const BufferOperand& value, bool network, uint8_t* out);
void Buffer_DecodeNumber(int32_t type, const uint8_t* bytes, bool network, BufferReading* out);

// A new buffer of the class its kind needs.
IBuffer* Buffer_New(int32_t size, int32_t kind, int32_t alignment);

// The buffer table: scripts hold a buffer by its index; an empty slot is null and the lowest is reused.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer of alignment 1 over existing memory, in the lowest empty slot.
int32_t Buffer_WrapMemory(void* memory, int32_t size, bool owns);
IBuffer* Buffer_Get(int32_t id);
// Destroys the buffer and empties its slot; an id that names no buffer is ignored.
void Buffer_Delete(int32_t id);
int32_t Buffer_FindFreeSlot();
// Puts a buffer made elsewhere into the lowest empty slot; returns its id.
int32_t Buffer_Store(IBuffer* buffer);
// The buffer of the id when it is still the one of that serial, else null.
IBuffer* Buffer_GetIfSame(int32_t id, uint64_t serial);
// End of a run: every buffer and the table, and the asynchronous groups' pending state.
void Buffer_FreeAll();
