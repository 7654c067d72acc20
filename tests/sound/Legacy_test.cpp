// The legacy sound system of games made before the new engine: sounds heard through the wave driver, the
// four rotating sources, volumes and fades counted in frames, the gate against the new engine, the sound
// resource built-ins over the legacy table, music through the media command layer, and the CD player on a
// disc image the test writes.
#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Linux/MediaCommand.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

constexpr int32_t kKindNormal = 0;
constexpr int32_t kKindMusic = 1;

class Legacy : public AudioTest {
 protected:
  // No drive of the machine running the tests takes part: the CD drive is a disc image that is not there.
  void SetUp() override {
    AudioTest::SetUp();
    setenv("RUNNER_CD_DRIVE", (m_dir / "no disc.cue").c_str(), 1);
  }
  void TearDown() override {
    AudioTest::TearDown();
    unsetenv("RUNNER_CD_DRIVE");
  }
  // snd_tone (0): a 440 Hz WAV of the data file; snd_music (1): "music.mp3" in the game folder, a 660 Hz tone
  // of one second; snd_theme (2): "theme.midi", played as "theme.mp3" when that file is there.
  void StartGame(bool newEngine = false) {
    GameBuilder game(gamebuilder::CodeMode::Text);
    if (newEngine) UseNewEngine(game);
    game.AddAudio(ToneWav(440, 1.0, 0.5));
    game.AddSound({.name = "snd_tone", .kind = kKindNormal, .volume = 1.0f, .group = 1, .audio = 0});
    game.AddSound({.name = "snd_music", .kind = kKindMusic, .extension = ".mp3", .fileName = "music.mp3"});
    game.AddSound({.name = "snd_theme", .kind = kKindMusic, .extension = ".midi", .fileName = "theme.midi"});
    std::vector<uint8_t> mp3 = Fixture("tone660_mono_1s.mp3");
    test::WriteFile(m_dir / "music.mp3", std::string(mp3.begin(), mp3.end()));
    Start(game);
    TakeLog();
  }
  void AddTheme() {
    std::vector<uint8_t> mp3 = Fixture("tone660_mono_1s.mp3");
    test::WriteFile(m_dir / "theme.mp3", std::string(mp3.begin(), mp3.end()));
  }
  static HardwareSound* Hardware(int32_t sound) {
    HardwareSoundSlot* slot = Sound_GetHardwareSlot(Sound_Get(sound)->slot);
    return slot != nullptr ? slot->sound : nullptr;
  }
  static float Gain(ALuint source) {
    float gain = -1;
    alGetSourcef(source, AL_GAIN, &gain);
    return gain;
  }
};

TEST_F(Legacy, APlayedSoundIsHeardAndAFifthPlayRestartsTheFirstSource) {
  Listen();
  StartGame();
  EXPECT_EQ(TakeOutput(), "");
  HardwareSound* hw = Hardware(0);  // preloaded: prepared with the game
  ASSERT_NE(hw, nullptr);
  Call("sound_play", {R(0)});
  EXPECT_EQ(Real("sound_isplaying", {R(0)}), 1);
  Run(0.3);
  for (int i = 0; i < 3; ++i) Call("sound_play", {R(0)});
  Run(0.1);
  float first = 0, second = 0;
  alGetSourcef(hw->sources[0], AL_SEC_OFFSET, &first);
  alGetSourcef(hw->sources[1], AL_SEC_OFFSET, &second);
  ASSERT_GT(first, second);  // the first source is further on
  Call("sound_play", {R(0)});
  alGetSourcef(hw->sources[0], AL_SEC_OFFSET, &first);
  EXPECT_LT(first, 0.05);  // started again
  EXPECT_EQ(hw->nextSource, 1);
  Call("sound_stop", {R(0)});
  EXPECT_EQ(Real("sound_isplaying", {R(0)}), 0);
  Stop();

  Wav heard = wav();
  double start = heard.Onset(1000);
  ASSERT_GE(start, 0);
  EXPECT_GT(heard.Tone(0, 440, start + 0.05, start + 0.25), 20 * heard.Tone(0, 1000, start + 0.05, start + 0.25));
}

