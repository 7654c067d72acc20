// The skeleton runtime's model: skeleton data (bones, slots, skins with their attachments, animations) as
// the JSON reader makes it, shared read-only by every skeleton posed from it; the skeleton (bones with
// their local and world transforms, slots with colour and attachment, draw order, skin); attachments
// (textured regions, meshes, weighted meshes and bounding boxes) with their world vertices; and the
// bounding polygons of a posed skeleton with the point and segment tests.
//
// Coordinates: the data are y-up, as the editor makes them. World transforms are computed y-up; the
// y-down switch (Bone_SetYDown) turns every world y over, so that on the y-down screen the skeleton stands
// upright and a positive rotation still turns anticlockwise. Bone world positions are relative to the
// skeleton's position; attachments' world vertices add it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct Atlas;
struct AtlasRegion;
struct Animation;

struct BoneData {
  std::string name;
  BoneData* parent = nullptr;
  int32_t index = 0;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
  std::string name;
  BoneData* bone = nullptr;
  int32_t index = 0;
  float r = 1, g = 1, b = 1, a = 1;
  std::string attachmentName;
  bool hasAttachment = false;
};

enum AttachmentType : int32_t {
  kAttachmentRegion = 0,
  kAttachmentBoundingBox = 1,
  kAttachmentMesh = 2,
  kAttachmentSkinnedMesh = 3,
};

struct Attachment {
  explicit Attachment(AttachmentType kind) : type(kind) {}
  virtual ~Attachment() = default;
  std::string name;
  AttachmentType type;
};

// A textured quad on a bone: its centre (x, y), turn and scale on the bone, and its designed size.
struct RegionAttachment : Attachment {
  RegionAttachment() : Attachment(kAttachmentRegion) {}
  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
  float r = 1, g = 1, b = 1, a = 1;
  AtlasRegion* region = nullptr;  // what it draws (the renderer object)
  // Corner offsets on the bone (x, y pairs) and texture coordinates, corners in the order bottom-left,
  // top-left, top-right, bottom-right.
  float offset[8] = {};
  float uvs[8] = {};
};

// A triangle mesh on one bone; uvs are the vertices' page coordinates (regionUVs turned onto the page).
struct MeshAttachment : Attachment {
  MeshAttachment() : Attachment(kAttachmentMesh) {}
  std::string path;
  std::vector<float> vertices;   // x, y pairs on the bone
  std::vector<float> regionUVs;  // 0..1 in the region's image, v growing downwards
  std::vector<float> uvs;
  std::vector<int32_t> triangles;
  int32_t hullLength = 0;
  float r = 1, g = 1, b = 1, a = 1;
  AtlasRegion* region = nullptr;
};

// A triangle mesh whose vertices are weighted over several bones: for each vertex, bones holds the count
// of its bones and then their indices, weights holds x, y, weight for each of them.
struct SkinnedMeshAttachment : Attachment {
  SkinnedMeshAttachment() : Attachment(kAttachmentSkinnedMesh) {}
  std::string path;
  std::vector<int32_t> bones;
  std::vector<float> weights;
  std::vector<float> regionUVs;
  std::vector<float> uvs;
  std::vector<int32_t> triangles;
  int32_t hullLength = 0;
  float r = 1, g = 1, b = 1, a = 1;
  AtlasRegion* region = nullptr;
  int32_t VertexCount() const { return static_cast<int32_t>(regionUVs.size() / 2); }
};

// A polygon on a bone (x, y pairs), for collisions.
struct BoundingBoxAttachment : Attachment {
  BoundingBoxAttachment() : Attachment(kAttachmentBoundingBox) {}
  std::vector<float> vertices;
};

struct Skin {
  std::string name;
  // Attachments by (slot index, name), owned.
  std::map<std::pair<int32_t, std::string>, std::unique_ptr<Attachment>> attachments;
};
// The skin's attachment for the slot and name, or null. The skin keeps the one it is given.
Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name);
void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const std::string& name, std::unique_ptr<Attachment> attachment);

struct SkeletonData {
  std::vector<std::unique_ptr<BoneData>> bones;  // parents before children
  std::vector<std::unique_ptr<SlotData>> slots;  // in setup draw order
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;  // the skin named "default", when there is one
  std::vector<std::unique_ptr<Animation>> animations;
  SkeletonData();
  ~SkeletonData();
};
void SkeletonData_Dispose(SkeletonData* data);
BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name);
SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name);
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name);
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name);

