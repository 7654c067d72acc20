// The 3D module's built-ins: 3D mode and its render settings, cameras, the world transform and its stack,
// matrices as script arrays, the view frustum, the lights, immediate 3D primitives, shapes and models; and
// "draw_texture_flush" and "draw_enable_alphablend" (also "Kest_EnableAlphaBlend").
#include "Files/Function/Function_D3D.h"

#include <cmath>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Model.h"
#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Math.h"

namespace {

// Connects script calls to the 3D renderer: handlers read arguments by position, convert them and
// call the graphics, light or model functions. Families with the same signature share a template
// that takes the target function or record kind as a parameter. The matrix and frustum handlers
// also validate arguments and raise fatal errors. The state held here is the set of frustum
// planes, which frustum_build fills and frustum_test_sphere reads, so a build must come first and
// be repeated after a camera change. In the texture flush below, batched drawing goes out before
// the textures it may use are flushed.
void F_DrawTextureFlush(ScriptValue*, const BuiltInArgs&) {
  GR_Batch_Flush();
  GR_Texture_FlushAll();
}

void F_DrawEnableAlphaBlend(ScriptValue*, const BuiltInArgs& a) {
  // A wrong count or type is reported as a non-fatal error and leaves the blend state as it was,
  // unlike the matrix functions further down.
  if (a.Count() != 1) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  if (!a.IsReal(0)) {
    Error_Runtime("Illegal argument type: true/false expected", false);
    return;
  }
  // The number goes to the state cache as a truncated integer, not reduced to a flag. Going
  // through the cache keeps its record in step with the state that was set.
  g_RenderStateCache.SetRenderState(EngineState::AlphaBlend, a.Trunc(0));
}

// --- 3D mode and render settings.

void F_D3DStart(ScriptValue* result, const BuiltInArgs&) {
  // Both mode switches answer 1 unconditionally, so the result says nothing about the mode that
  // was active before.
  GR_3D_SetMode(true);
  Function_ReturnReal(result, 1);
}
void F_D3DEnd(ScriptValue* result, const BuiltInArgs&) {
  GR_3D_SetMode(false);
  Function_ReturnReal(result, 1);
}
void F_D3DSetPerspective(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetPerspective(a.Flag(0)); }
void F_D3DSetHidden(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetHidden(a.Flag(0)); }
void F_D3DSetDepth(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetDepth(a.Float(0)); }
void F_D3DSetLighting(ScriptValue*, const BuiltInArgs& a) { Light_SetLighting(a.Flag(0)); }
void F_D3DSetShading(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetShading(a.Flag(0)); }
void F_D3DSetFog(ScriptValue*, const BuiltInArgs& a) {
  // The last two values are cut to whole numbers and narrowed to 16 bits: 100.7 arrives as 100,
  // and the usable range is -32768 to 32767.
  GR_3D_SetFog(a.Flag(0), static_cast<uint32_t>(a.Round(1)), static_cast<int16_t>(a.Trunc(2)),
               static_cast<int16_t>(a.Trunc(3)));
}
void F_D3DSetCulling(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetCulling(a.Flag(0)); }
void F_D3DSetZWriteEnable(ScriptValue*, const BuiltInArgs& a) { GR_3D_SetZWriteEnable(a.Flag(0)); }

// --- Cameras.

void F_D3DSetProjection(ScriptValue*, const BuiltInArgs& a) {
  GR_3D_SetProjection(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                      a.Float(8));
}
void F_D3DSetProjectionExt(ScriptValue*, const BuiltInArgs& a) {
  GR_3D_SetProjectionExt(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                         a.Float(8), a.Float(9), a.Float(10), a.Float(11), a.Float(12));
}
void F_D3DSetProjectionOrtho(ScriptValue*, const BuiltInArgs& a) {
  GR_3D_SetProjectionOrtho(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
void F_D3DSetProjectionPerspective(ScriptValue*, const BuiltInArgs& a) {
  GR_3D_SetProjectionPerspective(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}

// --- The world transform and its stack.

template <void (*op)()>
void F_Transform0(ScriptValue*, const BuiltInArgs&) {
  // The operation is a template argument, so every table row using these wrappers gets its own
  // plain handler without a lookup at run time. The argument count in the row must match the
  // number of floats the operation takes.
  op();
}
template <void (*op)(float)>
void F_Transform1(ScriptValue*, const BuiltInArgs& a) {
  op(a.Float(0));
}
template <void (*op)(float, float, float)>
void F_Transform3(ScriptValue*, const BuiltInArgs& a) {
  op(a.Float(0), a.Float(1), a.Float(2));
}
template <void (*op)(float, float, float, float)>
void F_Transform4(ScriptValue*, const BuiltInArgs& a) {
  op(a.Float(0), a.Float(1), a.Float(2), a.Float(3));
}
// For stack operations that report a bool, which the script sees as 1 or 0.
template <bool (*op)()>
void F_Stack(ScriptValue* result, const BuiltInArgs&) {
  Function_ReturnReal(result, op() ? 1 : 0);
}

// --- Matrices and the frustum. Their argument errors are fatal.

void Fatal(const char* message) { Error_Runtime(message, true); }

// The 16 elements of a script matrix: the first row of an array holding exactly 16.
bool ReadMatrix(const BuiltInArgs& a, int32_t i, Matrix* out) {
  // The array pointer is read without looking at the value's type, so callers must have passed
  // IsArray for this argument first.
  const ScriptArray* array = a.Values()[i].arr;
  // Only row 0 counts, and it must hold the whole matrix: a script array laid out as four rows of
  // four is refused, because its first row has length 4. The output is untouched when this returns
  // false.
  if (array == nullptr || array->rowCount < 1 || array->rows[0].length != 16) return false;
  for (int32_t k = 0; k < 16; ++k)
    out->m[k] = static_cast<float>(ScriptValue_NumberOrZero(&array->rows[0].elements[k]));
  return true;
}

void ReturnMatrix(ScriptValue* result, const Matrix& m) {
  // Function_ReturnReals takes doubles, so the float elements are widened into a temporary in the
  // same flat order that ReadMatrix accepts. A matrix returned to a script can therefore be passed
  // straight back to matrix_set or matrix_multiply.
  double values[16];
  for (int32_t k = 0; k < 16; ++k) values[k] = m.m[k];
  Function_ReturnReals(result, values, 16);
}

void F_D3DTransformVertex(ScriptValue* result, const BuiltInArgs& a) {
  // Each failed check returns before anything is written to the result.
  if (a.Count() != 3) return Fatal("Illegal argument count or type");
  if (!a.IsReal(0) || !a.IsReal(1) || !a.IsReal(2)) return Fatal("Illegal argument type");
  float x = a.Float(0), y = a.Float(1), z = a.Float(2);
  // The three locals are both input and output: the call overwrites them with the transformed
  // position, which is then returned as a three-element array.
  GR_3D_TransformVertex(&x, &y, &z);
  const double values[3] = {x, y, z};
  Function_ReturnReals(result, values, 3);
}

void F_MatrixGet(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 1) return Fatal("Illegal argument count");
  if (!a.IsReal(0)) return Fatal("Illegal argument type");
  int32_t type = a.Trunc(0);
  // Truncation comes before the range check, so 2.9 selects matrix 2 while 3 is refused. Nothing
  // outside 0 to 2 reaches GR_D3D_GetMatrix.
  if (type < 0 || type > 2) return Fatal("Illegal matrix type");
  Matrix m;
  GR_D3D_GetMatrix(type, &m);
  ReturnMatrix(result, m);
}

void F_MatrixSet(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 2) return Fatal("Illegal argument count");
  if (!a.IsReal(0) || !a.IsArray(1)) return Fatal("Illegal argument type");
  int32_t type = a.Trunc(0);
  if (type < 0 || type > 2) return Fatal("Illegal matrix type");
  Matrix m;
  // The matrix is read in full before the device matrix is set, so a malformed array changes
  // nothing.
  if (!ReadMatrix(a, 1, &m)) return Fatal("Illegal matrix");
  GR_D3D_SetMatrix(type, m);
}

void F_MatrixBuild(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 9) return Fatal("Illegal argument count or type");
  // All nine arguments are checked before any arithmetic: position in 0 to 2, angles in 3 to 5,
  // scale in 6 to 8.
  for (int32_t i = 0; i < 9; ++i)
    if (!a.IsReal(i)) return Fatal("Illegal argument type");
  constexpr float kPi = 3.1415927f;
  // Degrees become radians with the sign flipped, so an angle of 90 enters the sines and cosines
  // as about -1.571. Dropping the minus would reverse all three rotations.
  float ra = -a.Float(3) * kPi / 180.0f, rb = -a.Float(4) * kPi / 180.0f, rc = -a.Float(5) * kPi / 180.0f;
  float sa = std::sin(ra), ca = std::cos(ra), sb = std::sin(rb), cb = std::cos(rb), sc = std::sin(rc),
        cc = std::cos(rc);
  float xs = a.Float(6), ys = a.Float(7), zs = a.Float(8);
  // For row vectors this rotates about y, then x, then z, then scales, then translates. The scale
  // factors multiply whole columns, so they stretch the already rotated result, and the
  // translation in the last row is not scaled. With position 10,20,0, a z angle of 90 and scale
  // 2,3,1, the point 1,0,0 rotates to 0,-1,0, scales to 0,-3,0 and ends at 10,17,0.
  const Matrix m = {{(cc * cb - sb * sa * sc) * xs, (sb * sa * cc + sc * cb) * ys, -sb * ca * zs, 0,  //
                     -sc * ca * xs, cc * ca * ys, sa * zs, 0,                                         //
                     (sa * sc * cb + cc * sb) * xs, (-sa * cc * cb + sc * sb) * ys, cb * ca * zs, 0,  //
                     a.Float(0), a.Float(1), a.Float(2), 1}};
  ReturnMatrix(result, m);
}

void F_MatrixMultiply(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 2) return Fatal("Illegal argument count");
  if (!a.IsArray(0) || !a.IsArray(1)) return Fatal("Illegal argument type");
  Matrix x, y, product;
  // Both operands must pass before the product is formed. Argument 0 is the left factor, so with
  // row vectors its transform applies first; swapping the arguments generally gives a different
  // matrix.
  if (!ReadMatrix(a, 0, &x) || !ReadMatrix(a, 1, &y)) return Fatal("Illegal matrix");
  Matrix_Multiply(&product, &x, &y);
  ReturnMatrix(result, product);
}

