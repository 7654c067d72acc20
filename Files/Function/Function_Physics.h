// The physics built-ins: the running room's world, fixture definitions and their binding, the bodies of
// instances (forces, mass, fixture properties, overlap tests, fixture removal) and joints.
#pragma once

void Function_Physics_Init();
