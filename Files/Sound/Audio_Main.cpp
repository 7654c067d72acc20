// The audio engine's heart: the source pool, the voices with their allocator and priorities, the three ways
// of starting a sound, stopping, pausing, gains, pitch and fades, and the per-frame tick.
#include "Files/Sound/Audio_Main.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

#include "Files/Base/VCL.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Sound/Audio_Ogg.h"

// Runs sounds on a fixed pool of OpenAL sources. Each play call checks the sound and its group,
// takes a voice from Audio_AllocVoice, sets up its source and starts it with Audio_StartVoice,
// which hands streamed and compressed sounds to g_OggAudio and plays the rest itself. Voice i uses
// source i, so voices and sources are built and torn down together. Public calls take one integer
// id whose range says whether it means a single voice or every voice of a sound. Audio_Tick,
// called once a frame, moves the fades, finishes fading stops and writes the gains.
int32_t g_AudioChannelCount = kAudioDefaultChannels;
// SetUpVoice hands out the next number for each sound started, so an id kept from an earlier sound
// does not match the voice after it is reused.
uint32_t g_AudioNextVoiceId = kAudioVoiceBase + 1;
// OpenAL source names. AudioVoice::source is an index into this list, not a name.
std::vector<uint32_t> g_AudioSources;
std::vector<AudioVoice*> g_AudioVoices;
// Copied by Audio_PlaySimpleSound into the voice it starts; a later change leaves that voice's
// copy alone.
uint32_t g_AudioListenerMask = 1;
AudioListener* g_AudioListener = nullptr;

