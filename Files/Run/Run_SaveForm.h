// The typed values the save forms of rooms, instances and the game state are written in, and a reader that
// takes them in order: its first failure sticks, so a form is read to its end and judged once.
#pragma once

#include <cstdint>

#include "Files/Buffer/IBuffer.h"

inline void SaveForm_Int(IBuffer* buffer, int32_t value) { buffer->WriteNumber(kBufferS32, value); }
inline void SaveForm_Float(IBuffer* buffer, float value) { buffer->WriteNumber(kBufferF32, value); }
inline void SaveForm_Colour(IBuffer* buffer, uint32_t value) { buffer->WriteNumber(kBufferU32, value); }
inline void SaveForm_Real(IBuffer* buffer, double value) { buffer->WriteNumber(kBufferF64, value); }

class SaveFormReader {
 public:
  explicit SaveFormReader(IBuffer* buffer) : m_buffer(buffer) {}
  int32_t Int() {
    int32_t value = 0;
    if (m_ok && !m_buffer->ReadS32(&value)) Fail();
    return m_ok ? value : 0;
  }
  bool Flag() { return Int() != 0; }
  float Float() { return static_cast<float>(Number(kBufferF32)); }
  uint32_t Colour() { return static_cast<uint32_t>(Number(kBufferU32)); }
  double Real() { return Number(kBufferF64); }
  // A new tracked text, or null (a text saved as none); null too once the reading has failed.
  char* Text() {
    char* text = nullptr;
    if (m_ok && !m_buffer->ReadString(&text)) Fail();
    return text;
  }
  // A count read and checked against the bytes left: each entry takes at least entryBytes. Negative counts
  // and counts the data cannot hold fail the reading and give 0.
  int32_t Count(uint32_t entryBytes) {
    int32_t count = Int();
    if (count < 0 || (entryBytes > 0 && static_cast<uint32_t>(count) > m_buffer->Remaining() / entryBytes)) {
      Fail();
      return 0;
    }
    return count;
  }
  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }
  IBuffer* Buffer() const { return m_buffer; }

 private:
  double Number(int32_t type) {
    double value = 0;
    if (m_ok && !m_buffer->ReadNumber(type, &value)) Fail();
    return m_ok ? value : 0;
  }

  IBuffer* m_buffer;
  bool m_ok = true;
};
