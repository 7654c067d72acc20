// A game beside the test library, run by the runner: native functions defined and called by the game's
// code in the virtual machine and in the tree interpreter, extension package functions, a map the library
// posts arriving as an asynchronous event, "-ext", and initialisation and finalisation functions that
// cannot be found.
#include <cstring>
#include <functional>

#include "ExtensionFixture.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace extension {
namespace {

using namespace gamebuilder;

const char* kCreate = R"(
frames = 0;
lib = "libtestext.so";
a = external_define(lib, "add", 0, 0, 2, 0, 0);
show_debug_message("add " + string(external_call(a, 2, 3)));
e = external_define(lib, "echo", 0, 1, 1, 1);
show_debug_message("echo " + string(external_call(e, "hi")));
show_debug_message("sum16 " + string(ext_sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)));
show_debug_message("ext_echo " + string(ext_echo("pkg")));
show_debug_message("missing " + string(ext_missing(1, 2)));
d = external_define8(lib, "digits8", 0);
show_debug_message("digits8 " + string(external_call8(d, 1, 2, 3, 4, 5, 6, 7, 8)));
external_free("LIBTESTEXT.so");
show_debug_message("after another case " + string(external_call(a, 2, 3)));
external_free(lib);
show_debug_message("after free " + string(external_call(a, 2, 3)));
a = external_define(lib, "add", 0, 0, 2, 0, 0);
show_debug_message("defined again " + string(external_call(a, 2, 3)));
external_define(lib, "Test_RegisterCallbacks_v1", 0, 0, 4, 0, 0, 0, 0);
p = external_define(lib, "post_map", 0, 0, 1, 0);
external_call(p, 5);
)";

const char* kAsync = R"(
show_debug_message("async " + ds_map_find_value(async_load, "kind") + " " +
                   string(ds_map_find_value(async_load, "value")) + " " +
                   string(ds_map_find_value(async_load, "extra")) + " " + ds_map_find_value(async_load, "note"));
game_end();
)";

// Without the event the game ends by itself.
const char* kStep = "frames += 1; if (frames > 30) game_end();";

// The lines, each whole, one after the other in the text (other lines may come between).
testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    size_t found = text.find("\n" + line + "\n", at == 0 ? 0 : at - 1);
    if (found == std::string::npos)
      return testing::AssertionFailure() << "no line \"" << line << "\" in order in\n" << text;
    at = found + line.size() + 2;
  }
  return testing::AssertionSuccess();
}

class Games : public ExtensionTest {
 protected:
  // The library twice: once for the game's own definitions (which it frees), once for its packages.
  test::ProcessResult Run(GameBuilder& built, std::vector<std::string> options) {
    PlaceLibrary(game + "/libpackage.so");
    std::string path = game + "/data.win";
    built.WriteFile(path);
    std::vector<std::string> args = {"-game", path, "-noerrors"};
    args.insert(args.end(), options.begin(), options.end());
    return test::RunRunner(args, save, {{"EXTENSION_TEST_LOG", log}});
  }

  static std::unique_ptr<GameBuilder> Game(std::vector<ExtensionPackage> packages) {
    auto built = std::make_unique<GameBuilder>(CodeMode::Text);
    built->header.name = "Extensions";
    for (const ExtensionPackage& p : packages) built->AddExtension(p);
    Object o;
    o.name = "obj_main";
    o.events = {{kEventCreate, 0, kCreate}, {kEventOther, 70, kAsync}, {kEventStep, 0, kStep}};
    int32_t object = built->AddObject(o);
    Room room;
    room.name = "rm_main";
    room.speed = 60;
    room.instances.push_back({.x = 0, .y = 0, .object = object});
    built->AddRoom(room);
    return built;
  }

  static std::vector<ExtensionPackage> Packages() {
    return {
        Package("first", "libpackage.so",
                {Function("ext_sum", 0, "sum16", std::vector<int32_t>(16, 2)), Function("ext_echo", 1, "echo", {1}, 1),
                 Function("first_init", 3, "first_init"), Function("first_final", 4, "first_final")},
                "first_init", "first_final"),
        Package("second", "libpackage.so",
                {Function("second_init", 5, "second_init"), Function("second_final", 6, "second_final")}, "second_init",
                "second_final"),
        Package("missing", "absent.so", {Function("ext_missing", 7, "add", {2, 2})})};
  }
};