// The planes of the last frustum_build (a, b, c, d each): left, right, top, bottom, near, far.
float g_Frustum[6][4] = {};

void F_FrustumBuild(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 0) return Fatal("Illegal argument count or type");
  Matrix view, projection, m;
  // The planes are a snapshot of the view and projection in force at this call. Later camera
  // changes do not reach them until the next build.
  GR_D3D_GetMatrix(kMatrixView, &view);
  GR_D3D_GetMatrix(kMatrixProjection, &projection);
  // View times projection, without the world transform, takes world positions to clip space. The
  // planes are therefore in world space, and the sphere test expects world coordinates.
  Matrix_Multiply(&m, &view, &projection);
  // Column j of the row-vector matrix gives clip coordinate j; a point is inside where each of these
  // combinations is not negative.
  auto column = [&m](int j, int row) { return m.m[4 * row + j]; };
  // Each entry is a clip column and the sign it is combined with: left is w + x, right w - x, top
  // w - y, bottom w + y and far w - z. The order must match the plane order stated above, because
  // the loop treats index 4 specially.
  const int kPlanes[6][2] = {{0, +1}, {0, -1}, {1, -1}, {1, +1}, {2, 0}, {2, -1}};
  for (int p = 0; p < 6; ++p) {
    int j = kPlanes[p][0], sign = kPlanes[p][1];
    for (int row = 0; row < 4; ++row) {
      float w = column(3, row), c = column(j, row);
      // The near plane is z alone, as depth runs from 0 to w, so its sign entry is not used. For a
      // point with clip x 3 and w 4, left gives 7 and right gives 1, so it is inside both; with x
      // 5, right gives -1 and the point is outside.
      g_Frustum[p][row] = p == 4 ? c : w + static_cast<float>(sign) * c;
    }
    // Only the three normal components form the length, but all four coefficients are divided by
    // it. That turns the plane value into a true distance, which the sphere test needs in order to
    // add a radius to it. The plane 0,0,2,-10 has length 2 and becomes 0,0,1,-5, so a point at z 3
    // lies 2 units outside.
    float length = std::sqrt(g_Frustum[p][0] * g_Frustum[p][0] + g_Frustum[p][1] * g_Frustum[p][1] +
                             g_Frustum[p][2] * g_Frustum[p][2]);
    for (float& coefficient : g_Frustum[p]) coefficient /= length;
  }
}

