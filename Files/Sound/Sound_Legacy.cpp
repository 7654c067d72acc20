// The legacy sound system: the SOND table as this system reads it, sounds added from files, hardware slots
// made on first use, plays on four rotating sources, fades counted in frames, and the music hand-over to
// the command layer.
//
// SOND entry words as read here: name, kind, extension, file name, effects, volume (f32), pan (f32),
// preload, AUDO index.
#include "Files/Sound/Sound_Legacy.h"

#include <AL/alut.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Resources.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_MCI.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/MemoryManager.h"

// Keeps the game's sounds as numbered records, with their names at the same indexes, and plays
// them through OpenAL or hands them to the media command layer. Sound_Init fills the records and
// Wave_Init, which walks them, then ties each to its bytes in the game image; Sound_PrepareAll
// comes after both, since Prepare loads those bytes into a slot. A record knows its slot by
// number, and plays and stops find the slot by it unless the file name marks music.
// Sound_SetVolume only sets up a fade; SoundHardware::Tick carries it out, for slots and for the
// one shared music volume.
const char* g_CurrentMusic = nullptr;
float g_MusicVolume = 1.0f;

namespace {

constexpr size_t kMusicNameLimit = 255;

// Owns its records. A null entry is an index without a sound, and g_SoundNames runs parallel to
// it, so both must grow and shrink together.
std::vector<CSound*> g_Sounds;
std::vector<char*> g_SoundNames;
std::vector<HardwareSoundSlot> g_Slots;

// The music: the name playing (empty when none), the file name of the sound that started it, the fade.
std::string g_MusicName;
// The storage behind g_CurrentMusic: the name as Sound_Play got it. For a MIDI sound it stays
// "theme.mid" while g_MusicName holds "theme.mp3", and later stops are matched against this one.
std::string g_CurrentMusicName;
float g_MusicFadeStep = 0.0f;
int32_t g_MusicFadeFrames = 0;

bool EndsWith(const char* text, const char* end) {
  size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

// Takes the first record not in use before growing the table. push_back may move the records, so a
// pointer from Sound_GetHardwareSlot must not be held across this call; the index stays good.
int32_t NewHardwareSlot(int32_t kind) {
  HardwareSoundSlot made{.inUse = true, .kind = kind == kSoundKindMultimedia ? kSoundKindMusic : kind};
  for (size_t i = 0; i < g_Slots.size(); ++i)
    if (!g_Slots[i].inUse) {
      g_Slots[i] = made;
      return static_cast<int32_t>(i);
    }
  g_Slots.push_back(made);
  return static_cast<int32_t>(g_Slots.size() - 1);
}

HardwareSound* Load(const uint8_t* bytes, int32_t length) {
  return g_SoundHardware != nullptr ? g_SoundHardware->Load(bytes, length) : nullptr;
}

// The order matters: OpenAL refuses to delete a buffer that is still attached to a source, so the
// sources go first.
void FreeHardwareSound(HardwareSound* sound) {
  if (sound == nullptr) return;
  alSourceStopv(kHardwareSources, sound->sources);
  alDeleteSources(kHardwareSources, sound->sources);
  alDeleteBuffers(1, &sound->buffer);
  delete sound;
}

// Also true for a deleted sound, whose entry is null; Sound_Exists is the test for a record being
// there.
bool InTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_Sounds.size(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Records.

CSound::~CSound() { Reset(); }

// Frees what the record owns. dataEntry is only forgotten, since it points into the game image,
// and the slot's OpenAL objects belong to g_Slots and stay until Sound_FreeHardwareSlots.
void CSound::Reset() {
  kind = -1;
  StringFree(&extension);
  StringFree(&fileName);
  MemoryManager_Free(stream);
  stream = nullptr;
  streamLength = 0;
  volume = 1.0;
  pan = 0.0;
  effects = 0;
  preload = true;
  slot = -1;
  dataEntry = nullptr;
  audioIndex = -1;
}

// Resets first, so a failed load leaves an empty record of kind -1. The bytes read become the
// record's stream, which Reset frees.
bool CSound::LoadFromFile(const char* path, int32_t newKind, bool newPreload) {
  Reset();
  if (path == nullptr) return false;
  std::string found = LoadSave_ReadPath(path);
  if (found.empty()) return false;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(found.c_str(), &size);
  if (bytes == nullptr) return false;
  const char* base = path;
  // Keeps what follows the last slash of either kind, and the dot is then looked for in that part
  // only: "my.dir\boss.v2.wav" gives the file name "boss.v2.wav" and the extension ".wav", and a
  // dot in a folder name is never taken.
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  extension = StringDuplicate(dot != nullptr ? dot : "");
  fileName = StringDuplicate(base);
  stream = bytes;
  streamLength = size;
  kind = newKind;
  preload = newPreload;
  if (preload) Prepare();
  return true;
}

// Each pass that gets as far as a slot takes a new one, so callers who only want the number use
// GetSoundId. Music and multimedia slots can be made without a HardwareSound, because the command
// layer opens the file itself. A load that fails also leaves a valid slot with a null sound, which
// plays nothing.
int32_t CSound::Prepare() {
  if (kind != kSoundKindNormal && extension != nullptr && std::strncmp(extension, ".mp3", 4) == 0) {
    slot = NewHardwareSlot(kind);
  } else if (kind >= 0 && kind != kSoundKindMultimedia) {
    // Nothing to load: the slot number is returned as it stands, -1 if there was none.
    if (dataEntry == nullptr && stream == nullptr) return slot;
    slot = NewHardwareSlot(kind);
    if (dataEntry != nullptr) {
      // An AUDO entry starts with its u32 length, so the sound's bytes begin 4 further on.
      if (g_Slots[slot].kind != kSoundKindMusic)
        g_Slots[slot].sound = Load(dataEntry + 4, static_cast<int32_t>(GameFile_Get32(dataEntry)));
    } else {
      g_Slots[slot].sound = Load(stream, streamLength);
    }
  } else if (kind == kSoundKindMultimedia) {
    slot = NewHardwareSlot(kind);
  }
  // A new HardwareSound starts at volume 1, so the record's own volume is sent as the shortest
  // fade. For a music slot this retargets the shared music volume: of several prepared between two
  // ticks, the last one counts.
  if (slot >= 0) Sound_SetVolume(slot, volume, 0);
  return slot;
}

// Prepares on first use, which is how sounds without the preload flag get their slot.
int32_t CSound::GetSoundId() { return slot >= 0 ? slot : Prepare(); }

// ---------------------------------------------------------------------------------------------------------
// The table.

void Sound_Clear() { Sound_FreeAll(); }

void Sound_FreeAll() {
  for (CSound* s : g_Sounds) delete s;
  for (char* n : g_SoundNames) MemoryManager_Free(n);
  g_Sounds.clear();
  g_SoundNames.clear();
  // Unhooks the name lookup only while it is still this system's, so that one registered by other
  // code stays in place.
  if (g_CodeLookups.assetFind[kAssetSound] == Sound_Find) g_CodeLookups.assetFind[kAssetSound] = nullptr;
}

bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* image) {
  g_Console->Output("Sound_Init()\n");
  Sound_FreeAll();
  GameFileReader reader(image, g_GameDataFileSize);
  auto sized = [](uint32_t count) {
    // Both tables get their full length before entries are filled in, so the entry callback can
    // store by index.
    g_Sounds.assign(count, nullptr);
    g_SoundNames.assign(count, nullptr);
    g_CodeLookups.assetFind[kAssetSound] = Sound_Find;
  };
  return Sound_WalkTable(chunk, length, image, sized, [&reader](uint32_t i, const uint8_t* e, const char* name) {
    // The words are 4 bytes each, so the extension, word 2, is at byte 8 and the AUDO index, word
    // 8, at byte 32. Both strings are checked before the record is allocated, so a refused entry
    // leaves nothing behind.
    const char* extension = reader.StringOrEmpty(GameFile_Get32(e + 8));
    const char* file = extension != nullptr ? reader.StringOrEmpty(GameFile_Get32(e + 12)) : nullptr;
    if (file == nullptr) return false;
    auto* s = new CSound;
    s->kind = static_cast<int32_t>(GameFile_Get32(e + 4));
    s->extension = StringDuplicate(extension);
    s->fileName = StringDuplicate(file);
    s->effects = static_cast<int32_t>(GameFile_Get32(e + 16));
    s->volume = GameFile_GetFloat(e + 20);
    s->pan = GameFile_GetFloat(e + 24);
    s->preload = GameFile_Get32(e + 28) != 0;
    s->audioIndex = static_cast<int32_t>(GameFile_Get32(e + 32));
    g_Sounds[i] = s;
    g_SoundNames[i] = StringDuplicate(name);
    return true;
  });
}

// Needs the records of Sound_Init. The table is a u32 count followed by u32 offsets from the start
// of the image, and nothing is bound when the check fails.
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* image) {
  g_Console->Output("Wave_Init()\n");
  uint64_t at = static_cast<uint64_t>(chunk - image);
  uint32_t count = 0;
  if (!Audio_CheckEntries(image, g_GameDataFileSize, at, length, &count)) {
    Runner_BadFile("the wave table does not fit its chunk");
    return false;
  }
  for (CSound* s : g_Sounds) {
    if (s == nullptr) continue;
    // For AUDO index 2 the offset is read at chunk + 12: 4 for the count and 2 x 4 for the entries
    // before it. An index of -1 or past the count gives 0, which means no data.
    uint32_t offset = s->audioIndex >= 0 && static_cast<uint32_t>(s->audioIndex) < count
                          ? GameFile_Get32(chunk + 4 + 4 * s->audioIndex)
                          : 0;
    // Points into the image without owning it, so the image must outlive each later Prepare of
    // this sound.
    s->dataEntry = offset != 0 ? image + offset : nullptr;
  }
  return true;
}

bool Sound_PrepareAll() {
  for (CSound* s : g_Sounds)
    if (s != nullptr && s->preload) s->Prepare();
  return true;
}

CSound* Sound_Get(int32_t index) { return InTable(index) ? g_Sounds[index] : nullptr; }
bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

int32_t Sound_Find(const char* name) {
  return Resource_FindByName(name, static_cast<int32_t>(g_SoundNames.size()),
                             [](int32_t i) -> const char* { return g_SoundNames[static_cast<size_t>(i)]; });
}

char* Sound_GetName(int32_t index) {
  return StringDuplicate(Resource_NameOr(Sound_Exists(index) ? g_SoundNames[static_cast<size_t>(index)] : nullptr));
}

int32_t Sound_GetKind(int32_t index) { return Sound_Exists(index) ? g_Sounds[index]->kind : -1; }
int32_t Sound_GetPreload(int32_t index) { return Sound_Exists(index) ? (g_Sounds[index]->preload ? 1 : 0) : -1; }
void Sound_Discard(int32_t index) {
  if (Sound_Exists(index)) g_Sounds[index]->Discard();
}
void Sound_Restore(int32_t index) {
  if (Sound_Exists(index)) g_Sounds[index]->Prepare();
}

// The sound's name is the path as given, while its record keeps only the part after the last
// slash. New sounds go at the end; indexes of deleted ones are not used again.
int32_t Sound_Add(const char* path, int32_t kind, bool preload) {
  auto* s = new CSound;
  g_Sounds.push_back(s);
  g_SoundNames.push_back(StringDuplicate(path != nullptr ? path : ""));
  return s->LoadFromFile(path, kind, preload) ? static_cast<int32_t>(g_Sounds.size() - 1) : -1;
}

// Tests InTable rather than Sound_Exists, so a deleted index can be filled again.
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload) {
  if (!InTable(index)) return false;
  delete g_Sounds[index];
  g_Sounds[index] = new CSound;
  return g_Sounds[index]->LoadFromFile(path, kind, preload);
}

