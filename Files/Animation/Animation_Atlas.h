// The skeleton runtime's texture atlas: pages (one image each) and the named regions cut from them that
// attachments draw with. Read from the atlas text, whose dialect is:
//
//   hero.png                  a page: its image file, then its settings
//   size: 128, 64             the page's size in pixels (the texture hook may set it again)
//   format: RGBA8888          format, filter and repeat are read and ignored
//   filter: Linear, Linear
//   repeat: none
//   head                      a region: its name, then its settings, indented
//     rotate: false           true: stored on the page turned a quarter clockwise
//     xy: 2, 2                its top-left corner on the page
//     size: 30, 40            its stored size (before the quarter turn on the page)
//     orig: 32, 44            the image's size before transparent edges were cut (default: size)
//     offset: 1, 3            where the stored pixels sit in that image, from its top-left (default 0, 0)
//     index: -1               the frame number of a sequence, -1 for none
//
// A blank line ends a page; the next line names another one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AtlasPage {
  std::string name;
  int32_t textureId = -1;  // the texture slot the page draws from, -1 for none
  int32_t width = 0, height = 0;
};

struct AtlasRegion {
  std::string name;
  AtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Texture coordinates of the region's footprint on the page: left, top, right, bottom.
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t originalWidth = 0, originalHeight = 0;
  int32_t index = -1;
  bool rotate = false;
};

struct Atlas {
  std::vector<std::unique_ptr<AtlasPage>> pages;
  std::vector<std::unique_ptr<AtlasRegion>> regions;
};

// The atlas read from text of that length; pages are looked for in folder (may be empty). Null, with the
// reason in *error when given, for text that is not an atlas.
Atlas* Atlas_CreateFromText(const char* text, size_t length, const char* folder, std::string* error = nullptr);
// The atlas file read through the read-file hook; its pages are looked for in the file's folder.
Atlas* Atlas_CreateFromFile(const char* path, std::string* error = nullptr);
// Gives every page back through the page-dispose hook, then frees the atlas. Null is ignored.
void Atlas_Dispose(Atlas* atlas);
// An empty page or region added to the atlas, owned by it.
AtlasPage* Atlas_AddPage(Atlas* atlas, const char* name);
AtlasRegion* Atlas_AddRegion(Atlas* atlas, const char* name);
// The first region of that name, or null.
AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name);
// A region's texture coordinates from its place and the page's size.
void AtlasRegion_ComputeUVs(AtlasRegion* region);

// What the runtime asks of its host. The texture hook gives a page its texture (and may set its size)
// from the file at path; the dispose hook gives it back; the read-file hook answers a memory-manager block
// holding the whole file (length through *length), or null.
void Skeleton_CreatePageTexture(AtlasPage* page, const char* path);
void Skeleton_DisposePageTexture(AtlasPage* page);
uint8_t* Skeleton_ReadFile(const char* path, int32_t* length);
