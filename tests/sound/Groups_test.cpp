// Audio groups loaded from their own files: the default group, refused and missing files, the progress and
// the event of a load, sounds of a group that is not loaded, an unload that frees the group's file, a load
// that the game's own OpenAL calls made meanwhile leave whole, and a load given up when the group goes.
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "Files/Base/VCL.h"
#include "Files/Run/Run_Async.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_Thread.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

class Groups : public AudioTest {
 protected:
  // Groups: 0 the default, 1 three sounds (Ogg data decoded while playing, then two decoded at load), 2 a
  // WAV whose file is missing, 3 a WAV whose file begins with "SOND".
  void StartGroups() {
    std::vector<uint8_t> ogg = Fixture("tone441_stereo_1s.ogg");
    test::WriteFile(folder() + "/audiogroup1.dat", ToText(gamebuilder::BuildAudioGroupFile({ogg, ogg, ogg})));
    std::vector<uint8_t> wrong = gamebuilder::BuildAudioGroupFile({ToneWav(440, 0.1)});
    std::copy_n("SOND", 4, wrong.begin() + 8);
    test::WriteFile(folder() + "/audiogroup3.dat", ToText(wrong));

    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    for (const char* name : {"audiogroup_default", "grp_music", "grp_missing", "grp_wrong"}) game.AddAudioGroup(name);
    game.AddAudio(ToneWav(440, 0.1));
    game.AddSound({.name = "snd_default", .kind = kSoundUncompressed, .group = 0, .audio = 0});
    game.AddSound({.name = "snd_data", .kind = kSoundCompressed, .fileName = "a.ogg", .group = 1, .audio = 0});
    game.AddSound({.name = "snd_decoded", .kind = kSoundDecodeAtLoad, .fileName = "b.ogg", .group = 1, .audio = 1});
    game.AddSound({.name = "snd_decoded2", .kind = kSoundDecodeAtLoad, .fileName = "c.ogg", .group = 1, .audio = 2});
    game.AddSound({.name = "snd_missing", .kind = kSoundUncompressed, .group = 2, .audio = 0});
    game.AddSound({.name = "snd_wrong", .kind = kSoundUncompressed, .group = 3, .audio = 0});
    Start(game);
    TakeLog();
  }
  static std::string ToText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
  static double Play(int32_t sound) { return Real("audio_play_sound", {R(sound), R(1), R(0)}); }
};

TEST_F(Groups, TheDefaultGroupIsAlwaysLoadedAndBadGroupFilesAreRefused) {
  StartGroups();
  EXPECT_EQ(Real("audio_group_load", {R(0)}), 0);
  EXPECT_EQ(Real("audio_group_is_loaded", {R(0)}), 1);
  EXPECT_EQ(Real("audio_group_load_progress", {R(0)}), 100);
  EXPECT_GT(Play(0), 300000);
  EXPECT_EQ(Text("audio_group_name", {R(1)}), "grp_music");
  EXPECT_EQ(Text("audio_group_name", {R(9)}), "<undefined>");
  EXPECT_EQ(Real("audio_group_unload", {R(1)}), 0);  // not loaded
  EXPECT_EQ(Real("audio_group_load_progress", {R(1)}), 0);

  EXPECT_EQ(Real("audio_group_load", {R(3)}), 0);
  EXPECT_EQ(Real("audio_group_load", {R(2)}), 0);
  EXPECT_EQ(Play(4), -1);
  EXPECT_EQ(Real("audio_play_sound_at", {R(5), R(0), R(0), R(0), R(100), R(1000), R(1), R(0), R(1)}), 0);
  Tick();
  EXPECT_EQ(Real("audio_group_is_loaded", {R(3)}), 0);
  EXPECT_EQ(TakeLog(),
            "Format error loading audiogroup3.dat\n"
            "Failed to load audiogroup2.dat\n"
            "snd_missing: Audio Group 2 is not loaded\n"
            "snd_wrong: Audio Group 3 is not loaded\n");
  EXPECT_TRUE(TakeEvents().empty());
}

