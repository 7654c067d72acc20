// The geometry built-ins through the built-in table: inclusion tests with their corner and edge rules,
// distances and directions in single precision, the component snap and angle differences.
#include <cmath>

#include "LibraryFixture.h"

namespace library {
namespace {

class GeometryBuiltIns : public Library {};

TEST_F(GeometryBuiltIns, PointInShapes) {
  Expect({
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},  // inclusive
      {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},    // corners are not sorted
      {"point_in_rectangle", {10.001, 5, 0, 0, 10, 10}, 0},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},  // the first vertex
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // midpoint of the edge opposite it
      {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},  // on an edge through the first vertex
      {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {2, 2, 0, 0, 10, 10, 20, 20}, 0},  // no area
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},  // on the circle
      {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
      {"point_in_circle", {0, 0, 0, 0, 0}, 1},
  });
}

TEST_F(GeometryBuiltIns, RectangleAgainstShapes) {
  Expect({
      {"rectangle_in_rectangle", {1, 1, 2, 2, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {5, 5, 15, 15, 0, 0, 10, 10}, 2},
      {"rectangle_in_rectangle", {20, 20, 30, 30, 0, 0, 10, 10}, 0},
      {"rectangle_in_rectangle", {0, 0, 100, 100, 10, 10, 20, 20}, 0},  // a destination inside the source
      {"rectangle_in_rectangle", {-5, 2, 15, 8, 0, 0, 10, 10}, 0},       // crossing without a corner inside
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {-10, -1, 10, 1, 0, 0, 5}, 2},  // crosses without a corner inside
      {"rectangle_in_circle", {3, 3, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {4, 4, 10, 10, 0, 0, 5}, 0},
      {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0},
  });
}

TEST_F(GeometryBuiltIns, DistancesAndDirections) {
  Expect({
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance", {1, 1, 1, 1}, 0},
      {"point_distance", {0, 0, 1, 1}, static_cast<double>(std::sqrt(2.0f))},  // a float result
      {"point_distance", {0.1, 0, 0, 0}, static_cast<double>(0.1f)},          // float coordinates
      {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"point_direction", {0, 0, 10, 0}, 0},
      {"point_direction", {0, 0, 0, 10}, 270},  // y points down
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {0, 0, -1, 0}, 180},
      {"point_direction", {0, 0, 0, 0}, 0},
      {"point_direction", {0, 0, 1, -1}, 45},
      {"point_direction", {0, 0, 1, 1}, 315},
      {"point_direction", {5, 5, 4, 6}, 225},
  });
}

TEST_F(GeometryBuiltIns, VectorComponentsSnapJustPastWholeNumbers) {
  Expect({
      {"lengthdir_x", {10, 0}, 10},
      {"lengthdir_y", {10, 0}, 0},
      {"lengthdir_x", {10, 90}, 0},  // the tiny cosine snaps, to +0
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 180}, -10},
      {"lengthdir_y", {10, 270}, 10},
      {"lengthdir_x", {2.00003, 0}, 2},   // just past 2 snaps
      {"lengthdir_x", {1.99997, 0}, static_cast<double>(1.99997f)},  // just below stays
      {"lengthdir_x", {-2.00003, 0}, -2},
  });
  EXPECT_FALSE(std::signbit(Call("lengthdir_x", {10, 90}).Real()));
}

TEST_F(GeometryBuiltIns, DotProducts) {
  Expect({
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product", {0.1, 0, 0.1, 0}, 0.1 * 0.1},  // double precision
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {3, 0, 5, 0}, 1},
      {"dot_product_normalised", {1, 0, 0, 7}, 0},
      {"dot_product_normalised", {2, 0, -3, 0}, -1},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -1}, -1},
  });
  EXPECT_TRUE(std::isnan(Call("dot_product_normalised", {0, 0, 1, 0}).Real()));  // zero length: 0 / 0
}

TEST_F(GeometryBuiltIns, AngleDifferenceWrapsIntoHalfOpenRange) {
  Expect({
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {0, 180}, -180},
      {"angle_difference", {180, 0}, -180},
      {"angle_difference", {90, 0}, 90},
      {"angle_difference", {720, 0}, 0},
      {"angle_difference", {-370, 0}, -10},
  });
  EXPECT_EQ(Output(), "");
}

TEST_F(GeometryBuiltIns, AngleDifferenceNeedsTwoReals) {
  const std::vector<std::vector<Val>> bad = {{10}, {10, 20, 30}, {"10", 20}, {10, Val::Int32(20)}};
  for (const std::vector<Val>& args : bad) {
    std::string output = FatalOutput([&args] { Call("angle_difference", args); });
    EXPECT_NE(output.find("angle_difference: illegal argument or argument count"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace library
