// The particle built-ins: types, systems, emitters, attractors, destroyers, deflectors, changers and effects.
#pragma once

void Function_Particle_Init();
