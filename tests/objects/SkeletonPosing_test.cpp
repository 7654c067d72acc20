// The skeleton runtime's posing beyond turns, places and scales: IK constraints of one and two bones with
// their mix and bend keyed, bones that do not inherit their parent's turn or scale, bone flips set up and
// keyed, mesh deforms of meshes, weighted meshes and bounding boxes, and events heard by a state's
// listener. Skeletons are read from small texts over a one-region atlas whose page has no image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Animation/Animation_Main.h"

namespace {

constexpr float kNear = 1e-3f;
constexpr double kPi = 3.14159265358979323846;

const char kAtlas[] = "page.png\nsize: 16, 16\nwhite\n  xy: 0, 0\n  size: 4, 4\n";

double Degrees(double radians) { return radians * 180 / kPi; }

// The difference of two angles in degrees, brought into -180..180.
double AngleBetween(double a, double b) { return std::remainder(a - b, 360.0); }

class SkeletonPosingTest : public testing::Test {
 protected:
  void SetUp() override {
    m_savedPage = g_SkeletonPageImage;
    g_SkeletonPageImage = nullptr;  // pages are looked for as files, and none is there
    m_atlas = Atlas_CreateFromText(kAtlas, sizeof kAtlas - 1, "");
    ASSERT_NE(m_atlas, nullptr);
    m_reader = SkeletonJson_Create(m_atlas);
    Bone_SetYDown(false);
  }
  void TearDown() override {
    for (Skeleton* s : m_skeletons) Skeleton_Dispose(s);
    for (SkeletonData* d : m_data) SkeletonData_Dispose(d);
    SkeletonJson_Dispose(m_reader);
    Atlas_Dispose(m_atlas);
    g_SkeletonPageImage = m_savedPage;
  }

  SkeletonData* Read(const std::string& json) {
    SkeletonData* data = SkeletonJson_ReadSkeletonData(m_reader, json.data(), json.size());
    EXPECT_NE(data, nullptr) << m_reader->error;
    if (data != nullptr) m_data.push_back(data);
    return data;
  }

  // A skeleton of the data posed by the named animations at time (not looped), its root turned by
  // rootTurn and the skeleton flipped across when flipX.
  Skeleton* Posed(SkeletonData* data, const std::vector<std::string>& animations, float time, float rootTurn = 0,
                  bool flipX = false) {
    Skeleton* s = Skeleton_Create(data);
    m_skeletons.push_back(s);
    for (const std::string& name : animations) {
      const Animation* animation = SkeletonData_FindAnimation(data, name.c_str());
      EXPECT_NE(animation, nullptr) << name;
      if (animation != nullptr) Animation_Apply(animation, s, -1, time, false, nullptr, 1);
    }
    s->Root()->rotation = rootTurn;
    s->flipX = flipX;
    Skeleton_UpdateWorldTransform(s);
    return s;
  }

  SkeletonJson* m_reader = nullptr;

 private:
  SkeletonPageImage* m_savedPage = nullptr;
  Atlas* m_atlas = nullptr;
  std::vector<SkeletonData*> m_data;
  std::vector<Skeleton*> m_skeletons;
};

// A chain of two bones (40 and 30 long) reaching for a target the animation "move" carries from (50, 20)
// through (40, 35) and (30, 50) to (100, 0), out of reach; and a bone of its own pointing at the same
// target. Other animations key the chain's bend and mix.
const char kChain[] = R"({
  "bones": [
    { "name": "root" },
    { "name": "upper", "parent": "root", "length": 40 },
    { "name": "lower", "parent": "upper", "length": 30, "x": 40 },
    { "name": "target", "parent": "root", "x": 50, "y": 20 },
    { "name": "pointer", "parent": "root", "x": -50, "length": 10, "rotation": 45 }
  ],
  "ik": [
    { "name": "reach", "bones": [ "upper", "lower" ], "target": "target" },
    { "name": "point", "bones": [ "pointer" ], "target": "target", "mix": 1 }
  ],
  "animations": {
    "move": { "bones": { "target": { "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 1, "x": -20, "y": 30 },
                                                    { "time": 2, "x": 50, "y": -20 } ] } } },
    "down": { "ik": { "reach": [ { "time": 0, "bendPositive": false } ] } },
    "off": { "ik": { "reach": [ { "time": 0, "mix": 0 } ] } },
    "limp": { "ik": { "reach": [ { "time": 0, "mix": 0, "bendPositive": false } ] } },
    "half": { "ik": { "reach": [ { "time": 0, "mix": 0.5 } ] } },
    "fade": { "ik": { "reach": [ { "time": 0, "mix": 0 }, { "time": 1, "mix": 1 } ] } },
    "snap": { "ik": { "reach": [ { "time": 0, "mix": 0, "curve": "stepped" }, { "time": 1, "mix": 1 } ] } }
  }
})";

