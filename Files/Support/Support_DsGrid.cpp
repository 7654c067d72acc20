// The grid's cell, rectangle, disk and grid-to-grid operations, aggregates, searches, shuffle and sort.
#include "Files/Support/Support_DsGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_VM.h"
#include "Files/Support/Support_Random.h"
#include "Platform/MemoryManager.h"

namespace {

// Callers multiply the sides in 64 bits, so the limit is tested on the true count before the byte
// size is narrowed to 32 bits. A grid with a zero side has no block at all, and cells is null.
ScriptValue* NewCells(int64_t count) {
  if (count <= 0) return nullptr;
  if (count > kDsLargestSlotBlock) MemoryManager_OutOfMemory();
  return static_cast<ScriptValue*>(MEM_ALLOC(static_cast<uint32_t>(count * sizeof(ScriptValue)), true));
}

// Frees what the cells hold but not the block itself. Resize and Sort skip this for cells they
// have moved, since the new block then owns the contents.
void ReleaseCells(ScriptValue* cells, int64_t count) {
  for (int64_t i = 0; i < count; ++i) ScriptValue_Free(&cells[i]);
}

// Lets strcmp and memcpy take a script text that is null.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The clipped range lo..hi of a rectangle side; empty when lo > hi.
void ClipSide(int32_t a, int32_t b, int32_t size, int64_t* lo, int64_t* hi) {
  *lo = std::max<int64_t>(std::min(a, b), 0);
  *hi = std::min<int64_t>(size - 1, std::max(a, b));
}

// The clipped search range of a disk side: floor(m - r) .. ceil(m + r); empty for NaN.
void ClipDiskSide(double m, double r, int32_t size, int64_t* lo, int64_t* hi) {
  // Only a bounding range: VisitDisk still tests each cell's distance. A centre of 2.5 with radius
  // 1 gives 1 to 4, of which only 2 and 3 can lie inside.
  double from = std::floor(m - r);
  double to = std::ceil(m + r);
  // Written as a negation because comparisons with NaN are false; it also catches a range that a
  // negative radius has turned round.
  if (!(from <= to)) {
    *lo = 0;
    *hi = -1;
    return;
  }
  // Clipped to the grid before the conversion, so that a side far outside it still gives an empty range.
  *lo = static_cast<int64_t>(std::min(std::max(from, 0.0), static_cast<double>(size)));
  *hi = static_cast<int64_t>(std::max(std::min(to, static_cast<double>(size - 1)), -1.0));
}

// The row order of Sort: -1, 0 or 1 in ascending order. Texts first (a null text before the others, then
// by unsigned bytes), then every other kind, equal among themselves, then plain reals by value with NaN
// last.
int32_t CompareRowCells(const ScriptValue* a, const ScriptValue* b) {
  // Ranks 0, 1 and 2 are texts, other kinds and reals. Cells of different rank are ordered by rank
  // alone, so a text comes before a number whatever the two contain.
  auto rank = [](const ScriptValue* v) { return v->kind == kValueString ? 0 : (v->kind == kValueReal ? 2 : 1); };
  int32_t ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) {
    if (a->text == nullptr || b->text == nullptr) return (a->text != nullptr) - (b->text != nullptr);
    int c = std::strcmp(a->text, b->text);
    // Reduced to -1, 0 or 1, as strcmp promises only a sign and Sort multiplies the result by its
    // direction.
    return (c > 0) - (c < 0);
  }
  if (ra == 2) {
    // NaN needs a place of its own: by plain comparison it would equal every number, and the order
    // would no longer be consistent.
    bool na = std::isnan(a->real), nb = std::isnan(b->real);
    if (na || nb) return static_cast<int32_t>(na) - static_cast<int32_t>(nb);
    return (a->real > b->real) - (a->real < b->real);
  }
  return 0;
}

}  // namespace

