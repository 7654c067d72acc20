// The ds_grid built-ins, with the checked and the fast pair of cell accessors.
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"

#define DS_HANDLER(name) \
  void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)

namespace {

CDS_Grid* GridArg(const ScriptValue* args, int32_t i = 0) {
  return static_cast<CDS_Grid*>(Ds_ArgContainer(kDsGrid, args, i));
}

int32_t Coordinate(const ScriptValue* args, int32_t i) { return Ds_ArgRound(args, i); }

void Region(int32_t argc, ScriptValue* args, int32_t operation) {
  if (!Ds_HasArguments(argc, 6)) return;
  if (CDS_Grid* g = GridArg(args))
    g->ApplyRegion(operation, Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4),
                   &args[5]);
}

void Disk(int32_t argc, ScriptValue* args, int32_t operation) {
  if (!Ds_HasArguments(argc, 5)) return;
  if (CDS_Grid* g = GridArg(args)) g->ApplyDisk(operation, args[1].real, args[2].real, args[3].real, &args[4]);
}

void GridRegion(int32_t argc, ScriptValue* args, int32_t operation) {
  if (!Ds_HasArguments(argc, 8)) return;
  CDS_Grid* g = GridArg(args);  // the destination first, then the source
  if (g == nullptr) return;
  CDS_Grid* source = GridArg(args, 1);
  if (source == nullptr) return;
  g->ApplyGridRegion(operation, source, Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4),
                     Coordinate(args, 5), Coordinate(args, 6), Coordinate(args, 7));
}

void OneCell(int32_t argc, ScriptValue* args, int32_t operation) {
  if (!Ds_HasArguments(argc, 4)) return;
  if (CDS_Grid* g = GridArg(args))
    g->ApplyCell(Ds_ArgRound(args, 0), operation, Coordinate(args, 1), Coordinate(args, 2), &args[3]);
}

using RectangleQuery = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t);
void Rectangle(ScriptValue* result, int32_t argc, ScriptValue* args, RectangleQuery query) {
  if (!Ds_HasArguments(argc, 5)) return;
  if (CDS_Grid* g = GridArg(args))
    (g->*query)(result, Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4));
}

using DiskQuery = void (CDS_Grid::*)(ScriptValue*, double, double, double);
void DiskAggregate(ScriptValue* result, int32_t argc, ScriptValue* args, DiskQuery query) {
  if (!Ds_HasArguments(argc, 4)) return;
  if (CDS_Grid* g = GridArg(args)) (g->*query)(result, args[1].real, args[2].real, args[3].real);
}

using RectangleSearch = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*);
void Search(ScriptValue* result, int32_t argc, ScriptValue* args, RectangleSearch search) {
  if (!Ds_HasArguments(argc, 6)) return;
  if (CDS_Grid* g = GridArg(args))
    (g->*search)(result, Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3), Coordinate(args, 4), &args[5]);
}

using DiskSearch = void (CDS_Grid::*)(ScriptValue*, double, double, double, const ScriptValue*);
void SearchDisk(ScriptValue* result, int32_t argc, ScriptValue* args, DiskSearch search) {
  if (!Ds_HasArguments(argc, 5)) return;
  if (CDS_Grid* g = GridArg(args)) (g->*search)(result, args[1].real, args[2].real, args[3].real, &args[4]);
}

// The checked single-cell write; out of the grid the console line, and false.
bool SetChecked(int32_t argc, ScriptValue* args, ScriptValue* old) {
  if (!Ds_HasArguments(argc, 4)) return false;
  CDS_Grid* g = GridArg(args);
  if (g == nullptr) return false;
  int32_t x = Coordinate(args, 1), y = Coordinate(args, 2);
  if (!g->Contains(x, y)) {
    g->ApplyCell(Ds_ArgRound(args, 0), kGridSet, x, y, &args[3]);  // prints the line, changes nothing
    return false;
  }
  if (old != nullptr) ScriptValue_Copy(old, g->Cell(x, y));
  g->SetCell(x, y, &args[3]);
  return true;
}

}  // namespace

