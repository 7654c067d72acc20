// Vector sprite data read into a sprite: the header and the fringe counts of each version, colours, the
// gradient colours, the sprite's size, box, radius and masks, the bitmaps of every format, and damaged data
// (every cut, every out-of-range count and index) refused whole.
#include "tools/gamebuilder/VectorData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"
#include "support/ImageFiles.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace gfx {
namespace {

using namespace gamebuilder;

// A sprite from data as a file would give it (not from the game file).
std::unique_ptr<CSprite> Load(const std::vector<uint8_t>& bytes, std::string* damage = nullptr, int32_t x = 0,
                              int32_t y = 0) {
  auto sprite = std::make_unique<CSprite>();
  // A refused load returns null and the sprite goes with it, so a test that must look at the
  // sprite after a failure calls LoadVectorData itself.
  if (!sprite->LoadVectorData(bytes.data(), static_cast<uint32_t>(bytes.size()), x, y, damage)) return nullptr;
  sprite->kind = kSpriteVector;
  return sprite;
}

// One frame showing one shape: a square of a solid fill with fringes, a stroke of one triangle with line
// fringes, and a second style group of a gradient.
VectorData RichData() {
  // The damage cases and the expected counts below rest on these exact shapes and numbers, so a
  // change here has to be followed through the tests.
  VectorData data;
  data.jpegTables = {0xFF, 0xD8, 0xFF, 0xD9, 1};
  // 400 vector units are 20 pixels. With fringes asked for, the rectangle has four points, two
  // triangles, four fringe edges and a fringe vector for each point.
  VectorMeshData square = VectorRectangle(0, 0, 400, 400, 0, true);
  square.lineStyle = 0;
  square.linePoints = {{0, 0}, {40, 0}, {0, 40}};
  square.lineTriangles = {{0, 1, 2}};
  square.lineFringeEdges = {{0, 1}};
  square.lineFringeVectors = {{0, -1}, {1, 0}, {0, 1}};
  square.edgePairs = {{0, 1}};
  // The bitmap is item 0, which makes the shape item 1. Fills name a bitmap by its id (7), while
  // placements name a shape by its place in the item list, so the order of these two pushes
  // matters.
  data.items.push_back(VectorBitmap(7, 6, 1, 1, {1, 2, 3, 4}));
  VectorItemData shape = VectorShape(1, {VectorSolid(0x80FF0000), VectorBitmapFill(7, 0)}, {square}, {0xFF00FF00});
  shape.groups.push_back(
      {{VectorGradient(0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}})}, {}, {VectorRectangle(0, 0, 20, 20, 0)}});
  data.items.push_back(shape);
  // Bounds run left, right, top, bottom in vector units, 20 to a pixel: 200 to 600 is pixel 10 to
  // 30 both ways.
  data.frames.push_back({{VectorShow(1, 1, 200, 200)}, {200, 600, 200, 600}});
  data.frames.push_back({{VectorShow(1, 1)}, {0, 20, 0, 20}});
  data.bounds = {0, 600, 0, 600};
  data.width = 4;
  data.height = 2;
  // The mask has the data's own width and height, 4 x 2, and not the size given by the bounds.
  data.masks = {RunLengths({"##..", "..##"})};
  return data;
}

// The reference points into the data passed in, so writing through it changes what WriteVectorData
// will store. It relies on RichData keeping the shape at item 1.
VectorMeshData& SquareMesh(VectorData& d) { return d.items[1].groups[0].meshes[0]; }

using VectorDataTest = Screen;

