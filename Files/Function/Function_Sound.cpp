// The audio_* built-ins: thin bindings over the audio engine. Plain handlers read their arguments as numbers
// without a check; checked handlers first compare the count and kinds (CheckArgumentKinds); the listener-mask
// handlers read whole numbers as the argument readers do.
#include "Files/Function/Function_Sound.h"

#include "Files/Base/VCL.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Steam.h"
#include "Files/Sound/Audio_Main.h"

namespace {

// All n arguments must be reals (n is at most 6).
bool CheckReals(const BuiltInArgs& a, int32_t n) {
  // The kinds are passed on as variadic arguments, so how many there are must be fixed when the
  // call is compiled. That is why each count has its own call instead of a loop.
  const ScriptValue* v = a.Values();
  // CheckArgumentKinds reads each kind back with va_arg as an int, so the constant is converted to
  // int before it is passed.
  const auto r = static_cast<int>(kValueReal);
  // The handlers below ask for 1, 3, 4 or 6 reals. A handler with another count needs its own case
  // here, with r repeated once for each argument.
  switch (n) {
    case 1:
      return CheckArgumentKinds(a.Count(), v, 1, r);
    case 3:
      return CheckArgumentKinds(a.Count(), v, 3, r, r, r);
    case 4:
      return CheckArgumentKinds(a.Count(), v, 4, r, r, r, r);
    case 6:
      return CheckArgumentKinds(a.Count(), v, 6, r, r, r, r, r, r);
    default:
      return CheckArgumentKinds(a.Count(), v, n);
  }
}

// A listener-mask argument: a real truncated toward zero, an integer's low 32 bits (a missing one is 0).
uint32_t MaskArg(const BuiltInArgs& a, int32_t i) {
  // Has is asked first, so the reader is not called for an argument the script did not pass. A
  // real -1.7 is cut to -1, and the cast turns that into 4294967295, a mask with all 32 bits set.
  return a.Has(i) ? static_cast<uint32_t>(Code_Function_GetInt(a.Values(), i)) : 0u;
}

// The numeric handlers answer through this one. Integer results from the engine widen to double on
// the way in, and a 32-bit integer fits a double exactly.
void Real(ScriptValue* result, double x) { Function_ReturnReal(result, x); }
// A yes or no reaches the script as the real 1 or 0, the same kind of value that Real gives.
void Bool(ScriptValue* result, bool b) { Function_ReturnReal(result, b ? 1 : 0); }
// The engine may answer a name query with null. The script then gets an empty string, so the
// result is a string in both cases.
void Text(ScriptValue* result, const char* text) { ScriptValue_InitString(result, text != nullptr ? text : ""); }

// The message is a template argument, so each retired name gets its own handler without a lookup
// at run time. A string literal cannot be a template argument, which is why the messages below are
// named arrays.
template <const char* kLine>
void Deprecated(ScriptValue*, const BuiltInArgs&) {
  // The message goes through "%s", so a percent sign in it would be printed and not read as a
  // format. The result is left untouched, and MusicIsPlaying relies on that.
  g_Console->Output("%s", kLine);
}

// Each message carries its own newline, because the "%s" in Deprecated adds none.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";

// Listener and emitters.
void ListenerPosition(ScriptValue*, const BuiltInArgs& a) {
  // The short listener built-ins act on listener 0. The audio_listener_set_* forms below take the
  // listener index as an extra first argument, which moves every coordinate up by one place.
  Audio_SetListenerPosition(0, a.Float(0), a.Float(1), a.Float(2));
}
void ListenerVelocity(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetListenerVelocity(0, a.Float(0), a.Float(1), a.Float(2));
}
void ListenerOrientation(ScriptValue*, const BuiltInArgs& a) {
  // Six floats in one call: arguments 0 to 2 are the first vector and 3 to 5 the second.
  // ListenerSetOrientation passes the same two vectors from arguments 1 to 6.
  Audio_SetListenerOrientation(0, a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}
void ListenerSetPosition(ScriptValue*, const BuiltInArgs& a) {
  // Argument 0 is rounded because it is an index, while the coordinates keep their fractions. The
  // same split is used by the emitter setters below.
  Audio_SetListenerPosition(a.Round(0), a.Float(1), a.Float(2), a.Float(3));
}
void ListenerSetVelocity(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetListenerVelocity(a.Round(0), a.Float(1), a.Float(2), a.Float(3));
}
void ListenerSetOrientation(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetListenerOrientation(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6));
}
void ListenerGetData(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetListenerData(a.Round(0))); }
// Sets the gain of listener 0 only. SetMasterGain is the form that names the listener, so its gain
// is argument 1 and not argument 0.
void MasterGain(ScriptValue*, const BuiltInArgs& a) { Audio_SetMasterGain(0, a.Float(0)); }
void SetMasterGain(ScriptValue*, const BuiltInArgs& a) { Audio_SetMasterGain(a.Round(0), a.Float(1)); }
void GetMasterGain(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetMasterGain(a.Round(0))); }
void FalloffSetModel(ScriptValue*, const BuiltInArgs& a) { Audio_SetFalloffModel(a.Round(0)); }

