// The event passes of a frame that this module runs (animation, step, alarms, timelines, motion, outside
// and boundary, collisions), and what is applied after every pass: object changes, depth re-sorts and
// (de)activations. The input passes (keyboard, joysticks, mouse) belong to the input module.
#pragma once

#include <cstdint>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"

// The common shape of a pass: for each object of the (type, sub-type) list, each instance of the object's
// own list that is live and was not created during the pass. Events may rebuild the object lists, add
// instances or delete objects: every list is read again through its owner at each step, and instances are
// only ever appended during a pass.
template <typename Visit>
void Run_ForEachListed(int32_t type, int32_t subType, uint64_t pass, Visit visit) {
  for (int32_t k = 0;; ++k) {
    const int32_t* objects = nullptr;
    int32_t count = 0;
    ObjectLists_Get(type, subType, &objects, &count);
    if (k >= count) break;
    int32_t objectIndex = objects[k];
    for (int32_t i = 0;; ++i) {
      CObject* object = Object_Get(objectIndex);
      if (object == nullptr || i >= object->instances.count) break;
      CInstance* instance = object->instances.items[i];
      if (!Instance_IsLive(instance) || instance->i_createdpass > pass) continue;
      visit(instance);
    }
  }
}

// The common pass: one pass value; for each object of the (type, sub-type) list, each live instance of
// the object's own list that was not created during the pass gets the event as self and other.
void Run_ObjectEventPass(int32_t type, int32_t subType);
// The step passes: sub-type 0 step, 1 begin step, 2 end step.
void Run_StepEvents(int32_t subType);
// First in the frame, over the running room's list: previous positions noted, images advanced (animation
// end when the image wraps). Tells whether any instance runs a timeline or follows a path.
void Run_AnimationEvents(bool* timelineRunning, bool* pathFollowed);
// Alarms 0 to 11 count down on the instances whose object has that alarm event; one reaching 0 fires.
void Run_AlarmEvents();
// The running timelines advance by their speed and perform the moments they pass.
void Run_TimelineStep();
// Friction, gravity, paths (path end) and speeds move every instance of the running room; true when the
// room's physics world did the step instead (the collision pass is then left out).
bool Run_Motion(bool pathFollowed);
// Outside the room (once per leaving), intersecting its boundary, and outside or crossing each visible view.
void Run_OutsideEvents();
// Every pair of colliding instances of the collision pair list: solid ones go back to where they were, both
// get their collision event.
void Run_CollisionEvents();

// After every pass: Run_MoveChangedInstances, Run_ResortDepthChanges, then the room's activations.
void Run_ApplyPendingChanges();
void Run_MoveChangedInstances();
void Run_ResortDepthChanges();
