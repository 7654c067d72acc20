// The skeleton state of an instance: made from a sprite's skeleton data, copied, its animation tracks and
// mix times, skin and slot attachments, attachments made from sprite frames, and the bones' setup and
// posed values read into and written from ds_maps.
#include <cmath>

#include "Files/Animation/Animation_Main.h"
#include "Files/Animation/Animation_Maps.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Platform/MemoryManager.h"

namespace {

// Does nothing: the runner acts on none of the runtime's entry changes and events.
void Skeleton_AnimationListener(AnimationState*, int32_t, int32_t, const Event*) {}

// The text belongs to the bone data and must not be freed; a root bone gives "".
const char* ParentName(const BoneData* bone) { return bone->parent != nullptr ? bone->parent->name.c_str() : ""; }

}  // namespace

// Steps that one pass of the animation takes at the room's speed, 30 without a room, rounded to
// the nearest: 1.25 s at 30 gives 37.5 + 0.5 = 38.
int32_t Skeleton_FramesPerLoop(const Animation* animation) {
  if (animation == nullptr) return 0;
  double speed = g_RunRoom != nullptr ? g_RunRoom->m_speed : 30;
  double frames = std::trunc(speed * animation->duration + 0.5);
  // An undefined result fails both comparisons and gives 0, as do negative counts and those too
  // large for 32 bits.
  return frames >= 0 && frames < 2147483647.0 ? static_cast<int32_t>(frames) : 0;
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  // Without data no skeleton is made, and the other methods detect that by testing m_data,
  // m_skeleton or m_state.
  if (sprite != nullptr && sprite->Data() != nullptr) Init(sprite->Data());
}

CSkeletonInstance::~CSkeletonInstance() { Release(); }

// Used by the destructor and by Init. Pointers are cleared after freeing, so a second call does
// not free them again. m_data belongs to the sprite and is left alone.
void CSkeletonInstance::Release() {
  // The state was created from the state data, so it goes first.
  AnimationState_Dispose(m_state);
  AnimationStateData_Dispose(m_stateData);
  SkeletonBounds_Dispose(m_bounds);
  Skeleton_Dispose(m_skeleton);
  m_state = nullptr;
  m_stateData = nullptr;
  m_bounds = nullptr;
  m_skeleton = nullptr;
  // Each made attachment has an atlas of its own under the same index. They go after the skeleton,
  // whose slots may still point at them.
  for (int32_t i = 0; i < m_madeCount; ++i) {
    Atlas_Dispose(m_madeAtlases[i]);
    delete m_madeAttachments[i];
  }
  MemoryManager_Free(m_madeAtlases);
  MemoryManager_Free(m_madeAttachments);
  m_madeAtlases = nullptr;
  m_madeAttachments = nullptr;
  m_madeCount = 0;
  m_currentAnimation = nullptr;
}

// Starts over from the data, dropping tracks, mixes, skin and made attachments. Release reads the
// pointers, so they must be null or owned when this is called.
void CSkeletonInstance::Init(SkeletonData* data) {
  Release();
  m_data = data;
  m_skeleton = Skeleton_Create(data);
  Bone* root = m_skeleton->Root();
  // The root's scale before any pose is kept so that CopyFrom can later divide it out of the posed
  // scale.
  m_baseScaleX = root != nullptr ? root->scaleX : 1;
  m_baseScaleY = root != nullptr ? root->scaleY : 1;
  m_stateData = AnimationStateData_Create(data);
  m_state = AnimationState_Create(m_stateData);
  m_state->rendererObject = this;
  m_state->listener = Skeleton_AnimationListener;
  // Needs m_data and m_state, both set above. The first animation in the data starts on track 0
  // until another is chosen.
  if (!data->animations.empty()) SetAnimation(data->animations[0]->name.c_str());
  // The skin goes in before the slots are reset, as the slots take their attachments from it.
  if (data->defaultSkin != nullptr) Skeleton_SetSkinByName(m_skeleton, data->defaultSkin->name.c_str());
  Skeleton_SetSlotsToSetupPose(m_skeleton);
  m_bounds = SkeletonBounds_Create();
  // No pose has been taken: the first one is always taken, wherever it puts the skeleton.
  m_skeleton->x = std::nanf("");
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationExt(name, 0); }

// A null name on track 0 means the data's first animation and does nothing on other tracks. An
// unknown name or a negative track changes nothing.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  if (m_data == nullptr) return;
  if (name == nullptr) {
    if (track != 0 || m_data->animations.empty()) return;
    name = m_data->animations[0]->name.c_str();
  }
  const Animation* animation = SkeletonData_FindAnimation(m_data, name);
  if (animation == nullptr || track < 0) return;
  // Track 0 is the main one: its animation sets what GetFrameCount reports, and playback starts
  // again from frame 0. Other tracks leave both as they are.
  if (track == 0) {
    m_currentAnimation = animation;
    m_frame = 0;
  }
  AnimationState_SetAnimation(m_state, track, animation, true);
}

