// The runner with games that carry their code as source text: the game's constants are compiled and run
// while the game is prepared, its scripts compiled, in both engines; a script that does not compile stops
// the preparation with its report.
#include <gtest/gtest.h>

#include <string>

#include "support/SpriteChunk.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

// Writes the built game to a file and runs the runner on it as a separate process, so a failed
// preparation shows up as an exit code and output. The temporary directory has to live until the
// runner returns, as the game file lies in it.
test::ProcessResult RunGame(GameBuilder& game, const std::vector<std::string>& options = {}) {
  test::TempDir dir;
  std::string path = dir / "game.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> args = {"-game", path, "-noerrors"};
  args.insert(args.end(), options.begin(), options.end());
  return test::RunRunner(args, dir.path());
}

TEST(TextGame, ConstantsRunAndScriptsCompileInBothEngines) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Text";
  // The order of the entries matters, as each is evaluated with the constants before it. SHOWN and
  // SUM are calls, so evaluating them prints, which is how the test sees that constants run.
  // LATER_PLUS_ONE is 0 + 1 = 1, so SUM prints 1 * 100000 + 5 = 100005; had LATER already been
  // known there, it would print 600005.
  game.options.constants = {
      {"GREETING", "'hello ' + \"from a constant\""},
      {"SHOWN", "show_debug_message(GREETING)"},
      // A name defined later is not a constant yet: a variable of the default instance, unset, 0.
      {"LATER_PLUS_ONE", "LATER + 1"},
      {"LATER", "5"},
      {"SUM", "show_debug_message(LATER_PLUS_ONE * 100000 + LATER)"},
  };
  game.AddScript("scr_sum", "var i, s; s = 0 for (i = 1; i <= argument0; i += 1) s += i return s");
  Object player;
  player.name = "obj_player";
  // Without a room these events have nothing to run in. They are here to be compiled, with a
  // script call, a with and a switch among them.
  player.events.push_back({kEventCreate, 0, "hp = scr_sum(4) with (other) { x += 1 }"});
  player.events.push_back({kEventStep, 0, "switch (hp) { case 10: hp = 0 break default: exit }"});
  game.AddObject(player);
  // No option runs the virtual machine, "-oldexec" the tree interpreter.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
    test::ProcessResult r = RunGame(game, options);
    // The constants run and the code compiles at preparation; with no room to start, the run then fails.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("No room to start: the room order is empty\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hello from a constant\n"), std::string::npos) << r.out;
    // The line breaks on both sides make the number a whole line of the output.
    EXPECT_NE(r.out.find("\n100005\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("COMPILATION ERROR"), std::string::npos) << r.out;
    // Exit code 1 is expected here and is also what AddressSanitizer exits with by default, so its
    // report has to be looked for by name.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
}

TEST(TextGame, AssetNamesReadAsTheirIndexesInBothEngines) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "AssetNames";
  test::SpriteChunk sprites;
  for (const char* name : {"spr_a", "spr_b"}) sprites.Add(game, test::TestSprite{.name = name});
  for (const char* name : {"pth_a", "pth_b"}) game.AddPath(Path{.name = name, .points = {{0, 0}, {10, 0}}});
  for (const char* name : {"tl_a", "tl_b"}) game.AddTimeline(Timeline{.name = name});
  // The return values differ from the script indexes 0 and 1, so a bare name that called the
  // script instead of giving its index would print 1 or 2 and fail the test.
  game.AddScript("scr_a", "return 1");
  game.AddScript("scr_b", "return 2");
  // Objects come first among the kinds, so the object named like the second sprite wins that name.
  const char* names[] = {"spr_a", "spr_b", "pth_a", "pth_b", "tl_a", "tl_b",
                         "obj_a", "obj_b", "scr_a", "scr_b", "rm_a", "rm_b"};
  std::string code;
  // Each name gives one statement such as show_debug_message("spr_a=" + string(spr_a)): quoted it
  // is the label, bare it is the name to resolve.
  for (const char* name : names) code += std::string("show_debug_message(\"") + name + "=\" + string(" + name + "))\n";
  code += "game_end()";
  Object reporter;
  reporter.name = "obj_a";
  reporter.events.push_back({kEventCreate, 0, code});
  // Objects are numbered in the order they are added, so obj_a is 0, obj_b 1 and the object called
  // spr_b 2. That is why spr_b prints 2 and not its sprite index 1.
  int32_t first = game.AddObject(reporter);
  game.AddObject(Object{.name = "obj_b"});
  game.AddObject(Object{.name = "spr_b"});
  game.AddRoom(Room{.name = "rm_a", .instances = {{.object = first}}});
  game.AddRoom(Room{.name = "rm_b"});
  const std::string expected =
      "spr_a=0\nspr_b=2\npth_a=0\npth_b=1\ntl_a=0\ntl_b=1\nobj_a=0\nobj_b=1\nscr_a=0\nscr_b=1\nrm_a=0\nrm_b=1\n";
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
    test::ProcessResult r = RunGame(game, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  }
}

