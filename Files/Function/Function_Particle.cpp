// The particle built-ins: thin bindings over the particle module. Handles, counts, lives, colours, shapes,
// kinds and distributions round to the nearest integer (halves to even); positions, sizes, speeds, angles,
// alphas, forces and the rest pass as reals kept in single precision; flags are on from 0.5.
#include "Files/Function/Function_Particle.h"

#include "Files/Function/Function_Args.h"
#include "Files/Particle/Particle_Main.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Numeric results leave as doubles, which hold a 32-bit handle such as the one F_PartCreate passes
// in without loss.
void Give(Result r, double value) { Function_ReturnReal(r, value); }
// Scripts get a yes or no as the real 1 or 0, so the existence built-ins can be used directly in
// script arithmetic and tests.
void GiveFlag(Result r, bool value) { Function_ReturnReal(r, value ? 1 : 0); }

// Types.
void F_TypeCreate(Result r, Args) { Give(r, PartType_Create()); }
// Handlers that leave the Result parameter unnamed write nothing to it, so the script sees
// whatever the result held before the call.
void F_TypeDestroy(Result, Args a) { PartType_Destroy(a.Round(0)); }
// The handle is rounded before the test, so 2.4 asks about type 2.
void F_TypeExists(Result r, Args a) { GiveFlag(r, PartType_Exists(a.Round(0))); }
void F_TypeClear(Result, Args a) { PartType_Clear(a.Round(0)); }
void F_TypeShape(Result, Args a) { PartType_Shape(a.Round(0), a.Round(1)); }
// The two leading integers are followed by three independent flags. A flag argument of 0.5 already
// counts as on and 0.49 as off.
void F_TypeSprite(Result, Args a) { PartType_Sprite(a.Round(0), a.Round(1), a.Flag(2), a.Flag(3), a.Flag(4)); }
// The four values stay real, so fractional amounts survive. Rounding them like the handle would
// turn a small step such as 0.02 into 0.
void F_TypeSize(Result, Args a) { PartType_Size(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4)); }
void F_TypeScale(Result, Args a) { PartType_Scale(a.Round(0), a.Float(1), a.Float(2)); }
void F_TypeLife(Result, Args a) { PartType_Life(a.Round(0), a.Round(1), a.Round(2)); }
// The last two arguments are rounded in script order, the same layout as F_TypeLife and
// F_TypeDeath. No range check is made at this level, so negative values travel on to the module.
void F_TypeStep(Result, Args a) { PartType_Step(a.Round(0), a.Round(1), a.Round(2)); }
void F_TypeDeath(Result, Args a) { PartType_Death(a.Round(0), a.Round(1), a.Round(2)); }
void F_TypeSpeed(Result, Args a) { PartType_Speed(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4)); }
void F_TypeDirection(Result, Args a) {
  PartType_Direction(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
// Same layout as F_TypeDirection with one flag added at index 5, which is why its table row says 6
// arguments instead of 5.
void F_TypeOrientation(Result, Args a) {
  PartType_Orientation(a.Round(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Flag(5));
}
void F_TypeGravity(Result, Args a) { PartType_Gravity(a.Round(0), a.Float(1), a.Float(2)); }
void F_TypeColourMix(Result, Args a) { PartType_ColourMix(a.Round(0), a.Round(1), a.Round(2)); }
// All seven arguments are rounded, halves to even, so a component of 127.5 goes in as 128 but
// 126.5 goes in as 126. The components are not clamped here.
void F_TypeColourRgb(Result, Args a) {
  PartType_ColourRgb(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5), a.Round(6));
}
void F_TypeColourHsv(Result, Args a) {
  PartType_ColourHsv(a.Round(0), a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5), a.Round(6));
}
void F_TypeColour1(Result, Args a) { PartType_Colour1(a.Round(0), a.Round(1)); }
void F_TypeColour2(Result, Args a) { PartType_Colour2(a.Round(0), a.Round(1), a.Round(2)); }
// Also serves the unnumbered part_type_color and part_type_colour, so a change here alters those
// names as well.
void F_TypeColour3(Result, Args a) { PartType_Colour3(a.Round(0), a.Round(1), a.Round(2), a.Round(3)); }
void F_TypeAlpha1(Result, Args a) { PartType_Alpha1(a.Round(0), a.Float(1)); }
void F_TypeAlpha2(Result, Args a) { PartType_Alpha2(a.Round(0), a.Float(1), a.Float(2)); }
void F_TypeAlpha3(Result, Args a) { PartType_Alpha3(a.Round(0), a.Float(1), a.Float(2), a.Float(3)); }
void F_TypeBlend(Result, Args a) { PartType_Blend(a.Round(0), a.Flag(1)); }

// Systems.
void F_SystemCreate(Result r, Args) { Give(r, PartSystem_Create()); }
void F_SystemDestroy(Result, Args a) { PartSystem_Destroy(a.Round(0)); }
void F_SystemExists(Result r, Args a) { GiveFlag(r, PartSystem_Exists(a.Round(0))); }
void F_SystemClear(Result, Args a) { PartSystem_Clear(a.Round(0)); }
void F_SystemDrawOrder(Result, Args a) { PartSystem_DrawOrder(a.Round(0), a.Flag(1)); }
// Depth is real but kept in single precision, so whole depths beyond 16777216 can no longer all be
// told apart: 16777217 arrives as 16777216.
void F_SystemDepth(Result, Args a) { PartSystem_Depth(a.Round(0), a.Float(1)); }
void F_SystemPosition(Result, Args a) { PartSystem_Position(a.Round(0), a.Float(1), a.Float(2)); }
void F_SystemAutomaticUpdate(Result, Args a) { PartSystem_AutomaticUpdate(a.Round(0), a.Flag(1)); }
void F_SystemAutomaticDraw(Result, Args a) { PartSystem_AutomaticDraw(a.Round(0), a.Flag(1)); }
void F_SystemUpdate(Result, Args a) { PartSystem_Update(a.Round(0)); }
void F_SystemDraw(Result, Args a) { PartSystem_Draw(a.Round(0)); }

// Particles.
void F_ParticlesCreate(Result, Args a) {
  // The two coordinates stay real while the two arguments after them are rounded, so a fractional
  // count such as 2.6 becomes 3.
  PartParticles_Create(a.Round(0), a.Float(1), a.Float(2), a.Round(3), a.Round(4));
}
void F_ParticlesCreateColour(Result, Args a) {
  // The same order as the plain form with one more integer at the end, index 5, for the colour.
  PartParticles_CreateColour(a.Round(0), a.Float(1), a.Float(2), a.Round(3), a.Round(4), a.Round(5));
}
void F_ParticlesClear(Result, Args a) { PartParticles_Clear(a.Round(0)); }
void F_ParticlesCount(Result r, Args a) { Give(r, PartParticles_Count(a.Round(0))); }

// The five management built-ins every system part has.
template <int32_t (*create)(int32_t)>
void F_PartCreate(Result r, Args a) {
  // The module function is a template argument rather than a run-time one, because B accepts only
  // a body known at compile time. Each instantiation is therefore a separate handler.
  Give(r, create(a.Round(0)));
}
// Used for clearing a part as well as destroying it, since both take the system first and the
// part's index second. The parameter name tells only half of its use.
template <void (*destroy)(int32_t, int32_t)>
void F_PartIndexed(Result, Args a) {
  destroy(a.Round(0), a.Round(1));
}
// Takes the system alone and so acts on its whole set of one kind of part, with no index to check.
template <void (*destroyAll)(int32_t)>
void F_PartAll(Result, Args a) {
  destroyAll(a.Round(0));
}
// Both numbers are needed, because a part is addressed by its system and its index within that
// system.
template <bool (*exists)(int32_t, int32_t)>
void F_PartExists(Result r, Args a) {
  GiveFlag(r, exists(a.Round(0), a.Round(1)));
}

// Their settings.
void F_EmitterRegion(Result, Args a) {
  // System and emitter come first, then four real bounds, then two rounded codes. The bounds are
  // passed in the order the script gave them, without sorting or swapping.
  PartEmitter_Region(a.Round(0), a.Round(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Round(6), a.Round(7));
}
void F_EmitterBurst(Result, Args a) { PartEmitter_Burst(a.Round(0), a.Round(1), a.Round(2), a.Round(3)); }
// Same four integers as the burst. The last one keeps its sign after rounding, so -5 reaches the
// module as -5.
void F_EmitterStream(Result, Args a) { PartEmitter_Stream(a.Round(0), a.Round(1), a.Round(2), a.Round(3)); }
void F_AttractorPosition(Result, Args a) { PartAttractor_Position(a.Round(0), a.Round(1), a.Float(2), a.Float(3)); }
void F_AttractorForce(Result, Args a) {
  // Index 4 is a rounded code and index 5 a flag, while the two values before them stay real.
  PartAttractor_Force(a.Round(0), a.Round(1), a.Float(2), a.Float(3), a.Round(4), a.Flag(5));
}
void F_DestroyerRegion(Result, Args a) {
  // Only one code follows the bounds here, so the row has 7 arguments where the emitter's region
  // has 8.
  PartDestroyer_Region(a.Round(0), a.Round(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Round(6));
}
void F_DeflectorRegion(Result, Args a) {
  // Ends after the four bounds with no code at all, giving 6 arguments.
  PartDeflector_Region(a.Round(0), a.Round(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}
void F_DeflectorKind(Result, Args a) { PartDeflector_Kind(a.Round(0), a.Round(1), a.Round(2)); }
void F_DeflectorFriction(Result, Args a) { PartDeflector_Friction(a.Round(0), a.Round(1), a.Float(2)); }
void F_ChangerRegion(Result, Args a) {
  PartChanger_Region(a.Round(0), a.Round(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Round(6));
}
void F_ChangerKind(Result, Args a) { PartChanger_Kind(a.Round(0), a.Round(1), a.Round(2)); }
// Four integers in script order: system, changer, then the two types. Swapping the last two would
// change the meaning without any compile error, as they have the same type.
void F_ChangerTypes(Result, Args a) { PartChanger_Types(a.Round(0), a.Round(1), a.Round(2), a.Round(3)); }

// Effects.
template <bool below>
void F_EffectCreate(Result, Args a) {
  // The flag known at compile time becomes the first parameter, so script argument 0 lands in the
  // second one. True serves effect_create_below, false effect_create_above.
  Effect_Create(below, a.Round(0), a.Float(1), a.Float(2), a.Round(3), a.Round(4));
}
void F_EffectClear(Result, Args) { Effect_Clear(); }

// Shortens the table rows and wraps each body at compile time, so a body with the wrong signature
// fails to compile instead of failing when called.
template <BuiltInBody body>
constexpr BuiltInHandler B = Function_Bind<body>;

// Each row's count is one more than the highest argument index its handler reads: F_TypeColourRgb
// reads up to index 6, so its row says 7. Keep the two in step when changing either. The color and
// colour spellings are separate rows that must name the same handler, or the two spellings would
// behave differently.
const BuiltInRegistration kParticleBuiltIns[] = {
    {"part_type_create", B<F_TypeCreate>, 0},
    {"part_type_destroy", B<F_TypeDestroy>, 1},
    {"part_type_exists", B<F_TypeExists>, 1},
    {"part_type_clear", B<F_TypeClear>, 1},
    {"part_type_shape", B<F_TypeShape>, 2},
    {"part_type_sprite", B<F_TypeSprite>, 5},
    {"part_type_size", B<F_TypeSize>, 5},
    {"part_type_scale", B<F_TypeScale>, 3},
    {"part_type_life", B<F_TypeLife>, 3},
    {"part_type_step", B<F_TypeStep>, 3},
    {"part_type_death", B<F_TypeDeath>, 3},
    {"part_type_speed", B<F_TypeSpeed>, 5},
    {"part_type_direction", B<F_TypeDirection>, 5},
    {"part_type_orientation", B<F_TypeOrientation>, 6},
    {"part_type_gravity", B<F_TypeGravity>, 3},
    {"part_type_color_mix", B<F_TypeColourMix>, 3},
    {"part_type_color_rgb", B<F_TypeColourRgb>, 7},
    {"part_type_color_hsv", B<F_TypeColourHsv>, 7},
    {"part_type_color1", B<F_TypeColour1>, 2},
    {"part_type_color2", B<F_TypeColour2>, 3},
    {"part_type_color3", B<F_TypeColour3>, 4},
    {"part_type_color", B<F_TypeColour3>, 4},
    {"part_type_colour_mix", B<F_TypeColourMix>, 3},
    {"part_type_colour_rgb", B<F_TypeColourRgb>, 7},
    {"part_type_colour_hsv", B<F_TypeColourHsv>, 7},
    {"part_type_colour1", B<F_TypeColour1>, 2},
    {"part_type_colour2", B<F_TypeColour2>, 3},
    {"part_type_colour3", B<F_TypeColour3>, 4},
    {"part_type_colour", B<F_TypeColour3>, 4},
    {"part_type_alpha1", B<F_TypeAlpha1>, 2},
    {"part_type_alpha2", B<F_TypeAlpha2>, 3},
    {"part_type_alpha3", B<F_TypeAlpha3>, 4},
    {"part_type_alpha", B<F_TypeAlpha3>, 4},
    {"part_type_blend", B<F_TypeBlend>, 2},
    {"part_system_create", B<F_SystemCreate>, 0},
    {"part_system_destroy", B<F_SystemDestroy>, 1},
    {"part_system_exists", B<F_SystemExists>, 1},
    {"part_system_clear", B<F_SystemClear>, 1},
    {"part_system_draw_order", B<F_SystemDrawOrder>, 2},
    {"part_system_depth", B<F_SystemDepth>, 2},
    {"part_system_position", B<F_SystemPosition>, 3},
    {"part_system_automatic_update", B<F_SystemAutomaticUpdate>, 2},
    {"part_system_automatic_draw", B<F_SystemAutomaticDraw>, 2},
    {"part_system_update", B<F_SystemUpdate>, 1},
    {"part_system_drawit", B<F_SystemDraw>, 1},
    {"part_particles_create", B<F_ParticlesCreate>, 5},
    {"part_particles_create_color", B<F_ParticlesCreateColour>, 6},
    {"part_particles_create_colour", B<F_ParticlesCreateColour>, 6},
    {"part_particles_clear", B<F_ParticlesClear>, 1},
    {"part_particles_count", B<F_ParticlesCount>, 1},
    {"part_emitter_create", B<F_PartCreate<PartEmitter_Create>>, 1},
    {"part_emitter_destroy", B<F_PartIndexed<PartEmitter_Destroy>>, 2},
    {"part_emitter_destroy_all", B<F_PartAll<PartEmitter_DestroyAll>>, 1},
    {"part_emitter_exists", B<F_PartExists<PartEmitter_Exists>>, 2},
    {"part_emitter_clear", B<F_PartIndexed<PartEmitter_Clear>>, 2},
    {"part_emitter_region", B<F_EmitterRegion>, 8},
    {"part_emitter_burst", B<F_EmitterBurst>, 4},
    {"part_emitter_stream", B<F_EmitterStream>, 4},
    {"part_attractor_create", B<F_PartCreate<PartAttractor_Create>>, 1},
    {"part_attractor_destroy", B<F_PartIndexed<PartAttractor_Destroy>>, 2},
    {"part_attractor_destroy_all", B<F_PartAll<PartAttractor_DestroyAll>>, 1},
    {"part_attractor_exists", B<F_PartExists<PartAttractor_Exists>>, 2},
    {"part_attractor_clear", B<F_PartIndexed<PartAttractor_Clear>>, 2},
    {"part_attractor_position", B<F_AttractorPosition>, 4},
    {"part_attractor_force", B<F_AttractorForce>, 6},
    {"part_destroyer_create", B<F_PartCreate<PartDestroyer_Create>>, 1},
    {"part_destroyer_destroy", B<F_PartIndexed<PartDestroyer_Destroy>>, 2},
    {"part_destroyer_destroy_all", B<F_PartAll<PartDestroyer_DestroyAll>>, 1},
    {"part_destroyer_exists", B<F_PartExists<PartDestroyer_Exists>>, 2},
    {"part_destroyer_clear", B<F_PartIndexed<PartDestroyer_Clear>>, 2},
    {"part_destroyer_region", B<F_DestroyerRegion>, 7},
    {"part_deflector_create", B<F_PartCreate<PartDeflector_Create>>, 1},
    {"part_deflector_destroy", B<F_PartIndexed<PartDeflector_Destroy>>, 2},
    {"part_deflector_destroy_all", B<F_PartAll<PartDeflector_DestroyAll>>, 1},
    {"part_deflector_exists", B<F_PartExists<PartDeflector_Exists>>, 2},
    {"part_deflector_clear", B<F_PartIndexed<PartDeflector_Clear>>, 2},
    {"part_deflector_region", B<F_DeflectorRegion>, 6},
    {"part_deflector_kind", B<F_DeflectorKind>, 3},
    {"part_deflector_friction", B<F_DeflectorFriction>, 3},
    {"part_changer_create", B<F_PartCreate<PartChanger_Create>>, 1},
    {"part_changer_destroy", B<F_PartIndexed<PartChanger_Destroy>>, 2},
    {"part_changer_destroy_all", B<F_PartAll<PartChanger_DestroyAll>>, 1},
    {"part_changer_exists", B<F_PartExists<PartChanger_Exists>>, 2},
    {"part_changer_clear", B<F_PartIndexed<PartChanger_Clear>>, 2},
    {"part_changer_region", B<F_ChangerRegion>, 7},
    {"part_changer_kind", B<F_ChangerKind>, 3},
    {"part_changer_types", B<F_ChangerTypes>, 4},
    {"effect_create_below", B<F_EffectCreate<true>>, 5},
    {"effect_create_above", B<F_EffectCreate<false>>, 5},
    {"effect_clear", B<F_EffectClear>, 0},
};

}  // namespace

// The table is a constant with static storage, so its rows and name strings stay valid for the
// whole run after this call returns.
void Function_Particle_Init() { Function_RegisterTable(kParticleBuiltIns); }
