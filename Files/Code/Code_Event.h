// Events: compiled code attached to an object for an event (type, sub-type) or to a timeline moment; the
// lookup of an event's handler along the object's parent chain (with the collision rule), performing an
// event with its nesting limit and the current-event variables, the entry points that respect a pending
// room change, timeline moments, and the texts that name events in code names and error reports.
//
// Handler lookups are cached per (object, type, sub-type); the object module drops the cache whenever
// parents or events change (Event_ForgetHandlers).
#pragma once

#include <cstdint>

class CCode;
struct CInstance;

// Event types.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventCollision = 4;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventOtherType = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kEventTimeline = 100000;  // the type a timeline moment runs as
constexpr int32_t kEventUserFirst = 10;     // other-event sub-types 10..25 are the user events 0..15
// Events nest at most this deep.
constexpr int32_t kEventNestingLimit = 32;

class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Reads the action list at actionList (u32 count, u32 offset of the first action record) from the file
  // image: the code index at 0x20 of the record in a bytecode game, else the source text at 0x3C. The
  // file's first walk has checked that the list and the record lie inside the image.
  bool Load(const uint8_t* actionList, const uint8_t* image);
  // Compiles the source text under "Object.<object>.<event>.<action>" (the current-event variables name
  // them); true at once in a bytecode game. A failure is reported as a fatal run-time error.
  bool Compile();
  // Runs the code with self and other (argument_relative cleared meanwhile); errors are reported there.
  bool Execute(CInstance* self, CInstance* other);
  // Forgets nothing: the code stays in place (object_event_clear).
  void Clear() {}

  CCode* code = nullptr;    // owned
  const char* source = "";  // the source text in the file image, or "" in a bytecode game
};

// The argument_relative flag (a drag-and-drop setting); cleared while an event runs.
extern uint8_t g_ArgumentRelative;
// The current-event variables are g_EventType, g_EventNumber, g_EventObject and g_EventAction of the error
// module (Code_Error.h); events nested so far:
extern int32_t g_EventNesting;

// The handler of (type, sub-type) for an object: its own, else its parent's and so on; for a collision
// event with nothing found, the same chain asked for a collision with each ancestor of the other object.
// found is set to the object whose event is returned.
CEvent* FindEventHandler(int32_t objectIndex, int32_t type, int32_t subType, int32_t* found);
// The same lookup without the cache (the per-event object lists are built with it).
CEvent* FindEventHandlerUncached(int32_t objectIndex, int32_t type, int32_t subType, int32_t* found);
// Drops every cached lookup: parents or events have changed.
void Event_ForgetHandlers();

// The lookup of one (type, sub-type) kept for the last object asked about, for a pass that raises the
// event for many instances of one object in turn. It is looked up again for another object and after
// Event_ForgetHandlers (the count of its calls is kept with it): objects added or deleted, parents linked
// again, every object freed (a game ended or another loaded), as the cache itself. Instances, rooms and
// saved games do not change which handler an object has.
struct EventHandlerMemo {
  int32_t type;
  int32_t subType;
  int32_t objectIndex = -1;
  int32_t found = 0;
  CEvent* event = nullptr;
  uint64_t forgets = UINT64_MAX;  // Event_ForgetHandlers calls when looked up; none yet
};
// Event_ForgetHandlers calls so far.
extern uint64_t g_EventHandlerForgets;
// The memo's lookup made again for the object (Event_RememberedHandler when it no longer holds).
CEvent* Event_LookUpRemembered(EventHandlerMemo* memo, int32_t objectIndex);
// The memo's handler for the object (null when it has none), as FindEventHandler gives it.
inline CEvent* Event_RememberedHandler(EventHandlerMemo* memo, int32_t objectIndex) {
  if (objectIndex == memo->objectIndex && memo->forgets == g_EventHandlerForgets) return memo->event;
  return Event_LookUpRemembered(memo, objectIndex);
}

// Runs the handler of (type, sub-type) of the object with self and other, with the current-event
// variables set to the object holding the handler, the type and the sub-type. False when there is no
// handler, when the nesting limit is reached (a fatal error) or when the code failed.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType);
// PerformEvent, unless a room change is pending: then only a create event of a persistent self runs.
bool PerformEventForObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType);
// The same for the instance's own object; nothing for a null instance.
bool PerformEventForInstance(CInstance* instance, CInstance* other, int32_t type, int32_t subType);
// The same, the memo's (type, sub-type), its handler looked up through the memo.
bool PerformEventForInstance(CInstance* instance, CInstance* other, EventHandlerMemo* memo);
// The event for every live instance of the running room's active list, each as self and other.
void PerformEventForAll(int32_t type, int32_t subType);
// Runs moment momentIndex of the timeline with self and other (event type 100000, number the moment's
// time); nothing when a room change is pending or the timeline or moment holds nothing.
void PerformTimelineEvent(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex);
// The moment itself: entry is the moment's CEvent, or a script index tagged as index * 2 + 1.
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t time, uintptr_t entry);

// Texts naming events. Those that format return a buffer that the next call of the same function
// overwrites.
const char* Event_GetName(int32_t type, int32_t subType);
const char* Event_GetDescription(int32_t type, int32_t subType);
const char* Event_GetStepPrefix(int32_t subType);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t subType);
const char* Event_GetOtherName(int32_t subType);
const char* Event_GetAsyncName(int32_t subType);
