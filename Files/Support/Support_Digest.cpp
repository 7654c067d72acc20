// MD5 (RFC 1321), SHA-1 (FIPS 180-1), the reflected CRC-32 of polynomial 0xEDB88320 without its final
// inversion, SipHash-1-3 under a secret of the run, and Base64 (RFC 4648 alphabet).
#include "Files/Support/Support_Digest.h"

#include <array>
#include <cstring>

#include "Files/Support/Support_Random.h"

// MD5 --------------------------------------------------------------------------------------------------

namespace {

// n has to be 1 to 31, because a shift by the full 32 bits is undefined in C++. The amounts used
// here run from 1 to 30.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p. The casts come before the shifts because a byte promoted to int could overflow when moved
// up by 24.
inline uint32_t ReadLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void WriteLittle32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The per-step shift amounts and sine constants of the four rounds.
constexpr int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Mixes one 64-byte block into the running state. It keeps nothing else, so MD5_Update can hand it
// either the context's own block or a stretch of the caller's input.
void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = ReadLittle32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Sixteen steps to a round, each round reading the sixteen words in its own order: step 16
    // takes word (5 * 16 + 1) & 15 = 1, step 32 word (3 * 32 + 5) & 15 = 5.
    switch (i >> 4) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    // Worked out before a to d move along, since it needs the old value of all four.
    uint32_t next = b + RotateLeft(a + f + kMd5Sine[i] + x[g], kMd5Shift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state it started from, not stored over it; this chains each
  // block to the ones before.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// Needed before the first MD5_Update and again before reusing a context, as MD5_Final leaves the
// state and the bit count changed by the padding.
void MD5_Init(MD5Context* context) {
  context->bitCount[0] = context->bitCount[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

// The input may come in pieces of any length: an unfinished block waits in context->block, and its
// fill is not stored but worked out from the bit count. The digest depends only on the joined
// bytes, not on where they were split.
void MD5_Update(MD5Context* context, const void* bytes, uint32_t length) {
  const auto* input = static_cast<const uint8_t*>(bytes);
  uint32_t used = (context->bitCount[0] >> 3) & 0x3F;
  uint32_t bits = length << 3;
  context->bitCount[0] += bits;
  // A sum smaller than what was added has wrapped, so one is carried to the high word. The three
  // bits that length << 3 loses are added below: a length of 0x20000001 gives 8 in the low word
  // and 1 in the high one.
  if (context->bitCount[0] < bits) ++context->bitCount[1];
  context->bitCount[1] += length >> 29;

  uint32_t room = 64 - used;
  uint32_t i = 0;
  // Only when the input completes the waiting block is anything hashed here. Further whole blocks
  // are read straight from the input, and what is left over starts the block anew at 0.
  if (length >= room) {
    std::memcpy(context->block + used, input, room);
    Md5Transform(context->state, context->block);
    for (i = room; length - i >= 64; i += 64) Md5Transform(context->state, input + i);
    used = 0;
  }
  if (length > i) std::memcpy(context->block + used, input + i, length - i);
}

// Pads the message and leaves the 16 bytes in context->digest.
void MD5_Final(MD5Context* context) {
  uint8_t bitLength[8];
  // The length is saved before the padding, because MD5_Update counts the padding bytes too and
  // would change it.
  WriteLittle32(bitLength, context->bitCount[0]);
  WriteLittle32(bitLength + 4, context->bitCount[1]);
  static const uint8_t kPad[64] = {0x80};
  uint32_t used = (context->bitCount[0] >> 3) & 0x3F;
  // Fills up to byte 56 of a block, leaving 8 for the length. At least one byte is needed for the
  // 0x80 mark: 55 used bytes take 1, while 56 take 64 and run into a further block.
  uint32_t padLength = used < 56 ? 56 - used : 120 - used;
  MD5_Update(context, kPad, padLength);
  MD5_Update(context, bitLength, 8);
  for (int i = 0; i < 4; ++i) WriteLittle32(context->digest + 4 * i, context->state[i]);
}

// SHA-1 ------------------------------------------------------------------------------------------------

namespace {

// Hashes context->block into the digest words and sets blockIndex back to 0, which both SHA1_Input
// and Sha1Pad rely on to go on filling.
void Sha1ProcessBlock(SHA1Context* context) {
  static const uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = context->block + 4 * t;
    w[t] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
  }
  // Each word needs the one three places before it, so the schedule can only be filled in rising
  // order.
  for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = context->digest[0], b = context->digest[1], c = context->digest[2], d = context->digest[3],
           e = context->digest[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40 || t >= 60)
      f = b ^ c ^ d;
    else
      f = (b & c) | (b & d) | (c & d);
    uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRoundConstants[t / 20];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  context->digest[0] += a;
  context->digest[1] += b;
  context->digest[2] += c;
  context->digest[3] += d;
  context->digest[4] += e;
  context->blockIndex = 0;
}

// Expects blockIndex below 64, which holds because SHA1_Input hashes a block as soon as it is
// full. It writes to the block directly, so the padding is not counted in the message length.
void Sha1Pad(SHA1Context* context) {
  context->block[context->blockIndex++] = 0x80;
  // The length needs bytes 56 to 63. A message ending 55 bytes into a block has its mark at byte
  // 55 and still fits; with 56 the index is 57, so this block is filled with zeros and hashed, and
  // the length goes into another.
  if (context->blockIndex > 56) {
    while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
    Sha1ProcessBlock(context);
  }
  while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
  // Most significant byte first, the high word before the low one: the opposite order to MD5.
  for (int i = 0; i < 4; ++i) {
    context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
    context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
  }
  Sha1ProcessBlock(context);
}

}  // namespace

void SHA1_Reset(SHA1Context* context) {
  context->digest[0] = 0x67452301;
  context->digest[1] = 0xEFCDAB89;
  context->digest[2] = 0x98BADCFE;
  context->digest[3] = 0x10325476;
  context->digest[4] = 0xC3D2E1F0;
  context->lengthLow = context->lengthHigh = 0;
  context->blockIndex = 0;
  context->computed = false;
  context->corrupted = false;
}

// Input after SHA1_Result marks the context corrupted, as the padding is already in the digest;
// only SHA1_Reset clears that. An empty input returns before this check and changes nothing.
void SHA1_Input(SHA1Context* context, const void* bytes, uint32_t length) {
  if (length == 0) return;
  if (context->computed || context->corrupted) {
    context->corrupted = true;
    return;
  }
  const auto* input = static_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < length && !context->corrupted; ++i) {
    context->block[context->blockIndex++] = input[i];
    context->lengthLow += 8;
    // The low word grows in steps of 8, which divides 2^32, so a wrap lands exactly on 0 and the
    // test cannot miss it.
    if (context->lengthLow == 0 && ++context->lengthHigh == 0) context->corrupted = true;  // past 2^64 bits
    if (context->blockIndex == 64) Sha1ProcessBlock(context);
  }
}

// Pads only on the first call; later calls return 1 with the same digest. The digest stays five
// 32-bit words, so a caller wanting bytes has to choose their order.
int SHA1_Result(SHA1Context* context) {
  if (context->corrupted) return 0;
  if (!context->computed) {
    Sha1Pad(context);
    context->computed = true;
  }
  return 1;
}

// CRC-32 -----------------------------------------------------------------------------------------------

namespace {

// Built by the compiler: the savers and the network workers hash from their own threads, so nothing may be
// filled in at first use.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One step for each bit of the index, lowest bit first, to match the right shift in
    // CRC32_Buffer.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du, "the published table's entries");

}  // namespace

// The table is a constant; run initialisation calls this all the same.
void CRC32_InitTable() {}

// A length of zero or less gives the start value 0xFFFFFFFF, the same as CRC32_String gives for a
// null or empty text.
uint32_t CRC32_Buffer(const void* bytes, int32_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = 0xFFFFFFFFu;
  for (int32_t i = 0; i < length; ++i) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;  // no final inversion: stored hashes depend on it
}

uint32_t CRC32_String(const char* text) {
  return text == nullptr ? 0xFFFFFFFFu : CRC32_Buffer(text, static_cast<int32_t>(std::strlen(text)));
}

// Keyed hash ---------------------------------------------------------------------------------------------

namespace {

struct SipKey {
  uint64_t k0, k1;
};

// Joins four 32-bit draws into the two 64-bit halves of the key.
SipKey DrawSipKey() {
  uint32_t words[4];
  for (uint32_t& w : words) w = Random_DeviceSeed();
  return {uint64_t{words[0]} << 32 | words[1], uint64_t{words[2]} << 32 | words[3]};
}

inline uint64_t RotateLeft64(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft64(v1, 13) ^ v0;
    v0 = RotateLeft64(v0, 32);
    v2 += v3;
    v3 = RotateLeft64(v3, 16) ^ v2;
    v0 += v3;
    v3 = RotateLeft64(v3, 21) ^ v0;
    v2 += v1;
    v1 = RotateLeft64(v1, 17) ^ v2;
    v2 = RotateLeft64(v2, 32);
  }
  void Compress(uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

// One secret for the whole run and every thread: tables built on one thread are read on another.
const SipKey& RunKey() {
  // C++ initialises a function's static once even when several threads arrive together, so all of
  // them get the same key.
  static const SipKey key = DrawSipKey();
  return key;
}

}  // namespace

uint64_t KeyedHash_Id(uint32_t id) {
  // The run of 16 ids an id belongs to is hashed by multiply-add-shift with the secret's two words (for runs
  // chosen without knowing them, two share a value with a chance of about one in 2^32), and the id's place in
  // its run is kept below that: ids given in turn (tiles, instances) take neighbouring slots, so a walk
  // through them reads the memory it has just read, while ids of one run never share a value. Longer runs
  // would make longer clusters in a table probed linearly.
  constexpr int kRunBits = 4;
  const SipKey& key = RunKey();
  // Ids 32 to 47 share the run number 2 and so the upper part; id 35 adds its place 3 in the low
  // four bits. The product may wrap at 64 bits, and the result stays below 2^36.
  return ((key.k0 * (id >> kRunBits) + key.k1) >> 32) << kRunBits | (id & ((1u << kRunBits) - 1));
}

// Takes the bytes eight at a time, then a last word holding the remainder and the length, one
// round for each word and three at the end. Values must not be stored or sent, as the key differs
// from run to run.
uint64_t KeyedHash_Buffer(const void* bytes, size_t length) {
  const SipKey& key = RunKey();
  SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
             key.k1 ^ 0x7465646279746573ull};
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t whole = length & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m;
    std::memcpy(&m, p + i, 8);  // the host's byte order: the value never leaves the run
    s.Compress(m);
  }
  // The length's low byte sits on top and at most seven remaining bytes lie below it, so they
  // cannot overlap. For 13 bytes, one whole word is followed by five bytes under the value 13. A
  // length divisible by eight still adds this word.
  uint64_t last = static_cast<uint64_t>(length) << 56;
  for (size_t i = whole; i < length; ++i) last |= static_cast<uint64_t>(p[i]) << (8 * (i - whole));
  s.Compress(last);
  s.v2 ^= 0xff;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// Base64 -----------------------------------------------------------------------------------------------

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes an unsigned char so that bytes from 0x80 up stay positive and fall through to -1, as '='
// does.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

void Base64_Encode(const void* bytes, uint32_t length, char* output) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  char* out = output;
  uint32_t i = 0;
  // Written as i + 2 < length because length - 2 would wrap to a huge number for a length of 0 or
  // 1.
  for (; i + 2 < length; i += 3) {
    uint32_t group = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kBase64Alphabet[(group >> 18) & 63];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = kBase64Alphabet[(group >> 6) & 63];
    *out++ = kBase64Alphabet[group & 63];
  }
  uint32_t left = length - i;
  if (left > 0) {
    // The missing bytes count as zero bits. The single byte 0x4D gives the values 19 and 16 and
    // then two fill characters: "TQ==".
    uint32_t group = static_cast<uint32_t>(in[i]) << 16 | (left == 2 ? static_cast<uint32_t>(in[i + 1]) << 8 : 0);
    *out++ = kBase64Alphabet[(group >> 18) & 63];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

// Null text decodes as empty. Nothing tells the caller whether the text ended at a zero byte, at
// '=' or at a foreign character.
int32_t Base64_Decode(const char* text, int32_t outputSize, uint8_t* output, bool terminate) {
  int32_t room = outputSize - 1;
  int32_t written = 0;
  auto put = [&](uint8_t byte) {
    // Bytes beyond the room are dropped while decoding goes on. The last byte of output never
    // takes data, and a size of 1 or less gives 0 bytes.
    if (written < room) output[written++] = byte;
  };
  uint32_t group = 0;
  int count = 0;
  for (const char* p = text != nullptr ? text : ""; *p != '\0' && *p != '='; ++p) {
    // The first character outside the alphabet (white space included) ends the text.
    int value = Base64Value(static_cast<unsigned char>(*p));
    if (value < 0) break;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      put(static_cast<uint8_t>(group >> 16));
      put(static_cast<uint8_t>(group >> 8));
      put(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two characters carry 12 bits, of which the top 8 are a byte: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 = 0x4D. Three carry 18 bits and give two bytes. A single left-over character has
  // too few bits and is ignored.
  if (count == 2) {
    put(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    put(static_cast<uint8_t>(group >> 10));
    put(static_cast<uint8_t>(group >> 2));
  }
  if (terminate && written < room) output[written] = '\0';
  return written;
}
