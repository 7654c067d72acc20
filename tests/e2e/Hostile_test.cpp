// Games written to break the runner, each run as a process with the outcome it must meet: an error that
// keeps the data, an end that keeps what the shut-down saves, or a run that stays short.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A debug information file for a game whose only code (index 0) is one instruction: its source text has a
// "#line" marker holding number, and the instruction lies two lines below it.
std::string DebugFileWithMarker(const std::string& number) {
  const std::string source = "x\n#line vnl_Object_0 " + number + "\ny\nz";
  GameBuilder debug;
  debug.chunkOrder.clear();
  debug.AddChunk("DBGI", [&source](ChunkWriter& w) {
    w.U32(1);
    w.Offset("lines");
    w.Bind("lines");
    w.U32(2);
    w.U32(0);
    w.U32(static_cast<uint32_t>(source.size() - 1));
  });
  debug.AddChunk("SCPT", [&source](ChunkWriter& w) {
    w.U32(1);
    w.Offset("holder");
    w.Bind("holder");
    w.Offset("text");
    w.Bind("text");
    w.Bytes(source.c_str(), source.size() + 1);
    w.Align(4);
  });
  return debug.Build().Text();
}

struct Hostile {
  const char* id;    // the test's name
  std::string code;  // the create event of the room's one instance
  int exitCode = 0;
  std::vector<std::string> shown;     // in the game's output file (of the last run)
  std::vector<std::string> notShown;  // nowhere in it
  int runs = 1;
  const char* signalAfter = nullptr;  // a signal once this is on standard output; the end must follow at once
  int signal = SIGTERM;
  int withinMs = 0;                  // every "took N" the game prints: N below this
  bool keepsHighscores = false;      // "hiscore.dat" holds the place the game added first
  bool bytecode = false;             // code is assembly, and the game has a debug file with a "#line" marker
  int32_t x = 0;                     // where the instance starts
  bool oldexec = false;              // run in the tree interpreter
  const char* notWritten = nullptr;  // a file of the save area the game must not have written
};

