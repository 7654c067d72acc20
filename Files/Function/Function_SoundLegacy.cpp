// The sound_* built-ins of the legacy sound system, the cd_* built-ins and "MCI_command": thin bindings over
// Files/Sound/Sound_Legacy.h and Sound_MCI.h. Many sound_* built-ins survive only for old games: they look
// the sound up, prepare it, and do nothing else.
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Option/Options.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Linux/MediaCommand.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"

namespace {

// Used both to size the reply buffer in MciCommand and as the limit given to MediaCommand_Send, so
// the two cannot drift apart.
constexpr int32_t kCommandReply = 256;

// The gated built-ins act only while the legacy system plays.
bool Gated() { return g_AudioEngineOn || Audio_NoAudio(); }

// The sound of argument 0; a missing one is reported.
CSound* Find(const BuiltInArgs& a) {
  // Callers must test for null: the error is only reported here, and control comes back to them.
  // IsPlaying calls Sound_Get itself, to stay silent about a missing sound.
  CSound* sound = Sound_Get(a.Round(0));
  if (sound == nullptr) Error_Runtime("Sound does not exist.", false);
  return sound;
}

void Prepare(const BuiltInArgs& a) {
  // GetSoundId is called for its effect on the sound, and the slot it returns is dropped.
  if (CSound* sound = Find(a)) sound->GetSoundId();
}

// With kGated true the handler does nothing while gated, so a missing sound is not reported then
// either. With false the lookup and its error happen in every case.
template <bool kGated>
void PrepareOnly(ScriptValue*, const BuiltInArgs& a) {
  if (!(kGated && Gated())) Prepare(a);
}

void Nothing(ScriptValue*, const BuiltInArgs&) {}

// One body serves sound_play (false) and sound_loop (true). The flag only changes what Sound_Play
// is told.
template <bool kLoop>
void Play(ScriptValue*, const BuiltInArgs& a) {
  if (Gated()) return;
  CSound* sound = Find(a);
  if (sound == nullptr) return;
  // The slot is fetched once, so that playing and setting the volume act on the same one.
  int32_t slot = sound->GetSoundId();
  Sound_Play(sound->fileName, slot, kLoop);
  // Applies the volume kept on the sound once it is playing, so a level chosen earlier with
  // sound_volume also holds for this new play.
  Sound_SetVolume(slot, sound->volume, 1);
}

void Stop(ScriptValue*, const BuiltInArgs& a) {
  if (Gated()) return;
  if (CSound* sound = Find(a)) Sound_Stop(sound->fileName, sound->GetSoundId());
}

void StopAll(ScriptValue*, const BuiltInArgs&) {
  if (!Gated()) Sound_StopAll();
}

void IsPlaying(ScriptValue* r, const BuiltInArgs& a) {
  // While gated, r is left as it was received. The same happens for a missing sound.
  if (Gated()) return;
  CSound* sound = Sound_Get(a.Round(0));  // a missing sound is simply not playing
  if (sound != nullptr) Function_ReturnReal(r, Sound_IsPlaying(sound->fileName, sound->GetSoundId()) ? 1 : 0);
}

void Volume(ScriptValue*, const BuiltInArgs& a) {
  if (Gated()) return;
  CSound* sound = Find(a);
  if (sound == nullptr) return;
  // The level is stored on the sound as well as applied, because Play reads the stored value the
  // next time the sound starts.
  sound->volume = a.Real(1);
  Sound_SetVolume(sound->GetSoundId(), sound->volume, 1);
}

void Fade(ScriptValue*, const BuiltInArgs& a) {
  if (Gated()) return;
  // The target level is not stored in sound->volume. After sound_volume 0.8 and a fade to 0, the
  // next sound_play starts at 0.8 again.
  if (CSound* sound = Find(a)) Sound_SetVolume(sound->GetSoundId(), a.Real(1), a.Round(2));
}

void GlobalVolume(ScriptValue*, const BuiltInArgs& a) {
  if (!Gated()) Sound_SetGlobalVolume(a.Real(0));
}

void Real(ScriptValue* r, double x) { Function_ReturnReal(r, x); }

// The auto parameter accepts query functions with different return types. The cast brings each
// answer, whether a count or a flag, to the real that scripts receive.
template <auto kQuery>
void CdResult(ScriptValue* r, const BuiltInArgs&) {
  Real(r, static_cast<double>(kQuery()));
}
template <void (*kAction)()>
void CdAction(ScriptValue*, const BuiltInArgs&) {
  // The cd_* handlers do not ask Gated, so they act whether or not the new audio engine is on.
  kAction();
}

void CdTrackLength(ScriptValue* r, const BuiltInArgs& a) { Real(r, CDAudio_GetTrackLength(a.Round(0))); }
void CdPlay(ScriptValue*, const BuiltInArgs& a) { CDAudio_Play(a.Round(0), a.Round(1)); }
void CdSetPosition(ScriptValue*, const BuiltInArgs& a) { CDAudio_SetPosition(a.Round(0)); }
void CdSetTrackPosition(ScriptValue*, const BuiltInArgs& a) { CDAudio_SetTrackPosition(a.Round(0)); }

void MciCommand(ScriptValue* r, const BuiltInArgs& a) {
  // Zero-filled, so the reply is an empty string even if nothing is written to it.
  char reply[kCommandReply] = {};
  const char* command = a.Text(0);
  // The null test comes first, so no command is sent without text. A non-zero answer means
  // failure, and whatever was written to the reply by then is cut to an empty string.
  if (command == nullptr || MediaCommand_Send(command, reply, kCommandReply) != 0) reply[0] = '\0';
  Function_ReturnString(r, reply);
}

template <BuiltInBody body>
constexpr BuiltInHandler B = Function_Bind<body>;

// The count is what a script passes, not what the handler reads: sound_effect_chorus has 8
// arguments, yet PrepareOnly looks at argument 0 alone. The velocity, distance and cone rows use
// the ungated form; the other PrepareOnly rows use the gated one.
const BuiltInRegistration kLegacy[] = {
    {"sound_play", B<Play<false>>, 1},
    {"sound_loop", B<Play<true>>, 1},
    {"sound_stop", B<Stop>, 1},
    {"sound_stop_all", B<StopAll>, 0},
    {"sound_isplaying", B<IsPlaying>, 1},
    {"sound_volume", B<Volume>, 2},
    {"sound_fade", B<Fade>, 3},
    {"sound_pan", B<PrepareOnly<true>>, 2},
    {"sound_background_tempo", B<Nothing>, 1},
    {"sound_global_volume", B<GlobalVolume>, 1},
    {"sound_set_search_directory", B<Nothing>, 1},
    {"sound_effect_set", B<PrepareOnly<true>>, 2},
    {"sound_effect_chorus", B<PrepareOnly<true>>, 8},
    {"sound_effect_compressor", B<PrepareOnly<true>>, 7},
    {"sound_effect_echo", B<PrepareOnly<true>>, 6},
    {"sound_effect_flanger", B<PrepareOnly<true>>, 8},
    {"sound_effect_gargle", B<PrepareOnly<true>>, 3},
    {"sound_effect_equalizer", B<PrepareOnly<true>>, 4},
    {"sound_effect_reverb", B<PrepareOnly<true>>, 5},
    {"sound_3d_set_sound_position", B<PrepareOnly<true>>, 4},
    {"sound_3d_set_sound_velocity", B<PrepareOnly<false>>, 4},
    {"sound_3d_set_sound_distance", B<PrepareOnly<false>>, 3},
    {"sound_3d_set_sound_cone", B<PrepareOnly<false>>, 7},
    {"cd_init", B<CdAction<CDAudio_Init>>, 0},
    {"cd_present", B<CdResult<CDAudio_IsPresent>>, 0},
    {"cd_number", B<CdResult<CDAudio_GetTrackCount>>, 0},
    {"cd_playing", B<CdResult<CDAudio_IsPlaying>>, 0},
    {"cd_paused", B<CdResult<CDAudio_IsPaused>>, 0},
    {"cd_track", B<CdResult<CDAudio_GetTrack>>, 0},
    {"cd_length", B<CdResult<CDAudio_GetLength>>, 0},
    {"cd_track_length", B<CdTrackLength>, 1},
    {"cd_position", B<CdResult<CDAudio_GetPosition>>, 0},
    {"cd_track_position", B<CdResult<CDAudio_GetTrackPosition>>, 0},
    {"cd_play", B<CdPlay>, 2},
    {"cd_stop", B<CdAction<CDAudio_Stop>>, 0},
    {"cd_pause", B<CdAction<CDAudio_Pause>>, 0},
    {"cd_resume", B<CdAction<CDAudio_Resume>>, 0},
    {"cd_set_position", B<CdSetPosition>, 1},
    {"cd_set_track_position", B<CdSetTrackPosition>, 1},
    {"cd_open_door", B<CdAction<CDAudio_OpenDoor>>, 0},
    {"cd_close_door", B<CdAction<CDAudio_CloseDoor>>, 0},
    {"MCI_command", B<MciCommand>, 1},
};

}  // namespace

void Function_SoundLegacy_Init() { Function_RegisterTable(kLegacy); }
