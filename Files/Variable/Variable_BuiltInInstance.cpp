// The built-in instance variables, ids 0 to 83 of the built-in variable table: x, speed, sprite_index,
// alarm and their kin read and write fields of the instance; a few read global state and sit here only by
// their registration order. The physics entries (53 to 80) live in Variable_BuiltInPhysics.
//
// Every getter gives a real. Every setter takes the value as a real (an integer kind by its value, any
// other kind as 0) and converts it: "float" narrows it to single precision; "int" narrows it to single
// precision, then rounds to the nearest integer with ties to even; "flag" is int then 0 or 1; "half flag"
// rounds without narrowing and is 1 from 1 up.
#include <cmath>
#include <cstddef>

#include "Files/Graphics/Graphics_Device.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_BuiltInPhysics.h"

namespace {

// Full double precision is kept here. SV_ImageSingle and SV_ImageBlend call this directly because
// a single-precision step would change their result; the other setters use the converting helpers
// below.
inline double RealOf(const ScriptValue* value) { return ScriptValue_NumberOrZero(value); }

// A value that single precision cannot hold does not read back as written: 0.1 is stored as about
// 0.10000000149 and the getter widens that, so a script comparing it with 0.1 finds a difference.
inline float AsFloat(const ScriptValue* value) { return static_cast<float>(RealOf(value)); }
// The narrowing comes first and can change large values: 16777217 becomes 16777216 before it is
// rounded. Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
inline int32_t AsInt(const ScriptValue* value) { return Real_RoundInt32(static_cast<float>(RealOf(value))); }
// Tests the rounded integer against 0, so 0.5 gives 0, 0.6 gives 1 and a negative value such as -1
// also gives 1.
inline uint8_t AsFlag(const ScriptValue* value) { return AsInt(value) != 0 ? 1 : 0; }
// Differs from AsFlag in two ways: -1 gives 0 here, and a value just above 0.5, such as
// 0.50000000001, gives 1 because it is not first narrowed to 0.5.
inline uint8_t AsHalfFlag(const ScriptValue* value) { return Real_RoundInt32(RealOf(value)) >= 1 ? 1 : 0; }

// The true result lets a getter finish in a single return. The int32, uint32 and float fields
// passed in all fit a double exactly, so nothing is lost on the way out.
inline bool Give(ScriptValue* out, double value) {
  ScriptValue_InitReal(out, value);
  return true;
}
// A read without an instance to read from fails.
inline bool NoSelf(ScriptValue* out) {
  // The output is still set to a real 0, so a caller that goes on despite the false result finds a
  // valid value there.
  ScriptValue_InitReal(out, 0);
  return false;
}

// Fields read and written as they are.
template <float CInstance::*Field>
bool GetFloat(CInstance* self, int32_t, ScriptValue* out) {
  // The field is a template argument, so each variable gets a plain function of its own with the
  // getter signature the table needs. The index parameter is ignored, as these variables are not
  // arrays.
  return self != nullptr ? Give(out, self->*Field) : NoSelf(out);
}
// A direct store: no setter of the instance runs and nothing is marked as changed. Use it for a
// field only if no other state has to follow the new value; otherwise go through SetThroughFloat
// or a setter of its own.
template <float CInstance::*Field>
bool SetFloat(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->*Field = AsFloat(value);
  return true;
}
// For int32 fields that are read as they stand, with no check that an index stored there still
// refers to anything.
template <int32_t CInstance::*Field>
bool GetInt(CInstance* self, int32_t, ScriptValue* out) {
  return self != nullptr ? Give(out, self->*Field) : NoSelf(out);
}
// The same direct store as SetFloat, after rounding. No range check is made, so path_endaction and
// timeline_index keep whatever integer the script wrote.
template <int32_t CInstance::*Field>
bool SetInt(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->*Field = AsInt(value);
  return true;
}
// Any nonzero byte reads as exactly 1, so scripts see 0 or 1 even if other code stored a different
// nonzero value in the field.
template <uint8_t CInstance::*Field>
bool GetByte(CInstance* self, int32_t, ScriptValue* out) {
  return self != nullptr ? Give(out, self->*Field != 0 ? 1 : 0) : NoSelf(out);
}
// For solid, visible and persistent, where a negative number counts as true.
template <uint8_t CInstance::*Field>
bool SetFlag(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->*Field = AsFlag(value);
  return true;
}
// For timeline_running and timeline_loop, where a negative number counts as false. Swapping this
// with SetFlag would change what a script gets by writing -1.
template <uint8_t CInstance::*Field>
bool SetHalfFlag(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->*Field = AsHalfFlag(value);
  return true;
}
// Fields written through a setter of the instance.
template <void (CInstance::*Setter)(float)>
bool SetThroughFloat(CInstance* self, int32_t, const ScriptValue* value) {
  // The check must come before the call, since calling a member function through a null instance
  // is undefined.
  if (self == nullptr) return false;
  (self->*Setter)(AsFloat(value));
  return true;
}
// Used for sprite_index and mask_index. The setter gets the rounded integer, so the instance can
// bring other state in line with the change; storing the field directly would bypass that.
template <void (CInstance::*Setter)(int32_t)>
bool SetThroughInt(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  (self->*Setter)(AsInt(value));
  return true;
}

// From here on each name is a compile-time function pointer made from a template above. A GV_ name
// reads and an SV_ name writes. The variables whose setter is missing from this list either have a
// handwritten one further down or are read-only. The x and y setters are handwritten because they
// must hand both coordinates to SetPosition.
constexpr auto GV_X = GetFloat<&CInstance::i_x>;
constexpr auto GV_Y = GetFloat<&CInstance::i_y>;
constexpr auto GV_XPrevious = GetFloat<&CInstance::i_xprevious>;
constexpr auto SV_XPrevious = SetFloat<&CInstance::i_xprevious>;
constexpr auto GV_YPrevious = GetFloat<&CInstance::i_yprevious>;
constexpr auto SV_YPrevious = SetFloat<&CInstance::i_yprevious>;
constexpr auto GV_XStart = GetFloat<&CInstance::i_xstart>;
constexpr auto SV_XStart = SetFloat<&CInstance::i_xstart>;
constexpr auto GV_YStart = GetFloat<&CInstance::i_ystart>;
constexpr auto SV_YStart = SetFloat<&CInstance::i_ystart>;
// The four motion variables hspeed, vspeed, direction and speed are read straight from their own
// fields but written through setters of the instance. Replacing one of those with SetFloat would
// change one field and leave the other three as they were.
constexpr auto GV_HSpeed = GetFloat<&CInstance::i_hspeed>;
constexpr auto SV_HSpeed = SetThroughFloat<&CInstance::SetHSpeed>;
constexpr auto GV_VSpeed = GetFloat<&CInstance::i_vspeed>;
constexpr auto SV_VSpeed = SetThroughFloat<&CInstance::SetVSpeed>;
constexpr auto GV_Direction = GetFloat<&CInstance::i_direction>;
constexpr auto SV_Direction = SetThroughFloat<&CInstance::SetDirection>;
constexpr auto GV_Speed = GetFloat<&CInstance::i_speed>;
constexpr auto SV_Speed = SetThroughFloat<&CInstance::SetSpeed>;
constexpr auto GV_Friction = GetFloat<&CInstance::i_friction>;
constexpr auto SV_Friction = SetFloat<&CInstance::i_friction>;
constexpr auto GV_Gravity = GetFloat<&CInstance::i_gravity>;
constexpr auto SV_Gravity = SetFloat<&CInstance::i_gravity>;
constexpr auto GV_GravityDirection = GetFloat<&CInstance::i_gravitydir>;
constexpr auto SV_GravityDirection = SetFloat<&CInstance::i_gravitydir>;
// The object index and the id have no setter, so a script cannot change an instance's identity
// through these entries.
constexpr auto GV_ObjectIndex = GetInt<&CInstance::i_objindex>;
constexpr auto GV_Id = GetInt<&CInstance::i_id>;
constexpr auto GV_Solid = GetByte<&CInstance::i_solid>;
constexpr auto SV_Solid = SetFlag<&CInstance::i_solid>;
constexpr auto GV_Visible = GetByte<&CInstance::i_visible>;
constexpr auto SV_Visible = SetFlag<&CInstance::i_visible>;
constexpr auto GV_Persistent = GetByte<&CInstance::i_persistent>;
constexpr auto SV_Persistent = SetFlag<&CInstance::i_persistent>;
// Only the getter is made here; SV_Depth below also has to queue the re-sort.
constexpr auto GV_Depth = GetFloat<&CInstance::i_depth>;
constexpr auto GV_SpriteIndex = GetInt<&CInstance::i_spriteindex>;
constexpr auto SV_SpriteIndex = SetThroughInt<&CInstance::SetSpriteIndex>;
constexpr auto GV_ImageIndex = GetFloat<&CInstance::i_imageindex>;
// The frame is stored as given, fraction included. It is not wrapped or limited to the number of
// frames at this point, so code that picks a frame has to cope with any value.
constexpr auto SV_ImageIndex = SetFloat<&CInstance::i_imageindex>;
constexpr auto GV_ImageXScale = GetFloat<&CInstance::i_imagescalex>;
constexpr auto SV_ImageXScale = SetThroughFloat<&CInstance::SetImageXScale>;
constexpr auto GV_ImageYScale = GetFloat<&CInstance::i_imagescaley>;
constexpr auto SV_ImageYScale = SetThroughFloat<&CInstance::SetImageYScale>;
constexpr auto GV_ImageAngle = GetFloat<&CInstance::i_imageangle>;
constexpr auto SV_ImageAngle = SetThroughFloat<&CInstance::SetImageAngle>;
constexpr auto GV_ImageAlpha = GetFloat<&CInstance::i_imagealpha>;
constexpr auto SV_ImageAlpha = SetFloat<&CInstance::i_imagealpha>;
constexpr auto GV_ImageSpeed = GetFloat<&CInstance::i_imagespeed>;
constexpr auto SV_ImageSpeed = SetFloat<&CInstance::i_imagespeed>;
constexpr auto GV_MaskIndex = GetInt<&CInstance::i_maskindex>;
constexpr auto SV_MaskIndex = SetThroughInt<&CInstance::SetMaskIndex>;
// The path index is read-only here, while the position, speed and other settings of the path can
// be written.
constexpr auto GV_PathIndex = GetInt<&CInstance::i_pathindex>;
constexpr auto GV_PathPosition = GetFloat<&CInstance::i_pathposition>;
constexpr auto SV_PathPosition = SetThroughFloat<&CInstance::SetPathPosition>;
constexpr auto GV_PathPositionPrevious = GetFloat<&CInstance::i_pathpositionprevious>;
constexpr auto SV_PathPositionPrevious = SetThroughFloat<&CInstance::SetPathPositionPrevious>;
constexpr auto GV_PathSpeed = GetFloat<&CInstance::i_pathspeed>;
constexpr auto SV_PathSpeed = SetThroughFloat<&CInstance::SetPathSpeed>;
constexpr auto GV_PathScale = GetFloat<&CInstance::i_pathscale>;
constexpr auto SV_PathScale = SetFloat<&CInstance::i_pathscale>;
constexpr auto GV_PathOrientation = GetFloat<&CInstance::i_pathorientation>;
constexpr auto SV_PathOrientation = SetFloat<&CInstance::i_pathorientation>;
constexpr auto GV_PathEndAction = GetInt<&CInstance::i_pathend>;
constexpr auto SV_PathEndAction = SetInt<&CInstance::i_pathend>;
constexpr auto GV_TimelineIndex = GetInt<&CInstance::i_timelineindex>;
constexpr auto SV_TimelineIndex = SetInt<&CInstance::i_timelineindex>;
constexpr auto GV_TimelinePosition = GetFloat<&CInstance::i_timelineposition>;
constexpr auto SV_TimelinePosition = SetFloat<&CInstance::i_timelineposition>;
constexpr auto GV_TimelineSpeed = GetFloat<&CInstance::i_timelinespeed>;
constexpr auto SV_TimelineSpeed = SetFloat<&CInstance::i_timelinespeed>;
constexpr auto GV_TimelineRunning = GetByte<&CInstance::i_timelinerunning>;
// A half flag, unlike solid or visible: writing -1 stops the timeline.
constexpr auto SV_TimelineRunning = SetHalfFlag<&CInstance::i_timelinerunning>;
constexpr auto GV_TimelineLoop = GetByte<&CInstance::i_timelineloop>;
constexpr auto SV_TimelineLoop = SetHalfFlag<&CInstance::i_timelineloop>;

// Goes through SetPosition instead of storing i_x, so the instance learns of the move. The current
// y is passed back unchanged, which makes this a move along one axis.
bool SV_X(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->SetPosition(AsFloat(value), self->i_y);
  return true;
}

// The mirror of SV_X: x is passed back unchanged and only y takes the new value. Writing x and
// then y therefore makes two separate moves.
bool SV_Y(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->SetPosition(self->i_x, AsFloat(value));
  return true;
}

// alarm[i]: an index outside 0..11 (no index included) is alarm 0.
inline int32_t AlarmIndex(int32_t index) { return index >= 0 && index < kAlarmCount ? index : 0; }

// Because of AlarmIndex a bad index does not fail: alarm[12] and alarm[-1] both read alarm 0, and
// the getter answers true.
bool GV_Alarm(CInstance* self, int32_t index, ScriptValue* out) {
  return self != nullptr ? Give(out, self->GetAlarm(AlarmIndex(index))) : NoSelf(out);
}

// The index is folded the same way as in the getter, so a write to alarm[12] overwrites alarm 0.
// The count is rounded to an integer: 2.5 sets 2.
bool SV_Alarm(CInstance* self, int32_t index, const ScriptValue* value) {
  if (self == nullptr) return false;
  self->SetAlarm(AlarmIndex(index), AsInt(value));
  return true;
}

// Only a different depth queues a re-sort of the room's list after the pass (a NaN always differs).
bool SV_Depth(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  // Narrowed before the comparison so that float meets float. Writing 0.1 a second time then
  // compares equal; the unnarrowed 0.1 would differ from the stored float and queue a re-sort on
  // every write.
  float depth = AsFloat(value);
  if (depth != self->i_depth) {
    // The new depth is stored before the change is queued, so a read of depth straight after the
    // write already gives the new value even though the list has not been re-sorted yet.
    self->i_depth = depth;
    self->QueueDepthChange();
  }
  return true;
}

// Side is the index into i_bbox: 0 left, 1 top, 2 right, 3 bottom.
template <int Side>
bool GetBoundingBox(CInstance* self, int32_t, ScriptValue* out) {
  if (self == nullptr) return NoSelf(out);
  // The box is worked out on demand. While the dirty mark is set, i_bbox may still describe an
  // earlier position or shape, so it has to be recomputed before a side is read. This is also why
  // the bbox entries have no float field offset in the table: a direct read would skip this step.
  if (self->i_bboxdirty != 0) self->ComputeBoundingBox();
  return Give(out, self->i_bbox[Side]);
}
// Mind the order: the array runs left, top, right, bottom, while the table below registers left,
// right, top, bottom.
constexpr auto GV_BBoxLeft = GetBoundingBox<0>;
constexpr auto GV_BBoxTop = GetBoundingBox<1>;
constexpr auto GV_BBoxRight = GetBoundingBox<2>;
constexpr auto GV_BBoxBottom = GetBoundingBox<3>;

// image_single: -1 while the image animates, else the frame shown; writing a frame stops the animation,
// writing a negative value starts it again.
bool GV_ImageSingle(CInstance* self, int32_t, ScriptValue* out) {
  if (self == nullptr) return NoSelf(out);
  // Any nonzero speed counts as animating, a negative one included. With speed 0 the stored
  // image_index is given as it is, so a frame of 2.5 reads as 2.5.
  return Give(out, self->i_imagespeed != 0 ? -1.0 : static_cast<double>(self->i_imageindex));
}

bool SV_ImageSingle(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  // The sign is tested on the double, before any narrowing, so even a tiny negative value counts
  // as negative.
  double frame = RealOf(value);
  if (frame < 0) {
    // The speed becomes 1 whatever it was before the animation was stopped, and image_index is
    // left alone, so the animation goes on from the frame shown.
    self->i_imagespeed = 1;
  } else {
    // Writing 3 sets image_index to 3 and image_speed to 0, after which image_single reads 3. If
    // the speed were not cleared, the read would give -1.
    self->i_imageindex = static_cast<float>(frame);
    self->i_imagespeed = 0;
  }
  return true;
}

// The number is asked of the instance on each read instead of being kept in a field, so there is
// nothing to write and no setter is registered.
bool GV_ImageNumber(CInstance* self, int32_t, ScriptValue* out) {
  return self != nullptr ? Give(out, self->GetImageNumber()) : NoSelf(out);
}

// sprite_width and its kin: the sprite's size or origin times the image scale; 0 without a sprite.
template <int Field>
bool GetSpriteMeasure(CInstance* self, int32_t, ScriptValue* out) {
  if (self == nullptr) return NoSelf(out);
  // The sprite is looked up on each read, so a changed sprite_index shows at once.
  const CSprite* sprite = Sprite_Get(self->i_spriteindex);
  // An instance without a sprite is a normal case: the read succeeds with 0, unlike a read without
  // an instance, which fails.
  if (sprite == nullptr) return Give(out, 0);
  // Field picks the measure: 0 width, 1 height, 2 x origin, and any other value the y origin.
  int32_t measure = Field == 0   ? sprite->width
                    : Field == 1 ? sprite->height
                    : Field == 2 ? sprite->xOrigin
                                 : sprite->yOrigin;
  // The horizontal measures 0 and 2 take the x scale, the vertical ones the y scale. The sign is
  // kept: a sprite 32 wide with image_xscale -2 gives a sprite_width of -64.
  float scale = Field == 0 || Field == 2 ? self->i_imagescalex : self->i_imagescaley;
  return Give(out, static_cast<float>(measure) * scale);
}
constexpr auto GV_SpriteWidth = GetSpriteMeasure<0>;
constexpr auto GV_SpriteHeight = GetSpriteMeasure<1>;
constexpr auto GV_SpriteXOffset = GetSpriteMeasure<2>;
constexpr auto GV_SpriteYOffset = GetSpriteMeasure<3>;

// Colours keep all 32 bits: the read is unsigned, the write rounds the real to an integer and keeps its
// low 32 bits (a single-precision step would lose the low bits of colours with alpha).
bool GV_ImageBlend(CInstance* self, int32_t, ScriptValue* out) {
  // The field is a signed int32, so without the cast 0xFF0000FF would read as -16776961 instead of
  // 4278190335.
  return self != nullptr ? Give(out, static_cast<uint32_t>(self->i_imageblend)) : NoSelf(out);
}

bool SV_ImageBlend(CInstance* self, int32_t, const ScriptValue* value) {
  if (self == nullptr) return false;
  // Rounding goes to 64 bits because 4278190335 does not fit an int32. The cast to uint32 then
  // keeps the low 32 bits, so a write of -1 stores all bits set and reads back as 4294967295.
  self->i_imageblend = static_cast<int32_t>(static_cast<uint32_t>(Real_RoundInt64(RealOf(value))));
  return true;
}

// These five reads ignore the instance, so they succeed even when self is null.
bool GV_AsyncLoad(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_AsyncLoad); }
bool GV_IAPData(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_IAPData); }
bool GV_DisplayAA(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_AntialiasSupport); }
bool GV_DeltaTime(CInstance*, int32_t, ScriptValue* out) { return Give(out, static_cast<double>(g_DeltaTime)); }
// A constant: this entry reads 1 whatever the state of the program.
bool GV_WebGLEnabled(CInstance*, int32_t, ScriptValue* out) { return Give(out, 1); }

}  // namespace

