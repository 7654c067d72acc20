// Priority queues (find and delete of the minimum and maximum among equal priorities) and grids (cell
// operations, clipped rectangles and disks walked column by column, grid-to-grid copies that overlap,
// aggregates, searches, resize, the seeded shuffle, row sort and the two accessor pairs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_Random.h"
#include "support/TestSupport.h"

using test::Arg;
using test::V;

namespace {

// Runs the priority queue and grid functions by name through the fixture's Call, Real and Text
// helpers, then checks returned values, leftover storage and report text. NumberedGrid encodes a
// cell's position in its value and Row reads a row back as text, so a misplaced cell shows up in a
// string comparison. Structure ids, the output text and the random seed are shared by the steps of
// a test, which makes the order of calls matter: a clear, a reseed or a rebinding has to come
// right before the step that relies on it. Calls that may end the process run inside EXPECT_EXIT.
class PriorityGridTest : public test::ContainerTest {
 protected:
  // A grid filled with x * 10 + y.
  double NumberedGrid(int w, int h) {
    double g = Real("ds_grid_create", {w, h});
    // For example, cell (2, 1) holds 21. The values stay distinct while h is at most 10; beyond
    // that, (0, 10) and (1, 0) would both hold 10.
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) Call("ds_grid_set", {g, x, y, x * 10 + y});
    return g;
  }
  std::string Row(double g, int y) {
    std::string row;
    // Reads through ds_grid_get, so it depends on the accessor pair bound at the time. Reals are
    // cut to whole numbers, hence 2.5 would read as 2, and a space follows the last cell too.
    for (int x = 0; x < Real("ds_grid_width", {g}); ++x) {
      Arg cell = Call("ds_grid_get", {g, x, y});
      row += (cell.v.kind == kValueString ? test::TextOf(cell.v) : std::to_string(static_cast<int>(cell.v.real))) + " ";
    }
    return row;
  }
};

}  // namespace

TEST_F(PriorityGridTest, PriorityFindsTheFirstOfEqualPriorities) {
  double p = Real("ds_priority_create", {});
  // On an empty queue the two functions differ: deleting gives the real 0, finding gives
  // undefined.
  EXPECT_EQ(Real("ds_priority_delete_min", {p}), 0);
  EXPECT_EQ(Call("ds_priority_find_min", {p}).v.kind, kValueUndefined);
  Call("ds_priority_add", {p, "five", 5});
  Call("ds_priority_add", {p, "oneA", 1});
  Call("ds_priority_add", {p, "oneB", 1});
  EXPECT_EQ(Text("ds_priority_find_min", {p}), "oneA");
  EXPECT_EQ(Text("ds_priority_find_max", {p}), "five");
  // "oneA" and "oneB" share priority 1, and the one added first goes first.
  EXPECT_EQ(Text("ds_priority_delete_min", {p}), "oneA");
  // The last entry moved into the hole: storage order is now five, oneB.
  CDS_Priority* q = DsPriority_Get(static_cast<int32_t>(p));
  // Looks into the storage itself because the order decides later ties. Removing index 1 of five,
  // oneA, oneB puts the last entry there.
  EXPECT_EQ(test::TextOf(q->values[1]), "oneB");
  EXPECT_EQ(Real("ds_priority_size", {p}), 2);
  // Priority 9 lifts "oneB" above "five" at 5, which is why the later delete_max takes it.
  Call("ds_priority_change_priority", {p, "oneB", 9});
  EXPECT_EQ(Real("ds_priority_find_priority", {p, "oneB"}), 9);
  EXPECT_EQ(Call("ds_priority_find_priority", {p, "none"}).v.kind, kValueUndefined);
  EXPECT_EQ(Text("ds_priority_delete_max", {p}), "oneB");
  Call("ds_priority_delete_value", {p, "five"});
  EXPECT_EQ(Real("ds_priority_empty", {p}), 1);
  // Mixed kinds: a real priority is lower than a text one.
  Call("ds_priority_add", {p, "t", "text"});
  Call("ds_priority_add", {p, "r", 100});
  EXPECT_EQ(Text("ds_priority_find_min", {p}), "r");
}

