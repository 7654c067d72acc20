// The sprite table: the SPRT chunk walk, lookups by index and by name, sprites added, replaced, copied and
// deleted at run time, and freeing.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/Base_Resources.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Graphics/Graphics_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/IO/LoadSave_HttpImage.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

// Holds the sprites of the running game in two parallel arrays, one of sprites and one of names,
// sharing a single count; the index is the handle the game uses. Sprite_Load fills the table from
// the game file, later additions go on the end, and a deleted sprite leaves a null slot so that
// other indices stay valid. Loading or copying into a sprite can wipe its index and name, so those
// paths finish with KeepPlace. Local files load at once, while a URL leaves the sprite as it is
// until LoadDownload receives the bytes.
int32_t g_SpriteCount = 0;
CSprite** g_Sprites = nullptr;   // tracked block; a slot may be null
// The name field of a sprite points at the text held here, so the table alone frees it.
char** g_SpriteNames = nullptr;  // tracked block of tracked texts

// A new empty sprite in a new slot at the end, named "__newsprite" + its index.
int32_t AddSlot() {
  int32_t index = g_SpriteCount;
  // Both arrays hold pointers, so one size serves both: with 8-byte pointers, index 3 needs 4 * 8
  // + 1 = 33 bytes.
  auto bytes = static_cast<uint32_t>(index + 1) * static_cast<uint32_t>(sizeof(void*)) + 1;
  // The block may move, so no pointer into the arrays may be kept across this call. The sprites
  // themselves do not move.
  g_Sprites = static_cast<CSprite**>(MEM_REALLOC(g_Sprites, bytes));
  g_SpriteNames = static_cast<char**>(MEM_REALLOC(g_SpriteNames, bytes));
  char name[32];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  g_SpriteNames[index] = StringDuplicate(name);
  g_Sprites[index] = new CSprite();
  g_SpriteCount = index + 1;
  return index;
}

// A failed addition gives its slot back: the next addition takes the same index.
void DropLastSlot() {
  // Fits only the slot AddSlot has just made, with nothing added since. The arrays keep their
  // size; the next AddSlot sets it again.
  int32_t index = --g_SpriteCount;
  delete g_Sprites[index];
  MemoryManager_Free(g_SpriteNames[index]);
  g_Sprites[index] = nullptr;
  g_SpriteNames[index] = nullptr;
}

// Loading clears the sprite; its place in the table is given back afterwards.
void KeepPlace(int32_t index) {
  // The slot must hold a sprite, as it is used without a test. The name may be null, since
  // deleting frees it and refilling the slot makes no new one.
  CSprite* sprite = g_Sprites[index];
  sprite->index = index;
  sprite->name = g_SpriteNames[index];
}

// Refills a slot left null by a deletion or an empty file entry. The index is not checked here;
// callers do that first.
CSprite* SlotSprite(int32_t index) {
  if (g_Sprites[index] == nullptr) g_Sprites[index] = new CSprite();
  return g_Sprites[index];
}

bool IsVectorFile(const std::string& path) {
  char* extension = FileM_GetExtension(path.c_str());
  bool vector = strcasecmp(extension, ".kks") == 0;
  MemoryManager_Free(extension);
  return vector;
}

// A damaged vector file is named with its damage on the runner's console.
bool LoadVectorFile(CSprite* sprite, const std::string& path, int32_t xOrigin, int32_t yOrigin) {
  std::string damage;
  if (sprite->LoadVectorFile(path.c_str(), xOrigin, yOrigin, &damage)) return true;
  g_Console->Output("sprite_add: the vector file %s is not loaded: %s\n", path.c_str(), damage.c_str());
  return false;
}

// Instances already showing the sprite took their boxes from it while it was empty.
bool LoadDownload(const ImageDownload& d, const uint8_t* bytes, int32_t length) {
  bool loaded = Sprite_LoadDownloaded(d.index, bytes, static_cast<uint32_t>(length), d.frames, d.precise,
                                      d.transparent, d.smooth, d.xOrigin, d.yOrigin);
  // Done after a failed load as well, because the sprite may already be cleared by then: 8 frames
  // from a strip 4 pixels wide give frames 0 wide, which is refused only after Clear.
  Room_MarkSpriteBoxes(d.index);
  return loaded;
}

// Static storage keeps this address valid after StartDownload returns, while the answer is still
// pending.
const ImageDownloadTarget kSpriteDownloads = {Sprite_Exists, LoadDownload, kSpriteDownloadFailure};

// The sprite stays empty until the answer arrives; the image-loaded event tells the game when it has.
void StartDownload(int32_t index, const char* url, int32_t frames, bool precise, bool transparent, bool smooth,
                   bool preload, int32_t xOrigin, int32_t yOrigin) {
  // The values go in by position, with the origins ahead of the flags, unlike the parameter list.
  // Swapped flags would still compile.
  ImageDownload download{index, frames, xOrigin, yOrigin, precise, transparent, smooth, preload};
  LoadSave_HttpGetImage(url, download, &kSpriteDownloads);
}

