// The path built-ins over the path table: queries of missing paths, settings kept in range, points read
// outside the path, whole-path changes and the reports of assigns, appends, duplicates and deletes.
#include "Files/Function/Function_ResourceFont.h"
#include "Files/Path/Path_Main.h"
#include "LibraryFixture.h"

namespace library {
namespace {

// Exercises the path built-ins on one open path that is built anew for each test, with points (0,
// 0), (10, 0) and (10, 20) at speed 100. Tests change it through the built-ins and read it back
// through the query built-ins, while reports are sought in the game output. The expected numbers
// follow from these three points and from the calls made before them in the same test.
class Paths : public Library {
 protected:
  // The base fixture comes first, then the path built-ins are registered, because the calls below
  // look them up by name.
  void SetUp() override {
    Library::SetUp();
    Function_Resource_InitPaths();
    path = static_cast<int32_t>(Call("path_add", {}).Real());
    Call("path_set_closed", {path, 0});  // new paths are closed
    for (auto [x, y] : {std::pair{0, 0}, std::pair{10, 0}, std::pair{10, 20}})
      EXPECT_EQ(Call("path_add_point", {path, x, y, 100}).Real(), 0);  // 0, not the new point's number
  }
  void TearDown() override {
    Path_FreeAll();
    Library::TearDown();
  }
  int32_t path = -1;
};

TEST_F(Paths, QueriesOfAPathAndOfAMissingOne) {
  // The length is 10 + 20, with no closing side since the path is open. path_get_x takes a
  // position along the path, where 1 is its end, whereas path_get_point_x takes a point's index. A
  // missing point reads as 0 and a missing path as -1.
  Expect({
      {"path_exists", {path}, 1},
      {"path_exists", {99}, 0},
      {"path_get_name", {path}, "__newpath0"},
      {"path_name", {99}, "<undefined>"},
      {"path_get_number", {path}, 3},
      {"path_get_number", {99}, -1},
      {"path_get_kind", {99}, -1},
      {"path_get_length", {path}, 30},
      {"path_get_point_x", {path, 1}, 10},
      {"path_get_point_y", {path, 2}, 20},
      {"path_get_point_speed", {path, 0}, 100},
      {"path_get_point_x", {path, 99}, 0},
      {"path_get_point_x", {99, 0}, -1},
      {"path_get_x", {path, 1}, 10},
      {"path_get_y", {path, 1}, 20},
  });
}

TEST_F(Paths, SettingsAreKeptInRange) {
  // Precision 12 is held to 8, kind 2 falls back to 0, and closed turns on from 0.5.
  Call("path_set_precision", {path, 12});
  Call("path_set_kind", {path, 2});
  Call("path_set_closed", {path, 0.4});
  Expect({
      {"path_get_precision", {path}, 8},
      {"path_get_kind", {path}, 0},
      {"path_get_closed", {path}, 0},
  });
  Call("path_set_kind", {path, 1});
  Call("path_set_closed", {path, 0.5});
  Expect({{"path_get_kind", {path}, 1}, {"path_get_closed", {path}, 1}});
}

TEST_F(Paths, PointsAndWholePathChanges) {
  // Mirroring maps x to 10 - x and flipping maps y to 20 - y, giving (10, 20), (0, 20), (0, 0).
  Call("path_mirror", {path});  // about x = 5
  Expect({{"path_get_point_x", {path, 0}, 10}, {"path_get_point_x", {path, 1}, 0}});
  Call("path_flip", {path});  // about y = 10
  Expect({{"path_get_point_y", {path, 0}, 20}, {"path_get_point_y", {path, 2}, 0}});
  Call("path_shift", {path, 5, -5});
  Expect({{"path_get_point_x", {path, 0}, 15}, {"path_get_point_y", {path, 0}, 15}});
  // Insertion at index 1 moves the later points up, so deleting index 3 removes the former last
  // point and three remain.
  Call("path_insert_point", {path, 1, 7, 7, 50});
  Call("path_change_point", {path, 0, 1, 2, 3});
  Call("path_delete_point", {path, 3});
  Call("path_change_point", {path, 9, 1, 2, 3});  // no such point: nothing
  Expect({
      {"path_get_number", {path}, 3},
      {"path_get_point_x", {path, 0}, 1},
      {"path_get_point_speed", {path, 0}, 3},
      {"path_get_point_speed", {path, 1}, 50},
  });
  Call("path_reverse", {path});
  Expect({{"path_get_point_x", {path, 2}, 1}});
  Call("path_clear_points", {path});
  Expect({{"path_get_number", {path}, 0}, {"path_get_length", {path}, 0}});
}

TEST_F(Paths, CopiesAndTheirReports) {
  int32_t copy = static_cast<int32_t>(Call("path_duplicate", {path}).Real());
  EXPECT_EQ(copy, 1);
  // The copy's three points are followed by the original's three. Its name is a new one, not the
  // source's.
  Call("path_append", {copy, path});
  Expect({{"path_get_number", {copy}, 6}, {"path_get_name", {copy}, "__newpath1"}});
  Call("path_assign", {path, path});
  EXPECT_NE(Output().find("ERROR: Can not assign a path to itself!"), std::string::npos) << Output();
  EXPECT_NE(Output().find("Error assigning a path."), std::string::npos) << Output();
  ClearOutput();
  Call("path_append", {99, path});
  EXPECT_NE(Output().find("Appending to non-existing path."), std::string::npos);
  Call("path_append", {path, 99});
  EXPECT_NE(Output().find("Appending a non-existing path."), std::string::npos);
  Call("path_duplicate", {99});
  EXPECT_NE(Output().find("Trying to duplicate non-existing path."), std::string::npos);
  // Cases run in order, so the second delete meets the slot that the first one emptied.
  Expect({{"path_delete", {copy}, 1}, {"path_delete", {copy}, 0}});
  EXPECT_NE(Output().find("Trying to delete non-existing path."), std::string::npos);
  Call("path_assign", {copy, path});  // into the empty slot
  Expect({{"path_get_number", {copy}, 3}});
}

}  // namespace
}  // namespace library
