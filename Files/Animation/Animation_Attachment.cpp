// The skeleton runtime's attachments: corners and texture coordinates of regions, world vertices of
// meshes, weighted meshes and bounding boxes with their slots' deforms, the attachment loader over an
// atlas, and the bounding polygons of a posed skeleton with their point and segment tests.
#include <algorithm>
#include <cmath>

#include "Files/Animation/Animation_Atlas.h"
#include "Files/Animation/Animation_Skeleton.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

}  // namespace

// Must run again after a change to size, scale, rotation, place or region, as the drawing corners
// come from the stored offsets. The order is scale, then turn, then shift.
void RegionAttachment_UpdateOffset(RegionAttachment* attachment) {
  const AtlasRegion* region = attachment->region;
  // The stored pixels' rectangle inside the designed size, y up from the centre: trimmed edges are left out.
  float left = -attachment->width / 2, top = attachment->height / 2;
  float right = -left, bottom = -top;
  // For a 32 by 44 attachment with orig 32, 44, offset 1, 3 and size 30, 40, left is -16 + 1 =
  // -15, top is 22 - 3 = 19, right is 15 and bottom is -21. Without an original size the whole
  // rectangle is kept, which also avoids dividing by zero.
  if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0) {
    float sx = attachment->width / static_cast<float>(region->originalWidth);
    float sy = attachment->height / static_cast<float>(region->originalHeight);
    left += static_cast<float>(region->offsetX) * sx;
    top -= static_cast<float>(region->offsetY) * sy;
    right = left + static_cast<float>(region->width) * sx;
    bottom = top - static_cast<float>(region->height) * sy;
  }
  float r = attachment->rotation * kDegrees;
  float cs = std::cos(r), sn = std::sin(r);
  // Bottom left, top left, top right, bottom right: RegionAttachment_SetUVs lists its coordinates
  // in the same order, so the two must change together.
  const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
  for (int32_t i = 0; i < 4; ++i) {
    float px = corners[i * 2] * attachment->scaleX, py = corners[i * 2 + 1] * attachment->scaleY;
    attachment->offset[i * 2] = px * cs - py * sn + attachment->x;
    attachment->offset[i * 2 + 1] = px * sn + py * cs + attachment->y;
  }
}

void RegionAttachment_SetUVs(RegionAttachment* attachment, float u, float v, float u2, float v2, bool rotate) {
  float* uv = attachment->uvs;
  if (rotate) {
    // Turned a quarter clockwise on the page: the image's top row runs down the footprint's right side.
    const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
    std::copy(turned, turned + 8, uv);
  } else {
    // v is the top edge and v2 the bottom one, so the bottom left corner, which comes first, takes
    // u and v2.
    const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
    std::copy(plain, plain + 8, uv);
  }
}

// Writes eight floats to out, in the corner order of the offsets. The x and y are added after the
// bone's transform, so they are neither turned nor scaled by it.
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* attachment, float x, float y, const Bone* bone,
                                           float* out) {
  for (int32_t i = 0; i < 4; ++i) {
    Bone_LocalToWorld(bone, attachment->offset[i * 2], attachment->offset[i * 2 + 1], &out[i * 2], &out[i * 2 + 1]);
    out[i * 2] += x;
    out[i * 2 + 1] += y;
  }
}

// Maps coordinates that run from 0 to 1 over the region's image to the page. With u 0.25 and u2
// 0.75, an s of 0.5 lands on 0.25 + 0.5 * 0.5 = 0.5.
void Attachment_ComputePageUVs(const AtlasRegion* region, const std::vector<float>& regionUVs,
                               std::vector<float>* uvs) {
  uvs->resize(regionUVs.size());
  // Without a region these values make the mapping copy its input unchanged.
  float u = 0, v = 0, w = 1, h = 1;
  bool rotate = false;
  if (region != nullptr) {
    u = region->u;
    v = region->v;
    w = region->u2 - region->u;
    h = region->v2 - region->v;
    rotate = region->rotate;
  }
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    float s = regionUVs[i], t = regionUVs[i + 1];
    // On a turned region the image's height runs along the page's x axis: its top left (0, 0)
    // lands on (u2, v) and its bottom left (0, 1) on (u, v), matching the turned corners of
    // RegionAttachment_SetUVs.
    if (rotate) {
      (*uvs)[i] = u + (1 - t) * w;
      (*uvs)[i + 1] = v + s * h;
    } else {
      (*uvs)[i] = u + s * w;
      (*uvs)[i + 1] = v + t * h;
    }
  }
}

