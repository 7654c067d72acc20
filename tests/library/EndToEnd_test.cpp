// The library built-ins called from compiled code: a game file made by the test game builder, loaded in
// process as a run loads it (its function references resolved against the registered table), whose code
// units call each built-in and print the result with show_debug_message through the virtual machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Random.h"
#include "Files/Variable/Variable_Access.h"
#include "LibraryFixture.h"
#include "Platform/MemoryManager.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "support/GameFixture.h"

namespace library {
namespace {

// An argument as the instructions that push it.
std::string R(double x) {
  char text[64];
  // 17 significant digits bring a double back unchanged. The conversion turns the pushed double
  // into a variable, the form in which the calls here take their arguments.
  std::snprintf(text, sizeof text, "push.d %.17g\nconv.d.v\n", x);
  return text;
}

std::string S(const std::string& s) {
  std::string quoted;
  for (char c : s) {
    // Quotes and backslashes would end or alter the assembler's literal. Other bytes, UTF-8
    // sequences included, pass through unchanged.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "push.s \"" + quoted + "\"\nconv.s.v\n";
}

// No conversion follows, since a global is already a variable. An array pushed this way is still
// the global's own, so array_set through it changes the global.
std::string Global(const char* name) { return std::string("push.v global.") + name + "\n"; }

// One printed call: name(args), its result through show_debug_message; with precise set the result goes
// through string_format(result, 0, 17) first, so that single-precision results show every digit.
struct Line {
  const char* name;
  std::vector<std::string> args;
  // Rows whose output is checked some other way, the random and error ones, leave this empty. In
  // the string table an empty text is a real expectation: a blank line.
  const char* printed;
  bool precise = false;
};

std::string Assemble(const std::vector<Line>& lines) {
  std::string code;
  for (const Line& l : lines) {
    // These are the last two arguments of string_format and must lie beneath the result. Pushed
    // before the call's own arguments, they are still there when the result lands on top as the
    // first argument.
    if (l.precise) code += R(17) + R(0);
    for (auto a = l.args.rbegin(); a != l.args.rend(); ++a) code += *a;  // the last argument goes first
    code += "call.i " + std::string(l.name) + " " + std::to_string(l.args.size()) + "\n";
    if (l.precise) code += "call.i string_format 3\n";
    // show_debug_message leaves a result of its own; dropping it keeps the stack level for the
    // next line.
    code += "call.i show_debug_message 1\npopz.v\n";
  }
  return code;
}

std::string Expected(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& l : lines) text += std::string(l.printed) + "\n";
  return text;
}

// A test adds code units to game, calls Load once, then calls Run by unit name. Load builds the
// file and records each unit's index; Run executes a unit and returns what it sent to the output
// console.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    Variable_InitBuiltIns();
    Variable_PrepareGlobals();
  }

  void TearDown() override {
    Room_FreeAll();
    test::FreeScriptEngine();
  }

  // Builds and loads the game with one code unit per family; false when the loader refuses it.
  bool Load() {
    if (!test::LoadGameBytes(game.Build().bytes)) return false;  // the first walk registers every built-in family
    for (int32_t i = 0; i < Runner_GetCodeCount(); ++i) {
      CodeEntryView entry{};
      if (Runner_GetCodeEntry(i, &entry)) m_codes[entry.name] = i;
    }
    // Comes last, because it needs the code of a loaded game.
    return Script_Prepare();
  }

  std::string LoadError() const {
    const char* e = Runner_GetLoadError();
    return (e != nullptr ? e : "") + diagnostics.text;
  }

  // What the unit printed.
  std::string Run(const std::string& name) {
    // Emptied first, so the returned text belongs to this unit alone even when several run in one
    // test.
    output.text.clear();
    auto found = m_codes.find(name);
    if (found == m_codes.end()) {
      ADD_FAILURE() << "no code unit " << name;
      return "";
    }
    ScriptValue result;
    // Holds a valid value before the machine writes to it, and is freed once the unit has run.
    ScriptValue_InitReal(&result, 0);
    CCode* code = CCode::CCodeFromIndex(found->second, false);
    // The unit runs without a self or other instance, so test code has to keep to globals and
    // built-ins.
    Code_Execute(nullptr, nullptr, code, &result);
    delete code;
    ScriptValue_Free(&result);
    return output.text;
  }

  gamebuilder::GameBuilder game;
  StringConsole output;
  StringConsole diagnostics;

 private:
  std::map<std::string, int32_t> m_codes;
  // Declared after the consoles it points to, so it is destroyed before them.
  test::ConsolesAndOptions m_settings{&output, &diagnostics};
};

