// Sprites: the sprite record with its frame size, origin, bounding box and its modes, bounding radius and
// collision masks, filled from the SPRT chunk; the frames' own images, texture slots and page entries and
// the operations that rebuild them; the masks built from frame pixels, from shapes and from run-length
// data; the five precise (pixel) collision tests; drawing; vector sprites (Sprite_Vector.h); and the sprite
// table with its names, sprites from image and vector files and copies.
//
// Frame i of a bitmap sprite is drawn from pageEntries[i] when the sprite has page entries (pointers into
// the file image for sprites read from the file, entries of its own for sprites made at run time), else
// from its texture slot textureIds[i]. Sprites made or changed at run time keep every frame's 32-bit
// image (bitmaps), of the sprite's width x height; sprites read from the file have none.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

struct TexturePageEntry;  // a TPAG item of the file image, read by the graphics module
class CBitmap32;
class TBitmap;
struct CInstance;
struct Matrix;
struct VectorItem;
struct VectorFillStyle;
struct VectorFrameTable;
struct VectorPlacement;
struct VectorBitmapData;
struct VectorColour;
class CSkeletonSprite;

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

// An ellipse inscribed in a rectangle of whole room pixels, inclusive, whose edges may lie far past the 32-bit
// range (a query of "anywhere"): it keeps the centre and half sides of the whole rectangle, so that its shape
// holds where the instances lie, while the tests walk only the part of the rectangle that boxes can meet.
struct SpriteEllipse {
  SpriteEllipse(double left, double top, double right, double bottom)
      : walked{Cut(left), Cut(top), Cut(right), Cut(bottom)},
        centreX(Halved(left + right)),
        centreY(Halved(top + bottom)),
        halfWidth(Halved(right - left)),
        halfHeight(Halved(bottom - top)) {}

  SpriteRect walked;  // the rectangle cut to the 32-bit range, where every box lies
  // The edges' sums and differences halved, truncated toward zero, as integers would give them.
  double centreX, centreY, halfWidth, halfHeight;

 private:
  // A whole v halved toward zero: only below 2^53 can it leave a half, which the integer conversion drops.
  static double Halved(double v) {
    double half = v / 2;
    return std::fabs(half) < 0x1p52 ? static_cast<double>(static_cast<int64_t>(half)) : half;
  }
  static int32_t Cut(double v) {
    if (!(v > INT32_MIN)) return INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(v);
  }
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Fills the sprite from one SPRT entry of the file image. False, after reporting the damage with
  // Runner_BadFile, when the entry reaches outside the image (or its vector data past the chunk's end,
  // null for the image's end).
  bool LoadFromChunk(const uint8_t* entry, const uint8_t* image, const uint8_t* chunkEnd = nullptr);
  // The bounding radius and, unless the mode is manual, the bounding box from the mode and the frames.
  void ComputeBoundingBox();
  // Stores the box only in the manual mode.
  void SetBoundingBox(const SpriteRect& box);
  // Modes 0..2 that differ from the current one are stored and the box recomputed; others change nothing.
  void SetBoundingBoxMode(int32_t mode);
  void SetPrecise(bool precise);
  // Stores the origin and recomputes the bounding radius (drawing culls by it).
  void SetOrigin(int32_t x, int32_t y);
  // Frees everything and resets to the empty sprite.
  void Clear();
  void FreeMasks();
  void FreeBitmaps();
  // Frees the own texture slots (the ids become -1).
  void FreeTextures();
  // Frees the page-entry array, and the entries themselves when the sprite made them.
  void FreePageEntries();
  // The frame's 32-bit pixels (width x height), or null when it has no image of that size.
  const uint32_t* FramePixels(int32_t frame) const;

