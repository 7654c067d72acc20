// The event passes of a frame over the per-event object lists and the running room's list, and the
// changes applied after every pass.
#include "Files/Run/Run_Passes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Code/Code_Event.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

// Each instance of the running room's active list, the next one taken before the visit.
template <typename Visit>
void ForEachInRoom(Visit visit) {
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_Active.first; instance != nullptr;) {
    CInstance* next = instance->i_next;
    visit(instance);
    instance = next;
  }
}

inline void Raise(CInstance* instance, int32_t type, int32_t subType) {
  PerformEventForInstance(instance, instance, type, subType);
}

// Whether the instance's box comes from a sprite or mask (else its position stands for it).
bool HasBox(CInstance* instance) {
  if (!Sprite_Exists(instance->i_spriteindex) && !Sprite_Exists(instance->i_maskindex)) return false;
  if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
  return true;
}

struct Rect {
  double left, top, right, bottom;
};

// Touches: the box meets the rectangle (edges included); without a box the position lies in it.
bool Touches(CInstance* instance, const Rect& r) {
  if (!HasBox(instance))
    return instance->i_x >= r.left && instance->i_x <= r.right && instance->i_y >= r.top && instance->i_y <= r.bottom;
  const int32_t* b = instance->i_bbox;
  return b[2] >= r.left && b[0] <= r.right && b[3] >= r.top && b[1] <= r.bottom;
}

// Within: the box lies wholly in the rectangle; without a box the position lies in it.
bool Within(CInstance* instance, const Rect& r) {
  if (!HasBox(instance))
    return instance->i_x >= r.left && instance->i_x <= r.right && instance->i_y >= r.top && instance->i_y <= r.bottom;
  const int32_t* b = instance->i_bbox;
  return b[0] >= r.left && b[2] <= r.right && b[1] >= r.top && b[3] <= r.bottom;
}

void StepTimeline(CInstance* instance) {
  int32_t timeline = instance->i_timelineindex;
  const CTimeLine* moments = TimeLine_Get(timeline);
  if (moments == nullptr || moments->GetCount() == 0) return;
  // The last moment's time, read again after the moments ran: a moment may change the timeline.
  auto lastTime = [timeline] {
    const CTimeLine* t = TimeLine_Get(timeline);
    return t != nullptr && t->GetCount() > 0 ? static_cast<float>(t->GetTime(t->GetCount() - 1)) : 0.0f;
  };
  float start = instance->i_timelineposition;
  float speed = instance->i_timelinespeed;
  if (speed > 0) {
    float next = start + speed;
    for (int32_t m = moments->FindFirstAtOrAfter(start), end = moments->FindFirstAtOrAfter(next); m < end; ++m)
      PerformTimelineEvent(instance, instance, timeline, m);
    if (instance->i_timelineposition == start) instance->i_timelineposition = next;
  } else if (speed < 0) {
    float next = start + speed;
    // The moments from the start down to, not including, the new position: the mirror of a forward step.
    // Stopping at the first moment at or after the new position instead would pass over the first moment
    // crossed, so a timeline run backwards would never perform its moment 0.
    for (int32_t m = moments->FindLastAtOrBefore(start), end = moments->FindLastAtOrBefore(next); m > end; --m)
      PerformTimelineEvent(instance, instance, timeline, m);
    if (instance->i_timelineposition == start) instance->i_timelineposition = next;
    if (instance->i_timelineloop != 0 && instance->i_timelineposition < 0)
      instance->i_timelineposition = lastTime();
  } else {
    // Moments skipped over by a direct change of the position since the last step.
    for (int32_t m = moments->FindFirstAtOrAfter(instance->i_timelineprevious),
                 end = moments->FindFirstAtOrAfter(start);
         m < end; ++m)
      PerformTimelineEvent(instance, instance, timeline, m);
  }
  instance->i_timelineprevious = start;
  if (speed >= 0 && instance->i_timelineloop != 0 && instance->i_timelineposition > lastTime())
    instance->i_timelineposition = 0;
}

// Back to where the motion pass found it.
void PutBack(CInstance* instance) {
  instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
  instance->SetPathPosition(instance->i_pathpositionprevious);
}

void MoveBySpeed(CInstance* instance) {
  instance->SetPosition(static_cast<float>(static_cast<double>(instance->i_x) + instance->i_hspeed),
                        static_cast<float>(static_cast<double>(instance->i_y) + instance->i_vspeed));
}

}  // namespace

