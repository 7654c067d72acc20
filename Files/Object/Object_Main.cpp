// The object table, the OBJT loader, compiling object events, parent links and the instance lists of an
// object.
#include "Files/Object/Object_Main.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Base_Resources.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotPool.h"

// Keeps the objects in a table by index, fills it from the game file's object chunk and keeps
// track of which instances belong to which object. Loading makes one CObject for each non-zero
// table entry and turns the stored parent indexes into pointers once all of them exist;
// Object_Prepare then compiles their events. An instance stands in the instances list of its own
// object and in the descendants lists of that object and its ancestors, and it records in i_joined
// which objects those are. Adding or deleting an object ends in Object_LinkParents, which also
// drops the cached event handlers.
uint32_t g_ObjectMarkerWord = 0;
int32_t g_ObjectCount = 0;

namespace {

// Object index -> object; g_ObjectCount slots in use.
CObject** g_ObjectSlots = nullptr;
int32_t g_ObjectCapacity = 0;
// Objects deleted by object_delete: out of the table, but kept until the objects are freed, as the code of
// one of their events may be running (an event that deletes its own object) and pointers to them may be
// held by a pass or a queued change.
std::vector<CObject*>* g_DeletedObjects = nullptr;

// Doubles from 16 until count fits, so 40 slots give a capacity of 64. The new slots are not
// cleared: a caller must write them before raising g_ObjectCount over them.
void SizeSlots(int32_t count) {
  if (count <= g_ObjectCapacity) return;
  int32_t capacity = g_ObjectCapacity == 0 ? 16 : g_ObjectCapacity;
  while (capacity < count) capacity *= 2;
  g_ObjectSlots = static_cast<CObject**>(
      MEM_REALLOC(g_ObjectSlots, static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(CObject*))));
  g_ObjectCapacity = capacity;
}

// The object's instances no longer have an object (it is being freed).
void ForgetInstancesOf(CObject* object) {
  for (int32_t i = 0; i < object->instances.count; ++i) {
    CInstance* instance = object->instances.items[i];
    if (instance->i_object == object) instance->i_object = nullptr;
  }
  // A queued instance may still name the object in i_oldobject, which the loop above does not
  // clear.
  for (int32_t i = 0; i < g_ObjectChangeList.count; ++i) {
    auto* instance = static_cast<CInstance*>(g_ObjectChangeList.items[i]);
    if (instance->i_oldobject == object) instance->i_oldobject = nullptr;
    if (instance->i_object == object) instance->i_object = nullptr;
  }
}

bool Fail(int32_t index, const char* what) {
  Runner_BadFile("object %d: %s", index, what);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Instance lists

namespace {

// From this capacity a list lives in pages of its own, which grow by moving: an object of many instances
// copies none and touches only the pages its new instances fill.
constexpr int32_t kMappedListCapacity = static_cast<int32_t>(kSlotPoolZeroedFrom / sizeof(CInstance*));

size_t ListBytes(int32_t capacity) { return static_cast<size_t>(capacity) * sizeof(CInstance*); }

}  // namespace

// The capacity alone tells which kind of memory holds the list: heap below kMappedListCapacity,
// pages from there on. Free relies on this, so capacity must change together with the block.
void ObjectInstanceList::Append(CInstance* instance) {
  if (count == capacity) {
    int32_t grown = capacity == 0 ? 8 : capacity * 2;
    if (grown < kMappedListCapacity) {
      items = static_cast<CInstance**>(MEM_REALLOC(items, static_cast<uint32_t>(ListBytes(grown))));
    } else if (capacity < kMappedListCapacity) {
      // The list crosses from heap to pages here. A heap block cannot be remapped, so the used
      // entries are copied and the old block is freed.
      auto* mapped = static_cast<CInstance**>(SlotPool_MapZeroed(ListBytes(grown)));
      std::memcpy(mapped, items, ListBytes(count));
      MemoryManager_Free(items);
      items = mapped;
    } else {
      items = static_cast<CInstance**>(SlotPool_RemapZeroed(items, ListBytes(capacity), ListBytes(grown)));
    }
    capacity = grown;
  }
  items[count++] = instance;
}

// Closes the gap by moving the later entries down, which keeps the order: removing entry 1 of 5
// moves 3 entries. Returns false when the instance is not in the list.
bool ObjectInstanceList::Remove(CInstance* instance) {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] != instance) continue;
    std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(CInstance*));
    --count;
    return true;
  }
  return false;
}