std::vector<Hostile> Cases() {
  const std::string went = "show_debug_message('went' + ' on') game_end()";
  const std::string kept = "{ { 1 ,2},   }";  // the array as the report's variable dump shows it
  std::string pushes = "var t, c, i; c[0] = ds_stack_create(); c[1] = ds_queue_create(); c[2] = ds_list_create();";
  for (const char* add : {"ds_stack_push(c[0], i)", "ds_queue_enqueue(c[1], i)", "ds_list_insert(c[2], i, i)"})
    pushes += std::string("t = current_time; for (i = 0; i < 400000; i += 1) ") + add +
              "; show_debug_message('took ' + string(current_time - t));";
  pushes +=
      "show_debug_message('sizes ' + string(ds_stack_size(c[0])) + ' ' + string(ds_queue_size(c[1])) + ' ' + "
      "string(ds_list_size(c[2])) + ' ' + string(ds_stack_top(c[0])) + ' ' + string(ds_queue_head(c[1])) + ' ' + "
      "string(ds_list_find_value(c[2], 399999))); game_end();";
  // Each run counts the places taken, adds one, and shows the ten places as "bytes:score" of each name.
  const std::string highscores =
      "n = 0 for (i = 1; i <= 10; i += 1) if (highscore_value(i) > 0) n += 1;"
      "if (n == 0) highscore_add(string_repeat('x', 1048576), 1000); highscore_add('run' + string(n), 100 - n);"
      "s = '' for (i = 1; i <= 10; i += 1) s += string(string_byte_length(highscore_name(i))) + ':' + "
      "string(highscore_value(i)) + ' '; show_debug_message('table ' + s); game_end();";
  // Arrays each holding the next, 200,000 deep (one call a level overflowed the stack): one goes with the
  // instance that holds it, one at the game's end.
  const std::string chain = "a = 0; for (i = 0; i < 200000; i += 1) { b = 0; b[1] = 'x'; b[0] = a; a = b; } b = 0;";
  const std::string chains = "var i, a, b; " + chain + " held = a; " + chain +
                             " global.held = a; a = 0; instance_destroy(); show_debug_message('ending'); game_end();";
  // A route that would take hours is cut short by the signal: what the game saves after it is never
  // written, in either engine.
  auto savingTheRoute = [](const char* id, bool oldexec) {
    return Hostile{
        .id = id,
        .code =
            "if (x != 0) exit; repeat (1000) instance_create(5000, 5000, object_index); highscore_add('kept', 5)"
            "p = path_add() show_debug_message('planning') mp_linear_path(p, 1000000, 0, 0.000001, true)"
            "f = file_text_open_write('save.txt') file_text_write_string(f, 'points ' + "
            "string(path_get_number(p))) file_text_close(f)",
        .exitCode = 0,
        .shown = {"planning"},
        .signalAfter = "planning",
        .keepsHighscores = true,
        .oldexec = oldexec,
        .notWritten = "Hostile/save.txt"};
  };
  // One text of a million constants joined by "+": 6 MB of source for the preparation to compile.
  std::string millionTerms = "s = 'a'";
  for (int i = 1; i < 1000000; ++i) millionTerms += " + 'a'";
  return {
      {.id = "IndexOfMinus2To31StoresNothing",
       .code = "a[0] = 1 a[1] = 2 i = -2147483648 a[i] = 5 " + went,
       .exitCode = 1,
       .shown = {"Variable index out of range a", kept},
       .notShown = {"went on"}},
      {.id = "IndexOutside32BitsReadsNoArray",
       .code = "a[0] = 1 a[1] = 2 i = 10000000000 b = a[i] " + went,
       .exitCode = 1,
       .shown = {"out of range", kept},
       .notShown = {"went on"}},
      {.id = "IndexOutside32BitsReadsNoText",
       .code = "s = 'kept' i = 10000000000 t = s[i] " + went,
       .exitCode = 1,
       .shown = {"trying to index variable that is not an array"},
       .notShown = {"went on"}},
      {.id = "FourHundredThousandValuesIntoEachContainer",
       .code = pushes,
       .exitCode = 0,
       .shown = {"sizes 400000 400000 400000 399999 0 399999"},
       .withinMs = 30000},  // about 1 s in debug builds; copying the whole container every 16 values took minutes
      {.id = "ArrayChainsAreReleased", .code = chains, .exitCode = 0, .shown = {"ending"}},
      {.id = "ArrayChainsAreReleasedByTheTreeInterpreter",
       .code = chains,
       .exitCode = 0,
       .shown = {"ending"},
       .oldexec = true},
      {.id = "TextOf4GB",
       .code = "highscore_add('kept', 5) s = string_repeat('ab', 2000000000) " + went,
       .exitCode = 1,
       .shown = {"Out of Memory!"},
       .notShown = {"went on"},
       .keepsHighscores = true},
      {.id = "GridOf10To10Cells",
       .code = "highscore_add('kept', 5) g = ds_grid_create(100000, 100000) " + went,
       .exitCode = 1,
       .shown = {"Out of Memory!"},
       .notShown = {"went on"},
       .keepsHighscores = true},
      {.id = "PathGridOf10To10Cells",
       .code = "highscore_add('kept', 5) g = mp_grid_create(0, 0, 100000, 100000, 1, 1) " + went,
       .exitCode = 1,
       .shown = {"Out of Memory!"},
       .notShown = {"went on"},
       .keepsHighscores = true},
      {.id = "HighscoreNameOf1MBThenTwoMoreRuns",
       .code = highscores,
       .exitCode = 0,
       .shown = {"table 256:1000 4:100 4:98 4:97 8:0 8:0 8:0 8:0 8:0 8:0 \n"},
       .runs = 3},
      {.id = "SigtermDuringAnEndlessLoop",
       .code = "highscore_add('kept', 5) show_debug_message('looping') while (true) {}",
       .exitCode = 0,
       .shown = {"looping"},
       .signalAfter = "looping",
       .keepsHighscores = true},
      // A loop whose body is arithmetic runs as a kernel of its own, which must heed the signal too.
      {.id = "SigtermDuringAnEndlessLoopKernel",
       .code = "highscore_add('kept', 5) show_debug_message('looping') var i, s; s = 0;"
               "for (i = 0; i < 1; i += 0) s = s + (i mod 3) * 2;",
       .exitCode = 0,
       .shown = {"looping"},
       .signalAfter = "looping",
       .keepsHighscores = true},
      {.id = "SigintDuringAnEndlessLoopOfTheTreeInterpreter",
       .code = "highscore_add('kept', 5) show_debug_message('looping') while (true) {}",
       .exitCode = 0,
       .shown = {"looping"},
       .signalAfter = "looping",
       .signal = SIGINT,
       .keepsHighscores = true,
       .oldexec = true},
      savingTheRoute("SigtermDuringARouteEndsTheCodeThatSavesIt", false),
      savingTheRoute("SigtermDuringARouteEndsTheCodeThatSavesItInTheTreeInterpreter", true),
      // The signal comes while the one object's code compiles: no game starts, and nothing is reported.
      {.id = "SigtermDuringThePreparationOfAMillionTermText",
       .code = millionTerms + " show_debug_message('started')",
       .exitCode = 0,
       .notShown = {"started", "COMPILATION ERROR"},
       .signalAfter = "Objects 0: obj_hostile"},
      // Routes of millionth steps among a thousand instances: each step tests them all, and the steps go on
      // until single precision no longer moves the instance, which would take hours.
      {.id = "SigtermDuringALinearRouteOfMillionthSteps",
       .code = "if (x != 0) exit; repeat (1000) instance_create(5000, 5000, object_index); highscore_add('kept', 5)"
               "p = path_add() show_debug_message('planning') mp_linear_path(p, 1000000, 0, 0.000001, true)",
       .exitCode = 0,
       .shown = {"planning"},
       .signalAfter = "planning",
       .keepsHighscores = true},
      {.id = "SigtermDuringAPotentialRouteOfMillionthSteps",
       .code = "if (x != 0) exit; repeat (1000) instance_create(5000, 5000, object_index); highscore_add('kept', 5)"
               "p = path_add() show_debug_message('planning')"
               "mp_potential_path(p, 1000000, 0, 0.000001, 1000000, true)",
       .exitCode = 0,
       .shown = {"planning"},
       .signalAfter = "planning",
       .keepsHighscores = true},
      {.id = "SigtermDuringAMoveToContactAmongAThousandInstances",
       .code = "if (x != 0) exit; repeat (1000) instance_create(5000, 5000, object_index); highscore_add('kept', 5)"
               "show_debug_message('moving') move_contact_all(0, 1000000000)",
       .exitCode = 0,
       .shown = {"moving"},
       .signalAfter = "moving",
       .keepsHighscores = true},
      {.id = "SigtermDuringTheDrawingOfAPathEightBillionPixelsLong",
       .code = "highscore_add('kept', 5) p = path_add() path_add_point(p, 0, 0, 100)"
               "path_add_point(p, 4000000000, 0, 100) show_debug_message('drawing') draw_path(p, 0, 0, true)",
       .exitCode = 0,
       .shown = {"drawing"},
       .signalAfter = "drawing",
       .keepsHighscores = true},
      {.id = "MovingToContactABillionPixelsAway",
       .code = "var t; t = current_time; move_contact_all(0, 1000000000);"
               "show_debug_message('took ' + string(current_time - t) + ' at ' + string(x)); game_end();",
       .exitCode = 0,
       .shown = {" at 16777216\n"},  // where a step of one pixel no longer changes a single-precision x
       .withinMs = 10000,            // well under 1 s; taking every remaining step took far longer
       .x = 16777000},
      {.id = "NineHundredNinetyEightTermsInARow",
       .code = "a = 1 t = 1 show_debug_message('sum ' + string(a" + Repeat(" + a", 997) + ") + ' all ' + string(t" +
               Repeat(" && t", 997) + ")); game_end();",
       .exitCode = 0,
       .shown = {"sum 998 all 1\n"}},
      {.id = "TwoBillionParticles",
       .code = "highscore_add('kept', 5) ps = part_system_create() pt = part_type_create()"
               "part_particles_create(ps, 0, 0, pt, 2147483647) part_particles_create(ps, 0, 0, pt, 5)"
               "em = part_emitter_create(ps) part_emitter_region(ps, em, 0, 10, 0, 10, ps_shape_rectangle, "
               "ps_distr_linear) part_emitter_burst(ps, em, pt, 2147483647)"
               "show_debug_message('count ' + string(part_particles_count(ps))) game_end()",
       .exitCode = 0,
       .shown = {"count 1048576\n"},  // the most one system holds
       .keepsHighscores = true},
      {.id = "IniValueHoldingASectionAndAKeyHoldingAnEquals",
       .code = "ini_open('s.ini') ini_write_string('a', 'k', 'v' + chr(10) + '[evil]' + chr(10) + 'x=1')"
               "ini_write_string('a', 'k=2', 'w') ini_close() ini_open('s.ini')"
               "show_debug_message('read ' + ini_read_string('a', 'k', '?') + ' ' + string(ini_section_exists('evil'))"
               "+ ' ' + string(ini_key_exists('a', 'k'))) " +
               went,
       .exitCode = 0,
       .shown = {"ini_write_string: an ini file cannot hold that section or key name", "read v 0 1\n", "went on"}},
      {.id = "StringFormatOfAHundredMillionPlaces",
       .code = "show_debug_message('lengths ' + string(string_length(string_format(1.5, 100000000, 2))) + ' '"
               "+ string(string_length(string_format(1, 0, 100000000)))) " +
               went,
       .exitCode = 0,
       .shown = {"lengths 255 255\n", "went on"}},
      {.id = "LineMarkerAtTheLargestLine",
       .code = "push.e 1\npush.e 0\ndiv.i.i\npopz.i\n",
       .exitCode = 1,
       .shown = {"DoDiv :: Divide by zero", "(line 2147483647) - z"},
       .bytecode = true},
  };
}

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.id; }

