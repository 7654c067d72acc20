// The action built-ins that drag-and-drop code compiles to: thin forms of the motion, instance, sound, room,
// drawing and particle operations acting on the calling instance, most of them counting from its position
// or value when the relative flag is set.
#pragma once

#include <cstdint>

// The number of type slots and of emitter slots of the actions' own particle system.
constexpr int32_t kActionParticleSlots = 16;

// Empties the actions' particle state (no system, every slot -1), then registers the family's 136 names.
void Function_Action_Init();

// The actions' particle state: their system (-1 none) and the particle type and emitter in each slot (-1
// empty).
struct ActionParticles {
  int32_t system = -1;
  int32_t types[kActionParticleSlots];
  int32_t emitters[kActionParticleSlots];
};
extern ActionParticles g_ActionParticles;
