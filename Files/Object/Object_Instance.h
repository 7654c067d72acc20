// Instances: the live copies of objects in a room. The instance record and its operations (construction
// from an object, object and sprite changes, copies, clean-up, the motion and image setters the built-in
// variables use), the depth-ordered instance list of a room, the table that finds an instance by id, the
// event pass counter, and what the variable module and the asynchronous pass reach instances through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/List.h"
#include "Platform/SlotPool.h"

class CObject;
class IBuffer;
class CVariableList;
class CCode;
class CPhysicsObject;
class CRoom;
class CSkeletonInstance;
class CSprite;
struct InstanceList;
struct SpriteEllipse;

// The event pass counter: each pass takes its value and advances it; an instance remembers the value
// current when it was made, so a pass passes over the instances made during it.
extern uint64_t g_PassId;
inline uint64_t Run_TakePassId() { return g_PassId++; }
// The last instance id given; a new instance takes the next one.
extern int32_t g_NextInstanceId;
// Set wherever an instance may become marked (destroyed, copied or loaded marked, activated while
// marked); the frame's end walks the running room for marked instances only when it is set.
extern uint8_t g_InstancesMarked;

constexpr int32_t kAlarmCount = 12;

struct CInstance {
  // A new instance of objectIndex at (x, y); with join it enters the object's instance lists.
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool join);
  ~CInstance();
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;
  // Instances come from a slot pool (Platform/SlotPool.h) whose blocks past the first are 2 MB huge pages:
  // a room of many instances then costs a page fault per block rather than one per 4 KB page.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // Takes objectIndex (-1 is stored as 0) and the object's mask, depth, flags and sprite; with join the
  // instance enters the object's lists after leaving any it was in.
  void SetObjectIndex(int32_t objectIndex, bool join);
  // instance_change: takes the new object's properties now; the lists change after the pass.
  void ChangeObject(int32_t objectIndex);
  // The queued part of an object change: old object's lists left, new object's joined, re-sorted.
  void ApplyObjectChange();
  void SetSpriteIndex(int32_t index);
  void SetMaskIndex(int32_t index);
  // For a skeletal sprite, the frames of one loop of the skeleton state's animation.
  int32_t GetImageNumber() const;
  // The skeleton state, made when the sprite is skeletal and there is none yet; null otherwise.
  CSkeletonInstance* GetSkeleton();
  // Copies the fields of source (not its id's table entry, creation pass, links or queues); with join the
  // copy enters the object's lists.
  void CopyFrom(const CInstance* source, bool join);
  // Leaves the object's lists and frees what the instance owns.
  void Cleanup();
  // The physics body from the object's physics settings, when the object uses physics, the sprite exists
  // and the room has a world; Recreate frees the body first. Free releases it in its world.
  void CreatePhysicsBody(CRoom* room);
  void RecreatePhysicsBody(CRoom* room);
  void FreePhysicsBody();
  // Queues a re-sort by depth after the current pass (once).
  void QueueDepthChange();
  // Deactivation (true) or activation: the flag changes now, the lists after the current pass, when the
  // instance (listed once) is taken from g_ActivationChangeList.
  void SetDeactivated(bool deactivated);
  // The save form (saved games). Load fills a newly made instance; with join an active instance enters its
  // object's lists. False when the data ends or is damaged: the caller then deletes the instance.
  void Save(IBuffer* buffer);
  bool Load(IBuffer* buffer, bool join);

  // Motion and image setters. A new position marks the box for recomputing (here: every step moves
  // many instances).
  void SetPosition(float x, float y) {
    if (x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    i_bboxdirty = 1;
  }
  void SetDirection(float degrees);
  void SetSpeed(float speed);
  void SetHSpeed(float hspeed);
  void SetVSpeed(float vspeed);
  void ComputeHVSpeed();
  void ComputeDirectionSpeed();
  void SetImageXScale(float scale);
  void SetImageYScale(float scale);
  void SetImageAngle(float angle);
  int32_t GetAlarm(int32_t index) const { return index >= 0 && index < kAlarmCount ? i_timer[index] : -1; }
  void SetAlarm(int32_t index, int32_t value) {
    if (index >= 0 && index < kAlarmCount) i_timer[index] = value;
  }
  void SetPathPosition(float position);
  void SetPathPositionPrevious(float position);
  void SetPathSpeed(float speed) { i_pathspeed = speed; }
  // motion_add: the vector (direction in degrees, amount) added to hspeed and vspeed.
  void AddMotion(float direction, float amount);
  // Friction toward speed 0 (never past it), then gravity as a motion added.
  void ApplyFrictionGravity();
  // Starts following path (a negative index: none) at speed; relative paths start where the instance
  // stands, absolute ones move it to the path's start. A missing or empty path, or a negative scale,
  // leaves it following none.
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  // One step along the path: the position moves to the path's point and hspeed and vspeed end at 0 with
  // the direction of the movement. True when the path reached an end with a non-zero path speed.
  bool AdvancePath();

  // The box from the mask sprite (the sprite when there is no mask), position, scale and angle. A box
  // whose edges would lie past the 32-bit range (an instance flown far away, or at an infinite or NaN
  // position or scale) is the box that touches nothing.
  void ComputeBoundingBox();
  // Whether the box is the one that touches nothing: its right lies further left of its left than any real
  // box's (a box of no width has right one less than left).
  bool BoxIsNowhere() const { return i_bbox[2] + 1ll < i_bbox[0]; }
  // The mask sprite: the mask when there is one, else the sprite; null when neither exists.
  CSprite* GetMaskSprite() const;
  // The collision tests: the bounding box first, then with precise the mask of a precise sprite. A marked
  // instance never collides.
  bool CollisionPoint(float x, float y, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  // The ellipse inscribed in the rectangle.
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  // The segment from (x1, y1) to (x2, y2).
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  // Instance against instance; never with itself. The boxes are compared here (the collision pass asks
  // this of every pair of two objects' instances), the masks out of line.
  bool CollidesWith(CInstance* other, bool precise) {
    if (other == this || other == nullptr || i_marked != 0 || other->i_marked != 0) return false;
    if (i_skeleton != nullptr) return CollisionSkeletonMasks(other, precise);
    if (other->i_skeleton != nullptr) return other->CollisionSkeletonMasks(this, precise);
    if (other->i_bboxdirty != 0) other->ComputeBoundingBox();
    if (i_bboxdirty != 0) ComputeBoundingBox();
    const int32_t* a = i_bbox;
    const int32_t* b = other->i_bbox;
    if (!(b[0] < a[2] + 1ll && a[0] < b[2] + 1ll && b[1] < a[3] + 1ll && a[1] < b[3] + 1ll)) return false;
    return CollisionInstanceMasks(other, precise);
  }
  // The part of CollidesWith after the boxes met: both need frames; with precise, the masks decide when
  // either sprite is precise.
  bool CollisionInstanceMasks(CInstance* other, bool precise);
  // Instance against instance when this one has a skeleton: both boxes (skeleton boxes where they give
  // one), then with precise the skeleton's polygons against the other's skeleton or mask.
  bool CollisionSkeletonMasks(CInstance* other, bool precise);

  // What the passes of every frame read of each instance, and what every event reads as it starts (the
  // variable list), comes first (within 128 bytes), so that a pass over many instances touches few cache
  // lines of each.
  uint8_t i_bboxdirty = 1;
  uint8_t i_visible = 0;
  uint8_t i_solid = 0;
  uint8_t i_persistent = 0;
  uint8_t i_marked = 0;
  uint8_t i_deactivated = 0;
  uint8_t i_destroyed = 0;
  uint8_t i_carried = 0;
  uint8_t i_created = 0;
  uint8_t i_timelinerunning = 0;
  uint8_t i_timelineloop = 0;
  uint8_t i_wasoutside = 0;
  uint8_t i_precise = 0;
  uint64_t i_createdpass = 0;
  int32_t i_objindex = 0;
  int32_t i_spriteindex = -1;
  CObject* i_object = nullptr;
  CInstance* i_next = nullptr;
  CInstance* i_prev = nullptr;
  CVariableList* i_variables = nullptr;  // in i_variablestore while the instance lives; read as each event starts
  float i_imageindex = 0;
  float i_imagespeed = 1;
  float i_x = 0;
  float i_y = 0;
  float i_xprevious = 0;
  float i_yprevious = 0;
  float i_hspeed = 0;
  float i_vspeed = 0;
  float i_speed = 0;
  float i_direction = 0;
  float i_friction = 0;
  float i_gravity = 0;
  int32_t i_pathindex = -1;
  float i_pathposition = 0;
  float i_pathpositionprevious = 0;
  float i_depth = 0;
  CPhysicsObject* i_physicsobject = nullptr;
  CSkeletonInstance* i_skeleton = nullptr;
  float i_imagescalex = 1;
  float i_imagescaley = 1;
  float i_imageangle = 0;
  float i_imagealpha = 1;
  int32_t i_imageblend = 0xFFFFFF;
  int32_t i_maskindex = -1;
  float i_xstart = 0;
  float i_ystart = 0;
  int32_t i_bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom; right and bottom inclusive
  int32_t i_timer[kAlarmCount];
  int32_t i_id = 0;
  float i_gravitydir = 270;
  float i_pathspeed = 0;
  float i_pathscale = 1;
  float i_pathorientation = 0;
  int32_t i_pathend = 0;
  float i_pathxstart = 0;
  float i_pathystart = 0;
  int32_t i_timelineindex = -1;
  float i_timelineprevious = 0;
  float i_timelineposition = 0;
  float i_timelinespeed = 1;
  CCode* i_creationcode = nullptr;  // not owned
  CObject* i_oldobject = nullptr;   // while an object change is queued: the object whose lists it is in
  InstanceList* i_list = nullptr;  // the room list whose links i_next and i_prev are
  float i_sortdepth = 0;           // here, beside the byte flags below: no padding (a record of 6 lines)

  // Bookkeeping: whether the instance waits in g_DepthChangeList, g_ObjectChangeList or
  // g_ActivationChangeList (so that adding it costs no search), and the objects whose descendants lists it joined, the first being the object
  // whose own list holds it. Leaving goes by this record, so a parent changed meanwhile cannot leave the
  // instance behind in a list.
  uint8_t i_depthqueued = 0;
  uint8_t i_objectqueued = 0;
  uint8_t i_activationqueued = 0;  // listed in g_ActivationChangeList by SetDeactivated
  uint8_t i_leaving = 0;  // set only while Object_LeaveListsTogether takes it out of the object lists
  int32_t i_joinedcount = 0;
  int32_t i_joinedcapacity = kJoinedInline;
  int32_t* i_joined = i_joinedinline;  // i_joinedinline, or a tracked block once a longer chain needs one
  static constexpr int32_t kJoinedInline = 4;
  int32_t i_joinedinline[kJoinedInline];
  // The variable list's own storage (its size is checked where the list is made): one allocation less
  // for each instance.
  alignas(8) unsigned char i_variablestore[32];

  // Joins the lists of object (own list and descendants lists up the parent chain); leaves them again.
  void JoinObjectLists(CObject* object);
  void LeaveObjectLists();
};

// Whether the point lies in the ellipse inscribed in the rectangle of whole pixels (halves of its sides
// truncated); an ellipse with a side of less than 2 holds no point.
bool Ellipse_ContainsPoint(const SpriteEllipse& ellipse, float x, float y);

// Whether an instance takes part in events, collisions and drawing: neither marked nor deactivated.
inline bool Instance_IsLive(const CInstance* instance) {
  return instance != nullptr && instance->i_marked == 0 && instance->i_deactivated == 0;
}

// A room's list of instances: the active list, kept in ascending order of depth, or the deactivated list,
// in the order instances were deactivated. The links are the instances' own i_next and i_prev.
struct InstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;

  InstanceList() = default;
  ~InstanceList();
  InstanceList(const InstanceList&) = delete;
  InstanceList& operator=(const InstanceList&) = delete;

  // Inserts before the first instance whose sort depth is greater than the instance's depth (so the
  // instance inserted last comes last among equal depths); the sort depth becomes the depth. In a list
  // in order the place is found from the end.
  void InsertByDepth(CInstance* instance);
  // Inserts n instances, already in ascending order of depth (a stable order: equals in the order they
  // are to be inserted), as n calls of InsertByDepth in that order would, in one walk of the list. The
  // list must be in order of sort depth and no depth involved may be a NaN.
  void InsertSortedByDepth(CInstance* const* sorted, int32_t n);
  // Inserts the instances as calls of InsertByDepth in their order would, in one walk of the list when
  // there are many and no NaN depth is involved: inserted one by one, each could walk the whole list (a
  // list whose depths come in descending order), the square of its size in all. Sorts the array.
  void InsertAllByDepth(std::vector<CInstance*>* instances);
  void Append(CInstance* instance);
  // Unlinks the instance; nothing when it is not in this list.
  void Remove(CInstance* instance);
  bool Holds(const CInstance* instance) const { return instance->i_list == this; }
  // Forgets every link (the instances are not touched).
  void Clear();
  // The instances in list order as one array, rebuilt after a change; valid until the next change.
  CInstance* const* Items(int32_t* count);
  // Whether an instance in the list has a NaN sort depth.
  bool HasNanDepths() const { return m_nanDepths != 0; }

 private:
  void LinkBefore(CInstance* instance, CInstance* after);  // null after: at the end

  int32_t m_nanDepths = 0;  // instances in the list whose sort depth is a NaN
  int32_t m_disorder = 0;   // neighbours whose sort depths are not in ascending order (or hold a NaN)
  CInstance** m_items = nullptr;  // tracked block
  int32_t m_itemsCapacity = 0;
  bool m_itemsStale = true;
};

