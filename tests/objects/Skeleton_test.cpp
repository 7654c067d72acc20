// Skeletal sprites in process: the test skeleton (support/SkeletonFixture.h) written by the test game
// builder into a sprite entry and loaded as a game's, then posed, animated, mixed, skinned and tested for
// collisions through the skeleton runtime and the instances' skeleton states; the readers' refusals of
// damaged input; and the skeleton built-ins on instances with and without a skeleton.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Animation/Animation_Main.h"
#include "Files/Animation/Animation_Scramble.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "MotionFixture.h"
#include "support/Sandbox.h"
#include "support/SkeletonFixture.h"

namespace {

// World positions come out of float sines, cosines and products of scales, so they are compared
// within a thousandth of a pixel and not for equality.
constexpr float kNear = 1e-3f;

// A test adds its plain sprites and objects first and calls LoadHero last, because that call also
// loads the game. Objects made before it therefore name the skeletal sprite by the number it is
// going to get: 0 when nothing was added before, 1 after one plain sprite.
class SkeletonTest : public test::MotionTest {
 protected:
  // The tests leave the lists and maps they add with Ds_Add to this call. It runs before the base
  // class takes the rest of the world down.
  void TearDown() override {
    Ds_FreeAll();
    MotionTest::TearDown();
  }

  // Loads a game holding the test skeleton as sprite 0 (and whatever the test added before).
  void LoadHero() {
    // The number is taken from the builder and not assumed, since sprites added earlier in the
    // test shift it. The sprite must be in the game before Load writes and reads it.
    hero = game.AddSprite(test::SkeletonFixtureSprite("spr_hero"));
    ASSERT_TRUE(Load()) << LoadError();
    ASSERT_NE(Sprite_Get(hero), nullptr);
    ASSERT_NE(Sprite_Get(hero)->skeleton, nullptr);
    ASSERT_TRUE(Sprite_Get(hero)->skeleton->IsValid()) << Sprite_Get(hero)->skeleton->Error();
  }
  // Usable once LoadHero has passed. The skeleton belongs to the loaded sprite, so tests share it
  // and do not free it; a change to its data shows in all states made from it.
  CSkeletonSprite* Hero() const { return Sprite_Get(hero)->skeleton; }

  // A built-in's result for arguments of any kind, self = other = self.
  ScriptValue Call(const char* name, CInstance* self, std::vector<ScriptValue> arguments) {
    // The arguments are used up: they are freed here after the built-in returns, so a caller
    // builds new ones for each call. The result passes to the caller, who frees it when it is a
    // string.
    ScriptValue result;
    test::CallBuiltIn(name, &result, arguments, self, self);
    for (ScriptValue& v : arguments) ScriptValue_Free(&v);
    return result;
  }

  // Not a sprite until LoadHero sets it.
  int32_t hero = -1;
};

ScriptValue Real(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}

// The caller frees the value with ScriptValue_Free, unless it is handed to Call, which does so.
ScriptValue Text(const char* text) {
  ScriptValue v;
  ScriptValue_InitString(&v, text);
  return v;
}

// Gives -1 for a track with no animation, so that an empty track is not mistaken for one standing
// at time 0.
float TrackTime(const CSkeletonInstance& state, int32_t track = 0) {
  const TrackEntry* entry = AnimationState_GetCurrent(state.GetState(), track);
  return entry != nullptr ? entry->time : -1.0f;
}

TEST_F(SkeletonTest, TheChainStandsWhereThePosePutsIt) {
  LoadHero();
  // The expected points are built up the chain. Plain, "upper" lies 40 to the right of (100, 50),
  // "middle" 10 above that at y = 50 - 10 = 40, and the tip 6 higher at 34. A quarter turn
  // anticlockwise makes right into up and up into left: (100, 10), then (90, 10), then (84, 10).
  struct Case {
    const char* what;
    // Given as frame, x, y, x scale, y scale and angle in degrees.
    SkeletonPose pose;
    float upper[2], middle[2], tip[2];
  };
  // The editor's y-up bones, turned over onto the y-down screen about the skeleton's place (100, 50).
  const Case cases[] = {
      {"plain", {0, 100, 50, 1, 1, 0}, {140, 50}, {140, 40}, {140, 34}},
      {"mirrored across", {0, 100, 50, -1, 1, 0}, {60, 50}, {60, 40}, {60, 34}},
      {"mirrored up and down", {0, 100, 50, 1, -1, 0}, {140, 50}, {140, 60}, {140, 66}},
      {"twice as large", {0, 100, 50, 2, 2, 0}, {180, 50}, {180, 30}, {180, 18}},
      {"turned a quarter anticlockwise", {0, 100, 50, 1, 1, 90}, {100, 10}, {90, 10}, {84, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new state for each case, so that no flip, scale or turn of the case before is carried
    // over.
    CSkeletonInstance state(Hero());
    Skeleton_Pose(&state, c.pose, nullptr);
    const Skeleton* s = state.GetSkeleton();
    const Bone* bones[3] = {Skeleton_FindBone(s, "upper"), Skeleton_FindBone(s, "middle"), Skeleton_FindBone(s, "tip")};
    const float* expected[3] = {c.upper, c.middle, c.tip};
    for (int32_t i = 0; i < 3; ++i) {
      // A bone's world place is relative to the skeleton, so the skeleton's own x and y are added
      // to get the point on the screen.
      EXPECT_NEAR(s->x + bones[i]->worldX, expected[i][0], kNear) << bones[i]->data->name;
      EXPECT_NEAR(s->y + bones[i]->worldY, expected[i][1], kNear) << bones[i]->data->name;
    }
  }
  // The tip inherits the upper bone's stretch of its x axis, whatever the turns: turned back to 0, its
  // world scales are the upper bone's times its own, stretched 2 across.
  CSkeletonInstance state(Hero());
  // Posed at the origin without scale or turn, so the tip's world values come from the chain of
  // bones alone.
  Skeleton_Pose(&state, {0, 0, 0, 1, 1, 0}, nullptr);
  const Bone* tip = Skeleton_FindBone(state.GetSkeleton(), "tip");
  EXPECT_NEAR(tip->worldRotation, 0, kNear);
  EXPECT_NEAR(tip->worldScaleX, 2, kNear);
  EXPECT_NEAR(tip->worldScaleY, 1, kNear);
}

TEST_F(SkeletonTest, AttachmentsPlaceTheirVerticesOnTheirBones) {
  LoadHero();
  CSkeletonInstance state(Hero());
  Skeleton_Pose(&state, {0, 0, 0, 1, 1, 0}, nullptr);
  const Skeleton* s = state.GetSkeleton();
  // Looks up what the slot shows at the moment of the call. The result is the base type, and the
  // casts below rely on the fixture for the real kind of attachment in each slot.
  auto attachment = [&](const char* slot) { return Skeleton_FindSlot(s, slot)->attachment; };

  // Four corners as x, y pairs, so the even values are x and the odd ones y. The same array is
  // filled again for the hand.
  float corners[8];
  RegionAttachment_ComputeWorldVertices(static_cast<RegionAttachment*>(attachment("body")), s->x, s->y,
                                        Skeleton_FindSlot(s, "body")->bone, corners);
  // Bottom-left, top-left, top-right, bottom-right of a 16-pixel square whose bottom-left is the root.
  const float body[8] = {0, 0, 0, -16, 16, -16, 16, 0};
  // The square grows upwards from the root, which on a y-down screen is towards negative y: its
  // top edge is at -16.
  for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], body[i], kNear) << "body corner value " << i;
  RegionAttachment_ComputeWorldVertices(static_cast<RegionAttachment*>(attachment("hand")), s->x, s->y,
                                        Skeleton_FindSlot(s, "hand")->bone, corners);
  // 8 x 8 about the tip at (40, 16) up, stretched twice across by the tip's inherited scale.
  const float hand[8] = {32, -12, 32, -20, 48, -20, 48, -12};
  // Half the width is 4 and is doubled to 8, so x runs from 40 - 8 = 32 to 48. The height is not
  // stretched, so y runs from -(16 - 4) = -12 to -20.
  for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], hand[i], kNear) << "hand corner value " << i;

  // Three vertices as x, y pairs. The slot itself is passed here and not just its bone, as it was
  // for the regions.
  float mesh[6];
  MeshAttachment_ComputeWorldVertices(static_cast<MeshAttachment*>(attachment("mesh")), s->x, s->y,
                                      Skeleton_FindSlot(s, "mesh"), mesh);
  const float meshExpected[6] = {40, 0, 40, -8, 36, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(mesh[i], meshExpected[i], kNear) << "mesh value " << i;

  float skinned[4];
  SkinnedMeshAttachment_ComputeWorldVertices(static_cast<SkinnedMeshAttachment*>(attachment("skin")), s->x, s->y,
                                             Skeleton_FindSlot(s, "skin"), skinned);
  // Half on "upper" (40, 0), half on "middle" (40, 10); then (2, 0) on "middle", which points up twice.
  const float skinnedExpected[4] = {40, -5, 40, -14};
  // The first vertex is the mean of its two bones' results: half of 0 and half of 10 is 5 up, so y
  // is -5. The second starts at 10 up and adds 2 along an axis stretched twice, 10 + 2 * 2 = 14,
  // so y is -14.
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(skinned[i], skinnedExpected[i], kNear) << "skinned value " << i;

  // The region's page coordinates: its left half red, from the page's top-left sixteenth.
  const auto* region = static_cast<RegionAttachment*>(attachment("body"));
  // The pairs follow the order of the corners above: values 2 and 3 are the top-left corner, 6 and
  // 7 the bottom-right.
  EXPECT_NEAR(region->uvs[2], 0, kNear);
  EXPECT_NEAR(region->uvs[3], 0, kNear);
  EXPECT_NEAR(region->uvs[6], 0.25f, kNear);
  EXPECT_NEAR(region->uvs[7], 0.5f, kNear);
}

