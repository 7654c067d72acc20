// Motion planning: the grid planner's routes, cells and rectangles; linear and potential-field steps and
// the paths they plan around solid instances; the potential-field settings.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "MotionFixture.h"

namespace {

// Takes the points as they were added, not the computed polyline, and drops their speeds. The
// tests compare the pairs with ==, so an expected coordinate must be exactly representable as a
// float.
std::vector<std::pair<float, float>> Points(const CPath& path) {
  std::vector<std::pair<float, float>> points;
  for (int32_t i = 0; i < path.GetNumber(); ++i) points.emplace_back(path.GetPoint(i).x, path.GetPoint(i).y);
  return points;
}

class GridTest : public testing::Test {
 protected:
  // Grids live in a global table, not in the fixture, so they are freed here to keep one test's
  // grids out of the next. The path needs no such step: gtest builds a new fixture for each test.
  void TearDown() override { MotionGrid_FreeAll(); }
  CPath path;
};

TEST_F(GridTest, RoutesOnAThreeByThreeGrid) {
  int32_t grid = MotionGrid_Create(0, 0, 3, 3, 32, 32);
  struct Case {
    bool diagonal;
    std::vector<std::pair<int32_t, int32_t>> forbidden;
    std::vector<std::pair<float, float>> route;
  };
  // Cells are 32 wide, so (16, 16) is the centre of cell (0, 0) and (80, 80) that of cell (2, 2).
  // Several routes are equally short, and the table fixes which one wins: without diagonals the
  // first case goes down before it goes right. In the third case (1, 0) is forbidden, which rules
  // out the diagonal from (0, 0) to (1, 1), so the route steps down first and cuts the corner from
  // (0, 1) to (1, 2).
  const Case cases[] = {
      {false, {}, {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}}},
      {true, {}, {{16, 16}, {48, 48}, {80, 80}}},
      // A diagonal step needs both orthogonal cells beside it free.
      {true, {{1, 0}}, {{16, 16}, {16, 48}, {48, 80}, {80, 80}}},
      {false, {{0, 1}, {1, 1}}, {{16, 16}, {48, 16}, {80, 16}, {80, 48}, {80, 80}}},
  };
  for (const Case& c : cases) {
    // The cases share one grid and one path. Forbidden cells must be cleared by hand, while the
    // path is left as it is, so the comparison also shows that planning replaces the old points.
    MotionGrid_ClearAll(grid);
    for (auto [h, v] : c.forbidden) MotionGrid_AddCell(grid, h, v);
    ASSERT_TRUE(MotionGrid_Path(grid, &path, 16, 16, 80, 80, c.diagonal));
    EXPECT_EQ(Points(path), c.route) << "diagonal " << c.diagonal << ", forbidden " << c.forbidden.size();
    EXPECT_FALSE(path.GetClosed());
    // A free cell reads 0 and a forbidden one -1, so a value above 0 could only be a distance
    // label of the search. A leftover label would disturb the next search on this grid.
    for (int32_t h = 0; h < 3; ++h)
      for (int32_t v = 0; v < 3; ++v) EXPECT_LE(MotionGrid_GetCell(grid, h, v), 0) << "no labels are left";
  }
  MotionGrid_ClearAll(grid);
  // Both points lie in cell (0, 0). The route keeps the given coordinates and does not snap them
  // to the cell's centre (16, 16).
  ASSERT_TRUE(MotionGrid_Path(grid, &path, 3, 4, 20, 30, false));
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{3, 4}, {20, 30}})) << "start and goal share a cell";
}

