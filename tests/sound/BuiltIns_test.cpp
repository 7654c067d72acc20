// The audio built-ins as bindings: the shared argument-kind check, rounding of ids, the deprecated music
// built-ins, the listener and emitters with their edge cases, listener masks, and the sound resource
// built-ins with the new engine on.
#include <AL/al.h>

#include "Files/Function/Function_Steam.h"
#include "Files/Sound/Audio_Main.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

// Runs the audio built-ins by name, as a game's script would, and checks what they return, what
// they print and what reaches OpenAL. StartSounds builds and starts a small game, so each test
// calls it before anything else. Play then gives a voice id, which later calls take wherever they
// also take a sound id. Tick runs the engine on before a test looks at OpenAL sources or at voices
// that have ended. Results come back as numbers through Real or as text through Text.
class BuiltIns : public AudioTest {
 protected:
  // Five looped WAV sounds, 0 .. 4.
  void StartSounds() {
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    game.AddAudio(ToneWav(440, 0.2));
    // Ids follow the order of adding, so snd_a is 0 and snd_e is 4. All five share the one tone at
    // audio index 0.
    for (const char* name : {"snd_a", "snd_b", "snd_c", "snd_d", "snd_e"})
      game.AddSound({.name = name, .kind = kSoundUncompressed, .audio = 0});
    Start(game);
    // Drops what starting the game logged, because later tests compare the whole log with an exact
    // text.
    TakeLog();
  }
  // Looped by default: the tone lasts 0.2 seconds, and an unlooped voice could end by itself
  // before a test asks about it.
  static double Play(int32_t sound, bool loop = true) {
    return Real("audio_play_sound", {R(sound), R(1), R(loop ? 1 : 0)});
  }
};

TEST_F(BuiltIns, TheKindCheckComparesTheCountFirstThenEachKindExactly) {
  StartSounds();
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* error;  // null: accepted
  } cases[] = {
      {"two reals", {R(1), R(2)}, nullptr},
      {"one too many, a text among them", {R(1), S("x"), R(3)}, "Illegal argument count"},
      {"a 32-bit integer for a real", {I32(1), R(2)}, "Illegal argument type"},
      {"two texts", {S("a"), S("b")}, "Illegal argument type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptValue> args = c.args;
    // Two reals are expected in every case. Three arguments with a text among them break both
    // rules, and the count must be the one reported.
    bool ok = CheckArgumentKinds(static_cast<int32_t>(args.size()), args.data(), 2, kValueReal, kValueReal);
    // The check leaves its arguments to the caller, so they are freed here whether it accepted
    // them or not.
    for (ScriptValue& a : args) ScriptValue_Free(&a);
    std::string output = TakeOutput();
    EXPECT_EQ(ok, c.error == nullptr);
    if (c.error == nullptr) continue;
    EXPECT_NE(output.find(c.error), std::string::npos) << output;
    // The second search starts one past the first hit, so it finds a match only if a second fault
    // was printed.
    size_t first = output.find("Illegal");
    EXPECT_EQ(output.find("Illegal", first + 1), std::string::npos) << "only the first fault is reported";
  }
  // With no arguments expected and none given, a null array is fine.
  EXPECT_TRUE(CheckArgumentKinds(0, nullptr, 0));

  // The checked built-ins keep their default; the game goes on.
  EXPECT_EQ(Real("audio_play_sound", {R(0), R(1)}), -1);
  EXPECT_NE(TakeOutput().find("Illegal argument count"), std::string::npos);
  // The refused call above must not have started sound 0.
  EXPECT_EQ(Real("audio_is_playing", {R(0)}), 0);
  EXPECT_EQ(Real("audio_create_buffer_sound", {R(0), S("u8"), R(8000), R(0), R(0), R(0)}), -1);
  EXPECT_NE(TakeOutput().find("Illegal argument type"), std::string::npos);
  EXPECT_EQ(Real("audio_create_play_queue", {R(1), R(8000)}), -1);
  EXPECT_EQ(Real("audio_free_play_queue", {S("q")}), 0);
  // Voice ids lie above 300000, so a result in that range shows that a correct call still plays
  // after the refused ones.
  EXPECT_GT(Play(0), 300000);
}

TEST_F(BuiltIns, IdsAreRoundedHalvesToEven) {
  StartSounds();
  double voices[5];
  for (int s = 0; s < 5; ++s) voices[s] = Play(s);
  // 2.5 goes to 2 and 3.5 to 4, so sounds 2 and 4 stop while 3 plays on. Rounding halves up would
  // stop 3 and 4, and truncating would stop 2 and 3.
  Real("audio_stop_sound", {R(2.5)});
  Real("audio_stop_sound", {R(3.5)});
  Tick(2);
  const bool playing[5] = {true, true, false, true, false};
  for (int s = 0; s < 5; ++s) EXPECT_EQ(Real("audio_is_playing", {R(voices[s])}), playing[s] ? 1 : 0) << s;
}