TEST_F(SkeletonTest, SkinsChooseAttachmentsAndTheFirstSkinWins) {
  LoadHero();
  CSkeletonInstance state(Hero());
  // Names the atlas region behind the slot's attachment, which tells the skins apart where the
  // attachment's own name could be the same. An empty slot gives "(none)".
  auto bodyRegion = [&] {
    const Attachment* a = Skeleton_FindSlot(state.GetSkeleton(), "body")->attachment;
    return a != nullptr ? static_cast<const RegionAttachment*>(a)->region->name : std::string("(none)");
  };
  EXPECT_STREQ(state.GetSkin(), "default");
  EXPECT_EQ(bodyRegion(), "body");
  state.SetSkin("red");
  EXPECT_STREQ(state.GetSkin(), "red");
  EXPECT_EQ(bodyRegion(), "body_red");
  // An unknown skin keeps the skin, and still puts the slots back to their setup attachments.
  state.SetAttachment("body", nullptr);
  // The slot is emptied first so that the next call has something to undo. Had it still held
  // "body_red", the check after SetSkin could not show that the slots were put back.
  EXPECT_EQ(bodyRegion(), "(none)");
  state.SetSkin("nope");
  EXPECT_STREQ(state.GetSkin(), "red");
  EXPECT_EQ(bodyRegion(), "body_red");
  // "alt" is in both skins: the first skin of the data (default) gives it, whatever skin is shown.
  state.SetAttachment("hand", "alt");
  // The slot reports the name it was asked for. The region checked next shows which skin supplied
  // it, while "red" is still the skin shown.
  EXPECT_STREQ(state.GetAttachment("hand"), "alt");
  EXPECT_EQ(
      static_cast<const RegionAttachment*>(Skeleton_FindSlot(state.GetSkeleton(), "hand")->attachment)->region->name,
      "body");
  // A name that is not found leaves the slot as it is, unlike a null name, which empties it.
  state.SetAttachment("hand", "no such attachment");
  EXPECT_STREQ(state.GetAttachment("hand"), "alt");
  // A slot with nothing in it and a slot that does not exist give the same answer, so a caller
  // cannot tell them apart by it.
  EXPECT_EQ(state.GetAttachment("empty"), nullptr);
  EXPECT_EQ(state.GetAttachment("no such slot"), nullptr);
}

TEST_F(SkeletonTest, TimelinesAtAndBetweenKeys) {
  LoadHero();
  struct Case {
    float time;
    bool loop;
    // The rotation is the bone's full local angle, with its setup turn of 90 included, while
    // middleX is what the animation adds to the setup x of 5.
    float upperRotation, middleX, tipScale, bodyRed;
    // Null when the slot must hold no attachment at that time.
    const char* hand;
    const char* firstDrawn;
  };
  // Between time 0 and 1 the turn goes from 90 to 180, so half way is 135; the scale goes from 1
  // to 2 and gives 1.5; red fades from 1 to 0 and gives 0.5. The stepped x stays at 0 until its
  // key at 1 and then jumps to 10. Past the end without looping, at 2 s, the last keys hold.
  const Case cases[] = {
      {0, false, 90, 0, 1, 1, "hand", "body"},
      // Half way: linear half, stepped still at its first key, the symmetric bezier half, the fade half.
      {0.5f, false, 135, 0, 1.5f, 0.5f, nullptr, "hand"},
      {1, false, 180, 10, 2, 0, nullptr, "hand"},
      {2, false, 180, 10, 2, 0, nullptr, "hand"},
      // Looped, 1.5 s is 0.5 s.
      {1.5f, true, 135, 0, 1.5f, 0.5f, nullptr, "hand"},
  };
  const Animation* walk = SkeletonData_FindAnimation(Hero()->Data(), "walk");
  ASSERT_NE(walk, nullptr);
  // The cases rest on this length: it makes 2 s a time past the end, and 1.5 s looped the same as
  // 0.5 s.
  EXPECT_FLOAT_EQ(walk->duration, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << (c.loop ? " looped" : ""));
    // Made straight from the data, so it stands in the setup pose with nothing applied before. It
    // belongs to the test and is disposed of at the end of the turn.
    Skeleton* s = Skeleton_Create(Hero()->Data());
    Animation_Apply(walk, s, -1, c.time, c.loop, nullptr, 1);
    EXPECT_NEAR(Skeleton_FindBone(s, "upper")->rotation, c.upperRotation, kNear);
    // The x timeline holds offsets, which are added to the setup place: 5 + 10 = 15 at the last
    // key.
    EXPECT_NEAR(Skeleton_FindBone(s, "middle")->x, 5 + c.middleX, kNear);
    EXPECT_NEAR(Skeleton_FindBone(s, "tip")->scaleX, c.tipScale, kNear);
    EXPECT_NEAR(Skeleton_FindSlot(s, "body")->r, c.bodyRed, kNear);
    const Attachment* hand = Skeleton_FindSlot(s, "hand")->attachment;
    if (c.hand == nullptr) {
      EXPECT_EQ(hand, nullptr);
    } else {
      ASSERT_NE(hand, nullptr);
      EXPECT_EQ(hand->name, c.hand);
    }
    // The first entry of the draw order is the slot drawn first, beneath the others. A draw order
    // key moves "hand" there in the later cases.
    EXPECT_EQ(s->drawOrder[0]->data->name, c.firstDrawn);
    Skeleton_Dispose(s);
  }
  // The bezier eases in: a quarter of the time is less than a quarter of the way.
  Skeleton* s = Skeleton_Create(Hero()->Data());
  Animation_Apply(walk, s, -1, 0.25f, false, nullptr, 1);
  // A linear curve would be at 1.25 here. The bound of 1.2 leaves that out without tying the test
  // to the exact points of the curve.
  float quarter = Skeleton_FindBone(s, "tip")->scaleX;
  EXPECT_GT(quarter, 1);
  EXPECT_LT(quarter, 1.2f);
  Skeleton_Dispose(s);
}