void Run_ObjectEventPass(int32_t type, int32_t subType) {
  uint64_t pass = Run_TakePassId();
  // The instances come object by object: the handler is looked up once for each run of one object.
  EventHandlerMemo memo{type, subType};
  Run_ForEachListed(type, subType, pass,
                    [&memo](CInstance* instance) { PerformEventForInstance(instance, instance, &memo); });
}

void Run_StepEvents(int32_t subType) {
  ProfilerScope scope(kProfileHandleStep);
  Run_ObjectEventPass(kEventStep, subType);
}

void Run_AnimationEvents(bool* timelineRunning, bool* pathFollowed) {
  *timelineRunning = false;
  *pathFollowed = false;
  ForEachInRoom([&](CInstance* instance) {
    instance->i_xprevious = instance->i_x;
    instance->i_yprevious = instance->i_y;
    instance->i_pathpositionprevious = instance->i_pathposition;
    instance->i_imageindex =
        static_cast<float>(static_cast<double>(instance->i_imageindex) + static_cast<double>(instance->i_imagespeed));
    // An instance without images (no sprite) counts 0 of them, so it is past its last image every frame.
    int32_t n = instance->GetImageNumber();
    if (Real_TruncInt32(instance->i_imageindex) >= n) {
      instance->i_imageindex -= static_cast<float>(n);
      Raise(instance, kEventOtherType, 7);
    } else if (instance->i_imageindex < 0) {
      instance->i_imageindex += static_cast<float>(n);
      Raise(instance, kEventOtherType, 7);
    }
    if (instance->i_timelinerunning != 0) *timelineRunning = true;
    if (instance->i_pathindex >= 0) *pathFollowed = true;
  });
}

void Run_AlarmEvents() {
  ProfilerScope scope(kProfileHandleAlarm);
  uint64_t pass = Run_TakePassId();
  for (int32_t alarm = 0; alarm < kAlarmCount; ++alarm) {
    Run_ForEachListed(kEventAlarm, alarm, pass, [=](CInstance* instance) {
      int32_t& timer = instance->i_timer[alarm];
      if (timer < 0) return;
      --timer;
      if (timer == 0) Raise(instance, kEventAlarm, alarm);
    });
  }
}

void Run_TimelineStep() {
  uint64_t pass = Run_TakePassId();
  ForEachInRoom([=](CInstance* instance) {
    if (!Instance_IsLive(instance) || instance->i_createdpass > pass) return;
    if (instance->i_timelinerunning == 0 || instance->i_timelineindex < 0) return;
    StepTimeline(instance);
  });
  TimeLine_FreeRetired();
}

bool Run_Motion(bool pathFollowed) {
  ProfilerScope scope(kProfileHandleInstanceMovement);
  // A room with a physics world lets the world move its instances and raise their collisions.
  if (g_RunRoom != nullptr && g_RunRoom->m_physicsWorld != nullptr) {
    g_RunRoom->m_physicsWorld->Update(g_RunRoom->m_speed, pathFollowed);
    return true;
  }
  uint64_t pass = Run_TakePassId();
  // Most instances have no friction, gravity or path: for them those steps (which would change nothing) are
  // not called.
  ForEachInRoom([=](CInstance* instance) {
    if (instance->i_friction != 0 || instance->i_gravity != 0) instance->ApplyFrictionGravity();
    if (instance->i_pathindex >= 0 && instance->AdvancePath() && instance->i_createdpass <= pass)
      Raise(instance, kEventOtherType, 8);
    MoveBySpeed(instance);
  });
  return false;
}

void Run_OutsideEvents() {
  ProfilerScope scope(kProfileHandleOther);
  if (g_RunRoom == nullptr) return;
  Rect room{0, 0, static_cast<double>(g_RunRoom->m_width), static_cast<double>(g_RunRoom->m_height)};

  // Outside the room: once per leaving; coming back inside arms it again.
  Run_ForEachListed(kEventOtherType, 0, Run_TakePassId(), [&](CInstance* instance) {
    if (Touches(instance, room)) {
      instance->i_wasoutside = 0;
    } else if (instance->i_wasoutside == 0) {
      Raise(instance, kEventOtherType, 0);
      instance->i_wasoutside = 1;
    }
  });
  // Intersecting the boundary: every frame the instance is not wholly inside.
  Run_ForEachListed(kEventOtherType, 1, Run_TakePassId(), [&](CInstance* instance) {
    if (!Within(instance, room)) Raise(instance, kEventOtherType, 1);
  });

  if (g_RunRoom->m_enableViews == 0) return;
  auto viewRect = [](const RoomView& v) {
    return Rect{std::nearbyint(v.viewX), std::nearbyint(v.viewY), std::nearbyint(v.viewX + v.viewWidth),
                std::nearbyint(v.viewY + v.viewHeight)};
  };
  uint64_t pass = Run_TakePassId();
  for (int32_t j = 0; j < kRoomViews && g_RunRoom != nullptr; ++j) {
    const RoomView& view = g_RunRoom->m_views[j];
    if (view.visible == 0) continue;
    Rect r = viewRect(view);
    Run_ForEachListed(kEventOtherType, 40 + j, pass, [&](CInstance* instance) {
      if (!Touches(instance, r)) Raise(instance, kEventOtherType, 40 + j);
    });
  }
  pass = Run_TakePassId();
  for (int32_t j = 0; j < kRoomViews && g_RunRoom != nullptr; ++j) {
    const RoomView& view = g_RunRoom->m_views[j];
    if (view.visible == 0) continue;
    Rect r = viewRect(view);
    Run_ForEachListed(kEventOtherType, 50 + j, pass, [&](CInstance* instance) {
      if (!Within(instance, r)) Raise(instance, kEventOtherType, 50 + j);
    });
  }
}

