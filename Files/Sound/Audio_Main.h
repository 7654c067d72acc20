// The new audio engine over OpenAL: sounds (data-file sounds, buffer sounds, play queues), the voices that
// play them on a fixed pool of sources with the allocator and its priorities, emitters and the listener,
// audio groups, play queues and recording, and the per-frame tick.
//
// Ids share one integer space: data-file sounds 0 .. n-1, buffer sounds 100000 + slot, play queues
// 200000 + slot, voices from 300001 up (any id at or above 300000 is taken as a voice id).
//
// Every operation does nothing and gives its default with "-noaudio" (no OpenAL call is made then) or when
// the options select the legacy sound system. Everything runs on the main thread except the Ogg decode
// threads (Audio_Ogg.h), which share the one process-wide OpenAL context, and the group loaders, which make
// their buffers in a context of their own on the same device.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CThread;
class SoundHardware;
struct AudioEmitter;

constexpr int32_t kAudioBufferSoundBase = 100000;
constexpr int32_t kAudioQueueBase = 200000;
constexpr int32_t kAudioVoiceBase = 300000;
constexpr int32_t kAudioDefaultChannels = 128;
constexpr float kAudioFadingPriority = -1000000000.0f;

// Sound kinds of the SOND entry.
constexpr int32_t kSoundStreamed = 100;
constexpr int32_t kSoundUncompressed = 101;
constexpr int32_t kSoundCompressed = 102;
constexpr int32_t kSoundDecodeAtLoad = 103;

struct AudioSound {
  char* fileName = nullptr;  // tracked copy
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* dataEntry = nullptr;  // the bound AUDO entry: u32 length, then the bytes; null when unbound
  int32_t sourceBuffer = -1;           // buffer sounds: the buffer the data came from
  int32_t audioIndex = -1;
  int32_t alBuffer = 0;  // 0 or -1: none
  float fadeStep = 0.0f;
  int32_t fadeFrames = 0;
  bool streamed = false;          // an Ogg Vorbis file of its own beside the game
  bool compressed = false;        // Ogg Vorbis data decoded while playing
  bool decodeAtLoad = false;      // Ogg Vorbis data decoded whole when prepared
  const uint8_t* data = nullptr;  // compressed sounds: the Ogg data
  int32_t dataLength = 0;
  char* resolvedPath = nullptr;  // streamed sounds: tracked full path, found on first use
  float length = -1.0f;          // seconds, -1 until known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t sampleFrames = 0;
  float startOffset = 0.0f;  // seconds; the next start begins here
  int32_t group = 0;
  int32_t queueFormat = 0;    // play queues: buffer_u8 (1) or buffer_s16 (4)
  int32_t queueChannels = 0;  // play queues: 0 mono, 1 stereo, 2 3D
  bool isQueue = false;
  std::vector<uint32_t> queuedBuffers;  // play queues: the stretches still queued on the voice, oldest first
  // Set while its group's loader has yet to prepare the sound: until the loader clears it (after its last
  // write to the sound) the main thread takes the sound for one with no buffer and reads nothing the loader
  // writes (the buffer, the Ogg data, the stream's path).
  std::atomic<bool> preparing{false};

  // From a SOND entry (nine words); false when a text of it lies outside the image.
  bool Load(const uint8_t* entry, const uint8_t* image, uint32_t imageSize);
  // Makes the sound playable for the group being prepared: its OpenAL buffer, or its Ogg data.
  void Prepare(int32_t group);
  // Frees the name, the path and the OpenAL buffer.
  void Free();
};

struct AudioVoice {
  bool loop = false;
  bool active = false;
  int32_t stopping = 0;  // counted up each tick after a fading stop
  bool streamed = false;
  bool stopped = false;
  int32_t source = -1;  // voice i owns source i
  uint32_t id = 0;
  int32_t sound = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float fadeStep = 0.0f;
  int32_t fadeFrames = 0;
  uint32_t listenerMask = 1;
  AudioEmitter* emitter = nullptr;
};