// Adds the entries in table order. The place an entry gets in the shared built-in table is its id,
// so this has to run before any other built-in variable is added, or the ids would not start at 0.
void Variable_RegisterInstanceVariables() {
  // The last member has a default, so an entry written with three values gets -1, meaning that it
  // has no float field to read directly.
  struct Entry {
    const char* name;
    BuiltInGetter getter;
    BuiltInSetter setter;
    int32_t floatField = -1;  // the getter gives this float field as it is (see BuiltInVariable)
  };
// Gives the byte offset of a field within CInstance. Use it only on an entry whose getter is a
// plain GetFloat of that same field; a getter that computes, checks a dirty mark or reads an
// integer must keep the -1.
#define FLOAT_FIELD(field) static_cast<int32_t>(offsetof(CInstance, field))
  // The position in this list is the variable's id, so inserting, removing or moving a line shifts
  // the ids of those after it. A null setter marks a variable that cannot be written.
  static const Entry kEntries[] = {
      {"x", GV_X, SV_X, FLOAT_FIELD(i_x)},
      {"y", GV_Y, SV_Y, FLOAT_FIELD(i_y)},
      {"xprevious", GV_XPrevious, SV_XPrevious, FLOAT_FIELD(i_xprevious)},
      {"yprevious", GV_YPrevious, SV_YPrevious, FLOAT_FIELD(i_yprevious)},
      {"xstart", GV_XStart, SV_XStart, FLOAT_FIELD(i_xstart)},
      {"ystart", GV_YStart, SV_YStart, FLOAT_FIELD(i_ystart)},
      {"hspeed", GV_HSpeed, SV_HSpeed, FLOAT_FIELD(i_hspeed)},
      {"vspeed", GV_VSpeed, SV_VSpeed, FLOAT_FIELD(i_vspeed)},
      {"direction", GV_Direction, SV_Direction, FLOAT_FIELD(i_direction)},
      {"speed", GV_Speed, SV_Speed, FLOAT_FIELD(i_speed)},
      {"friction", GV_Friction, SV_Friction, FLOAT_FIELD(i_friction)},
      {"gravity", GV_Gravity, SV_Gravity, FLOAT_FIELD(i_gravity)},
      {"gravity_direction", GV_GravityDirection, SV_GravityDirection, FLOAT_FIELD(i_gravitydir)},
      {"object_index", GV_ObjectIndex, nullptr},
      {"id", GV_Id, nullptr},
      {"alarm", GV_Alarm, SV_Alarm},
      {"solid", GV_Solid, SV_Solid},
      {"visible", GV_Visible, SV_Visible},
      {"persistent", GV_Persistent, SV_Persistent},
      {"depth", GV_Depth, SV_Depth, FLOAT_FIELD(i_depth)},
      {"bbox_left", GV_BBoxLeft, nullptr},
      {"bbox_right", GV_BBoxRight, nullptr},
      {"bbox_top", GV_BBoxTop, nullptr},
      {"bbox_bottom", GV_BBoxBottom, nullptr},
      {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
      {"image_index", GV_ImageIndex, SV_ImageIndex, FLOAT_FIELD(i_imageindex)},
      {"image_single", GV_ImageSingle, SV_ImageSingle},
      {"image_number", GV_ImageNumber, nullptr},
      {"sprite_width", GV_SpriteWidth, nullptr},
      {"sprite_height", GV_SpriteHeight, nullptr},
      {"sprite_xoffset", GV_SpriteXOffset, nullptr},
      {"sprite_yoffset", GV_SpriteYOffset, nullptr},
      {"image_xscale", GV_ImageXScale, SV_ImageXScale, FLOAT_FIELD(i_imagescalex)},
      {"image_yscale", GV_ImageYScale, SV_ImageYScale, FLOAT_FIELD(i_imagescaley)},
      {"image_angle", GV_ImageAngle, SV_ImageAngle, FLOAT_FIELD(i_imageangle)},
      {"image_alpha", GV_ImageAlpha, SV_ImageAlpha, FLOAT_FIELD(i_imagealpha)},
      {"image_blend", GV_ImageBlend, SV_ImageBlend},
      {"image_speed", GV_ImageSpeed, SV_ImageSpeed, FLOAT_FIELD(i_imagespeed)},
      {"mask_index", GV_MaskIndex, SV_MaskIndex},
      {"path_index", GV_PathIndex, nullptr},
      {"path_position", GV_PathPosition, SV_PathPosition, FLOAT_FIELD(i_pathposition)},
      {"path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious, FLOAT_FIELD(i_pathpositionprevious)},
      {"path_speed", GV_PathSpeed, SV_PathSpeed, FLOAT_FIELD(i_pathspeed)},
      {"path_scale", GV_PathScale, SV_PathScale, FLOAT_FIELD(i_pathscale)},
      {"path_orientation", GV_PathOrientation, SV_PathOrientation, FLOAT_FIELD(i_pathorientation)},
      {"path_endaction", GV_PathEndAction, SV_PathEndAction},
      {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
      {"timeline_position", GV_TimelinePosition, SV_TimelinePosition, FLOAT_FIELD(i_timelineposition)},
      {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed, FLOAT_FIELD(i_timelinespeed)},
      {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
      {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
      {"async_load", GV_AsyncLoad, nullptr},
      {"iap_data", GV_IAPData, nullptr},
      {"phy_rotation", GV_PhyRotation, SV_PhyRotation},
      {"phy_position_x", GV_PhyPositionX, SV_PhyPositionX},
      {"phy_position_y", GV_PhyPositionY, SV_PhyPositionY},
      {"phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity},
      {"phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX},
      {"phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY},
      {"phy_speed_x", GV_PhySpeedX, SV_PhySpeedX},
      {"phy_speed_y", GV_PhySpeedY, SV_PhySpeedY},
      {"phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping},
      {"phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping},
      {"phy_bullet", GV_PhyBullet, SV_PhyBullet},
      {"phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation},
      {"phy_active", GV_PhyActive, SV_PhyActive},
      {"phy_mass", GV_PhyMass, nullptr},
      {"phy_inertia", GV_PhyInertia, nullptr},
      {"phy_com_x", GV_PhyComX, nullptr},
      {"phy_com_y", GV_PhyComY, nullptr},
      {"phy_speed", GV_PhySpeed, nullptr},
      {"phy_dynamic", GV_PhyDynamic, nullptr},
      {"phy_kinematic", GV_PhyKinematic, nullptr},
      {"phy_sleeping", GV_PhySleeping, nullptr},
      {"phy_position_xprevious", GV_PhyPositionXPrevious, nullptr},
      {"phy_position_yprevious", GV_PhyPositionYPrevious, nullptr},
      {"phy_collision_points", GV_PhyCollisionPoints, nullptr},
      {"phy_collision_x", GV_PhyCollisionX, nullptr},
      {"phy_collision_y", GV_PhyCollisionY, nullptr},
      {"phy_col_normal_x", GV_PhyColNormalX, nullptr},
      {"phy_col_normal_y", GV_PhyColNormalY, nullptr},
      {"display_aa", GV_DisplayAA, nullptr},
      {"delta_time", GV_DeltaTime, nullptr},
      {"webgl_enabled", GV_WebGLEnabled, nullptr},
  };
  // Catches a line added or lost, but not two lines swapped: the order has to be checked by hand.
  static_assert(sizeof kEntries / sizeof kEntries[0] == 84, "the instance variables are ids 0 to 83");
#undef FLOAT_FIELD
  for (const Entry& entry : kEntries) {
    Variable_AddBuiltIn(entry.name, entry.getter, entry.setter);
    // Variable_AddBuiltIn takes no offset, so it is filled in afterwards on the entry just added,
    // which is the last one in the table. Nothing else may be added between the two statements.
    g_BuiltInVariables[g_BuiltInVariableCount - 1].floatField = entry.floatField;
  }
}