// The entry is set to null instead of erased, because erasing would shift the index of each sound
// after it.
bool Sound_Delete(int32_t index) {
  if (!Sound_Exists(index)) return false;
  delete g_Sounds[index];
  g_Sounds[index] = nullptr;
  StringFree(&g_SoundNames[index]);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Hardware slots.

HardwareSoundSlot* Sound_GetHardwareSlot(int32_t slot) {
  return slot >= 0 && static_cast<size_t>(slot) < g_Slots.size() && g_Slots[slot].inUse ? &g_Slots[slot] : nullptr;
}

// The records must forget their slot numbers along with the table: once it fills again, an old
// number would name another sound's slot.
void Sound_ClearHardwareSlots() {
  Sound_FreeHardwareSlots();
  for (CSound* s : g_Sounds)
    if (s != nullptr) s->slot = -1;
}

// OpenAL is called only while the hardware is initialised; the table is emptied in either case.
void Sound_FreeHardwareSlots() {
  if (g_SoundHardwareInitialised)
    for (HardwareSoundSlot& slot : g_Slots) FreeHardwareSound(slot.sound);
  g_Slots.clear();
}

// Returns a new HardwareSound that the slot then owns, or null after logging the reason. When the
// sources cannot be made, the buffer already created is deleted again.
HardwareSound* SoundHardware::Load(const uint8_t* bytes, int32_t length) {
  if (Audio_NoAudio() || !g_SoundHardwareInitialised || bytes == nullptr || length <= 0) return nullptr;
  ALenum alutError;
  ALuint buffer = Sound_CreateBufferFromImage(bytes, static_cast<size_t>(length), &alutError);
  if (alutError != ALUT_ERROR_NO_ERROR) {
    g_Console->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError, alutGetErrorString(alutError));
    return nullptr;
  }
  auto* sound = new HardwareSound;
  sound->buffer = buffer;
  alGenSources(kHardwareSources, sound->sources);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    g_Console->Output("AL error on load %08x(%d)\n", error, error);
    alDeleteBuffers(1, &buffer);
    delete sound;
    return nullptr;
  }
  // All four sources share the one buffer, which lets plays of the same sound overlap without
  // another copy of its data.
  for (ALuint source : sound->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  return sound;
}

