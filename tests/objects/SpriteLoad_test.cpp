// The SPRT record read from a game file: size, origin, box and masks as stored, the box an instance takes
// from them, vector entries, and damaged records refused with a message instead of read past the file.
#include <gtest/gtest.h>

#include "Files/Object/Object_Instance.h"
#include "MotionFixture.h"
#include "tools/gamebuilder/VectorData.h"

namespace {

class SpriteLoadTest : public test::MotionTest {};

TEST_F(SpriteLoadTest, TheRecordAsStored) {
  test::TestSprite record;
  record.name = "spr_ring";
  record.width = 9;
  record.height = 2;
  record.xOrigin = 4;
  record.yOrigin = 1;
  record.left = 1;
  record.top = 0;
  record.right = 8;
  record.bottom = 1;
  record.precise = true;
  record.frames = 2;
  record.masks = {{"#........", "........#"}, {".........", "#########"}};
  int32_t index = Sprite(record);
  ASSERT_TRUE(Load()) << LoadError();
  const CSprite* sprite = Sprite_Get(index);
  ASSERT_NE(sprite, nullptr);
  EXPECT_STREQ(Sprite_GetName(index), "spr_ring");
  EXPECT_EQ(Sprite_Find("spr_ring"), index);
  EXPECT_EQ(sprite->frameCount, 2);
  EXPECT_EQ((std::vector<int32_t>{sprite->bboxLeft, sprite->bboxTop, sprite->bboxRight, sprite->bboxBottom}),
            (std::vector<int32_t>{1, 0, 8, 1}));
  EXPECT_EQ(sprite->boundingRadius, 6) << "from the origin (4, 1) to the corner (9, 2): sqrt(26) rounded up";
  ASSERT_EQ(sprite->maskCount, 2);
  EXPECT_EQ(sprite->separateMasks, 1);
  const uint8_t* mask = sprite->MaskOf(0);
  EXPECT_EQ(mask[0], 1);
  EXPECT_EQ(mask[8], 0);
  EXPECT_EQ(mask[9 + 8], 1) << "the ninth pixel of a row comes from the row's second byte";
  EXPECT_EQ(Sprite_Get(index + 1), nullptr);
  EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
}

// Sizes and origins are the file's: a sprite as large as the numbers go keeps the largest radius there is.
TEST_F(SpriteLoadTest, AHugeSpriteHasTheLargestRadius) {
  test::TestSprite record;
  record.name = "spr_huge";
  record.width = INT32_MAX;
  record.height = INT32_MAX;
  record.xOrigin = -INT32_MAX;
  record.frames = 0;
  int32_t index = Sprite(record);
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_NE(Sprite_Get(index), nullptr);
  EXPECT_EQ(Sprite_Get(index)->boundingRadius, INT32_MAX);
}

TEST_F(SpriteLoadTest, DamagedRecordsAreRefused) {
  struct Case {
    const char* what;
    int32_t frames, masks;
    const char* message;
    int32_t size = 16;  // width and height
  };
  const Case cases[] = {
      {"frames past the end", 1000000, 0, "frames lie outside the file"},
      {"a negative frame count", -5, 0, "has -5 frames"},
      {"masks past the end", 1, 1, "masks of 4000 x 4000 pixels lie outside the file", 4000},
      // Every mask is read, those past the frames too, so every one must be in the file.
      {"masks past the frames past the end", 1, 100000000, "100000000 masks of 4000 x 4000 pixels lie outside the file",
       4000},
      {"a negative mask count", 1, -1, "-1 masks of 16 x 16 pixels"},
      {"more masks than a table holds", 1, 300000000, "has 300000000 masks", 1},
  };
  for (const Case& c : cases) {
    game.AddChunk("SPRT", [&c](gamebuilder::ChunkWriter& w) {
      w.Table(1, [&w, &c](size_t) {
        w.String("spr_bad");
        for (int32_t v : {c.size, c.size, 0, 15, 15, 0, 1, 0, 1, 2, 1, 0, 0}) w.I32(v);
        w.I32(c.frames);
        w.U32(0);
        w.I32(c.masks);
        w.U32(0);
        return true;
      });
    });
    EXPECT_FALSE(Load()) << c.what;
    EXPECT_NE(LoadError().find(c.message), std::string::npos) << c.what << ": " << LoadError();
    TearDown();
    game.~GameBuilder();
    new (&game) gamebuilder::GameBuilder(gamebuilder::CodeMode::Bytecode);
    SetUp();
  }
}

// The precise tests take the image index modulo the mask count, so masks past the frames are kept: an image
// index past the frames reaches them.
TEST_F(SpriteLoadTest, MasksPastTheFramesAreKept) {
  test::TestSprite record;
  record.width = 2;
  record.height = 1;
  record.right = 1;
  record.bottom = 0;
  record.precise = true;
  record.frames = 2;
  record.masks = {{"#."}, {".#"}, {"##"}};
  int32_t extra = Sprite(record);
  ASSERT_TRUE(Load()) << LoadError();
  const CSprite* sprite = Sprite_Get(extra);
  ASSERT_NE(sprite, nullptr);
  ASSERT_EQ(sprite->maskCount, 3);
  EXPECT_EQ(sprite->separateMasks, 0) << "the file's count is not the frame count";
  std::vector<uint8_t> pixels;
  for (int32_t frame = 0; frame < 4; ++frame)
    pixels.insert(pixels.end(), sprite->MaskOf(frame), sprite->MaskOf(frame) + 2);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 0, 0, 1, 1, 1, 1, 0}));
  const SpriteRect box = {0, 0, 1, 0};
  EXPECT_TRUE(sprite->PreciseCollidePoint(2, box, 0, 0, 1, 1, 0, 1, 0)) << "image index 2 tests the third mask";
  EXPECT_FALSE(sprite->PreciseCollidePoint(3, box, 0, 0, 1, 1, 0, 1, 0)) << "image index 3 the first";
}

