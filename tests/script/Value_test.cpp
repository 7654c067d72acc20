// Script values and arrays: copy-on-write and the owner rule, indexed reads and writes, equality, the text
// form and the save form of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "ScriptTestSupport.h"

namespace {

// Calls the value functions directly, without running script code. Small helpers build values and
// read them back as text or reals; the tests assign, copy, move, save and free them, then look at
// the array records underneath. A record counts its holders in refs and names one of them in owner
// by address, so a value's place in memory decides whether a write changes the shared record or
// clones it. Values are released by hand, and a test that skips one leaks its text or record. The
// epsilon and the array error record are globals, set afresh before each test.
ScriptValue Real(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}
// The result holds a reference to its text, so the caller has to free it, unlike the number
// helpers, whose values hold nothing.
ScriptValue String(const char* s) {
  ScriptValue v;
  ScriptValue_InitString(&v, s);
  return v;
}
ScriptValue Undefined() {
  ScriptValue v;
  ScriptValue_InitUndefined(&v);
  return v;
}
ScriptValue Int64(int64_t x) {
  ScriptValue v;
  ScriptValue_InitInt64(&v, x);
  return v;
}
ScriptValue Int32(int32_t x) {
  ScriptValue v;
  ScriptValue_InitInt32(&v, x);
  return v;
}
// Packs a position into the single index the array functions take: (2, 5) is two row sizes plus 5.
// The column has to stay below kArrayRowSize, or the index names an element of the next row.
int32_t Index(int32_t row, int32_t column) { return row * kArrayRowSize + column; }

// Starts from a null buffer and zero capacity and lets the append allocate. The text is copied out
// before the buffer is freed, and a buffer that is still null counts as empty text.
std::string Text(const ScriptValue& v) {
  char* buffer = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  ScriptValue_AppendText(&cursor, &buffer, &capacity, &v);
  std::string text = buffer != nullptr ? buffer : "";
  MemoryManager_Free(buffer);
  return text;
}

// Reads element (row, column) of an array value as a real; NaN when it is not there.
double Element(const ScriptValue& array, int32_t row, int32_t column) {
  ScriptValue out;
  // NaN equals nothing, itself included, so an EXPECT_EQ on a missing element fails whatever
  // number it expects.
  if (!ScriptValue_ArrayGet(&out, &array, Index(row, column))) return std::nan("");
  double x = out.real;
  ScriptValue_Free(&out);
  return x;
}

// With kArrayNoIndex the same call replaces the whole variable; with an index it writes one
// element and turns an undefined variable into an array.
void Set(ScriptValue* variable, int32_t index, double x) {
  ScriptValue value = Real(x);
  ScriptValue_AssignIndexed(variable, &value, index);
}

class ValueTest : public testing::Test {
 protected:
  void SetUp() override {
    // The equality rows depend on this size: 0.1 and 0.100001 differ by 1e-6 and are equal, while
    // 0.1 and 0.10002 differ by 2e-5 and are not.
    g_MathEpsilon = 1e-05;
    // Cleared so that a flag of 1 can only come from the access under test.
    g_ArrayError = {};
  }
};

}  // namespace

// Writing column 3 makes the row just long enough, 4 elements, and fills columns 0 to 2 with real
// zeros. The variable written through becomes the owner of the new record.
TEST_F(ValueTest, IndexedWriteOnUndefinedMakesOneRow) {
  ScriptValue a = Undefined();
  Set(&a, 3, 7);
  ASSERT_EQ(ScriptValue_Kind(&a), kValueArray);
  ASSERT_EQ(a.arr->rowCount, 1);
  ASSERT_EQ(a.arr->rows[0].length, 4);
  EXPECT_EQ(a.arr->owner, &a);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(a.arr->rows[0].elements[c].kind, kValueReal);
    EXPECT_EQ(a.arr->rows[0].elements[c].real, 0.0);
  }
  EXPECT_EQ(Element(a, 0, 3), 7.0);
  ScriptValue_Free(&a);
}

