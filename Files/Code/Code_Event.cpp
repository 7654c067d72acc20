// Events: loading and compiling their code, the cached handler lookup along parent chains, performing an
// event with its nesting limit, the pending-room rule and timeline moments.
#include "Files/Code/Code_Event.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/MemoryManager.h"

uint8_t g_ArgumentRelative = 0;
int32_t g_EventNesting = 0;
uint64_t g_EventHandlerForgets = 0;

namespace {

// The action record of an event: the code index at 0x20 (bytecode), the source text's offset at 0x3C.
constexpr uint32_t kActionCodeIndex = 0x20;
constexpr uint32_t kActionSourceText = 0x3C;
constexpr uint32_t kActionRecordBytes = 0x40;

// ---------------------------------------------------------------------------------------------------------
// The handler cache: open addressing over (object, type, sub-type) keys. An entry counts only while its
// generation is the current one, so dropping the cache is one increment.

struct HandlerSlot {
  uint64_t key;
  CEvent* event;
  int32_t found;
  uint32_t generation;
};

HandlerSlot* g_Slots = nullptr;
uint32_t g_SlotMask = 0;
uint32_t g_SlotsUsed = 0;
uint32_t g_Generation = 1;

constexpr uint32_t kCacheFirstSize = 1024;
constexpr int32_t kCacheSubTypeLimit = 1 << 24;

inline uint32_t SlotOf(uint64_t key) {
  key ^= key >> 29;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 32;
  return static_cast<uint32_t>(key) & g_SlotMask;
}

void GrowCache() {
  uint32_t oldSize = g_Slots != nullptr ? g_SlotMask + 1 : 0;
  HandlerSlot* old = g_Slots;
  uint32_t size = oldSize == 0 ? kCacheFirstSize : oldSize * 2;
  g_Slots = static_cast<HandlerSlot*>(MEM_ALLOC(size * static_cast<uint32_t>(sizeof(HandlerSlot)), true));
  g_SlotMask = size - 1;
  g_SlotsUsed = 0;
  for (uint32_t i = 0; i < oldSize; ++i) {
    if (old[i].generation != g_Generation) continue;
    uint32_t slot = SlotOf(old[i].key);
    while (g_Slots[slot].generation == g_Generation) slot = (slot + 1) & g_SlotMask;
    g_Slots[slot] = old[i];
    ++g_SlotsUsed;
  }
  MemoryManager_Free(old);
}

// Step 1 of the lookup: the object's own event, then its parent's and so on.
CEvent* SearchChain(int32_t objectIndex, int32_t type, int32_t subType, int32_t* found) {
  CObject* object = Object_Get(objectIndex);
  for (int32_t steps = 0; object != nullptr && steps <= g_ObjectCount; object = object->parent, ++steps) {
    CEvent* event = object->GetEvent(type, subType);
    if (event != nullptr) {
      *found = object->index;
      return event;
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// CEvent

CEvent::~CEvent() { delete code; }

bool CEvent::Load(const uint8_t* actionList, const uint8_t* image) {
  delete code;
  code = nullptr;
  source = "";
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(actionList - image);
  uint32_t count = 0, record = 0;
  if (!file.U32(at, &count)) return false;
  if (count == 0) return true;  // no action: the event holds no code
  if (!file.U32(at + 4, &record) || !file.Has(record, kActionRecordBytes)) {
    Runner_BadFile("an event's action record lies outside the file");
    return false;
  }
  if (g_BytecodeMode) {
    code = CCode::CCodeFromIndex(static_cast<int32_t>(GameFile_Get32(image + record + kActionCodeIndex)), false);
    return true;
  }
  const char* text = file.StringOrEmpty(GameFile_Get32(image + record + kActionSourceText));
  if (text == nullptr) {
    Runner_BadFile("an event's source text lies outside the file");
    return false;
  }
  source = text;
  code = new CCode(text, false);
  return true;
}

bool CEvent::Compile() {
  if (g_BytecodeMode || code == nullptr) return true;
  char name[1024];
  std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(g_EventObject),
                Event_GetName(g_EventType, g_EventNumber), g_EventAction);
  if (code->Compile(name)) return true;
  if (Run_TerminationRequested()) return false;  // the compile gave up: nothing to report
  // Not cut to a buffer: the error already quotes a long line as a window, so where and why stay whole.
  std::string message = std::string("COMPILATION ERROR in code action\n") + (g_ErrorText != nullptr ? g_ErrorText : "");
  Error_Runtime(message.c_str(), true);
  return false;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
  uint8_t relative = g_ArgumentRelative;
  g_ArgumentRelative = 0;
  bool ok = Code_ExecuteOrReport(self, other, code, nullptr);
  g_ArgumentRelative = relative;
  return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Lookup

CEvent* FindEventHandlerUncached(int32_t objectIndex, int32_t type, int32_t subType, int32_t* found) {
  *found = objectIndex;
  CEvent* event = SearchChain(objectIndex, type, subType, found);
  if (event != nullptr || type != kEventCollision) return event;
  // A collision with another object: the handlers for each of the other object's ancestors, nearest first.
  CObject* otherObject = Object_Get(subType);
  if (otherObject == nullptr) return nullptr;
  int32_t steps = 0;
  for (CObject* ancestor = otherObject->parent; ancestor != nullptr && steps <= g_ObjectCount;
       ancestor = ancestor->parent, ++steps) {
    *found = objectIndex;
    event = SearchChain(objectIndex, kEventCollision, ancestor->index, found);
    if (event != nullptr) return event;
  }
  *found = objectIndex;
  return nullptr;
}

CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t subType, int32_t* found) {
  if (objectIndex < 0 || type < 0 || type >= kObjectEventLists || subType < 0 || subType >= kCacheSubTypeLimit)
    return FindEventHandlerUncached(objectIndex, type, subType, found);
  uint64_t key =
      static_cast<uint64_t>(objectIndex) << 32 | static_cast<uint64_t>(type) << 24 | static_cast<uint64_t>(subType);
  if (g_Slots != nullptr) {
    for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & g_SlotMask) {
      const HandlerSlot& entry = g_Slots[slot];
      if (entry.generation != g_Generation) break;
      if (entry.key == key) {
        *found = entry.found;
        return entry.event;
      }
    }
  }
  CEvent* event = FindEventHandlerUncached(objectIndex, type, subType, found);
  if (g_Slots == nullptr || (g_SlotsUsed + 1) * 2 > g_SlotMask + 1) GrowCache();
  uint32_t slot = SlotOf(key);
  while (g_Slots[slot].generation == g_Generation) slot = (slot + 1) & g_SlotMask;
  g_Slots[slot] = HandlerSlot{key, event, *found, g_Generation};
  ++g_SlotsUsed;
  return event;
}

void Event_ForgetHandlers() {
  ++g_EventHandlerForgets;
  g_SlotsUsed = 0;
  if (++g_Generation == 0) {  // after four billion changes: the stale entries must really go
    MemoryManager_Free(g_Slots);
    g_Slots = nullptr;
    g_SlotMask = 0;
    g_Generation = 1;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Performing

CEvent* Event_LookUpRemembered(EventHandlerMemo* memo, int32_t objectIndex) {
  memo->event = FindEventHandler(objectIndex, memo->type, memo->subType, &memo->found);
  memo->objectIndex = objectIndex;
  memo->forgets = g_EventHandlerForgets;
  return memo->event;
}

namespace {

// The handler found for (type, sub-type), run with the current-event variables naming found, the type
// and the sub-type, within the nesting limit.
bool RunHandler(CInstance* self, CInstance* other, CEvent* handler, int32_t found, int32_t type, int32_t subType) {
  if (++g_EventNesting > kEventNestingLimit) {
    Error_Runtime("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --g_EventNesting;
    return false;
  }
  int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
  g_EventObject = found;
  g_EventType = type;
  g_EventNumber = subType;
  bool ok = handler->Execute(self, other);
  --g_EventNesting;
  g_EventObject = savedObject;
  g_EventType = savedType;
  g_EventNumber = savedNumber;
  return ok;
}

}  // namespace

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType) {
  int32_t found;
  CEvent* handler = FindEventHandler(objectIndex, type, subType, &found);
  if (handler == nullptr) return false;
  return RunHandler(self, other, handler, found, type, subType);
}

namespace {

// While a room change is pending only the create events of persistent instances run.
inline bool MayPerform(const CInstance* self, int32_t type) {
  return g_NewRoom == kNewRoomNone || (type == kEventCreate && self != nullptr && self->i_persistent != 0);
}

}  // namespace

bool PerformEventForObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType) {
  if (!MayPerform(self, type)) return false;
  return PerformEvent(self, other, objectIndex, type, subType);
}

bool PerformEventForInstance(CInstance* instance, CInstance* other, int32_t type, int32_t subType) {
  if (instance == nullptr || !MayPerform(instance, type)) return false;
  return PerformEvent(instance, other, instance->i_objindex, type, subType);
}

bool PerformEventForInstance(CInstance* instance, CInstance* other, EventHandlerMemo* memo) {
  if (instance == nullptr || !MayPerform(instance, memo->type)) return false;
  CEvent* handler = Event_RememberedHandler(memo, instance->i_objindex);
  if (handler == nullptr) return false;
  return RunHandler(instance, other, handler, memo->found, memo->type, memo->subType);
}

void PerformEventForAll(int32_t type, int32_t subType) {
  if (g_NewRoom != kNewRoomNone || g_RunRoom == nullptr) return;
  // Instances of one object mostly come one after another: the handler found for one serves the next.
  EventHandlerMemo memo{type, subType};
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    if (Instance_IsLive(instance)) PerformEventForInstance(instance, instance, &memo);
    instance = next;
  }
}

void PerformTimelineEvent(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex) {
  if (g_NewRoom != kNewRoomNone) return;
  int32_t time = 0;
  uintptr_t entry = 0;
  if (!TimeLine_GetMoment(timelineIndex, momentIndex, &time, &entry)) return;
  PerformTimelineMoment(self, other, timelineIndex, time, entry);
}

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t time, uintptr_t entry) {
  if (entry == 0) return;
  int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
  g_EventObject = timelineIndex;
  g_EventType = kEventTimeline;
  g_EventNumber = time;
  if ((entry & 1) != 0) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    Script_Execute(static_cast<int32_t>(entry >> 1), self, other, 0, &result, nullptr);
    ScriptValue_Free(&result);
  } else {
    reinterpret_cast<CEvent*>(entry)->Execute(self, other);
  }
  g_EventObject = savedObject;
  g_EventType = savedType;
  g_EventNumber = savedNumber;
}