TEST_F(VectorDataTest, HeaderAndFringeCountsByVersion) {
  struct Case {
    bool versionWord;
    uint32_t version;
    std::vector<uint8_t> tables;
    size_t fillFringeEdges, lineFringeEdges;
  };
  const Case cases[] = {
      {false, 4, {}, 0, 0},                             // a header word of 0: version 4, no tables
      {true, 5, {}, 4, 0},                              // fill fringes only
      {true, 6, std::vector<uint8_t>(16, 0xAB), 4, 1},  // bit 31 and 16: tables, then the version
      {true, 6, {1, 2, 3, 4, 5}, 4, 1},                 // tables padded to a multiple of 4
  };
  // The same sprite is written under each header form. What a version does not store must come
  // back empty, and what follows it must still be read from the right place.
  for (const Case& c : cases) {
    VectorData data = RichData();
    data.versionWord = c.versionWord;
    data.version = c.version;
    data.jpegTables = c.tables;
    std::vector<uint8_t> bytes = WriteVectorData(data);
    if (!c.versionWord) {
      EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
    }
    std::string damage;
    std::unique_ptr<CSprite> sprite = Load(bytes, &damage);
    ASSERT_NE(sprite, nullptr) << c.version << ": " << damage;
    const VectorMesh& mesh = sprite->vectorShapes[1].groups[0].meshes[0];
    // The square has as many fringe vectors as fringe edges, four of each, so one expected number
    // serves for this check and the next.
    EXPECT_EQ(mesh.fillFringeEdges.size(), c.fillFringeEdges) << c.version;
    EXPECT_EQ(mesh.fillFringeVectors.size(), c.fillFringeEdges) << c.version;
    EXPECT_EQ(mesh.lineFringeEdges.size(), c.lineFringeEdges) << c.version;
    // The stroke's triangle is there in each version tested; only its fringes depend on the
    // version.
    EXPECT_EQ(mesh.lineTriangles.size(), 1u) << c.version;
    EXPECT_EQ(sprite->frameCount, 2) << c.version;
  }
}

TEST_F(VectorDataTest, ColoursStylesAndPlacementsAsStored) {
  VectorData data = RichData();
  data.frames[0].placements[0].multiply = {10, 20, 30, 40};
  data.frames[0].placements[0].add = {-1, -2, -3, -4};
  // The six numbers are two rows: x' = 2x + 3y + 400 and y' = 5x + 7y + 600.
  data.frames[0].placements[0].matrix = {2, 3, 400, 5, 7, 600};
  std::vector<uint8_t> bytes = WriteVectorData(data);
  // The solid colour is stored as the bytes red, green, blue, alpha.
  const uint8_t stored[] = {1, 0, 0, 0, 255, 0, 0, 128};
  // The bytes are looked for anywhere, so the test does not depend on their offset. The first four
  // are the little-endian word 1 in front of the colour; 0x80FF0000 then gives 255, 0, 0, 128.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(stored), std::end(stored)), bytes.end());
  std::unique_ptr<CSprite> sprite = Load(bytes);
  ASSERT_NE(sprite, nullptr);
  const VectorStyleGroup& group = sprite->vectorShapes[1].groups[0];
  EXPECT_EQ(group.fills[0].kind, kVectorFillSolid);
  EXPECT_EQ(group.fills[0].colour, 0x80FF0000u);
  EXPECT_EQ(group.lineColours[0], 0xFF00FF00u);
  EXPECT_EQ(group.fills[1].bitmapItem, 0) << "the bitmap with id 7 is item 0";
  EXPECT_NE(sprite->vectorShapes[1].groups[1].fills[0].textureSlot, -1) << "a gradient gets its texture";
  const VectorPlacement& p = sprite->vectorFrames->frames[0].placements[0];
  // Blue, green, red, alpha; the fringe adds the colour terms and no alpha.
  EXPECT_EQ((std::vector<int32_t>(p.multiply, p.multiply + 4)), (std::vector<int32_t>{30, 20, 10, 40}));
  EXPECT_EQ((std::vector<int32_t>(p.add, p.add + 4)), (std::vector<int32_t>{-3, -2, -1, -4}));
  EXPECT_EQ((std::vector<int32_t>(p.fringeAdd, p.fringeAdd + 4)), (std::vector<int32_t>{-3, -2, -1, 0}));
  // The first stored row goes to elements 0, 4 and 12 and the second to 1, 5 and 13, which puts
  // the translation in 12 and 13. Elements 10 and 15 stay 1, as in an identity matrix.
  const float* m = p.matrix.m;
  EXPECT_EQ((std::vector<float>{m[0], m[4], m[12], m[1], m[5], m[13], m[10], m[15]}),
            (std::vector<float>{2, 3, 400, 5, 7, 600, 1, 1}));
  EXPECT_FLOAT_EQ(sprite->vectorFrames->frames[0].right, 30.0f) << "frame bounds become pixels";
}