TEST_F(GridTest, RoutesThatCannotBeFoundLeaveThePath) {
  int32_t grid = MotionGrid_Create(0, 0, 3, 3, 32, 32);
  // A recognisable point that must survive all the failed searches below; a planner that clears
  // the path before it knows a route exists would lose it.
  path.AddPoint(1, 2, 100);
  MotionGrid_AddCell(grid, 2, 2);
  EXPECT_FALSE(MotionGrid_Path(grid, &path, 16, 16, 80, 80, true)) << "a forbidden goal";
  // Three columns of 32 cover x 0 to 95, so 96 is the first coordinate outside.
  EXPECT_FALSE(MotionGrid_Path(grid, &path, 16, 16, 96, 16, true)) << "a goal outside";
  // In C++ -1 / 32 is 0, so a check of the cell index alone would take this start for column 0.
  EXPECT_FALSE(MotionGrid_Path(grid, &path, -1, 16, 16, 16, true)) << "a start outside";
  // Column 1 is closed from top to bottom. The goal cell (2, 0) is itself free, so this failure
  // comes from the search and not from the check of the goal.
  for (int32_t v = 0; v < 3; ++v) MotionGrid_AddCell(grid, 1, v);
  EXPECT_FALSE(MotionGrid_Path(grid, &path, 16, 16, 80, 16, true)) << "a wall between";
  EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{1, 2}}));
  EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), 0) << "the search's labels are reset";
  EXPECT_FALSE(MotionGrid_Path(grid, nullptr, 16, 16, 16, 48, true));
  EXPECT_FALSE(MotionGrid_Path(grid + 5, &path, 16, 16, 16, 48, true)) << "a bad grid id";
  // -1 is the answer for a bad grid or a cell outside as well as for a forbidden cell; callers
  // can't tell these apart.
  EXPECT_EQ(MotionGrid_GetCell(grid + 5, 0, 0), -1);
  EXPECT_EQ(MotionGrid_GetCell(grid, 3, 0), -1);
}

TEST_F(GridTest, RectanglesMarkCellsInAnyCornerOrderAndClipToTheGrid) {
  int32_t grid = MotionGrid_Create(100, 100, 4, 4, 32, 32);
  // Row by row, so cell (h, v) is character v * 4 + h.
  auto marked = [&] {
    std::string cells;
    for (int32_t v = 0; v < 4; ++v)
      for (int32_t h = 0; h < 4; ++h) cells += MotionGrid_GetCell(grid, h, v) == -1 ? '#' : '.';
    return cells;
  };
  struct Case {
    int32_t x1, y1, x2, y2;
    const char* cells;
  };
  // Corners become cells by subtracting the origin 100 and dividing by 32. In the first case x 140
  // to 170 gives 40 / 32 = 1 to 70 / 32 = 2, and y 100 to 130 gives row 0, hence ".##." in the
  // first row. 90 gives -10 / 32, which truncates to 0, while 60 gives -1 and needs the clipping.
  const Case cases[] = {
      {140, 100, 170, 130, ".##............."},
      {170, 130, 140, 100, ".##............."},
      {90, 100, 100, 110, "#..............."},  // less than a cell left of the grid: column 0
      {60, 100, 100, 110, "#..............."},  // further left: clipped to column 0
      {200, 200, 900, 900, "...............#"},
      {-900, -900, -800, -800, "................"},  // wholly before the grid
  };
  for (const Case& c : cases) {
    MotionGrid_ClearAll(grid);
    MotionGrid_AddRectangle(grid, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(marked(), c.cells) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  MotionGrid_AddRectangle(grid, 0, 0, 1000, 1000);
  // Both corners are inclusive: 131 gives 31 / 32 = 0, so just cell (0, 0) is freed. A corner at
  // 132 would free column 1 too.
  MotionGrid_ClearRectangle(grid, 100, 100, 131, 131);
  EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), 0);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 0), -1);
  MotionGrid_Destroy(grid);
  EXPECT_EQ(MotionGrid_GetCell(grid, 1, 0), -1) << "a destroyed grid";
  // Ids are reused, so an id kept after its grid is destroyed may come to name a different grid.
  EXPECT_EQ(MotionGrid_Create(0, 0, 1, 1, 1, 1), grid) << "the empty slot is taken again";
}

