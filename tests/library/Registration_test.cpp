// The registrars put every built-in into the table under its exact name, in order, with its argument count,
// and every handler copes with fewer arguments than it names.
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "LibraryFixture.h"

namespace library {
namespace {

// Checks the built-in table that each registrar fills against tables written out here by hand,
// then runs handlers with no arguments at all. A registrar test calls one init function, works out
// where its run should start, and passes the matching table to ExpectRun, which compares it with
// the shared global table entry by entry. The Math and File tests also pin the total count, while
// the Game and Misc tests look at a run inside a longer table. Because that table and its count
// are global, the registrar tests rely on starting empty and free it at the end.
struct Registered {
  const char* name;
  // Holds -1 where a built-in has no fixed count, as for choose, min, max, mean and median; the
  // comparison is exact, so min (-1) and min3 (3) cannot be mixed up.
  int32_t argumentCount;
};

// Only a slice of what Function_Game_Init registers, so its start is looked up by name and not
// assumed to be 0.
const Registered kGame[] = {
    {"point_in_rectangle", 6}, {"point_in_triangle", 8},      {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};

// The order of the rows is part of the test, and so is the case of each letter: array_length_2d
// ends in a small d, array_get_2D in a capital one.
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

// Near twins differ in their counts. The older text calls that work on an open file take one
// argument fewer than their file_text_ counterparts (file_write_string 1, file_text_write_string
// 2), and the registry _ext forms take one more than the plain ones.
const Registered kFile[] = {
    // text, the older text file, binary files and the search
    {"file_text_open_read", 1}, {"file_text_open_from_string", 1}, {"file_text_open_write", 1},
    {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
    {"file_text_read_string", 1}, {"file_text_read_real", 1}, {"file_text_readln", 1},
    {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_open_read", 1},
    {"file_open_write", 1}, {"file_open_append", 1}, {"file_close", 0}, {"file_eof", 0}, {"file_read_string", 0},
    {"file_read_real", 0}, {"file_readln", 0}, {"file_write_string", 1}, {"file_write_real", 1},
    {"file_writeln", 0}, {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1},
    {"file_bin_position", 1}, {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1},
    {"file_bin_write_byte", 2}, {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0},
    // the file system, file names, programs and the registry
    {"file_exists", 1}, {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
    {"directory_create", 1}, {"directory_destroy", 1}, {"file_attributes", 2}, {"filename_name", 1},
    {"filename_path", 1}, {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1},
    {"filename_change_ext", 2}, {"execute_program", 3}, {"execute_shell", 2}, {"environment_get_variable", 1},
    {"registry_write_string", 2}, {"registry_write_real", 2}, {"registry_read_string", 1},
    {"registry_read_real", 1}, {"registry_exists", 1}, {"registry_write_string_ext", 3},
    {"registry_write_real_ext", 3}, {"registry_read_string_ext", 2}, {"registry_read_real_ext", 2},
    {"registry_exists_ext", 2}, {"registry_set_root", 1},
    // ini files
    {"ini_open", 1}, {"ini_open_from_string", 1}, {"ini_close", 0}, {"ini_read_string", 3}, {"ini_read_real", 3},
    {"ini_write_string", 3}, {"ini_write_real", 3}, {"ini_key_exists", 2}, {"ini_section_exists", 1},
    {"ini_key_delete", 2}, {"ini_section_delete", 1},
    // HTTP
    {"http_get", 1}, {"http_post_string", 2}, {"http_get_file", 2}, {"http_request", 4},
    // JSON, unzip and the parameters
    {"json_decode", 1}, {"json_encode", 1}, {"zip_unzip", 2}, {"parameter_count", 0}, {"parameter_string", 1},
};

// Has 49 rows, a number that MiscEndsWithTheDates repeats as a literal: a row added or removed
// here means changing it there too.
const Registered kDate[] = {
    {"date_current_datetime", 0}, {"date_current_date", 0}, {"date_current_time", 0},
    {"date_create_datetime", 6}, {"date_create_date", 3}, {"date_create_time", 3}, {"date_valid_datetime", 6},
    {"date_valid_date", 3}, {"date_valid_time", 3}, {"date_inc_year", 2}, {"date_inc_month", 2},
    {"date_inc_week", 2}, {"date_inc_day", 2}, {"date_inc_hour", 2}, {"date_inc_minute", 2},
    {"date_inc_second", 2}, {"date_get_year", 1}, {"date_get_month", 1}, {"date_get_week", 1},
    {"date_get_day", 1}, {"date_get_hour", 1}, {"date_get_minute", 1}, {"date_get_second", 1},
    {"date_get_weekday", 1}, {"date_get_day_of_year", 1}, {"date_get_hour_of_year", 1},
    {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1}, {"date_days_in_month", 1},
    {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1}, {"date_date_of", 1},
    {"date_time_of", 1}, {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2},
    {"date_day_span", 2}, {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2},
    {"date_compare_datetime", 2}, {"date_compare_date", 2}, {"date_compare_time", 2},
    {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1}, {"date_set_timezone", 1},
    {"date_get_timezone", 0},
};

// The table's entries registered one after the other from first on, each once.
void ExpectRun(const Registered* table, size_t count, int32_t first) {
  // Must come before the casts below, which would turn a start of -1, left by a failed lookup,
  // into a huge index. A failed ASSERT leaves only this function, so the calling test still goes
  // on to its clean-up.
  ASSERT_GE(first, 0);
  // Keeps the loop within the registered entries. It is an upper bound only: entries after the run
  // go unnoticed here, which is why callers check the count or the neighbour themselves.
  ASSERT_LE(static_cast<size_t>(first) + count, static_cast<size_t>(g_BuiltInFunctionCount));
  for (size_t i = 0; i < count; ++i) {
    const BuiltInFunction& f = g_BuiltInFunctions[static_cast<size_t>(first) + i];
    // Compares the characters, not the pointers. The checks in the loop do not stop it, so one
    // built-in inserted early shows up as a mismatch at each later row it has shifted.
    EXPECT_STREQ(f.name, table[i].name) << "entry " << first + static_cast<int32_t>(i);
    EXPECT_EQ(f.argumentCount, table[i].argumentCount) << table[i].name;
    int32_t index = -1;
    EXPECT_TRUE(Code_Function_Find(table[i].name, &index));
    // Looking the name up must lead back to this very position. A name has one lookup result, so
    // if two entries of the run shared a name, at least one of them would fail here.
    EXPECT_EQ(index, first + static_cast<int32_t>(i)) << table[i].name << " registered twice";
  }
}

TEST(Registrars, MathRegistersItsBuiltInsInOrder) {
  Function_Math_Init();
  EXPECT_EQ(std::size(kMath), 103u);
  // An exact count, since ExpectRun would accept extra built-ins after the last row. It stops the
  // test because the positions mean little once the totals differ.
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
  // Closes the run from behind: with six shape tests starting at index n, game_end must sit at n +
  // 6, so nothing can slip in between unnoticed.
  EXPECT_EQ(end, first + static_cast<int32_t>(std::size(kGame)));
  Code_Function_Free();
}

TEST(Registrars, FileRegistersItsBuiltInsInOrder) {
  Function_File_Init();
  EXPECT_EQ(std::size(kFile), 83u);
  ASSERT_EQ(g_BuiltInFunctionCount, 83);
  ExpectRun(kFile, std::size(kFile), 0);
  Function_File_Quit();
  Code_Function_Free();
}

TEST(Registrars, MiscEndsWithTheDates) {
  Function_Misc_Init();
  // Keeps the start computed below from going negative.
  ASSERT_GE(g_BuiltInFunctionCount, 49);
  // Counting back from the end makes the run finish exactly at the last entry, however many other
  // built-ins come before the dates.
  ExpectRun(kDate, std::size(kDate), g_BuiltInFunctionCount - 49);
  Code_Function_Free();
}

class MissingArguments : public Library {};

// The machine does not hold a call to its registered count: no handler may read an argument it was not
// given (the sanitizers catch a read through the null argument pointer).
TEST_F(MissingArguments, EveryHandlerRunsWithoutArguments) {
  Function_File_Init();
  Function_Date_Init();
  // The handlers run below can include math_set_epsilon, and the epsilon is a global; without
  // saving and restoring it, a changed value would carry over into later tests of the same
  // process.
  double savedEpsilon = g_MathEpsilon;
  // Their checks or conversions are fatal, tested on their own.
  test::CallBuiltInsWithoutArguments(0, [](const std::string& name) {
    // Names answered with true are left out. The prefix covers both date_create_date and
    // date_create_datetime, but not date_create_time, which still runs.
    return name == "angle_difference" || name == "ini_open" || name.starts_with("date_create_date");
  });
  g_MathEpsilon = savedEpsilon;
  Function_File_Quit();
}

}  // namespace
}  // namespace library
