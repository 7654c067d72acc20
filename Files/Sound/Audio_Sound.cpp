// The engine's sounds: the data-file sounds of the SOND chunk bound to the audio data of an AUDO chunk (of
// the data file or of a group file), their OpenAL buffers, buffer sounds made from byte buffers, and the
// queries by id and name: the record, the name, the kind, the length and the track position.
//
// SOND: u32 count, count u32 entry offsets (0: an empty slot); an entry is nine u32 words: name (text),
// kind, extension (text), file name (text), effects, volume (f32), pitch, audio group, AUDO index.
// AUDO: u32 count, count u32 offsets (0: none) from the first byte of the image holding the chunk; each
// leads to a u32 byte length and that many bytes (a WAV file image or Ogg Vorbis data).
#include <AL/al.h>
#include <AL/alut.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/Base_Resources.h"
#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/MemoryManager.h"

// Turns sound entries and audio tables into AudioSound records that later queries reach by id.
// Audio_Load fills g_AudioSounds, Audio_WAVs then points each record at its bytes, and
// Audio_Prepare makes buffers or keeps data pointers, so the three must run in that order. The
// records point into the image rather than copying it, so the image must outlive them. Buffer
// sounds skip that path: Audio_CreateBufferSound builds each one complete, in a table of its own.
std::vector<AudioSound*> g_AudioSounds;
// Runs parallel to g_AudioSounds: both are sized together, and an empty slot is null in both.
std::vector<char*> g_AudioSoundNames;
// A slot's place gives the sound's id, so slots are emptied and reused but not moved.
std::vector<AudioSound*> g_AudioBufferSounds;