// The name of an existing sprite; null for none.
const char* NameOf(int32_t index) { return Sprite_Exists(index) ? g_SpriteNames[index] : nullptr; }

}  // namespace

void Sprite_Clear() {
  // Unhooked first, so that no name lookup reaches the table while it is being freed.
  g_CodeLookups.assetFind[kAssetSprite] = nullptr;
  for (int32_t i = 0; i < g_SpriteCount; ++i) {
    MemoryManager_Free(g_SpriteNames[i]);
    delete g_Sprites[i];
  }
  MemoryManager_Free(g_SpriteNames);
  MemoryManager_Free(g_Sprites);
  g_SpriteNames = nullptr;
  g_Sprites = nullptr;
  g_SpriteCount = 0;
}

void Sprite_Free() {
  for (int32_t i = 0; i < g_SpriteCount; ++i) {
    MemoryManager_Free(g_SpriteNames[i]);
    // Sprite_Clear walks the same array afterwards; without the null it would free the text twice.
    g_SpriteNames[i] = nullptr;
  }
  for (int32_t i = 0; i < g_SpriteCount; ++i)
    if (g_Sprites[i] != nullptr) g_Sprites[i]->FreeTextures();
  Sprite_Clear();
}

void Sprite_InitTextures() {
  for (int32_t i = 0; i < g_SpriteCount; ++i)
    if (CSprite* sprite = g_Sprites[i]) {
      // Textures come first because the local page entries copy their ids. Sprites on the file's
      // shared pages get neither.
      sprite->InitTextures();
      sprite->InitLocalPageEntries();
    }
}

bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  Sprite_Clear();
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(chunk - file.image());
  uint32_t count = 0;
  // The count is checked against the chunk before it sizes the arrays and drives the loop.
  if (!file.Table(at, at + length, &count)) {
    Runner_BadFile("the sprite table does not fit its chunk of %u bytes", length);
    return false;
  }
  // The blocks must come zeroed: skipped entries are never written and have to read as null. The
  // extra byte keeps the size above zero for an empty table.
  g_Sprites = static_cast<CSprite**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(CSprite*)) + 1, true));
  g_SpriteNames = static_cast<char**>(MEM_ALLOC(count * static_cast<uint32_t>(sizeof(char*)) + 1, true));
  // Set before the loop, so that after a failure part way Sprite_Clear still frees what was
  // loaded.
  g_SpriteCount = static_cast<int32_t>(count);
  g_CodeLookups.assetFind[kAssetSprite] = Sprite_Find;  // sprite names in code given as source text
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 4-byte file offsets after the 4-byte count, so sprite 2 is read at chunk + 12.
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    // An empty entry keeps its null slot, so later sprites keep their indices.
    if (entry == 0) continue;
    const char* name = file.Has(entry, 4) ? file.StringOrEmpty(GameFile_Get32(image + entry)) : nullptr;
    if (name == nullptr) {
      Runner_BadFile("sprite %u: its entry or its name lies outside the file", i);
      return false;
    }
    auto* sprite = new CSprite();
    // Stored before loading, so the table already owns the sprite if the load fails.
    g_Sprites[i] = sprite;
    if (!sprite->LoadFromChunk(image + entry, image, chunk + length)) return false;
    g_SpriteNames[i] = StringDuplicate(name);
    sprite->index = static_cast<int32_t>(i);
    sprite->name = g_SpriteNames[i];
  }
  return true;
}

bool Sprite_CheckPageEntries() {
  for (int32_t i = 0; i < g_SpriteCount; ++i) {
    const CSprite* sprite = g_Sprites[i];
    // Entries a sprite made for itself are skipped; only those pointing into the file are checked.
    // A null entry passes.
    if (sprite == nullptr || sprite->pageEntries == nullptr || sprite->ownsPageEntries != 0) continue;
    for (int32_t f = 0; f < sprite->frameCount; ++f)
      if (sprite->pageEntries[f] != nullptr && GR_TPE_GetHandle(sprite->pageEntries[f]) < 0) {
        Runner_BadFile("sprite %d: frame %d's page entry is not one of the texture page items", i, f);
        return false;
      }
  }
  return true;
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

// Null means either an index out of range or an empty slot, and Sprite_Exists rests on this
// answer.
CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || index >= g_SpriteCount) return nullptr;
  return g_Sprites[index];
}

const char* Sprite_GetName(int32_t index) { return Resource_NameOr(NameOf(index)); }

int32_t Sprite_Find(const char* name) { return Resource_FindByName(name, g_SpriteCount, NameOf); }

int32_t Sprite_AddEmpty() {
  int32_t index = AddSlot();
  KeepPlace(index);
  return index;
}

