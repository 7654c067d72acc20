// Native library functions defined, called and freed through the external_* built-ins: values in both
// directions, every fixed shape, the messages of a refused definition, names that would load a library
// from elsewhere than the game's folder, arguments of the wrong kind, "-ext", and the engine functions a
// library receives.
#include <filesystem>

#include "ExtensionFixture.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"

namespace extension {
namespace {

// Calls the external_* built-ins against a native test library and checks three things: the
// returned value, the log the library's own functions write, and the text the engine prints. Most
// tests define a function, keep the index that comes back and pass it first to external_call. The
// log shows whether native code really ran, which a result of 0 alone cannot, since refused, freed
// and disabled calls give 0 too. Callbacks builds on the same set-up for functions that need the
// engine's own functions handed to the library first.
class Dll : public ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    Function_External_Init();
  }

  // Builds the argument list of the general form: library, function, 0, result kind, argument
  // count, then one kind per argument. Kind 0 is a number and 1 a text, so Define("echo", {1}, 1)
  // passes {"libtestext.so", "echo", 0, 1, 1, 1}. The count is taken from the list, so tests of a
  // wrong count must call external_define themselves.
  static Value Define(const char* name, std::vector<Value> kinds, int resultKind) {
    std::vector<Value> args = {"libtestext.so", name, 0, resultKind, static_cast<int>(kinds.size())};
    for (const Value& k : kinds) args.push_back(k);
    return Call("external_define", args);
  }

  // The search resumes one character after each match, so overlapping matches count as well. The
  // piece must not be empty.
  static size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }
};

TEST_F(Dll, RealsAndTextsGoBothWays) {
  Value add = Define("add", {0, 0}, 0);
  ASSERT_GE(add.Real(), 0) << output.text;
  Value sum = Call("external_call", {add, 2.5, 4});
  EXPECT_TRUE(sum.IsReal());
  EXPECT_EQ(sum.Real(), 6.5);

  Value echo = Define("echo", {1}, 1);
  Value echoed = Call("external_call", {echo, "hi there"});
  ASSERT_TRUE(echoed.IsString()) << echoed.Describe();
  EXPECT_EQ(echoed.Text(), "<hi there>");

  // A null text result is a string without text, not undefined.
  Value nothing = Define("nothing", {}, 1);
  Value none = Call("external_call", {nothing});
  EXPECT_TRUE(none.IsString());
  EXPECT_EQ(none.v.text, nullptr);

  // The numbered forms take the argument kinds before the result kind, and no count: here a
  // number, a text, and a number as the result.
  Value mixed = Call("external_define2", {"libtestext.so", "mixed", 0, 1, 0});
  EXPECT_EQ(Call("external_call2", {mixed, 3, "abcd"}).Real(), 304);

  // Each native function logs its name when it runs, so the log proves both that all four were
  // reached and in which order.
  EXPECT_EQ(TakeLog(), "add\necho\nnothing\nmixed\n");
  // Four definitions from one library load it once.
  EXPECT_EQ(Count(output.text, "currDir is set to " + work + "\n"), 1u) << output.text;
}

TEST_F(Dll, EveryFixedShapeDefinesAndCalls) {
  // Indexed by the number of arguments: digits3 called with 1, 2, 3 must give 123, so a lost or
  // swapped argument changes the result.
  const double expected[] = {0, 1, 12, 123, 1234, 12345, 123456, 1234567, 12345678};
  for (int n = 0; n <= 8; ++n) {
    std::string name = "digits" + std::to_string(n);
    std::vector<Value> define = {"libtestext.so", name.c_str()};
    // Only the forms for up to four arguments list their kinds. external_define2 gets library,
    // name, 0, 0, 0, while external_define8 gets just library, name and the result kind.
    if (n <= 4)
      for (int i = 0; i < n; ++i) define.push_back(0);
    define.push_back(0);  // the result kind
    Value index = Call(("external_define" + std::to_string(n)).c_str(), define);
    ASSERT_GE(index.Real(), 0) << name << output.text;

    std::vector<Value> call = {index};
    for (int i = 1; i <= n; ++i) call.push_back(i);
    EXPECT_EQ(Call(("external_call" + std::to_string(n)).c_str(), call).Real(), expected[n]) << name;
    // The general call must accept an index made by a numbered definition, with the same argument
    // list.
    EXPECT_EQ(Call("external_call", call).Real(), expected[n]) << name;
  }
}

