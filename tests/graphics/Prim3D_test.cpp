// The immediate 3D builder and the recorder: primitives cut where they outgrow the builder's array and
// carried on whole, the recorder's conversion of strips and fans into lists, colours, shape sizes, and
// the texture-repeat setting shapes leave as they found it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "D3DFixture.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Recorder.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Platform/MemoryManager.h"

namespace gfx {
namespace {

// A recorder that catches what the builder submits while it lives.
struct Catcher {
  Catcher() {
    recorder = GraphicsRecorder{};
    g_ActiveRecorder = &recorder;
  }
  ~Catcher() {
    g_ActiveRecorder = nullptr;
    GraphicsRecorder_Free(&recorder);
  }
  // The x of every vertex of a list, which the tests use as the vertex's number.
  static std::vector<float> Xs(const RecorderList& list) {
    std::vector<float> xs;
    for (int32_t i = 0; i < list.count; ++i) xs.push_back(list.vertices[i].x);
    return xs;
  }
  GraphicsRecorder recorder;
};

Vertex36 Numbered(int i) { return {static_cast<float>(i), 0, 0, 0, 0, 0, 0, 0, 0}; }

class Prim3D : public D3D {};

TEST_F(Prim3D, LongPrimitivesAreCutWithoutBreakingThem) {
  struct Case {
    int32_t kind;
    int32_t n;
    int32_t left;                  // vertices in the array after the last write
    std::vector<float> leftFirst;  // the first of them
  };
  const Case cases[] = {
      {kPrimitiveTriangleList, 1500, 501, {999}},  // cut after 999: whole triangles
      {kPrimitiveLineList, 1500, 500, {1000}},     // after 1000: whole lines
      {kPrimitivePointList, 2500, 500, {2000}},
      {kPrimitiveLineStrip, 1001, 2, {999, 1000}},  // the second part starts where the first ended
      {kPrimitiveTriangleStrip, 1500, 502, {998, 999}},
      {kPrimitiveTriangleFan, 2000, 4, {0, 1997}},  // every part starts at the centre
  };
  for (const Case& c : cases) {
    Catcher caught;
    GR_Prim3D_Begin(c.kind, -1);
    for (int i = 0; i < c.n; ++i) GR_Prim3D_Vertex(static_cast<float>(i), 0, 0);
    ASSERT_EQ(g_Prim3D.count, c.left) << c.kind;
    for (size_t i = 0; i < c.leftFirst.size(); ++i) EXPECT_EQ(g_Prim3D.vertices[i].x, c.leftFirst[i]) << c.kind;
    GR_Prim3D_End();
    // What was drawn equals the primitive recorded in one piece.
    Catcher whole;
    std::vector<Vertex36> all;
    for (int i = 0; i < c.n; ++i) all.push_back(Numbered(i));
    g_ActiveRecorder = nullptr;
    GraphicsRecorder_AddPrimitive(&whole.recorder, c.kind, c.n, all.data());
    EXPECT_EQ(Catcher::Xs(caught.recorder.triangles), Catcher::Xs(whole.recorder.triangles)) << c.kind;
    EXPECT_EQ(Catcher::Xs(caught.recorder.lines), Catcher::Xs(whole.recorder.lines)) << c.kind;
    EXPECT_EQ(Catcher::Xs(caught.recorder.points), Catcher::Xs(whole.recorder.points)) << c.kind;
  }
}

TEST_F(Prim3D, AStripCutAfterAnOddCountRestartsWithItsSecondToLastVertexTwice) {
  for (int written : {5, 4}) {
    Catcher caught;
    GR_Prim3D_Begin(kPrimitiveTriangleStrip, -1);
    for (int i = 0; i < written; ++i) GR_Prim3D_Vertex(static_cast<float>(i), 0, 0);
    GR_Prim3D_Overflow();
    std::vector<float> restart;
    for (int32_t i = 0; i < g_Prim3D.count; ++i) restart.push_back(g_Prim3D.vertices[i].x);
    if (written % 2 == 1)
      EXPECT_EQ(restart, (std::vector<float>{3, 3, 4}));  // A, A, B keeps the winding of what follows
    else
      EXPECT_EQ(restart, (std::vector<float>{2, 3}));
    // The next vertex makes the triangle the uncut strip would have, wound the same way.
    GR_Prim3D_Vertex(static_cast<float>(written), 0, 0);
    GR_Prim3D_End();
    const RecorderList& t = caught.recorder.triangles;
    ASSERT_GE(t.count, 3);
    std::vector<float> last = {t.vertices[t.count - 3].x, t.vertices[t.count - 2].x, t.vertices[t.count - 1].x};
    if (written % 2 == 1)
      EXPECT_EQ(last, (std::vector<float>{5, 4, 3}));  // triangle 3 of the strip, odd: backwards
    else
      EXPECT_EQ(last, (std::vector<float>{2, 3, 4}));
  }
}

TEST_F(Prim3D, VertexColoursCarryTheirMarks) {
  struct Case {
    std::function<void()> write;
    uint32_t colour;
  };
  GR_Draw_SetAlpha(1.0f);
  GR_Draw_SetColour(0x00FF00);  // green, draw colour 0xFF00FF00
  const Case cases[] = {
      {[] {
         Call("d3d_vertex", {0, 0, 0});
       },
       0xFF00FF00},  // bit 0 of blue cleared
      {[] {
         Call("d3d_vertex_colour", {0, 0, 0, 0x0000FF, 2});
       },
       0xFFFF0000},
      {[] {
         Call("d3d_vertex_colour", {0, 0, 0, 0x0000FE, -1});
       },
       0x00FF0000},  // own colours mark red's low bit
      {[] {
         Call("d3d_vertex_normal_texture_color", {0, 0, 0, 0, 0, 1, 0, 0, 0xFF0000, 0.5});
       },
       0x7F0100FF},
      {[] {
         Call("d3d_vertex_texture", {0, 0, 0, 1, 1});
       },
       0xFF00FF00},
  };
  for (const Case& c : cases) {
    Call("d3d_primitive_begin", {kPrimitivePointList});
    c.write();
    EXPECT_EQ(g_Prim3D.vertices[0].colour, c.colour) << std::hex << c.colour;
  }
  GR_Draw_SetColour(0x0000FF);
  Call("d3d_primitive_begin", {kPrimitivePointList});
  Call("d3d_vertex", {0, 0, 0});
  EXPECT_EQ(g_Prim3D.vertices[0].colour, 0xFFFF0000u);
}

TEST_F(Prim3D, ShapesTakeTheirStepsAndLeaveTextureRepeatAsItWas) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    int32_t triangleVertices;
  };
  const Case cases[] = {
      {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 1}, 3 * 4 * 3},       // 1 step counts as 3
      {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 1000}, 3 * 4 * 128},  // and 1000 as 128
      {"d3d_draw_cylinder", {0, 0, 0, 10, 10, 10, -1, 1, 1, 0, 24}, 3 * 2 * 24},     // open: no caps
      {"d3d_draw_cone", {0, 0, 0, 10, 10, 10, -1, 1, 1, 1, 24}, 3 * 3 * 24},
      {"d3d_draw_ellipsoid", {0, 0, 0, 10, 10, 10, -1, 1, 1, 3}, 3 * 2 * 6},     // 2 rings of 8
      {"d3d_draw_ellipsoid", {0, 0, 0, 10, 10, 10, -1, 1, 1, 24}, 3 * 12 * 48},  // 12 rings of 50
      {"d3d_draw_block", {0, 0, 0, 10, 10, 10, -1, 1, 1}, 36},
      {"d3d_draw_wall", {0, 0, 0, 10, 0, 10, -1, 1, 1}, 6},
      {"d3d_draw_wall", {5, 5, 0, 5, 5, 10, -1, 1, 1}, 0},  // no length: nothing
      {"d3d_draw_floor", {0, 0, 0, 10, 10, 0, -1, 1, 1}, 6},
      {"d3d_draw_floor", {3, 0, 4, 3, 10, 4, -1, 1, 1}, 0},
  };
  for (bool repeat : {false, true}) {
    for (const Case& c : cases) {
      GR_SetTextureRepeat(repeat);
      Catcher caught;
      Call(c.name, c.args);
      EXPECT_EQ(caught.recorder.triangles.count, c.triangleVertices) << c.name;
      EXPECT_EQ(GR_GetTextureRepeat(), repeat) << c.name;
    }
  }
}