namespace {

constexpr float kDefaultMaxDistance = 100000.0f;
// About 1/256, so the pitch range reaches eight octaves down and, with 256, eight up.
constexpr float kLowestPitch = 0.0039f;
constexpr float kHighestPitch = 256.0f;

SoundHardware* g_Hardware = nullptr;

ALuint SourceOf(const AudioVoice* v) { return Audio_VoiceSource(v); }
bool HasSource(const AudioVoice* v) { return Audio_VoiceHasSource(v); }
ALint SourceState(const AudioVoice* v) { return Audio_VoiceState(v); }

ALint QueuedBuffers(const AudioVoice* v) {
  ALint queued = 0;
  if (HasSource(v)) alGetSourcei(SourceOf(v), AL_BUFFERS_QUEUED, &queued);
  return queued;
}

// A queue's voice that still holds stretches is never handed to another sound.
bool HoldsQueuedStretches(const AudioVoice* v) { return Audio_IsQueueId(v->sound) && QueuedBuffers(v) >= 1; }

// Logs the line with OpenAL's error code when there is an error.
void LogError(const char* format) {
  // Reading the error also clears it, so a LogError placed before a group of calls keeps older
  // errors from being blamed on them.
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_Console->Output(format, error);
}

// A streamed voice also counts as paused while g_OggAudio holds it, whatever its source's state
// is.
bool VoicePaused(const AudioVoice* v) {
  return v->active && (SourceState(v) == AL_PAUSED || (v->streamed && g_OggAudio.Held(v->source)));
}

// Step 5 of the play family: the voice takes the next id and the sound.
void SetUpVoice(AudioVoice* v, int32_t soundId, float priority, int32_t loop) {
  v->id = g_AudioNextVoiceId++;
  v->sound = soundId;
  v->priority = priority;
  // Zero and negative values both mean play once.
  v->loop = loop > 0;
  // Voices are reused, and one taken while fading out still has gain 0, so gain, pitch and fade
  // start afresh here.
  v->gain = 1.0f;
  v->pitch = 1.0f;
  v->fadeFrames = 0;
}

// Steps 1 to 3 of the play family: the sound to play, or the result to give.
AudioSound* SoundToPlay(int32_t soundId, int32_t notLoaded, int32_t* result) {
  // On null the caller returns *result: 0 for an unknown sound, or its own notLoaded value when
  // the group is not loaded.
  AudioSound* sound = Audio_GetSound(soundId);
  if (sound == nullptr) {
    g_Console->Output("Error: no sound exists for soundid %d\n", soundId);
    *result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    g_Console->Output("%s: Audio Group %d is not loaded\n", Audio_GetSoundName(soundId), sound->group);
    *result = notLoaded;
    return nullptr;
  }
  return sound;
}

float ClampUnit(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Matches on the sound id alone. A finished voice keeps its last sound id, so the action must
// check for itself whether the voice is active, and it must not add or remove voices while the
// loop runs.
template <typename Action>
void ForVoicesOfSound(int32_t soundId, Action action) {
  for (AudioVoice* v : g_AudioVoices)
    if (v->sound == soundId) action(v);
}

void FreeVoices() {
  for (AudioVoice* v : g_AudioVoices) delete v;
  g_AudioVoices.clear();
}

void DeleteSources() {
  // Binding buffer 0 takes the sound's buffer off the source. OpenAL refuses this while a source
  // is playing or paused, so the voices have to be stopped first.
  for (ALuint source : g_AudioSources) alSourcei(source, AL_BUFFER, 0);
  if (!g_AudioSources.empty()) alDeleteSources(static_cast<ALsizei>(g_AudioSources.size()), g_AudioSources.data());
  g_AudioSources.clear();
}

}  // namespace

// Fails for the default of -1 and for an index beyond the sources OpenAL granted.
bool Audio_VoiceHasSource(const AudioVoice* v) {
  return v->source >= 0 && v->source < static_cast<int32_t>(g_AudioSources.size());
}

// The index is not checked here; the voice must pass Audio_VoiceHasSource or come from
// Audio_AllocVoice.
uint32_t Audio_VoiceSource(const AudioVoice* v) { return g_AudioSources[static_cast<size_t>(v->source)]; }

int32_t Audio_VoiceState(const AudioVoice* v) {
  ALint state = AL_INITIAL;
  if (Audio_VoiceHasSource(v)) alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
  return state;
}

bool Audio_VoicePlaying(const AudioVoice* v) {
  if (!v->active) return false;
  // A streamed voice is judged by its active flag alone; its source's state is not asked.
  if (v->streamed) return true;
  ALint state = Audio_VoiceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_NoAudio() { return g_RunOptions.audioDisabled; }
bool Audio_Off() { return Audio_NoAudio() || !g_AudioEngineOn; }
bool Audio_IsNewSystem() { return g_AudioEngineOn; }
bool Audio_IsVoiceId(int32_t id) { return id >= kAudioVoiceBase; }
bool Audio_IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioVoiceBase; }

bool Audio_CheckError(const char* text) {
  ALenum error = alGetError();
  if (error == AL_NO_ERROR) return false;
  if (text != nullptr)
    g_Console->Output("OpenAL error: %d (%s)\n", error, text);
  else
    g_Console->Output("OpenAL error: %d\n", error);
  return true;
}

int32_t Audio_FramesForTime(int32_t milliseconds) {
  int32_t speed = g_RunRoom != nullptr ? g_RunRoom->m_speed : 30;
  // Whole-number division: at speed 30 a step is 33 ms, so 1000 ms gives 30 frames. Above speed
  // 1000 the step would be 0, and the next line raises it to 1 before it divides.
  int32_t step = speed > 0 ? 1000 / speed : 1000;
  step = std::max(step, 1);
  // Never below 1, because the fades divide by this count.
  return std::max(milliseconds / step, 1);
}

// For example 0.5 for the voice, 0.8 for the sound and 0.5 for the emitter give 0.2. A sound that
// no longer exists counts as 1.
float Audio_VoiceGain(const AudioVoice* v) {
  AudioSound* sound = Audio_GetSound(v->sound);
  float gain = v->gain * (sound != nullptr ? sound->gain : 1.0f);
  if (v->emitter != nullptr) gain *= v->emitter->gain;
  return gain;
}

// ---------------------------------------------------------------------------------------------------------
// The engine's life.

void Audio_Init(SoundHardware* hardware) {
  g_Hardware = hardware;
  if (Audio_NoAudio()) {
    g_AudioEngineOn = false;
    return;
  }
  if (!g_AudioEngineOn) return;
  static AudioListener listener;  // one for the process
  g_AudioListener = &listener;
  Audio_CreateSources(g_AudioChannelCount);
  // Under this model a reference distance of 100 and a factor of 1 give a gain of 100 / (100 +
  // 200), a third, at distance 300. The maximum distance set on the sources plays no part in it.
  alDistanceModel(AL_INVERSE_DISTANCE);
  listener.x = listener.y = listener.z = 0;
  // Facing +z with +y up, in place of the struct's own starting directions.
  listener.lookX = 0, listener.lookY = 0, listener.lookZ = 1;
  listener.upX = 0, listener.upY = 1, listener.upZ = 0;
  listener.Apply();
  alListenerf(AL_GAIN, listener.gain);  // the master gain outlives the context of the run before
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  // Only forgets the names. Old sources must have been deleted before, as Audio_SetChannelCount
  // does.
  g_AudioSources.clear();
  // Only the sources OpenAL made are kept: a count above the device's limit gives as many as it allows.
  for (int32_t i = 0; i < count; ++i) {
    ALuint source = 0;
    // Asked for one at a time because a request for many that fails creates none of them.
    alGenSources(1, &source);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
      g_Console->Output("Error creating audio sources %d\n", error);
      break;
    }
    g_AudioSources.push_back(source);
  }
  auto made = static_cast<int32_t>(g_AudioSources.size());
  g_OggAudio.Init(kOggThreads, made);
  // The count becomes what was really made: if 128 were asked for and 64 granted it is 64, and
  // Audio_SetChannelCount compares later requests with that.
  g_AudioChannelCount = made;
  Audio_CheckError("Audio_CreateSources");
}