// Instances by id: the running room's and those carried between rooms. 512 buckets (id & 511), each a
// chain in insertion order; a lookup gives the first node with the id. Beside the buckets an index from
// each id to its first node, the nodes of one id linked in insertion order, so that finding and removing
// cost no walk of a bucket however many instances there are. Nodes come from blocks kept for reuse and
// the index is one open-addressed array: making a room of many instances costs no allocation per id. Ids
// come from saved games too, so where an id goes in the index is mixed with a secret of the run: no set of
// ids can be chosen to share one probe run.
class InstanceIdTable {
 public:
  InstanceIdTable();
  ~InstanceIdTable();
  InstanceIdTable(const InstanceIdTable&) = delete;
  InstanceIdTable& operator=(const InstanceIdTable&) = delete;

  void Insert(int32_t id, CInstance* instance);
  // Removes the first node with the id: mode 0 only the node, 1 also cleans up and deletes the instance,
  // 2 frees the instance as a plain block. True when there was one.
  bool Remove(int32_t id, int32_t mode);
  // Removes the node of this very instance (another instance may carry the same id); nothing is freed.
  bool RemoveInstance(int32_t id, const CInstance* instance);
  void Clear(int32_t mode);
  CInstance* Find(int32_t id) const {
    if (m_indexCount == 0) return nullptr;
    for (uint32_t at = Home(id);; at = (at + 1) & m_indexMask) {
      const Node* node = m_index[at];
      if (node == nullptr) return nullptr;
      if (node->id == id) return node->instance;
    }
  }
  int32_t Count() const { return m_count; }
  // Calls visit(instance) for every node, bucket by bucket.
  template <typename Visit>
  void Walk(Visit visit) const;

