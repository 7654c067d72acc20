// The ds_grid built-ins, with the checked and the fast pair of cell accessors.
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"
#include "Platform/MemoryManager.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Looks up argument i as a grid id. The result can be null, so the built-ins below test it before
// they touch the grid. The cast relies on the kDsGrid table holding CDS_Grid objects, which is
// what F_DsGridCreate puts there.
CDS_Grid* GridArg(Args a, int32_t i = 0) { return static_cast<CDS_Grid*>(Ds_ArgContainer(kDsGrid, a, i)); }

// Cell positions are rounded, not truncated, so 1.7 names cell 2. F_DsGridSort is the exception
// and truncates its arguments.
int32_t Coordinate(Args a, int32_t i) { return Ds_ArgRound(a, i); }

// A width or height, rounded. A positive one past 32 bits is more cells than can be held, and ends the
// run as any grid too large does, rather than read as the lowest integer and count as 0.
int32_t Side(Args a, int32_t i) {
  int32_t side = Ds_ArgRound(a, i);
  // A side of 3000000000 does not fit in 32 bits and arrives here as INT32_MIN with a positive
  // real, so it ends the run. A very negative side also reads as INT32_MIN, but its real is below
  // zero and it is returned as it stands.
  if (side == INT32_MIN && a.Values()[i].real > 0) MemoryManager_OutOfMemory();
  return side;
}

// Shared body of the set, add and multiply region built-ins; the operation code is all that tells
// them apart. Argument 0 is the grid, 1 to 4 are the rounded corners, and 5 is the operand, passed
// as a pointer into the argument array.
void Region(Args a, int32_t operation) {
  if (!Ds_HasArguments(a, 6)) return;
  if (CDS_Grid* g = GridArg(a))
    g->ApplyRegion(operation, Coordinate(a, 1), Coordinate(a, 2), Coordinate(a, 3), Coordinate(a, 4), &a.Values()[5]);
}

// Takes the same operation codes as Region, but the three numbers that place the disk go through
// as doubles without rounding. A centre of 2.5 therefore stays 2.5 instead of moving to a whole
// cell.
void Disk(Args a, int32_t operation) {
  if (!Ds_HasArguments(a, 5)) return;
  if (CDS_Grid* g = GridArg(a))
    g->ApplyDisk(operation, a.Values()[1].real, a.Values()[2].real, a.Values()[3].real, &a.Values()[4]);
}

// Both grids must be found before anything changes. A missing destination returns before the
// source is looked up, so one call deals with at most one missing grid. Arguments 2 to 7 are the
// six rounded coordinates, handed on in script order.
void GridRegion(Args a, int32_t operation) {
  if (!Ds_HasArguments(a, 8)) return;
  CDS_Grid* g = GridArg(a);  // the destination first, then the source
  if (g == nullptr) return;
  CDS_Grid* source = GridArg(a, 1);
  if (source == nullptr) return;
  g->ApplyGridRegion(operation, source, Coordinate(a, 2), Coordinate(a, 3), Coordinate(a, 4), Coordinate(a, 5),
                     Coordinate(a, 6), Coordinate(a, 7));
}

// Makes no bounds test of its own, because ApplyCell deals with a cell outside the grid by
// printing a line and changing nothing. It is given the rounded id as well as the coordinates.
void OneCell(Args a, int32_t operation) {
  if (!Ds_HasArguments(a, 4)) return;
  if (CDS_Grid* g = GridArg(a))
    g->ApplyCell(Ds_ArgRound(a, 0), operation, Coordinate(a, 1), Coordinate(a, 2), &a.Values()[3]);
}

using RectangleQuery = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t);
// The caller picks the aggregate through a pointer to member, so one body does the argument checks
// for sum, max, min and mean. The query writes the result itself; on an early return the result
// keeps the value it came in with.
void Rectangle(ScriptValue* result, Args a, RectangleQuery query) {
  if (!Ds_HasArguments(a, 5)) return;
  if (CDS_Grid* g = GridArg(a))
    (g->*query)(result, Coordinate(a, 1), Coordinate(a, 2), Coordinate(a, 3), Coordinate(a, 4));
}