// A write changes the record in place when the variable owns it or is its only holder; otherwise
// the variable first gets a clone of its own. Sharing alone therefore does not protect b from
// writes made through a.
TEST_F(ValueTest, WriteThroughANonOwnerClonesAndThroughTheOwnerWritesInPlace) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  ScriptValue b = Undefined();
  ScriptValue_AssignIndexed(&b, &a, kArrayNoIndex);  // b = a
  ASSERT_EQ(b.arr, a.arr);
  EXPECT_EQ(a.arr->refs, 2);

  Set(&a, 0, 5);  // a owns the record: in place, b sees it
  EXPECT_EQ(Element(b, 0, 0), 5.0);

  Set(&b, 0, 9);  // b is not the owner and the record is shared: b gets its own clone
  EXPECT_NE(b.arr, a.arr);
  EXPECT_EQ(b.arr->owner, &b);
  // Cloning gave up b's hold on the old record, so the count falls from 2 to 1.
  EXPECT_EQ(a.arr->refs, 1);
  EXPECT_EQ(Element(a, 0, 0), 5.0);
  EXPECT_EQ(Element(b, 0, 0), 9.0);
  ScriptValue_Free(&a);
  ScriptValue_Free(&b);
}

TEST_F(ValueTest, FreeingTheOwnerLeavesTheRecordToTheLastHolder) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  ScriptValue b = Undefined();
  ScriptValue_AssignIndexed(&b, &a, kArrayNoIndex);
  // Kept aside because freeing a clears its pointer, while the record itself lives on through b.
  ScriptArray* record = a.arr;
  ScriptValue_Free(&a);
  EXPECT_EQ(a.kind, kValueUndefined);
  EXPECT_EQ(a.ptr, nullptr);
  // The owner must be cleared here, or the record would name a variable that no longer holds it.
  EXPECT_EQ(record->owner, nullptr);
  EXPECT_EQ(record->refs, 1);
  Set(&b, 0, 2);  // count 1: in place, and b becomes the owner
  EXPECT_EQ(b.arr, record);
  EXPECT_EQ(record->owner, &b);
  EXPECT_EQ(Element(b, 0, 0), 2.0);
  ScriptValue_Free(&b);
}

// A linked list made of arrays, each holding the next and a text: assigning over the head releases all of
// them (one call a level overflowed the stack), except what another value still holds.
TEST_F(ValueTest, ArrayChainAMillionDeepIsReleasedWhole) {
  constexpr int32_t kDepth = 1000000;
  constexpr int32_t kKept = 500000;  // levels from the head whose record another value still holds
  ScriptValue head = Real(0);
  ScriptValue kept = Undefined();
  ScriptValue text = String("payload");
  // Builds from the innermost level outwards: each new node takes the chain so far as element (0,
  // 0) and the one shared text as element (0, 1).
  for (int32_t level = kDepth - 1; level >= 0; --level) {
    ScriptValue node = Undefined();
    ScriptValue_AssignIndexed(&node, &head, Index(0, 0));
    ScriptValue_AssignIndexed(&node, &text, Index(0, 1));
    // The node took its own reference to the chain, so head's reference goes first; the move then
    // puts the node in head's place without adding a holder.
    ScriptValue_Free(&head);
    ScriptValue_Move(&head, &node);
    if (level == kKept) ScriptValue_AssignIndexed(&kept, &head, kArrayNoIndex);
  }
  ScriptArray* keptRecord = kept.arr;
  // The two holders are kept and the element one level nearer the head.
  ASSERT_EQ(keptRecord->refs, 2);
  ScriptValue zero = Real(0);
  // Releases levels 0 to 499999 and has to stop at the kept record, which only loses one holder.
  ScriptValue_AssignIndexed(&head, &zero, kArrayNoIndex);
  EXPECT_EQ(ScriptValue_Kind(&head), kValueReal);
  EXPECT_EQ(kept.arr, keptRecord);
  EXPECT_EQ(keptRecord->refs, 1);
  // The rest of the chain below it is whole.
  ScriptValue walk = Undefined();
  ScriptValue_CopyFresh(&walk, &kept);
  int32_t length = 0;
  while (ScriptValue_Kind(&walk) == kValueArray) {
    ScriptValue next;
    // The next level is fetched with its own reference before walk is freed; the other way round
    // it could go together with the record that holds it.
    ScriptValue_ArrayGet(&next, &walk, Index(0, 0));
    ScriptValue_Free(&walk);
    ScriptValue_Move(&walk, &next);
    ++length;
  }
  // Levels 500000 to 999999 remain, which makes 500000 arrays, and the walk ends on the real at
  // the innermost end.
  EXPECT_EQ(length, kDepth - kKept);
  ScriptValue_Free(&walk);
  ScriptValue_Free(&kept);
  ScriptValue_Free(&text);
}

