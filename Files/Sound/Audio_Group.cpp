// Audio groups: the sounds of every group but the default one keep their audio data in a file of their own
// ("audiogroup<N>.dat") until the game loads the group. The file is read on the main thread, its sounds
// bound to it and prepared on a loader thread, and the end announced by an asynchronous event; unloading
// frees the group's buffers and file once none of its sounds plays. A group freed while it loads (the game
// ends) stops its loader at the next sound.
//
// AGRP: u32 count, count u32 entry offsets; an entry's first word is the offset of the group's name.
// A group file: "FORM", u32 length (neither checked), "AUDO", u32 chunk size (not 0), then the AUDO
// payload with its offsets counted from the file's first byte.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/Base_Resources.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_Thread.h"
#include "Platform/MemoryManager.h"

std::vector<AudioGroup*> g_AudioGroups;

namespace {

constexpr int32_t kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3;
constexpr uint32_t kGroupHeaderBytes = 16;

AudioGroup* GroupAt(int32_t group) {
  if (group < 0 || group >= static_cast<int32_t>(g_AudioGroups.size())) return nullptr;
  return g_AudioGroups[static_cast<size_t>(group)];
}

bool InGroup(const AudioVoice* v, int32_t group) {
  AudioSound* sound = Audio_GetSound(v->sound);
  return sound != nullptr && sound->group == group;
}

// The loader's OpenAL calls go to a context of its own on the game's device, current on the loader's thread
// only. Buffers belong to the device, so the game's context plays what the loader makes; the error flag
// belongs to the context, so a call of the game that fails while a sound is prepared (a length asked of a
// sound with no buffer yet) is never taken for the loader's own failure, nor the other way round, and
// neither thread waits for the other. Without the extension or a second context the loader shares the
// game's context.
class LoaderContext {
 public:
  LoaderContext() {
    ALCcontext* shared = alcGetCurrentContext();
    ALCdevice* device = shared != nullptr ? alcGetContextsDevice(shared) : nullptr;
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_EXT_thread_local_context") != ALC_TRUE) return;
    m_makeCurrent = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(device, "alcSetThreadContext"));
    m_context = m_makeCurrent != nullptr ? alcCreateContext(device, nullptr) : nullptr;
    if (m_context != nullptr && m_makeCurrent(m_context) != ALC_TRUE) {
      alcDestroyContext(m_context);
      m_context = nullptr;
    }
  }
  ~LoaderContext() {
    if (m_context == nullptr) return;
    m_makeCurrent(nullptr);
    alcDestroyContext(m_context);
  }
  LoaderContext(const LoaderContext&) = delete;
  LoaderContext& operator=(const LoaderContext&) = delete;

 private:
  PFNALCSETTHREADCONTEXTPROC m_makeCurrent = nullptr;
  ALCcontext* m_context = nullptr;
};

int32_t PrepareGroup(CThread* thread) {
  auto* group = static_cast<AudioGroup*>(thread->UserData());
  LoaderContext context;
  for (AudioSound* sound : group->sounds) {
    if (group->abandoned.load(std::memory_order_acquire)) break;
    sound->Prepare(group->index);
    sound->preparing.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(group->progressLock);
    ++group->prepared;
    group->progress = group->prepared * 100 / group->soundCount;
  }
  return 0;
}

void FreeGroup(AudioGroup* group) {
  if (group->loader != nullptr) {
    // A load still going on is given up at its next sound: nothing will play what it would prepare.
    group->abandoned.store(true, std::memory_order_release);
    group->loader->WaitForExit();
    delete group->loader;
  }
  MemoryManager_Free(group->name);
  MemoryManager_Free(group->fileImage);
  delete group;
}

}  // namespace

void AudioGroup::SetState(int32_t next) {
  if (next == state) return;
  static const char* const kNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
  state = next;
  g_Console->Output("Audio group %d -> %s\n", index, kNames[next]);
}

bool AudioGroup_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  g_Console->Output("AudioGroup_Load()\n");
  AudioGroup_FreeAll();
  GameFileReader reader(image, g_GameDataFileSize);
  uint64_t at = static_cast<uint64_t>(chunk - image);
  uint32_t count = 0;
  if (!reader.Table(at, at + length, &count)) {
    Runner_BadFile("the audio group table does not fit its chunk");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    uint32_t nameOffset = 0;
    const char* name = reader.U32(entry, &nameOffset) ? reader.String(nameOffset) : nullptr;
    if (name == nullptr) {
      Runner_BadFile("audio group %u lies outside the file", i);
      return false;
    }
    auto* group = new AudioGroup;
    group->index = static_cast<int32_t>(i);
    group->name = StringDuplicate(name);
    g_AudioGroups.push_back(group);
  }
  return true;
}

void AudioGroup_BuildSoundLists() {
  if (g_AudioGroups.empty()) return;
  for (AudioGroup* group : g_AudioGroups) {
    group->sounds.clear();
    group->soundCount = 0;
    group->listed = 0;
  }
  for (AudioSound* sound : g_AudioSounds)
    if (AudioGroup* group = sound != nullptr ? GroupAt(sound->group) : nullptr) ++group->soundCount;
  for (AudioGroup* group : g_AudioGroups) group->sounds.reserve(static_cast<size_t>(group->soundCount));
  for (AudioSound* sound : g_AudioSounds) {
    if (AudioGroup* group = sound != nullptr ? GroupAt(sound->group) : nullptr) {
      group->sounds.push_back(sound);
      ++group->listed;
    }
  }
}