namespace {

// The slot's deform when it is one of that many values, else null.
const float* DeformOf(const Slot* slot, size_t length) {
  // A deform left from an attachment of another size fails the length test and is ignored. Lengths
  // must agree with Attachment_DeformLength.
  return slot->attachmentVertices.size() == length && length > 0 ? slot->attachmentVertices.data() : nullptr;
}

// Vertices (x, y pairs) on the slot's bone, deformed ones when the slot has a deform of their size.
void PlaceOnBone(const std::vector<float>& vertices, float x, float y, const Slot* slot, float* out) {
  // The deform replaces the vertices outright here, unlike in the weighted mesh, where it is added
  // to them.
  const float* placed = DeformOf(slot, vertices.size());
  if (placed == nullptr) placed = vertices.data();
  // The bound leaves out an odd last value, so out needs room for whole pairs alone.
  for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
    Bone_LocalToWorld(slot->bone, placed[i], placed[i + 1], &out[i], &out[i + 1]);
    out[i] += x;
    out[i + 1] += y;
  }
}

}  // namespace

void MeshAttachment_ComputeWorldVertices(const MeshAttachment* mesh, float x, float y, const Slot* slot, float* out) {
  PlaceOnBone(mesh->vertices, x, y, slot, out);
}

// For each vertex, bones holds an influence count followed by that many bone indices, and weights
// holds x, y and weight for each influence. Bones 2, 0, 1, 1, 1 thus describe one vertex on bones
// 0 and 1 and another on bone 1, with nine floats of weights.
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* mesh, float x, float y, const Slot* slot,
                                                float* out) {
  // The slot's own bone serves just to reach the skeleton; the vertices are placed by the bones
  // the mesh names.
  const Skeleton* skeleton = slot->bone->skeleton;
  // A deform moves each weighted place on its bone: one x, y offset per bone weight.
  const float* offsets = DeformOf(slot, mesh->weights.size() / 3 * 2);
  // Separate cursors for bones, weights and offsets run on across vertices, since vertices differ
  // in their number of influences and cannot be indexed directly.
  size_t b = 0, w = 0, f = 0;
  int32_t count = mesh->VertexCount();
  for (int32_t v = 0; v < count; ++v) {
    float wx = 0, wy = 0;
    int32_t influences = mesh->bones[b++];
    for (int32_t k = 0; k < influences; ++k, w += 3, f += 2) {
      const Bone* bone = skeleton->bones[static_cast<size_t>(mesh->bones[b++])].get();
      float vx = mesh->weights[w], vy = mesh->weights[w + 1];
      if (offsets != nullptr) {
        vx += offsets[f];
        vy += offsets[f + 1];
      }
      float px, py;
      Bone_LocalToWorld(bone, vx, vy, &px, &py);
      // The sum is not divided by the total weight, so a vertex's weights should add up to 1 to
      // keep it in place.
      wx += px * mesh->weights[w + 2];
      wy += py * mesh->weights[w + 2];
    }
    out[v * 2] = wx + x;
    out[v * 2 + 1] = wy + y;
  }
}

void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* box, float x, float y, const Slot* slot,
                                                float* out) {
  PlaceOnBone(box->vertices, x, y, slot, out);
}