void ObjectInstanceList::Free() {
  if (capacity >= kMappedListCapacity)
    SlotPool_UnmapZeroed(items, ListBytes(capacity));
  else
    MemoryManager_Free(items);
  items = nullptr;
  count = 0;
  capacity = 0;
}

// ---------------------------------------------------------------------------------------------------------
// CObject

CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

CObject::~CObject() { Free(); }

// Leaves null pointers and zero counts behind, so it may run more than once, as it does when Reset
// is followed by the destructor. The instance lists lose only their storage; the instances
// themselves are neither deleted nor told.
void CObject::Free() {
  for (ObjectEventList& list : events) {
    for (int32_t i = 0; i < list.count; ++i) delete list.events[i];
    MemoryManager_Free(list.events);
    list = ObjectEventList{};
  }
  MemoryManager_Free(name);
  name = nullptr;
  MemoryManager_Free(points);
  points = nullptr;
  pointCount = 0;
  instances.Free();
  descendants.Free();
}

// The index stays. The physics values set here are what an object keeps when its file version is
// too old to store them: all of them below version 6; friction, awake and kinematic below version
// 9.
void CObject::Reset() {
  Free();
  flags = kObjectVisible;
  spriteIndex = -1;
  depth = 0;
  parentIndex = -1;
  maskIndex = -1;
  usesPhysics = 0;
  sensor = 0;
  shape = 0;
  collisionGroup = 0;
  density = restitution = linearDamping = angularDamping = 0;
  friction = 0.2f;
  awake = 1;
  kinematic = 0;
  parent = nullptr;
}

// Null and empty text are both stored as a null name. The old name is freed before the text is
// read, so text must not point into it.
void CObject::SetName(const char* text) {
  MemoryManager_Free(name);
  name = text != nullptr && text[0] != '\0' ? StringDuplicate(text) : nullptr;
}

// Takes ownership without copying: text must come from the memory manager, which frees it later.
void CObject::TakeName(char* text) {
  MemoryManager_Free(name);
  name = text;
}