// Sources are used in the order 0, 1, 2, 3, 0, so a fifth play while four are sounding restarts
// the oldest. The gain is set anew here because Tick updates only sources that are playing: volume
// 0.5 under a master volume of 0.5 gives 0.25.
void SoundHardware::Play(HardwareSound* sound, bool loop) {
  if (sound == nullptr) return;
  ALuint source = sound->sources[sound->nextSource];
  sound->nextSource = (sound->nextSource + 1) % kHardwareSources;
  alSourcef(source, AL_GAIN, sound->volume * masterVolume);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
}

void SoundHardware::Stop(HardwareSound* sound) {
  if (sound != nullptr) alSourceStopv(kHardwareSources, sound->sources);
}

// One playing source of the four is enough; a paused source does not count.
bool SoundHardware::Playing(HardwareSound* sound) {
  if (sound == nullptr) return false;
  for (ALuint source : sound->sources) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

// Null stands for the music. Nothing is heard until Tick runs: going from 1.0 to 0.4 in 30 frames
// stores a step of -0.02. The frame count must be at least 1, as it is the divisor.
void SoundHardware::SetVolume(HardwareSound* sound, float volume, int32_t milliseconds) {
  int32_t frames = Audio_FramesForTime(milliseconds);
  if (sound == nullptr) {
    g_MusicFadeStep = (volume - g_MusicVolume) / static_cast<float>(frames);
    g_MusicFadeFrames = frames;
  } else {
    sound->fadeStep = (volume - sound->volume) / static_cast<float>(frames);
    sound->fadeFrames = frames;
  }
}

// To be called once a frame, since fades are counted in calls.
void SoundHardware::Tick() {
  if (Audio_NoAudio() || !g_SoundHardwareInitialised) return;
  Audio_CheckError("SoundHardware::Tick");
  for (HardwareSoundSlot& slot : g_Slots) {
    HardwareSound* s = slot.sound;
    if (!slot.inUse || s == nullptr || s->fadeFrames <= 0) continue;
    s->volume = std::clamp(s->volume + s->fadeStep, 0.0f, 1.0f);
    --s->fadeFrames;
    for (ALuint source : s->sources) {
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) alSourcef(source, AL_GAIN, s->volume * masterVolume);
    }
  }
  // The music volume moves on even when no music is open; the next MP3_Play then starts with it.
  if (g_MusicFadeFrames >= 1) {
    --g_MusicFadeFrames;
    g_MusicVolume += g_MusicFadeStep;
    MP3_SetVolume(g_MusicVolume);
  }
}

