// The instance record: construction from an object, object and sprite changes, copies and clean-up.
#include "Files/Object/Object_Instance.h"

#include <cstddef>
#include <new>

#include "Files/Animation/Animation_Main.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Variable/Variable_List.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotPool.h"

// The constructor stamps i_createdpass with this value, and Run_TakePassId hands out the old value
// while advancing it. A pass that takes 5 leaves 6 here, so an instance built during that pass is
// stamped 6, and one built earlier 5 or less.
uint64_t g_PassId = 0;
int32_t g_NextInstanceId = 100000;
uint8_t g_InstancesMarked = 0;

// ---------------------------------------------------------------------------------------------------------
// The instance pool. Under the address sanitizer instances come from the ordinary heap, where a use after
// free is caught.

#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_INSTANCE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_INSTANCE_POOL 0
#endif
#endif
#ifndef RUNNER_INSTANCE_POOL
#define RUNNER_INSTANCE_POOL 1
#endif

namespace {

// Records start at cache-line boundaries: what every pass reads of an instance (its first 128 bytes) is then
// two lines, not the three a record packed at 16 bytes mostly spans. The record is a whole number of lines
// (384 bytes), so this costs no memory.
constinit SlotPool g_InstancePool = SlotPool_Make(sizeof(CInstance), 64);

}  // namespace

// A size other than the record's own, as a larger derived type would ask for, goes to the ordinary
// heap because the pool's slots have one fixed size. The test must stay the same as in operator
// delete, or a block would be returned to an allocator it did not come from.
void* CInstance::operator new(size_t size) {
  if (RUNNER_INSTANCE_POOL == 0 || size != sizeof(CInstance)) return ::operator new(size);
  return SlotPool_Take(&g_InstancePool);
}

void CInstance::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  if (RUNNER_INSTANCE_POOL == 0 || size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  SlotPool_Give(&g_InstancePool, p);
}

// ---------------------------------------------------------------------------------------------------------

static_assert(sizeof(CVariableList) <= sizeof(CInstance::i_variablestore) && alignof(CVariableList) <= 8);
// A field inserted ahead of i_depth or i_variables can push them past byte 128 and stop the build.
// Fields that the passes do not read belong further down the record.
static_assert(offsetof(CInstance, i_depth) + sizeof(float) <= 128, "the fields every pass reads stay together");
static_assert(offsetof(CInstance, i_variables) + sizeof(CVariableList*) <= 128, "every event reads it");

// With join, the instance is already in the object's lists before its position, id and variable
// list are set, so AddInstance cannot rely on those. The alarms have no default initialiser and
// are set to -1 here, the value GetAlarm also gives for an index out of range.
CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool join) : i_createdpass(g_PassId) {
  for (int32_t& timer : i_timer) timer = -1;
  SetObjectIndex(objectIndex, join);
  i_x = i_xstart = i_xprevious = x;
  i_y = i_ystart = i_yprevious = y;
  i_id = id;
  i_imageindex = 0;
  // Built inside the record itself, so it is ended by an explicit destructor call in Cleanup and
  // must never be passed to delete.
  i_variables = new (i_variablestore) CVariableList();
}

CInstance::~CInstance() { Cleanup(); }

void CInstance::JoinObjectLists(CObject* object) {
  LeaveObjectLists();
  if (object != nullptr) object->AddInstance(this);
}

// Works from the object indices recorded in i_joined, not from i_object, which ChangeObject may
// already have pointed at another object.
void CInstance::LeaveObjectLists() {
  if (i_joinedcount == 0) return;
  CObject* own = Object_Get(i_joined[0]);
  if (own != nullptr) {
    own->RemoveInstance(this);
    return;
  }
  // The object itself has gone (object_delete); its ancestors' lists may still hold the instance.
  for (int32_t k = 1; k < i_joinedcount; ++k) {
    // With 7, 3 and 1 recorded and object 7 deleted, the loop takes the instance out of the
    // descendants lists of 3 and 1. An ancestor that is gone as well is passed over.
    CObject* object = Object_Get(i_joined[k]);
    if (object != nullptr) object->descendants.Remove(this);
  }
  i_joinedcount = 0;
}

void CInstance::SetObjectIndex(int32_t objectIndex, bool join) {
  LeaveObjectLists();
  i_objindex = objectIndex == -1 ? 0 : objectIndex;
  // The lookup takes the index as passed, not the stored one, so for -1 the stored index is 0
  // while i_object is whatever -1 finds. When no object is found, mask, depth, flags and sprite
  // keep their former values.
  i_object = Object_Get(objectIndex);
  if (i_object == nullptr) return;
  if (join) i_object->AddInstance(this);
  i_maskindex = i_object->maskIndex;
  i_depth = static_cast<float>(i_object->depth);
  i_solid = (i_object->flags & kObjectSolid) != 0 ? 1 : 0;
  i_visible = (i_object->flags & kObjectVisible) != 0 ? 1 : 0;
  i_persistent = (i_object->flags & kObjectPersistent) != 0 ? 1 : 0;
  SetSpriteIndex(i_object->spriteIndex);
  i_bboxdirty = 1;
}