namespace {

// Nine words of four bytes; Sound_WalkTable checks this many before an entry is read.
constexpr uint32_t kSoundEntryBytes = 36;
constexpr int32_t kBufferSoundGrowth = 16;
constexpr int32_t kPathLimit = 1024;

// Accepts regular files only, so a directory of the same name does not count as a sound file.
bool FileExists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Reads the entry at fixed byte offsets without checking them, so the caller must have made sure
// that all 36 bytes lie inside the image, as Sound_WalkTable does. Only the file name's text is
// checked here. No audio is touched yet: dataEntry stays null until Audio_BindEntries.
bool AudioSound::Load(const uint8_t* entry, const uint8_t* image, uint32_t imageSize) {
  GameFileReader reader(image, imageSize);
  const char* file = reader.StringOrEmpty(GameFile_Get32(entry + 12));
  if (file == nullptr) return false;
  fileName = StringDuplicate(file);
  auto kind = static_cast<int32_t>(GameFile_Get32(entry + 4));
  gain = GameFile_GetFloat(entry + 20);
  pitch = 1.0f;
  group = static_cast<int32_t>(GameFile_Get32(entry + 28));
  audioIndex = static_cast<int32_t>(GameFile_Get32(entry + 32));
  alBuffer = 0;
  // A negative length means not yet known; Audio_GetSoundLength works it out on demand and stores
  // it.
  length = -1.0f;
  channels = 1;
  startOffset = 0;
  dataEntry = nullptr;
  data = nullptr;
  dataLength = 0;
  // A positive kind below kSoundStreamed streams as well. Streaming implies compressed, so code
  // that treats the two differently has to test streamed first, as Prepare does.
  streamed = kind == kSoundStreamed || (kind > 0 && kind < kSoundStreamed);
  compressed = streamed || kind == kSoundCompressed;
  decodeAtLoad = kind == kSoundDecodeAtLoad;
  return true;
}

// Does nothing for a sound that Audio_BindEntries left without data. When there are no audio
// groups the sound is moved to group 0 and prepared whatever group was asked for; otherwise only
// members of preparedGroup go on.
void AudioSound::Prepare(int32_t preparedGroup) {
  if (Audio_NoAudio() || dataEntry == nullptr) return;
  if (g_AudioGroups.empty())
    group = 0;
  else if (group != preparedGroup)
    return;
  auto size = static_cast<int32_t>(GameFile_Get32(dataEntry));  // checked to fit when the entry was bound
  const uint8_t* bytes = dataEntry + 4;
  // A streamed sound takes neither data nor buffer from the table. Dropping the path makes way for
  // Audio_ResolveStreamPath to find it afresh.
  if (streamed) {
    StringFree(&resolvedPath);
    return;
  }
  if (decodeAtLoad) {
    // DecompressOgg reads its input from data and dataLength, so both must be set before the call.
    data = bytes;
    dataLength = size;
    alBuffer = static_cast<int32_t>(DecompressOgg(this));
    return;
  }
  if (compressed) {
    // Only the pointer into the image is kept. alBuffer stays 0, and length and position queries
    // go through g_OggAudio instead.
    data = bytes;
    dataLength = size;
    return;
  }
  ALenum alutError;
  ALuint buffer = Sound_CreateBufferFromImage(bytes, static_cast<size_t>(size), &alutError);
  ALenum error = alGetError();
  // The buffer is kept only if both ALUT and OpenAL report no error. Otherwise a buffer that was
  // still made is deleted, and alBuffer remains 0.
  if (alutError == ALUT_ERROR_NO_ERROR && error == AL_NO_ERROR && buffer != 0) {
    alBuffer = static_cast<int32_t>(buffer);
  } else if (buffer != 0 && alIsBuffer(buffer)) {
    alDeleteBuffers(1, &buffer);
  }
}

// Releases what the record owns: two strings and the OpenAL buffer. The data pointers lead into
// the image and are left alone. The record itself is deleted by the caller.
void AudioSound::Free() {
  StringFree(&fileName);
  StringFree(&resolvedPath);
  // The test for a positive value skips both 0 and -1, neither of which names a buffer, and OpenAL
  // is not called unless the sound hardware is up.
  if (alBuffer > 0 && !Audio_NoAudio() && g_SoundHardwareInitialised) {
    auto buffer = static_cast<ALuint>(alBuffer);
    if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
  }
  alBuffer = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Loading and binding.

void Audio_FreeSounds() {
  // Empty slots are null, so each table is checked slot by slot.
  for (AudioSound* sound : g_AudioSounds) {
    if (sound == nullptr) continue;
    sound->Free();
    delete sound;
  }
  for (char* name : g_AudioSoundNames) MemoryManager_Free(name);
  g_AudioSounds.clear();
  g_AudioSoundNames.clear();
  for (AudioSound* sound : g_AudioBufferSounds) {
    if (sound == nullptr) continue;
    sound->Free();
    delete sound;
  }
  g_AudioBufferSounds.clear();
  // The lookup is withdrawn only if it is still this file's function, so a different one installed
  // there is kept.
  if (g_CodeLookups.assetFind[kAssetAudio] == Audio_GetSoundIndex) g_CodeLookups.assetFind[kAssetAudio] = nullptr;
}

// Checks the table against the chunk first, then calls sized once with the count, and only then
// visit for each filled slot. Empty slots are skipped but keep their index: with count 3 and a
// zero second offset, visit gets 0 and 2. The first bad entry ends the walk, with the earlier ones
// already visited.
bool Sound_WalkTable(const uint8_t* chunk, uint32_t length, const uint8_t* image,
                     const std::function<void(uint32_t count)>& sized,
                     const std::function<bool(uint32_t index, const uint8_t* entry, const char* name)>& visit) {
  GameFileReader reader(image, g_GameDataFileSize);
  uint64_t at = static_cast<uint64_t>(chunk - image);
  uint32_t count = 0;
  if (!reader.Table(at, at + length, &count)) {
    Runner_BadFile("the sound table does not fit its chunk");
    return false;
  }
  sized(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = GameFile_Get32(chunk + 4 + 4 * i);
    if (offset == 0) continue;
    // The entry's extent is checked before its first word is read, since that word is the offset
    // of the name.
    const char* name = reader.Has(offset, kSoundEntryBytes) ? reader.String(GameFile_Get32(image + offset)) : nullptr;
    if (name == nullptr || !visit(i, image + offset, name)) {
      Runner_BadFile("sound %u lies outside the file", i);
      return false;
    }
  }
  return true;
}

// Frees the old sounds first, so this also serves a reload. If the table itself is bad, sized is
// not run and the tables stay empty with no name lookup installed. If a later entry is bad, the
// sounds before it stay in the tables.
bool Audio_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  g_Console->Output("Audio_Load()\n");
  Audio_FreeSounds();
  auto sized = [](uint32_t count) {
    g_AudioSounds.assign(count, nullptr);
    g_AudioSoundNames.assign(count, nullptr);
    g_CodeLookups.assetFind[kAssetAudio] = Audio_GetSoundIndex;
  };
  return Sound_WalkTable(chunk, length, image, sized, [image](uint32_t i, const uint8_t* entry, const char* name) {
    auto* sound = new AudioSound;
    if (!sound->Load(entry, image, g_GameDataFileSize)) {
      // The record is not in the table yet, so nothing else would delete it.
      delete sound;
      return false;
    }
    g_AudioSounds[i] = sound;
    g_AudioSoundNames[i] = StringDuplicate(name);
    return true;
  });
}

// Checks the whole table without changing any sound. Each length must be at most INT32_MAX, which
// is what lets Prepare read it into an int32_t without a further test.
bool Audio_CheckEntries(const uint8_t* image, uint32_t imageSize, uint64_t at, uint64_t length, uint32_t* count) {
  GameFileReader reader(image, imageSize);
  if (!reader.Table(at, at + length, count)) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    uint32_t offset = GameFile_Get32(image + at + 4 + 4 * i);
    uint32_t size = 0;
    // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap round
    // to a small one.
    if (offset != 0 && (!reader.U32(offset, &size) || size > INT32_MAX || !reader.Has(offset + 4ull, size)))
      return false;
  }
  return true;
}