void F_FrustumTestSphere(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 4) return Fatal("Illegal argument count");
  if (!a.IsReal(0)) return Fatal("Illegal argument type");
  float x = a.Float(0), y = a.Float(1), z = a.Float(2), r = a.Float(3);
  for (const float* plane : g_Frustum) {
    // The sphere is rejected once it lies wholly behind one plane. Against 0,0,1,-5, a centre at z
    // 3 with radius 1 gives -1 and is rejected, while radius 2.5 gives 0.5 and passes. A sphere
    // just touching a plane passes, and so can one outside near a corner, since no single plane
    // excludes it. Before the first build all coefficients are 0, so any radius of 0 or more
    // answers 1.
    if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] + r < 0.0f) return Function_ReturnReal(result, 0);
  }
  Function_ReturnReal(result, 1);
}

// --- Lights.

// The light index of argument 0, or -1 after the report for one outside 0..7.
int32_t LightIndex(const BuiltInArgs& a) {
  int32_t index = a.Trunc(0);
  if (index >= 0 && index < kLightCount) return index;
  // The report is non-fatal, so the script carries on; callers test the sign of the index and skip
  // the light call.
  Error_Runtime("Light index out of range - must be between 0 and 7 (inclusive)", false);
  return -1;
}

void F_D3DLightDefineAmbient(ScriptValue* result, const BuiltInArgs& a) {
  // The light functions set -1 up front and never replace it, so scripts cannot read success from
  // the result. Here a colour that is not a number is ignored without a report.
  Function_ReturnReal(result, -1);
  if (a.IsReal(0)) Light_DefineAmbient(static_cast<uint32_t>(a.Trunc(0)));
}

