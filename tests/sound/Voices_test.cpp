// The voices of the audio engine on OpenAL's null device: the allocator with its priorities, fading stops
// and gain fades counted in frames, pitch limits and ids, and the engine switched off by "-noaudio".
#include <AL/al.h>

#include <functional>

#include "Files/Sound/Audio_Main.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

class Voices : public AudioTest {
 protected:
  // Sounds: 0 a looped tone (WAV), 1 Ogg data decoded while playing, 2 a second WAV.
  void StartTones() {
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    game.AddAudio(ToneWav(440, 0.5));
    game.AddAudio(Fixture("tone441_stereo_1s.ogg"));
    game.AddSound({.name = "snd_wav", .kind = kSoundUncompressed, .audio = 0});
    game.AddSound({.name = "snd_ogg", .kind = kSoundCompressed, .audio = 1});
    game.AddSound({.name = "snd_wav2", .kind = kSoundUncompressed, .audio = 0});
    Start(game);
  }

  static int32_t Play(int32_t sound, double priority, bool loop = true) {
    return static_cast<int32_t>(Real("audio_play_sound", {R(sound), R(priority), R(loop ? 1 : 0)}));
  }
  static bool Playing(int32_t id) { return Real("audio_is_playing", {R(id)}) == 1; }
  static int32_t SourceOf(int32_t voiceId) {
    AudioVoice* v = Audio_FindVoice(voiceId);
    return v != nullptr ? v->source : -1;
  }
  // Every channel busy: 128 voices of the sound, the priorities given by priorityOf(k).
  static std::vector<int32_t> Fill(int32_t sound, const std::function<double(int)>& priorityOf) {
    std::vector<int32_t> ids;
    for (int k = 0; k < kAudioDefaultChannels; ++k) ids.push_back(Play(sound, priorityOf(k)));
    return ids;
  }
};

TEST_F(Voices, TheAllocatorHandsOutAndStealsVoicesByPriority) {
  StartTones();
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"the 129th sound of equal priority finds no voice",
       [] {
         std::vector<int32_t> ids = Fill(0, [](int) { return 5; });
         for (int32_t id : ids) EXPECT_GT(id, 300000);
         EXPECT_EQ(Play(0, 5), -1);
         EXPECT_TRUE(Playing(ids[0]));
       }},
      {"a higher priority stops the earliest voice of the lowest priority",
       [] {
         std::vector<int32_t> ids = Fill(0, [](int k) { return k == 10 || k == 20 ? 1 : 5; });
         int32_t source = SourceOf(ids[10]);
         int32_t id = Play(0, 6);
         EXPECT_GT(id, ids.back());
         EXPECT_EQ(SourceOf(id), source);
         EXPECT_FALSE(Playing(ids[10]));
         EXPECT_TRUE(Playing(ids[20]));
       }},
      {"a voice fading out is the first victim",
       [] {
         std::vector<int32_t> ids = Fill(0, [](int) { return 1; });
         int32_t source = SourceOf(ids[50]);
         Real("audio_stop_sound", {R(ids[50])});
         int32_t id = Play(0, 0);  // below every playing voice, above a fading one
         EXPECT_EQ(SourceOf(id), source);
         for (int k : {0, 49, 51, 127}) EXPECT_TRUE(Playing(ids[k])) << k;
       }},
      {"a sound that is not streamed never takes a streamed voice",
       [] {
         std::vector<int32_t> ids = Fill(1, [](int) { return 1; });
         EXPECT_EQ(Play(0, 10), -1);
         int32_t source = SourceOf(ids[0]);
         int32_t id = Play(1, 10);  // a streamed sound may
         EXPECT_GT(id, ids.back());
         EXPECT_EQ(SourceOf(id), source);
         EXPECT_FALSE(Playing(ids[0]));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new voice table: changing the channel count deletes every voice and makes the sources again.
    Audio_SetChannelCount(kAudioDefaultChannels - 1);
    Audio_SetChannelCount(kAudioDefaultChannels);
    c.run();
  }
}

