// Collision masks: built from frame pixels with a tolerance, from shapes, combined across frames, the mask a
// frame uses, and the precise point, line, ellipse and sprite tests against them at any scale.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// A sprite of width x height whose frames' pixels are given as rows: '#' opaque, '+' alpha 1, '.' clear.
void GiveFrames(CSprite* sprite, const std::vector<std::vector<std::string>>& frames) {
  sprite->height = static_cast<int32_t>(frames[0].size());
  sprite->width = static_cast<int32_t>(frames[0][0].size());
  sprite->frameCount = sprite->bitmapCount = static_cast<int32_t>(frames.size());
  sprite->bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(static_cast<uint32_t>(frames.size() * sizeof(void*)), true));
  for (size_t f = 0; f < frames.size(); ++f) {
    auto* image = new CBitmap32(sprite->width, sprite->height, 0);
    uint32_t* pixels = image->GetData().pixels;
    for (int32_t v = 0; v < sprite->height; ++v)
      for (int32_t u = 0; u < sprite->width; ++u) {
        char c = frames[f][static_cast<size_t>(v)][static_cast<size_t>(u)];
        pixels[v * sprite->width + u] = c == '#' ? 0xFF000000u : c == '+' ? 0x01000000u : 0;
      }
    sprite->bitmaps[f] = image;
  }
}

std::vector<std::string> MaskRows(const CSprite& sprite, int32_t frame) {
  const uint8_t* mask = sprite.MaskOf(frame);
  std::vector<std::string> rows;
  for (int32_t v = 0; v < sprite.height; ++v) {
    std::string row;
    for (int32_t u = 0; u < sprite.width; ++u) row += mask[v * sprite.width + u] != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

const SpriteRect kWhole8 = {0, 0, 7, 7};

TEST(SpriteMaskTest, ShapesAndToleranceMakeMasks) {
  CSprite sprite;
  GiveFrames(&sprite, {std::vector<std::string>(8, "+......."), std::vector<std::string>(8, "........")});
  sprite.SetCollisionMask(true, kBBoxManual, kWhole8, kMaskEllipse, 0);
  const uint8_t* mask = sprite.MaskOf(0);
  EXPECT_EQ(mask[3 * 8 + 0], 1) << "((0 - 3) / 3.5)^2 is about 0.73";
  EXPECT_EQ(mask[0], 0) << "the corner sums to about 1.47";

  sprite.SetCollisionMask(true, kBBoxManual, kWhole8, kMaskPrecise, 128);
  EXPECT_EQ(MaskRows(sprite, 0)[0], "#.......") << "alpha 1 is above a tolerance of 128";
  EXPECT_EQ(MaskRows(sprite, 1)[0], "........");

  sprite.SetCollisionMask(true, kBBoxManual, {2, 2, 5, 5}, kMaskRectangle, 0);
  EXPECT_EQ(MaskRows(sprite, 0), (std::vector<std::string>{"........", "........", "..####..", "..####..", "..####..",
                                                           "..####..", "........", "........"}));
  EXPECT_EQ(sprite.bboxLeft, 2);
}

TEST(SpriteMaskTest, CombinedMasksHoldFrameZeroAndFramesWrap) {
  CSprite sprite;
  GiveFrames(&sprite, {{"#..", "...", "..."}, {"...", ".#.", "..."}, {"...", "...", "..#"}});
  sprite.SetCollisionMask(false, kBBoxAutomatic, {}, kMaskPrecise, 0);
  EXPECT_EQ(MaskRows(sprite, 0), (std::vector<std::string>{"#..", "...", "..."}));
  EXPECT_EQ(MaskRows(sprite, 1), (std::vector<std::string>{"#..", ".#.", "..."}));
  EXPECT_EQ(sprite.MaskOf(-1), sprite.MaskOf(2)) << "frame -1 of 3 masks uses mask 2";
  EXPECT_EQ(sprite.MaskOf(4), sprite.MaskOf(1));
  sprite.SetCollisionMask(true, kBBoxAutomatic, {}, kMaskPrecise, 0);
  EXPECT_EQ(MaskRows(sprite, 1), (std::vector<std::string>{"...", ".#.", "..."}));
}

TEST(SpriteMaskTest, PreciseShapeTests) {
  CSprite sprite;
  GiveFrames(&sprite,
             {{"........", "........", "..#.....", "........", "........", "........", "........", "......##"}});
  sprite.SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  SpriteRect box = {100, 100, 107, 107};
  EXPECT_TRUE(sprite.PreciseCollidePoint(0, box, 100, 100, 1, 1, 0, 102, 102));
  EXPECT_FALSE(sprite.PreciseCollidePoint(0, box, 100, 100, 1, 1, 0, 103, 102));
  // Scaled by 2: room pixel dx 5 maps to floor(5 / 2) = column 2.
  SpriteRect big = {100, 100, 115, 115};
  EXPECT_TRUE(sprite.PreciseCollidePoint(0, big, 100, 100, 2, 2, 0, 105, 105));
  EXPECT_FALSE(sprite.PreciseCollidePoint(0, big, 100, 100, 2, 2, 0, 103, 105));

  EXPECT_EQ(sprite.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 110, 107, 102, 107),
            sprite.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 102, 107, 110, 107));
  EXPECT_TRUE(sprite.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 110, 107, 102, 107));
  EXPECT_TRUE(sprite.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 100, 100, 104, 104)) << "through (102, 102)";
  EXPECT_FALSE(sprite.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 100, 101, 104, 105));

  EXPECT_TRUE(sprite.PreciseCollideEllipse(0, box, 100, 100, 1, 1, 0, {102, 90, 102, 110})) << "width 0: column 102";
  EXPECT_FALSE(sprite.PreciseCollideEllipse(0, box, 100, 100, 1, 1, 0, {103, 90, 103, 110}));
  EXPECT_TRUE(sprite.PreciseCollideRectangle(0, box, 100, 100, 1, 1, 0, {106, 106, 120, 120}));
  EXPECT_FALSE(sprite.PreciseCollideRectangle(0, box, 100, 100, 1, 1, 0, {103, 103, 105, 120}));

  CSprite bare;
  bare.frameCount = 1;
  EXPECT_TRUE(bare.PreciseCollidePoint(0, box, 100, 100, 1, 1, 0, 103, 102)) << "without masks every pixel counts";
  EXPECT_TRUE(bare.PreciseCollideLine(0, box, 100, 100, 1, 1, 0, 100, 101, 104, 105));
}