// Ends every sound that is playing and makes all voice ids stale, while the sounds and emitters
// themselves stay.
void Audio_SetChannelCount(int32_t count) {
  if (Audio_Off()) return;
  count = std::max(count, 2);
  if (count == g_AudioChannelCount) return;
  g_Console->Output("Audio setting channel count to %d\n", count);
  Audio_StopAll(true);
  // g_OggAudio has to let go of the sources before they are deleted.
  g_OggAudio.Release();
  DeleteSources();
  // Emitters hold pointers to voices, so their lists are emptied before FreeVoices deletes what
  // they point to.
  Audio_ClearEmitterVoices();
  FreeVoices();
  Audio_CreateSources(count);
}

void Audio_Quit() {
  if (Audio_Off()) return;
  Audio_StopAll(true);
  g_OggAudio.Release();
  AudioGroup_FreeAll();
  Audio_ClearEmitterVoices();
  // Comes before Audio_FreeSounds because OpenAL will not delete a buffer that is still attached
  // to a source.
  DeleteSources();
  Audio_FreeRecorders();
  Audio_FreeQueues();
  Audio_FreeSounds();
  FreeVoices();
  Audio_FreeEmitters();
}

// ---------------------------------------------------------------------------------------------------------
// Voices.

AudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  // Tries in turn the queue's own voice, an idle or finished voice, a new voice on an unused
  // source, and last a voice of lower priority. Null means that none could be had, and the sound
  // is then not played.
  if (Audio_NoAudio()) return nullptr;
  AudioSound* sound = Audio_GetSound(soundId);
  bool streamed = sound != nullptr && (sound->streamed || sound->compressed);
  // A queue's stretches are queued on one particular source, so the queue has to go on using the
  // voice that owns it, even while that voice is inactive.
  if (sound != nullptr && sound->isQueue)
    if (AudioVoice* v = Audio_FindQueueVoice(soundId)) return v;

  for (AudioVoice* v : g_AudioVoices) {
    if (HoldsQueuedStretches(v)) continue;
    if (!v->active) return v;
    if (!v->streamed) {
      // A voice that is not streamed can stay marked active after its source has run out, so the
      // source is asked, and a finished voice is released before it is reused.
      ALint state = SourceState(v);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(v);
        return v;
      }
    } else if (v->stopped && streamed) {
      // A stopped streamed voice reaches here still active and goes only to another sound that
      // g_OggAudio will play. It leaves its old emitter first, so that emitter stops steering it.
      if (v->emitter != nullptr) v->emitter->RemoveVoice(v);
      return v;
    }
  }

  auto count = static_cast<int32_t>(g_AudioVoices.size());
  if (count < g_AudioChannelCount && count < static_cast<int32_t>(g_AudioSources.size())) {
    auto* v = new AudioVoice;
    // The new voice's index is also its source's index. Voices are appended here and cleared all
    // together, which keeps the two lists in step.
    v->source = count;
    g_AudioVoices.push_back(v);
    return v;
  }

  // Steal the earliest voice of the lowest priority below the one asked for (fading voices first); a sound
  // that is not streamed never takes a streamed one's source.
  AudioVoice* best = nullptr;
  // The search starts at the priority asked for and compares strictly, so an equal priority is
  // never stolen. Asking with 5 among voices of 3, 1 and 1 takes the first 1.
  float bestPriority = priority;
  for (AudioVoice* v : g_AudioVoices) {
    if (v->priority < bestPriority && (!v->streamed || streamed) && !HoldsQueuedStretches(v)) {
      best = v;
      bestPriority = v->priority;
    }
  }
  // Stopped at once rather than faded, because the caller sets up the same source straight away.
  if (best != nullptr) Audio_StopVoice(best, true);
  return best;
}