// A failed read still fills the output, with real 0, and notes the position asked for next to the
// actual sizes. Here column 5 is asked of a row of 3, in an array of 2 rows.
TEST_F(ValueTest, ReadOutOfRangeGivesZeroAndRecordsWhere) {
  ScriptValue a = Undefined();
  Set(&a, Index(1, 2), 1);  // row 1 has 3 elements
  ScriptValue out;
  EXPECT_FALSE(ScriptValue_ArrayGet(&out, &a, Index(1, 5)));
  EXPECT_EQ(out.kind, kValueReal);
  EXPECT_EQ(out.real, 0.0);
  EXPECT_EQ(g_ArrayError.flag, 1);
  EXPECT_EQ(g_ArrayError.row, 1);
  EXPECT_EQ(g_ArrayError.column, 5);
  EXPECT_EQ(g_ArrayError.rowCount, 2);
  EXPECT_EQ(g_ArrayError.rowLength, 3);

  g_ArrayError = {};
  EXPECT_FALSE(ScriptValue_ArrayGet(&out, &a, Index(4, 0)));  // no such row
  // A length of -1 marks a row that does not exist, which sets it apart from an existing row of
  // length 0.
  EXPECT_EQ(g_ArrayError.rowLength, -1);
  EXPECT_FALSE(ScriptValue_ArrayGet(&out, &a, -1));  // a negative column
  EXPECT_EQ(g_ArrayError.column, -1);
  ScriptValue_Free(&a);
}

TEST_F(ValueTest, NegativeIndexWriteStoresNothing) {
  ScriptValue a = Undefined();
  // The index splits into row -1 and a negative column. The write is refused and noted, yet the
  // variable has already become an array, one without rows.
  Set(&a, -32001, 4);  // row -1
  EXPECT_EQ(g_ArrayError.flag, 1);
  EXPECT_EQ(g_ArrayError.row, -1);
  ASSERT_EQ(ScriptValue_Kind(&a), kValueArray);
  EXPECT_EQ(a.arr->rowCount, 0);
  ScriptValue_Free(&a);
}

TEST_F(ValueTest, GrowthAddsZeroRowsAndKeepsElements) {
  ScriptValue a = Undefined();
  for (int i = 0; i < 5000; ++i) Set(&a, i, i);  // element by element, as loops fill arrays
  // Jumps from row 0 to row 2, so row 1 comes into being empty and row 2 gets 6 elements, the
  // first five of them zero.
  Set(&a, Index(2, 5), 8);
  ASSERT_EQ(a.arr->rowCount, 3);
  EXPECT_EQ(a.arr->rows[1].length, 0);
  EXPECT_EQ(a.arr->rows[2].length, 6);
  EXPECT_EQ(Element(a, 0, 4999), 4999.0);
  EXPECT_EQ(Element(a, 2, 4), 0.0);
  ScriptValue_Free(&a);
}