// Masks of a sprite of no pixels take no bytes and are all alike: a damaged count of them costs nothing.
TEST_F(SpriteLoadTest, AHugeCountOfMasksOfNoPixelsKeepsOne) {
  game.AddChunk("SPRT", [](gamebuilder::ChunkWriter& w) {
    w.Table(1, [&w](size_t) {
      w.String("spr_empty");
      for (int32_t v : {0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 1, 0, 0}) w.I32(v);
      w.I32(1);
      w.U32(0);
      w.I32(100000000);
      return true;
    });
  });
  ASSERT_TRUE(Load()) << LoadError();
  ASSERT_NE(Sprite_Get(0), nullptr);
  EXPECT_EQ(Sprite_Get(0)->maskCount, 1);
  EXPECT_EQ(Sprite_Get(0)->hasMasks, 1);
}

}  // namespace

namespace {

// A vector square of 20 x 20 pixels in a 30 x 30 frame, with a 2 x 2 mask.
gamebuilder::VectorData VectorSquare() {
  using namespace gamebuilder;
  VectorData data;
  data.items.push_back(VectorShape(1, {VectorSolid(0xFFFF0000)}, {VectorRectangle(0, 0, 400, 400, 0)}));
  data.frames.push_back({{VectorShow(0, 1)}, {0, 600, 0, 600}});
  data.frames.push_back({{VectorShow(0, 1, 100, 100)}, {0, 600, 0, 600}});
  data.bounds = {-20, 600, 0, 610};
  data.width = data.height = 2;
  data.masks = {RunLengths({"#.", ".#"})};
  return data;
}

gamebuilder::Sprite VectorEntry(const std::string& name, bool precise, const gamebuilder::VectorData& data) {
  gamebuilder::Sprite sprite;
  sprite.name = name;
  sprite.width = sprite.height = 8;
  sprite.xOrigin = 1;
  sprite.yOrigin = 2;
  sprite.left = 3;
  sprite.top = 4;
  sprite.right = 5;
  sprite.bottom = 6;
  sprite.precise = precise;
  sprite.vectorData = gamebuilder::WriteVectorData(data);
  return sprite;
}

// A sprite of the game file keeps its entry's box and origin unless it is precise; its frames, size and
// masks come from its vector data either way, and masks are built only when it is precise.
TEST_F(SpriteLoadTest, VectorEntries) {
  int32_t plain = game.AddSprite(VectorEntry("spr_plain", false, VectorSquare()));
  int32_t precise = game.AddSprite(VectorEntry("spr_precise", true, VectorSquare()));
  gamebuilder::VectorData noMasks = VectorSquare();
  noMasks.masks.clear();
  int32_t unmasked = game.AddSprite(VectorEntry("spr_unmasked", true, noMasks));
  ASSERT_TRUE(Load()) << LoadError();
  struct Case {
    int32_t index;
    int32_t width, height, left, top, right, bottom, xOrigin, radius, masks;
  };
  const Case cases[] = {
      // The radius reaches the farthest corner of the box from the origin (1, 2), truncated.
      {plain, 2, 2, 3, 4, 5, 6, 1, 5, 0},
      {precise, 2, 2, -1, 0, 30, 30, 1, 40, 1},
      {unmasked, 30, 30, -1, 0, 30, 30, 1, 40, 0},
  };
  for (const Case& c : cases) {
    const CSprite* s = Sprite_Get(c.index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kSpriteVector) << c.index;
    EXPECT_EQ(s->vectorFromDataFile, 1) << c.index;
    EXPECT_EQ(s->frameCount, 2) << c.index;
    EXPECT_EQ((std::vector<int32_t>{s->width, s->height, s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom,
                                    s->xOrigin, s->boundingRadius, s->maskCount}),
              (std::vector<int32_t>{c.width, c.height, c.left, c.top, c.right, c.bottom, c.xOrigin, c.radius, c.masks}))
        << c.index;
  }
}

TEST_F(SpriteLoadTest, DamagedVectorDataIsABadGameFile) {
  gamebuilder::VectorData data = VectorSquare();
  data.items[0].groups[0].meshes[0].fillTriangles[0][1] = 4;
  game.AddSprite(VectorEntry("spr_bad", false, data));
  EXPECT_FALSE(Load());
  EXPECT_NE(LoadError().find("its vector data is damaged: item 0: fill triangle index 4 is past its 4 points"),
            std::string::npos)
      << LoadError();
}

// The vector data ends with the sprite chunk: a cut entry is not read into what follows it.
TEST_F(SpriteLoadTest, VectorDataEndsWithTheChunk) {
  gamebuilder::Sprite sprite = VectorEntry("spr_cut", false, VectorSquare());
  sprite.vectorData.resize(sprite.vectorData.size() - 8);
  game.AddSprite(sprite);
  game.AddBackground({"bg", false, false, true, -1});
  EXPECT_FALSE(Load());
  EXPECT_NE(LoadError().find("its vector data is damaged: "), std::string::npos) << LoadError();
}

}  // namespace
