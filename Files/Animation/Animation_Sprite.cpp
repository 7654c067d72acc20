// The skeleton resource of a skeletal sprite: built from a sprite entry or from skeleton and atlas files,
// the runtime's hooks for page textures and whole files, and the listings of animations, skins and slots.
#include <cstring>
#include <string>

#include "Files/Animation/Animation_Main.h"
#include "Files/Animation/Animation_Maps.h"
#include "Files/Animation/Animation_Scramble.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "Platform/MemoryManager.h"

SkeletonPageImage* g_SkeletonPageImage = nullptr;
int32_t g_SkeletonPageSize[2] = {0, 0};
CInstance* g_SkeletonDrawInstance = nullptr;

namespace {

SkeletonPageImage g_PageImage;

// Gives the page a texture made from PNG bytes (its id stays -1 when no texture can be made); the decoded
// size through width and height. False when the bytes do not decode.
bool TextureFromPng(AtlasPage* page, const uint8_t* bytes, uint32_t length, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeToBlock(bytes, length, &w, &h);
  if (pixels == nullptr) return false;
  page->textureId = GR_Texture_CreateFromPixels(w, h, pixels, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u);
  MemoryManager_Free(pixels);
  *width = w;
  *height = h;
  return true;
}

// A copy of a scrambled text, unscrambled.
std::string Unscrambled(const uint8_t* bytes, uint32_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), length);
  SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
  return text;
}

void AppendText(int32_t list, const std::string& text) {
  CDS_List* target = DsList_Get(list);
  if (target == nullptr) return;
  ScriptValue value;
  ScriptValue_InitString(&value, text.c_str());
  target->Add(&value);
  ScriptValue_Free(&value);
}

}  // namespace

void Skeleton_CreatePageTexture(AtlasPage* page, const char* path) {
  int32_t width = 0, height = 0;
  if (g_SkeletonPageImage != nullptr) {
    // Every page of an atlas from a sprite entry gets its own texture of the one embedded image.
    if (TextureFromPng(page, g_SkeletonPageImage->bytes, g_SkeletonPageImage->length, &width, &height)) {
      page->width = g_SkeletonPageSize[0];
      page->height = g_SkeletonPageSize[1];
    }
    return;
  }
  // A page file is read as a game's file is: from the save area, else from the game's folder.
  std::string file = LoadSave_ReadPath(path);
  if (file.empty()) return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(file.c_str(), &size);
  if (bytes == nullptr) return;
  if (TextureFromPng(page, bytes, static_cast<uint32_t>(size), &width, &height)) {
    page->width = width;
    page->height = height;
  }
  MemoryManager_Free(bytes);
}

// Page textures stay allocated with their slots.
void Skeleton_DisposePageTexture(AtlasPage*) {}

uint8_t* Skeleton_ReadFile(const char* path, int32_t* length) {
  std::string file = LoadSave_ReadPath(path);
  if (file.empty()) return nullptr;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(file.c_str(), &size);
  if (bytes != nullptr) *length = size;
  return bytes;
}

CSkeletonSprite::~CSkeletonSprite() {
  // A sprite deleted or replaced while instances show it: their states go with it (each instance makes a
  // new one when it next needs one), so none is left posing freed data.
  if (m_data != nullptr)
    g_InstanceIdTable.Walk([data = m_data](CInstance* instance) {
      if (instance->i_skeleton != nullptr && instance->i_skeleton->Data() == data) {
        delete instance->i_skeleton;
        instance->i_skeleton = nullptr;
      }
    });
  Release();
}

void CSkeletonSprite::Release() {
  SkeletonData_Dispose(m_data);
  SkeletonJson_Dispose(m_reader);
  Atlas_Dispose(m_atlas);
  m_data = nullptr;
  m_reader = nullptr;
  m_atlas = nullptr;
}

const char* CSkeletonSprite::Error() const { return m_reader != nullptr ? m_reader->error.c_str() : ""; }

