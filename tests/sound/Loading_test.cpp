// The audio chunks read from a game file: names and kinds of the sounds, the binding of their data, and
// damaged tables or entries that reach outside the file, which stop the load before anything reads them.
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::BuiltGame;
using gamebuilder::GameBuilder;

class Loading : public AudioTest {
 protected:
  static void AddSounds(GameBuilder& game) {
    UseNewEngine(game);
    game.AddAudioGroup("audiogroup_default");
    game.AddAudio(ToneWav(440, 0.05));
    game.AddSound({.name = "snd_same", .kind = kSoundUncompressed, .audio = 0});
    game.AddGap(GameBuilder::Kind::Sound);
    game.AddSound({.name = "snd_same", .kind = 7, .fileName = "old.ogg"});
    game.AddSound({.name = "snd_far", .kind = kSoundUncompressed, .audio = 5});
  }
};

TEST_F(Loading, SoundsAreReadWithTheirKindsAndBoundToTheirData) {
  GameBuilder game(gamebuilder::CodeMode::Text);
  AddSounds(game);
  Start(game);
  std::string log = TakeLog();
  EXPECT_NE(log.find("Audio_Load()\n"), std::string::npos);
  EXPECT_NE(log.find("AudioGroup_Load()\n"), std::string::npos);
  EXPECT_NE(log.find("Audio_WAVs()\n"), std::string::npos);
  EXPECT_EQ(Audio_GetSoundIndex("snd_same"), 2);  // the later of two equal names
  EXPECT_EQ(Audio_GetSoundIndex("snd_none"), -1);
  EXPECT_EQ(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Real("audio_exists", {R(1)}), 0);
  EXPECT_EQ(Real("audio_get_type", {R(2)}), 1);  // an older kind plays from its own file
  EXPECT_EQ(Real("audio_get_type", {R(0)}), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(Real("audio_sound_length", {R(0)})), 0.05f);
  EXPECT_EQ(Audio_GetSound(3)->dataEntry, nullptr);  // its AUDO index names no entry
  EXPECT_EQ(Real("audio_play_sound", {R(9), R(1), R(0)}), 0);
  EXPECT_EQ(TakeLog(), "Error: no sound exists for soundid 9\n");
}

TEST_F(Loading, TablesAndEntriesOutsideTheFileStopTheLoad) {
  const struct {
    const char* name;
    const char* chunk;
    uint32_t (*where)(const BuiltGame& g, const gamebuilder::ChunkSpan& c);  // the word to damage
    uint32_t value;
  } cases[] = {
      {"a sound table longer than its chunk", "SOND",
       [](const BuiltGame&, const gamebuilder::ChunkSpan& c) { return c.data(); }, 1000},
      {"a sound entry past the end", "SOND",
       [](const BuiltGame&, const gamebuilder::ChunkSpan& c) { return c.data() + 4; }, 0x7FFFFFF0},
      {"a sound's name outside the file", "SOND",
       [](const BuiltGame& g, const gamebuilder::ChunkSpan& c) { return g.U32At(c.data() + 4); }, 0xFFFFFF00},
      {"a sound's file name outside the file", "SOND",
       [](const BuiltGame& g, const gamebuilder::ChunkSpan& c) { return g.U32At(c.data() + 4) + 12; }, 0xFFFFFF00},
      {"an audio entry whose length runs past the end", "AUDO",
       [](const BuiltGame& g, const gamebuilder::ChunkSpan& c) { return g.U32At(c.data() + 4); }, 0x10000000},
      {"an audio entry past the end", "AUDO",
       [](const BuiltGame&, const gamebuilder::ChunkSpan& c) { return c.data() + 4; }, 0xFFFFFFF0},
      {"a group's name outside the file", "AGRP",
       [](const BuiltGame& g, const gamebuilder::ChunkSpan& c) { return g.U32At(c.data() + 4); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameBuilder game(gamebuilder::CodeMode::Text);
    AddSounds(game);
    BuiltGame built = game.Build();
    built.PutU32(c.where(built, built.Chunk(c.chunk)), c.value);
    EXPECT_FALSE(test::LoadGameBytes(built.bytes));
    EXPECT_NE(TakeLog().find("Bad game file: "), std::string::npos);
    test::FreeScriptEngine();
    Runner_ClearLoadError();
  }
}

TEST_F(Loading, AGroupFileIsCheckedWholeBeforeItIsBound) {
  std::vector<uint8_t> good = gamebuilder::BuildAudioGroupFile({ToneWav(440, 0.01), ToneWav(440, 0.01)});
  EXPECT_TRUE(AudioGroup_CheckFile(good.data(), static_cast<uint32_t>(good.size())));
  auto put = [](std::vector<uint8_t> file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return file;
  };
  uint32_t firstEntry = good[20] | good[21] << 8 | good[22] << 16 | static_cast<uint32_t>(good[23]) << 24;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } refused[] = {
      {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"a chunk size of 0", put(good, 12, 0)},
      {"a chunk size past the end", put(good, 12, static_cast<uint32_t>(good.size()))},
      {"more entries than the chunk holds", put(good, 16, 1000)},
      {"an entry past the end", put(good, 20, static_cast<uint32_t>(good.size()))},
      {"an entry whose length runs past the end", put(good, firstEntry, 0xFFFFFFF0)},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(AudioGroup_CheckFile(r.file.data(), static_cast<uint32_t>(r.file.size()))) << r.name;
}

}  // namespace
}  // namespace sound
