// Motion-planning grids: cells over the room marked free or forbidden, a breadth-first search for the
// shortest route in cell steps, and the table of grids.
#include <algorithm>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"
#include "Platform/MemoryManager.h"

namespace {

// The only negative cell value. Free is 0 and search labels start at 1, so one integer per cell
// holds both the map and a running search, and the sign tells them apart.
constexpr int32_t kForbidden = -1;
constexpr uint32_t kColourForbidden = 255;  // red
constexpr uint32_t kColourFree = 32768;     // green

// A grid's id is its index here, so a destroyed grid leaves a null slot instead of being erased;
// erasing would shift the ids of the grids after it. The table owns the grids.
std::vector<CGrid*> g_Grids;  // a slot may be empty
// The search queue, shared by every grid: the cells of one search in the order they were labelled. It keeps
// its storage between searches.
std::vector<int32_t> g_Queue;

}  // namespace

CGrid::CGrid(int32_t left_, int32_t top_, int32_t hcells, int32_t vcells, int32_t cellWidth_, int32_t cellHeight_)
    : left(left_), top(top_), cellWidth(cellWidth_), cellHeight(cellHeight_) {
  // A negative count becomes 0. Contains is then false for every cell and CellRange comes out
  // empty.
  m_hcells = std::max(hcells, 0);
  m_vcells = std::max(vcells, 0);
  // Multiplied in 64 bits, because two 32-bit counts can overflow a 32-bit product before the
  // limit is tested.
  int64_t cells = static_cast<int64_t>(m_hcells) * m_vcells;
  // More cells than a block can hold cannot be had, like any other request beyond the memory there is.
  if (cells > (INT32_MAX - 1) / static_cast<int64_t>(sizeof(int32_t))) MemoryManager_OutOfMemory();
  // The extra byte keeps the request above zero for a grid without cells; the limit above leaves
  // room for it.
  m_cells = static_cast<int32_t*>(MEM_ALLOC(static_cast<uint32_t>(cells * sizeof(int32_t)) + 1, true));
}

CGrid::~CGrid() { MemoryManager_Free(m_cells); }

// Wipes the forbidden marks too, unlike ResetLabels, which keeps them.
void CGrid::ClearAll() { std::fill(m_cells, m_cells + static_cast<int64_t>(m_hcells) * m_vcells, 0); }

// A grid whose cells have no size covers no room position (and is never divided by).
bool CGrid::CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h1, int32_t* v1, int32_t* h2,
                      int32_t* v2) const {
  if (cellWidth <= 0 || cellHeight <= 0) return false;
  // Integer division truncates toward zero: a coordinate less than a cell left of or above the grid still
  // reaches column or row 0.
  int64_t a = (static_cast<int64_t>(std::min(x1, x2)) - left) / cellWidth;
  // Both ends are inclusive. With left 0 and cells 32 wide, x from 10 to 70 gives columns 0 to 2,
  // and a right edge at exactly 64 also reaches column 2.
  int64_t b = (static_cast<int64_t>(std::max(x1, x2)) - left) / cellWidth;
  int64_t c = (static_cast<int64_t>(std::min(y1, y2)) - top) / cellHeight;
  int64_t d = (static_cast<int64_t>(std::max(y1, y2)) - top) / cellHeight;
  // Only the low end is raised and only the high end lowered, so a rectangle wholly outside ends
  // up with its ends crossed. With left 0 and width 32, x from -100 to -40 gives -3 and -1; the
  // first becomes 0, and 0 > -1 means no cells.
  a = std::max<int64_t>(a, 0);
  c = std::max<int64_t>(c, 0);
  b = std::min<int64_t>(b, m_hcells - 1);
  d = std::min<int64_t>(d, m_vcells - 1);
  if (a > b || c > d) return false;
  *h1 = static_cast<int32_t>(a);
  *h2 = static_cast<int32_t>(b);
  *v1 = static_cast<int32_t>(c);
  *v2 = static_cast<int32_t>(d);
  return true;
}

