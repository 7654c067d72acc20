// Writes vector sprite data: the header, the items, the frame table and the masks, every value in a
// little-endian word.
#include "tools/gamebuilder/VectorData.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace gamebuilder {

namespace {

// Serialises a VectorData tree into one byte vector and offers small factories that build the
// common pieces of such a tree. WriteVectorData walks the tree in file order, and the nested
// writers all append to the same buffer, so the order of calls is the layout. Counts go out ahead
// of the elements they describe, and raw byte runs are padded so that the next word starts on a
// multiple of four. The version in effect is passed down to the meshes, where it decides which
// fringe arrays are written.
class Words {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  // A colour 0xAARRGGBB as the bytes red, green, blue, alpha.
  void Colour(uint32_t argb) {
    bytes.push_back(static_cast<uint8_t>(argb >> 16));
    bytes.push_back(static_cast<uint8_t>(argb >> 8));
    bytes.push_back(static_cast<uint8_t>(argb));
    bytes.push_back(static_cast<uint8_t>(argb >> 24));
  }
  void Bytes(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // Alignment is measured from the start of the buffer, so it holds in the output only because the
  // buffer begins at offset 0.
  void Pad() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  template <size_t N>
  void Floats(const std::array<float, N>& values) {
    for (float v : values) F32(v);
  }
  template <size_t N>
  void Indices(const std::vector<std::array<uint32_t, N>>& list) {
    for (const auto& element : list)
      for (uint32_t v : element) U32(v);
  }
  void Points(const std::vector<std::array<float, 2>>& list) {
    for (const auto& p : list) Floats(p);
  }
  std::vector<uint8_t> bytes;
};

// The type word selects what follows, so a fill has no fixed size and a reader must know the type
// to find the next one.
void WriteFill(Words& w, const VectorFillData& fill) {
  w.U32(fill.type);
  if (fill.type == 1) {
    w.Colour(fill.colour);
  } else if (fill.type == 2) {
    w.U32(fill.gradientKind);
    w.Floats(fill.matrix);
    // Three zero words follow the six matrix floats, making nine words; the bitmap branch and
    // WritePlacement do the same.
    for (int i = 0; i < 3; ++i) w.U32(0);
    w.U32(static_cast<uint32_t>(fill.stops.size()));
    for (const auto& [ratio, colour] : fill.stops) {
      w.U32(ratio);
      w.Colour(colour);
    }
  } else if (fill.type == 3) {
    w.U32(fill.fillKind);
    w.U32(fill.bitmapId);
    w.Floats(fill.matrix);
    for (int i = 0; i < 3; ++i) w.U32(0);
  }
}

// All counts come before the first array, and the arrays then follow in the same order as their
// counts. A new array needs both its count and its data added under the same version test, or
// everything after it shifts.
void WriteMesh(Words& w, const VectorMeshData& m, uint32_t version) {
  w.U32(0);  // reserved
  w.I32(m.fillStyle);
  w.I32(m.lineStyle);
  for (size_t count :
       {m.fillPoints.size(), m.edgePairs.size(), m.fillTriangles.size(), m.linePoints.size(), m.lineTriangles.size()})
    w.U32(static_cast<uint32_t>(count));
  // Below version 5 fringe data in the mesh is dropped without an error; line fringes need version
  // 6.
  if (version >= 5) {
    w.U32(static_cast<uint32_t>(m.fillFringeEdges.size()));
    w.U32(static_cast<uint32_t>(m.fillFringeVectors.size()));
  }
  if (version >= 6) {
    w.U32(static_cast<uint32_t>(m.lineFringeEdges.size()));
    w.U32(static_cast<uint32_t>(m.lineFringeVectors.size()));
  }
  w.Points(m.fillPoints);
  w.Indices(m.edgePairs);
  w.Indices(m.fillTriangles);
  w.Points(m.linePoints);
  w.Indices(m.lineTriangles);
  if (version >= 5) {
    w.Indices(m.fillFringeEdges);
    w.Points(m.fillFringeVectors);
  }
  if (version >= 6) {
    w.Indices(m.lineFringeEdges);
    w.Points(m.lineFringeVectors);
  }
}

void WriteItem(Words& w, const VectorItemData& item, uint32_t version) {
  w.U32(item.kind);
  w.U32(item.id);
  if (item.kind == 1) {
    for (int i = 0; i < 4; ++i) w.U32(0);
    w.U32(static_cast<uint32_t>(item.groups.size()));
    for (const VectorStyleGroupData& group : item.groups) {
      // The three counts of a group stand together, ahead of the fills, colours and meshes.
      w.U32(static_cast<uint32_t>(group.fills.size()));
      w.U32(static_cast<uint32_t>(group.lineColours.size()));
      w.U32(static_cast<uint32_t>(group.meshes.size()));
      for (const VectorFillData& fill : group.fills) WriteFill(w, fill);
      for (uint32_t colour : group.lineColours) w.Colour(colour);
      for (const VectorMeshData& mesh : group.meshes) WriteMesh(w, mesh, version);
    }
  } else if (item.kind == 2) {
    for (uint32_t v : {item.format, item.width, item.height, static_cast<uint32_t>(item.data1.size()),
                       static_cast<uint32_t>(item.data2.size()), static_cast<uint32_t>(item.data3.size())})
      w.U32(v);
    // The three blocks follow each other without gaps and only their sum is padded: sizes 5, 2 and
    // 0 give seven bytes and one zero. The sizes written above leave the padding out.
    w.Bytes(item.data1);
    w.Bytes(item.data2);
    w.Bytes(item.data3);
    w.Pad();
  }
}

void WritePlacement(Words& w, const VectorPlacementData& p) {
  for (uint32_t v : {p.showsShape, p.shape, p.depth, p.clipDepth}) w.U32(v);
  for (int32_t v : p.multiply) w.I32(v);
  for (int32_t v : p.add) w.I32(v);
  w.Floats(p.bounds);
  w.Floats(p.matrix);
  for (int i = 0; i < 3; ++i) w.U32(0);
}

}  // namespace

std::vector<uint8_t> WriteVectorData(const VectorData& data) {
  Words w;
  // Without the version word data.version is ignored, even at its default of 6, and the meshes are
  // written as version 4.
  uint32_t version = data.versionWord ? data.version : 4;
  auto tableLength = static_cast<uint32_t>(data.jpegTables.size());
  if (data.versionWord) {
    // Bit 31 marks that a version word follows, so a table of 12 bytes is written as 0x8000000C.
    // The length itself has to stay below 2^31 to keep the two apart.
    w.U32(tableLength | 0x80000000u);
    w.U32(data.version);
  } else {
    w.U32(tableLength);
  }
  w.Bytes(data.jpegTables);
  w.Pad();
  w.U32(static_cast<uint32_t>(data.items.size()));
  for (const VectorItemData& item : data.items) WriteItem(w, item, version);
  w.U32(0);
  w.U32(static_cast<uint32_t>(data.frames.size()));
  w.Floats(data.bounds);
  // Only the number of masks and their common size stand here; the masks themselves come after the
  // last frame.
  w.U32(static_cast<uint32_t>(data.masks.size()));
  w.U32(data.width);
  w.U32(data.height);
  for (const VectorFrameData& frame : data.frames) {
    w.U32(static_cast<uint32_t>(frame.placements.size()));
    w.Floats(frame.bounds);
    for (const VectorPlacementData& p : frame.placements) WritePlacement(w, p);
  }
  for (const std::vector<uint8_t>& mask : data.masks) {
    // The unpadded length is written, so a reader has to round it up to a multiple of four to
    // reach the next mask.
    w.U32(static_cast<uint32_t>(mask.size()));
    w.Bytes(mask);
    w.Pad();
  }
  return w.bytes;
}

void WriteVectorFile(const std::string& path, const VectorData& data) {
  std::vector<uint8_t> bytes = WriteVectorData(data);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("WriteVectorFile: cannot write " + path);
}

VectorFillData VectorSolid(uint32_t colour) {
  VectorFillData fill;
  fill.type = 1;
  fill.colour = colour;
  return fill;
}

VectorFillData VectorGradient(uint32_t kind, std::vector<std::pair<uint32_t, uint32_t>> stops, VectorTransform matrix) {
  VectorFillData fill;
  fill.type = 2;
  fill.gradientKind = kind;
  fill.stops = std::move(stops);
  fill.matrix = matrix;
  return fill;
}

VectorFillData VectorBitmapFill(uint32_t bitmapId, uint32_t fillKind, VectorTransform matrix) {
  VectorFillData fill;
  fill.type = 3;
  fill.bitmapId = bitmapId;
  fill.fillKind = fillKind;
  fill.matrix = matrix;
  return fill;
}

// The corners run left-top, right-top, right-bottom, left-bottom, and both triangles share the
// diagonal from corner 0 to corner 2. The line style keeps its default of -1.
VectorMeshData VectorRectangle(float left, float top, float right, float bottom, int32_t fillStyle, bool fringes) {
  VectorMeshData mesh;
  mesh.fillStyle = fillStyle;
  mesh.fillPoints = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  mesh.fillTriangles = {{0, 1, 2}, {0, 2, 3}};
  if (fringes) {
    // The edges go round the corners and close with {3, 0}. There is one vector per corner, in the
    // order of fillPoints, and it points outward as long as left < right and top < bottom.
    mesh.fillFringeEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    mesh.fillFringeVectors = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  }
  return mesh;
}

VectorItemData VectorShape(uint32_t id, std::vector<VectorFillData> fills, std::vector<VectorMeshData> meshes,
                           std::vector<uint32_t> lineColours) {
  VectorItemData item;
  item.kind = 1;
  item.id = id;
  // The group takes fills, line colours, meshes, which is not the order of this function's
  // parameters.
  item.groups.push_back({std::move(fills), std::move(lineColours), std::move(meshes)});
  return item;
}

VectorItemData VectorBitmap(uint32_t id, uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> data1,
                            std::vector<uint8_t> data2, std::vector<uint8_t> data3) {
  VectorItemData item;
  item.kind = 2;
  item.id = id;
  item.format = format;
  item.width = width;
  item.height = height;
  item.data1 = std::move(data1);
  item.data2 = std::move(data2);
  item.data3 = std::move(data3);
  return item;
}

VectorPlacementData VectorShow(uint32_t shape, uint32_t depth, float x, float y) {
  VectorPlacementData p;
  p.shape = shape;
  p.depth = depth;
  // The translation sits at positions 2 and 5 of the transform: (200, 100) gives {1, 0, 200, 0, 1,
  // 100}.
  p.matrix = {1, 0, x, 0, 1, y};
  return p;
}

std::vector<uint8_t> RunLengths(const std::vector<std::string>& rows) {
  std::vector<uint8_t> runs;
  std::string pixels;
  // Rows are joined first, so a run may continue from the end of one row into the next.
  for (const std::string& row : rows) pixels += row;
  for (size_t at = 0; at < pixels.size();) {
    char value = pixels[at];
    size_t length = 1;
    while (length < 128 && at + length < pixels.size() && pixels[at + length] == value) ++length;
    // The low seven bits hold the length minus one, which is why a run stops at 128. 130 '#' in a
    // row give 0xFF and 0x81, and a single '.' gives 0x00. Any character other than '#' counts as
    // not solid.
    runs.push_back(static_cast<uint8_t>((value == '#' ? 0x80 : 0) | (length - 1)));
    at += length;
  }
  return runs;
}

}  // namespace gamebuilder