// Positions are offsets from image. The word and real helpers check nothing, so a Has or U32 call
// must cover a range before they read it. On failure the object stays partly filled, in a state
// that Free can still release.
bool CObject::Load(const uint8_t* entry, const uint8_t* image) {
  Reset();
  GameFileReader file;
  uint64_t e = static_cast<uint64_t>(entry - image);
  if (!file.Has(e, 0x20)) return Fail(index, "its entry lies outside the file");
  auto word = [&](uint64_t at) { return GameFile_Get32(image + at); };
  auto real = [&](uint64_t at) { return GameFile_GetFloat(image + at); };
  auto setFlag = [&](uint32_t bit, uint32_t value) { flags = value != 0 ? flags | bit : flags & ~bit; };

  uint32_t sprite = word(e + 0x04);
  // For example, 0x80000005 has bits 28 to 30 clear, so its top bit is gathered into
  // g_ObjectMarkerWord and the sprite index becomes 5. 0xFFFFFFFF has them set, stays whole and
  // becomes -1.
  if ((sprite & 0x70000000u) == 0) {
    g_ObjectMarkerWord |= sprite & 0x80000000u;
    sprite &= 0x7FFFFFFFu;
  }
  spriteIndex = static_cast<int32_t>(sprite);
  // Reset left this flag on, so a zero word has to clear it, which setFlag does.
  setFlag(kObjectVisible, word(e + 0x08));
  setFlag(kObjectSolid, word(e + 0x0C));
  depth = static_cast<int32_t>(word(e + 0x10));
  setFlag(kObjectPersistent, word(e + 0x14));
  parentIndex = static_cast<int32_t>(word(e + 0x18));
  maskIndex = static_cast<int32_t>(word(e + 0x1C));

  uint64_t at = e + 0x20;
  uint8_t version = g_GameHeader.version;
  if (version >= 6) {
    // Version 9 stores three more words, at 0x44 to 0x4C, which push the shape points from 0x44 to
    // 0x50.
    uint64_t pointsAt = version >= 9 ? 0x50 : 0x44;
    if (!file.Has(e, pointsAt)) return Fail(index, "its physics settings lie outside the file");
    usesPhysics = word(e + 0x20) != 0 ? 1 : 0;
    sensor = word(e + 0x24) != 0 ? 1 : 0;
    shape = static_cast<int32_t>(word(e + 0x28));
    density = real(e + 0x2C);
    restitution = real(e + 0x30);
    collisionGroup = static_cast<int32_t>(word(e + 0x34));
    linearDamping = real(e + 0x38);
    angularDamping = real(e + 0x3C);
    uint32_t n = word(e + 0x40);
    if (version >= 9) {
      friction = real(e + 0x44);
      awake = word(e + 0x48) != 0 ? 1 : 0;
      kinematic = word(e + 0x4C) != 0 ? 1 : 0;
    }
    // A point is two 4-byte floats, so 3 points take 24 bytes. The product is made in 64 bits so
    // that a huge n cannot wrap round and pass the check.
    if (!file.Has(e + pointsAt, 8ull * n)) return Fail(index, "its shape points lie outside the file");
    if (n > 0) {
      points = static_cast<float*>(MEM_ALLOC(n * 8, false));
      for (uint32_t i = 0; i < 2 * n; ++i) points[i] = real(e + pointsAt + 4ull * i);
    }
    pointCount = static_cast<int32_t>(n);
    // The event section follows the last point: at 0x68 from the entry for version 9 with 3
    // points. Before version 6 it starts at 0x20.
    at = e + pointsAt + 8ull * n;
  }

  uint32_t types = 0;
  if (!file.U32(at, &types) || !file.Has(at + 4, 4ull * types))
    return Fail(index, "its event section lies outside the file");
  // More event types than there are lists would write past them; the first walk refuses such a file.
  if (types > static_cast<uint32_t>(kObjectEventLists)) types = kObjectEventLists;
  for (uint32_t t = 0; t < types; ++t) {
    uint64_t list = word(at + 4 + 4ull * t);
    uint32_t count = 0;
    if (!file.U32(list, &count) || !file.Has(list + 4, 4ull * count))
      return Fail(index, "an event list lies outside the file");
    ObjectEventList& target = events[t];
    for (uint32_t k = 0; k < count; ++k) {
      uint64_t event = word(list + 4 + 4ull * k);
      uint32_t subType = 0;
      if (!file.U32(event, &subType) || !file.Has(event + 4, 4))
        return Fail(index, "an event entry lies outside the file");
      // The limit also keeps the list's byte size within 32 bits: with 8-byte pointers the largest
      // sub-type needs 0x08000000 bytes.
      if (subType > 0x00FFFFFFu) return Fail(index, "an event sub-type is out of range");
      int32_t sub = static_cast<int32_t>(subType);
      // The list is indexed by sub-type, with null for the gaps: a first sub-type of 3 gives a
      // count of 4, with 0 to 2 null. The count is raised after the new slots are nulled, as Free
      // deletes whatever the count covers.
      if (sub >= target.count) {
        target.events = static_cast<CEvent**>(
            MEM_REALLOC(target.events, static_cast<uint32_t>(sub + 1) * static_cast<uint32_t>(sizeof(CEvent*))));
        for (int32_t i = target.count; i <= sub; ++i) target.events[i] = nullptr;
        target.count = sub + 1;
      }
      // The event is stored before it loads, so that Free deletes it if loading fails.
      if (target.events[sub] == nullptr) target.events[sub] = new CEvent();
      if (!target.events[sub]->Load(image + event + 4, image)) return false;
    }
  }
  return true;
}