void EmitterPosition(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetEmitterPosition(a.Round(0), a.Float(1), a.Float(2), a.Float(3));
}
void EmitterVelocity(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetEmitterVelocity(a.Round(0), a.Float(1), a.Float(2), a.Float(3));
}
void EmitterCreate(ScriptValue* r, const BuiltInArgs&) { Real(r, Audio_CreateEmitter()); }
void EmitterFree(ScriptValue*, const BuiltInArgs& a) { Audio_FreeEmitter(a.Round(0)); }
// The engine's answer is passed on as 1 or 0, so a script can test an emitter index before it uses
// it with the setters and getters around this one.
void EmitterExists(ScriptValue* r, const BuiltInArgs& a) { Bool(r, Audio_EmitterExists(a.Round(0))); }
void EmitterGain(ScriptValue*, const BuiltInArgs& a) { Audio_SetEmitterGain(a.Round(0), a.Float(1)); }
void EmitterPitch(ScriptValue*, const BuiltInArgs& a) { Audio_SetEmitterPitch(a.Round(0), a.Float(1)); }
void EmitterFalloff(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetEmitterFalloff(a.Round(0), a.Float(1), a.Float(2), a.Float(3));
}
void EmitterGetGain(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetEmitterGain(a.Round(0))); }
void EmitterGetPitch(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetEmitterPitch(a.Round(0))); }

// The six emitter coordinate getters: position (0..2) or velocity (3..5) component.
template <int kComponent>
void EmitterGet(ScriptValue* r, const BuiltInArgs& a) {
  // The engine call fills all three components at once, and only one of them is returned. A script
  // that wants x, y and z therefore makes three separate queries.
  float v[3];
  // kComponent is a compile-time constant, so each instantiation takes one fixed branch: 0 to 2
  // ask for the position, 3 to 5 for the velocity.
  if (kComponent < 3)
    Audio_GetEmitterPosition(a.Round(0), &v[0], &v[1], &v[2]);
  else
    Audio_GetEmitterVelocity(a.Round(0), &v[0], &v[1], &v[2]);
  // The remainder maps both ranges onto the same array. For audio_emitter_get_vy, kComponent is 4,
  // which chooses the velocity branch, and 4 % 3 = 1 picks v[1].
  Real(r, v[kComponent % 3]);
}