struct AudioEmitter {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  bool inUse = false;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<AudioVoice*> voices;  // slots may be null

  void AddVoice(AudioVoice* voice);
  void RemoveVoice(AudioVoice* voice);
};

struct AudioListener {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  float lookX = 0, lookY = 0, lookZ = -1;
  float upX = 0, upY = 0, upZ = 1;
  float gain = 1.0f;
  void Apply();
};

struct AudioGroup {
  int32_t state = 0;  // 0 Unloaded, 1 Loading..., 2 Loaded, 3 Unloading...
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t listed = 0;
  int32_t prepared = 0;
  int32_t progress = 0;
  uint8_t* fileImage = nullptr;  // tracked block
  char* name = nullptr;          // tracked copy
  CThread* loader = nullptr;
  std::atomic<bool> abandoned{false};  // the group goes: the loader stops before its next sound
  std::mutex progressLock;  // guards prepared and progress between the loader and the main thread
  std::vector<AudioSound*> sounds;

  void SetState(int32_t state);
};

// Module state.
extern int32_t g_AudioChannelCount;  // the process's channel count (128 at start, at least 2)
extern uint32_t g_AudioNextVoiceId;  // never reset while the process runs
extern std::vector<uint32_t> g_AudioSources;
extern std::vector<AudioVoice*> g_AudioVoices;
extern std::vector<AudioSound*> g_AudioSounds;  // data-file sounds; slots may be null
extern std::vector<char*> g_AudioSoundNames;
extern std::vector<AudioSound*> g_AudioBufferSounds;
extern std::vector<AudioSound*> g_AudioQueues;
extern std::vector<AudioEmitter*> g_AudioEmitters;
extern std::vector<AudioGroup*> g_AudioGroups;
extern AudioListener* g_AudioListener;
extern uint32_t g_AudioListenerMask;

// "-noaudio", or the engine not selected: every operation gives its default.
bool Audio_Off();
bool Audio_NoAudio();
bool Audio_IsNewSystem();
bool Audio_IsVoiceId(int32_t id);
bool Audio_IsQueueId(int32_t id);
// OpenAL's error, read and logged as "OpenAL error: %d (%s)\n" (without a text: "OpenAL error: %d\n");
// true when there was one.
bool Audio_CheckError(const char* text);
// A voice's source: whether it has one, its OpenAL name, its state (AL_INITIAL without one).
bool Audio_VoiceHasSource(const AudioVoice* voice);
uint32_t Audio_VoiceSource(const AudioVoice* voice);
int32_t Audio_VoiceState(const AudioVoice* voice);
// Active and either streamed or its source playing or paused.
bool Audio_VoicePlaying(const AudioVoice* voice);
// A time in ms as frames at the room's speed (30 without a room): time / (1000 / speed), at least 1.
int32_t Audio_FramesForTime(int32_t milliseconds);