// The diagnostics console while a group loads: the loader thread stops at each line that begins a sound's
// decoding until the test lets it go on, so the test reads the progress between two sounds while the loader
// stands still. Every line goes on to the test's own console.
class SteppedConsole final : public tagIConsole {
 public:
  explicit SteppedConsole(tagIConsole** slot) : m_slot(slot), m_inner(*slot) { *slot = this; }
  ~SteppedConsole() override {
    LetGoForGood();
    *m_slot = m_inner;
  }
  void OutputV(const char* format, va_list args) override {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_inner->Output("%s", line);
    if (std::strncmp(line, "Decoding ogg", 12) != 0) return;
    int32_t arrival = ++m_arrived;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_allowed >= arrival; });
  }
  // Waits until the loader stands at its next decoding line; false when it has not come within a minute.
  bool WaitForStop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_arrived > m_allowed; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_allowed;
    m_changed.notify_all();
  }
  void LetGoForGood() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowed = INT32_MAX;
    m_changed.notify_all();
  }

 private:
  tagIConsole** m_slot;
  tagIConsole* m_inner;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int32_t m_arrived = 0, m_allowed = 0;
};

TEST_F(Groups, ALoadReportsItsProgressAndItsEndAndAnUnloadFreesTheFile) {
  StartGroups();
  EXPECT_EQ(Play(2), -1);
  {
    SteppedConsole stepped(&g_Console);
    ASSERT_EQ(Real("audio_group_load", {R(1)}), 1);
    EXPECT_EQ(Real("audio_group_load", {R(1)}), 0);    // already loading
    EXPECT_EQ(Real("audio_group_unload", {R(1)}), 0);  // not loaded yet
    // The group's first sound keeps its Ogg data; the second and third are decoded, one after the other.
    for (double expected : {33, 66}) {
      ASSERT_TRUE(stepped.WaitForStop()) << "the loader reached no decoding line";
      EXPECT_EQ(Real("audio_group_load_progress", {R(1)}), expected);
      stepped.LetGo();
    }
    g_AudioGroups[1]->loader->WaitForExit();
  }
  EXPECT_EQ(Real("audio_group_load_progress", {R(1)}), 100);
  EXPECT_EQ(Real("audio_group_is_loaded", {R(1)}), 0);  // until the next frame
  Tick();
  EXPECT_EQ(Real("audio_group_is_loaded", {R(1)}), 1);
  std::vector<PostedEvent> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, kAsyncSaveLoad);
  EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"type", "audiogroup_load"}, {"group_id", "1"}}));

  double voice = Play(2);
  EXPECT_GT(voice, 300000);
  EXPECT_EQ(Real("audio_group_unload", {R(1)}), 1);
  EXPECT_EQ(Real("audio_is_playing", {R(voice)}), 0);  // fading out
  Tick(3);
  EXPECT_EQ(Real("audio_group_is_loaded", {R(1)}), 0);
  EXPECT_EQ(Play(2), -1);
  // The group's file is gone: its sounds no longer point into it.
  EXPECT_EQ(Real("audio_sound_length", {R(1)}), -1);
  EXPECT_EQ(TakeLog(),
            "snd_decoded: Audio Group 1 is not loaded\n"
            "Audio group 1 -> Loading...\n"
            "Audio_WAVs()\n"
            "Decoding ogg b.ogg ...\n"
            "Decoding ogg c.ogg ...\n"
            "Audio group 1 -> Loaded\n"
            "Audio group 1 -> Unloading...\n"
            "Audio group 1 -> Unloaded\n"
            "snd_decoded: Audio Group 1 is not loaded\n");

  // Loaded again, its sounds are bound to the new file.
  ASSERT_EQ(Real("audio_group_load", {R(1)}), 1);
  g_AudioGroups[1]->loader->WaitForExit();
  Tick();
  EXPECT_EQ(Real("audio_sound_length", {R(1)}), 1);
  EXPECT_GT(Play(2), 300000);
}