bool AudioGroup_CheckFile(const uint8_t* image, uint32_t size) {
  if (size < kGroupHeaderBytes || std::memcmp(image + 8, "AUDO", 4) != 0) return false;
  uint32_t chunkSize = GameFile_Get32(image + 12);
  if (chunkSize == 0 || chunkSize > size - kGroupHeaderBytes) return false;
  uint32_t count = 0;
  return Audio_CheckEntries(image, size, kGroupHeaderBytes, chunkSize, &count);
}

bool AudioGroup_StartLoad(int32_t index) {
  if (Audio_Off()) return false;
  AudioGroup* group = index > 0 ? GroupAt(index) : nullptr;
  if (group == nullptr || group->soundCount == 0 || group->state != kUnloaded) return false;
  char name[32];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", index);
  int32_t size = 0;
  errno = 0;
  uint8_t* image = LoadSave_LoadFromBundle(name, &size, Run_StopForTermination);
  if (image == nullptr) {
    // A read the shut-down signal cut short is no failure of the file: the run is ending.
    if (errno != ECANCELED) g_Console->Output("Failed to load %s\n", name);
    return false;
  }
  if (size < 0 || !AudioGroup_CheckFile(image, static_cast<uint32_t>(size))) {
    g_Console->Output("Format error loading %s\n", name);
    MemoryManager_Free(image);
    return false;
  }
  group->fileImage = image;
  group->SetState(kLoading);
  {
    std::lock_guard<std::mutex> lock(group->progressLock);
    group->prepared = 0;
    group->progress = 0;
  }
  Audio_BindEntries(image + kGroupHeaderBytes, GameFile_Get32(image + 12), image, static_cast<uint32_t>(size), index);
  for (AudioSound* sound : group->sounds) sound->preparing.store(true, std::memory_order_relaxed);
  if (group->loader == nullptr) group->loader = new CThread;
  group->loader->Start(PrepareGroup, group);
  return true;
}

bool AudioGroup_Unload(int32_t index) {
  AudioGroup* group = index > 0 ? GroupAt(index) : nullptr;
  if (group == nullptr || group->state != kLoaded) return false;
  group->SetState(kUnloading);
  AudioGroup_StopAll(index);
  return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
  if (index == 0) return true;
  AudioGroup* group = GroupAt(index);
  return group != nullptr && group->state == kLoaded;
}

int32_t AudioGroup_GetLoadProgress(int32_t index) {
  if (index == 0) return 100;
  AudioGroup* group = GroupAt(index);
  if (group == nullptr) return 0;
  if (group->state == kLoaded) return 100;
  if (group->state != kLoading || group->loader == nullptr) return 0;
  std::lock_guard<std::mutex> lock(group->progressLock);
  return group->progress;
}

const char* AudioGroup_GetName(int32_t index) {
  AudioGroup* group = GroupAt(index);
  return Resource_NameOr(group != nullptr ? group->name : nullptr);
}

void AudioGroup_StopAll(int32_t index) {
  if (Audio_Off()) return;
  for (AudioVoice* v : g_AudioVoices)
    if (v->active && InGroup(v, index)) Audio_StopVoice(v, false);
}

void AudioGroup_SetGain(int32_t index, float gain, int32_t milliseconds) {
  if (Audio_Off()) return;
  for (AudioVoice* v : g_AudioVoices)
    if (v->active && InGroup(v, index)) Audio_FadeVoice(v, gain, milliseconds);
}

bool AudioGroup_IsSilent(int32_t index) {
  for (AudioVoice* v : g_AudioVoices)
    if (v->active && InGroup(v, index)) return false;
  return true;
}

void AudioGroup_Tick() {
  for (size_t i = 1; i < g_AudioGroups.size(); ++i) {
    AudioGroup* group = g_AudioGroups[i];
    if (group == nullptr) continue;
    if (group->state == kUnloading && AudioGroup_IsSilent(group->index)) {
      for (AudioSound* sound : group->sounds) {
        auto buffer = static_cast<ALuint>(sound->alBuffer);
        if (sound->alBuffer > 0 && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
        sound->alBuffer = -1;
        // The data lay in the file that goes now: nothing may read it until the next load binds it again.
        sound->dataEntry = nullptr;
        sound->data = nullptr;
        sound->dataLength = 0;
      }
      MemoryManager_Free(group->fileImage);
      group->fileImage = nullptr;
      group->SetState(kUnloaded);
    } else if (group->state == kLoading && group->loader != nullptr && !group->loader->IsRunning()) {
      group->loader->WaitForExit();
      group->SetState(kLoaded);
      int32_t map = DsMap_CreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id",
                                          static_cast<double>(group->index), nullptr);
      Async_PostEvent(map, kAsyncSaveLoad);
    }
  }
}

void AudioGroup_FreeAll() {
  for (AudioGroup* group : g_AudioGroups) FreeGroup(group);
  g_AudioGroups.clear();
}
