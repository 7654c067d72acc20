// The skeleton runtime's model: skeleton data (bones, IK constraints, slots, skins with their attachments,
// events, animations) as the JSON reader makes it, shared read-only by every skeleton posed from it; the
// skeleton (bones with their local and world transforms, IK constraints, slots with colour, attachment and
// mesh deform, draw order, skin); attachments (textured regions, meshes, weighted meshes and bounding
// boxes) with their world vertices; and the bounding polygons of a posed skeleton with the point and
// segment tests.
//
// Coordinates: the data are y-up, as the editor makes them. World transforms are computed y-up; the
// y-down switch (Bone_SetYDown) turns every world y over, so that on the y-down screen the skeleton stands
// upright and a positive rotation still turns anticlockwise. Bone world positions are relative to the
// skeleton's position; attachments' world vertices add it.
//
// Flips mirror about the world's axes through the bone's origin: a bone's flipX mirrors it and everything
// below it left to right whatever its parents' turns, and the mirrors of a bone's ancestors add up (two
// cancel). The skeleton's own flips mirror it about its origin, the root's place with it. A mirror acts
// after the bone's turn: its world rotation is the sum of the turns, unmirrored.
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
  // Off: the bone's turn (or scale) is its own, not added to its parent's; its place still follows the
  // parent.
  bool inheritRotation = true, inheritScale = true;
  bool flipX = false, flipY = false;
};

// An IK constraint: one bone turned to point at the target bone, or two (the second below the first)
// turned so that the end of the second reaches it, bent the way bendDirection (1 or -1) says. mix (0..1)
// blends the turns the constraint gives over the animated ones.
struct IkConstraintData {
  std::string name;
  std::vector<BoneData*> bones;
  BoneData* target = nullptr;
  float mix = 1;
  int32_t bendDirection = 1;
};

// An event an animation can fire, with the values its keys start from.
struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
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
  std::vector<std::unique_ptr<BoneData>> bones;                  // parents before children
  std::vector<std::unique_ptr<IkConstraintData>> ikConstraints;  // in the order they are applied
  std::vector<std::unique_ptr<SlotData>> slots;                  // in setup draw order
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;  // the skin named "default", when there is one
  std::vector<std::unique_ptr<EventData>> events;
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
int32_t SkeletonData_FindIkConstraintIndex(const SkeletonData* data, const char* name);
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name);

struct Skeleton;

struct Bone {
  BoneData* data = nullptr;
  Bone* parent = nullptr;
  const Skeleton* skeleton = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  bool flipX = false, flipY = false;
  // The turn the world transform uses: the animated rotation as the IK constraints leave it.
  float rotationIK = 0;
  // The world transform (y-up) and what scripts read of it: world position (y-down switch applied),
  // rotation in degrees (the turns added up, unmirrored) and scales (multiplied); worldFlipX and
  // worldFlipY are the mirrors of the bone and its ancestors added up.
  float a = 1, b = 0, c = 0, d = 1;
  float worldX = 0, worldY = 0, worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
  float worldUpY = 0;  // the world y before the y-down switch
  bool worldFlipX = false, worldFlipY = false;
};
// The y-down switch, shared by every skeleton (off at first).
void Bone_SetYDown(bool yDown);
// The bone's point (px, py) in skeleton space.
void Bone_LocalToWorld(const Bone* bone, float px, float py, float* x, float* y);
// The bone's world transform from its parent's and its own turn (rotationIK), place, scale and flips.
void Bone_UpdateWorldTransform(Bone* bone);

struct Slot {
  SlotData* data = nullptr;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  Attachment* attachment = nullptr;
  // The mesh deform of the attachment shown: its vertices as a deform timeline set them (a mesh's or a
  // bounding box's own x, y pairs; offsets of a weighted mesh's x, y per bone weight); empty: none.
  std::vector<float> attachmentVertices;
};
// Shows the attachment (null: none); a change of attachment drops the slot's mesh deform.
void Slot_SetAttachment(Slot* slot, Attachment* attachment);

struct IkConstraint {
  const IkConstraintData* data = nullptr;
  std::vector<Bone*> bones;
  Bone* target = nullptr;
  float mix = 1;
  int32_t bendDirection = 1;
  // The first bone and everything below it, parents first: what the constraint moves.
  std::vector<Bone*> moved;
};

struct Skeleton {
  SkeletonData* data = nullptr;
  std::vector<std::unique_ptr<Bone>> bones;
  std::vector<IkConstraint> ikConstraints;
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
// Every bone's world transform, parents first, each IK constraint applied in turn over the transforms
// the ones before it left.
void Skeleton_UpdateWorldTransform(Skeleton* skeleton);
// The bones' setup values and the IK constraints' setup mix and bend.
void Skeleton_SetBonesToSetupPose(Skeleton* skeleton);
// Colours, setup attachments (without deforms) and the setup draw order.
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
// The world vertices of the attachment on the slot (x, y pairs, as many as the attachment has), with the
// slot's mesh deform when it has one of that size.
void MeshAttachment_ComputeWorldVertices(const MeshAttachment* mesh, float x, float y, const Slot* slot, float* out);
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* mesh, float x, float y, const Slot* slot,
                                                float* out);
void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* box, float x, float y, const Slot* slot,
                                                float* out);
// The count of values a deform of the attachment holds; 0 for an attachment without vertices.
size_t Attachment_DeformLength(const Attachment* attachment);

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