TEST_F(PriorityGridTest, CellOperations) {
  Arg undefined = Arg::Undefined();
  // Rows read as cell, operation, value, expected cell. Adding joins two texts and sums two reals,
  // but with mixed kinds the value replaces the cell: "a" plus 1 gives 1. Multiplying leaves the
  // cell alone unless both are reals. Setting takes over the value's kind, and the unknown
  // operation 9 changes nothing.
  const struct {
    Arg cell;
    int32_t operation;
    Arg value;
    Arg expected;
  } cases[] = {
      {3, kGridAdd, 2, 5},          {"a", kGridAdd, "b", "ab"},   {"a", kGridAdd, 1, 1},
      {1, kGridAdd, "b", "b"},      {Arg::NullText(), kGridAdd, "b", "b"},
      {3, kGridMultiply, 2, 6},     {"a", kGridMultiply, 2, "a"}, {3, kGridMultiply, "x", 3},
      {3, kGridSet, "x", "x"},      {3, kGridSet, undefined, undefined}, {3, 9, 4, 3},
  };
  for (const auto& c : cases) {
    // The operation writes into its cell, so it works on a copy of the const table entry.
    Arg cell(c.cell);
    Ds_ApplyCellOperation(c.operation, &cell.v, V(c.value));
    // The kind is compared first because it selects which field is read below; for undefined, the
    // kind is the whole check.
    EXPECT_EQ(cell.v.kind, c.expected.v.kind);
    if (c.expected.v.kind == kValueString) {
      EXPECT_EQ(test::TextOf(cell.v), test::TextOf(c.expected.v));
    } else if (c.expected.v.kind == kValueReal) {
      EXPECT_EQ(cell.v.real, c.expected.v.real);
    }
  }
}

TEST_F(PriorityGridTest, SingleCellsCheckTheirBounds) {
  double g = Real("ds_grid_create", {10, 5});
  Call("ds_grid_set", {g, 10, 0, 1});
  // The exact text includes id 0, so this grid must be the first one created in the test. With
  // width 10 the last valid x is 9.
  EXPECT_EQ(output.text, "Grid 0, index out of bounds writing [10,0] - size is [10,5]\n");
  output.text.clear();
  // Reading outside the grid gives 0 and, unlike writing, no report.
  EXPECT_EQ(Real("ds_grid_get", {g, 10, 0}), 0);
  EXPECT_EQ(output.text, "");
  // The pre form returns the value just written, the post form the one it replaced: 7 is stored,
  // then 8 is stored while 7 comes back. Outside the grid the post form returns 0.
  EXPECT_EQ(Real("ds_grid_set_pre", {g, 1, 1, 7}), 7);
  EXPECT_EQ(Real("ds_grid_set_post", {g, 1, 1, 8}), 7);
  EXPECT_EQ(Real("ds_grid_set_post", {g, -1, 1, 8}), 0);
  Call("ds_grid_add", {g, 1, 1, 2});
  Call("ds_grid_multiply", {g, 1, 1, 3});
  // The cell held 8 after the post write: (8 + 2) * 3 = 30.
  EXPECT_EQ(Real("ds_grid_get", {g, 1, 1}), 30);
  Call("ds_grid_multiply", {g, 1, 9, 3});
  EXPECT_NE(output.text.find("writing [1,9]"), std::string::npos);

  // The fast pair: no id, bounds or kind test costs a report, and nothing outside the grid is touched.
  DsGrid_BindAccessors(false);
  output.text.clear();
  Call("ds_grid_set", {g, 2, 2, 5});
  Call("ds_grid_set", {g, 200, 2, 5});
  Call("ds_grid_set", {40, 0, 0, 5});
  EXPECT_EQ(Real("ds_grid_get", {g, 2, 2}), 5);
  EXPECT_EQ(Real("ds_grid_get", {40, 0, 0}), 0);
  EXPECT_EQ(output.text, "");
  // Rebinding the checked pair must precede the last write, which repeats the silent one at x =
  // 200 and now expects a report.
  DsGrid_BindAccessors(true);
  Call("ds_grid_set", {g, 200, 2, 5});
  EXPECT_NE(output.text.find("index out of bounds"), std::string::npos);
}