TEST_F(VectorDataTest, GradientColours) {
  const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
  struct Case {
    std::vector<VectorGradientStop> stops;
    int32_t ratio;
    uint32_t colour;
  };
  // The mixed colours can be worked by hand with weights out of 256. Ratio 192 lies 64 of the 127
  // steps from green to blue, a weight of 129: blue is 255 * 129 >> 8 = 128 (80), green 255 * 127
  // >> 8 = 126 (7E), and alpha 126 + 128 = 254 (FE). Ratios outside the stops take the nearest end
  // colour, two stops at one ratio switch just after it, and an empty list gives 0.
  const Case cases[] = {
      // Each channel loses a unit to the two truncating shifts.
      {{{0, black}, {255, white}}, 128, 0xFE7F7F7F},
      {{{0, black}, {255, white}}, 0, black},
      {{{0, black}, {255, white}}, 255, white},
      {{{0, black}, {255, white}}, -20, black},
      {{{0, black}, {255, white}}, 400, white},
      {{{50, black}, {200, white}}, 10, black},
      {{{50, black}, {200, white}}, 220, white},
      {{{100, black}, {100, white}}, 100, black},
      {{{100, black}, {100, white}}, 101, white},
      {{{0, 0x00FF0000}, {128, 0xFF00FF00}, {255, 0xFF0000FF}}, 192, 0xFE007E80},
      {{}, 10, 0},
  };
  for (const Case& c : cases) {
    VectorFillStyle gradient;
    gradient.kind = kVectorFillGradient;
    gradient.stops = c.stops;
    EXPECT_EQ(CSprite::GradientColour(gradient, c.ratio), c.colour) << c.ratio << " of " << c.stops.size() << " stops";
  }
}

TEST_F(VectorDataTest, GradientTexturesByKind) {
  struct Case {
    uint32_t kind;
    std::vector<std::pair<uint32_t, uint32_t>> stops;
    int32_t width, height;
    // Pixels (x, y) and the colours they hold.
    std::vector<std::tuple<int, int, uint32_t>> pixels;
  };
  // In the 64 x 64 case the corner (0, 0) is about 43.8 pixels from (31, 31), further than the
  // square's half side, so it shows the last stop's colour.
  const Case cases[] = {
      {0,
       {{0, 0xFF000000}, {255, 0xFFFFFFFF}},
       256,
       1,
       {{0, 0, 0xFF000000}, {128, 0, 0xFE7F7F7F}, {255, 0, 0xFFFFFFFF}}},
      // The centre (31, 31) has ratio 0; a corner lies beyond ratio 255.
      {1,
       {{0, 0xFFFF0000}, {255, 0xFF0000FF}},
       64,
       64,
       {{31, 31, 0xFFFF0000}, {0, 0, 0xFF0000FF}, {63, 63, 0xFF0000FF}}},
      {2, {{0, 0xFF000000}}, 0, 0, {}},  // an unknown kind makes none
      {0, {}, 0, 0, {}},                 // no stops make none
  };
  for (const Case& c : cases) {
    VectorFillStyle gradient;
    gradient.kind = kVectorFillGradient;
    gradient.gradientKind = static_cast<int32_t>(c.kind);
    for (const auto& [ratio, colour] : c.stops) gradient.stops.push_back({ratio, colour});
    CSprite sprite;
    sprite.MakeGradientTexture(&gradient);
    // A width of 0 in the table marks a style that gets no texture; its slot then keeps the value
    // -1.
    if (c.width == 0) {
      EXPECT_EQ(gradient.textureSlot, -1) << c.kind;
      continue;
    }
    ASSERT_GE(gradient.textureSlot, 0) << c.kind;
    CDeviceTexture* record = GR_Texture_GetRecord(gradient.textureSlot);
    for (const auto& [x, y, colour] : c.pixels) {
      // Texels are 32 bits each, and a row is as long as the texture's own width, so that width is
      // the step from one y to the next.
      const auto* texel = reinterpret_cast<const uint32_t*>(record->pixels) + y * GR_D3D_TextureWidth(record) + x;
      EXPECT_EQ(*texel, colour) << c.kind << " at " << x << "," << y;
    }
    // The style is a local that belongs to no sprite's shapes, so the test frees the slot itself.
    GR_Texture_Free(gradient.textureSlot);
  }
}