DS_HANDLER(F_DsGridCreate) {
  if (!Ds_HasArguments(argc, 2)) return;
  ScriptValue_InitReal(result, Ds_Add(kDsGrid, new CDS_Grid(Ds_ArgRound(args, 0), Ds_ArgRound(args, 1))));
}
DS_HANDLER(F_DsGridDestroy) {
  if (Ds_HasArguments(argc, 1) && !Ds_Destroy(kDsGrid, Ds_ArgRound(args, 0))) Ds_ReportMissing();
}
DS_HANDLER(F_DsGridCopy) {
  if (!Ds_HasArguments(argc, 2)) return;
  CDS_Grid* g = GridArg(args);
  if (g == nullptr) return;
  if (CDS_Grid* source = GridArg(args, 1)) g->Copy(source);
}
DS_HANDLER(F_DsGridResize) {
  if (!Ds_HasArguments(argc, 3)) return;
  CDS_Grid* g = GridArg(args);
  if (g == nullptr) return;
  if (args[1].real > 0 && args[2].real > 0)
    g->Resize(Ds_ArgRound(args, 1), Ds_ArgRound(args, 2));
  else
    Error_Runtime("Error: Can not resize a grid with a dimension of 0\n", true);
}
DS_HANDLER(F_DsGridWidth) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args)) ScriptValue_InitReal(result, g->width);
}
DS_HANDLER(F_DsGridHeight) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args)) ScriptValue_InitReal(result, g->height);
}
DS_HANDLER(F_DsGridClear) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (CDS_Grid* g = GridArg(args)) g->Clear(&args[1]);
}
DS_HANDLER(F_DsGridSet) { SetChecked(argc, args, nullptr); }
DS_HANDLER(F_DsGridSetPre) {
  if (SetChecked(argc, args, nullptr)) ScriptValue_Copy(result, &args[3]);
}
DS_HANDLER(F_DsGridSetPost) { SetChecked(argc, args, result); }
DS_HANDLER(F_DsGridAdd) { OneCell(argc, args, kGridAdd); }
DS_HANDLER(F_DsGridMultiply) { OneCell(argc, args, kGridMultiply); }
DS_HANDLER(F_DsGridSetRegion) { Region(argc, args, kGridSet); }
DS_HANDLER(F_DsGridAddRegion) { Region(argc, args, kGridAdd); }
DS_HANDLER(F_DsGridMultiplyRegion) { Region(argc, args, kGridMultiply); }
DS_HANDLER(F_DsGridSetDisk) { Disk(argc, args, kGridSet); }
DS_HANDLER(F_DsGridAddDisk) { Disk(argc, args, kGridAdd); }
DS_HANDLER(F_DsGridMultiplyDisk) { Disk(argc, args, kGridMultiply); }
DS_HANDLER(F_DsGridSetGridRegion) { GridRegion(argc, args, kGridSet); }
DS_HANDLER(F_DsGridAddGridRegion) { GridRegion(argc, args, kGridAdd); }
DS_HANDLER(F_DsGridMultiplyGridRegion) { GridRegion(argc, args, kGridMultiply); }
DS_HANDLER(F_DsGridGet) {
  if (!Ds_HasArguments(argc, 3)) return;
  CDS_Grid* g = GridArg(args);
  int32_t x = Coordinate(args, 1), y = Coordinate(args, 2);
  if (g != nullptr && g->Contains(x, y)) ScriptValue_Copy(result, g->Cell(x, y));  // outside: real 0, silently
}
DS_HANDLER(F_DsGridGetSum) { Rectangle(result, argc, args, &CDS_Grid::GetSum); }
DS_HANDLER(F_DsGridGetMax) { Rectangle(result, argc, args, &CDS_Grid::GetMax); }
DS_HANDLER(F_DsGridGetMin) { Rectangle(result, argc, args, &CDS_Grid::GetMin); }
DS_HANDLER(F_DsGridGetMean) { Rectangle(result, argc, args, &CDS_Grid::GetMean); }
DS_HANDLER(F_DsGridGetDiskSum) { DiskAggregate(result, argc, args, &CDS_Grid::GetDiskSum); }
DS_HANDLER(F_DsGridGetDiskMin) { DiskAggregate(result, argc, args, &CDS_Grid::GetDiskMin); }
DS_HANDLER(F_DsGridGetDiskMax) { DiskAggregate(result, argc, args, &CDS_Grid::GetDiskMax); }
DS_HANDLER(F_DsGridGetDiskMean) { DiskAggregate(result, argc, args, &CDS_Grid::GetDiskMean); }
DS_HANDLER(F_DsGridValueExists) { Search(result, argc, args, &CDS_Grid::ValueExists); }
DS_HANDLER(F_DsGridValueX) { Search(result, argc, args, &CDS_Grid::ValueX); }
DS_HANDLER(F_DsGridValueY) { Search(result, argc, args, &CDS_Grid::ValueY); }
DS_HANDLER(F_DsGridValueDiskExists) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskExists); }
DS_HANDLER(F_DsGridValueDiskX) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskX); }
DS_HANDLER(F_DsGridValueDiskY) { SearchDisk(result, argc, args, &CDS_Grid::ValueDiskY); }
DS_HANDLER(F_DsGridShuffle) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args)) g->Shuffle();
}
DS_HANDLER(F_DsGridWrite) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (CDS_Grid* g = GridArg(args)) {
    ScriptValue_Free(result);
    ScriptValue_InitText(result, g->Write());
  }
}
DS_HANDLER(F_DsGridRead) {
  if (!Ds_HasArguments(argc, 2)) return;
  DsReadArguments read = Ds_ReadArguments(argc, args);
  CDS_Grid* g = DsGrid_Get(read.id);
  if (g == nullptr) {
    Ds_ReportMissing();
    return;
  }
  g->Read(read.text, read.legacy);
}
DS_HANDLER(F_DsGridSort) {
  // Only a call with exactly three reals sorts; anything else returns at once, silently.
  if (argc != 3) return;
  for (int32_t i = 0; i < 3; ++i)
    if ((args[i].kind & kValueKindMask) != kValueReal) return;
  CDS_Grid* g = DsGrid_Get(Ds_ArgTrunc(args, 0));
  if (g == nullptr) {
    Ds_ReportMissing();
    return;
  }
  g->Sort(Ds_ArgTrunc(args, 1), args[2].real > 0.5 ? 1 : -1);
}