// Sixteen is the largest count a definition accepts. Each value is weighted by its position, so
// order matters: swapping the first two arguments would give 1*2 + 2*1 = 4 in place of 5, and 1495
// in all.
TEST_F(Dll, SixteenRealsArriveInOrder) {
  Value sum16 = Define("sum16", std::vector<Value>(16, 0), 0);
  ASSERT_GE(sum16.Real(), 0);
  std::vector<Value> call = {sum16};
  for (int i = 1; i <= 16; ++i) call.push_back(i);
  // 1*1 + 2*2 + ... + 16*16.
  EXPECT_EQ(Call("external_call", call).Real(), 1496);
}

TEST_F(Dll, RefusedDefinitionsSayWhy) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    const char* message;  // null: defined without a message
    double result;        // -2: any index
  };
  // Five leading values and 17 kinds make the 22 arguments the first case names. The list is
  // consistent with its own count, so only the limit of 16 can refuse it.
  std::vector<Value> seventeen = {"libtestext.so", "sum16", 0, 0, 17};
  for (int i = 0; i < 17; ++i) seventeen.push_back(0);
  // A refusal over the count or kinds of arguments gives 0, while a library or function that
  // cannot be found gives -1. The length must be five plus the count: a count of 2 needs 7 values,
  // so 8 are refused.
  const Case cases[] = {
      {"argnumb 17 with 22 arguments", seventeen, "DLL functions can have at most 16 arguments", 0},
      {"argnumb 5 with a text",
       {"libtestext.so", "digits5", 0, 0, 5, 0, 0, 1, 0, 0},
       "DLL functions with more than 4 arguments cannot have string arguments",
       0},
      {"argnumb 5, kind 0.4 is real", {"libtestext.so", "digits5", 0, 0, 5, 0, 0, 0.4, 0, 0}, nullptr, -2},
      {"argnumb 2 with 8 arguments",
       {"libtestext.so", "add", 0, 0, 2, 0, 0, 0},
       "Wrong number of arguments to external_define()",
       0},
      {"no argnumb", {"libtestext.so", "add", 0, 0}, "Wrong number of arguments to external_define()", 0},
      {"missing library", {"absent.so", "add", 0, 0, 2, 0, 0}, "Error defining an external function.", -1},
      {"missing export", {"libtestext.so", "no_such", 0, 0, 0}, "Error defining an external function.", -1},
      {"a name that is no text", {1, "add", 0, 0, 2, 0, 0}, "Error defining an external function.", -1},
  };
  for (const Case& c : cases) {
    // Without this, an error report from an earlier case would still be found here and fail the
    // cases that expect none.
    output.text.clear();
    Value result = Call("external_define", c.args);
    if (c.result == -2)
      EXPECT_GE(result.Real(), 0) << c.what;
    else
      EXPECT_EQ(result.Real(), c.result) << c.what;
    // The run-time error report holds the message on a line of its own.
    if (c.message != nullptr)
      EXPECT_NE(output.text.find(std::string("\n") + c.message + "\n"), std::string::npos)
          << c.what << ": " << output.text;
    else
      EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos) << c.what << ": " << output.text;
  }
}

TEST_F(Dll, FreeingByTheExactPathStopsCallsUntilDefinedAgain) {
  Value add = Define("add", {0, 0}, 0);
  Value echo = Define("echo", {1}, 1);
  Call("external_free", {"LIBTESTEXT.so"});  // another name on this system: nothing freed
  EXPECT_EQ(Call("external_call", {add, 1, 2}).Real(), 3);

  Call("external_free", {"libtestext.so"});
  EXPECT_EQ(Call("external_call", {add, 1, 2}).Real(), 0);
  // A freed function whose result kind is text still gives the number 0, not a string.
  Value gone = Call("external_call", {echo, "x"});
  EXPECT_TRUE(gone.IsReal());
  EXPECT_EQ(gone.Real(), 0);
  // The single line comes from the call made before the library was freed; the two calls after it
  // reached no native code.
  EXPECT_EQ(TakeLog(), "add\n");

  output.text.clear();
  Value again = Define("add", {0, 0}, 0);
  // A new definition gets a higher index and does not take over the freed one, so an index a game
  // kept from before cannot start working again.
  EXPECT_GT(again.Real(), add.Real());
  EXPECT_NE(output.text.find("currDir is set to"), std::string::npos) << "loaded again";
  EXPECT_EQ(Call("external_call", {again, 1, 2}).Real(), 3);
  EXPECT_EQ(Call("external_call", {add, 1, 2}).Real(), 0) << "the old definition stays freed";
}