TEST_F(VectorDataTest, SizeBoxRadiusAndMasks) {
  // Bounds in vector units: left -10.5, right 30.7, top -5, bottom 20.25 pixels.
  VectorData data = RichData();
  // The order is left, right, top, bottom, at 20 units to a pixel.
  data.bounds = {-210, 614, -100, 405};
  std::unique_ptr<CSprite> withMasks = Load(WriteVectorData(data), nullptr, 3, 4);
  ASSERT_NE(withMasks, nullptr);
  EXPECT_EQ(withMasks->precise, 1);
  // With masks, the size is the one stored in the data. The bounds, some 41 pixels wide, set only
  // the box here.
  EXPECT_EQ(withMasks->width, 4);
  EXPECT_EQ(withMasks->height, 2);
  // Fractions are dropped towards zero: -10.5 becomes -10 and not -11, and 30.7 becomes 30.
  EXPECT_EQ(
      (std::vector<int32_t>{withMasks->bboxLeft, withMasks->bboxTop, withMasks->bboxRight, withMasks->bboxBottom}),
      (std::vector<int32_t>{-10, -5, 30, 20}));
  EXPECT_EQ(withMasks->xOrigin, 3);
  EXPECT_EQ(withMasks->yOrigin, 4);
  // From (3, 4) to (-10, -5) .. (30, 20): the farthest is (30, 20), 31.38, truncated.
  EXPECT_EQ(withMasks->boundingRadius, 31);
  ASSERT_EQ(withMasks->maskCount, 1);
  // The runs are unpacked to one byte a pixel, row after row, so 4 x 2 pixels fill 8 bytes.
  EXPECT_EQ(std::vector<uint8_t>(withMasks->masks[0].pixels, withMasks->masks[0].pixels + 8),
            (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 1, 1}));
  SpriteRect frame = withMasks->GetFrameBounds(0);
  EXPECT_EQ((std::vector<int32_t>{frame.left, frame.top, frame.right, frame.bottom}),
            (std::vector<int32_t>{10, 10, 30, 30}));
  // A vector frame is drawn from triangles and has no texture of its own to return.
  EXPECT_EQ(withMasks->GetTexture(0), -1);

  // Runs that would pass the mask's end stop there.
  data.masks = {{0x80 | 5, 0x7F}};
  // In a run byte the top bit is the pixel value and the low seven bits are the length less one.
  // 0x80 | 5 sets six pixels; 0x7F stands for 128 clear ones, of which only the last two of the
  // mask's 8 are written.
  std::unique_ptr<CSprite> longRuns = Load(WriteVectorData(data));
  ASSERT_NE(longRuns, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(longRuns->masks[0].pixels, longRuns->masks[0].pixels + 8),
            (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0}));

  // Without masks: not precise, as wide and tall as the right and bottom bounds.
  data.masks.clear();
  std::unique_ptr<CSprite> noMasks = Load(WriteVectorData(data));
  ASSERT_NE(noMasks, nullptr);
  EXPECT_EQ(noMasks->precise, 0);
  EXPECT_EQ(noMasks->hasMasks, 0);
  EXPECT_EQ(noMasks->width, 30);
  EXPECT_EQ(noMasks->height, 20);
  // Moving the origin moves the radius with it; a full-image box mode still takes the vector bounds.
  noMasks->SetOrigin(0, 0);
  // From (0, 0) the farthest corner is again (30, 20), at 36.06, truncated to 36.
  EXPECT_EQ(noMasks->boundingRadius, 36);
  noMasks->SetBoundingBoxMode(kBBoxFullImage);
  EXPECT_EQ(noMasks->bboxLeft, -10);
}

