// Vector sprite data for the tests: shapes (meshes with fills, strokes and fringes), bitmaps, frames of
// placements and collision masks, written in the layout the runner reads from a sprite's extended SPRT form
// (Sprite::vectorData) and from ".kks" files (WriteVectorFile).
//
// A red square 20 pixels wide, shown once at (10, 10):
//
//   gamebuilder::VectorData data;
//   data.items.push_back(gamebuilder::VectorShape(1, {gamebuilder::VectorSolid(0xFFFF0000)},
//                                                 {gamebuilder::VectorRectangle(0, 0, 400, 400, 0)}));
//   data.frames.push_back({{gamebuilder::VectorShow(0, 1, 200, 200)}});
//   data.bounds = {0, 600, 0, 600};
//   std::vector<uint8_t> bytes = gamebuilder::WriteVectorData(data);
//
// Coordinates are vector units (twentieths of a pixel); colours are 0xAARRGGBB (written as the bytes red,
// green, blue, alpha); indices are written as given, so a test can write damaged data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamebuilder {

// A transform (a, c, tx, b, d, ty): x' = a x + c y + tx, y' = b x + d y + ty.
using VectorTransform = std::array<float, 6>;
constexpr VectorTransform kVectorIdentity = {1, 0, 0, 0, 1, 0};

struct VectorFillData {
  uint32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap; others are written as the type word alone
  uint32_t colour = 0xFF000000;
  uint32_t gradientKind = 0;                         // 0 linear, 1 radial
  std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
  uint32_t fillKind = 0;                             // bitmap: 0..3
  uint32_t bitmapId = 0;
  VectorTransform matrix = kVectorIdentity;
};

struct VectorMeshData {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<std::array<float, 2>> fillPoints;
  std::vector<std::array<uint32_t, 2>> edgePairs;
  std::vector<std::array<uint32_t, 3>> fillTriangles;
  std::vector<std::array<float, 2>> linePoints;
  std::vector<std::array<uint32_t, 3>> lineTriangles;
  std::vector<std::array<uint32_t, 2>> fillFringeEdges;
  std::vector<std::array<float, 2>> fillFringeVectors;
  std::vector<std::array<uint32_t, 2>> lineFringeEdges;
  std::vector<std::array<float, 2>> lineFringeVectors;
};

struct VectorStyleGroupData {
  std::vector<VectorFillData> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMeshData> meshes;
};

struct VectorItemData {
  uint32_t kind = 1;  // 1 shape, 2 bitmap, others are written as kind and id alone
  uint32_t id = 0;
  std::vector<VectorStyleGroupData> groups;  // a shape's
  uint32_t format = 0;                       // a bitmap's: 0..9
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> data1, data2, data3;
};

struct VectorPlacementData {
  uint32_t showsShape = 1;
  uint32_t shape = 0;  // item index
  uint32_t depth = 1;
  uint32_t clipDepth = 0;
  std::array<int32_t, 4> multiply = {256, 256, 256, 256};  // red, green, blue, alpha
  std::array<int32_t, 4> add = {0, 0, 0, 0};
  std::array<float, 4> bounds = {0, 0, 0, 0};  // left, right, top, bottom
  VectorTransform matrix = kVectorIdentity;
};

struct VectorFrameData {
  std::vector<VectorPlacementData> placements;
  std::array<float, 4> bounds = {0, 0, 0, 0};  // left, right, top, bottom
};

struct VectorData {
  // The header: with versionWord the table length has bit 31 set and the version follows; without it the
  // version is 4.
  bool versionWord = true;
  uint32_t version = 6;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemData> items;
  std::vector<VectorFrameData> frames;
  std::array<float, 4> bounds = {0, 0, 0, 0};  // left, right, top, bottom, in vector units
  // Collision masks: width x height pixels each as run lengths (RunLengths).
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> masks;
};

std::vector<uint8_t> WriteVectorData(const VectorData& data);
// A ".kks" file holding the data; throws std::runtime_error when it cannot be written.
void WriteVectorFile(const std::string& path, const VectorData& data);

// Helpers for common pieces.
VectorFillData VectorSolid(uint32_t colour);
VectorFillData VectorGradient(uint32_t kind, std::vector<std::pair<uint32_t, uint32_t>> stops,
                              VectorTransform matrix = kVectorIdentity);
VectorFillData VectorBitmapFill(uint32_t bitmapId, uint32_t fillKind, VectorTransform matrix = kVectorIdentity);
// A rectangle of two fill triangles from (left, top) to (right, bottom) filled with the style; with
// fringes its four edges carry fringe vectors pointing outward (the version must be 5 or later).
VectorMeshData VectorRectangle(float left, float top, float right, float bottom, int32_t fillStyle,
                               bool fringes = false);
// A shape item of one style group.
VectorItemData VectorShape(uint32_t id, std::vector<VectorFillData> fills, std::vector<VectorMeshData> meshes,
                           std::vector<uint32_t> lineColours = {});
VectorItemData VectorBitmap(uint32_t id, uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> data1,
                            std::vector<uint8_t> data2 = {}, std::vector<uint8_t> data3 = {});
// A placement of the shape translated by (x, y) vector units at the depth.
VectorPlacementData VectorShow(uint32_t shape, uint32_t depth, float x = 0, float y = 0);
// A mask given as rows of '#' (solid) and '.' as run lengths: runs of at most 128 pixels, the top bit the
// value.
std::vector<uint8_t> RunLengths(const std::vector<std::string>& rows);

}  // namespace gamebuilder
