// The running room's tiles: adding, finding, deleting and the operations on a whole layer (the tiles of
// exactly one depth), and the sort that puts them in drawing order.
#include <algorithm>

#include "Files/Room/Room_Main.h"

int32_t g_NextTileId = 10000000;

namespace {

// The box of a tile: x <= px < x + width * xscale, y <= py < y + height * yscale.
bool BoxHolds(const RoomTile& t, float px, float py) {
  return px >= t.x && px < t.x + static_cast<float>(t.width) * t.xscale && py >= t.y &&
         py < t.y + static_cast<float>(t.height) * t.yscale;
}

}  // namespace

int32_t CRoom::AddTile(const RoomTile& tile) {
  m_tiles.push_back(tile);
  m_tiles.back().id = ++g_NextTileId;
  m_lastFoundTile = static_cast<int32_t>(m_tiles.size()) - 1;
  return m_lastFoundTile;
}

int32_t CRoom::FindTile(int32_t id) {
  int32_t count = static_cast<int32_t>(m_tiles.size());
  if (m_lastFoundTile >= 0 && m_lastFoundTile < count && m_tiles[static_cast<size_t>(m_lastFoundTile)].id == id)
    return m_lastFoundTile;
  for (int32_t i = 0; i < count; ++i) {
    if (m_tiles[static_cast<size_t>(i)].id == id) {
      m_lastFoundTile = i;
      return i;
    }
  }
  return -1;
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_tiles.size())) return;
  m_tiles.erase(m_tiles.begin() + index);
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

void CRoom::DeleteTileLayer(float depth) {
  std::erase_if(m_tiles, [depth](const RoomTile& t) { return t.depth == depth; });
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

void CRoom::DeleteTileLayerAt(float depth, float x, float y) {
  std::erase_if(m_tiles, [=](const RoomTile& t) { return t.depth == depth && BoxHolds(t, x, y); });
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

void CRoom::HideTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 0;
}

void CRoom::ShowTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 1;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (RoomTile& t : m_tiles) {
    if (t.depth != depth) continue;
    t.x += dx;
    t.y += dy;
  }
}

int32_t CRoom::FindTileLayerAt(float depth, float x, float y) {
  int32_t best = -1;
  double bestDistance = 3.4028234663852886e38;  // the largest single-precision float
  for (size_t i = 0; i < m_tiles.size(); ++i) {
    const RoomTile& t = m_tiles[i];
    if (t.depth != depth || !BoxHolds(t, x, y)) continue;
    double cx = t.x + static_cast<double>(t.width) * t.xscale / 2 - x;
    double cy = t.y + static_cast<double>(t.height) * t.yscale / 2 - y;
    double distance = cx * cx + cy * cy;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.depth = newDepth;
}

void CRoom::SortTiles() {
  auto deeper = [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; };
  if (std::is_sorted(m_tiles.begin(), m_tiles.end(), deeper)) return;
  std::stable_sort(m_tiles.begin(), m_tiles.end(), deeper);
}