TEST_F(PriorityGridTest, RegionsAndDisksAreClipped) {
  double g = Real("ds_grid_create", {4, 4});
  // The corners may come in any order. They span x from -3 to 5 and y from 1 to 5, which clips to
  // columns 0 to 3 and rows 1 to 3, leaving row 0 untouched.
  Call("ds_grid_set_region", {g, 5, 5, -3, 1, 9});
  EXPECT_EQ(Row(g, 0), "0 0 0 0 ");
  for (int y = 1; y < 4; ++y) EXPECT_EQ(Row(g, y), "9 9 9 9 ");
  // Regions follow the single-cell rules: adding a text to the real 0 replaces it, and multiplying
  // by a text leaves the cells as they were.
  Call("ds_grid_add_region", {g, 0, 0, 3, 0, "t"});
  EXPECT_EQ(Row(g, 0), "t t t t ");
  Call("ds_grid_multiply_region", {g, 0, 0, 3, 3, "t"});
  EXPECT_EQ(Row(g, 1), "9 9 9 9 ");

  double d = Real("ds_grid_create", {4, 4});
  // Distance is measured to the cell's whole-number coordinates. (1, 1) is about 0.71 from the
  // centre and inside radius 1, while (0, 1) is about 1.58 away and outside.
  Call("ds_grid_set_disk", {d, 1.5, 1.5, 1, 1});
  EXPECT_EQ(Row(d, 0), "0 0 0 0 ");
  EXPECT_EQ(Row(d, 1), "0 1 1 0 ");
  EXPECT_EQ(Row(d, 2), "0 1 1 0 ");
  EXPECT_EQ(Row(d, 3), "0 0 0 0 ");
  // A distance equal to the radius counts as inside, so (0, 0), (1, 0) and (0, 1) gain 2. (1, 1),
  // at about 1.41, does not, which keeps the next disk sum at 4.
  Call("ds_grid_add_disk", {d, 0, 0, 1, 2});
  EXPECT_EQ(Row(d, 0), "2 2 0 0 ");
  EXPECT_EQ(Real("ds_grid_get_disk_sum", {d, 1.5, 1.5, 1}), 4);
  EXPECT_EQ(Real("ds_grid_get_disk_mean", {d, 1.5, 1.5, 1}), 1);
  Call("ds_grid_set_disk", {d, std::nan(""), 0, 1, 7});  // no cell
  // Four cells of 1 and three of 2 make 10, so the disk with a NaN centre wrote nothing.
  EXPECT_EQ(Real("ds_grid_get_sum", {d, 0, 0, 3, 3}), 10);
}