TEST(SpriteMaskTest, SpritesMeetOnlyWhereBothAreSolid) {
  CSprite a, b;
  GiveFrames(&a, {{"#.", ".."}});
  GiveFrames(&b, {{"..", ".#"}});
  a.SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  b.SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  // b one pixel up and left of a: a's solid (10, 10) meets b's solid (9 + 1, 9 + 1).
  EXPECT_TRUE(a.PreciseCollideSprite(0, {10, 10, 11, 11}, 10, 10, 1, 1, 0, &b, 0, {9, 9, 10, 10}, 9, 9, 1, 1, 0));
  // Diagonal neighbours only: b's solid pixel at (11, 11) and a's at (10, 10) share no room pixel.
  EXPECT_FALSE(a.PreciseCollideSprite(0, {10, 10, 11, 11}, 10, 10, 1, 1, 0, &b, 0, {10, 10, 11, 11}, 10, 10, 1, 1, 0));
  // Scaled: a at scale 2 covers (10..11, 10..11) with its solid pixel.
  EXPECT_TRUE(a.PreciseCollideSprite(0, {10, 10, 13, 13}, 10, 10, 2, 2, 0, &b, 0, {10, 10, 11, 11}, 10, 10, 1, 1, 0));
}

// An 8 x 8 ring two pixels thick around a 4 x 4 hole and a solid 2 x 2 dot, both with precise masks.
void MakeRingAndDot(CSprite* ring, CSprite* dot) {
  GiveFrames(ring, {{"########", "########", "##....##", "##....##", "##....##", "##....##", "########", "########"}});
  GiveFrames(dot, {{"##", "##"}});
  ring->SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  dot->SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
}

// A precise test's answer and the one expected.
struct Answer {
  const char* what;
  bool expected, found;
};

