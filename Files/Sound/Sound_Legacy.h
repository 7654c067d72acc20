// The legacy sound system: the sound table read from the SOND chunk (or added at run time), each sound's
// hardware slot (one OpenAL buffer, four sources played in turn), fades counted in frames, and music,
// which plays through the command layer (Sound_MCI.h) instead of OpenAL's sources.
#pragma once

#include <AL/al.h>

#include <cstdint>

constexpr int32_t kSoundKindNormal = 0;
constexpr int32_t kSoundKindMusic = 1;
constexpr int32_t kSoundKindMultimedia = 3;
constexpr int32_t kHardwareSources = 4;

struct CSound {
  int32_t kind = -1;
  char* extension = nullptr;  // with its dot; tracked
  char* fileName = nullptr;   // tracked
  uint8_t* stream = nullptr;  // the file's bytes for a sound added from a file; tracked
  int32_t streamLength = 0;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t slot = -1;                   // hardware slot, -1 until prepared
  const uint8_t* dataEntry = nullptr;  // the bound AUDO entry: u32 length, then the bytes
  int32_t audioIndex = -1;

  ~CSound();
  void Reset();
  // False when the path is not an existing file of the save area or the game folder.
  bool LoadFromFile(const char* path, int32_t kind, bool preload);
  int32_t Prepare();
  int32_t GetSoundId();
  void Discard() { slot = -1; }
};

struct HardwareSound {
  ALuint buffer = 0;
  ALuint sources[kHardwareSources] = {};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float fadeStep = 0.0f;
  int32_t fadeFrames = 0;
};

struct HardwareSoundSlot {
  bool inUse = false;
  int32_t kind = 0;                // multimedia is stored as music
  HardwareSound* sound = nullptr;  // null for music slots and for data freealut could not read
};

// Deletes every slot's OpenAL objects and empties the table (before the device closes).
void Sound_FreeHardwareSlots();

// The game file's SOND and legacy wave chunks (chunk data, data length, file image), and the table's life:
// prepared once the file is read, freed at the end of the run.
void Sound_Clear();
bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Sound_PrepareAll();
void Sound_FreeAll();
void Sound_ClearHardwareSlots();  // at audio start-up

// The sound table as the resource built-ins reach it: a name is a new tracked copy ("<undefined>" for a
// sound that does not exist), a kind or preload flag -1 for one that does not.
bool Sound_Exists(int32_t index);
char* Sound_GetName(int32_t index);
int32_t Sound_GetKind(int32_t index);
int32_t Sound_GetPreload(int32_t index);
void Sound_Discard(int32_t index);
void Sound_Restore(int32_t index);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

// Tables and records.
CSound* Sound_Get(int32_t index);
int32_t Sound_Find(const char* name);
// The slot's record, null when out of range or not in use.
HardwareSoundSlot* Sound_GetHardwareSlot(int32_t slot);

// Playing by a sound's file name and hardware slot: a name ending in ".mp3", ".mid" or ".midi" plays as
// music.
void Sound_Play(const char* fileName, int32_t slot, bool loop);
void Sound_Stop(const char* fileName, int32_t slot);
bool Sound_IsPlaying(const char* fileName, int32_t slot);
// Reached over time / (1000 / room speed) frames, at least one.
void Sound_SetVolume(int32_t slot, double volume, int32_t milliseconds);
void Sound_StopAll();
void Sound_SetGlobalVolume(double volume);

// Music state beside the hardware.
extern const char* g_CurrentMusic;  // the file name of the sound last started as music, null when none
extern float g_MusicVolume;