// Freeing a leaves the record held by b but without an owner. Reading the whole array through b
// fills that gap, so b's later writes stay in place although out shares the record.
TEST_F(ValueTest, ReadingAWholeOwnerlessArrayMakesTheReaderItsOwner) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  ScriptValue b = Undefined();
  ScriptValue_AssignIndexed(&b, &a, kArrayNoIndex);
  ScriptValue_Free(&a);
  ScriptValue out;
  EXPECT_TRUE(ScriptValue_ArrayGet(&out, &b, kArrayNoIndex));
  EXPECT_EQ(b.arr->owner, &b);
  EXPECT_EQ(b.arr->refs, 2);
  ScriptValue_Free(&out);
  ScriptValue_Free(&b);
}

TEST_F(ValueTest, CopyReleasesWhatTheDestinationHeldEvenWhenTheSourceLivesInside) {
  ScriptValue a = Undefined();
  ScriptValue text = String("inner");
  ScriptValue_AssignIndexed(&a, &text, 0);
  ScriptValue_Free(&text);
  // The source is an element of the array the destination holds alone.
  ScriptValue_Copy(&a, &a.arr->rows[0].elements[0]);
  EXPECT_EQ(ScriptValue_Kind(&a), kValueString);
  EXPECT_STREQ(a.text, "inner");
  // Copying a value onto itself must not drop the text before taking it again.
  ScriptValue_Copy(&a, &a);
  EXPECT_STREQ(a.text, "inner");
  ScriptValue r = Real(2);
  ScriptValue_Copy(&a, &r);
  EXPECT_EQ(a.real, 2.0);
  ScriptValue_Free(&a);  // LeakSanitizer checks that the text and the record went
}

// Copying a string adds a holder to the same text, and freeing the first value leaves the text to
// the second.
TEST_F(ValueTest, StringsShareTextButNeverShowIt) {
  ScriptValue a = String("abc");
  ScriptValue b;
  ScriptValue_CopyFresh(&b, &a);
  EXPECT_EQ(ScriptText_RefCount(a.text), 2);
  ScriptValue_Free(&a);
  EXPECT_STREQ(b.text, "abc");
  ScriptValue_Free(&b);
}

// The clone has its own record with itself as owner, so a write to it does not reach the source,
// and the source's count stays at 1.
TEST_F(ValueTest, DeepCopyClonesWithoutTakingTheSourcesReference) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  ScriptValue copy;
  ScriptValue_CopyDeep(&copy, &a);
  EXPECT_NE(copy.arr, a.arr);
  EXPECT_EQ(copy.arr->owner, &copy);
  EXPECT_EQ(a.arr->refs, 1);
  Set(&copy, 0, 2);
  EXPECT_EQ(Element(a, 0, 0), 1.0);
  ScriptValue_Free(&a);  // the source record goes with its only holder, the clone stays
  EXPECT_EQ(Element(copy, 0, 0), 2.0);
  ScriptValue_Free(&copy);
}