// The complete table is checked before the first sound is changed, so a refused table leaves the
// earlier bindings as they were. Only sounds of the given group are bound; the rest keep the data
// they had.
bool Audio_BindEntries(const uint8_t* chunk, uint32_t length, const uint8_t* image, uint32_t imageSize, int32_t group) {
  g_Console->Output("Audio_WAVs()\n");
  uint32_t count = 0;
  if (!Audio_CheckEntries(image, imageSize, static_cast<uint64_t>(chunk - image), length, &count)) return false;
  bool noGroups = g_AudioGroups.empty();
  for (AudioSound* sound : g_AudioSounds) {
    if (sound == nullptr) continue;
    if (noGroups) sound->group = 0;
    if (sound->group != group) continue;
    uint32_t index = static_cast<uint32_t>(sound->audioIndex);
    // A negative index, one past the table or an empty slot all give offset 0, hence a null
    // dataEntry, which Prepare passes over. The sign is tested first because a negative index
    // would turn into a huge unsigned one.
    uint32_t offset = sound->audioIndex >= 0 && index < count ? GameFile_Get32(chunk + 4 + 4 * index) : 0;
    sound->dataEntry = offset != 0 ? image + offset : nullptr;
  }
  return true;
}

// Differs from Audio_BindEntries in reporting a bad table through Runner_BadFile rather than just
// returning false.
bool Audio_WAVs(uint8_t* chunk, uint32_t length, uint8_t* image, int32_t group) {
  if (!Audio_BindEntries(chunk, length, image, g_GameDataFileSize, group)) {
    Runner_BadFile("the audio table does not fit the file");
    return false;
  }
  return true;
}

// Prepares group 0 only. With groups defined, sounds of other groups return from Prepare
// untouched; without them every sound counts as group 0.
void Audio_Prepare() {
  if (Audio_Off()) return;
  AudioGroup_BuildSoundLists();
  for (AudioSound* sound : g_AudioSounds)
    if (sound != nullptr) sound->Prepare(0);
}