// The one place where a cell operation is defined, shared by the single-cell, rectangle, disk and
// grid-to-grid calls. An unknown operation leaves the cell alone.
void Ds_ApplyCellOperation(int32_t operation, ScriptValue* cell, const ScriptValue* value) {
  switch (operation) {
    case kGridSet:
      ScriptValue_Copy(cell, value);
      return;
    case kGridAdd:
      if (cell->kind == kValueReal && value->kind == kValueReal) {
        cell->real += value->real;
      } else if (cell->kind == kValueString && value->kind == kValueString) {
        const char* a = TextOrEmpty(cell->text);
        const char* b = TextOrEmpty(value->text);
        uint32_t la = ScriptText_Length(cell->text), lb = ScriptText_Length(value->text);
        // Added in 64 bits, since two long texts could wrap a 32-bit sum and lead to a block too
        // small for the copies below.
        if (static_cast<uint64_t>(la) + lb > 0x7FFFFF00u) MemoryManager_OutOfMemory();
        char* joined = ScriptText_Alloc(la + lb);
        std::memcpy(joined, a, la);
        std::memcpy(joined + la, b, lb);
        // Released only after both parts are copied, because value may be this very cell, whose
        // text is then doubled.
        ScriptText_Release(cell->text);
        cell->text = joined;
      } else {
        // Unlike kinds are not added: the value replaces the cell. Multiplying, by contrast,
        // leaves the cell as it is unless both are reals.
        ScriptValue_Copy(cell, value);
      }
      return;
    case kGridMultiply:
      if (cell->kind == kValueReal && value->kind == kValueReal) cell->real *= value->real;
      return;
    default:
      return;
  }
}

CDS_Grid::CDS_Grid(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  Reset(w, h);
  // Set again because Reset leaves 0 by 0 when either side is zero. A new grid of 0 by 5 thus
  // reports a height of 5 while cells is null.
  width = w;
  height = h;
}

// Drops the old contents even when the new size is empty, in which case the grid ends as 0 by 0.
void CDS_Grid::Reset(int32_t w, int32_t h) {
  Free();
  if (w > 0 && h > 0) {
    cells = NewCells(static_cast<int64_t>(w) * h);
    width = w;
    height = h;
  }
}

// width and height must still describe the block here, as they say how many cells to release; they
// are cleared only afterwards.
void CDS_Grid::Free() {
  if (cells != nullptr) ReleaseCells(cells, static_cast<int64_t>(width) * height);
  MemoryManager_Free(cells);
  cells = nullptr;
  width = height = 0;
}

// Keeps the cells that lie in both sizes at their coordinates and frees the rest. Going from 4 by
// 3 to 2 by 5, columns 2 and 3 are freed, and cell (1,2) moves from index 9 to 1 + 2 * 2 = 5.
void CDS_Grid::Resize(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  ScriptValue* fresh = NewCells(static_cast<int64_t>(w) * h);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      ScriptValue* old = Cell(x, y);
      if (x < w && y < h)
        fresh[x + static_cast<int64_t>(y) * w] = *old;  // moved
      else
        ScriptValue_Free(old);
    }
  }
  // Only the block goes: each old cell has by now been moved or freed. width and height change
  // last, because Cell needs the old sizes during the walk.
  MemoryManager_Free(cells);
  cells = fresh;
  width = w;
  height = h;
}

void CDS_Grid::Copy(const CDS_Grid* source) {
  // Has to come before Reset, which would free the source's cells if a grid were copied onto
  // itself.
  if (source == this || source == nullptr) return;
  Reset(source->width, source->height);
  if (cells == nullptr) return;
  for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i)
    ScriptValue_CopyFresh(&cells[i], &source->cells[i]);
}

void CDS_Grid::Clear(const ScriptValue* value) {
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, value);  // the value may be one of the cells
  if (cells != nullptr)
    for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; ++i) ScriptValue_Copy(&cells[i], &copy);
  ScriptValue_Free(&copy);
}

// Has no range check or message of its own, unlike ApplyCell, so the caller answers for the
// coordinates.
void CDS_Grid::SetCell(int32_t x, int32_t y, const ScriptValue* value) { ScriptValue_Copy(Cell(x, y), value); }

