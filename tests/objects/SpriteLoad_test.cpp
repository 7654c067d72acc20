// The SPRT record read from a game file: size, origin, box and masks as stored, the box an instance takes
// from them, and damaged records refused with a message instead of read past the file.
#include <gtest/gtest.h>

#include "Files/Object/Object_Instance.h"
#include "MotionFixture.h"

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
      // Masks of a sprite of no pixels take no bytes: only their count can hold them back.
      {"more masks than frames", 1, 2, "has 2 masks for 1 frames"},
      {"a huge count of masks", 1, 100000000, "has 100000000 masks for 1 frames"},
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

}  // namespace