TEST_F(SkeletonTest, HalfWayThroughAMixABoneIsHalfWay) {
  LoadHero();
  CSkeletonInstance state(Hero());
  // There must be an animation to mix from, and the mix length must be set before "turn" replaces
  // "still", since the mix starts with that change.
  state.SetAnimation("still");
  state.SetMix("still", "turn", 1);
  state.SetAnimation("turn");
  Skeleton* s = state.GetSkeleton();
  // The runtime is stepped directly, in seconds, so neither the frames nor the room speed play a
  // part. Update moves the times on, and the bones are written by Apply, so both calls are needed
  // before a bone is read.
  AnimationState_Update(state.GetState(), 0.5f);
  AnimationState_Apply(state.GetState(), s);
  EXPECT_NEAR(Skeleton_FindBone(s, "upper")->rotation, 90 + 30, kNear) << "half of 60 over the setup turn";
  // The second half second completes the mix length of 1, so "turn" counts in full: 90 + 60 = 150.
  AnimationState_Update(state.GetState(), 0.5f);
  AnimationState_Apply(state.GetState(), s);
  EXPECT_NEAR(Skeleton_FindBone(s, "upper")->rotation, 90 + 60, kNear);
  // The entry being mixed out hangs on the new one as its previous, and is let go when the mix has
  // run its length.
  EXPECT_EQ(AnimationState_GetCurrent(state.GetState(), 0)->previous, nullptr) << "the mix is over";
}

TEST_F(SkeletonTest, FramesAdvanceTheAnimationAtTheRoomSpeed) {
  LoadHero();
  // At this speed a frame is 1/60 s, and the one-second "walk" makes a loop of 60 frames.
  room.m_speed = 60;
  struct Case {
    const char* what;
    const char* animation;
    std::vector<int32_t> frames;
    float time;  // track 0's time after posing at the frames in turn
  };
  // The time moves by the difference between the new frame and the last one, starting from frame
  // 0. Going from 59 to 0 counts as one step forward, 59/60 + 1/60, and the time runs on to 1
  // instead of falling back. Frame 61 is first brought into the loop, 61 - 60 = 1. An animation of
  // no length has no frames to move through and stays at 0.
  const Case cases[] = {
      {"frames 0, 1, 2", "walk", {0, 1, 2}, 2.0f / 60},
      {"59 then 0 wraps by one frame", "walk", {59, 0}, 60.0f / 60},
      {"the same frame twice", "walk", {5, 5}, 5.0f / 60},
      {"a frame past the loop", "walk", {61}, 1.0f / 60},
      {"an animation of no length", "empty", {0, 10, 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSkeletonInstance state(Hero());
    state.SetAnimation(c.animation);
    for (int32_t frame : c.frames) Skeleton_Pose(&state, {frame, 0, 0, 1, 1, 0}, nullptr);
    EXPECT_NEAR(TrackTime(state), c.time, 1e-5);
  }
  // A new state already has the data's first animation, "walk", on track 0, so it has a frame
  // count without SetAnimation.
  CSkeletonInstance state(Hero());
  EXPECT_EQ(state.GetFrameCount(), 60);
  // The count is worked out from the room speed at the time of the call: a loop of 1 s is 30
  // frames at speed 30.
  room.m_speed = 30;
  EXPECT_EQ(state.GetFrameCount(), 30);
  room.m_speed = 60;
  // Setting an animation on track 0 starts the frames again: the next pose at 30 is half the loop in.
  Skeleton_Pose(&state, {45, 0, 0, 1, 1, 0}, nullptr);
  // Without the restart, going from 45 to 30 would count as a wrap of 45 frames, and the time
  // would not be 0.5.
  state.SetAnimation("walk");
  EXPECT_EQ(state.m_frame, 0);
  Skeleton_Pose(&state, {30, 0, 0, 1, 1, 0}, nullptr);
  EXPECT_NEAR(TrackTime(state), 0.5f, 1e-5);
  // A flip alone (same frame, place and scale magnitude) poses again.
  Skeleton_Pose(&state, {30, 0, 0, -1, 1, 0}, nullptr);
  EXPECT_TRUE(state.GetSkeleton()->flipX);
}

TEST_F(SkeletonTest, TrackZeroRestartsTheFramesAndOtherTracksDoNot) {
  LoadHero();
  CSkeletonInstance state(Hero());
  Skeleton_Pose(&state, {7, 0, 0, 1, 1, 0}, nullptr);
  // Another track is laid over track 0 and leaves the frame counter alone, so the image index of a
  // running animation is not disturbed.
  state.SetAnimationExt("turn", 1);
  EXPECT_EQ(state.m_frame, 7);
  EXPECT_STREQ(state.GetAnimation(0), "walk");
  EXPECT_STREQ(state.GetAnimation(1), "turn");
  EXPECT_EQ(state.GetFrameCount(), 30) << "the frames follow track 0's animation";
  state.SetAnimationExt("turn", 0);
  EXPECT_EQ(state.m_frame, 0);
  EXPECT_STREQ(state.GetAnimation(0), "turn");
  EXPECT_EQ(state.GetAnimation(5), nullptr);
  state.SetAnimationExt(nullptr, 2);
  EXPECT_EQ(state.GetAnimation(2), nullptr) << "no name on another track does nothing";
  state.ClearAnimation(1);
  // Clearing a track that was not set is allowed and changes nothing.
  state.ClearAnimation(9);
  EXPECT_EQ(state.GetAnimation(1), nullptr);

  // Any track number a game names costs only the track: the highest plays and is copied like the others.
  state.SetAnimationExt("turn", INT32_MAX);
  // Track 1 has been cleared and track 2 was refused, so two tracks are left: 0 and the highest. A
  // store with a place for each number up to the highest would need 2^31 of them.
  EXPECT_STREQ(state.GetAnimation(INT32_MAX), "turn");
  EXPECT_EQ(state.GetState()->tracks.size(), 2u);
  // Setting track 0 above put the frame back to 0, so this pose moves all tracks on by three
  // frames.
  Skeleton_Pose(&state, {3, 0, 0, 1, 1, 0}, nullptr);
  EXPECT_GT(TrackTime(state, INT32_MAX), 0);
  CSkeletonInstance copy(Hero());
  // The copy must take over the track under its own number, not just those next to track 0.
  copy.CopyFrom(&state);
  EXPECT_STREQ(copy.GetAnimation(INT32_MAX), "turn");
  state.ClearAnimation(INT32_MAX);
  EXPECT_EQ(state.GetAnimation(INT32_MAX), nullptr);
  EXPECT_EQ(state.GetState()->tracks.size(), 1u);
}

TEST_F(SkeletonTest, VertexColoursMultiplySkeletonSlotAndDrawColour) {
  LoadHero();
  Skeleton* s = Skeleton_Create(Hero()->Data());
  Slot* slot = Skeleton_FindSlot(s, "body");
  struct Case {
    // The script's colours have red in the lowest byte, 0xBBGGRR, while the result is 0xAARRGGBB,
    // so red and blue change places on the way.
    uint32_t colour;
    float alpha, slotRed;
    uint32_t argb;
  };
  // Parts are cut down and not rounded: 0.5 * 255 = 127.5 gives 0x7F, both for the draw alpha in
  // the first case and for the slot's half red in the last.
  const Case cases[] = {
      {0xFF0000, 0.5f, 1, 0x7F0000FF},  // blue in the script's order: alpha 0x7F, blue 0xFF
      {0xFFFFFF, 1, 1, 0xFFFFFFFF},
      {0x0000FF, 1, 1, 0xFFFF0000},
      {0xFFFFFF, 1, 0.5f, 0xFF7FFFFF},
  };
  for (const Case& c : cases) {
    // Set in each turn, so a slot colour from an earlier case does not stay behind. The slot
    // belongs to this skeleton, and the shared data is not touched.
    slot->r = c.slotRed;
    EXPECT_EQ(Skeleton_VertexColour(s, slot, c.colour, c.alpha), c.argb) << std::hex << c.colour;
  }
  Skeleton_Dispose(s);
}

TEST_F(SkeletonTest, BoundsAnswerPointsAndSegments) {
  LoadHero();
  CSkeletonInstance state(Hero());
  // Filled as left, top, right, bottom.
  int32_t box[4];
  EXPECT_FALSE(state.ComputeBoundingBox(box, {0, 100, 100, 1, 1, 0})) << "a state never posed has no box";
  Skeleton_Pose(&state, {0, 100, 100, 1, 1, 0}, nullptr);
  ASSERT_TRUE(state.ComputeBoundingBox(box, {0, 100, 100, 1, 1, 0}));
  // The arrays are put into vectors because EXPECT_EQ would compare bare arrays by address. The
  // 16-pixel square stands on (100, 100), so it reaches up to 100 - 16 = 84.
  EXPECT_EQ((std::vector<int32_t>(box, box + 4)), (std::vector<int32_t>{100, 84, 116, 100}));
  const SkeletonBounds* bounds = state.GetBounds();
  EXPECT_NE(SkeletonBounds_ContainsPoint(bounds, 108, 92), nullptr);
  EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 120, 92), nullptr);
  // The segment enters through the left edge at x = 100. The test looks for crossings of the
  // polygon's edges, which is why the next one, from 102 to 110 inside the square, finds nothing.
  EXPECT_NE(SkeletonBounds_IntersectsSegment(bounds, 90, 92, 110, 92), nullptr);
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, 102, 90, 110, 90), nullptr) << "wholly inside crosses nothing";
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, 0, 0, 50, 50), nullptr);
}

