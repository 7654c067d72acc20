// The buffers' whole-block operations, byte for byte: the copy engine on both sides (clamping, wrapping,
// growth), loads and saves through the save area and the game's folder, fills with their alignment gaps,
// digests against md5sum and sha1sum, Base64 both ways and the placement of read-back pixel rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<IBuffer> Make(int32_t size, int32_t kind, int32_t alignment = 1, uint8_t fill = 0) {
  std::unique_ptr<IBuffer> b(Buffer_New(size, kind, alignment));
  for (int32_t i = 0; i < size; ++i) b->m_data[i] = fill;
  return b;
}

std::unique_ptr<IBuffer> Holding(const Bytes& bytes, int32_t kind) {
  auto b = Make(static_cast<int32_t>(bytes.size()), kind);
  for (size_t i = 0; i < bytes.size(); ++i) b->m_data[i] = bytes[i];
  return b;
}

Bytes Contents(const IBuffer& b) { return Bytes(b.m_data, b.m_data + b.m_size); }

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The file's bytes f0..f9 as 0xF0..0xF9.
const Bytes kTen = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};

TEST(BufferCopyEngine, SourceAndDestinationRules) {
  const Bytes six = {10, 11, 12, 13, 14, 15};
  const Bytes four = {1, 2, 3, 4};
  struct Case {
    const char* name;
    Bytes source;
    int32_t sourceOffset, count;
    bool wrapSource;
    int32_t destinationSize, destinationOffset;
    bool wrapDestination;
    int32_t result;
    Bytes destination;  // starting from all 0xEE
  };
  const Case cases[] = {
      {"wrapping destination: later bytes overwrite earlier ones", six, 0, 6, false, 4, 2, true, 0, {12, 13, 14, 15}},
      {"wrapping destination, negative offset", four, 0, 2, false, 4, -1, true, 1, {2, 0xEE, 0xEE, 1}},
      {"fixed destination clips at its end", kTen, 0, -1, false, 8, 4, false, 8,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3}},
      {"negative destination offset is 0", four, 0, 2, false, 4, -3, false, 2, {1, 2, 0xEE, 0xEE}},
      {"destination offset past the end takes nothing", four, 0, -1, false, 4, 4, false, -1, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"source offset past its end is its last byte", kTen, 100, 5, false, 3, 0, false, 1, {0xF9, 0xEE, 0xEE}},
      {"negative source offset is 0", four, -2, 2, false, 3, 0, false, 2, {1, 2, 0xEE}},
      {"a wrapping source goes round and round", four, 3, 6, true, 7, 0, false, 6, {4, 1, 2, 3, 4, 1, 0xEE}},
      {"wrapping source, negative offset", four, -1, 2, true, 2, 0, false, 2, {4, 1}},
      {"wrapping source that stays inside copies straight", four, 1, 2, true, 3, 1, false, 3, {0xEE, 2, 3}},
      {"both wrap", four, 2, 5, true, 3, 1, true, 0, {1, 2, 3}},
      {"a count of 0 copies nothing", four, 0, 0, false, 3, 1, false, 1, {0xEE, 0xEE, 0xEE}},
      {"an empty source copies nothing", {}, 0, -1, false, 3, 0, false, -1, {0xEE, 0xEE, 0xEE}},
      {"an empty destination takes nothing", four, 0, -1, false, 0, 0, true, -1, {}},
  };
  for (const Case& c : cases) {
    Bytes blocks(c.destination.size() > 0 ? static_cast<size_t>(c.destinationSize) : 1, 0xEE);
    int32_t result = Buffer_CopyBetweenBlocks(blocks.data(), c.destinationSize, c.source.data(),
                                              static_cast<int32_t>(c.source.size()), c.sourceOffset, c.count,
                                              c.destinationOffset, c.wrapDestination, c.wrapSource);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.destinationSize > 0) {
      EXPECT_EQ(blocks, c.destination) << c.name;
    }

    // The same copy into a buffer, which keeps its used size besides.
    auto b = Make(c.destinationSize, c.wrapDestination ? kBufferWrap : kBufferFixed, 1, 0xEE);
    EXPECT_EQ(Buffer_CopyFromMemory(b.get(), c.source.data(), static_cast<int32_t>(c.source.size()), c.sourceOffset,
                                    c.count, c.destinationOffset, false, c.wrapDestination, c.wrapSource),
              c.result)
        << c.name;
    EXPECT_EQ(Contents(*b), c.destination) << c.name;
  }
  EXPECT_EQ(Buffer_CopyBetweenBlocks(nullptr, 4, four.data(), 4, 0, -1, 0, false, false), -1);
  EXPECT_EQ(Buffer_CopyFromMemory(nullptr, four.data(), 4, 0, -1, 0, true, false, false), -1);
}

