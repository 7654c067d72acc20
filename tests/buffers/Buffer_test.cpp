// The byte buffer model: every data type in every kind with its bytes, the alignment rule and its carry-over
// across the end of a wrap buffer, growth, network byte order, seeking, peeking and poking, reads past the
// end, the text and raw-byte operations, and the buffer table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Platform/MemoryManager.h"
#include "support/GameFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A script value that frees itself.
struct Value {
  ScriptValue v;
  explicit Value(double x) { ScriptValue_InitReal(&v, x); }
  explicit Value(const char* text) { ScriptValue_InitString(&v, text); }
  static Value Int64(int64_t x) {
    Value value(0.0);
    ScriptValue_InitInt64(&value.v, x);
    return value;
  }
  Value(const Value&) = delete;
  Value(Value&& o) noexcept { ScriptValue_Move(&v, &o.v); }
  ~Value() { ScriptValue_Free(&v); }
};

std::unique_ptr<IBuffer> Make(int32_t size, int32_t kind, int32_t alignment = 1) {
  return std::unique_ptr<IBuffer>(Buffer_New(size, kind, alignment));
}

Bytes DataOf(const IBuffer& b, int32_t from, int32_t count) { return Bytes(b.m_data + from, b.m_data + from + count); }

int32_t WriteReal(IBuffer* b, int32_t type, double x) {
  Value v(x);
  return b->Write(type, &v.v);
}

double ReadReal(IBuffer* b, int32_t type, int32_t* result = nullptr) {
  ScriptValue out;
  int32_t r = b->Read(type, &out);
  if (result != nullptr) *result = r;
  EXPECT_EQ(out.kind, kValueReal);
  double x = out.real;
  ScriptValue_Free(&out);
  return x;
}

double PeekReal(IBuffer* b, int32_t position, int32_t type) {
  ScriptValue out;
  b->Peek(position, type, &out);
  return out.real;
}

std::string ReadText(IBuffer* b) {
  ScriptValue out;
  b->Read(kBufferText, &out);
  EXPECT_EQ(out.kind & kValueKindMask, kValueString);
  std::string text = out.text != nullptr ? out.text : "";
  ScriptValue_Free(&out);
  return text;
}

struct TypeCase {
  const char* name;
  int32_t type;
  double written;
  Bytes little;    // standard kinds
  Bytes network;   // network kind
  double readBack;
};

// Every number type: its width, its bytes in both orders and what reads back.
const TypeCase kTypes[] = {
    {"u8", kBufferU8, 300.7, {0x2C}, {0x2C}, 44},
    {"u8 negative", kBufferU8, -1, {0xFF}, {0xFF}, 255},
    {"s8", kBufferS8, -2.9, {0xFE}, {0xFE}, -2},
    {"u16", kBufferU16, 258, {0x02, 0x01}, {0x01, 0x02}, 258},
    {"u16 wraps", kBufferU16, 70000, {0x70, 0x11}, {0x11, 0x70}, 4464},
    {"s16", kBufferS16, -2, {0xFE, 0xFF}, {0xFF, 0xFE}, -2},
    {"u32", kBufferU32, 1, {1, 0, 0, 0}, {0, 0, 0, 1}, 1},
    {"u32 of -1", kBufferU32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
    {"u32 above 2^31", kBufferU32, 3000000000.0, {0x00, 0x5E, 0xD0, 0xB2}, {0xB2, 0xD0, 0x5E, 0x00}, 3000000000.0},
    {"s32", kBufferS32, -7.9, {0xF9, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xF9}, -7},
    {"s32 out of range", kBufferS32, 5e9, {0, 0, 0, 0x80}, {0x80, 0, 0, 0}, -2147483648.0},
    {"f32", kBufferF32, 1.5, {0, 0, 0xC0, 0x3F}, {0x3F, 0xC0, 0, 0}, 1.5},
    {"f32 rounds", kBufferF32, 0.1, {0xCD, 0xCC, 0xCC, 0x3D}, {0x3D, 0xCC, 0xCC, 0xCD}, static_cast<double>(0.1f)},
    {"f64", kBufferF64, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0, 0, 0, 0, 0x3F, 0xF0, 0, 0}, 1.0},
    {"bool above half", kBufferBool, 2.7, {1}, {1}, 1},
    {"bool of half", kBufferBool, 0.5, {0}, {0}, 0},
};

}  // namespace