TEST_F(SkeletonTest, CollisionTests) {
  // An 8 by 8 sprite whose box runs from 0 to 7, both ends included. Placed at (104, 88) it covers
  // 104 to 111 across and 88 to 95 down, which is blockBox below.
  int32_t block = Sprite(test::TestSprite{"spr_block", 8, 8, 0, 0, 0, 0, 7, 7, false, 1, {}, {}});
  LoadHero();
  const SkeletonPose at{0, 100, 100, 1, 1, 0};  // the square 100..116 across, 84..100 down
  // Shared by the skeleton cases, since each of them passes the pose the other skeleton is to
  // take.
  CSkeletonInstance other(Hero());
  const int32_t blockBox[4] = {104, 88, 111, 95};
  const int32_t farBox[4] = {300, 300, 307, 307};
  struct Case {
    const char* what;
    // These lambdas capture the poses and the other state by reference, so they need std::function
    // and cannot be plain function pointers.
    std::function<bool(CSkeletonInstance&)> test;
    bool hit;
  };
  // Except for points, a hit needs edges that cross, so a shape wholly inside the other misses: at
  // scale 0.25 the other square is 4 wide, 104 to 108 across and 92 to 96 down, within 100 to 116
  // and 84 to 100. The far ellipse has half axes 5e9 and 1e6; at x = 100000 its height is 1e6 *
  // sqrt(1 - (1 - 2e-5)^2), about 6325. A square from 8000 to 8016 lies beyond that, one from 5000
  // to 5016 within it.
  const Case cases[] = {
      {"a point inside", [&](CSkeletonInstance& s) { return s.CollisionPoint(at, 108, 92); }, true},
      {"a point outside", [&](CSkeletonInstance& s) { return s.CollisionPoint(at, 99, 92); }, false},
      {"a line across an edge", [&](CSkeletonInstance& s) { return s.CollisionLine(at, 90, 92, 108, 92); }, true},
      {"a line wholly inside", [&](CSkeletonInstance& s) { return s.CollisionLine(at, 104, 92, 108, 92); }, false},
      {"a rectangle across an edge", [&](CSkeletonInstance& s) { return s.CollisionRectangle(at, 110, 90, 130, 95); },
       true},
      {"a rectangle holding the polygon",
       [&](CSkeletonInstance& s) { return s.CollisionRectangle(at, 60, 50, 200, 110); }, false},
      {"a skeleton across",
       [&](CSkeletonInstance& s) {
         return s.CollisionSkeleton(at, &other, {0, 108, 92, 1, 1, 0});
       },
       true},
      {"a skeleton wholly inside",
       [&](CSkeletonInstance& s) {
         return s.CollisionSkeleton(at, &other, {0, 104, 96, 0.25f, 0.25f, 0});
       },
       false},
      {"an ellipse over it", [&](CSkeletonInstance& s) { return s.CollisionEllipse(at, {100, 84, 116, 100}); }, true},
      {"an ellipse beside it", [&](CSkeletonInstance& s) { return s.CollisionEllipse(at, {200, 84, 216, 100}); },
       false},
      // The ellipse over (0, -1e6)-(1e10, 1e6) is about 6325 high either side at x = 100000 (the one inscribed in
      // that rectangle cut at 2^31, about 13650).
      {"a far ellipse's thin tip beside it",
       [&](CSkeletonInstance& s) { return s.CollisionEllipse({0, 100000, 8016, 1, 1, 0}, {0, -1e6, 1e10, 1e6}); },
       false},
      {"a far ellipse's thin tip over it",
       [&](CSkeletonInstance& s) { return s.CollisionEllipse({0, 100000, 5016, 1, 1, 0}, {0, -1e6, 1e10, 1e6}); },
       true},
      {"a sprite over it",
       [&](CSkeletonInstance& s) {
         return s.CollisionSpriteMask(at, Sprite_Get(block), blockBox, {0, 104, 88, 1, 1, 0});
       },
       true},
      {"a sprite far away",
       [&](CSkeletonInstance& s) {
         return s.CollisionSpriteMask(at, Sprite_Get(block), farBox, {0, 300, 300, 1, 1, 0});
       },
       false},
  };
  for (const Case& c : cases) {
    // The state has not been posed when the test runs, so the collision call has to pose it from
    // the pose it is given before it can answer.
    CSkeletonInstance state(Hero());
    EXPECT_EQ(c.test(state), c.hit) << c.what;
  }
}

TEST_F(SkeletonTest, InstancesCollideThroughTheirSkeletons) {
  // The object names sprite 0 ahead of time: nothing else is added here, so LoadHero gives the
  // skeletal sprite that number.
  int32_t object = SpriteObject("obj_hero", 0, false);
  LoadHero();
  CInstance* a = Add(object, 100, 100);
  CInstance* b = Add(object, 104, 96);
  ASSERT_NE(a->GetSkeleton(), nullptr);
  // The first pose gives the boxes; then the polygons decide.
  Skeleton_Pose(a->GetSkeleton(), {0, 100, 100, 1, 1, 0}, nullptr);
  // This square covers 104 to 120 across and 80 to 96 down, so its edges cross those of the first.
  Skeleton_Pose(b->GetSkeleton(), {0, 104, 96, 1, 1, 0}, nullptr);
  // The last argument asks for the precise test, by polygons here. With false the boxes alone
  // decide, as the pair of checks on the scaled-down instance shows.
  EXPECT_TRUE(a->CollisionPoint(108, 92, true));
  EXPECT_FALSE(a->CollisionPoint(99, 92, true));
  EXPECT_EQ((std::vector<int32_t>(a->i_bbox, a->i_bbox + 4)), (std::vector<int32_t>{100, 84, 116, 100}));
  EXPECT_TRUE(a->CollidesWith(b, true));
  // The square shrinks to 4 pixels, 104 to 108 across and 92 to 96 down. The state is not posed
  // again by hand, so the collision test has to take up the new scales itself.
  b->SetImageXScale(0.25f);
  b->SetImageYScale(0.25f);
  EXPECT_FALSE(a->CollidesWith(b, true)) << "one square wholly inside the other";
  EXPECT_TRUE(a->CollidesWith(b, false)) << "the boxes meet";

  // Shapes over "anywhere": a line, and the thin tip of the ellipse over (0, -1e6)-(1e10, 1e6), about 6325 high
  // either side at x = 100000.
  EXPECT_TRUE(a->CollisionLine(108, -1e10f, 109, 1e10f, true));
  CInstance* c = Add(object, 100000, 8016);
  Skeleton_Pose(c->GetSkeleton(), {0, 100000, 8016, 1, 1, 0}, nullptr);
  EXPECT_FALSE(c->CollisionEllipse(0, -1e6f, 1e10f, 1e6f, true)) << "the square from y = 8000 down";
  // The instance was last posed at y = 8016, where the ellipse misses it. The hit comes about only
  // if the box and polygon follow the new position.
  c->SetPosition(100000, 5016);
  EXPECT_TRUE(c->CollisionEllipse(0, -1e6f, 1e10f, 1e6f, true)) << "the square from y = 5000 down";
}