// The two-link solution for a target (x, y) from the chain's base: the elbow's bend acos of the law of
// cosines on the side asked for, the upper limb turned back from the target by the lower limb's share.
// The turns found are mixed over the unturned chain.
struct ChainAngles {
  double upper, lower;  // world angles, degrees
};
ChainAngles SolveChain(double x, double y, int bend, double mix, double l1 = 40, double l2 = 30) {
  double cosine = std::clamp((x * x + y * y - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0, 1.0);
  double elbow = bend * std::acos(cosine);
  double shoulder = std::atan2(y, x) - std::atan2(l2 * std::sin(elbow), l1 + l2 * std::cos(elbow));
  return {Degrees(shoulder) * mix, Degrees(shoulder + elbow) * mix};
}

TEST_F(SkeletonPosingTest, TwoBoneIkTurnsTheChainToReachItsMovingTarget) {
  SkeletonData* data = Read(kChain);
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> animations;
    float time;
    float targetX, targetY;  // where "move" puts the target then
    int bend;
    double mix;
    bool reached;  // the lower bone's end lies on the target
  };
  const Case cases[] = {
      {"at the setup target", {"move"}, 0, 50, 20, 1, 1, true},
      {"the target moved a quarter", {"move"}, 0.5f, 40, 35, 1, 1, true},
      {"the target moved", {"move"}, 1, 30, 50, 1, 1, true},
      {"bent the other way", {"move", "down"}, 1, 30, 50, -1, 1, true},
      {"bent the other way early", {"move", "down"}, 0.5f, 40, 35, -1, 1, true},
      {"out of reach: straight at it", {"move"}, 2, 100, 0, 1, 1, false},
      {"mix 0 keyed: the animated turns", {"move", "off"}, 1, 30, 50, 1, 0, false},
      {"mix 0 bent the other way", {"move", "limp"}, 1, 30, 50, -1, 0, false},
      {"mix keyed half", {"move", "half"}, 1, 30, 50, 1, 0.5, false},
      {"mix eased half way", {"move", "fade"}, 0.5f, 40, 35, 1, 0.5, false},
      {"mix stepped: still at its first key", {"move", "snap"}, 0.5f, 40, 35, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skeleton* s = Posed(data, c.animations, c.time);
    const Bone* target = Skeleton_FindBone(s, "target");
    ASSERT_NEAR(target->worldX, c.targetX, kNear);
    ASSERT_NEAR(target->worldUpY, c.targetY, kNear);
    ChainAngles expected = SolveChain(c.targetX, c.targetY, c.bend, c.mix);
    const Bone* upper = Skeleton_FindBone(s, "upper");
    const Bone* lower = Skeleton_FindBone(s, "lower");
    EXPECT_NEAR(AngleBetween(upper->worldRotation, expected.upper), 0, 0.01);
    EXPECT_NEAR(AngleBetween(lower->worldRotation, expected.lower), 0, 0.01);
    EXPECT_NEAR(upper->rotation, 0, kNear) << "the animated turn is kept apart from the IK one";
    if (c.reached) {
      EXPECT_NEAR(lower->worldX + 30 * lower->a, c.targetX, 0.01);
      EXPECT_NEAR(lower->worldUpY + 30 * lower->c, c.targetY, 0.01);
      // The elbow bends to the side asked for: the turn from upper to lower has the bend's sign.
      EXPECT_GT(AngleBetween(lower->worldRotation, upper->worldRotation) * c.bend, 0);
    }
  }
}

TEST_F(SkeletonPosingTest, IkFollowsTheSkeletonsTurnAndMirror) {
  SkeletonData* data = Read(kChain);
  ASSERT_NE(data, nullptr);
  ChainAngles plain = SolveChain(30, 50, 1, 1);
  // Turned with the root: the whole solution turns with it.
  Skeleton* turned = Posed(data, {"move"}, 1, 30);
  EXPECT_NEAR(AngleBetween(Skeleton_FindBone(turned, "upper")->worldRotation, plain.upper + 30), 0, 0.01);
  EXPECT_NEAR(AngleBetween(Skeleton_FindBone(turned, "lower")->worldRotation, plain.lower + 30), 0, 0.01);
  // Mirrored across: the target and the whole chain mirrored, the elbow too (it bends the other way in the
  // world), and the end still on the target.
  Skeleton* mirrored = Posed(data, {"move"}, 1, 0, true);
  const Bone* lower = Skeleton_FindBone(mirrored, "lower");
  const Bone* target = Skeleton_FindBone(mirrored, "target");
  EXPECT_NEAR(target->worldX, -30, kNear);
  EXPECT_NEAR(lower->worldX, -40 * std::cos(plain.upper * kPi / 180), 0.01);
  EXPECT_NEAR(lower->worldUpY, 40 * std::sin(plain.upper * kPi / 180), 0.01);
  EXPECT_NEAR(lower->worldX + 30 * lower->a, -30, 0.01);
  EXPECT_NEAR(lower->worldUpY + 30 * lower->c, 50, 0.01);
  // Turned and mirrored: the skeleton is turned first and mirrored after, the target with it, and the
  // chain still reaches it; the world turns read out are unmirrored, the root's 30 added to the solution's.
  Skeleton* both = Posed(data, {"move"}, 1, 30, true);
  const double turn = 30 * kPi / 180;
  const double targetX = -(30 * std::cos(turn) - 50 * std::sin(turn));
  const double targetY = 30 * std::sin(turn) + 50 * std::cos(turn);
  const Bone* bothTarget = Skeleton_FindBone(both, "target");
  const Bone* bothLower = Skeleton_FindBone(both, "lower");
  EXPECT_NEAR(bothTarget->worldX, targetX, kNear);
  EXPECT_NEAR(bothTarget->worldUpY, targetY, kNear);
  EXPECT_NEAR(bothLower->worldX + 30 * bothLower->a, targetX, 0.01);
  EXPECT_NEAR(bothLower->worldUpY + 30 * bothLower->c, targetY, 0.01);
  EXPECT_NEAR(AngleBetween(Skeleton_FindBone(both, "upper")->worldRotation, plain.upper + 30), 0, 0.01);
  EXPECT_NEAR(AngleBetween(bothLower->worldRotation, plain.lower + 30), 0, 0.01);
}

TEST_F(SkeletonPosingTest, OneBoneIkPointsTheBoneAtItsTarget) {
  SkeletonData* data = Read(kChain);
  ASSERT_NE(data, nullptr);
  // The pointer stands at (-50, 0); its own setup turn (45) gives way to the constraint's.
  for (float time : {0.0f, 1.0f, 2.0f}) {
    Skeleton* s = Posed(data, {"move"}, time);
    const Bone* target = Skeleton_FindBone(s, "target");
    double expected = Degrees(std::atan2(target->worldUpY, target->worldX + 50));
    EXPECT_NEAR(AngleBetween(Skeleton_FindBone(s, "pointer")->worldRotation, expected), 0, 0.01) << time;
  }
  // A skeleton set back to its setup pose takes the constraints' setup mix and bend again.
  // Each IK key sets both: "down" leaves the mix at 1 (its key's default), "limp" keys mix 0 bent down.
  Skeleton* down = Posed(data, {"off", "down"}, 0);
  EXPECT_EQ(down->ikConstraints[0].mix, 1);
  Skeleton* s = Posed(data, {"limp"}, 0);
  EXPECT_EQ(s->ikConstraints[0].mix, 0);
  EXPECT_EQ(s->ikConstraints[0].bendDirection, -1);
  Skeleton_SetBonesToSetupPose(s);
  EXPECT_EQ(s->ikConstraints[0].mix, 1);
  EXPECT_EQ(s->ikConstraints[0].bendDirection, 1);
}

// An arm (at the origin) that "turn" turns 0 -> 90 and "grow" scales 1 -> 2, with four children 10 along it,
// each turned 10 of its own: one inheriting all, one not the arm's turn, one not its scale, one neither.
const char kInherit[] = R"({
  "bones": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "length": 10 },
    { "name": "follow", "parent": "arm", "x": 10, "rotation": 10 },
    { "name": "free", "parent": "arm", "x": 10, "rotation": 10, "inheritRotation": false },
    { "name": "unscaled", "parent": "arm", "x": 10, "rotation": 10, "inheritScale": false },
    { "name": "alone", "parent": "arm", "x": 10, "rotation": 10, "inheritRotation": 0, "inheritScale": false }
  ],
  "animations": {
    "turn": { "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } } },
    "grow": { "bones": { "arm": { "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 1, "x": 2, "y": 2 } ] } } }
  }
})";

TEST_F(SkeletonPosingTest, BonesThatDoNotInheritKeepTheirOwnTurnOrScale) {
  SkeletonData* data = Read(kInherit);
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> animations;
    float rootTurn;
    bool flipX;
    const char* bone;
    float rotation, scale, x, y;  // world values
  };
  const Case cases[] = {
      {"still", {}, 0, false, "free", 10, 1, 10, 0},
      {"the arm turned", {"turn"}, 0, false, "follow", 100, 1, 0, 10},
      {"the arm turned", {"turn"}, 0, false, "free", 10, 1, 0, 10},
      {"the arm turned", {"turn"}, 0, false, "unscaled", 100, 1, 0, 10},
      {"the arm turned", {"turn"}, 0, false, "alone", 10, 1, 0, 10},
      {"the arm grown", {"grow"}, 0, false, "follow", 10, 2, 20, 0},
      {"the arm grown", {"grow"}, 0, false, "free", 10, 2, 20, 0},
      {"the arm grown", {"grow"}, 0, false, "unscaled", 10, 1, 20, 0},
      {"the arm grown", {"grow"}, 0, false, "alone", 10, 1, 20, 0},
      {"turned and grown", {"turn", "grow"}, 0, false, "follow", 100, 2, 0, 20},
      {"turned and grown", {"turn", "grow"}, 0, false, "free", 10, 2, 0, 20},
      {"turned and grown", {"turn", "grow"}, 0, false, "unscaled", 100, 1, 0, 20},
      {"the root turned too", {"turn"}, 30, false, "free", 10, 1, -5, 8.660254f},
      {"the root turned too", {"turn"}, 30, false, "follow", 130, 1, -5, 8.660254f},
      // Mirrored, the world turn read out is the unmirrored sum; the mirror acts after the skeleton's turn,
      // so the arm turned 90 + 30 is mirrored to 60 degrees.
      {"mirrored", {"turn"}, 0, true, "free", 10, 1, 0, 10},
      {"mirrored", {"turn"}, 0, true, "follow", 100, 1, 0, 10},
      {"mirrored and turned", {"turn"}, 30, true, "free", 10, 1, 5, 8.660254f},
      {"mirrored and turned", {"turn"}, 30, true, "follow", 130, 1, 5, 8.660254f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.bone);
    Skeleton* s = Posed(data, c.animations, 1, c.rootTurn, c.flipX);
    const Bone* bone = Skeleton_FindBone(s, c.bone);
    EXPECT_NEAR(AngleBetween(bone->worldRotation, c.rotation), 0, 0.01);
    // Where it points on screen: mirrored across, the turn runs the other way.
    double pointing = c.flipX ? 180 - c.rotation : c.rotation;
    EXPECT_NEAR(AngleBetween(Degrees(std::atan2(bone->c, bone->a)), pointing), 0, 0.01);
    EXPECT_NEAR(bone->worldScaleX, c.scale, kNear);
    EXPECT_NEAR(bone->worldX, c.x, kNear);
    EXPECT_NEAR(bone->worldUpY, c.y, kNear);
  }
}

// An arm at (10, 0) with a box on it and a hand at (20, 5) on it turned 30; a leg at (0, -10) flipped
// across in its setup, with a foot at (20, 0) on it.
const char kFlips[] = R"({
  "bones": [
    { "name": "root" },
    { "name": "arm", "parent": "root", "x": 10, "length": 20 },
    { "name": "hand", "parent": "arm", "x": 20, "y": 5, "rotation": 30 },
    { "name": "leg", "parent": "root", "y": -10, "flipX": true },
    { "name": "foot", "parent": "leg", "x": 20 }
  ],
  "slots": [ { "name": "box", "bone": "arm", "attachment": "box" } ],
  "skins": { "default": { "box": { "box": { "type": "boundingbox", "vertices": [ 0, 0, 8, 0, 8, 4 ] } } } },
  "animations": {
    "flipx": { "bones": { "arm": { "flipX": [ { "time": 0, "x": false }, { "time": 1, "x": true } ] } } },
    "flipy": { "bones": { "arm": { "flipY": [ { "time": 0, "y": true } ] } } },
    "twice": { "bones": { "arm": { "flipX": [ { "time": 0, "x": true } ] },
                          "hand": { "flipX": [ { "time": 0, "x": 1 } ] } } }
  }
})";

