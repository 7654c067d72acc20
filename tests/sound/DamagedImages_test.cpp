// WAV and AU images that are cut short or claim more than they hold, in the data file of either sound system
// and in an audio group file: each is refused as a sound that cannot be loaded is (no buffer; the legacy
// system says why) without anything reading past it, while the valid forms beside them (odd chunks with
// their pad bytes, extra chunks, AU images with and without a data size) still make their buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Support/Support_Thread.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

// A file image written piece by piece.
class Image {
 public:
  Image& Tag(const char* tag) {
    m_bytes.insert(m_bytes.end(), tag, tag + 4);
    return *this;
  }
  Image& Le(uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Image& Be(uint32_t v) {
    for (int i = 3; i >= 0; --i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Image& Fill(size_t count, uint8_t value = 0x80) {
    m_bytes.insert(m_bytes.end(), count, value);
    return *this;
  }
  // A chunk whose length word claims what is said, with the bytes given after it.
  Image& Chunk(const char* tag, uint32_t claimed, size_t bytes) { return Tag(tag).Le(claimed).Fill(bytes); }
  // "RIFF", its size (the bytes written after it, once the image is whole), "WAVE".
  static Image Wave() { return std::move(Image().Tag("RIFF").Le(0).Tag("WAVE")); }
  // 8-bit mono at 8000 Hz, in a format chunk of the length given (extra bytes zero).
  Image& Format(uint32_t length = 16) {
    Tag("fmt ").Le(length).Le(1, 2).Le(1, 2).Le(8000).Le(8000).Le(1, 2).Le(8, 2);
    return Fill(length > 16 ? length - 16 : 0, 0);
  }
  // ".snd", the data offset 24, the data size, 16-bit linear samples, 8000 Hz, mono.
  static Image Au(uint32_t size) { return std::move(Image().Tag(".snd").Be(24).Be(size).Be(3).Be(8000).Be(1)); }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes = m_bytes;
    if (bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF"))
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>((bytes.size() - 8) >> (8 * i));
    return bytes;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

struct ImageCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool plays;
};

std::vector<ImageCase> Cases() {
  return {
      {"a plain WAV", Image::Wave().Format().Chunk("data", 800, 800).Bytes(), true},
      {"an odd LIST chunk with its pad byte before the data",
       Image::Wave().Format().Chunk("LIST", 3, 4).Chunk("data", 800, 800).Bytes(), true},
      {"a format chunk of 18 bytes", Image::Wave().Format(18).Chunk("data", 800, 800).Bytes(), true},
      {"a chunk after the data", Image::Wave().Format().Chunk("data", 800, 800).Chunk("id3 ", 10, 10).Bytes(), true},
      {"an odd data chunk that ends the image", Image::Wave().Format().Chunk("data", 801, 801).Bytes(), true},
      {"an AU with its data size", Image::Au(800).Fill(800, 0).Bytes(), true},
      {"an AU of unknown data size", Image::Au(0xFFFFFFFF).Fill(800, 0).Bytes(), true},

      {"a RIFF header cut before its form", Image().Tag("RIFF").Le(4).Bytes(), false},
      {"a WAVE without chunks", Image::Wave().Bytes(), false},
      {"a chunk header cut short", Image::Wave().Format().Tag("data").Bytes(), false},
      {"a format chunk cut short", Image::Wave().Tag("fmt ").Le(16).Le(1, 2).Le(1, 2).Le(8000).Bytes(), false},
      {"a format chunk shorter than a format", Image::Wave().Chunk("fmt ", 8, 8).Chunk("data", 800, 800).Bytes(),
       false},
      {"a data chunk before the format", Image::Wave().Chunk("data", 800, 800).Format().Bytes(), false},
      {"a data chunk claiming 8 bytes more than there are", Image::Wave().Format().Chunk("data", 808, 800).Bytes(),
       false},
      {"a data chunk of 1000 bytes in an image of 1000", Image::Wave().Format().Chunk("data", 1000, 956).Bytes(),
       false},
      {"a LIST chunk longer than what is left", Image::Wave().Format().Chunk("LIST", 100, 20).Bytes(), false},
      {"an odd chunk that ends the image without its pad byte", Image::Wave().Format().Chunk("LIST", 3, 3).Bytes(),
       false},
      {"an AU header cut short", Image().Tag(".snd").Be(24).Be(8).Be(3).Be(8000).Bytes(), false},
      {"an AU whose data size passes the end", Image::Au(1000).Fill(800, 0).Bytes(), false},
      {"an AU of unknown size with fewer than 24 data bytes", Image::Au(0xFFFFFFFF).Fill(7, 0).Bytes(), false},
      {"an AU with a negative data size", Image::Au(0xFFFFFFFE).Fill(800, 0).Bytes(), false},
      {"an AU whose data begins past the end", Image().Tag(".snd").Be(10000).Be(8).Be(3).Be(8000).Be(1).Bytes(), false},
  };
}

class DamagedImages : public AudioTest {
 protected:
  void Next() {
    Stop();
    test::FreeScriptEngine();
  }
  static bool HasBuffer(int32_t sound) { return Audio_GetSound(sound)->alBuffer > 0; }
};

TEST_F(DamagedImages, TheNewEngineMakesNoBufferFromADamagedImage) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    game.AddAudio(c.bytes);  // AUDO ends the file: a read past the image leaves the file's memory
    game.AddSound({.name = "snd", .kind = kSoundUncompressed, .audio = 0});
    Start(game);
    EXPECT_EQ(HasBuffer(0), c.plays);
    Next();
  }
}

TEST_F(DamagedImages, AGroupFileMakesNoBufferFromADamagedImage) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    test::WriteFile(folder() + "/audiogroup1.dat", [&] {
      std::vector<uint8_t> file = gamebuilder::BuildAudioGroupFile({c.bytes});
      return std::string(file.begin(), file.end());
    }());
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    game.AddAudioGroup("audiogroup_default");
    game.AddAudioGroup("grp");
    game.AddSound({.name = "snd", .kind = kSoundUncompressed, .group = 1, .audio = 0});
    Start(game);
    ASSERT_EQ(Real("audio_group_load", {R(1)}), 1);
    g_AudioGroups[1]->loader->WaitForExit();
    Tick();
    EXPECT_EQ(Real("audio_group_is_loaded", {R(1)}), 1) << "a sound that cannot be loaded still ends the load";
    EXPECT_EQ(HasBuffer(0), c.plays);
    TakeEvents();
    Next();
  }
}

TEST_F(DamagedImages, TheLegacySystemRefusesADamagedImageWithFreealutsLine) {
  for (const ImageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    GameBuilder game(gamebuilder::CodeMode::Text);
    game.AddAudio(c.bytes);
    game.AddSound({.name = "snd", .kind = kSoundKindNormal, .group = 1, .audio = 0});  // preloaded
    Start(game);
    HardwareSoundSlot* slot = Sound_GetHardwareSlot(Sound_Get(0)->slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->sound != nullptr, c.plays);
    std::string log = TakeLog();
    EXPECT_EQ(log.find("ALUT error on load 00000211(529) : ") != std::string::npos, !c.plays) << log;
    Next();
  }
}

}  // namespace
}  // namespace sound