// The fast pair skips the messages, not the bounds: a bad id or a cell outside the grid does nothing (the
// read gives real 0).
DS_HANDLER(F_DsGridSetFast) {
  if (argc < 4) return;
  CDS_Grid* g = DsGrid_Get(Ds_ArgRound(args, 0));
  int32_t x = Coordinate(args, 1), y = Coordinate(args, 2);
  if (g != nullptr && g->Contains(x, y)) g->SetCell(x, y, &args[3]);
}
DS_HANDLER(F_DsGridGetFast) {
  if (argc < 3) return;
  CDS_Grid* g = DsGrid_Get(Ds_ArgRound(args, 0));
  int32_t x = Coordinate(args, 1), y = Coordinate(args, 2);
  if (g != nullptr && g->Contains(x, y)) ScriptValue_Copy(result, g->Cell(x, y));
}

void DsGrid_BindAccessors(bool checked) {
  Code_Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetFast);
  Code_Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetFast);
}

void Function_DsGrid_Register() {
  static const BuiltInRegistration kEntries[] = {
      {"ds_grid_create", F_DsGridCreate, 2},
      {"ds_grid_destroy", F_DsGridDestroy, 1},
      {"ds_grid_copy", F_DsGridCopy, 2},
      {"ds_grid_resize", F_DsGridResize, 3},
      {"ds_grid_width", F_DsGridWidth, 1},
      {"ds_grid_height", F_DsGridHeight, 1},
      {"ds_grid_clear", F_DsGridClear, 2},
      {"ds_grid_set", F_DsGridSet, 4},
      {"ds_grid_set_pre", F_DsGridSetPre, 4},
      {"ds_grid_set_post", F_DsGridSetPost, 4},
      {"ds_grid_add", F_DsGridAdd, 4},
      {"ds_grid_multiply", F_DsGridMultiply, 4},
      {"ds_grid_set_region", F_DsGridSetRegion, 6},
      {"ds_grid_add_region", F_DsGridAddRegion, 6},
      {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
      {"ds_grid_set_disk", F_DsGridSetDisk, 5},
      {"ds_grid_add_disk", F_DsGridAddDisk, 5},
      {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
      {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
      {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
      {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
      {"ds_grid_get", F_DsGridGet, 3},
      {"ds_grid_get_sum", F_DsGridGetSum, 5},
      {"ds_grid_get_max", F_DsGridGetMax, 5},
      {"ds_grid_get_min", F_DsGridGetMin, 5},
      {"ds_grid_get_mean", F_DsGridGetMean, 5},
      {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
      {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
      {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
      {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
      {"ds_grid_value_exists", F_DsGridValueExists, 6},
      {"ds_grid_value_x", F_DsGridValueX, 6},
      {"ds_grid_value_y", F_DsGridValueY, 6},
      {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
      {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
      {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
      {"ds_grid_shuffle", F_DsGridShuffle, 1},
      {"ds_grid_write", F_DsGridWrite, 1},
      {"ds_grid_read", F_DsGridRead, 2},
      {"ds_grid_sort", F_DsGridSort, 3},
  };
  Function_RegisterTable(kEntries);
}