TEST(BufferTypes, WidthTable) {
  const std::pair<int32_t, int32_t> widths[] = {{1, 1},  {2, 1},  {10, 1}, {3, 2},  {4, 2},  {7, 2}, {5, 4},
                                                {6, 4},  {8, 4},  {9, 8},  {12, 8}, {11, 0}, {0, 0}, {13, 0},
                                                {-1, 0}, {99, 0}};
  for (auto [type, width] : widths) EXPECT_EQ(Buffer_TypeSize(type), width) << "type " << type;
}

TEST(BufferTypes, EveryNumberTypeInTheStandardOrder) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.name);
    auto b = Make(16, kBufferFixed);
    ASSERT_EQ(WriteReal(b.get(), c.type, c.written), kBufferOk);
    EXPECT_EQ(b->m_position, static_cast<int32_t>(c.little.size()));
    EXPECT_EQ(DataOf(*b, 0, static_cast<int32_t>(c.little.size())), c.little);
    b->Seek(0, 0);
    EXPECT_EQ(ReadReal(b.get(), c.type), c.readBack);
    EXPECT_EQ(PeekReal(b.get(), 0, c.type), c.readBack);
  }
}

TEST(BufferTypes, EveryNumberTypeInNetworkOrder) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.name);
    auto b = Make(16, kBufferNetwork);
    ASSERT_EQ(WriteReal(b.get(), c.type, c.written), kBufferOk);
    EXPECT_EQ(DataOf(*b, 0, static_cast<int32_t>(c.network.size())), c.network);
    b->Seek(0, 0);
    EXPECT_EQ(ReadReal(b.get(), c.type), c.readBack);
    EXPECT_EQ(PeekReal(b.get(), 0, c.type), c.readBack);
  }
}