TEST_F(PriorityGridTest, GridToGridCopiesReadBeforeTheyWrite) {
  double g = Real("ds_grid_create", {5, 1});
  for (int x = 0; x < 3; ++x) Call("ds_grid_set", {g, x, 0, x + 1});
  // Source and target overlap, with 1 2 3 moving one column right. Copying left to right in place
  // would reread cells already written and give 1 1 1 1 0.
  Call("ds_grid_set_grid_region", {g, g, 0, 0, 2, 0, 1, 0});
  EXPECT_EQ(Row(g, 0), "1 1 2 3 0 ");
  Call("ds_grid_set_grid_region", {g, g, 1, 0, 3, 0, 0, 0});  // back to the left
  EXPECT_EQ(Row(g, 0), "1 2 3 3 0 ");

  double src = NumberedGrid(4, 2);
  double dst = Real("ds_grid_create", {4, 2});
  // Target column is source column minus 2, so columns 2 and 3, holding 20 and 30 in row 0, land
  // in columns 0 and 1.
  Call("ds_grid_set_grid_region", {dst, src, 0, 0, 3, 1, -2, 0});  // the first two columns fall off
  EXPECT_EQ(Row(dst, 0), "20 30 0 0 ");
  EXPECT_EQ(Row(dst, 1), "21 31 0 0 ");
  // Source (0, 0) lands on (3, 1) and adds its 0. Source (0, 1) would land on row 2 of a grid two
  // rows high and is dropped.
  Call("ds_grid_add_grid_region", {dst, src, 0, 0, 0, 1, 3, 1});  // clipped at the bottom
  EXPECT_EQ(Row(dst, 1), "21 31 0 0 ");
  EXPECT_EQ(Real("ds_grid_get", {dst, 3, 0}), 0);
  Call("ds_grid_add_grid_region", {dst, src, 1, 0, 1, 0, 3, 0});
  EXPECT_EQ(Real("ds_grid_get", {dst, 3, 0}), 10);
  Call("ds_grid_set_grid_region", {99, src, 0, 0, 1, 1, 0, 0});
  Call("ds_grid_set_grid_region", {dst, 99, 0, 0, 1, 1, 0, 0});
  // One count for the unknown target and one for the unknown source.
  EXPECT_EQ(Missing(), 2);
}

TEST_F(PriorityGridTest, AggregatesAndSearchesGoColumnByColumn) {
  double g = Real("ds_grid_create", {3, 3});
  Call("ds_grid_set", {g, 1, 0, 5});
  Call("ds_grid_set", {g, 0, 1, 5});
  // Both (1, 0) and (0, 1) hold 5. Column 0 is searched to its end first, so (0, 1) wins; a
  // row-by-row search would find (1, 0).
  EXPECT_EQ(Real("ds_grid_value_x", {g, 0, 0, 2, 2, 5}), 0);
  EXPECT_EQ(Real("ds_grid_value_y", {g, 0, 0, 2, 2, 5}), 1);
  EXPECT_EQ(Real("ds_grid_value_exists", {g, 0, 0, 2, 2, 5}), 1);
  EXPECT_EQ(Real("ds_grid_value_x", {g, 0, 0, 2, 2, 6}), -1);
  EXPECT_EQ(Real("ds_grid_value_exists", {g, 2, 2, 2, 2, 5}), 0);
  // Radius 0.5 covers just the cell at the centre.
  EXPECT_EQ(Real("ds_grid_value_disk_x", {g, 1, 0, 0.5, 5}), 1);
  EXPECT_EQ(Real("ds_grid_value_disk_exists", {g, 2, 2, 0.5, 5}), 0);
  EXPECT_EQ(Real("ds_grid_get_sum", {g, 0, 0, 2, 2}), 10);
  EXPECT_NEAR(Real("ds_grid_get_mean", {g, 0, 0, 2, 2}), 10.0 / 9, 1e-12);
  EXPECT_EQ(Real("ds_grid_get_max", {g, 2, 2, 0, 0}), 5);
  EXPECT_EQ(Real("ds_grid_get_min", {g, 0, 0, 2, 2}), 0);
  EXPECT_EQ(Real("ds_grid_get_max", {g, 5, 5, 9, 9}), 0);  // nothing inside
  EXPECT_EQ(Real("ds_grid_get_mean", {g, 5, 5, 9, 9}), 0);
  // A text first: only texts compete.
  Call("ds_grid_set", {g, 0, 0, "b"});
  Call("ds_grid_set", {g, 2, 2, "c"});
  EXPECT_EQ(Text("ds_grid_get_max", {g, 0, 0, 2, 2}), "c");
  EXPECT_EQ(Text("ds_grid_get_min", {g, 0, 0, 2, 2}), "b");
  // The sum skips texts, leaving the two cells of 5.
  EXPECT_EQ(Real("ds_grid_get_sum", {g, 0, 0, 2, 2}), 10);
  // (2, 2) is about 2.83 from the centre, inside radius 3.
  EXPECT_EQ(Text("ds_grid_get_disk_max", {g, 0, 0, 3}), "c");
}

