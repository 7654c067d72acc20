// Backgrounds: the image resources of room layers, tiles and the background drawing built-ins. A background
// from the file draws from its texture-page entry; one made at run time keeps its own 32-bit image and a
// texture slot made from it. The background table with its names, the BGND chunk, backgrounds from image
// files, colours and gradients, copies, and the drawing family.
#pragma once

#include <cstdint>

struct TexturePageEntry;
class CBitmap32;
class TBitmap;

class CBackground {
 public:
  CBackground() = default;
  ~CBackground();
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // From a BGND entry: the page entry (an offset of 0: none), the size from its untrimmed size, the flags.
  void LoadFromChunk(const uint8_t* entry, uint8_t* image);
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool GetTransparent() const { return m_transparent != 0; }
  bool GetSmooth() const { return m_smooth != 0; }
  bool GetPreload() const { return m_preload != 0; }
  // The script handle of its texture: the page entry's handle, else the texture slot id (-1 none).
  int32_t GetTexture() const;
  TexturePageEntry* GetPageEntry() const { return m_pageEntry; }
  const CBitmap32* GetImage() const { return m_image; }

  void FreeTexture();
  // A texture slot made anew from the own image (-1 without one), preloaded when asked.
  void InitTexture();

  // Rebuilt from a platform bitmap; a side above the texture limit gives an opaque blue image of the
  // limited size (and a console line).
  void CreateFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
  void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
  void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
  // Alpha at most the source image's brightness; both need own images (else a console line).
  void SetAlphaFromBackground(const CBackground* source);
  void Assign(const CBackground* source);
  // A background drawn from its page entry gets its own image: the untrimmed image read back.
  void MakeOwnBitmap();
  // Image files (save area, else bundle) and image bytes (JPEG, GIF, PNG by their first bytes); false,
  // after "Failed to decode background data in <name>", when nothing decodes (no line for a null name: the
  // caller reports it).
  bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
  bool LoadFromImageData(const char* name, const uint8_t* data, uint32_t length, bool transparent, bool smooth,
                         bool preload, bool keepAlpha);
  // The same from decoded pixels 0xAARRGGBB in a memory-manager block the background takes.
  void CreateFromPixels(uint32_t* pixels, int32_t width, int32_t height, bool transparent, bool smooth, bool preload,
                        bool keepAlpha);

  // Drawing: the image's top-left corner at (x, y); angles in degrees; script colours, alpha 0..1.
  void Draw(float x, float y);
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  void DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
  void DrawTiled(float x, float y, float xscale, float yscale, bool tileHorizontally, bool tileVertically,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

 private:
  void FreeImage();
  void SetImage(CBitmap32* image);
  // Before a new image: the old image and texture go, the settings are taken.
  void ResetImage(bool transparent, bool smooth, bool preload);
  // The new image's size; false, with an opaque blue image of the limited size and a console line, for a
  // side above the texture limit.
  bool TakeImageSize(int32_t width, int32_t height);

  int32_t m_width = 0;
  int32_t m_height = 0;
  uint8_t m_transparent = 0;
  uint8_t m_smooth = 0;
  uint8_t m_preload = 0;
  int32_t m_texture = -1;
  CBitmap32* m_image = nullptr;
  TexturePageEntry* m_pageEntry = nullptr;  // in the file image
};

// The background table. The BGND chunk walk; false (after Runner_BadFile) for a damaged chunk.
bool Background_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
// Before a file is walked: every background and name goes.
void Background_Clear();
// After the walk: every page entry a background reads must be one of the texture page items (drawing
// writes into them); false, after Runner_BadFile, when one is not.
bool Background_CheckPageEntries();
// Once the device exists: a texture for every background with its own image.
void Background_InitTextures();
// Shut-down: names, texture slots, backgrounds.
void Background_Free();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);     // null outside the table or for an empty slot
const char* Background_GetName(int32_t index);  // "<undefined>" when it does not exist
int32_t Background_Find(const char* name);      // the first with exactly that name, or -1

// Run-time backgrounds, always appended and named "__newbackground" + their index; a failed addition gives
// its slot back. File names are looked for in the save area, then in the game's bundle. An "http://" or
// "https://" name starts a download instead: Add returns the new, empty background at once and Replace
// returns false, and the image arrives with the image-loaded event.
int32_t Background_AddEmpty();
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Delete(int32_t index);
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t destination, int32_t source);