void Run_CollisionEvents() {
  ProfilerScope scope(kProfileHandleCollision);
  for (int32_t p = 0; p < g_CollisionPairCount; ++p) {
    int32_t indexA = g_CollisionPairs[p].indexA, indexB = g_CollisionPairs[p].indexB;
    CObject* a = Object_Get(indexA);
    if (a == nullptr || a->instances.count == 0) continue;
    uint64_t pass = Run_TakePassId();
    auto takes = [pass](CInstance* instance) { return Instance_IsLive(instance) && instance->i_createdpass <= pass; };
    // The objects are looked up again after events ran (an event may delete one); between events the
    // pairs are tested without that.
    CObject* b = Object_Get(indexB);
    for (int32_t i = 0; a != nullptr && i < a->instances.count; ++i) {
      CInstance* first = a->instances.items[i];
      if (!takes(first)) continue;
      for (int32_t k = 0; b != nullptr && k < b->instances.count; ++k) {
        CInstance* second = b->instances.items[k];
        if (!takes(second) || !Instance_IsLive(first) || !first->CollidesWith(second, true)) continue;
        if (first->i_solid != 0 || second->i_solid != 0) {
          PutBack(first);
          PutBack(second);
        }
        PerformEventForInstance(first, second, kEventCollision, second->i_objindex);
        PerformEventForInstance(second, first, kEventCollision, first->i_objindex);
        a = Object_Get(indexA);
        b = Object_Get(indexB);
        if (first->i_solid != 0 || second->i_solid != 0) {
          first->AdvancePath();
          second->AdvancePath();
          MoveBySpeed(first);
          MoveBySpeed(second);
          if (first->CollidesWith(second, true)) {
            PutBack(first);
            PutBack(second);
          }
        }
      }
    }
  }
}

void Run_MoveChangedInstances() {
  // An object change may queue another instance's change (an event running meanwhile cannot, as none
  // runs here), so the queue is walked by index as it stands.
  for (int32_t i = 0; i < g_ObjectChangeList.count; ++i)
    static_cast<CInstance*>(g_ObjectChangeList.items[i])->ApplyObjectChange();
  g_ObjectChangeList.Clear();
}

void Run_ResortDepthChanges() {
  InstanceList* active = g_RunRoom != nullptr ? &g_RunRoom->m_Active : nullptr;
  static std::vector<CInstance*> moved;  // kept between passes: no allocation once it has grown
  moved.clear();
  for (int32_t i = 0; i < g_DepthChangeList.count; ++i) {
    auto* instance = static_cast<CInstance*>(g_DepthChangeList.items[i]);
    instance->i_depthqueued = 0;
    if (active == nullptr || instance->i_deactivated != 0 || !active->Holds(instance)) continue;
    active->Remove(instance);
    moved.push_back(instance);
  }
  g_DepthChangeList.Clear();
  // Many moves (depth := -y on every instance) go in in one merge walk rather than a walk each.
  if (!moved.empty()) active->InsertAllByDepth(&moved);
}

void Run_ApplyPendingChanges() {
  ProfilerScope scope(kProfileUpdateActiveLists);
  if (g_ObjectChangeList.count > 0) Run_MoveChangedInstances();
  if (g_DepthChangeList.count > 0) Run_ResortDepthChanges();
  if (g_ActivationChangeList.count > 0) {
    if (g_RunRoom != nullptr) g_RunRoom->ApplyActivation();
    Instance_ForgetActivationQueue();
  }
}