  // Own textures and page entries: one texture slot per frame image (nothing for frames on the file's
  // pages), then one page entry per image over its slot.
  void InitTextures();
  void InitLocalPageEntries();
  // After frames changed: textures, page entries, bounding box and masks, in this order; with log the
  // console gets a line before each step.
  void Rebuild(bool log);
  // The sprite becomes one frame made from the bitmap (the console gets a line before each step of the
  // rebuild).
  void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xOrigin,
                        int32_t yOrigin, bool keepAlpha);
  // Appends a frame made from the bitmap, resized to the sprite's size. A sprite whose frames live on the
  // file's pages first reads them back (false, nothing changed, when that fails).
  bool AddFrameFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool keepAlpha);
  // Appends copies of the source's frame images, resized to this sprite's size; both need their own
  // images (else a run-time error, nothing changed).
  void Merge(const CSprite* source);
  // Each frame's alpha becomes at most the brightness of the source's frame i mod its frame count.
  void SetAlphaFromSprite(const CSprite* source);
  // Becomes a copy of a bitmap sprite (vector and skeletal sources change nothing): frames shared with
  // the file's pages stay shared, own images are copied and get textures of their own.
  void CopyFrom(const CSprite* source);
  // The frames on the file's pages read back from their textures as own images of the sprite's size,
  // each trimmed rectangle at its place in the untrimmed frame. False when a frame cannot be read.
  bool ReadFrameBitmapsFromTextures();

  // Sprites from image data: a file (save area, else bundle), decoded pixels cut into a strip of frames,
  // or one of the three encodings. False when nothing loads (the sprite is then empty).
  bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                    int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  bool LoadPNG(const uint8_t* data, uint32_t length, int32_t frames, bool precise, bool transparent, bool smooth,
               int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  bool LoadJPEG(const uint8_t* data, uint32_t length, int32_t frames, bool precise, bool transparent, bool smooth,
                int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  bool LoadGIF(const uint8_t* data, uint32_t length, int32_t frames, bool precise, bool transparent, bool smooth,
               int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // Pixels 0xAARRGGBB, rows top to bottom, in a memory-manager block the sprite takes (its frames are cut
  // from it). False when the strip cannot be cut (more frames than columns).
  bool LoadFromImageData(uint32_t* pixels, int32_t imageWidth, int32_t imageHeight, int32_t frames, bool precise,
                         bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // The strip (taken) becomes the frames.
  bool LoadStrip(CBitmap32* strip, bool transparent, bool smooth, int32_t frames);
  // Skeletal sprites: from the skeletal block of an SPRT entry (false, after Runner_BadFile, when its
  // lengths reach outside the file), or from a ".json" file (false when the path is not one or holds no
  // skeleton).
  bool LoadSkeletonFromChunk(const uint8_t* block);
  bool LoadSkeletonFile(const char* path);

  // Scripts' view of frames. GetTexture: the frame's page-entry handle for frames on the file's pages,
  // else its own texture slot id; -1 for other kinds and sprites without frames. GetFrameBounds: the
  // frame's drawn rectangle inside the untrimmed frame (right and bottom exclusive), all 0 for a frame out
  // of range. SaveFrame: a new 32-bit bitmap (R, G, B, A) of the frame's own image, or null.
  SpriteRect GetFrameBounds(int32_t frame) const;
  TBitmap* SaveFrame(int32_t frame) const;

  // Drawing (angles in degrees, script colours, alpha 0..1). The frame wraps by the frame count; a sprite
  // without frames draws nothing. Skeletal sprites draw their skeleton (Draw and DrawExt only).
  void Draw(int32_t frame, float x, float y);
  void DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                   float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                 bool tileVertically, float areaX, float areaY, float areaWidth, float areaHeight, uint32_t colour,
                 float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha);

  // Masks: from the frames' alpha (precise and transparent bitmap sprites with frame pixels only), from
  // shapes or alpha (sprite_collision_mask), from run-length data (vector sprites).
  void CreateMasks();
  void SetCollisionMask(bool separate, int32_t bboxMode, const SpriteRect& rectangle, int32_t kind, uint32_t tolerance);
  // Pixels null: a frame without an image (every pixel clear).
  void BuildMask(const uint8_t* previous, uint8_t* out, const uint32_t* pixels, int32_t kind, uint32_t tolerance) const;
  void MasksFromRuns(const uint8_t* const* runs, const int32_t* lengths, int32_t count);

  // Precise tests. x and y are the instance's position rounded to integers; box is its bounding box;
  // the shapes are in whole room pixels.
  bool PreciseCollideSprite(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                            int32_t otherX, int32_t otherY, float otherXScale, float otherYScale,
                            float otherAngle) const;
  bool PreciseCollidePoint(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, int32_t px, int32_t py) const;
  bool PreciseCollideRectangle(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                               float angle, const SpriteRect& rectangle) const;
  bool PreciseCollideEllipse(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                             float angle, const SpriteEllipse& ellipse) const;
  bool PreciseCollideLine(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  // Vector sprites (Sprite_Vector.h). LoadVectorData reads length bytes of vector data into the sprite:
  // its frames, size, box, origin, radius and masks; false, with the reason in damage and the sprite as it
  // was, for damaged data. LoadVectorFile does the same with a file's bytes (save area, else bundle).
  bool LoadVectorData(const uint8_t* data, uint32_t length, int32_t xOrigin, int32_t yOrigin,
                      std::string* damage = nullptr);
  bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin, std::string* damage = nullptr);
  // The vector data of an SPRT entry, from data to end; false after Runner_BadFile for damaged data.
  bool LoadVectorFromChunk(const uint8_t* data, const uint8_t* end, uint64_t entryOffset);
  // A vector frame's stored bounds truncated to integers.
  SpriteRect VectorFrameBounds(int32_t frame) const;
  void LoadVectorBitmap(VectorItem* item, const VectorBitmapData& bitmap);
  void MakeGradientTexture(VectorFillStyle* gradient);
  // The gradient's ARGB colour at a ratio (clamped to 0..255).
  static uint32_t GradientColour(const VectorFillStyle& gradient, int32_t ratio);
  // Frees the items with their textures and the frame table.
  void FreeVectorData();
  // The box from the vector bounds, and the distance from the origin to its farthest corner.
  void SetVectorBoundingBox();
  int32_t VectorBoundingRadius() const;
  // One frame at (x, y): the origin (in pixels) lands there, scaled, then turned by the angle (degrees).
  void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaX, float areaY,
                       float areaWidth, float areaHeight, uint32_t colour, float alpha);
  // One placement through the drawing matrix; the number of triangles it emitted.
  int32_t RenderVectorFrame(const VectorPlacement& placement, const Matrix& drawing, const Matrix& gradientMapping,
                            const VectorColour& drawColour, const VectorColour& fringeColour, bool antiAlias);

  // The mask of a frame (wrapped by the mask count), or null without masks.
  const uint8_t* MaskOf(int32_t frame) const;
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
  uint8_t ownsPageEntries = 0;
  int32_t ownPageEntryCount = 0;
  int32_t maskCount = 0;
  SpriteMask* masks = nullptr;  // tracked block of maskCount entries
  // The frames' own images for frames made at run time; none for sprites read from the file.
  int32_t bitmapCount = 0;
  CBitmap32** bitmaps = nullptr;  // tracked block of owned images
  int32_t textureCount = 0;
  int32_t* textureIds = nullptr;  // tracked block; -1 once freed
  // One page entry per frame: into the file image (null for an offset of 0), or made by the sprite
  // (ownsPageEntries; each a tracked block).
  TexturePageEntry** pageEntries = nullptr;  // tracked block of frameCount pointers
  const char* name = nullptr;                // owned by the sprite table
  int32_t index = 0;
  int32_t kind = kSpriteBitmap;
  uint8_t vectorFromDataFile = 0;
  VectorItem* vectorShapes = nullptr;  // new[] array of vectorShapeCount items
  int32_t vectorShapeCount = 0;
  VectorFrameTable* vectorFrames = nullptr;
  CSkeletonSprite* skeleton = nullptr;  // owned; skeletal sprites only
};

// Frame wrapping of every operation taking a frame: modulo the count, a negative remainder counting from
// the end. The count must be above 0.
inline int32_t Sprite_WrapFrame(int32_t frame, int32_t count) {
  int32_t f = frame % count;
  return f < 0 ? f + count : f;
}

// The vector renderer's settings: anti-aliasing (off at first) and its level (1.0 at first, kept in 0..1).
extern uint8_t g_VectorAntiAlias;
extern float g_VectorAALevel;

// The sprite table: count, sprites (a slot may be empty) and their names, owned by the table.
// The SPRT chunk walk; false (after Runner_BadFile) for a damaged chunk.
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* image);
// Deletes every sprite and name (before a file is walked).
void Sprite_Clear();
// After the walk: every page entry a sprite's frames read must be one of the texture page items (drawing
// writes into them); false, after Runner_BadFile, when one is not.
bool Sprite_CheckPageEntries();
// Shut-down: the names, every sprite's own textures, then the sprites.
void Sprite_Free();
bool Sprite_Exists(int32_t index);
// The sprite, or null for an index outside the table or an empty slot.
CSprite* Sprite_Get(int32_t index);
// "<undefined>" when the sprite does not exist.
const char* Sprite_GetName(int32_t index);
// The first existing sprite with exactly that name, or -1.
int32_t Sprite_Find(const char* name);
// Once the device exists: every sprite's own textures and page entries.
void Sprite_InitTextures();

// Run-time sprites. A new slot is named "__newsprite" + its index; a failed addition gives its slot back.
// File names are looked for in the save area, then in the game's bundle. The preload argument is not
// used (sprites from files are always preloaded). An "http://" or "https://" name starts a download
// instead: AddFile returns the new, empty sprite at once and Replace returns false, and the frames arrive
// with the image-loaded event.
int32_t Sprite_AddFile(const char* name, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                       int32_t xOrigin, int32_t yOrigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t frames, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin);
bool Sprite_Delete(int32_t index);
// A copy with frames, masks and settings of its own; -1 when the source does not exist.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
int32_t Sprite_AddEmpty();
// Downloaded bytes into an existing sprite: JPEG, GIF or PNG by their first bytes (keep alpha = not
// transparent). False, the sprite as the failed decode left it, when none of them decodes.
bool Sprite_LoadDownloaded(int32_t index, const uint8_t* data, uint32_t length, int32_t frames, bool precise,
                           bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin);
