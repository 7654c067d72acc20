// Feeds arbitrary bytes to the audio engine's loaders: the input is walked as a game file image (tag, u32
// length, data from offset 8) and its SOND, AGRP and AUDO chunks go to their loaders in file order; the same
// bytes are then checked as an audio group file and, when accepted, bound as group 1. Every sound's name,
// its lookup by name and the bytes of its bound entry are read, so a bound entry outside the image shows.
// No OpenAL call is made ("-noaudio"). An empty corpus folder is first seeded with a game and a group file
// written by the test game builder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace gamebuilder;
  std::vector<uint8_t> wav = MakeWav(8000, 1, SineSamples(440, 0.01, 8000, 1, 0.5));
  GameBuilder game(CodeMode::Text);
  game.chunkOrder = {"SOND", "AGRP", "STRG", "AUDO"};
  game.AddAudioGroup("audiogroup_default");
  game.AddAudioGroup("grp");
  game.AddAudio(wav);
  game.AddGap(GameBuilder::Kind::Audio);
  game.AddSound({.name = "a", .kind = 101, .audio = 0});
  game.AddGap(GameBuilder::Kind::Sound);
  game.AddSound({.name = "b", .kind = 102, .fileName = "b.ogg", .group = 1, .audio = 1});
  game.AddSound({.name = "a", .kind = 100, .fileName = "c.ogg", .group = 7, .audio = 9});
  return {game.Bytes(), BuildAudioGroupFile({wav, {}, wav})};
}

uint32_t Checksum(const uint8_t* entry) {
  if (entry == nullptr) return 0;
  uint32_t length = GameFile_Get32(entry), sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += entry[4 + i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  fuzz::SeedEmptyCorpus(*argc, *argv, Seeds());
  g_RunOptions.audioDisabled = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  auto n = static_cast<uint32_t>(size);
  auto* image = static_cast<uint8_t*>(MEM_ALLOC(n, false));
  std::memcpy(image, data, n);
  Runner_AdoptFileImage(image, n);
  Runner_ClearLoadError();
  for (uint32_t at = 8; at + 8 <= n;) {
    uint32_t length = GameFile_Get32(image + at + 4);
    if (length > n - at - 8) break;
    uint8_t* chunk = image + at + 8;
    if (std::memcmp(image + at, "SOND", 4) == 0) Audio_Load(chunk, length, image);
    if (std::memcmp(image + at, "AGRP", 4) == 0) AudioGroup_Load(chunk, length, image);
    if (std::memcmp(image + at, "AUDO", 4) == 0) Audio_WAVs(chunk, length, image, 0);
    Runner_ClearLoadError();
    at += 8 + length;
  }
  AudioGroup_BuildSoundLists();
  if (AudioGroup_CheckFile(image, n)) Audio_BindEntries(image + 16, GameFile_Get32(image + 12), image, n, 1);
  volatile uint32_t sum = 0;
  for (size_t i = 0; i < g_AudioSounds.size(); ++i) {
    auto id = static_cast<int32_t>(i);
    if (const char* name = g_AudioSoundNames[i]) sum = sum + static_cast<uint32_t>(Audio_GetSoundIndex(name));
    if (AudioSound* sound = Audio_GetSound(id)) sum = sum + Checksum(sound->dataEntry);
  }
  for (size_t g = 0; g < g_AudioGroups.size(); ++g) sum = sum + AudioGroup_GetName(static_cast<int32_t>(g))[0];
  AudioGroup_FreeAll();
  Audio_FreeSounds();
  Runner_FreeGameFile();
  return 0;
}
