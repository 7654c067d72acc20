// What variable access and the virtual machine (its with statement and its messages) need of instances,
// rooms and objects. The instance module owns all of it: until it exists this table is empty (no instance
// is ever found) and the tests install a small double. The instance module fills the table at start-up,
// or replaces these few calls by direct ones when it lands.
#pragma once

#include <cstdint>

struct CInstance;
class CVariableList;

// A run of instances in list order.
struct InstanceSpan {
  CInstance* const* items = nullptr;
  int32_t count = 0;
};

struct VariableInstanceAccess {
  CVariableList* (*variables)(CInstance* instance);  // the instance's own list (i_variables), or null
  int32_t (*id)(CInstance* instance);                // i_id
  int32_t (*objectIndex)(CInstance* instance);       // i_objindex
  bool (*marked)(CInstance* instance);               // i_marked
  bool (*deactivated)(CInstance* instance);          // i_deactivated
  CInstance* (*find)(int32_t id);                    // the instance id table; null when there is none
  // The running room's active list; false when no room runs.
  bool (*roomInstances)(InstanceSpan* out);
  // The instances of an object and of its descendants; false when the object does not exist.
  bool (*objectInstances)(int32_t objectIndex, InstanceSpan* out);
};

// Null members read as "nothing there".
extern VariableInstanceAccess g_VariableInstanceAccess;

inline CVariableList* Variable_InstanceList(CInstance* instance) {
  return instance != nullptr && g_VariableInstanceAccess.variables != nullptr
             ? g_VariableInstanceAccess.variables(instance)
             : nullptr;
}
