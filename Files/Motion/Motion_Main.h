// Motion planning: grids of free and forbidden cells over the room searched breadth-first for a shortest
// route, straight steps toward a goal while the spot ahead is free, and potential-field steps that turn
// around obstacles; the routes are written into paths.
#pragma once

#include <cstdint>

struct CInstance;
class CPath;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  bool Contains(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
  int32_t& Cell(int32_t h, int32_t v) { return m_cells[static_cast<int64_t>(h) * m_vcells + v]; }
  int32_t Cell(int32_t h, int32_t v) const { return m_cells[static_cast<int64_t>(h) * m_vcells + v]; }
  void ClearAll();
  // Every cell under the rectangle (corners in any order) set to value.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Forbids the cells under the instance's bounding box; with precise only those its mask meets.
  void AddInstance(CInstance* instance, bool precise);
  // A shortest route in cell steps from the start to the goal written into the path (straight, open):
  // the exact start, the centres of the cells between, the exact goal. False, the path unchanged, when the
  // start or the goal lies outside the grid or on a forbidden cell, or no route exists.
  bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
  void Draw() const;

  int32_t left, top, cellWidth, cellHeight;
  int32_t hcells() const { return m_hcells; }
  int32_t vcells() const { return m_vcells; }

 private:
  // The cell range under a rectangle, clipped to the grid; false when it is empty.
  bool CellRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* h1, int32_t* v1, int32_t* h2,
                 int32_t* v2) const;
  // The cell of a room point; false outside the grid.
  bool CellAt(int32_t x, int32_t y, int32_t* h, int32_t* v) const;
  void ResetLabels();

  int32_t m_hcells, m_vcells;
  int32_t* m_cells;  // tracked block; 0 free, -1 forbidden, labels during a search
};

// The grid table: a new grid takes the first empty slot. An id outside the table or of an empty slot does
// nothing and gives the default named.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void MotionGrid_Destroy(int32_t id);
CGrid* MotionGrid_Get(int32_t id);
void MotionGrid_ClearAll(int32_t id);
void MotionGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MotionGrid_AddCell(int32_t id, int32_t h, int32_t v);
// -1 for a bad id or a cell outside the grid.
int32_t MotionGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MotionGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MotionGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool MotionGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool diagonal);
void MotionGrid_Draw(int32_t id);
// Copies each cell into the ds_grid at (h, v); a missing grid or ds_grid, or one of another size, is
// reported as a run-time error.
void MotionGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// Shut-down: every grid deleted, the table and the search queue freed.
void MotionGrid_FreeAll();

// The linear and potential-field planners. object is an object index, or -3 with checkAll choosing
// between any instance and solid instances.
bool Motion_FreeAt(CInstance* instance, float x, float y, int32_t object, bool checkAll);
// The direction from (x1, y1) to (x2, y2) in degrees, counter-clockwise with y downwards.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// The angle between two directions, 0..180.
float Motion_AngleDifference(float a, float b);
// One step toward the goal; true when the goal was within reach (also when that spot was not free).
bool Motion_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll);
// The routes: steps taken until the goal is reached (true) or the planner gives up, their positions
// written into the path (straight, open) and the instance put back; a run that ends meanwhile ends the
// route there (false).
bool Motion_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t object,
                       bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t object, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor,
                          int32_t object, bool checkAll);
// Each number raised to at least 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot);
struct PotentialSettings {
  float maxRotation = 30;
  float rotationStep = 10;
  float lookAhead = 3;
  bool onSpot = true;
};
extern PotentialSettings g_PotentialSettings;