// Unlike SetObjectIndex, this leaves the object lists alone, so a pass walking them is not
// disturbed, and stores -1 unchanged. If the new object does not exist the change is still queued,
// and ApplyObjectChange then leaves the old lists and joins none.
void CInstance::ChangeObject(int32_t objectIndex) {
  if (i_objectqueued == 0) {
    i_objectqueued = 1;
    g_ObjectChangeList.Add(this);
  }
  // Two changes before the queue is applied, from A to B to C, keep A here, since A's lists are
  // the ones the instance is still in.
  if (i_oldobject == nullptr) i_oldobject = i_object;
  i_objindex = objectIndex;
  i_object = Object_Get(objectIndex);
  if (i_object == nullptr) return;
  i_maskindex = i_object->maskIndex;
  i_depth = static_cast<float>(i_object->depth);
  i_solid = (i_object->flags & kObjectSolid) != 0 ? 1 : 0;
  i_visible = (i_object->flags & kObjectVisible) != 0 ? 1 : 0;
  i_persistent = (i_object->flags & kObjectPersistent) != 0 ? 1 : 0;
  SetSpriteIndex(i_object->spriteIndex);
  QueueDepthChange();
  // Comes after the sprite change because a body is made only when the instance's sprite exists.
  RecreatePhysicsBody(g_RunRoom);
  i_bboxdirty = 1;
}

void CInstance::ApplyObjectChange() {
  // Cleared first, so that a later ChangeObject can queue the instance again.
  i_objectqueued = 0;
  // The record of the lists joined says where the instance is, whatever i_oldobject held.
  LeaveObjectLists();
  i_oldobject = nullptr;
  if (i_object != nullptr) i_object->AddInstance(this);
  // The re-sort happens even at an unchanged depth, and puts the instance last among its equals:
  // if A, B and C share depth 10 and A changes object, the order becomes B, C, A. An instance
  // outside the running room's active list is not moved.
  if (i_deactivated == 0 && g_RunRoom != nullptr && g_RunRoom->m_Active.Holds(this)) {
    g_RunRoom->m_Active.Remove(this);
    g_RunRoom->m_Active.InsertByDepth(this);
  }
}

void CInstance::SetDeactivated(bool deactivated) {
  // Set ahead of the queue test, so deactivating and then activating in one pass leaves one queue
  // entry and the latest flag.
  i_deactivated = deactivated ? 1 : 0;
  if (i_activationqueued != 0) return;
  i_activationqueued = 1;
  g_ActivationChangeList.Add(this);
}

void CInstance::QueueDepthChange() {
  if (i_depthqueued != 0) return;
  i_depthqueued = 1;
  g_DepthChangeList.Add(this);
}

void CInstance::SetSpriteIndex(int32_t index) {
  i_spriteindex = index;
  const CSprite* sprite = Sprite_Get(index);
  // An existing sprite discards the skeleton state even when the index is unchanged, so its
  // animation starts afresh. With a missing sprite the old state stays.
  if (sprite != nullptr) {
    delete i_skeleton;
    i_skeleton = nullptr;
    // Called for its side effect: it needs the new i_spriteindex and a null i_skeleton to build
    // the new state.
    GetSkeleton();
  }
  int32_t frames = sprite != nullptr ? sprite->frameCount : 0;
  i_bboxdirty = 1;
  // With 4 frames an image index of 3.9 is kept and 4.0 goes back to 0. A missing sprite counts as
  // 0 frames, so any index from 0 up is reset.
  if (Real_TruncInt32(i_imageindex) >= frames) i_imageindex = 0;
}

void CInstance::SetMaskIndex(int32_t index) {
  if (index == i_maskindex) return;
  i_maskindex = index;
  i_bboxdirty = 1;
}

int32_t CInstance::GetImageNumber() const {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  // Being const, this does not create the skeleton state, so a skeletal sprite gives 0 until
  // GetSkeleton has made one.
  if (sprite != nullptr && sprite->kind == kSpriteSkeletal)
    return i_skeleton != nullptr ? i_skeleton->GetFrameCount() : 0;
  return sprite != nullptr ? sprite->frameCount : 0;
}

// The instance owns the result. SetSpriteIndex, CopyFrom and Cleanup delete it, so a caller must
// not hold the pointer across them.
CSkeletonInstance* CInstance::GetSkeleton() {
  const CSprite* sprite = Sprite_Get(i_spriteindex);
  if (i_skeleton == nullptr && sprite != nullptr && sprite->kind == kSpriteSkeletal && sprite->skeleton != nullptr &&
      sprite->skeleton->IsValid())
    i_skeleton = new CSkeletonInstance(sprite->skeleton);
  return i_skeleton;
}