bool CGrid::CellAt(int32_t x, int32_t y, int32_t* h, int32_t* v) const {
  if (cellWidth <= 0 || cellHeight <= 0) return false;
  // The offsets are tested before any division, since -5 / 32 truncates to 0 and would put a point
  // left of the grid in column 0. The right and bottom limits are exclusive.
  int64_t dx = static_cast<int64_t>(x) - left, dy = static_cast<int64_t>(y) - top;
  if (dx < 0 || dy < 0 || dx >= static_cast<int64_t>(cellWidth) * m_hcells ||
      dy >= static_cast<int64_t>(cellHeight) * m_vcells)
    return false;
  *h = static_cast<int32_t>(dx / cellWidth);
  *v = static_cast<int32_t>(dy / cellHeight);
  return true;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t h1, v1, h2, v2;
  if (!CellRange(x1, y1, x2, y2, &h1, &v1, &h2, &v2)) return;
  for (int32_t h = h1; h <= h2; ++h)
    for (int32_t v = v1; v <= v2; ++v) Cell(h, v) = value;
}

// Only ever adds forbidden marks. Cells the instance covered at an earlier position stay forbidden
// until something clears them.
void CGrid::AddInstance(CInstance* instance, bool precise) {
  if (instance == nullptr) return;
  // The box is cached, so a stale one has to be rebuilt before it is read below.
  if (instance->i_bboxdirty != 0) instance->ComputeBoundingBox();
  // The box that touches nothing covers no cell (the range would take its edges in either order).
  if (instance->BoxIsNowhere()) return;
  const int32_t* box = instance->i_bbox;
  int32_t h1, v1, h2, v2;
  if (!CellRange(box[0], box[1], box[2], box[3], &h1, &v1, &h2, &v2)) return;
  for (int32_t h = h1; h <= h2; ++h)
    for (int32_t v = v1; v <= v2; ++v) {
      if (!precise) {
        Cell(h, v) = kForbidden;
        continue;
      }
      // A cell that is already forbidden can't change here, so the collision test is skipped.
      if (Cell(h, v) == kForbidden) continue;
      auto cellLeft = static_cast<float>(static_cast<int64_t>(left) + static_cast<int64_t>(h) * cellWidth);
      auto cellTop = static_cast<float>(static_cast<int64_t>(top) + static_cast<int64_t>(v) * cellHeight);
      // The far edges are one less than the next cell's start: a cell 32 wide at 64 is tested from
      // 64 to 95, so a mask starting at 96 counts for the neighbour.
      if (instance->CollisionRectangle(cellLeft, cellTop, cellLeft + cellWidth - 1, cellTop + cellHeight - 1, true))
        Cell(h, v) = kForbidden;
    }
}

// Has to run after every search that labelled cells. FindPath enters only cells holding 0, so
// leftover labels would block later searches like walls.
void CGrid::ResetLabels() {
  int64_t n = static_cast<int64_t>(m_hcells) * m_vcells;
  for (int64_t i = 0; i < n; ++i)
    if (m_cells[i] > 0) m_cells[i] = 0;
}