 private:
  struct Node {
    Node* previous;
    Node* next;
    Node* sameNext;  // the next node of the same id
    Node* sameLast;  // in the first node of an id: the last node of that id
    int32_t id;
    CInstance* instance;
  };
  static void Dispose(CInstance* instance, int32_t mode);
  bool Unlink(int32_t id, const CInstance* instance, int32_t mode);
  Node* NewNode();
  void FreeNode(Node* node);
  uint32_t Home(int32_t id) const { return ((static_cast<uint32_t>(id) ^ m_idMix) * 0x9E3779B1u) >> m_indexShift; }
  // The index slot holding the id's first node, or the empty slot where it would go.
  uint32_t Slot(int32_t id) const;
  void IndexGrow();
  void IndexErase(uint32_t at);
  static Node** AllocIndex(uint32_t slots);  // zero-filled
  static void FreeIndex(Node** index, uint32_t slots);

  Node* m_heads[512];
  Node* m_tails[512];
  // The index: a power-of-two array of first nodes found by linear probing from Home(id), at most half
  // full; empty slots are null.
  Node** m_index = nullptr;  // AllocIndex's
  uint32_t m_indexMask = 0;
  uint32_t m_indexShift = 32;
  // Flipping bits of every id keeps ids that follow each other close together (the Fibonacci factor spreads
  // them best), but no id chosen outside the run can be known to land on a given slot.
  uint32_t m_idMix;
  int32_t m_indexCount = 0;
  SlotPool m_nodes = SlotPool_Make(sizeof(Node), alignof(Node));
  int32_t m_count = 0;
};
extern InstanceIdTable g_InstanceIdTable;

inline CInstance* Instance_Get(int32_t id) { return g_InstanceIdTable.Find(id); }
// Shut-down: every instance of the id table is cleaned up and deleted, the table emptied.
void Instance_FreeAll();
// An instance in no list and not in the id table, for code run outside any room (a room's creation
// code, the game's constants); deleted with Instance_DeleteDetached.
CInstance* Instance_CreateDetached(float x, float y, int32_t id, int32_t objectIndex);
void Instance_DeleteDetached(CInstance* instance);
// Empties g_ActivationChangeList (after the room applied it, or at shut-down).
void Instance_ForgetActivationQueue();
// Points the variable module's and the asynchronous pass's instance access at this module.
void Instance_InstallAccess();

template <typename Visit>
void InstanceIdTable::Walk(Visit visit) const {
  for (Node* head : m_heads)
    for (Node* node = head; node != nullptr; node = node->next) visit(node->instance);
}
