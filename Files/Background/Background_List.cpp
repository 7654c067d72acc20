// The background table: the BGND chunk walk, lookups by index and by name, backgrounds added, replaced,
// copied and deleted at run time, and freeing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Resources.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/IO/LoadSave_HttpImage.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

namespace {

// Five 32-bit words; the walk reads the last one, at offset 16, as the file offset of the page
// entry.
constexpr uint32_t kEntryBytes = 20;      // name, transparent, smooth, preload, page entry
constexpr uint32_t kPageEntryBytes = 22;  // eleven 16-bit words

// The two tables run in parallel: they grow and shrink together, and one index means the same
// background in both. Deleting leaves a null in place and erases nothing, so the indices of later
// backgrounds do not move.
std::vector<CBackground*> g_Backgrounds;  // a slot may be null
std::vector<char*> g_BackgroundNames;     // tracked texts, null for an empty slot

// The index is the table size before the push, so with three slots the new one is 3 and is named
// "__newbackground3". Empty slots in the middle are not reused.
int32_t AddSlot() {
  auto index = static_cast<int32_t>(g_Backgrounds.size());
  char name[40];
  std::snprintf(name, sizeof name, "__newbackground%d", index);
  g_Backgrounds.push_back(new CBackground());
  g_BackgroundNames.push_back(StringDuplicate(name));
  return index;
}

// Undoes AddSlot, so it is valid only while the slot just added is still the last one.
void DropLastSlot() {
  delete g_Backgrounds.back();
  MemoryManager_Free(g_BackgroundNames.back());
  g_Backgrounds.pop_back();
  g_BackgroundNames.pop_back();
}

bool InTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_Backgrounds.size(); }

// Gives an emptied slot a fresh background so that it can be loaded into. The caller must have
// checked InTable first; the name entry is left as it is.
CBackground* SlotBackground(int32_t index) {
  if (g_Backgrounds[static_cast<size_t>(index)] == nullptr)
    g_Backgrounds[static_cast<size_t>(index)] = new CBackground();
  return g_Backgrounds[static_cast<size_t>(index)];
}

// Uses the slot without a check, so the background must still exist when the bytes arrive. As for
// files, alpha is kept exactly when the background is not transparent.
bool LoadDownload(const ImageDownload& d, const uint8_t* bytes, int32_t length) {
  return g_Backgrounds[static_cast<size_t>(d.index)]->LoadFromImageData(
      nullptr, bytes, static_cast<uint32_t>(length), d.transparent, d.smooth, d.preload, !d.transparent);
}

const ImageDownloadTarget kBackgroundDownloads = {Background_Exists, LoadDownload, kBackgroundDownloadFailure};

// The background stays empty (or as it was) until the answer arrives with the image-loaded event.
void StartDownload(int32_t index, const char* url, bool transparent, bool smooth, bool preload) {
  ImageDownload download;
  download.index = index;
  download.transparent = transparent;
  download.smooth = smooth;
  download.preload = preload;
  // The target is a constant of static storage, so its address stays good after this call has
  // returned.
  LoadSave_HttpGetImage(url, download, &kBackgroundDownloads);
}