// y grows downward while angles run counterclockwise, so a point below is at 270 and one above at
// 90. The angle difference has no sign and goes the short way round: 10 - 350 = -340 folds to 20,
// and -180 gives 180.
TEST(PlannerGeometry, DirectionsAndAngleDifferences) {
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 1, 0), 0);
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, 1), 270);
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, -1), 90);
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, -1, 0), 180);
  EXPECT_FLOAT_EQ(Motion_PointDirection(0, 0, 1, -1), 45);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(10, 350), 20);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(-90, 90), 180);
  EXPECT_FLOAT_EQ(Motion_AngleDifference(720, 30), 30);
  // Zeros are raised to 1, since a rotation step of 0 would make no progress through the
  // directions.
  Motion_PotentialSettings(0, 0, 0, false);
  EXPECT_EQ(g_PotentialSettings.maxRotation, 1);
  EXPECT_EQ(g_PotentialSettings.rotationStep, 1);
  EXPECT_EQ(g_PotentialSettings.lookAhead, 1);
  EXPECT_FALSE(g_PotentialSettings.onSpot);
  // The settings are global and this test has no fixture to restore them, so the defaults are put
  // back here for later tests in the same process.
  g_PotentialSettings = PotentialSettings{};
}

class PlannerTest : public test::MotionTest {
 protected:
  // A game with a 16 x 16 mover and a 16 x 16 solid wall block; both origins at the top left.
  void SetUp() override {
    test::MotionTest::SetUp();
    test::TestSprite block;
    block.width = block.height = 16;
    // Right and bottom are the last pixels inside the box, so 15 for a width of 16.
    block.right = block.bottom = 15;
    int32_t sprite = Sprite(block);
    mover = SpriteObject("obj_mover", sprite, false);
    wall = SpriteObject("obj_wall", sprite, true);
    ASSERT_TRUE(Load()) << LoadError();
  }
  void TearDown() override {
    // Done here and not at the end of a test, so that the defaults return even when an assertion
    // ends the test early.
    g_PotentialSettings = PotentialSettings{};
    test::MotionTest::TearDown();
  }
  int32_t mover = -1, wall = -1;
};

TEST_F(PlannerTest, LinearStepsStopAtSolidInstances) {
  CInstance* self = Add(mover, 0, 0);
  Add(wall, 40, 0);
  EXPECT_FALSE(Motion_LinearStep(self, 100, 0, 4, kTargetAll, false));
  EXPECT_FLOAT_EQ(self->i_x, 4);
  for (int32_t i = 0; i < 20; ++i) Motion_LinearStep(self, 100, 0, 4, kTargetAll, false);
  // At x 24 the mover covers pixels 24 to 39, flush with the wall at 40; at 28 it would cover 28
  // to 43. Steps that are refused leave the position alone, so the surplus calls of the loop
  // change nothing.
  EXPECT_FLOAT_EQ(self->i_x, 24) << "the next step would overlap the wall";

  // A goal within reach but blocked: reached, and the instance stays.
  self->SetPosition(22, 0);
  // True means that the goal lay within one step, not that the instance got there: from 22 the
  // goal 26 is exactly 4 away, but at 26 the mover would cover pixels 26 to 41 and hit the wall.
  EXPECT_TRUE(Motion_LinearStep(self, 24 + 2, 0, 4, wall, true));
  self->SetPosition(24, 0);
  Add(wall, 26 + 15, 0);
  EXPECT_TRUE(Motion_LinearStep(self, 26, 0, 4, kTargetAll, false));
  EXPECT_FLOAT_EQ(self->i_x, 24);
  EXPECT_TRUE(Motion_LinearStep(self, 24, 0, 4, kTargetAll, false)) << "standing on the goal";
}

