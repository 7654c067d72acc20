// The memory stream: growth, typed round trips, hex text, zlib blocks, and damaged streams that must give
// short results instead of reading outside their block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

std::string Hex(CStream& stream) {
  char* text = nullptr;
  stream.ToHex(&text);
  std::string copy = text != nullptr ? text : "";
  MemoryManager_Free(text);
  return copy;
}

CStream* FromHex(const char* text) {
  auto* stream = new CStream(0);
  stream->FromHex(text);
  return stream;
}

// A u32 count followed by the bytes of a zlib stream of text.
std::string ZlibBlock(const std::string& text) {
  uLongf packedSize = compressBound(text.size());
  std::vector<Bytef> packed(packedSize);
  compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size());
  std::string block(4, '\0');
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(packedSize >> (8 * i));
  return block + std::string(reinterpret_cast<char*>(packed.data()), packedSize);
}

std::string ToHexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

}  // namespace

TEST(Stream, GrowsByDoublingAndThePositionMarksTheData) {
  CStream stream(0);
  EXPECT_EQ(stream.GetBuffer(), nullptr);
  stream.WriteInteger(1);
  EXPECT_EQ(stream.GetSize(), 4);
  stream.WriteInteger(2);
  EXPECT_EQ(stream.GetSize(), 8);
  stream.WriteInteger(3);
  EXPECT_EQ(stream.GetSize(), 16);
  EXPECT_EQ(stream.GetPosition(), 12);
  EXPECT_EQ(stream.GetBuffer()[15], 0);  // never-written bytes are zero
  EXPECT_EQ(stream.WriteBytes("abcdefgh", 8), 8);
  EXPECT_EQ(stream.GetSize(), 32);        // twice the size beats position + length
  EXPECT_EQ(stream.WriteBytes(nullptr, 4), 0);
  EXPECT_EQ(stream.WriteBytes("x", 0), 0);
}

TEST(Stream, TypedValuesRoundTripLittleEndian) {
  CStream stream(0);
  stream.WriteInteger(258);
  EXPECT_EQ(Hex(stream), "02010000");
  stream.WriteReal(-2.5);
  stream.WriteBoolean(true);
  stream.WriteBoolean(false);
  stream.WriteString("abc");
  stream.WriteString(nullptr);
  stream.WriteString("");
  stream.WriteInteger(-7);

  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadInteger(), 258);
  EXPECT_EQ(stream.ReadReal(), -2.5);
  EXPECT_TRUE(stream.ReadBoolean());
  EXPECT_FALSE(stream.ReadBoolean());
  char* text = nullptr;
  EXPECT_EQ(stream.ReadString(&text), 3);
  EXPECT_STREQ(text, "abc");
  MemoryManager_Free(text);
  EXPECT_EQ(stream.ReadNewString(), nullptr);  // a null text and an empty one both read back as none
  EXPECT_EQ(stream.ReadNewString(), nullptr);
  EXPECT_EQ(stream.ReadInteger(), -7);
  // Past the data the block's zero slack reads as zeros; past the block nothing moves.
  stream.Seek(0, 2);
  EXPECT_EQ(stream.ReadInteger(), 0);
  EXPECT_EQ(stream.ReadReal(), 0.0);
  EXPECT_FALSE(stream.ReadBoolean());
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST(Stream, ReadStringAdvancesPastCountAndBytes) {
  std::unique_ptr<CStream> stream(FromHex("03000000616263"));
  char* text = nullptr;
  EXPECT_EQ(stream->ReadString(&text), 3);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(stream->GetPosition(), 7);
  MemoryManager_Free(text);
}

TEST(Stream, SeekOrigins) {
  CStream stream(10);
  EXPECT_EQ(stream.Seek(4, 0), 4);
  EXPECT_EQ(stream.Seek(3, 1), 7);
  EXPECT_EQ(stream.Seek(-2, 2), 8);
  EXPECT_EQ(stream.Seek(100, 5), 8);  // unknown origin
  EXPECT_EQ(stream.Seek(-100, 1), 0);  // never before the block
  stream.SetPosition(-5);
  EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(Stream, HexText) {
  struct Case {
    const char* text;
    std::string bytes;
    bool clean;
  } cases[] = {
      {"0a0B", "\x0A\x0B", true},
      {"0a0B7", "\x0A\x0B", true},  // an odd last character is ignored
      {"", "", true},
      {"zz", "", false},
      // A bad pair is not counted but the bytes are still decoded in place, so the last pair drops off.
      {"41zz42", "\x41\x33", false},  // 'z' gives the nibble 19: (19 << 4 | 19) & 0xFF
  };
  for (const Case& c : cases) {
    CStream stream(0);
    EXPECT_EQ(stream.FromHex(c.text), c.clean) << c.text;
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.text;
    EXPECT_EQ(stream.GetPosition(), 0);
    std::string got(reinterpret_cast<char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetSize()));
    EXPECT_EQ(got, c.bytes) << c.text;
  }
  EXPECT_TRUE(CStream(0).FromHex(nullptr));
  CStream empty(0);
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(empty.ToHex(&text), 0);
  EXPECT_EQ(text, nullptr);
}