TEST_F(BuiltIns, TheMusicBuiltInsOnlySayTheyAreDeprecated) {
  StartSounds();
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
  } calls[] = {
      {"audio_play_music", {R(0), R(1)}}, {"audio_stop_music", {}},       {"audio_pause_music", {}},
      {"audio_resume_music", {}},         {"audio_music_is_playing", {}}, {"audio_music_gain", {R(0.5), R(0)}},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(Real(c.name, c.args), 0);
    EXPECT_EQ(TakeLog(), std::string(c.name) + " :: deprecated function\n");
  }
  // audio_play_music was given sound 0 and must not have started it.
  EXPECT_EQ(Real("audio_is_playing", {R(0)}), 0);
}

TEST_F(BuiltIns, TheListenerAnswersForIndexZeroOnly) {
  StartSounds();
  EXPECT_EQ(Real("audio_get_listener_count"), 1);
  Real("audio_listener_set_position", {R(1), R(5), R(6), R(7)});
  Real("audio_listener_position", {R(1), R(2), R(3)});
  // After the listener index come the look-at vector (0, 0, -1) and the up vector (0, 1, 0), read
  // back below as lookat_z and up_y.
  Real("audio_listener_set_orientation", {R(0), R(0), R(0), R(-1), R(0), R(1), R(0)});
  EXPECT_EQ(Real("audio_listener_get_data", {R(1)}), -1);
  EXPECT_EQ(Real("audio_get_listener_info", {R(1)}), -1);
  double data = Real("audio_listener_get_data", {R(0)});
  double info = Real("audio_get_listener_info", {R(0)});
  Tick();
  ALfloat position[3] = {0, 0, 0};
  alGetListenerfv(AL_POSITION, position);
  EXPECT_EQ(position[0], 1);
  EXPECT_EQ(position[2], 3);
  std::vector<PostedEvent> none = TakeEvents();
  EXPECT_TRUE(none.empty());
  // The maps are the game's: read them through the map built-ins.
  auto get = [](double map, const char* key) { return Text("ds_map_find_value", {R(map), S(key)}); };
  EXPECT_EQ(get(data, "x"), "1");
  EXPECT_EQ(get(data, "z"), "3");
  EXPECT_EQ(get(data, "lookat_z"), "-1");
  EXPECT_EQ(get(data, "up_y"), "1");
  EXPECT_EQ(get(info, "name"), "default");
  EXPECT_EQ(get(info, "mask"), "1");
  EXPECT_EQ(get(info, "index"), "0");

  Real("audio_master_gain", {R(0.5)});
  EXPECT_EQ(Real("audio_get_master_gain", {R(0)}), 0.5);
  // A negative gain is stored as 0, replacing the 0.5 set just before.
  Real("audio_set_master_gain", {R(0), R(-2)});
  EXPECT_EQ(Real("audio_get_master_gain", {R(0)}), 0);
  EXPECT_EQ(Real("audio_get_master_gain", {R(1)}), 0);

  Real("audio_falloff_set_model", {R(7)});
  EXPECT_EQ(TakeLog(), "Attempting to set audio falloff to unknown model\n");
  // The unknown model 7 leaves the unclamped inverse model in force, which is not OpenAL's own
  // initial one, AL_INVERSE_DISTANCE_CLAMPED.
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE);
  Real("audio_falloff_set_model", {R(4)});
  EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
}