// Null for an empty track. The text belongs to the animation, so callers must not free it or keep
// it longer than the skeleton data.
const char* CSkeletonInstance::GetAnimation(int32_t track) const {
  const TrackEntry* entry = m_state != nullptr ? AnimationState_GetCurrent(m_state, track) : nullptr;
  return entry != nullptr && entry->animation != nullptr ? entry->animation->name.c_str() : nullptr;
}

// m_currentAnimation is not changed, so GetFrameCount goes on answering for the animation last set
// on track 0.
void CSkeletonInstance::ClearAnimation(int32_t track) {
  if (m_state != nullptr) AnimationState_ClearTrack(m_state, track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (m_stateData != nullptr && from != nullptr && to != nullptr)
    AnimationStateData_SetMixByName(m_stateData, from, to, duration);
}

double CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const Animation* animation =
      m_data != nullptr && name != nullptr ? SkeletonData_FindAnimation(m_data, name) : nullptr;
  // A missing name, a missing skeleton and an unknown animation all end here, with a warning and a
  // duration of 0.
  if (animation == nullptr) {
    g_Console->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return 0;
  }
  return animation->duration;
}

int32_t CSkeletonInstance::GetFrameCount() const { return Skeleton_FramesPerLoop(m_currentAnimation); }

// A null name asks for the default skin; when the data has none, the current skin stays. The slots
// are reset either way, so attachments chosen with SetAttachment have to be set again.
void CSkeletonInstance::SetSkin(const char* name) {
  if (m_skeleton == nullptr) return;
  if (name == nullptr && m_data->defaultSkin != nullptr) name = m_data->defaultSkin->name.c_str();
  if (name != nullptr) Skeleton_SetSkinByName(m_skeleton, name);
  Skeleton_SetSlotsToSetupPose(m_skeleton);
}

const char* CSkeletonInstance::GetSkin() const {
  return m_skeleton != nullptr && m_skeleton->skin != nullptr ? m_skeleton->skin->name.c_str() : nullptr;
}

// A null name empties the slot. An unknown slot or attachment name leaves things as they were.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name) {
  if (m_skeleton == nullptr || slotName == nullptr) return;
  int32_t slotIndex = Skeleton_FindSlotIndex(m_skeleton, slotName);
  if (slotIndex < 0) return;
  Slot* slot = m_skeleton->slots[static_cast<size_t>(slotIndex)].get();
  if (name == nullptr) {
    Slot_SetAttachment(slot, nullptr);
    return;
  }
  Attachment* found = nullptr;
  // All skins are searched in the data's order, not just the one worn, and the first match wins.
  for (const auto& skin : m_data->skins)
    if ((found = Skin_GetAttachment(skin.get(), slotIndex, name)) != nullptr) break;
  // Made attachments come second, so one that shares its name with a skin's attachment for this
  // slot is not reached. They fit any slot, and the earliest of equal names is taken.
  for (int32_t i = 0; found == nullptr && i < m_madeCount; ++i)
    if (m_madeAttachments[i]->name == name) found = m_madeAttachments[i];
  if (found != nullptr) Slot_SetAttachment(slot, found);
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const {
  Slot* slot = m_skeleton != nullptr && slotName != nullptr ? Skeleton_FindSlot(m_skeleton, slotName) : nullptr;
  return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : nullptr;
}

