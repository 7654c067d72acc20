// The geometry built-ins: coordinates are read as reals and narrowed to single precision (the dot
// products excepted), and the plane geometry helpers do the rest.
#include "Files/Function/Function_Geometry.h"

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Support/Support_Geometry.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// The arguments pass through in script order: the point is 0 and 1, the rectangle 2 to 5.
void F_PointInRectangle(Result r, Args a) {
  Function_ReturnReal(r, Geometry_PointInRectangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                                   a.Float(5)));
}

void F_PointInTriangle(Result r, Args a) {
  GeometryTriangle t;
  // The triangle has to be set up from its three corners (arguments 2 to 7, as x and y pairs)
  // before the test can use it. The point still comes first in the script call, as arguments 0 and
  // 1.
  Geometry_TriangleInit(&t, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7));
  Function_ReturnReal(r, Geometry_TriangleContains(&t, a.Float(0), a.Float(1)));
}

void F_PointInCircle(Result r, Args a) {
  Function_ReturnReal(r, Geometry_PointInCircle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4)));
}

void F_RectangleInRectangle(Result r, Args a) {
  Function_ReturnReal(r, Geometry_RectangleInRectangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                                       a.Float(5), a.Float(6), a.Float(7)));
}

void F_RectangleInTriangle(Result r, Args a) {
  GeometryTriangle t;
  // Here the rectangle takes arguments 0 to 3, so the triangle's corners start at 4, not at 2 as
  // in F_PointInTriangle.
  Geometry_TriangleInit(&t, a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9));
  Function_ReturnReal(r, Geometry_RectangleInTriangle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), &t));
}

void F_RectangleInCircle(Result r, Args a) {
  Function_ReturnReal(r, Geometry_RectangleInCircle(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                                    a.Float(5), a.Float(6)));
}

void F_PointDistance(Result r, Args a) {
  Function_ReturnReal(r, Geometry_PointDistance(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
}

void F_PointDistance3D(Result r, Args a) {
  // Arguments 0 to 2 are one point and 3 to 5 the other, so the coordinates are grouped by point
  // and not by axis.
  Function_ReturnReal(r, Geometry_PointDistance3D(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4),
                                                  a.Float(5)));
}

void F_PointDirection(Result r, Args a) {
  Function_ReturnReal(r, Geometry_PointDirection(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
}

void F_LengthDirX(Result r, Args a) { Function_ReturnReal(r, Geometry_LengthDirX(a.Float(0), a.Float(1))); }
void F_LengthDirY(Result r, Args a) { Function_ReturnReal(r, Geometry_LengthDirY(a.Float(0), a.Float(1))); }

// Computed on the unnarrowed reals: (16777217, 0) with (1, 0) gives 16777217, where single
// precision would have rounded the first component to 16777216. For (1, 2) and (3, 4) the result
// is 3 + 8 = 11.
void F_DotProduct(Result r, Args a) { Function_ReturnReal(r, a.Real(0) * a.Real(2) + a.Real(1) * a.Real(3)); }

void F_DotProduct3D(Result r, Args a) {
  // The second vector starts at argument 3: (1, 2, 3) with (4, 5, 6) gives 4 + 10 + 18 = 32.
  Function_ReturnReal(r, a.Real(0) * a.Real(3) + a.Real(1) * a.Real(4) + a.Real(2) * a.Real(5));
}

void F_DotProductNormalised(Result r, Args a) {
  // Unlike F_DotProduct, the normalised forms do narrow their components to single precision.
  Function_ReturnReal(r, Geometry_DotProductNormalised(a.Float(0), a.Float(1), a.Float(2), a.Float(3)));
}

void F_DotProductNormalised3D(Result r, Args a) {
  Function_ReturnReal(r, Geometry_DotProductNormalised3D(a.Float(0), a.Float(1), a.Float(2), a.Float(3),
                                                         a.Float(4), a.Float(5)));
}

void F_AngleDifference(Result r, Args a) {
  // The only built-in here that checks its arguments itself. The count comes first, so the kind
  // tests look only at arguments that were passed; extra arguments are refused as well. The result
  // stays unwritten after the report.
  if (a.Count() != 2 || !a.IsReal(0) || !a.IsReal(1)) {
    Error_Runtime("angle_difference: illegal argument or argument count", true);
    return;
  }
  Function_ReturnReal(r, Geometry_AngleDifference(a.Float(0), a.Float(1)));
}

// In both tables the third column is one more than the highest argument index the function reads.
// A function that reads a further argument needs its count raised too.
const BuiltInRegistration kMathBuiltIns[] = {
    {"point_distance", Function_Bind<F_PointDistance>, 4},
    {"point_distance_3d", Function_Bind<F_PointDistance3D>, 6},
    {"point_direction", Function_Bind<F_PointDirection>, 4},
    {"lengthdir_x", Function_Bind<F_LengthDirX>, 2},
    {"lengthdir_y", Function_Bind<F_LengthDirY>, 2},
    {"dot_product", Function_Bind<F_DotProduct>, 4},
    {"dot_product_3d", Function_Bind<F_DotProduct3D>, 6},
    {"dot_product_normalised", Function_Bind<F_DotProductNormalised>, 4},
    {"dot_product_3d_normalised", Function_Bind<F_DotProductNormalised3D>, 6},
    {"angle_difference", Function_Bind<F_AngleDifference>, 2},
};

const BuiltInRegistration kGameBuiltIns[] = {
    {"point_in_rectangle", Function_Bind<F_PointInRectangle>, 6},
    {"point_in_triangle", Function_Bind<F_PointInTriangle>, 8},
    {"point_in_circle", Function_Bind<F_PointInCircle>, 5},
    {"rectangle_in_rectangle", Function_Bind<F_RectangleInRectangle>, 8},
    {"rectangle_in_triangle", Function_Bind<F_RectangleInTriangle>, 10},
    {"rectangle_in_circle", Function_Bind<F_RectangleInCircle>, 7},
};

}  // namespace

void Function_Geometry_Register() { Function_RegisterTable(kMathBuiltIns); }

void Function_Geometry_RegisterGame() { Function_RegisterTable(kGameBuiltIns); }
