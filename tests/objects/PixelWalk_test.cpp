// The precise tests against a walk over every pixel they cover, each room pixel mapped into the frame as the
// rules say with every rounding to single precision made where the optimizer must keep it. Built into the
// sanitized test program and again, alone with the Release flags, into test_pixel_walk_optimized: a rounding
// that only optimized code drops changes the tests' answers there but not the walk's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Sprite/Sprite_Main.h"

namespace {

// Random cases of each kind: the optimized program walks many more in the time the sanitized one walks these.
#ifdef NDEBUG
constexpr int32_t kRandomCases = 200000;
#else
constexpr int32_t kRandomCases = 10000;
#endif

// v rounded to single precision, through a store the optimizer may not leave out.
double Single(double v) {
  volatile float rounded = static_cast<float>(v);
  return rounded;
}

// ---------------------------------------------------------------------------------------------------------
// The walk

// An instance as the precise tests see it: its mask sprite, box, place (rounded) and image scale and angle.
struct Pose {
  const CSprite* sprite;
  SpriteRect box;
  int32_t x, y;
  float xscale, yscale, angle;
};

// sin and cos of the negated angle in radians, the angle and each result rounded to single precision.
struct Turn {
  double s, c;
};
Turn TurnOf(float angle) {
  double a = Single(-static_cast<double>(angle) * 3.1415927410125732 / 180.0);
  return {Single(std::sin(a)), Single(std::cos(a))};
}

// The mask byte of frame pixel (u, v); 1 for a sprite without masks.
int32_t MaskAt(const CSprite* sprite, double u, double v) {
  const uint8_t* mask = sprite->MaskOf(0);
  if (mask == nullptr) return 1;
  return mask[static_cast<int64_t>(v) * sprite->width + static_cast<int64_t>(u)];
}

bool InFrame(const CSprite* sprite, double u, double v) {
  return u >= 0 && u < sprite->width && v >= 0 && v < sprite->height;
}

// The sprite test's mapping of room pixel (X, Y) into the pose's frame: whether it lands on a solid pixel.
struct TruncMapping {
  const Pose& p;
  bool exact;
  Turn t;
  double ix, iy;

  TruncMapping(const Pose& p, bool exact, bool unturned)
      : p(p),
        exact(exact),
        t(unturned ? Turn{0, 1} : TurnOf(p.angle)),
        ix(Single(1.0 / p.xscale)),
        iy(Single(1.0 / p.yscale)) {}
  bool Solid(int64_t X, int64_t Y) const {
    if (exact) {
      auto u = static_cast<double>(p.sprite->xOrigin + (X - p.x)),
           v = static_cast<double>(p.sprite->yOrigin + (Y - p.y));
      return InFrame(p.sprite, u, v) && MaskAt(p.sprite, u, v) != 0;
    }
    double dx = static_cast<double>(X - p.x), dy = static_cast<double>(Y - p.y);
    double u = std::trunc((dy * t.s + dx * t.c) * ix + p.sprite->xOrigin);
    double v = std::trunc((dy * t.c - dx * t.s) * iy + p.sprite->yOrigin);
    return InFrame(p.sprite, u, v) && MaskAt(p.sprite, u, v) != 0;
  }
};

bool WalkSprites(const Pose& a, const Pose& b) {
  bool unit = Single(1.0 / a.xscale) == 1 && Single(1.0 / a.yscale) == 1 && Single(1.0 / b.xscale) == 1 &&
              Single(1.0 / b.yscale) == 1;
  bool unturned = a.angle == 0 && b.angle == 0;
  TruncMapping first{a, unit && unturned, unturned}, second{b, unit && unturned, unturned};
  int64_t left = std::max(a.box.left, b.box.left), right = std::min(a.box.right, b.box.right);
  int64_t top = std::max(a.box.top, b.box.top), bottom = std::min(a.box.bottom, b.box.bottom);
  for (int64_t X = left; X <= right; ++X)
    for (int64_t Y = top; Y <= bottom; ++Y)
      if (first.Solid(X, Y) && second.Solid(X, Y)) return true;
  return false;
}

// The shape tests' mapping: the offset (dx, dy) from the instance, floored after rounding to single
// precision, or room pixel (X, Y) at whole offsets when neither scaled nor turned.
struct FloorMapping {
  const Pose& p;
  bool whole;
  Turn t;