// Playing and voices.
void PlaySound(ScriptValue* r, const BuiltInArgs& a) {
  // The result is set to -1 before the check, so a call with a wrong count or kind reports the
  // error and still answers -1. On success the later Real call replaces it.
  Real(r, -1);
  if (!CheckReals(a, 3)) return;
  Real(r, Audio_PlaySimpleSound(a.Round(0), a.Float(1), a.Round(2)));
}
void PlaySoundOn(ScriptValue* r, const BuiltInArgs& a) {
  // Unlike PlaySound, this handler makes no kind check and sets no default: the result is whatever
  // the engine answers.
  Real(r, Audio_PlaySound(a.Round(0), a.Round(1), a.Round(2), a.Float(3)));
}
void PlaySoundAt(ScriptValue* r, const BuiltInArgs& a) {
  // Arguments 1 to 3 and 4 to 6 are passed as floats, and so is 8. Arguments 0 and 7 are rounded
  // to integers. The order must match the engine's parameter list, since swapping two floats would
  // still compile.
  Real(r, Audio_PlaySoundAt(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                            a.Round(7), a.Float(8)));
}
void StopSound(ScriptValue*, const BuiltInArgs& a) { Audio_StopSound(a.Round(0)); }
void PauseSound(ScriptValue*, const BuiltInArgs& a) { Audio_PauseSound(a.Round(0)); }
void ResumeSound(ScriptValue*, const BuiltInArgs& a) { Audio_ResumeSound(a.Round(0)); }
void PauseAll(ScriptValue*, const BuiltInArgs&) { Audio_PauseAll(); }
void ResumeAll(ScriptValue*, const BuiltInArgs&) { Audio_ResumeAll(); }
void StopAll(ScriptValue*, const BuiltInArgs&) { Audio_StopAll(false); }
void IsPlaying(ScriptValue* r, const BuiltInArgs& a) { Bool(r, Audio_IsPlaying(a.Round(0))); }
void IsPaused(ScriptValue* r, const BuiltInArgs& a) { Bool(r, Audio_IsPaused(a.Round(0))); }
void Exists(ScriptValue* r, const BuiltInArgs& a) { Bool(r, Audio_Exists(a.Round(0))); }
void System(ScriptValue* r, const BuiltInArgs&) { Real(r, Audio_IsNewSystem() ? 1 : 0); }
void GetType(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetSoundType(a.Round(0))); }
void ChannelNum(ScriptValue*, const BuiltInArgs& a) { Audio_SetChannelCount(a.Round(0)); }
// The third argument is rounded while the gain keeps its fraction. SoundPitch has no such third
// argument, so its table row has a count of 2 and not 3.
void SoundGain(ScriptValue*, const BuiltInArgs& a) { Audio_SetSoundGain(a.Round(0), a.Float(1), a.Round(2)); }
void SoundPitch(ScriptValue*, const BuiltInArgs& a) { Audio_SetSoundPitch(a.Round(0), a.Float(1)); }
void SoundLength(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetSoundLength(a.Round(0))); }
void SoundGetGain(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetSoundGain(a.Round(0))); }
void SoundGetPitch(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetSoundPitch(a.Round(0))); }
// Goes through Text and not Real, so a sound without a name gives an empty string instead of a
// null pointer.
void GetName(ScriptValue* r, const BuiltInArgs& a) { Text(r, Audio_GetSoundName(a.Round(0))); }
void SetTrackPosition(ScriptValue*, const BuiltInArgs& a) { Audio_SetTrackPosition(a.Round(0), a.Float(1)); }
void GetTrackPosition(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_GetTrackPos(a.Round(0))); }
// Passing nullptr as the result works because Deprecated does not touch it. If Deprecated is ever
// made to write a result, this call must pass the real one.
void MusicIsPlaying(ScriptValue*, const BuiltInArgs& a) { Deprecated<kMusicIsPlaying>(nullptr, a); }