TEST_F(SkeletonTest, StatesFollowTheSpriteAndAreCopied) {
  // Takes number 0, so that the object below can name the skeletal sprite as 1 before it exists.
  // The ASSERT_EQ after loading guards that assumption.
  int32_t plain = Sprite(test::TestSprite{});
  int32_t object = SpriteObject("obj_hero", 1, false);
  LoadHero();
  ASSERT_EQ(hero, 1);
  CInstance* a = Add(object, 10, 20);
  CSkeletonInstance* state = a->GetSkeleton();
  ASSERT_NE(state, nullptr);
  room.m_speed = 60;
  EXPECT_EQ(a->GetImageNumber(), 60) << "one loop of the first animation at the room speed";
  state->SetAnimationExt("walk", 0);
  // Track 1 is skipped on purpose, so the copy can be checked for keeping the gap and not moving
  // tracks together.
  state->SetAnimationExt("turn", 2);
  state->SetMix("walk", "turn", 0.25f);
  state->m_drawCollision = 1;
  // The frame goes from 0 to 12, which at speed 60 puts track 0 at 12/60 = 0.2 s. The copy has to
  // show both the frame and the time, or its next pose would jump.
  Skeleton_Pose(state, {12, 10, 20, 1, 1, 0}, nullptr);

  CInstance* b = Add(object, 0, 0);
  // CopyFrom overwrites the id with the source's, so it is kept here and put back.
  int32_t id = b->i_id;
  b->CopyFrom(a, false);
  b->i_id = id;  // instance_copy gives the copy its own id; the id table holds it under that one
  CSkeletonInstance* copy = b->GetSkeleton();
  ASSERT_NE(copy, nullptr);
  // The copy must have a state of its own; with a shared one, animating one instance would move
  // the other.
  ASSERT_NE(copy, state);
  EXPECT_STREQ(copy->GetAnimation(0), "walk");
  EXPECT_EQ(copy->GetAnimation(1), nullptr);
  EXPECT_STREQ(copy->GetAnimation(2), "turn");
  EXPECT_EQ(copy->m_drawCollision, 1);
  EXPECT_EQ(copy->m_frame, 12);
  EXPECT_NEAR(TrackTime(*copy), 12.0f / 60, 1e-5);
  // Mix lengths are looked up by the animations themselves and not by name. Both instances use the
  // same skeleton data, so the same two animations find the mix in the copy.
  EXPECT_FLOAT_EQ(AnimationStateData_GetMix(copy->GetStateData(), SkeletonData_FindAnimation(Hero()->Data(), "walk"),
                                            SkeletonData_FindAnimation(Hero()->Data(), "turn")),
                  0.25f);

  // A setup value changed through one instance is every instance's.
  int32_t map = Ds_Add(kDsMap, new CDS_Map());
  // The map names just "x", which is the one field checked below. The key holds text and is freed
  // after use; the real value has none to free.
  ScriptValue key = Text("x"), value = Real(7);
  DsMap_Get(map)->Add(&key, &value);
  ScriptValue_Free(&key);
  // SetBoneData writes to the data the sprite holds and not to the instance's own bones, so the
  // new value is read back through Hero.
  EXPECT_TRUE(state->SetBoneData("upper", map));
  EXPECT_FLOAT_EQ(SkeletonData_FindBone(Hero()->Data(), "upper")->x, 7);
  // An unknown bone and a map that does not exist are each refused with false.
  EXPECT_FALSE(state->SetBoneData("no such bone", map));
  EXPECT_FALSE(state->SetBoneData("upper", map + 100));

  // The state goes with the skeletal sprite, and the frame count becomes the bitmap's own. Setting
  // the sprite back makes a state again.
  a->SetSpriteIndex(plain);
  EXPECT_EQ(a->GetSkeleton(), nullptr) << "a bitmap sprite has no skeleton";
  EXPECT_EQ(a->GetImageNumber(), 1);
  a->SetSpriteIndex(hero);
  EXPECT_NE(a->GetSkeleton(), nullptr);
}

// A state belongs to the sprite shown: a copy of an instance without one, and an instance loaded with a
// stored sprite of another kind, keep none made for their object's sprite.
TEST_F(SkeletonTest, CopiesAndLoadsKeepNoStateOfAnotherSprite) {
  // This sprite is number 0, which makes 1 the right number for the object that is to show the
  // skeleton.
  int32_t plain = Sprite(test::TestSprite{});
  int32_t plainObject = SpriteObject("obj_plain", plain, false);
  int32_t heroObject = SpriteObject("obj_hero", 1, false);
  LoadHero();
  CInstance* shown = Add(plainObject);
  CInstance* copy = Add(heroObject);
  // The field is read directly, so the checks are about the state the instance stores and not
  // about an accessor's answer.
  ASSERT_NE(copy->i_skeleton, nullptr);
  int32_t id = copy->i_id;
  copy->CopyFrom(shown, false);
  copy->i_id = id;
  EXPECT_EQ(copy->i_skeleton, nullptr) << "the copy shows a bitmap sprite";

  // Both directions are tried: a bitmap sprite stored for the skeletal object, and the skeletal
  // sprite stored for the bitmap object.
  for (int32_t stored : {plain, hero}) {
    // The object's sprite is of the other kind than the sprite the save holds.
    CInstance* source = Add(stored == plain ? heroObject : plainObject);
    // Set on the field and not through SetSpriteIndex, so all that changes before saving is the
    // sprite number that gets written.
    source->i_spriteindex = stored;
    // Starts at 16 bytes and grows as Save writes. The position is then at the end, so it must go
    // back to 0 before Load reads.
    Buffer_Standard buffer(16, kBufferGrow, 1);
    source->Save(&buffer);
    buffer.Seek(0, 0);
    CInstance* loaded = Add(plainObject);
    // Load brings in the source's id as well, while the source still exists, so the instance's own
    // id is put back afterwards.
    int32_t loadedId = loaded->i_id;
    ASSERT_TRUE(loaded->Load(&buffer, false));
    loaded->i_id = loadedId;  // the id table holds it under its own id
    CSkeletonInstance* state = loaded->i_skeleton;
    if (stored == plain) {
      EXPECT_EQ(state, nullptr) << "a bitmap sprite loaded over a skeletal object";
    } else {
      ASSERT_NE(state, nullptr) << "a skeletal sprite loaded over a bitmap object";
      // A state of any kind is not enough: it must be built on the data of the sprite that was
      // loaded.
      EXPECT_EQ(state->Data(), Hero()->Data());
    }
  }
}

TEST_F(SkeletonTest, ListingsAndBoneMaps) {
  LoadHero();
  int32_t list = Ds_Add(kDsList, new CDS_List());
  // Reads the list and empties it, so the next listing into the same list is not mixed with this
  // one.
  auto texts = [&] {
    std::vector<std::string> out;
    CDS_List* l = DsList_Get(list);
    for (int32_t i = 0; i < l->Size(); ++i) out.emplace_back(l->Get(i)->text);
    l->Clear();
    return out;
  };
  Hero()->ListAnimations(list);
  // The order is that of the data, not of the alphabet. Its first entry is the animation a new
  // state starts with.
  EXPECT_EQ(texts(), (std::vector<std::string>{"walk", "still", "turn", "empty"}));
  Hero()->ListSkins(list);
  EXPECT_EQ(texts(), (std::vector<std::string>{"default", "red"}));
  Hero()->ListSkins(list + 50);  // a list that does not exist gets nothing

  // Adds a map for each slot and puts the maps' numbers into the list, which is why slotMap turns
  // a real into an index.
  Hero()->GetSlotData(list);
  CDS_List* l = DsList_Get(list);
  ASSERT_EQ(l->Size(), 6);
  // Gives "(missing)" for an absent key, to keep it apart from a key with empty text, such as the
  // root's parent, and from "(none)", which the listing itself writes for a slot without an
  // attachment.
  auto entry = [](int32_t mapId, const char* key) {
    ScriptValue k = Text(key);
    const MapEntry* e = DsMap_Get(mapId)->Find(&k);
    ScriptValue_Free(&k);
    return e != nullptr ? std::string(e->value.text) : std::string("(missing)");
  };
  auto slotMap = [&](int32_t i) { return static_cast<int32_t>(l->Get(i)->real); };
  EXPECT_EQ(entry(slotMap(1), "name"), "hand");
  EXPECT_EQ(entry(slotMap(1), "bone"), "tip");
  EXPECT_EQ(entry(slotMap(1), "attachment"), "hand");
  EXPECT_EQ(entry(slotMap(5), "attachment"), "(none)");

  CSkeletonInstance state(Hero());
  int32_t map = Ds_Add(kDsMap, new CDS_Map());
  // Reads the setup values, which are there before any pose. The bone state further down is about
  // the posed skeleton, so the state is posed first.
  ASSERT_TRUE(state.GetBoneData("root", map));
  EXPECT_EQ(entry(map, "parent"), "") << "the root has no parent";
  int32_t posed = Ds_Add(kDsMap, new CDS_Map());
  Skeleton_Pose(&state, {0, 0, 0, 1, 1, 0}, nullptr);
  ASSERT_TRUE(state.GetBoneState("tip", posed));
  EXPECT_EQ(entry(posed, "parent"), "middle");
  ScriptValue k = Text("worldY");
  // The tip stands 16 above the origin, and the world values are already turned to the y-down
  // screen, hence the minus sign.
  EXPECT_NEAR(DsMap_Get(posed)->Find(&k)->value.real, -16, kNear);
  ScriptValue_Free(&k);
}