// Expects the source's gain, pitch and position to be set already. On failure the voice is given
// up again.
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice) {
  if (Audio_NoAudio() || !HasSource(voice)) return false;
  ALuint source = SourceOf(voice);
  bool ok = true;
  if (sound->isQueue) {
    // The stretches are already queued on the source, so there is no buffer to bind.
    alSourcePlay(source);
  } else if (!sound->streamed && !sound->compressed) {
    // 0 and -1 both mean that the sound has no OpenAL buffer to play.
    if (sound->alBuffer < 1) {
      ok = false;
    } else {
      alSourcei(source, AL_BUFFER, sound->alBuffer);
      if (alGetError() != AL_NO_ERROR) g_Console->Output("Error setting sample buffer\n");
      alSourcei(source, AL_LOOPING, voice->loop ? AL_TRUE : AL_FALSE);
      if (sound->startOffset > 0) {
        // Set before the play call, so the sound begins at the offset instead of jumping there
        // once it is heard.
        alSourcef(source, AL_SEC_OFFSET, sound->startOffset);
        Audio_CheckError("set track position offset failed");
      }
      alSourcePlay(source);
    }
  } else {
    if (sound->streamed && (sound->resolvedPath == nullptr || sound->resolvedPath[0] == '\0'))
      Audio_ResolveStreamPath(sound);
    // Takes the index of the source in the pool, not its OpenAL name.
    ok = g_OggAudio.PlaySound(voice->source, sound, voice->loop, sound->startOffset);
  }
  if (!ok) {
    voice->active = false;  // free for the next sound, and no longer its emitter's
    if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice);
    return false;
  }
  voice->stopped = false;
  // Kept on the voice so that Audio_StopVoice can pick the right way to stop without looking up
  // the sound.
  voice->streamed = sound->streamed || sound->compressed;
  voice->active = true;
  return true;
}