  FloorMapping(const Pose& p, bool whole, Turn t) : p(p), whole(whole), t(t) {}
  bool SolidAt(double dx, double dy) const {
    double u = std::floor(Single((dy * t.s + dx * t.c) / p.xscale + p.sprite->xOrigin));
    double v = std::floor(Single((dy * t.c - dx * t.s) / p.yscale + p.sprite->yOrigin));
    return InFrame(p.sprite, u, v) && MaskAt(p.sprite, u, v) == 1;
  }
  bool Solid(int64_t X, int64_t Y) const {
    if (!whole) return SolidAt(static_cast<double>(X - p.x), static_cast<double>(Y - p.y));
    auto u = static_cast<double>(p.sprite->xOrigin - p.x + X), v = static_cast<double>(p.sprite->yOrigin - p.y + Y);
    return InFrame(p.sprite, u, v) && MaskAt(p.sprite, u, v) == 1;
  }
};

constexpr float kNoAngle = 0.0001f;

FloorMapping ShapeMapping(const Pose& p) {
  return {p, p.xscale == 1 && p.yscale == 1 && std::fabs(p.angle) < kNoAngle, TurnOf(p.angle)};
}

bool WalkPoint(const Pose& p, int32_t px, int32_t py) {
  if (p.sprite->MaskOf(0) == nullptr) return true;
  Turn t = std::fabs(p.angle) < kNoAngle ? Turn{0, 1} : TurnOf(p.angle);
  return FloorMapping(p, false, t).SolidAt(static_cast<double>(px - p.x), static_cast<double>(py - p.y));
}

// A rectangle of room pixels, inclusive, that may reach past the 32-bit range.
struct Area {
  int64_t left, top, right, bottom;
};

Area AreaOf(const SpriteRect& r) { return {r.left, r.top, r.right, r.bottom}; }

SpriteEllipse EllipseIn(const Area& a) {
  return SpriteEllipse(static_cast<double>(a.left), static_cast<double>(a.top), static_cast<double>(a.right),
                       static_cast<double>(a.bottom));
}

// Whether a pixel of the overlap of the box and the rectangle inside the ellipse (when asked) is solid.
bool WalkArea(const Pose& p, const Area& r, bool ellipse) {
  if (p.sprite->MaskOf(0) == nullptr) return true;
  auto cx = static_cast<float>((r.left + r.right) / 2), rx = static_cast<float>((r.right - r.left) / 2);
  auto cy = static_cast<float>((r.top + r.bottom) / 2), ry = static_cast<float>((r.bottom - r.top) / 2);
  FloorMapping m = ShapeMapping(p);
  int64_t left = std::max<int64_t>(p.box.left, r.left), right = std::min<int64_t>(p.box.right, r.right);
  int64_t top = std::max<int64_t>(p.box.top, r.top), bottom = std::min<int64_t>(p.box.bottom, r.bottom);
  for (int64_t X = left; X <= right; ++X)
    for (int64_t Y = top; Y <= bottom; ++Y) {
      // 0 / 0 on an axis of radius 0 makes the sum undefined, which is not above 1.
      double a = (static_cast<double>(X) - cx) / rx, b = (static_cast<double>(Y) - cy) / ry;
      if (ellipse && a * a + b * b > 1) continue;
      if (m.Solid(X, Y)) return true;
    }
  return false;
}

bool WalkLine(const Pose& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (p.sprite->MaskOf(0) == nullptr) return true;
  if (x1 == x2 || y1 == y2)
    return WalkArea(p, AreaOf({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}), false);
  FloorMapping m(p, false, TurnOf(p.angle));
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    int64_t xa = x1, ya = y1, xb = x2, yb = y2;
    if (y2 < y1) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    double slope = Single(static_cast<double>(xb - xa) / static_cast<double>(yb - ya));
    for (int64_t Y = std::max<int64_t>(p.box.top, ya); Y <= std::min<int64_t>(p.box.bottom, yb); ++Y)
      if (m.SolidAt(static_cast<double>(Y - ya) * slope + static_cast<double>(xa) - p.x, static_cast<double>(Y - p.y)))
        return true;
    return false;
  }
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  double slope = Single(static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1));
  for (int64_t X = std::max<int64_t>(p.box.left, x1); X <= std::min<int64_t>(p.box.right, x2); ++X)
    if (m.SolidAt(static_cast<double>(X - p.x), static_cast<double>(X - x1) * slope + static_cast<double>(y1) - p.y))
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Cases

