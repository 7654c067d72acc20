// The triangles elastic groups are made of: a grid of small cells, each owned by the nearest particle
// within reach (its Voronoi cell, drawn on the grid), and a triangle for every three particles whose cells
// meet at a grid corner. A compact group is drawn on a dense grid; particles spread far apart on a grid of
// only the cells near them.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Files/Physics/PhysicsParticles.h"

namespace {

// Cells beyond this many from the origin share the outermost cell.
constexpr float kCellLimit = 1 << 29;
// A dense grid is used while it has at most this many cells a point (and a few more).
constexpr int64_t kDenseCellsPerPoint = 8;
constexpr int64_t kDenseCellsAnyway = 4096;

struct Owner {
  int32_t point = -1;
  float distance = 0;  // squared, in cells, from the cell's centre
};

int32_t CellOf(float coordinate) {
  float c = std::floor(coordinate);
  if (!(c >= -kCellLimit)) c = -kCellLimit;
  return static_cast<int32_t>(std::min(c, kCellLimit));
}

// Cells of the box [x0, x0 + width) x [y0, y0 + height), in one array.
class DenseCells {
 public:
  DenseCells(int32_t x0, int32_t y0, int32_t width, int32_t height)
      : m_x0(x0), m_y0(y0), m_width(width), m_height(height), m_cells(static_cast<size_t>(width) * height) {}
  Owner* At(int32_t x, int32_t y) {
    int64_t i = int64_t{x} - m_x0, j = int64_t{y} - m_y0;
    if (i < 0 || j < 0 || i >= m_width || j >= m_height) return nullptr;
    return &m_cells[static_cast<size_t>(j * m_width + i)];
  }
  Owner* Claim(int32_t x, int32_t y) { return At(x, y); }
  template <typename Visit>
  void ForEach(Visit visit) {
    for (int32_t j = 0; j < m_height; ++j)
      for (int32_t i = 0; i < m_width; ++i) visit(m_x0 + i, m_y0 + j, m_cells[static_cast<size_t>(j) * m_width + i]);
  }

 private:
  int32_t m_x0, m_y0, m_width, m_height;
  std::vector<Owner> m_cells;
};

// Only the cells some point reaches.
class SparseCells {
 public:
  Owner* At(int32_t x, int32_t y) {
    auto it = m_cells.find(Key(x, y));
    return it == m_cells.end() ? nullptr : &it->second;
  }
  Owner* Claim(int32_t x, int32_t y) { return &m_cells[Key(x, y)]; }
  template <typename Visit>
  void ForEach(Visit visit) {
    for (auto& [key, owner] : m_cells)
      visit(static_cast<int32_t>(static_cast<uint32_t>(key >> 32)), static_cast<int32_t>(static_cast<uint32_t>(key)),
            owner);
  }

 private:
  static uint64_t Key(int32_t x, int32_t y) {
    return uint64_t{static_cast<uint32_t>(x)} << 32 | static_cast<uint32_t>(y);
  }
  std::unordered_map<uint64_t, Owner> m_cells;
};

template <typename Cells>
std::vector<PhysicsParticleTriangle> Triangles(const std::vector<b2Vec2>& points, float inverse, int32_t span,
                                               Cells& cells) {
  // Each point claims the cells within span of it that no nearer point holds; on a tie the first keeps it.
  float reach = static_cast<float>(span) * static_cast<float>(span);
  for (int32_t k = 0; k < static_cast<int32_t>(points.size()); ++k) {
    b2Vec2 p = inverse * points[k];
    int32_t cx = CellOf(p.x), cy = CellOf(p.y);
    for (int32_t dy = -span; dy <= span; ++dy) {
      for (int32_t dx = -span; dx <= span; ++dx) {
        float ox = static_cast<float>(cx) + static_cast<float>(dx) + 0.5f - p.x;
        float oy = static_cast<float>(cy) + static_cast<float>(dy) + 0.5f - p.y;
        float d = ox * ox + oy * oy;
        if (d > reach) continue;
        Owner* cell = cells.Claim(cx + dx, cy + dy);
        if (cell != nullptr && (cell->point < 0 || d < cell->distance)) *cell = {k, d};
      }
    }
  }
  // Where the cells of three points meet at a corner, the three make a triangle; four meeting (points on a
  // circle, as on a square lattice) make two.
  std::vector<PhysicsParticleTriangle> triangles;
  auto add = [&triangles](int32_t a, int32_t b, int32_t c) {
    int32_t t[3] = {a, b, c};
    std::sort(t, t + 3);
    triangles.push_back({t[0], t[1], t[2]});
  };
  auto owner = [&cells](int32_t x, int32_t y) {
    const Owner* cell = cells.At(x, y);
    return cell != nullptr ? cell->point : -1;
  };
  cells.ForEach([&](int32_t x, int32_t y, const Owner& cell) {
    int32_t a = cell.point, b = owner(x + 1, y), c = owner(x, y + 1), d = owner(x + 1, y + 1);
    if (a < 0 || b < 0 || c < 0 || d < 0 || b == c) return;
    if (a != b && a != c) add(a, b, c);
    if (d != b && d != c) add(b, d, c);
  });
  std::sort(triangles.begin(), triangles.end());
  triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
  return triangles;
}

}  // namespace

std::vector<PhysicsParticleTriangle> PhysicsParticles_Triangulate(const std::vector<b2Vec2>& points, float cellSize,
                                                                 float reach) {
  if (points.size() < 3 || !(cellSize > 0) || !(reach > 0)) return {};
  float inverse = 1.0f / cellSize;
  auto span = static_cast<int32_t>(std::min(std::ceil(reach * inverse), 64.0f));
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const b2Vec2& p : points) {
    int32_t x = CellOf(p.x * inverse), y = CellOf(p.y * inverse);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  int64_t width = int64_t{x1} - x0 + 2 * span + 1, height = int64_t{y1} - y0 + 2 * span + 1;
  if (width * height <= kDenseCellsPerPoint * static_cast<int64_t>(points.size()) + kDenseCellsAnyway) {
    DenseCells cells(x0 - span, y0 - span, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return Triangles(points, inverse, span, cells);
  }
  SparseCells cells;
  return Triangles(points, inverse, span, cells);
}
