// Emitters (script-made sound positions that own the voices started on them) and the one listener with its
// position, orientation and master gain. Listener masks are stored and reported only: one listener exists.
#include <AL/al.h>
#include <AL/alc.h>

#include "Files/Base/VCL.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_DsMap.h"

// Keeps emitters in a table whose index is the id scripts use. Position and velocity are only
// stored by the setters and reach the sources when Audio_UpdateEmitters runs, which also lets go
// of voices that have ended; falloff and pitch go to the playing voices at once. The listener
// works alike: its setters store, AudioListener::Apply sends, and only the master gain takes
// effect straight away. Emitter and voice point at each other, so both links have to be cut
// together.
std::vector<AudioEmitter*> g_AudioEmitters;

namespace {

constexpr size_t kEmitterGrowth = 8;

// An emitter the script may use: in range and in use.
AudioEmitter* UsedEmitter(int32_t id) {
  AudioEmitter* e = Audio_GetEmitter(id);
  return e != nullptr && e->inUse ? e : nullptr;
}

// A new record takes the global listener mask as it is now; a reused record keeps the mask it had.
AudioEmitter* NewEmitter() {
  auto* e = new AudioEmitter;
  e->listenerMask = g_AudioListenerMask;
  return e;
}

bool HasSource(const AudioVoice* v) { return Audio_VoiceHasSource(v); }
ALuint SourceOf(const AudioVoice* v) { return Audio_VoiceSource(v); }

void ClearVoice(AudioVoice* v) {
  v->active = false;
  v->stopping = 0;
  v->stopped = false;
  v->emitter = nullptr;
}

// Also proves that the listener exists, so callers use g_AudioListener without a test of their
// own.
bool ListenerIndexOk(int32_t index) { return index == 0 && g_AudioListener != nullptr && !Audio_Off(); }

}  // namespace

void AudioEmitter::AddVoice(AudioVoice* voice) {
  voice->emitter = this;
  voice->listenerMask = listenerMask;
  // Takes the first slot that is empty or whose voice is inactive: with an active voice, an empty
  // slot and another active voice, the new one goes to slot 1. The list grows only when no slot is
  // free.
  for (AudioVoice*& slot : voices) {
    if (slot == nullptr || !slot->active) {
      slot = voice;
      return;
    }
  }
  voices.push_back(voice);
}

void AudioEmitter::RemoveVoice(AudioVoice* voice) {
  // Slots are emptied rather than erased, so a loop over the list stays valid but has to allow for
  // null.
  for (AudioVoice*& slot : voices)
    if (slot == voice) slot = nullptr;
  voice->emitter = nullptr;
}

// Tests the range only: a freed emitter is still returned, and a slot added by growth but not yet
// used gives null.
AudioEmitter* Audio_GetEmitter(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(g_AudioEmitters.size())) return nullptr;
  return g_AudioEmitters[static_cast<size_t>(id)];
}

// Gives out the lowest free id, so the id of a freed emitter comes back: with 0 to 2 in use and 1
// freed, the next call returns 1.
int32_t Audio_CreateEmitter() {
  if (Audio_Off()) return -1;
  for (size_t i = 0; i < g_AudioEmitters.size(); ++i) {
    if (g_AudioEmitters[i] == nullptr) g_AudioEmitters[i] = NewEmitter();
    if (!g_AudioEmitters[i]->inUse) {
      g_AudioEmitters[i]->inUse = true;  // a record used before keeps its settings
      return static_cast<int32_t>(i);
    }
  }
  size_t first = g_AudioEmitters.size();
  // With 8 emitters in use the ninth call returns 8 and the table becomes 16 long; slots 9 to 15
  // stay null until a later call reaches them.
  g_AudioEmitters.resize(first + kEmitterGrowth, nullptr);
  g_AudioEmitters[first] = NewEmitter();
  g_AudioEmitters[first]->inUse = true;
  return static_cast<int32_t>(first);
}

void Audio_FreeEmitter(int32_t id) {
  if (Audio_Off()) return;
  AudioEmitter* e = Audio_GetEmitter(id);
  if (e == nullptr) return;
  // Voices already stopping are not stopped a second time. The record stays in the table for
  // reuse.
  for (AudioVoice* v : e->voices)
    if (v != nullptr && v->active && v->stopping == 0 && HasSource(v)) Audio_StopSound(static_cast<int32_t>(v->id));
  e->inUse = false;
}

