// Raw PCM between the game and the engine through byte buffers: play queues, whose one voice plays the
// stretches the game queues and hands each back by an asynchronous event (74), and recording from a capture
// device at 16000 Hz, mono, 16-bit, delivered in new buffers by another event (73) whenever more than 0.1 s
// has gathered.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/MemoryManager.h"

// Queues and recorders both live in slot lists where a freed slot becomes null and is used again,
// so the ids of the others stay valid. A queued stretch of a byte buffer becomes a buffer sound,
// and its OpenAL buffer waits on the queue's voice; queueing does not start playback.
// Audio_UpdateQueues takes played buffers off the source, and Audio_QueueEvent frees their buffer
// sounds and posts the events. For recording, Audio_GetRecorderCount must run first, since it
// builds the device list that the other calls index. Audio_UpdateRecorders then has to be called
// regularly to empty the capture devices.
std::vector<AudioSound*> g_AudioQueues;

namespace {

constexpr int32_t kQueuePriority = 10;
constexpr int32_t kRecordRate = 16000;
// Room for 32000 / 16000 = 2 s of sound in the capture device; if updates stay away longer than
// that, samples are lost.
constexpr ALCsizei kCaptureSamples = 32000;

// Owns its capture device and its copy of the name, both given back by FreeRecorder.
struct AudioRecorder {
  int32_t rate = kRecordRate;
  int32_t format = AL_FORMAT_MONO16;
  char* deviceName = nullptr;  // tracked copy
  bool recording = false;
  ALCdevice* device = nullptr;
};

// The index in this list is the recorder id the game gets.
std::vector<AudioRecorder*> g_Recorders;
std::vector<std::string> g_CaptureDevices;  // as the last count request listed them

AudioSound* QueueAt(int32_t queueId) {
  // Worked out in 64 bits, so that subtracting the base from a very negative id cannot overflow. A
  // freed queue's slot still passes the range test and yields null.
  int64_t slot = static_cast<int64_t>(queueId) - kAudioQueueBase;
  if (slot < 0 || slot >= static_cast<int64_t>(g_AudioQueues.size())) return nullptr;
  return g_AudioQueues[static_cast<size_t>(slot)];
}

// The listed capture device's name; null, after the first line for an index outside the list or the
// second for one just past its end or without a name.
const std::string* CaptureDevice(int32_t device, const char* outside, const char* missing) {
  auto count = static_cast<int32_t>(g_CaptureDevices.size());
  // With two devices listed, -1 and 3 get the first message and 2 gets the second. The test for
  // device == count must come before the list is indexed.
  if (device < 0 || device > count) {
    g_Console->Output(outside, device);
    return nullptr;
  }
  if (device == count || g_CaptureDevices[static_cast<size_t>(device)].empty()) {
    g_Console->Output(missing, device);
    return nullptr;
  }
  // Points into the list, so it holds until the next count request rebuilds it.
  return &g_CaptureDevices[static_cast<size_t>(device)];
}

void FreeRecorder(AudioRecorder* recorder) {
  // Capture is stopped before the device is closed, and samples not yet fetched are lost with it.
  if (recorder->device != nullptr) {
    alcCaptureStop(recorder->device);
    alcCaptureCloseDevice(recorder->device);
  }
  MemoryManager_Free(recorder->deviceName);
  delete recorder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Play queues.

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2) {
    Error_Runtime("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3D", false);
    return -1;
  }
  // A rate out of range is corrected without a message: 500 becomes 1000 and 96000 becomes 48000.
  rate = std::clamp(rate, 1000, 48000);
  if (format != kBufferU8 && format != kBufferS16) {
    Error_Runtime("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  auto* queue = new AudioSound;
  queue->isQueue = true;
  queue->sampleRate = rate;
  queue->queueFormat = format;
  queue->queueChannels = channels;
  queue->length = 0;
  // The first empty slot is taken, so the id of a freed queue can come back for a new one. With
  // slots 0 and 2 in use, the new queue gets slot 1.
  size_t slot = 0;
  while (slot < g_AudioQueues.size() && g_AudioQueues[slot] != nullptr) ++slot;
  if (slot == g_AudioQueues.size()) g_AudioQueues.push_back(nullptr);
  g_AudioQueues[slot] = queue;
  return kAudioQueueBase + static_cast<int32_t>(slot);
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
  if (Audio_Off()) return -1;
  AudioSound* queue = QueueAt(queueId);
  if (queue == nullptr) {
    g_Console->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  // The buffer sound takes the queue's format, rate and channels, so the stretches on one source
  // match, as OpenAL requires of queued buffers.
  int32_t soundId =
      Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
  AudioSound* stretch = Audio_GetSound(soundId);
  if (stretch == nullptr) {
    g_Console->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  // A queue has a single voice, made with its first stretch. Later stretches join it and return
  // the same voice id for as long as it lasts.
  AudioVoice* voice = Audio_FindQueueVoice(queueId);
  if (voice == nullptr) {
    voice = Audio_AllocVoice(queueId, kQueuePriority);
    if (voice == nullptr) return -1;
    voice->id = g_AudioNextVoiceId++;
    voice->sound = queueId;
    voice->gain = 1.0f;
    voice->fadeFrames = 0;
    voice->listenerMask = g_AudioListenerMask;
    voice->loop = false;
    voice->priority = kQueuePriority;
    ALuint source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // Relative to the listener at position zero, the source moves with the listener, so distance
    // and direction do not change the sound.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
  }
  if (stretch->alBuffer > 0) {
    ALuint source = Audio_VoiceSource(voice);
    // A stopped source counts whatever is queued on it as played: what it did play is handed back first,
    // and the rewind makes the new stretch wait for the next start.
    if (Audio_VoiceState(voice) == AL_STOPPED) {
      Audio_QueueEvent(voice, queueId, false);
      alSourceRewind(source);
    }
    auto buffer = static_cast<ALuint>(stretch->alBuffer);
    alSourceQueueBuffers(source, 1, &buffer);
    // A buffer goes into queuedBuffers only when the source accepted it, because shut-down hands
    // back whatever that list still holds.
    if (alGetError() != AL_NO_ERROR)
      g_Console->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    else
      queue->queuedBuffers.push_back(buffer);
    // A looping source counts no buffer as processed, and its stretches would not come back to the
    // game.
    alSourcei(source, AL_LOOPING, AL_FALSE);
  }
  if (alGetError() != AL_NO_ERROR) g_Console->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return static_cast<int32_t>(voice->id);
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  AudioSound* queue = QueueAt(queueId);
  if (queue == nullptr) return 0;
  // The voice is stopped while QueueAt can still find the queue; after the delete its list of
  // queued buffers would be gone.
  if (!Audio_NoAudio()) Audio_StopVoice(Audio_FindQueueVoice(queueId), true);
  queue->Free();
  delete queue;
  // Set to null rather than erased, since erasing would shift the ids of the queues behind it.
  g_AudioQueues[static_cast<size_t>(queueId - kAudioQueueBase)] = nullptr;
  return 1;
}

void Audio_QueueEvent(AudioVoice* voice, int32_t queueId, bool shutdown) {
  // A queue with nothing queued yet may have no voice, so null is an ordinary case here.
  if (voice == nullptr || !Audio_VoiceHasSource(voice)) return;
  ALuint source = Audio_VoiceSource(voice);
  AudioSound* queue = QueueAt(queueId);
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  std::vector<ALuint> finished;
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    // Buffers come off oldest first, so the events follow the order in which the stretches were
    // queued.
    alSourceUnqueueBuffers(source, 1, &buffer);
    finished.push_back(buffer);
  }
  // A source that never played counts nothing as processed, even once stopped: at shut-down the stretches
  // it still holds are detached and handed back too, so that no buffer stays in use for ever.
  if (shutdown && queue != nullptr) {
    // Buffers already unqueued above are skipped, so none is handed back twice. With three queued
    // and two played, the third is added here, and three events go out with queue_shutdown set to
    // 1.
    for (ALuint buffer : queue->queuedBuffers)
      if (std::find(finished.begin(), finished.end(), buffer) == finished.end()) finished.push_back(buffer);
    // Detaches whatever is left on the source in one call. OpenAL refuses this while the source
    // plays or is paused, so the caller must stop it before passing shutdown.
    alSourcei(source, AL_BUFFER, 0);
  }
  for (ALuint buffer : finished) {
    if (queue != nullptr)
      queue->queuedBuffers.erase(std::remove(queue->queuedBuffers.begin(), queue->queuedBuffers.end(), buffer),
                                 queue->queuedBuffers.end());
    int32_t bufferId = -1;
    // OpenAL gives back just the buffer's name, so the buffer sound it belongs to is looked up by
    // that name. If none matches, buffer_id stays -1 in the event.
    for (size_t slot = 0; slot < g_AudioBufferSounds.size(); ++slot) {
      AudioSound* sound = g_AudioBufferSounds[slot];
      if (sound == nullptr || sound->alBuffer != static_cast<int32_t>(buffer)) continue;
      // Read before the free, which ends the buffer sound. The buffer has left the source by now;
      // OpenAL will not delete one that is still queued.
      bufferId = sound->sourceBuffer;
      Audio_FreeBufferSound(kAudioBufferSoundBase + static_cast<int32_t>(slot));
      break;
    }
    // The stretch is freed either way, but the game gets an event only if the voice still carries
    // a queue id.
    if (!Audio_IsQueueId(voice->sound)) continue;
    // The leading count must match the number of entries, and each entry is a key, a number and a
    // string that is null for numbers.
    int32_t map =
        DsMap_CreateFromPairs(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                              static_cast<double>(bufferId), nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
    Async_PostEvent(map, kAsyncAudioPlayback);
  }
}

void Audio_UpdateQueues() {
  for (size_t slot = 0; slot < g_AudioQueues.size(); ++slot) {
    if (g_AudioQueues[slot] == nullptr) continue;
    auto queueId = kAudioQueueBase + static_cast<int32_t>(slot);
    // Posts an event for each buffer finished since the last update; a queue without a voice is
    // passed over inside the call.
    Audio_QueueEvent(Audio_FindQueueVoice(queueId), queueId, false);
  }
}

void Audio_FreeQueues() {
  // Posts no events and touches no voice or source, unlike Audio_FreePlayQueue.
  for (AudioSound* queue : g_AudioQueues) {
    if (queue == nullptr) continue;
    queue->Free();
    delete queue;
  }
  g_AudioQueues.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Recording.

int32_t Audio_GetRecorderCount() {
  if (Audio_Off()) return 0;
  // The list is rebuilt on each call, so a device index is good only until the next one.
  g_CaptureDevices.clear();
  // The names come in one block, each ended by a zero byte, with an empty name after the last.
  // "Mic", zero, "Line", zero, zero gives two devices; the + 1 below steps over a name's zero
  // byte.
  const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (list != nullptr && *list != '\0') {
    g_CaptureDevices.emplace_back(list);
    list += std::strlen(list) + 1;
  }
  return static_cast<int32_t>(g_CaptureDevices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
  const std::string* name = Audio_Off() ? nullptr
                                        : CaptureDevice(device, "audio_get_recorder_info: device %d not available\n",
                                                        "audio_get_recorder_info: device %d no longer attached\n");
  // Null stands for audio that is off as well as for a refused index; just the latter prints a
  // message.
  if (name == nullptr) return -1;
  return DsMap_CreateFromPairs(5, "name", 0.0, name->c_str(), "index", static_cast<double>(device), nullptr,
                               "data_format", double{kBufferS16}, nullptr, "sample_rate", double{kRecordRate}, nullptr,
                               "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t device) {
  const std::string* entry = Audio_Off() ? nullptr
                                         : CaptureDevice(device, "audio_start_recording: device %d out of range\n",
                                                         "audio_start_recording: device %d not available\n");
  if (entry == nullptr) return -1;
  const std::string& name = *entry;
  AudioRecorder* recorder = nullptr;
  // Compared by name rather than index, because a new count request may have renumbered the
  // devices since the recorder was made.
  for (AudioRecorder* r : g_Recorders) {
    if (r != nullptr && r->deviceName != nullptr && name == r->deviceName) {
      recorder = r;
      break;
    }
  }
  if (recorder != nullptr && recorder->recording) {
    g_Console->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  if (recorder == nullptr) {
    size_t slot = 0;
    while (slot < g_Recorders.size() && g_Recorders[slot] != nullptr) ++slot;
    // Should the open below fail, this slot stays null and the next attempt uses it.
    if (slot == g_Recorders.size()) g_Recorders.push_back(nullptr);
    ALCdevice* capture = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kCaptureSamples);
    ALCenum error = alcGetError(capture);
    // The error is reported but does not decide: the call gives up only when no device came back.
    if (error != ALC_NO_ERROR) g_Console->Output("OpenAL error: %d (%s)\n", error, "alcCaptureOpenDevice");
    if (capture == nullptr) {
      g_Console->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    recorder = new AudioRecorder;
    recorder->device = capture;
    recorder->deviceName = StringDuplicate(name.c_str());
    g_Recorders[slot] = recorder;
  }
  alcCaptureStart(recorder->device);
  Audio_CheckError("alcCaptureStart");
  recorder->recording = true;
  // The slot is the id that Audio_StopRecording expects, and the recording event repeats it as
  // channel_index.
  for (size_t slot = 0; slot < g_Recorders.size(); ++slot)
    if (g_Recorders[slot] == recorder) return static_cast<int32_t>(slot);
  g_Console->Output("audio_start_recording: error finding recording device\n");
  return -1;
}

int32_t Audio_StopRecording(int32_t index) {
  AudioRecorder* recorder = index >= 0 && index < static_cast<int32_t>(g_Recorders.size())
                                ? g_Recorders[static_cast<size_t>(index)]
                                : nullptr;
  if (Audio_Off() || recorder == nullptr || !recorder->recording) {
    g_Console->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
    return -1;
  }
  // Stopping closes the device and frees the recorder, so samples gathered since the last update
  // are not delivered. A new start opens the device again.
  FreeRecorder(recorder);
  g_Recorders[static_cast<size_t>(index)] = nullptr;
  return 0;
}

void Audio_UpdateRecorders() {
  for (size_t slot = 0; slot < g_Recorders.size(); ++slot) {
    AudioRecorder* r = g_Recorders[slot];
    if (r == nullptr || !r->recording) continue;
    ALCint samples = 0;
    alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    // 1600 samples are exactly 0.1 s and still wait; 1601 are delivered. Smaller amounts stay in
    // the device and are counted again at the next update.
    if (!(static_cast<float>(samples) / static_cast<float>(r->rate) > 0.1f)) continue;
    // Mono 16-bit samples take two bytes each: 1601 samples need 3202 bytes.
    int32_t bytes = samples * 2;
    int32_t id = Buffer_Create(bytes, kBufferFast, 0);
    IBuffer* buffer = Buffer_Get(id);
    // The count is in samples, not bytes, and the buffer was made large enough for it above.
    alcCaptureSamples(r->device, buffer->m_data, samples);
    // The samples were written straight into the buffer's memory, so its used size has to be set
    // by hand, and no higher than the size it really has.
    buffer->m_usedSize = std::min(bytes, buffer->m_size);
    int32_t map =
        DsMap_CreateFromPairs(3, "buffer_id", static_cast<double>(id), nullptr, "channel_index",
                              static_cast<double>(slot), nullptr, "data_len", static_cast<double>(bytes), nullptr);
    Async_PostEventWithBuffer(map, id, kAsyncAudioRecording);
  }
}

void Audio_FreeRecorders() {
  for (AudioRecorder* r : g_Recorders)
    if (r != nullptr) FreeRecorder(r);
  g_Recorders.clear();
  // With the list empty, a device index is refused until Audio_GetRecorderCount has run again.
  g_CaptureDevices.clear();
}
