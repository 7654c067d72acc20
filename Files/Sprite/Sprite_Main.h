// Sprites as collisions see them: the sprite record with its frame size, origin, bounding box and its
// modes, bounding radius and collision masks, filled from the SPRT chunk; the masks built from frame
// pixels, from shapes and from run-length data; the five precise (pixel) collision tests; and the sprite
// table with its names.
//
// The frames' textures and page-entry drawing come with the graphics of sprites; until then a sprite
// keeps the page entries of its frames as pointers into the file image and, for frames made at run time,
// their 32-bit pixels.
#pragma once

#include <cstdint>

struct TexturePageEntry;  // a TPAG item of the file image, read by the graphics module

constexpr int32_t kSpriteBitmap = 0;
constexpr int32_t kSpriteVector = 1;
constexpr int32_t kSpriteSkeletal = 2;
constexpr int32_t kSpriteSkeletalFrames = 2147483647;

// Bounding box modes.
constexpr int32_t kBBoxAutomatic = 0;
constexpr int32_t kBBoxFullImage = 1;
constexpr int32_t kBBoxManual = 2;

// Mask kinds of SetCollisionMask.
constexpr int32_t kMaskPrecise = 0;
constexpr int32_t kMaskRectangle = 1;
constexpr int32_t kMaskEllipse = 2;
constexpr int32_t kMaskDiamond = 3;

// One collision mask: width x height bytes, row-major, 1 for a solid pixel.
struct SpriteMask {
  int32_t size;     // bytes
  uint8_t* pixels;  // tracked block
};

// A rectangle in room pixels, inclusive on all four sides.
struct SpriteRect {
  int32_t left, top, right, bottom;
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Fills the sprite from one SPRT entry of the file image. False, after reporting the damage with
  // Runner_BadFile, when the entry reaches outside the image.
  bool LoadFromChunk(const uint8_t* entry, const uint8_t* image);
  // The bounding radius and, unless the mode is manual, the bounding box from the mode and the frames.
  void ComputeBoundingBox();
  // Stores the box only in the manual mode.
  void SetBoundingBox(const SpriteRect& box);
  // Modes 0..2 that differ from the current one are stored and the box recomputed; others change nothing.
  void SetBoundingBoxMode(int32_t mode);
  void SetPrecise(bool precise);
  // Frees everything and resets to the empty sprite.
  void Clear();
  void FreeMasks();
  void FreeBitmaps();

  // Masks: from the frames' alpha (precise and transparent bitmap sprites with frame pixels only), from
  // shapes or alpha (sprite_collision_mask), from run-length data (vector sprites).
  void CreateMasks();
  void SetCollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rectangle, int32_t kind,
                        uint32_t tolerance);
  void BuildMask(const uint8_t* previous, uint8_t* out, const uint32_t* pixels, int32_t kind,
                 uint32_t tolerance) const;
  void MasksFromRuns(const uint8_t* const* runs, const int32_t* lengths, int32_t count);

  // Precise tests. x and y are the instance's position rounded to integers; box is its bounding box;
  // the shapes are in whole room pixels.
  bool PreciseCollideSprite(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                            int32_t otherX, int32_t otherY, float otherXScale, float otherYScale,
                            float otherAngle) const;
  bool PreciseCollidePoint(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, int32_t px, int32_t py) const;
  bool PreciseCollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, const SpriteRect& rectangle) const;
  bool PreciseCollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, const SpriteRect& rectangle) const;
  bool PreciseCollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  // The mask of a frame (wrapped by the mask count), or null without masks.
  const uint8_t* MaskOf(int32_t frame) const;
  // The texture handle of a frame (wrapped by the frame count, a negative remainder counting from the end):
  // its page entry's handle, or -1 when it has none.
  int32_t GetTexture(int32_t frame) const;

  int32_t bboxMode = kBBoxAutomatic;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t boundingRadius = 0;
  uint8_t precise = 1;
  uint8_t hasMasks = 0;
  uint8_t transparent = 1;
  uint8_t smooth = 0;
  uint8_t preload = 1;
  uint8_t separateMasks = 1;
  int32_t maskCount = 0;
  SpriteMask* masks = nullptr;  // tracked block of maskCount entries
  // The frames' 32-bit pixels (0xAARRGGBB, rows top to bottom, width x height each) for frames made at
  // run time; none for sprites read from the file, whose frames live on texture pages.
  int32_t bitmapCount = 0;
  uint32_t** bitmaps = nullptr;  // tracked blocks
  // One page entry per frame, pointing into the file image (null for an offset of 0).
  TexturePageEntry** pageEntries = nullptr;  // tracked block of frameCount pointers
  const char* name = nullptr;                // owned by the sprite table
  int32_t index = 0;
  int32_t kind = kSpriteBitmap;
  uint8_t vectorFromDataFile = 0;
};

// The sprite table: count, sprites (a slot may be empty) and their names, owned by the table.
// The SPRT chunk walk; false (after Runner_BadFile) for a damaged chunk.
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
// Deletes every sprite and name (before a file is walked).
void Sprite_Clear();
// Shut-down: the same.
void Sprite_Free();
bool Sprite_Exists(int32_t index);
// The sprite, or null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
int32_t Sprite_GetCount();
// "<undefined>" when the sprite does not exist.
const char* Sprite_GetName(int32_t index);
// The first existing sprite with exactly that name, or -1.
int32_t Sprite_Find(const char* name);