TEST(TextGame, TheGamesOptionMakesReadingAnUnsetVariableAFailure) {
  struct Case {
    bool option;
    // Extra options for the runner: empty for the virtual machine, "-oldexec" for the tree
    // interpreter.
    std::vector<std::string> engine;
    const char* expected;  // in the game's output
  };
  // A run is searched for a single text, so the machine with the option on takes two cases: one
  // for the line printed before the failed read, one for the error itself.
  const Case cases[] = {
      {false, {}, "exists 1\nread 0\n"},
      {false, {"-oldexec"}, "exists 1\nread 0\n"},
      {true, {}, "exists 0\n"},
      // The machine stops the event at the failed read; the tree interpreter gives 0 and goes on.
      {true, {}, "Push :: Execution Error - Variable Get "},
      {true, {"-oldexec"}, "exists 0\nread 0\n"},
  };
  for (const Case& c : cases) {
    GameBuilder game(CodeMode::Text);
    game.header.name = "Unset";
    // With this bit clear, an unset variable reads as 0 and variable_global_exists answers 1 even
    // for a name that was never set.
    if (c.option) game.options.flags |= 0x400000;
    Object reader;
    reader.name = "obj_reader";
    // The exists line has to come first, as the machine does not get past the failed read in the
    // second statement.
    reader.events.push_back({kEventCreate, 0,
                             "show_debug_message('exists ' + string(variable_global_exists('never_set')))\n"
                             "show_debug_message('read ' + string(never_read))"});
    Room room;
    room.name = "rm_only";
    room.instances.push_back({.x = 0, .y = 0, .object = game.AddObject(reader)});
    // The room ends the game, not the event, because the event may stop at the failed read before
    // reaching a game_end of its own.
    room.creationCode = "game_end()";
    game.AddRoom(room);
    test::ProcessResult r = RunGame(game, c.engine);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.option << " " << c.engine.size() << "\n" << r.out;
  }
}

TEST(TextGame, AnEventThatDoesNotCompileStopsThePreparation) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "BrokenEvent";
  Object broken;
  broken.name = "obj_broken";
  // The expression breaks off after its 7 characters, so the error is reported at position 8, one
  // past the end of the line.
  broken.events.push_back({kEventCreate, 0, "x = 1 +"});
  game.AddObject(broken);
  test::ProcessResult r = RunGame(game);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  // Both streams are joined, so the check holds whichever one the report is written to.
  std::string all = r.out + r.err;
  EXPECT_NE(all.find("COMPILATION ERROR in code action\nError in code at line 1:\n   x = 1 +\n\nat position 8: "
                     "Unexpected symbol in expression."),
            std::string::npos)
      << all;
}

TEST(TextGame, AScriptThatDoesNotCompileStopsThePreparation) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Broken";
  game.AddScript("scr_fine", "return 1");
  game.AddScript("scr_broken", "x = 1\nif (x { y = 2 }");
  test::ProcessResult r = RunGame(game);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  std::string all = r.out + r.err;
  EXPECT_NE(all.find("COMPILATION ERROR in Script: scr_broken\nError in code at line 2:\n   if (x { y = 2 }\n\n"
                     "at position 7: Symbol ) expected."),
            std::string::npos)
      << all;
}

// A line of thousands of characters is quoted as a window around the error, so every report keeps the line
// number, the position and the reason after it, whichever code failed.
TEST(TextGame, ALongLineThatDoesNotCompileKeepsWhereAndWhyInTheReport) {
  // Grows by 4 characters from 5 to 2401, and the dangling " +" makes 2403, so the error is
  // reported at position 2404.
  std::string line = "x = 1";
  while (line.size() < 2400) line += " + 1";
  line += " +";
  // The error is at the very end, so the window is the last 1000 characters, with "..." for the
  // part cut off before them and nothing after.
  const std::string quoted = "\n   ..." + line.substr(line.size() - 1000) + "\n\nat position " +
                             std::to_string(line.size() + 1) + ": Unexpected symbol in expression.";
  enum class Where { kEvent, kRoomCreation, kScript };
  struct Case {
    Where where;
    const char* heading;
  };
  const Case cases[] = {
      {Where::kEvent, "COMPILATION ERROR in code action\nError in code at line 2:"},
      {Where::kRoomCreation, "COMPILATION ERROR in room script\nError in code at line 2:"},
      {Where::kScript, "COMPILATION ERROR in Script: scr_long\nError in code at line 2:"},
  };
  for (const Case& c : cases) {
    GameBuilder game(CodeMode::Text);
    game.header.name = "LongLine";
    const std::string code = "y = 0\n" + line;
    if (c.where == Where::kScript) game.AddScript("scr_long", code);
    Object object;
    object.name = "obj_long";
    // The object and the room are built in every case and the long code goes into just one place,
    // so the heading has to come from there.
    if (c.where == Where::kEvent) object.events.push_back({kEventCreate, 0, code});
    int32_t index = game.AddObject(object);
    Room room;
    room.name = "rm_only";
    room.instances.push_back({.x = 0, .y = 0, .object = index});
    if (c.where == Where::kRoomCreation) room.creationCode = code;
    game.AddRoom(room);
    test::ProcessResult r = RunGame(game);
    EXPECT_EQ(r.exitCode, 1) << c.heading << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.heading + quoted), std::string::npos) << r.out;
  }
}

}  // namespace
