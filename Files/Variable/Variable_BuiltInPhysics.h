// The physics entries of the built-in instance variables (phy_rotation to phy_col_normal_y): they read
// and change the instance's physics body, and the collision entries the contact being dispatched. An
// access fails when the instance has no body, or when the entry needs the running room's world (for its
// scale or its contact) and there is none.
#pragma once

#include <cstdint>

struct CInstance;
struct ScriptValue;

#define PHYSICS_VARIABLE(Name)                                      \
  bool GV_##Name(CInstance* self, int32_t index, ScriptValue* out); \
  bool SV_##Name(CInstance* self, int32_t index, const ScriptValue* value);
#define PHYSICS_READ_ONLY(Name) bool GV_##Name(CInstance* self, int32_t index, ScriptValue* out);

PHYSICS_VARIABLE(PhyRotation)
PHYSICS_VARIABLE(PhyPositionX)
PHYSICS_VARIABLE(PhyPositionY)
PHYSICS_VARIABLE(PhyAngularVelocity)
PHYSICS_VARIABLE(PhyLinearVelocityX)
PHYSICS_VARIABLE(PhyLinearVelocityY)
PHYSICS_VARIABLE(PhySpeedX)
PHYSICS_VARIABLE(PhySpeedY)
PHYSICS_VARIABLE(PhyAngularDamping)
PHYSICS_VARIABLE(PhyLinearDamping)
PHYSICS_VARIABLE(PhyBullet)
PHYSICS_VARIABLE(PhyFixedRotation)
PHYSICS_VARIABLE(PhyActive)
PHYSICS_READ_ONLY(PhyMass)
PHYSICS_READ_ONLY(PhyInertia)
PHYSICS_READ_ONLY(PhyComX)
PHYSICS_READ_ONLY(PhyComY)
PHYSICS_READ_ONLY(PhySpeed)
PHYSICS_READ_ONLY(PhyDynamic)
PHYSICS_READ_ONLY(PhyKinematic)
PHYSICS_READ_ONLY(PhySleeping)
PHYSICS_READ_ONLY(PhyPositionXPrevious)
PHYSICS_READ_ONLY(PhyPositionYPrevious)
PHYSICS_READ_ONLY(PhyCollisionPoints)
PHYSICS_READ_ONLY(PhyCollisionX)
PHYSICS_READ_ONLY(PhyCollisionY)
PHYSICS_READ_ONLY(PhyColNormalX)
PHYSICS_READ_ONLY(PhyColNormalY)

#undef PHYSICS_VARIABLE
#undef PHYSICS_READ_ONLY
