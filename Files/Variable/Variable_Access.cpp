// The built-in variable table, reads and writes by id on an instance, on the globals and through targets,
// the globalvar declaration flags and the save form of the globals.
#include "Files/Variable/Variable_Access.h"

#include <cstring>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

// Resolves variable access by built-in id, on the globals list, and through targets that stand for
// one instance or many. Variable_InitBuiltIns fills the table whose getters and setters do the
// work for built-ins. Target access finds instances through the callbacks in
// g_VariableInstanceAccess, where an unset lookup finds nothing, and hands them to
// Variable_GetValue or Variable_SetValue. The globalvar flags form a byte array beside the globals
// list, and the two are prepared, saved, loaded and freed together.
BuiltInVariable g_BuiltInVariables[kBuiltInVariableLimit];
int32_t g_BuiltInVariableCount = 0;
CVariableList* g_GlobalVariables = nullptr;
uint8_t* g_GlobalDeclared = nullptr;
int32_t g_GlobalDeclaredCount = 0;
VariableInstanceAccess g_VariableInstanceAccess = {};

namespace {

constexpr int32_t kGlobalDeclaredStart = 10000;
constexpr int32_t kGlobalDeclaredStep = 1000;

// Candidates of a write, copied before any setter runs: a setter may queue changes into the lists walked.
class InstanceSnapshot {
 public:
  void Add(CInstance* const* items, int32_t count) { m_items.insert(m_items.end(), items, items + count); }
  const std::vector<CInstance*>& Items() const { return m_items; }

 private:
  std::vector<CInstance*> m_items;
};

// An unset callback counts as a no, so with neither test installed only null is rejected.
bool Usable(CInstance* instance) {
  const VariableInstanceAccess& a = g_VariableInstanceAccess;
  if (instance == nullptr) return false;
  if (a.marked != nullptr && a.marked(instance)) return false;
  return a.deactivated == nullptr || !a.deactivated(instance);
}

int32_t ObjectIndexOf(CInstance* instance) {
  return g_VariableInstanceAccess.objectIndex != nullptr ? g_VariableInstanceAccess.objectIndex(instance) : -1;
}

bool Marked(CInstance* instance) {
  return g_VariableInstanceAccess.marked != nullptr && g_VariableInstanceAccess.marked(instance);
}

CInstance* FindInstance(int32_t id) {
  return g_VariableInstanceAccess.find != nullptr ? g_VariableInstanceAccess.find(id) : nullptr;
}

bool RoomInstances(InstanceSpan* span) {
  return g_VariableInstanceAccess.roomInstances != nullptr && g_VariableInstanceAccess.roomInstances(span);
}

bool ObjectInstances(int32_t object, InstanceSpan* span) {
  return g_VariableInstanceAccess.objectInstances != nullptr && g_VariableInstanceAccess.objectInstances(object, span);
}

CInstance* FirstUsable(const InstanceSpan& span) {
  for (int32_t i = 0; i < span.count; ++i)
    if (Usable(span.items[i])) return span.items[i];
  return nullptr;
}

// The first usable instance of a queue whose object index is exactly object.
CInstance* FirstQueuedOf(const PointerList& queue, int32_t object) {
  for (int32_t i = 0; i < queue.count; ++i) {
    auto* instance = static_cast<CInstance*>(queue.items[i]);
    if (Usable(instance) && ObjectIndexOf(instance) == object) return instance;
  }
  return nullptr;
}

// Creates the list on first use, so globals can be read or written before Variable_PrepareGlobals
// and after Variable_Free.
CVariableList* Globals() {
  if (g_GlobalVariables == nullptr) g_GlobalVariables = new CVariableList();
  return g_GlobalVariables;
}

// A count of 0 keeps the block and only records that no slot is valid; later growth reallocates
// that same block.
void SizeDeclared(int32_t count) {
  if (count > 0)
    g_GlobalDeclared = static_cast<uint8_t*>(
        MemoryManager_ReAlloc(g_GlobalDeclared, static_cast<uint32_t>(count), __FILE__, __LINE__));
  g_GlobalDeclaredCount = count;
}

// The table owns its names, so each is freed before its entry is reset.
void ClearTable() {
  for (BuiltInVariable& entry : g_BuiltInVariables) {
    MemoryManager_Free(entry.name);
    entry = BuiltInVariable{};
  }
  g_BuiltInVariableCount = 0;
}

}  // namespace

void Variable_InitBuiltIns() {
  ClearTable();
  Variable_RegisterInstanceVariables();
  Variable_RegisterGlobalVariables();
}