TEST_F(Prim3D, ShapeNormalsFaceOutwards) {
  Catcher caught;
  Call("d3d_draw_floor", {0, 0, 0, 10, 10, 0, -1, 1, 1});
  EXPECT_EQ(caught.recorder.triangles.vertices[0].nz, 1.0f);  // a flat floor, x growing: up
  Catcher wall;
  Call("d3d_draw_wall", {0, 0, 0, 10, 0, 10, -1, 1, 1});
  EXPECT_EQ(wall.recorder.triangles.vertices[0].ny, -1.0f);
}

TEST_F(Prim3D, APageEntryMapsTheFarCornerOfABlockToTheEntrysFarCorner) {
  int32_t slot = GR_Texture_CreateEmpty(64, 32, false);
  ASSERT_GE(slot, 0);
  static TexturePageEntry entry = {8, 4, 16, 8, 0, 0, 16, 8, 16, 8, 0};
  entry.texture = static_cast<int16_t>(slot);
  int32_t handle = GR_TPE_Register(&entry);
  Catcher caught;
  Call("d3d_draw_block", {0, 0, 0, 10, 10, 10, handle, 1, 1});
  float maxU = 0, maxV = 0, minU = 1, minV = 1;
  const RecorderList& t = caught.recorder.triangles;
  for (int32_t i = 0; i < t.count; ++i) {
    maxU = std::max(maxU, t.vertices[i].u);
    maxV = std::max(maxV, t.vertices[i].v);
    minU = std::min(minU, t.vertices[i].u);
    minV = std::min(minV, t.vertices[i].v);
  }
  EXPECT_FLOAT_EQ(minU, 8.0f / 64);
  EXPECT_FLOAT_EQ(minV, 4.0f / 32);
  EXPECT_FLOAT_EQ(maxU, 24.0f / 64);
  EXPECT_FLOAT_EQ(maxV, 12.0f / 32);
  GR_TPE_Unregister(handle);
  GR_Texture_Free(slot);
}