bool CObject::Compile() {
  for (int32_t type = 0; type < kObjectEventLists; ++type) {
    const ObjectEventList& list = events[type];
    for (int32_t sub = 0; sub < list.count; ++sub) {
      // Together with g_EventObject, set by Object_Prepare, these name the event being compiled.
      g_EventType = type;
      g_EventNumber = sub;
      if (list.events[sub] != nullptr && !list.events[sub]->Compile()) return false;
    }
  }
  return true;
}

// Looks at this object's own events only, and an event without code counts as none.
CEvent* CObject::GetEvent(int32_t type, int32_t subType) const {
  if (type < 0 || type >= kObjectEventLists) return nullptr;
  const ObjectEventList& list = events[type];
  if (subType < 0 || subType >= list.count) return nullptr;
  CEvent* event = list.events[subType];
  return event != nullptr && event->code != nullptr ? event : nullptr;
}

CEvent* CObject::FindEvent(int32_t type, int32_t subType) const {
  int32_t found;
  return FindEventHandler(index, type, subType, &found);
}

bool CObject::HasEvent(int32_t type, int32_t subType) const {
  int32_t steps = 0;
  // A parent chain may loop. One without a loop ends before the step limit does, so the limit
  // stops only the looping ones.
  for (const CObject* object = this; object != nullptr && steps <= g_ObjectCount; object = object->parent, ++steps)
    if (object->GetEvent(type, subType) != nullptr) return true;
  return false;
}

// The walk starts at the parent, so an object is not its own ancestor unless its parent chain
// loops back to it.
bool CObject::HasAncestor(int32_t ancestor) const {
  int32_t steps = 0;
  for (const CObject* object = parent; object != nullptr && steps <= g_ObjectCount; object = object->parent, ++steps)
    if (object->index == ancestor) return true;
  return false;
}

// The instance must have left its earlier lists, as resetting i_joinedcount forgets them. With
// object 7 under 3 under 1, it enters the instances list of 7 and the descendants lists of 7, 3
// and 1, and i_joined holds 7, 3, 1.
void CObject::AddInstance(CInstance* instance) {
  instances.Append(instance);
  instance->i_joinedcount = 0;
  int32_t steps = 0;
  for (CObject* object = this; object != nullptr && steps <= g_ObjectCount; object = object->parent, ++steps) {
    // A parent chain that loops comes back to an object whose list the instance has joined: stop there.
    bool joined = false;
    for (int32_t k = 0; k < instance->i_joinedcount && !joined; ++k) joined = instance->i_joined[k] == object->index;
    if (joined) break;
    object->descendants.Append(instance);
    if (instance->i_joinedcount == instance->i_joinedcapacity) {
      instance->i_joinedcapacity *= 2;
      auto size = static_cast<uint32_t>(instance->i_joinedcapacity) * 4;
      // The inline array is part of the instance and cannot be reallocated, so the first growth
      // copies it to the heap.
      if (instance->i_joined == instance->i_joinedinline) {
        auto* grown = static_cast<int32_t*>(MEM_ALLOC(size, false));
        std::memcpy(grown, instance->i_joinedinline, sizeof instance->i_joinedinline);
        instance->i_joined = grown;
      } else {
        instance->i_joined = static_cast<int32_t*>(MEM_REALLOC(instance->i_joined, size));
      }
    }
    instance->i_joined[instance->i_joinedcount++] = object->index;
  }
}

// Follows the recorded indexes rather than the parent links, which may have changed since the
// instance joined. An index whose object is gone is skipped.
void CObject::RemoveInstance(CInstance* instance) {
  instances.Remove(instance);
  for (int32_t k = 0; k < instance->i_joinedcount; ++k) {
    CObject* object = Object_Get(instance->i_joined[k]);
    if (object != nullptr) object->descendants.Remove(instance);
  }
  instance->i_joinedcount = 0;
}

// ---------------------------------------------------------------------------------------------------------
// The table

CObject* Object_Get(int32_t index) {
  if (index < 0 || index >= g_ObjectCount) return nullptr;
  return g_ObjectSlots[index];
}

