// Posing a skeleton state by frame, drawing its slots' attachments through the batcher, the collision
// outline, and the drawing of a skeletal sprite for the instance being drawn or with a state made for one
// call.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Animation/Animation_Main.h"
#include "Files/Code/Code_Event.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Convert.h"

namespace {

// Turns a frame number and placement into a posed skeleton, then into batched triangles or outline
// lines. Posing advances the animation state by the frames passed since the last pose, writes
// placement into the skeleton and its root bone, then rebuilds world transforms and bounds. The
// slot and bounds drawing reads those results, so it must come after a pose. An instance's own
// state carries its frame from draw to draw, while the other draws build a state, pose it once and
// delete it.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kEventAnimationUpdate = 58;

// A colour channel: truncated, its low 8 bits kept.
uint32_t Channel(double value) { return static_cast<uint32_t>(Real_TruncInt32(value)) & 0xFFu; }

}  // namespace

// The script colour has red in its low byte and the result has it in bits 16 to 23, so the
// channels swap ends. With skeleton and slot colours at 1, colour 0x0000FF and alpha 0.5 give
// 127.5 for alpha, cut to 127, and the result 0x7FFF0000. Nothing clamps: alpha 1.5 gives 382,
// whose low 8 bits are 126.
uint32_t Skeleton_VertexColour(const Skeleton* skeleton, const Slot* slot, uint32_t colour, float alpha) {
  double a = static_cast<double>(skeleton->a) * slot->a * alpha * 255;
  double r = static_cast<double>(skeleton->r) * slot->r * ((colour & 0xFF) / 255.0) * 255;
  double g = static_cast<double>(skeleton->g) * slot->g * (((colour >> 8) & 0xFF) / 255.0) * 255;
  double b = static_cast<double>(skeleton->b) * slot->b * (((colour >> 16) & 0xFF) / 255.0) * 255;
  return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

namespace {

// What a page draws with: its texture and the part of the device texture its image fills.
struct PageTexture {
  CDeviceTexture* record;
  // Factors from page coordinates to device texture coordinates: if the image fills half the
  // width, uScale is 0.5 and a page u of 1 becomes 0.5.
  float uScale, vScale;
};
// An attachment without a region or page looks up id -1 rather than following a null pointer.
PageTexture TextureOf(const AtlasRegion* region) {
  int32_t id = region != nullptr && region->page != nullptr ? region->page->textureId : -1;
  return {GR_Texture_GetRecord(id), GR_Texture_GetWidth(id), GR_Texture_GetHeight(id)};
}

// Triangles by vertex index (positions and page coordinates as x, y pairs), in as many batches as the
// batcher's largest request needs.
void DrawTriangles(const PageTexture& texture, const float* positions, const float* uvs,
                   const std::vector<int32_t>& triangles, uint32_t colour) {
  // Rounded down to whole triangles so that no triangle is split between two batches: a limit of
  // 1000 vertices gives 999. The floor of 3 keeps the loop advancing.
  size_t most = std::max<size_t>(3, static_cast<size_t>(GR_Batch_MaxVertices()) / 3 * 3);
  for (size_t start = 0; start < triangles.size(); start += most) {
    size_t count = std::min(most, triangles.size() - start);
    auto* v = static_cast<Vertex24*>(
        GR_Batch_Alloc(kTriangleList, texture.record, kLayoutTextured, static_cast<int32_t>(count)));
    // A refused request ends the drawing here; batches already filled stay queued.
    if (v == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
      // Vertices are written out per index, not shared, so each index must lie within both the
      // position and coordinate arrays.
      auto k = static_cast<size_t>(triangles[start + i]);
      v[i] = {positions[k * 2], positions[k * 2 + 1],        g_DrawDepth,
              colour,           uvs[k * 2] * texture.uScale, uvs[k * 2 + 1] * texture.vScale};
    }
  }
}

void DrawRegion(const Skeleton* skeleton, const Slot* slot, const RegionAttachment* region, uint32_t colour) {
  float corners[8];
  RegionAttachment_ComputeWorldVertices(region, skeleton->x, skeleton->y, slot->bone, corners);
  // Corners 1..4 are bottom-left, top-left, top-right, bottom-right: triangles 2, 3, 4 and 4, 1, 2.
  static const std::vector<int32_t> kQuad = {1, 2, 3, 3, 0, 1};
  DrawTriangles(TextureOf(region->region), corners, region->uvs, kQuad, colour);
}

void DrawMesh(const Skeleton* skeleton, const Slot* slot, const MeshAttachment* mesh, uint32_t colour) {
  std::vector<float> positions(mesh->vertices.size());
  MeshAttachment_ComputeWorldVertices(mesh, skeleton->x, skeleton->y, slot, positions.data());
  DrawTriangles(TextureOf(mesh->region), positions.data(), mesh->uvs.data(), mesh->triangles, colour);
}

void DrawSkinnedMesh(const Skeleton* skeleton, const Slot* slot, const SkinnedMeshAttachment* mesh, uint32_t colour) {
  // Sized by the texture coordinates, one x, y pair per vertex, because the skinned vertex data
  // holds a varying number of bone weights per vertex.
  std::vector<float> positions(mesh->regionUVs.size());
  SkinnedMeshAttachment_ComputeWorldVertices(mesh, skeleton->x, skeleton->y, slot, positions.data());
  DrawTriangles(TextureOf(mesh->region), positions.data(), mesh->uvs.data(), mesh->triangles, colour);
}

}  // namespace

// Without an instance, an unchanged pose returns early and keeps the transforms and bounds of the
// last one. With an instance, the event and the rebuild of both run each time.
void Skeleton_Pose(CSkeletonInstance* state, const SkeletonPose& pose, CInstance* instance) {
  Skeleton* skeleton = state->m_skeleton;
  if (skeleton == nullptr) return;
  Bone* root = skeleton->Root();
  float xs = pose.xscale * state->m_baseScaleX, ys = pose.yscale * state->m_baseScaleY;
  // Size goes to the root bone and sign to the skeleton's flips: a combined x scale of -2 becomes
  // scaleX 2 with flipX set.
  float sx = std::fabs(xs), sy = std::fabs(ys);
  // The flips come from the scales' signs: a change of sign alone poses again too.
  bool unchanged = pose.frame == state->m_frame && pose.x == skeleton->x && pose.y == skeleton->y &&
                   sx == root->scaleX && sy == root->scaleY && pose.angle == root->rotation &&
                   (xs < 0) == skeleton->flipX && (ys < 0) == skeleton->flipY;
  if (unchanged && instance == nullptr) return;
  if (!unchanged) {
    const Animation* current = state->m_currentAnimation;
    int32_t w = Skeleton_FramesPerLoop(current);
    // A loop of zero frames would divide by zero in the remainders below; such a skeleton is still
    // placed, but its animation does not advance.
    if (current != nullptr && w > 0) {
      int32_t a = pose.frame % w, b = state->m_frame % w;
      int64_t step = static_cast<int64_t>(a) - b;
      // A smaller remainder means the loop wrapped, or the frame went back, and time only moves
      // forward. With 30 frames per loop, going from 28 to 32 gives 2 - 28 = -26, then 4 frames,
      // or 4/30 of the duration.
      if (b > a) step += w;
      AnimationState_Update(state->m_state, static_cast<float>(static_cast<double>(step) / w * current->duration));
      AnimationState_Apply(state->m_state, skeleton);
    }
    state->m_frame = pose.frame;
    skeleton->x = pose.x;
    skeleton->y = pose.y;
    skeleton->flipX = xs < 0;
    skeleton->flipY = ys < 0;
    // Written after the animation is applied, so the root ends with the pose's scale and angle
    // whatever the animation set; the unchanged test above compares against these values.
    root->scaleX = sx;
    root->scaleY = sy;
    root->rotation = pose.angle;
  }
  // Runs before the world transforms are computed, so bone changes made by the event show in this
  // same pose and its bounds.
  if (instance != nullptr) PerformEventForInstance(instance, instance, kEventOtherType, kEventAnimationUpdate);
  // Every pose is taken y-down, as the room is drawn, whether or not anything was drawn before it.
  Bone_SetYDown(true);
  Skeleton_UpdateWorldTransform(skeleton);
  SkeletonBounds_Update(state->m_bounds, skeleton, true);
}

void CSkeletonSprite::DrawSlots(const Skeleton* skeleton, uint32_t colour, float alpha) {
  // Slots are drawn in the skeleton's current draw order, later ones over earlier ones.
  for (const Slot* slot : skeleton->drawOrder) {
    const Attachment* attachment = slot->attachment;
    if (attachment == nullptr) continue;
    uint32_t vertexColour = Skeleton_VertexColour(skeleton, slot, colour, alpha);
    switch (attachment->type) {
      case kAttachmentRegion:
        DrawRegion(skeleton, slot, static_cast<const RegionAttachment*>(attachment), vertexColour);
        break;
      case kAttachmentMesh:
        DrawMesh(skeleton, slot, static_cast<const MeshAttachment*>(attachment), vertexColour);
        break;
      case kAttachmentSkinnedMesh:
        DrawSkinnedMesh(skeleton, slot, static_cast<const SkinnedMeshAttachment*>(attachment), vertexColour);
        break;
      // Bounding boxes serve collision and are not painted here; DrawBounds outlines them.
      case kAttachmentBoundingBox:
        break;
    }
  }
}

void CSkeletonSprite::DrawBounds(const SkeletonBounds* bounds) {
  if (bounds->polygons.empty()) return;
  GR_Draw_Line(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
  GR_Draw_Line(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
  GR_Draw_Line(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
  GR_Draw_Line(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
  for (const std::vector<float>& p : bounds->polygons) {
    size_t n = p.size() / 2;
    for (size_t j = 0; j < n; ++j) {
      // Wraps the last corner to the first to close the outline: three corners give 0-1, 1-2, 2-0.
      size_t k = (j + 1) % n;
      GR_Draw_Line(p[j * 2], p[j * 2 + 1], p[k * 2], p[k * 2 + 1]);
    }
  }
}

// The caller owns the returned state and must delete it.
CSkeletonInstance* CSkeletonSprite::MakeTemporary(const char* animation, const char* skin) {
  Bone_SetYDown(true);
  auto* state = new CSkeletonInstance(this);
  state->SetAnimation(animation);
  state->SetSkin(skin);
  return state;
}

void CSkeletonSprite::DrawFrame(const SkeletonPose& pose, uint32_t colour, float alpha) {
  CInstance* instance = g_SkeletonDrawInstance;
  // The instance's own state serves when the instance shows this very skeleton.
  const CSprite* shown = instance != nullptr ? Sprite_Get(instance->i_spriteindex) : nullptr;
  CSkeletonInstance* state = shown != nullptr && shown->skeleton == this ? instance->GetSkeleton() : nullptr;
  // Without a matching instance state, the draw falls back to the first animation and default
  // skin, and no update event runs.
  if (state == nullptr) {
    Draw(nullptr, nullptr, pose, colour, alpha);
    return;
  }
  Bone_SetYDown(true);
  Skeleton_Pose(state, pose, instance);
  if (state->GetSkeleton() == nullptr) return;
  DrawSlots(state->GetSkeleton(), colour, alpha);
  if (state->m_drawCollision != 0) DrawBounds(state->GetBounds());
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, const SkeletonPose& pose, uint32_t colour,
                           float alpha) {
  if (m_data == nullptr) return;
  CSkeletonInstance* state = MakeTemporary(animation, skin);
  Skeleton_Pose(state, pose, nullptr);
  DrawSlots(state->GetSkeleton(), colour, alpha);
  delete state;
}

void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha) {
  if (m_data == nullptr) return;
  CSkeletonInstance* state = MakeTemporary(animation, skin);
  // The frame that shows the time: frames per loop times the part of the animation the time is.
  int32_t frame = 0;
  const TrackEntry* entry = AnimationState_GetCurrent(state->GetState(), 0);
  // With no current animation or a zero duration, the frame stays 0 and the division is avoided.
  if (entry != nullptr && entry->animation->duration > 0) {
    double d = entry->animation->duration;
    // Adding 0.5 before truncating rounds to the nearest frame: 60 frames over 2 seconds at time
    // 0.52 gives 15.6 + 0.5, so 16.
    frame = Real_TruncInt32(Skeleton_FramesPerLoop(entry->animation) * (time / d) + 0.5);
  }
  Skeleton_Pose(state, {frame, x, y, xscale, yscale, angle}, nullptr);
  DrawSlots(state->GetSkeleton(), colour, alpha);
  delete state;
}

void CSkeletonSprite::DrawCollision(const char* animation, const SkeletonPose& pose) {
  if (m_data == nullptr) return;
  Bone_SetYDown(true);
  // Built here rather than by MakeTemporary because no skin is chosen, only the animation.
  auto* state = new CSkeletonInstance(this);
  state->SetAnimation(animation);
  Skeleton_Pose(state, pose, nullptr);
  DrawBounds(state->GetBounds());
  delete state;
}