// Decodes the sound's whole Ogg data into one OpenAL buffer and returns its name, or 0 if the data
// is empty, is not an Ogg stream or cannot be given memory. The caller stores the name and so
// becomes its owner.
uint32_t DecompressOgg(AudioSound* sound) {
  if (sound->data == nullptr || sound->dataLength == 0) return 0;
  const char* name = sound->fileName != nullptr ? sound->fileName : "";
  g_Console->Output("Decoding ogg %s ...\n", name);
  // The decoder reads through this local object, so ov_clear has to run before the function
  // returns.
  OggMemorySource memory{sound->data, sound->dataLength, 0};
  OggVorbis_File decoder{};
  int error = ov_open_callbacks(&memory, &decoder, nullptr, 0, Ogg_MemoryCallbacks());
  if (error < 0) {
    g_Console->Output("Error %d opening ogg stream for %s\n", error, name);
    return 0;
  }
  vorbis_info* info = ov_info(&decoder, -1);
  int32_t channels = info != nullptr ? info->channels : 1;
  auto rate = static_cast<ALsizei>(info != nullptr ? info->rate : 0);
  ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  // Samples are 16-bit, so a frame is 2 bytes in mono and 4 in stereo.
  int64_t frameBytes = channels == 1 ? 2 : 4;
  int64_t frames = ov_pcm_total(&decoder, -1);
  // One second of stereo at 44100 Hz is 44100 * 4 = 176400 bytes. Dividing the limit instead of
  // multiplying the frames avoids overflow: in stereo anything above 536870911 frames gives -1, as
  // do zero and the negative error codes of ov_pcm_total.
  int64_t expected = frames > 0 && frames <= INT32_MAX / frameBytes ? frames * frameBytes : -1;
  // The stream's own count of frames sizes the buffer: one that is missing or too large for a buffer is
  // refused as an allocation that cannot be made.
  auto* pcm = expected > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(expected))) : nullptr;
  if (pcm == nullptr) {
    g_Console->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", static_cast<int32_t>(expected),
                      name);
    ov_clear(&decoder);
    return 0;
  }
  int64_t decoded = 0;
  while (decoded < expected) {
    int bitstream = 0;
    // One call may return far less than was asked for, hence the loop. The remaining size fits an
    // int because expected was capped at INT32_MAX.
    long got = ov_read(&decoder, pcm + decoded, static_cast<int>(expected - decoded), &bitstream);
    if (got == 0) break;
    if (got < 0) {
      g_Console->Output("ov_read error: %d\n", static_cast<int>(got));
      break;
    }
    decoded += got;
  }
  // A short or damaged stream is only reported: the part that was decoded still goes into the
  // buffer.
  if (decoded != expected)
    g_Console->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(decoded),
                      static_cast<int32_t>(expected));
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  // OpenAL copies the samples, so pcm can be freed straight afterwards. The size is what was
  // decoded, not what was expected, so unwritten memory is not played.
  alBufferData(buffer, format, pcm, static_cast<ALsizei>(decoded), rate);
  Audio_CheckError("DecompressOgg: alBufferData");
  std::free(pcm);
  ov_clear(&decoder);
  return buffer;
}

// ---------------------------------------------------------------------------------------------------------
// Queries.

AudioSound* Audio_GetSound(int32_t id) {
  auto in = [](const std::vector<AudioSound*>& table, int64_t slot) {
    return slot >= 0 && slot < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(slot)] : nullptr;
  };
  if (id >= 0 && id < kAudioBufferSoundBase) return in(g_AudioSounds, id);
  if (id >= kAudioBufferSoundBase && id < kAudioQueueBase) return in(g_AudioBufferSounds, id - kAudioBufferSoundBase);
  if (id >= kAudioQueueBase && id < kAudioVoiceBase) return in(g_AudioQueues, id - kAudioQueueBase);
  return nullptr;
}