TEST_F(Legacy, VolumeIsReachedAtTheNextFrameAndAFadeOverASecondTakesThirtyFrames) {
  StartGame();
  HardwareSound* hw = Hardware(0);
  ASSERT_NE(hw, nullptr);
  Call("sound_loop", {R(0)});
  Tick();
  EXPECT_FLOAT_EQ(Gain(hw->sources[0]), 1.0f);
  Call("sound_volume", {R(0), R(0.5)});
  EXPECT_FLOAT_EQ(Gain(hw->sources[0]), 1.0f);
  Tick();
  EXPECT_FLOAT_EQ(Gain(hw->sources[0]), 0.5f);

  Call("sound_fade", {R(0), R(0), R(1000)});  // no room: 30 frames a second
  Tick(29);
  EXPECT_NEAR(Gain(hw->sources[0]), 0.5f / 30, 1e-4);
  Tick();
  EXPECT_NEAR(Gain(hw->sources[0]), 0.0f, 1e-6);
  EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 0.5);  // a fade leaves the stored volume

  // A play after part of a fade goes back to the stored volume at the next frame.
  Call("sound_fade", {R(0), R(1), R(1000)});
  Tick(15);
  Call("sound_play", {R(0)});
  Tick();
  EXPECT_FLOAT_EQ(Gain(hw->sources[0]), 0.5f);

  Call("sound_global_volume", {R(0.5)});
  Call("sound_play", {R(0)});  // the third source
  EXPECT_FLOAT_EQ(Gain(hw->sources[2]), 0.25f);
}