// id serves only the message; a write outside the grid is reported and dropped.
void CDS_Grid::ApplyCell(int32_t id, int32_t operation, int32_t x, int32_t y, const ScriptValue* value) {
  if (!Contains(x, y)) {
    g_OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, width,
                            height);
    return;
  }
  Ds_ApplyCellOperation(operation, Cell(x, y), value);
}

// Goes column by column, y rising within each x, both corners included and given in either order.
// The visitor ends the walk by returning true. This order decides which match Search finds and
// which of several equal cells Extreme keeps.
template <typename Visit>
void CDS_Grid::VisitRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
  int64_t xa, xb, ya, yb;
  ClipSide(x1, x2, width, &xa, &xb);
  ClipSide(y1, y2, height, &ya, &yb);
  for (int64_t x = xa; x <= xb; ++x)
    for (int64_t y = ya; y <= yb; ++y)
      if (visit(static_cast<int32_t>(x), static_cast<int32_t>(y))) return;
}

template <typename Visit>
void CDS_Grid::VisitDisk(double xm, double ym, double r, Visit visit) {
  int64_t xa, xb, ya, yb;
  ClipDiskSide(xm, r, width, &xa, &xb);
  ClipDiskSide(ym, r, height, &ya, &yb);
  // Distances are compared squared and the edge counts as inside: centre (2,2) with radius 1
  // visits five cells, the centre and its four direct neighbours.
  double r2 = r * r;
  for (int64_t x = xa; x <= xb; ++x) {
    for (int64_t y = ya; y <= yb; ++y) {
      double dx = static_cast<double>(x) - xm, dy = static_cast<double>(y) - ym;
      if (dx * dx + dy * dy <= r2 && visit(static_cast<int32_t>(x), static_cast<int32_t>(y))) return;
    }
  }
}

void CDS_Grid::ApplyRegion(int32_t operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const ScriptValue* value) {
  ScriptValue copy;
  // The value may be a cell of the region. Adding a cell of 3 without the copy would turn it into
  // 6 on the way, and the cells after it would get 6.
  ScriptValue_CopyFresh(&copy, value);
  VisitRectangle(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    Ds_ApplyCellOperation(operation, Cell(x, y), &copy);
    return false;
  });
  ScriptValue_Free(&copy);
}

void CDS_Grid::ApplyDisk(int32_t operation, double xm, double ym, double r, const ScriptValue* value) {
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, value);
  // The copy made above serves the same purpose as in ApplyRegion: the value stays fixed while
  // cells change.
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    Ds_ApplyCellOperation(operation, Cell(x, y), &copy);
    return false;
  });
  ScriptValue_Free(&copy);
}

// Applies the source rectangle cell by cell with its first corner landing on (x, y). The source is
// clipped first, then whatever would fall outside this grid is cut off; source may be this same
// grid.
void CDS_Grid::ApplyGridRegion(int32_t operation, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t x, int32_t y) {
  int64_t sx0, sx1, sy0, sy1;
  ClipSide(x1, x2, source->width, &sx0, &sx1);
  ClipSide(y1, y2, source->height, &sy0, &sy1);
  int64_t dx0 = x, dy0 = y;
  if (dx0 < 0) {
    // A destination left of the grid skips as many source columns: with x = -2 and a source from
    // column 0, column 2 lands on column 0.
    sx0 -= dx0;
    dx0 = 0;
  }
  if (dy0 < 0) {
    sy0 -= dy0;
    dy0 = 0;
  }
  // Cuts the far side. In a grid 10 wide, source columns 0 to 5 placed at 8 would reach 13, so sx1
  // becomes 10 - 8 + 0 - 1 = 1. A destination wholly past the edge makes sx1 smaller than sx0, and
  // the test below returns.
  if (sx1 - sx0 + dx0 > width - 1) sx1 = width - dx0 + sx0 - 1;
  if (sy1 - sy0 + dy0 > height - 1) sy1 = height - dy0 + sy0 - 1;
  if (sx0 > sx1 || sy0 > sy1) return;
  // Walk away from the destination so that an overlapping copy reads each cell before writing over it.
  bool columnsDown = sx0 < dx0, rowsDown = sy0 < dy0;
  for (int64_t n = 0; n <= sx1 - sx0; ++n) {
    // Source columns 0 to 2 going to 1 to 3 of the same grid are taken as 2, 1, 0; rising order
    // would carry column 0 into all three.
    int64_t i = columnsDown ? sx1 - n : sx0 + n;
    for (int64_t m = 0; m <= sy1 - sy0; ++m) {
      int64_t j = rowsDown ? sy1 - m : sy0 + m;
      int64_t dx = dx0 + i - sx0, dy = dy0 + j - sy0;
      if (Contains(dx, dy) && source->Contains(i, j))
        Ds_ApplyCellOperation(operation, Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)),
                              source->Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Aggregates and searches

void CDS_Grid::GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  double sum = 0;
  VisitRectangle(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (Cell(x, y)->kind == kValueReal) sum += Cell(x, y)->real;
    return false;
  });
  // Freed only after the walk, so out may be one of the cells summed. A region without reals gives
  // 0.
  ScriptValue_Free(out);
  ScriptValue_InitReal(out, sum);
}

