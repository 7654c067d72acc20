// The running room's tiles: adding, finding, deleting and the operations on a whole layer (the tiles of
// exactly one depth), and the sort that puts them in drawing order.
#include <algorithm>
#include <cmath>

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
  // A duplicate id keeps the first tile that has it, as a search in array order finds.
  if (!m_tileIndexStale && m_tileIndexedCount + 1 == m_tiles.size()) {
    m_tileIndex.TryAdd(m_tiles.back().id, m_lastFoundTile);
    m_tileIndexedCount = m_tiles.size();
  }
  return m_lastFoundTile;
}

void CRoom::IndexTiles() {
  m_tileIndex.Clear();
  m_tileIndex.Reserve(m_tiles.size());
  for (size_t i = 0; i < m_tiles.size(); ++i) m_tileIndex.TryAdd(m_tiles[i].id, static_cast<int32_t>(i));
  m_tileIndexedCount = m_tiles.size();
  m_tileIndexStale = false;
}

int32_t CRoom::FindTile(int32_t id) {
  size_t count = m_tiles.size();
  if (m_lastFoundTile >= 0 && static_cast<size_t>(m_lastFoundTile) < count &&
      m_tiles[static_cast<size_t>(m_lastFoundTile)].id == id)
    return m_lastFoundTile;
  // Tiles pushed past the index change the count; a hit on a tile that no longer has the id shows any
  // other change that was not marked.
  if (m_tileIndexStale || m_tileIndexedCount != count) IndexTiles();
  int32_t hit = m_tileIndex.Find(id);
  if (hit >= 0 && (static_cast<size_t>(hit) >= count || m_tiles[static_cast<size_t>(hit)].id != id)) {
    IndexTiles();
    hit = m_tileIndex.Find(id);
  }
  if (hit < 0) return -1;
  m_lastFoundTile = hit;
  return hit;
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(m_tiles.size())) return;
  m_tiles.erase(m_tiles.begin() + index);
  m_tileIndexStale = true;
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

void CRoom::DeleteTileLayer(float depth) {
  if (std::erase_if(m_tiles, [depth](const RoomTile& t) { return t.depth == depth; }) != 0) m_tileIndexStale = true;
  if (m_tiles.empty()) m_tiles.shrink_to_fit();
}

void CRoom::DeleteTileLayerAt(float depth, float x, float y) {
  if (std::erase_if(m_tiles, [=](const RoomTile& t) { return t.depth == depth && BoxHolds(t, x, y); }) != 0)
    m_tileIndexStale = true;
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
  // The order is that of a stable insertion sort, which moves a tile past those before it that lie less
  // deep. A tile at a NaN depth is neither deeper nor less deep than any: the insertion sort never moves
  // it and never moves another past it, so the tiles between two such are sorted among themselves.
  auto isNaN = [](const RoomTile& t) { return std::isnan(t.depth); };
  for (auto begin = m_tiles.begin(); begin != m_tiles.end();) {
    auto end = std::find_if(begin, m_tiles.end(), isNaN);
    std::stable_sort(begin, end, deeper);
    begin = end != m_tiles.end() ? end + 1 : end;
  }
  m_tileIndexStale = true;
}