TEST_F(SkeletonPosingTest, FlipsMirrorABoneAndWhatIsBelowIt) {
  SkeletonData* data = Read(kFlips);
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* what;
    const char* animation;
    float time;
    float handX, handY, handPointing;  // the hand's place and the way its x axis points on screen
    float corner[2];                   // the box's corner (8, 0) on the arm
  };
  const Case cases[] = {
      {"before the flip key", "flipx", 0.5f, 30, 5, 30, {18, 0}},
      {"flipped across from its key on", "flipx", 1, -10, 5, 150, {2, 0}},
      {"flipped across past its last key", "flipx", 3, -10, 5, 150, {2, 0}},
      {"flipped up and down", "flipy", 0, 30, -5, -30, {18, 0}},
      // The hand's own flip undoes the arm's on the hand; its place is still the arm's to mirror.
      {"two flips cancel", "twice", 0, -10, 5, 30, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skeleton* s = Posed(data, {c.animation}, c.time);
    const Bone* hand = Skeleton_FindBone(s, "hand");
    EXPECT_NEAR(hand->worldX, c.handX, kNear);
    EXPECT_NEAR(hand->worldUpY, c.handY, kNear);
    EXPECT_NEAR(AngleBetween(Degrees(std::atan2(hand->c, hand->a)), c.handPointing), 0, 0.01);
    // The world turn read out is the turns added up, whatever the mirrors.
    EXPECT_NEAR(AngleBetween(hand->worldRotation, 30), 0, 0.01);
    float box[6];
    const Slot* slot = Skeleton_FindSlot(s, "box");
    BoundingBoxAttachment_ComputeWorldVertices(static_cast<BoundingBoxAttachment*>(slot->attachment), 0, 0, slot, box);
    EXPECT_NEAR(box[2], c.corner[0], kNear);
    EXPECT_NEAR(box[3], c.corner[1], kNear);
    // The leg's setup flip mirrors its foot whatever the animation.
    EXPECT_NEAR(Skeleton_FindBone(s, "foot")->worldX, -20, kNear);
  }
  // Back to the setup pose, the keyed flips are gone and the setup ones kept.
  Skeleton* s = Posed(data, {"flipx"}, 1);
  Skeleton_SetBonesToSetupPose(s);
  EXPECT_FALSE(Skeleton_FindBone(s, "arm")->flipX);
  EXPECT_TRUE(Skeleton_FindBone(s, "leg")->flipX);
}