using DiskQuery = void (CDS_Grid::*)(ScriptValue*, double, double, double);
// Disk counterpart of Rectangle, with four arguments where that has five. Its three numbers stay
// unrounded, as in Disk.
void DiskAggregate(ScriptValue* result, Args a, DiskQuery query) {
  if (!Ds_HasArguments(a, 4)) return;
  if (CDS_Grid* g = GridArg(a)) (g->*query)(result, a.Values()[1].real, a.Values()[2].real, a.Values()[3].real);
}

using RectangleSearch = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*);
// Like Rectangle with one more argument: the value searched for is argument 5 and is passed by
// pointer. The same body serves the exists, x and y forms, which differ in the member function
// alone.
void Search(ScriptValue* result, Args a, RectangleSearch search) {
  if (!Ds_HasArguments(a, 6)) return;
  if (CDS_Grid* g = GridArg(a))
    (g->*search)(result, Coordinate(a, 1), Coordinate(a, 2), Coordinate(a, 3), Coordinate(a, 4), &a.Values()[5]);
}

using DiskSearch = void (CDS_Grid::*)(ScriptValue*, double, double, double, const ScriptValue*);
// Here the searched value is argument 4, since a disk takes three numbers where a rectangle takes
// four.
void SearchDisk(ScriptValue* result, Args a, DiskSearch search) {
  if (!Ds_HasArguments(a, 5)) return;
  if (CDS_Grid* g = GridArg(a))
    (g->*search)(result, a.Values()[1].real, a.Values()[2].real, a.Values()[3].real, &a.Values()[4]);
}

// The checked single-cell write; out of the grid the console line, and false.
bool SetChecked(Args a, ScriptValue* old) {
  if (!Ds_HasArguments(a, 4)) return false;
  CDS_Grid* g = GridArg(a);
  if (g == nullptr) return false;
  int32_t x = Coordinate(a, 1), y = Coordinate(a, 2);
  // The bounds test has to come before Cell and SetCell below, which are reached with coordinates
  // known to lie inside the grid.
  if (!g->Contains(x, y)) {
    g->ApplyCell(Ds_ArgRound(a, 0), kGridSet, x, y, &a.Values()[3]);  // prints the line, changes nothing
    return false;
  }
  // The old value must be copied out before SetCell overwrites it, or ds_grid_set_post would
  // return the new one. Callers that do not want the old value pass null.
  if (old != nullptr) ScriptValue_Copy(old, g->Cell(x, y));
  g->SetCell(x, y, &a.Values()[3]);
  // True means the cell was really written; F_DsGridSetPre depends on this to decide whether to
  // return a value.
  return true;
}