// A mask as rows of '#' (solid) and '.'; none for a sprite without masks.
struct MaskShape {
  std::vector<std::string> rows;
  int32_t xOrigin, yOrigin;
};

std::unique_ptr<CSprite> MakeSprite(const MaskShape& shape, bool masks) {
  auto sprite = std::make_unique<CSprite>();
  sprite->height = static_cast<int32_t>(shape.rows.size());
  sprite->width = static_cast<int32_t>(shape.rows[0].size());
  sprite->xOrigin = shape.xOrigin;
  sprite->yOrigin = shape.yOrigin;
  sprite->frameCount = 1;
  if (masks) {
    // One run of one pixel per byte.
    std::vector<uint8_t> runs;
    for (const std::string& row : shape.rows)
      for (char c : row) runs.push_back(c == '#' ? 0x80 : 0x00);
    const uint8_t* list = runs.data();
    auto length = static_cast<int32_t>(runs.size());
    sprite->MasksFromRuns(&list, &length, 1);
  }
  return sprite;
}

std::string Describe(const Pose& p) {
  std::ostringstream out;
  out.precision(9);
  out << p.sprite->width << "x" << p.sprite->height << " origin (" << p.sprite->xOrigin << "," << p.sprite->yOrigin
      << ")" << (p.sprite->MaskOf(0) == nullptr ? " no masks" : "") << " at (" << p.x << "," << p.y << ") scales "
      << p.xscale << "," << p.yscale << " angle " << p.angle << " box " << p.box.left << "," << p.box.top << ","
      << p.box.right << "," << p.box.bottom;
  return out.str();
}

// Numbers from a fixed seed, the same on every machine.
class Random {
 public:
  explicit Random(uint32_t seed = 20240611) : m_engine(seed) {}
  // 0 .. n - 1.
  int32_t Below(int32_t n) { return static_cast<int32_t>(m_engine() % static_cast<uint32_t>(n)); }
  int32_t Between(int32_t low, int32_t high) { return low + Below(high - low + 1); }
  // A number of hundredths between low and high hundredths, either sign.
  float Hundredths(int32_t low, int32_t high) {
    auto value = static_cast<float>(Between(low, high)) / 100.0f;
    return Below(2) == 0 ? value : -value;
  }

 private:
  std::mt19937 m_engine;
};

MaskShape RandomMask(Random& r) {
  MaskShape shape;
  int32_t width = r.Between(1, 8), height = r.Between(1, 8);
  // Solid throughout, or each pixel solid one time in (density + 1).
  int32_t density = r.Below(4);
  for (int32_t v = 0; v < height; ++v) {
    std::string row;
    for (int32_t u = 0; u < width; ++u) row += density == 0 || r.Below(density + 1) != 0 ? '#' : '.';
    shape.rows.push_back(row);
  }
  shape.xOrigin = r.Between(-2, width + 1);
  shape.yOrigin = r.Between(-2, height + 1);
  return shape;
}

// Unscaled, mirrored, shrunk, a few times larger, or large enough that the tests group pixels.
float RandomScale(Random& r) {
  switch (r.Below(6)) {
    case 0:
      return 1;
    case 1:
      return r.Below(2) == 0 ? 1.0f : -1.0f;
    case 2:
      return r.Hundredths(10, 300);
    case 3:
      return r.Hundredths(300, 1200);
    default:
      return r.Hundredths(1200, 2400);
  }
}

// None, right angles, about none, or any.
float RandomAngle(Random& r) {
  switch (r.Below(8)) {
    case 0:
    case 1:
      return 0;
    case 2:
      return static_cast<float>(r.Between(-4, 4) * 90);
    case 3:
      return r.Hundredths(1, 2) / 1000.0f;
    default:
      return r.Hundredths(0, 36000);
  }
}