// A library is loaded only from the game's folder: a copy anywhere else, the save area included, is never
// loaded, whatever the name. A ".dll" name finds the library of this system beside it.
TEST_F(Dll, OnlyTheGamesFolderLoads) {
  // Real, loadable libraries are put outside the game's folder, so a refusal there is due to the
  // place and not to a missing or broken file.
  PlaceLibrary(outside + "/x.so");
  PlaceLibrary(root + "/up.so");
  PlaceLibrary(save + "/planted.so");
  PlaceLibrary(game + "/plain.so");
  test::WriteFile(game + "/windows.dll", "MZ\x90");
  struct Case {
    std::string name;
    bool loads;
  };
  // An absolute path or one with ".." is accepted as long as it ends up inside the game's folder.
  // Letter case counts, so TESTEXT.dll does not find libtestext.so, and windows.dll has no library
  // of this system beside it. Backslashes separate folders just as slashes do.
  const Case cases[] = {
      {outside + "/x.so", false}, {"../up.so", false},        {"planted.so", false},
      {"testext.dll", true},      {"plain.dll", true},        {"TESTEXT.dll", false},
      {"windows.dll", false},     {game + "/plain.so", true}, {"sub/../libtestext.so", true},
      {"..\\up.so", false},
  };
  for (const Case& c : cases) {
    Value index = Call("external_define", {c.name.c_str(), "add", 0, 0, 2, 0, 0});
    if (!c.loads) {
      EXPECT_EQ(index.Real(), -1) << c.name;
      continue;
    }
    ASSERT_GE(index.Real(), 0) << c.name;
    EXPECT_EQ(Call("external_call", {index, 20, 22}).Real(), 42) << c.name;
  }
  // One line for each of the four cases that load, so no refused name ran any code.
  EXPECT_EQ(Count(TakeLog(), "add\n"), 4u);
  EXPECT_EQ(DLL_ResolvePath("testext.dll"), game + "/libtestext.so");
  EXPECT_EQ(DLL_ResolvePath("plain.dll"), game + "/plain.so");
  EXPECT_EQ(DLL_ResolvePath("../up.so"), "");
}

// A bare name the game's folder does not hold is the system's library, found by the system's own search; a
// name with a folder stays inside the game's folder.
TEST_F(Dll, ABareNameTheGamesFolderLacksIsTheSystemsLibrary) {
  // The cosine of 0 is exactly 1, which shows that the system's library was really called.
  Value cosine = Call("external_define", {"libm.so.6", "cos", 0, 0, 1, 0});
  ASSERT_GE(cosine.Real(), 0);
  EXPECT_EQ(Call("external_call", {cosine, 0}).Real(), 1);
  EXPECT_EQ(DLL_ResolvePath("libm.so.6"), "libm.so.6");
  EXPECT_EQ(Call("external_define", {"sub/libm.so.6", "cos", 0, 0, 1, 0}).Real(), -1);
  EXPECT_EQ(Call("external_define", {"sub\\libm.so.6", "cos", 0, 0, 1, 0}).Real(), -1);
}

// Numbers and texts are not converted into each other: one wrong argument stops the whole call,
// which gives 0. The message counts arguments from 1, leaving out the index in front.
TEST_F(Dll, AnArgumentOfAnotherKindIsRefused) {
  Value add = Define("add", {0, 0}, 0);
  Value echo = Define("echo", {1}, 1);
  struct Case {
    std::vector<Value> args;
    const char* line;
  };
  const Case cases[] = {
      {{add, "2", 3}, "External function add: argument 1 is not a number; the function was not called\n"},
      {{add, 2, Value::Undefined()},
       "External function add: argument 2 is not a number; the function was not called\n"},
      {{echo, 5}, "External function echo: argument 1 is not a string; the function was not called\n"},
  };
  for (const Case& c : cases) {
    // The comparison below is with the whole text, so lines left by the previous case would break
    // it.
    diagnostics.text.clear();
    Value result = Call("external_call", c.args);
    EXPECT_TRUE(result.IsReal());
    EXPECT_EQ(result.Real(), 0);
    EXPECT_EQ(diagnostics.text, c.line);
  }
  EXPECT_EQ(TakeLog(), "");
}