void F_DsGridCreate(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  // The grid is handed to the kDsGrid table, and the number that Ds_Add gives back is the id the
  // script receives.
  ScriptValue_InitReal(result, Ds_Add(kDsGrid, new CDS_Grid(Side(a, 0), Side(a, 1))));
}
void F_DsGridDestroy(Result result, Args a) {
  // The report comes only when there was an argument and Ds_Destroy returned false for its rounded
  // id.
  if (Ds_HasArguments(a, 1) && !Ds_Destroy(kDsGrid, Ds_ArgRound(a, 0))) Ds_ReportMissing();
}
// Argument 0 is the grid written to and argument 1 the one read from. If the first is missing, the
// second is not looked up.
void F_DsGridCopy(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  CDS_Grid* g = GridArg(a);
  if (g == nullptr) return;
  if (CDS_Grid* source = GridArg(a, 1)) g->Copy(source);
}
void F_DsGridResize(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  CDS_Grid* g = GridArg(a);
  if (g == nullptr) return;
  // Both sides are compared as the script's own reals, ahead of Side. Zero, a negative number or
  // NaN in either one takes the error branch and leaves the grid as it was.
  if (a.Values()[1].real > 0 && a.Values()[2].real > 0)
    g->Resize(Side(a, 1), Side(a, 2));
  else
    Error_Runtime("Error: Can not resize a grid with a dimension of 0\n", true);
}
void F_DsGridWidth(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  // With a bad id the result is not set here, so the script sees whatever value the result started
  // with.
  if (CDS_Grid* g = GridArg(a)) ScriptValue_InitReal(result, g->width);
}
void F_DsGridHeight(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Grid* g = GridArg(a)) ScriptValue_InitReal(result, g->height);
}
void F_DsGridClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (CDS_Grid* g = GridArg(a)) g->Clear(&a.Values()[1]);
}
void F_DsGridSet(Result result, Args a) { SetChecked(a, nullptr); }
// Returns the value just written, taken from argument 3. If the write was refused, the result is
// left alone.
void F_DsGridSetPre(Result result, Args a) {
  if (SetChecked(a, nullptr)) ScriptValue_Copy(result, &a.Values()[3]);
}
// Passes the result as the place for the old value, so SetChecked fills it in before the write.
void F_DsGridSetPost(Result result, Args a) { SetChecked(a, result); }
// Unlike ds_grid_set, this goes straight to ApplyCell for cells inside the grid too, because
// adding needs the value already there.
void F_DsGridAdd(Result result, Args a) { OneCell(a, kGridAdd); }
void F_DsGridMultiply(Result result, Args a) { OneCell(a, kGridMultiply); }
void F_DsGridSetRegion(Result result, Args a) { Region(a, kGridSet); }
void F_DsGridAddRegion(Result result, Args a) { Region(a, kGridAdd); }
void F_DsGridMultiplyRegion(Result result, Args a) { Region(a, kGridMultiply); }
void F_DsGridSetDisk(Result result, Args a) { Disk(a, kGridSet); }
void F_DsGridAddDisk(Result result, Args a) { Disk(a, kGridAdd); }
void F_DsGridMultiplyDisk(Result result, Args a) { Disk(a, kGridMultiply); }
void F_DsGridSetGridRegion(Result result, Args a) { GridRegion(a, kGridSet); }
void F_DsGridAddGridRegion(Result result, Args a) { GridRegion(a, kGridAdd); }
void F_DsGridMultiplyGridRegion(Result result, Args a) { GridRegion(a, kGridMultiply); }
void F_DsGridGet(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  CDS_Grid* g = GridArg(a);
  int32_t x = Coordinate(a, 1), y = Coordinate(a, 2);
  // The result needs no else branch, because it already holds real 0 when the built-in is entered.
  // The coordinates are worked out before the null test, but they are used only after it.
  if (g != nullptr && g->Contains(x, y)) ScriptValue_Copy(result, g->Cell(x, y));  // outside: real 0, silently
}
void F_DsGridGetSum(Result result, Args a) { Rectangle(result, a, &CDS_Grid::GetSum); }
void F_DsGridGetMax(Result result, Args a) { Rectangle(result, a, &CDS_Grid::GetMax); }
void F_DsGridGetMin(Result result, Args a) { Rectangle(result, a, &CDS_Grid::GetMin); }
void F_DsGridGetMean(Result result, Args a) { Rectangle(result, a, &CDS_Grid::GetMean); }
void F_DsGridGetDiskSum(Result result, Args a) { DiskAggregate(result, a, &CDS_Grid::GetDiskSum); }
void F_DsGridGetDiskMin(Result result, Args a) { DiskAggregate(result, a, &CDS_Grid::GetDiskMin); }
void F_DsGridGetDiskMax(Result result, Args a) { DiskAggregate(result, a, &CDS_Grid::GetDiskMax); }
void F_DsGridGetDiskMean(Result result, Args a) { DiskAggregate(result, a, &CDS_Grid::GetDiskMean); }
void F_DsGridValueExists(Result result, Args a) { Search(result, a, &CDS_Grid::ValueExists); }
void F_DsGridValueX(Result result, Args a) { Search(result, a, &CDS_Grid::ValueX); }
void F_DsGridValueY(Result result, Args a) { Search(result, a, &CDS_Grid::ValueY); }
void F_DsGridValueDiskExists(Result result, Args a) { SearchDisk(result, a, &CDS_Grid::ValueDiskExists); }
void F_DsGridValueDiskX(Result result, Args a) { SearchDisk(result, a, &CDS_Grid::ValueDiskX); }
void F_DsGridValueDiskY(Result result, Args a) { SearchDisk(result, a, &CDS_Grid::ValueDiskY); }
void F_DsGridShuffle(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Grid* g = GridArg(a)) g->Shuffle();
}
void F_DsGridWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (CDS_Grid* g = GridArg(a)) {
    // The old contents of the result are released before the text replaces them.
    ScriptValue_Free(result);
    ScriptValue_InitText(result, g->Write());
  }
}
void F_DsGridRead(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  DsReadArguments read = Ds_ReadArguments(a);
  CDS_Grid* g = DsGrid_Get(read.id);
  // DsGrid_Get is used here in place of GridArg, since the id has already been taken out by
  // Ds_ReadArguments. The missing grid therefore has to be reported by hand.
  if (g == nullptr) {
    Ds_ReportMissing();
    return;
  }
  g->Read(read.text, read.legacy);
}
void F_DsGridSort(Result result, Args a) {
  // Only a call with exactly three reals sorts; anything else returns at once, silently.
  if (a.Count() != 3) return;
  // The kind is masked before it is compared, so flag bits outside the mask do not stop a real
  // from being accepted.
  for (int32_t i = 0; i < 3; ++i)
    if ((a.Values()[i].kind & kValueKindMask) != kValueReal) return;
  // The id is truncated here while the other grid built-ins round it: 1.7 sorts grid 1, but
  // ds_grid_width would read grid 2.
  CDS_Grid* g = DsGrid_Get(Ds_ArgTrunc(a, 0));
  if (g == nullptr) {
    Ds_ReportMissing();
    return;
  }
  // The third argument becomes a direction of 1 or -1. The comparison is strict, so 0.5 gives -1
  // and 0.51 gives 1.
  g->Sort(Ds_ArgTrunc(a, 1), a.Values()[2].real > 0.5 ? 1 : -1);
}

