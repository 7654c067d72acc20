// Extension packages read from a game's EXTN chunk: ids, names and lookups, the package of the folder
// "KestGames" dropped, the calls by id (library, gap, missing library, native file), script functions,
// initialisation and finalisation functions, and damaged chunks refused as bad game files.
#include <cstring>

#include "ExtensionFixture.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Random.h"
#include "Files/Variable/Variable_Access.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace extension {
namespace {

using gamebuilder::ExtensionPackage;

// Tests build a game in memory, load it, prepare extensions and then scripts, and call functions
// by id, through the interpreter or from bytecode, comparing results with the library's log. Load
// does the whole sequence. Tests that need script code or constants load and prepare separately,
// because those fields are filled into g_ExtPackages between the two steps.
class Packages : public ExtensionTest {
 protected:
  void SetUp() override {
    // The base comes first: it makes the sandbox and places the library before the variable tables
    // and instance access are added.
    ExtensionTest::SetUp();
    Variable_InitBuiltIns();
    Variable_PrepareGlobals();
    Instance_InstallAccess();
  }

  // Both walks, then the preparation as a run does it: extensions before scripts.
  bool Load(gamebuilder::GameBuilder& game) {
    // The chain stops at the first failure, so scripts are not prepared when the extensions were
    // refused.
    return test::LoadGameBytes(game.Build().bytes) && Extension_Prepare() && Script_Prepare();
  }

  // A null error becomes an empty text, since a std::string cannot be made from a null pointer.
  static std::string LoadError() { return Runner_GetLoadError() != nullptr ? Runner_GetLoadError() : ""; }

  // Extension_CallFunction with real arguments; the result starts as start.
  static Value CallById(int32_t id, std::vector<double> args, bool* called = nullptr, double start = 0) {
    // Reals own no memory, so these values need no freeing. A start other than 0 lets a caller
    // tell a result written as 0 from one left alone.
    std::vector<ScriptValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) ScriptValue_InitReal(&values[i], args[i]);
    Value result(start);
    bool ok = Extension_CallFunction(id, static_cast<int32_t>(values.size()), values.data(), &result.v);
    if (called != nullptr) *called = ok;
    return result;
  }
};

TEST_F(Packages, IdsNamesAndCallsOfTheKeptPackages) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  // The ids jump from 0 to 3, which leaves 1 and 2 as holes in the function table.
  game.AddExtension(Package("first", "libtestext.so",
                            {Function("ext_add", 0, "add", {2, 2}), Function("ext_echo", 3, "echo", {1}, 1),
                             Function("shared", 4, "add", {2, 2})}));
  game.AddGap(gamebuilder::GameBuilder::Kind::Extension);
  // This package holds the highest id, 9. Once it is dropped the table ends at 8, so a call to 9
  // must fail rather than return 0 as a hole does.
  ExtensionPackage kest = Package("kest", "libtestext.so", {Function("kest_fn", 9, "add", {2, 2})});
  kest.folder = "KestGames";
  game.AddExtension(kest);
  // The name shared now stands for ids 4 and 5, and lookup must give the earlier one. Their
  // external names differ, so the log shows which was called.
  game.AddExtension(
      Package("second", "libtestext.so",
              {Function("shared", 5, "digits1", {2}), Function("ext_sum", 6, "sum16", std::vector<int32_t>(16, 2))}));
  game.AddExtension(Package("missing", "absent.so", {Function("ext_missing", 7, "add", {2, 2})}));
  game.AddExtension(Package("native", "thing.jar", {Function("ext_native", 8, "run", {2})}, "", "", 4));

  Random_SetSeed(1234);
  ASSERT_TRUE(Load(game)) << LoadError() << diagnostics.text;
  // Drawn straight after loading, so it depends only on how many numbers the load used up.
  uint32_t afterLoad = Random_Next();
  // Every package made draws one number (the gap makes none).
  Random_SetSeed(1234);
  // Five packages were added, and the dropped one counts too: first, kest, second, missing and
  // native.
  for (int i = 0; i < 5; ++i) Random_Int(999);
  EXPECT_EQ(afterLoad, Random_Next());

  struct Named {
    const char* name;
    int32_t id;
    int32_t argc;
  };
  // An unknown name gives the id -1. The -100 in those rows is not compared, because the argument
  // count is asked for only when the id is valid.
  const Named named[] = {
      {"ext_add", 0, 2},     {"ext_echo", 3, 1},   {"shared", 4, 2},      {"ext_sum", 6, 16},
      {"ext_missing", 7, 2}, {"ext_native", 8, 1}, {"kest_fn", -1, -100}, {"nothing", -1, -100},
  };
  for (const Named& n : named) {
    EXPECT_EQ(Extension_FindIdByName(n.name), n.id) << n.name;
    if (n.id >= 0) {
      EXPECT_EQ(Extension_GetArgumentCount(n.id), n.argc) << n.name;
    }
  }
  // A hole in the table reports -100 arguments, which keeps it distinct from a function that takes
  // none.
  EXPECT_EQ(Extension_GetArgumentCount(1), -100);
  EXPECT_STREQ(Extension_GetName(3), "ext_echo");
  EXPECT_EQ(Extension_GetName(1), nullptr);

  bool called = false;
  EXPECT_EQ(CallById(0, {2, 3}, &called).Real(), 5);
  EXPECT_TRUE(called);
  EXPECT_EQ(CallById(5, {7}).Real(), 7);
  std::vector<double> sixteen;
  for (int i = 1; i <= 16; ++i) sixteen.push_back(i);
  // Each argument is weighted by its position, so the values 1 to 16 give 1 + 4 + 9 + ... + 256 =
  // 1496. Two swapped arguments would lower the sum.
  EXPECT_EQ(CallById(6, sixteen).Real(), 1496);
  // A gap and a function of a missing library give 0; a native file's function leaves the result.
  for (int32_t id : {1, 2, 7}) {
    // Starting from 55 proves that the 0 was written by the call.
    Value result = CallById(id, {2, 3}, &called, 55);
    EXPECT_TRUE(called) << id;
    EXPECT_EQ(result.Real(), 0) << id;
  }
  // The 55 survives although the call reports success.
  EXPECT_EQ(CallById(8, {1}, &called, 55).Real(), 55);
  EXPECT_TRUE(called);
  // The dropped package's id lies past the tables.
  for (int32_t id : {9, -1}) {
    CallById(id, {2, 3}, &called);
    EXPECT_FALSE(called) << id;
  }
  // Only ids 0, 5 and 6 reached the library; the holes, the missing library and the native file
  // logged nothing.
  EXPECT_EQ(TakeLog(), "add\ndigits1\nsum16\n");
}