int32_t Sprite_AddFile(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                       int32_t xOrigin, int32_t yOrigin) {
  if (name == nullptr) return -1;
  int32_t index = AddSlot();
  if (LoadSave_IsHttpUrl(name)) {
    KeepPlace(index);
    StartDownload(index, name, frames, precise, transparent, smooth, preload, xOrigin, yOrigin);
    // The index is valid at once, though the sprite has no frames yet and draws nothing.
    return index;
  }
  std::string path = LoadSave_ReadPath(name);
  bool loaded = false;
  if (!path.empty()) {
    CSprite* sprite = g_Sprites[index];
    // A vector file takes only the origin from the arguments. For images, keepAlpha is the
    // opposite of transparent.
    loaded = IsVectorFile(path) ? LoadVectorFile(sprite, path, xOrigin, yOrigin)
                                : sprite->LoadFromFile(path.c_str(), frames, precise, transparent, smooth, preload,
                                                       xOrigin, yOrigin, !transparent);
  }
  if (!loaded) {
    DropLastSlot();
    return -1;
  }
  KeepPlace(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
  if (index < 0 || index >= g_SpriteCount || name == nullptr) return false;
  // A download replaces the frames only when it completes: the answer now is false.
  if (LoadSave_IsHttpUrl(name)) {
    // Must come before KeepPlace, which needs a sprite in the slot. Frames already there stay
    // until the download is loaded.
    SlotSprite(index);
    KeepPlace(index);
    StartDownload(index, name, frames, precise, transparent, smooth, preload, xOrigin, yOrigin);
    return false;
  }
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  bool loaded = SlotSprite(index)->LoadFromFile(path.c_str(), frames, precise, transparent, smooth, preload, xOrigin,
                                                yOrigin, !transparent);
  KeepPlace(index);
  return loaded;
}

int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                        int32_t yOrigin) {
  if (name == nullptr) return -1;
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return -1;
  int32_t index = AddSlot();
  // With keepAlpha set, the image is built without the transparent and smooth treatment; those two
  // flags only end up in the sprite's fields.
  if (!g_Sprites[index]->LoadFromFile(path.c_str(), frames, precise, true, false, preload, xOrigin, yOrigin, true)) {
    DropLastSlot();
    return -1;
  }
  KeepPlace(index);
  return index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin) {
  if (index < 0 || index >= g_SpriteCount || name == nullptr) return false;
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  bool loaded =
      SlotSprite(index)->LoadFromFile(path.c_str(), frames, precise, true, false, preload, xOrigin, yOrigin, true);
  KeepPlace(index);
  return loaded;
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  g_Sprites[index]->Clear();
  delete g_Sprites[index];
  // The count stays as it is: after deleting sprite 2 of 5, the next addition gets index 5, not 2.
  g_Sprites[index] = nullptr;
  MemoryManager_Free(g_SpriteNames[index]);
  g_SpriteNames[index] = nullptr;
  return true;
}

int32_t Sprite_Duplicate(int32_t index) {
  if (!Sprite_Exists(index)) return -1;
  const CSprite* source = g_Sprites[index];
  int32_t copyIndex = AddSlot();
  CSprite* copy = g_Sprites[copyIndex];
  // Copies bitmap sprites only. For other kinds the new sprite stays empty, yet its index is
  // returned.
  copy->CopyFrom(source);
  // Frames on the file's pages are read back, so that the copy owns images it can change.
  if (copy->kind == kSpriteBitmap && copy->bitmapCount == 0 && copy->ReadFrameBitmapsFromTextures()) {
    // The shared entries must go first, since InitTextures and InitLocalPageEntries both stop
    // early while the sprite has them. Only the copy's array is freed, not the entries it points
    // to.
    copy->FreePageEntries();
    copy->InitTextures();
    copy->InitLocalPageEntries();
    // Masks copied from the source are kept; otherwise they can be built now that the copy has
    // images.
    if (copy->hasMasks == 0) copy->CreateMasks();
  }
  KeepPlace(copyIndex);
  return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (!Sprite_Exists(source) || destination < 0 || destination >= g_SpriteCount) return false;
  // Assigning a sprite to itself changes nothing, as CopyFrom returns at once.
  SlotSprite(destination)->CopyFrom(g_Sprites[source]);
  KeepPlace(destination);
  return true;
}

bool Sprite_LoadDownloaded(int32_t index, const uint8_t* data, uint32_t length, int32_t frames, bool precise,
                           bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin) {
  // The sprite may have been deleted while the download was under way.
  if (!Sprite_Exists(index) || data == nullptr) return false;
  CSprite* sprite = g_Sprites[index];
  bool loaded = false;
  // Stricter than LoadFromFile: unrecognised bytes are refused, and a JPEG or GIF that fails to
  // decode is not tried as PNG.
  switch (Image_Sniff(data, length)) {
    case ImageKind::Jpeg:
      loaded = sprite->LoadJPEG(data, length, frames, precise, transparent, smooth, xOrigin, yOrigin, !transparent);
      break;
    case ImageKind::Gif:
      loaded = sprite->LoadGIF(data, length, frames, precise, transparent, smooth, xOrigin, yOrigin, !transparent);
      break;
    case ImageKind::Png:
      loaded = sprite->LoadPNG(data, length, frames, precise, transparent, smooth, xOrigin, yOrigin, !transparent);
      break;
    default:
      break;
  }
  KeepPlace(index);
  return loaded;
}