// The fast pair skips the messages, not the bounds: a bad id or a cell outside the grid does nothing (the
// read gives real 0).
void F_DsGridSetFast(Result result, Args a) {
  // Tests the count directly instead of calling Ds_HasArguments, in keeping with the silent
  // behaviour of this pair.
  if (a.Count() < 4) return;
  CDS_Grid* g = DsGrid_Get(Ds_ArgRound(a, 0));
  int32_t x = Coordinate(a, 1), y = Coordinate(a, 2);
  // The null test must stay first, as Contains is a call on the grid itself.
  if (g != nullptr && g->Contains(x, y)) g->SetCell(x, y, &a.Values()[3]);
}
void F_DsGridGetFast(Result result, Args a) {
  if (a.Count() < 3) return;
  CDS_Grid* g = DsGrid_Get(Ds_ArgRound(a, 0));
  int32_t x = Coordinate(a, 1), y = Coordinate(a, 2);
  if (g != nullptr && g->Contains(x, y)) ScriptValue_Copy(result, g->Cell(x, y));
}

}  // namespace

// Swaps ds_grid_set and ds_grid_get together, by name. The strings must match those in the
// registration table below, which starts with the checked versions. ds_grid_set_pre and
// ds_grid_set_post have no fast form and keep their checks in either mode.
void DsGrid_BindAccessors(bool checked) {
  Code_Function_Replace("ds_grid_set", checked ? Function_Bind<F_DsGridSet> : Function_Bind<F_DsGridSetFast>);
  Code_Function_Replace("ds_grid_get", checked ? Function_Bind<F_DsGridGet> : Function_Bind<F_DsGridGetFast>);
}

