// The network kind of byte buffer: 2- and 4-byte values big-endian, 8-byte values as two big-endian words
// with the low-order word first; it grows on every write that reaches its end and never wraps.
#include <algorithm>
#include <cstring>

#include "Files/Buffer/IBuffer.h"

namespace {

bool NetworkPeekable(int32_t type) {
  return (type >= kBufferU8 && type <= kBufferS32) || (type >= kBufferF32 && type <= kBufferBool) || type == kBufferU64;
}

}  // namespace

int32_t Buffer_Network::WriteOperand(int32_t type, const BufferOperand& value) {
  Align();
  uint8_t bytes[8];
  int64_t width = EncodeOperand(type, value, true, bytes);
  if (width < 0) return kBufferBadType;
  int64_t end = m_position + width;
  // Reaching the end grows it too: a network buffer always keeps room after its last value.
  if (end >= m_size && !GrowFor(end, true)) return kBufferNoRoom;
  PlaceOperand(type, value, bytes, end);
  return kBufferOk;
}

int32_t Buffer_Network::ReadOperand(int32_t type, BufferReading* out) {
  *out = BufferReading();
  if (m_position >= m_size) {
    out->fitted = false;
    return kBufferNoRoom;
  }
  Align();
  if (type == kBufferText) {
    // Text starting at or past the end reads as a standard buffer's does: -3, the position kept.
    if (m_position >= m_size) {
      out->real = -3;
      out->fitted = false;
    } else {
      TakeText(out);
    }
    return kBufferOk;
  }
  int32_t width = Buffer_TypeSize(type);
  if (type == kBufferF16 || width == 0) {
    out->fitted = false;
    return kBufferBadType;
  }
  // A value that does not fit, also one the alignment put past the end, is -3 and still moves the position on.
  if (static_cast<int64_t>(m_position) + width > m_size) {
    out->real = -3;
    out->fitted = false;
  } else {
    Buffer_DecodeNumber(type, m_data + m_position, true, out);
  }
  m_position = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_position) + width, INT32_MAX));
  return kBufferOk;
}

void Buffer_Network::PeekOperand(int32_t position, int32_t type, BufferReading* out) {
  *out = BufferReading();
  if (!NetworkPeekable(type) || position < 0 || position >= m_size) return;
  int32_t width = Buffer_TypeSize(type);
  if (position > m_size - width) return;
  Buffer_DecodeNumber(type, m_data + position, true, out);
}

void Buffer_Network::PokeOperand(int32_t position, int32_t type, const BufferOperand& value) {
  if (type == kBufferF16 || type < kBufferU8 || type > kBufferU64 || position < 0 || position >= m_size) return;
  uint8_t bytes[8];
  int64_t width;
  if (type == kBufferText) {
    width = static_cast<int64_t>(value.length) + 1;
  } else {
    width = Buffer_EncodeNumber(type, value, true, bytes);
    if (width < 0) return;
  }
  if (position + width > m_size) return;
  if (type == kBufferText) {
    std::memcpy(m_data + position, value.text, value.length);
    m_data[position + value.length] = 0;
  } else {
    std::memcpy(m_data + position, bytes, static_cast<size_t>(width));
  }
  NoteUsed(position + width);
}
