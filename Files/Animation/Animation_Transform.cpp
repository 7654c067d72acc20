// The skeleton's world transforms and the y-down switch: each bone's from its parent's and its own
// turn, scale and flips, and the IK constraints that turn bones toward their targets, each applied over
// the transforms that the ones before it left.
//
// A bone's world turn is its parent's world turn plus its own (its own alone when it does not inherit the
// turn), and its world scales its parent's times its own (its own alone when it does not inherit the
// scale); its origin is placed through its parent's matrix. Its matrix is M = F x R(world turn) x S(world
// scales), where F mirrors the world axes its flips and its ancestors' add up to: the mirror acts after
// the turn, and the world turn read out stays the unmirrored sum. Scales are never sheared by a turned
// parent. The skeleton's flips mirror the root's place and frame. All of it is y-up; the y-down switch
// acts only on the world y read out.
#include <algorithm>
#include <cmath>

#include "Files/Animation/Animation_Skeleton.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

bool g_YDown = false;

// The world turn and scales the bone's own turn and scale are added to and multiplied by.
float BaseRotation(const Bone* bone) {
  const Bone* p = bone->parent;
  return p != nullptr && bone->data->inheritRotation ? p->worldRotation : 0.0f;
}

void WorldScales(const Bone* bone, float* sx, float* sy) {
  *sx = bone->scaleX;
  *sy = bone->scaleY;
  if (const Bone* p = bone->parent; p != nullptr && bone->data->inheritScale) {
    *sx *= p->worldScaleX;
    *sy *= p->worldScaleY;
  }
}

// The turn (degrees) that lays the bone's own point (px, py) along the world direction (dx, dy), the
// bone staying where it is; false when its frame or the point has collapsed.
bool TurnToward(const Bone* bone, float px, float py, float dx, float dy, float* degrees) {
  // The mirrors act after the turn: undo them on the direction.
  if (bone->worldFlipX) dx = -dx;
  if (bone->worldFlipY) dy = -dy;
  // The point after the bone's world scales, before its turn.
  float sx, sy;
  WorldScales(bone, &sx, &sy);
  sx *= px;
  sy *= py;
  if ((dx == 0 && dy == 0) || (sx == 0 && sy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  *degrees = (std::atan2(dy, dx) - std::atan2(sy, sx)) / kDegrees - BaseRotation(bone);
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
  if (const Bone* p = bone->parent) {
    bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
    bone->worldUpY = p->c * bone->x + p->d * bone->y + p->worldUpY;
    bone->worldFlipX = p->worldFlipX != bone->flipX;
    bone->worldFlipY = p->worldFlipY != bone->flipY;
  } else {
    // The skeleton's flips mirror it about its origin: the root's place and its frame.
    const Skeleton* skeleton = bone->skeleton;
    bone->worldX = skeleton->flipX ? -bone->x : bone->x;
    bone->worldUpY = skeleton->flipY ? -bone->y : bone->y;
    bone->worldFlipX = skeleton->flipX != bone->flipX;
    bone->worldFlipY = skeleton->flipY != bone->flipY;
  }
  bone->worldRotation = BaseRotation(bone) + bone->rotationIK;
  WorldScales(bone, &bone->worldScaleX, &bone->worldScaleY);
  float r = bone->worldRotation * kDegrees;
  float cs = std::cos(r), sn = std::sin(r);
  // Turn after scale, then the mirrors: a mirror across x turns the matrix's first row over.
  float xs = bone->worldFlipX ? -1.0f : 1.0f, ys = bone->worldFlipY ? -1.0f : 1.0f;
  bone->a = xs * cs * bone->worldScaleX;
  bone->b = -xs * sn * bone->worldScaleY;
  bone->c = ys * sn * bone->worldScaleX;
  bone->d = ys * cs * bone->worldScaleY;
  bone->worldY = g_YDown ? -bone->worldUpY : bone->worldUpY;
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