TEST_F(Legacy, TheTablesAreReadWithTheirLinesAndDamagedOnesStopTheLoad) {
  GameBuilder good(gamebuilder::CodeMode::Text);
  good.AddAudio(ToneWav(440, 0.05));
  good.AddSound({.name = "snd_a", .kind = kKindNormal, .audio = 0});
  good.AddSound({.name = "snd_b", .kind = kKindNormal, .audio = 7});  // names no entry
  Start(good);
  std::string log = TakeLog();
  EXPECT_NE(log.find("Sound_Init()\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Wave_Init()\n"), std::string::npos) << log;
  EXPECT_EQ(Sound_Find("snd_b"), 1);
  EXPECT_NE(Sound_Get(0)->dataEntry, nullptr);
  EXPECT_EQ(Sound_Get(1)->dataEntry, nullptr);
  Stop();

  using gamebuilder::BuiltGame;
  using gamebuilder::ChunkSpan;
  const struct {
    const char* name;
    const char* chunk;
    uint32_t (*where)(const BuiltGame& g, const ChunkSpan& c);  // the word to damage
    uint32_t value;
  } cases[] = {
      {"a sound table longer than its chunk", "SOND", [](const BuiltGame&, const ChunkSpan& c) { return c.data(); },
       1000},
      {"a sound entry past the end", "SOND", [](const BuiltGame&, const ChunkSpan& c) { return c.data() + 4; },
       0x7FFFFFF0},
      {"a sound's name outside the file", "SOND",
       [](const BuiltGame& g, const ChunkSpan& c) { return g.U32At(c.data() + 4); }, 0xFFFFFF00},
      {"a sound's extension outside the file", "SOND",
       [](const BuiltGame& g, const ChunkSpan& c) { return g.U32At(c.data() + 4) + 8; }, 0xFFFFFF00},
      {"a sound's file name outside the file", "SOND",
       [](const BuiltGame& g, const ChunkSpan& c) { return g.U32At(c.data() + 4) + 12; }, 0xFFFFFF00},
      {"a wave whose length runs past the end", "AUDO",
       [](const BuiltGame& g, const ChunkSpan& c) { return g.U32At(c.data() + 4); }, 0x10000000},
      {"a wave past the end", "AUDO", [](const BuiltGame&, const ChunkSpan& c) { return c.data() + 4; }, 0xFFFFFFF0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameBuilder game(gamebuilder::CodeMode::Text);
    game.AddAudio(ToneWav(440, 0.05));
    game.AddSound({.name = "snd_a", .kind = kKindNormal, .extension = ".wav", .fileName = "a.wav", .audio = 0});
    BuiltGame built = game.Build();
    built.PutU32(c.where(built, built.Chunk(c.chunk)), c.value);
    EXPECT_FALSE(test::LoadGameBytes(built.bytes));
    EXPECT_NE(TakeLog().find("Bad game file: "), std::string::npos);
    test::FreeScriptEngine();
    Runner_ClearLoadError();
  }
}

TEST_F(Legacy, TheNewEngineGatesThePlayingBuiltInsButNotTheThreeDimensionalOnes) {
  StartGame(true);
  Call("sound_play", {R(0)});
  Call("sound_pan", {R(0), R(1)});
  EXPECT_EQ(TakeOutput(), "");
  Call("sound_3d_set_sound_velocity", {R(0), R(1), R(2), R(3)});
  EXPECT_NE(TakeOutput().find("Sound does not exist."), std::string::npos);
}

TEST_F(Legacy, MissingSoundsAreReportedExceptByIsPlaying) {
  StartGame();
  EXPECT_EQ(Real("sound_isplaying", {R(9)}), 0);
  EXPECT_EQ(TakeOutput(), "");
  for (const char* name : {"sound_play", "sound_stop", "sound_pan", "sound_effect_echo", "sound_3d_set_sound_cone"}) {
    Call(name, {R(9), R(0)});
    EXPECT_NE(TakeOutput().find("Sound does not exist."), std::string::npos) << name;
  }
  for (const char* name : {"sound_background_tempo", "sound_set_search_directory"}) {
    Call(name, {R(9)});
    EXPECT_EQ(TakeOutput(), "") << name;
  }
}

TEST_F(Legacy, TheResourceBuiltInsReadAndChangeTheLegacyTable) {
  StartGame();
  EXPECT_EQ(Text("sound_get_name", {R(1)}), "snd_music");
  EXPECT_EQ(Real("sound_get_kind", {R(1)}), kKindMusic);
  EXPECT_EQ(Real("sound_get_preload", {R(0)}), 1);
  EXPECT_EQ(Real("sound_get_preload", {R(1)}), 0);
  EXPECT_EQ(Real("sound_exists", {R(3)}), 0);

  std::vector<uint8_t> tone = ToneWav(880, 0.5);
  test::WriteFile(m_dir / "extra.wav", std::string(tone.begin(), tone.end()));
  EXPECT_EQ(Real("sound_add", {S("missing.wav"), R(0), R(1)}), -1);
  EXPECT_EQ(Real("sound_add", {S("extra.wav"), R(0), R(0)}), 4);  // the failed add kept its slot 3
  EXPECT_EQ(Sound_Get(4)->slot, -1);                              // not preloaded: prepared by its first play
  Call("sound_play", {R(4)});
  EXPECT_EQ(Real("sound_isplaying", {R(4)}), 1);
  EXPECT_EQ(Real("sound_add", {S("extra.wav"), R(0), R(1)}), 5);
  EXPECT_GE(Sound_Get(5)->slot, 0);  // preloaded: prepared at once
  EXPECT_EQ(Text("sound_get_name", {R(5)}), "extra.wav");

  EXPECT_EQ(Real("sound_replace", {R(9), S("extra.wav"), R(0), R(1)}), 0);
  EXPECT_NE(TakeOutput().find("Trying to replace non-existing sound."), std::string::npos);
  EXPECT_EQ(Real("sound_replace", {R(1), S("extra.wav"), R(0), R(1)}), 1);
  EXPECT_EQ(Text("sound_get_name", {R(1)}), "snd_music");  // the name stays
  EXPECT_EQ(Real("sound_get_kind", {R(1)}), kKindNormal);
  EXPECT_EQ(Real("sound_delete", {R(1)}), 1);
  EXPECT_EQ(Real("sound_delete", {R(1)}), 0);
  EXPECT_NE(TakeOutput().find("Trying to delete non-existing sound."), std::string::npos);
  EXPECT_EQ(Text("sound_get_name", {R(1)}), "<undefined>");
}

TEST_F(Legacy, MusicPlaysThroughNumberedAliases) {
  Listen();
  StartGame();
  Call("sound_play", {R(1)});
  EXPECT_EQ(TakeLog(), "");
  EXPECT_EQ(Real("sound_isplaying", {R(1)}), 1);
  // The numbering goes on from where the process left it: an earlier file that could not be opened
  // still took its number.
  std::string status = "status MediaFile" + std::to_string(MP3_MediaId()) + " mode";
  EXPECT_EQ(Text("MCI_command", {S(status.c_str())}), "playing");
  Run(0.3);
  // Played again: stopped first, so the alias is 1 again.
  Call("sound_play", {R(1)});
  EXPECT_EQ(MP3_MediaId(), 1);
  // Played to its end: alias 1 stays open and the next file takes 2.
  EXPECT_TRUE(RunUntil([] { return Real("sound_isplaying", {R(1)}) == 0; }));
  EXPECT_EQ(Text("MCI_command", {S("status MediaFile1 mode")}), "stopped");
  AddTheme();
  Call("sound_play", {R(2)});  // "theme.midi" plays "theme.mp3"
  EXPECT_EQ(MP3_MediaId(), 2);
  EXPECT_EQ(Text("MCI_command", {S("status MediaFile2 mode")}), "playing");
  EXPECT_EQ(Text("MCI_command", {S("status MediaFile1 mode")}), "stopped");
  EXPECT_EQ(TakeLog(), "");
  Call("sound_stop", {R(2)});
  EXPECT_EQ(Text("MCI_command", {S("status MediaFile2 mode")}), "");  // closed
  Stop();

  Wav heard = wav();
  double start = heard.Onset(1000);
  ASSERT_GE(start, 0);
  EXPECT_GT(heard.Tone(0, 660, start + 0.05, start + 0.25), 20 * heard.Tone(0, 440, start + 0.05, start + 0.25));
}

TEST_F(Legacy, AMusicFileThatCannotBeOpenedGivesItsLinesAndPlaysNothing) {
  StartGame();
  Call("sound_play", {R(2)});  // no "theme.mp3"
  std::string log = TakeLog();
  EXPECT_NE(log.find("error opening mp3 file "), std::string::npos) << log;
  EXPECT_NE(log.find("theme.mp3 - "), std::string::npos) << log;
  EXPECT_NE(log.find("error playing file for "), std::string::npos) << log;
  EXPECT_EQ(Real("sound_isplaying", {R(2)}), 0);
}

TEST_F(Legacy, MusicVolumeFadesOverFramesAsTheCommandsVolume) {
  StartGame();
  std::vector<std::string> sent;
  MediaCommand_SetLog(&sent);
  Call("sound_play", {R(1)});
  Call("sound_fade", {R(1), R(0.5), R(66)});  // 2 frames of 33 ms at 30 a second
  Tick(3);
  MediaCommand_SetLog(nullptr);
  std::string alias = "setaudio MediaFile" + std::to_string(MP3_MediaId());
  const std::vector<std::string> volumes = {alias + " volume to 1000", alias + " volume to 750",
                                            alias + " volume to 500"};
  std::vector<std::string> got;
  for (const std::string& c : sent)
    if (c.rfind("setaudio", 0) == 0) got.push_back(c);
  EXPECT_EQ(got, volumes);
}

// The command layer as a game reaches it through MCI_command.
TEST_F(Legacy, TheCommandLayerAnswersOnlyTheFormsItKnows) {
  StartGame();
  std::string mp3 = m_dir / "music.mp3";
  const struct {
    std::string command;
    std::string reply;
  } cases[] = {
      {"open \"" + mp3 + "\" type mpegvideo alias song", ""},
      {"status song mode", "stopped"},
      {"play song repeat", ""},
      {"STATUS song MODE", "playing"},
      {"pause song", ""},
      {"status song mode", "paused"},
      {"setaudio song volume to 250", ""},
      {"setaudio song volume to 2500", ""},                    // refused
      {"open \"" + mp3 + "\" type mpegvideo alias song", ""},  // the alias is taken
      {"close song", ""},
      {"status song mode", ""},  // closed
      {"open \"" + (m_dir / "game.win") + "\" type mpegvideo alias other", ""},
      {"status other mode", ""},  // a file that is no music does not open
      {"open \"/no such\" type mpegvideo alias x", ""},
      {"save song \"/tmp/x\"", ""},
      {"record song", ""},
      {"delete song", ""},
      {"open \"unterminated type mpegvideo alias x", ""},
      {"", ""},
      {"status cdaudio media present", "false"},
      {"status cdaudio number of tracks", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text("MCI_command", {S(c.command.c_str())}), c.reply) << c.command;

  char reply[4];
  EXPECT_EQ(MediaCommand_Send("status cdaudio media present", reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "fal");  // cut to the reply's room
  EXPECT_NE(MediaCommand_Send("status cdaudio number of tracks", reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "");
}

TEST_F(Legacy, WithoutADiscEveryCdQueryIsZero) {
  StartGame();
  for (const char* name : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length", "cd_position",
                           "cd_track_position"})
    EXPECT_EQ(Real(name), 0) << name;
  EXPECT_EQ(Real("cd_track_length", {R(0)}), 0);
  Call("cd_play", {R(1), R(2)});
  Call("cd_init", {});
  EXPECT_EQ(Real("cd_playing"), 0);
}

// A disc image of two tone tracks, written as a BIN/CUE pair: track 1 440 Hz for 2 s, track 2 660 Hz for
// 2.4 s, 16-bit stereo at 44100 Hz. The CD player plays it through libcdio as it would a drive.
class CdPlayer : public Legacy {
 protected:
  void InsertDisc() {
    std::vector<int16_t> first = gamebuilder::SineSamples(440, 2.0, 44100, 2, 0.5);
    std::vector<int16_t> second = gamebuilder::SineSamples(660, 2.4, 44100, 2, 0.5);
    first.insert(first.end(), second.begin(), second.end());
    test::WriteFile(m_dir / "disc.bin",
                    std::string(reinterpret_cast<const char*>(first.data()), first.size() * sizeof(int16_t)));
    test::WriteFile(m_dir / "disc.cue",
                    "FILE \"disc.bin\" BINARY\n"
                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
    setenv("RUNNER_CD_DRIVE", (m_dir / "disc.cue").c_str(), 1);
    Call("cd_init", {});  // the drive is looked for again
  }
};

TEST_F(CdPlayer, TheSequencesReadTheDiscsTableOfContentsAndPositions) {
  StartGame();
  InsertDisc();
  std::vector<std::string> sent;
  MediaCommand_SetLog(&sent);
  // The commands after the presence check ("open cdaudio", "status cdaudio media present").
  auto After = [&]() {
    std::vector<std::string> rest;
    for (const std::string& c : sent)
      if (c != "open cdaudio" && c != "status cdaudio media present" && c != "status cdaudio number of tracks")
        rest.push_back(c);
    sent.clear();
    return rest;
  };
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    double value;
  } queries[] = {
      {"cd_present", {}, 1},           {"cd_number", {}, 2},         {"cd_track_length", {R(1)}, 2000},
      {"cd_track_length", {R(2)}, 2400}, {"cd_track_length", {R(3)}, 0}, {"cd_length", {}, 4400},
      {"cd_track", {}, 1},             {"cd_position", {}, 0},       {"cd_track_position", {}, 0},
      {"cd_playing", {}, 0},           {"cd_paused", {}, 1},  // stopped counts as paused
  };
  for (const auto& q : queries) EXPECT_EQ(Real(q.name, q.args), q.value) << q.name;
  sent.clear();
  EXPECT_EQ(Real("cd_track_length", {R(0)}), 0);
  EXPECT_EQ(After(), std::vector<std::string>{});

  Call("cd_play", {R(2), R(1)});
  EXPECT_EQ(After(), std::vector<std::string>{"set cdaudio time format tmsf wait"});
  EXPECT_EQ(Real("cd_playing"), 0);
  sent.clear();
  Call("cd_play", {R(0), R(99)});
  EXPECT_EQ(After(), (std::vector<std::string>{"set cdaudio time format tmsf wait", "play cdaudio from 1"}));
  Call("cd_play", {R(1), R(1)});
  EXPECT_EQ(After(), (std::vector<std::string>{"set cdaudio time format tmsf wait", "play cdaudio from 1 to 2"}));
  EXPECT_EQ(Real("cd_playing"), 1);
  Call("cd_pause", {});
  EXPECT_EQ(Real("cd_paused"), 1);
  EXPECT_EQ(Real("cd_playing"), 0);
  Call("cd_stop", {});
  EXPECT_EQ(Real("cd_paused"), 1);
  sent.clear();

  // One second into track 1, then 100 ms into track 2, while stopped.
  Call("cd_set_track_position", {R(1000)});
  std::vector<std::string> rest = After();
  ASSERT_GE(rest.size(), 2u);
  EXPECT_EQ(rest[rest.size() - 2], "seek cdaudio to 1:0:1");
  EXPECT_EQ(rest.back(), "set cdaudio time format tmsf");
  EXPECT_EQ(Real("cd_position"), 1000);
  EXPECT_EQ(Real("cd_track_position"), 1000);
  Call("cd_set_position", {R(2100)});
  EXPECT_EQ(Real("cd_track"), 2);
  EXPECT_EQ(Real("cd_position"), 2100);
  EXPECT_EQ(Real("cd_track_position"), 0);  // whole seconds only
  MediaCommand_SetLog(nullptr);

  // The replies as a game sees them through MCI_command, in both time formats.
  const struct {
    const char* command;
    const char* reply;
  } replies[] = {
      {"status cdaudio position", "02:00:00:07"},  // 100 ms: 7 whole sectors of 1/75 s
      {"status cdaudio length track 2", "00:02:30"},
      {"status cdaudio length", "00:04:30"},
      {"status cdaudio mode", "stopped"},
      {"seek cdaudio to 3", ""},        // no track 3
      {"seek cdaudio to 2:0:3:0", ""},  // past the end of the disc
      {"seek cdaudio to 2:x", ""},
      {"seek cdaudio to 1:1:2:3:4", ""},
      {"play cdaudio from 2 to 1", ""},
      {"status cdaudio position", "02:00:00:07"},  // none of them moved it
      {"seek cdaudio to 2:0:1:10", ""},
      {"status cdaudio position", "02:00:01:10"},
      {"set cdaudio door open", ""},  // an image has no door
      {"status cdaudio media present", "true"},
      {"set cdaudio time format ms", ""},
      {"status cdaudio position", "3133"},
      {"status cdaudio length", "4400"},
      {"status cdaudio length track 1", "2000"},
      {"status cdaudio length track 9", ""},
      {"seek cdaudio to 4400", ""},
      {"status cdaudio position", "4400"},
      {"seek cdaudio to 4401", ""},
      {"set cdaudio time format frames", ""},
      {"status cdaudio position", "4400"},
      {"set cdaudio time format tmsf", ""},
      {"status cdaudio position", "02:00:02:30"},
  };
  for (const auto& r : replies) EXPECT_EQ(Text("MCI_command", {S(r.command)}), r.reply) << r.command;
  char reply[8];
  EXPECT_EQ(MediaCommand_Send("set cdaudio door open", reply, sizeof reply), kMediaNoDoor);
  EXPECT_EQ(MediaCommand_Send("seek cdaudio to 3", reply, sizeof reply), kMediaBadParameter);

  // cd_init closes the drive; it is found again by the next command, with the disc taken out.
  setenv("RUNNER_CD_DRIVE", (m_dir / "no disc.cue").c_str(), 1);
  Call("cd_init", {});
  EXPECT_EQ(Real("cd_present"), 0);
  EXPECT_EQ(Text("MCI_command", {S("status cdaudio mode")}), "not ready");
  EXPECT_EQ(MediaCommand_Send("status cdaudio position", reply, sizeof reply), kMediaNoDisc);
}

// What the player hears: the second tone for the second track's length, a pause that holds the position,
// the rest of the first track up to where the second begins, and a stop that holds where it stopped. The
// WAV's stretches of one tone, in order, with their lengths.
TEST_F(CdPlayer, TheTracksAreReadDigitallyAndPlayedThroughTheAudioDevice) {
  Listen();
  StartGame();
  InsertDisc();
  Call("cd_play", {R(2), R(2)});
  EXPECT_EQ(Real("cd_playing"), 1);
  EXPECT_EQ(Real("cd_track"), 2);
  ASSERT_TRUE(RunUntil([&] { return Real("cd_position") >= 2600; }));

  Call("cd_pause", {});
  EXPECT_EQ(Real("cd_playing"), 0);
  EXPECT_EQ(Real("cd_paused"), 1);
  double paused = Real("cd_position");
  Run(0.4);
  EXPECT_EQ(Real("cd_position"), paused);
  Call("cd_resume", {});
  EXPECT_EQ(Real("cd_playing"), 1);
  ASSERT_TRUE(RunUntil([&] { return Real("cd_position") > paused + 200; }));
  ASSERT_TRUE(RunUntil([&] { return Real("cd_playing") == 0; }));  // the end of the disc
  EXPECT_EQ(Real("cd_position"), 4400);
  EXPECT_EQ(Real("cd_track"), 2);
  EXPECT_EQ(Real("cd_track_position"), 2000);
  Run(0.3);

  // The last half second of track 1 (1 s 38/75 in): it stops where track 2 begins.
  EXPECT_EQ(Text("MCI_command", {S("play cdaudio from 1:0:1:38 to 2")}), "");
  EXPECT_EQ(Real("cd_playing"), 1);
  ASSERT_TRUE(RunUntil([&] { return Real("cd_playing") == 0; }));
  EXPECT_EQ(Real("cd_position"), 2000);
  EXPECT_EQ(Real("cd_track"), 2);
  Run(0.3);

  Call("cd_play", {R(2), R(2)});
  ASSERT_TRUE(RunUntil([&] { return Real("cd_position") >= 2300; }));
  Call("cd_stop", {});
  EXPECT_EQ(Real("cd_playing"), 0);
  double stopped = Real("cd_position");
  EXPECT_GE(stopped, 2300);
  EXPECT_LT(stopped, 4400);
  Run(0.3);
  EXPECT_EQ(Real("cd_position"), stopped);
  Stop();

  // Each 50 ms window as the tone it holds ('a' 440 Hz, 'b' 660 Hz) or '.' for quiet; runs shorter than
  // 100 ms (windows across a change) are left out. A window counts as tone when at least half of it is
  // (its RMS at least the full tone's times the root of one half), so a stretch's length is off by at most
  // half a window at each end, either way.
  Wav heard = wav();
  ASSERT_GT(heard.Seconds(), 4.0);
  constexpr double kWindow = 0.05;
  double loudest = 0;
  for (double t = 0; t + kWindow <= heard.Seconds(); t += kWindow)
    loudest = std::max(loudest, heard.Rms(0, t, t + kWindow));
  ASSERT_GT(loudest, 1000);
  std::vector<std::pair<char, double>> runs;
  for (double t = 0; t + kWindow <= heard.Seconds(); t += kWindow) {
    char kind = '.';
    if (heard.Rms(0, t, t + kWindow) >= loudest * std::sqrt(0.5))
      kind = heard.Tone(0, 440, t, t + kWindow) > heard.Tone(0, 660, t, t + kWindow) ? 'a' : 'b';
    if (runs.empty() || runs.back().first != kind)
      runs.push_back({kind, kWindow});
    else
      runs.back().second += kWindow;
  }
  std::string order;
  std::vector<double> lengths;
  for (const auto& [kind, seconds] : runs) {
    if (seconds < 0.1) continue;
    if (!order.empty() && order.back() == kind) {
      lengths.back() += seconds;
    } else {
      order += kind;
      lengths.push_back(seconds);
    }
  }
  // The quiet before the first play may be shorter than a run that counts, when the disc starts as soon
  // as the mixer does: only the tones and the gaps between them are the player's.
  if (!order.empty() && order.front() != '.') {
    order.insert(order.begin(), '.');
    lengths.insert(lengths.begin(), 0.0);
  }
  const std::string shown = testing::PrintToString(lengths);
  ASSERT_EQ(order, ".b.b.a.b.") << shown;
  EXPECT_NEAR(lengths[1] + lengths[3], 2.4, 0.15) << shown;  // the whole of track 2, around the pause
  EXPECT_GE(lengths[2], 0.35) << shown;                      // the pause
  EXPECT_NEAR(lengths[5], 0.5, 0.1) << shown;                // the end of track 1
  EXPECT_NEAR(lengths[7], (stopped - 2000) / 1000, 0.15) << shown;
  // Each tone is clean: the other is far below it.
  double start = heard.Onset(1000);
  EXPECT_GT(heard.Tone(0, 660, start + 0.1, start + 0.5), 20 * heard.Tone(0, 440, start + 0.1, start + 0.5));
}

}  // namespace
}  // namespace sound