// The name of an existing background; null for none.
const char* NameOf(int32_t index) {
  return Background_Exists(index) ? g_BackgroundNames[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

void Background_Clear() {
  // The lookup goes before the table does; Background_Load sets it again once the new table has
  // its size.
  g_CodeLookups.assetFind[kAssetBackground] = nullptr;
  for (size_t i = 0; i < g_Backgrounds.size(); ++i) {
    MemoryManager_Free(g_BackgroundNames[i]);
    delete g_Backgrounds[i];
  }
  g_Backgrounds.clear();
  g_Backgrounds.shrink_to_fit();
  g_BackgroundNames.clear();
  g_BackgroundNames.shrink_to_fit();
}

bool Background_Load(uint8_t* chunk, uint32_t length, uint8_t* image) {
  Background_Clear();
  GameFileReader file;
  // Table and Has work in offsets from the start of the file image, so the chunk pointer is turned
  // into one; it must point into that image.
  uint64_t at = static_cast<uint64_t>(chunk - file.image());
  uint32_t count = 0;
  if (!file.Table(at, at + length, &count)) {
    Runner_BadFile("the background table does not fit its chunk of %u bytes", length);
    return false;
  }
  // All slots start as null, so an entry offset of 0 leaves its index empty and the later ones
  // keep their numbers.
  g_Backgrounds.assign(count, nullptr);
  g_BackgroundNames.assign(count, nullptr);
  g_CodeLookups.assetFind[kAssetBackground] = Background_Find;  // background names in code given as source text
  for (uint32_t i = 0; i < count; ++i) {
    // The offsets follow the 32-bit count: the one for background 2 is at chunk + 12.
    uint32_t entry = GameFile_Get32(chunk + 4 + 4ull * i);
    if (entry == 0) continue;
    // The entry's range is checked before its name offset is read, and a null name then stands for
    // either failure. The page offset is read only after that.
    const char* name = file.Has(entry, kEntryBytes) ? file.StringOrEmpty(GameFile_Get32(image + entry)) : nullptr;
    uint32_t page = name != nullptr ? GameFile_Get32(image + entry + 16) : 0;
    if (name == nullptr || (page != 0 && !file.Has(page, kPageEntryBytes))) {
      Runner_BadFile("background %u: its entry, its name or its page entry lies outside the file", i);
      // Backgrounds loaded before the damaged one stay in the table until the next
      // Background_Clear.
      return false;
    }
    auto* background = new CBackground();
    g_Backgrounds[i] = background;
    background->LoadFromChunk(image + entry, image);
    // The table frees its names through the memory manager, so it needs its own copy and not the
    // pointer into the file.
    g_BackgroundNames[i] = StringDuplicate(name);
  }
  return true;
}

bool Background_CheckPageEntries() {
  for (size_t i = 0; i < g_Backgrounds.size(); ++i) {
    const CBackground* background = g_Backgrounds[i];
    if (background != nullptr && background->GetPageEntry() != nullptr &&
        GR_TPE_GetHandle(background->GetPageEntry()) < 0) {
      Runner_BadFile("background %zu: its page entry is not one of the texture page items", i);
      return false;
    }
  }
  return true;
}

void Background_InitTextures() {
  for (CBackground* background : g_Backgrounds)
    if (background != nullptr) background->InitTexture();
}

void Background_Free() {
  for (char*& name : g_BackgroundNames) {
    MemoryManager_Free(name);
    // Background_Clear frees the same list again, so without the null each name would be freed
    // twice.
    name = nullptr;
  }
  for (CBackground* background : g_Backgrounds)
    if (background != nullptr) background->FreeTexture();
  Background_Clear();
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

CBackground* Background_Get(int32_t index) {
  return InTable(index) ? g_Backgrounds[static_cast<size_t>(index)] : nullptr;
}

const char* Background_GetName(int32_t index) { return Resource_NameOr(NameOf(index)); }

int32_t Background_Find(const char* name) {
  return Resource_FindByName(name, static_cast<int32_t>(g_Backgrounds.size()), NameOf);
}

int32_t Background_AddEmpty() { return AddSlot(); }

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
  if (name == nullptr) return -1;
  if (LoadSave_IsHttpUrl(name)) {
    // The slot comes before the request because the download carries its index.
    int32_t index = AddSlot();
    StartDownload(index, name, transparent, smooth, preload);
    return index;
  }
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return -1;
  int32_t index = AddSlot();
  // A file is loaded into a slot that already exists; on failure the slot is dropped, so the next
  // addition gets the same index and name.
  if (!g_Backgrounds.back()->LoadFromFile(path.c_str(), transparent, smooth, preload, !transparent)) {
    DropLastSlot();
    return -1;
  }
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
  if (!InTable(index) || name == nullptr) return false;
  if (LoadSave_IsHttpUrl(name)) {
    // Fills an empty slot now, so that LoadDownload has a background to load into later.
    SlotBackground(index);
    StartDownload(index, name, transparent, smooth, preload);
    return false;
  }
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  // Unlike in Background_Add, a failed load leaves the slot in place.
  return SlotBackground(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, !transparent);
}

int32_t Background_AddAlpha(const char* name, bool preload) {
  if (name == nullptr) return -1;
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return -1;
  int32_t index = AddSlot();
  // Transparent and keep-alpha are both set here, whereas Background_Add always passes them as
  // opposites.
  if (!g_Backgrounds.back()->LoadFromFile(path.c_str(), true, false, preload, true)) {
    DropLastSlot();
    return -1;
  }
  return index;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
  if (!InTable(index) || name == nullptr) return false;
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  return SlotBackground(index)->LoadFromFile(path.c_str(), true, false, preload, true);
}

// The slot stays in the table, so the index can still be the target of Background_Replace or
// Background_Assign.
bool Background_Delete(int32_t index) {
  if (!Background_Exists(index)) return false;
  auto i = static_cast<size_t>(index);
  delete g_Backgrounds[i];
  g_Backgrounds[i] = nullptr;
  MemoryManager_Free(g_BackgroundNames[i]);
  g_BackgroundNames[i] = nullptr;
  return true;
}

int32_t Background_Duplicate(int32_t index) {
  if (!Background_Exists(index)) return -1;
  int32_t copy = AddSlot();
  // The source is looked up by index after AddSlot, since the push may have moved the table's
  // storage.
  g_Backgrounds.back()->Assign(g_Backgrounds[static_cast<size_t>(index)]);
  g_Backgrounds.back()->MakeOwnBitmap();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  // The source must hold a background, but the destination only has to lie in the table: an empty
  // slot gets a new one.
  if (!Background_Exists(source) || !InTable(destination)) return false;
  SlotBackground(destination)->Assign(g_Backgrounds[static_cast<size_t>(source)]);
  return true;
}