TEST_F(SkeletonTest, UnknownAnimationsWarnAndLastNoTime) {
  LoadHero();
  CSkeletonInstance state(Hero());
  EXPECT_DOUBLE_EQ(state.GetAnimationDuration("walk"), 1);
  // An unknown name gives 0, the same as an animation of no length, so the warning is what tells a
  // game's author of a misspelt one.
  EXPECT_DOUBLE_EQ(state.GetAnimationDuration("fly"), 0);
  EXPECT_NE(diagnostics.text.find("WARNING: Could not find animation \"fly\"\n"), std::string::npos)
      << diagnostics.text;
  state.SetAnimation("fly");
  EXPECT_STREQ(state.GetAnimation(0), "walk") << "an unknown animation changes nothing";
}

TEST_F(SkeletonTest, BuiltInsOnInstancesWithAndWithoutASkeleton) {
  int32_t plainSprite = Sprite(test::TestSprite{});
  int32_t plainObject = SpriteObject("obj_plain", plainSprite, false);
  int32_t heroObject = SpriteObject("obj_hero", 1, false);
  LoadHero();
  CInstance* plain = Add(plainObject);
  CInstance* skeletal = Add(heroObject);
  struct Case {
    const char* name;
    // A function and not a ready list, because Call frees the values it is given and each call
    // needs new ones. The lambdas capture nothing, so a plain function pointer holds them.
    std::vector<ScriptValue> (*arguments)();
    // Not used when text is set; the result is then compared with an empty string.
    double plainResult;  // the default; strings give ""
    bool text;
  };
  const Case cases[] = {
      {"skeleton_animation_set", [] { return std::vector<ScriptValue>{Text("turn")}; }, -1, false},
      {"skeleton_animation_set_ext",
       [] {
         return std::vector<ScriptValue>{Text("turn"), Real(1)};
       },
       -1, false},
      {"skeleton_animation_get", [] { return std::vector<ScriptValue>{}; }, 0, true},
      {"skeleton_animation_get_ext", [] { return std::vector<ScriptValue>{Real(1)}; }, 0, true},
      {"skeleton_animation_get_duration", [] { return std::vector<ScriptValue>{Text("walk")}; }, 0, false},
      {"skeleton_animation_clear", [] { return std::vector<ScriptValue>{Real(1)}; }, 0, false},
      {"skeleton_animation_mix",
       [] {
         return std::vector<ScriptValue>{Text("walk"), Text("turn"), Real(1)};
       },
       -1, false},
      {"skeleton_skin_set", [] { return std::vector<ScriptValue>{Text("red")}; }, -1, false},
      {"skeleton_skin_get",
       [] {
         return std::vector<ScriptValue>{Real(0), Real(0)};
       },
       0, true},
      {"skeleton_attachment_set",
       [] {
         return std::vector<ScriptValue>{Text("hand"), Text("alt")};
       },
       -1, false},
      {"skeleton_attachment_get",
       [] {
         return std::vector<ScriptValue>{Text("hand"), Real(0)};
       },
       0, true},
      {"skeleton_attachment_create",
       [] {
         return std::vector<ScriptValue>{Text("made"), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(0)};
       },
       -1, false},
      {"skeleton_collision_draw_set", [] { return std::vector<ScriptValue>{Real(1)}; }, -1, false},
      {"skeleton_bone_data_get",
       [] {
         return std::vector<ScriptValue>{Text("upper"), Real(0)};
       },
       -1, false},
      {"skeleton_bone_data_set",
       [] {
         return std::vector<ScriptValue>{Text("upper"), Real(0)};
       },
       -1, false},
      {"skeleton_bone_state_get",
       [] {
         return std::vector<ScriptValue>{Text("upper"), Real(0)};
       },
       -1, false},
      {"skeleton_bone_state_set",
       [] {
         return std::vector<ScriptValue>{Text("upper"), Real(0)};
       },
       -1, false},
  };
  for (const Case& c : cases) {
    ScriptValue result = Call(c.name, plain, c.arguments());
    if (c.text) {
      // The kind is checked before the text is read, and fatally, since a result of another kind
      // has no text to compare.
      ASSERT_EQ(ScriptValue_Kind(&result), kValueString) << c.name;
      EXPECT_STREQ(result.text, "") << c.name;
    } else {
      EXPECT_EQ(result.real, c.plainResult) << c.name;
    }
    ScriptValue_Free(&result);
  }
  EXPECT_EQ(output.text, "") << "nothing is reported for an instance without a skeleton";

  // The same calls on the skeletal instance take effect.
  Ds_Add(kDsMap, new CDS_Map());
  // Moved off 0 so that the restart by skeleton_animation_set can be seen.
  skeletal->i_imageindex = 5;
  ScriptValue r = Call("skeleton_animation_set", skeletal, {Text("turn")});
  EXPECT_EQ(r.real, 1);
  EXPECT_EQ(skeletal->i_imageindex, 0) << "the image index starts again";
  r = Call("skeleton_animation_get", skeletal, {});
  EXPECT_STREQ(r.text, "turn");
  ScriptValue_Free(&r);
  r = Call("skeleton_animation_get_ext", skeletal, {Real(1)});
  ASSERT_EQ(ScriptValue_Kind(&r), kValueString);
  // The result differs from the empty string an instance without a skeleton gives: here the text
  // is null, so code that reads it has to allow for that.
  EXPECT_EQ(r.text, nullptr) << "a track with no animation gives a text value without text";
  // Real(0) names the map added just above, the first one this test makes.
  r = Call("skeleton_bone_data_get", skeletal, {Text("upper"), Real(0)});
  EXPECT_EQ(r.real, 1);
  r = Call("skeleton_bone_data_get", skeletal, {Text("nope"), Real(0)});
  EXPECT_EQ(r.real, 0);
  // A number in place of a name means a sprite, whose name is then looked for among the
  // attachments. This sprite is called "spr" and no attachment is, so the slot keeps "hand",
  // though the call still returns 1.
  r = Call("skeleton_attachment_set", skeletal, {Text("hand"), Real(plainSprite)});
  EXPECT_EQ(r.real, 1);
  EXPECT_STREQ(skeletal->GetSkeleton()->GetAttachment("hand"), "hand") << "no attachment named after the sprite";
  r = Call("skeleton_attachment_set", skeletal, {Text("hand"), Real(999)});
  EXPECT_EQ(skeletal->GetSkeleton()->GetAttachment("hand"), nullptr) << "a sprite that does not exist clears it";
  // Frames with no page entry cannot serve, nor can one before the first: the sprite is named.
  for (int32_t frame : {0, -1}) {
    // Emptied each time, as the whole output is compared and a message from the frame before would
    // spoil it.
    output.text.clear();
    skeletal->GetSkeleton()->CreateAttachment("made", Sprite_Get(plainSprite), frame, 0, 0, 1, 1, 0);
    EXPECT_EQ(output.text, "ERROR: Sprite 'spr' is not valid for use as an attachment\n") << frame;
  }

  struct Refusal {
    const char* name;
    std::vector<ScriptValue> (*arguments)();
    // Matched as the built-ins write it, which may be under a related name:
    // skeleton_animation_set_ext reports as skeleton_animation_set, and skeleton_bone_state_get as
    // skeleton_bone_data_get.
    const char* message;
  };
  const Refusal refusals[] = {
      {"skeleton_animation_set", [] { return std::vector<ScriptValue>{Real(1)}; },
       "skeleton_animation_set: Illegal argument type"},
      {"skeleton_animation_set_ext", [] { return std::vector<ScriptValue>{Text("walk")}; },
       "skeleton_animation_set: Illegal argument count"},
      {"skeleton_bone_state_get",
       [] {
         return std::vector<ScriptValue>{Text("a"), Real(0), Real(0)};
       },
       "skeleton_bone_data_get: Illegal argument count"},
      {"skeleton_animation_list",
       [] {
         return std::vector<ScriptValue>{Real(1), Real(40)};
       },
       "Data structure with index does not exist."},
      {"skeleton_slot_data",
       [] {
         return std::vector<ScriptValue>{Real(0), Real(0)};
       },
       "skeleton_slot_map: Sprite is not a Skeleton"},
  };
  for (const Refusal& c : refusals) {
    output.text.clear();
    Call(c.name, skeletal, c.arguments());
    EXPECT_NE(output.text.find(c.message), std::string::npos) << c.name << ": " << output.text;
  }
}