const char* const kPi = "3.141592653589793";

// Several rows show single precision: 16777217 is 2^24 + 1, which a float cannot hold, so abs
// gives 16777216. Halves round to the even number, and frac keeps the sign. The median of an even
// count is the upper of the two middle values: 1, 2, 3, 4 gives 3. Whole results print without
// decimals, the others here with two.
const std::vector<Line> kMath = {
    {"abs", {R(16777217)}, "16777216"},
    {"abs", {R(0.1)}, "0.10000000149011612", true},
    {"round", {R(2.5)}, "2"},
    {"round", {R(-2.5)}, "-2"},
    {"round", {R(3.5)}, "4"},
    {"floor", {R(-0.5)}, "-1"},
    {"frac", {R(-1.25)}, "-0.25"},
    {"sin", {R(std::strtod(kPi, nullptr))}, "0"},
    {"dcos", {R(90)}, "0"},
    {"darctan2", {R(1), R(0)}, "90"},
    {"degtorad", {R(180)}, "3.14159274101257324", true},
    {"min", {R(3), R(1), R(2)}, "1"},
    {"max", {R(3), R(1), R(2)}, "3"},
    {"mean", {R(1), R(2), R(3), R(4)}, "2.50"},
    {"median", {R(3), R(1), R(2), R(4)}, "3"},
    {"clamp", {R(5), R(0), R(3)}, "3"},
    {"lerp", {R(10), R(20), R(0.25)}, "12.50"},
    {"power", {R(2), R(10)}, "1024"},
};

// The y axis points down, so a target below lies at 270 degrees and lengthdir_y at 90 is negative.
// Swapped rectangle corners are not reordered and contain nothing. The point (5, 5) lies exactly
// on the triangle's slanted edge and counts as outside. A result of 2 means the rectangle and
// circle overlap only partly. Angle differences wrap: 10 - 350 = -340 becomes 20, and half a turn
// gives -180, not 180.
const std::vector<Line> kGeometry = {
    {"point_in_rectangle", {R(5), R(5), R(0), R(0), R(10), R(10)}, "1"},
    {"point_in_rectangle", {R(5), R(5), R(10), R(10), R(0), R(0)}, "0"},
    {"point_in_triangle", {R(5), R(5), R(0), R(0), R(10), R(0), R(0), R(10)}, "0"},
    {"rectangle_in_circle", {R(-10), R(-1), R(10), R(1), R(0), R(0), R(5)}, "2"},
    {"point_distance", {R(0), R(0), R(3), R(4)}, "5"},
    {"point_direction", {R(0), R(0), R(0), R(10)}, "270"},
    {"point_direction", {R(0), R(0), R(-1), R(0)}, "180"},
    {"lengthdir_x", {R(10), R(90)}, "0"},
    {"lengthdir_y", {R(10), R(90)}, "-10"},
    {"dot_product", {R(1), R(2), R(3), R(4)}, "11"},
    {"angle_difference", {R(10), R(350)}, "20"},
    {"angle_difference", {R(0), R(180)}, "-180"},
};

// Positions start at 1 and count characters, so the two-byte letter is one step, while the byte
// functions count it as two. A byte position past the end reads the last byte: 99 is the c of abc.
// Matches may overlap, which finds aa three times in aaaa. string_format pads to 5 + 2 = 7
// characters here. The literal split before its b keeps the compiler from reading that b as
// another hex digit of the escape.
const std::vector<Line> kStrings = {
    {"real", {S("  12.5xyz ")}, "12.50"},
    {"string", {R(2.5)}, "2.50"},
    {"string_format", {R(3.14159), R(5), R(2)}, "   3.14"},
    {"string_copy", {S("abc"), R(2), R(5)}, "bc"},
    {"string_copy", {S("abc"), R(4), R(1)}, ""},
    {"string_char_at", {S("h\xC3\xA9llo"), R(2)}, "\xC3\xA9"},
    {"string_char_at", {S("abc"), R(4)}, ""},
    {"string_byte_at", {S("abc"), R(9)}, "99"},
    {"string_length", {S("h\xC3\xA9llo")}, "5"},
    {"string_byte_length", {S("h\xC3\xA9llo")}, "6"},
    {"string_pos", {S("b"), S("\xC3\xA9")}, "0"},
    {"string_pos", {S("b"), S("\xC3\xA9" "b")}, "2"},
    {"string_count", {S("aa"), S("aaaa")}, "3"},
    {"chr", {R(0x20AC)}, "\xE2\x82\xAC"},
    {"ord", {S("\xE2\x82\xAC")}, "8364"},
    {"string_upper", {S("abc")}, "ABC"},
    {"string_delete", {S("abcdef"), R(3), R(2)}, "abef"},
    {"string_insert", {S("X"), S("abc"), R(10)}, "abcX"},
    {"string_replace_all", {S("aXbXc"), S("X"), S("Y")}, "aYbYc"},
    {"string_replace", {S("aXbXc"), S("X"), S("")}, "abXc"},
    {"string_lettersdigits", {S("a-1 b")}, "a1b"},
    {"string_repeat", {S("ab"), R(3)}, "ababab"},
};

