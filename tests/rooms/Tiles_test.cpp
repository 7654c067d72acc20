// The running room's tiles: ids, lookups, the operations on a layer (the tiles of exactly one depth) and
// the drawing order they are sorted into.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <unordered_map>
#include <vector>

#include "Files/Room/Room_Main.h"

namespace {

RoomTile Tile(float x, float y, float depth, int32_t width = 10, int32_t height = 10) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.depth = depth;
  t.width = width;
  t.height = height;
  return t;
}

std::vector<int32_t> Ids(const CRoom& room) {
  std::vector<int32_t> ids;
  for (const RoomTile& t : room.m_tiles) ids.push_back(t.id);
  return ids;
}

class TilesTest : public testing::Test {
 protected:
  void SetUp() override { g_NextTileId = 10000000; }
  CRoom room;
};

TEST_F(TilesTest, AddingGivesTheNextIdsAndFindingRemembersTheLastHit) {
  EXPECT_EQ(room.AddTile(Tile(0, 0, 100)), 0);
  EXPECT_EQ(room.AddTile(Tile(0, 0, 50)), 1);
  EXPECT_EQ(Ids(room), (std::vector<int32_t>{10000001, 10000002}));
  EXPECT_EQ(room.FindTile(10000001), 0);
  EXPECT_EQ(room.m_lastFoundTile, 0);
  EXPECT_EQ(room.FindTile(10000002), 1);
  EXPECT_EQ(room.FindTile(42), -1);
  room.DeleteTile(5);  // outside: nothing
  room.DeleteTile(0);
  EXPECT_EQ(Ids(room), (std::vector<int32_t>{10000002}));
  room.DeleteTile(0);
  EXPECT_TRUE(room.m_tiles.empty());
  EXPECT_EQ(room.m_tiles.capacity(), 0u) << "the last tile frees the array";
}

TEST_F(TilesTest, SortingPutsTheDeepestFirstAndKeepsEqualsInOrder) {
  room.AddTile(Tile(0, 0, 100));
  room.AddTile(Tile(0, 0, 50));
  room.AddTile(Tile(0, 0, 100));
  room.SortTiles();
  EXPECT_EQ(Ids(room), (std::vector<int32_t>{10000001, 10000003, 10000002}));
}

// The drawing order is that of a stable insertion sort that moves a tile past those before it lying less
// deep, also where depths do not compare (NaN).
TEST_F(TilesTest, SortingGivesTheInsertionSortsOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> cases[] = {
      {3, 1, 2, 1, 3, 2, 0, -1},
      {5, 4, 3, 2, 1},               // already in order: nothing moves
      {1, nan, 3, 2, nan, 5, 4, 6},  // NaN depths
      {nan, 1, 2, 3},
      {-0.0f, 0.0f, -0.0f, 1, -inf, inf},  // zeros are equal
  };
  for (const std::vector<float>& depths : cases) {
    CRoom sorted;
    std::vector<RoomTile> expected;
    for (float d : depths) expected.push_back(sorted.m_tiles[static_cast<size_t>(sorted.AddTile(Tile(0, 0, d)))]);
    for (size_t i = 1; i < expected.size(); ++i)
      for (size_t p = i; p >= 1 && expected[p - 1].depth < expected[p].depth; --p)
        std::swap(expected[p - 1], expected[p]);
    sorted.SortTiles();
    std::vector<int32_t> expectedIds;
    for (const RoomTile& t : expected) expectedIds.push_back(t.id);
    EXPECT_EQ(Ids(sorted), expectedIds) << testing::PrintToString(depths);
  }
}

TEST_F(TilesTest, LayerOperationsTouchExactlyOneDepth) {
  room.AddTile(Tile(0, 0, 10));
  room.AddTile(Tile(20, 0, 10));
  room.AddTile(Tile(0, 0, 11));
  room.HideTileLayer(10);
  EXPECT_EQ(room.m_tiles[0].visible + room.m_tiles[1].visible + room.m_tiles[2].visible, 1);
  room.ShowTileLayer(10);
  room.ShiftTileLayer(10, 5, -1);
  EXPECT_EQ(room.m_tiles[1].x, 25);
  EXPECT_EQ(room.m_tiles[2].x, 0);
  room.SetTileLayerDepth(11, 12);
  EXPECT_EQ(room.m_tiles[2].depth, 12);
  // The box (25..35 by -1..9 after the shift) takes its left and top edges, not its right and bottom ones.
  room.DeleteTileLayerAt(10, 35, 4);
  room.DeleteTileLayerAt(10, 30, 9);
  EXPECT_EQ(room.m_tiles.size(), 3u);
  room.DeleteTileLayerAt(10, 25, -1);
  EXPECT_EQ(Ids(room), (std::vector<int32_t>{10000001, 10000003}));
  room.DeleteTileLayer(12);
  EXPECT_EQ(Ids(room), (std::vector<int32_t>{10000001}));
}

