// The Ogg Vorbis stream player as a person hears it through OpenAL's wave driver: streamed files and Ogg data
// decoded while playing, a loop's seam (heard, and in the decoded samples), pausing across a seek, a stop
// and a start posted in one frame, a stream shorter than one buffer, and Ogg data decoded whole at load.
#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

constexpr double kTone = 441;    // the fixtures' tone
constexpr double kOther = 1000;  // a frequency they do not hold
constexpr double kLoud = 3000;   // RMS of the fixtures' tone is about 11000
constexpr double kQuiet = 300;

class Streams : public AudioTest {
 protected:
  // Sounds: 0 the one-second stereo tone as a file of its own, 1 the same as Ogg data, 2 a file that is
  // missing, 3 the 50 ms mono tone as Ogg data, 4 the one-second tone decoded at load.
  void StartStreams(bool listen) {
    if (listen) Listen();
    test::WriteFile(folder() + "/tone.ogg", test::ReadFile(FixturePath("tone441_stereo_1s.ogg")));
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    game.AddAudio(Fixture("tone441_stereo_1s.ogg"));
    game.AddAudio(Fixture("tone441_mono_50ms.ogg"));
    game.AddSound({.name = "snd_file", .kind = kSoundStreamed, .extension = ".ogg", .fileName = "tone.ogg"});
    game.AddSound({.name = "snd_data", .kind = kSoundCompressed, .fileName = "data.ogg", .audio = 0});
    game.AddSound({.name = "snd_missing", .kind = kSoundStreamed, .fileName = "missing.ogg"});
    game.AddSound({.name = "snd_short", .kind = kSoundCompressed, .fileName = "short.ogg", .audio = 1});
    game.AddSound({.name = "snd_decoded", .kind = kSoundDecodeAtLoad, .fileName = "tone.ogg", .audio = 0});
    Start(game);
  }

  static int32_t Play(int32_t sound, bool loop) {
    return static_cast<int32_t>(Real("audio_play_sound", {R(sound), R(1), R(loop ? 1 : 0)}));
  }
  static bool Playing(int32_t id) { return Real("audio_is_playing", {R(id)}) == 1; }
  static double Position(int32_t id) { return Real("audio_sound_get_track_position", {R(id)}); }
};

TEST_F(Streams, AStreamedFileAndOggDataBothPlayTheirTone) {
  StartStreams(true);
  int32_t data = Play(1, false);
  Run(0.5);
  Real("audio_stop_sound", {R(data)});
  Run(0.4);
  int32_t file = Play(0, false);
  EXPECT_TRUE(Playing(file));
  Run(0.5);
  EXPECT_EQ(Real("audio_sound_length", {R(0)}), 1);
  EXPECT_EQ(Real("audio_get_type", {R(0)}), 1);
  EXPECT_EQ(Real("audio_get_type", {R(1)}), 0);

  int32_t missing = Play(2, false);
  EXPECT_GT(missing, 300000);  // the voice was set up; its start failed
  EXPECT_FALSE(Playing(missing));
  EXPECT_NE(TakeLog().find("COggAudio::PlaySound- could not find audio file for sound missing.ogg\n"),
            std::string::npos);
  Stop();

  Wav heard = wav();
  double first = heard.Onset(kLoud);
  ASSERT_GE(first, 0);
  // The second tone starts after the pause that follows the first; on a loaded machine the stop may come
  // late in the file, so the pause is found rather than assumed at a fixed time.
  double quiet = first;
  while (quiet < heard.Seconds() && heard.Onset(kLoud, quiet) == quiet) quiet += 0.005;
  double second = heard.Onset(kLoud, quiet);
  ASSERT_GT(second, first + 0.3);
  for (double start : {first, second}) {
    SCOPED_TRACE(start);
    EXPECT_GT(heard.Tone(0, kTone, start + 0.1, start + 0.4), 10 * heard.Tone(0, kOther, start + 0.1, start + 0.4));
    EXPECT_GT(heard.Tone(1, kTone, start + 0.1, start + 0.4), 5000);
  }
  EXPECT_LT(heard.Rms(0, first + 0.65, second - 0.05), kQuiet);  // the stop was heard
}

TEST_F(Streams, ALoopRunsOnOverItsSeam) {
  StartStreams(true);
  int32_t id = Play(1, true);
  Run(2.4);
  EXPECT_TRUE(Playing(id));
  Stop();
  Wav heard = wav();
  double start = heard.Onset(kLoud);
  ASSERT_GE(start, 0);
  for (double seam : {start + 1.0, start + 2.0}) {
    SCOPED_TRACE(seam - start);
    EXPECT_GT(heard.Tone(0, kTone, seam - 0.1, seam + 0.1), 5000);
  }
}