TEST_F(Games, CodeCallsLibrariesInTheMachineAndInTheTreeInterpreter) {
  const std::vector<std::string> expected = {
      "add 5",
      "echo <hi>",
      "sum16 1496",
      "ext_echo <pkg>",
      "missing 0",
      "digits8 12345678",
      "after another case 5",
      "after free 0",
      "defined again 5",
      "async extension 5 7 from the library",
  };
  for (const char* option : {"", "-oldexec"}) {
    auto built = Game(Packages());
    test::ProcessResult r =
        Run(*built, option[0] != '\0' ? std::vector<std::string>{option} : std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 0) << option << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, expected)) << option;
    EXPECT_EQ(TakeLog(),
              "first_init\nsecond_init\nadd\necho\nsum16\necho\ndigits8\nadd\nadd\nregister\npost_map\n"
              "first_final\nsecond_final\n")
        << option;
  }
}

TEST_F(Games, WithCallsDisabledNoLibraryCodeRuns) {
  auto built = Game(Packages());
  test::ProcessResult r = Run(*built, {"-ext"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(InOrder(r.out, {"add 0", "echo 0", "sum16 0", "ext_echo 0", "missing 0", "digits8 0"}));
  EXPECT_EQ(r.out.find("async"), std::string::npos) << r.out;
  EXPECT_EQ(TakeLog(), "");
}

// The package that names it comes last: the functions before it have run.
TEST_F(Games, AnInitialisationOrFinalisationFunctionThatCannotBeFoundEndsTheGame) {
  struct Case {
    const char* init;
    const char* final;
    const char* message;
    const char* calls;  // the whole log, or (for a game that started) how it ends
    bool started;
  };
  const Case cases[] = {
      // The game's code never runs; the run still ends the game, with its finalisation functions.
      {"nowhere", "", "ERROR!!! :: Could not locate initialization function nowhere\n",
       "first_init\nsecond_init\nfirst_final\nsecond_final\n", false},
      {"", "nowhere", "ERROR!!! :: Could not locate finalization function nowhere\n", "first_final\nsecond_final\n",
       true},
  };
  for (const Case& c : cases) {
    std::vector<ExtensionPackage> packages = Packages();
    packages.push_back(Package("lost", "libpackage.so", {}, c.init, c.final));
    auto built = Game(packages);
    test::ProcessResult r = Run(*built, {});
    EXPECT_EQ(r.exitCode, 1) << c.message << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    std::string calls = TakeLog();
    if (c.started) {
      EXPECT_NE(calls.find("add\n"), std::string::npos) << calls;
      EXPECT_EQ(calls.substr(calls.size() - std::strlen(c.calls)), c.calls) << calls;
    } else {
      EXPECT_EQ(calls, c.calls) << "the game did not start";
    }
  }
}

// A game whose preparation fails never starts (no initialisation function runs, nor any of its code), but
// the run still ends it: the finalisation functions run, whichever step failed.
TEST_F(Games, FinalisationFunctionsRunAfterAFailedPreparation) {
  struct Case {
    const char* step;
    std::function<void(GameBuilder&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"constants", [](GameBuilder& g) { g.options.constants.emplace_back("1st", "1"); },
       "Constant name 1st  is not valid."},
      {"scripts", [](GameBuilder& g) { g.AddScript("scr_broken", "return (;"); }, "COMPILATION ERROR"},
      {"objects",
       [](GameBuilder& g) {
         Object broken;
         broken.name = "obj_broken";
         broken.events = {{kEventStep, 0, "x = 1 + ;"}};
         g.AddObject(broken);
       },
       "COMPILATION ERROR"},
      {"rooms",
       [](GameBuilder& g) {
         Room broken;
         broken.name = "rm_broken";
         broken.creationCode = "x = 1 + \"a\";";
         g.AddRoom(broken);
       },
       "COMPILATION ERROR in room script"},
  };
  for (const Case& c : cases) {
    auto built = Game(Packages());
    c.spoil(*built);
    test::ProcessResult r = Run(*built, {});
    EXPECT_EQ(r.exitCode, 1) << c.step << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.step << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("add 5"), std::string::npos) << c.step << ": the game's code never runs";
    EXPECT_EQ(TakeLog(), "first_final\nsecond_final\n") << c.step;
  }
}

}  // namespace
}  // namespace extension