// Plays without a place in the world. A queue that is already playing is refused with -1, as are
// an unloaded group and a lack of free voices; an unknown sound gives 0.
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop) {
  if (Audio_Off()) return -1;
  int32_t result = -1;
  AudioSound* sound = SoundToPlay(soundId, -1, &result);
  if (sound == nullptr) return result;
  if (sound->isQueue) {
    AudioVoice* queueVoice = Audio_FindQueueVoice(soundId);
    if (queueVoice != nullptr && SourceState(queueVoice) == AL_PLAYING) return -1;
  }
  LogError("Error before playing sample %d\n");
  AudioVoice* v = Audio_AllocVoice(soundId, priority);
  if (v == nullptr) return -1;
  SetUpVoice(v, soundId, priority, loop);
  v->listenerMask = g_AudioListenerMask;
  ALuint source = SourceOf(v);
  // Relative to the listener and, with position 0, 0, 0 below, right on it, so the sound has no
  // distance falloff and no direction.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_MAX_DISTANCE, kDefaultMaxDistance);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  Audio_StartVoice(sound, v);
  LogError("Error playing simple sound %d\n");
  // The id is returned even when the start failed; the voice is inactive then, and Audio_FindVoice
  // does not find the id.
  return static_cast<int32_t>(v->id);
}

// Gives 0 for an unknown sound or an unloaded group, and -1 when the engine is off or no voice can
// be had.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffReference, float falloffMaximum,
                          float falloffFactor, int32_t loop, float priority) {
  if (Audio_Off()) return -1;
  int32_t result = -1;
  AudioSound* sound = SoundToPlay(soundId, 0, &result);
  if (sound == nullptr) return result;
  LogError("Error prior to playing sample\n");
  AudioVoice* v = Audio_AllocVoice(soundId, priority);
  if (v == nullptr) return -1;
  SetUpVoice(v, soundId, priority, loop);
  ALuint source = SourceOf(v);
  // Written for every sound because the source may last have been used by Audio_PlaySimpleSound,
  // which sets it to listener-relative.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_GAIN, sound->gain);
  alSourcef(source, AL_PITCH, sound->pitch);
  LogError("Error setting sample buffer\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, falloffFactor);
  alSourcef(source, AL_MAX_DISTANCE, falloffMaximum);
  LogError("Error playing sample\n");
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  LogError("Error updating sample position\n");
  Audio_StartVoice(sound, v);
  return static_cast<int32_t>(v->id);
}

int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, float priority) {
  if (Audio_Off()) return -1;
  AudioEmitter* emitter = Audio_GetEmitter(emitterId);
  // A freed emitter slot can still hold a record, so inUse is checked as well as the pointer.
  if (emitter == nullptr || !emitter->inUse) {
    g_Console->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
    return -1;
  }
  LogError("Error prior to playing sample 2 %d\n");
  int32_t result = -1;
  AudioSound* sound = SoundToPlay(soundId, 0, &result);
  if (sound == nullptr) return result;
  AudioVoice* v = Audio_AllocVoice(soundId, priority);
  if (v == nullptr) return -1;
  SetUpVoice(v, soundId, priority, loop);
  // Joined before the start, so that a failed Audio_StartVoice can take the voice off the emitter
  // again.
  emitter->AddVoice(v);
  LogError("Error prior to playing sample %d\n");
  ALuint source = SourceOf(v);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
  alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
  alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
  // The same product as Audio_VoiceGain, since SetUpVoice has just set the voice's own gain to 1.
  alSourcef(source, AL_GAIN, emitter->gain * sound->gain);
  alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
  alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
  alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
  Audio_StartVoice(sound, v);
  LogError("Error playing sample %d\n");
  return static_cast<int32_t>(v->id);
}

