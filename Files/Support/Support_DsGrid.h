// CDS_Grid, the two-dimensional container: a width by height array of cells (cell (x, y) is element
// x + y * width) with single-cell, rectangle, disk and grid-to-grid operations, aggregates, searches,
// shuffling and sorting rows by a column.
//
// Rectangles take their corners in any order and are clipped to the grid; a disk (xm, ym, r) covers the
// cells (i, j) with (i - xm)^2 + (j - ym)^2 <= r^2. Every rectangle and disk walk goes column by column: x
// ascending outside, y ascending inside; "first" means first in that order.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

// Cell operation codes.
constexpr int32_t kGridSet = 1;
constexpr int32_t kGridAdd = 2;
constexpr int32_t kGridMultiply = 3;

// set: a copy of the value; add: reals added, texts joined (a null text counts as empty), any other pair
// set; multiply: reals only, any other pair nothing; other codes nothing.
void Ds_ApplyCellOperation(int32_t operation, ScriptValue* cell, const ScriptValue* value);

class CDS_Grid : public CDS_Base {
 public:
  // A negative width or height counts as 0; the size is kept even when a dimension is 0 (no cells then).
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid() { Free(); }
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Cells of real 0 at that size when both dimensions are non-zero, else no cells and size 0 by 0.
  void Reset(int32_t width, int32_t height);
  void Free();
  // Cells inside both the old and the new size keep their values; new cells are real 0.
  void Resize(int32_t width, int32_t height);
  // The source's size and a copy of every cell; copying a grid onto itself changes nothing.
  void Copy(const CDS_Grid* source);
  void Clear(const ScriptValue* value);
  bool Contains(int64_t x, int64_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  ScriptValue* Cell(int32_t x, int32_t y) { return &cells[x + static_cast<int64_t>(y) * width]; }
  // No bounds test: callers check.
  void SetCell(int32_t x, int32_t y, const ScriptValue* value);
  // Outside the grid the game output console gets the out-of-bounds line (with the id) and nothing changes.
  void ApplyCell(int32_t id, int32_t operation, int32_t x, int32_t y, const ScriptValue* value);
  void ApplyRegion(int32_t operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
  void ApplyDisk(int32_t operation, double xm, double ym, double r, const ScriptValue* value);
  // The source's rectangle applied cell by cell with its first corner at (x, y); the source may be this grid
  // and may overlap the destination: the walk reads every source cell before it is overwritten.
  void ApplyGridRegion(int32_t operation, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x, int32_t y);

  // Aggregates write into out, which holds a value; an empty area leaves GetMax/GetMin's out as it was.
  void GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void GetDiskSum(ScriptValue* out, double xm, double ym, double r);
  void GetDiskMean(ScriptValue* out, double xm, double ym, double r);
  void GetDiskMax(ScriptValue* out, double xm, double ym, double r);
  void GetDiskMin(ScriptValue* out, double xm, double ym, double r);
  void ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
  void ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
  void ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
  void ValueDiskExists(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value);
  void ValueDiskX(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value);
  void ValueDiskY(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value);

  // width * height * 8 exchanges of two cells drawn from the program's random generator. Leaves early, the
  // grid partly shuffled, when the shut-down signal comes.
  void Shuffle();
  // Reorders the rows by their cell in the column (direction +1 ascending, -1 descending). Ascending: texts
  // first (a null text before the others, then by unsigned bytes), then values of every other kind, then
  // plain reals by value (NaN last). Rows that compare equal keep their order. Nothing when the column is
  // not below the width.
  void Sort(int32_t column, int32_t direction);

  // Text form 601: width, height, then the cells column by column.
  const char* Write() const;
  bool Read(const char* text, bool legacy);

  ScriptValue* cells = nullptr;
  int32_t width = 0;
  int32_t height = 0;

 private:
  template <typename Visit>
  void VisitRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit);
  template <typename Visit>
  void VisitDisk(double xm, double ym, double r, Visit visit);
  // what: 0 exists (1 or 0), 1 the x, 2 the y of the first cell equal to the value (-1 when none).
  template <typename Walk>
  void Search(ScriptValue* out, int32_t what, const ScriptValue* value, Walk walk);
  void Extreme(ScriptValue* out, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double xm, double ym,
               double r, int32_t sign);
};