void F_D3DLightDefineDirection(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  int32_t index = LightIndex(a);
  // The colour comes last, after the three direction components. In the point light below, the
  // range takes argument 4 and moves the colour to 5.
  if (index >= 0) Light_DefineDirection(index, a.Float(1), a.Float(2), a.Float(3), static_cast<uint32_t>(a.Trunc(4)));
}

void F_D3DLightDefinePoint(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  int32_t index = LightIndex(a);
  if (index >= 0)
    Light_DefinePoint(index, a.Float(1), a.Float(2), a.Float(3), a.Float(4), static_cast<uint32_t>(a.Trunc(5)));
}

void F_D3DLightEnable(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  int32_t index = LightIndex(a);
  if (index >= 0) Light_Enable(index, a.Flag(1));
}

// --- Immediate primitives and shapes.

int64_t Texture(const BuiltInArgs& a, int32_t i) {
  // -1 stands for no texture, the same value d3d_primitive_begin passes, and is used when the
  // argument is absent. The result is 64 bits wide so that a texture given as a pointer is not
  // cut.
  return a.Has(i) ? Code_Function_GetPointerOrNumber(a.Values(), i) : -1;
}

// Starts an untextured primitive; the vertex calls that follow supply its points until
// d3d_primitive_end closes it.
void F_D3DPrimitiveBegin(ScriptValue*, const BuiltInArgs& a) { GR_Prim3D_Begin(a.Round(0), -1); }
void F_D3DPrimitiveBeginTexture(ScriptValue*, const BuiltInArgs& a) { GR_Prim3D_Begin(a.Round(0), Texture(a, 1)); }
void F_D3DPrimitiveEnd(ScriptValue*, const BuiltInArgs&) { GR_Prim3D_End(); }