// Searches from the end, so when two sounds share a name the one with the higher index is found.
// Case matters. Buffer sounds have no name and are not found.
int32_t Audio_GetSoundIndex(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = g_AudioSoundNames.size(); i-- > 0;)
    if (g_AudioSoundNames[i] != nullptr && std::strcmp(g_AudioSoundNames[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

const char* Audio_GetSoundName(int32_t id) {
  if (Audio_Off()) return kUndefinedName;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return kUndefinedName;
    // From here on the voice's sound is looked up. It may lie outside the name table, as a buffer
    // sound's id does, which the range check below catches.
    id = v->sound;
  }
  bool named = id >= 0 && id < static_cast<int32_t>(g_AudioSoundNames.size());
  return Resource_NameOr(named ? g_AudioSoundNames[static_cast<size_t>(id)] : nullptr);
}

// Returns 1 for a streamed sound, 0 for one that is not and -1 for none. A voice id is not turned
// into its sound here, so it gives -1.
int32_t Audio_GetSoundType(int32_t id) {
  if (Audio_NoAudio()) return -1;
  AudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return -1;
  return sound->streamed ? 1 : 0;
}

// Drops the old path before looking, so that a failed search does not leave the sound with a file
// that is no longer there.
void Audio_ResolveStreamPath(AudioSound* sound) {
  StringFree(&sound->resolvedPath);
  char path[kPathLimit];
  if (sound->fileName == nullptr || !LoadSave_GetBundlePath(path, kPathLimit, sound->fileName)) return;
  if (path[0] != '\0' && FileExists(path)) sound->resolvedPath = StringDuplicate(path);
}

// Returns seconds, or -1 when the length is not known. A length found once is kept in the record;
// a failure is not, so the next call tries again.
float Audio_GetSoundLength(int32_t id) {
  if (Audio_Off()) return -1.0f;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return -1.0f;
    id = v->sound;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return -1.0f;
  if (sound->length >= 0) return sound->length;
  // Still in its group's loader's hands: no buffer, no data and no path to read yet.
  if (sound->preparing.load(std::memory_order_acquire)) return sound->length;
  if (sound->streamed || sound->compressed) {
    g_OggAudio.GetSoundInfo(sound);
    return sound->length;
  }
  if (sound->alBuffer == -1) return sound->length;
  ALint size = 0, bits = 0, channels = 0, frequency = 0;
  // Clears any earlier error, so that the check after the queries tells of these four alone.
  alGetError();
  auto buffer = static_cast<ALuint>(sound->alBuffer);
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_BITS, &bits);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  alGetBufferi(buffer, AL_FREQUENCY, &frequency);
  // The values start at 0, so a query that leaves them unset is refused here too, before they are
  // used as divisors.
  if (alGetError() != AL_NO_ERROR || channels < 1 || bits < 8 || frequency < 1) return -1.0f;
  // For 176400 bytes of 16-bit stereo at 44100 Hz: 176400 / 2 / 2 = 44100 frames, which is 1
  // second.
  sound->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(frequency);
  return sound->length;
}

// For a sound id this sets where later playing starts; for a voice id it moves the playing voice.
void Audio_SetTrackPosition(int32_t id, float seconds) {
  if (Audio_Off()) return;
  if (seconds < 0) seconds = 0;
  if (Audio_IsQueueId(id)) {
    g_Console->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (!Audio_IsVoiceId(id)) {
    AudioSound* sound = Audio_GetSound(id);
    // The offset must lie below the length. A sound whose length is unknown, -1, therefore keeps
    // its old offset, as even 0 is not below that.
    if (sound != nullptr && seconds < Audio_GetSoundLength(id)) sound->startOffset = seconds;
    return;
  }
  AudioVoice* v = Audio_FindVoice(id);
  if (v == nullptr) return;
  if (v->streamed) {
    // A streamed voice is moved through its decoder, because its source holds only the buffers
    // queued at the moment.
    g_OggAudio.Seek(v->source, seconds);
    return;
  }
  if (!Audio_VoicePlaying(v)) return;
  alSourcef(Audio_VoiceSource(v), AL_SEC_OFFSET, seconds);
  Audio_CheckError("Set track position failed");
}

// A sound id gives its stored start offset, while a voice or queue id gives the position reached.
// The result is 0 when there is nothing to measure.
float Audio_GetTrackPos(int32_t id) {
  if (Audio_Off()) return 0;
  if (!Audio_IsVoiceId(id) && !Audio_IsQueueId(id)) {
    AudioSound* sound = Audio_GetSound(id);
    return sound != nullptr ? sound->startOffset : 0;
  }
  AudioVoice* v = Audio_IsQueueId(id) ? Audio_FindQueueVoice(id) : Audio_FindVoice(id);
  if (v == nullptr || !Audio_VoiceHasSource(v)) return 0;
  AudioSound* sound = Audio_GetSound(v->sound);
  if (sound == nullptr) return 0;
  ALuint source = Audio_VoiceSource(v);
  // Here the source plays one buffer holding the whole sound, so its own offset is the answer.
  if (!sound->streamed && !sound->compressed) {
    float position = 0;
    alGetSourcef(source, AL_SEC_OFFSET, &position);
    return position;
  }
  if (v->stopped) return 0;
  ALint offset = 0;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  Audio_CheckError("Audio_GetTrackPos");
  // The sample rate may not have been read yet; without one, frames cannot be turned into seconds.
  if (sound->sampleRate < 1) g_OggAudio.GetSoundInfo(sound);
  if (sound->sampleRate < 1) return 0;
  SOggChannel* channel = g_OggAudio.GetChannel(v->source);
  int32_t completed = channel != nullptr ? channel->buffersCompleted.load() : 0;
  float start = channel != nullptr ? channel->startOffset : 0;
  int32_t frameBytes = std::max(sound->channels, 1) * 2;
  // The source's offset covers only buffers still queued, so the completed ones are added. With
  // 11025 frames a buffer, 4 completed, an offset of 22050 and 44100 Hz: (44100 + 22050) / 44100 =
  // 1.5 seconds, plus the start. A double keeps long counts exact where a float would round above
  // 16777216 frames.
  double position = static_cast<double>(kOggBufferBytes / frameBytes) * completed + offset;
  auto seconds = static_cast<float>(position / sound->sampleRate) + start;
  // For a length of 10 and a count of 23 seconds, a looping voice is at 3 and any other is held at
  // 10.
  if (sound->length > 0 && seconds > sound->length)
    seconds = v->loop ? std::fmod(seconds, sound->length) : sound->length;
  return seconds;
}

// ---------------------------------------------------------------------------------------------------------
// Buffer sounds.

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t bufferType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelKind) {
  // All refusals come before a slot is taken or the buffer's use is counted, so a refused call
  // leaves nothing to undo.
  if (bufferType != kBufferU8 && bufferType != kBufferS16) {
    Error_Runtime("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) {
    g_Console->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  if (buffer->m_usedSize == 0) {
    g_Console->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  // An out-of-range rate is moved to the nearest limit, not refused: 96000 becomes 48000.
  rate = std::clamp(rate, 1000, 48000);
  if (channelKind < 0 || channelKind > 2) {
    Error_Runtime("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3D", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  // A negative length would hand OpenAL a negative size: it is refused like one that runs past the data.
  if (length < 0 || static_cast<int64_t>(offset) + length > buffer->m_usedSize) {
    g_Console->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                      offset, length);
    return -1;
  }
  size_t slot = 0;
  while (slot < g_AudioBufferSounds.size() && g_AudioBufferSounds[slot] != nullptr) ++slot;
  // The first free slot is used again, so the id of a freed sound can later name a new one. If all
  // 16 slots are taken, the table grows to 32 and slot 16 is used.
  if (slot == g_AudioBufferSounds.size()) g_AudioBufferSounds.resize(slot + kBufferSoundGrowth, nullptr);
  auto* sound = new AudioSound;
  g_AudioBufferSounds[slot] = sound;

  // Only kind 1 is stereo. The 3D kind is stored as mono, which is what OpenAL can place in space.
  bool stereo = channelKind == 1;
  bool bytes8 = bufferType == kBufferU8;
  ALuint name = 0;
  alGenBuffers(1, &name);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  ALenum format =
      stereo ? (bytes8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16) : (bytes8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16);
  // A length of 0 means everything from offset to the end of the used data.
  int32_t bytes = length != 0 ? length : buffer->m_usedSize - offset;
  alBufferData(name, format, buffer->m_data + offset, bytes, rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  sound->alBuffer = static_cast<int32_t>(name);
  sound->channels = stereo ? 2 : 1;
  // 32000 bytes of 16-bit stereo are 32000 / 4 = 8000 frames, or 0.5 seconds at 16000 Hz. Storing
  // the length here spares Audio_GetSoundLength a query.
  int32_t frames = bytes / (sound->channels * (bytes8 ? 1 : 2));
  sound->length = static_cast<float>(frames) / static_cast<float>(rate);
  sound->sourceBuffer = bufferId;
  // Audio_FreeBufferSound takes this count back through sourceBuffer.
  ++buffer->m_inUse;
  return kAudioBufferSoundBase + static_cast<int32_t>(slot);
}

// Returns 1 if a sound was freed and 0 if the id names no buffer sound, so a second call with the
// same id does nothing while its slot stays empty.
int32_t Audio_FreeBufferSound(int32_t soundId) {
  int64_t slot = static_cast<int64_t>(soundId) - kAudioBufferSoundBase;
  if (slot < 0 || slot >= static_cast<int64_t>(g_AudioBufferSounds.size())) return 0;
  AudioSound* sound = g_AudioBufferSounds[static_cast<size_t>(slot)];
  if (sound == nullptr) return 0;
  // Voices have to stop first, because OpenAL refuses to delete a buffer that a source still uses.
  for (AudioVoice* v : g_AudioVoices)
    if (v->sound == soundId) Audio_StopVoice(v, true);
  // The byte buffer may be gone by now, so it is looked up by id again, and its count is kept from
  // falling below zero.
  if (IBuffer* buffer = Buffer_Get(sound->sourceBuffer); buffer != nullptr && buffer->m_inUse > 0) --buffer->m_inUse;
  sound->Free();
  delete sound;
  g_AudioBufferSounds[static_cast<size_t>(slot)] = nullptr;
  return 1;
}