TEST_F(SkeletonTest, FilePathsSplitIntoFolderAndName) {
  LoadHero();
  // No "hero" files where a path without a folder is looked for, whatever folder the test starts in.
  test::SandboxWorld world;
  struct Case {
    const char* path;
    const char* atlas;
  };
  // The folder ends at the last slash of either kind, and the extension is looked for after it:
  // the dot in "my.dir" must stay. A path without a folder gives a bare atlas name.
  const Case cases[] = {
      {"C:\\games\\hero.json", "C:\\games\\hero.atlas"},
      {"data/my.dir/hero.json", "data/my.dir/hero.atlas"},
      {"hero.json", "hero.atlas"},
  };
  for (const Case& c : cases) {
    diagnostics.text.clear();
    CSkeletonSprite sprite;
    sprite.LoadFromFile(c.path);
    EXPECT_FALSE(sprite.IsValid());
    // The line break is part of the text searched for, so the reported path has to end exactly in
    // the expected atlas name.
    EXPECT_NE(diagnostics.text.find(std::string("Error: cannot read atlas ") + c.atlas + "\n"), std::string::npos)
        << c.path << ": " << diagnostics.text;
  }
}

// The page image and both texts of a skeletal block, laid out as in a sprite entry (texts scrambled).
std::vector<uint8_t> Block(std::string skeleton, std::string atlas, const std::vector<uint8_t>& image) {
  // The texts are taken by value and scrambled in place. The caller's strings stay readable, and
  // their lengths still fit the block.
  SkeletonText_Scramble(reinterpret_cast<uint8_t*>(skeleton.data()), skeleton.size());
  SkeletonText_Scramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
  // Nothing in the block marks where one part ends, so the three lengths passed to the reader must
  // be given in this same order. The image is stored as it is.
  std::vector<uint8_t> bytes(skeleton.begin(), skeleton.end());
  bytes.insert(bytes.end(), atlas.begin(), atlas.end());
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

TEST_F(SkeletonTest, AtlasPagesOfAnEntryShareItsImage) {
  LoadHero();
  // Adds two pages to the fixture's one: "second.png", whose stated size of 10 by 10 must give way
  // to the stored image's, and one whose name leads out of the folder and which keeps the size
  // written in the text.
  std::string atlas = test::SkeletonFixtureAtlas() + "\nsecond.png\nsize: 10,10\nfoot\n  xy: 0, 0\n  size: 4, 4\n" +
                      "\n../outside.png\nsize: 12,12\n";
  std::string skeleton = test::SkeletonFixtureJson();
  std::vector<uint8_t> bytes = Block(skeleton, atlas, test::SkeletonFixturePage());
  CSkeletonSprite sprite;
  // The image length is what remains of the block after the two texts. The last two numbers are
  // the width and height stored for the image.
  sprite.LoadFromData(bytes.data(), static_cast<uint32_t>(skeleton.size()), static_cast<uint32_t>(atlas.size()),
                      static_cast<uint32_t>(bytes.size() - skeleton.size() - atlas.size()), 64, 32);
  ASSERT_TRUE(sprite.IsValid()) << sprite.Error();
  const Atlas* a = sprite.GetAtlas();
  ASSERT_EQ(a->pages.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a->pages[i]->width, 64) << "page " << i << " reports the stored size";
    EXPECT_EQ(a->pages[i]->height, 32) << "page " << i;
  }
  EXPECT_EQ(a->pages[2]->width, 12) << "a page name climbing out of the folder is not read";
  const AtlasRegion* foot = Atlas_FindRegion(a, "foot");
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(foot->page, a->pages[1].get());
  // The region is 4 wide, and its coordinate is divided by the page's stored width: 4/64. With the
  // 10 written in the atlas text it would be 0.4.
  EXPECT_NEAR(foot->u2, 4.0f / 64, kNear);
}

// A mesh as large as the reader takes, deformed by enough keys that all of them together hold more values
// than the reader keeps for a skeleton's deforms.
std::string HugeDeform() {
  // The same list serves as uvs and as vertices, so the two counts agree and the mesh itself is
  // accepted. The refusal can then come from the deforms alone.
  std::string values;
  for (int32_t i = 0; i < 262144; ++i) values += i == 0 ? "0" : ",0";
  // Empty keys keep the text short, yet each stands for a value for all of the mesh's 262144: 65 *
  // 262144 = 17039360 in all.
  std::string keys;
  for (int32_t i = 0; i < 65; ++i) keys += std::string(i == 0 ? "" : ",") + "{}";
  return R"({ "bones": [ { "name": "root" } ], "slots": [ { "name": "s", "bone": "root" } ], )"
         R"("skins": { "default": { "s": { "m": { "type": "mesh", "path": "hand", "uvs": [)" +
         values + R"(], "vertices": [)" + values + R"(], "triangles": [] } } } }, )" +
         R"("animations": { "a": { "ffd": { "default": { "s": { "m": [)" + keys + "] } } } } } }";
}