void F_D3DVertex(ScriptValue*, const BuiltInArgs& a) { GR_Prim3D_Vertex(a.Float(0), a.Float(1), a.Float(2)); }
void F_D3DVertexColour(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexColour(a.Float(0), a.Float(1), a.Float(2), a.Colour(3), a.Float(4));
}
void F_D3DVertexTexture(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4));
}
void F_D3DVertexTextureColour(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Colour(5), a.Float(6));
}
void F_D3DVertexNormal(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexNormal(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5));
}
void F_D3DVertexNormalColour(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexNormalColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Colour(6),
                               a.Float(7));
}
void F_D3DVertexNormalTexture(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexNormalTexture(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6),
                                a.Float(7));
}
// The fullest vertex form: position in 0 to 2, normal in 3 to 5, texture coordinates in 6 and 7,
// colour in 8 and alpha in 9. The shorter forms keep this order and close the gaps, so without
// texture coordinates the colour moves down to 6.
void F_D3DVertexNormalTextureColour(ScriptValue*, const BuiltInArgs& a) {
  GR_Prim3D_VertexNormalTextureColour(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5),
                                      a.Float(6), a.Float(7), a.Colour(8), a.Float(9));
}

// The shapes: the box, the texture, the repeats, then (cylinder and cone) closed and steps, or (ellipsoid)
// steps.
using BoxShape = void (*)(float, float, float, float, float, float, int64_t, float, float);
template <BoxShape shape>
void F_D3DDrawBox(ScriptValue*, const BuiltInArgs& a) {
  // Block, wall and floor share this argument layout. The texture goes through Texture because it
  // may be a pointer, which a float could not hold.
  shape(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), Texture(a, 6), a.Float(7), a.Float(8));
}
using RoundShape = void (*)(float, float, float, float, float, float, int64_t, float, float, bool, int32_t);
template <RoundShape shape>
void F_D3DDrawRound(ScriptValue*, const BuiltInArgs& a) {
  shape(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), Texture(a, 6), a.Float(7), a.Float(8),
        a.Flag(9), a.Round(10));
}
// Has no closed flag, so steps sit at argument 9 instead of 10 and the shared round-shape wrapper
// does not fit.
void F_D3DDrawEllipsoid(ScriptValue*, const BuiltInArgs& a) {
  GR_Draw_Ellipsoid(a.Float(0), a.Float(1), a.Float(2), a.Float(3), a.Float(4), a.Float(5), Texture(a, 6), a.Float(7),
                    a.Float(8), a.Round(9));
}

// --- Models.

void F_D3DModelCreate(ScriptValue* result, const BuiltInArgs&) { Function_ReturnReal(result, GR_Model_Create()); }
void F_D3DModelDestroy(ScriptValue*, const BuiltInArgs& a) { GR_Model_Destroy(a.Round(0)); }
void F_D3DModelClear(ScriptValue*, const BuiltInArgs& a) { GR_Model_Clear(a.Round(0)); }

void F_D3DModelLoad(ScriptValue* result, const BuiltInArgs& a) {
  // Three answers are possible: -1 for unusable arguments, 0 for a file found in neither place and
  // 1 for a file that was found.
  Function_ReturnReal(result, -1);
  const char* name = a.Text(1);
  if (!a.IsReal(0) || name == nullptr) return;
  char path[1024] = "";
  // The save area is tried before the bundle, so a saved file hides a bundled one of the same
  // name. If the save path cannot be built, the bundle is still tried, and its path then
  // overwrites the buffer.
  bool found = (LoadSave_SaveFileExists(name) && LoadSave_GetSavePath(path, sizeof path, name)) ||
               (LoadSave_BundleFileExists(name) && LoadSave_GetBundlePath(path, sizeof path, name));
  if (!found) {
    Function_ReturnReal(result, 0);
    g_Console->Output("d3d_model_load - unable to find file %s\n", name);
    return;
  }
  // Set before the load is attempted: 1 means the file was found, and a file that is not a model
  // is reported only on the console.
  Function_ReturnReal(result, 1);
  if (!GR_Model_Load(a.Round(0), path)) g_Console->Output("d3d_model_load - %s is not a model file\n", name);
}

void F_D3DModelSave(ScriptValue* result, const BuiltInArgs& a) {
  // The result stays -1 whether or not the save is carried out. The name is handed on as given,
  // while the load above resolves it to a path first.
  Function_ReturnReal(result, -1);
  const char* name = a.Text(1);
  if (!a.IsReal(0) || name == nullptr) return;
  GR_Model_Save(a.Round(0), name);
}

