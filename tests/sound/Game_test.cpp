// Whole runs of the runner with games that play sounds, heard through OpenAL's wave driver: voice ids, the
// tone itself, the master gain, a sound placed beside the listener, a fade counted in frames at the room's
// speed, the events of an audio group's load and of a play queue, "-noaudio", a device that cannot open, and
// a disc image that is a FIFO.
#include <sys/stat.h>

#include <cstdio>

#include "Files/Sound/Audio_Main.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using namespace gamebuilder;

// Writes the game beside an audio group file and runs it, OpenAL writing into the folder's "heard.wav".
test::ProcessResult RunGame(GameBuilder& game, const test::TempDir& dir, const std::vector<std::string>& options = {}) {
  std::string path = dir / "game.win";
  std::vector<uint8_t> bytes = game.Bytes();
  test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> args = {"-game", path, "-noerrors"};
  args.insert(args.end(), options.begin(), options.end());
  std::string config = WriteWaveConfig(dir, dir / "heard.wav");
  return test::RunRunner(args, dir.path(), {{"ALSOFT_CONF", config}});
}

void UseNewEngine(GameBuilder& game) {
  game.header.name = "Sound";
  game.options.flags |= 0x4;
}

// One object whose step event runs the phases of the test at frames counted from its creation.
void AddConductor(GameBuilder& game, const std::string& create, const std::string& step,
                  const std::vector<Event>& more = {}) {
  Object o;
  o.name = "obj_conductor";
  o.events = {{kEventCreate, 0, "frame = 0\n" + create}, {kEventStep, 0, step + "\nframe += 1"}};
  o.events.insert(o.events.end(), more.begin(), more.end());
  int32_t index = game.AddObject(o);
  Room room;
  room.name = "rm_sound";
  room.speed = 60;
  room.instances.push_back({.object = index});
  game.AddRoom(room);
}