TEST_F(SkeletonTest, DamagedSkeletonsAreRefusedWithTheirReason) {
  LoadHero();
  struct Case {
    const char* what;
    std::string json;
    // Looked for within the reader's error, so the test does not depend on the words around it.
    const char* reason;
  };
  // Only the bones member, without the outer braces, so a case can add further members before
  // closing the object. "root" is bone 0 and "arm" bone 1.
  std::string bones = R"("bones": [ { "name": "root" }, { "name": "arm", "parent": "root" } ])";
  // Each text is sound up to the one fault it is named for, so the reader gets that far and gives
  // that reason. Some are just past a limit: corner 2 of a mesh with two vertices, weight bone 7
  // where there are two bones, or three deform values from offset 2, which end at 5 where the mesh
  // has 4.
  const Case cases[] = {
      {"not JSON", "{ \"bones\": [", "Invalid skeleton JSON"},
      {"text after the skeleton", "{ " + bones + " } }", "Invalid skeleton JSON"},
      {"no bones", "{ }", "without bones"},
      {"a parent named later",
       R"({ "bones": [ { "name": "root" }, { "name": "a", "parent": "b" }, { "name": "b", "parent": "root" } ] })",
       "Parent bone not found: b"},
      {"a slot on no bone", "{ " + bones + R"(, "slots": [ { "name": "s", "bone": "leg" } ] })",
       "Slot bone not found: leg"},
      {"a skin of no slot", "{ " + bones + R"(, "skins": { "default": { "s": { } } } })", "Slot not found: s"},
      {"a region the atlas lacks",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "x": {} } } } })",
       "Region not found: x"},
      {"a triangle past the vertices",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "m": { "type": "mesh", "path": "hand", "uvs": [0,0,1,1], "vertices": [0,0,1,1], "triangles": [0,1,2] } } } } })",
       "triangle names no vertex"},
      {"a weight on no bone",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "m": { "type": "skinnedmesh", "path": "hand", "uvs": [0,0], "vertices": [1, 7, 0, 0, 1], "triangles": [] } } } } })",
       "names no bone"},
      {"weights that end early",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "m": { "type": "skinnedmesh", "path": "hand", "uvs": [0,0,1,1], "vertices": [1, 0, 0, 0, 1], "triangles": [] } } } } })",
       "weights end early"},
      {"a huge bone count",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "m": { "type": "skinnedmesh", "path": "hand", "uvs": [0,0], "vertices": [100000000, 0, 0, 0, 1], "triangles": [] } } } } })",
       "bone count is out of range"},
      {"a draw order offset out of range",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "animations": { "a": { "draworder": [ { "time": 0, "offsets": [ { "slot": "s", "offset": 5 } ] } ] } } })",
       "draw order offset out of range"},
      {"an animation of no bone",
       "{ " + bones + R"(, "animations": { "a": { "bones": { "leg": { "rotate": [] } } } } })", "Bone not found: leg"},
      {"keys back in time",
       "{ " + bones +
           R"(, "animations": { "a": { "bones": { "arm": { "rotate": [ { "time": 1 }, { "time": 0 } ] } } } } })",
       "out of time order"},
      {"a number too large", R"({ "bones": [ { "name": "root", "x": 1e300 } ] })", "out of range"},
      {"a timeline kind bones do not have",
       "{ " + bones + R"(, "animations": { "a": { "bones": { "arm": { "shear": [ { "time": 0 } ] } } } } })",
       "Invalid timeline type for a bone: shear"},
      {"a timeline kind slots do not have",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "animations": { "a": { "slots": { "s": { "twoColor": [] } } } } })",
       "Invalid timeline type for a slot: twoColor"},
      {"an IK bone that does not exist",
       "{ " + bones + R"(, "ik": [ { "name": "k", "bones": [ "leg" ], "target": "root" } ] })",
       "IK bone not found: leg"},
      {"an IK bone that is not a name",
       "{ " + bones + R"(, "ik": [ { "name": "k", "bones": [ 3 ], "target": "root" } ] })", "IK bone not found"},
      {"an IK target that does not exist",
       "{ " + bones + R"(, "ik": [ { "name": "k", "bones": [ "arm" ], "target": "foot" } ] })",
       "Target bone not found: foot"},
      {"an IK constraint of three bones",
       "{ " + bones + R"(, "ik": [ { "name": "k", "bones": [ "root", "arm", "arm" ], "target": "root" } ] })",
       "one or two bones"},
      {"an IK constraint of no bones", "{ " + bones + R"(, "ik": [ { "name": "k", "target": "root" } ] })",
       "one or two bones"},
      {"an IK constraint's second bone above its first",
       "{ " + bones + R"(, "ik": [ { "name": "k", "bones": [ "arm", "root" ], "target": "root" } ] })",
       "not below its first"},
      {"two IK constraints of one name",
       "{ " + bones +
           R"(, "ik": [ { "name": "k", "bones": [ "arm" ], "target": "root" }, { "name": "k", "bones": [ "arm" ], "target": "root" } ] })",
       "two IK constraints named k"},
      {"an IK timeline of no constraint",
       "{ " + bones + R"(, "animations": { "a": { "ik": { "k": [ { "time": 0 } ] } } } })",
       "IK constraint not found: k"},
      {"an event key of no event",
       "{ " + bones + R"(, "animations": { "a": { "events": [ { "time": 0, "name": "boom" } ] } } })",
       "Event not found: boom"},
      {"an event that is not an object", "{ " + bones + R"(, "events": { "boom": 3 } })", "not an event: boom"},
      {"a deform of no skin", "{ " + bones + R"(, "animations": { "a": { "ffd": { "red": {} } } } })",
       "Skin not found: red"},
      {"a deform of no attachment",
       "{ " + bones + R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": {} }, )" +
           R"("animations": { "a": { "ffd": { "default": { "s": { "m": [] } } } } } })",
       "Attachment not found: m"},
      {"a deform of a region",
       "{ " + bones +
           R"(, "slots": [ { "name": "s", "bone": "arm" } ], "skins": { "default": { "s": { "hand": {} } } }, )" +
           R"("animations": { "a": { "ffd": { "default": { "s": { "hand": [ { "time": 0 } ] } } } } } })",
       "a deform of an attachment without vertices: hand"},
      {"deform vertices past the mesh's",
       "{ " + bones + R"(, "slots": [ { "name": "s", "bone": "arm" } ], )" +
           R"("skins": { "default": { "s": { "m": { "type": "mesh", "path": "hand", "uvs": [0,0,1,1], "vertices": [0,0,1,1], "triangles": [] } } } }, )" +
           R"("animations": { "a": { "ffd": { "default": { "s": { "m": [ { "time": 0, "offset": 2, "vertices": [ 1, 1, 1 ] } ] } } } } } })",
       "lie outside its attachment's"},
      {"deform vertices before the mesh's",
       "{ " + bones + R"(, "slots": [ { "name": "s", "bone": "arm" } ], )" +
           R"("skins": { "default": { "s": { "m": { "type": "boundingbox", "vertices": [0,0,1,1] } } } }, )" +
           R"("animations": { "a": { "ffd": { "default": { "s": { "m": [ { "time": 0, "offset": -1, "vertices": [ 1 ] } ] } } } } } })",
       "lie outside its attachment's"},
      {"deform keys back in time",
       "{ " + bones + R"(, "slots": [ { "name": "s", "bone": "arm" } ], )" +
           R"("skins": { "default": { "s": { "m": { "type": "boundingbox", "vertices": [0,0,1,1] } } } }, )" +
           R"("animations": { "a": { "ffd": { "default": { "s": { "m": [ { "time": 1 }, { "time": 0 } ] } } } } } })",
       "out of time order"},
      {"a flip key that is not true or false",
       "{ " + bones +
           R"(, "animations": { "a": { "bones": { "arm": { "flipX": [ { "time": 0, "x": "yes" } ] } } } } })",
       "not a number: x"},
      {"deforms holding more values than any skeleton's", HugeDeform(), "the deforms hold too many values"},
  };
  for (const Case& c : cases) {
    // A new reader for each case keeps an earlier error from matching. It reads against the
    // fixture's atlas, so that the cases naming the region "hand" get past the region lookup to
    // their own fault.
    SkeletonJson* reader = SkeletonJson_Create(Hero()->GetAtlas());
    SkeletonData* data = SkeletonJson_ReadSkeletonData(reader, c.json.data(), c.json.size());
    // Not a fatal check: the turn must go on to the disposal below, which also frees the data
    // should a case be accepted.
    EXPECT_EQ(data, nullptr) << c.what;
    EXPECT_NE(reader->error.find(c.reason), std::string::npos) << c.what << ": " << reader->error;
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
  }
}

TEST_F(SkeletonTest, AnEntryWhoseLengthsLeaveTheFileIsRefused) {
  // The sprite chunk is written by hand here, without LoadHero, because the builder's own skeletal
  // entry would carry lengths that fit.
  game.AddChunk("SPRT", [](gamebuilder::ChunkWriter& w) {
    w.Table(1, [&w](size_t) {
      w.String("spr_bad");
      for (int32_t v : {32, 32, 0, 31, 31, 0, 1, 0, 1, 2, 0, 0, 0}) w.I32(v);
      for (int32_t v : {-1, 0, 2, 0}) w.I32(v);
      // The numbers stand in the order LoadFromData takes them: skeleton length 4, atlas length
      // 1000000, image length 4, then 64 by 32. The lengths reach past the end of the file, and
      // loading has to stop there with a message.
      for (int32_t v : {4, 1000000, 4, 64, 32}) w.I32(v);  // an atlas text far longer than the file
      w.U32(0);
      return true;
    });
  });
  EXPECT_FALSE(Load());
  EXPECT_NE(LoadError().find("its skeleton lies outside the file"), std::string::npos) << LoadError();
}

}  // namespace