// Divides by the number of reals, not of cells: 2, a text and 4 give 3. With no real the result is
// 0 and not the NaN of 0 / 0.
void CDS_Grid::GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  double sum = 0;
  int64_t n = 0;
  VisitRectangle(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (Cell(x, y)->kind == kValueReal) {
      sum += Cell(x, y)->real;
      ++n;
    }
    return false;
  });
  ScriptValue_Free(out);
  ScriptValue_InitReal(out, n > 0 ? sum / static_cast<double>(n) : 0);
}

void CDS_Grid::GetDiskSum(ScriptValue* out, double xm, double ym, double r) {
  double sum = 0;
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    if (Cell(x, y)->kind == kValueReal) sum += Cell(x, y)->real;
    return false;
  });
  ScriptValue_Free(out);
  ScriptValue_InitReal(out, sum);
}

void CDS_Grid::GetDiskMean(ScriptValue* out, double xm, double ym, double r) {
  double sum = 0;
  int64_t n = 0;
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    if (Cell(x, y)->kind == kValueReal) {
      sum += Cell(x, y)->real;
      ++n;
    }
    return false;
  });
  ScriptValue_Free(out);
  ScriptValue_InitReal(out, n > 0 ? sum / static_cast<double>(n) : 0);
}

// Finds the greatest cell for sign 1 and the least for -1. The first cell visited fixes the kind,
// and cells of other kinds are passed over: after the text "b", a 9 is ignored and "c" can win.
void CDS_Grid::Extreme(ScriptValue* out, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double xm,
                       double ym, double r, int32_t sign) {
  ScriptValue* best = nullptr;
  auto visit = [&](int32_t x, int32_t y) {
    ScriptValue* cell = Cell(x, y);
    if (best == nullptr) {
      best = cell;
    } else if (cell->kind == best->kind) {
      int32_t c = 0;
      if (cell->kind == kValueReal)
        c = (cell->real > best->real) - (cell->real < best->real);
      else if (cell->kind == kValueString)
        c = std::strcmp(TextOrEmpty(cell->text), TextOrEmpty(best->text));
      // Strictly better only, so the first of equal cells stays. A NaN compares as equal: it never
      // replaces a number, but stays the result when visited first.
      if (c * sign > 0) best = cell;
    }
    return false;
  };
  if (disk)
    VisitDisk(xm, ym, r, visit);
  else
    VisitRectangle(x1, y1, x2, y2, visit);
  // With no cell visited, out keeps its old value, unlike the sums and means, which then give 0.
  if (best != nullptr) ScriptValue_Copy(out, best);
}

void CDS_Grid::GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Extreme(out, false, x1, y1, x2, y2, 0, 0, 0, 1);
}
void CDS_Grid::GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Extreme(out, false, x1, y1, x2, y2, 0, 0, 0, -1);
}
void CDS_Grid::GetDiskMax(ScriptValue* out, double xm, double ym, double r) {
  Extreme(out, true, 0, 0, 0, 0, xm, ym, r, 1);
}
void CDS_Grid::GetDiskMin(ScriptValue* out, double xm, double ym, double r) {
  Extreme(out, true, 0, 0, 0, 0, xm, ym, r, -1);
}

