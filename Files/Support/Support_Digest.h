// MD5, SHA-1, the CRC-32 without its final inversion (the ds_map key hash), a keyed hash for tables that
// outside data fills, and Base64 with a bounded decoder that stops at the first character outside the
// alphabet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct MD5Context {
  uint32_t bitCount[2];  // low word first
  uint32_t state[4];
  uint8_t block[64];
  uint8_t digest[16];  // filled by MD5_Final
};
void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, uint32_t length);
void MD5_Final(MD5Context* context);

struct SHA1Context {
  uint32_t digest[5];
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  bool computed;
  bool corrupted;
};
void SHA1_Reset(SHA1Context* context);
void SHA1_Input(SHA1Context* context, const void* bytes, uint32_t length);
// 1 with the digest in context->digest, 0 when the context was corrupted.
int SHA1_Result(SHA1Context* context);

void CRC32_InitTable();
// The CRC-32 of the bytes with the usual start value but without the final inversion.
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Buffer(const void* bytes, int32_t length);

// A 64-bit hash of the bytes keyed by a secret drawn once per run from the system's random device
// (SipHash-1-3). Which inputs share a value cannot be known outside the process, so a table indexed on it
// costs the same for keys chosen to collide as for ordinary ones; the CRC-32, which anyone can steer with
// four chosen bytes, cannot serve there.
uint64_t KeyedHash_Buffer(const void* bytes, size_t length);
// The same for a 32-bit id, cheaper, and keeping the ids of a run of 16 (ids given in turn) in neighbouring
// values, for the memory a walk through them reads (see IdIndex).
uint64_t KeyedHash_Id(uint32_t id);
// The keyed hash as the hasher of a standard container whose text keys outside data gives.
struct KeyedHash {
  size_t operator()(std::string_view text) const { return KeyedHash_Buffer(text.data(), text.size()); }
};

// Writes 4 * ceil(length / 3) characters and a zero byte.
void Base64_Encode(const void* bytes, uint32_t length, char* output);
// Decodes into the first outputSize - 1 bytes of output; returns the bytes written (the zero byte that
// terminate adds is not counted).
int32_t Base64_Decode(const char* text, int32_t outputSize, uint8_t* output, bool terminate);