// An immediate stop ends the sound now. Otherwise the voice is silenced here and Audio_Tick stops
// it shortly after.
void Audio_StopVoice(AudioVoice* v, bool immediate) {
  if (Audio_NoAudio() || v == nullptr) return;
  // An inactive queue voice is let through because it may hold stretches that were queued but
  // never started.
  if (!v->active && !Audio_IsQueueId(v->sound)) return;
  // A queue's voice that has not started has nothing to fade: it stops at once.
  if (immediate || !v->active) {
    v->stopped = true;
    if (v->streamed) {
      v->stopping = 0;
      // The voice is only marked as stopped here and stays active; Audio_AllocVoice recognises it
      // by that flag.
      g_OggAudio.Stop(v->source);
    } else {
      if (HasSource(v)) alSourceStop(SourceOf(v));
      ALenum error = alGetError();
      if (error != AL_NO_ERROR) g_Console->Output("Error stopping sound %d error code %d\n", v->sound, error);
      // Must follow the stop, because releasing takes the buffer off the source.
      Audio_ReleaseVoice(v);
    }
    return;
  }
  // A second request does not start the countdown again.
  if (v->stopping != 0) return;
  v->gain = 0;
  v->stopping = 1;
  // Far below ordinary priorities, so Audio_AllocVoice steals a voice that is fading out before
  // others.
  v->priority = kAudioFadingPriority;
  if (HasSource(v)) alSourcef(SourceOf(v), AL_GAIN, 0);
}

void Audio_ReleaseVoice(AudioVoice* v) {
  v->active = false;
  v->stopping = 0;
  v->stopped = false;
  if (v->emitter != nullptr) v->emitter->RemoveVoice(v);
  // Tells the queue that its voice is gone; the last argument marks this as a shutdown.
  if (Audio_IsQueueId(v->sound)) Audio_QueueEvent(v, v->sound, true);
  // Frees the buffer from this source, so that it can be deleted and the source used for another
  // sound.
  if (HasSource(v)) alSourcei(SourceOf(v), AL_BUFFER, 0);
}

// A voice that is fading out is not found, so its id counts as ended from the moment of the stop.
// The ids are compared as 64-bit values, so a large unsigned id cannot match a negative argument.
AudioVoice* Audio_FindVoice(int32_t voiceId) {
  for (AudioVoice* v : g_AudioVoices)
    if (v->active && v->stopping == 0 && static_cast<int64_t>(v->id) == voiceId) return v;
  return nullptr;
}

// Unlike Audio_FindVoice this does not ask for an active voice, since a queue's voice can hold
// stretches before it plays.
AudioVoice* Audio_FindQueueVoice(int32_t soundId) {
  for (AudioVoice* v : g_AudioVoices)
    if (v->stopping == 0 && v->sound == soundId) return v;
  return nullptr;
}

void Audio_StopSound(int32_t id) {
  if (Audio_Off()) return;
  if (Audio_IsVoiceId(id)) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  // A sound id stops every voice playing that sound, each with the short fade.
  ForVoicesOfSound(id, [](AudioVoice* v) { Audio_StopVoice(v, false); });
}

void Audio_StopAll(bool immediate) {
  if (Audio_NoAudio()) return;
  for (AudioVoice* v : g_AudioVoices) Audio_StopVoice(v, immediate);
}

void Audio_PauseVoice(AudioVoice* v) {
  if (v == nullptr || !v->active) return;
  AudioSound* sound = Audio_GetSound(v->sound);
  if (sound == nullptr) return;
  if (sound->streamed || sound->compressed) {
    g_OggAudio.Pause(v->source);
  } else if (SourceState(v) == AL_PLAYING) {
    alSourcePause(SourceOf(v));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_Console->Output("Error pausing sound %d error code %d\n", v->sound, error);
  }
}

void Audio_ResumeVoice(AudioVoice* v) {
  if (v == nullptr || !v->active) return;
  AudioSound* sound = Audio_GetSound(v->sound);
  if (sound == nullptr) return;
  if (sound->streamed || sound->compressed) {
    g_OggAudio.Resume(v->source);
  } else if (SourceState(v) == AL_PAUSED) {
    // Reached only from the paused state, because playing a source that already plays would start
    // it again from the beginning.
    alSourcePlay(SourceOf(v));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_Console->Output("Error resuming sound %d error code %d\n", v->sound, error);
  }
}

void Audio_PauseSound(int32_t id) {
  if (Audio_Off()) return;
  if (Audio_IsVoiceId(id))
    Audio_PauseVoice(Audio_FindVoice(id));
  else
    ForVoicesOfSound(id, Audio_PauseVoice);
}

