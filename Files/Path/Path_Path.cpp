// The path record: editing its control points, computing the straight or smooth polyline with its lengths,
// the position at a fraction of the length, and drawing.
#include <algorithm>
#include <cmath>

#include "Files/Code/Code_VM.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Path/Path_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kLineStrip = 3;
// A curve segment is split further while its control point lies more than 4 units from an end.
constexpr float kSplitDistanceSquared = 16.0f;

// The PATH entry: name, kind, closed, precision, point count, then the points.
constexpr uint32_t kEntryKind = 4;
constexpr uint32_t kEntryClosed = 8;
constexpr uint32_t kEntryPrecision = 12;
constexpr uint32_t kEntryCount = 16;
constexpr uint32_t kEntryPoints = 20;

const PathPoint kNoPoint = {0, 0, 0};

inline PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

inline float DistanceSquared(const PathPoint& a, const PathPoint& b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

void CPath::Load(const uint8_t* entry) {
  m_kind = static_cast<int32_t>(GameFile_Get32(entry + kEntryKind));
  m_closed = GameFile_Get32(entry + kEntryClosed) != 0;
  m_precision = static_cast<int32_t>(GameFile_Get32(entry + kEntryPrecision));
  uint32_t count = GameFile_Get32(entry + kEntryCount);
  m_points.resize(count);
  const uint8_t* p = entry + kEntryPoints;
  for (uint32_t i = 0; i < count; ++i, p += 12) m_points[i] = {GameFile_GetFloat(p), GameFile_GetFloat(p + 4), GameFile_GetFloat(p + 8)};
  Recompute();
}

void CPath::Assign(const CPath* source) {
  m_kind = source->m_kind;
  m_closed = source->m_closed;
  m_precision = source->m_precision;
  m_points = source->m_points;
  Recompute();
}

void CPath::Clear() {
  m_points.clear();
  m_points.shrink_to_fit();
  m_computed.clear();
  m_computed.shrink_to_fit();
  m_length = 0;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > GetNumber()) return;
  m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
  if (index == GetNumber() - 1 && m_kind != kPathSmooth)
    ExtendStraight();  // planners add points one by one, millions of them at small steps
  else
    Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  int32_t index = GetNumber();
  InsertPoint(index, x, y, speed);
  return index;
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetNumber()) return;
  m_points[static_cast<size_t>(index)] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetNumber()) return;
  m_points.erase(m_points.begin() + index);
  Recompute();
}

const PathPoint& CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetNumber()) return kNoPoint;
  return m_points[static_cast<size_t>(index)];
}

void CPath::SetKind(int32_t kind) {
  m_kind = kind > 1 ? kPathStraight : kind;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, kPathPrecisionLimit);
  Recompute();
}

void CPath::Reverse() {
  if (m_points.size() < 2) return;
  std::reverse(m_points.begin(), m_points.end());
  Recompute();
}

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

void CPath::Append(const CPath* source) {
  if (source == nullptr || source->m_points.empty()) return;
  std::vector<PathPoint> copy = source->m_points;  // the source may be this path
  m_points.insert(m_points.end(), copy.begin(), copy.end());
  Recompute();
}

void CPath::GetCenter(float* cx, float* cy) const {
  if (m_points.empty()) {
    *cx = *cy = 0;
    return;
  }
  float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
  for (const PathPoint& p : m_points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  *cx = (minX + maxX) / 2;
  *cy = (minY + maxY) / 2;
}

template <typename Transform>
void CPath::AboutCentre(Transform f) {
  float cx, cy;
  GetCenter(&cx, &cy);
  for (PathPoint& p : m_points) {
    float x = p.x - cx, y = p.y - cy;
    f(&x, &y);
    p.x = x + cx;
    p.y = y + cy;
  }
  Recompute();
}

void CPath::Mirror() {
  AboutCentre([](float* x, float*) { *x = -*x; });
}

void CPath::Flip() {
  AboutCentre([](float*, float* y) { *y = -*y; });
}

void CPath::Rotate(float degrees) {
  float a = degrees * kPi / 180.0f;
  auto c = static_cast<float>(std::cos(static_cast<double>(a)));
  auto s = static_cast<float>(std::sin(static_cast<double>(a)));
  AboutCentre([c, s](float* x, float* y) {
    float nx = c * *x + s * *y, ny = c * *y - s * *x;
    *x = nx;
    *y = ny;
  });
}

void CPath::Rescale(float sx, float sy) {
  AboutCentre([sx, sy](float* x, float* y) {
    *x *= sx;
    *y *= sy;
  });
}

// ---------------------------------------------------------------------------------------------------------
// The polyline

void CPath::Recompute() {
  m_computed.clear();
  if (m_kind == kPathSmooth)
    ComputeSmooth();
  else
    ComputeStraight();
  MeasureFrom(0);
}

void CPath::MeasureFrom(size_t first) {
  // The lengths before first are kept, and the sum goes on from the last of them exactly as it went.
  float length = first > 0 ? m_computed[first - 1].length : 0;
  for (size_t i = first; i < m_computed.size(); ++i) {
    if (i > 0) {
      float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
      length += std::sqrt(dx * dx + dy * dy);
    }
    m_computed[i].length = length;
  }
  m_length = length;
}

void CPath::ExtendStraight() {
  // The polyline of the points before the last is in place: the last point joins it (before the first
  // point that a closed path repeats at its end), and only the lengths from it on are new.
  if (m_closed && m_points.size() > 1) m_computed.pop_back();
  size_t first = m_computed.size();
  AddComputed(m_points.back());
  if (m_closed) AddComputed(m_points[0]);
  MeasureFrom(first);
}

void CPath::ComputeStraight() {
  for (const PathPoint& p : m_points) AddComputed(p);
  if (m_closed && !m_points.empty()) AddComputed(m_points[0]);
}

void CPath::ComputeSmooth() {
  auto n = static_cast<int32_t>(m_points.size());
  if (n == 0) return;
  // The depth is the precision, which the file may give outside 0..8: beyond 8 every level could double
  // the points of a segment.
  int32_t depth = std::clamp(m_precision, 0, kPathPrecisionLimit);
  if (!m_closed) AddComputed(m_points[0]);
  int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    const PathPoint& prev = m_points[static_cast<size_t>((i - 1) % n)];
    const PathPoint& cur = m_points[static_cast<size_t>(i % n)];
    const PathPoint& next = m_points[static_cast<size_t>((i + 1) % n)];
    Subdivide(Mid(prev, cur), cur, Mid(cur, next), depth);
  }
  if (!m_closed) {
    AddComputed(m_points[static_cast<size_t>(n - 1)]);
  } else if (!m_computed.empty()) {
    m_computed.push_back(m_computed[0]);
  } else {
    // Precision 0 adds no curve point: the closed path is its first control point.
    AddComputed(m_points[0]);
  }
}