TEST(BufferCopyEngine, GrowingResizesExactlyToTheEnd) {
  auto b = Make(8, kBufferGrow, 1, 0xEE);
  EXPECT_EQ(Buffer_CopyFromMemory(b.get(), kTen.data(), 10, 0, -1, 4, true, false, false), 14);
  EXPECT_EQ(b->m_size, 14);
  EXPECT_EQ(Contents(*b), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9}));
  // A copy that fits does not grow it; a negative offset is 0.
  EXPECT_EQ(Buffer_CopyFromMemory(b.get(), kTen.data(), 10, 8, 2, -5, true, false, false), 2);
  EXPECT_EQ(b->m_size, 14);
  EXPECT_EQ(b->m_data[0], 0xF8);

  // A wrapping source read into a growing empty buffer: the result is the offset after the copy, not the
  // start of the buffer.
  Buffer_Standard empty;
  const Bytes three = {7, 8, 9};
  EXPECT_EQ(Buffer_CopyFromMemory(&empty, three.data(), 3, 2, 5, 0, true, false, true), 5);
  EXPECT_EQ(Contents(empty), (Bytes{9, 7, 8, 9, 7}));
  EXPECT_EQ(empty.m_usedSize, 5);
}

TEST(BufferCopyEngine, CopyBetweenBuffers) {
  // A wrap source's range continues at its start; a grow destination takes it whole.
  auto source = Holding({1, 2, 3, 4, 5}, kBufferWrap);
  auto grow = Make(2, kBufferGrow, 1, 0xEE);
  source->Copy(3, 4, grow.get(), 1);
  EXPECT_EQ(Contents(*grow), (Bytes{0xEE, 4, 5, 1, 2}));
  // A fixed source never wraps: its range is clipped at its end.
  auto fixed = Holding({1, 2, 3, 4, 5}, kBufferFixed);
  auto wrap = Make(3, kBufferWrap, 1, 0xEE);
  fixed->Copy(3, 4, wrap.get(), 2);
  EXPECT_EQ(Contents(*wrap), (Bytes{5, 0xEE, 4}));
  // Into itself nothing is copied (growing would free the source).
  auto self = Holding({1, 2, 3}, kBufferGrow);
  self->Copy(0, 3, self.get(), 2);
  EXPECT_EQ(Contents(*self), (Bytes{1, 2, 3}));
}

// Files in a save area and a game folder of their own; names are relative to the current folder.
class BufferFiles : public testing::Test {
 protected:
  void SetUp() override {
    m_previousGamePath = g_RunOptions.gamePath;
    g_RunOptions.gamePath = game / "data.win";
    Run_ForgetGameDirectory();
    Run_ReplaceSaveDirectory(save.path());
  }
  void TearDown() override {
    Run_ForgetSaveDirectory();
    g_RunOptions.gamePath = m_previousGamePath;
    Run_ForgetGameDirectory();
  }

  test::TempDir save;
  test::TempDir game;

 private:
  std::string m_previousGamePath;
};