TEST_F(TilesTest, FindingAtAPointTakesTheNearestCentreAndTheFirstOfEquals) {
  room.AddTile(Tile(0, 0, 5, 20, 20));  // centre (10, 10)
  room.AddTile(Tile(4, 4, 5, 12, 12));  // centre (10, 10): as near, later
  room.AddTile(Tile(8, 8, 5, 6, 6));    // centre (11, 11)
  room.AddTile(Tile(9, 9, 6, 2, 2));    // another depth
  EXPECT_EQ(room.FindTileLayerAt(5, 10, 10), 0);
  EXPECT_EQ(room.FindTileLayerAt(5, 11, 11), 2);
  EXPECT_EQ(room.FindTileLayerAt(5, 30, 30), -1);
}

// Finding by id goes through an index of ids: every change that moves tiles (deletes, layer deletes, the
// depth sort, tiles pushed by the room's loading, a cleared room) must leave every id found where it is.
TEST_F(TilesTest, FindingByIdStaysRightThroughEveryChangeThatMovesTiles) {
  auto expectAllFound = [this](const char* after) {
    for (size_t i = 0; i < room.m_tiles.size(); ++i) {
      room.m_lastFoundTile = -1;  // past the last-hit cache
      EXPECT_EQ(room.FindTile(room.m_tiles[i].id), static_cast<int32_t>(i)) << after << ": tile " << i;
    }
  };
  for (int i = 0; i < 6; ++i) room.AddTile(Tile(static_cast<float>(i * 10), 0, static_cast<float>(i % 3)));
  expectAllFound("adding");
  room.DeleteTile(1);
  expectAllFound("deleting one");
  EXPECT_EQ(room.FindTile(10000002), -1) << "the deleted id";
  room.DeleteTileLayer(2);
  expectAllFound("deleting a layer");
  room.AddTile(Tile(0, 0, 9));
  room.DeleteTileLayerAt(0, 1, 1);
  expectAllFound("deleting at a point");
  room.SortTiles();
  expectAllFound("sorting");

  // The room's loading pushes tiles with ids of their own.
  RoomTile loaded = Tile(0, 0, -1);
  loaded.id = 5;
  room.m_tiles.push_back(loaded);
  EXPECT_EQ(room.FindTile(5), static_cast<int32_t>(room.m_tiles.size()) - 1);
  room.Clear();
  EXPECT_EQ(room.FindTile(5), -1);
  loaded.id = 7;
  room.m_tiles.push_back(loaded);
  EXPECT_EQ(room.FindTile(7), 0) << "a room emptied and filled again";
  EXPECT_EQ(room.FindTile(5), -1);

  // A duplicate id finds the first tile that has it, as a search in array order does.
  room.m_tiles.push_back(loaded);
  room.m_lastFoundTile = -1;
  EXPECT_EQ(room.FindTile(7), 0);
}

// Tile ids come from saved games, so the index must not be one whose buckets anyone can fill: ids that are
// all multiples of the bucket count an unkeyed index of that many ids takes share one bucket of it, and
// every insertion and search then walked them all (40,000 such tiles took minutes under the sanitizers).
TEST_F(TilesTest, FindingByIdsChosenToShareABucketCostsWhatOrdinaryIdsDo) {
  constexpr int32_t kTiles = 40000;
  std::unordered_map<int32_t, int32_t> unkeyed;
  unkeyed.reserve(kTiles);
  const auto step = static_cast<int32_t>(unkeyed.bucket_count());
  ASSERT_LT(static_cast<int64_t>(step) * kTiles, std::numeric_limits<int32_t>::max());
  for (int32_t i = 0; i < kTiles; ++i) {
    RoomTile tile = Tile(0, 0, 0);
    tile.id = (i + 1) * step;
    room.m_tiles.push_back(tile);
  }
  auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kTiles; ++i) {
    room.m_lastFoundTile = -1;  // past the last-hit cache
    ASSERT_EQ(room.FindTile((i + 1) * step), i);
  }
  EXPECT_EQ(room.FindTile(step / 2), -1);
  // Far above the fraction of a second it takes under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