// Bytes R, G, B, A of each pixel.
std::vector<uint8_t> Rgba(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> bytes;
  // The shifts pick red, green, blue and then alpha out of an ARGB value: 0x8000FF00 becomes 0,
  // 255, 0, 128.
  for (uint32_t p : argb)
    for (int shift : {16, 8, 0, 24}) bytes.push_back(static_cast<uint8_t>(p >> shift));
  return bytes;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
  // The buffer starts at zlib's upper bound for this input. compress then replaces size with the
  // length it really wrote, and the vector is cut down to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

TEST_F(VectorDataTest, BitmapsOfEveryFormat) {
  const std::vector<uint32_t> four = {0xFFFF0000, 0x8000FF00, 0x400000FF, 0x00FFFFFF};
  // JPEG stores samples less 128, so a flat 0x80 image has only zero coefficients and decodes to
  // exactly 0x80. That is what lets a lossy format be compared pixel by pixel.
  std::vector<uint8_t> grey(64, 0x80);
  std::vector<uint8_t> tables;
  // Given a place for the tables, the writer puts them there and leaves them out of the image
  // stream, so this stream decodes only together with them.
  std::vector<uint8_t> abbreviated = test::JpegFile(8, 8, 1, grey, 90, &tables);
  std::vector<uint8_t> whole = test::JpegFile(8, 8, 1, grey, 90);
  ASSERT_LT(abbreviated.size(), whole.size()) << "the image stream leaves out the tables";
  std::vector<uint32_t> greyPixels(64, 0xFF808080);
  std::vector<uint32_t> withAlpha = greyPixels;
  // The alpha plane below has 10 bytes for 64 pixels. Pixel i of the first ten gets alpha i * 20,
  // so pixel 1 is 0x14808080; the others stay opaque, and the colour channels do not change.
  for (int i = 0; i < 10; ++i) withAlpha[static_cast<size_t>(i)] = 0x00808080u | static_cast<uint32_t>(i * 20) << 24;
  test::GifImage gif;
  gif.screenWidth = gif.width = 2;
  gif.globalMap = {{0, 0, 0}, {255, 255, 255}};
  gif.raster = {1, 0};

  struct Case {
    const char* what;
    VectorBitmapData bitmap;
    std::vector<uint8_t> data1, data2, data3, tables;
    int32_t width, height;
    std::vector<uint32_t> pixels;  // empty: nothing decodes
  };
  std::vector<uint8_t> alphaPlane;
  for (int i = 0; i < 10; ++i) alphaPlane.push_back(static_cast<uint8_t>(i * 20));
  // Palette formats keep their indices in the first block and the palette in the third. Rows are
  // padded to 4 bytes: the 3-pixel rows are 1, 0, 2 and 2, 2, 1, each followed by a 9. That 9 lies
  // past the three palette entries and is accepted, because padding is not a pixel.
  std::vector<Case> cases = {
      {"0 JPEG after the shared tables", {0}, abbreviated, {}, {}, tables, 8, 8, greyPixels},
      {"0 JPEG without tables", {0}, whole, {}, {}, {}, 8, 8, greyPixels},
      {"1 JPEG", {1}, whole, {}, {}, {}, 8, 8, greyPixels},
      {"2 JPEG with a shorter alpha plane", {2}, whole, Deflate(alphaPlane), {}, {}, 8, 8, withAlpha},
      {"2 JPEG with a damaged alpha plane", {2}, whole, {1, 2, 3}, {}, {}, 8, 8, greyPixels},
      {"3 PNG", {3}, EncodePng(2, 2, four), {}, {}, {}, 2, 2, four},
      {"4 GIF", {4}, test::GifFile(gif), {}, {}, {}, 2, 1, {0xFFFFFFFF, 0xFF000000}},
      {"5 palette, rows padded",
       {5, 3, 2},
       {1, 0, 2, 9, 2, 2, 1, 9},
       {},
       Rgba({four[0], four[1], four[2]}),
       {},
       3,
       2,
       {four[1], four[0], four[2], four[2], four[2], four[1]}},
      {"8 palette", {8, 1, 1}, {0, 0, 0, 0}, {}, Rgba({four[3]}), {}, 1, 1, {four[3]}},
      {"6 raw", {6, 2, 2}, Rgba(four), {}, {}, {}, 2, 2, four},
      {"7 raw", {7, 1, 1}, Rgba({four[1]}), {}, {}, {}, 1, 1, {four[1]}},
      {"9 raw, extra bytes unused", {9, 1, 1}, Rgba({four[2], four[0]}), {}, {}, {}, 1, 1, {four[2]}},
      {"10 unknown", {10, 1, 1}, Rgba({four[0]}), {}, {}, {}, 0, 0, {}},
      {"1 damaged JPEG", {1}, {0xFF, 0xD8, 0xFF, 0x00}, {}, {}, {}, 0, 0, {}},
  };
  for (Case& c : cases) {
    // The bitmap only points at bytes owned by its case, so the pointers are set here, once the
    // cases are in their final place. Set before the cases were copied into the vector, they would
    // point at the bytes of the temporaries.
    c.bitmap.data1 = c.data1.data();
    c.bitmap.length1 = static_cast<uint32_t>(c.data1.size());
    c.bitmap.data2 = c.data2.data();
    c.bitmap.length2 = static_cast<uint32_t>(c.data2.size());
    c.bitmap.data3 = c.data3.data();
    c.bitmap.length3 = static_cast<uint32_t>(c.data3.size());
    c.bitmap.tables = c.tables.empty() ? nullptr : c.tables.data();
    c.bitmap.tableLength = static_cast<uint32_t>(c.tables.size());
    // The check passes for every case, even the unknown format and the damaged JPEG; those two
    // fail only when decoded.
    ASSERT_EQ(Sprite_CheckVectorBitmap(c.bitmap), nullptr) << c.what;
    int32_t w = 0, h = 0;
    uint32_t* pixels = Sprite_DecodeVectorBitmap(c.bitmap, &w, &h);
    if (c.pixels.empty()) {
      EXPECT_EQ(pixels, nullptr) << c.what;
      // The expectation above does not stop the test, so pixels returned against it are still
      // freed.
      MemoryManager_Free(pixels);
      continue;
    }
    ASSERT_NE(pixels, nullptr) << c.what;
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + w * h), c.pixels) << c.what;
    // The decoder hands over a block that the caller must free through the memory manager.
    MemoryManager_Free(pixels);
  }
}

