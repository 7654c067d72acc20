// The audio start-up and shut-down both sound systems share: the OpenAL device and context opened through
// freealut, the per-frame audio entry, and the run's hooks. The legacy sound system's own sounds and its
// per-frame fades belong to the legacy half.
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

struct HardwareSound;

class SoundHardware {
 public:
  // Opens the default device and makes its context current (nothing with "-noaudio"). Without a device the
  // run goes on silently, as with "-noaudio".
  void Init();
  // Stops the new engine and closes the device.
  void Quit();
  // The legacy sounds' fades and the music fade, once per frame.
  void Tick();

  // The legacy system's sounds. Load makes a buffer from a WAV image and four sources on it; null when
  // freealut or OpenAL refuse it, or without a device.
  HardwareSound* Load(const uint8_t* bytes, int32_t length);
  void Play(HardwareSound* sound, bool loop);
  void Stop(HardwareSound* sound);
  bool Playing(HardwareSound* sound);
  // A fade to the volume over time / (1000 / room speed) frames; null fades the music.
  void SetVolume(HardwareSound* sound, float volume, int32_t milliseconds);
  void SetMasterVolume(float volume) { masterVolume = volume; }
  // Music through the command layer; a .mid or .midi name plays the MP3 named like it.
  void PlayMP3(const char* name, bool loop);
  void PlayMIDI(const char* name, bool loop);
  void StopMusic();

  float masterVolume = 1.0f;
};

extern SoundHardware* g_SoundHardware;
// Set while the device opened by Init is open.
extern bool g_SoundHardwareInitialised;

// freealut keeps one error state for the process: every freealut call and the read of its error go under
// this lock (the group loaders make buffers with it while the main thread runs).
std::mutex& Sound_AlutLock();
// An OpenAL buffer made by freealut from a WAV or AU file image; AL_NONE, with freealut's error through
// alutError, when freealut refuses it. An image that is cut short (a chunk, the format or the data, or the AU
// header or its data reaching past its last byte) is refused before freealut reads it, with the error
// freealut gives a cut file, ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA. Callers need not hold the freealut lock.
ALuint Sound_CreateBufferFromImage(const uint8_t* bytes, size_t length, ALenum* alutError);
// The OpenAL and freealut errors, logged as "AL Error : %08x(%d)\n" and "ALUT Error : %s\n".
void SoundHardware_CheckError();

// Run hooks, in the order the run calls them. Sound_RunInit turns OpenAL Soft's own log off unless
// ALSOFT_LOGLEVEL is set.
void Sound_RunInit();
void SoundHardware_PlatformInit();
bool Sound_CreateHardware();
void Sound_Tick();  // once per frame, after the wait
void Sound_Quit();