// The number of floats a slot's deform must have to be used with this attachment. A weighted mesh
// with nine weight floats has three influences and so takes 9 / 3 * 2 = 6. Regions take no deform.
size_t Attachment_DeformLength(const Attachment* attachment) {
  switch (attachment->type) {
    case kAttachmentMesh:
      return static_cast<const MeshAttachment*>(attachment)->vertices.size();
    case kAttachmentSkinnedMesh:
      return static_cast<const SkinnedMeshAttachment*>(attachment)->weights.size() / 3 * 2;
    case kAttachmentBoundingBox:
      return static_cast<const BoundingBoxAttachment*>(attachment)->vertices.size();
    case kAttachmentRegion:
      break;
  }
  return 0;
}

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas) {
  auto* loader = new AtlasAttachmentLoader();
  // The loader keeps the atlas by pointer, and the attachments it makes point at the atlas's
  // regions, so the atlas must outlive those attachments.
  loader->atlas = atlas;
  return loader;
}

void AtlasAttachmentLoader_Dispose(AtlasAttachmentLoader* loader) { delete loader; }

std::unique_ptr<Attachment> AtlasAttachmentLoader_NewAttachment(AtlasAttachmentLoader* loader, const Skin*,
                                                                AttachmentType type, const char* name,
                                                                const char* path) {
  std::unique_ptr<Attachment> made;
  AtlasRegion* region = nullptr;
  // A bounding box draws nothing and needs no region; other types fail without one, with the
  // reason left in loader->error. A null path finds no region either, so path is not null in the
  // cases below.
  if (type != kAttachmentBoundingBox) {
    region = Atlas_FindRegion(loader->atlas, path);
    if (region == nullptr) {
      loader->error = std::string("Region not found: ") + (path != nullptr ? path : "");
      return nullptr;
    }
  }
  switch (type) {
    case kAttachmentRegion: {
      auto attachment = std::make_unique<RegionAttachment>();
      attachment->region = region;
      attachment->path = path;
      // A region attachment gets its texture coordinates here; its corners wait for
      // RegionAttachment_UpdateOffset once size and place are set.
      RegionAttachment_SetUVs(attachment.get(), region->u, region->v, region->u2, region->v2, region->rotate);
      made = std::move(attachment);
      break;
    }
    case kAttachmentMesh: {
      auto attachment = std::make_unique<MeshAttachment>();
      // The mesh gets its region but no coordinates yet; Attachment_ComputePageUVs works those out
      // from the mesh's own list.
      attachment->region = region;
      attachment->path = path;
      made = std::move(attachment);
      break;
    }
    case kAttachmentSkinnedMesh: {
      auto attachment = std::make_unique<SkinnedMeshAttachment>();
      attachment->region = region;
      attachment->path = path;
      made = std::move(attachment);
      break;
    }
    case kAttachmentBoundingBox:
      made = std::make_unique<BoundingBoxAttachment>();
      break;
  }
  if (made != nullptr) made->name = name != nullptr ? name : "";
  return made;
}

SkeletonBounds* SkeletonBounds_Create() { return new SkeletonBounds(); }

void SkeletonBounds_Dispose(SkeletonBounds* bounds) { delete bounds; }