// Groups.
void GroupLoad(ScriptValue* r, const BuiltInArgs& a) { Bool(r, AudioGroup_StartLoad(a.Round(0))); }
void GroupUnload(ScriptValue* r, const BuiltInArgs& a) { Bool(r, AudioGroup_Unload(a.Round(0))); }
void GroupIsLoaded(ScriptValue* r, const BuiltInArgs& a) { Bool(r, AudioGroup_IsLoaded(a.Round(0))); }
void GroupLoadProgress(ScriptValue* r, const BuiltInArgs& a) { Real(r, AudioGroup_GetLoadProgress(a.Round(0))); }
void GroupName(ScriptValue* r, const BuiltInArgs& a) { Text(r, AudioGroup_GetName(a.Round(0))); }
void GroupStopAll(ScriptValue*, const BuiltInArgs& a) { AudioGroup_StopAll(a.Round(0)); }
void GroupSetGain(ScriptValue*, const BuiltInArgs& a) {
  // With wrong arguments the error is reported and the gain stays as it was. There is no result to
  // set, so the check alone decides whether the engine is called.
  if (CheckReals(a, 3)) AudioGroup_SetGain(a.Round(0), a.Float(1), a.Round(2));
}

// Buffer sounds, queues and recording.
void CreateBufferSound(ScriptValue* r, const BuiltInArgs& a) {
  // The same pattern as PlaySound: -1 first, then the check, then the engine's answer in its
  // place.
  Real(r, -1);
  if (!CheckReals(a, 6)) return;
  Real(r, Audio_CreateBufferSound(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5)));
}
void FreeBufferSound(ScriptValue* r, const BuiltInArgs& a) { Real(r, Audio_FreeBufferSound(a.Round(0))); }
void CreatePlayQueue(ScriptValue* r, const BuiltInArgs& a) {
  Real(r, -1);
  // Real runs twice on success, first with -1 and then with the engine's answer. After a failed
  // check only the -1 remains.
  if (CheckReals(a, 3)) Real(r, Audio_CreatePlayQueue(a.Round(0), a.Round(1), a.Round(2)));
}
void FreePlayQueue(ScriptValue* r, const BuiltInArgs& a) {
  // No default is set here: after a failed check this handler leaves r as it received it.
  // QueueSound, StartRecording, StopRecording and GetRecorderInfo work the same way, unlike the
  // two create handlers, which answer -1.
  if (CheckReals(a, 1)) Real(r, Audio_FreePlayQueue(a.Round(0)));
}
void QueueSound(ScriptValue* r, const BuiltInArgs& a) {
  if (CheckReals(a, 4)) Real(r, Audio_QueueBufferSound(a.Round(0), a.Round(1), a.Round(2), a.Round(3)));
}
void StartRecording(ScriptValue* r, const BuiltInArgs& a) {
  if (CheckReals(a, 1)) Real(r, Audio_StartRecording(a.Round(0)));
}
void StopRecording(ScriptValue* r, const BuiltInArgs& a) {
  if (CheckReals(a, 1)) Real(r, Audio_StopRecording(a.Round(0)));
}
void GetRecorderCount(ScriptValue* r, const BuiltInArgs&) { Real(r, Audio_GetRecorderCount()); }
void GetRecorderInfo(ScriptValue* r, const BuiltInArgs& a) {
  if (CheckReals(a, 1)) Real(r, Audio_GetRecorderInfo(a.Round(0)));
}