// Covers no index at all, too many and too few arguments, more than sixteen, and indices that were
// never given out. Unlike an argument of the wrong kind, these give 0 without any diagnostic.
TEST_F(Dll, CallsThatFitNoDefinitionCallNothing) {
  Value add = Define("add", {0, 0}, 0);
  std::vector<Value> seventeen = {add};
  for (int i = 0; i < 17; ++i) seventeen.push_back(1);
  const std::vector<std::vector<Value>> calls = {
      {}, {add, 1, 2, 3}, {add, 1}, seventeen, {99, 1, 2}, {-1, 1, 2},
  };
  for (const std::vector<Value>& args : calls) EXPECT_EQ(Call("external_call", args).Real(), 0);
  EXPECT_EQ(Call("external_call1", {add, 1}).Real(), 0);
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(diagnostics.text, "");
}

TEST_F(Dll, DisabledCallsRunNoLibraryCode) {
  DLL_SetCallsDisabled(true);
  // The switch outlives the test, and a failed ASSERT returns early; the destructor turns calls
  // back on either way, so later tests are not affected.
  struct CallsEnabledAfter {
    ~CallsEnabledAfter() { DLL_SetCallsDisabled(false); }
  } enabledAfter;
  Value add = Define("add", {0, 0}, 0);
  ASSERT_GE(add.Real(), 0);
  EXPECT_EQ(Call("external_call", {add, 1, 2}).Real(), 0);
  // Defining this function normally runs it at once, as the set-up of Callbacks relies on. With
  // calls disabled the definition still gets an index, but the log stays empty.
  Value registered = Define("Test_RegisterCallbacks_v1", {0, 0, 0, 0}, 0);
  ASSERT_GE(registered.Real(), 0);
  EXPECT_EQ(TakeLog(), "");
}

TEST_F(Dll, SteamModeAndChildGamesHaveNoExternalBuiltIns) {
  test::FreeScriptEngine();
  // The option has to be set before Function_Misc_Init, whose registration of built-ins is what
  // the lookups below examine.
  g_RunOptions.steam = true;
  Function_Misc_Init();
  int32_t index;
  for (const char* name : {"external_define", "external_call8", "external_free"})
    EXPECT_FALSE(Code_Function_Find(name, &index)) << name;
  // Shows that the built-ins were registered again, so the failed lookups above do not merely come
  // from an empty table.
  EXPECT_TRUE(Code_Function_Find("show_debug_message", &index));
}

// Hands the engine's functions to the library before each test. The definition alone makes the
// library log "register", with no external_call. A failed ASSERT here keeps the test body from
// running.
class Callbacks : public Dll {
 protected:
  void SetUp() override {
    Dll::SetUp();
    // Any name containing it: text before and after.
    ASSERT_GE(Define("Test_RegisterCallbacks_v1", {0, 0, 0, 0}, 0).Real(), 0);
    ASSERT_EQ(TakeLog(), "register\n");
  }
};

TEST_F(Callbacks, AMapPostedByTheLibraryIsQueuedWithItsKeys) {
  Value post = Define("post_map", {0}, 0);
  Value map = Call("external_call", {post, 5});
  ASSERT_GE(map.Real(), 0);
  CDS_Map* posted = DsMap_Get(static_cast<int32_t>(map.Real()));
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->Size(), 4);
  ASSERT_NE(g_AsyncRequests, nullptr);
  // The queued request carries the map's index, not its contents, so the index must match the one
  // the library returned.
  auto* data = static_cast<AsyncPostedData*>(g_AsyncRequests->userData);
  EXPECT_EQ(data->mapId, static_cast<int32_t>(map.Real()));
  // The same number under which the game in EndToEnd_test.cpp registers its kAsync handler.
  EXPECT_EQ(data->eventType, 70);
}

// Both tries make three engine calls that must each be refused with a line of their own, and
// neither may leave a request in the queue.
TEST_F(Callbacks, CallsFromAnotherThreadOrForAMissingMapAreRefused) {
  Value fromThread = Define("post_from_thread", {}, 0);
  EXPECT_EQ(Call("external_call", {fromThread}).Real(), -10);  // no map made (-1), nothing added (0)
  EXPECT_EQ(Count(diagnostics.text, "from another thread than the game's: refused\n"), 3u) << diagnostics.text;

  diagnostics.text.clear();
  Value missing = Define("use_missing_map", {0}, 0);
  EXPECT_EQ(Call("external_call", {missing, 9999}).Real(), 0);
  EXPECT_EQ(Count(diagnostics.text, "with map 9999, which does not exist: refused\n"), 3u) << diagnostics.text;
  EXPECT_EQ(g_AsyncRequests, nullptr);
}

}  // namespace
}  // namespace extension