// A root standing at (10, 0) with an arm at (20, 0) on it.
const char kRootAway[] = R"({
  "bones": [ { "name": "root", "x": 10 }, { "name": "arm", "parent": "root", "x": 20, "length": 10 } ]
})";

TEST_F(SkeletonPosingTest, TheSkeletonsFlipsMirrorTheRootsPlaceAfterItsTurn) {
  SkeletonData* data = Read(kRootAway);
  ASSERT_NE(data, nullptr);
  struct Case {
    const char* what;
    bool flipX, flipY, yDown;
    float rootTurn;
    float armX, armY;  // world place as read out
    float rootX;
  };
  const Case cases[] = {
      {"plain", false, false, false, 0, 30, 0, 10},
      {"mirrored across", true, false, false, 0, -30, 0, -10},
      {"mirrored across after a turn", true, false, false, 30, -27.320508f, 10, -10},
      {"the same read y-down", true, false, true, 30, -27.320508f, -10, -10},
      {"mirrored up and down after a turn", false, true, false, 30, 27.320508f, -10, 10},
      {"mirrored both ways after a turn", true, true, false, 30, -27.320508f, -10, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bone_SetYDown(c.yDown);
    Skeleton* s = Posed(data, {}, 0, c.rootTurn, c.flipX);
    s->flipY = c.flipY;
    Skeleton_UpdateWorldTransform(s);
    const Bone* arm = Skeleton_FindBone(s, "arm");
    EXPECT_NEAR(s->Root()->worldX, c.rootX, kNear);
    EXPECT_NEAR(arm->worldX, c.armX, kNear);
    EXPECT_NEAR(arm->worldY, c.armY, kNear);
    // The world turns read out are the unmirrored ones.
    EXPECT_NEAR(AngleBetween(s->Root()->worldRotation, c.rootTurn), 0, 0.01);
    EXPECT_NEAR(AngleBetween(arm->worldRotation, c.rootTurn), 0, 0.01);
  }
  Bone_SetYDown(false);
}

// A bone stretched twice as long as it is wide, with a child turned 90 on it (its length across the
// stretch), and the same under a parent turned 90.
const char kStretched[] = R"({
  "bones": [
    { "name": "root" },
    { "name": "wide", "parent": "root", "scaleX": 2 },
    { "name": "across", "parent": "wide", "x": 10, "rotation": 90 },
    { "name": "turned", "parent": "root", "rotation": 90, "scaleX": 2 },
    { "name": "along", "parent": "turned", "x": 10, "rotation": 90 }
  ]
})";

