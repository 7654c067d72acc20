// The event passes that walk the per-event object lists, and what is applied after every pass: object
// changes, depth re-sorts and (de)activations.
#pragma once

#include <cstdint>

// The common pass: one pass value; for each object of the (type, sub-type) list, each live instance of
// the object's own list that was not created during the pass gets the event as self and other.
void Run_ObjectEventPass(int32_t type, int32_t subType);
// The step passes: sub-type 0 step, 1 begin step, 2 end step.
void Run_StepEvents(int32_t subType);

// After every pass: Run_MoveChangedInstances, Run_ResortDepthChanges, then the room's activations.
void Run_ApplyPendingChanges();
void Run_MoveChangedInstances();
void Run_ResortDepthChanges();