// A goal so far that the square of its distance overflows a float still draws the instance one step
// along the line; a position never becomes NaN.
TEST_F(PlannerTest, LinearStepsTowardAFarGoalMoveTheStepSize) {
  struct Case {
    double goalX, goalY;
    float x, y;
  };
  // The share of each axis in a step of 4 at 45 degrees, about 2.83.
  const float diagonal = 4 / std::sqrt(2.0f);
  const Case cases[] = {
      {1e19, 0, 14, 10},
      {0, -1e19, 10, 6},
      {1e30, 1e30, 10 + diagonal, 10 + diagonal},
      {-3e38, 3e38, 10 - diagonal, 10 + diagonal},
      {1e300, 0, 14, 10},  // past the range of a float: as far as a float goes
      {std::nan(""), 0, 10, 10},  // no line to step along
  };
  CInstance* self = Add(mover, 10, 10);
  for (const Case& c : cases) {
    self->SetPosition(10, 10);
    // Called through the built-in because its arguments are doubles: 1e300 must survive the
    // conversion to float. A result of 0 means the goal was not reached.
    EXPECT_EQ(Invoke("mp_linear_step", self, {c.goalX, c.goalY, 4, 0}), 0);
    EXPECT_NEAR(self->i_x, c.x, 1e-5) << c.goalX << "," << c.goalY;
    EXPECT_NEAR(self->i_y, c.y, 1e-5) << c.goalX << "," << c.goalY;
  }
}

TEST_F(PlannerTest, LinearPathsLeaveTheInstanceWhereItWas) {
  CInstance* self = Add(mover, 0, 0);
  self->SetDirection(123);
  int32_t index = Path_Add();
  CPath* path = Path_Get(index);
  EXPECT_TRUE(Motion_LinearPath(self, path, 10, 0, 4, kTargetAll, false));
  // The last step is shortened from 4 to 2 to end on the goal itself.
  EXPECT_EQ(Points(*path), (std::vector<std::pair<float, float>>{{0, 0}, {4, 0}, {8, 0}, {10, 0}}));
  EXPECT_FLOAT_EQ(self->i_x, 0);
  EXPECT_FLOAT_EQ(self->i_direction, 123);
  Add(wall, 30, 0);
  EXPECT_FALSE(Motion_LinearPath(self, path, 100, 0, 4, kTargetAll, false));
  // With the wall at 30, x 12 covers pixels 12 to 27 and is free, while 16 would cover 16 to 31. A
  // failed plan still leaves its partial route in the path, unlike a failed grid search.
  EXPECT_FLOAT_EQ(path->GetPoint(path->GetNumber() - 1).x, 12) << "the positions reached";
  EXPECT_FALSE(Motion_LinearPath(self, path, 100, 0, 0, kTargetAll, false)) << "a step of 0";
  EXPECT_FALSE(Motion_LinearPath(self, nullptr, 100, 0, 4, kTargetAll, false));
}

TEST_F(PlannerTest, PotentialStepsTurnAroundAWall) {
  CInstance* self = Add(mover, 0, 40);
  for (int32_t y = 0; y <= 80; y += 16) Add(wall, 40, static_cast<float>(y));  // a wall from y 0 to 95
  bool reached = false;
  // The bound makes a planner that gets stuck fail the test instead of hanging it; 400 steps of 3
  // allow 1200 pixels for a detour of a few hundred.
  for (int32_t i = 0; i < 400 && !reached; ++i) reached = Motion_PotentialStep(self, 100, 40, 3, kTargetAll, false);
  EXPECT_TRUE(reached);
  EXPECT_FLOAT_EQ(self->i_x, 100);
  EXPECT_FLOAT_EQ(self->i_y, 40);
}

