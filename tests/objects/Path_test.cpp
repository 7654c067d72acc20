// Paths: the straight and smooth polylines and their lengths, positions along them (the binary search
// against a walk from the start), the point edits and transforms, and the table of paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "Files/Path/Path_Main.h"

namespace {

// The settings go in before the points, so each added point is already computed with the final
// kind, closing and precision.
std::unique_ptr<CPath> MakePath(std::vector<PathPoint> points, int32_t kind, bool closed, int32_t precision = 4) {
  auto path = std::make_unique<CPath>();
  path->SetKind(kind);
  path->SetClosed(closed);
  path->SetPrecision(precision);
  for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
  return path;
}

// Gives positions only; speeds and lengths are left out so that expected shapes can be written as
// plain pairs.
std::vector<std::pair<float, float>> Computed(const CPath& path) {
  std::vector<std::pair<float, float>> points;
  for (int32_t i = 0; i < path.GetComputedCount(); ++i)
    points.emplace_back(path.GetComputed(i).x, path.GetComputed(i).y);
  return points;
}

// The position at t by walking the polyline from its start: what the binary search must reproduce.
PathPoint WalkTo(const CPath& path, float t) {
  // A path without points gives (0, 0) at speed 100. With one point or no length there is nothing
  // to walk, so the first point answers for every t.
  int32_t m = path.GetComputedCount();
  if (m == 0) return {0, 0, 100};
  const PathComputedPoint& first = path.GetComputed(0);
  if (m == 1 || path.GetLength() == 0 || t <= 0) return {first.x, first.y, first.speed};
  const PathComputedPoint& last = path.GetComputed(m - 1);
  if (t >= 1) return {last.x, last.y, last.speed};
  float d = path.GetLength() * t;
  // The walk stops at m - 2 so that i + 1 is always a valid point. A distance equal to a point's
  // length moves on to the next segment: on a path with lengths 0, 100 and 200, t = 0.5 gives d =
  // 100 and i = 1.
  int32_t i = 0;
  while (i < m - 2 && !(d < path.GetComputed(i + 1).length)) ++i;
  const PathComputedPoint& a = path.GetComputed(i);
  const PathComputedPoint& b = path.GetComputed(i + 1);
  // A segment without length would make the fraction below divide by zero.
  if (a.length == b.length) return {a.x, a.y, a.speed};
  // The fraction is worked out in double and rounded to float only at the end. The search is
  // compared with this result exactly, so a change of precision or order here can break the test.
  double f = (static_cast<double>(d) - a.length) / (static_cast<double>(b.length) - a.length);
  return {static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.y + (b.y - a.y) * f),
          static_cast<float>(a.speed + (b.speed - a.speed) * f)};
}

// Two sides of 100 each: the open path is 200 long, and closing it adds the diagonal of about
// 141.42.
const std::vector<PathPoint> kCorner = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};

// Closing repeats the first point at the end of the polyline. Half of 341.42 is 170.71, which is
// the whole first side and 70.71 along the second.
TEST(PathTest, AClosedStraightPathReturnsToItsStart) {
  auto path = MakePath(kCorner, kPathStraight, true);
  EXPECT_EQ(Computed(*path), (std::vector<std::pair<float, float>>{{0, 0}, {100, 0}, {100, 100}, {0, 0}}));
  EXPECT_NEAR(path->GetLength(), 341.42136f, 1e-3);
  PathPoint half = path->GetPosition(0.5f);
  EXPECT_NEAR(half.x, 100, 1e-3);
  EXPECT_NEAR(half.y, 70.71068f, 1e-3);
}

