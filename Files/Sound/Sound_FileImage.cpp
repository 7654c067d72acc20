// The WAV and AU file images both sound systems hand to freealut: checked against their length, then made
// into an OpenAL buffer.
//
// freealut's loader bounds each read by the image's whole length and never counts what it has read, so a
// chunk that claims more than is left makes it read past the image. The walk below is the loader's own, and
// an image it would over-read is refused with the error freealut gives a cut file:
//   WAV: "RIFF", u32 size (never read), "WAVE", then chunks (tag, u32 little-endian length, bytes, a pad
//        byte after an odd length) up to the first "data" chunk; a "fmt " chunk of at least 16 bytes must
//        come before it.
//   AU:  ".snd", then big-endian i32 data offset (at least 24), data size (-1: not known, taken as the
//        image's length less 24 and less the offset), encoding, rate, channels; the data at the offset.
// Images of any other kind, RIFF forms other than WAVE, and formats or encodings freealut does not play are
// left for freealut to refuse with its own error.
#include <AL/alut.h>

#include <cstring>

#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Sound_Main.h"

namespace {

constexpr size_t kAuHeaderBytes = 24;
constexpr size_t kFormatChunkBytes = 16;

int32_t Big32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

bool WavFits(const uint8_t* bytes, size_t length) {
  if (length < 12) return false;
  if (std::memcmp(bytes + 8, "WAVE", 4) != 0) return true;
  bool format = false;
  for (size_t at = 12;;) {
    if (length - at < 8) return false;
    const uint8_t* tag = bytes + at;
    uint32_t size = GameFile_Get32(bytes + at + 4);
    at += 8;
    if (size > length - at) return false;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      if (size < kFormatChunkBytes) return false;
      format = true;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      return format;
    }
    at += size;
    if (size % 2 != 0) {
      if (at == length) return false;
      ++at;
    }
  }
}

bool AuFits(const uint8_t* bytes, size_t length) {
  if (length < kAuHeaderBytes) return false;
  int32_t offset = Big32(bytes + 4), size = Big32(bytes + 8);
  if (offset < static_cast<int32_t>(kAuHeaderBytes) || static_cast<size_t>(offset) > length) return false;
  size_t left = length - static_cast<size_t>(offset);
  if (size == -1) return left > kAuHeaderBytes;
  return size > 0 && static_cast<size_t>(size) <= left;
}

// False when freealut's loader would read past the image's last byte.
bool ImageFits(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 4) return false;
  if (std::memcmp(bytes, "RIFF", 4) == 0) return WavFits(bytes, length);
  if (std::memcmp(bytes, ".snd", 4) == 0) return AuFits(bytes, length);
  return true;
}

}  // namespace

ALuint Sound_CreateBufferFromImage(const uint8_t* bytes, size_t length, ALenum* alutError) {
  if (!ImageFits(bytes, length)) {
    *alutError = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    return AL_NONE;
  }
  std::lock_guard<std::mutex> lock(Sound_AlutLock());
  alutGetError();
  ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(length));
  *alutError = alutGetError();
  return buffer;
}