// Finalisation follows the same order as initialisation, not the reverse. The first log is taken
// after Load as well, so it also shows that loading alone runs neither kind of function.
TEST_F(Packages, InitialisationAndFinalisationFunctionsRunInPackageOrder) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.AddExtension(Package("first", "libtestext.so",
                            {Function("first_init", 0, "first_init"), Function("first_final", 1, "first_final")},
                            "first_init", "first_final"));
  game.AddExtension(Package("second", "libtestext.so",
                            {Function("second_init", 2, "second_init"), Function("second_final", 3, "second_final")},
                            "second_init", "second_final"));
  ASSERT_TRUE(Load(game)) << LoadError();
  EXPECT_TRUE(Extension_CallInitFunctions());
  EXPECT_EQ(TakeLog(), "first_init\nsecond_init\n");
  EXPECT_TRUE(Extension_CallFinalFunctions());
  EXPECT_EQ(TakeLog(), "first_final\nsecond_final\n");
}

TEST_F(Packages, AScriptOfTheInitialisationNameRunsInsteadOfTheFunction) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  // The script shares its name with the package's init function, and that shared name is what the
  // test turns on.
  game.AddScript("first_init", "show_debug_message(\"the script\");");
  game.AddExtension(Package("first", "libtestext.so", {Function("first_init", 0, "first_init")}, "first_init"));
  ASSERT_TRUE(Load(game)) << LoadError();
  EXPECT_TRUE(Extension_CallInitFunctions());
  // An empty log shows that the native function was not called in addition to the script.
  EXPECT_EQ(TakeLog(), "");
  EXPECT_NE(output.text.find("the script\n"), std::string::npos) << output.text;
}