// Labels spread outward from the start in the grid's own cells, then the route is read backwards
// from the goal by falling labels. The early returns come before any cell is labelled, so they
// need no reset.
bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal) {
  if (path == nullptr) return false;
  g_Queue.clear();
  int32_t hs, vs, hg, vg;
  if (!CellAt(xstart, ystart, &hs, &vs) || Cell(hs, vs) != 0) return false;
  if (!CellAt(xgoal, ygoal, &hg, &vg) || Cell(hg, vg) != 0) return false;

  // Breadth-first: each cell is labelled with its distance in steps from the start plus 1.
  auto isFree = [this](int32_t h, int32_t v) { return Contains(h, v) && Cell(h, v) == 0; };
  // The start gets 1 and not 0, because 0 would still read as free and the search could enter it
  // again.
  Cell(hs, vs) = 1;
  // A cell is queued as one number, column times row count plus row. With 10 rows, (3, 4) becomes
  // 34, and 34 / 10 and 34 % 10 give back 3 and 4.
  g_Queue.push_back(hs * m_vcells + vs);
  bool found = false;
  // Walked by index because take appends during the loop, and a growing vector may move its
  // storage and invalidate iterators.
  for (size_t head = 0; head < g_Queue.size(); ++head) {
    int32_t h = g_Queue[head] / m_vcells, v = g_Queue[head] % m_vcells;
    if (h == hg && v == vg) {
      found = true;
      break;
    }
    int32_t label = Cell(h, v) + 1;
    // Which neighbours are free is noted before any is labelled: a diagonal step needs both cells beside
    // it free as they were.
    bool left = isFree(h - 1, v), right = isFree(h + 1, v), up = isFree(h, v - 1), down = isFree(h, v + 1);
    bool downLeft = isFree(h - 1, v + 1), upLeft = isFree(h - 1, v - 1);
    bool downRight = isFree(h + 1, v + 1), upRight = isFree(h + 1, v - 1);
    // Labelling at the moment of queueing makes the cell no longer free, so no cell enters the
    // queue twice and the search must end.
    auto take = [&](int32_t nh, int32_t nv) {
      Cell(nh, nv) = label;
      g_Queue.push_back(nh * m_vcells + nv);
    };
    if (left) take(h - 1, v);
    if (right) take(h + 1, v);
    if (up) take(h, v - 1);
    if (down) take(h, v + 1);
    // A diagonal step adds 1, like a straight one. From (2, 2), cell (3, 3) is taken only if (3,
    // 2) and (2, 3) also held 0 when the flags were read.
    if (diagonal) {
      if (downLeft && down && left) take(h - 1, v + 1);
      if (upLeft && up && left) take(h - 1, v - 1);
      if (downRight && down && right) take(h + 1, v + 1);
      if (upRight && up && right) take(h + 1, v - 1);
    }
  }
  if (!found) {
    ResetLabels();
    return false;
  }

  // The caller's path is first touched here, once a route is known to exist, so a failed search
  // leaves it as it was.
  path->Clear();
  path->SetKind(kPathStraight);
  path->SetClosed(false);
  // Points are added from goal to start, the order in which the labels can be followed, and
  // reversed at the end.
  path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), 100);
  // Back from the goal, each time to the first neighbour one step nearer the start.
  static const int32_t kBack[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  int32_t h = hg, v = vg;
  // A goal labelled 4 leads through cells labelled 3 and 2 to the start's 1. When start and goal
  // share a cell the label is already 1, the loop is skipped and the path gets just the two exact
  // points.
  while (Cell(h, v) > 1) {
    int32_t want = Cell(h, v) - 1;
    // The first four offsets are the straight ones, so without diagonals only those are tried, and
    // with them a straight neighbour wins a tie.
    int32_t tries = diagonal ? 8 : 4;
    bool stepped = false;
    for (int32_t k = 0; k < tries && !stepped; ++k) {
      int32_t nh = h + kBack[k][0], nv = v + kBack[k][1];
      if (Contains(nh, nv) && Cell(nh, nv) == want) {
        h = nh;
        v = nv;
        stepped = true;
      }
    }
    // Reaching the start cell ends the walk before its centre is added; the exact start position
    // is added after the loop instead.
    if (!stepped || (h == hs && v == vs)) break;
    // The centre of the cell: with left 0 and width 32, column 2 gives 64 + 16 = 80. The half is
    // an integer division, so a width of 15 adds 7.
    path->AddPoint(static_cast<float>(static_cast<int64_t>(left) + static_cast<int64_t>(h) * cellWidth + cellWidth / 2),
                   static_cast<float>(static_cast<int64_t>(top) + static_cast<int64_t>(v) * cellHeight +
                                      cellHeight / 2),
                   100);
  }
  path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), 100);
  path->Reverse();
  ResetLabels();
  return true;
}