void Audio_ResumeSound(int32_t id) {
  if (Audio_Off()) return;
  if (Audio_IsVoiceId(id))
    Audio_ResumeVoice(Audio_FindVoice(id));
  else
    ForVoicesOfSound(id, Audio_ResumeVoice);
}

void Audio_PauseAll() {
  if (Audio_Off()) return;
  for (AudioVoice* v : g_AudioVoices) Audio_PauseVoice(v);
}

// Also resumes voices that were paused one by one, as nothing here records which call paused them.
void Audio_ResumeAll() {
  if (Audio_Off()) return;
  for (AudioVoice* v : g_AudioVoices) Audio_ResumeVoice(v);
}

// A voice id tests that voice; a sound id is true when any voice of the sound passes.
bool Audio_AnyVoice(int32_t id, bool (*test)(const AudioVoice*)) {
  if (Audio_Off()) return false;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    return v != nullptr && test(v);
  }
  for (AudioVoice* v : g_AudioVoices)
    if (v->sound == id && test(v)) return true;
  return false;
}

// A paused voice also counts as playing, so this and Audio_IsPaused can both be true.
bool Audio_IsPlaying(int32_t id) { return Audio_AnyVoice(id, Audio_VoicePlaying); }

bool Audio_IsPaused(int32_t id) { return Audio_AnyVoice(id, VoicePaused); }

// A voice id exists while its voice plays or is paused. For any other id only the table of
// data-file sounds is consulted.
bool Audio_Exists(int32_t id) {
  if (Audio_IsVoiceId(id)) return Audio_AnyVoice(id, Audio_VoicePlaying);
  return !Audio_Off() && id >= 0 && id < static_cast<int32_t>(g_AudioSounds.size()) &&
         g_AudioSounds[static_cast<size_t>(id)] != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Gains and pitch.

void Audio_ApplyVoiceGain(AudioVoice* v) {
  // A voice that is fading out is skipped, so a change of gain cannot make it heard again.
  if (v->active && v->stopping == 0 && HasSource(v)) alSourcef(SourceOf(v), AL_GAIN, Audio_VoiceGain(v));
}

void Audio_ApplySoundGain(int32_t soundId) { ForVoicesOfSound(soundId, Audio_ApplyVoiceGain); }

void Audio_FadeVoice(AudioVoice* v, float gain, int32_t milliseconds) {
  if (v == nullptr) return;
  if (milliseconds != 0) {
    int32_t frames = Audio_FramesForTime(milliseconds);
    // Only the step is worked out here; Audio_Tick moves the gain. From 1 to 0 in 1000 ms at speed
    // 30 takes 30 frames of about -0.033 each.
    v->fadeStep = (gain - v->gain) / static_cast<float>(frames);
    v->fadeFrames = frames;
    return;
  }
  // An equal gain is no reason to return while a fade runs, because the fade would carry the gain
  // away again.
  if (v->gain == gain && v->fadeFrames == 0) return;
  v->gain = gain;
  v->fadeFrames = 0;
  Audio_ApplyVoiceGain(v);
}

// A voice id changes that voice only. A sound id changes the gain stored in the sound, which
// applies to all its voices and to later plays.
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (Audio_Off()) return;
  if (Audio_IsVoiceId(id)) {
    Audio_FadeVoice(Audio_FindVoice(id), gain, milliseconds);
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  if (milliseconds != 0) {
    int32_t frames = Audio_FramesForTime(milliseconds);
    sound->fadeStep = (gain - sound->gain) / static_cast<float>(frames);
    sound->fadeFrames = frames;
    return;
  }
  if (sound->gain == gain && sound->fadeFrames == 0) return;
  sound->gain = gain;
  sound->fadeFrames = 0;
  Audio_ApplySoundGain(id);
}

// Gives the voice's or the sound's own gain, not the product that is heard; during a fade it is
// the value reached so far.
float Audio_GetSoundGain(int32_t id) {
  if (Audio_Off()) return 0;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    return v != nullptr ? v->gain : 0;
  }
  AudioSound* sound = Audio_GetSound(id);
  return sound != nullptr ? sound->gain : 0;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
  if (Audio_Off()) return;
  pitch = std::clamp(pitch, kLowestPitch, kHighestPitch);
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    if (v == nullptr) return;
    v->pitch = pitch;
    if (HasSource(v)) alSourcef(SourceOf(v), AL_PITCH, pitch);
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (sound == nullptr) return;
  sound->pitch = pitch;
  ForVoicesOfSound(id, [pitch](AudioVoice* v) {
    // The emitter's pitch is multiplied in again, because this write replaces the product that
    // Audio_PlaySound set.
    if (v->active && v->stopping == 0 && HasSource(v))
      alSourcef(SourceOf(v), AL_PITCH, pitch * (v->emitter != nullptr ? v->emitter->pitch : 1.0f));
  });
}