TEST_F(Packages, ScriptFunctionsCompileAndRunInTheTreeInterpreter) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  // File kind 2 marks a file of script functions, so the external name stays empty.
  game.AddExtension(Package("tools", "scripts.txt", {Function("twice", 0, "", {2, 2})}, "", "", 2));
  // Load is not used here: the function's code has to be in place before Extension_Prepare
  // compiles it.
  ASSERT_TRUE(test::LoadGameBytes(game.Build().bytes)) << LoadError();
  g_RunOptions.useBytecode = false;
  g_ExtPackages[0]->files[0].functions[0].code = "return argument0 * 2 + argument1;";
  ASSERT_TRUE(Extension_Prepare()) << output.text;
  // This kind is not the file kind: the file was described with 2, yet its function reports 1.
  ASSERT_EQ(Extension_GetKind(0), 1);

  CInstance self(0, 0, 0, 0, false);
  ScriptValue args[2];
  ScriptValue_InitReal(&args[0], 5);
  ScriptValue_InitReal(&args[1], 1);
  Value result(0);
  EXPECT_TRUE(Extension_CallInterpreted(0, &self, &self, 2, args, &result.v)) << g_ErrorText;
  // 5 * 2 + 1 = 11; with the arguments swapped it would be 1 * 2 + 5 = 7, so the order is checked
  // too.
  EXPECT_EQ(result.Real(), 11);
  // The machine's call runs no script code.
  EXPECT_FALSE(Extension_CallFunction(0, 2, args, &result.v));

  // Adding a text to the real 10 fails at run time, after the code has compiled. The slot held a
  // real, so overwriting it leaks nothing.
  ScriptValue_InitString(&args[1], "a");
  EXPECT_FALSE(Extension_CallInterpreted(0, &self, &self, 2, args, &result.v));
  ScriptValue_Free(&args[1]);
  ASSERT_NE(g_ErrorText, nullptr);
  // Only the first 30 characters, the prefix naming the function, are compared; the error that
  // follows it is left open.
  EXPECT_EQ(std::strncmp(g_ErrorText, "In extension function twice: \n", 30), 0) << g_ErrorText;
}

TEST_F(Packages, AScriptFunctionThatDoesNotCompileStopsThePreparation) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.AddExtension(Package("tools", "scripts.txt", {Function("broken", 0, "")}, "", "", 2));
  ASSERT_TRUE(test::LoadGameBytes(game.Build().bytes)) << LoadError();
  // The parenthesis opens with no expression inside, so the fault shows up while compiling and not
  // in a call.
  g_ExtPackages[0]->files[0].functions[0].code = "return (;";
  EXPECT_FALSE(Extension_Prepare());
  EXPECT_NE(output.text.find("ERROR!!! :: COMPILATION ERROR in extension package tools\nError in code at line 1"),
            std::string::npos)
      << output.text;
  Error_Free();
}

// The chunk carries no constants; a package that has them defines them (a kept package only).
TEST_F(Packages, ConstantsOfKeptPackagesAreDefined) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.AddExtension(Package("kept", "libtestext.so", {}));
  ExtensionPackage kest = Package("kest", "libtestext.so", {});
  kest.folder = "KestGames";
  game.AddExtension(kest);
  ASSERT_TRUE(test::LoadGameBytes(game.Build().bytes)) << LoadError();
  // A constant's value is source text that gets evaluated: 4 * 2 must arrive as the real 8.
  g_ExtPackages[0]->files[0].constants = {{"EXT_SPEED", "4 * 2"}};
  // The dropped package still has its place at index 1 after loading; it is the preparation that
  // must pass over its constants.
  g_ExtPackages[1]->files[0].constants = {{"KEST_SPEED", "1"}};
  ASSERT_TRUE(Extension_Prepare());
  const ScriptValue* speed = Code_Constant_Find("EXT_SPEED");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->real, 8);
  EXPECT_EQ(Code_Constant_Find("KEST_SPEED"), nullptr);
  Code_Constant_Free();
}

TEST_F(Packages, FunctionsOfBytecodeCallTheLibraryThroughTheMachine) {
  gamebuilder::GameBuilder game;
  game.AddExtension(Package("first", "libtestext.so", {Function("ext_add", 0, "add", {2, 2})}));
  // Both reals are converted to variables before the call, whose 2 is the argument count: 4 + 3.5
  // = 7.5.
  game.AddScript("scr_add", "push.d 4\nconv.d.v\npush.d 3.5\nconv.d.v\ncall.i ext_add 2\nret.v\n");
  ASSERT_TRUE(Load(game)) << LoadError();
  Value result(0);
  ASSERT_TRUE(Script_Execute(Script_Find("scr_add"), nullptr, nullptr, 0, &result.v, nullptr));
  EXPECT_EQ(result.Real(), 7.5);
}