// The position in the table becomes the id, so the order of registration fixes the ids. The name
// is copied, and a null setter makes the entry read-only. A full table reports an error and drops
// the entry.
void Variable_AddBuiltIn(const char* name, BuiltInGetter getter, BuiltInSetter setter) {
  if (g_BuiltInVariableCount >= kBuiltInVariableLimit) {
    VCL_ErrorMessageBox("INTERNAL ERROR: Adding too many variables");
    return;
  }
  BuiltInVariable& entry = g_BuiltInVariables[g_BuiltInVariableCount];
  MemoryManager_Free(entry.name);
  entry.name = StringDuplicate(name);
  entry.getter = getter;
  entry.setter = setter;
  entry.settable = setter != nullptr ? 1 : 0;
  entry.floatField = -1;
  ++g_BuiltInVariableCount;
}

int32_t Variable_FindBuiltIn(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t id = 0; id < g_BuiltInVariableCount; ++id) {
    const char* entry = g_BuiltInVariables[id].name;
    if (entry != nullptr && std::strcmp(entry, name) == 0) return id;
  }
  return -1;
}

const char* Variable_GetBuiltInName(int32_t id) {
  if (id < 0 || id >= g_BuiltInVariableCount) return "<unknown built-in variable>";
  const char* name = g_BuiltInVariables[id].name;
  return name != nullptr ? name : "";
}

void Variable_Free() {
  delete g_GlobalVariables;
  g_GlobalVariables = nullptr;
  ClearTable();
  MemoryManager_Free(g_GlobalDeclared);
  g_GlobalDeclared = nullptr;
  g_GlobalDeclaredCount = 0;
}

bool Variable_GetBuiltIn(CInstance* self, int32_t id, int32_t index, ScriptValue* out) {
  // An id past the table (no caller makes one) or an entry without a getter reads as a failed real 0.
  if (id < 0 || id >= g_BuiltInVariableCount || g_BuiltInVariables[id].getter == nullptr) {
    ScriptValue_InitReal(out, 0);
    return false;
  }
  return g_BuiltInVariables[id].getter(self, index, out);
}

bool Variable_SetBuiltIn(CInstance* self, int32_t id, int32_t index, const ScriptValue* value) {
  if (id < 0 || id >= g_BuiltInVariableCount) return false;
  const BuiltInVariable& entry = g_BuiltInVariables[id];
  if (entry.settable == 0 || entry.setter == nullptr) return false;
  return entry.setter(self, index, value);
}

bool Variable_ReadWithoutList(ScriptValue* out) {
  g_ArrayError.flag = 0;
  g_InstanceNotFound = 0;
  ScriptValue_InitReal(out, 0);
  return false;
}

bool Variable_GetGlobal(int32_t id, int32_t index, ScriptValue* out) { return Globals()->Get(id, index, out); }

void Variable_SetGlobal(int32_t id, int32_t index, const ScriptValue* value) { Globals()->Set(id, index, value); }

// Reads from a single instance: -3 takes the first usable one in the room, a value from
// kUserVariableBase up names an instance, and a smaller one from 0 names an object. Other negative
// targets find none, which sets g_InstanceNotFound and leaves out unwritten.
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t index, ScriptValue* out) {
  g_InstanceNotFound = 0;
  CInstance* instance = nullptr;
  InstanceSpan span;
  if (target == -3) {
    if (RoomInstances(&span)) instance = FirstUsable(span);
  } else if (target >= kUserVariableBase) {
    CInstance* found = FindInstance(target);
    if (found != nullptr && !Marked(found)) instance = found;  // a deactivated instance reads as any other
  } else if (target >= 0) {
    if (ObjectInstances(target, &span)) instance = FirstUsable(span);
    // The queues are searched only when the object's own list gives no usable instance, object
    // changes before activation changes.
    if (instance == nullptr) instance = FirstQueuedOf(g_ObjectChangeList, target);
    if (instance == nullptr) instance = FirstQueuedOf(g_ActivationChangeList, target);
  }
  if (instance == nullptr) {
    g_InstanceNotFound = 1;
    return false;
  }
  return Variable_GetValue(instance, id, index, out);
}