bool Audio_EmitterExists(int32_t id) { return !Audio_Off() && UsedEmitter(id) != nullptr; }

void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  if (Audio_Off()) return;
  if (AudioEmitter* e = Audio_GetEmitter(id)) e->x = x, e->y = y, e->z = z;
}

void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z) {
  if (Audio_Off()) return;
  if (AudioEmitter* e = Audio_GetEmitter(id)) e->vx = x, e->vy = y, e->vz = z;
}

void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z) {
  AudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(id);
  *x = e != nullptr ? e->x : 0;
  *y = e != nullptr ? e->y : 0;
  *z = e != nullptr ? e->z : 0;
}

void Audio_GetEmitterVelocity(int32_t id, float* x, float* y, float* z) {
  AudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(id);
  *x = e != nullptr ? e->vx : 0;
  *y = e != nullptr ? e->vy : 0;
  *z = e != nullptr ? e->vz : 0;
}

void Audio_SetEmitterFalloff(int32_t id, float reference, float maximum, float factor) {
  if (Audio_Off()) return;
  AudioEmitter* e = Audio_GetEmitter(id);
  if (e == nullptr) return;
  e->falloffReference = reference;
  e->falloffMaximum = maximum;
  e->falloffFactor = factor;
  // Pushed from here because Audio_UpdateEmitters does not send falloff.
  for (AudioVoice* v : e->voices) {
    if (v == nullptr || !Audio_VoicePlaying(v) || !HasSource(v)) continue;
    alSourcef(SourceOf(v), AL_MAX_DISTANCE, maximum);
    alSourcef(SourceOf(v), AL_REFERENCE_DISTANCE, reference);
    alSourcef(SourceOf(v), AL_ROLLOFF_FACTOR, factor);
    // OpenAL keeps an error until it is read, so one test covers the three calls above.
    if (alGetError() != AL_NO_ERROR) g_Console->Output("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t id, float gain) {
  // A negative gain is ignored and the old one kept, unlike the master gain, where it becomes 0.
  // The new gain is stored only; no source is touched here.
  if (Audio_Off() || gain < 0) return;
  if (AudioEmitter* e = Audio_GetEmitter(id)) e->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  AudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(id);
  return e != nullptr ? e->gain : 0;
}

void Audio_SetEmitterPitch(int32_t id, float pitch) {
  if (Audio_Off() || pitch < 0) return;
  AudioEmitter* e = Audio_GetEmitter(id);
  if (e == nullptr) return;
  e->pitch = pitch;
  for (AudioVoice* v : e->voices) {
    if (v == nullptr || !v->active || v->stopping != 0 || !HasSource(v)) continue;
    // The source gets the product of both pitches: an emitter at 2 with a sound at 0.5 plays at 1.
    // A voice whose sound is not found keeps its pitch.
    if (AudioSound* sound = Audio_GetSound(v->sound)) alSourcef(SourceOf(v), AL_PITCH, pitch * sound->pitch);
  }
}

// The fallback is 1, not 0, because pitch is a factor and 1 changes nothing.
float Audio_GetEmitterPitch(int32_t id) {
  AudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(id);
  return e != nullptr ? e->pitch : 1.0f;
}

uint32_t Audio_GetEmitterListenerMask(int32_t id) {
  AudioEmitter* e = Audio_Off() ? nullptr : Audio_GetEmitter(id);
  return e != nullptr ? e->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask) {
  if (Audio_Off()) return;
  // Voices copied the mask when they were added, so a change here does not reach them.
  if (AudioEmitter* e = Audio_GetEmitter(id)) e->listenerMask = mask;
}

void Audio_UpdateEmitters() {
  for (AudioEmitter* e : g_AudioEmitters) {
    if (e == nullptr || !e->inUse) continue;
    for (AudioVoice*& v : e->voices) {
      if (v == nullptr) continue;
      if (Audio_VoicePlaying(v)) {
        alSource3f(SourceOf(v), AL_POSITION, e->x, e->y, e->z);
        alSource3f(SourceOf(v), AL_VELOCITY, e->vx, e->vy, e->vz);
        if (alGetError() != AL_NO_ERROR) g_Console->Output("Error updating emitter\n");
        continue;
      }
      ClearVoice(v);  // inactive, or its sound has ended: the voice is free again
      v = nullptr;
    }
  }
}

// Cuts both links but stops no voice and keeps the emitters with their ids.
void Audio_ClearEmitterVoices() {
  for (AudioEmitter* e : g_AudioEmitters) {
    if (e == nullptr) continue;
    for (AudioVoice* v : e->voices)
      if (v != nullptr) v->emitter = nullptr;
    e->voices.clear();
  }
}

void Audio_FreeEmitters() {
  // Has to come first, or voices would keep pointers to deleted emitters.
  Audio_ClearEmitterVoices();
  for (AudioEmitter* e : g_AudioEmitters) delete e;
  g_AudioEmitters.clear();
}

// ---------------------------------------------------------------------------------------------------------
// The listener.

void AudioListener::Apply() {
  if (alcGetCurrentContext() == nullptr) return;
  alListener3f(AL_POSITION, x, y, z);
  // Reading the error also clears it, so a test after each call can name the property that failed.
  if (ALenum e = alGetError(); e != AL_NO_ERROR) g_Console->Output("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, vx, vy, vz);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) g_Console->Output("Error setting listener velocity %d\n", e);
  // OpenAL reads the look direction first, then the up vector.
  const ALfloat orientation[6] = {lookX, lookY, lookZ, upX, upY, upZ};
  alListenerfv(AL_ORIENTATION, orientation);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) g_Console->Output("Error setting listener orientation %d\n", e);
}

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  if (!ListenerIndexOk(index)) return;
  g_AudioListener->x = x, g_AudioListener->y = y, g_AudioListener->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float x, float y, float z) {
  if (!ListenerIndexOk(index)) return;
  g_AudioListener->vx = x, g_AudioListener->vy = y, g_AudioListener->vz = z;
}

void Audio_SetListenerOrientation(int32_t index, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ) {
  if (!ListenerIndexOk(index)) return;
  AudioListener& l = *g_AudioListener;
  l.lookX = lookX, l.lookY = lookY, l.lookZ = lookZ;
  l.upX = upX, l.upY = upY, l.upZ = upZ;
}

int32_t Audio_GetListenerData(int32_t index) {
  if (!ListenerIndexOk(index)) return -1;
  const AudioListener& l = *g_AudioListener;
  // Each entry is a key, a number and a string, with null for the string where the number counts.
  // The leading 12 has to match the entries: four vectors of three. The gain is not among them.
  return DsMap_CreateFromPairs(12, "x", double{l.x}, nullptr, "y", double{l.y}, nullptr, "z", double{l.z}, nullptr,
                               "vx", double{l.vx}, nullptr, "vy", double{l.vy}, nullptr, "vz", double{l.vz}, nullptr,
                               "lookat_x", double{l.lookX}, nullptr, "lookat_y", double{l.lookY}, nullptr, "lookat_z",
                               double{l.lookZ}, nullptr, "up_x", double{l.upX}, nullptr, "up_y", double{l.upY}, nullptr,
                               "up_z", double{l.upZ}, nullptr);
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (Audio_Off() || !ListenerIndexOk(index)) return;
  // A gain of -0.5 is stored as 0. It is sent from here because Apply does not send the gain.
  g_AudioListener->gain = gain < 0 ? 0 : gain;
  alListenerf(AL_GAIN, g_AudioListener->gain);
}

float Audio_GetMasterGain(int32_t index) { return ListenerIndexOk(index) ? g_AudioListener->gain : 0; }

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0 || Audio_Off()) return -1;
  return DsMap_CreateFromPairs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetListenerCount() { return 1; }

void Audio_SetFalloffModel(int32_t model) {
  if (Audio_NoAudio()) return;
  // The caller's model number is the index here, so the order is fixed: 0 turns distance falloff
  // off, 3 is linear, 4 linear clamped. The upper bound 6 below has to follow the length of the
  // table. An unknown number leaves the model unchanged.
  static const ALenum kModels[] = {AL_NONE,
                                   AL_INVERSE_DISTANCE,
                                   AL_INVERSE_DISTANCE_CLAMPED,
                                   AL_LINEAR_DISTANCE,
                                   AL_LINEAR_DISTANCE_CLAMPED,
                                   AL_EXPONENT_DISTANCE,
                                   AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model > 6) {
    g_Console->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(kModels[model]);
}