// boundingBoxes[i] and polygons[i] describe the same box, and the hit tests rely on that pairing.
// With updateBox false, the extremes keep their former values and may not fit the new polygons.
void SkeletonBounds_Update(SkeletonBounds* bounds, const Skeleton* skeleton, bool updateBox) {
  bounds->boundingBoxes.clear();
  size_t used = 0;
  for (const auto& slot : skeleton->slots) {
    if (slot->attachment == nullptr || slot->attachment->type != kAttachmentBoundingBox) continue;
    auto* box = static_cast<BoundingBoxAttachment*>(slot->attachment);
    bounds->boundingBoxes.push_back(box);
    // Polygons of the last update are filled again, which spares an allocation when the sizes have
    // not grown.
    if (bounds->polygons.size() <= used) bounds->polygons.emplace_back();
    std::vector<float>& polygon = bounds->polygons[used++];
    // Rounded down to whole pairs: 7 values give room for 6, which is what PlaceOnBone writes.
    polygon.resize(box->vertices.size() & ~static_cast<size_t>(1));
    BoundingBoxAttachment_ComputeWorldVertices(box, skeleton->x, skeleton->y, slot.get(), polygon.data());
  }
  // Drops polygons left from an update with more boxes, keeping both lists the same length.
  bounds->polygons.resize(used);
  if (!updateBox) return;
  bounds->minX = bounds->minY = bounds->maxX = bounds->maxY = 0;
  bool first = true;
  for (const std::vector<float>& polygon : bounds->polygons)
    for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
      float px = polygon[i], py = polygon[i + 1];
      // The first corner seeds the extremes; starting from the zeros above would draw the origin
      // into the box. Without a corner the box stays all zeros.
      if (first) {
        bounds->minX = bounds->maxX = px;
        bounds->minY = bounds->maxY = py;
        first = false;
        continue;
      }
      bounds->minX = std::min(bounds->minX, px);
      bounds->maxX = std::max(bounds->maxX, px);
      bounds->minY = std::min(bounds->minY, py);
      bounds->maxY = std::max(bounds->maxY, py);
    }
}

namespace {

// Whether the polygon holds the point: a ray to the right crosses its outline an odd number of times.
bool PolygonContains(const std::vector<float>& polygon, float x, float y) {
  size_t n = polygon.size() / 2;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float xi = polygon[i * 2], yi = polygon[i * 2 + 1], xj = polygon[j * 2], yj = polygon[j * 2 + 1];
    // An end exactly at height y counts as below, so a corner shared by two edges is not counted
    // twice. The first test also rules out level edges, for which yj - yi would be 0. In a square
    // from 0 to 10, the point 5, 5 crosses the right side alone and is inside.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Which side of the line through a and b the point p lies on: the sign of the cross product.
double Side(double ax, double ay, double bx, double by, double px, double py) {
  // Worked in doubles, as SegmentsMeet compares the result with 0 exactly.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool SegmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  double d1 = Side(cx, cy, dx, dy, ax, ay), d2 = Side(cx, cy, dx, dy, bx, by);
  double d3 = Side(ax, ay, bx, by, cx, cy), d4 = Side(ax, ay, bx, by, dx, dy);
  // Each segment must have its ends on opposite sides of the other. From 0, 0 to 10, 10 against 0,
  // 10 to 10, 0 the sides are -100, 100, 100 and -100, so they cross.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching: an end on the other segment.
  auto on = [](double px, double py, double qx, double qy, double rx, double ry, double side) {
    // A side of 0 says only that the point is on the endless line, so it must also lie within the
    // segment's extent. This covers overlapping segments on one line and segments of no length.
    return side == 0 && std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry &&
           ry <= std::max(py, qy);
  };
  return on(cx, cy, dx, dy, ax, ay, d1) || on(cx, cy, dx, dy, bx, by, d2) || on(ax, ay, bx, by, cx, cy, d3) ||
         on(ax, ay, bx, by, dx, dy, d4);
}

}  // namespace

BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* bounds, float x, float y) {
  for (size_t i = 0; i < bounds->polygons.size(); ++i)
    if (bounds->polygons[i].size() >= 6 && PolygonContains(bounds->polygons[i], x, y)) return bounds->boundingBoxes[i];
  return nullptr;
}

BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* bounds, float x1, float y1, float x2,
                                                        float y2) {
  for (size_t i = 0; i < bounds->polygons.size(); ++i) {
    const std::vector<float>& p = bounds->polygons[i];
    size_t n = p.size() / 2;
    if (n < 2) continue;
    for (size_t j = 0; j < n; ++j) {
      // The last corner joins back to the first, closing the outline. Edges alone are tested, so a
      // segment lying wholly inside a polygon is not reported.
      size_t k = (j + 1) % n;
      if (SegmentsMeet(x1, y1, x2, y2, p[j * 2], p[j * 2 + 1], p[k * 2], p[k * 2 + 1])) return bounds->boundingBoxes[i];
    }
  }
  return nullptr;
}