TEST_F(PlannerTest, PotentialPathsFailInAClosedBox) {
  CInstance* self = Add(mover, 48, 48);
  // Four sides of blocks enclose the free area from 16 to 111 on both axes, and the goal at x 300
  // lies outside it. The corner blocks are placed twice, which does not matter to the collision
  // tests.
  for (int32_t k = 0; k <= 112; k += 16) {
    for (auto [x, y] : {std::pair{k, 0}, std::pair{k, 112}, std::pair{0, k}, std::pair{112, k}})
      Add(wall, static_cast<float>(x), static_cast<float>(y));
  }
  int32_t index = Path_Add();
  CPath* path = Path_Get(index);
  EXPECT_FALSE(Motion_PotentialPath(self, path, 300, 56, 2, 4, kTargetAll, false));
  EXPECT_FLOAT_EQ(self->i_x, 48);
  EXPECT_FLOAT_EQ(self->i_y, 48);
  EXPECT_GE(path->GetNumber(), 2);
  EXPECT_FALSE(Motion_PotentialPath(self, path, 300, 56, 2, 0.5f, kTargetAll, false)) << "a factor below 1";

  g_PotentialSettings.onSpot = false;
  EXPECT_FALSE(Motion_PotentialPath(self, path, 300, 56, 2, 4, kTargetAll, false))
      << "stuck without turning: stops after more than 100 steps without growth";
}

// Routes of thousands of small steps: the polyline and its lengths are those a whole recomputation of the
// path gives (a copy of the points computed afresh), and the counts and lengths are those planned before.
TEST_F(PlannerTest, RoutesOfSmallStepsAreWhatAWholeRecomputationGives) {
  CInstance* self = Add(mover, 0, 40);
  for (int32_t y = 0; y <= 80; y += 16) Add(wall, 40, static_cast<float>(y));  // a wall from y 0 to 95
  struct Case {
    const char* planner;
    float goalX, goalY, step, factor;
    bool reached;
    int32_t points;
    // Written in hexadecimal and compared with ==, so that any change in the order or precision of
    // the float sums shows up.
    float length;
  };
  // The factor limits the route to that many times the straight distance, here 100. With factor 2
  // the way round the wall, about 182 long, fits under 200; with factor 1 planning stops at about
  // 100.02, just past the limit. The linear planner takes no factor, so its rows hold 0.
  const Case cases[] = {
      {"linear", 10, 45, 0.001f, 0, true, 11186, 0x1.65c528p+3f},
      {"linear", 100, 40, 0.002f, 0, false, 12249, 0x1.87fa6ep+4f},   // stops at the wall
      {"potential", 100, 40, 0.05f, 2, true, 3649, 0x1.6ca46ep+7f},   // around the wall
      {"potential", 100, 40, 0.02f, 1, false, 5004, 0x1.9012ccp+6f},  // longer than the straight line allows
  };
  for (const Case& c : cases) {
    CPath path;
    // All cases start from (0, 40) without resetting the instance, which relies on the planners
    // putting it back.
    bool reached = std::string(c.planner) == "linear"
                       ? Motion_LinearPath(self, &path, c.goalX, c.goalY, c.step, kTargetAll, false)
                       : Motion_PotentialPath(self, &path, c.goalX, c.goalY, c.step, c.factor, kTargetAll, false);
    std::string what = std::string(c.planner) + " step " + std::to_string(c.step);
    EXPECT_EQ(reached, c.reached) << what;
    EXPECT_EQ(path.GetNumber(), c.points) << what;
    EXPECT_EQ(path.GetLength(), c.length) << what;
    CPath whole;
    whole.Assign(&path);
    // Must hold before the loop, which reads both paths with one index.
    ASSERT_EQ(whole.GetComputedCount(), path.GetComputedCount()) << what;
    EXPECT_EQ(whole.GetLength(), path.GetLength()) << what;
    for (int32_t i = 0; i < whole.GetComputedCount(); ++i) {
      const PathComputedPoint& a = path.GetComputed(i);
      const PathComputedPoint& b = whole.GetComputed(i);
      // Fatal, so that one early difference does not report thousands of points after it.
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.speed == b.speed && a.length == b.length) << what << " point " << i;
    }
  }
}