TEST(BufferTypes, U64KeepsARealsBytesInStandardKindsAndIsANumberInTheNetworkKind) {
  auto standard = Make(8, kBufferFixed);
  ASSERT_EQ(WriteReal(standard.get(), kBufferU64, 1.0), kBufferOk);
  EXPECT_EQ(DataOf(*standard, 0, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  standard->Seek(0, 0);
  EXPECT_EQ(ReadReal(standard.get(), kBufferU64), 1.0);

  auto network = Make(16, kBufferNetwork);
  ASSERT_EQ(WriteReal(network.get(), kBufferU64, 1.0), kBufferOk);
  EXPECT_EQ(DataOf(*network, 0, 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
  Value big = Value::Int64(0x0102030405060708LL);
  network->Seek(0, 0);
  ASSERT_EQ(network->Write(kBufferU64, &big.v), kBufferOk);
  EXPECT_EQ(DataOf(*network, 0, 8), (Bytes{0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04}));
  network->Seek(0, 0);
  uint64_t exact = 0;
  ASSERT_TRUE(network->ReadU64(&exact));
  EXPECT_EQ(exact, 0x0102030405060708ull);
}

TEST(BufferTypes, F16IsRefusedButReadingItConsumesTwoBytes) {
  auto b = Make(8, kBufferFixed);
  EXPECT_EQ(WriteReal(b.get(), kBufferF16, 1), kBufferBadType);
  EXPECT_EQ(b->m_position, 0);
  int32_t result = 0;
  EXPECT_EQ(ReadReal(b.get(), kBufferF16, &result), 0);
  EXPECT_EQ(result, kBufferBadType);
  EXPECT_EQ(b->m_position, 2);
  EXPECT_EQ(WriteReal(b.get(), 13, 1), kBufferBadType);
  EXPECT_EQ(ReadReal(b.get(), 13, &result), 0);
  EXPECT_EQ(result, kBufferBadType);
  EXPECT_EQ(b->m_position, 2);
}

TEST(BufferTypes, ValuesOfTheWrongKindAreRefusedNotReinterpreted) {
  // A number given for text (or a text for a number) must never be read as the other: nothing is written.
  for (int32_t kind : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferNetwork}) {
    SCOPED_TRACE(kind);
    auto b = Make(16, kind);
    Value number(12345.0);
    Value text("abc");
    EXPECT_EQ(b->Write(kBufferText, &number.v), kBufferWrongValue);
    EXPECT_EQ(b->Write(kBufferS32, &text.v), kBufferWrongValue);
    EXPECT_EQ(b->Poke(0, kBufferText, &number.v), kBufferWrongValue);
    EXPECT_EQ(b->Poke(0, kBufferU8, &text.v), kBufferWrongValue);
    EXPECT_EQ(b->m_position, 0);
    EXPECT_EQ(DataOf(*b, 0, 4), (Bytes{0, 0, 0, 0}));
  }
}

TEST(BufferTypes, IntegerValuesAreNumbers) {
  auto b = Make(8, kBufferFixed);
  Value v = Value::Int64(-5);
  ASSERT_EQ(b->Write(kBufferS32, &v.v), kBufferOk);
  b->Seek(0, 0);
  EXPECT_EQ(ReadReal(b.get(), kBufferS32), -5);
}

TEST(BufferAlignment, FixedBufferAlignsPastItsEnd) {
  auto b = Make(4, kBufferFixed, 4);
  ASSERT_EQ(WriteReal(b.get(), kBufferU8, 1), kBufferOk);
  EXPECT_EQ(WriteReal(b.get(), kBufferU16, 2), kBufferNoRoom);
  EXPECT_EQ(b->m_position, 4);
}

TEST(BufferAlignment, ValuesStartOnMultiplesOfTheAlignment) {
  auto b = Make(32, kBufferFixed, 8);
  WriteReal(b.get(), kBufferU8, 0xAA);
  WriteReal(b.get(), kBufferU32, 0x11223344);
  EXPECT_EQ(b->m_position, 12);
  EXPECT_EQ(DataOf(*b, 0, 12), (Bytes{0xAA, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
  b->Seek(0, 0);
  EXPECT_EQ(ReadReal(b.get(), kBufferU8), 0xAA);
  EXPECT_EQ(ReadReal(b.get(), kBufferU32), 0x11223344);
  // Peek and Poke take absolute positions without aligning.
  EXPECT_EQ(PeekReal(b.get(), 9, kBufferU8), 0x33);
}

TEST(BufferAlignment, RequestsBecomePowersOfTwoAndTheDataIsAligned) {
  const std::pair<int32_t, int32_t> requests[] = {{0, 1}, {1, 1}, {3, 4}, {5, 8}, {100, 128}, {1024, 1024}};
  for (auto [requested, actual] : requests) {
    auto b = Make(10, kBufferGrow, requested);
    EXPECT_EQ(b->m_alignment, actual) << requested;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->m_data) % static_cast<uintptr_t>(actual), 0u) << requested;
    EXPECT_EQ(b->m_blockSize, 10 + actual);
  }
}

TEST(BufferAlignment, WrapPhaseCarriesTheAlignmentAcrossTheEnd) {
  auto b = Make(6, kBufferWrap, 4);
  ASSERT_EQ(WriteReal(b.get(), kBufferU32, 0x04030201), kBufferOk);
  ASSERT_EQ(WriteReal(b.get(), kBufferU32, 0x08070605), kBufferOk);
  // The second value occupies bytes 4, 5, 0, 1.
  EXPECT_EQ(DataOf(*b, 0, 6), (Bytes{0x07, 0x08, 0x03, 0x04, 0x05, 0x06}));
  EXPECT_EQ(b->m_position, 2);
  EXPECT_EQ(b->m_wrapPhase, 2);
  // Unrolled, the stream is at offset 8: already aligned, so the next value starts at position 2.
  ASSERT_EQ(WriteReal(b.get(), kBufferU8, 0x99), kBufferOk);
  EXPECT_EQ(b->m_data[2], 0x99);
  EXPECT_EQ(b->m_position, 3);
  // Unrolled offset 9 aligns to 12, two turns round: position 0, phase 0.
  ASSERT_EQ(WriteReal(b.get(), kBufferU16, 0xBBAA), kBufferOk);
  EXPECT_EQ(DataOf(*b, 0, 2), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(b->m_position, 2);
  EXPECT_EQ(b->m_wrapPhase, 0);
  // Seeking to the start resets the phase.
  b->Seek(0, 0);
  EXPECT_EQ(b->m_wrapPhase, 0);
}

TEST(BufferAlignment, WrapReadsFollowTheWritesRoundTheEnd) {
  auto b = Make(6, kBufferWrap, 4);
  for (double x : {0x11111111, 0x22222222, 0x33333333}) ASSERT_EQ(WriteReal(b.get(), kBufferU32, x), kBufferOk);
  // Unrolled offsets 0, 4 and 8: the third value lies at positions 2..5, over the first's upper half and the
  // second's lower half.
  EXPECT_EQ(DataOf(*b, 0, 6), (Bytes{0x22, 0x22, 0x33, 0x33, 0x33, 0x33}));
  b->Seek(0, 0);
  b->Seek(1, 8);
  EXPECT_EQ(ReadReal(b.get(), kBufferU32), 0x33333333);
  EXPECT_EQ(b->m_position, 0);
  EXPECT_EQ(b->m_wrapPhase, 0);
}

TEST(BufferGrowth, GrowKindDoublesUntilTheValueFits) {
  auto b = Make(1, kBufferGrow);
  WriteReal(b.get(), kBufferU8, 7);
  b->Seek(0, 0);
  ASSERT_EQ(WriteReal(b.get(), kBufferF64, 2.5), kBufferOk);  // 1 -> 2 -> 4 -> 8 from position 0
  EXPECT_EQ(b->m_size, 8);
  b->Seek(0, 0);
  EXPECT_EQ(ReadReal(b.get(), kBufferF64), 2.5);

  auto kept = Make(1, kBufferGrow);
  WriteReal(kept.get(), kBufferU8, 7);
  ASSERT_EQ(WriteReal(kept.get(), kBufferF64, 1), kBufferOk);  // position 1: 9 bytes needed, 16 given
  EXPECT_EQ(kept->m_size, 16);
  EXPECT_EQ(kept->m_data[0], 7);
  EXPECT_EQ(DataOf(*kept, 9, 7), Bytes(7, 0));
}

TEST(BufferGrowth, GrowKindWritesPastASeekBeyondTheEnd) {
  auto b = Make(4, kBufferGrow);
  b->Seek(0, 100);
  ASSERT_EQ(WriteReal(b.get(), kBufferU8, 1), kBufferOk);
  EXPECT_EQ(b->m_size, 128);
  EXPECT_EQ(b->m_data[100], 1);
}

TEST(BufferGrowth, EmptyAndZeroSizedBuffersNeitherHangNorOverrun) {
  IBuffer* empty = new Buffer_Standard();
  EXPECT_EQ(empty->m_size, 0);
  EXPECT_EQ(empty->m_kind, kBufferGrow);
  ASSERT_EQ(WriteReal(empty, kBufferS32, 9), kBufferOk);
  EXPECT_EQ(empty->m_size, 4);
  delete empty;

  for (int32_t kind : {kBufferFixed, kBufferWrap, kBufferFast, kBufferNetwork, kBufferGrow}) {
    SCOPED_TRACE(kind);
    auto b = Make(8, kind, 4);
    b->Resize(0);
    WriteReal(b.get(), kBufferU32, 1);
    ReadReal(b.get(), kBufferU32);
    b->Seek(1, -5);
    b->Seek(1, 5);
    PeekReal(b.get(), 3, kBufferU8);
    Value one(1.0);
    b->Poke(3, kBufferU8, &one.v);
    uint8_t raw[4] = {1, 2, 3, 4};
    b->WriteBytes(raw, 1, 4);
    b->ReadBytes(raw, 1, 4);
    EXPECT_LE(b->m_usedSize, b->m_size);
  }
}

TEST(BufferGrowth, NetworkKindGrowsWhenAValueReachesTheEnd) {
  auto b = Make(4, kBufferNetwork);
  ASSERT_EQ(WriteReal(b.get(), kBufferU32, 1), kBufferOk);  // ends exactly at the end: grows to 8
  EXPECT_EQ(b->m_size, 8);
  ASSERT_EQ(WriteReal(b.get(), kBufferU16, 1), kBufferOk);  // ends at 6 < 8: no growth
  EXPECT_EQ(b->m_size, 8);
}

TEST(BufferGrowth, FixedWrapAndFastKindsNeverGrow) {
  auto fixed = Make(3, kBufferFixed);
  EXPECT_EQ(WriteReal(fixed.get(), kBufferU32, 1), kBufferNoRoom);
  EXPECT_EQ(fixed->m_position, 0);
  EXPECT_EQ(fixed->m_size, 3);
  auto odd = Make(3, 4);  // an unknown kind code behaves as fixed
  EXPECT_EQ(WriteReal(odd.get(), kBufferU32, 1), kBufferNoRoom);
  auto wrap = Make(3, kBufferWrap);
  EXPECT_EQ(WriteReal(wrap.get(), kBufferU32, 0x04030201), kBufferOk);
  EXPECT_EQ(DataOf(*wrap, 0, 3), (Bytes{4, 2, 3}));
  EXPECT_EQ(wrap->m_size, 3);
  auto fast = Make(2, kBufferFast);
  EXPECT_EQ(WriteReal(fast.get(), kBufferU8, 1), kBufferOk);
  EXPECT_EQ(WriteReal(fast.get(), kBufferU8, 2), kBufferOk);
  EXPECT_EQ(WriteReal(fast.get(), kBufferU8, 3), kBufferNoRoom);
  EXPECT_EQ(fast->m_size, 2);
}

TEST(BufferFast, ServesOnlyBytes) {
  auto b = Make(4, kBufferFast, 4);
  for (int32_t type = 2; type <= 12; ++type) {
    SCOPED_TRACE(type);
    Value value = type == kBufferText ? Value("x") : Value(1.0);
    EXPECT_EQ(b->Write(type, &value.v), kBufferFastType);
    int32_t result = 0;
    EXPECT_EQ(ReadReal(b.get(), type, &result), 0);
    EXPECT_EQ(result, kBufferFastType);
    EXPECT_EQ(PeekReal(b.get(), 0, type), 0);
  }
  EXPECT_EQ(b->m_position, 0);
  // No alignment: bytes follow each other although the alignment is 4.
  WriteReal(b.get(), kBufferU8, 1);
  WriteReal(b.get(), kBufferU8, 258);
  EXPECT_EQ(DataOf(*b, 0, 2), (Bytes{1, 2}));
  int32_t result = 0;
  b->Seek(0, 4);
  EXPECT_EQ(ReadReal(b.get(), kBufferU8, &result), 0);
  EXPECT_EQ(result, kBufferNoRoom);
  Value nine(9.0);
  b->Poke(3, kBufferU8, &nine.v);
  b->Poke(4, kBufferU8, &nine.v);
  EXPECT_EQ(PeekReal(b.get(), 3, kBufferU8), 9);
  EXPECT_EQ(PeekReal(b.get(), 4, kBufferU8), 0);
}

TEST(BufferReads, PastTheEnd) {
  // A fixed buffer gives -3 and leaves the position where the alignment put it.
  auto fixed = Make(6, kBufferFixed, 4);
  fixed->Seek(0, 5);
  EXPECT_EQ(ReadReal(fixed.get(), kBufferU8), -3);
  EXPECT_EQ(fixed->m_position, 8);
  fixed->Seek(0, 4);
  EXPECT_EQ(ReadReal(fixed.get(), kBufferU32), -3);
  EXPECT_EQ(fixed->m_position, 4);

  // A network buffer gives 0 (-2) at its end, and -3 for a value that starts inside but does not fit,
  // moving on by the width.
  auto network = Make(6, kBufferNetwork);
  network->Seek(0, 6);
  int32_t result = 0;
  EXPECT_EQ(ReadReal(network.get(), kBufferU8, &result), 0);
  EXPECT_EQ(result, kBufferNoRoom);
  network->Seek(0, 4);
  EXPECT_EQ(ReadReal(network.get(), kBufferU32, &result), -3);
  EXPECT_EQ(result, kBufferOk);
  EXPECT_EQ(network->m_position, 8);

  // Below the end but aligned to it or past it: a number is -3 and moves on by its width, f16 and unknown
  // types give 0 where the alignment put the position, text gives -3 there.
  struct PastTheAlignedEnd {
    int32_t type;
    double value;
    int32_t result;
    int32_t position;
  };
  const PastTheAlignedEnd cases[] = {
      {kBufferU8, -3, kBufferOk, 5},      {kBufferU32, -3, kBufferOk, 8}, {kBufferF64, -3, kBufferOk, 12},
      {kBufferF16, 0, kBufferBadType, 4}, {99, 0, kBufferBadType, 4},     {kBufferText, -3, kBufferOk, 4},
  };
  for (const PastTheAlignedEnd& c : cases) {
    auto aligned = Make(4, kBufferNetwork, 4);
    aligned->Seek(0, 3);
    EXPECT_EQ(ReadReal(aligned.get(), c.type, &result), c.value) << "type " << c.type;
    EXPECT_EQ(result, c.result) << "type " << c.type;
    EXPECT_EQ(aligned->m_position, c.position) << "type " << c.type;
  }

  // The checked reads of the save forms fail instead.
  auto save = Make(6, kBufferGrow);
  save->Seek(0, 4);
  int32_t s32 = 0;
  EXPECT_FALSE(save->ReadS32(&s32));
  double real = 0;
  EXPECT_FALSE(save->ReadF64(&real));
  EXPECT_EQ(save->Remaining(), 2u);
}

TEST(BufferSeek, Bases) {
  auto b = Make(10, kBufferFixed);
  struct Case {
    int32_t from, base, offset, expected;
  };
  const Case cases[] = {
      {0, 2, 3, 7},  {0, 2, 20, 0},  {0, 2, -5, 10}, {5, 0, -3, 0}, {0, 0, 1000, 1000},
      {5, 1, -9, 0}, {5, 1, 100, 105}, {5, 3, 1, 5},
  };
  for (const Case& c : cases) {
    b->Seek(0, c.from);
    EXPECT_EQ(b->Seek(c.base, c.offset), c.expected) << c.from << " " << c.base << " " << c.offset;
  }
  // A position past the end makes the next fixed write fail and the next read give -3.
  b->Seek(0, 1000);
  EXPECT_EQ(WriteReal(b.get(), kBufferU8, 1), kBufferNoRoom);
  EXPECT_EQ(ReadReal(b.get(), kBufferU8), -3);
}

TEST(BufferSeek, RelativeSeeksWrapAndKeepThePhase) {
  auto b = Make(6, kBufferWrap, 4);
  EXPECT_EQ(b->Seek(1, 8), 2);  // one turn forward: phase + 6 mod 4
  EXPECT_EQ(b->m_wrapPhase, 2);
  EXPECT_EQ(b->Seek(1, -8), 0);  // and back again
  EXPECT_EQ(b->m_wrapPhase, 0);
  EXPECT_EQ(b->Seek(1, -1), 5);
  EXPECT_EQ(b->m_wrapPhase, 2);
  EXPECT_EQ(b->Seek(1, 6 * 1000 + 1), 0);  // many turns at once
}

TEST(BufferPeekPoke, StandardKinds) {
  auto b = Make(8, kBufferFixed);
  Value v(0x0102);
  b->Poke(6, kBufferU16, &v.v);
  EXPECT_EQ(DataOf(*b, 6, 2), (Bytes{0x02, 0x01}));
  b->Poke(7, kBufferU16, &v.v);  // would pass the end: nothing
  EXPECT_EQ(b->m_data[7], 0x01);
  EXPECT_EQ(PeekReal(b.get(), 6, kBufferU16), 0x0102);
  EXPECT_EQ(PeekReal(b.get(), 7, kBufferU16), 0);
  EXPECT_EQ(PeekReal(b.get(), -1, kBufferU8), 0);
  EXPECT_EQ(b->m_position, 0);
  // Peek gives nothing for text, f16 and u64; Poke ignores f16 and u64.
  for (int32_t type : {kBufferText, kBufferF16, kBufferU64}) EXPECT_EQ(PeekReal(b.get(), 0, type), 0);
  Value big(1.0);
  b->Poke(0, kBufferU64, &big.v);
  EXPECT_EQ(DataOf(*b, 0, 6), Bytes(6, 0));
  // A text is poked with its zero byte.
  Value text("hi");
  b->Poke(1, kBufferText, &text.v);
  EXPECT_EQ(DataOf(*b, 0, 4), (Bytes{0, 'h', 'i', 0}));
  // Bool: a stored byte peeks as its value.
  b->m_data[5] = 7;
  EXPECT_EQ(PeekReal(b.get(), 5, kBufferBool), 7);
}

TEST(BufferPeekPoke, WrapKindWrapsRoundTheEnd) {
  auto b = Make(6, kBufferWrap);
  Value v(0x04030201);
  b->Poke(16, kBufferU32, &v.v);  // 16 mod 6 = 4: bytes 4, 5, 0, 1
  EXPECT_EQ(DataOf(*b, 0, 6), (Bytes{3, 4, 0, 0, 1, 2}));
  EXPECT_EQ(PeekReal(b.get(), 4, kBufferU32), 0x04030201);
  EXPECT_EQ(PeekReal(b.get(), 10, kBufferU32), 0x04030201);
  EXPECT_EQ(b->m_position, 0);
}

TEST(BufferPeekPoke, NetworkKindStaysInside) {
  auto b = Make(8, kBufferNetwork);
  Value v(258);
  b->Poke(6, kBufferU16, &v.v);
  EXPECT_EQ(DataOf(*b, 6, 2), (Bytes{1, 2}));
  EXPECT_EQ(PeekReal(b.get(), 6, kBufferU16), 258);
  b->Poke(7, kBufferU16, &v.v);
  EXPECT_EQ(b->m_data[7], 2);
  Value x(1.0);
  b->Poke(0, kBufferU64, &x.v);
  EXPECT_EQ(DataOf(*b, 0, 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(PeekReal(b.get(), 0, kBufferU64), 1.0);
  EXPECT_EQ(PeekReal(b.get(), 1, kBufferU64), 0);
  EXPECT_EQ(b->m_size, 8);
}

TEST(BufferText, NullEmptyAndUnterminatedTexts) {
  auto b = Make(4, kBufferGrow);
  b->WriteString(nullptr);
  EXPECT_EQ(DataOf(*b, 0, 2), (Bytes{0x04, 0x00}));
  Value empty("");
  ASSERT_EQ(b->Write(kBufferText, &empty.v), kBufferOk);
  Value hello("hello");
  ASSERT_EQ(b->Write(kBufferText, &hello.v), kBufferOk);
  b->Seek(0, 0);
  char* text = reinterpret_cast<char*>(1);
  ASSERT_TRUE(b->ReadString(&text));
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ReadText(b.get()), "");
  EXPECT_EQ(ReadText(b.get()), "hello");
  EXPECT_EQ(b->m_position, 9);

  // No zero byte before the end: the script read gives the bytes up to the end; the checked read fails.
  auto raw = Make(3, kBufferFixed);
  std::memcpy(raw->m_data, "abc", 3);
  EXPECT_EQ(ReadText(raw.get()), "abc");
  EXPECT_EQ(raw->m_position, 3);
  raw->Seek(0, 0);
  EXPECT_FALSE(raw->ReadString(&text));
  EXPECT_EQ(text, nullptr);
}

TEST(BufferText, WrapWritesTextRoundTheEndButNeverReadsAcrossIt) {
  auto b = Make(4, kBufferWrap);
  b->Seek(0, 2);
  Value text("abc");
  ASSERT_EQ(b->Write(kBufferText, &text.v), kBufferOk);
  EXPECT_EQ(DataOf(*b, 0, 4), (Bytes{'c', 0, 'a', 'b'}));
  EXPECT_EQ(b->m_position, 2);
  EXPECT_EQ(ReadText(b.get()), "ab");
}

TEST(BufferBytes, RawCopies) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  auto grow = Make(2, kBufferGrow);
  EXPECT_EQ(grow->WriteBytes(five, 1, 5), 5);
  EXPECT_EQ(grow->m_size, 5);  // exactly, not by doubling
  auto fixed = Make(4, kBufferFixed);
  fixed->Seek(0, 2);
  EXPECT_EQ(fixed->WriteBytes(five, 1, 5), 2);
  EXPECT_EQ(DataOf(*fixed, 0, 4), (Bytes{0, 0, 1, 2}));
  auto wrap = Make(4, kBufferWrap);
  wrap->Seek(0, 3);
  EXPECT_EQ(wrap->WriteBytes(five, 1, 5), 5);
  EXPECT_EQ(DataOf(*wrap, 0, 4), (Bytes{2, 3, 4, 5}));
  EXPECT_EQ(wrap->m_position, 0);
  uint8_t out[6] = {};
  wrap->Seek(0, 2);
  EXPECT_EQ(wrap->ReadBytes(out, 2, 3), 6);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{4, 5, 2, 3, 4, 5}));
  EXPECT_EQ(fixed->WriteBytes(nullptr, 1, 5), 0);
  EXPECT_EQ(fixed->WriteBytes(five, 1, -1), 0);
}

TEST(BufferResize, KeepsContentsAndResetsAPositionOutside) {
  auto b = Make(16, kBufferFixed, 4);
  b->m_data[3] = 9;
  b->Seek(0, 12);
  b->Resize(8);
  EXPECT_EQ(b->m_position, 0);
  EXPECT_EQ(b->m_data[3], 9);
  b->Seek(0, 4);
  b->Resize(16);
  EXPECT_EQ(b->m_position, 4);
  EXPECT_EQ(DataOf(*b, 8, 8), Bytes(8, 0));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->m_data) % 4, 0u);
}

TEST(BufferSaveForms, ValuesOfEveryKindRoundTripWithTheirPayloads) {
  for (auto [kind, alignment] : {std::pair{kBufferGrow, 1}, {kBufferGrow, 4}, {kBufferNetwork, 8}}) {
    SCOPED_TRACE(kind * 100 + alignment);
    auto b = Make(1, kind, alignment);
    ScriptValue in[5];
    ScriptValue_InitReal(&in[0], 2.5);
    ScriptValue_InitString(&in[1], "text");
    ScriptValue_InitInt32(&in[2], -123456);
    ScriptValue_InitInt64(&in[3], 0x7FFFFFFFFFFFFFF1LL);
    ScriptValue_InitString(&in[4], nullptr);
    for (ScriptValue& v : in) ScriptValue_Save(&v, b.get());
    EXPECT_EQ(b->WriteFailures(), 0);
    b->Seek(0, 0);
    for (ScriptValue& v : in) {
      ScriptValue out;
      ASSERT_TRUE(ScriptValue_Load(&out, b.get()));
      EXPECT_EQ(out.kind, v.kind);
      EXPECT_TRUE(ScriptValue_Equal(&out, &v));
      ScriptValue_Free(&out);
      ScriptValue_Free(&v);
    }
  }
}

TEST(BufferSaveForms, RefusedWritesAreCounted) {
  auto b = Make(6, kBufferFixed);
  b->WriteS32(1);
  b->WriteS32(2);
  b->WriteString("abc");
  EXPECT_EQ(b->WriteFailures(), 2);
  b->ResetWriteFailures();
  EXPECT_EQ(b->WriteFailures(), 0);
}

TEST(BufferTable, LowestSlotFirstAndStableIds) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(Buffer_Create(4, kBufferGrow, 1));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ids[static_cast<size_t>(i)], i);
  IBuffer* kept = Buffer_Get(35);
  Buffer_Delete(3);
  Buffer_Delete(0);
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Buffer_Create(1, kBufferFast, 1), 0);
  EXPECT_EQ(dynamic_cast<Buffer_Fast*>(Buffer_Get(0)) != nullptr, true);
  EXPECT_EQ(Buffer_Create(1, kBufferNetwork, 1), 3);
  EXPECT_NE(dynamic_cast<Buffer_Network*>(Buffer_Get(3)), nullptr);
  EXPECT_EQ(Buffer_Get(35), kept);
  // Freed slots are taken lowest first, whatever order they were freed in; then the table carries on.
  Buffer_Delete(20);
  Buffer_Delete(5);
  Buffer_Delete(39);
  for (int32_t expected : {5, 20, 39, 40, 41}) EXPECT_EQ(Buffer_Create(1, kBufferGrow, 1), expected);
  Buffer_Delete(1000);  // silently nothing
  Buffer_Delete(-1);
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  EXPECT_EQ(Buffer_Get(64), nullptr);
  uint8_t* memory = static_cast<uint8_t*>(MEM_ALLOC(3, true));
  int32_t wrapped = Buffer_WrapMemory(memory, 3, true);
  EXPECT_EQ(Buffer_Get(wrapped)->m_data, memory);
  EXPECT_EQ(Buffer_Get(wrapped)->m_kind, kBufferFixed);
  Buffer_FreeAll();
  EXPECT_EQ(Buffer_Get(0), nullptr);
}

TEST(BufferTable, SizeofBuiltIn) {
  Buffer_Init();
  for (auto [type, width] : {std::pair{9.0, 8.0}, {11.0, 0.0}, {1.4, 1.0}, {4.5, 2.0}, {77.0, 0.0}}) {
    ScriptValue result;
    ScriptValue arg;
    ScriptValue_InitReal(&arg, type);
    ASSERT_TRUE(test::CallBuiltIn("buffer_sizeof", &result, {arg}));
    EXPECT_EQ(result.real, width) << type;
  }
  Code_Function_Free();
}