TEST_F(BufferFiles, Loads) {
  test::WriteFile(save / "ten.bin", Text(kTen));
  test::WriteFile(save / "empty.bin", "");
  struct Case {
    const char* name;
    const char* file;
    int32_t kind, size;  // size -1: a new empty buffer
    int32_t sourceOffset, count, destinationOffset;
    bool loaded;
    Bytes contents;
  };
  const Case cases[] = {
      {"whole file into an empty buffer", "ten.bin", kBufferGrow, -1, 0, -1, 0, true, kTen},
      {"empty file into an empty buffer", "empty.bin", kBufferGrow, -1, 0, -1, 0, true, {}},
      {"fixed buffer takes what fits", "ten.bin", kBufferFixed, 8, 0, -1, 4, true,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3}},
      {"grow buffer grows to the end", "ten.bin", kBufferGrow, 8, 0, -1, 4, true,
       {0xEE, 0xEE, 0xEE, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9}},
      {"wrap buffer wraps", "ten.bin", kBufferWrap, 8, 0, -1, 4, true,
       {0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xF2, 0xF3}},
      {"part of a file", "ten.bin", kBufferFixed, 6, 3, 4, 0, true, {0xF3, 0xF4, 0xF5, 0xF6, 0xEE, 0xEE}},
      {"offset past a fixed buffer places nothing", "ten.bin", kBufferFixed, 2, 0, -1, 5, true, {0xEE, 0xEE}},
      {"missing file", "none.bin", kBufferFixed, 2, 0, -1, 0, false, {0xEE, 0xEE}},
      {"a URL is not a file", "http://example.com/ten.bin", kBufferGrow, -1, 0, -1, 0, false, {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<IBuffer> b(c.size < 0 ? new Buffer_Standard() : Make(c.size, c.kind, 1, 0xEE).release());
    EXPECT_EQ(b->Load(c.file, c.sourceOffset, c.count, c.destinationOffset), c.loaded) << c.name;
    EXPECT_EQ(Contents(*b), c.contents) << c.name;
    if (c.size < 0) {
      EXPECT_EQ(b->m_kind, kBufferGrow) << c.name;
    }
  }
}

TEST_F(BufferFiles, LoadsReadTheSaveAreaBeforeTheGameFolder) {
  test::WriteFile(game / "both.bin", "game");
  test::WriteFile(save / "both.bin", "save");
  test::WriteFile(game / "bundled.bin", "bundled");
  for (auto [file, expected] : {std::pair{"both.bin", "save"}, {"bundled.bin", "bundled"}}) {
    Buffer_Standard b;
    ASSERT_TRUE(b.Load(file, 0, -1, 0)) << file;
    EXPECT_EQ(Text(Contents(b)), expected);
  }
}

TEST_F(BufferFiles, SavesWriteTheClampedRangeIntoTheSaveArea) {
  auto b = Holding({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, kBufferFixed);
  auto wrap = Holding({'w', 'x', 'y', 'z'}, kBufferWrap);
  struct Case {
    IBuffer* buffer;
    const char* file;
    int32_t offset, size;
    const char* written;
  };
  const Case cases[] = {
      {b.get(), "whole.bin", 0, -1, "abcdefghij"},
      {b.get(), "range.bin", 2, 3, "cde"},
      {b.get(), "past.bin", 100, 4, "j"},
      {b.get(), "clipped.bin", 8, 50, "ij"},
      {b.get(), "negative.bin", -4, 2, "ab"},
      {wrap.get(), "wrap.bin", 2, 10, "yz"},  // never round the end of a wrap buffer
      {b.get(), "sub/folder/deep.bin", 0, 1, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.buffer->Save(c.file, c.offset, c.size)) << c.file;
    EXPECT_EQ(test::ReadFile(save / c.file), c.written) << c.file;
  }
  // A save replaces a longer file whole.
  EXPECT_TRUE(b->Save("whole.bin", 0, 2));
  EXPECT_EQ(test::ReadFile(save / "whole.bin"), "ab");
  // Nothing outside the save area.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(b->Save("/outside.bin", 0, -1));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not allowing save"), std::string::npos);
}

// A buffer of no bytes saves as an empty file (replacing a longer one whole), and that file loads back as a
// buffer of no bytes, through the built-ins' ranges too.
TEST_F(BufferFiles, AnEmptyBufferSavesAnEmptyFileThatLoadsBackEmpty) {
  test::WriteFile(save / "was.bin", "older and longer");
  for (auto [offset, size] : {std::pair{0, -1}, {5, 3}}) {
    Buffer_Standard empty;
    EXPECT_TRUE(empty.Save("was.bin", offset, size));
    ASSERT_TRUE(test::FileExists(save / "was.bin"));
    EXPECT_EQ(test::ReadFile(save / "was.bin"), "");
    Buffer_Standard loaded;
    EXPECT_TRUE(loaded.Load("was.bin", 0, -1, 0));
    EXPECT_EQ(loaded.m_size, 0);
    test::WriteFile(save / "was.bin", "older and longer");
  }
}

TEST(BufferFill, ValuesOnAlignedOffsetsWithZeroGaps) {
  ScriptValue u32, u16, u8, text;
  ScriptValue_InitReal(&u32, 0x01020304);
  ScriptValue_InitReal(&u16, 0x0102);
  ScriptValue_InitReal(&u8, 9);
  ScriptValue_InitString(&text, "ab");
  const uint8_t E = 0xEE;  // bytes the fill leaves alone
  struct Case {
    const char* name;
    int32_t kind, size, alignment, offset, length, type;
    const ScriptValue* value;
    Bytes expected;
  };
  const Case cases[] = {
      {"u8 over a whole buffer of alignment 4", kBufferFixed, 10, 4, 0, -1, kBufferU8, &u8,
       {9, 0, 0, 0, 9, 0, 0, 0, 9, 0}},
      {"a last value that does not fit is left out", kBufferFixed, 10, 4, 0, -1, kBufferU32, &u32,
       {4, 3, 2, 1, 4, 3, 2, 1, E, E}},
      {"alignment 1 puts values back to back", kBufferFixed, 7, 1, 1, -1, kBufferU16, &u16, {E, 2, 1, 2, 1, 2, 1}},
      {"an unaligned start is zeroed up to the alignment", kBufferFixed, 12, 4, 2, 8, kBufferU8, &u8,
       {E, E, 0, 0, 9, 0, 0, 0, 9, 0, E, E}},
      {"a wrap buffer counts the alignment on the unwrapped offset", kBufferWrap, 6, 4, 4, 8, kBufferU8, &u8,
       {0, 0, 9, 0, 0, 0}},
      {"a wrap buffer reduces the offset", kBufferWrap, 4, 1, -3, 2, kBufferU8, &u8, {E, 9, 9, E}},
      {"the network kind in its own byte order", kBufferNetwork, 4, 1, 0, -1, kBufferU16, &u16, {1, 2, 1, 2}},
      {"text with its zero byte", kBufferFixed, 8, 1, 0, -1, kBufferText, &text, {'a', 'b', 0, 'a', 'b', 0, E, E}},
      {"a range is clipped at the end", kBufferFixed, 4, 1, 2, 100, kBufferU8, &u8, {E, E, 9, 9}},
      {"f16 writes nothing", kBufferFixed, 2, 1, 0, -1, kBufferF16, &u16, {E, E}},
      {"u64 writes nothing", kBufferFixed, 8, 1, 0, -1, kBufferU64, &u16, {E, E, E, E, E, E, E, E}},
      {"an unknown type writes nothing", kBufferFixed, 2, 1, 0, -1, 99, &u16, {E, E}},
      {"a negative offset writes nothing", kBufferFixed, 2, 1, -1, -1, kBufferU8, &u8, {E, E}},
      {"an offset past the end writes nothing", kBufferFixed, 2, 1, 2, -1, kBufferU8, &u8, {E, E}},
  };
  for (const Case& c : cases) {
    auto b = Make(c.size, c.kind, c.alignment, E);
    EXPECT_EQ(b->Fill(c.offset, c.length, c.type, c.value), kBufferOk) << c.name;
    EXPECT_EQ(Contents(*b), c.expected) << c.name;
  }
  // A value of the wrong kind for the type is refused and writes nothing.
  for (auto [type, value] : {std::pair{kBufferText, &u8}, {kBufferU8, &text}}) {
    auto b = Make(3, kBufferFixed, 1, E);
    EXPECT_EQ(b->Fill(0, -1, type, value), kBufferWrongValue);
    EXPECT_EQ(Contents(*b), (Bytes{E, E, E}));
  }
  Buffer_Standard empty;
  EXPECT_EQ(empty.Fill(0, -1, kBufferU8, &u8), kBufferOk);
  EXPECT_EQ(empty.m_size, 0);
  ScriptValue_Free(&text);
}

// The digest of the bytes as the system's own tool computes it.
std::string ToolDigest(const char* tool, const std::string& bytes) {
  test::TempDir dir;
  test::WriteFile(dir / "bytes", bytes);
  test::ProcessResult r = test::RunProcess(std::string("/usr/bin/") + tool, {tool, dir / "bytes"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out.substr(0, r.out.find(' '));
}

std::string Digest(IBuffer* b, bool sha1, int32_t offset, int32_t size) {
  ScriptValue out;
  ScriptValue_InitReal(&out, -7);
  bool hashed = sha1 ? b->SHA1(&out, offset, size) : b->MD5(&out, offset, size);
  std::string text = hashed && ScriptValue_Kind(&out) == kValueString ? out.text : "(none)";
  ScriptValue_Free(&out);
  return text;
}

TEST(BufferDigests, MatchTheSystemToolsOverTheRange) {
  auto fixed = Holding({'x', 'x', 'a', 'b', 'c', 'x', 'x', 'x', 'x', 'z'}, kBufferFixed);
  auto wrap = Holding({'a', 'b', 'c'}, kBufferWrap);
  struct Case {
    IBuffer* buffer;
    int32_t offset, size;
    std::string bytes;
  };
  const Case cases[] = {
      {fixed.get(), 2, 3, "abc"},
      {fixed.get(), 0, -1, "xxabcxxxxz"},
      {fixed.get(), 100, 10, "z"},  // an offset past the end hashes the last byte
      {fixed.get(), 4, 0, ""},
      {wrap.get(), 1, 7, "bcabcab"},  // a wrap range repeats the buffer
      {wrap.get(), -1, 2, "ca"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.buffer, false, c.offset, c.size), ToolDigest("md5sum", c.bytes)) << c.bytes;
    EXPECT_EQ(Digest(c.buffer, true, c.offset, c.size), ToolDigest("sha1sum", c.bytes)) << c.bytes;
  }
  // Ranges of several megabytes are taken in pieces: a fixed buffer's whole 2.5 MB, and 5 MB round a wrap
  // buffer of 3 MB from its middle.
  Bytes patterned(5 * 1024 * 1024 / 2);
  for (size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<uint8_t>(i * 131 + i / 7);
  auto largeFixed = Holding(patterned, kBufferFixed);
  Bytes third(3 * 1024 * 1024);
  for (size_t i = 0; i < third.size(); ++i) third[i] = static_cast<uint8_t>(i * 17 + i / 3);
  auto largeWrap = Holding(third, kBufferWrap);
  std::string round = Text(Bytes(third.begin() + 1500000, third.end())) + Text(third);
  round += Text(Bytes(third.begin(), third.begin() + 1500000));
  round.resize(5 * 1024 * 1024);
  const Case largeCases[] = {
      {largeFixed.get(), 0, -1, Text(patterned)},
      {largeWrap.get(), 1500000, 5 * 1024 * 1024, round},
  };
  for (const Case& c : largeCases) {
    EXPECT_EQ(Digest(c.buffer, false, c.offset, c.size), ToolDigest("md5sum", c.bytes)) << c.bytes.size();
    EXPECT_EQ(Digest(c.buffer, true, c.offset, c.size), ToolDigest("sha1sum", c.bytes)) << c.bytes.size();
  }
  // The published vectors, once, for the text form.
  EXPECT_EQ(Digest(fixed.get(), false, 2, 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Digest(fixed.get(), true, 2, 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // An empty buffer leaves the result as it was.
  Buffer_Standard empty;
  EXPECT_EQ(Digest(&empty, false, 0, -1), "(none)");
  EXPECT_EQ(Digest(&empty, true, 0, -1), "(none)");
}

std::string Encode(IBuffer* b, int32_t offset, int32_t size) {
  ScriptValue out;
  ScriptValue_InitReal(&out, -1);
  std::string text = b->Base64Encode(&out, offset, size) ? out.text : "(none)";
  ScriptValue_Free(&out);
  return text;
}

TEST(BufferBase64, EncodesTheClampedRange) {
  auto fixed = Holding({'M', 'a', 'n', 'y'}, kBufferFixed);
  auto wrap = Holding({'a', 'b', 'c', 'd'}, kBufferWrap);
  EXPECT_EQ(Encode(fixed.get(), 0, 3), "TWFu");
  EXPECT_EQ(Encode(fixed.get(), 0, -1), "TWFueQ==");
  EXPECT_EQ(Encode(fixed.get(), 1, 2), "YW4=");
  EXPECT_EQ(Encode(fixed.get(), 9, 9), "eQ==");
  EXPECT_EQ(Encode(wrap.get(), 2, 10), "Y2Q=");  // stops at the end of a wrap buffer
  EXPECT_EQ(Encode(fixed.get(), 0, 0), "");
  Buffer_Standard empty;
  EXPECT_EQ(Encode(&empty, 0, -1), "(none)");
}

TEST(BufferBase64, DecodesTheWholeBlockWithItsZeroBytes) {
  // Four characters for three bytes: a block of 3 * 4 / 4 + 4 = 7 bytes.
  Buffer_Standard fresh;
  EXPECT_TRUE(fresh.Base64Decode("TWFu", 0, -1));
  EXPECT_EQ(Contents(fresh), (Bytes{'M', 'a', 'n', 0, 0, 0, 0}));
  // Into a fixed buffer: the first size bytes at the offset; decoding stops at a character outside the
  // alphabet.
  auto fixed = Make(6, kBufferFixed, 1, 0xEE);
  EXPECT_TRUE(fixed->Base64Decode("TWFu", 1, 2));
  EXPECT_EQ(Contents(*fixed), (Bytes{0xEE, 'M', 'a', 0xEE, 0xEE, 0xEE}));
  auto stopped = Make(5, kBufferFixed, 1, 0xEE);
  EXPECT_TRUE(stopped->Base64Decode("TW Fu", 0, -1));
  EXPECT_EQ(Contents(*stopped), (Bytes{'M', 0, 0, 0, 0}));
  EXPECT_FALSE(fixed->Base64Decode(nullptr, 0, -1));
}

TEST(BufferSurface, RowsWithPaddingMustFitFromTheOffset) {
  // A 2 x 2 picture with 8 bytes of padding after each row needs 2 * (8 + 8) - 8 = 24 bytes.
  Bytes pixels(16);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
  auto fits = Make(24, kBufferFixed, 1, 0xEE);
  EXPECT_TRUE(fits->PutPixelRows(pixels.data(), 2, 2, 0, 8));
  Bytes expected(24, 0xEE);
  for (int i = 0; i < 8; ++i) {
    expected[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    expected[static_cast<size_t>(16 + i)] = static_cast<uint8_t>(i + 9);
  }
  EXPECT_EQ(Contents(*fits), expected);
  struct Case {
    int32_t size, offset, padding;
  };
  for (const Case& c : {Case{23, 0, 8}, Case{24, 1, 8}, Case{40, -1, 8}, Case{40, 0, -16}, Case{15, 8, -16}}) {
    auto b = Make(c.size, kBufferFixed, 1, 0xEE);
    EXPECT_FALSE(b->PutPixelRows(pixels.data(), 2, 2, c.offset, c.padding)) << c.size << " " << c.offset;
    EXPECT_EQ(Contents(*b), Bytes(static_cast<size_t>(c.size), 0xEE));
  }
  // A negative padding steps back: rows overlap, or come in reverse order, as long as each stays inside.
  auto overlapping = Make(12, kBufferFixed, 1, 0xEE);
  EXPECT_TRUE(overlapping->PutPixelRows(pixels.data(), 2, 2, 0, -4));
  EXPECT_EQ(Contents(*overlapping), (Bytes{1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16}));
  auto reversed = Make(16, kBufferFixed, 1, 0xEE);
  EXPECT_TRUE(reversed->PutPixelRows(pixels.data(), 2, 2, 8, -16));
  EXPECT_EQ(Contents(*reversed), (Bytes{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Without surfaces nothing is read back.
  fits->GetSurface(0, 0, 0, 0);
  EXPECT_EQ(Contents(*fits), expected);
}

}  // namespace