void Function_DsGrid_Register() {
  // The number in each row equals the argument count its handler tests for on entry. When a
  // handler starts to read another argument, change both places together.
  static const BuiltInRegistration kEntries[] = {
      {"ds_grid_create", Function_Bind<F_DsGridCreate>, 2},
      {"ds_grid_destroy", Function_Bind<F_DsGridDestroy>, 1},
      {"ds_grid_copy", Function_Bind<F_DsGridCopy>, 2},
      {"ds_grid_resize", Function_Bind<F_DsGridResize>, 3},
      {"ds_grid_width", Function_Bind<F_DsGridWidth>, 1},
      {"ds_grid_height", Function_Bind<F_DsGridHeight>, 1},
      {"ds_grid_clear", Function_Bind<F_DsGridClear>, 2},
      {"ds_grid_set", Function_Bind<F_DsGridSet>, 4},
      {"ds_grid_set_pre", Function_Bind<F_DsGridSetPre>, 4},
      {"ds_grid_set_post", Function_Bind<F_DsGridSetPost>, 4},
      {"ds_grid_add", Function_Bind<F_DsGridAdd>, 4},
      {"ds_grid_multiply", Function_Bind<F_DsGridMultiply>, 4},
      {"ds_grid_set_region", Function_Bind<F_DsGridSetRegion>, 6},
      {"ds_grid_add_region", Function_Bind<F_DsGridAddRegion>, 6},
      {"ds_grid_multiply_region", Function_Bind<F_DsGridMultiplyRegion>, 6},
      {"ds_grid_set_disk", Function_Bind<F_DsGridSetDisk>, 5},
      {"ds_grid_add_disk", Function_Bind<F_DsGridAddDisk>, 5},
      {"ds_grid_multiply_disk", Function_Bind<F_DsGridMultiplyDisk>, 5},
      {"ds_grid_set_grid_region", Function_Bind<F_DsGridSetGridRegion>, 8},
      {"ds_grid_add_grid_region", Function_Bind<F_DsGridAddGridRegion>, 8},
      {"ds_grid_multiply_grid_region", Function_Bind<F_DsGridMultiplyGridRegion>, 8},
      {"ds_grid_get", Function_Bind<F_DsGridGet>, 3},
      {"ds_grid_get_sum", Function_Bind<F_DsGridGetSum>, 5},
      {"ds_grid_get_max", Function_Bind<F_DsGridGetMax>, 5},
      {"ds_grid_get_min", Function_Bind<F_DsGridGetMin>, 5},
      {"ds_grid_get_mean", Function_Bind<F_DsGridGetMean>, 5},
      {"ds_grid_get_disk_sum", Function_Bind<F_DsGridGetDiskSum>, 4},
      {"ds_grid_get_disk_min", Function_Bind<F_DsGridGetDiskMin>, 4},
      {"ds_grid_get_disk_max", Function_Bind<F_DsGridGetDiskMax>, 4},
      {"ds_grid_get_disk_mean", Function_Bind<F_DsGridGetDiskMean>, 4},
      {"ds_grid_value_exists", Function_Bind<F_DsGridValueExists>, 6},
      {"ds_grid_value_x", Function_Bind<F_DsGridValueX>, 6},
      {"ds_grid_value_y", Function_Bind<F_DsGridValueY>, 6},
      {"ds_grid_value_disk_exists", Function_Bind<F_DsGridValueDiskExists>, 5},
      {"ds_grid_value_disk_x", Function_Bind<F_DsGridValueDiskX>, 5},
      {"ds_grid_value_disk_y", Function_Bind<F_DsGridValueDiskY>, 5},
      {"ds_grid_shuffle", Function_Bind<F_DsGridShuffle>, 1},
      {"ds_grid_write", Function_Bind<F_DsGridWrite>, 1},
      {"ds_grid_read", Function_Bind<F_DsGridRead>, 2},
      {"ds_grid_sort", Function_Bind<F_DsGridSort>, 3},
  };
  Function_RegisterTable(kEntries);
}