// Run after the unit below has set global.arr[0] = 10, [1] = 20 and [1, 0] = 30.
const std::vector<Line> kArrays = {
    {"is_array", {Global("arr")}, "1"},
    {"is_real", {R(1)}, "1"},
    {"is_real", {S("1")}, "0"},
    {"is_string", {S("1")}, "1"},
    {"array_length_1d", {Global("arr")}, "2"},
    {"array_height_2d", {Global("arr")}, "2"},
    {"array_length_2d", {Global("arr"), R(1)}, "1"},
    {"array_get", {Global("arr"), R(1)}, "20"},
    {"array_get_2D", {Global("arr"), R(0), R(32000)}, "30"},  // the column runs on into row 1
    {"array_set", {Global("arr"), R(5), R(7)}, "0"},
    {"array_length_1d", {Global("arr")}, "6"},  // the write went into the variable's own array
    {"array_get", {Global("arr"), R(3)}, "0"},
    {"array_set_post", {Global("arr"), R(0), R(99)}, "10"},
    {"array_set_pre", {Global("arr"), R(2), S("x")}, "x"},
    {"array_get", {Global("arr"), R(0)}, "99"},
};

TEST_F(EndToEnd, EachFamilyPrintsItsResultsThroughTheMachine) {
  game.AddCode("math", Assemble(kMath));
  game.AddCode("geometry", Assemble(kGeometry));
  game.AddCode("strings", Assemble(kStrings));
  // Each store pushes the value, then the index. A row spans 32000 indexes, so 32000 names [1, 0].
  // The rows of kArrays then run in sequence on this one array, and later ones depend on earlier
  // writes: setting index 5 is what makes the length 6.
  game.AddCode("arrays", "push.e 10\npush.e 0\npop.v.i global.arr[]\n"
                         "push.e 20\npush.e 1\npop.v.i global.arr[]\n"
                         "push.e 30\npush.i 32000\npop.v.i global.arr[]\n" +
                             Assemble(kArrays));
  game.AddCode("random",
               "push.d 42\nconv.d.v\ncall.i random_set_seed 1\npopz.v\n" +
                   Assemble({{"irandom", {R(100)}, ""}, {"irandom_range", {R(1), R(6)}, ""},
                             {"random_get_seed", {}, "42"}}));
  ASSERT_TRUE(Load()) << LoadError();

  EXPECT_EQ(Run("math"), Expected(kMath));
  EXPECT_EQ(Run("geometry"), Expected(kGeometry));
  EXPECT_EQ(Run("strings"), Expected(kStrings));
  EXPECT_EQ(Run("arrays"), Expected(kArrays));

  // The expected numbers come straight from the generator under the same seed, drawn in the unit's
  // order; swapping the two draws would change both. The unit seeds itself again, so these draws
  // do not shift its own.
  Random_SetSeed(42);
  // The cast drops the decimals that std::to_string would print for a floating-point number.
  std::string first = std::to_string(static_cast<int64_t>(Random_IntTo(100)));
  std::string second = std::to_string(static_cast<int64_t>(Random_IntBetween(1, 6)));
  EXPECT_EQ(Run("random"), first + "\n" + second + "\n42\n");
}

// Both calls sit in one unit, so the second message also shows that the first error did not stop
// it. Start position 5 lies well past abc and is reported, whereas position 4, just past the end,
// quietly gives an empty text in kStrings.
TEST_F(EndToEnd, ErrorsOfTheBuiltInsReachTheReport) {
  game.AddCode("errors", Assemble({{"sqrt", {R(-1)}, ""}, {"string_copy", {S("abc"), R(5), R(1)}, ""}}));
  ASSERT_TRUE(Load()) << LoadError();
  std::string printed = Run("errors");
  EXPECT_NE(printed.find("Cannot apply sqrt to negative number."), std::string::npos) << printed;
  EXPECT_NE(printed.find("string_copy(abc, 5, 1): Index is out of bounds"), std::string::npos) << printed;
}

}  // namespace
}  // namespace library
