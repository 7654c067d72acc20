// The physics built-ins: the running room's world, fixture definitions and their binding, the bodies of
// instances (forces, mass, fixture properties, overlap tests, fixture removal), joints and, after them,
// the liquid particles.
#pragma once

void Function_Physics_Init();
// The particle built-ins, registered by Function_Physics_Init after the others.
void Function_PhysicsParticles_Init();
