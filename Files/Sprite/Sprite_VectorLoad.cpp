// The vector data reader: the header with its shared JPEG tables, shape and bitmap items, the frame table
// with its placements and the collision masks' run lengths, read into the sprite's vector model; the
// gradient and bitmap textures it makes; and freeing it all.
//
// The data is little-endian 32-bit words. Every count, length and index is checked against the bytes left
// and the arrays it addresses before it is used, so damaged or hostile data is refused whole (the sprite
// is then left without vector data) and never read past.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Platform/MemoryManager.h"

namespace {

// The smallest number of bytes each record takes in the data; a count is refused when that many records
// could not fit in the bytes left.
constexpr uint64_t kItemBytes = 8;          // kind, id
constexpr uint64_t kStyleGroupBytes = 12;   // three counts
constexpr uint64_t kFillStyleBytes = 4;     // an unknown type is its type word alone
constexpr uint64_t kMeshBytes = 32;         // three words and five counts
constexpr uint64_t kFrameBytes = 20;        // placement count and bounds
constexpr uint64_t kPlacementBytes = 100;   // 25 words
constexpr uint64_t kMaskBytes = 4;          // byte count
constexpr uint64_t kGradientStopBytes = 8;  // ratio and colour
constexpr uint32_t kHeaderVersionFlag = 0x80000000u;

// A colour stored as the bytes red, green, blue, alpha, held as ARGB.
uint32_t ArgbFromRgba(uint32_t word) {
  uint32_t r = word & 0xFF, g = (word >> 8) & 0xFF, b = (word >> 16) & 0xFF, a = word >> 24;
  return a << 24 | r << 16 | g << 8 | b;
}

// A (a, c, tx, b, d, ty) transform as a row-vector matrix.
Matrix MatrixFromTransform(const float t[6]) {
  Matrix m = {};
  m.m[0] = t[0];   // m00 = a
  m.m[4] = t[1];   // m10 = c
  m.m[12] = t[2];  // m30 = tx
  m.m[1] = t[3];   // m01 = b
  m.m[5] = t[4];   // m11 = d
  m.m[13] = t[5];  // m31 = ty
  m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Pixel bounds truncated to integers; values no integer holds (not a number, or beyond the range) are
// held at the range's ends, 0 for not a number.
int32_t TruncateBound(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

class Reader {
 public:
  Reader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

  uint64_t Left() const { return m_size - m_at; }
  uint64_t Position() const { return m_at; }
  const uint8_t* Here() const { return m_data + m_at; }
  bool Failed() const { return !m_damage.empty(); }
  const std::string& Damage() const { return m_damage; }

  // Records the first damage found; always false, so callers can return it.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!m_damage.empty()) return false;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_damage = text;
    return false;
  }

  // Names where the damage was found, in front of what was recorded; false.
  bool Prefix(const std::string& where) {
    m_damage.insert(0, where);
    return false;
  }

  bool U32(uint32_t* out) {
    if (Left() < 4) return Fail("it ends at byte %llu, inside a word", static_cast<unsigned long long>(m_at));
    const uint8_t* p = m_data + m_at;
    *out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
    m_at += 4;
    return true;
  }
  bool I32(int32_t* out) {
    uint32_t v = 0;
    if (!U32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F32(float* out) {
    uint32_t v = 0;
    if (!U32(&v)) return false;
    std::memcpy(out, &v, sizeof v);
    return true;
  }
  bool Floats(float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      if (!F32(&out[i])) return false;
    return true;
  }
  bool Skip(uint64_t bytes) {
    if (bytes > Left())
      return Fail("%llu bytes at byte %llu run past its end", static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(m_at));
    m_at += bytes;
    return true;
  }
  // Bytes padded to a multiple of 4.
  bool SkipPadded(uint64_t bytes) { return Skip((bytes + 3) & ~uint64_t{3}); }
  // A count of records of at least bytesEach bytes each that the bytes left can hold.
  bool Count(uint32_t* out, uint64_t bytesEach, const char* what) {
    if (!U32(out)) return false;
    if (static_cast<uint64_t>(*out) * bytesEach > Left())
      return Fail("%u %s do not fit in the %llu bytes left", *out, what, static_cast<unsigned long long>(Left()));
    return true;
  }

 private:
  const uint8_t* m_data;
  uint64_t m_size;
  uint64_t m_at = 0;
  std::string m_damage;
};

// An array of count points, two floats each.
bool ReadPoints(Reader& r, uint32_t count, std::vector<VectorPoint>* out) {
  out->resize(count);
  for (VectorPoint& p : *out)
    if (!r.F32(&p.x) || !r.F32(&p.y)) return false;
  return true;
}

// Index words stored as 16-bit indices, each below the point count.
bool ReadIndex(Reader& r, uint32_t points, uint16_t* out, const char* what) {
  uint32_t v = 0;
  if (!r.U32(&v)) return false;
  if (v >= points || v >= static_cast<uint32_t>(kVectorMaxPoints))
    return r.Fail("%s index %u is past its %u points", what, v, points);
  *out = static_cast<uint16_t>(v);
  return true;
}

bool ReadTriangles(Reader& r, uint32_t count, uint32_t points, std::vector<VectorTriangle>* out, const char* what) {
  out->resize(count);
  for (VectorTriangle& t : *out)
    if (!ReadIndex(r, points, &t.a, what) || !ReadIndex(r, points, &t.b, what) || !ReadIndex(r, points, &t.c, what))
      return false;
  return true;
}

bool ReadEdges(Reader& r, uint32_t count, uint32_t points, std::vector<VectorEdge>* out, const char* what) {
  out->resize(count);
  for (VectorEdge& e : *out)
    if (!ReadIndex(r, points, &e.a, what) || !ReadIndex(r, points, &e.b, what)) return false;
  return true;
}

bool ReadMesh(Reader& r, uint32_t version, const VectorStyleGroup& group, VectorMesh* mesh) {
  uint32_t reserved = 0;
  int32_t fill = 0, line = 0;
  if (!r.U32(&reserved) || !r.I32(&fill) || !r.I32(&line)) return false;
  if (fill >= static_cast<int32_t>(group.fills.size()))
    return r.Fail("a mesh's fill style %d is past its %zu fill styles", fill, group.fills.size());
  if (line >= static_cast<int32_t>(group.lineColours.size()))
    return r.Fail("a mesh's line style %d is past its %zu line colours", line, group.lineColours.size());
  mesh->fillStyleIndex = fill;
  mesh->lineStyleIndex = line;
  // fill points, edge pairs, fill triangles, line points, line triangles, then the fringe counts the
  // version has.
  uint32_t c[9] = {};
  int32_t counts = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (int32_t i = 0; i < counts; ++i)
    if (!r.U32(&c[i])) return false;
  // Every element is whole words: two per point, edge and vector, three per triangle.
  const uint64_t words[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
  uint64_t needed = 0;
  for (int32_t i = 0; i < 9; ++i) needed += static_cast<uint64_t>(c[i]) * words[i] * 4;
  if (needed > r.Left())
    return r.Fail("a mesh's %llu bytes of points and indices do not fit in the %llu bytes left",
                  static_cast<unsigned long long>(needed), static_cast<unsigned long long>(r.Left()));
  const uint32_t fillPoints = c[0], edgePairs = c[1], fillTriangles = c[2], linePoints = c[3], lineTriangles = c[4];
  const uint32_t fillFringeEdges = c[5], fillFringeVectors = c[6], lineFringeEdges = c[7], lineFringeVectors = c[8];
  if (fillFringeVectors > fillPoints || lineFringeVectors > linePoints)
    return r.Fail("a mesh has more fringe vectors than points");
  if (!ReadPoints(r, fillPoints, &mesh->fillPoints)) return false;
  std::vector<VectorEdge> pairs;  // checked, not kept
  if (!ReadEdges(r, edgePairs, fillPoints, &pairs, "edge pair") ||
      !ReadTriangles(r, fillTriangles, fillPoints, &mesh->fillTriangles, "fill triangle") ||
      !ReadPoints(r, linePoints, &mesh->linePoints) ||
      !ReadTriangles(r, lineTriangles, linePoints, &mesh->lineTriangles, "line triangle") ||
      !ReadEdges(r, fillFringeEdges, fillPoints, &mesh->fillFringeEdges, "fill fringe edge") ||
      !ReadPoints(r, fillFringeVectors, &mesh->fillFringeVectors) ||
      !ReadEdges(r, lineFringeEdges, linePoints, &mesh->lineFringeEdges, "line fringe edge") ||
      !ReadPoints(r, lineFringeVectors, &mesh->lineFringeVectors))
    return false;
  return true;
}

bool ReadFillStyle(Reader& r, VectorFillStyle* style) {
  uint32_t type = 0;
  if (!r.U32(&type)) return false;
  float transform[6];
  switch (type) {
    case kVectorFillSolid: {
      uint32_t colour = 0;
      if (!r.U32(&colour)) return false;
      style->kind = kVectorFillSolid;
      style->colour = ArgbFromRgba(colour);
      return true;
    }
    case kVectorFillGradient: {
      uint32_t kind = 0, stops = 0;
      if (!r.U32(&kind) || !r.Floats(transform, 6) || !r.Skip(12) ||
          !r.Count(&stops, kGradientStopBytes, "gradient stops"))
        return false;
      style->kind = kVectorFillGradient;
      style->gradientKind = static_cast<int32_t>(kind);
      style->matrix = MatrixFromTransform(transform);
      style->stops.resize(stops);
      for (VectorGradientStop& stop : style->stops) {
        uint32_t colour = 0;
        if (!r.U32(&stop.ratio) || !r.U32(&colour)) return false;
        stop.colour = ArgbFromRgba(colour);
      }
      return true;
    }
    case kVectorFillBitmap: {
      uint32_t fillKind = 0, id = 0;
      if (!r.U32(&fillKind) || !r.U32(&id) || !r.Floats(transform, 6) || !r.Skip(12)) return false;
      style->kind = kVectorFillBitmap;
      style->fillKind = static_cast<int32_t>(fillKind);
      style->bitmapId = id;
      style->matrix = MatrixFromTransform(transform);
      return true;
    }
    default:
      return true;  // a type this reader does not know: nothing follows, and the slot fills nothing
  }
}

bool ReadShape(Reader& r, uint32_t version, VectorItem* items, uint32_t self) {
  VectorItem& item = items[self];
  uint32_t groups = 0;
  if (!r.Skip(16) || !r.Count(&groups, kStyleGroupBytes, "style groups")) return false;
  item.groups.resize(groups);
  for (VectorStyleGroup& group : item.groups) {
    uint32_t fills = 0, lines = 0, meshes = 0;
    if (!r.Count(&fills, kFillStyleBytes, "fill styles") || !r.Count(&lines, 4, "line colours") ||
        !r.Count(&meshes, kMeshBytes, "meshes"))
      return false;
    group.fills.resize(fills);
    for (VectorFillStyle& style : group.fills) {
      if (!ReadFillStyle(r, &style)) return false;
      if (style.kind != kVectorFillBitmap) continue;
      // The picture is the first earlier item with the bitmap's id: bitmaps come before their shapes.
      for (uint32_t j = 0; j < self; ++j)
        if (items[j].id == style.bitmapId) {
          style.bitmapItem = static_cast<int32_t>(j);
          break;
        }
    }
    group.lineColours.resize(lines);
    for (uint32_t& colour : group.lineColours) {
      if (!r.U32(&colour)) return false;
      colour = ArgbFromRgba(colour);
    }
    group.meshes.resize(meshes);
    for (VectorMesh& mesh : group.meshes)
      if (!ReadMesh(r, version, group, &mesh)) return false;
  }
  return true;
}

bool ReadBitmap(Reader& r, const uint8_t* tables, uint32_t tableLength, VectorBitmapData* bitmap) {
  uint32_t format = 0, lengths[3] = {};
  if (!r.U32(&format) || !r.U32(&bitmap->width) || !r.U32(&bitmap->height) || !r.U32(&lengths[0]) ||
      !r.U32(&lengths[1]) || !r.U32(&lengths[2]))
    return false;
  uint64_t total = static_cast<uint64_t>(lengths[0]) + lengths[1] + lengths[2];
  if (total > r.Left())
    return r.Fail("a bitmap's %llu bytes of data do not fit in the %llu bytes left",
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(r.Left()));
  bitmap->format = static_cast<int32_t>(format);
  bitmap->data1 = r.Here();
  bitmap->length1 = lengths[0];
  bitmap->data2 = bitmap->data1 + lengths[0];
  bitmap->length2 = lengths[1];
  bitmap->data3 = bitmap->data2 + lengths[1];
  bitmap->length3 = lengths[2];
  bitmap->tables = tableLength > 0 ? tables : nullptr;
  bitmap->tableLength = tableLength;
  if (const char* damage = Sprite_CheckVectorBitmap(*bitmap)) return r.Fail("a bitmap: %s", damage);
  return r.SkipPadded(total);
}

bool ReadPlacement(Reader& r, uint32_t itemCount, VectorPlacement* p) {
  int32_t multiply[4], add[4];  // red, green, blue, alpha
  float bounds[4], transform[6];
  if (!r.U32(&p->showsShape) || !r.U32(&p->shapeItem) || !r.U32(&p->depth) || !r.U32(&p->clipDepth)) return false;
  for (int32_t& v : multiply)
    if (!r.I32(&v)) return false;
  for (int32_t& v : add)
    if (!r.I32(&v)) return false;
  if (!r.Floats(bounds, 4) || !r.Floats(transform, 6) || !r.Skip(12)) return false;
  if (p->showsShape != 0 && p->shapeItem >= itemCount)
    return r.Fail("a placement's shape %u is past its %u items", p->shapeItem, itemCount);
  // Held in blue, green, red, alpha order.
  const int32_t order[4] = {2, 1, 0, 3};
  for (int32_t i = 0; i < 4; ++i) {
    p->multiply[i] = multiply[order[i]];
    p->add[i] = add[order[i]];
  }
  p->fringeAdd[0] = p->add[0];
  p->fringeAdd[1] = p->add[1];
  p->fringeAdd[2] = p->add[2];
  p->fringeAdd[3] = 0;
  p->left = bounds[0] * kVectorScale;
  p->right = bounds[1] * kVectorScale;
  p->top = bounds[2] * kVectorScale;
  p->bottom = bounds[3] * kVectorScale;
  p->matrix = MatrixFromTransform(transform);
  return true;
}

bool ReadBounds(Reader& r, float* left, float* right, float* top, float* bottom) {
  float b[4];
  if (!r.Floats(b, 4)) return false;
  *left = b[0] * kVectorScale;
  *right = b[1] * kVectorScale;
  *top = b[2] * kVectorScale;
  *bottom = b[3] * kVectorScale;
  return true;
}

// Everything the data holds, before it becomes the sprite's.
struct ReadData {
  VectorItem* items = nullptr;
  uint32_t itemCount = 0;
  std::vector<std::pair<uint32_t, VectorBitmapData>> bitmaps;  // item index, picture data
  VectorFrameTable* table = nullptr;
  uint32_t width = 0, height = 0;
  std::vector<const uint8_t*> runs;
  std::vector<int32_t> runLengths;
  ~ReadData() {
    delete[] items;
    delete table;
  }
};

bool ReadAll(Reader& r, ReadData* out) {
  uint32_t word = 0, version = 4;
  if (!r.U32(&word)) return false;
  uint32_t tableLength = word;
  if ((word & kHeaderVersionFlag) != 0) {
    tableLength = word & ~kHeaderVersionFlag;
    if (!r.U32(&version)) return false;
  }
  const uint8_t* tables = r.Here();
  if (!r.SkipPadded(tableLength)) return false;

  if (!r.Count(&out->itemCount, kItemBytes, "items")) return false;
  out->items = new VectorItem[out->itemCount];
  for (uint32_t i = 0; i < out->itemCount; ++i) {
    VectorItem& item = out->items[i];
    uint32_t kind = 0;
    if (!r.U32(&kind) || !r.U32(&item.id)) return false;
    item.kind = static_cast<int32_t>(kind);
    bool read = true;
    if (kind == kVectorItemShape) read = ReadShape(r, version, out->items, i);
    if (kind == kVectorItemBitmap) {
      out->bitmaps.emplace_back(i, VectorBitmapData{});
      read = ReadBitmap(r, tables, tableLength, &out->bitmaps.back().second);
    }
    if (!read) return r.Prefix("item " + std::to_string(i) + ": ");
  }

  uint32_t unused = 0, frames = 0, masks = 0;
  auto* table = out->table = new VectorFrameTable;
  if (!r.U32(&unused) || !r.Count(&frames, kFrameBytes, "frames") ||
      !ReadBounds(r, &table->left, &table->right, &table->top, &table->bottom) ||
      !r.Count(&masks, kMaskBytes, "masks") || !r.U32(&out->width) || !r.U32(&out->height))
    return false;
  table->frames.resize(frames);
  for (VectorFrame& frame : table->frames) {
    uint32_t placements = 0;
    if (!r.U32(&placements) || !ReadBounds(r, &frame.left, &frame.right, &frame.top, &frame.bottom)) return false;
    if (static_cast<uint64_t>(placements) * kPlacementBytes > r.Left())
      return r.Fail("%u placements do not fit in the %llu bytes left", placements,
                    static_cast<unsigned long long>(r.Left()));
    frame.placements.resize(placements);
    for (VectorPlacement& p : frame.placements)
      if (!ReadPlacement(r, out->itemCount, &p)) return false;
  }
  for (uint32_t m = 0; m < masks; ++m) {
    uint32_t bytes = 0;
    if (!r.U32(&bytes)) return false;
    if (bytes > r.Left() || bytes > static_cast<uint32_t>(INT32_MAX))
      return r.Fail("mask %u's %u bytes do not fit in the %llu bytes left", m, bytes,
                    static_cast<unsigned long long>(r.Left()));
    out->runs.push_back(r.Here());
    out->runLengths.push_back(static_cast<int32_t>(bytes));
    if (!r.SkipPadded(bytes)) return false;
  }
  return true;
}

// Masks of width x height bytes from runs of at most 128 pixels a byte: runs that could not reach a mask's
// end would leave it short, and a size they cannot describe would only make the masks' memory grow with
// the numbers, not with the data.
bool MasksFit(Reader& r, const ReadData& d) {
  if (d.runs.empty()) return true;
  if (d.width > static_cast<uint32_t>(INT32_MAX) || d.height > static_cast<uint32_t>(INT32_MAX) ||
      static_cast<uint64_t>(d.width) * d.height > static_cast<uint64_t>(INT32_MAX))
    return r.Fail("masks of %u x %u pixels", d.width, d.height);
  uint64_t pixels = static_cast<uint64_t>(d.width) * d.height;
  for (size_t m = 0; m < d.runs.size(); ++m)
    if (static_cast<uint64_t>(d.runLengths[m]) * 128 < pixels)
      return r.Fail("mask %zu's %d bytes of runs cannot cover its %u x %u pixels", m, d.runLengths[m], d.width,
                    d.height);
  return true;
}

}  // namespace

bool CSprite::LoadVectorData(const uint8_t* data, uint32_t length, int32_t x, int32_t y, std::string* damage) {
  if (data == nullptr) {
    if (damage != nullptr) *damage = "there is no vector data";
    return false;
  }
  Reader r(data, length);
  ReadData d;
  bool fromDataFile = vectorFromDataFile != 0;
  // Masks are built for sprites from files, and for sprites of the data file that are precise.
  bool buildsMasks = !fromDataFile || precise != 0;
  if (!ReadAll(r, &d) || (buildsMasks && !MasksFit(r, d))) {
    if (damage != nullptr) *damage = r.Damage();
    return false;
  }

  FreeVectorData();
  FreeMasks();
  vectorShapes = d.items;
  vectorShapeCount = static_cast<int32_t>(d.itemCount);
  vectorFrames = d.table;
  d.items = nullptr;
  d.table = nullptr;
  const VectorFrameTable& table = *vectorFrames;

  for (const auto& [index, bitmap] : d.bitmaps) LoadVectorBitmap(&vectorShapes[index], bitmap);
  for (int32_t i = 0; i < vectorShapeCount; ++i) {
    VectorItem& item = vectorShapes[i];
    for (VectorStyleGroup& group : item.groups)
      for (VectorFillStyle& style : group.fills)
        if (style.kind == kVectorFillGradient) MakeGradientTexture(&style);
  }

  auto maskCountInData = static_cast<int32_t>(d.runs.size());
  if (maskCountInData > 0) {
    width = static_cast<int32_t>(d.width);
    height = static_cast<int32_t>(d.height);
    if (!fromDataFile) precise = 1;
    MasksFromRuns(d.runs.data(), d.runLengths.data(), maskCountInData);
  } else {
    width = TruncateBound(table.right);
    height = TruncateBound(table.bottom);
    if (!fromDataFile) precise = 0;
  }
  if (!fromDataFile) {
    bboxMode = kBBoxAutomatic;
    preload = 1;
  }
  if (!fromDataFile || precise != 0) {
    SetVectorBoundingBox();
    xOrigin = x;
    yOrigin = y;
  }
  frameCount = static_cast<int32_t>(table.frames.size());
  transparent = 1;
  boundingRadius = VectorBoundingRadius();
  return true;
}

bool CSprite::LoadVectorFromChunk(const uint8_t* data, const uint8_t* end, uint64_t entryOffset) {
  vectorFromDataFile = 1;
  std::string damage = "begins past the sprite chunk's end";
  if (data <= end && LoadVectorData(data, static_cast<uint32_t>(end - data), xOrigin, yOrigin, &damage)) return true;
  Runner_BadFile("a sprite entry (offset %llu): its vector data is damaged: %s",
                 static_cast<unsigned long long>(entryOffset), damage.c_str());
  return false;
}

SpriteRect CSprite::VectorFrameBounds(int32_t frame) const {
  if (vectorFrames == nullptr || frame < 0 || static_cast<size_t>(frame) >= vectorFrames->frames.size())
    return {0, 0, 0, 0};
  const VectorFrame& f = vectorFrames->frames[static_cast<size_t>(frame)];
  return {TruncateBound(f.left), TruncateBound(f.top), TruncateBound(f.right), TruncateBound(f.bottom)};
}

void CSprite::SetVectorBoundingBox() {
  if (vectorFrames == nullptr) return;
  bboxLeft = TruncateBound(vectorFrames->left);
  bboxRight = TruncateBound(vectorFrames->right);
  bboxTop = TruncateBound(vectorFrames->top);
  bboxBottom = TruncateBound(vectorFrames->bottom);
}

int32_t CSprite::VectorBoundingRadius() const {
  // The farthest corner of the box from the origin, in single precision, truncated.
  float radius = 0;
  const int64_t xs[2] = {bboxLeft, bboxRight}, ys[2] = {bboxTop, bboxBottom};
  for (int64_t cx : xs)
    for (int64_t cy : ys) {
      auto dx = static_cast<float>(cx - xOrigin), dy = static_cast<float>(cy - yOrigin);
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  return radius >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(radius);
}

bool CSprite::LoadVectorFile(const char* path, int32_t x, int32_t y, std::string* damage) {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadWholeFile(path, &size);
  if (data == nullptr) {
    if (damage != nullptr) *damage = "it cannot be read";
    return false;
  }
  Clear();
  bool loaded = LoadVectorData(data, static_cast<uint32_t>(size), x, y, damage);
  if (loaded) kind = kSpriteVector;
  MemoryManager_Free(data);
  return loaded;
}

void CSprite::LoadVectorBitmap(VectorItem* item, const VectorBitmapData& bitmap) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = Sprite_DecodeVectorBitmap(bitmap, &w, &h);
  if (pixels == nullptr) return;
  item->textureSlot =
      GR_Texture_CreateFromPixels(w, h, pixels, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4);
  item->width = w;
  item->height = h;
  MemoryManager_Free(pixels);
}

uint32_t CSprite::GradientColour(const VectorFillStyle& gradient, int32_t ratio) {
  const std::vector<VectorGradientStop>& stops = gradient.stops;
  if (stops.empty()) return 0;
  auto r = static_cast<uint32_t>(std::clamp(ratio, 0, 255));
  if (r < stops[0].ratio) return stops[0].colour;
  size_t k = 1;
  while (k < stops.size() && stops[k].ratio < r) ++k;
  if (k >= stops.size()) return stops.back().colour;
  // Here stops[k - 1].ratio <= r <= stops[k].ratio, so d is 0..256.
  uint32_t low = stops[k - 1].ratio, high = stops[k].ratio;
  uint32_t d = high == low ? 0 : ((r - low) * 256) / (high - low);
  uint32_t a = stops[k - 1].colour, b = stops[k].colour, result = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    uint32_t c = ((ca * (256 - d)) >> 8) + ((cb * d) >> 8);
    result |= c << shift;
  }
  return result;
}

void CSprite::MakeGradientTexture(VectorFillStyle* gradient) {
  gradient->textureSlot = -1;
  if (gradient->stops.empty()) return;
  if (gradient->gradientKind == kVectorGradientLinear) {
    uint32_t pixels[256];
    for (int32_t i = 0; i < 256; ++i) pixels[i] = GradientColour(*gradient, i);
    gradient->textureSlot = GR_Texture_CreateFromPixels(256, 1, pixels, sizeof pixels);
  } else if (gradient->gradientKind == kVectorGradientRadial) {
    // The centre at (31, 31); a radius of 31 pixels spans the ratios 0..255.
    static uint32_t pixels[64 * 64];
    for (int32_t i = 0; i < 64; ++i)
      for (int32_t j = 0; j < 64; ++j) {
        auto dx = static_cast<float>(j - 31), dy = static_cast<float>(i - 31);
        float ratio = std::sqrt(dx * dx + dy * dy) / 31.0f * 255.0f;
        pixels[i * 64 + j] = GradientColour(*gradient, static_cast<int32_t>(ratio));
      }
    gradient->textureSlot = GR_Texture_CreateFromPixels(64, 64, pixels, sizeof pixels);
  }
}

void CSprite::FreeVectorData() {
  if (vectorShapes != nullptr) {
    for (int32_t i = 0; i < vectorShapeCount; ++i) {
      VectorItem& item = vectorShapes[i];
      if (item.textureSlot >= 0) GR_Texture_Free(item.textureSlot);
      for (VectorStyleGroup& group : item.groups)
        for (VectorFillStyle& style : group.fills)
          if (style.textureSlot >= 0) GR_Texture_Free(style.textureSlot);
    }
    delete[] vectorShapes;
  }
  vectorShapes = nullptr;
  vectorShapeCount = 0;
  delete vectorFrames;
  vectorFrames = nullptr;
}