TEST_F(Voices, AFadingStopEndsOnTheSecondTickAndGainFadesCountFrames) {
  StartTones();
  int32_t id = Play(0, 1);
  AudioVoice* v = Audio_FindVoice(id);
  ASSERT_NE(v, nullptr);
  Real("audio_stop_sound", {R(id)});
  EXPECT_FALSE(Playing(id));  // no longer found by its id
  Tick();
  EXPECT_TRUE(v->active);
  ALint state = 0;
  alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  Tick();
  EXPECT_FALSE(v->active);

  // Without a room the speed is 30: 1000 ms are 1000 / 33 = 30 frames.
  id = Play(0, 1);
  Real("audio_sound_gain", {R(id), R(0), R(1000)});
  Tick(29);
  EXPECT_GT(Real("audio_sound_get_gain", {R(id)}), 0);
  Tick();
  EXPECT_EQ(Real("audio_sound_get_gain", {R(id)}), 0);

  // A gain set at once is kept above 1; a fade stops at 1.
  Real("audio_sound_gain", {R(id), R(2), R(0)});
  EXPECT_EQ(Real("audio_sound_get_gain", {R(id)}), 2);
  Real("audio_sound_gain", {R(id), R(0), R(0)});
  Real("audio_sound_gain", {R(id), R(2), R(100)});
  Tick(10);
  EXPECT_EQ(Real("audio_sound_get_gain", {R(id)}), 1);

  // A sound's gain multiplies its voices' own.
  int32_t other = Play(2, 1);
  Real("audio_sound_gain", {R(other), R(0.5), R(0)});
  Real("audio_sound_gain", {R(2), R(0.5), R(0)});
  ALfloat heard = 0;
  alGetSourcef(Audio_VoiceSource(Audio_FindVoice(other)), AL_GAIN, &heard);
  EXPECT_FLOAT_EQ(heard, 0.25f);
}

TEST_F(Voices, PitchIsKeptWithinItsLimitsAndIdsFromThreeHundredThousandAreVoices) {
  StartTones();
  const struct { double asked, kept; } pitches[] = {{0, 0.0039f}, {1000, 256}, {-3, 0.0039f}, {1.5, 1.5}};
  for (const auto& p : pitches) {
    Real("audio_sound_pitch", {R(0), R(p.asked)});
    EXPECT_EQ(Real("audio_sound_get_pitch", {R(0)}), p.kept) << p.asked;
  }
  int32_t id = Play(2, 1);
  Real("audio_sound_pitch", {R(id), R(0)});
  EXPECT_EQ(Real("audio_sound_get_pitch", {R(id)}), 0.0039f);
  ALfloat pitch = 0;
  alGetSourcef(Audio_VoiceSource(Audio_FindVoice(id)), AL_PITCH, &pitch);
  EXPECT_FLOAT_EQ(pitch, 0.0039f);

  // 300000 names no voice and is not taken for a sound: nothing answers to it.
  EXPECT_EQ(Real("audio_exists", {R(300000)}), 0);
  EXPECT_EQ(Real("audio_sound_get_pitch", {R(300000)}), 1);
  EXPECT_EQ(Text("audio_get_name", {R(300000)}), "<undefined>");
  EXPECT_EQ(Text("audio_get_name", {R(id)}), "snd_wav2");
  EXPECT_EQ(Real("audio_exists", {R(1)}), 1);
}

TEST_F(Voices, WithoutAudioEveryOperationGivesItsDefaultAndTouchesNoDevice) {
  GameBuilder game(gamebuilder::CodeMode::Text);
  UseNewEngine(game);
  game.AddAudio(ToneWav(440, 0.5));
  game.AddSound({.name = "snd_wav", .kind = kSoundUncompressed, .audio = 0});
  Start(game, true);
  EXPECT_EQ(Real("audio_system"), 0);
  EXPECT_EQ(Real("audio_play_sound", {R(0), R(1), R(0)}), -1);
  EXPECT_EQ(Real("audio_play_sound_at", {R(0), R(0), R(0), R(0), R(100), R(1000), R(1), R(0), R(1)}), -1);
  EXPECT_EQ(Real("audio_emitter_create"), -1);
  EXPECT_EQ(Real("audio_sound_length", {R(0)}), -1);
  EXPECT_EQ(Real("audio_get_type", {R(0)}), -1);
  EXPECT_EQ(Real("audio_group_load", {R(1)}), 0);
  EXPECT_EQ(Real("audio_get_recorder_count"), 0);
  Tick();
  EXPECT_TRUE(g_AudioSources.empty());
  EXPECT_EQ(TakeLog().find("OpenAL"), std::string::npos);
}

}  // namespace
}  // namespace sound