TEST_F(SkeletonPosingTest, ScalesMultiplyAndTurnsAddWithoutShearing) {
  SkeletonData* data = Read(kStretched);
  ASSERT_NE(data, nullptr);
  Skeleton* s = Posed(data, {}, 0);
  struct Case {
    const char* bone;
    float x, y, rotation, scaleX, scaleY;
    float xAxis[2], yAxis[2];  // the bone's axes in the world, its scales applied
  };
  const Case cases[] = {
      // The child's x axis keeps the parent's stretch of 2 though it lies across the parent's.
      {"across", 20, 0, 90, 2, 1, {0, 2}, {-1, 0}},
      // The child's place goes through the turned parent's matrix: 10 along its stretched x axis.
      {"along", 0, 20, 180, 2, 1, {-2, 0}, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bone);
    const Bone* bone = Skeleton_FindBone(s, c.bone);
    EXPECT_NEAR(bone->worldX, c.x, kNear);
    EXPECT_NEAR(bone->worldUpY, c.y, kNear);
    EXPECT_NEAR(AngleBetween(bone->worldRotation, c.rotation), 0, 0.01);
    EXPECT_NEAR(bone->worldScaleX, c.scaleX, kNear);
    EXPECT_NEAR(bone->worldScaleY, c.scaleY, kNear);
    EXPECT_NEAR(bone->a, c.xAxis[0], kNear);
    EXPECT_NEAR(bone->c, c.xAxis[1], kNear);
    EXPECT_NEAR(bone->b, c.yAxis[0], kNear);
    EXPECT_NEAR(bone->d, c.yAxis[1], kNear);
  }
}