// A box around the turned and scaled frame, its edges moved in or out by up to two pixels.
SpriteRect RandomBox(Random& r, const CSprite* sprite, int32_t x, int32_t y, float xscale, float yscale, float angle) {
  double a = angle * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (int32_t u : {-sprite->xOrigin, sprite->width - sprite->xOrigin})
    for (int32_t v : {-sprite->yOrigin, sprite->height - sprite->yOrigin}) {
      double px = u * static_cast<double>(xscale), py = v * static_cast<double>(yscale);
      double dx = c * px + s * py, dy = c * py - s * px;
      left = std::min(left, dx), right = std::max(right, dx), top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  return {x + static_cast<int32_t>(std::floor(left)) + r.Between(-2, 2),
          y + static_cast<int32_t>(std::floor(top)) + r.Between(-2, 2),
          x + static_cast<int32_t>(std::ceil(right)) - 1 + r.Between(-2, 2),
          y + static_cast<int32_t>(std::ceil(bottom)) - 1 + r.Between(-2, 2)};
}

// A random sprite (one in eight without masks) and an instance of it near (x, y).
struct Placed {
  std::unique_ptr<CSprite> sprite;
  Pose pose;
};
Placed RandomPlaced(Random& r, int32_t x, int32_t y) {
  Placed placed;
  placed.sprite = MakeSprite(RandomMask(r), r.Below(8) != 0);
  float xscale = RandomScale(r), yscale = RandomScale(r), angle = RandomAngle(r);
  placed.pose = {
      placed.sprite.get(), RandomBox(r, placed.sprite.get(), x, y, xscale, yscale, angle), x, y, xscale, yscale, angle};
  return placed;
}

// A sprite test with its boxes as the instances' own; expected is the walk's answer.
struct SpriteCase {
  const char* what;
  MaskShape mine;
  Pose myPose;
  MaskShape theirs;
  Pose theirPose;
  bool expected;
};

bool CollideSprites(const Pose& a, const Pose& b) {
  return a.sprite->PreciseCollideSprite(0, a.box, a.x, a.y, a.xscale, a.yscale, a.angle, b.sprite, 0, b.box, b.x, b.y,
                                        b.xscale, b.yscale, b.angle);
}

// The first few cases that differ are told in full; the count covers all.
class Differences {
 public:
  void Check(bool found, bool walked, const std::string& what) {
    if (found == walked) return;
    if (++m_count <= 10) ADD_FAILURE() << what << ": the test answers " << found << ", the walk " << walked;
  }
  int32_t Count() const { return m_count; }

 private:
  int32_t m_count = 0;
};

TEST(PixelWalkTest, SpriteTestsAnswerAsTheWalk) {
  const MaskShape bar = {{"#######", "#######"}, 3, 0}, dot = {{"#"}, 0, 0};
  // An instance turned by a right angle: the walk's sine is exactly -1.
  const SpriteCase named[] = {
      {"a bar scaled and turned beside a dot turned 90",
       bar,
       {nullptr, {8910, 8050, 9161, 8464}, 9088, 8305, 56.25f, -64.65f, 70.82f},
       dot,
       {nullptr, {9076, 8313, 9076, 8313}, 9076, 8314, 1, 1, 90},
       false},
  };
  Differences differences;
  for (const SpriteCase& c : named) {
    auto mine = MakeSprite(c.mine, true), theirs = MakeSprite(c.theirs, true);
    Pose a = c.myPose, b = c.theirPose;
    a.sprite = mine.get();
    b.sprite = theirs.get();
    EXPECT_EQ(WalkSprites(a, b), c.expected) << c.what;
    EXPECT_EQ(WalkSprites(b, a), c.expected) << c.what << ", the other way round";
    differences.Check(CollideSprites(a, b), c.expected, c.what);
    differences.Check(CollideSprites(b, a), c.expected, std::string(c.what) + ", the other way round");
  }

  Random r;
  for (int32_t i = 0; i < kRandomCases; ++i) {
    int32_t x = r.Between(-20000, 20000), y = r.Between(-20000, 20000);
    Placed a = RandomPlaced(r, x, y);
    int32_t reach = std::max(a.pose.box.right - a.pose.box.left, a.pose.box.bottom - a.pose.box.top) / 2 + 8;
    Placed b = RandomPlaced(r, x + r.Between(-reach, reach), y + r.Between(-reach, reach));
    differences.Check(CollideSprites(a.pose, b.pose), WalkSprites(a.pose, b.pose),
                      "sprite " + Describe(a.pose) + " against " + Describe(b.pose));
  }
  EXPECT_EQ(differences.Count(), 0);
}

// The rectangle of an ellipse reaching past the 32-bit range whose rim passes near the box. On each axis its
// edges lie near the box's, or one lies far beyond (the ellipse's thin tip near the box), or its centre lies far
// off with a half side that brings the rim back about the box's middle (the rims of both axes sharing the way
// back when both are so); at least one axis reaches far.
Area FarArea(Random& r, const SpriteRect& box) {
  int32_t kinds[2];
  do {
    kinds[0] = r.Below(3), kinds[1] = r.Below(3);
  } while (kinds[0] == 0 && kinds[1] == 0);
  double share = r.Between(5, 95) / 100.0;
  auto far = [&] { return static_cast<int64_t>(r.Between(1, 5000)) * 2000000 + r.Below(1000); };
  auto axis = [&](int32_t kind, int64_t low, int64_t high, double part, int64_t* first, int64_t* last) {
    int64_t a = r.Between(static_cast<int32_t>(low) - 10, static_cast<int32_t>(high) + 10);
    int64_t b = r.Between(static_cast<int32_t>(low) - 10, static_cast<int32_t>(high) + 10);
    if (kind == 1) b = a + (r.Below(2) == 0 ? far() : -far());
    if (kind == 2) {
      int64_t middle = (low + high) / 2, away = far();
      int64_t centre = middle + (r.Below(2) == 0 ? away : -away);
      auto half = static_cast<int64_t>(static_cast<double>(away) / std::sqrt(part)) + r.Between(-20, 20);
      a = centre - half, b = centre + half;
    }
    *first = std::min(a, b), *last = std::max(a, b);
  };
  bool bothRims = kinds[0] == 2 && kinds[1] == 2;
  Area area;
  axis(kinds[0], box.left, box.right, bothRims ? share : 1, &area.left, &area.right);
  axis(kinds[1], box.top, box.bottom, bothRims ? 1 - share : 1, &area.top, &area.bottom);
  return area;
}

TEST(PixelWalkTest, ShapeTestsAnswerAsTheWalk) {
  Differences differences;
  // The far ellipses draw from their own numbers, so that the other cases stay as they were.
  Random r, farDraws(20261217);
  for (int32_t i = 0; i < kRandomCases; ++i) {
    Placed placed = RandomPlaced(r, r.Between(-20000, 20000), r.Between(-20000, 20000));
    const Pose& p = placed.pose;
    const SpriteRect& b = p.box;
    std::string pose = Describe(p);
    auto near = [&](int32_t low, int32_t high) { return r.Between(low - 10, std::max(low, high) + 10); };

    int32_t px = near(b.left, b.right), py = near(b.top, b.bottom);
    differences.Check(p.sprite->PreciseCollidePoint(0, b, p.x, p.y, p.xscale, p.yscale, p.angle, px, py),
                      WalkPoint(p, px, py), "point (" + std::to_string(px) + "," + std::to_string(py) + ") on " + pose);

    int32_t x1 = near(b.left, b.right), y1 = near(b.top, b.bottom), x2 = near(b.left, b.right),
            y2 = near(b.top, b.bottom);
    SpriteRect area = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    std::string corners =
        std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2);
    differences.Check(p.sprite->PreciseCollideRectangle(0, b, p.x, p.y, p.xscale, p.yscale, p.angle, area),
                      WalkArea(p, AreaOf(area), false), "rectangle " + corners + " on " + pose);
    differences.Check(
        p.sprite->PreciseCollideEllipse(0, b, p.x, p.y, p.xscale, p.yscale, p.angle, EllipseIn(AreaOf(area))),
        WalkArea(p, AreaOf(area), true), "ellipse " + corners + " on " + pose);
    Area far = FarArea(farDraws, b);
    differences.Check(p.sprite->PreciseCollideEllipse(0, b, p.x, p.y, p.xscale, p.yscale, p.angle, EllipseIn(far)),
                      WalkArea(p, far, true),
                      "far ellipse " + std::to_string(far.left) + "," + std::to_string(far.top) + "," +
                          std::to_string(far.right) + "," + std::to_string(far.bottom) + " on " + pose);

    // Lines of any slope, and one time in four level, upright or at 45 degrees.
    switch (r.Below(8)) {
      case 0:
        y2 = y1;
        break;
      case 1:
        x2 = x1;
        break;
      case 2:
        y2 = y1 + (x2 - x1) * (r.Below(2) == 0 ? 1 : -1);
        break;
      default:
        break;
    }
    corners = std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," + std::to_string(y2);
    differences.Check(p.sprite->PreciseCollideLine(0, b, p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2),
                      WalkLine(p, x1, y1, x2, y2), "line " + corners + " on " + pose);
  }
  EXPECT_EQ(differences.Count(), 0);
}

}  // namespace