// Listener masks.
void SoundGetListenerMask(ScriptValue* r, const BuiltInArgs& a) {
  // The sound index is read with MaskArg too, so it is truncated and not rounded: 2.9 means index
  // 2 here, while handlers that use Round take it as 3. The cast back to a signed index keeps the
  // same 32 bits.
  Real(r, Audio_GetSoundListenerMask(static_cast<int32_t>(MaskArg(a, 0))));
}
void SoundSetListenerMask(ScriptValue*, const BuiltInArgs& a) {
  // The index is made signed but the mask stays unsigned, so bit 31 is passed on as an ordinary
  // mask bit. A missing mask argument arrives as 0.
  Audio_SetSoundListenerMask(static_cast<int32_t>(MaskArg(a, 0)), MaskArg(a, 1));
}
void EmitterGetListenerMask(ScriptValue* r, const BuiltInArgs& a) {
  Real(r, Audio_GetEmitterListenerMask(static_cast<int32_t>(MaskArg(a, 0))));
}
void EmitterSetListenerMask(ScriptValue*, const BuiltInArgs& a) {
  Audio_SetEmitterListenerMask(static_cast<int32_t>(MaskArg(a, 0)), MaskArg(a, 1));
}
void GetListenerMask(ScriptValue* r, const BuiltInArgs&) { Real(r, Audio_GetListenerMask()); }
// Takes no index: the mask is argument 0, whereas the sound and emitter setters above have it as
// argument 1.
void SetListenerMask(ScriptValue*, const BuiltInArgs& a) { Audio_SetListenerMask(MaskArg(a, 0)); }
void GetListenerInfo(ScriptValue* r, const BuiltInArgs& a) {
  Real(r, Audio_GetListenerInfo(static_cast<int32_t>(MaskArg(a, 0))));
}
void GetListenerCount(ScriptValue* r, const BuiltInArgs&) { Real(r, Audio_GetListenerCount()); }

// A short name for the bound handler, which keeps each table row to one line. The body is a
// template argument, so every row gets its own handler function.
template <BuiltInBody body>
constexpr BuiltInHandler B = Function_Bind<body>;