struct Bone {
  BoneData* data = nullptr;
  Bone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // The world transform (y-up) and what scripts read of it: world position (y-down switch applied),
  // rotation in degrees and scales.
  float a = 1, b = 0, c = 0, d = 1;
  float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
  float worldUpY = 0;  // the world y before the y-down switch
};
// The y-down switch, shared by every skeleton (off at first).
void Bone_SetYDown(bool yDown);
bool Bone_IsYDown();
// The bone's point (px, py) in skeleton space.
void Bone_LocalToWorld(const Bone* bone, float px, float py, float* x, float* y);

struct Slot {
  SlotData* data = nullptr;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  Attachment* attachment = nullptr;
};

struct Skeleton {
  SkeletonData* data = nullptr;
  std::vector<std::unique_ptr<Bone>> bones;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> drawOrder;
  Skin* skin = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  float x = 0, y = 0;
  bool flipX = false, flipY = false;
  Bone* Root() const { return bones.empty() ? nullptr : bones[0].get(); }
};
Skeleton* Skeleton_Create(SkeletonData* data);
void Skeleton_Dispose(Skeleton* skeleton);
void Skeleton_UpdateWorldTransform(Skeleton* skeleton);
void Skeleton_SetBonesToSetupPose(Skeleton* skeleton);
// Colours, setup attachments and the setup draw order.
void Skeleton_SetSlotsToSetupPose(Skeleton* skeleton);
// False, the skin unchanged, when no skin has the name.
bool Skeleton_SetSkinByName(Skeleton* skeleton, const char* name);
Bone* Skeleton_FindBone(const Skeleton* skeleton, const char* name);
Slot* Skeleton_FindSlot(const Skeleton* skeleton, const char* name);
int32_t Skeleton_FindSlotIndex(const Skeleton* skeleton, const char* name);
// The attachment of that name for the slot in the skeleton's skin, else in the default skin; null when none.
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* skeleton, int32_t slotIndex, const char* name);

// Attachments' geometry.
// The corner offsets from the region, size, scale, turn and place.
void RegionAttachment_UpdateOffset(RegionAttachment* attachment);
// The corners' texture coordinates from the region's footprint; rotate: stored a quarter turn clockwise.
void RegionAttachment_SetUVs(RegionAttachment* attachment, float u, float v, float u2, float v2, bool rotate);
// The four corners (x, y pairs, bottom-left, top-left, top-right, bottom-right) for a skeleton at (x, y).
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* attachment, float x, float y, const Bone* bone,
                                           float* out);
// The vertices' page coordinates from their places in the region's image.
void Attachment_ComputePageUVs(const AtlasRegion* region, const std::vector<float>& regionUVs, std::vector<float>* uvs);
void MeshAttachment_ComputeWorldVertices(const MeshAttachment* mesh, float x, float y, const Slot* slot, float* out);
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* mesh, float x, float y,
                                                const Skeleton* skeleton, float* out);
void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* box, float x, float y, const Bone* bone,
                                                float* out);

// An attachment loader over an atlas: makes the attachments that draw from its regions.
struct AtlasAttachmentLoader {
  Atlas* atlas = nullptr;
  std::string error;
};
AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas);
void AtlasAttachmentLoader_Dispose(AtlasAttachmentLoader* loader);
// A new attachment of the type whose region (for the textured types) is the atlas region named path;
// null, with the loader's error set, when the atlas has no such region.
std::unique_ptr<Attachment> AtlasAttachmentLoader_NewAttachment(AtlasAttachmentLoader* loader, const Skin* skin,
                                                                AttachmentType type, const char* name,
                                                                const char* path);

// The bounding polygons of a posed skeleton and their box.
struct SkeletonBounds {
  std::vector<BoundingBoxAttachment*> boundingBoxes;
  std::vector<std::vector<float>> polygons;  // world x, y pairs
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
SkeletonBounds* SkeletonBounds_Create();
void SkeletonBounds_Dispose(SkeletonBounds* bounds);
// The polygons of the skeleton's visible bounding boxes, and with updateBox their box (all 0 for none).
void SkeletonBounds_Update(SkeletonBounds* bounds, const Skeleton* skeleton, bool updateBox);
// The first bounding box whose polygon holds the point, or null.
BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* bounds, float x, float y);
// The first bounding box whose polygon's outline the segment meets, or null.
BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* bounds, float x1, float y1, float x2,
                                                        float y2);
