// The per-event object lists and the collision pair list, rebuilt from the objects' events and parents.
#include <algorithm>
#include <unordered_set>

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Main.h"
#include "Platform/MemoryManager.h"

CollisionPair* g_CollisionPairs = nullptr;
int32_t g_CollisionPairCount = 0;

namespace {

constexpr int32_t kSubTypes = 256;
constexpr int32_t kListStep = 5;
constexpr int32_t kPairStep = 5;

struct EventObjects {
  int32_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Append(int32_t index) {
    if (count == capacity) {
      capacity += kListStep;
      items = static_cast<int32_t*>(MEM_REALLOC(items, static_cast<uint32_t>(capacity) * 4));
    }
    items[count++] = index;
  }
};

EventObjects g_ObjectEventLists[kObjectEventLists][kSubTypes];
int32_t g_CollisionPairCapacity = 0;

// True when the object or an ancestor holds any event of the type (a quick way past objects that cannot
// have a handler of that type at all).
bool ChainHasType(const CObject* object, int32_t type) {
  int32_t steps = 0;
  for (; object != nullptr && steps <= g_ObjectCount; object = object->parent, ++steps)
    if (object->events[type].count > 0) return true;
  return false;
}

// The objects, in increasing order, with a handler for (type, sub-type) for sub-types 0..last.
void BuildEvent(int32_t type, int32_t last) {
  for (int32_t index = 0; index < g_ObjectCount; ++index) {
    CObject* object = Object_Get(index);
    if (object == nullptr || !ChainHasType(object, type)) continue;
    for (int32_t sub = 0; sub <= last; ++sub) {
      int32_t found;
      if (FindEventHandlerUncached(index, type, sub, &found) != nullptr) g_ObjectEventLists[type][sub].Append(index);
    }
  }
}

void AddPair(int32_t a, int32_t b) {
  if (g_CollisionPairCount == g_CollisionPairCapacity) {
    g_CollisionPairCapacity += kPairStep;
    g_CollisionPairs =
        static_cast<CollisionPair*>(MEM_REALLOC(g_CollisionPairs, static_cast<uint32_t>(g_CollisionPairCapacity) *
                                                                      static_cast<uint32_t>(sizeof(CollisionPair))));
  }
  g_CollisionPairs[g_CollisionPairCount++] = CollisionPair{a, b, Object_Get(a), Object_Get(b)};
}

// A pair is kept once: a later find of the same two objects (in either order) adds nothing. Objects are
// met in increasing order, so a pair found from its second object is never met again from its first.
void BuildCollisionPairs() {
  g_CollisionPairCount = 0;
  std::unordered_set<uint64_t> stored;
  for (int32_t i = 0; i < g_ObjectCount; ++i) {
    CObject* object = Object_Get(i);
    if (object == nullptr || !ChainHasType(object, kEventCollision)) continue;
    for (int32_t j = 0; j < g_ObjectCount; ++j) {
      int32_t found;
      if (FindEventHandlerUncached(i, kEventCollision, j, &found) == nullptr) continue;
      uint64_t key = static_cast<uint64_t>(std::min(i, j)) << 32 | static_cast<uint32_t>(std::max(i, j));
      if (stored.insert(key).second) AddPair(i, j);
    }
  }
}

}  // namespace

void ObjectLists_Rebuild() {
  Object_LinkParents();
  for (auto& type : g_ObjectEventLists)
    for (EventObjects& list : type) list.count = 0;
  BuildEvent(kEventCreate, 0);
  BuildEvent(kEventDestroy, 0);
  BuildEvent(kEventAlarm, 12);
  BuildEvent(kEventStep, 16);
  // Key, mouse and other events end at sub-type 128: key codes above it reach only "no key" and "any key".
  for (int32_t type : {kEventKeyboard, kEventMouse, kEventOtherType, kEventKeyPress, kEventKeyRelease})
    BuildEvent(type, 128);
  // Draw events end at sub-type 77 (post-draw); the room's draw passes skip the ones no object has.
  BuildEvent(kEventDraw, 77);
  BuildCollisionPairs();
}

void ObjectLists_Free() {
  for (auto& type : g_ObjectEventLists)
    for (EventObjects& list : type) {
      MemoryManager_Free(list.items);
      list = EventObjects{};
    }
  MemoryManager_Free(g_CollisionPairs);
  g_CollisionPairs = nullptr;
  g_CollisionPairCount = 0;
  g_CollisionPairCapacity = 0;
}

bool ObjectLists_Get(int32_t type, int32_t subType, const int32_t** objects, int32_t* count) {
  if (type < 0 || type >= kObjectEventLists || subType < 0 || subType >= kSubTypes) {
    *objects = nullptr;
    *count = 0;
    return false;
  }
  const EventObjects& list = g_ObjectEventLists[type][subType];
  *objects = list.items;
  *count = list.count;
  return true;
}