void CSkeletonSprite::LoadFromData(const uint8_t* skeletonText, uint32_t skeletonLength, uint32_t atlasLength,
                                   uint32_t imageLength, int32_t pageWidth, int32_t pageHeight) {
  Release();
  const uint8_t* atlasText = skeletonText + skeletonLength;
  g_PageImage = {atlasText + atlasLength, imageLength};
  g_SkeletonPageImage = &g_PageImage;
  g_SkeletonPageSize[0] = pageWidth;
  g_SkeletonPageSize[1] = pageHeight;
  std::string skeleton = Unscrambled(skeletonText, skeletonLength);
  std::string atlas = Unscrambled(atlasText, atlasLength);
  std::string error;
  m_atlas = Atlas_CreateFromText(atlas.data(), atlas.size(), "", &error);
  if (m_atlas == nullptr) {
    g_Console->Output("Error: %s\n", error.c_str());
    return;
  }
  m_reader = SkeletonJson_Create(m_atlas);
  m_data = SkeletonJson_ReadSkeletonData(m_reader, skeleton.data(), skeleton.size());
  if (m_data == nullptr) g_Console->Output("Error: %s\n", m_reader->error.c_str());
}

void CSkeletonSprite::LoadFromFile(const char* path) {
  Release();
  std::string whole = path != nullptr ? path : "";
  size_t dot = whole.find_last_of('.');
  size_t slash = whole.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = whole.size();
  // A name without a folder is looked for where the game's files are.
  std::string folder = slash != std::string::npos ? whole.substr(0, slash + 1) : std::string();
  size_t start = slash != std::string::npos ? slash + 1 : 0;
  std::string name = whole.substr(start, dot - start);
  g_SkeletonPageImage = nullptr;
  LoadFiles(name.c_str(), folder.c_str());
}

bool CSkeletonSprite::LoadFiles(const char* name, const char* folder) {
  std::string base = std::string(folder) + name;
  std::string error;
  m_atlas = Atlas_CreateFromFile((base + ".atlas").c_str(), &error);
  if (m_atlas == nullptr) {
    g_Console->Output("Error: %s\n", error.c_str());
    return false;
  }
  if (!m_atlas->regions.empty()) {
    const AtlasRegion* first = m_atlas->regions[0].get();
    g_Console->Output("First region name: %s, x: %d, y: %d\n", first->name.c_str(), first->x, first->y);
  }
  if (!m_atlas->pages.empty()) {
    const AtlasPage* first = m_atlas->pages[0].get();
    g_Console->Output("First page name: %s, size: %d, %d\n", first->name.c_str(), first->width, first->height);
  }
  m_reader = SkeletonJson_Create(m_atlas);
  m_data = SkeletonJson_ReadSkeletonDataFile(m_reader, (base + ".json").c_str());
  if (m_data == nullptr) {
    g_Console->Output("Error: %s\n", m_reader->error.c_str());
    return false;
  }
  if (m_data->defaultSkin != nullptr) g_Console->Output("Default skin name: %s\n", m_data->defaultSkin->name.c_str());
  return true;
}

void CSkeletonSprite::ListAnimations(int32_t list) const {
  if (m_data == nullptr) return;
  for (const auto& animation : m_data->animations) AppendText(list, animation->name);
}

void CSkeletonSprite::ListSkins(int32_t list) const {
  if (m_data == nullptr) return;
  for (const auto& skin : m_data->skins) AppendText(list, skin->name);
}

void CSkeletonSprite::GetSlotData(int32_t list) const {
  CDS_List* target = DsList_Get(list);
  if (target == nullptr || m_data == nullptr) return;
  for (const auto& slot : m_data->slots) {
    auto* map = new CDS_Map();
    SkeletonMap_AddText(map, "name", slot->name.c_str());
    SkeletonMap_AddText(map, "bone", slot->bone->name.c_str());
    SkeletonMap_AddText(map, "attachment", slot->hasAttachment ? slot->attachmentName.c_str() : "(none)");
    ScriptValue id;
    const int32_t mapId = DsMap_NewSlot();
    Ds_Store(kDsMap, mapId, map);
    ScriptValue_InitReal(&id, mapId);
    target->Add(&id);
  }
}