// Builds an atlas of one page and one region for the attachment, so that it can be made by the
// same loader as those from files. The uvs are left, top, right, bottom. The instance owns the
// atlas and the attachment until Release.
void CSkeletonInstance::AddMadeAttachment(const char* name, const char* pageName, int32_t texture, int32_t textureWidth,
                                          int32_t textureHeight, float width, float height, const float* uvs, float x,
                                          float y, float xscale, float yscale, float rotation) {
  auto* atlas = new Atlas();
  AtlasPage* page = Atlas_AddPage(atlas, pageName);
  page->textureId = texture;
  page->width = textureWidth;
  page->height = textureHeight;
  AtlasRegion* region = Atlas_AddRegion(atlas, name);
  region->page = page;
  // The size and the original size are equal and the offset stays 0, so
  // RegionAttachment_UpdateOffset trims nothing and the corners span the full width and height.
  region->width = region->originalWidth = static_cast<int32_t>(width);
  region->height = region->originalHeight = static_cast<int32_t>(height);
  region->u = uvs[0];
  region->v = uvs[1];
  region->u2 = uvs[2];
  region->v2 = uvs[3];
  // The loader copies the region's coordinates into the attachment, so they must be set before
  // this point.
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
  const Skin* first = m_data != nullptr && !m_data->skins.empty() ? m_data->skins[0].get() : nullptr;
  // The name serves as the path too and finds the region just added, so the result is not null and
  // is a RegionAttachment.
  std::unique_ptr<Attachment> made = AtlasAttachmentLoader_NewAttachment(loader, first, kAttachmentRegion, name, name);
  // Just the loader goes; the atlas lives on because the attachment points at its region.
  AtlasAttachmentLoader_Dispose(loader);
  auto* attachment = static_cast<RegionAttachment*>(made.release());
  attachment->width = width;
  attachment->height = height;
  attachment->x = x;
  attachment->y = y;
  attachment->scaleX = xscale;
  attachment->scaleY = yscale;
  attachment->rotation = rotation;
  // Comes after size, place, scale and rotation, since the corners are worked out from all of
  // them.
  RegionAttachment_UpdateOffset(attachment);
  // Both arrays grow together by one, and the count rises only once both new places are filled,
  // because Release frees whatever lies below it.
  size_t count = static_cast<size_t>(m_madeCount) + 1;
  m_madeAttachments =
      static_cast<RegionAttachment**>(MEM_REALLOC(m_madeAttachments, count * sizeof(RegionAttachment*)));
  m_madeAtlases = static_cast<Atlas**>(MEM_REALLOC(m_madeAtlases, count * sizeof(Atlas*)));
  m_madeAttachments[m_madeCount] = attachment;
  m_madeAtlases[m_madeCount] = atlas;
  ++m_madeCount;
}

// Takes one frame of a sprite as an attachment that SetAttachment can then find by name. It is not
// put on any slot here.
void CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y,
                                         float xscale, float yscale, float rotation) {
  if (sprite == nullptr || name == nullptr) return;
  // A frame on a texture page is what an attachment draws; a sprite without one cannot serve.
  const TexturePageEntry* entry = nullptr;
  // Frame numbers past the end are wrapped to the frame count, while a negative one finds no entry
  // and is reported below.
  if (sprite->pageEntries != nullptr && sprite->frameCount > 0 && frame >= 0)
    entry = sprite->pageEntries[Sprite_WrapFrame(frame, sprite->frameCount)];
  int32_t texture = entry != nullptr ? entry->texture : -1;
  // The order matters: the slot is read only after the texture is known to exist, and its size
  // must be positive because it is divided by below.
  if (entry == nullptr || !GR_Texture_Exists(texture) || g_TextureSlots[texture]->width <= 0 ||
      g_TextureSlots[texture]->height <= 0) {
    g_OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                            sprite->name != nullptr ? sprite->name : "");
    return;
  }
  auto tw = static_cast<float>(g_TextureSlots[texture]->width);
  auto th = static_cast<float>(g_TextureSlots[texture]->height);
  // The frame's rectangle as fractions of the texture: x 64 and width 32 on a texture 256 wide
  // give 0.25 to 0.375.
  const float uvs[4] = {static_cast<float>(entry->x) / tw, static_cast<float>(entry->y) / th,
                        static_cast<float>(entry->x + entry->width) / tw,
                        static_cast<float>(entry->y + entry->height) / th};
  AddMadeAttachment(name, sprite->name != nullptr ? sprite->name : "", texture, g_TextureSlots[texture]->width,
                    g_TextureSlots[texture]->height, static_cast<float>(sprite->width),
                    static_cast<float>(sprite->height), uvs, x, y, xscale, yscale, rotation);
}

// Reads the setup values from the skeleton data, not the pose. Answers false, with the map
// untouched, when the bone or the map is missing.
bool CSkeletonInstance::GetBoneData(const char* name, int32_t map) const {
  BoneData* bone = m_data != nullptr && name != nullptr ? SkeletonData_FindBone(m_data, name) : nullptr;
  CDS_Map* target = DsMap_Get(map);
  if (bone == nullptr || target == nullptr) return false;
  SkeletonMap_AddReals(target, {{"length", bone->length},
                                {"x", bone->x},
                                {"y", bone->y},
                                {"angle", bone->rotation},
                                {"xscale", bone->scaleX},
                                {"yscale", bone->scaleY}});
  SkeletonMap_AddText(target, "parent", ParentName(bone));
  return true;
}

// Writes into the skeleton data itself, which other instances made from it share, so the new setup
// values are theirs too. The parent cannot be changed this way.
bool CSkeletonInstance::SetBoneData(const char* name, int32_t map) {
  BoneData* bone = m_data != nullptr && name != nullptr ? SkeletonData_FindBone(m_data, name) : nullptr;
  CDS_Map* source = DsMap_Get(map);
  if (bone == nullptr || source == nullptr) return false;
  SkeletonMap_ReadReals(source, {{"length", &bone->length},
                                 {"x", &bone->x},
                                 {"y", &bone->y},
                                 {"angle", &bone->rotation},
                                 {"xscale", &bone->scaleX},
                                 {"yscale", &bone->scaleY}});
  return true;
}