// The music name is copied into a buffer of 256 characters where this system came from: a longer one is
// refused rather than cut to a name that may open another file.
void SoundHardware::PlayMP3(const char* name, bool loop) {
  // Comes before the length check, so a refused name still ends the music that was playing.
  if (!g_MusicName.empty()) StopMusic();
  if (std::strlen(name) > kMusicNameLimit) {
    g_Console->Output("music name longer than %zu characters refused: %.40s...\n", kMusicNameLimit, name);
    return;
  }
  g_MusicName = name;
  MP3_Play(name, loop);
}

// MIDI is not played itself: "theme.midi" opens "theme.mp3", which has to be there in its place.
void SoundHardware::PlayMIDI(const char* name, bool loop) {
  std::string mp3 = name;
  mp3.resize(mp3.rfind('.'));  // the caller checked the ".mid" or ".midi" ending
  mp3 += ".mp3";
  PlayMP3(mp3.c_str(), loop);
}

void SoundHardware::StopMusic() {
  g_MusicName.clear();
  MP3_Stop();
}

// ---------------------------------------------------------------------------------------------------------
// Playing.

namespace {

HardwareSound* SlotSound(int32_t slot) {
  HardwareSoundSlot* s = Sound_GetHardwareSlot(slot);
  return s != nullptr ? s->sound : nullptr;
}

// Compares the text, not the pointers, so any copy of the file name matches.
bool IsCurrentMusic(const char* fileName) {
  return g_CurrentMusic != nullptr && fileName != nullptr && g_CurrentMusicName == fileName;
}

}  // namespace