// Unknown ids and a disabled engine give 1, the pitch that changes nothing.
float Audio_GetSoundPitch(int32_t id) {
  if (Audio_Off()) return 1.0f;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    return v != nullptr ? v->pitch : 1.0f;
  }
  AudioSound* sound = Audio_GetSound(id);
  return sound != nullptr ? sound->pitch : 1.0f;
}

uint32_t Audio_GetSoundListenerMask(int32_t voiceId) {
  AudioVoice* v = Audio_IsVoiceId(voiceId) ? Audio_FindVoice(voiceId) : nullptr;
  return v != nullptr ? v->listenerMask : 1;
}

void Audio_SetSoundListenerMask(int32_t voiceId, uint32_t mask) {
  if (AudioVoice* v = Audio_IsVoiceId(voiceId) ? Audio_FindVoice(voiceId) : nullptr) v->listenerMask = mask;
}

uint32_t Audio_GetListenerMask() { return g_AudioListenerMask; }
void Audio_SetListenerMask(uint32_t mask) { g_AudioListenerMask = mask; }

// ---------------------------------------------------------------------------------------------------------
// The frame.

void Audio_Tick() {
  if (Audio_Off()) return;
  AudioGroup_Tick();
  if (g_AudioListener != nullptr) g_AudioListener->Apply();
  Audio_CheckError("Audio_Tick Start");
  g_OggAudio.Update(g_AudioVoices);

  // Sound fades move before the voices are visited, so the gains written below already include
  // this frame's step.
  for (const std::vector<AudioSound*>* table : {&g_AudioSounds, &g_AudioBufferSounds, &g_AudioQueues}) {
    for (AudioSound* sound : *table) {
      if (sound == nullptr || sound->fadeFrames <= 0) continue;
      // Limits a faded gain to 0 to 1, whatever the target was; a gain set without a fade is
      // stored as given.
      sound->gain = ClampUnit(sound->gain + sound->fadeStep);
      --sound->fadeFrames;
    }
  }

  for (AudioVoice* v : g_AudioVoices) {
    if (!v->active) continue;
    if (v->stopping != 0) {
      // Audio_StopVoice set the count to 1. The first tick makes it 2 and the second makes it 3,
      // which stops the voice, so the source has time at gain 0 before it is cut.
      if (++v->stopping > 2) Audio_StopVoice(v, true);
    } else if (v->fadeFrames > 0) {
      v->gain = ClampUnit(v->gain + v->fadeStep);
      --v->fadeFrames;
    }
    // Written every frame, which is how fades of the sound reach its voices. Active is checked
    // again because the stop above may just have released the voice.
    if (v->active && HasSource(v)) alSourcef(SourceOf(v), AL_GAIN, Audio_VoiceGain(v));
  }

  Audio_UpdateEmitters();
  Audio_UpdateRecorders();
  Audio_UpdateQueues();
  Audio_CheckError("Audio_Tick End");
}
