// The test skeleton (described in SkeletonFixture.h).
#include "support/SkeletonFixture.h"

#include <vector>

namespace test {

// Supplies one skeleton as matching parts: the JSON text, the atlas text and the painted page,
// which SkeletonFixtureBlock gathers into a block and SkeletonFixtureSprite wraps in a sprite. The
// parts refer to each other by name and by pixel position: attachments name atlas regions, and
// those regions name rectangles that the page paints. A change to one part therefore usually needs
// the same change in the others.
std::string SkeletonFixtureJson() {
  // With scale inherited, "middle" lands at (40, 10), as its 5 is doubled along the turned axis,
  // and "tip" at (40, 16) with its own -90 cancelling the 90. The skinned vertices read as a bone
  // count, then bone index, x, y and weight for each bone: the first vertex shares bones 1 and 2
  // at 0.5 each, the second hangs on bone 2 alone at (2, 0).
  return R"({
  "skeleton": { "hash": "test", "width": 64, "height": 32 },
  "bones": [
    { "name": "root" },
    { "name": "upper", "parent": "root", "length": 5, "x": 40, "y": 0, "rotation": 90, "scaleX": 2 },
    { "name": "middle", "parent": "upper", "length": 3, "x": 5, "y": 0 },
    { "name": "tip", "parent": "middle", "x": 3, "y": 0, "rotation": -90 }
  ],
  "slots": [
    { "name": "body", "bone": "root", "attachment": "body" },
    { "name": "hand", "bone": "tip", "color": "ffffffff", "attachment": "hand" },
    { "name": "hitbox", "bone": "root", "attachment": "hitbox" },
    { "name": "mesh", "bone": "upper", "attachment": "mesh" },
    { "name": "skin", "bone": "root", "attachment": "skin" },
    { "name": "empty", "bone": "root" }
  ],
  "skins": {
    "default": {
      "body": { "body": { "x": 8, "y": 8, "width": 16, "height": 16 } },
      "hand": { "hand": { "width": 8, "height": 8 }, "alt": { "path": "body", "width": 4, "height": 4 } },
      "hitbox": { "hitbox": { "type": "boundingbox", "vertices": [ 0, 0, 16, 0, 16, 16, 0, 16 ] } },
      "mesh": { "mesh": { "type": "mesh", "path": "hand", "uvs": [ 0, 0, 1, 0, 0, 1 ],
                          "vertices": [ 0, 0, 4, 0, 0, 4 ], "triangles": [ 0, 1, 2 ], "hull": 3 } },
      "skin": { "skin": { "type": "skinnedmesh", "path": "hand", "uvs": [ 0, 0, 1, 1 ],
                          "vertices": [ 2, 1, 0, 0, 0.5, 2, 0, 0, 0.5,  1, 2, 2, 0, 1 ],
                          "triangles": [ 0, 1, 0 ] } }
    },
    "red": {
      "body": { "body": { "path": "body_red", "x": 8, "y": 8, "width": 16, "height": 16 } },
      "hand": { "alt": { "path": "body_red", "width": 4, "height": 4 } }
    }
  },
  "events": { "step": { "int": 1 } },
  "animations": {
    "walk": {
      "bones": {
        "upper": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] },
        "middle": { "translate": [ { "time": 0, "x": 0, "y": 0, "curve": "stepped" }, { "time": 1, "x": 10, "y": 0 } ] },
        "tip": { "scale": [ { "time": 0, "x": 1, "y": 1, "curve": [ 0.25, 0, 0.75, 1 ] }, { "time": 1, "x": 2, "y": 2 } ] }
      },
      "slots": {
        "body": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 1, "color": "000000ff" } ] },
        "hand": { "attachment": [ { "time": 0, "name": "hand" }, { "time": 0.5, "name": null } ] }
      },
      "draworder": [ { "time": 0.5, "offsets": [ { "slot": "body", "offset": 1 } ] } ],
      "events": [ { "time": 0.25, "name": "step" } ]
    },
    "still": { "bones": { "upper": { "rotate": [ { "time": 0, "angle": 0 } ] } } },
    "turn": { "bones": { "upper": { "rotate": [ { "time": 0, "angle": 60 }, { "time": 0.5, "angle": 60 } ] } } },
    "empty": {}
  }
})";
}

// Each xy and size here must match a rectangle filled in SkeletonFixturePage: "body" covers both
// its red and green halves, from x 0 to 15.
std::string SkeletonFixtureAtlas() {
  return "\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
         "body\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
         "hand\n  rotate: false\n  xy: 16, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
         "body_red\n  rotate: false\n  xy: 32, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
}

// Pixels are stored row by row as ARGB, so (8, 1) is at 1 * 64 + 8 = 72. What no fill touches
// stays 0, fully transparent. The fill has no bounds check, so rectangles must stay inside 64 x
// 32.
std::vector<uint8_t> SkeletonFixturePage() {
  std::vector<uint32_t> pixels(64 * 32, 0);
  auto fill = [&](int left, int top, int width, int height, uint32_t colour) {
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) pixels[static_cast<size_t>(y * 64 + x)] = colour;
  };
  fill(0, 0, 8, 16, kSkeletonRed);
  fill(8, 0, 8, 16, kSkeletonGreen);
  fill(16, 0, 8, 8, 0xFFFFFFFF);
  fill(32, 0, 16, 16, kSkeletonBlue);
  return gamebuilder::EncodePng(64, 32, pixels);
}

gamebuilder::SkeletonBlock SkeletonFixtureBlock() {
  gamebuilder::SkeletonBlock block;
  block.skeleton = SkeletonFixtureJson();
  block.atlas = SkeletonFixtureAtlas();
  block.pageImage = SkeletonFixturePage();
  // These repeat the size that the page was encoded with and that the atlas states.
  block.pageWidth = 64;
  block.pageHeight = 32;
  return block;
}

// Only the name, the precise flag and the skeleton are set; size, origin and box keep the defaults
// of the builder's Sprite.
gamebuilder::Sprite SkeletonFixtureSprite(const std::string& name) {
  gamebuilder::Sprite sprite;
  sprite.name = name;
  sprite.precise = true;
  sprite.skeleton = SkeletonFixtureBlock();
  return sprite;
}

}  // namespace test