// A thigh on a hip turned 40, with the shin standing off the thigh's axis at (30, 8), reaching for a goal.
const char kOffsetChain[] = R"({
  "bones": [
    { "name": "root" },
    { "name": "hip", "parent": "root", "x": 5, "y": 5, "rotation": 40 },
    { "name": "thigh", "parent": "hip", "x": 10, "length": 30 },
    { "name": "shin", "parent": "thigh", "x": 30, "y": 8, "length": 20 },
    { "name": "goal", "parent": "root", "x": 40, "y": 30 }
  ],
  "ik": [ { "name": "reach", "bones": [ "thigh", "shin" ], "target": "goal" } ],
  "animations": { "down": { "ik": { "reach": [ { "time": 0, "bendPositive": false } ] } } }
})";

TEST_F(SkeletonPosingTest, TwoBoneIkWithTheChildOffTheAxisUnderATurnedParent) {
  SkeletonData* data = Read(kOffsetChain);
  ASSERT_NE(data, nullptr);
  // The first limb runs from the thigh's origin to the shin's, 8 off the thigh's axis; the thigh is turned
  // so that limb lies where the two-link solution puts it.
  const double hipTurn = 40 * kPi / 180;
  const double baseX = 5 + 10 * std::cos(hipTurn), baseY = 5 + 10 * std::sin(hipTurn);
  const double offset = Degrees(std::atan2(8.0, 30.0));
  for (int bend : {1, -1}) {
    SCOPED_TRACE(testing::Message() << "bend " << bend);
    Skeleton* s = Posed(data, bend == 1 ? std::vector<std::string>{} : std::vector<std::string>{"down"}, 0);
    ChainAngles expected = SolveChain(40 - baseX, 30 - baseY, bend, 1, std::hypot(30.0, 8.0), 20);
    const Bone* thigh = Skeleton_FindBone(s, "thigh");
    const Bone* shin = Skeleton_FindBone(s, "shin");
    EXPECT_NEAR(thigh->worldX, baseX, kNear);
    EXPECT_NEAR(thigh->worldUpY, baseY, kNear);
    EXPECT_NEAR(AngleBetween(thigh->worldRotation, expected.upper - offset), 0, 0.01);
    EXPECT_NEAR(AngleBetween(shin->worldRotation, expected.lower), 0, 0.01);
    EXPECT_NEAR(shin->worldX + 20 * shin->a, 40, 0.01);
    EXPECT_NEAR(shin->worldUpY + 20 * shin->c, 30, 0.01);
  }
}