// The quadratic curve from s to e with control point c, split in half until its pieces are flat enough;
// the curve's own ends are not added (the neighbouring segments stand in for them).
void CPath::Subdivide(const PathPoint& s, const PathPoint& c, const PathPoint& e, int32_t depth) {
  if (depth == 0) return;
  PathPoint m = {(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4, (s.speed + 2 * c.speed + e.speed) / 4};
  if (DistanceSquared(s, c) > kSplitDistanceSquared) Subdivide(s, Mid(s, c), m, depth - 1);
  AddComputed(m);
  if (DistanceSquared(c, e) > kSplitDistanceSquared) Subdivide(m, Mid(c, e), e, depth - 1);
}

PathPoint CPath::GetPosition(float t) const {
  auto m = static_cast<int32_t>(m_computed.size());
  if (m == 0) return {0, 0, 100};
  const PathComputedPoint& first = m_computed[0];
  if (m == 1 || m_length == 0 || t <= 0) return {first.x, first.y, first.speed};
  const PathComputedPoint& last = m_computed[static_cast<size_t>(m - 1)];
  if (t >= 1) return {last.x, last.y, last.speed};
  float d = m_length * t;
  // The first i in 0..m-2 with d below the length of point i + 1 (m - 2 when none). The lengths never
  // decrease (a NaN coordinate makes every later length NaN, the total too, and then d as well, which
  // finds none either way), so a binary search gives what a walk from the start would.
  auto found = std::upper_bound(m_computed.begin() + 1, m_computed.end(), d,
                                [](float value, const PathComputedPoint& p) { return value < p.length; });
  int32_t i = found == m_computed.end() ? m - 2 : static_cast<int32_t>(found - m_computed.begin()) - 1;
  const PathComputedPoint& a = m_computed[static_cast<size_t>(i)];
  const PathComputedPoint& b = m_computed[static_cast<size_t>(i + 1)];
  if (a.length == b.length) return {a.x, a.y, a.speed};
  double f = (static_cast<double>(d) - a.length) / (static_cast<double>(b.length) - a.length);
  return {static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.y + (b.y - a.y) * f),
          static_cast<float>(a.speed + (b.speed - a.speed) * f)};
}

void CPath::Draw(float x, float y, bool absolute) const {
  PathPoint start = GetPosition(0);
  float ox = absolute ? x : x - start.x, oy = absolute ? y : y - start.y;
  int32_t k = Real_RoundInt32(m_length / 4);
  if (k <= 0) return;
  // The primitive builder holds kPrimitiveVertexLimit vertices: a longer path goes in several strips, each
  // starting where the one before ended. A path billions of pixels long takes two billion points: the
  // shut-down signal is looked for between strips.
  VMLongLoop loop(64);
  for (int64_t first = 0; first < k && !loop.Ending(); first += kPrimitiveVertexLimit - 1) {
    int64_t last = std::min<int64_t>(k, first + kPrimitiveVertexLimit - 1);
    GR_Primitive_Begin(kLineStrip, -1);
    for (int64_t i = first; i <= last; ++i) {
      PathPoint p = GetPosition(static_cast<float>(i) / static_cast<float>(k));
      GR_Primitive_Vertex(p.x + ox, p.y + oy);
    }
    GR_Primitive_End();
  }
}