// A point added at the end extends the polyline in place: after every point, each computed point and length
// is what computing the whole path afresh gives, open or closed, straight or smooth.
TEST(PathTest, PointsAddedAtTheEndGiveWhatAWholeComputationGives) {
  // A fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (int32_t kind : {kPathStraight, kPathSmooth}) {
    for (bool closed : {false, true}) {
      CPath path;
      path.SetKind(kind);
      path.SetClosed(closed);
      for (int32_t n = 1; n <= 40; ++n) {
        path.AddPoint(coordinate(random), coordinate(random), 100);
        CPath whole;
        whole.Assign(&path);
        // This stops the test when the counts differ, since the loop below reads both paths by the
        // same index.
        ASSERT_EQ(path.GetComputedCount(), whole.GetComputedCount()) << kind << closed << n;
        // The lengths are compared exactly, so extending the path has to add up the same floats in
        // the same order as a whole computation.
        EXPECT_EQ(path.GetLength(), whole.GetLength()) << kind << closed << n;
        for (int32_t i = 0; i < whole.GetComputedCount(); ++i) {
          const PathComputedPoint& a = path.GetComputed(i);
          const PathComputedPoint& b = whole.GetComputed(i);
          ASSERT_TRUE(a.x == b.x && a.y == b.y && a.speed == b.speed && a.length == b.length)
              << kind << closed << n << " point " << i;
        }
      }
    }
  }
}

TEST(PathTest, SmoothPaths) {
  auto two = MakePath({{0, 0, 100}, {50, 20, 100}}, kPathSmooth, false);
  EXPECT_EQ(Computed(*two), (std::vector<std::pair<float, float>>{{0, 0}, {50, 20}})) << "two points: the segment";

  auto corner = MakePath(kCorner, kPathSmooth, false);
  std::vector<std::pair<float, float>> points = Computed(*corner);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front(), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(points.back(), std::make_pair(100.0f, 100.0f));
  // The curve runs between the midpoints of the two sides, (50, 0) and (100, 50), pulled towards
  // the corner (100, 0). Its middle is a quarter of each midpoint plus half of the corner: x =
  // 12.5 + 25 + 50 = 87.5 and y = 0 + 12.5 + 0 = 12.5.
  EXPECT_NE(std::find(points.begin(), points.end(), std::make_pair(87.5f, 12.5f)), points.end())
      << "the curve's midpoint at the corner";

  // With precision 0 the curves are not divided at all, so four points leave only the two ends.
  auto flat = MakePath({{0, 0, 100}, {50, 80, 100}, {90, 10, 100}, {100, 100, 100}}, kPathSmooth, false, 0);
  EXPECT_EQ(Computed(*flat), (std::vector<std::pair<float, float>>{{0, 0}, {100, 100}})) << "precision 0";
}

TEST(PathTest, PositionsOutsideAndOnDegeneratePaths) {
  auto path = MakePath(kCorner, kPathStraight, false);
  struct Case {
    float t, x, y;
  };
  // Values of t outside 0 to 1 are held at the ends. The path is 200 long, so 0.25 lies 50 along
  // the first side.
  for (const Case& c : {Case{-0.5f, 0, 0}, Case{0, 0, 0}, Case{1, 100, 100}, Case{7, 100, 100}, Case{0.25f, 50, 0}}) {
    PathPoint p = path->GetPosition(c.t);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.t;
    EXPECT_FLOAT_EQ(p.y, c.y) << c.t;
  }
  // A single point has no length, so it gives its own position and speed for any t, whereas an
  // empty path falls back to the default speed of 100.
  auto one = MakePath({{7, 8, 50}}, kPathStraight, false);
  EXPECT_FLOAT_EQ(one->GetPosition(0.6f).x, 7);
  EXPECT_FLOAT_EQ(one->GetPosition(0.6f).speed, 50);
  CPath empty;
  EXPECT_FLOAT_EQ(empty.GetPosition(0.5f).speed, 100);
  EXPECT_FLOAT_EQ(empty.GetPosition(0.5f).x, 0);
}