TEST(Stream, BlocksAndCopies) {
  CStream source(0);
  source.WriteInteger(3);
  source.WriteBytes("xyz", 3);
  source.WriteInteger(9);
  source.SetPosition(0);
  std::unique_ptr<CStream> block(source.ReadBlock());
  EXPECT_EQ(block->GetPosition(), 0);
  EXPECT_EQ(block->GetSize(), 3);
  EXPECT_EQ(std::memcmp(block->GetBuffer(), "xyz", 3), 0);
  EXPECT_EQ(source.ReadInteger(), 9);

  // A count of 0 copies the whole source and leaves it at its end.
  CStream zero(0);
  zero.WriteInteger(0);
  zero.WriteBytes("tail", 4);
  zero.SetPosition(0);
  std::unique_ptr<CStream> whole(zero.ReadBlock());
  EXPECT_EQ(whole->GetSize(), zero.GetSize());
  EXPECT_EQ(zero.GetPosition(), zero.GetSize());

  // Borrowing shares the bytes without copying them.
  source.SetPosition(4);
  CStream view(0);
  EXPECT_EQ(view.CopyFrom(&source, 3, true), 3);
  EXPECT_EQ(view.GetBuffer(), source.GetBuffer() + 4);
  EXPECT_EQ(source.GetPosition(), 7);
  view.SetPosition(0);
  EXPECT_EQ(view.WriteBytes("abcd", 4), 0);  // a borrowed block is never grown
  EXPECT_EQ(source.ReadInteger(), 9);
}

TEST(Stream, WritingItsOwnBytesSurvivesGrowth) {
  CStream stream(0);
  stream.WriteBytes("abcd", 4);
  EXPECT_EQ(stream.WriteBytes(stream.GetBuffer(), 4), 4);  // the block moves while these are copied
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetBuffer()), 8), "abcdabcd");
}

TEST(Stream, ZlibBlocksBothWays) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";  // more than one 16 KB window
  CStream source(0);
  source.WriteBytes(text.data(), static_cast<int32_t>(text.size()));
  source.SetPosition(17);

  CStream packed(0);
  packed.WriteInteger(0x5EED);
  EXPECT_EQ(packed.ZCompressStream(&source), 17);
  EXPECT_EQ(source.GetPosition(), 17);

  packed.SetPosition(0);
  EXPECT_EQ(packed.ReadInteger(), 0x5EED);
  testing::internal::CaptureStdout();
  std::unique_ptr<CStream> unpacked(packed.ZDecompressStream());
  std::string console = testing::internal::GetCapturedStdout();
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(unpacked->GetPosition(), 0);
  // The whole source block went in, its zero slack included.
  ASSERT_GE(unpacked->GetSize(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked->GetBuffer()), text.size()), text);
  EXPECT_EQ(console.rfind("ZDecompressStream ", 0), 0u);
  EXPECT_NE(console.find("Done ZDecompressStream\n"), std::string::npos);

  // A block made by the standard zlib tool reads too.
  std::unique_ptr<CStream> plain(FromHex(ToHexText(ZlibBlock("hello")).c_str()));
  testing::internal::CaptureStdout();
  std::unique_ptr<CStream> hello(plain->ZDecompressStream());
  testing::internal::GetCapturedStdout();
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(hello->GetBuffer()), 5), "hello");
}

TEST(Stream, DamagedStreamsFailWithoutReadingOutsideTheBlock) {
  std::string good = ZlibBlock("some text to pack");
  struct Case {
    const char* what;
    std::string hex;
  } cases[] = {
      {"empty", ""},
      {"count only", "05000000"},
      {"huge count", "FFFFFFFF789C"},
      {"count past the data", ToHexText(good.substr(0, 4)) + ToHexText(good.substr(4, 6))},
      {"not zlib", "0400000001020304"},
      {"truncated zlib", ToHexText(good.substr(0, good.size() - 3))},
      {"short count word", "0300"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CStream> stream(FromHex(c.hex.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream->ZDecompressStream(), nullptr) << c.what;
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("Done"), std::string::npos) << c.what;  // only the first line is logged

    stream->SetPosition(0);
    char* text = nullptr;
    int32_t got = stream->ReadString(&text);
    EXPECT_LE(got, stream->GetSize()) << c.what;
    if (text != nullptr) {
      EXPECT_EQ(static_cast<int32_t>(MemoryManager_GetSize(text)), got + 1) << c.what;
    }
    MemoryManager_Free(text);

    stream->SetPosition(0);
    std::unique_ptr<CStream> block(stream->ReadBlock());
    EXPECT_LE(block->GetSize(), stream->GetSize()) << c.what;
  }
}

TEST(Stream, HugeLengthWordsAreClampedToWhatRemains) {
  std::unique_ptr<CStream> stream(FromHex("FFFFFFFF6869"));
  char* text = nullptr;
  EXPECT_EQ(stream->ReadString(&text), 2);
  EXPECT_STREQ(text, "hi");
  EXPECT_EQ(MemoryManager_GetSize(text), 3u);  // no block of 4 GB, no wrap to a 0-byte block
  MemoryManager_Free(text);

  stream->SetPosition(0);
  std::unique_ptr<CStream> block(stream->ReadBlock());
  EXPECT_EQ(block->GetSize(), 2);
}