void F_D3DModelDraw(ScriptValue*, const BuiltInArgs& a) {
  GR_Model_Draw(a.Round(0), a.Float(1), a.Float(2), a.Float(3), Texture(a, 4));
}

// Appends a record of the kind from the arguments after the model: count values.
template <int32_t kind, int32_t count>
void F_D3DModelAdd(ScriptValue*, const BuiltInArgs& a) {
  // Ten is the largest count used in the table, for the fullest vertex, the cylinder and the cone.
  // A record kind with more values needs a larger array here.
  double values[10] = {};
  // Argument 0 is the model, so value k comes from argument k + 1. For a cylinder, values 0 to 5
  // are the box, 6 and 7 the repeats, 8 the closed flag (argument 9) and 9 the steps (argument
  // 10). Unlike the immediate shapes, records carry no texture; d3d_model_draw supplies it for the
  // whole model.
  for (int32_t k = 0; k < count; ++k) {
    // Colours, flags and steps are integers: colours and steps rounded, closed as a flag.
    if (!ModelPrimitive_IsInteger(kind, k))
      values[k] = a.Float(1 + k);
    else if ((kind == kModelCylinder || kind == kModelCone) && k == 8)
      values[k] = a.Flag(1 + k) ? 1 : 0;
    else
      values[k] = a.Round(1 + k);
  }
  GR_Model_AddRecord(a.Round(0), kind, values, count);
}

void F_D3DModelPrimitiveBegin(ScriptValue*, const BuiltInArgs& a) {
  // This is the primitive type, stored as the record's single value; the record's own kind is
  // kModelBegin. It is rounded like the type in d3d_primitive_begin.
  const double kind = a.Round(1);
  GR_Model_AddRecord(a.Round(0), kModelBegin, &kind, 1);
}