// Each row gives the script name, the handler and the argument count. For the checked handlers the
// count must equal the number given to CheckReals, because CheckArgumentKinds wants an exact
// match; audio_create_buffer_sound has 6 in both places. For the others it must cover the highest
// index read: audio_play_sound_at reads arguments 0 to 8, hence 9.
const BuiltInRegistration kAudio[] = {
    {"audio_listener_position", B<ListenerPosition>, 3},
    {"audio_listener_velocity", B<ListenerVelocity>, 3},
    {"audio_listener_orientation", B<ListenerOrientation>, 6},
    {"audio_emitter_position", B<EmitterPosition>, 4},
    {"audio_emitter_velocity", B<EmitterVelocity>, 4},
    {"audio_system", B<System>, 0},
    {"audio_emitter_create", B<EmitterCreate>, 0},
    {"audio_emitter_free", B<EmitterFree>, 1},
    {"audio_play_sound", B<PlaySound>, 3},
    {"audio_play_sound_on", B<PlaySoundOn>, 4},
    {"audio_play_sound_at", B<PlaySoundAt>, 9},
    {"audio_falloff_set_model", B<FalloffSetModel>, 1},
    {"audio_stop_sound", B<StopSound>, 1},
    {"audio_pause_sound", B<PauseSound>, 1},
    {"audio_resume_sound", B<ResumeSound>, 1},
    {"audio_pause_all", B<PauseAll>, 0},
    {"audio_resume_all", B<ResumeAll>, 0},
    {"audio_is_playing", B<IsPlaying>, 1},
    {"audio_is_paused", B<IsPaused>, 1},
    {"audio_exists", B<Exists>, 1},
    {"audio_master_gain", B<MasterGain>, 1},
    {"audio_emitter_exists", B<EmitterExists>, 1},
    {"audio_get_type", B<GetType>, 1},
    {"audio_emitter_gain", B<EmitterGain>, 2},
    {"audio_emitter_pitch", B<EmitterPitch>, 2},
    {"audio_emitter_falloff", B<EmitterFalloff>, 4},
    {"audio_channel_num", B<ChannelNum>, 1},
    {"audio_play_music", B<Deprecated<kPlayMusic>>, 2},
    {"audio_stop_music", B<Deprecated<kStopMusic>>, 0},
    {"audio_pause_music", B<Deprecated<kPauseMusic>>, 0},
    {"audio_resume_music", B<Deprecated<kResumeMusic>>, 0},
    {"audio_music_is_playing", B<MusicIsPlaying>, 0},
    {"audio_music_gain", B<Deprecated<kMusicGain>>, 2},
    {"audio_sound_gain", B<SoundGain>, 3},
    {"audio_sound_pitch", B<SoundPitch>, 2},
    {"audio_stop_all", B<StopAll>, 0},
    {"audio_sound_length", B<SoundLength>, 1},
    {"audio_emitter_get_gain", B<EmitterGetGain>, 1},
    {"audio_emitter_get_pitch", B<EmitterGetPitch>, 1},
    {"audio_emitter_get_x", B<EmitterGet<0>>, 1},
    {"audio_emitter_get_y", B<EmitterGet<1>>, 1},
    {"audio_emitter_get_z", B<EmitterGet<2>>, 1},
    {"audio_emitter_get_vx", B<EmitterGet<3>>, 1},
    {"audio_emitter_get_vy", B<EmitterGet<4>>, 1},
    {"audio_emitter_get_vz", B<EmitterGet<5>>, 1},
    {"audio_listener_set_position", B<ListenerSetPosition>, 4},
    {"audio_listener_set_velocity", B<ListenerSetVelocity>, 4},
    {"audio_listener_set_orientation", B<ListenerSetOrientation>, 7},
    {"audio_listener_get_data", B<ListenerGetData>, 1},
    {"audio_set_master_gain", B<SetMasterGain>, 2},
    {"audio_get_master_gain", B<GetMasterGain>, 1},
    {"audio_sound_get_gain", B<SoundGetGain>, 1},
    {"audio_sound_get_pitch", B<SoundGetPitch>, 1},
    {"audio_get_name", B<GetName>, 1},
    {"audio_sound_set_track_position", B<SetTrackPosition>, 2},
    {"audio_sound_get_track_position", B<GetTrackPosition>, 1},
    {"audio_group_load", B<GroupLoad>, 1},
    {"audio_group_unload", B<GroupUnload>, 1},
    {"audio_group_is_loaded", B<GroupIsLoaded>, 1},
    {"audio_group_load_progress", B<GroupLoadProgress>, 1},
    {"audio_group_name", B<GroupName>, 1},
    {"audio_group_stop_all", B<GroupStopAll>, 1},
    {"audio_group_set_gain", B<GroupSetGain>, 3},
    {"audio_create_buffer_sound", B<CreateBufferSound>, 6},
    {"audio_free_buffer_sound", B<FreeBufferSound>, 1},
    {"audio_create_play_queue", B<CreatePlayQueue>, 3},
    {"audio_free_play_queue", B<FreePlayQueue>, 1},
    {"audio_queue_sound", B<QueueSound>, 4},
    {"audio_start_recording", B<StartRecording>, 1},
    {"audio_stop_recording", B<StopRecording>, 1},
    {"audio_get_recorder_count", B<GetRecorderCount>, 0},
    {"audio_get_recorder_info", B<GetRecorderInfo>, 1},
    {"audio_sound_get_listener_mask", B<SoundGetListenerMask>, 1},
    {"audio_sound_set_listener_mask", B<SoundSetListenerMask>, 2},
    {"audio_emitter_get_listener_mask", B<EmitterGetListenerMask>, 1},
    {"audio_emitter_set_listener_mask", B<EmitterSetListenerMask>, 2},
    {"audio_get_listener_mask", B<GetListenerMask>, 0},
    {"audio_set_listener_mask", B<SetListenerMask>, 1},
    {"audio_get_listener_info", B<GetListenerInfo>, 1},
    {"audio_get_listener_count", B<GetListenerCount>, 0},
};

}  // namespace

// One call registers both sets of names. Calling Function_SoundLegacy_Init separately as well
// would hand the legacy table over a second time.
void Function_Sound_Init() {
  Function_RegisterTable(kAudio);
  Function_SoundLegacy_Init();
}