const char* Object_GetName(int32_t index) {
  CObject* object = Object_Get(index);
  if (object == nullptr) return kUndefinedName;
  return object->name != nullptr ? object->name : "";
}

// Tries the indexes bucket by bucket, which decides between equal names: with 4 buckets the order
// would be 0, 4, 8, then 1, 5, 9, so a name shared by 1 and 4 would give 4. Case matters.
int32_t Object_FindByName(const char* name) {
  if (name == nullptr) return -1;
  int32_t found = -1;
  for (int32_t bucket = 0; bucket < kObjectBuckets && found < 0; ++bucket)
    for (int32_t index = bucket; index < g_ObjectCount && found < 0; index += kObjectBuckets) {
      CObject* object = g_ObjectSlots[index];
      if (object != nullptr && object->name != nullptr && std::strcmp(object->name, name) == 0) found = index;
    }
  return found;
}

bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image) {
  // Has to come before the assetFind assignment, which it would otherwise undo.
  Object_FreeAll();
  g_CodeLookups.assetFind[kAssetObject] = Object_FindByName;  // object names in code given as source text
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(chunk - image);
  uint32_t count = 0;
  if (!file.Table(at, at + length, &count)) {
    Runner_BadFile("the object table does not fit its chunk of %u bytes", length);
    return false;
  }
  SizeSlots(static_cast<int32_t>(count));
  // Every slot must be null before the count covers it: a load that fails midway leaves the rest
  // for Object_FreeAll to walk.
  for (uint32_t i = 0; i < count; ++i) g_ObjectSlots[i] = nullptr;
  g_ObjectCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    // A zero entry leaves its slot empty but still uses up the index, so later objects keep their
    // numbers.
    if (entry == 0) continue;
    auto* object = new CObject(static_cast<int32_t>(i));
    g_ObjectSlots[i] = object;
    if (!object->Load(image + entry, image)) return false;
    // The name comes after Load, which has checked the entry's range and whose Reset would free a
    // name set earlier.
    object->SetName(file.StringOrEmpty(GameFile_Get32(image + entry)));
  }
  Object_LinkParents();
  return true;
}

bool Object_Prepare() {
  g_Console->Output("Preparing %d objects:\n", g_ObjectCount);
  bool ok = true;
  Object_Walk([&ok](CObject* object) {
    if (!ok) return;
    g_Console->Output("\tObjects %d: %s\n", object->index, object->name != nullptr ? object->name : "");
    g_EventObject = object->index;
    ok = object->Compile();
  });
  if (!ok) return false;
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  for (int32_t i = 0; i < g_ObjectCount; ++i) {
    CObject* object = g_ObjectSlots[i];
    if (object == nullptr) continue;
    int32_t p = object->parentIndex;
    // parentIndex is kept even when it names no object, so a later link can still find one there.
    object->parent = p >= 0 && p < 100000 ? Object_Get(p) : nullptr;
  }
  Event_ForgetHandlers();
}

void Object_FreeAll() {
  g_CodeLookups.assetFind[kAssetObject] = nullptr;
  for (int32_t i = 0; i < g_ObjectCount; ++i) {
    CObject* object = g_ObjectSlots[i];
    if (object == nullptr) continue;
    // Instances may outlive their object, so their pointers to it are cleared while its list still
    // exists.
    ForgetInstancesOf(object);
    delete object;
  }
  if (g_DeletedObjects != nullptr) {
    for (CObject* object : *g_DeletedObjects) delete object;
    delete g_DeletedObjects;
    g_DeletedObjects = nullptr;
  }
  g_ObjectCount = 0;
  MemoryManager_Free(g_ObjectSlots);
  g_ObjectSlots = nullptr;
  g_ObjectCapacity = 0;
  ObjectLists_Free();
  Event_ForgetHandlers();
}

