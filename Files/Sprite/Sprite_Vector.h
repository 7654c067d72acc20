// Vector sprites: frames kept as pre-tessellated shapes (triangle meshes for fills and strokes with
// anti-aliasing fringes), solid, gradient and bitmap fills, and per-frame placements of shapes with a
// transform, a colour transform, a depth and clipping. This header holds the in-memory model the vector
// reader builds and the renderer draws, and the bitmap decoding of vector data; the operations that read
// and draw it are CSprite's (Sprite_Main.h).
//
// Points, fringe vectors and matrices stay in vector units, twentieths of a pixel; bounds are in pixels.
// Matrices are 4x4 row-vector matrices: a (a, c, tx, b, d, ty) transform of the data has m00 = a,
// m10 = c, m30 = tx, m01 = b, m11 = d, m31 = ty, so that x' = a x + c y + tx and y' = b x + d y + ty.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Support/Support_Math.h"

// Vector units to pixels.
constexpr float kVectorScale = 0.05f;
// Point indices are 16-bit: a mesh addresses at most this many points, and the renderer's point tables
// hold this many.
constexpr int32_t kVectorMaxPoints = 65536;
// Bitmaps of vector data are at most this wide and tall.
constexpr int32_t kVectorBitmapMaxSide = 4096;

// Item kinds and fill-style kinds of the data.
constexpr int32_t kVectorItemShape = 1, kVectorItemBitmap = 2;
constexpr int32_t kVectorFillNone = 0, kVectorFillSolid = 1, kVectorFillGradient = 2, kVectorFillBitmap = 3;
constexpr int32_t kVectorGradientLinear = 0, kVectorGradientRadial = 1;

struct VectorPoint {
  float x, y;
};
struct VectorEdge {
  uint16_t a, b;
};
struct VectorTriangle {
  uint16_t a, b, c;
};

// The unit that is drawn: a fill and a stroke, each a triangle list over its own points, with fringe
// edges whose points move outward by their fringe vectors. Edge pairs and the reserved word of the data
// are not kept (nothing draws them).
struct VectorMesh {
  std::vector<VectorPoint> fillPoints;
  std::vector<VectorTriangle> fillTriangles;
  std::vector<VectorPoint> linePoints;
  std::vector<VectorTriangle> lineTriangles;
  std::vector<VectorEdge> fillFringeEdges;
  std::vector<VectorPoint> fillFringeVectors;  // at most one per fill point
  std::vector<VectorEdge> lineFringeEdges;
  std::vector<VectorPoint> lineFringeVectors;  // at most one per line point
  int32_t fillStyleIndex = -1;                 // into the group's fill styles; negative: no fill
  int32_t lineStyleIndex = -1;                 // into the group's line colours; negative: no stroke
};

struct VectorGradientStop {
  uint32_t ratio;   // 0..255
  uint32_t colour;  // ARGB
};

// One fill style; a style of a type the data does not know keeps kind kVectorFillNone and fills nothing.
struct VectorFillStyle {
  int32_t kind = kVectorFillNone;
  uint32_t colour = 0;  // solid: ARGB
  int32_t gradientKind = kVectorGradientLinear;
  std::vector<VectorGradientStop> stops;
  int32_t textureSlot = -1;  // gradient: its texture, -1 none
  int32_t fillKind = 0;      // bitmap: 0 and 2 repeat, 1 and 3 clamp
  uint32_t bitmapId = 0;
  int32_t bitmapItem = -1;  // bitmap: the item holding the picture, -1 when none was found
  Matrix matrix = {};
};

struct VectorStyleGroup {
  std::vector<VectorFillStyle> fills;
  std::vector<uint32_t> lineColours;  // ARGB
  std::vector<VectorMesh> meshes;
};

// An item of the data: a shape (its style groups) or a bitmap (its texture); other kinds are kept empty.
struct VectorItem {
  int32_t kind = 0;
  uint32_t id = 0;
  std::vector<VectorStyleGroup> groups;
  int32_t textureSlot = -1;
  int32_t width = 0, height = 0;
};

// A shape shown in a frame. Colour terms are in blue, green, red, alpha order; multipliers are 256 for 1.
struct VectorPlacement {
  uint32_t showsShape = 0;
  uint32_t shapeItem = 0;
  uint32_t depth = 0;
  uint32_t clipDepth = 0;  // above 0: the placement is a clip mask for the depths up to this one
  int32_t multiply[4] = {256, 256, 256, 256};
  int32_t add[4] = {0, 0, 0, 0};
  // What the fringe adds: the placement's blue, green and red add terms and an alpha add of 0, so a
  // fringe always fades to transparent.
  int32_t fringeAdd[4] = {0, 0, 0, 0};
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels; not used in drawing
  Matrix matrix = {};
};

struct VectorFrame {
  std::vector<VectorPlacement> placements;  // in drawing order
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct VectorFrameTable {
  std::vector<VectorFrame> frames;
  float left = 0, right = 0, top = 0, bottom = 0;
};

// The colour channels the renderer combines with a placement's colour transform.
struct VectorColour {
  int32_t channel[4];  // blue, green, red, alpha
};

// Bitmap formats of vector data: 0 JPEG that may use the data's shared tables, 1 JPEG, 2 JPEG with a zlib
// alpha plane, 3 PNG, 4 GIF, 5 and 8 palette indices, 6, 7 and 9 raw pixels (bytes R, G, B, A).
struct VectorBitmapData {
  int32_t format = 0;
  uint32_t width = 0, height = 0;  // the size formats 5 to 9 take
  const uint8_t* data1 = nullptr;
  uint32_t length1 = 0;
  const uint8_t* data2 = nullptr;
  uint32_t length2 = 0;
  const uint8_t* data3 = nullptr;
  uint32_t length3 = 0;
  const uint8_t* tables = nullptr;  // the shared JPEG tables, null when the data has none
  uint32_t tableLength = 0;
};

// Why the bitmap cannot be what its format says (a size past kVectorBitmapMaxSide, pixels or palette
// indices past their data or palette), or null when it can. A bitmap that passes may still fail to decode.
const char* Sprite_CheckVectorBitmap(const VectorBitmapData& bitmap);
// The bitmap as 32-bit pixels 0xAARRGGBB, rows top to bottom, in a memory-manager block the caller frees;
// null, with the size untouched, for a format above 9, a failed decode or a size past
// kVectorBitmapMaxSide. Only bitmaps that passed the check are given.
uint32_t* Sprite_DecodeVectorBitmap(const VectorBitmapData& bitmap, int32_t* width, int32_t* height);