TEST(SoundGame, VoicesTheToneTheMasterGainPlacementAndAFadeAreHeard) {
  GameBuilder game(CodeMode::Text);
  UseNewEngine(game);
  game.AddAudio(ToneWav(440, 1.0, 0.5));
  game.AddSound({.name = "snd_tone", .kind = kSoundUncompressed, .audio = 0});
  // Each phase lasts 36 frames from frame 30, when the first frames of the run are past.
  AddConductor(game, "silent = -1",
               "if (frame == 30) { a = audio_play_sound(snd_tone, 1, true) b = audio_play_sound(snd_tone, 1, true)\n"
               "  audio_stop_sound(b) show_debug_message(string(a) + \" \" + string(b)) }\n"
               "if (frame == 66) audio_master_gain(0.5)\n"
               "if (frame == 102) { audio_master_gain(1) audio_stop_sound(a)\n"
               "  c = audio_play_sound_at(snd_tone, 100, 0, 0, 100, 1000, 1, true, 1) }\n"
               "if (frame == 138) { audio_stop_sound(c) d = audio_play_sound(snd_tone, 1, true)\n"
               "  audio_sound_gain(d, 0, 1000) }\n"
               "if (frame > 138 && silent < 0 && audio_sound_get_gain(d) == 0) {\n"
               "  silent = frame - 138 show_debug_message(\"silent after \" + string(silent)) }\n"
               "if (frame == 220) game_end()");
  test::TempDir dir;
  test::ProcessResult r = RunGame(game, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("300001 300002\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("silent after 62\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("OpenAL error"), std::string::npos) << r.out;

  // The phases are found in what was heard: frames keep their pace only roughly.
  Wav heard = ReadWav(dir / "heard.wav");
  double start = heard.Onset(1000);
  ASSERT_GE(start, 0);
  double full = heard.Rms(0, start + 0.1, start + 0.4);
  EXPECT_GT(heard.Tone(0, 440, start + 0.1, start + 0.4), 20 * heard.Tone(0, 1000, start + 0.1, start + 0.4));
  EXPECT_NEAR(full, heard.Rms(1, start + 0.1, start + 0.4), 50);  // in both channels alike
  double lowered = start + 0.4;
  while (lowered < heard.Seconds() && heard.Rms(0, lowered, lowered + 0.05) > 0.75 * full) lowered += 0.01;
  double half = heard.Rms(0, lowered + 0.1, lowered + 0.35);
  EXPECT_NEAR(Decibels(half / full), -6.02, 0.5);  // half the master gain
  double placed = lowered + 0.35;
  while (placed < heard.Seconds() && heard.Rms(1, placed, placed + 0.05) > 0.3 * half) placed += 0.01;
  // A sound at x = 100 beside a listener that looks along +z with +y up is on its left.
  double left = heard.Rms(0, placed + 0.1, placed + 0.35), right = heard.Rms(1, placed + 0.1, placed + 0.35);
  EXPECT_GT(Decibels(left / right), 10) << left << " " << right;
  EXPECT_LT(heard.Rms(0, heard.Seconds() - 0.1, heard.Seconds()), 30);  // the fade ended in silence
}

TEST(SoundGame, AGroupLoadAndAPlayQueueRaiseTheirEventsWithTheirMaps) {
  GameBuilder game(CodeMode::Text);
  UseNewEngine(game);
  game.AddAudioGroup("audiogroup_default");
  game.AddAudioGroup("grp_extra");
  game.AddSound({.name = "snd_extra", .kind = kSoundUncompressed, .group = 1, .audio = 0});
  // Three stretches of 50 ms of silence (4: 16-bit samples), each in a fixed buffer (0) of its own, queued
  // and played once the first frames of the run are past. (Their order is the in-process tests' to check:
  // the events of one frame reach the game newest first, and a slow frame may gather two.)
  AddConductor(game,
               "show_debug_message(\"load \" + string(audio_group_load(1)))\n"
               "show_debug_message(\"again \" + string(audio_group_load(1)))",
               "if (frame == 30) { q = audio_create_play_queue(4, 44100, audio_mono)\n"
               "  for (i = 0; i < 3; i += 1) { b[i] = buffer_create(4410, 0, 1)\n"
               "    buffer_fill(b[i], 0, 4, 0, 4410) audio_queue_sound(q, b[i], 0, 4410) }\n"
               "  buffer_delete(b[0])\n"
               "  show_debug_message(\"queued \" + string(b[0]) + \" \" + string(b[1]) + \" \" + string(b[2]))\n"
               "  audio_play_sound(q, 1, false) }\n"
               "if (frame == 70) game_end()",
               {{kEventOther, 72,
                 "show_debug_message(ds_map_find_value(async_load, \"type\") + \" \" + "
                 "string(ds_map_find_value(async_load, \"group_id\")))\n"
                 "show_debug_message(\"loaded \" + string(audio_group_is_loaded(1)) + \" \" + "
                 "string(audio_play_sound(snd_extra, 1, false) > 300000))"},
                {kEventOther, 74,
                 "show_debug_message(\"played \" + string(ds_map_find_value(async_load, \"queue_id\")) + \" \" + "
                 "string(ds_map_find_value(async_load, \"buffer_id\")) + \" \" + "
                 "string(ds_map_find_value(async_load, \"queue_shutdown\")))"}});
  test::TempDir dir;
  test::WriteFile(dir / "audiogroup1.dat", [] {
    std::vector<uint8_t> file = BuildAudioGroupFile({ToneWav(440, 0.1)});
    return std::string(file.begin(), file.end());
  }());
  test::ProcessResult r = RunGame(game, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("load 1\nagain 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cannot delete buffer, it's in use"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("queued 0 1 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Audio group 1 -> Loaded\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("audiogroup_load 1\nloaded 1 1\n"), std::string::npos) << r.out;
  for (const char* played : {"played 200000 0 0\n", "played 200000 1 0\n", "played 200000 2 0\n"})
    EXPECT_NE(r.out.find(played), std::string::npos) << r.out;
}

TEST(SoundGame, WithoutAudioNothingPlaysAndNothingIsWritten) {
  GameBuilder game(CodeMode::Text);
  UseNewEngine(game);
  game.AddAudio(ToneWav(440, 0.2));
  game.AddSound({.name = "snd_tone", .kind = kSoundUncompressed, .audio = 0});
  AddConductor(game,
               "show_debug_message(string(audio_system()) + \" \" + string(audio_play_sound(snd_tone, 1, false))"
               " + \" \" + string(audio_play_sound_at(snd_tone, 0, 0, 0, 100, 1000, 1, false, 1))"
               " + \" \" + string(audio_play_sound_on(audio_emitter_create(), snd_tone, false, 1)))",
               "if (frame == 10) game_end()");
  test::TempDir dir;
  test::ProcessResult r = RunGame(game, dir, {"-noaudio"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n0 -1 -1 -1\n"), std::string::npos) << r.out;
  EXPECT_FALSE(test::FileExists(dir / "heard.wav"));
}

// A device that cannot open (the wave driver told to write into a folder that does not exist): the game
// runs on silently as with "-noaudio", the console says why, and OpenAL Soft's own error line reaches
// standard error only when ALSOFT_LOGLEVEL asks for it.
TEST(SoundGame, WithoutADeviceTheGamePlaysSilentlyAndOpenAlKeepsQuietUnlessAsked) {
  GameBuilder game(CodeMode::Text);
  UseNewEngine(game);
  game.AddAudio(ToneWav(440, 0.2));
  game.AddSound({.name = "snd_tone", .kind = kSoundUncompressed, .audio = 0});
  AddConductor(game, "show_debug_message(\"played \" + string(audio_play_sound(snd_tone, 1, false)))",
               "if (frame == 10) game_end()");
  struct Case {
    const char* logLevel;  // "": not set
    bool openAlLine;
  };
  for (const Case& c : {Case{"", false}, Case{"1", true}}) {
    SCOPED_TRACE(std::string("ALSOFT_LOGLEVEL=") + c.logLevel);
    test::TempDir dir;
    std::string path = dir / "game.win";
    std::vector<uint8_t> bytes = game.Bytes();
    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    std::string config = WriteWaveConfig(dir, dir / "missing/heard.wav");
    test::ProcessResult r = test::RunRunner({"-game", path, "-noerrors"}, dir.path(),
                                            {{"ALSOFT_CONF", config}, {"ALSOFT_LOGLEVEL", c.logLevel}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ALUT Error : There was an error opening the ALC device\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("played -1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("AL lib: (EE)") != std::string::npos, c.openAlLine) << r.err;
  }
}

// A game made for the legacy system (the new-audio flag off): a WAV sound, then music looped through its
// seam, and what the command layer answers about it.
TEST(SoundGame, ALegacyGamePlaysItsSoundAndLoopsItsMusicWithoutAGap) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Legacy";
  game.AddAudio(ToneWav(440, 0.3, 0.5));
  game.AddSound({.name = "snd_tone", .kind = 0, .audio = 0});
  game.AddSound({.name = "snd_music", .kind = 1, .extension = ".mp3", .fileName = "music.mp3"});
  AddConductor(game, "",
               "if (frame == 30) sound_play(snd_tone)\n"
               "if (frame == 60) sound_loop(snd_music)\n"
               "if (frame == 70) show_debug_message(\"music \" + string(sound_isplaying(snd_music)) + \" \"\n"
               "  + MCI_command(\"status MediaFile1 mode\") + \" \" + MCI_command(\"what\") + \".\")\n"
               "if (frame == 220) game_end()");
  test::TempDir dir;
  test::WriteFile(dir / "music.mp3", test::ReadFile(FixturePath("tone660_mono_1s.mp3")));
  test::ProcessResult r = RunGame(game, dir);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Sound_Init()\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("music 1 playing .\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;

  Wav heard = ReadWav(dir / "heard.wav");
  double start = heard.Onset(1000);
  ASSERT_GE(start, 0);
  EXPECT_GT(heard.Tone(0, 440, start + 0.05, start + 0.25), 20 * heard.Tone(0, 660, start + 0.05, start + 0.25));
  double music = heard.Onset(1000, start + 0.35);
  ASSERT_GE(music, 0);
  EXPECT_GT(heard.Tone(0, 660, music + 0.1, music + 0.4), 20 * heard.Tone(0, 440, music + 0.1, music + 0.4));
  // The seam of the loop, one second in.
  EXPECT_LE(heard.LongestQuiet(1000, music + 0.8, music + 1.2), 0.006);
  EXPECT_GT(heard.Tone(0, 660, music + 0.9, music + 1.1), 3000);
}

// A disc image whose sheet, or a file the sheet names, is a FIFO that nobody writes to is no disc: the CD
// queries answer at once instead of waiting in the open, and the game goes on to its end.
TEST(SoundGame, ADiscImageThatIsAFifoIsNoDisc) {
  GameBuilder game(CodeMode::Text);
  game.header.name = "Fifo";
  AddConductor(game, "", "if (frame == 1) { show_debug_message(\"> cd \" + string(cd_present())); game_end(); }");
  const struct {
    const char* name;
    const char* fifo;  // made a FIFO; the other files are regular
  } cases[] = {{"the sheet", "disc.cue"}, {"the file it names", "disc.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    test::WriteFile(dir / "disc.bin", std::string(2352 * 75, '\0'));
    std::remove((dir / c.fifo).c_str());
    ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0644), 0);
    std::string path = dir / "game.win";
    game.WriteFile(path);
    test::ProcessResult r = test::RunRunner({"-game", path, "-noerrors"}, dir.path(),
                                            {{"RUNNER_CD_DRIVE", dir / "disc.cue"}});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::Printed(r.out), "cd 0\n") << r.out;
  }
}

}  // namespace
}  // namespace sound
