// Objects: the resources instances are made from (flags, sprite, mask, depth, parent, physics settings and
// one event per event type and sub-type they handle), the object table filled from the OBJT chunk, the
// parent links, the per-event object lists the frame's passes walk and the collision pair list.
//
// Parent chains come from the game file and from scripts, so they may loop: every walk up a chain stops
// after as many steps as there are objects.
#pragma once

#include <cstdint>

class CEvent;
struct CInstance;

constexpr int32_t kObjectEventLists = 12;  // event types 0..11 have a list each
constexpr uint32_t kObjectSolid = 1;
constexpr uint32_t kObjectVisible = 2;
constexpr uint32_t kObjectPersistent = 4;

// Instances in the order they joined; a growable block of the tracked allocator, one of pages of its own
// once it holds 32768.
struct ObjectInstanceList {
  CInstance** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  void Append(CInstance* instance);
  // Removes the first entry holding instance (the later ones move down); false when it is not there.
  bool Remove(CInstance* instance);
  void Free();
};

// The events of one event type, indexed by sub-type; an entry may be null.
struct ObjectEventList {
  int32_t count = 0;
  CEvent** events = nullptr;
};

class CObject {
 public:
  explicit CObject(int32_t index);
  ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // The defaults; events, name and points are freed.
  void Reset();
  // Fills the object from its OBJT entry (checked by the first walk of the file).
  bool Load(const uint8_t* entry, const uint8_t* image);
  // Compiles every event (source games); false at the first failure.
  bool Compile();
  void Free();
  void SetName(const char* name);
  void TakeName(char* name);  // a tracked block, owned from now on

  // The object's own event at (type, sub-type) when it holds code.
  CEvent* GetEvent(int32_t type, int32_t subType) const;
  // GetEvent up the parent chain, then the collision rule (FindEventHandler).
  CEvent* FindEvent(int32_t type, int32_t subType) const;
  // True when the object or an ancestor holds code for exactly (type, sub-type).
  bool HasEvent(int32_t type, int32_t subType) const;
  // True when index is among the object's ancestors (the object itself not counted).
  bool HasAncestor(int32_t index) const;

  // Appends the instance to this object's own list and to the descendants list of this object and of
  // every ancestor, noting in the instance which lists it joined.
  void AddInstance(CInstance* instance);
  // Takes the instance out of this object's own list and out of every descendants list it joined.
  void RemoveInstance(CInstance* instance);

  uint32_t flags = kObjectVisible;
  int32_t spriteIndex = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t maskIndex = -1;
  char* name = nullptr;  // tracked block, or null
  int32_t index;

  // Physics settings, copied into an instance's body when the physics world makes one.
  uint8_t usesPhysics = 0;
  uint8_t sensor = 0;
  int32_t shape = 0;  // 0 circle, 1 box, 2 polygon
  int32_t collisionGroup = 0;
  float density = 0;
  float restitution = 0;
  float linearDamping = 0;
  float angularDamping = 0;
  float friction = 0.2f;
  uint8_t awake = 1;
  uint8_t kinematic = 0;
  int32_t pointCount = 0;
  float* points = nullptr;  // pointCount (x, y) pairs, tracked block

  // The parent object, kept equal to the object of parentIndex by Object_LinkParents (null when that
  // names no object).
  CObject* parent = nullptr;
  ObjectEventList events[kObjectEventLists];
  ObjectInstanceList instances;    // this object's instances, in creation order
  ObjectInstanceList descendants;  // the instances of this object and of its descendants
};

// Set from bit 31 of an object's sprite word (when bits 28-30 are clear); the debug overlay marks its
// version line with '*' while it is not 0.
extern uint32_t g_ObjectMarkerWord;
// The number of object indices: the OBJT count plus the objects added since.
extern int32_t g_ObjectCount;

// The OBJT loader: (chunk data, length, file image).
bool Object_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// Compiles the events of every object ("Preparing %d objects:"); false at the first failure.
bool Object_Prepare();
// Points every object at the object of its parent index (none when that names no object).
void Object_LinkParents();
void Object_FreeAll();
// Empties every object's instance lists (a saved game is being loaded); the instances are untouched.
void Object_ClearInstanceLists();
// Takes each of the instances out of every object list it joined, as LeaveObjectLists does one by one, but
// walking each list concerned once: instances leaving a long list one by one would each move its tail.
void Object_LeaveListsTogether(CInstance* const* instances, int32_t count);

CObject* Object_Get(int32_t index);
inline bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }
// The object's name, or "<undefined>".
const char* Object_GetName(int32_t index);
// The first object, in table order, whose name is exactly name; -1 when none.
int32_t Object_FindByName(const char* name);
// A new empty object named "__newobject<index>"; returns its index.
int32_t Object_Add();
// Removes the object from the table (its index is not reused; the record itself is freed with the other
// objects, as its events may be running); its instances keep their object index but no longer have an
// object. Returns true.
bool Object_Delete(int32_t index);
// Calls visit for every object in table order (bucket by bucket of 512, each in insertion order).
template <typename Visit>
void Object_Walk(Visit visit);

// The per-event object lists: for (type, sub-type) the indices of the objects that have or inherit a
// handler, in increasing order. Rebuilt when the game starts and whenever parents or events change.
void ObjectLists_Rebuild();
void ObjectLists_Free();
// The list of (type, sub-type); false (and an empty list) outside 0..11 and 0..255.
bool ObjectLists_Get(int32_t type, int32_t subType, const int32_t** objects, int32_t* count);

// The collision pairs: each pair of objects of which one has (or inherits) a collision event with the
// other, stored once.
struct CollisionPair {
  int32_t indexA;
  int32_t indexB;
  CObject* objectA;
  CObject* objectB;
};
extern CollisionPair* g_CollisionPairs;
extern int32_t g_CollisionPairCount;

// ---------------------------------------------------------------------------------------------------------

constexpr int32_t kObjectBuckets = 512;

template <typename Visit>
void Object_Walk(Visit visit) {
  // Indices are never reused and only ever grow, so each bucket's insertion order is index order.
  for (int32_t bucket = 0; bucket < kObjectBuckets; ++bucket)
    for (int32_t index = bucket; index < g_ObjectCount; index += kObjectBuckets) {
      CObject* object = Object_Get(index);
      if (object != nullptr) visit(object);
    }
}