// The object and creation code are shared with the source, while variables and skeleton state are
// copied into storage of the copy's own. The physics body is not taken over, so two records never
// point at one body through this copy.
void CInstance::CopyFrom(const CInstance* source, bool join) {
  LeaveObjectLists();
  i_carried = 0;
  i_id = source->i_id;
  i_spriteindex = source->i_spriteindex;
  i_imageindex = source->i_imageindex;
  i_imagespeed = source->i_imagespeed;
  i_imagescalex = source->i_imagescalex;
  i_imagescaley = source->i_imagescaley;
  i_imageangle = source->i_imageangle;
  i_imagealpha = source->i_imagealpha;
  i_imageblend = source->i_imageblend;
  i_maskindex = source->i_maskindex;
  i_depth = source->i_depth;
  i_precise = source->i_precise;
  i_x = source->i_x;
  i_y = source->i_y;
  i_xstart = source->i_xstart;
  i_ystart = source->i_ystart;
  i_xprevious = source->i_xprevious;
  i_yprevious = source->i_yprevious;
  i_direction = source->i_direction;
  i_speed = source->i_speed;
  i_friction = source->i_friction;
  i_gravitydir = source->i_gravitydir;
  i_gravity = source->i_gravity;
  i_hspeed = source->i_hspeed;
  i_vspeed = source->i_vspeed;
  // The dirty flag travels with the box: a box already computed for the source stays usable in the
  // copy, and a stale one is recomputed there.
  i_bboxdirty = source->i_bboxdirty;
  for (int32_t k = 0; k < 4; ++k) i_bbox[k] = source->i_bbox[k];
  i_visible = source->i_visible;
  i_solid = source->i_solid;
  i_persistent = source->i_persistent;
  i_objindex = source->i_objindex;
  i_object = source->i_object;
  if (join && i_object != nullptr) i_object->AddInstance(this);
  for (int32_t k = 0; k < kAlarmCount; ++k) i_timer[k] = source->i_timer[k];
  // The list is null after Cleanup, so a cleaned record gets a new one in the same storage before
  // it is filled.
  if (i_variables == nullptr) i_variables = new (i_variablestore) CVariableList();
  i_variables->CopyFrom(source->i_variables);
  i_marked = source->i_marked;
  // Without this the end of the frame might not walk the room, and the marked copy would stay in
  // it.
  if (i_marked != 0) g_InstancesMarked = 1;
  // Written directly rather than through SetDeactivated, so the copy is not queued for a change of
  // room list.
  i_deactivated = source->i_deactivated;
  i_pathindex = source->i_pathindex;
  i_pathposition = source->i_pathposition;
  i_pathpositionprevious = source->i_pathpositionprevious;
  i_pathspeed = source->i_pathspeed;
  i_pathscale = source->i_pathscale;
  i_pathorientation = source->i_pathorientation;
  i_pathend = source->i_pathend;
  i_pathxstart = source->i_pathxstart;
  i_pathystart = source->i_pathystart;
  i_timelineindex = source->i_timelineindex;
  i_timelineprevious = source->i_timelineprevious;
  i_timelineposition = source->i_timelineposition;
  i_timelinespeed = source->i_timelinespeed;
  i_timelinerunning = source->i_timelinerunning;
  i_timelineloop = source->i_timelineloop;
  i_creationcode = source->i_creationcode;
  i_wasoutside = source->i_wasoutside;
  // The copy's skeleton state is the source's: a state made for the sprite the copy showed before goes too.
  delete i_skeleton;
  i_skeleton = nullptr;
  if (source->i_skeleton != nullptr) {
    i_skeleton = new CSkeletonInstance();
    i_skeleton->CopyFrom(source->i_skeleton);
  }
}

// The lists are left first because that step reads i_joined, which is released further down. Freed
// pointers are set to null, so the destructor can run this again after an earlier call without
// freeing the skeleton or variables twice.
void CInstance::Cleanup() {
  LeaveObjectLists();
  i_object = nullptr;
  FreePhysicsBody();
  delete i_skeleton;
  i_skeleton = nullptr;
  if (i_variables != nullptr) i_variables->~CVariableList();
  i_variables = nullptr;
  // Only a block taken for a longer parent chain is freed; the inline array is part of the record.
  // Pointer and capacity then go back to the inline array together, so a later join does not write
  // into the freed block.
  if (i_joined != i_joinedinline) MemoryManager_Free(i_joined);
  i_joined = i_joinedinline;
  i_joinedcapacity = kJoinedInline;
  // An instance freed while queued (a detached instance, or one freed by shut-down) leaves the queues.
  if (i_depthqueued != 0) g_DepthChangeList.Remove(this);
  if (i_objectqueued != 0) g_ObjectChangeList.Remove(this);
  // Goes by the list's count rather than i_activationqueued, so an instance is also removed when
  // it was listed without that flag.
  if (g_ActivationChangeList.count > 0) g_ActivationChangeList.Remove(this);
  i_depthqueued = i_objectqueued = i_activationqueued = 0;
}
