// Skeletal sprites: the skeleton resource a sprite of kind 2 holds (skeleton data, its reader and atlas,
// built from a game file's sprite entry or from a ".json" file with its ".atlas" beside it), each
// instance's skeleton state (tracks, skin, attachments, bones), posing by frame, drawing through the
// batcher, the collision outline, the bounding box and the collision tests.
//
// Animation time follows the image index: posing at frame f advances the animation by whole frames of the
// running room's speed (30 when no room runs), so frames 0, 1, 2, ... play it at that speed.
#pragma once

#include <cstdint>

#include "Files/Animation/Animation_Atlas.h"
#include "Files/Animation/Animation_Json.h"
#include "Files/Animation/Animation_Skeleton.h"
#include "Files/Animation/Animation_State.h"

class CSprite;
struct SpriteEllipse;
struct CInstance;

// The page image of the sprite entry being built (null while building from files) and the page size to
// report for it.
struct SkeletonPageImage {
  const uint8_t* bytes;
  uint32_t length;
};
extern SkeletonPageImage* g_SkeletonPageImage;
extern int32_t g_SkeletonPageSize[2];

// The instance whose own sprite is being drawn (the room's default draw or draw_self), null otherwise.
extern CInstance* g_SkeletonDrawInstance;

class CSkeletonInstance;

// A pose: frame, place, scales and angle (degrees).
struct SkeletonPose {
  int32_t frame;
  float x, y, xscale, yscale, angle;
};

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // From a sprite entry: the skeleton text (skeletonLength bytes), then the atlas text and the page image
  // right after it. Both texts are unscrambled into copies; the entry is not written.
  void LoadFromData(const uint8_t* skeletonText, uint32_t skeletonLength, uint32_t atlasLength, uint32_t imageLength,
                    int32_t pageWidth, int32_t pageHeight);
  // From "folder/name.json" and "folder/name.atlas" (a path of the save area or the game's folder).
  void LoadFromFile(const char* path);
  bool LoadFiles(const char* name, const char* folder);
  bool IsValid() const { return m_reader != nullptr && m_data != nullptr && m_atlas != nullptr; }

  // Listing into a ds_list (a list that does not exist gets nothing).
  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  // One new ds_map per slot: "name", "bone" and "attachment" ("(none)" for a slot without one).
  void GetSlotData(int32_t list) const;

  // Drawing: for the instance being drawn (its own state), or with a state made for the call from the
  // named animation (null: the first) and skin (null: the default).
  void DrawFrame(const SkeletonPose& pose, uint32_t colour, float alpha);
  void Draw(const char* animation, const char* skin, const SkeletonPose& pose, uint32_t colour, float alpha);
  void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, const SkeletonPose& pose);
  static void DrawSlots(const Skeleton* skeleton, uint32_t colour, float alpha);
  static void DrawBounds(const SkeletonBounds* bounds);

  SkeletonData* Data() const { return m_data; }
  Atlas* GetAtlas() const { return m_atlas; }
  const char* Error() const;

 private:
  void Release();
  // The state made for one draw from the named animation and skin.
  CSkeletonInstance* MakeTemporary(const char* animation, const char* skin);

  SkeletonJson* m_reader = nullptr;
  SkeletonData* m_data = nullptr;
  Atlas* m_atlas = nullptr;
};

class CSkeletonInstance {
 public:
  // A state posed from the sprite's skeleton data (none: an empty state for CopyFrom).
  explicit CSkeletonInstance(const CSkeletonSprite* sprite = nullptr);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void Init(SkeletonData* data);
  void CopyFrom(const CSkeletonInstance* source);

  void SetAnimation(const char* name);
  void SetAnimationExt(const char* name, int32_t track);
  const char* GetAnimation(int32_t track) const;  // null when the track plays none
  void ClearAnimation(int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  double GetAnimationDuration(const char* name) const;
  // The frames one loop of the current animation takes at the running room's speed.
  int32_t GetFrameCount() const;

  void SetSkin(const char* name);
  const char* GetSkin() const;  // null when none
  void SetAttachment(const char* slot, const char* name);
  const char* GetAttachment(const char* slot) const;  // null when none
  void CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xscale,
                        float yscale, float rotation);

  bool GetBoneData(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneState(const char* bone, int32_t map);

  // The rounded box of the bounding polygons at the pose; false (without posing) when the last pose had
  // none.
  bool ComputeBoundingBox(int32_t* box, const SkeletonPose& pose);
  bool CollisionPoint(const SkeletonPose& pose, float px, float py);
  bool CollisionLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  bool CollisionRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
  bool CollisionEllipse(const SkeletonPose& pose, const SpriteEllipse& ellipse);
  bool CollisionSpriteMask(const SkeletonPose& pose, const CSprite* other, const int32_t* otherBox,
                           const SkeletonPose& otherPose);
  bool CollisionSkeleton(const SkeletonPose& pose, CSkeletonInstance* other, const SkeletonPose& otherPose);

  Skeleton* GetSkeleton() const { return m_skeleton; }
  SkeletonBounds* GetBounds() const { return m_bounds; }
  AnimationState* GetState() const { return m_state; }
  AnimationStateData* GetStateData() const { return m_stateData; }
  SkeletonData* Data() const { return m_data; }

  int32_t m_frame = 0;
  uint8_t m_drawCollision = 0;
  float m_baseScaleX = 0, m_baseScaleY = 0;

 private:
  friend void Skeleton_Pose(CSkeletonInstance* state, const SkeletonPose& pose, CInstance* instance);
  void Release();
  void AddMadeAttachment(const char* name, const char* pageName, int32_t texture, int32_t textureWidth,
                         int32_t textureHeight, float width, float height, const float* uvs, float x, float y,
                         float xscale, float yscale, float rotation);

  int32_t m_madeCount = 0;
  RegionAttachment** m_madeAttachments = nullptr;  // tracked block, owned attachments
  Atlas** m_madeAtlases = nullptr;                 // tracked block, owned one-page, one-region atlases
  Skeleton* m_skeleton = nullptr;
  SkeletonBounds* m_bounds = nullptr;
  const Animation* m_currentAnimation = nullptr;
  AnimationState* m_state = nullptr;
  AnimationStateData* m_stateData = nullptr;
  SkeletonData* m_data = nullptr;
};

// Poses the state; with an instance, its animation-update event (7, 58) runs, also when nothing changed.
void Skeleton_Pose(CSkeletonInstance* state, const SkeletonPose& pose, CInstance* instance);
// A slot's vertex colour (0xAARRGGBB): the skeleton's and the slot's colours times the script colour
// (0xBBGGRR) and alpha, each channel truncated to its low 8 bits.
uint32_t Skeleton_VertexColour(const Skeleton* skeleton, const Slot* slot, uint32_t colour, float alpha);
// The frames per loop of an animation at the running room's speed.
int32_t Skeleton_FramesPerLoop(const Animation* animation);
