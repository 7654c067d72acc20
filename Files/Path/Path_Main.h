// Paths: control points (x, y, speed factor) that instances follow, from which a straight or smoothed
// polyline is computed with the length along it of every polyline point, so that any fraction 0..1 of the
// path maps to a position and a speed factor. The PATH chunk loader and the table of paths with names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PathPoint {
  float x, y, speed;  // speed in percent of the instance's own path speed
};

struct PathComputedPoint {
  float x, y, speed, length;  // length: distance along the polyline from its first point
};

constexpr int32_t kPathStraight = 0;
constexpr int32_t kPathSmooth = 1;
constexpr int32_t kPathPrecisionLimit = 8;

class CPath {
 public:
  CPath() = default;
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // From a PATH entry (checked by the file's first walk): settings and points as they are.
  void Load(const uint8_t* entry);
  // Kind, closed flag, precision and a copy of the points.
  void Assign(const CPath* source);
  // No points; the settings stay.
  void Clear();
  // Only for 0 <= index <= count; later points move up.
  void InsertPoint(int32_t index, float x, float y, float speed);
  // Returns the new point's index.
  int32_t AddPoint(float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  // Outside the points, a point with x, y and speed 0.
  const PathPoint& GetPoint(int32_t index) const;
  // Kinds above 1 become straight.
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Clamped to 0..8.
  void SetPrecision(int32_t precision);
  // Nothing with fewer than two points.
  void Reverse();
  void Shift(float dx, float dy);
  // Copies of the source's points at the end; nothing for a missing or empty source.
  void Append(const CPath* source);
  // Mirror (x), flip (y), rotate and rescale about the centre of the control points.
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Rescale(float sx, float sy);
  // ((min x + max x) / 2, (min y + max y) / 2) over the control points; (0, 0) without points.
  void GetCenter(float* cx, float* cy) const;

  float GetLength() const { return m_length; }
  int32_t GetNumber() const { return static_cast<int32_t>(m_points.size()); }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  int32_t GetComputedCount() const { return static_cast<int32_t>(m_computed.size()); }
  const PathComputedPoint& GetComputed(int32_t i) const { return m_computed[static_cast<size_t>(i)]; }

  // x, y and speed factor at fraction t of the length (linear between polyline points).
  PathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }

  // A line strip through the path, starting at (x, y) unless absolute.
  void Draw(float x, float y, bool absolute) const;

 private:
  // After every change: the polyline (straight or smooth) and its lengths.
  void Recompute();
  // A straight path's polyline after a point was appended: what Recompute gives, in time independent of
  // the count.
  void ExtendStraight();
  // The lengths of the computed points from first on, and the path's length.
  void MeasureFrom(size_t first);
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(const PathPoint& s, const PathPoint& c, const PathPoint& e, int32_t depth);
  void AddComputed(const PathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0}); }
  // Applies f to every point relative to the centre.
  template <typename Transform>
  void AboutCentre(Transform f);

  std::vector<PathPoint> m_points;
  std::vector<PathComputedPoint> m_computed;
  int32_t m_kind = kPathStraight;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
};

// The table: new paths are appended; a deleted one leaves its slot empty, never reused.
// The PATH chunk (checked by the file's first walk).
bool Path_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// At the start of every run: the table starts empty.
void Path_ResetTable();
// Deletes every path and name.
void Path_FreeAll();
bool Path_Exists(int32_t index);
// The path, or null outside the table or for an empty slot.
CPath* Path_Get(int32_t index);
// "<undefined>" when the path does not exist.
const char* Path_GetName(int32_t index);
// The lowest index of an existing path with exactly that name; -1 when none.
int32_t Path_FindByName(const char* name);
// Appends an empty path named "__newpath<index>"; returns the index.
int32_t Path_Add();
bool Path_Delete(int32_t index);
// A copy appended as "__newpath<index>"; -1 when the source does not exist.
int32_t Path_Duplicate(int32_t index);
// Copies an existing source into the target slot (made when empty); a path assigned to itself reports
// "ERROR: Can not assign a path to itself!".
bool Path_Assign(int32_t target, int32_t source);