// Engine and voices.
void Audio_Init(SoundHardware* hardware);
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t count);
void Audio_Quit();
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);
void Audio_StopVoice(AudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(AudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseVoice(AudioVoice* voice);
void Audio_ResumeVoice(AudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
// A voice id tests that voice, a sound id every voice of the sound; false with the engine off.
bool Audio_AnyVoice(int32_t id, bool (*test)(const AudioVoice*));
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
AudioVoice* Audio_FindVoice(int32_t voiceId);
AudioVoice* Audio_FindQueueVoice(int32_t soundId);
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);
void Audio_FadeVoice(AudioVoice* voice, float gain, int32_t milliseconds);
void Audio_ApplyVoiceGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
uint32_t Audio_GetSoundListenerMask(int32_t voiceId);
void Audio_SetSoundListenerMask(int32_t voiceId, uint32_t mask);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
void Audio_Tick();

// Sounds.
bool Audio_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Audio_WAVs(uint8_t* chunk, uint32_t length, uint8_t* image, int32_t group);
// Walks the SOND chunk's table, from which both sound systems read their sounds. Once the table (count and
// offsets) is found inside its chunk, sized learns the count; visit then sees each entry present (its index,
// its first byte, its name) whose words and name lie inside the file, and answers whether the rest of the
// entry does. False, reported as a bad game file, when the table or an entry does not.
bool Sound_WalkTable(const uint8_t* chunk, uint32_t length, const uint8_t* image,
                     const std::function<void(uint32_t count)>& sized,
                     const std::function<bool(uint32_t index, const uint8_t* entry, const char* name)>& visit);
// An AUDO payload of length bytes at offset at of an image of imageSize bytes: its table and every entry
// (u32 length, then the bytes) lie inside the image. Its entry count through count.
bool Audio_CheckEntries(const uint8_t* image, uint32_t imageSize, uint64_t at, uint64_t length, uint32_t* count);
// Binds the sounds of the group to the entries of an AUDO payload of the image that holds it (imageSize
// bytes); false, binding nothing, when its table or an entry lies outside the image.
bool Audio_BindEntries(const uint8_t* chunk, uint32_t length, const uint8_t* image, uint32_t imageSize, int32_t group);
void Audio_Prepare();
uint32_t DecompressOgg(AudioSound* sound);
AudioSound* Audio_GetSound(int32_t id);
// A streamed sound's file beside the game: its path is kept when the file exists.
void Audio_ResolveStreamPath(AudioSound* sound);
int32_t Audio_GetSoundIndex(const char* name);
const char* Audio_GetSoundName(int32_t id);
int32_t Audio_GetSoundType(int32_t id);
float Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t bufferType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelKind);
int32_t Audio_FreeBufferSound(int32_t soundId);
// The sounds' tables and records (Audio_Quit, and a run whose chunks are read again).
void Audio_FreeSounds();
// The effective gain of a voice: its own × its sound's × its emitter's.
float Audio_VoiceGain(const AudioVoice* voice);

// Emitters and the listener.
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t id);
bool Audio_EmitterExists(int32_t id);
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z);
void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z);
void Audio_GetEmitterVelocity(int32_t id, float* x, float* y, float* z);
void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t id, float gain);
float Audio_GetEmitterGain(int32_t id);
void Audio_SetEmitterPitch(int32_t id, float pitch);
float Audio_GetEmitterPitch(int32_t id);
uint32_t Audio_GetEmitterListenerMask(int32_t id);
void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask);
AudioEmitter* Audio_GetEmitter(int32_t id);  // in use or not; null out of range or empty
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();
void Audio_SetFalloffModel(int32_t model);
// Step 7 of the tick: emitter positions onto their voices; finished voices leave.
void Audio_UpdateEmitters();
// Every emitter's voice list emptied (channel count change, end of the engine); the table at the end.
void Audio_ClearEmitterVoices();
void Audio_FreeEmitters();

// Audio groups.
bool AudioGroup_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
void AudioGroup_BuildSoundLists();
bool AudioGroup_StartLoad(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetLoadProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void AudioGroup_StopAll(int32_t group);
void AudioGroup_SetGain(int32_t group, float gain, int32_t milliseconds);
bool AudioGroup_IsSilent(int32_t group);
void AudioGroup_Tick();
void AudioGroup_FreeAll();
// A group file image checked as the loader needs it: "AUDO" at 8, a non-zero chunk size at 12 that lies
// inside the image, and every entry of its table inside the image.
bool AudioGroup_CheckFile(const uint8_t* image, uint32_t size);

// Play queues and recording.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
void Audio_QueueEvent(AudioVoice* voice, int32_t queueId, bool shutdown);
void Audio_UpdateQueues();  // step 9 of the tick
void Audio_FreeQueues();
int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
void Audio_UpdateRecorders();  // step 8 of the tick
void Audio_FreeRecorders();
