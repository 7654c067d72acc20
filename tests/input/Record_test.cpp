// Recording and playback: the frame layout, a recorded run's size, a played-back run that sees what the
// recorded one saw, and the files that are cut short, missing or named for both.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/Run/Run_CommandLine.h"
#include "InputFixture.h"
#include "support/TestSupport.h"

namespace input {
namespace {

uint32_t U32At(const std::vector<uint8_t>& f, size_t at) {
  // The lowest byte comes first. The top byte is cast before its shift because a plain uint8_t is
  // promoted to int, where 0x80 or more shifted by 24 would not fit.
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

TEST(RecordFrame, BlocksLieInTheirOrderLittleEndianIn3034Bytes) {
  IOGameState s{};
  s.lastChar = 0x1234;
  s.typedText[0] = 'h';
  s.typedText[1023] = 0xABCD;
  s.lastKey = 65;
  s.currentKey = -2;
  // Each array gets a 1 at a different index, so two blocks written in swapped order would land on
  // the wrong offsets.
  s.keyDown[1] = s.keyReleased[2] = s.keyPressed[255] = 1;
  s.lastMouseButton[9] = 3;
  s.mouseButton[0] = 2;
  s.mouseDown[29] = s.mouseReleased[0] = s.mousePressed[1] = 1;
  s.wheelUp[9] = s.wheelDown[0] = 1;
  s.cursorScreenX = 1920;
  s.cursorScreenY = -1;
  s.mouseX = 7;
  s.mouseY = 0x01020304;
  // The extra 16 bytes hold a known pattern, so a write past the end of the frame changes the
  // first of them.
  std::vector<uint8_t> f(kRecordFrameSize + 16, 0xEE);
  IO_EncodeFrame(s, f.data());
  EXPECT_EQ(f[kRecordFrameSize], 0xEE) << "the frame is exactly 3034 bytes";
  struct Block {
    size_t at;
    uint32_t value;
    int bytes;
  };
  // The offsets follow from the sizes: 2 bytes, then 1025 text units reach 2052; two 4-byte keys
  // reach 2060; three 256-byte key tables reach 2828; two tables of ten 4-byte values reach 2908;
  // three 30-byte button tables reach 2998; two 10-byte wheel tables reach 3018; four 4-byte
  // positions end at 3034.
  const Block blocks[] = {
      {0, 0x1234, 2},       {2, 'h', 2},           {2 + 1023 * 2, 0xABCD, 2},
      {2 + 1024 * 2, 0, 2}, {2052, 65, 4},         {2056, 0xFFFFFFFE, 4},
      {2060 + 1, 1, 1},     {2316 + 2, 1, 1},      {2572 + 255, 1, 1},
      {2828 + 36, 3, 4},    {2868, 2, 4},          {2908 + 29, 1, 1},
      {2938, 1, 1},         {2968 + 1, 1, 1},      {2998 + 9, 1, 1},
      {3008, 1, 1},         {3018, 1920, 4},       {3022, 0xFFFFFFFF, 4},
      {3026, 7, 4},         {3030, 0x01020304, 4},
  };
  for (const Block& b : blocks) {
    // Each block is read at its own width. Negative values are compared in two's complement, so -2
    // is expected as 0xFFFFFFFE.
    uint32_t got = b.bytes == 1 ? f[b.at] : b.bytes == 2 ? (f[b.at] | f[b.at + 1] << 8) : U32At(f, b.at);
    EXPECT_EQ(got, b.value) << "at " << b.at;
  }
  IOGameState back{};
  IO_DecodeFrame(f.data(), &back);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST(RecordFrame, ReadingKeepsTheTypedTextTerminated) {
  std::vector<uint8_t> f(kRecordFrameSize, 'x');  // every unit 0x7878, no terminator anywhere
  IOGameState s{};
  IO_DecodeFrame(f.data(), &s);
  // Decoding overwrites the last unit with 0 whatever the file holds, which keeps later reads of
  // the text inside the array.
  EXPECT_EQ(s.typedText[kTypedTextUnits - 1], 0);
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 0u);  // the game side is untouched by decoding
  // The string getter reads g_IOState, so the decoded state has to be assigned there first. U+7878
  // takes 3 bytes in UTF-8, which makes 3072 bytes.
  g_IOState = s;
  EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u * 3);  // 1024 characters of 3 bytes each
}

// Each test works on an input file in its own temporary directory, and switches between recording
// and playback by starting the input again through Start.
class RecordTest : public InputTest {
 protected:
  void TearDown() override {
    // The record file is closed before the base class takes the rest of the fixture down.
    IO_CloseRecordFile();
    InputTest::TearDown();
  }
  void Start(bool record, bool playback) {
    // The mode is chosen in IO_Init, so the old session has to end before the options change and
    // the new one begins.
    IO_Shutdown();
    g_RunOptions.record = record;
    g_RunOptions.playback = playback;
    g_RunOptions.recordPlaybackFile = file;
    IO_Init();
  }
  // The directory must be declared before the file name, whose initializer uses it; members are
  // initialized in this order.
  test::TempDir dir;
  std::string file = dir / "input.rec";
};

// What the game reads of one frame's input: the key, the left button and the mouse as it maps it.
struct Seen {
  bool down, pressed, released, left;
  int32_t x, y;
  std::string text;
  // The defaulted comparison covers each member, so a played-back frame matches only when keys,
  // button, mouse and text agree together.
  bool operator==(const Seen&) const = default;
};

// The values must stay in the member order of Seen. The last boolean is the press edge of the left
// button, so a click within one frame still shows.
Seen Read() {
  return {IO_KeyDown(' '),           IO_KeyPressed(' '),        IO_KeyReleased(' '),   IO_MouseButtonPressed(1, 0),
          GR_Window_DeviceMouseX(0), GR_Window_DeviceMouseY(0), IO_GetKeyboardString()};
}

TEST_F(RecordTest, ARecordedRunHoldsOneFrameOf3034BytesPerFrameAndPlaysBackWhatItSaw) {
  Start(true, false);
  ASSERT_TRUE(IO_IsRecording());
  std::vector<Seen> recorded;
  // A frame without input is recorded as well; playback stays in step only because each frame has
  // its own record.
  Frame();  // 1: nothing
  recorded.push_back(Read());
  Press(SDL_SCANCODE_SPACE);  // 2: pressed, the mouse moved
  Type("ok");
  MouseMove(30, 40);
  Frame();
  recorded.push_back(Read());
  Button(SDL_BUTTON_LEFT, true, 31, 41);  // 3: held, a click
  Button(SDL_BUTTON_LEFT, false, 31, 41);
  MouseMove(31, 41);
  Frame();
  recorded.push_back(Read());
  Release(SDL_SCANCODE_SPACE);
  MouseMove(300, 200);
  Frame();  // 4: released
  recorded.push_back(Read());
  // The input is shut down before the size is read. Four frames make 4 * 3034 = 12136 bytes.
  IO_Shutdown();
  EXPECT_EQ(test::ReadFile(file).size(), 4 * kRecordFrameSize);

  Start(false, true);
  ASSERT_TRUE(IO_IsPlayingBack());
  ASSERT_FALSE(IO_IsRecording());
  Press(SDL_SCANCODE_Q);  // live input is not read during playback
  MouseMove(5, 5);
  Button(SDL_BUTTON_LEFT, true, 5, 5);
  for (size_t i = 0; i < recorded.size(); ++i) {
    SCOPED_TRACE(i + 1);
    Frame();
    EXPECT_TRUE(Read() == recorded[i]);
    EXPECT_EQ(g_PointerStates[0].x, recorded[i].x) << "pointer record 0 follows the file too";
    EXPECT_EQ(g_PointerStates[0].y, recorded[i].y);
    EXPECT_FALSE(IO_KeyDown('Q'));
  }
  // These look at the recording itself: had it seen nothing, the comparisons in the loop could
  // pass on empty frames.
  EXPECT_EQ(recorded[1].x, 30);
  EXPECT_TRUE(recorded[2].left);
  EXPECT_EQ(recorded[3].text, "ok");
  EXPECT_EQ(test::ReadFile(file).size(), 4 * kRecordFrameSize) << "playback writes nothing";
}

TEST_F(RecordTest, PastTheEndHeldStateStaysWithoutEdges) {
  Start(true, false);
  Press(SDL_SCANCODE_W);
  Type("a");
  Frame();
  IO_Shutdown();
  std::string bytes = test::ReadFile(file);
  // The file now holds one full record and 100 of the next 3034 bytes, so the second read runs
  // into the end.
  test::WriteFile(file, bytes + bytes.substr(0, 100));  // a second frame cut short
  Start(false, true);
  Frame();
  EXPECT_TRUE(IO_KeyPressed('W'));
  // The partial record is not applied. The key stays held and the text stays, but the press edge
  // is cleared, so no action repeats in the frames after the end.
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_TRUE(IO_KeyDown('W'));
    EXPECT_FALSE(IO_KeyPressed('W'));
    EXPECT_EQ(TypedText(), "a");
  }
}

TEST_F(RecordTest, BothRecordAndPlaybackPlayBackAndRecordNothing) {
  Start(true, false);
  Frame();
  Frame();
  IO_Shutdown();
  // Playback wins when both options are set, and the file must not be emptied on opening: it still
  // holds 2 * 3034 = 6068 bytes at the end.
  Start(true, true);
  EXPECT_TRUE(IO_IsPlayingBack());
  EXPECT_FALSE(IO_IsRecording());
  Frame();
  Frame();
  // A third frame runs past the two recorded ones and must not be appended to the file.
  Frame();
  IO_Shutdown();
  EXPECT_EQ(test::ReadFile(file).size(), 2 * kRecordFrameSize);
}

TEST_F(RecordTest, AFileThatCannotBeOpenedLeavesTheFeatureOffAndSaysSo) {
  // The parent directory does not exist, so neither creating the file nor reading it can succeed.
  file = dir / "missing/input.rec";
  Start(true, false);
  EXPECT_FALSE(IO_IsRecording());
  EXPECT_NE(diagnostics.text.find("-record: cannot open " + file + ": No such file or directory\n"), std::string::npos)
      << diagnostics.text;
  Start(false, true);
  EXPECT_FALSE(IO_IsPlayingBack());
  EXPECT_NE(diagnostics.text.find("-playback: cannot open " + file + ": "), std::string::npos) << diagnostics.text;
  Press(SDL_SCANCODE_A);
  Frame();
  EXPECT_TRUE(IO_KeyDown('A')) << "live input as usual";
  // An empty name leaves recording off too.
  file.clear();
  Start(true, false);
  EXPECT_FALSE(IO_IsRecording());
}

TEST_F(RecordTest, ARestartedRunRecordsFromAnEmptyFile) {
  Start(true, false);
  Frame();
  Frame();
  Frame();
  // Start ends the first session itself. Opening for recording discards the three old frames, so
  // one frame of 3034 bytes remains and not four.
  Start(true, false);  // the next run
  Frame();
  IO_Shutdown();
  EXPECT_EQ(test::ReadFile(file).size(), kRecordFrameSize);
}

}  // namespace
}  // namespace input
