// The particle built-ins: the registrar's 90 names in order with their argument counts, and the
// conversions the bindings make (flags from 0.5, counts to the nearest even half, the colour aliases).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Particle/Particle_Main.h"
#include "support/GameFixture.h"

namespace {

struct Registered {
  const char* name;
  int32_t argumentCount;
};

// The order is part of the test, as entry i here is compared with entry i of the registered table.
// A new built-in has to be put at the same place in both, and the counts of 90 and 80 below
// changed with it.
const Registered kParticles[] = {
    {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
    {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
    {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
    {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
    {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
    {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_color", 4}, {"part_type_colour_mix", 3},
    {"part_type_colour_rgb", 7}, {"part_type_colour_hsv", 7}, {"part_type_colour1", 2}, {"part_type_colour2", 3},
    {"part_type_colour3", 4}, {"part_type_colour", 4}, {"part_type_alpha1", 2}, {"part_type_alpha2", 3},
    {"part_type_alpha3", 4}, {"part_type_alpha", 4}, {"part_type_blend", 2},
    {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
    {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
    {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
    {"part_system_drawit", 1},
    {"part_particles_create", 5}, {"part_particles_create_color", 6}, {"part_particles_create_colour", 6},
    {"part_particles_clear", 1}, {"part_particles_count", 1},
    {"part_emitter_create", 1}, {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1},
    {"part_emitter_exists", 2}, {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4},
    {"part_emitter_stream", 4},
    {"part_attractor_create", 1}, {"part_attractor_destroy", 2}, {"part_attractor_destroy_all", 1},
    {"part_attractor_exists", 2}, {"part_attractor_clear", 2}, {"part_attractor_position", 4},
    {"part_attractor_force", 6},
    {"part_destroyer_create", 1}, {"part_destroyer_destroy", 2}, {"part_destroyer_destroy_all", 1},
    {"part_destroyer_exists", 2}, {"part_destroyer_clear", 2}, {"part_destroyer_region", 7},
    {"part_deflector_create", 1}, {"part_deflector_destroy", 2}, {"part_deflector_destroy_all", 1},
    {"part_deflector_exists", 2}, {"part_deflector_clear", 2}, {"part_deflector_region", 6},
    {"part_deflector_kind", 3}, {"part_deflector_friction", 3},
    {"part_changer_create", 1}, {"part_changer_destroy", 2}, {"part_changer_destroy_all", 1},
    {"part_changer_exists", 2}, {"part_changer_clear", 2}, {"part_changer_region", 7}, {"part_changer_kind", 3},
    {"part_changer_types", 4},
    {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
};

class ParticleBuiltIns : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_ResetAll();
    Function_Particle_Init();
  }
  // The function table is freed so that the next SetUp registers into an empty one; leftover
  // entries would upset the exact count and the positions checked below.
  void TearDown() override {
    Code_Function_Free();
    Particle_ResetAll();
  }
  // Takes numbers only and returns result.real without looking at the kind, so the return value
  // means something just for built-ins that give a number. Where a test calls a setter, it ignores
  // the value.
  static double Call(const char* name, std::initializer_list<double> arguments) {
    std::vector<ScriptValue> args(arguments.size());
    size_t i = 0;
    for (double a : arguments) ScriptValue_InitReal(&args[i++], a);
    ScriptValue result;
    test::CallBuiltIn(name, &result, args);
    return result.real;
  }
};

TEST_F(ParticleBuiltIns, TheRegistrarAddsNinetyNamesInOrder) {
  // Both sizes are asserted and not merely expected, because the loop below indexes both tables up
  // to 90.
  ASSERT_EQ(std::size(kParticles), 90u);
  ASSERT_EQ(g_BuiltInFunctionCount, 90);
  for (int32_t i = 0; i < 90; ++i) {
    EXPECT_STREQ(g_BuiltInFunctions[i].name, kParticles[i].name) << "entry " << i;
    EXPECT_EQ(g_BuiltInFunctions[i].argumentCount, kParticles[i].argumentCount) << kParticles[i].name;
  }
  // The aliases share their handler: 80 distinct ones.
  std::vector<BuiltInHandler> handlers;
  for (int32_t i = 0; i < 90; ++i)
    if (std::find(handlers.begin(), handlers.end(), g_BuiltInFunctions[i].handler) == handlers.end())
      handlers.push_back(g_BuiltInFunctions[i].handler);
  // Ten names are second names. The fourteen color and colour names of part_type need six
  // handlers, which saves eight; part_type_alpha goes with part_type_alpha3, and the two spellings
  // of part_particles_create_color go together. 90 - 8 - 1 - 1 = 80.
  EXPECT_EQ(handlers.size(), 80u);
}

TEST_F(ParticleBuiltIns, ArgumentsConvertAsTheBindingsSay) {
  double t = Call("part_type_create", {});
  // The last three arguments are flags around the threshold: 0.5 counts as on, 0.49 as off and 1
  // as on.
  Call("part_type_sprite", {t, 3, 0.5, 0.49, 1});
  // A reference to the record itself, so the checks further down see what each later call changed
  // without fetching it again.
  const ParticleType& type = *PartType_Record(static_cast<int32_t>(t));
  EXPECT_EQ(type.sprite, 3);
  EXPECT_EQ(type.animate, 1);
  EXPECT_EQ(type.stretch, 0);
  EXPECT_EQ(type.randomFrame, 1);
  for (const char* alias : {"part_type_color", "part_type_colour3", "part_type_colour"}) {
    // Going back to one colour first means each alias has to set the mode and colours itself.
    // Without this, an alias that did nothing would pass on what the one before it left behind.
    Call("part_type_colour1", {t, 0});
    Call(alias, {t, 1, 2, 3});
    EXPECT_EQ(type.colourMode, 2) << alias;
    EXPECT_EQ(type.colour[2], 3) << alias;
  }
  Call("part_type_alpha2", {t, 1, 0});
  // With two alphas the middle stage is their average: (1 + 0) / 2 = 0.5.
  EXPECT_EQ(type.alpha2, 0.5f);

  double ps = Call("part_system_create", {});
  // 2.5 lies between 2 and 4 as even neighbours of its half, and goes to 2. Below, 3.5 goes to 4,
  // which brings the total to 2 + 4 = 6.
  Call("part_particles_create", {ps, 0, 0, t, 2.5});
  EXPECT_EQ(Call("part_particles_count", {ps}), 2);
  Call("part_particles_create", {ps, 0, 0, t, 3.5});
  EXPECT_EQ(Call("part_particles_count", {ps}), 6);
  // A negative number makes nothing here, unlike in an emitter burst or a type's children, where
  // it is a chance.
  Call("part_particles_create", {ps, 0, 0, t, -1});
  EXPECT_EQ(Call("part_particles_count", {ps}), 6);
  // Creating a part in a system that does not exist gives -1, while the first changer of a real
  // system gets index 0.
  EXPECT_EQ(Call("part_emitter_create", {99}), -1);
  EXPECT_EQ(Call("part_changer_create", {ps}), 0);
  EXPECT_EQ(Call("part_changer_exists", {ps, 0}), 1);
  EXPECT_EQ(Call("part_system_exists", {ps + 1}), 0);
}

// Every handler copes with being given no arguments at all.
TEST_F(ParticleBuiltIns, EveryHandlerRunsWithoutArguments) { test::CallBuiltInsWithoutArguments(); }

}  // namespace
