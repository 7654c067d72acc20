// CStream: a growable byte block with a cursor; little-endian typed reads and writes, length-prefixed
// strings and blocks, zlib-compressed blocks, whole-file loading and an upper-case hexadecimal text form.
#pragma once

#include <cstdint>

class CStream {
 public:
  explicit CStream(int32_t initialSize = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  uint8_t* GetBuffer() const { return m_block; }
  // The block's length; after sequential writing the position, not the size, marks the end of the data.
  int64_t GetSize() const { return m_size; }
  int64_t GetPosition() const { return m_position; }
  void SetPosition(int32_t position);
  // origin 0 from the start, 1 from the position, 2 from the end; another origin moves nothing.
  int64_t Seek(int32_t offset, int32_t origin);

  int32_t ReadBytes(void* destination, int32_t length);
  int32_t Read(void* destination, int32_t length) { return ReadBytes(destination, length); }
  int32_t WriteBytes(const void* source, int32_t length);
  int32_t Write(const void* source, int32_t length) { return WriteBytes(source, length); }

  int32_t ReadInteger();
  double ReadReal();
  bool ReadBoolean();
  // A new zero-terminated block through *out (null for an empty string); returns the bytes read.
  int32_t ReadString(char** out);
  char* ReadNewString();
  int64_t WriteInteger(int32_t value);
  int64_t WriteReal(double value);
  int64_t WriteBoolean(bool value);
  void WriteString(const char* text);

  int64_t CopyFrom(CStream* source, int64_t length, bool borrow);
  int64_t AppendFrom(CStream* source, int64_t length) { return CopyFrom(source, length, false); }
  CStream* ReadBlock();
  // Inflates the zlib block at the position (a u32 count and its bytes) into a new stream; null on failure.
  CStream* ZDecompressStream();
  // Deflates the whole of source and appends it here as a u32 count and the bytes; returns source's
  // position, which is left as it was.
  int64_t ZCompressStream(CStream* source);

  // Replaces the contents with a file's bytes from offset on; false when the file is found nowhere.
  bool LoadFromFile(const char* name, int32_t offset);
  // Writes the bytes before the position to exactly that path.
  void SaveToFile(const char* path);
  // Two upper-case digits per byte before the position; *out is null when there are none.
  int32_t ToHex(char** out);
  // Replaces the contents with the bytes of a hexadecimal text, position 0; false when a pair was not
  // two hexadecimal digits (the bytes are still decoded as stored texts expect).
  bool FromHex(const char* text);

 private:
  bool Grow(int64_t needed);
  int64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
  void ReleaseBlock();
  uint32_t ReadCount();

  bool m_borrowed = false;  // the block belongs to another stream: never freed or grown here
  int64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_block = nullptr;
};

void CStream_Delete(CStream* stream);