// Kinds must match before contents are compared, so real 3 and int32 3 differ. Arrays are not
// equal even when both values hold the same record.
TEST_F(ValueTest, EqualityByKind) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  ScriptValue sameRecord;
  ScriptValue_CopyFresh(&sameRecord, &a);
  ScriptValue s1 = String("abc"), s2 = String("abc"), s3 = String("abd"), empty = String("");
  ScriptValue nullText, otherNull;
  ScriptValue_InitText(&nullText, nullptr);
  ScriptValue_InitText(&otherNull, nullptr);
  ScriptValue p1, p2;
  // The two addresses have the same low 32 bits and differ only above them, so a comparison cut to
  // 32 bits would call them equal. They are compared as numbers and never followed.
  ScriptValue_InitPointer(&p1, reinterpret_cast<void*>(0x100000001ull));
  ScriptValue_InitPointer(&p2, reinterpret_cast<void*>(0x000000001ull));
  ScriptValue listFlagged = Real(3);
  // The flag shares the kind field, so code has to read the kind through ScriptValue_Kind and not
  // compare the field directly.
  listFlagged.kind |= kValueFlagList;
  struct Case {
    const char* what;
    ScriptValue a, b;
    bool equal;
  };
  const Case cases[] = {
      {"reals within epsilon", Real(0.1), Real(0.100001), true},
      {"reals apart", Real(0.1), Real(0.10002), false},
      {"real and int32 of one number", Real(3), Int32(3), false},
      {"flags do not change the kind", listFlagged, Real(3), true},
      {"equal texts", s1, s2, true},
      {"different texts", s1, s3, false},
      {"two null texts", nullText, otherNull, true},
      {"null and empty text", nullText, empty, false},
      {"undefined", Undefined(), Undefined(), true},
      {"int64 equal", Int64(1LL << 40), Int64(1LL << 40), true},
      {"int64 differing high half", Int64((1LL << 40) + 5), Int64(5), false},
      {"int32", Int32(-7), Int32(-7), true},
      {"pointers differing above 32 bits", p1, p2, false},
      {"one array record twice", a, sameRecord, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptValue_Equal(&c.a, &c.b), c.equal) << c.what;
  // The table's copies are not freed: each text and record is released once, through the variable
  // it came from.
  ScriptValue_Free(&a);
  ScriptValue_Free(&sameRecord);
  ScriptValue_Free(&s1);
  ScriptValue_Free(&s2);
  ScriptValue_Free(&s3);
  ScriptValue_Free(&empty);
}