// A group freed while it loads (the game ends) stops its loader before its next sound: the shut-down never
// waits for a whole group to be prepared. The loader stands at the first of two decodings until the
// freeing has begun.
TEST_F(Groups, AGroupFreedWhileItLoadsStopsItsLoaderBeforeTheNextSound) {
  StartGroups();
  SteppedConsole stepped(&g_Console);
  ASSERT_EQ(Real("audio_group_load", {R(1)}), 1);
  ASSERT_TRUE(stepped.WaitForStop()) << "the loader reached no decoding line";
  AudioGroup* group = g_AudioGroups[1];
  std::thread letGo([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!group->abandoned.load() && std::chrono::steady_clock::now() < deadline) Thread_Sleep(1);
    stepped.LetGoForGood();  // the group is freed only once its loader has ended
  });
  AudioGroup_FreeAll();
  letGo.join();
  EXPECT_EQ(TakeLog(), "Audio group 1 -> Loading...\nAudio_WAVs()\nDecoding ogg b.ogg ...\n");
}

// A loading screen: while the game waits for a group's load event it asks the length of every sound, of
// the group loading (none for a sound not loaded yet, its own for one loaded) and of a group it never loads
// (none: each answer is an OpenAL call that fails, there being no buffer to ask about). Whether the game
// asks or not, the load gives every sound of the group its buffer, and each its own length.
TEST_F(Groups, EverySoundOfAGroupLoadsWhateverTheGameAsksMeanwhile) {
  constexpr int32_t kLoaded = 200, kNeverLoaded = 20, kRate = 44100;
  auto frames = [](int32_t sound) { return 100 + 7 * sound; };  // a length of its own for every sound
  auto expected = [&](int32_t sound) { return sound < kLoaded ? static_cast<float>(frames(sound)) / kRate : -1.0f; };
  std::vector<std::vector<uint8_t>> wavs;
  GameBuilder game(gamebuilder::CodeMode::Text);
  UseNewEngine(game);
  for (const char* name : {"audiogroup_default", "grp_many", "grp_later"}) game.AddAudioGroup(name);
  for (int32_t i = 0; i < kLoaded + kNeverLoaded; ++i) {
    int32_t group = i < kLoaded ? 1 : 2;
    int32_t audio = i < kLoaded ? i : 0;
    if (i < kLoaded)
      wavs.push_back(gamebuilder::MakeWav(kRate, 1, std::vector<int16_t>(static_cast<size_t>(frames(i)), 1000)));
    game.AddSound({.name = "snd_" + std::to_string(i), .kind = kSoundUncompressed, .group = group, .audio = audio});
  }
  test::WriteFile(folder() + "/audiogroup1.dat", ToText(gamebuilder::BuildAudioGroupFile(wavs)));

  for (bool askLengths : {false, true}) {
    SCOPED_TRACE(askLengths ? "lengths asked while loading" : "nothing asked while loading");
    Start(game);
    ASSERT_EQ(Real("audio_group_load", {R(1)}), 1);
    std::vector<PostedEvent> events;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
      // Straight to the engine, so that OpenAL's calls fill most of the game's time.
      for (int32_t i = 0; askLengths && i < kLoaded + kNeverLoaded; ++i) {
        double seconds = Audio_GetSoundLength(i);
        if (seconds != -1) {
          ASSERT_FLOAT_EQ(seconds, expected(i)) << "sound " << i;
        }
      }
      Tick();
      events = TakeEvents();
    }
    ASSERT_EQ(events.size(), 1u) << "no load event within a minute";
    EXPECT_EQ(events[0].values.at("group_id"), "1");
    int32_t lost = 0;
    for (int32_t i = 0; i < kLoaded + kNeverLoaded; ++i) {
      double seconds = Real("audio_sound_length", {R(i)});
      lost += i < kLoaded && seconds == -1 ? 1 : 0;
      if (i >= kLoaded || seconds != -1) {
        EXPECT_FLOAT_EQ(seconds, expected(i)) << "sound " << i;
      }
    }
    EXPECT_EQ(lost, 0) << "sounds of the group left without a buffer";
    Stop();
  }
}

}  // namespace
}  // namespace sound
