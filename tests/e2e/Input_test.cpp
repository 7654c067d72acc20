// A built game driven by input from a playback file, with no display: the keyboard, key press, key release
// and mouse events come in the frames the file gives them, the mouse where the file puts it; a recorded run
// holds one frame per frame run.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "support/SpriteChunk.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"
#include "tools/gamebuilder/Playback.h"

using namespace gamebuilder;

namespace {

constexpr int32_t kKeyA = 'A';
constexpr int32_t kLastFrame = 8;

// Counts its frames in the begin step (1 in the first), reports its events for A (with the typed text and
// the key variables), for any key, for a left press anywhere and the wheel, and ends the game in frame kLastFrame.
std::vector<uint8_t> KeyReportingGame() {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Keys";
  Object o;
  o.name = "obj_keys";
  auto report = [](const std::string& what) { return "show_debug_message(\"" + what + " \" + string(frame));"; };
  o.events = {
      {kEventCreate, 0, "frame = 0;"},
      {kEventStep, 1,
       "frame += 1; if (frame == " + std::to_string(kLastFrame) +
           ") { show_debug_message(\"frames \" + "
           "string(frame)); game_end(); }"},
      {kEventKeyboard, kKeyA, report("key")},
      {kEventKeyPress, kKeyA,
       "show_debug_message(\"press \" + string(frame) + \" \" + keyboard_string + \" \" + string(keyboard_key));"},
      {kEventKeyRelease, kKeyA,
       "show_debug_message(\"release \" + string(frame) + \" \" + string(keyboard_key) + \" \" + "
       "string(keyboard_lastkey));"},
      {kEventKeyPress, 1, report("any press")},
      {kEventKeyRelease, 0, "if (frame == 1) " + report("no release")},
      {kEventMouse, 53, report("left pressed")},
      {kEventMouse, 60, report("wheel up")},
  };
  int32_t obj = game.AddObject(o);
  Room room;
  room.name = "rm_keys";
  room.speed = 60;
  room.instances.push_back({.x = 0, .y = 0, .object = obj});
  game.AddRoom(room);
  return game.Bytes();
}

// The lines the game printed that begin with one of its report words, in order.
std::string Reports(const std::string& out) {
  std::string reports;
  for (const std::string& line : test::Lines(out)) {
    for (const char* word :
         {"key ", "press ", "release ", "any press ", "no release ", "left pressed ", "wheel up ", "frames "}) {
      if (line.rfind(word, 0) == 0) {
        reports += line + "\n";
        break;
      }
    }
  }
  return reports;
}

TEST(InputPlayback, KeyAndMouseEventsComeInTheFramesTheFileGivesThem) {
  test::TempDir dir;
  std::string game = dir / "keys.win";
  std::vector<uint8_t> bytes = KeyReportingGame();
  test::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  // Playback frames count from 0; the game's frames from 1. A goes down in the game's frame 3 and up in its
  // frame 5.
  std::vector<InputFrame> frames = KeyTap(kKeyA, 2, 4, kLastFrame);
  for (size_t i = 2; i < frames.size(); ++i) frames[i].typed = u"a\u00e9";
  frames[5].buttonsPressed = frames[5].buttonsHeld = {1};
  frames[5].mouseButton = frames[5].lastMouseButton = 1;
  frames[5].wheelUp = true;
  std::string playback = dir / "keys.rec";
  test::WriteFile(playback, PlaybackFile(frames));

  test::ProcessResult r = test::RunRunner({"-game", game, "-noerrors", "-playback", playback}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(Reports(r.out),
            "no release 1\n"
            "key 3\n"
            "press 3 a\u00e9 65\n"
            "any press 3\n"
            "key 4\n"
            "release 5 0 65\n"
            "left pressed 6\n"
            "wheel up 6\n"
            "frames 8\n")
      << r.out;
}

// The mouse as a recording holds it, frame by frame: the pointer moves onto an 8 x 8 target at (20, 20),
// presses there and moves off it. The game prints mouse_x and mouse_y every frame and the target its
// enter, press and leave events.
TEST(InputPlayback, TheMousePositionAndTheInstanceMouseEventsAreTheRecordedOnes) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Pointer";
  Object target;
  target.name = "obj_target";
  target.sprite = test::AddWhiteSquareSprite(game, "spr_box", 8);
  auto report = [](const std::string& what) { return "show_debug_message(\"" + what + " \" + string(global.frame));"; };
  target.events = {
      {kEventMouse, 10, report("enter")}, {kEventMouse, 4, report("pressed")}, {kEventMouse, 11, report("leave")}};
  Object counter;
  counter.name = "obj_counter";
  counter.events = {{kEventCreate, 0, "global.frame = 0;"},
                    {kEventStep, 1,
                     "global.frame += 1; show_debug_message(\"at \" + string(global.frame) + \" \" + "
                     "string(mouse_x) + \" \" + string(mouse_y)); if (global.frame == 5) game_end();"}};
  Room room;
  room.name = "rm_pointer";
  room.instances = {{.x = 0, .y = 0, .object = game.AddObject(counter)},
                    {.x = 20, .y = 20, .object = game.AddObject(target)}};
  game.AddRoom(room);

  // Playback frames count from 0; the game's frames from 1.
  std::vector<InputFrame> frames(5);
  const std::pair<int32_t, int32_t> at[] = {{3, 4}, {24, 26}, {25, 27}, {60, 70}, {60, 70}};
  for (size_t i = 0; i < frames.size(); ++i) std::tie(frames[i].mouseX, frames[i].mouseY) = at[i];
  frames[2].buttonsPressed = frames[2].buttonsHeld = {1};
  frames[2].mouseButton = frames[2].lastMouseButton = 1;
  test::TempDir dir;
  test::WriteFile(dir / "mouse.rec", PlaybackFile(frames));
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(dir / "game.win", std::string(bytes.begin(), bytes.end()));

  test::ProcessResult r =
      test::RunRunner({"-game", dir / "game.win", "-noerrors", "-playback", dir / "mouse.rec"}, dir.path());
  ASSERT_TRUE(test::CleanEnd(r)) << r.out << r.err;
  std::string lines;
  for (size_t from = 0; from < r.out.size();) {
    size_t end = std::min(r.out.find('\n', from), r.out.size());
    std::string line = r.out.substr(from, end - from);
    for (const char* word : {"at ", "enter ", "pressed ", "leave "})
      if (line.rfind(word, 0) == 0) lines += line + "\n";
    from = end + 1;
  }
  EXPECT_EQ(lines,
            "at 1 3 4\n"
            "at 2 24 26\n"
            "enter 2\n"
            "at 3 25 27\n"
            "pressed 3\n"
            "at 4 60 70\n"
            "leave 4\n"
            "at 5 60 70\n")
      << r.out;
}

TEST(InputRecording, ARecordedRunHolds3034BytesForEveryFrame) {
  test::TempDir dir;
  std::string game = dir / "keys.win";
  std::vector<uint8_t> bytes = KeyReportingGame();
  test::WriteFile(game, std::string(bytes.begin(), bytes.end()));
  std::string record = dir / "run.rec";

  test::ProcessResult r = test::RunRunner({"-game", game, "-noerrors", "-record", record}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("frames 8\n"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(record).size(), kPlaybackFrameSize * kLastFrame);
}

}  // namespace
