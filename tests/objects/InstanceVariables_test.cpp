// The built-in instance variables: the conversions of their setters (float, int, flag, half flag), alarm
// indexes, image_single, the colour's 32 bits, depth and the re-sort queue, the motion pair, read-only
// entries, and the physics entries that fail without a physics body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "ObjectsFixture.h"

namespace {

class InstanceVariablesTest : public test::ObjectsTest {
 protected:
  // The base SetUp goes first, since objects are added to the game it prepares. The one instance
  // has no sprite and stands at 0,0, which several tests below rely on.
  void SetUp() override {
    ObjectsTest::SetUp();
    Object("obj_plain", {});
    ASSERT_TRUE(Load()) << LoadError();
    self = Add(0, 0, 0);
  }
  // An unknown name fails the test but does not stop it, as EXPECT_GE carries on and the negative
  // id is returned.
  static int32_t Id(const char* name) {
    int32_t id = Variable_FindBuiltIn(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Goes through the table's setter as a script assignment would; the result is false when the
  // entry refuses the write.
  bool Write(const char* name, double value, int32_t index = kArrayNoIndex) {
    ScriptValue v;
    ScriptValue_InitReal(&v, value);
    return Variable_SetValue(self, Id(name), index, &v);
  }
  // The kind is checked even when the read fails, so a failed read must leave a real in v too.
  // Pass ok to learn whether it succeeded.
  double Read(const char* name, int32_t index = kArrayNoIndex, bool* ok = nullptr) {
    ScriptValue v;
    bool read = Variable_GetValue(self, Id(name), index, &v);
    if (ok != nullptr) *ok = read;
    EXPECT_EQ(v.kind, kValueReal) << name;
    return v.real;
  }
  CInstance* self = nullptr;
};

TEST_F(InstanceVariablesTest, TheTableHoldsTheInstanceVariablesAtTheirIds) {
  // Samples spread over the table: an entry inserted or dropped in the middle shifts the later ids
  // and fails here.
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {{0, "x"},
               {13, "object_index"},
               {15, "alarm"},
               {19, "depth"},
               {26, "image_single"},
               {36, "image_blend"},
               {50, "timeline_loop"},
               {51, "async_load"},
               {53, "phy_rotation"},
               {80, "phy_col_normal_y"},
               {81, "display_aa"},
               {83, "webgl_enabled"}};
  for (const auto& c : cases) EXPECT_STREQ(Variable_GetBuiltInName(c.id), c.name);
}

TEST_F(InstanceVariablesTest, SettersConvertTheRealByTheirFieldsKind) {
  // 16777217 is 2^24 + 1, which single precision cannot hold, so it becomes 16777216 before
  // rounding. 0.50000000001 narrows to exactly 0.5 and rounds to the even 0 for solid, while
  // timeline_running and timeline_loop skip the narrowing, so there it rounds to 1. Negative
  // values also part the two flags: -1 makes visible 1, but -3 makes timeline_running 0.
  const struct {
    const char* name;
    double written;
    double read;
  } cases[] = {
      // float: narrowed to single precision.
      {"x", 10.7, static_cast<double>(10.7f)},
      {"image_alpha", 2.5, 2.5},  // no clamp
      {"image_index", -3.25, -3.25},
      // int: narrowed, then rounded with ties to even.
      {"path_endaction", 2.5, 2},
      {"path_endaction", 3.5, 4},
      {"path_endaction", -2.5, -2},
      {"timeline_index", 16777217, 16777216},  // the single-precision step comes first
      // flag: int, then 0 or 1.
      {"visible", 0.4, 0},
      {"visible", -1, 1},
      {"visible", 0.5, 0},
      {"visible", 1.5, 1},
      {"solid", 0.50000000001, 0},  // narrowed to 0.5 first, which rounds to 0
      // half flag: rounded without narrowing, then 1 from 1 up.
      {"timeline_running", 0.7, 1},
      {"timeline_running", 0.4, 0},
      {"timeline_running", -3, 0},
      {"timeline_loop", 0.50000000001, 1},
      {"timeline_loop", 0.5, 0},
      // Path positions clamp; path speed does not.
      {"path_position", 1.5, 1},
      {"path_position", -0.2, 0},
      {"path_speed", -7, -7},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Write(c.name, c.written)) << c.name;
    EXPECT_EQ(Read(c.name), c.read) << c.name << " := " << c.written;
  }
}

TEST_F(InstanceVariablesTest, SettingThePositionMarksTheBoundingBoxForRecomputing) {
  // Cleared by hand so that the write alone can be what sets it.
  self->i_bboxdirty = 0;
  Write("x", 10.7);
  EXPECT_EQ(self->i_bboxdirty, 1);
  // Truncation goes towards zero, so -3.9 gives -3, where rounding down would give -4.
  Write("y", -3.9);
  // Without a sprite the box is the position truncated; reading it recomputes it first.
  EXPECT_EQ(Read("bbox_left"), 10);
  EXPECT_EQ(Read("bbox_bottom"), -3);
  EXPECT_EQ(self->i_bboxdirty, 0);
  self->i_bboxdirty = 0;
  // 10.7f is what x already holds from the first write, so the setter's comparison finds no change
  // and leaves the flag alone.
  Write("x", static_cast<double>(10.7f));
  EXPECT_EQ(self->i_bboxdirty, 0) << "the same position changes nothing";
}

TEST_F(InstanceVariablesTest, AlarmIndexesOutsideTheTwelveAreAlarmZero) {
  EXPECT_EQ(Read("alarm", 3), -1) << "alarms start off";
  Write("alarm", 30);  // no index
  EXPECT_EQ(self->GetAlarm(0), 30);
  Write("alarm", 12, 12);
  EXPECT_EQ(self->GetAlarm(0), 12);
  Write("alarm", 4, -1);
  EXPECT_EQ(self->GetAlarm(0), 4);
  // 11 is the last valid index; 7.5 rounds to the even 8.
  Write("alarm", 7.5, 11);
  EXPECT_EQ(self->GetAlarm(11), 8);
  EXPECT_EQ(Read("alarm", 12), 4);
  // 32000 is the stride of the first dimension, so this is alarm[1, 11] and reads alarm 0, which
  // holds 4 by now.
  EXPECT_EQ(Read("alarm", 32000 + 11), 4) << "a two-dimensional index is outside too";
  // GetAlarm does not redirect to alarm 0; that happens only in access through the variable.
  EXPECT_EQ(self->GetAlarm(12), -1);
}

TEST_F(InstanceVariablesTest, ImageSingleStopsAndStartsTheAnimation) {
  self->i_imageindex = 2;
  EXPECT_EQ(Read("image_single"), -1) << "while the image speed is not 0";
  // Writing a frame does two things: it sets the image index and stops the animation by setting
  // the speed to 0.
  Write("image_single", 3);
  EXPECT_EQ(self->i_imagespeed, 0);
  EXPECT_EQ(Read("image_single"), 3);
  // A negative value only sets the speed back to 1.
  Write("image_single", -1);
  EXPECT_EQ(self->i_imagespeed, 1);
  EXPECT_EQ(self->i_imageindex, 3) << "the frame stays";
  // NaN does not compare equal to 0, so it counts as a running animation.
  self->i_imagespeed = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Read("image_single"), -1);
}

TEST_F(InstanceVariablesTest, TheBlendColourKeepsAll32Bits) {
  EXPECT_EQ(Read("image_blend"), 16777215) << "white by default";
  // The first two values exceed the signed 32-bit range and must still read back positive.
  // 16777217 is the smallest whole number a float would change.
  const double colours[] = {4294967295.0, 2164195583.0 /* 0x80FF00FF */, 16777217.0, 0};
  for (double colour : colours) {
    Write("image_blend", colour);
    EXPECT_EQ(Read("image_blend"), colour) << "a single-precision step would lose the low bits";
  }
}

TEST_F(InstanceVariablesTest, OnlyADifferentDepthQueuesAResort) {
  // The depth is 0 already, so nothing may be queued.
  Write("depth", 0);
  EXPECT_EQ(g_DepthChangeList.count, 0);
  Write("depth", -5.5);
  // A second change before the queue is applied must not add the instance again, though the depth
  // itself follows at once.
  Write("depth", 7);
  EXPECT_EQ(g_DepthChangeList.count, 1) << "queued once";
  EXPECT_EQ(Read("depth"), 7);
  EXPECT_EQ(self->i_sortdepth, 0) << "the list position changes after the pass";
}

TEST_F(InstanceVariablesTest, DirectionAndSpeedFollowTheComponentsAndBack) {
  Write("hspeed", 1);
  // The y axis points down, so a vspeed of -1 moves up and the direction is 45, not 315.
  Write("vspeed", -1);
  EXPECT_EQ(Read("direction"), 45);
  EXPECT_EQ(Read("speed"), static_cast<double>(1.4142135f));
  Write("hspeed", 0);
  Write("vspeed", 0);
  EXPECT_EQ(Read("direction"), 0);
  EXPECT_EQ(Read("speed"), 0);
  // The order matters: speed 3 at direction 0 first gives hspeed 3, and the direction then turns
  // that motion to vspeed -3.
  Write("speed", 3);
  Write("direction", 90);
  EXPECT_EQ(Read("hspeed"), 0) << "snapped from about -1.3e-7";
  EXPECT_EQ(Read("vspeed"), -3);
  // Directions are brought into 0 up to but not including 360: -30 + 360 is 330 and 725 - 720 is
  // 5.
  const struct { double written, read; } wraps[] = {{-30, 330}, {725, 5}, {360, 0}};
  for (const auto& w : wraps) {
    Write("direction", w.written);
    EXPECT_EQ(Read("direction"), w.read) << w.written;
  }
}

TEST_F(InstanceVariablesTest, ReadOnlyEntriesRefuseWritesAndKeepTheirValue) {
  const char* names[] = {"object_index",   "id",           "bbox_left",  "bbox_bottom", "image_number", "sprite_width",
                         "sprite_yoffset", "path_index",   "async_load", "iap_data",    "phy_mass",     "display_aa",
                         "delta_time",     "webgl_enabled"};
  double id = Read("id");
  for (const char* name : names) EXPECT_FALSE(Write(name, 123)) << name;
  EXPECT_EQ(Read("id"), id);
  EXPECT_EQ(Read("webgl_enabled"), 1);
  EXPECT_EQ(Read("async_load"), -1);
}

TEST_F(InstanceVariablesTest, WithoutASpriteTheSpriteMeasuresAreZero) {
  // A scale other than 1 shows that the width stays 0 whatever it is multiplied by.
  self->i_imagescalex = -2;
  EXPECT_EQ(Read("sprite_width"), 0);
  EXPECT_EQ(Read("image_number"), 0);
  // No sprite 4 exists in this game; the index is stored all the same.
  Write("sprite_index", 4);
  EXPECT_EQ(Read("sprite_index"), 4) << "no setter checks its index";
  EXPECT_EQ(self->i_imageindex, 0) << "a missing sprite has no frames: the image index resets";
}

TEST_F(InstanceVariablesTest, PhysicsEntriesFailWithoutABody) {
  bool ok = true;
  Read("phy_mass", kArrayNoIndex, &ok);
  EXPECT_FALSE(ok);
  Read("phy_collision_x", 0, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(Write("phy_rotation", 10));
}

TEST_F(InstanceVariablesTest, ValuesThatAreNotRealsAreTakenByTheirNumberOrAsZero) {
  ScriptValue v;
  ScriptValue_InitInt32(&v, 12);
  EXPECT_TRUE(Variable_SetValue(self, Id("x"), kArrayNoIndex, &v));
  EXPECT_EQ(Read("x"), 12);
  ScriptValue_InitInt64(&v, -9);
  Variable_SetValue(self, Id("y"), kArrayNoIndex, &v);
  EXPECT_EQ(Read("y"), -9);
  // The text is not parsed: "40" is taken as 0. Since x held 12 before, the 0 read below proves
  // that the write took place.
  ScriptValue_InitString(&v, "40");
  Variable_SetValue(self, Id("x"), kArrayNoIndex, &v);
  ScriptValue_Free(&v);
  EXPECT_EQ(Read("x"), 0);
}

// Only instance variables are tried, as they have nothing to read from or write to when the
// instance is null.
TEST_F(InstanceVariablesTest, AReadWithoutAnInstanceFails) {
  ScriptValue v;
  EXPECT_FALSE(Variable_GetValue(nullptr, Id("x"), kArrayNoIndex, &v));
  ScriptValue_InitReal(&v, 1);
  EXPECT_FALSE(Variable_SetValue(nullptr, Id("x"), kArrayNoIndex, &v));
}

}  // namespace

// The machine reads the float fields the table names itself, instead of through their getters: each offset
// must be the field its getter gives. Every writable instance variable (ids 0 to 83) gets a value of its
// own first, so that a field named in another's place shows.
TEST_F(InstanceVariablesTest, EachFloatFieldTheTableNamesIsTheOneItsGetterGives) {
  int32_t named = 0;
  // The values 3.5, 4.5, 5.5 and so on differ from id to id. Entries without a setter are
  // read-only and skipped, and a write refused for want of a physics body is ignored.
  for (int32_t id = 0; id < 84; ++id)
    if (g_BuiltInVariables[id].setter != nullptr) Write(Variable_GetBuiltInName(id), 3.5 + id);
  for (int32_t id = 0; id < g_BuiltInVariableCount; ++id) {
    int32_t offset = g_BuiltInVariables[id].floatField;
    // A negative offset means the entry names no float field and is read through its getter only.
    if (offset < 0) continue;
    ++named;
    float field;
    // Copying the bytes reads the field by its offset alone, without the getter, which the next
    // line then compares with it.
    std::memcpy(&field, reinterpret_cast<const uint8_t*>(self) + offset, sizeof field);
    EXPECT_EQ(field, Read(Variable_GetBuiltInName(id))) << Variable_GetBuiltInName(id);
  }
  // Without this the test would pass even if no entry named a field.
  EXPECT_GE(named, 3) << "x, y and hspeed at least";
}
