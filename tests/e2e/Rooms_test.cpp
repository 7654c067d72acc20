// Whole games run by the runner: the first games that print and end, a game whose code divides by zero,
// the order of a run's events down to the end of the process, the frame pacing at a room's speed, and the
// demo game that the README's first command plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

using namespace gamebuilder;

namespace {

struct GameRun {
  test::ProcessResult process;
  std::string output;  // what -output received
  double seconds = 0;  // wall time of the whole process
};

GameRun RunGame(GameBuilder& game) {
  test::TempDir dir;
  std::string path = dir / "hello.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  GameRun run;
  auto start = std::chrono::steady_clock::now();
  run.process = test::RunRunner({"-game", path, "-output", dir / "out.txt", "-noerrors"}, dir.path());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (test::FileExists(dir / "out.txt")) run.output = test::ReadFile(dir / "out.txt");
  return run;
}

TEST(Rooms, HelloInBothCodeForms) {
  struct Case {
    CodeMode mode;
    const char* creationCode;
  };
  const Case cases[] = {
      {CodeMode::Bytecode,
       "push.s \"hello\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\ncall.i game_end 0\npopz.v\n"},
      {CodeMode::Text, "show_debug_message(\"hello\"); game_end();"},
  };
  for (const Case& c : cases) {
    GameBuilder game(c.mode);
    game.header.name = "Hello";
    Room room;
    room.name = "rm_hello";
    room.creationCode = c.creationCode;
    game.AddRoom(room);
    GameRun run = RunGame(game);
    EXPECT_TRUE(test::CleanEnd(run.process));
    EXPECT_EQ(run.process.exitCode, 0) << run.process.out << run.process.err;
    EXPECT_EQ(run.output, "hello\n");
  }
}

// Code given as source text names objects and rooms; the names become their indices when it compiles.
TEST(Rooms, SourceTextNamesObjectsAndRooms) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Names";
  Object first, second;
  first.name = "obj_first";
  second.name = "obj_second";
  game.AddObject(first);
  game.AddObject(second);
  Room a, b;
  a.name = "rm_a";
  a.creationCode = "show_debug_message(string(obj_second)); room_goto(rm_b);";
  b.name = "rm_b";
  b.creationCode = "show_debug_message(string(room == rm_b)); game_end();";
  game.AddRoom(a);
  game.AddRoom(b);
  GameRun run = RunGame(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out;
  EXPECT_EQ(run.output, "1\n1\n");
}

TEST(Rooms, DividingByZeroEndsTheGameWithItsReport) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Divide";
  Room room;
  room.name = "rm_divide";
  room.creationCode = "show_debug_message(\"before\"); a = 0; b = 1 / a; show_debug_message(\"after\"); game_end();";
  game.AddRoom(room);
  GameRun run = RunGame(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_NE(run.process.exitCode, 0);
  EXPECT_EQ(run.output.rfind("before\nERROR!!! :: ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find("DoDiv :: Divide by zero"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\nafter\n"), std::string::npos) << run.output;
  // Code given as source text maps to no line.
  EXPECT_NE(run.output.find(" at Room.rm_divide (line -1) - <unknown source line>"), std::string::npos) << run.output;
}

TEST(Rooms, TheEventsOfARunToTheEndOfTheProcess) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Order";
  auto say = [](const std::string& text) { return "show_debug_message(\"" + text + "\");"; };
  Object o;
  o.name = "obj_show";
  o.events = {{kEventCreate, 0, say("create") + "alarm[0] = 2; steps = 0;"},
              {kEventOther, 2, say("game start")},
              {kEventOther, 4, say("room start")},
              {kEventStep, 1, say("begin step")},
              {kEventAlarm, 0, say("alarm")},
              {kEventStep, 0, say("step") + "steps += 1; if (steps == 2) game_end();"},
              {kEventStep, 2, say("end step")},
              {kEventDraw, 72, say("draw begin")},
              {kEventDraw, 0, say("draw")},
              {kEventDraw, 73, say("draw end")},
              {kEventDraw, 64, say("draw GUI")},
              {kEventOther, 5, say("room end")},
              {kEventOther, 3, say("game end")}};
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_order";
  room.instances.push_back({.object = obj, .creationCode = say("creation code")});
  room.creationCode = say("room creation code");
  game.AddRoom(room);
  GameRun run = RunGame(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out;
  EXPECT_EQ(run.output,
            "create\ncreation code\ngame start\nroom creation code\nroom start\n"
            "begin step\nstep\nend step\ndraw begin\ndraw\ndraw end\ndraw GUI\n"
            "begin step\nalarm\nstep\n"
            "room end\ngame end\n");
}

TEST(Rooms, AnInstanceWithoutASpriteComesToTheEndOfItsAnimationEveryFrame) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "NoImages";
  Object o;
  o.name = "obj_plain";
  o.events = {{kEventCreate, 0, "steps = 0; ends = 0;"},
              {kEventStep, 0, "steps += 1; if (steps == 4) { show_debug_message(string(ends)); game_end(); }"},
              {kEventOther, 7, "ends += 1;"},
              {kEventStep, 2, "show_debug_message(string(ends) + \" \" + string(image_index));"}};
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_plain";
  room.instances.push_back({.object = obj});
  game.AddRoom(room);
  GameRun run = RunGame(game);
  EXPECT_TRUE(test::CleanEnd(run.process));
  EXPECT_EQ(run.process.exitCode, 0) << run.process.out;
  EXPECT_EQ(run.output, "1 1\n2 2\n3 3\n4\n");
}

