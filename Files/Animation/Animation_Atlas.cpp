// The atlas reader (the text's dialect is in Animation_Atlas.h), the pages' textures through the host's
// hooks, and region lookup.
#include "Files/Animation/Animation_Atlas.h"

#include <cstdlib>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// One line of the text without its line break; blank() when it holds only spaces.
struct Line {
  // The range points into the text being read and copies nothing, so a Line lasts as long as that
  // text; end is one past the last character.
  const char* begin;
  const char* end;
  // A carriage return counts as blank, so the empty lines of a text with Windows line breaks still
  // end its pages.
  bool Blank() const {
    for (const char* p = begin; p < end; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r') return false;
    return true;
  }
  bool Indented() const { return begin < end && (*begin == ' ' || *begin == '\t'); }
};

// The result is a copy and outlives the text. A range of blanks alone gives an empty string.
std::string Trim(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  return std::string(begin, end);
}

// Up to two comma-separated whole numbers of a setting; false when a number is missing or not whole.
bool ReadInts(const std::string& value, int32_t* a, int32_t* b) {
  const char* p = value.c_str();
  char* end = nullptr;
  // Numbers are held within a million either way, so a sum such as x + across in
  // AtlasRegion_ComputeUVs stays at 2000000 or less and fits 32 bits.
  long first = std::strtol(p, &end, 10);
  // strtol leaves end at p when it finds no digits, which tells a missing number from a 0.
  if (end == p) return false;
  *a = static_cast<int32_t>(first < -1000000 ? -1000000 : first > 1000000 ? 1000000 : first);
  // One number is wanted, so the value must end right after it: "3" passes, "3, 4" and "3.5" fail.
  if (b == nullptr) return *end == '\0';
  while (*end == ' ') ++end;
  if (*end != ',') return false;
  p = end + 1;
  long second = std::strtol(p, &end, 10);
  if (end == p) return false;
  while (*end == ' ') ++end;
  *b = static_cast<int32_t>(second < -1000000 ? -1000000 : second > 1000000 ? 1000000 : second);
  return *end == '\0';
}

// A page name that is a path of its own (from the root) or climbs out of the atlas's folder is not read.
bool NameStaysInFolder(const std::string& name) {
  // Refuses an empty name, a leading slash of either kind and a drive letter such as "C:".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
  size_t start = 0;
  while (start <= name.size()) {
    // Each part between slashes is compared whole: "a/../b.png" fails at its second part, while
    // "a..b.png" is a single part and passes.
    size_t stop = name.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = name.size();
    if (name.compare(start, stop - start, "..") == 0 && stop - start == 2) return false;
    // After the last part stop is the name's size, so start passes it and the loop ends.
    start = stop + 1;
  }
  return true;
}

// The atlas is freed here, with every page and region in it, so a caller must return at once and
// touch none of them.
bool Fail(std::string* error, const std::string& why, Atlas* atlas) {
  if (error != nullptr) *error = why;
  Atlas_Dispose(atlas);
  return false;
}

// Reads the settings of the page or region that follows the current line into either.
bool ReadSetting(const std::string& key, const std::string& value, AtlasPage* page, AtlasRegion* region) {
  // Until the first region is named, settings belong to the page.
  if (region == nullptr) {
    if (key == "size") return ReadInts(value, &page->width, &page->height);
    return true;  // format, filter, repeat and anything newer
  }
  if (key == "rotate") {
    // Any value other than exactly "true" leaves the region unturned, and none is an error.
    region->rotate = value == "true";
    return true;
  }
  if (key == "xy") return ReadInts(value, &region->x, &region->y);
  if (key == "size") return ReadInts(value, &region->width, &region->height);
  if (key == "orig") return ReadInts(value, &region->originalWidth, &region->originalHeight);
  if (key == "offset") return ReadInts(value, &region->offsetX, &region->offsetY);
  if (key == "index") return ReadInts(value, &region->index, nullptr);
  // Unknown keys are accepted, so a text with further settings still loads.
  return true;
}

}  // namespace

// With a 128 by 64 page, xy 2, 2 and size 30, 40, a plain region gets u2 = 32/128 = 0.25 and v2 =
// 42/64 = 0.65625. A turned one covers 40 across and 30 down, so u2 = 42/128 and v2 = 32/64.
void AtlasRegion_ComputeUVs(AtlasRegion* region) {
  const AtlasPage* page = region->page;
  // A page without a positive size counts as 1 by 1, which avoids a division by zero and leaves
  // the coordinates in pixels.
  float w = page != nullptr && page->width > 0 ? static_cast<float>(page->width) : 1.0f;
  float h = page != nullptr && page->height > 0 ? static_cast<float>(page->height) : 1.0f;
  // A turned region lies on the page with its sides swapped.
  int32_t across = region->rotate ? region->height : region->width;
  int32_t down = region->rotate ? region->width : region->height;
  region->u = static_cast<float>(region->x) / w;
  region->v = static_cast<float>(region->y) / h;
  region->u2 = static_cast<float>(region->x + across) / w;
  region->v2 = static_cast<float>(region->y + down) / h;
}

