// The registrars put every built-in into the table under its exact name, in order, with its argument count,
// and every handler copes with fewer arguments than it names.
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Math.h"
#include "LibraryFixture.h"

namespace library {
namespace {

struct Registered {
  const char* name;
  int32_t argumentCount;
};

const Registered kGame[] = {
    {"point_in_rectangle", 6}, {"point_in_triangle", 8},      {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};

const Registered kMath[] = {
    // geometry
    {"point_distance", 4}, {"point_distance_3d", 6}, {"point_direction", 4}, {"lengthdir_x", 2},
    {"lengthdir_y", 2}, {"dot_product", 4}, {"dot_product_3d", 6}, {"dot_product_normalised", 4},
    {"dot_product_3d_normalised", 6}, {"angle_difference", 2},
    // math and random
    {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
    {"random_get_seed", 0}, {"randomize", 0}, {"choose", -1}, {"abs", 1}, {"round", 1}, {"floor", 1},
    {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1},
    {"log10", 1}, {"logn", 2}, {"power", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"sin", 1}, {"cos", 1},
    {"tan", 1}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"arcsin", 1}, {"arccos", 1}, {"darcsin", 1},
    {"darccos", 1}, {"arctan", 1}, {"darctan", 1}, {"arctan2", 2}, {"darctan2", 2}, {"min", -1},
    {"max", -1}, {"min3", 3}, {"max3", 3}, {"mean", -1}, {"median", -1}, {"clamp", 3}, {"lerp", 3},
    {"math_set_epsilon", 1},
    // strings
    {"real", 1}, {"string", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1},
    {"string_length", 1}, {"string_byte_length", 1}, {"string_pos", 2}, {"string_copy", 3},
    {"string_char_at", 2}, {"string_ord_at", 2}, {"string_byte_at", 2}, {"string_set_byte_at", 3},
    {"string_delete", 3}, {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1},
    {"string_repeat", 2}, {"string_letters", 1}, {"string_digits", 1}, {"string_lettersdigits", 1},
    {"string_replace", 3}, {"string_replace_all", 3}, {"string_count", 2},
    // type tests and arrays
    {"is_real", 1}, {"is_string", 1}, {"is_array", 1}, {"is_int64", 1}, {"is_int32", 1},
    {"is_undefined", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1}, {"is_matrix", 1},
    {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1}, {"array_get", 2},
    {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3}, {"array_get_2D", 3}, {"array_set_2D", 4},
    {"array_set_2D_pre", 4}, {"array_set_2D_post", 4},
};

// The table's entries registered one after the other from first on, each once.
void ExpectRun(const Registered* table, size_t count, int32_t first) {
  ASSERT_GE(first, 0);
  ASSERT_LE(static_cast<size_t>(first) + count, static_cast<size_t>(g_BuiltInFunctionCount));
  for (size_t i = 0; i < count; ++i) {
    const BuiltInFunction& f = g_BuiltInFunctions[static_cast<size_t>(first) + i];
    EXPECT_STREQ(f.name, table[i].name) << "entry " << first + static_cast<int32_t>(i);
    EXPECT_EQ(f.argumentCount, table[i].argumentCount) << table[i].name;
    int32_t index = -1;
    EXPECT_TRUE(Code_Function_Find(table[i].name, &index));
    EXPECT_EQ(index, first + static_cast<int32_t>(i)) << table[i].name << " registered twice";
  }
}

TEST(Registrars, MathRegistersItsBuiltInsInOrder) {
  Function_Math_Init();
  EXPECT_EQ(std::size(kMath), 103u);
  ASSERT_EQ(g_BuiltInFunctionCount, 103);
  ExpectRun(kMath, std::size(kMath), 0);
  Code_Function_Free();
}

// The registrar holds the instance built-ins before them and the game-flow ones after them.
TEST(Registrars, GameRegistersTheShapeTestsInOrder) {
  Function_Game_Init();
  int32_t first = -1;
  Code_Function_Find("point_in_rectangle", &first);
  ExpectRun(kGame, std::size(kGame), first);
  int32_t end = -1;
  Code_Function_Find("game_end", &end);
  EXPECT_EQ(end, first + static_cast<int32_t>(std::size(kGame)));
  Code_Function_Free();
}

class MissingArguments : public Library {};

// The machine does not hold a call to its registered count: no handler may read an argument it was not
// given (the sanitizers catch a read through the null argument pointer).
TEST_F(MissingArguments, EveryHandlerRunsWithoutArguments) {
  double savedEpsilon = g_MathEpsilon;
  for (int32_t i = 0; i < g_BuiltInFunctionCount; ++i) {
    const BuiltInFunction& f = g_BuiltInFunctions[i];
    if (std::string(f.name) == "angle_difference") continue;  // its count check is fatal, tested on its own
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    g_CurrentFunction = &g_BuiltInFunctions[i];
    f.handler(&result, nullptr, nullptr, 0, nullptr);
    g_CurrentFunction = nullptr;
    ScriptValue_Free(&result);
  }
  g_MathEpsilon = savedEpsilon;
}

}  // namespace
}  // namespace library