// The endings are matched with case, so "A.MP3" goes to its slot like an ordinary sound. Music
// ignores the slot.
void Sound_Play(const char* fileName, int32_t slot, bool loop) {
  if (Audio_NoAudio() || g_SoundHardware == nullptr) return;
  const char* name = fileName != nullptr ? fileName : "";
  bool midi = EndsWith(name, ".mid") || EndsWith(name, ".midi");
  if (EndsWith(name, ".mp3") || midi) {
    // A copy: the sound's record may be deleted while its music plays.
    g_CurrentMusicName = name;
    // Taken again after each assignment, which may have moved the string's characters.
    g_CurrentMusic = g_CurrentMusicName.c_str();
    if (midi)
      g_SoundHardware->PlayMIDI(name, loop);
    else
      g_SoundHardware->PlayMP3(name, loop);
    return;
  }
  g_SoundHardware->Play(SlotSound(slot), loop);
}

void Sound_Stop(const char* fileName, int32_t slot) {
  if (Audio_NoAudio() || g_SoundHardware == nullptr) return;
  if (IsCurrentMusic(fileName)) {
    g_SoundHardware->StopMusic();
    g_CurrentMusic = nullptr;
    g_CurrentMusicName.clear();
    return;
  }
  g_SoundHardware->Stop(SlotSound(slot));
}

// For music this asks the command layer for its mode, so paused music is reported as not playing.
bool Sound_IsPlaying(const char* fileName, int32_t slot) {
  if (Audio_NoAudio() || g_SoundHardware == nullptr) return false;
  if (IsCurrentMusic(fileName)) return MP3_ModeIsPlaying();
  return g_SoundHardware->Playing(SlotSound(slot));
}

// A slot of another kind whose sound is null must be skipped: SoundHardware::SetVolume takes null
// to mean the music, and a sound that failed to load would fade it.
void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds) {
  HardwareSoundSlot* s = Sound_GetHardwareSlot(slot);
  if (s == nullptr || g_SoundHardware == nullptr) return;
  if (s->kind == kSoundKindMusic)
    g_SoundHardware->SetVolume(nullptr, static_cast<float>(volume), milliseconds);
  else if (s->sound != nullptr)
    g_SoundHardware->SetVolume(s->sound, static_cast<float>(volume), milliseconds);
}

void Sound_StopAll() {
  if (Audio_NoAudio() || g_SoundHardware == nullptr) return;
  for (HardwareSoundSlot& slot : g_Slots)
    if (slot.inUse) g_SoundHardware->Stop(slot.sound);
  g_SoundHardware->StopMusic();
}

void Sound_SetGlobalVolume(double volume) {
  if (g_SoundHardware != nullptr) g_SoundHardware->SetMasterVolume(static_cast<float>(volume));
}
