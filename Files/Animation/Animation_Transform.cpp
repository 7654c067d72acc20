// The skeleton's world transforms and the y-down switch: each bone's from its parent's (with the turn or
// scale it does not inherit left out, and the flips), and the IK constraints that turn bones toward their
// targets, each applied over the transforms that the ones before it left.
//
// A bone's world matrix is M = F(own flips) x A x R(turn) x S(scale), where A is the frame its parent
// gives it: the parent's world matrix, or that matrix with its turn or its scale taken out. Mirrors are
// world-axis flips (diagonal F), so they are taken out before the turn and scale are read and put back
// after. All of it is y-up; the y-down switch acts only on the world y read out.
#include <algorithm>
#include <cmath>

#include "Files/Animation/Animation_Skeleton.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

bool g_YDown = false;

// A 2 x 2 matrix: (a, c) is where the x axis goes, (b, d) where the y axis goes.
struct Frame {
  float a, b, c, d;
};

constexpr Frame kIdentity = {1, 0, 0, 1};

// The matrix mirrored about the world's axes: rows turned over.
Frame Mirrored(Frame m, bool flipX, bool flipY) {
  if (flipX) {
    m.a = -m.a;
    m.b = -m.b;
  }
  if (flipY) {
    m.c = -m.c;
    m.d = -m.d;
  }
  return m;
}

// A column of unit length; a column that has collapsed becomes the axis it stood for.
void Normalise(float* x, float* y, float axisX, float axisY) {
  float length = std::hypot(*x, *y);
  if (length > 1e-6f) {
    *x /= length;
    *y /= length;
  } else {
    *x = axisX;
    *y = axisY;
  }
}

// The frame the bone's own turn and scale act in (A above).
Frame BaseFrame(const Bone* bone) {
  const Bone* p = bone->parent;
  if (p == nullptr) return kIdentity;
  Frame m = {p->a, p->b, p->c, p->d};
  const BoneData* data = bone->data;
  if (data->inheritRotation && data->inheritScale) return m;
  // Turn and scale are read from the parent's matrix without its mirrors.
  Frame q = Mirrored(m, p->worldFlipX, p->worldFlipY);
  if (!data->inheritRotation && !data->inheritScale) {
    q = kIdentity;
  } else if (!data->inheritScale) {
    // The parent's turn alone: its axes at unit length.
    Normalise(&q.a, &q.c, 1, 0);
    Normalise(&q.b, &q.d, 0, 1);
  } else {
    // The parent's scale alone: its matrix turned back by the angle of its x axis.
    float angle = std::atan2(q.c, q.a);
    float cs = std::cos(angle), sn = std::sin(angle);
    q = {cs * q.a + sn * q.c, cs * q.b + sn * q.d, cs * q.c - sn * q.a, cs * q.d - sn * q.b};
  }
  return Mirrored(q, p->worldFlipX, p->worldFlipY);
}

// The turn (degrees) that lays the bone's own point (px, py) along the world direction (dx, dy), the
// bone staying where it is; false when its frame or the point has collapsed.
bool TurnToward(const Bone* bone, float px, float py, float dx, float dy, float* degrees) {
  Frame base = BaseFrame(bone);
  // The bone's own mirrors act after its turn: undo them on the direction, then take it into the frame.
  if (bone->flipX) dx = -dx;
  if (bone->flipY) dy = -dy;
  float det = base.a * base.d - base.b * base.c;
  if (det == 0 || !std::isfinite(det)) return false;
  float fx = (base.d * dx - base.b * dy) / det, fy = (base.a * dy - base.c * dx) / det;
  // The point after the bone's scale, before its turn.
  float sx = px * bone->scaleX, sy = py * bone->scaleY;
  if ((fx == 0 && fy == 0) || (sx == 0 && sy == 0)) return false;
  *degrees = (std::atan2(fy, fx) - std::atan2(sy, sx)) / kDegrees;
  return true;
}

// Blends the bone's turn toward an IK turn by mix, the short way round.
void MixTurn(Bone* bone, float from, float to, float mix) {
  bone->rotationIK = from + std::remainder(to - from, 360.0f) * mix;
}

void ApplyOneBone(Bone* bone, const Bone* target, float mix) {
  float turn;
  if (TurnToward(bone, 1, 0, target->worldX - bone->worldX, target->worldUpY - bone->worldUpY, &turn))
    MixTurn(bone, bone->rotationIK, turn, mix);
}