class HostileGame : public testing::TestWithParam<Hostile> {};

TEST_P(HostileGame, EndsAsItMust) {
  const Hostile& c = GetParam();
  GameBuilder game(c.bytecode ? CodeMode::Bytecode : CodeMode::Text);
  game.header.name = "Hostile";
  Object object;
  object.name = "obj_hostile";
  object.events.push_back({kEventCreate, 0, c.code});
  int32_t index = game.AddObject(object);
  game.AddRoom(Room{.name = "rm_hostile", .instances = {{.x = c.x, .object = index}}});
  test::TempDir dir;
  std::string path = dir / "game.win";
  game.WriteFile(path);
  if (c.bytecode) test::WriteFile(dir / "game.kkdebug", DebugFileWithMarker("2147483647"));
  test::ProcessResult r;
  std::string output;
  for (int run = 0; run < c.runs; ++run) {
    std::remove((dir / "output.txt").c_str());
    // No "-noerrors": with no display the report still goes on, and the variables are dumped after it.
    std::vector<std::string> args = {"-game", path, "-output", dir / "output.txt"};
    if (c.oldexec) args.push_back("-oldexec");
    r = test::RunRunner(args, dir.path(), {}, 60,
                        {c.signalAfter != nullptr ? c.signalAfter : "", c.signalAfter != nullptr ? c.signal : 0});
    output = test::ReadFile(dir / "output.txt");
  }
  EXPECT_EQ(r.exitCode, c.exitCode) << output << r.err;
  EXPECT_FALSE(r.timedOut);
  for (const std::string& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
  for (const std::string& text : c.notShown) EXPECT_EQ(output.find(text), std::string::npos) << text;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  if (c.signalAfter != nullptr) {
    // About half a second here, most of it the sanitizers' checks at exit; the loop itself stops at once.
    EXPECT_LT(r.secondsAfterSignal, 10.0);  // a loaded machine takes longer
  }
  for (size_t at = output.find("took "); at != std::string::npos; at = output.find("took ", at + 1))
    EXPECT_LT(std::atoi(output.c_str() + at + 5), c.withinMs) << output.substr(at, 20);
  if (c.keepsHighscores) {
    EXPECT_NE(test::ReadFile(dir / "Hostile/hiscore.dat").find("kept"), std::string::npos);
  }
  if (c.notWritten != nullptr) {
    EXPECT_FALSE(test::FileExists(dir / c.notWritten)) << test::ReadFile(dir / c.notWritten);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileGame, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Hostile>& info) { return std::string(info.param.id); });

}  // namespace