// Reads the bone as it stands in this instance, as left by the last pose or by SetBoneState. The
// world values show where the bone ended up after its parents' transforms.
bool CSkeletonInstance::GetBoneState(const char* name, int32_t map) const {
  Bone* bone = m_skeleton != nullptr && name != nullptr ? Skeleton_FindBone(m_skeleton, name) : nullptr;
  CDS_Map* target = DsMap_Get(map);
  if (bone == nullptr || target == nullptr) return false;
  SkeletonMap_AddReals(target, {{"x", bone->x},
                                {"y", bone->y},
                                {"angle", bone->rotation},
                                {"xscale", bone->scaleX},
                                {"yscale", bone->scaleY},
                                {"worldX", bone->worldX},
                                {"worldY", bone->worldY},
                                {"worldAngle", bone->worldRotation},
                                {"worldScaleX", bone->worldScaleX},
                                {"worldScaleY", bone->worldScaleY}});
  SkeletonMap_AddText(target, "parent", ParentName(bone->data));
  return true;
}

// Takes the local values alone; world values in the map are ignored, as they are derived from the
// local ones. Unlike SetBoneData, this touches no other instance.
bool CSkeletonInstance::SetBoneState(const char* name, int32_t map) {
  Bone* bone = m_skeleton != nullptr && name != nullptr ? Skeleton_FindBone(m_skeleton, name) : nullptr;
  CDS_Map* source = DsMap_Get(map);
  if (bone == nullptr || source == nullptr) return false;
  SkeletonMap_ReadReals(source, {{"x", &bone->x},
                                 {"y", &bone->y},
                                 {"angle", &bone->rotation},
                                 {"xscale", &bone->scaleX},
                                 {"yscale", &bone->scaleY}});
  return true;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* source) {
  if (source == nullptr || source->m_data == nullptr) return;
  // Both share the same skeleton data afterwards, which is why slot indices can be matched one to
  // one below.
  Init(source->m_data);
  for (const auto& [track, entry] : source->m_state->tracks)
    if (const char* name = source->GetAnimation(track)) SetAnimationExt(name, track);
  // A source without a skin asks for the skin named "", which changes nothing.
  const char* skin = source->GetSkin();
  Skeleton_SetSkinByName(m_skeleton, skin != nullptr ? skin : "");
  Skeleton_SetSlotsToSetupPose(m_skeleton);
  // Made attachments are built anew, so each instance frees its own. They must exist before the
  // slots are filled below, as SetAttachment looks them up by name.
  for (int32_t i = 0; i < source->m_madeCount; ++i) {
    const RegionAttachment* made = source->m_madeAttachments[i];
    const AtlasRegion* region = made->region;
    const float uvs[4] = {region->u, region->v, region->u2, region->v2};
    AddMadeAttachment(made->name.c_str(), region->page->name.c_str(), region->page->textureId, region->page->width,
                      region->page->height, made->width, made->height, uvs, made->x, made->y, made->scaleX,
                      made->scaleY, made->rotation);
  }
  // Comes after the slots were reset to their setup pose, which would otherwise undo these
  // choices.
  for (size_t i = 0; i < m_skeleton->slots.size(); ++i) {
    const Slot* theirs = source->m_skeleton->slots[i].get();
    if (theirs->attachment != nullptr)
      SetAttachment(m_skeleton->slots[i]->data->name.c_str(), theirs->attachment->name.c_str());
  }
  m_stateData->mixes = source->m_stateData->mixes;
  m_stateData->defaultMix = source->m_stateData->defaultMix;
  m_drawCollision = source->m_drawCollision;
  // Posed where the source stands (the new state's first pose is always taken), its root's scale and turn
  // kept as they are.
  const Skeleton* from = source->m_skeleton;
  const Bone* root = from->Root();
  // The pose takes a scale relative to the base, so the base is divided out: a root at 3 with a
  // base of 2 gives 1.5. A base of 0 cannot be divided by, so the root's scale is used as it is.
  float xscale = m_baseScaleX != 0 ? root->scaleX / m_baseScaleX : root->scaleX;
  float yscale = m_baseScaleY != 0 ? root->scaleY / m_baseScaleY : root->scaleY;
  // A mirrored skeleton keeps its mirroring in a flag, which is passed on as a negative scale.
  if (from->flipX) xscale = -xscale;
  if (from->flipY) yscale = -yscale;
  Skeleton_Pose(this, {source->m_frame, from->x, from->y, xscale, yscale, root->rotation}, nullptr);
}