// The one test that takes about two seconds: a room at speed 30 whose game ends after 60 steps. The game
// measures the 60 frames between its first and its 61st step itself (current_time, in milliseconds), and
// reads fps once two whole seconds of the clock have begun since its first frame.
TEST(Rooms, FramesArePacedAtTheRoomSpeed) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Pacing";
  Object o;
  o.name = "obj_clock";
  o.events = {{kEventCreate, 0, "steps = 0; t0 = 0;"},
              {kEventStep, 0,
               "steps += 1; if (steps == 1) t0 = current_time; "
               "if (steps == 61) { show_debug_message(string(current_time - t0)); show_debug_message(string(fps)); "
               "show_debug_message(string(delta_time)); game_end(); }"}};
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_clock";
  room.speed = 30;
  room.instances.push_back({.object = obj});
  game.AddRoom(room);
  GameRun run = RunGame(game);
  ASSERT_TRUE(test::CleanEnd(run.process));
  ASSERT_EQ(run.process.exitCode, 0) << run.process.out;
  int elapsed = 0, fps = 0, delta = 0;
  ASSERT_EQ(std::sscanf(run.output.c_str(), "%d\n%d\n%d\n", &elapsed, &fps, &delta), 3) << run.output;
  std::printf("60 frames at speed 30: %d ms in the game, fps %d, delta_time %d us, process %.3f s\n", elapsed, fps,
              delta, run.seconds);
  // Frames are never early. A loaded machine (tests run side by side on two cores under the sanitizers)
  // makes them late, so the upper bounds only catch a wait gone wrong by a large factor.
  EXPECT_GE(elapsed, 1990);
  EXPECT_LE(elapsed, 6000);
  EXPECT_GE(fps, 10);
  EXPECT_LE(fps, 31);
  // The frame after a late one waits less, so one frame's delta_time may fall below 1/30 s; it is in
  // microseconds either way.
  EXPECT_GE(delta, 1000);
  EXPECT_LE(delta, 200000);
  EXPECT_GE(run.seconds, 2.0);
}

TEST(Rooms, TheDemoGamePlaysToItsEnd) {
  std::string demo = std::string(RUNNER_BINARY_DIR) + "/demo/data.win";
  ASSERT_TRUE(test::FileExists(demo)) << demo;
  test::TempDir dir;
  test::ProcessResult r = test::RunRunner({"-game", demo}, dir.path(), {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_TRUE(test::CleanEnd(r));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  size_t at = 0;
  for (const char* line : {"Demo: the game starts\n", "Demo: room 0 starts, rooms entered: 1\n",
                           "Demo: the play room lays 8 tiles, 4 in front of the ball\n",
                           "Demo: room 1 starts, rooms entered: 2\n", "Demo: bounce 4\n",
                           "Demo: room 1 ends after 4 bounces\n", "Demo: the end\n"}) {
    at = r.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << line << r.out;
  }
}

}  // namespace