TEST_F(BuiltIns, EmittersKeepTheirSettingsAndLetGoOfEndedVoices) {
  StartSounds();
  double e = Real("audio_emitter_create");
  EXPECT_EQ(e, 0);
  Real("audio_emitter_position", {R(e), R(10), R(20), R(30)});
  Real("audio_emitter_falloff", {R(e), R(50), R(500), R(2)});
  Real("audio_emitter_gain", {R(e), R(0.5)});
  Real("audio_emitter_gain", {R(e), R(-1)});  // refused
  Real("audio_emitter_pitch", {R(e), R(0)});  // accepted
  Real("audio_emitter_free", {R(e)});
  EXPECT_EQ(Real("audio_emitter_exists", {R(e)}), 0);
  EXPECT_EQ(Real("audio_emitter_create"), e);  // the same record, as it was
  EXPECT_EQ(Real("audio_emitter_get_y", {R(e)}), 20);
  EXPECT_EQ(Real("audio_emitter_get_gain", {R(e)}), 0.5);
  EXPECT_EQ(Real("audio_emitter_get_pitch", {R(e)}), 0);
  EXPECT_EQ(Real("audio_emitter_get_x", {R(3)}), 0);  // a slot of the table that holds no emitter
  // An empty slot answers 1 for pitch, the neutral factor, although it answers 0 for a position.
  EXPECT_EQ(Real("audio_emitter_get_pitch", {R(3)}), 1);
  EXPECT_EQ(Real("audio_play_sound_on", {R(3), R(0), R(0), R(1)}), -1);
  EXPECT_EQ(TakeLog(), "Audio_PlaySound Attempting to play sound on inactive emitter 3\n");

  // Replaces the pitch of 0 kept from before the free, so that the source can be checked for 2.
  Real("audio_emitter_pitch", {R(e), R(2)});
  double voice = Real("audio_play_sound_on", {R(e), R(0), R(0), R(1)});
  // Stops the test here on failure, since the voice is looked up and dereferenced below.
  ASSERT_GT(voice, 300000);
  AudioVoice* v = Audio_FindVoice(static_cast<int32_t>(voice));
  ASSERT_NE(v, nullptr);
  Real("audio_emitter_velocity", {R(e), R(1), R(2), R(3)});
  Tick();
  ALfloat where[3], pitch = 0, reference = 0;
  alGetSourcefv(Audio_VoiceSource(v), AL_POSITION, where);
  alGetSourcef(Audio_VoiceSource(v), AL_PITCH, &pitch);
  alGetSourcef(Audio_VoiceSource(v), AL_REFERENCE_DISTANCE, &reference);
  // Position 30 and reference distance 50 were set before the emitter was freed and made again, so
  // the kept record is what reaches the source.
  EXPECT_EQ(where[2], 30);
  EXPECT_EQ(pitch, 2);
  EXPECT_EQ(reference, 50);
  EXPECT_EQ(v->emitter, Audio_GetEmitter(0));
  EXPECT_EQ(Real("audio_emitter_get_vz", {R(e)}), 3);
  // A sound that ends on an emitter leaves it at the next frame.
  alSourceStop(Audio_VoiceSource(v));
  Tick();
  // The voice is still read through v after it ended, so its record must stay in memory when it
  // becomes inactive.
  EXPECT_EQ(v->emitter, nullptr);
  EXPECT_FALSE(v->active);
}

TEST_F(BuiltIns, ListenerMasksAreStoredAndReported) {
  StartSounds();
  EXPECT_EQ(Real("audio_get_listener_mask"), 1);
  Real("audio_set_listener_mask", {R(6)});
  double voice = Play(0);
  // A voice played without an emitter takes the global mask in force when it starts.
  EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(voice)}), 6);
  Real("audio_sound_set_listener_mask", {R(voice), R(-1)});
  // The mask is reported as an unsigned 32-bit number, so -1 reads back as 2^32 - 1.
  EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(voice)}), 4294967295.0);
  EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(0)}), 1);  // not a voice
  double e = Real("audio_emitter_create");
  EXPECT_EQ(Real("audio_emitter_get_listener_mask", {R(e)}), 6);  // made under the global mask
  // A 32-bit integer is accepted here, unlike in CheckArgumentKinds, which refuses one where a
  // real is expected.
  Real("audio_emitter_set_listener_mask", {R(e), I32(9)});
  double on = Real("audio_play_sound_on", {R(e), R(1), R(0), R(1)});
  // On an emitter the voice takes the emitter's mask, 9, and not the global 6.
  EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(on)}), 9);
  Real("audio_set_listener_mask", {R(2.9)});  // truncated
  // Masks drop the fraction, so 2.9 gives 2, where an id would round to 3.
  EXPECT_EQ(Real("audio_get_listener_mask"), 2);
}

TEST_F(BuiltIns, TheSoundResourceBuiltInsAskTheEngineOrDoNothing) {
  StartSounds();
  double voice = Play(1);
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    double result;
  } cases[] = {
      {"sound_exists", {R(4)}, 1},
      {"sound_exists", {R(5)}, 0},
      {"sound_exists", {R(voice)}, 1},
      {"sound_get_kind", {R(0)}, -1},
      {"sound_get_preload", {R(0)}, -1},
      {"sound_add", {S("tone.wav"), R(0), R(1)}, 0},
      {"sound_replace", {R(0), S("tone.wav"), R(0), R(1)}, 0},
      {"sound_delete", {R(0)}, 0},
      {"sound_discard", {R(0)}, 0},
      {"sound_restore", {R(0)}, 0},
  };
  // Sound 4 is the last one, so 5 does not exist, while a voice id counts as existing.
  for (const auto& c : cases) EXPECT_EQ(Real(c.name, c.args), c.result) << c.name;
  EXPECT_EQ(Text("sound_get_name", {R(0)}), "<undefined>");  // the legacy table's
  // Sound 0 still has its name after the replace, delete and discard calls in the table above, so
  // they left it alone.
  EXPECT_EQ(Text("audio_get_name", {R(0)}), "snd_a");
  EXPECT_EQ(TakeOutput(), "");  // with the new engine the gated built-ins report nothing
}

}  // namespace
}  // namespace sound