TEST_F(PriorityGridTest, ResizeKeepsTheOverlap) {
  double g = NumberedGrid(3, 3);
  Call("ds_grid_resize", {g, 2, 2});
  EXPECT_EQ(Row(g, 0), "0 10 ");
  EXPECT_EQ(Row(g, 1), "1 11 ");
  Call("ds_grid_resize", {g, 3, 1});
  // The regained column holds 0, not its earlier 20: cells cut off by a shrink are gone.
  EXPECT_EQ(Row(g, 0), "0 10 0 ");
  EXPECT_EQ(Real("ds_grid_height", {g}), 1);
  // A negative size counts as 0 cells; copying a grid onto itself changes nothing.
  double empty = Real("ds_grid_create", {-2, 4});
  EXPECT_EQ(Real("ds_grid_width", {empty}), 0);
  EXPECT_EQ(Real("ds_grid_height", {empty}), 4);
  Call("ds_grid_copy", {g, g});
  EXPECT_EQ(Row(g, 0), "0 10 0 ");
  // The target takes over the source's 3 by 1 size, even though it had no cells before.
  Call("ds_grid_copy", {empty, g});
  EXPECT_EQ(Row(empty, 0), "0 10 0 ");
  Call("ds_grid_clear", {empty, "z"});
  EXPECT_EQ(Row(empty, 0), "z z z ");
}

TEST_F(PriorityGridTest, ResizeToNothingIsAFatalError) {
  double g = Real("ds_grid_create", {3, 3});
  test::TempDir dir;
  // The console writes to a file because the calls run in a child process, whose memory this test
  // cannot read afterwards.
  std::string log = dir / "output.txt";
  // A fatal error may end the process or only the game: the report is what counts.
  EXPECT_EXIT(
      {
        test::FileConsole file(log);
        g_OutputConsole = &file;
        Call("ds_grid_resize", {g, 0, 3});
        Call("ds_grid_resize", {g, 2, -1});
        std::_Exit(0);
      },
      [](int) { return true; }, "");
  EXPECT_NE(test::ReadFile(log).find("Error: Can not resize a grid with a dimension of 0"), std::string::npos);
}

// A side past 32 bits is a grid that cannot be held, as 100,000 by 100,000 cells are: never a grid
// emptied to a side of 0.
TEST_F(PriorityGridTest, SidesPastThirtyTwoBitsAreOutOfMemory) {
  struct Case {
    const char* name;
    double width, height;
  };
  const Case cases[] = {
      {"ds_grid_create", 1e10, 2},
      {"ds_grid_create", 100000, 100000},
      {"ds_grid_resize", 1e10, 2},
      {"ds_grid_resize", 2, std::numeric_limits<double>::infinity()},
  };
  // Built before the loop so the resize cases have a valid id; the exits happen in child processes
  // and leave this grid as it was.
  double g = NumberedGrid(3, 3);
  for (const Case& c : cases) {
    bool resize = std::string(c.name) == "ds_grid_resize";
    EXPECT_EXIT(
        {
          if (resize)
            Call(c.name, {g, c.width, c.height});
          else
            Call(c.name, {c.width, c.height});
        },
        testing::ExitedWithCode(1), "Out of Memory!")
        << c.name << " " << c.width << " " << c.height;
  }
  EXPECT_EQ(Row(g, 2), "2 12 22 ");
  // A negative side still counts as 0.
  double empty = Real("ds_grid_create", {-1e10, 2});
  // The clamp to 0 applies before the size limit, so -1e10 does not end the process as 1e10 does.
  EXPECT_EQ(Real("ds_grid_width", {empty}), 0);
  EXPECT_EQ(Real("ds_grid_height", {empty}), 2);
}