TEST_F(Packages, AnIdBeyondTheTablesLimitIsLeftOut) {
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  // One id lies above the limit and one below 0. Each is reported and skipped, while the load
  // succeeds and the valid function beside them stays callable.
  game.AddExtension(Package("first", "libtestext.so",
                            {Function("big", 2000000, "add", {2, 2}), Function("negative", -5, "add", {2, 2}),
                             Function("ext_add", 1, "add", {2, 2})}));
  ASSERT_TRUE(Load(game)) << LoadError();
  EXPECT_NE(diagnostics.text.find("Extension function big has the id 2000000, outside 0 to 1048576: left out\n"),
            std::string::npos)
      << diagnostics.text;
  EXPECT_NE(diagnostics.text.find("Extension function negative has the id -5"), std::string::npos);
  EXPECT_EQ(Extension_FindIdByName("big"), -1);
  EXPECT_EQ(Extension_FindIdByName("ext_add"), 1);
  EXPECT_EQ(CallById(1, {1, 2}).Real(), 3);
}

// The damaged chunks, each written in place of the builder's: the first line of the load error.
TEST_F(Packages, DamagedChunksAreBadGameFiles) {
  using gamebuilder::ChunkWriter;
  // Each case pairs a writer for the chunk's contents with the message its damage must produce.
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> write;
    const char* error;
  };
  // A package whose one file has one function; the pieces a case breaks come as arguments.
  auto package = [](ChunkWriter& w, uint32_t folder, uint32_t functionOffset, uint32_t argc) {
    w.U32(1);
    w.Offset("package");
    w.Bind("package");
    // A folder other than 0 is written raw as the text's offset, which lets a case point it
    // outside the file.
    if (folder != 0)
      w.U32(folder);
    else
      w.String("");
    w.String("name");
    w.U32(0);
    w.U32(1);
    w.Offset("file");
    w.Bind("file");
    w.String("libtestext.so");
    w.U32(0);
    w.U32(0);
    w.U32(1);
    w.U32(1);
    // Only zero or not matters here: a nonzero value selects the correct offset of the record
    // below, and the number itself is not written.
    if (functionOffset != 0)
      w.Offset("function");
    else
      w.U32(0);
    w.Bind("function");
    w.String("ext_add");
    w.U32(0);
    w.U32(12);
    w.U32(2);
    w.String("add");
    // Two argument kinds follow whatever count stands here, so 0x10000000 claims a gigabyte of
    // kinds that the file does not have.
    w.U32(argc);
    w.U32(2);
    w.U32(2);
  };
  const Case cases[] = {
      {"a table longer than its chunk", [](ChunkWriter& w) { w.U32(1000); },
       "Bad game file: the extension package table (EXTN) does not fit its chunk of 4 bytes"},
      {"a package outside the file",
       [](ChunkWriter& w) {
         // The table itself fits, with one entry, so the check reached is the one on the entry's
         // offset.
         w.U32(1);
         w.U32(0xFFFFFF00u);
       },
       "Bad game file: extension package 0 (offset 4294967040) does not lie inside the file"},
      {"a text outside the file", [&](ChunkWriter& w) { package(w, 0xFFFFFFF0u, 1, 2); },
       "Bad game file: a text of extension package 0 is not a string inside the file"},
      {"a function without an entry", [&](ChunkWriter& w) { package(w, 0, 0, 2); },
       "Bad game file: function 0 of file 0 of extension package 0 (offset 0) does not lie inside the file"},
      {"argument kinds past the end", [&](ChunkWriter& w) { package(w, 0, 1, 0x10000000u); },
       "Bad game file: function 0 of file 0 of extension package 0"},
      {"one package named over and over",
       [](ChunkWriter& w) {
         // Repeated offsets make a tiny chunk describe a huge tree: 200 packages of 200 files each
         // are 40000 file records, though one package and one file are stored. Each offset is
         // valid alone, so only a limit on the total stops it.
         w.U32(200);
         for (int i = 0; i < 200; ++i) w.Offset("package");
         w.Bind("package");
         w.U32(0);
         w.U32(0);
         w.U32(0);
         w.U32(200);
         for (int i = 0; i < 200; ++i) w.Offset("file");
         w.Bind("file");
         // Five zero words make a complete file record with no functions.
         for (int i = 0; i < 5; ++i) w.U32(0);
       },
       "Bad game file: the extension packages (EXTN) name more records than the file holds"},
  };
  for (const Case& c : cases) {
    gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
    game.AddChunk("EXTN", c.write);
    EXPECT_FALSE(Load(game)) << c.what;
    EXPECT_NE(diagnostics.text.find(c.error), std::string::npos) << c.what << "\n" << diagnostics.text;
    // Cleared so that a message from this case cannot satisfy the search in the next one.
    diagnostics.text.clear();
    // The next case needs a fresh engine, with the variable tables set up again as SetUp does.
    test::FreeScriptEngine();
    Variable_InitBuiltIns();
    Variable_PrepareGlobals();
  }
}

}  // namespace
}  // namespace extension