// The parent turned so that the child's place lies along the first limb and the child so that its length
// lies along the second, the two limbs meeting the target (or, out of reach, pointing straight at it).
// The turns are found for the full IK pose and then mixed with the turns the bones had.
void ApplyTwoBones(const IkConstraint* ik) {
  Bone* parent = ik->bones[0];
  Bone* child = ik->bones[1];
  const Bone* target = ik->target;
  float px = parent->worldX, py = parent->worldUpY;
  float det = parent->a * parent->d - parent->b * parent->c;
  if (det == 0 || !std::isfinite(det)) return;
  // The child's place in the parent's own coordinates, and the limbs' lengths in the world.
  float cx = child->worldX - px, cy = child->worldUpY - py;
  float localX = (parent->d * cx - parent->b * cy) / det, localY = (parent->a * cy - parent->c * cx) / det;
  float length1 = std::hypot(cx, cy);
  float length2 = child->data->length * std::hypot(child->a, child->c);
  float dx = target->worldX - px, dy = target->worldUpY - py;
  float parentFrom = parent->rotationIK, childFrom = child->rotationIK;
  float parentTurn = parentFrom, childTurn = childFrom;
  bool turnParent = length1 > 1e-4f, turnChild = length2 > 1e-4f;
  float first = std::atan2(dy, dx), second = 0;
  if (turnParent && turnChild) {
    // The bend, by the law of cosines, on the side bendDirection gives in the parent's own coordinates:
    // a mirrored parent bends the other way in the world.
    float bend = static_cast<float>(ik->bendDirection) * (det < 0 ? -1.0f : 1.0f);
    float cosine =
        std::clamp((dx * dx + dy * dy - length1 * length1 - length2 * length2) / (2 * length1 * length2), -1.0f, 1.0f);
    float angle = std::acos(cosine) * bend;
    first -= std::atan2(length2 * std::sin(angle), length1 + length2 * cosine);
    second = first + angle;
  } else if (turnChild) {
    // The child stands on the parent's origin: it alone can point at the target.
    second = std::atan2(target->worldUpY - child->worldUpY, target->worldX - child->worldX);
  }
  if (turnParent && !TurnToward(parent, localX, localY, std::cos(first), std::sin(first), &parentTurn))
    parentTurn = parentFrom;
  if (turnChild) {
    // The child's frame as the full IK turn of the parent leaves it: the moved bones before the child
    // hold every bone between the two.
    parent->rotationIK = parentTurn;
    for (Bone* bone : ik->moved) {
      if (bone == child) break;
      Bone_UpdateWorldTransform(bone);
    }
    if (!TurnToward(child, 1, 0, std::cos(second), std::sin(second), &childTurn)) childTurn = childFrom;
  }
  MixTurn(parent, parentFrom, parentTurn, ik->mix);
  MixTurn(child, childFrom, childTurn, ik->mix);
}

void IkConstraint_Apply(IkConstraint* ik) {
  if (ik->bones.size() == 1)
    ApplyOneBone(ik->bones[0], ik->target, ik->mix);
  else if (ik->bones.size() == 2)
    ApplyTwoBones(ik);
}

}  // namespace

void Bone_SetYDown(bool yDown) { g_YDown = yDown; }

void Bone_LocalToWorld(const Bone* bone, float px, float py, float* x, float* y) {
  *x = bone->a * px + bone->b * py + bone->worldX;
  float up = bone->c * px + bone->d * py + bone->worldUpY;
  *y = g_YDown ? -up : up;
}

void Bone_UpdateWorldTransform(Bone* bone) {
  float r = bone->rotationIK * kDegrees;
  float cs = std::cos(r), sn = std::sin(r);
  float sx = bone->scaleX, sy = bone->scaleY;
  if (const Bone* p = bone->parent) {
    bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
    bone->worldUpY = p->c * bone->x + p->d * bone->y + p->worldUpY;
    bone->worldFlipX = p->worldFlipX != bone->flipX;
    bone->worldFlipY = p->worldFlipY != bone->flipY;
  } else {
    // The skeleton's flips mirror it about its root: they act as the root's scale turned over.
    const Skeleton* skeleton = bone->skeleton;
    if (skeleton->flipX) sx = -sx;
    if (skeleton->flipY) sy = -sy;
    bone->worldX = bone->x;
    bone->worldUpY = bone->y;
    bone->worldFlipX = skeleton->flipX != bone->flipX;
    bone->worldFlipY = skeleton->flipY != bone->flipY;
  }
  Frame base = BaseFrame(bone);
  // The bone's own matrix: turn after scale; then the frame, then the bone's own mirrors.
  float la = cs * sx, lb = -sn * sy, lc = sn * sx, ld = cs * sy;
  Frame m = Mirrored(
      {base.a * la + base.b * lc, base.a * lb + base.b * ld, base.c * la + base.d * lc, base.c * lb + base.d * ld},
      bone->flipX, bone->flipY);
  bone->a = m.a;
  bone->b = m.b;
  bone->c = m.c;
  bone->d = m.d;
  bone->worldY = g_YDown ? -bone->worldUpY : bone->worldUpY;
  bone->worldRotation = std::atan2(bone->c, bone->a) / kDegrees;
  bone->worldScaleX = std::hypot(bone->a, bone->c);
  bone->worldScaleY = std::hypot(bone->b, bone->d);
}

void Skeleton_UpdateWorldTransform(Skeleton* skeleton) {
  for (const auto& bone : skeleton->bones) {
    bone->rotationIK = bone->rotation;
    Bone_UpdateWorldTransform(bone.get());
  }
  for (IkConstraint& ik : skeleton->ikConstraints) {
    if (ik.mix == 0) continue;
    IkConstraint_Apply(&ik);
    for (Bone* bone : ik.moved) Bone_UpdateWorldTransform(bone);
  }
}