// The last number is the argument count a script passes. For model records it is one more than the
// template's value count, because the model comes first: a plain vertex has 3 values and 4
// arguments. Change the two together. The colour and color spellings bind the same handler, so a
// change to one row of such a pair belongs in the other too.
const BuiltInRegistration kBuiltIns[] = {
    {"draw_texture_flush", Function_Bind<F_DrawTextureFlush>, 0},
    {"draw_enable_alphablend", Function_Bind<F_DrawEnableAlphaBlend>, 1},
    {"Kest_EnableAlphaBlend", Function_Bind<F_DrawEnableAlphaBlend>, 1},

    {"d3d_start", Function_Bind<F_D3DStart>, 0},
    {"d3d_end", Function_Bind<F_D3DEnd>, 0},
    {"d3d_set_perspective", Function_Bind<F_D3DSetPerspective>, 1},
    {"d3d_set_hidden", Function_Bind<F_D3DSetHidden>, 1},
    {"d3d_set_depth", Function_Bind<F_D3DSetDepth>, 1},
    {"d3d_set_lighting", Function_Bind<F_D3DSetLighting>, 1},
    {"d3d_set_shading", Function_Bind<F_D3DSetShading>, 1},
    {"d3d_set_fog", Function_Bind<F_D3DSetFog>, 4},
    {"d3d_set_culling", Function_Bind<F_D3DSetCulling>, 1},
    {"d3d_set_zwriteenable", Function_Bind<F_D3DSetZWriteEnable>, 1},
    {"d3d_set_projection", Function_Bind<F_D3DSetProjection>, 9},
    {"d3d_set_projection_ext", Function_Bind<F_D3DSetProjectionExt>, 13},
    {"d3d_set_projection_ortho", Function_Bind<F_D3DSetProjectionOrtho>, 5},
    {"d3d_set_projection_perspective", Function_Bind<F_D3DSetProjectionPerspective>, 5},
    {"d3d_transform_set_identity", Function_Bind<F_Transform0<GR_3D_TransformSetIdentity>>, 0},
    {"d3d_transform_set_translation", Function_Bind<F_Transform3<GR_3D_TransformSetTranslation>>, 3},
    {"d3d_transform_add_translation", Function_Bind<F_Transform3<GR_3D_TransformAddTranslation>>, 3},
    {"d3d_transform_set_scaling", Function_Bind<F_Transform3<GR_3D_TransformSetScaling>>, 3},
    {"d3d_transform_add_scaling", Function_Bind<F_Transform3<GR_3D_TransformAddScaling>>, 3},
    {"d3d_transform_set_rotation_x", Function_Bind<F_Transform1<GR_3D_TransformSetRotationX>>, 1},
    {"d3d_transform_add_rotation_x", Function_Bind<F_Transform1<GR_3D_TransformAddRotationX>>, 1},
    {"d3d_transform_set_rotation_y", Function_Bind<F_Transform1<GR_3D_TransformSetRotationY>>, 1},
    {"d3d_transform_add_rotation_y", Function_Bind<F_Transform1<GR_3D_TransformAddRotationY>>, 1},
    {"d3d_transform_set_rotation_z", Function_Bind<F_Transform1<GR_3D_TransformSetRotationZ>>, 1},
    {"d3d_transform_add_rotation_z", Function_Bind<F_Transform1<GR_3D_TransformAddRotationZ>>, 1},
    {"d3d_transform_set_rotation_axis", Function_Bind<F_Transform4<GR_3D_TransformSetRotationAxis>>, 4},
    {"d3d_transform_add_rotation_axis", Function_Bind<F_Transform4<GR_3D_TransformAddRotationAxis>>, 4},
    {"d3d_transform_stack_clear", Function_Bind<F_Transform0<GR_3D_StackClear>>, 0},
    {"d3d_transform_stack_empty", Function_Bind<F_Stack<GR_3D_StackEmpty>>, 0},
    {"d3d_transform_stack_push", Function_Bind<F_Stack<GR_3D_StackPush>>, 0},
    {"d3d_transform_stack_pop", Function_Bind<F_Stack<GR_3D_StackPop>>, 0},
    {"d3d_transform_stack_top", Function_Bind<F_Stack<GR_3D_StackTop>>, 0},
    {"d3d_transform_stack_discard", Function_Bind<F_Stack<GR_3D_StackDiscard>>, 0},
    {"d3d_transform_vertex", Function_Bind<F_D3DTransformVertex>, 3},
    {"matrix_get", Function_Bind<F_MatrixGet>, 1},
    {"matrix_set", Function_Bind<F_MatrixSet>, 2},
    {"matrix_build", Function_Bind<F_MatrixBuild>, 9},
    {"matrix_multiply", Function_Bind<F_MatrixMultiply>, 2},
    {"frustum_build", Function_Bind<F_FrustumBuild>, 0},
    {"frustum_test_sphere", Function_Bind<F_FrustumTestSphere>, 4},
    {"d3d_light_define_ambient", Function_Bind<F_D3DLightDefineAmbient>, 1},
    {"d3d_light_define_direction", Function_Bind<F_D3DLightDefineDirection>, 5},
    {"d3d_light_define_point", Function_Bind<F_D3DLightDefinePoint>, 6},
    {"d3d_light_enable", Function_Bind<F_D3DLightEnable>, 2},

    {"d3d_primitive_begin", Function_Bind<F_D3DPrimitiveBegin>, 1},
    {"d3d_primitive_begin_texture", Function_Bind<F_D3DPrimitiveBeginTexture>, 2},
    {"d3d_vertex", Function_Bind<F_D3DVertex>, 3},
    {"d3d_vertex_colour", Function_Bind<F_D3DVertexColour>, 5},
    {"d3d_vertex_color", Function_Bind<F_D3DVertexColour>, 5},
    {"d3d_vertex_texture", Function_Bind<F_D3DVertexTexture>, 5},
    {"d3d_vertex_texture_colour", Function_Bind<F_D3DVertexTextureColour>, 7},
    {"d3d_vertex_texture_color", Function_Bind<F_D3DVertexTextureColour>, 7},
    {"d3d_vertex_normal", Function_Bind<F_D3DVertexNormal>, 6},
    {"d3d_vertex_normal_colour", Function_Bind<F_D3DVertexNormalColour>, 8},
    {"d3d_vertex_normal_color", Function_Bind<F_D3DVertexNormalColour>, 8},
    {"d3d_vertex_normal_texture", Function_Bind<F_D3DVertexNormalTexture>, 8},
    {"d3d_vertex_normal_texture_colour", Function_Bind<F_D3DVertexNormalTextureColour>, 10},
    {"d3d_vertex_normal_texture_color", Function_Bind<F_D3DVertexNormalTextureColour>, 10},
    {"d3d_primitive_end", Function_Bind<F_D3DPrimitiveEnd>, 0},
    {"d3d_draw_block", Function_Bind<F_D3DDrawBox<GR_Draw_Block>>, 9},
    {"d3d_draw_cylinder", Function_Bind<F_D3DDrawRound<GR_Draw_Cylinder>>, 11},
    {"d3d_draw_cone", Function_Bind<F_D3DDrawRound<GR_Draw_Cone>>, 11},
    {"d3d_draw_ellipsoid", Function_Bind<F_D3DDrawEllipsoid>, 10},
    {"d3d_draw_wall", Function_Bind<F_D3DDrawBox<GR_Draw_Wall>>, 9},
    {"d3d_draw_floor", Function_Bind<F_D3DDrawBox<GR_Draw_Floor>>, 9},
    {"d3d_model_create", Function_Bind<F_D3DModelCreate>, 0},
    {"d3d_model_destroy", Function_Bind<F_D3DModelDestroy>, 1},
    {"d3d_model_clear", Function_Bind<F_D3DModelClear>, 1},
    {"d3d_model_load", Function_Bind<F_D3DModelLoad>, 2},
    {"d3d_model_save", Function_Bind<F_D3DModelSave>, 2},
    {"d3d_model_draw", Function_Bind<F_D3DModelDraw>, 5},
    {"d3d_model_primitive_begin", Function_Bind<F_D3DModelPrimitiveBegin>, 2},
    {"d3d_model_primitive_end", Function_Bind<F_D3DModelAdd<kModelEnd, 0>>, 1},
    {"d3d_model_vertex", Function_Bind<F_D3DModelAdd<kModelVertex, 3>>, 4},
    {"d3d_model_vertex_colour", Function_Bind<F_D3DModelAdd<kModelVertexColour, 5>>, 6},
    {"d3d_model_vertex_color", Function_Bind<F_D3DModelAdd<kModelVertexColour, 5>>, 6},
    {"d3d_model_vertex_texture", Function_Bind<F_D3DModelAdd<kModelVertexTexture, 5>>, 6},
    {"d3d_model_vertex_texture_colour", Function_Bind<F_D3DModelAdd<kModelVertexTextureColour, 7>>, 8},
    {"d3d_model_vertex_texture_color", Function_Bind<F_D3DModelAdd<kModelVertexTextureColour, 7>>, 8},
    {"d3d_model_vertex_normal", Function_Bind<F_D3DModelAdd<kModelVertexNormal, 6>>, 7},
    {"d3d_model_vertex_normal_color", Function_Bind<F_D3DModelAdd<kModelVertexNormalColour, 8>>, 9},
    {"d3d_model_vertex_normal_texture", Function_Bind<F_D3DModelAdd<kModelVertexNormalTexture, 8>>, 9},
    {"d3d_model_vertex_normal_texture_colour", Function_Bind<F_D3DModelAdd<kModelVertexNormalTextureColour, 10>>, 11},
    {"d3d_model_vertex_normal_texture_color", Function_Bind<F_D3DModelAdd<kModelVertexNormalTextureColour, 10>>, 11},
    {"d3d_model_block", Function_Bind<F_D3DModelAdd<kModelBlock, 8>>, 9},
    {"d3d_model_cylinder", Function_Bind<F_D3DModelAdd<kModelCylinder, 10>>, 11},
    {"d3d_model_cone", Function_Bind<F_D3DModelAdd<kModelCone, 10>>, 11},
    {"d3d_model_ellipsoid", Function_Bind<F_D3DModelAdd<kModelEllipsoid, 9>>, 10},
    {"d3d_model_wall", Function_Bind<F_D3DModelAdd<kModelWall, 8>>, 9},
    {"d3d_model_floor", Function_Bind<F_D3DModelAdd<kModelFloor, 8>>, 9},
};

}  // namespace

void Function_D3D_Init() { Function_RegisterTable(kBuiltIns); }