void CGrid::Draw() const {
  for (int32_t h = 0; h < m_hcells; ++h)
    for (int32_t v = 0; v < m_vcells; ++v) {
      auto x = static_cast<float>(static_cast<int64_t>(left) + static_cast<int64_t>(h) * cellWidth);
      auto y = static_cast<float>(static_cast<int64_t>(top) + static_cast<int64_t>(v) * cellHeight);
      uint32_t colour = Cell(h, v) < 0 ? kColourForbidden : kColourFree;
      GR_Draw_RectangleColour(x, y, x + cellWidth, y + cellHeight, colour, colour, colour, colour, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The table

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight) {
  auto* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // The first empty slot is reused, so the id of a destroyed grid can later name a different one.
  auto slot = std::find(g_Grids.begin(), g_Grids.end(), nullptr);
  if (slot != g_Grids.end()) {
    *slot = grid;
    return static_cast<int32_t>(slot - g_Grids.begin());
  }
  g_Grids.push_back(grid);
  return static_cast<int32_t>(g_Grids.size()) - 1;
}

// The other table functions look up ids through this, and treat null as a bad id or an empty slot
// alike.
CGrid* MotionGrid_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_Grids.size()) return nullptr;
  return g_Grids[static_cast<size_t>(id)];
}

void MotionGrid_Destroy(int32_t id) {
  CGrid* grid = MotionGrid_Get(id);
  if (grid == nullptr) return;
  delete grid;
  // The slot must be nulled: it marks the id as free for MotionGrid_Create and keeps
  // MotionGrid_FreeAll from deleting the grid a second time.
  g_Grids[static_cast<size_t>(id)] = nullptr;
}

void MotionGrid_ClearAll(int32_t id) {
  if (CGrid* grid = MotionGrid_Get(id)) grid->ClearAll();
}

void MotionGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
  CGrid* grid = MotionGrid_Get(id);
  // Cell does no bounds check of its own, so Contains has to come first.
  if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = 0;
}

void MotionGrid_AddCell(int32_t id, int32_t h, int32_t v) {
  CGrid* grid = MotionGrid_Get(id);
  if (grid != nullptr && grid->Contains(h, v)) grid->Cell(h, v) = kForbidden;
}

int32_t MotionGrid_GetCell(int32_t id, int32_t h, int32_t v) {
  const CGrid* grid = MotionGrid_Get(id);
  // The result for a bad id or position equals that of a forbidden cell, so a caller can't tell
  // them apart.
  if (grid == nullptr || !grid->Contains(h, v)) return kForbidden;
  return grid->Cell(h, v);
}

void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = MotionGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, 0);
}

void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* grid = MotionGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, kForbidden);
}

void MotionGrid_AddInstance(int32_t id, CInstance* instance, bool precise) {
  if (CGrid* grid = MotionGrid_Get(id)) grid->AddInstance(instance, precise);
}

bool MotionGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal) {
  CGrid* grid = MotionGrid_Get(id);
  return grid != nullptr && grid->FindPath(path, xstart, ystart, xgoal, ygoal, diagonal);
}

void MotionGrid_Draw(int32_t id) {
  if (const CGrid* grid = MotionGrid_Get(id)) grid->Draw();
}

void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
  const CGrid* grid = MotionGrid_Get(id);
  int32_t count = 0;
  CDS_Base** table = DsGrid_GetTable(&count);
  // The index is checked against count before the table is read, and the slot for null before it
  // is cast and used.
  if (grid == nullptr || dsGrid < 0 || dsGrid >= count || table[dsGrid] == nullptr) {
    Error_Runtime("Invalid source or destination grid", false);
    return;
  }
  auto* target = static_cast<CDS_Grid*>(table[dsGrid]);
  // Sizes must match exactly, so each (h, v) copied below exists in the target and none of its
  // cells keeps an old value.
  if (target->width != grid->hcells() || target->height != grid->vcells()) {
    Error_Runtime("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t h = 0; h < grid->hcells(); ++h)
    for (int32_t v = 0; v < grid->vcells(); ++v) {
      ScriptValue value;
      // FindPath clears its labels before returning, so none of them is copied here.
      ScriptValue_InitReal(&value, grid->Cell(h, v));
      target->SetCell(h, v, &value);
    }
}

void MotionGrid_FreeAll() {
  // Empty slots need no test, as deleting a null pointer does nothing.
  for (CGrid* grid : g_Grids) delete grid;
  g_Grids.clear();
  // Clearing a vector keeps its capacity; shrinking asks for that storage to be released as well.
  g_Grids.shrink_to_fit();
  g_Queue.clear();
  g_Queue.shrink_to_fit();
}
