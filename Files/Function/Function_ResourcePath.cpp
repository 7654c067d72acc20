// The path built-ins: queries of a path's settings, points and positions along it, and its changes; each
// reads its arguments and calls the path table or the path.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_ResourceFont.h"
#include "Files/Path/Path_Main.h"

namespace {

using Args = const BuiltInArgs&;

// Queries give -1 for a path that does not exist.
template <double (*get)(const CPath&, Args)>
void PathQuery(ScriptValue* result, Args a) {
  // The lookup runs before the query, so get receives a live path and needs no check of its own.
  // Scripts see -1 both for a missing path and for a query whose own answer is -1.
  const CPath* path = Path_Get(a.Round(0));
  Function_ReturnReal(result, path != nullptr ? get(*path, a) : -1.0);
}

// These getters share one signature so that each can be a template argument of PathQuery. Those
// that need no more than the path leave the arguments unnamed.
double Length(const CPath& p, Args) { return p.GetLength(); }
double Kind(const CPath& p, Args) { return p.GetKind(); }
double Closed(const CPath& p, Args) { return p.GetClosed() ? 1 : 0; }
double Precision(const CPath& p, Args) { return p.GetPrecision(); }
double Number(const CPath& p, Args) { return p.GetNumber(); }
// Argument 0 was used up by PathQuery to find the path, so a getter's own arguments start at 1.
// The point number goes on as rounded, and any range handling belongs to GetPoint.
double PointX(const CPath& p, Args a) { return p.GetPoint(a.Round(1)).x; }
double PointY(const CPath& p, Args a) { return p.GetPoint(a.Round(1)).y; }
double PointSpeed(const CPath& p, Args a) { return p.GetPoint(a.Round(1)).speed; }
// Positions stay fractional, unlike the point numbers above, so these read the argument as a float
// and do not round it.
double X(const CPath& p, Args a) { return p.GetX(a.Float(1)); }
double Y(const CPath& p, Args a) { return p.GetY(a.Float(1)); }
double Speed(const CPath& p, Args a) { return p.GetSpeed(a.Float(1)); }

// Changes do nothing for a path that does not exist.
template <void (*change)(CPath&, Args)>
void PathChange(ScriptValue*, Args a) {
  // The result parameter is unnamed because a change writes no value. A script therefore cannot
  // learn from the result whether the path was there and has to ask path_exists first.
  if (CPath* path = Path_Get(a.Round(0))) change(*path, a);
}

void SetKind(CPath& p, Args a) { p.SetKind(a.Round(1)); }
void SetClosed(CPath& p, Args a) { p.SetClosed(a.Flag(1)); }
void SetPrecision(CPath& p, Args a) { p.SetPrecision(a.Round(1)); }
// The rounded argument 1 is the point number and the three floats after it go on in the script's
// order. The highest index read is 4, which is why the table registers five arguments.
void InsertPoint(CPath& p, Args a) { p.InsertPoint(a.Round(1), a.Float(2), a.Float(3), a.Float(4)); }
void ChangePoint(CPath& p, Args a) { p.ChangePoint(a.Round(1), a.Float(2), a.Float(3), a.Float(4)); }
void DeletePoint(CPath& p, Args a) { p.DeletePoint(a.Round(1)); }
void ClearPoints(CPath& p, Args) { p.Clear(); }
void Reverse(CPath& p, Args) { p.Reverse(); }
void Mirror(CPath& p, Args) { p.Mirror(); }
void Flip(CPath& p, Args) { p.Flip(); }
void Rotate(CPath& p, Args a) { p.Rotate(a.Float(1)); }
// Rescale and Shift read two amounts where Rotate reads one, so their table entries ask for three
// arguments, the path included.
void Rescale(CPath& p, Args a) { p.Rescale(a.Float(1), a.Float(2)); }
void Shift(CPath& p, Args a) { p.Shift(a.Float(1), a.Float(2)); }

void F_PathExists(ScriptValue* result, Args a) { Function_ReturnReal(result, Path_Exists(a.Round(0)) ? 1 : 0); }
// A missing path is not checked here. Whatever name Path_GetName gives for that number becomes the
// script's text.
void F_PathGetName(ScriptValue* result, Args a) {
  Function_ReturnText(result, ScriptText_Create(Path_GetName(a.Round(0))));
}
// Gives 0, not the new point's number.
void F_PathAddPoint(ScriptValue*, Args a) {
  if (CPath* path = Path_Get(a.Round(0))) path->AddPoint(a.Float(1), a.Float(2), a.Float(3));
}
void F_PathAdd(ScriptValue* result, Args) { Function_ReturnReal(result, Path_Add()); }
void F_PathDuplicate(ScriptValue* result, Args a) {
  // The test comes first so that a missing path produces a message and not a new path number.
  // After the message the result is left as it was passed in.
  if (!Path_Exists(a.Round(0))) {
    Error_Runtime("Trying to duplicate non-existing path.", false);
    return;
  }
  Function_ReturnReal(result, Path_Duplicate(a.Round(0)));
}
void F_PathAssign(ScriptValue*, Args a) {
  // There is no existence test here because Path_Assign itself tells of failure. One message
  // covers all its reasons, so it does not say which of the two numbers was wrong.
  if (!Path_Assign(a.Round(0), a.Round(1))) Error_Runtime("Error assigning a path.", false);
}
void F_PathAppend(ScriptValue*, Args a) {
  CPath* path = Path_Get(a.Round(0));
  // The path being extended is checked before the source. When both numbers are wrong, only the
  // first message appears.
  if (path == nullptr) {
    Error_Runtime("Appending to non-existing path.", false);
    return;
  }
  const CPath* source = Path_Get(a.Round(1));
  if (source == nullptr) {
    Error_Runtime("Appending a non-existing path.", false);
    return;
  }
  // Both pointers are known to be non-null here. Nothing above excludes equal numbers, so Append
  // may be given the path itself as its source.
  path->Append(source);
}
void F_PathDelete(ScriptValue* result, Args a) {
  if (!Path_Exists(a.Round(0))) {
    Error_Runtime("Trying to delete non-existing path.", false);
    return;
  }
  // The check above separates a wrong number, which is reported, from a deletion that Path_Delete
  // turns down, which only shows as 0.
  Function_ReturnReal(result, Path_Delete(a.Round(0)) ? 1 : 0);
}

// Each row gives the script name, the bound function and the number of arguments. That number must
// cover the highest index the function reads: a change that reads a.Float(2) needs 3. Two names
// may share one function, as path_name and path_get_name do.
const BuiltInRegistration kPathBuiltIns[] = {
    {"path_exists", Function_Bind<F_PathExists>, 1},
    {"path_name", Function_Bind<F_PathGetName>, 1},
    {"path_get_name", Function_Bind<F_PathGetName>, 1},
    {"path_get_length", Function_Bind<PathQuery<Length>>, 1},
    {"path_get_kind", Function_Bind<PathQuery<Kind>>, 1},
    {"path_get_closed", Function_Bind<PathQuery<Closed>>, 1},
    {"path_get_precision", Function_Bind<PathQuery<Precision>>, 1},
    {"path_get_number", Function_Bind<PathQuery<Number>>, 1},
    {"path_get_point_x", Function_Bind<PathQuery<PointX>>, 2},
    {"path_get_point_y", Function_Bind<PathQuery<PointY>>, 2},
    {"path_get_point_speed", Function_Bind<PathQuery<PointSpeed>>, 2},
    {"path_get_x", Function_Bind<PathQuery<X>>, 2},
    {"path_get_y", Function_Bind<PathQuery<Y>>, 2},
    {"path_get_speed", Function_Bind<PathQuery<Speed>>, 2},
    {"path_set_kind", Function_Bind<PathChange<SetKind>>, 2},
    {"path_set_closed", Function_Bind<PathChange<SetClosed>>, 2},
    {"path_set_precision", Function_Bind<PathChange<SetPrecision>>, 2},
    {"path_add", Function_Bind<F_PathAdd>, 0},
    {"path_duplicate", Function_Bind<F_PathDuplicate>, 1},
    {"path_assign", Function_Bind<F_PathAssign>, 2},
    {"path_append", Function_Bind<F_PathAppend>, 2},
    {"path_delete", Function_Bind<F_PathDelete>, 1},
    {"path_add_point", Function_Bind<F_PathAddPoint>, 4},
    {"path_insert_point", Function_Bind<PathChange<InsertPoint>>, 5},
    {"path_change_point", Function_Bind<PathChange<ChangePoint>>, 5},
    {"path_delete_point", Function_Bind<PathChange<DeletePoint>>, 2},
    {"path_clear_points", Function_Bind<PathChange<ClearPoints>>, 1},
    {"path_reverse", Function_Bind<PathChange<Reverse>>, 1},
    {"path_mirror", Function_Bind<PathChange<Mirror>>, 1},
    {"path_flip", Function_Bind<PathChange<Flip>>, 1},
    {"path_rotate", Function_Bind<PathChange<Rotate>>, 2},
    {"path_rescale", Function_Bind<PathChange<Rescale>>, 3},
    {"path_shift", Function_Bind<PathChange<Shift>>, 3},
};

}  // namespace

// The table and its functions are local to the anonymous namespace, so this call is the way they
// become known outside. A new path built-in needs a row in the table and no change here.
void Function_Resource_InitPaths() { Function_RegisterTable(kPathBuiltIns); }
