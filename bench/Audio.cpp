// The audio engine's hot paths. Decoding: one second of 44.1 kHz stereo Ogg Vorbis decoded whole through the
// stream player's buffer fill (the work a decode thread does per refill), beside a plain Tremor ov_read loop
// over the same bytes; the ratio of the two is the player's overhead. The frame: one Audio_Tick with 128
// voices playing looped sounds on OpenAL's null device (the per-voice gain updates and error checks).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Sound_Main.h"
#include "bench/QuietRunner.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

const std::vector<uint8_t>& OggBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::ifstream in(std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/sound/tone441_stereo_1s.ogg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void BM_StreamPlayerDecode(benchmark::State& state) {
  AudioSound sound;
  sound.compressed = true;
  sound.data = OggBytes().data();
  sound.dataLength = static_cast<int32_t>(OggBytes().size());
  OggThread thread(0);
  SOggChannel channel;
  int64_t bytes = 0;
  for (auto _ : state) {
    bool fileFailed = false;
    if (Ogg_OpenSound(&sound, &channel.decoder, &channel.memory, &fileFailed) < 0) {
      state.SkipWithError("the fixture does not open");
      break;
    }
    const uint8_t* out = nullptr;
    while (int32_t n = thread.Decode(&channel, false, &out)) {
      bytes += n;
      benchmark::DoNotOptimize(out);
    }
    ov_clear(&channel.decoder);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StreamPlayerDecode)->Unit(benchmark::kMillisecond);

void BM_TremorRead(benchmark::State& state) {
  std::vector<char> pcm(kOggBufferBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    OggMemorySource memory{OggBytes().data(), static_cast<int32_t>(OggBytes().size()), 0};
    OggVorbis_File decoder{};
    if (ov_open_callbacks(&memory, &decoder, nullptr, 0, Ogg_MemoryCallbacks()) < 0) {
      state.SkipWithError("the fixture does not open");
      break;
    }
    int bitstream = 0;
    while (long n = ov_read(&decoder, pcm.data(), static_cast<int>(pcm.size()), &bitstream)) {
      if (n < 0) break;
      bytes += n;
      benchmark::DoNotOptimize(pcm.data());
    }
    ov_clear(&decoder);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TremorRead)->Unit(benchmark::kMillisecond);

void BM_AudioTick128Voices(benchmark::State& state) {
  bench::SilenceConsoles();
  setenv("ALSOFT_CONF", (std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/sound/alsoft-null.conf").c_str(), 1);
  gamebuilder::GameBuilder game(gamebuilder::CodeMode::Text);
  game.header.name = "AudioBench";
  game.options.flags |= 0x4;
  game.AddAudio(gamebuilder::MakeWav(44100, 1, gamebuilder::SineSamples(440, 0.5, 44100, 1, 0.5)));
  game.AddSound({.name = "snd", .kind = kSoundUncompressed, .audio = 0});
  if (!bench::LoadGameFile(game.Bytes())) {
    state.SkipWithError("the game does not load");
    return;
  }
  Sound_CreateHardware();
  Audio_Prepare();
  for (int i = 0; i < kAudioDefaultChannels; ++i) Audio_PlaySimpleSound(0, 1, 1);
  for (auto _ : state) Audio_Tick();
  state.counters["voices"] = static_cast<double>(g_AudioVoices.size());
  Sound_Quit();
  Runner_FreeGameFile();
}
BENCHMARK(BM_AudioTick128Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
