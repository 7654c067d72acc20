// The 3D state built-ins: the world transform and its stack, matrices as script arrays, the frustum, the
// drawing depth and mode, cameras, and the light table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "D3DFixture.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"

namespace gfx {
namespace {

// Checks the 3D state built-ins by calling them and reading the result back through script
// queries, or from the globals the renderer and shaders use. Transform sends a point through the
// current world matrix and GetMatrix fetches a whole matrix, so most transform tests never look at
// the internals. State set by one call carries over to the next within a test, which makes the
// order of calls part of what is tested. TakeError separates calls that must fail from those that
// must stay silent.
class D3DState : public D3D {
 protected:
  static std::vector<double> Transform(double x, double y, double z) {
    Result r;
    Call("d3d_transform_vertex", {x, y, z}, &r);
    return r.Reals();
  }
  // The type is 0 for the view, 1 for the projection and 2 for the world; others are an error.
  static std::vector<double> GetMatrix(int type) {
    Result r;
    Call("matrix_get", {type}, &r);
    return r.Reals();
  }
};

// A size mismatch leaves this helper before the loop could read past the shorter vector, but the
// calling test goes on. The tolerance allows for float rounding in rotations.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

TEST_F(D3DState, WorldTransformsApplyInTheOrderGiven) {
  struct Step {
    const char* name;
    std::vector<double> args;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<double> point, expected;
  };
  // Every case starts with a set call, which replaces the world, so nothing carries over from the
  // case before. Add calls take effect after what is already there: scaled then moved gives 1 * 2
  // + 10 = 12, moved then scaled gives (1 + 10) * 2 = 22. In the last case the origin moves to (1,
  // 0, 0) and the turn takes it to (0, -1, 0).
  const Case cases[] = {
      {"identity", {{"d3d_transform_set_identity", {}}}, {1, 2, 3}, {1, 2, 3}},
      {"translation", {{"d3d_transform_set_translation", {10, 20, 30}}}, {1, 2, 3}, {11, 22, 33}},
      {"z rotation", {{"d3d_transform_set_rotation_z", {90}}}, {1, 0, 0}, {0, -1, 0}},
      {"axis rotation as z", {{"d3d_transform_set_rotation_axis", {0, 0, 5, 90}}}, {1, 0, 0}, {0, -1, 0}},
      {"zero axis", {{"d3d_transform_set_rotation_axis", {0, 0, 0, 45}}}, {1, 2, 3}, {1, 2, 3}},
      {"x rotation", {{"d3d_transform_set_rotation_x", {90}}}, {0, 1, 0}, {0, 0, -1}},
      {"y rotation", {{"d3d_transform_set_rotation_y", {90}}}, {0, 0, 1}, {-1, 0, 0}},
      {"scaled, then moved",
       {{"d3d_transform_set_scaling", {2, 2, 2}}, {"d3d_transform_add_translation", {10, 0, 0}}},
       {1, 0, 0},
       {12, 0, 0}},
      {"moved, then scaled",
       {{"d3d_transform_set_translation", {10, 0, 0}}, {"d3d_transform_add_scaling", {2, 2, 2}}},
       {1, 0, 0},
       {22, 0, 0}},
      {"moved, then turned",
       {{"d3d_transform_set_translation", {1, 0, 0}}, {"d3d_transform_add_rotation_axis", {0, 0, 1, 90}}},
       {0, 0, 0},
       {0, -1, 0}},
  };
  for (const Case& c : cases) {
    for (const Step& s : c.steps) {
      std::vector<Arg> args(s.args.begin(), s.args.end());
      Call(s.name, args);
    }
    ExpectNear(Transform(c.point[0], c.point[1], c.point[2]), c.expected, c.what);
  }
  // No step may raise an error, the rotation about a zero axis included; it leaves points where
  // they are.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(D3DState, TheStackHolds51WorldMatrices) {
  EXPECT_EQ(Call("d3d_transform_stack_empty", {}), 1);
  for (const char* name : {"d3d_transform_stack_pop", "d3d_transform_stack_top", "d3d_transform_stack_discard"})
    EXPECT_EQ(Call(name, {}), 0) << name;
  // Each entry gets its own x offset, 0 to 50, so a later read tells which one came back.
  for (int i = 0; i < 51; ++i) {
    Call("d3d_transform_set_translation", {i, 0, 0});
    ASSERT_EQ(Call("d3d_transform_stack_push", {}), 1) << i;
  }
  // The 52nd push is refused and must not disturb the entry on top, which still has offset 50.
  EXPECT_EQ(Call("d3d_transform_stack_push", {}), 0);
  // With the world at identity, the 50 read next can only have come from the stack.
  Call("d3d_transform_set_identity", {});
  EXPECT_EQ(Call("d3d_transform_stack_top", {}), 1);
  ExpectNear(Transform(0, 0, 0), {50, 0, 0}, "top");
  EXPECT_EQ(Call("d3d_transform_stack_discard", {}), 1);
  ExpectNear(Transform(0, 0, 0), {50, 0, 0}, "discard leaves the world");
  // The discard removed the entry with offset 50 without loading it, so this pop yields 49.
  EXPECT_EQ(Call("d3d_transform_stack_pop", {}), 1);
  ExpectNear(Transform(0, 0, 0), {49, 0, 0}, "pop");
  Call("d3d_transform_stack_clear", {});
  EXPECT_EQ(Call("d3d_transform_stack_empty", {}), 1);
  EXPECT_EQ(Call("d3d_transform_stack_pop", {}), 0);
  ExpectNear(Transform(0, 0, 0), {49, 0, 0}, "an empty pop leaves the world");
}

TEST_F(D3DState, MatricesAreArraysOf16) {
  Result m;
  // The nine arguments are position, angles and scale, three of each. No offset, no turn and a
  // scale of 1 give the identity.
  Call("matrix_build", {0, 0, 0, 0, 0, 0, 1, 1, 1}, &m);
  ExpectNear(m.Reals(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "identity");
  Result moved;
  Call("matrix_build", {10, 0, 0, 0, 0, 0, 1, 1, 1}, &moved);
  // The x offset sits in element 12, with y and z in the two after it.
  EXPECT_EQ(moved.Reals()[12], 10);
  Result scale, product;
  Call("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2}, &scale);
  Result translate;
  Call("matrix_build", {5, 0, 0, 0, 0, 0, 1, 1, 1}, &translate);
  // The left matrix applies first: the offset 5 is doubled to 10. In the other order it would stay
  // 5.
  Call("matrix_multiply", {Arg(translate.Reals()), Arg(scale.Reals())}, &product);
  EXPECT_EQ(product.Reals()[12], 10);  // moved first, then scaled
  // matrix_build turns by the negated angles: 90 degrees about z takes (1, 0, 0) to (0, -1, 0), as the
  // world transform's z rotation does.
  Result turned;
  Call("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1}, &turned);
  EXPECT_NEAR(turned.Reals()[0], 0.0, 1e-6);
  EXPECT_NEAR(turned.Reals()[1], -1.0, 1e-6);
  // The world set from an array comes back; the projection keeps its half-pixel shift.
  Call("matrix_set", {2, Arg(translate.Reals())});
  ExpectNear(GetMatrix(2), translate.Reals(), "world");
  ExpectNear(Transform(1, 0, 0), {6, 0, 0}, "world in use");
  // Setting the identity as projection shows the shift by itself. The view is 2 units wide over
  // 640 pixels, so half a pixel is 1 / 640 across and 1 / 480 down, with opposite signs.
  Call("matrix_set", {1, Arg(m.Reals())});
  std::vector<double> projection = GetMatrix(1);
  EXPECT_NEAR(projection[12], -1.0 / 640, 1e-7);
  EXPECT_NEAR(projection[13], 1.0 / 480, 1e-7);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(D3DState, MatrixMisuseEndsTheGame) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    const char* message;
  };
  // Fifteen elements are one short of a matrix. The array of sixteen is valid, so in its rows the
  // other argument is what fails.
  const std::vector<double> fifteen(15, 0.0), sixteen(16, 0.0);
  // Strings are refused even when they spell a number: "1" would be a valid matrix type as a real.
  const Case cases[] = {
      {"matrix_get", {3}, "Illegal matrix type"},
      {"matrix_get", {"1"}, "Illegal argument type"},
      {"matrix_get", {}, "Illegal argument count"},
      {"matrix_set", {2, Arg(fifteen)}, "Illegal matrix"},
      {"matrix_set", {2, 5}, "Illegal argument type"},
      {"matrix_set", {-1, Arg(sixteen)}, "Illegal matrix type"},
      {"matrix_build", {0, 0, 0, 0, 0, 0, 1, 1}, "Illegal argument count or type"},
      {"matrix_build", {0, 0, 0, 0, 0, "0", 1, 1, 1}, "Illegal argument type"},
      {"matrix_multiply", {Arg(sixteen), Arg(fifteen)}, "Illegal matrix"},
      {"matrix_multiply", {Arg(sixteen), 1}, "Illegal argument type"},
      {"d3d_transform_vertex", {1, 2}, "Illegal argument count or type"},
      {"d3d_transform_vertex", {1, 2, "3"}, "Illegal argument type"},
      {"frustum_build", {1}, "Illegal argument count or type"},
      {"frustum_test_sphere", {1, 2, 3}, "Illegal argument count"},
      {"frustum_test_sphere", {"1", 2, 3, 4}, "Illegal argument type"},
  };
  for (const Case& c : cases) {
    Call(c.name, c.args);
    bool fatal = false;
    // Taking the error after every call also clears it, so a row cannot pass on the message or
    // fatal state of the row before.
    std::string error = TakeError(&fatal);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(fatal) << c.name;
  }
}

TEST_F(D3DState, TheFrustumKeepsWhatTheCameraSees) {
  Call("d3d_start", {});
  // The camera stands at z -100 and looks towards the origin. With the far plane 1000 away, the
  // view ends at z 900, which is why 899 is inside and 2000 is not.
  Call("d3d_set_projection_ext", {0, 0, -100, 0, 0, 0, 0, 1, 0, 60, 640.0 / 480.0, 1, 1000});
  // Before a build every plane is zero: nothing is outside.
  EXPECT_EQ(Call("frustum_test_sphere", {0, 0, -5000, 1}), 1);
  // The planes are computed here from the camera in force; setting the projection above did not
  // build them.
  Call("frustum_build", {});
  struct Case {
    double x, y, z, r;
    double inside;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 1},        // the look-at point
      {0, 0, -1000, 1, 0},    // far behind the camera
      {0, 0, 2000, 1, 0},     // beyond the far plane
      {1000, 0, 0, 10, 0},    // far to the right
      {1000, 0, 0, 1000, 1},  // but large enough to reach in
      {0, 0, 899, 2, 1},      // just inside the far plane
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call("frustum_test_sphere", {c.x, c.y, c.z, c.r}), c.inside) << c.x << " " << c.y << " " << c.z;
}

TEST_F(D3DState, ModeDepthAndCameraFlags) {
  Call("d3d_set_depth", {20000});
  EXPECT_EQ(g_DrawDepth, 0.0f);  // outside 3D mode
  // Switched off beforehand so that the ZEnable of 1 checked below must come from d3d_start.
  Call("d3d_set_hidden", {0});
  // Switching on flushes what is batched (once), and sets hidden-surface removal whatever was asked.
  EXPECT_EQ(Call("d3d_start", {}), 1);
  EXPECT_EQ(Call("d3d_start", {}), 1);
  EXPECT_EQ(g_3DMode, 1);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::ZEnable), 1);
  EXPECT_EQ(g_Perspective, 1);
  // In 3D mode the depth is taken but held within -16000 to 16000.
  Call("d3d_set_depth", {20000});
  EXPECT_EQ(g_DrawDepth, 16000.0f);
  Call("d3d_set_depth", {-20000});
  EXPECT_EQ(g_DrawDepth, -16000.0f);
  // The ortho camera sets both g_NoViewCulling and g_ProjectionIsOrtho, and the perspective one
  // further down clears both.
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  EXPECT_EQ(g_NoViewCulling, 1);
  EXPECT_EQ(g_ProjectionIsOrtho, 1);
  Call("d3d_set_projection", {0, 0, -10, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(g_NoViewCulling, 1);  // the look-at alone leaves it
  Call("d3d_set_projection_perspective", {0, 0, 640, 480, 0});
  EXPECT_EQ(g_NoViewCulling, 0);
  EXPECT_EQ(g_ProjectionIsOrtho, 0);
  EXPECT_EQ(Call("d3d_end", {}), 1);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(EngineState::ZEnable), 0);
  // The ortho camera over (0, 0, 640, 480) looks from (320, 240, -16000) at the rectangle's centre.
  Call("d3d_start", {});
  Call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  // With no turn in the view, elements 12 to 14 are the negated camera position, so z -16000
  // appears as 16000.
  std::vector<double> view = GetMatrix(0);
  EXPECT_NEAR(view[12], -320, 1e-3);
  EXPECT_NEAR(view[13], -240, 1e-3);
  EXPECT_NEAR(view[14], 16000, 1e-2);
}

TEST_F(D3DState, LightsFillTheTableShadersRead) {
  EXPECT_EQ(g_AmbientColour, 0xFFFFFFFFu);
  EXPECT_EQ(Call("d3d_light_define_direction", {8, 0, 0, 1, 0xFFFFFF}), -1);
  // Starts as true so that the false expected below must have been written by TakeError.
  bool fatal = true;
  EXPECT_NE(TakeError(&fatal).find("Light index out of range - must be between 0 and 7 (inclusive)"),
            std::string::npos);
  EXPECT_FALSE(fatal);
  EXPECT_EQ(g_ShaderLights.colour[0][0], 0.0f);  // light 8 is not light 0

  // The answer is -1 on success as well, so only the table and TakeError tell the two apart. The
  // direction is stored reversed and at length 1: (0, 0, -2) becomes (0, 0, 1), with 1 in the
  // fourth place. Colour 0x0080FF has red 255 and green 128, stored as fractions of 255.
  EXPECT_EQ(Call("d3d_light_define_direction", {1, 0, 0, -2, 0x0080FF}), -1);
  const float* d = g_ShaderLights.direction[1];
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], 1.0f);
  EXPECT_EQ(d[3], 1.0f);
  EXPECT_FLOAT_EQ(g_ShaderLights.colour[1][0], 1.0f);
  EXPECT_FLOAT_EQ(g_ShaderLights.colour[1][1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(g_ShaderLights.colour[1][3], 1.0f);
  // A zero vector has no length to divide by, and no NaN may reach the shaders from it.
  Call("d3d_light_define_direction", {2, 0, 0, 0, 0xFFFFFF});
  for (float c : g_ShaderLights.direction[2]) EXPECT_FALSE(std::isnan(c));
  // Light 1 was directional until now; redefining it as a point light must also clear its old
  // direction.
  Call("d3d_light_define_point", {1, 10, 20, 30, 100, 0xFF0000});
  const float* p = g_ShaderLights.positionRange[1];
  EXPECT_EQ(p[0], 10.0f);
  EXPECT_EQ(p[3], 100.0f);
  EXPECT_EQ(g_ShaderLights.direction[1][2], 0.0f);  // a point light has no direction
  EXPECT_FLOAT_EQ(g_ShaderLights.colour[1][2], 1.0f);
  // From 0.5 up the light is on; 0.4 switches it off.
  Call("d3d_light_enable", {1, 0.5});
  EXPECT_EQ(g_ShaderLights.enable[1], 1.0f);
  Call("d3d_light_enable", {1, 0.4});
  EXPECT_EQ(g_ShaderLights.enable[1], 0.0f);
  Call("d3d_set_lighting", {1});
  EXPECT_EQ(g_ShaderLights.lightingEnabled, 1);
  Call("d3d_light_define_ambient", {"red"});
  EXPECT_EQ(g_AmbientColour, 0xFFFFFFFFu);  // not a real: nothing
  // The ambient colour is kept exactly as given, in script order and with no alpha byte added.
  Call("d3d_light_define_ambient", {0x102030});
  EXPECT_EQ(g_AmbientColour, 0x102030u);
  // The string passed as ambient colour is ignored silently, without an error.
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace gfx