// Empties the lists but keeps their storage, and leaves i_object alone. Walking descendants
// reaches each joined instance, as joining puts it in that list of its own object too.
void Object_ClearInstanceLists() {
  for (int32_t i = 0; i < g_ObjectCount; ++i) {
    CObject* object = g_ObjectSlots[i];
    if (object == nullptr) continue;
    for (int32_t k = 0; k < object->descendants.count; ++k) object->descendants.items[k]->i_joinedcount = 0;
    object->instances.count = 0;
    object->descendants.count = 0;
  }
}

namespace {

// Below this many the instances leave one by one.
constexpr int32_t kLeaveTogetherFrom = 16;

// Drops the entries of instances marked as leaving, keeping the order of the others.
void DropLeaving(ObjectInstanceList* list) {
  // Compacts in place: kept never passes i, so no unread entry is overwritten. A, B, C, D with B
  // and C marked becomes A, D.
  int32_t kept = 0;
  for (int32_t i = 0; i < list->count; ++i)
    if (list->items[i]->i_leaving == 0) list->items[kept++] = list->items[i];
  list->count = kept;
}

}  // namespace

// Leaving one by one searches the lists again for each instance; here each list concerned is
// passed over once, however many instances leave it.
void Object_LeaveListsTogether(CInstance* const* instances, int32_t count) {
  if (count < kLeaveTogetherFrom) {
    for (int32_t i = 0; i < count; ++i) instances[i]->LeaveObjectLists();
    return;
  }
  // An instance is in its own object's list and in the descendants lists of the objects it joined, once
  // each (joining always leaves first), so dropping every marked entry of those lists is its leaving.
  static std::vector<uint8_t> touched;
  static std::vector<int32_t> objects;
  touched.assign(static_cast<size_t>(g_ObjectCount), 0);
  objects.clear();
  for (int32_t i = 0; i < count; ++i) {
    CInstance* instance = instances[i];
    instance->i_leaving = 1;
    for (int32_t k = 0; k < instance->i_joinedcount; ++k) {
      int32_t index = instance->i_joined[k];
      // An instance's own object is the first it joined, so these indexes also cover the instances
      // lists.
      if (index < 0 || index >= g_ObjectCount || touched[static_cast<size_t>(index)] != 0) continue;
      touched[static_cast<size_t>(index)] = 1;
      objects.push_back(index);
    }
  }
  for (int32_t index : objects) {
    CObject* object = Object_Get(index);
    if (object == nullptr) continue;
    DropLeaving(&object->instances);
    DropLeaving(&object->descendants);
  }
  // The marks go only after all lists are filtered. With i_joinedcount at zero, a later
  // RemoveInstance finds no descendants list to leave.
  for (int32_t i = 0; i < count; ++i) {
    instances[i]->i_leaving = 0;
    instances[i]->i_joinedcount = 0;
  }
}

// The new index is always the end of the table; slots emptied by Object_Delete are not used again.
int32_t Object_Add() {
  int32_t index = g_ObjectCount;
  SizeSlots(index + 1);
  auto* object = new CObject(index);
  char name[32];
  std::snprintf(name, sizeof name, "__newobject%d", index);
  object->SetName(name);
  g_ObjectSlots[index] = object;
  g_ObjectCount = index + 1;
  Object_LinkParents();  // an object whose parent index named nothing so far may name this one
  return index;
}

bool Object_Delete(int32_t index) {
  CObject* object = Object_Get(index);
  if (object == nullptr) return true;
  ForgetInstancesOf(object);
  // The pairs stay in place with null pointers, so the count and the positions of the others hold
  // until the lists are rebuilt.
  for (int32_t i = 0; i < g_CollisionPairCount; ++i) {
    CollisionPair& pair = g_CollisionPairs[i];
    if (pair.objectA == object) pair.objectA = nullptr;
    if (pair.objectB == object) pair.objectB = nullptr;
  }
  // With the slot empty, the relinking below leaves the object's children without a parent, and
  // instances that still record this index skip it when they leave.
  g_ObjectSlots[index] = nullptr;
  object->instances.Free();
  object->descendants.Free();
  if (g_DeletedObjects == nullptr) g_DeletedObjects = new std::vector<CObject*>();
  g_DeletedObjects->push_back(object);
  Object_LinkParents();
  return true;
}
