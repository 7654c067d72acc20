// The type-test and array built-ins through the built-in table: whole-kind-word tests, lengths, reads and
// writes into the shared array, the 2-D index spill, and indexes beyond what an index can name.
#include "LibraryFixture.h"

namespace library {
namespace {

class ArrayBuiltIns : public Library {
 protected:
  // The element [row, column] of an array value, read directly.
  static Val At(const Val& array, int32_t row, int32_t column) {
    Val element;
    ScriptValue_Free(&element.v);
    ScriptValue_ArrayGet(&element.v, &array.v, row * kArrayRowSize + column);
    return element;
  }
  static int32_t RowLength(const Val& array, int32_t row) { return array.v.arr->rows[row].length; }
};

TEST_F(ArrayBuiltIns, TypeTestsCompareTheWholeKindWord) {
  int dummy = 0;
  const Val values[] = {Val(1.5), Val("a"), Val::Array({{1}}), Val::Int64(3), Val::Int32(4), Val::Undefined(),
                        Val::Pointer(&dummy), Val::KindWord(kValueReal | kValueFlagMap, 2)};
  const char* const tests[] = {"is_real", "is_string", "is_array", "is_int64", "is_int32", "is_undefined", "is_ptr"};
  // values[i] answers 1 to tests[i] only; the flagged real answers none.
  for (size_t v = 0; v < std::size(values); ++v) {
    for (size_t t = 0; t < std::size(tests); ++t) {
      EXPECT_TRUE(SameValue(Call(tests[t], {values[v]}), v == t ? 1 : 0)) << tests[t] << " of " << values[v].Describe();
    }
    for (const char* never : {"is_vec3", "is_vec4", "is_matrix"})
      EXPECT_TRUE(SameValue(Call(never, {values[v]}), 0)) << never << " of " << values[v].Describe();
  }
}

TEST_F(ArrayBuiltIns, LengthsAndHeight) {
  Val a = Val::Array({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7, 8}});
  Expect({
      {"array_length_1d", {a}, 5},  // row 0 only
      {"array_length_1d", {7}, 0},
      {"array_length_1d", {"abc"}, 0},
      {"array_length_2d", {a, 1}, 8},
      {"array_length_2d", {a, 1.9}, 8},  // truncated
      {"array_length_2d", {a, -1}, 0},
      {"array_length_2d", {a, 2}, 0},
      {"array_length_2d", {a, "1"}, 0},
      {"array_length_2d", {a}, 0},
      {"array_height_2d", {a}, 2},
      {"array_height_2d", {a, 0}, 0},  // exactly one argument
      {"array_height_2d", {3}, 0},
  });
}

TEST_F(ArrayBuiltIns, GetAndSetGoIntoTheSharedArray) {
  Val a = Val::Array({{10, 20, 30}});
  Val b = a;  // another variable holding the same array
  Expect({
      {"array_get", {a, 1}, 20},
      {"array_get", {a, 1.9}, 20},  // truncated
      {"array_get", {a, 3}, 0},
      {"array_get", {a, -1}, 0},
      {"array_get", {a, -2147483648.0}, 0},  // not the whole array
      {"array_get", {a}, 0},
      {"array_set", {b, 0, 7}, 0},
  });
  EXPECT_TRUE(SameValue(At(a, 0, 0), 7));

  Call("array_set", {a, 10, "x"});
  ASSERT_EQ(RowLength(a, 0), 11);
  EXPECT_TRUE(SameValue(At(a, 0, 5), 0));  // the new elements read as 0
  EXPECT_TRUE(SameValue(At(a, 0, 10), "x"));
  Call("array_set", {a, -1, 5});  // a negative index writes nothing
  EXPECT_EQ(RowLength(a, 0), 11);

  Expect({
      {"array_set_pre", {a, 1, 99}, 99},
      {"array_set_post", {a, 1, 98}, 99},
      {"array_set_post", {a, 20, 1}, 0},  // a new element
      {"array_set_post", {a, 1}, 0},      // exactly three arguments
  });
  EXPECT_TRUE(SameValue(At(a, 0, 1), 98));
  EXPECT_TRUE(SameValue(At(a, 0, 20), 1));
  EXPECT_TRUE(SameValue(Call("array_set", {7, 0, 1}), 0));  // not an array: nothing happens
}

TEST_F(ArrayBuiltIns, TwoDimensionalIndexesSpillIntoLaterRows) {
  Val a = Val::Array({{1, 2}, {3, 4}});
  Expect({
      {"array_get_2D", {a, 1, 1}, 4},
      {"array_get_2D", {a, 0, 32000}, 3},  // runs on into row 1
      {"array_get_2D", {a, 1, -31999}, 2},
      {"array_get_2D", {a, 5, 0}, 0},
      {"array_get_2D", {a, 100000, 0}, 0},  // beyond any index: no wrap-around
      {"array_get_2D", {a, 1}, 0},
      {"array_set_2D", {a, 2, 3, 9}, 0},
      {"array_set_2D_pre", {a, 0, 0, 8}, 8},
      {"array_set_2D_post", {a, 0, 1, 7}, 2},
  });
  EXPECT_TRUE(SameValue(At(a, 2, 3), 9));
  EXPECT_TRUE(SameValue(At(a, 0, 0), 8));
  EXPECT_TRUE(SameValue(At(a, 0, 1), 7));

  // An index beyond what can be named stores nothing, rather than a wrapped-around element.
  // (134218 * 32000 would wrap to 8704, and -70000 * 32000 to row 64217.)
  Expect({{"array_set_2D_pre", {a, 134218, 5, 6}, 6}, {"array_set_2D", {a, -70000, 5, 6}, 0}});
  EXPECT_EQ(a.v.arr->rowCount, 3);
  EXPECT_EQ(RowLength(a, 0), 2);
}

TEST_F(ArrayBuiltIns, IndexesThatAreNotNumbersAreFatal) {
  Val a = Val::Array({{1}});
  std::string output = FatalOutput([&a] { Call("array_get", {a, "0"}); });
  EXPECT_NE(output.find("array_get argument 2 incorrect type expecting a Number"), std::string::npos) << output;
}

}  // namespace
}  // namespace library