// The seam measured in what the decoder hands OpenAL rather than in real-time audio (where a decode thread
// kept from running on a loaded machine leaves a gap of its own): every buffer of a looping stream is
// full, and its samples are the stream's, pass after pass, none lost or added where it wraps.
TEST_F(Streams, ALoopingStreamWrapsWithoutLosingOrAddingASample) {
  StartStreams(false);
  const AudioSound* sound = Audio_GetSound(1);
  ASSERT_NE(sound, nullptr);
  OggThread thread(0);
  auto decode = [&](bool loop, size_t most, std::vector<int32_t>* counts) {
    SOggChannel channel;
    bool fileFailed = false;
    std::vector<uint8_t> bytes;
    if (Ogg_OpenSound(sound, &channel.decoder, &channel.memory, &fileFailed) != 0) return bytes;
    const uint8_t* buffer = nullptr;
    while (bytes.size() < most) {
      int32_t count = thread.Decode(&channel, loop, &buffer);
      if (count == 0) break;
      counts->push_back(count);
      bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ov_clear(&channel.decoder);
    return bytes;
  };
  std::vector<int32_t> onceCounts, loopCounts;
  std::vector<uint8_t> once = decode(false, SIZE_MAX, &onceCounts);
  ASSERT_EQ(once.size(), 176400u) << "one second of 16-bit stereo at 44100 Hz";
  std::vector<uint8_t> looped = decode(true, 3 * once.size(), &loopCounts);
  ASSERT_GE(looped.size(), 3 * once.size());
  for (size_t i = 0; i < loopCounts.size(); ++i) EXPECT_EQ(loopCounts[i], kOggBufferBytes) << "buffer " << i;
  for (size_t pass = 0; pass < 3; ++pass)
    EXPECT_TRUE(std::equal(once.begin(), once.end(), looped.begin() + static_cast<std::ptrdiff_t>(pass * once.size())))
        << "pass " << pass;
}

// The frames are paced on what the mixer has played of the stream, not on when its decode thread got round
// to starting it; what was heard is measured from the pause and the resume found in it.
TEST_F(Streams, APausedStreamStaysPausedAcrossASeekAndResumesThere) {
  StartStreams(true);
  int32_t id = Play(1, true);
  ASSERT_TRUE(RunUntil([&] { return Position(id) >= 0.3; }));
  Real("audio_pause_sound", {R(id)});
  Run(0.1);
  Real("audio_sound_set_track_position", {R(id), R(0.5)});
  double position = -1;
  EXPECT_TRUE(RunUntil([&] {
    position = Position(id);
    return position >= 0.5 && position < 0.6;  // its decode pass has sought
  })) << position;
  Run(0.4);
  EXPECT_EQ(Real("audio_is_paused", {R(id)}), 1);
  position = Position(id);
  EXPECT_GE(position, 0.5);
  EXPECT_LT(position, 0.6);
  Real("audio_resume_sound", {R(id)});
  Run(0.4);
  EXPECT_EQ(Real("audio_is_paused", {R(id)}), 0);
  EXPECT_GT(Position(id), 0.6);
  Stop();

  Wav heard = wav();
  double start = heard.Onset(kLoud);
  ASSERT_GE(start, 0);
  double paused = heard.Silence(kLoud, start);
  ASSERT_GT(paused, start + 0.25);
  EXPECT_GT(heard.Tone(0, kTone, start + 0.05, paused - 0.05), 5000);
  double resumed = heard.Onset(kLoud, paused);
  ASSERT_GE(resumed, 0);
  // Paused for at least the half second of frames between the pause and the resume (less one period of
  // the mixer), before and after the seek: not a moment of it heard.
  EXPECT_GT(resumed, paused + 0.45);
  EXPECT_LT(heard.Rms(0, paused + 0.03, resumed - 0.03), kQuiet);
  EXPECT_GT(heard.Tone(0, kTone, resumed + 0.05, resumed + 0.3), 5000);
}

TEST_F(Streams, AStopAndAStartPostedInOneFrameLeaveTheStartPlaying) {
  StartStreams(true);
  int32_t first = Play(1, true);
  ASSERT_TRUE(RunUntil([&] { return Position(first) >= 0.2; }));
  AudioVoice* voice = Audio_FindVoice(first);
  ASSERT_NE(voice, nullptr);
  int32_t source = voice->source;
  Audio_StopVoice(voice, true);
  int32_t second = Play(1, true);  // takes the stopped voice's channel before its decode pass
  EXPECT_EQ(Audio_FindVoice(second)->source, source);
  Run(0.5);
  EXPECT_TRUE(Playing(second));
  Stop();
  // The tone went on through the stop to the end: the start was not lost behind the stop.
  Wav heard = wav();
  double start = heard.Onset(kLoud), end = heard.Last(kLoud);
  ASSERT_GE(start, 0);
  EXPECT_GT(end, start + 0.6);
  EXPECT_GT(heard.Tone(0, kTone, end - 0.3, end - 0.05), 5000);
}

TEST_F(Streams, AStreamShorterThanOneBufferIsReleasedInTheFrameAfterItsDecoderLetsItGo) {
  StartStreams(false);
  auto begin = std::chrono::steady_clock::now();
  int32_t id = Play(3, false);
  EXPECT_TRUE(Playing(id));
  OggThread* thread = nullptr;
  SOggChannel* channel = g_OggAudio.Channel(Audio_FindVoice(id)->source, &thread);
  ASSERT_NE(channel, nullptr);
  auto active = [&] {
    thread->Mutex().Lock();
    bool on = channel->active;
    thread->Mutex().Unlock();
    return on;
  };
  // The decode thread lets the channel go once its source has played the one buffer; no frame runs meanwhile.
  while (active() && std::chrono::steady_clock::now() < begin + std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(active()) << "the stream never ended";
  // The mixer runs up to one period (1024 frames, 23 ms) ahead of the clock.
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 0.025)
      << "not before its 50 ms have played";
  EXPECT_TRUE(Playing(id)) << "the voice is the frame's to release";
  Tick();
  EXPECT_FALSE(Playing(id));
  EXPECT_EQ(Real("audio_sound_length", {R(3)}), 0.05f);
}

TEST_F(Streams, ADecodeThreadReportsWhatFailsThroughTheConsoleWithItsIndex) {
  GameBuilder game(gamebuilder::CodeMode::Text);
  UseNewEngine(game);
  game.AddAudio(ToneWav(440, 0.5));
  game.AddAudio(std::vector<uint8_t>(200, 0x4F));
  game.AddSound({.name = "snd_wav", .kind = kSoundUncompressed, .audio = 0});
  game.AddSound({.name = "snd_bad", .kind = kSoundCompressed, .fileName = "bad.ogg", .audio = 1});
  Start(game);
  Play(0, true);                 // source 0
  int32_t bad = Play(1, false);  // source 1: decode thread 1
  EXPECT_EQ(Audio_FindVoice(bad)->source, 1);
  std::string log;
  EXPECT_TRUE(RunUntil([&] {
    log += TakeLog();
    return log.find("ov_open_callbacks") != std::string::npos;
  }));
  EXPECT_NE(log.find("(1): ov_open_callbacks error -"), std::string::npos) << log;
  EXPECT_TRUE(Playing(bad));  // a stream that does not open keeps its voice, silent, until it is stopped
  EXPECT_EQ(Real("audio_sound_length", {R(1)}), -1);
  AudioVoice* voice = Audio_FindVoice(bad);
  Real("audio_stop_sound", {R(bad)});
  EXPECT_TRUE(RunUntil([&] { return !voice->active; })) << "its voice and source are let go";
}

TEST_F(Streams, OggDataDecodedAtLoadFillsOneBuffer) {
  StartStreams(false);
  AudioSound* sound = Audio_GetSound(4);
  ASSERT_NE(sound, nullptr);
  ALint size = 0, channels = 0;
  alGetBufferi(static_cast<ALuint>(sound->alBuffer), AL_SIZE, &size);
  alGetBufferi(static_cast<ALuint>(sound->alBuffer), AL_CHANNELS, &channels);
  EXPECT_EQ(size, 176400);  // 1 s of 16-bit stereo at 44100 Hz
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Real("audio_sound_length", {R(4)}), 1);
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0);  // data decoded while playing keeps no buffer
  std::string log = TakeLog();
  EXPECT_NE(log.find("Decoding ogg tone.ogg ...\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("unexpected decompressed size"), std::string::npos) << log;
  int32_t id = Play(4, false);
  EXPECT_TRUE(Playing(id));
}

}  // namespace
}  // namespace sound
