// The seeded generator's exact sequence, and the digests and encodings against their published vectors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_Random.h"

namespace {

std::string Md5Hex(const std::string& text, size_t piece = 0) {
  MD5Context context;
  MD5_Init(&context);
  // A piece of 0 means one single update: size + 1 steps past the whole text at once. An empty
  // text never enters the loop, so it is digested from Init and Final alone.
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece)
    MD5_Update(&context, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
  MD5_Final(&context);
  std::string hex;
  char digits[3];
  for (uint8_t b : context.digest) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// Reads the digest words without finishing the hash, so SHA1_Result has to run first. Taking the
// context lets a test format the same one again after a second SHA1_Result.
std::string Sha1Hex(SHA1Context* context) {
  std::string hex;
  char digits[9];
  for (uint32_t word : context->digest) {
    // The digest is held as 32-bit words, not bytes as in MD5; printing each as a number puts its
    // high byte first on any host, and the padding to eight digits keeps leading zeros.
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

std::string Sha1Hex(const std::string& text, size_t piece = 0) {
  SHA1Context context;
  SHA1_Reset(&context);
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece)
    SHA1_Input(&context, text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
  EXPECT_EQ(SHA1_Result(&context), 1);
  return Sha1Hex(&context);
}

}  // namespace

TEST(Random, SeedZeroGivesThePublishedFirstOutputs) {
  Random_SetSeed(0);
  EXPECT_EQ(Random_Next(), 667285549u);
  EXPECT_EQ(Random_Next(), 363950863u);
  EXPECT_EQ(Random_Next(), 3029101428u);
  std::vector<uint32_t> first, second;
  Random_SetSeed(12345);
  for (int i = 0; i < 40; ++i) first.push_back(Random_Next());  // past a full turn of the 16 words
  // 40 draws are two turns of 16 and 8 more, so this seeding finds the generator partway through a
  // turn. The runs match only if seeding resets the position along with the words. It also returns
  // the seed it was given.
  EXPECT_EQ(Random_SetSeed(12345), 12345);
  for (int i = 0; i < 40; ++i) second.push_back(Random_Next());
  EXPECT_EQ(first, second);
}

TEST(Random, SeedsReadBackUnsigned) {
  Random_SetSeed(-1);
  // The seed's bits are kept and read as unsigned: -1 becomes 2^32 - 1.
  EXPECT_EQ(Random_GetSeed(), 4294967295u);
  Random_SetSeed(7);
  EXPECT_EQ(Random_GetSeed(), 7u);
}

TEST(Random, EveryDrawTakesExactlyOneStep) {
  // Seed 0 gives the words 667285549, 363950863, 3029101428, 1843928084, 2799978701 (the first three
  // published, the rest worked out by the generator's rule); each draw below takes one of them in turn.
  Random_SetSeed(0);
  EXPECT_DOUBLE_EQ(Random_Real(1.0), 0.15536452387459576);  // 667285549 / 2^32
  EXPECT_DOUBLE_EQ(Random_Real(10.0), 0.8473891369067132);  // 363950863 / 2^32 * 10
  EXPECT_EQ(Random_Int(-7), 3);                             // 3029101428 mod 7
  EXPECT_EQ(Random_Int(0), 0);                              // no count at all: a safe 0, after its step
  // The fifth word comes up here only if each of the four draws before it took exactly one,
  // Random_Int(0) included: that call used up 1843928084 although its result is fixed.
  EXPECT_EQ(Random_Next(), 2799978701u);
}

TEST(Random, IntegersStayInRange) {
  Random_SetSeed(3);
  for (int i = 0; i < 1000; ++i) {
    // A negative count acts as its magnitude. That of INT32_MIN is 2^31, which does not fit in
    // int32_t, so for c the sign is the whole check: a non-negative int32_t is below 2^31 anyway.
    int32_t a = Random_Int(6), b = Random_Int(-6), c = Random_Int(INT32_MIN);
    EXPECT_TRUE(a >= 0 && a < 6 && b >= 0 && b < 6 && c >= 0);
    double r = Random_Real(2.5);
    EXPECT_TRUE(r >= 0.0 && r < 2.5);
  }
}

TEST(Digest, Md5MatchesTheRfc1321Suite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
    // MD5 works on 64-byte blocks, so these sizes end short of, on and just past a block's edge.
    // The 80-character text in pieces of 63 goes in as 63 + 17, the second piece completing the
    // first block; in pieces of 65, the first fills a block and leaves one byte waiting.
    for (size_t piece : {1, 7, 63, 64, 65}) EXPECT_EQ(Md5Hex(c.text, piece), c.digest) << c.text << " in " << piece;
  }
}

TEST(Digest, Sha1MatchesTheFips180Examples) {
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 bytes leave no room in the 64-byte block for the 0x80 marker and the 8-byte length
  // (56 + 1 + 8 = 65), so the padding runs into a second block.
  std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 448 bits
  EXPECT_EQ(Sha1Hex(message), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1Hex(message, 3), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes go in as 244 pieces of 4096 and a last one of 576.
  EXPECT_EQ(Sha1Hex(std::string(1000000, 'a'), 4096), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, Sha1ResultTwiceAndInputAfterIt) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, "abc", 3);
  // An input of no bytes must leave the context in order, so the result below still succeeds.
  SHA1_Input(&context, "ignored", 0);
  EXPECT_EQ(SHA1_Result(&context), 1);
  std::string first = Sha1Hex(&context);
  // Asking again must not pad and hash a second time, or the digest would change.
  EXPECT_EQ(SHA1_Result(&context), 1);
  EXPECT_EQ(Sha1Hex(&context), first);
  // Input after the result spoils the context, and the next SHA1_Result reports it with 0. This
  // has to come last, since the checks above need a good context.
  SHA1_Input(&context, "more", 4);
  EXPECT_EQ(SHA1_Result(&context), 0);
}

TEST(Digest, Crc32WithoutTheFinalInversion) {
  CRC32_InitTable();
  // With no bytes to take in, the starting value comes back unchanged.
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  // The usual CRC-32 of this text is 0xCBF43926; this is its bitwise complement.
  EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
  EXPECT_EQ(CRC32_Buffer("123456789", 9), 0x340BC6D9u);
  std::string bytes;
  // Since 7 is odd, the low bytes of i * 7 run through all 256 values. Zero bytes are among them,
  // the first at i = 0, so only the function that takes a length can be used.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  uLong usual = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  // zlib inverts at the end, and ~ undoes that; the cast drops the upper half where uLong has 64
  // bits.
  EXPECT_EQ(CRC32_Buffer(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<uint32_t>(~usual));
}

TEST(Base64, MatchesTheRfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"abcd", "YWJjZA=="},
  };
  for (const Case& c : cases) {
    size_t length = std::strlen(c.plain);
    // Each started group of 3 bytes takes 4 characters, plus one for the zero: "abcd" needs 4 * 2
    // + 1 = 9.
    std::string out(4 * ((length + 2) / 3) + 1, '#');
    Base64_Encode(c.plain, static_cast<uint32_t>(length), out.data());
    EXPECT_STREQ(out.c_str(), c.encoded) << c.plain;
    EXPECT_EQ(out[std::strlen(c.encoded)], '\0');

    uint8_t decoded[16];
    std::memset(decoded, '#', sizeof decoded);
    // The count returned leaves out the zero byte: "foobar" gives 6 although 7 bytes are written.
    EXPECT_EQ(Base64_Decode(c.encoded, sizeof decoded, decoded, true), static_cast<int32_t>(length)) << c.encoded;
    EXPECT_STREQ(reinterpret_cast<char*>(decoded), c.plain);
  }
}

TEST(Base64, DecoderStopsAtTheFirstStrangerAndKeepsToItsRoom) {
  struct Case {
    const char* text;
    int32_t size;
    // Asking for the zero does not ensure one: at size 5, "abcd" fills the room of 4 and no zero
    // follows, while at size 16 it does.
    bool terminate;
    std::string bytes;  // what lands in the output, the zero byte included when one is written
  } cases[] = {
      {"YWJjZA==", 16, true, std::string("abcd", 5)},
      {"YWJj ZA==", 16, true, std::string("abc", 4)},  // a space ends the text
      {"YWJjZA==", 3, true, "ab"},                     // room for 2 bytes, none left for the zero
      {"YWJjZA==", 5, true, "abcd"},
      {"YWJjZA==", 6, false, "abcd"},
      {"YWJjZ", 16, false, "abc"},                     // a lone leftover character gives nothing
      {"YW\xC3\xA9Jj", 16, false, "a"},                // a byte outside the alphabet
      {"YWJj", 0, true, ""},
  };
  for (const Case& c : cases) {
    std::string out(16, '#');
    Base64_Decode(c.text, c.size, reinterpret_cast<uint8_t*>(out.data()), c.terminate);
    EXPECT_EQ(out.substr(0, c.bytes.size()), c.bytes) << c.text << " " << c.size;
    // The filler right after the expected bytes must survive, which catches a zero written where
    // none is due. At size 0 this is the first byte, so nothing at all may be written.
    EXPECT_EQ(out[c.bytes.size()], '#') << c.text << " " << c.size;
  }
}