// Unlike a read, a write to an object or to -3 reaches every usable candidate. The result is that
// of the last write: if only the second of three fails, the answer is still true. Other negative
// targets return false without raising an error.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t index, const ScriptValue* value) {
  if (target < 0 && target != -3) return false;
  bool written = false;
  bool result = false;
  if (target >= kUserVariableBase) {
    CInstance* instance = FindInstance(target);
    if (instance != nullptr && !Marked(instance)) return Variable_SetValue(instance, id, index, value);
  } else {
    // The candidates are taken before the first write; each is tested again when its turn comes.
    InstanceSnapshot candidates;
    InstanceSpan span;
    if (target == -3) {
      if (RoomInstances(&span)) candidates.Add(span.items, span.count);
    } else {
      if (ObjectInstances(target, &span)) candidates.Add(span.items, span.count);
      for (int32_t i = 0; i < g_ObjectChangeList.count; ++i) {
        auto* instance = static_cast<CInstance*>(g_ObjectChangeList.items[i]);
        if (instance != nullptr && ObjectIndexOf(instance) == target) candidates.Add(&instance, 1);
      }
    }
    for (CInstance* instance : candidates.Items()) {
      // A setter run for an earlier candidate may have marked or deactivated this one since the
      // list was copied.
      if (!Usable(instance)) continue;
      result = Variable_SetValue(instance, id, index, value);
      written = true;
    }
  }
  if (!written) {
    VM_Error("Unable to find any instance for object index '%d'", target);
    return false;
  }
  return result;
}


VariableNode* Variable_DeclareGlobal(int32_t id) {
  if (id < kUserVariableBase) return nullptr;
  int32_t slot = id - kUserVariableBase;
  if (slot >= g_GlobalDeclaredCount) {
    // Grows in whole steps until the slot fits: from 10000 slots, slot 12500 takes the count
    // through 11000 and 12000 to 13000.
    int32_t count = g_GlobalDeclaredCount;
    while (slot >= count) count += kGlobalDeclaredStep;
    SizeDeclared(count);
  }
  g_GlobalDeclared[slot] = 1;
  return Globals()->FindOrAdd(id);
}

// Starts over with an empty list and 10000 slots; SizeDeclared only resizes, so the flags of an
// earlier run must be cleared here.
void Variable_PrepareGlobals() {
  delete g_GlobalVariables;
  g_GlobalVariables = new CVariableList();
  SizeDeclared(kGlobalDeclaredStart);
  std::memset(g_GlobalDeclared, 0, kGlobalDeclaredStart);
}

// The layout is the list, the slot count, then a 32-bit 0 or 1 per slot; Variable_ReadGlobals
// depends on this order.
void Variable_SaveGlobals(IValueBuffer* buffer) {
  Globals()->Save(buffer);
  buffer->WriteS32(g_GlobalDeclaredCount);
  for (int32_t i = 0; i < g_GlobalDeclaredCount; ++i) buffer->WriteS32(g_GlobalDeclared[i] != 0 ? 1 : 0);
}

// Reads into a separate holder and replaces the live globals only once everything has been read,
// so a damaged buffer leaves them unchanged.
bool Variable_LoadGlobals(IValueBuffer* buffer) {
  SavedGlobalVariables saved;
  if (!Variable_ReadGlobals(buffer, &saved)) return false;
  Variable_AdoptGlobals(&saved);
  return true;
}

bool Variable_ReadGlobals(IValueBuffer* buffer, SavedGlobalVariables* saved) {
  saved->variables = new CVariableList();
  int32_t count = 0;
  // Each flag takes 4 bytes, so the count is checked against the bytes left before anything is
  // allocated: 400 bytes allow at most 100 flags. The negative test comes first because the cast
  // would turn such a count into a huge one.
  bool ok = saved->variables->Load(buffer) && buffer->ReadS32(&count) && count >= 0 &&
            static_cast<uint32_t>(count) <= buffer->Remaining() / 4;
  if (ok && count > 0) {
    saved->declared = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(count), true));
    saved->declaredCount = count;
    for (int32_t i = 0; ok && i < count; ++i) {
      int32_t flag = 0;
      ok = buffer->ReadS32(&flag);
      saved->declared[i] = flag != 0 ? 1 : 0;
    }
  }
  // A failure at any point also drops the partial list and flags, so the caller has nothing to
  // free.
  if (!ok) Variable_FreeSavedGlobals(saved);
  return ok;
}

// Takes over the saved list itself but copies the flags into the global array. An empty holder
// gives an empty list and no declared slots.
void Variable_AdoptGlobals(SavedGlobalVariables* saved) {
  delete g_GlobalVariables;
  g_GlobalVariables = saved->variables != nullptr ? saved->variables : new CVariableList();
  SizeDeclared(saved->declaredCount);
  if (saved->declaredCount > 0)
    std::memcpy(g_GlobalDeclared, saved->declared, static_cast<size_t>(saved->declaredCount));
  // The list now belongs to g_GlobalVariables; without this the call below would delete it.
  saved->variables = nullptr;
  Variable_FreeSavedGlobals(saved);
}

void Variable_FreeSavedGlobals(SavedGlobalVariables* saved) {
  delete saved->variables;
  saved->variables = nullptr;
  MemoryManager_Free(saved->declared);
  saved->declared = nullptr;
  saved->declaredCount = 0;
}
