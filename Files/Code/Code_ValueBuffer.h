// The typed writes and reads the save forms of values, variable lists and the global variables use. The
// byte buffers provide them (their typed writes of s32, f64, u64 and NUL-terminated text); the tests use a
// plain byte vector. Reads give false when the data ends, so damaged saves are refused instead of read past.
#pragma once

#include <cstdint>

class IValueBuffer {
 public:
  virtual ~IValueBuffer() = default;
  virtual void WriteS32(int32_t value) = 0;
  virtual void WriteF64(double value) = 0;
  virtual void WriteU64(uint64_t value) = 0;
  // A NUL-terminated text; a null text is stored so that it reads back as null.
  virtual void WriteString(const char* text) = 0;

  virtual bool ReadS32(int32_t* value) = 0;
  virtual bool ReadF64(double* value) = 0;
  virtual bool ReadU64(uint64_t* value) = 0;
  // A new tracked copy of the next text (the caller frees it with MemoryManager_Free), or null for a text
  // saved as null; false when the data ends before the text does.
  virtual bool ReadString(char** text) = 0;
  // Bytes left to read: an upper bound the loaders use to refuse counts the data cannot hold.
  virtual uint32_t Remaining() const = 0;
};