// Runs the given walk until the first cell equal to value. what chooses the answer: 0 for whether
// one was found, 1 for its x, 2 for its y. Without a match these are 0, -1 and -1.
template <typename Walk>
void CDS_Grid::Search(ScriptValue* out, int32_t what, const ScriptValue* value, Walk walk) {
  bool found = false;
  int32_t fx = -1, fy = -1;
  walk([&](int32_t x, int32_t y) {
    if (Ds_CompareValues(Cell(x, y), value) != 0) return false;
    found = true;
    fx = x;
    fy = y;
    return true;
  });
  // Left until the walk is over, as out and value could be the same object.
  ScriptValue_Free(out);
  if (what == 0)
    ScriptValue_InitReal(out, found ? 1 : 0);
  else
    ScriptValue_InitReal(out, !found ? -1 : (what == 1 ? fx : fy));
}

void CDS_Grid::ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) {
  Search(out, 0, value, [&](auto visit) { VisitRectangle(x1, y1, x2, y2, visit); });
}
// ValueX and ValueY search separately but in the same order, so on an unchanged grid they give the
// coordinates of one and the same cell.
void CDS_Grid::ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) {
  Search(out, 1, value, [&](auto visit) { VisitRectangle(x1, y1, x2, y2, visit); });
}
void CDS_Grid::ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) {
  Search(out, 2, value, [&](auto visit) { VisitRectangle(x1, y1, x2, y2, visit); });
}
void CDS_Grid::ValueDiskExists(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value) {
  Search(out, 0, value, [&](auto visit) { VisitDisk(xm, ym, r, visit); });
}
void CDS_Grid::ValueDiskX(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value) {
  Search(out, 1, value, [&](auto visit) { VisitDisk(xm, ym, r, visit); });
}
void CDS_Grid::ValueDiskY(ScriptValue* out, double xm, double ym, double r, const ScriptValue* value) {
  Search(out, 2, value, [&](auto visit) { VisitDisk(xm, ym, r, visit); });
}

// ---------------------------------------------------------------------------------------------------------
// Shuffle and sort

void CDS_Grid::Shuffle() {
  VMLongLoop loop(kDsShuffleExchangesPerLook);
  // Eight exchanges of two random cells for each cell, 48 for a grid of 3 by 2; an empty grid
  // makes none and never asks for a random number below 0.
  for (int64_t n = static_cast<int64_t>(width) * height * 8; n > 0; --n) {
    // The order of these four draws decides the outcome for a given random sequence, so changing
    // it changes seeded shuffles.
    int32_t x1 = Random_Int(width);
    int32_t x2 = Random_Int(width);
    int32_t y1 = Random_Int(height);
    int32_t y2 = Random_Int(height);
    if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    // Stopping here leaves a partly shuffled but whole grid, since each exchange is complete
    // before the test.
    if (loop.Ending()) return;
  }
}

// Sorts whole rows by one column. The row numbers are sorted first and the rows moved afterwards:
// column values 3, 1, 2 give the order 1, 2, 0.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= width || height <= 1) return;
  std::vector<int32_t> order(static_cast<size_t>(height));
  std::iota(order.begin(), order.end(), 0);
  // The comparison is a consistent order (the library sort needs one); equal rows keep their order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // A direction of -1 reverses the whole order, kinds included: reals come first, led by NaN,
    // and texts last. Equal rows keep their order in both directions.
    return CompareRowCells(Cell(column, a), Cell(column, b)) * direction < 0;
  });
  ScriptValue* sorted = NewCells(static_cast<int64_t>(width) * height);
  for (int32_t i = 0; i < height; ++i)
    std::memcpy(&sorted[static_cast<int64_t>(i) * width], Cell(0, order[static_cast<size_t>(i)]),
                static_cast<size_t>(width) * sizeof(ScriptValue));  // rows moved, not duplicated
  // The contents now belong to the sorted block, so freeing the cells one by one here would
  // destroy them.
  MemoryManager_Free(cells);
  cells = sorted;
}