TEST_F(PriorityGridTest, ShuffleDrawsTwoColumnsThenTwoRows) {
  // The expected order comes from replaying the same draws on a plain vector. Seeding again right
  // before the shuffle makes both sides consume the same sequence.
  Random_SetSeed(99);
  std::vector<int> expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) expected.push_back(x * 10 + y);
  // Eight swaps per cell, 48 for this grid.
  for (int n = 0; n < 3 * 2 * 8; ++n) {
    // The declarators initialise from left to right, which fixes the order of the draws. Passing
    // the four calls as arguments of one function would not.
    int x1 = Random_Int(3), x2 = Random_Int(3), y1 = Random_Int(2), y2 = Random_Int(2);
    std::swap(expected[static_cast<size_t>(x1 + y1 * 3)], expected[static_cast<size_t>(x2 + y2 * 3)]);
  }
  double g = NumberedGrid(3, 2);
  Random_SetSeed(99);
  Call("ds_grid_shuffle", {g});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Real("ds_grid_get", {g, x, y}), expected[static_cast<size_t>(x + y * 3)]);
}

TEST_F(PriorityGridTest, SortReordersWholeRows) {
  double g = Real("ds_grid_create", {2, 3});
  const Arg keys[] = {2, "a", 1};
  for (int y = 0; y < 3; ++y) {
    Call("ds_grid_set", {g, 0, y, keys[y]});
    // Column 1 keeps the original row number, showing that a row's cells travel together.
    Call("ds_grid_set", {g, 1, y, y});
  }
  Call("ds_grid_sort", {g, 0, 1});
  // Ascending order puts texts before reals, the reverse of the priority queue's rule.
  EXPECT_EQ(Row(g, 0), "a 1 ");
  EXPECT_EQ(Row(g, 1), "1 2 ");
  EXPECT_EQ(Row(g, 2), "2 0 ");
  Call("ds_grid_sort", {g, 0, 0.5});  // 0.5 sorts descending
  EXPECT_EQ(Row(g, 0), "2 0 ");
  EXPECT_EQ(Row(g, 2), "a 1 ");
  Call("ds_grid_sort", {g, 0});       // two arguments: nothing
  Call("ds_grid_sort", {g, 2, 1});    // the column is the width: nothing
  Call("ds_grid_sort", {g, "0", 1});  // not all reals: nothing
  EXPECT_EQ(Row(g, 0), "2 0 ");
  EXPECT_EQ(Missing(), 0);

  // Kinds the comparison cannot order by value still sort consistently (no undefined behaviour).
  double mixed = Real("ds_grid_create", {1, 40});
  // Yields 14 undefined cells, 13 null texts and 13 reals. Sorted, the texts fill rows 0 to 12,
  // undefined rows 13 to 26 and the reals rows 27 to 39. The largest real is 40 - 2 = 38, in the
  // last row.
  for (int y = 0; y < 40; ++y) {
    if (y % 3 == 0)
      Call("ds_grid_set", {mixed, 0, y, Arg::Undefined()});
    else if (y % 3 == 1)
      Call("ds_grid_set", {mixed, 0, y, Arg::NullText()});
    else
      Call("ds_grid_set", {mixed, 0, y, 40 - y});
  }
  Call("ds_grid_sort", {mixed, 0, 1});
  EXPECT_EQ(Call("ds_grid_get", {mixed, 0, 0}).v.kind, kValueString);
  EXPECT_EQ(Call("ds_grid_get", {mixed, 0, 20}).v.kind, kValueUndefined);
  EXPECT_EQ(Real("ds_grid_get", {mixed, 0, 39}), 38);
}