// A 20-pixel square mesh, a weighted triangle (over the root and an arm at (10, 0)) and a bounding box,
// each deformed by "wobble": the mesh's right side and the box's move 20 to the right over a second
// (linear; the box stepped), the weighted places move by their offsets (eased by a symmetric bezier).
const char kDeforms[] = R"({
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "x": 10 } ],
  "slots": [ { "name": "mesh", "bone": "root", "attachment": "square" },
             { "name": "weighted", "bone": "root", "attachment": "triangle" },
             { "name": "hit", "bone": "root", "attachment": "hit" } ],
  "skins": { "default": {
    "mesh": { "square": { "type": "mesh", "path": "white", "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ],
                          "vertices": [ 0, 0, 20, 0, 20, 20, 0, 20 ], "triangles": [ 0, 1, 2, 2, 3, 0 ] },
              "plain": { "type": "mesh", "path": "white", "uvs": [ 0, 0, 1, 0, 0, 1 ],
                         "vertices": [ 0, 0, 1, 0, 0, 1 ], "triangles": [ 0, 1, 2 ] } },
    "weighted": { "triangle": { "type": "skinnedmesh", "path": "white", "uvs": [ 0, 0, 1, 0, 0, 1 ],
                                "vertices": [ 1, 0, 0, 0, 1,  2, 0, 10, 0, 0.5, 1, 10, 0, 0.5,  1, 1, 0, 10, 1 ],
                                "triangles": [ 0, 1, 2 ] } },
    "hit": { "hit": { "type": "boundingbox", "vertices": [ 0, 0, 20, 0, 20, 20, 0, 20 ] } } } },
  "animations": {
    "wobble": { "ffd": { "default": {
      "mesh": { "square": [ { "time": 0 }, { "time": 1, "offset": 2, "vertices": [ 20, 0, 20, 0 ] } ] },
      "weighted": { "triangle": [ { "time": 0, "curve": [ 0.25, 0, 0.75, 1 ] },
                                  { "time": 1, "vertices": [ 0, 0, 2, 4, -2, 4, 6, 0 ] } ] },
      "hit": { "hit": [ { "time": 0, "curve": "stepped" }, { "time": 1, "offset": 2, "vertices": [ 20, 0, 20, 0 ] } ] }
    } } }
  }
})";

TEST_F(SkeletonPosingTest, MeshDeformsMoveTheVerticesAndTheBounds) {
  SkeletonData* data = Read(kDeforms);
  ASSERT_NE(data, nullptr);
  const Animation* wobble = SkeletonData_FindAnimation(data, "wobble");
  ASSERT_NE(wobble, nullptr);
  EXPECT_FLOAT_EQ(wobble->duration, 1);
  struct Case {
    float time;
    float square[8];
    float triangle[6];
    float boundsRight;
  };
  const Case cases[] = {
      {0, {0, 0, 20, 0, 20, 20, 0, 20}, {0, 0, 15, 0, 10, 10}, 20},
      // A quarter of the way the bezier (0.25, 0, 0.75, 1) stands at 0.18236 (its x at 0.25 solved), where a
      // straight line would stand at 0.25.
      {0.25f, {0, 0, 25, 0, 25, 20, 0, 20}, {0, 0, 15, 0.72942f, 11.09414f, 10}, 20},
      {0.5f, {0, 0, 30, 0, 30, 20, 0, 20}, {0, 0, 15, 2, 13, 10}, 20},
      {1, {0, 0, 40, 0, 40, 20, 0, 20}, {0, 0, 15, 4, 16, 10}, 40},
  };
  SkeletonBounds* bounds = SkeletonBounds_Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time);
    Skeleton* s = Posed(data, {"wobble"}, c.time);
    s->x = 100;
    s->y = 50;
    float square[8], triangle[6];
    const Slot* mesh = Skeleton_FindSlot(s, "mesh");
    MeshAttachment_ComputeWorldVertices(static_cast<MeshAttachment*>(mesh->attachment), s->x, s->y, mesh, square);
    const Slot* weighted = Skeleton_FindSlot(s, "weighted");
    SkinnedMeshAttachment_ComputeWorldVertices(static_cast<SkinnedMeshAttachment*>(weighted->attachment), s->x, s->y,
                                               weighted, triangle);
    for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(square[i], c.square[i] + (i % 2 == 0 ? 100 : 50), kNear) << i;
    for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(triangle[i], c.triangle[i] + (i % 2 == 0 ? 100 : 50), kNear) << i;
    SkeletonBounds_Update(bounds, s, true);
    EXPECT_NEAR(bounds->minX, 100, kNear);
    EXPECT_NEAR(bounds->maxX, c.boundsRight + 100, kNear);
    EXPECT_NEAR(bounds->maxY, 70, kNear);
  }
  SkeletonBounds_Dispose(bounds);

  // Another attachment in the slot drops the deform and is not deformed; the deform's own comes back on
  // the next application.
  Skeleton* s = Posed(data, {"wobble"}, 1);
  Slot* mesh = Skeleton_FindSlot(s, "mesh");
  Attachment* square = mesh->attachment;
  ASSERT_FALSE(mesh->attachmentVertices.empty());
  Slot_SetAttachment(mesh, Skeleton_GetAttachmentForSlotIndex(s, 0, "plain"));
  EXPECT_TRUE(mesh->attachmentVertices.empty());
  Animation_Apply(wobble, s, -1, 1, false, nullptr, 1);
  EXPECT_TRUE(mesh->attachmentVertices.empty()) << "the deform is the square's only";
  Slot_SetAttachment(mesh, square);
  Animation_Apply(wobble, s, -1, 1, false, nullptr, 1);
  EXPECT_EQ(mesh->attachmentVertices.size(), 8u);
}