TEST_F(PlannerTest, GridsForbidTheCellsUnderInstances) {
  int32_t grid = MotionGrid_Create(0, 0, 4, 4, 16, 16);
  MotionGrid_AddInstance(grid, Add(wall, 20, 20), false);
  std::string cells;
  for (int32_t v = 0; v < 4; ++v)
    for (int32_t h = 0; h < 4; ++h) cells += MotionGrid_GetCell(grid, h, v) == -1 ? '#' : '.';
  // The wall covers pixels 20 to 35 on both axes: 20 / 16 = 1 and 35 / 16 = 2, so four cells are
  // forbidden although the block is the size of one.
  EXPECT_EQ(cells, ".....##..##.....");
}

TEST_F(PlannerTest, TheBuiltInsPlanIntoExistingPathsOnly) {
  CInstance* self = Add(mover, 0, 0);
  EXPECT_EQ(Invoke("mp_linear_path", self, {7, 10, 0, 4, 0}), 0);
  EXPECT_NE(TakeOutput().find("Trying to assign to a non-existing path."), std::string::npos);
  int32_t path = Path_Add();
  EXPECT_EQ(Invoke("mp_linear_path", self, {static_cast<double>(path), 10, 0, 4, 0}), 1);
  EXPECT_EQ(Path_Get(path)->GetNumber(), 4);

  double grid = Invoke("mp_grid_create", self, {0, 0, 3, 3, 32, 32});
  Invoke("mp_grid_add_cell", self, {grid, 1, 1});
  EXPECT_EQ(Invoke("mp_grid_get_cell", self, {grid, 1, 1}), -1);
  EXPECT_EQ(Invoke("mp_grid_get_cell", self, {grid + 1, 1, 1}), -1) << "a bad grid";
  // Diagonals are allowed here, but each one either enters the middle or passes beside it, so the
  // route follows the border through five cells.
  EXPECT_EQ(Invoke("mp_grid_path", self, {grid, static_cast<double>(path), 16, 16, 80, 80, 1}), 1);
  EXPECT_EQ(Path_Get(path)->GetNumber(), 5) << "around the forbidden middle, no diagonal past its corners";
  EXPECT_EQ(Invoke("mp_grid_path", self, {grid, 99, 16, 16, 80, 80, 1}), 0);
  EXPECT_NE(TakeOutput().find("Trying to assign to a non-existing path."), std::string::npos);
  Invoke("mp_grid_clear_all", self, {grid});
  // -1 stands for the calling instance, still at (0, 0) because planning its path did not move it.
  Invoke("mp_grid_add_instances", self, {grid, -1, 0});
  EXPECT_EQ(Invoke("mp_grid_get_cell", self, {grid, 0, 0}), -1) << "the calling instance's cells";

  Invoke("mp_potential_settings", self, {45, 5, 2, 0});
  EXPECT_EQ(g_PotentialSettings.maxRotation, 45);
  EXPECT_FALSE(g_PotentialSettings.onSpot);
  EXPECT_EQ(Invoke("mp_linear_step", self, {2, 0, 4, 0}), 1);
  EXPECT_FLOAT_EQ(self->i_x, 2);
}

TEST_F(PlannerTest, PathStartAndEndFromTheBuiltIns) {
  CInstance* self = Add(mover, 50, 50);
  int32_t index = Path_Add();
  Path_Get(index)->AddPoint(10, 20, 100);
  Path_Get(index)->AddPoint(30, 20, 100);
  Invoke("path_start", self, {static_cast<double>(index), 2, 3, 1});
  EXPECT_EQ(self->i_pathindex, index);
  EXPECT_EQ(self->i_pathend, 3);
  EXPECT_FLOAT_EQ(self->i_x, 10) << "absolute: moved to the path's start";
  Invoke("path_start", self, {static_cast<double>(index), 2, 0, 0});
  // 10 and not the 50 it was created at, since the absolute start above has already moved the
  // instance.
  EXPECT_FLOAT_EQ(self->i_pathxstart, 10) << "relative: anchored where it stands";
  Invoke("path_end", self, {});
  EXPECT_EQ(self->i_pathindex, -1);
}

}  // namespace