// Reals with a whole value inside the 64-bit range print without decimals, and other finite ones
// with two. That is why -2^63 prints whole, while 2^63, one past the largest int64, gets ".00".
TEST_F(ValueTest, TextFormOfEveryKind) {
  ScriptValue nullText;
  ScriptValue_InitText(&nullText, nullptr);
  ScriptValue flagged = Real(12);
  flagged.kind |= kValueFlagMap;
  ScriptValue pointer;
  ScriptValue_InitPointer(&pointer, reinterpret_cast<void*>(0x1234));
  ScriptValue vector = Real(0);
  // Only the kind is changed, to one that has no text form; it must add nothing to the output.
  vector.kind = kValueVector;
  struct Case {
    ScriptValue value;
    const char* text;
  };
  const Case cases[] = {
      {Real(3), "3"},
      {Real(-3), "-3"},
      {Real(-0.0), "0"},
      {Real(2.5), "2.50"},
      {Real(1.0 / 3.0), "0.33"},
      {Real(std::nan("")), "NaN"},
      {Real(1e15), "1000000000000000"},
      {Real(9223372036854775808.0), "9223372036854775808.00"},  // 2^63 is past the 64-bit range
      {Real(-9223372036854775808.0), "-9223372036854775808"},
      {Real(std::numeric_limits<double>::infinity()), "inf"},
      {flagged, "12"},
      {nullText, ""},
      {Int64(-(1LL << 40)), "-1099511627776"},
      {Int32(-42), "-42"},
      {Undefined(), "undefined"},
      {vector, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);
  // The number prints in full, over 300 digits, so only its start and end are checked. It lies
  // beyond the 64-bit range and therefore carries the two decimals.
  EXPECT_EQ(Text(Real(1e300)).substr(0, 4), "1000");
  EXPECT_EQ(Text(Real(1e300)).substr(Text(Real(1e300)).size() - 3), ".00");
  // Only the hexadecimal digits are looked for, which leaves prefix and padding open.
  EXPECT_NE(Text(pointer).find("1234"), std::string::npos);

  ScriptValue s = String("hi");
  EXPECT_EQ(Text(s), "hi");
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  Set(&a, 1, 2.5);
  ScriptValue_AssignIndexed(&a, &s, Index(1, 0));
  ScriptValue inner = Undefined();
  Set(&inner, 0, 7);
  ScriptValue_AssignIndexed(&a, &inner, Index(1, 1));
  // Rows run on without a mark between them: 1 and 2.50 are row 0, the text and the inner array
  // are row 1.
  EXPECT_EQ(Text(a), "{ 1,2.50,hi,{ 7 } }");
  ScriptValue_Free(&s);
  ScriptValue_Free(&inner);
  ScriptValue_Free(&a);
}

TEST_F(ValueTest, ArrayHoldingItselfPrintsWithoutEndlessNesting) {
  ScriptValue a = Undefined();
  Set(&a, 0, 1);
  // The record now has two holders, the variable and its own element 1.
  ScriptValue_AssignIndexed(&a, &a, 1);  // the owner writes in place: the record now holds itself
  ASSERT_EQ(a.arr->rows[0].elements[1].arr, a.arr);
  // The record is recognised when it comes up inside itself, and dots stand in its place.
  EXPECT_EQ(Text(a), "{ 1,... }");
  test::VectorBuffer buffer;
  ScriptValue_Save(&a, &buffer);
  ScriptValue loaded;
  ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
  // The save form has no dots: the inner occurrence is written as an array without rows, so
  // loading ends and the result contains no cycle.
  EXPECT_EQ(Text(loaded), "{ 1,{  } }");
  ScriptValue_Free(&loaded);
  // Break the cycle so the record can go.
  ScriptValue one = Real(0);
  // Overwriting the element drops the record's hold on itself, from 2 to 1, so the free below can
  // release it. Without this the record would keep itself alive.
  ScriptValue_AssignIndexed(&a, &one, 1);
  ScriptValue_Free(&a);
}

// Sizes include the ending zero. After "abc" and "d" the text needs exactly 5 bytes and fits;
// adding "ef" needs 7, so the capacity doubles from 5 to 10. At the first append doubling 0 gives
// nothing, and the needed size decides.
TEST_F(ValueTest, TextBufferGrowsByDoublingOrToFit) {
  char* buffer = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  TextBuffer_Append(&cursor, &buffer, &capacity, "abc");
  EXPECT_EQ(capacity, 5);  // needed size 4, plus one
  TextBuffer_Append(&cursor, &buffer, &capacity, "d");
  EXPECT_EQ(capacity, 5);
  TextBuffer_Append(&cursor, &buffer, &capacity, "ef");
  EXPECT_EQ(capacity, 10);  // twice the old capacity
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(cursor - buffer, 6);
  MemoryManager_Free(buffer);
}

TEST_F(ValueTest, SaveAndLoadKeepEveryKind) {
  ScriptValue array = Undefined();
  Set(&array, 0, 1.5);
  Set(&array, Index(2, 1), -4);
  ScriptValue s = String("text");
  ScriptValue_AssignIndexed(&array, &s, Index(2, 0));
  ScriptValue nullText;
  ScriptValue_InitText(&nullText, nullptr);
  ScriptValue flagged = Real(4);
  flagged.kind |= kValueFlagList;
  ScriptValue values[] = {Real(-2.25), s, nullText, array, Int64((1LL << 32) + 5), Int32(-7), Undefined(), flagged};

  test::VectorBuffer buffer;
  // The values share one buffer and are loaded back in the same order, so a kind that reads more
  // or fewer bytes than it wrote upsets the values after it.
  for (const ScriptValue& v : values) ScriptValue_Save(&v, &buffer);
  for (const ScriptValue& v : values) {
    ScriptValue loaded;
    ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
    // Compares the whole field, so the list flag on the last value has to survive as well.
    EXPECT_EQ(loaded.kind, v.kind);
    EXPECT_EQ(Text(loaded), Text(v));
    // ScriptValue_Equal is false for any two arrays, so these are judged by their text and by the
    // state of the new record: one holder, owned by the loaded value, with the empty row still in
    // place.
    if (ScriptValue_Kind(&v) == kValueArray) {
      EXPECT_EQ(loaded.arr->owner, &loaded);
      EXPECT_EQ(loaded.arr->refs, 1);
      EXPECT_EQ(loaded.arr->rows[1].length, 0);
    } else {
      EXPECT_TRUE(ScriptValue_Equal(&loaded, &v));
    }
    ScriptValue_Free(&loaded);
  }
  EXPECT_EQ(buffer.Remaining(), 0u);
  ScriptValue_Free(&s);
  ScriptValue_Free(&array);
}

TEST_F(ValueTest, SaveFormLaysOutArraysAlikeAtAnyDepth) {
  // A linked list made of arrays, one level past where the form was once cut off.
  constexpr int kDepth = 1001;
  ScriptValue chain = String("end");
  for (int i = 0; i < kDepth; ++i) {
    ScriptValue outer = Undefined();
    ScriptValue_AssignIndexed(&outer, &chain, 0);
    // The record is about to be held by chain, at another address. Leaving the owner set would
    // name a loop variable that goes out of scope.
    outer.arr->owner = nullptr;  // the value moves
    // The element in outer took its own reference, so dropping chain's leaves a single holder at
    // each level.
    ScriptValue_Free(&chain);
    chain = outer;
  }
  test::VectorBuffer buffer;
  ScriptValue_Save(&chain, &buffer);
  ScriptValue_Free(&chain);
  test::VectorBuffer expected;  // per level: kind word, one row, of one element
  for (int i = 0; i < kDepth; ++i) {
    // Every level takes the same three words, whatever its depth, and the innermost text follows
    // after the last of them.
    expected.WriteS32(kValueArray);
    expected.WriteS32(1);
    expected.WriteS32(1);
  }
  expected.WriteS32(kValueString);
  expected.WriteString("end");
  EXPECT_EQ(buffer.bytes, expected.bytes);

  ScriptValue loaded;
  ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
  EXPECT_EQ(buffer.Remaining(), 0u);
  EXPECT_EQ(loaded.arr->owner, &loaded);
  const ScriptValue* v = &loaded;
  int depth = 0;
  // Stops at the first level that is not a one-row, one-element array, so reaching the full depth
  // proves the shape of every level passed.
  for (; ScriptValue_Kind(v) == kValueArray && v->arr->rowCount == 1 && v->arr->rows[0].length == 1; ++depth) {
    // A nested array is owned by the element that holds it, which lets a later write through that
    // element stay in place.
    EXPECT_EQ(v->arr->owner, v);
    v = &v->arr->rows[0].elements[0];
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(Text(*v), "end");
  ScriptValue_Free(&loaded);
}

TEST_F(ValueTest, PointersAndUnknownKindsLoadWithoutAPayload) {
  ScriptValue pointer;
  ScriptValue_InitPointer(&pointer, &pointer);
  ScriptValue vector = Real(0);
  vector.kind = kValueVector;
  test::VectorBuffer buffer;
  ScriptValue_Save(&pointer, &buffer);
  ScriptValue_Save(&vector, &buffer);
  EXPECT_EQ(buffer.bytes.size(), 8u);  // two kind words
  ScriptValue loaded;
  ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
  EXPECT_EQ(loaded.kind, kValuePointer);
  // An address from the saving run is not kept, so the kind comes back with a null pointer.
  EXPECT_EQ(loaded.ptr, nullptr);
  ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
  // The vector's kind word has no loader, yet loading succeeds and yields undefined.
  EXPECT_EQ(loaded.kind, kValueUndefined);
}

TEST_F(ValueTest, ArraysWhoseLastCountClaimsTheLastBytesLoad) {
  // An empty row, a row of one undefined value (its kind word alone), and a row ending with an array of one
  // such value: each row and value takes the fewest bytes the form allows, so the last count claims exactly
  // the bytes left.
  ScriptValue undefined = Undefined();
  ScriptValue inner = Undefined();
  ScriptValue_AssignIndexed(&inner, &undefined, 0);
  ScriptValue outer = Undefined();
  ScriptValue_AssignIndexed(&outer, &undefined, Index(1, 0));
  ScriptValue_AssignIndexed(&outer, &undefined, Index(2, 0));
  ScriptValue_AssignIndexed(&outer, &inner, Index(2, 1));
  test::VectorBuffer buffer;
  ScriptValue_Save(&outer, &buffer);
  // Counted in words: 2 for the outer kind and row count, 1 for the empty row, 2 for the row with
  // one value, 2 for the last row's length and first value, and 4 for the inner array. That makes
  // 11 words of 4 bytes.
  EXPECT_EQ(buffer.bytes.size(), 4u * 11);
  ScriptValue loaded;
  ASSERT_TRUE(ScriptValue_Load(&loaded, &buffer));
  // A check of counts against the bytes left that is one too strict would refuse this data,
  // although it is complete.
  EXPECT_EQ(buffer.Remaining(), 0u);
  EXPECT_EQ(Text(loaded), Text(outer));
  ScriptValue_Free(&loaded);
  ScriptValue_Free(&inner);
  ScriptValue_Free(&outer);
}

TEST_F(ValueTest, DamagedSaveIsRefused) {
  ScriptValue array = Undefined();
  Set(&array, 3, 1);
  test::VectorBuffer whole;
  ScriptValue_Save(&array, &whole);
  ScriptValue_Free(&array);
  // Tries every proper beginning of the data, the empty one included, so the cut falls inside kind
  // words, counts and numbers in turn.
  for (size_t cut = 0; cut < whole.bytes.size(); ++cut) {
    test::VectorBuffer damaged;
    damaged.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut));
    ScriptValue loaded;
    EXPECT_FALSE(ScriptValue_Load(&loaded, &damaged)) << cut;
    // A failed load leaves nothing behind to free: the rows already read are released and the
    // value is undefined.
    EXPECT_EQ(loaded.kind, kValueUndefined);
  }
  test::VectorBuffer huge;  // an array claiming two billion rows
  huge.WriteS32(kValueArray);
  // No bytes follow the count, so it has to be judged against the data left instead of being
  // believed when memory is set aside.
  huge.WriteS32(0x7FFFFFFF);
  ScriptValue loaded;
  EXPECT_FALSE(ScriptValue_Load(&loaded, &huge));
  test::VectorBuffer deep;  // arrays nested 5,000 deep whose data ends before the innermost value
  for (int i = 0; i < 5000; ++i) {
    deep.WriteS32(kValueArray);
    deep.WriteS32(1);
    deep.WriteS32(1);
  }
  // The failure comes at the innermost level, with 5,000 unfinished arrays around it that all have
  // to be given up.
  EXPECT_FALSE(ScriptValue_Load(&loaded, &deep));
}

TEST_F(ValueTest, FreeingTheArgumentSlotsLeavesThemUndefined) {
  ScriptValue s = String("argument");
  // The slot takes its own reference, so after s is freed the argument slot is the text's last
  // holder and clearing the slots has to release it.
  ScriptValue_Copy(&g_Arguments[3], &s);
  ScriptValue_Free(&s);
  Code_Main_FreeArguments();
  for (int32_t i = 0; i < kArgumentSlots; ++i) EXPECT_EQ(g_Arguments[i].kind, kValueUndefined);
}

// An index past the end of an array is reported through the return value and g_ArrayError, but
// indexing a value of another kind ends the process, even with index 0.
TEST_F(ValueTest, IndexingWhatIsNotAnArrayIsFatal) {
  std::string output = test::FatalMessage([] {
    ScriptValue r = Real(1);
    ScriptValue out;
    ScriptValue_ArrayGet(&out, &r, 0);
  });
  EXPECT_NE(output.find("trying to index variable that is not an array"), std::string::npos) << output;
}