TEST(PathTest, TheBinarySearchFindsWhatAWalkFinds) {
  std::mt19937 random(7);
  // t reaches a little beyond 0 and 1, so the ends are tested along with the inside.
  std::uniform_real_distribution<float> coordinate(-200, 200), speed(0, 200), t(-0.1f, 1.1f);
  for (int32_t round = 0; round < 40; ++round) {
    std::vector<PathPoint> points;
    // The remainders vary the shape from round to round: 1 to 9 points, two kinds, every third
    // path closed, and precisions from 0 to 8.
    int32_t count = 1 + round % 9;
    for (int32_t i = 0; i < count; ++i) points.push_back({coordinate(random), coordinate(random), speed(random)});
    // Two equal points in a row give neighbouring entries the same length, where a search could
    // pick the wrong segment or divide by zero. Round 0 has a single point and is left out.
    if (round % 5 == 0 && count > 1) points[1] = points[0];  // a segment of length 0
    auto path = MakePath(points, round % 2, round % 3 == 0, round % 9);
    for (int32_t k = 0; k < 50; ++k) {
      float at = t(random);
      PathPoint a = path->GetPosition(at), b = WalkTo(*path, at);
      ASSERT_EQ(a.x, b.x) << "round " << round << " t " << at;
      ASSERT_EQ(a.y, b.y);
      ASSERT_EQ(a.speed, b.speed);
    }
  }
}

TEST(PathTest, SettingsEditsAndTransforms) {
  auto path = MakePath(kCorner, kPathStraight, false);
  path->SetPrecision(12);
  // Precision is held between 0 and 8, so 12 becomes 8 and -3 becomes 0.
  EXPECT_EQ(path->GetPrecision(), 8);
  path->SetPrecision(-3);
  EXPECT_EQ(path->GetPrecision(), 0);
  path->SetKind(5);
  EXPECT_EQ(path->GetKind(), kPathStraight);

  // The corner becomes (100, 100), (100, 0), (0, 0). The middle point stays where it was, so only
  // the ends are checked.
  path->Reverse();
  EXPECT_FLOAT_EQ(path->GetPoint(0).y, 100);
  EXPECT_FLOAT_EQ(path->GetPoint(2).x, 0);
  auto one = MakePath({{3, 4, 100}}, kPathStraight, false);
  one->Reverse();
  EXPECT_FLOAT_EQ(one->GetPoint(0).x, 3);

  // Rotating by 90 about the centre (0, 0) takes a point right of it to above it.
  auto spin = MakePath({{-1, 0, 100}, {1, 0, 100}}, kPathStraight, false);
  // The y axis points down, so a counterclockwise quarter turn takes (1, 0) to (0, -1).
  spin->Rotate(90);
  EXPECT_NEAR(spin->GetPoint(1).x, 0, 1e-5);
  EXPECT_NEAR(spin->GetPoint(1).y, -1, 1e-5);

  EXPECT_FLOAT_EQ(path->GetPoint(9).speed, 0) << "a point outside the path";
  path->InsertPoint(9, 1, 1, 100);
  EXPECT_EQ(path->GetNumber(), 3) << "an insertion past the end is refused";
  // Index 3 equals the number of points, which is the last place allowed, and appends; index 9
  // changed nothing.
  path->InsertPoint(3, 1, 1, 100);
  EXPECT_EQ(path->GetNumber(), 4);
}

TEST(PathTest, TheTableKeepsSlotsOfDeletedPaths) {
  // The table is global, so it is reset first to make the indices below start at 0.
  Path_ResetTable();
  int32_t a = Path_Add(), b = Path_Add();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_STREQ(Path_GetName(1), "__newpath1");
  EXPECT_EQ(Path_FindByName("__newpath0"), 0);
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_EQ(Path_FindByName("__newpath0"), -1);
  EXPECT_STREQ(Path_GetName(0), "<undefined>");
  EXPECT_EQ(Path_Add(), 2) << "a new path is appended, never put in an empty slot";
  // Duplicating the empty slot fails and adds nothing, so the next copy gets index 3.
  EXPECT_EQ(Path_Duplicate(0), -1);
  Path_Get(1)->AddPoint(5, 5, 100);
  int32_t copy = Path_Duplicate(1);
  EXPECT_EQ(copy, 3);
  EXPECT_EQ(Path_Get(copy)->GetNumber(), 1);
  // Frees the paths made here so that they do not stay in the global table for later tests.
  Path_FreeAll();
}

}  // namespace