// "tick" (1 s) fires "start" at 0, "mid" at 0.5 with its own values and "end" at 1; "other" fires "mid".
const char kEvents[] = R"({
  "bones": [ { "name": "root" } ],
  "events": { "start": {}, "mid": { "int": 3, "float": 0.5, "string": "half" }, "end": { "string": "last" } },
  "animations": {
    "tick": { "events": [ { "time": 0, "name": "start" }, { "time": 0.5, "name": "mid", "int": 7 },
                          { "time": 1, "name": "end" } ] },
    "other": { "events": [ { "time": 0.25, "name": "mid" } ],
               "bones": { "root": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 0 } ] } } }
  }
})";

struct Heard {
  int32_t track;
  std::string name;
  int32_t intValue;
  float floatValue;
  std::string stringValue;
};
std::vector<Heard> g_Heard;

void HearEvents(AnimationState*, int32_t track, int32_t kind, const Event* event) {
  if (kind != kAnimationEvent) return;
  g_Heard.push_back({track, event->data->name, event->intValue, event->floatValue, event->stringValue});
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const Heard& heard : g_Heard) names.push_back(heard.name);
  return names;
}

TEST_F(SkeletonPosingTest, EventsReachTheListenerOncePerPassAcrossTheLoop) {
  SkeletonData* data = Read(kEvents);
  ASSERT_NE(data, nullptr);
  CSkeletonInstance state;
  state.Init(data);
  state.SetAnimation("tick");
  state.GetState()->listener = HearEvents;
  g_Heard.clear();
  // 30 frames a loop (no room runs): frames 0 .. 89 play it three times over, the last wrap at frame 60.
  ASSERT_EQ(state.GetFrameCount(), 30);
  for (int32_t frame = 0; frame < 90; ++frame) Skeleton_Pose(&state, {frame, 0, 0, 1, 1, 0}, nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"start", "mid", "end", "start", "mid", "end", "start", "mid"}));
  ASSERT_GE(g_Heard.size(), 2u);
  // A key's values stand in for the event's own, the others are the event's.
  EXPECT_EQ(g_Heard[1].intValue, 7);
  EXPECT_FLOAT_EQ(g_Heard[1].floatValue, 0.5f);
  EXPECT_EQ(g_Heard[1].stringValue, "half");
  EXPECT_EQ(g_Heard[2].stringValue, "last");
  EXPECT_EQ(g_Heard[0].track, 0);

  // Posing again at the same frame passes no time and fires nothing; a jump across the end fires the
  // keys after the last time, then those from the start.
  g_Heard.clear();
  Skeleton_Pose(&state, {89, 5, 0, 1, 1, 0}, nullptr);
  EXPECT_TRUE(g_Heard.empty());
  Skeleton_Pose(&state, {100, 0, 0, 1, 1, 0}, nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"end", "start"}));

  // While track 0 fades from "tick" to "other", only the animation faded to fires; each track fires its own.
  g_Heard.clear();
  state.SetMix("tick", "other", 1);
  state.SetAnimation("other");
  state.SetAnimationExt("tick", 2);
  AnimationState_Update(state.GetState(), 0.4f);
  AnimationState_Apply(state.GetState(), state.GetSkeleton());
  ASSERT_EQ(Names(), (std::vector<std::string>{"mid", "start"}));
  EXPECT_EQ(g_Heard[0].track, 0);
  EXPECT_EQ(g_Heard[0].intValue, 3) << "a key without values fires the event's own";
  EXPECT_EQ(g_Heard[1].track, 2);
}

TEST_F(SkeletonPosingTest, UnknownKeysAreReadPast) {
  // Keys of later dialects and of no dialect, at the top, on bones, attachments and in animations.
  SkeletonData* data = Read(R"({
    "skeleton": { "hash": "x" }, "transform": [ { "name": "t" } ], "path": [],
    "bones": [ { "name": "root", "transform": "normal", "color": "ff0000ff" } ],
    "slots": [ { "name": "s", "bone": "root", "blend": "additive" } ],
    "skins": { "default": { "s": { "b": { "type": "boundingbox", "vertices": [ 0, 0, 1, 0, 1, 1 ], "fps": 3 } } } },
    "animations": { "a": { "deform": { "default": {} }, "transform": {}, "paths": {} } }
  })");
  EXPECT_NE(data, nullptr);
}

}  // namespace