// Every cut of a file, and every count or index past what it addresses, is refused: the sprite keeps what
// it had.
TEST_F(VectorDataTest, DamagedDataIsRefusedWhole) {
  std::vector<uint8_t> good = WriteVectorData(RichData());
  ASSERT_NE(Load(good), nullptr);
  // The loop stops one byte short of the full length, so each cut lacks at least the last byte,
  // and the first one is empty.
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    std::string damage;
    EXPECT_EQ(Load(cut, &damage), nullptr) << "cut to " << length << " bytes";
    EXPECT_FALSE(damage.empty()) << length;
  }

  struct Case {
    const char* what;
    // Each entry edits the data before it is written. The lambdas capture nothing, which is what
    // lets them be stored as plain function pointers.
    void (*damage)(VectorData&);
    const char* message;
  };
  // Most bad indices sit exactly at the count, the first value that must be refused: 4 for a
  // square whose points are 0 to 3, or fill style 2 where the styles are 0 and 1. In the mask
  // case, width 2000 asks for 2000 x 2 = 4000 pixels, while a run byte covers 128 at most and the
  // small mask has only a few of them.
  const Case cases[] = {
      {"a triangle index at the point count", [](VectorData& d) { SquareMesh(d).fillTriangles[1][2] = 4; },
       "fill triangle index 4 is past its 4 points"},
      {"a line triangle index", [](VectorData& d) { SquareMesh(d).lineTriangles[0][0] = 3; }, "line triangle index 3"},
      {"a fringe edge index", [](VectorData& d) { SquareMesh(d).fillFringeEdges[0][1] = 9; },
       "fill fringe edge index 9"},
      {"a line fringe edge index", [](VectorData& d) { SquareMesh(d).lineFringeEdges[0][1] = 3; },
       "line fringe edge index 3"},
      {"an edge pair index", [](VectorData& d) { SquareMesh(d).edgePairs[0][0] = 70000; }, "edge pair index 70000"},
      {"more fringe vectors than points",
       [](VectorData& d) {
         // The square already has a vector for each of its four points, so this is the fifth.
         SquareMesh(d).fillFringeVectors.push_back({0, 0});
       },
       "more fringe vectors than points"},
      {"a fill style past the styles", [](VectorData& d) { SquareMesh(d).fillStyle = 2; }, "fill style 2"},
      {"a line style past the colours", [](VectorData& d) { SquareMesh(d).lineStyle = 1; }, "line style 1"},
      {"a placement's shape past the items", [](VectorData& d) { d.frames[0].placements[0].shape = 2; },
       "shape 2 is past its 2 items"},
      {"a palette index past the palette",
       [](VectorData& d) {
         // The four palette bytes are one colour, so index 0 is good and the second pixel's index
         // 1 is not.
         d.items[0] = VectorBitmap(7, 5, 2, 1, {0, 1, 0, 0}, {}, {1, 2, 3, 4});
       },
       "a palette index is past its palette"},
      {"raw pixels past their data",
       [](VectorData& d) {
         // Two pixels need 8 bytes and only 4 are given.
         d.items[0] = VectorBitmap(7, 6, 2, 1, {1, 2, 3, 4});
       },
       "its pixels run past its data"},
      {"a bitmap past 4096 a side", [](VectorData& d) { d.items[0] = VectorBitmap(7, 9, 5000, 0, {}); },
       "past 4096 pixels a side"},
      {"a mask whose runs cannot cover it", [](VectorData& d) { d.width = 2000; }, "cannot cover"},
      {"a huge item count", [](VectorData&) {}, nullptr},
  };
  for (const Case& c : cases) {
    VectorData data = RichData();
    c.damage(data);
    std::vector<uint8_t> bytes = WriteVectorData(data);
    // A null message marks the one case damaged in the written bytes instead of in the data. The
    // tables are 5 bytes padded to 8, so the count is at 4 + 4 + 8 = 16, and it becomes
    // 0x7FFFFFFF, low byte first.
    if (c.message == nullptr) {
      // The item count: after the two header words and the tables, padded to 8 bytes.
      bytes[16] = bytes[17] = bytes[18] = 0xFF;
      bytes[19] = 0x7F;
    }
    // The sprite is loaded directly and not through Load, which would destroy it on failure: the
    // checks below need it to show that nothing read before the damage was kept.
    CSprite sprite;
    std::string damage;
    EXPECT_FALSE(sprite.LoadVectorData(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, &damage)) << c.what;
    // For the patched item count only the refusal is checked, not its wording.
    if (c.message != nullptr) {
      EXPECT_NE(damage.find(c.message), std::string::npos) << c.what << ": " << damage;
    }
    EXPECT_EQ(sprite.vectorShapes, nullptr) << c.what;
    EXPECT_EQ(sprite.frameCount, 0) << c.what;
  }
}

}  // namespace
}  // namespace gfx