// A mask scaled 100,000 times covers 800,000 x 800,000 room pixels: each test gives the answer worked out by
// hand from the edges of the mask's pixels, in the time its mask's own pixels take.
TEST(SpriteMaskTest, HugelyScaledMasksAnswerAtTheEdgesOfTheirPixels) {
  CSprite ring, dot;
  MakeRingAndDot(&ring, &dot);
  constexpr float kScale = 100000;
  const SpriteRect box = {0, 0, 799999, 799999};  // the ring at (0, 0); its hole is 200000..599999 both ways
  const Answer cases[] = {
      {"rectangle in the hole", false,
       ring.PreciseCollideRectangle(0, box, 0, 0, kScale, kScale, 0, {200000, 200000, 599999, 599999})},
      {"rectangle one column into the wall", true,
       ring.PreciseCollideRectangle(0, box, 0, 0, kScale, kScale, 0, {200000, 200000, 600000, 599999})},
      {"ellipse filling the hole", false,
       ring.PreciseCollideEllipse(0, box, 0, 0, kScale, kScale, 0, {200000, 200000, 599999, 599999})},
      {"ellipse reaching one column left", true,
       ring.PreciseCollideEllipse(0, box, 0, 0, kScale, kScale, 0, {199998, 200000, 599999, 599999})},
      {"line across the hole", false, ring.PreciseCollideLine(0, box, 0, 0, kScale, kScale, 0, 200000, 210000, 599999, 590000)},
      {"line into the wall", true, ring.PreciseCollideLine(0, box, 0, 0, kScale, kScale, 0, 200000, 210000, 600000, 590000)},
      {"turned line into the wall", true,
       ring.PreciseCollideLine(0, box, 0, 0, kScale, kScale, 0.01f, 300000, 300000, 700000, 300001)},
      // The sprite test multiplies by the reciprocal scale, a little under 1e-5 in single precision: room
      // column 200000 is ring column 1.99999995, truncated to 1.
      {"dot as large in the hole", false,
       ring.PreciseCollideSprite(0, box, 0, 0, kScale, kScale, 0, &dot, 0, {200100, 300000, 400099, 499999}, 200100,
                                 300000, kScale, kScale, 0)},
      {"dot as large at the hole's edge", true,
       ring.PreciseCollideSprite(0, box, 0, 0, kScale, kScale, 0, &dot, 0, {200000, 300000, 399999, 499999}, 200000,
                                 300000, kScale, kScale, 0)},
      {"mirrored ring, rectangle in the hole", false,
       ring.PreciseCollideRectangle(0, box, 800000, 0, -kScale, kScale, 0, {200001, 200000, 600000, 599999})},
  };
  for (const Answer& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
}

// A mask scaled a few times: rows that share a frame row are searched once, each of their columns looked at.
TEST(SpriteMaskTest, MasksScaledAFewTimesAnswerAtTheEdgesOfTheirPixels) {
  CSprite ring, dot;
  MakeRingAndDot(&ring, &dot);
  const SpriteRect box = {0, 0, 23, 23};  // the ring at (0, 0) scaled 3; its hole is 6..17 both ways
  const Answer cases[] = {
      {"rectangle in the hole", false, ring.PreciseCollideRectangle(0, box, 0, 0, 3, 3, 0, {6, 6, 17, 17})},
      {"rectangle one column into the wall", true, ring.PreciseCollideRectangle(0, box, 0, 0, 3, 3, 0, {6, 6, 18, 17})},
      {"rectangle one row into the wall", true, ring.PreciseCollideRectangle(0, box, 0, 0, 3, 3, 0, {6, 5, 17, 17})},
      {"ellipse filling the hole", false, ring.PreciseCollideEllipse(0, box, 0, 0, 3, 3, 0, {6, 6, 17, 17})},
      {"ellipse reaching one row up", true, ring.PreciseCollideEllipse(0, box, 0, 0, 3, 3, 0, {6, 4, 17, 17})},
      {"dot as large in the hole", false,
       ring.PreciseCollideSprite(0, box, 0, 0, 3, 3, 0, &dot, 0, {6, 6, 11, 11}, 6, 6, 3, 3, 0)},
      {"dot as large one row into the wall", true,
       ring.PreciseCollideSprite(0, box, 0, 0, 3, 3, 0, &dot, 0, {6, 5, 11, 10}, 6, 5, 3, 3, 0)},
  };
  for (const Answer& c : cases) EXPECT_EQ(c.found, c.expected) << c.what;
}

// Turned, a scaled mask is searched row by row; the shut-down signal ends the search early (the run is
// ending and needs no answer), as the rows of a turned mask scaled far enough would take minutes.
TEST(SpriteMaskTest, TheShutDownSignalEndsALongPreciseSearch) {
  CSprite corner;
  // Only the bottom right pixel is solid: the rows walked first find nothing.
  GiveFrames(&corner, {{"....", "....", "....", "...#"}});
  corner.SetCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  auto search = [&corner] {
    bool rectangle = corner.PreciseCollideRectangle(0, {-100, -100, 4100, 4100}, 0, 0, 1000, 1000, 1,
                                                    {-100, -100, 4100, 4100});
    bool line = corner.PreciseCollideLine(0, {-100, -100, 40100, 40100}, 0, 0, 10000, 10000, 1, 0, 0, 39500, 40000);
    return rectangle && line;
  };
  ASSERT_TRUE(search());
  EXPECT_EXIT(
      {
        Run_WatchTerminationSignals();
        std::raise(SIGTERM);
        std::_Exit(search() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