TEST_F(Prim3D, TheRecorderTurnsStripsAndFansIntoLists) {
  struct Case {
    int32_t kind;
    int n;
    std::vector<float> triangles, lines, points;
  };
  const Case cases[] = {
      {kPrimitiveTriangleStrip, 5, {0, 1, 2, 3, 2, 1, 2, 3, 4}, {}, {}},
      {kPrimitiveTriangleFan, 4, {0, 1, 2, 0, 2, 3}, {}, {}},
      {kPrimitiveLineStrip, 3, {}, {0, 1, 1, 2}, {}},
      {kPrimitivePointList, 2, {}, {}, {0, 1}},
      {9, 2, {}, {}, {0, 1}},  // an unknown kind counts as points
      {kPrimitiveTriangleStrip, 2, {}, {}, {}},
      {kPrimitiveLineStrip, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    GraphicsRecorder r{};
    std::vector<Vertex36> v;
    for (int i = 0; i < c.n; ++i) v.push_back(Numbered(i));
    GraphicsRecorder_AddPrimitive(&r, c.kind, c.n, v.data());
    EXPECT_EQ(Catcher::Xs(r.triangles), c.triangles) << c.kind;
    EXPECT_EQ(Catcher::Xs(r.lines), c.lines) << c.kind;
    EXPECT_EQ(Catcher::Xs(r.points), c.points) << c.kind;
    GraphicsRecorder_Free(&r);
  }
  // Lists double as they grow, from the first request's size.
  RecorderList list{};
  GraphicsRecorder_Grow(&list, 5);
  EXPECT_EQ(list.capacity, 5);
  GraphicsRecorder_Grow(&list, 1);
  EXPECT_EQ(list.capacity, 10);
  EXPECT_EQ(list.count, 6);
  GraphicsRecorder_Grow(&list, -1);
  EXPECT_EQ(list.capacity, 6);
  MemoryManager_Free(list.vertices);
}

TEST_F(Prim3D, RecolouringChangesOnlyTheVerticesOfTheRecordersColour) {
  GraphicsRecorder r{};
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, own = 0xFF00FF01;
  Vertex36 v[3] = {Numbered(0), Numbered(1), Numbered(2)};
  v[0].colour = red;
  v[1].colour = own;
  v[2].colour = red;
  GraphicsRecorder_AddPrimitive(&r, kPrimitiveTriangleList, 3, v);
  r.colour = red;
  GraphicsRecorder_SetColour(&r, blue | 1);
  EXPECT_EQ(r.colour, blue & ~1u);
  EXPECT_EQ(r.triangles.vertices[0].colour, blue & ~1u);
  EXPECT_EQ(r.triangles.vertices[1].colour, own);
  GraphicsRecorder_SetColour(&r, 0xFF00FF00);
  EXPECT_EQ(r.triangles.vertices[2].colour, 0xFF00FF00u);
  EXPECT_EQ(r.triangles.vertices[1].colour, own);
  // A recorder marked colour-independent is never recoloured.
  r.colour = kRecorderColourIndependent;
  GraphicsRecorder_SetColour(&r, red);
  EXPECT_EQ(r.triangles.vertices[0].colour, 0xFF00FF00u);
  GraphicsRecorder_Free(&r);
}

TEST_F(Prim3D, ARecorderOfLinesAloneIsOneDrawCall) {
  GraphicsRecorder r{};
  std::vector<Vertex36> v = {Numbered(10), Numbered(100), Numbered(200)};
  for (Vertex36& vertex : v) vertex.colour = 0xFFFFFFFF;
  GraphicsRecorder_AddPrimitive(&r, kPrimitiveLineStrip, 3, v.data());
  int32_t before = g_DrawCalls;
  GraphicsRecorder_Draw(&r, 0, 50, 0);
  EXPECT_EQ(g_DrawCalls - before, 1);
  // Lines land a pixel up and left of their coordinates (2D drawing moves its own by a pixel).
  EXPECT_EQ(ReadScreen().At(50, 49), kWhite);
  GraphicsRecorder_Free(&r);
}

}  // namespace
}  // namespace gfx
