// The script, timeline, object, room and asset built-ins: each reads its arguments, checks that the resource
// exists and calls the table that owns it. Room edits change the room's stored record, so they take effect
// the next time the room is entered.
#include <algorithm>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_ResourceFont.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/MemoryManager.h"

namespace {

using Args = const BuiltInArgs&;

// The name is only read here and not freed. A caller that owns its buffer, as F_ScriptGetText
// does, must free it after this returns.
void ReturnName(ScriptValue* result, const char* name) { Function_ReturnText(result, ScriptText_Create(name)); }

// ---------------------------------------------------------------------------------------------------------
// Scripts

void F_ScriptExists(ScriptValue* result, Args a) { Function_ReturnReal(result, Script_Exists(a.Round(0)) ? 1 : 0); }
void F_ScriptGetName(ScriptValue* result, Args a) { ReturnName(result, Script_GetName(a.Round(0))); }

// The text from GetText belongs to this function, so it is freed once ReturnName has made the
// script's own text from it. A missing script and a script without text both give an empty text.
// The literal used for that never reaches the free, because only the pointer from GetText is
// passed.
void F_ScriptGetText(ScriptValue* result, Args a) {
  CScript* script = Script_Get(a.Round(0));
  char* text = script != nullptr ? script->GetText() : nullptr;
  ReturnName(result, text != nullptr ? text : "");
  MemoryManager_Free(text);
}

// The script index may come as any number kind (compiled code pushes small constants as integers); a text
// or any other kind names no script.
void F_ScriptExecute(ScriptValue* result, CInstance* self, CInstance* other, Args a) {
  // The built-in is registered with -1 and takes a varying number of arguments, so Has(0) must
  // come before the first value is touched. With no arguments the kind stays undefined and the
  // call ends in the message below.
  uint32_t kind = a.Has(0) ? ScriptValue_Kind(&a.Values()[0]) : kValueUndefined;
  bool number = kind == kValueReal || kind == kValueInt32 || kind == kValueInt64;
  // The index is rounded before the kind is known, but it counts only when number is true: the
  // test below stops at !number and does not look up the script.
  int32_t index = a.Round(0);
  if (!number || !Script_Exists(index)) {
    Error_Runtime("Trying to execute non-existing script.", false);
    return;
  }
  // The script index is not passed on; at most 15 arguments follow it.
  int32_t count = std::min(a.Count() - 1, kArgumentSlots - 1);
  // Only the first count slots are ever filled, so the loop that frees them must use the same
  // count. With four arguments in the call, count is 3 and values 1 to 3 are copied to slots 0 to
  // 2.
  ScriptValue arguments[kArgumentSlots];
  for (int32_t i = 0; i < count; ++i) ScriptValue_CopyFresh(&arguments[i], &a.Values()[i + 1]);
  ScriptValue value;
  // The value starts as a real 0, so it is valid to hand over even if the script writes no result.
  ScriptValue_InitReal(&value, 0);
  bool ok = Script_Execute(index, self, other, count, &value, arguments);
  // A failed run is reported but does not return early, since the result must still be handed over
  // and the copied arguments freed. The error text may be null, and then an empty message is used.
  if (!ok) Error_Runtime(g_ErrorText != nullptr ? g_ErrorText : "", false);
  // The old result is released before it is overwritten. The assignment then passes the value's
  // contents to the caller, so value itself must not be freed here; only the argument copies are.
  ScriptValue_Free(result);
  *result = value;
  for (int32_t i = 0; i < count; ++i) ScriptValue_Free(&arguments[i]);
}

// The last number is the argument count. Only script_execute has -1 and is bound with the instance
// form, because it needs self and other and counts its arguments itself.
const BuiltInRegistration kScripts[] = {
    {"script_exists", Function_Bind<F_ScriptExists>, 1},
    {"script_name", Function_Bind<F_ScriptGetName>, 1},
    {"script_get_name", Function_Bind<F_ScriptGetName>, 1},
    {"script_get_text", Function_Bind<F_ScriptGetText>, 1},
    {"script_execute", Function_BindInstance<F_ScriptExecute>, -1},
};

// ---------------------------------------------------------------------------------------------------------
// Timelines: nothing happens, without a message, for a timeline that does not exist.

template <void (*change)(CTimeLine&, Args)>
void TimeLineChange(ScriptValue*, Args a) {
  // The change function gets a reference, so it is called only after the lookup has succeeded. It
  // reads its own arguments from index 1, as index 0 names the timeline.
  if (CTimeLine* timeline = TimeLine_Get(a.Round(0))) change(*timeline, a);
}

void ClearMoments(CTimeLine& t, Args) { t.Clear(); }
void ClearMoment(CTimeLine& t, Args a) { t.DeleteMoment(a.Round(1)); }
// An existing moment at exactly that step runs the script instead; otherwise a new moment is inserted.
void AddMomentScript(CTimeLine& t, Args a) {
  // FindMoment's answer is used only for its sign. Both calls below take the step itself, not the
  // position found, so a step holds at most one moment through this path: adding twice at step 30
  // replaces the script there.
  int32_t step = a.Round(1), script = a.Round(2);
  if (t.FindMoment(step) >= 0)
    t.SetMomentScript(step, script);
  else
    t.InsertMoment(step, script);
}

void F_TimeLineExists(ScriptValue* result, Args a) { Function_ReturnReal(result, TimeLine_Exists(a.Round(0)) ? 1 : 0); }
void F_TimeLineGetName(ScriptValue* result, Args a) { ReturnName(result, TimeLine_GetName(a.Round(0))); }
void F_TimeLineAdd(ScriptValue* result, Args) { Function_ReturnReal(result, TimeLine_Add()); }

void F_TimeLineDelete(ScriptValue* result, Args a) {
  // Deleting a missing timeline is reported, unlike the clearing calls above, which pass over it
  // silently. The result is not written in that case.
  if (!TimeLine_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing timeline.", false);
    return;
  }
  Function_ReturnReal(result, TimeLine_Delete(a.Round(0)) ? 1 : 0);
}

// The arguments are ignored and no timeline changes; the call only writes a line to the console.
// Its row in the table keeps the name known to scripts.
void F_TimeLineMomentAdd(ScriptValue*, Args) { g_Console->Output("timeline_moment_add :: deprecated function\n"); }

void F_TimeLineSize(ScriptValue* result, Args a) {
  const CTimeLine* timeline = TimeLine_Get(a.Round(0));
  // A missing timeline gives 0, the same as an empty one, and not the -1 that path and object
  // queries use.
  Function_ReturnReal(result, timeline != nullptr ? timeline->GetCount() : 0);
}

// Moments are kept in ascending order of steps: the last one is the largest.
void F_TimeLineMaxMoment(ScriptValue* result, Args a) {
  const CTimeLine* timeline = TimeLine_Get(a.Round(0));
  // The count is tested because an empty timeline would otherwise ask for position -1. With
  // moments at 10, 30 and 60 the count is 3 and GetTime(2) gives 60. For an empty or missing
  // timeline the result is not written.
  if (timeline != nullptr && timeline->GetCount() > 0)
    Function_ReturnReal(result, timeline->GetTime(timeline->GetCount() - 1));
}

const BuiltInRegistration kTimeLines[] = {
    {"timeline_exists", Function_Bind<F_TimeLineExists>, 1},
    {"timeline_name", Function_Bind<F_TimeLineGetName>, 1},
    {"timeline_get_name", Function_Bind<F_TimeLineGetName>, 1},
    {"timeline_add", Function_Bind<F_TimeLineAdd>, 0},
    {"timeline_delete", Function_Bind<F_TimeLineDelete>, 1},
    {"timeline_clear", Function_Bind<TimeLineChange<ClearMoments>>, 1},
    {"timeline_moment_clear", Function_Bind<TimeLineChange<ClearMoment>>, 2},
    {"timeline_moment_add_script", Function_Bind<TimeLineChange<AddMomentScript>>, 3},
    {"timeline_moment_add", Function_Bind<F_TimeLineMomentAdd>, 3},
    {"timeline_size", Function_Bind<F_TimeLineSize>, 1},
    {"timeline_max_moment", Function_Bind<F_TimeLineMaxMoment>, 1},
};

// ---------------------------------------------------------------------------------------------------------
// Objects: getters give -1 for an object that does not exist, setters then do nothing. New settings apply
// to instances created afterwards.

template <double (*get)(const CObject&)>
void ObjectQuery(ScriptValue* result, Args a) {
  // For object_get_parent the -1 has two meanings, since an object without a parent also stores
  // -1. A script that must tell them apart needs object_exists.
  const CObject* object = Object_Get(a.Round(0));
  Function_ReturnReal(result, object != nullptr ? get(*object) : -1.0);
}

double Sprite(const CObject& o) { return o.spriteIndex; }
double Mask(const CObject& o) { return o.maskIndex; }
double Parent(const CObject& o) { return o.parentIndex; }
double Depth(const CObject& o) { return o.depth; }
// The masked bit is compared with 0 so that scripts get exactly 1 or 0, whatever the position of
// the flag in the word.
double Solid(const CObject& o) { return (o.flags & kObjectSolid) != 0 ? 1 : 0; }
double Visible(const CObject& o) { return (o.flags & kObjectVisible) != 0 ? 1 : 0; }
double Persistent(const CObject& o) { return (o.flags & kObjectPersistent) != 0 ? 1 : 0; }
double Physics(const CObject& o) { return o.usesPhysics != 0 ? 1 : 0; }

template <void (*change)(CObject&, Args)>
void ObjectChange(ScriptValue*, Args a) {
  if (CObject* object = Object_Get(a.Round(0))) change(*object, a);
}

// The index is stored as given, without a check that it names a sprite, so code that reads the
// field must be ready for a number that names none.
void SetSprite(CObject& o, Args a) { o.spriteIndex = a.Round(1); }
void SetMask(CObject& o, Args a) { o.maskIndex = a.Round(1); }
template <uint32_t flag>
void SetFlag(CObject& o, Args a) {
  // Only the one bit changes and the other flags in the word are kept. With flags 5 and a flag of
  // 2, switching on gives 7, and switching off from 7 gives 5 again.
  o.flags = a.Flag(1) ? o.flags | flag : o.flags & ~flag;
}

// Both arguments are truncated.
void F_ObjectSetDepth(ScriptValue*, Args a) {
  // This does not go through ObjectChange because that rounds the object number. A number of 2.7
  // means object 2 here, but object 3 for object_set_sprite.
  if (CObject* object = Object_Get(a.Trunc(0))) object->depth = a.Trunc(1);
}

void F_ObjectExists(ScriptValue* result, Args a) { Function_ReturnReal(result, Object_Exists(a.Round(0)) ? 1 : 0); }
void F_ObjectGetName(ScriptValue* result, Args a) { ReturnName(result, Object_GetName(a.Round(0))); }

// The walk compares each parent index up the chain, the final -1 included, and stops at the first index
// that names no object. A chain read from a game file may loop: it is walked at most once round.
void F_ObjectIsAncestor(ScriptValue* result, Args a) {
  const CObject* object = Object_Get(a.Round(0));
  // A missing object gives -1, which is distinct from the 1 for a match. Without this test the
  // walk below would start from a null pointer.
  if (object == nullptr) {
    Function_ReturnReal(result, -1);
    return;
  }
  int32_t wanted = a.Round(1);
  // The bound is wide enough for every chain without a loop. With three objects the longest such
  // chain compares three indices, two ancestors and the final -1, while the loop allows four
  // rounds. A looping chain simply runs out of rounds.
  for (int32_t steps = 0; steps <= g_ObjectCount; ++steps) {
    int32_t parent = object->parentIndex;
    // The parent is compared before it is looked up, so asking for -1 matches at the top of an
    // unbroken chain, and so does an index whose object no longer exists.
    if (parent == wanted) {
      Function_ReturnReal(result, 1);
      return;
    }
    object = Object_Get(parent);
    // Leaving the loop here, or by running out of rounds, writes nothing to the result; only a
    // match and a missing object set it.
    if (object == nullptr) break;
  }
}

void F_ObjectSetParent(ScriptValue*, Args a) {
  // Both numbers are truncated, as in F_ObjectSetDepth. A parent of -0.5 therefore becomes 0 and
  // names object 0, not "no parent".
  CObject* object = Object_Get(a.Trunc(0));
  if (object == nullptr) return;
  int32_t parent = a.Trunc(1);
  // Every negative number is stored as -1, the one value that stands for no parent, so -7 ends up
  // as -1 too.
  if (parent < 0) {
    parent = -1;
  } else if (!Object_Exists(parent)) {
    Error_Runtime("Setting a non-existing parent.", false);
    return;
  } else if (parent == object->index || Object_Get(parent)->HasAncestor(object->index)) {
    // The existence test has to stay ahead of this one, which uses Object_Get(parent) without a
    // null check. If object 5 has parent 3, giving object 3 the parent 5 is refused, because 5
    // already has 3 as an ancestor. Such a loop would leave the inheritance chain without an end.
    Error_Runtime("Creating a cycle in the parent relation.", false);
    return;
  }
  // All refusals return above this line, so a rejected parent leaves both the object and the event
  // lists untouched.
  object->parentIndex = parent;
  // Links the parent and rebuilds the per-event object lists: inherited events follow the new parent.
  ObjectLists_Rebuild();
}

void F_ObjectAdd(ScriptValue* result, Args) { Function_ReturnReal(result, Object_Add()); }

void F_ObjectDelete(ScriptValue* result, Args a) {
  // A wrong number is reported and ends the call, so Object_Delete sees only objects that exist,
  // and its answer becomes 1 or 0.
  if (!Object_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing object.", false);
    return;
  }
  Function_ReturnReal(result, Object_Delete(a.Round(0)) ? 1 : 0);
}

void F_ObjectEventClear(ScriptValue*, Args a) {
  const CObject* object = Object_Get(a.Round(0));
  // Arguments 1 and 2 together pick the event. A missing object and an object without that event
  // end the same way, silently and without a rebuild.
  CEvent* event = object != nullptr ? object->GetEvent(a.Round(1), a.Round(2)) : nullptr;
  if (event == nullptr) return;
  // The event is emptied in place first and the lists are rebuilt after it. In the other order the
  // lists would still reflect the event as it was before the clearing.
  event->Clear();
  ObjectLists_Rebuild();
}

void F_ObjectEventAdd(ScriptValue*, Args) { g_Console->Output("object_event_add :: deprecated function\n"); }

// The three flag setters are one template with different flags, so a further flag needs only a row
// here. Rows that name their function directly, such as object_set_parent, do their own lookup and
// checks.
const BuiltInRegistration kObjects[] = {
    {"object_exists", Function_Bind<F_ObjectExists>, 1},
    {"object_name", Function_Bind<F_ObjectGetName>, 1},
    {"object_get_name", Function_Bind<F_ObjectGetName>, 1},
    {"object_get_sprite", Function_Bind<ObjectQuery<Sprite>>, 1},
    {"object_get_mask", Function_Bind<ObjectQuery<Mask>>, 1},
    {"object_get_parent", Function_Bind<ObjectQuery<Parent>>, 1},
    {"object_get_depth", Function_Bind<ObjectQuery<Depth>>, 1},
    {"object_get_solid", Function_Bind<ObjectQuery<Solid>>, 1},
    {"object_get_visible", Function_Bind<ObjectQuery<Visible>>, 1},
    {"object_get_persistent", Function_Bind<ObjectQuery<Persistent>>, 1},
    {"object_get_physics", Function_Bind<ObjectQuery<Physics>>, 1},
    {"object_is_ancestor", Function_Bind<F_ObjectIsAncestor>, 2},
    {"object_set_sprite", Function_Bind<ObjectChange<SetSprite>>, 2},
    {"object_set_mask", Function_Bind<ObjectChange<SetMask>>, 2},
    {"object_set_depth", Function_Bind<F_ObjectSetDepth>, 2},
    {"object_set_solid", Function_Bind<ObjectChange<SetFlag<kObjectSolid>>>, 2},
    {"object_set_visible", Function_Bind<ObjectChange<SetFlag<kObjectVisible>>>, 2},
    {"object_set_persistent", Function_Bind<ObjectChange<SetFlag<kObjectPersistent>>>, 2},
    {"object_set_parent", Function_Bind<F_ObjectSetParent>, 2},
    {"object_add", Function_Bind<F_ObjectAdd>, 0},
    {"object_delete", Function_Bind<F_ObjectDelete>, 1},
    {"object_event_clear", Function_Bind<F_ObjectEventClear>, 3},
    {"object_event_add", Function_Bind<F_ObjectEventAdd>, 4},
};

// ---------------------------------------------------------------------------------------------------------
// Rooms: the setters do nothing for a room that does not exist.

template <void (*change)(CRoom&, Args)>
void RoomChange(ScriptValue*, Args a) {
  // The stored room record is passed by reference and edited in place. The changes below read
  // their own arguments from index 1.
  if (CRoom* room = Room_Get(a.Round(0))) change(*room, a);
}

// The size is written straight to the record, rounded to a whole number and with no limit applied,
// so zero and negative sizes are stored as well.
void SetWidth(CRoom& r, Args a) { r.m_width = a.Round(1); }
void SetHeight(CRoom& r, Args a) { r.m_height = a.Round(1); }
void SetCaption(CRoom& r, Args a) { r.SetCaption(a.Text(1)); }
void SetPersistent(CRoom& r, Args a) { r.m_persistent = a.Flag(1) ? 1 : 0; }
void SetViewsEnabled(CRoom& r, Args a) { r.m_enableViews = a.Flag(1) ? 1 : 0; }

void SetCode(CRoom& r, Args a) {
  // The room owns its creation code text, so the old text is freed before the pointer is replaced.
  // The new text is duplicated because the argument's text belongs to the script value. Without a
  // text the pointer becomes null and the room has no creation code text.
  MemoryManager_Free(r.m_creationCodeText);
  r.m_creationCodeText = a.Text(1) != nullptr ? StringDuplicate(a.Text(1)) : nullptr;
}

void SetBackgroundColour(CRoom& r, Args a) {
  r.m_colour = a.Round(1);
  r.m_showColour = a.Flag(2) ? 1 : 0;
}

void SetBackground(CRoom& r, Args a) {
  int32_t layer = a.Round(1);
  // The layer indexes a fixed array, so valid numbers run from 0 to kRoomLayers - 1. Any other
  // layer is ignored without a message.
  if (layer < 0 || layer >= kRoomLayers) return;
  RoomBackground& b = r.m_backgrounds[layer];
  b.visible = a.Flag(2) ? 1 : 0;
  b.foreground = a.Flag(3) ? 1 : 0;
  // The background index is stored unchecked, unlike in AddTile, which refuses a background that
  // does not exist.
  b.index = a.Round(4);
  b.x = a.Float(5);
  b.y = a.Float(6);
  b.htiled = a.Flag(7) ? 1 : 0;
  b.vtiled = a.Flag(8) ? 1 : 0;
  b.hspeed = a.Float(9);
  b.vspeed = a.Float(10);
  b.alpha = a.Float(11);
  // The call has no scale arguments, so the layer always goes back to its natural size. A scale
  // the layer had before is lost.
  b.xscale = 1;
  b.yscale = 1;
}

// The view area is rounded and kept as reals; the rest are integers.
void SetView(CRoom& r, Args a) {
  int32_t index = a.Round(1);
  // Views follow the same rule as background layers: a number outside 0 to kRoomViews - 1 is
  // ignored silently, before the array is touched.
  if (index < 0 || index >= kRoomViews) return;
  RoomView& v = r.m_views[index];
  v.visible = a.Flag(2) ? 1 : 0;
  // Rounding comes before the conversion, so 10.6 is kept as 11.0. Fractions of the view area do
  // not survive even though the fields could hold them.
  v.viewX = static_cast<float>(a.Round(3));
  v.viewY = static_cast<float>(a.Round(4));
  v.viewWidth = static_cast<float>(a.Round(5));
  v.viewHeight = static_cast<float>(a.Round(6));
  v.portX = a.Round(7);
  v.portY = a.Round(8);
  v.portWidth = a.Round(9);
  v.portHeight = a.Round(10);
  v.hborder = a.Round(11);
  v.vborder = a.Round(12);
  v.hspeed = a.Round(13);
  v.vspeed = a.Round(14);
  // All settings of the view are replaced in one call, so a script must pass the ones it wants to
  // keep as well. The followed object's index is the sixteenth argument, at index 15.
  v.objectFollowed = a.Round(15);
}

void ClearInstances(CRoom& r, Args) { r.ClearInstanceEntries(); }
void ClearTiles(CRoom& r, Args) { r.ClearTileEntries(); }

void F_RoomExists(ScriptValue* result, Args a) { Function_ReturnReal(result, Room_Exists(a.Round(0)) ? 1 : 0); }
void F_RoomGetName(ScriptValue* result, Args a) { ReturnName(result, Room_GetName(a.Round(0))); }
void F_RoomAdd(ScriptValue* result, Args) { Function_ReturnReal(result, Room_Add()); }

void F_RoomDuplicate(ScriptValue* result, Args a) {
  if (!Room_Exists(a.Round(0))) {
    Error_Runtime("Trying to duplicate non-existing room.", false);
    return;
  }
  // The new room's number goes back to the script. The test above keeps a missing source from
  // reaching Room_Duplicate.
  Function_ReturnReal(result, Room_Duplicate(a.Round(0)));
}

void F_RoomAssign(ScriptValue*, Args a) {
  // Room_Assign reports failure itself, so no separate existence tests are made, and the one
  // message does not tell which room was at fault.
  if (!Room_Assign(a.Round(0), a.Round(1))) Error_Runtime("Error assigning a room.", false);
}

// The entry's position is truncated to whole pixels; its id is the next of the instance-id counter.
void F_RoomInstanceAdd(ScriptValue* result, Args a) {
  CRoom* room = Room_Get(a.Round(0));
  // A missing room gives -1 without a message. The object number in argument 3 is passed on
  // unchecked.
  Function_ReturnReal(result, room != nullptr ? room->AddInstanceEntry(a.Float(1), a.Float(2), a.Round(3)) : -1);
}

// room_tile_add and room_tile_add_ext: the background is checked before the room; every integer is rounded.
void AddTile(ScriptValue* result, Args a, float xscale, float yscale, uint32_t colour) {
  // The result is set to -1 first so that both early returns leave it there. A missing background
  // is reported, while a missing room stays silent.
  Function_ReturnReal(result, -1);
  if (!Background_Exists(a.Round(1))) {
    Error_Runtime("Background does not exist.", false);
    return;
  }
  CRoom* room = Room_Get(a.Round(0));
  if (room == nullptr) return;
  // Arguments 1 to 5 go on as integers. Arguments 6 to 8 are rounded as well and only then turned
  // into floats, so a position of 16.5 does not reach the tile as a fraction. The scales come from
  // the caller and are not rounded.
  int32_t id =
      room->AddTileEntry(a.Round(1), a.Round(2), a.Round(3), a.Round(4), a.Round(5), static_cast<float>(a.Round(6)),
                         static_cast<float>(a.Round(7)), static_cast<float>(a.Round(8)), xscale, yscale, colour);
  Function_ReturnReal(result, id);
}

// The scales are 1 and the colour has all bits set, which is the value F_RoomTileAddExt builds for
// an alpha of 1.
void F_RoomTileAdd(ScriptValue* result, Args a) { AddTile(result, a, 1, 1, 0xFFFFFFFF); }

// The alpha, clamped to 0..1, goes into the colour's top byte (times 255, truncated); NaN, which no clamp
// moves, gives the byte 0.
void F_RoomTileAddExt(ScriptValue* result, Args a) {
  // An alpha of 0.5 gives 127.5, truncated to 127 or 0x7F, so the colour becomes 0x7FFFFFFF. The
  // clamp keeps 1.5 from overflowing the byte: it counts as 1 and gives 0xFF.
  double alpha = std::clamp(a.Real(11), 0.0, 1.0);
  auto top = static_cast<uint32_t>(Real_TruncInt32(alpha * 255.0)) & 0xFFu;
  uint32_t colour = 0xFFFFFFu | (top << 24);
  AddTile(result, a, a.Float(9), a.Float(10), colour);
}

const BuiltInRegistration kRooms[] = {
    {"room_exists", Function_Bind<F_RoomExists>, 1},
    {"room_name", Function_Bind<F_RoomGetName>, 1},
    {"room_get_name", Function_Bind<F_RoomGetName>, 1},
    {"room_set_width", Function_Bind<RoomChange<SetWidth>>, 2},
    {"room_set_height", Function_Bind<RoomChange<SetHeight>>, 2},
    {"room_set_caption", Function_Bind<RoomChange<SetCaption>>, 2},
    {"room_set_persistent", Function_Bind<RoomChange<SetPersistent>>, 2},
    {"room_set_code", Function_Bind<RoomChange<SetCode>>, 2},
    {"room_set_background_color", Function_Bind<RoomChange<SetBackgroundColour>>, 3},
    {"room_set_background_colour", Function_Bind<RoomChange<SetBackgroundColour>>, 3},
    {"room_set_background", Function_Bind<RoomChange<SetBackground>>, 12},
    {"room_set_view", Function_Bind<RoomChange<SetView>>, 16},
    {"room_set_view_enabled", Function_Bind<RoomChange<SetViewsEnabled>>, 2},
    {"room_add", Function_Bind<F_RoomAdd>, 0},
    {"room_duplicate", Function_Bind<F_RoomDuplicate>, 1},
    {"room_assign", Function_Bind<F_RoomAssign>, 2},
    {"room_instance_add", Function_Bind<F_RoomInstanceAdd>, 4},
    {"room_instance_clear", Function_Bind<RoomChange<ClearInstances>>, 1},
    {"room_tile_add", Function_Bind<F_RoomTileAdd>, 9},
    {"room_tile_add_ext", Function_Bind<F_RoomTileAddExt>, 12},
    {"room_tile_clear", Function_Bind<RoomChange<ClearTiles>>, 1},
};

// ---------------------------------------------------------------------------------------------------------
// Assets: looked up by exact name in the order the name resolution of code tries the kinds.

void F_AssetGetIndex(ScriptValue* result, Args a) {
  ScriptValue value;
  // The text is read only when the argument is a string, because the test stops at the first false
  // part. The local value is copied to the result only after the name was resolved; otherwise it
  // holds nothing usable.
  if (a.IsString(0) && Code_Constant_ResolveName(a.Text(0), &value)) {
    *result = value;
    return;
  }
  Function_ReturnReal(result, -1);
}

// The kind numbers scripts compare with, by lookup kind; constants are not considered.
constexpr int32_t kAssetTypeOf[kAssetKindCount] = {
    0,  // object
    1,  // sprite
    2,  // legacy sound
    2,  // audio sound
    4,  // background
    5,  // path
    7,  // font
    8,  // timeline
    6,  // script
    3,  // room
};

void F_AssetGetType(ScriptValue* result, Args a) {
  // The answer -1 is set first and stands for an argument that is no string, for a null text and
  // for a name no kind knows.
  Function_ReturnReal(result, -1);
  if (!a.IsString(0) || a.Text(0) == nullptr) return;
  for (int32_t kind = 0; kind < kAssetKindCount; ++kind) {
    // A kind may have no lookup function, and it is then skipped. The first kind that finds the
    // name wins, so the order of kinds decides when two assets share a name.
    auto find = g_CodeLookups.assetFind[kind];
    if (find != nullptr && find(a.Text(0)) >= 0) {
      // The lookup kind is not the number scripts see: a script is found at position 8 but
      // reported as 6, and a timeline at position 7 is reported as 8. The table must therefore
      // keep the order of assetFind.
      Function_ReturnReal(result, kAssetTypeOf[kind]);
      return;
    }
  }
}

const BuiltInRegistration kAssets[] = {
    {"asset_get_index", Function_Bind<F_AssetGetIndex>, 1},
    {"asset_get_type", Function_Bind<F_AssetGetType>, 1},
};

}  // namespace

// Only the script table is registered here. The other tables have their own entry below, so the
// registrar can place the two groups separately.
void Function_Resource_InitScripts() { Function_RegisterTable(kScripts); }

void Function_Resource_InitTimeLinesObjectsRooms() {
  // The order of these calls is the order in which the built-ins are registered. Assets stay last,
  // as the header promises that they end the family.
  Function_RegisterTable(kTimeLines);
  Function_RegisterTable(kObjects);
  Function_RegisterTable(kRooms);
  Function_RegisterTable(kAssets);
}
