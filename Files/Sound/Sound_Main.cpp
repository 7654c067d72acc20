// The shared audio start-up and shut-down: freealut opens the default OpenAL device and makes its context
// current for the whole process (the decode threads use the same context; a group loader makes one of its
// own on the device), and closes it at the end of the run.
#include "Files/Sound/Sound_Main.h"

#include <AL/alut.h>
#include <cstdlib>

#include "Files/Base/VCL.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Linux/MediaCommand.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"

SoundHardware* g_SoundHardware = nullptr;
bool g_SoundHardwareInitialised = false;

std::mutex& Sound_AlutLock() {
  static std::mutex lock;
  return lock;
}

void SoundHardware_CheckError() {
  if (g_SoundHardwareInitialised) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_Console->Output("AL Error : %08x(%d)\n", error, error);
  }
  std::lock_guard<std::mutex> lock(Sound_AlutLock());
  ALenum error = alutGetError();
  if (error != ALUT_ERROR_NO_ERROR) g_Console->Output("ALUT Error : %s\n", alutGetErrorString(error));
}

void Sound_RunInit() {
  // OpenAL Soft writes its own errors to standard error; on a machine without a sound device that is a line
  // the player can do nothing about, and the console already says "ALUT Error : ..." before the game goes on
  // silently. Its log stays off unless ALSOFT_LOGLEVEL asks for it (read when the first device opens).
  setenv("ALSOFT_LOGLEVEL", "0", 0);
}

void SoundHardware_PlatformInit() {}

void SoundHardware::Init() {
  if (Audio_NoAudio()) return;
  // OpenAL's process set-up and tear-down run inside the shared library on this platform.
  bool opened;
  {
    std::lock_guard<std::mutex> lock(Sound_AlutLock());
    int argc = 0;
    char* argv[] = {nullptr};
    opened = alutInit(&argc, argv) == AL_TRUE;
  }
  g_SoundHardwareInitialised = opened;
  SoundHardware_CheckError();
  if (!opened) g_RunOptions.audioDisabled = true;  // no device: the run goes on as with "-noaudio"
}

void SoundHardware::Quit() {
  if (Audio_NoAudio() || !g_SoundHardwareInitialised) return;
  Audio_Quit();
  // The music and the legacy sounds hold OpenAL sources: they go before the device closes.
  MP3_Stop();
  MediaCommand_CloseAll();
  Sound_FreeHardwareSlots();
  {
    std::lock_guard<std::mutex> lock(Sound_AlutLock());
    alutExit();
  }
  g_SoundHardwareInitialised = false;
}

bool Sound_CreateHardware() {
  delete g_SoundHardware;
  g_SoundHardware = new SoundHardware;
  g_SoundHardware->Init();
  Sound_ClearHardwareSlots();
  Audio_Init(g_SoundHardware);
  return true;
}

void Sound_Tick() {
  if (Audio_NoAudio()) return;
  ProfilerScope scope(kProfileSoundTick);
  if (g_SoundHardware != nullptr) g_SoundHardware->Tick();
  Audio_Tick();
}

void Sound_Quit() {
  if (g_SoundHardware != nullptr) g_SoundHardware->Quit();
  delete g_SoundHardware;
  g_SoundHardware = nullptr;
  // What the engine read from the file stays when it never ran ("-noaudio", no device, the legacy system).
  Audio_FreeRecorders();
  Audio_FreeQueues();
  AudioGroup_FreeAll();
  Audio_FreeSounds();
  Audio_FreeEmitters();
}