Atlas* Atlas_CreateFromText(const char* text, size_t length, const char* folder, std::string* error) {
  auto* atlas = new Atlas();
  std::string prefix = folder != nullptr ? folder : "";
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  bool pendingUVs = false;
  // A page's texture is asked for once its settings are read (its own size then gives way to the image's).
  bool pendingTexture = false;
  // The flag makes this ask once per page, however many regions follow. A page whose name is
  // refused stays in the atlas without a texture.
  auto finishPage = [&] {
    if (page == nullptr || !pendingTexture) return;
    pendingTexture = false;
    if (NameStaysInFolder(page->name)) Skeleton_CreatePageTexture(page, (prefix + page->name).c_str());
  };
  const char* at = text;
  const char* stop = text + length;
  int32_t number = 0;
  // Runs when the next region, a blank line or the end of the text shows that the region has no
  // more settings. The size stands in for a missing "orig" because the two may come in either
  // order.
  auto finishRegion = [&] {
    if (region == nullptr || !pendingUVs) return;
    if (region->originalWidth == 0 && region->originalHeight == 0) {
      region->originalWidth = region->width;
      region->originalHeight = region->height;
    }
    AtlasRegion_ComputeUVs(region);
    pendingUVs = false;
  };
  while (at < stop) {
    // The text needs no closing zero: each search is bounded by stop, and a last line without a
    // line break ends there.
    const char* end = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(stop - at)));
    if (end == nullptr) end = stop;
    Line line{at, end};
    at = end < stop ? end + 1 : stop;
    ++number;
    if (line.Blank()) {
      // The region is finished while its page is still known; clearing both pointers makes the
      // next line that is not blank name a new page.
      finishRegion();
      finishPage();
      page = nullptr;
      region = nullptr;
      continue;
    }
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', static_cast<size_t>(end - line.begin)));
    if (page == nullptr) {
      // A page's first line is the name of its image.
      std::string name = Trim(line.begin, line.end);
      page = Atlas_AddPage(atlas, name.c_str());
      pendingTexture = true;
      continue;
    }
    // A line without a colon names a region, indented or not; one with a colon is read as a
    // setting.
    if (colon == nullptr) {
      finishRegion();
      // The texture is asked for before the page's first region is finished, so coordinates are
      // worked out from the size the hook may have set.
      finishPage();
      std::string name = Trim(line.begin, line.end);
      region = Atlas_AddRegion(atlas, name.c_str());
      region->page = page;
      pendingUVs = true;
      continue;
    }
    if (region == nullptr && line.Indented()) {
      Fail(error, "atlas line " + std::to_string(number) + ": a setting of no region", atlas);
      return nullptr;
    }
    std::string key = Trim(line.begin, colon), value = Trim(colon + 1, line.end);
    if (!ReadSetting(key, value, page, region)) {
      Fail(error, "atlas line " + std::to_string(number) + ": bad value for " + key, atlas);
      return nullptr;
    }
  }
  // A text may end without a blank line, so the last region and page are closed here.
  finishRegion();
  finishPage();
  // ReadInts lets negative numbers through, as index and offset may need them, so sizes are
  // checked once everything is read.
  for (const auto& r : atlas->regions)
    if (r->width < 0 || r->height < 0 || r->originalWidth < 0 || r->originalHeight < 0) {
      Fail(error, "atlas region " + r->name + " has a negative size", atlas);
      return nullptr;
    }
  return atlas;
}

// The caller owns the result and gives it back with Atlas_Dispose.
Atlas* Atlas_CreateFromFile(const char* path, std::string* error) {
  int32_t length = 0;
  uint8_t* bytes = Skeleton_ReadFile(path, &length);
  if (bytes == nullptr) {
    if (error != nullptr) *error = std::string("cannot read atlas ") + path;
    return nullptr;
  }
  std::string folder = path;
  // The slash stays on the folder because page names are joined straight to it: "a/b.atlas" gives
  // "a/", and a bare file name gives an empty folder.
  size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  Atlas* atlas =
      Atlas_CreateFromText(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length), folder.c_str(), error);
  // Names were copied into strings, so the atlas holds nothing of this block.
  MemoryManager_Free(bytes);
  return atlas;
}

void Atlas_Dispose(Atlas* atlas) {
  if (atlas == nullptr) return;
  // The hook needs live pages, so textures go back before the delete.
  for (const auto& page : atlas->pages) Skeleton_DisposePageTexture(page.get());
  delete atlas;
}

AtlasPage* Atlas_AddPage(Atlas* atlas, const char* name) {
  // Pages are held by pointer, so region->page stays valid while the list grows; the same goes for
  // the regions attachments point at.
  atlas->pages.push_back(std::make_unique<AtlasPage>());
  atlas->pages.back()->name = name != nullptr ? name : "";
  return atlas->pages.back().get();
}

AtlasRegion* Atlas_AddRegion(Atlas* atlas, const char* name) {
  atlas->regions.push_back(std::make_unique<AtlasRegion>());
  atlas->regions.back()->name = name != nullptr ? name : "";
  return atlas->regions.back().get();
}

AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name) {
  if (atlas == nullptr || name == nullptr) return nullptr;
  for (const auto& region : atlas->regions)
    if (region->name == name) return region.get();
  return nullptr;
}
