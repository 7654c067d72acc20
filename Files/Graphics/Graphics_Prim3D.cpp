// The immediate 3D builder and the shapes.
#include "Files/Graphics/Graphics_Prim3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"

// Gathers 3D vertices in one fixed array and hands them over as primitives, either to the batch or
// to a model being recorded. GR_Prim3D_Begin sets the kind, texture and limit, the vertex
// functions append, and GR_Prim3D_End submits what has gathered. A primitive longer than the array
// is split by GR_Prim3D_Overflow, which carries over the vertices that the next part needs. The
// shapes are built on the same calls, so drawing one replaces any primitive still being built.
Prim3DBuilder g_Prim3D = {{}, 0, 0, 1000, -1, nullptr, 0.0f, 0.0f};
// While this is set, submitted vertices go into the recording and none are drawn.
GraphicsRecorder* g_ActiveRecorder = nullptr;

namespace {

// The block's write position.
Vertex36* g_WritePointer = g_Prim3D.vertices;

// 999 is a multiple of three, so a full triangle list ends on a whole triangle and needs nothing
// carried over.
int32_t LimitOf(int32_t kind) { return kind == kPrimitiveTriangleList ? 999 : 1000; }

uint32_t DrawColour() { return g_DrawColour & ~1u; }

// Squeezes coordinates from 0..1 into the entry's rectangle on its page; without an entry they
// pass unchanged. For an entry 64 wide at x 128 on a page 256 wide, u 0.5 becomes (32 + 128) / 256
// = 0.625.
void MapIntoPage(float* u, float* v) {
  const TexturePageEntry* entry = g_Prim3D.pageEntry;
  if (entry == nullptr) return;
  *u = static_cast<float>((static_cast<double>(entry->targetWidth) * *u + entry->x) / g_Prim3D.pageWidth);
  *v = static_cast<float>((static_cast<double>(entry->targetHeight) * *v + entry->y) / g_Prim3D.pageHeight);
}

void Put(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  // Tested before writing, so a full array is handed on only when one more vertex arrives. The
  // overflow resets the count, possibly to a few carried vertices, and this vertex follows them.
  if (g_Prim3D.count >= g_Prim3D.limit) GR_Prim3D_Overflow();
  g_Prim3D.vertices[g_Prim3D.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

void PutTextured(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  MapIntoPage(&u, &v);
  Put(x, y, z, nx, ny, nz, colour, u, v);
}

// Hands the array's count vertices on: to the recording model, else to the batch.
void Submit() {
  int32_t kind = g_Prim3D.kind, count = g_Prim3D.count;
  // Kind 0, set by GR_Prim3D_Init, and unknown kinds draw nothing. The count is not reset here;
  // that is left to the overflow and to the next begin.
  if (kind < 1 || kind > 6 || count <= 0) return;
  if (g_ActiveRecorder != nullptr) {
    // The recorder is not given the texture, only the kind and the vertices.
    GraphicsRecorder_AddPrimitive(g_ActiveRecorder, kind, count, g_Prim3D.vertices);
    return;
  }
  void* at = GR_Batch_Alloc(kind, GR_Texture_GetRecord(g_Prim3D.texture), kLayoutNormal, count);
  std::memcpy(at, g_Prim3D.vertices, sizeof(Vertex36) * static_cast<size_t>(count));
}

// Shapes draw with texture repeat on and leave it as they found it.
class ShapeScope {
 public:
  ShapeScope() : m_repeat(GR_GetTextureRepeat()) {
    // What is already batched must be drawn with the old repeat setting before it changes.
    GR_Batch_Flush();
    GR_SetTextureRepeat(true);
  }
  ~ShapeScope() {
    // Draws the shape while repeat is still on. Being in the destructor, this also runs when a
    // shape returns early.
    GR_Batch_Flush();
    GR_SetTextureRepeat(m_repeat);
  }
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  bool m_repeat;
};

// cos and sin of the steps + 1 angles round a circle, and the shape's centre and half sizes.
struct Ring {
  int32_t steps;
  // Room for the largest step count, 128, plus the closing angle.
  float c[129], s[129];
  float cx, cy, rx, ry;
  Ring(float x1, float y1, float x2, float y2, int32_t wanted) {
    // The clamp keeps the loop inside the arrays and avoids a division by zero.
    steps = std::clamp(wanted, 3, 128);
    for (int32_t i = 0; i <= steps; ++i) {
      // The last angle is a full turn, repeating the first point so that shapes close: 4 steps
      // give 0, 90, 180, 270 and 360 degrees.
      float a = 2.0f * static_cast<float>(i) * 3.1415927f / static_cast<float>(steps);
      c[i] = std::cos(a);
      s[i] = std::sin(a);
    }
    cx = (x1 + x2) / 2;
    cy = (y1 + y2) / 2;
    rx = (x2 - x1) / 2;
    ry = (y2 - y1) / 2;
  }
  float X(int32_t i) const { return c[i] * rx + cx; }
  float Y(int32_t i) const { return s[i] * ry + cy; }
};

// The closed bottom of a cylinder or cone: a fan round the centre at z1, facing down.
void BottomCap(const Ring& r, float z1, int64_t texture) {
  GR_Prim3D_Begin(kPrimitiveTriangleFan, texture);
  GR_Prim3D_VertexNormalTexture(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
  // Goes round the opposite way to the cylinder's top cap, so that the winding agrees with a face
  // seen from below.
  for (int32_t i = r.steps; i >= 0; --i) GR_Prim3D_VertexNormalTexture(r.X(i), r.Y(i), z1, 0, 0, -1, 0, 0);
  GR_Prim3D_End();
}

}  // namespace

void GR_Prim3D_Init() {
  g_Prim3D.count = 0;
  g_Prim3D.kind = 0;
  g_Prim3D.limit = 1000;
  g_Prim3D.texture = -1;
  g_Prim3D.pageEntry = nullptr;
  g_ActiveRecorder = nullptr;
}

// Starts from untextured, so each early return below leaves a usable state. An unfinished
// primitive is dropped, not submitted.
void GR_Prim3D_Begin(int32_t kind, int64_t texture) {
  g_Prim3D.count = 0;
  g_Prim3D.kind = kind;
  g_Prim3D.texture = -1;
  g_Prim3D.pageEntry = nullptr;
  g_Prim3D.limit = LimitOf(kind);
  g_WritePointer = g_Prim3D.vertices;
  // The range is tested on the 64-bit value before it is narrowed, so a large handle cannot be cut
  // down to a slot id.
  if (texture >= 0 && texture <= kLastTextureId && GR_Texture_Exists(static_cast<int32_t>(texture))) {
    g_Prim3D.texture = static_cast<int32_t>(texture);
    return;
  }
  // -1, and a value naming no slot, draw untextured.
  const TexturePageEntry* entry = texture >= kFirstPageEntryHandle ? GR_TPE_FromHandle(texture) : nullptr;
  if (entry == nullptr) return;
  CDeviceTexture* record = GR_Texture_GetRecord(entry->texture);
  if (record == nullptr) return;  // the entry's page is gone
  g_Prim3D.texture = entry->texture;
  g_Prim3D.pageEntry = entry;
  // The page size is kept for the whole primitive, as every textured vertex divides by it.
  g_Prim3D.pageWidth = static_cast<float>(GR_D3D_TextureWidth(record));
  g_Prim3D.pageHeight = static_cast<float>(GR_D3D_TextureHeight(record));
}

// Turns a 0xBBGGRR colour and an alpha into 0xAARRGGBB: 0x0000FF with alpha 0.5 gives 0x7FFF0000,
// the alpha 127.5 being cut to 127.
uint32_t GR_Prim3D_OwnColour(uint32_t colour, float alpha) {
  colour |= 1;
  float a = std::clamp(alpha, 0.0f, 1.0f) * 255.0f;
  uint32_t byte = a > 0.0f ? static_cast<uint32_t>(a) : 0u;  // NaN reads as 0
  return byte << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void GR_Prim3D_Vertex(float x, float y, float z) { Put(x, y, z, 0, 0, 0, DrawColour(), 0, 0); }

void GR_Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Put(x, y, z, 0, 0, 0, GR_Prim3D_OwnColour(colour, alpha), 0, 0);
}

void GR_Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
  PutTextured(x, y, z, 0, 0, 0, DrawColour(), u, v);
}

void GR_Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  PutTextured(x, y, z, 0, 0, 0, GR_Prim3D_OwnColour(colour, alpha), u, v);
}

void GR_Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Put(x, y, z, nx, ny, nz, DrawColour(), 0, 0);
}

void GR_Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour,
                                  float alpha) {
  Put(x, y, z, nx, ny, nz, GR_Prim3D_OwnColour(colour, alpha), 0, 0);
}

void GR_Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  PutTextured(x, y, z, nx, ny, nz, DrawColour(), u, v);
}

void GR_Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                         uint32_t colour, float alpha) {
  PutTextured(x, y, z, nx, ny, nz, GR_Prim3D_OwnColour(colour, alpha), u, v);
}

// Writes through its own pointer and does not touch the count, so the caller must set
// g_Prim3D.count before ending, as GR_Draw_Block does. Vertices past the end of the array are
// dropped.
void GR_Prim3D_AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  MapIntoPage(&u, &v);
  if (g_WritePointer < g_Prim3D.vertices + kPrim3DArraySize)
    *g_WritePointer++ = {x, y, z, nx, ny, nz, DrawColour(), u, v};
}

void GR_Prim3D_End() { Submit(); }

void GR_Prim3D_Overflow() {
  int32_t kind = g_Prim3D.kind, count = g_Prim3D.count;
  Vertex36* v = g_Prim3D.vertices;
  // Copied out by value, because the carried vertices are written over the start of the same
  // array.
  Vertex36 first = v[0], a = count >= 2 ? v[count - 2] : v[0], b = count >= 1 ? v[count - 1] : v[0];
  Submit();
  g_Prim3D.count = 0;
  switch (kind) {
    case kPrimitiveLineStrip:
      v[0] = b;
      g_Prim3D.count = 1;
      break;
    case kPrimitiveTriangleStrip:
      // Triangles in a strip alternate their winding, so the next one must keep its parity. After
      // 5 vertices the next triangle is an odd one; repeating a vertex adds an empty triangle
      // first and keeps it odd. After an even count, two vertices are enough.
      if (count % 2 == 1) {
        v[0] = a;
        v[1] = a;
        v[2] = b;
        g_Prim3D.count = 3;
      } else {
        v[0] = a;
        v[1] = b;
        g_Prim3D.count = 2;
      }
      break;
    case kPrimitiveTriangleFan:
      // A fan goes on from its centre and its last rim vertex.
      v[0] = first;
      v[1] = b;
      g_Prim3D.count = 2;
      break;
    default:
      break;
  }
}

void GR_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  ShapeScope scope;
  GR_Prim3D_Begin(kPrimitiveTriangleList, texture);
  // Slot 0 is a filler, so the corner digits 1 and 2 can index the bounds directly.
  const float xs[3] = {0, x1, x2}, ys[3] = {0, y1, y2}, zs[3] = {0, z1, z2};
  const float us[2] = {0, hr}, vs[2] = {0, vr};
  // Corners by which bound each coordinate takes (112 = x1, y1, z2), texture corners as u, v indices.
  struct Face {
    float nx, ny, nz;
    int corners[6];
    int uv[6][2];
  };
  static const Face kFaces[6] = {
      {0, 0, -1, {111, 121, 221, 221, 211, 111}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {0, 0, 1, {112, 212, 222, 222, 122, 112}, {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}}},
      {0, 1, 0, {121, 122, 222, 222, 221, 121}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {1, 0, 0, {221, 222, 212, 212, 211, 221}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {0, -1, 0, {211, 212, 112, 112, 111, 211}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {-1, 0, 0, {111, 112, 122, 122, 121, 111}, {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}}},
  };
  for (const Face& f : kFaces) {
    for (int i = 0; i < 6; ++i) {
      int c = f.corners[i];
      // Corner 121 gives 121 / 100 = 1, 121 / 10 % 10 = 2 and 121 % 10 = 1: the point (x1, y2,
      // z1).
      GR_Prim3D_AddVertex(xs[c / 100], ys[c / 10 % 10], zs[c % 10], f.nx, f.ny, f.nz, us[f.uv[i][0]], vs[f.uv[i][1]]);
    }
  }
  // Six faces of six vertices; GR_Prim3D_AddVertex has not counted them.
  g_Prim3D.count = 36;
  GR_Prim3D_End();
}

void GR_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                      bool closed, int32_t steps) {
  ShapeScope scope;
  Ring r(x1, y1, x2, y2, steps);
  if (closed) {
    GR_Prim3D_Begin(kPrimitiveTriangleFan, texture);
    GR_Prim3D_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, 0, vr);
    for (int32_t i = 0; i <= r.steps; ++i) GR_Prim3D_VertexNormalTexture(r.X(i), r.Y(i), z2, 0, 0, 1, 0, vr);
    GR_Prim3D_End();
  }
  GR_Prim3D_Begin(kPrimitiveTriangleStrip, texture);
  // One vertex pair per angle, at most 258 vertices, so the side never overflows the array. The
  // closing pair repeats the first position but has u at hr instead of 0.
  for (int32_t i = 0; i <= r.steps; ++i) {
    float u = static_cast<float>(i) * hr / static_cast<float>(r.steps);
    GR_Prim3D_VertexNormalTexture(r.X(i), r.Y(i), z2, r.c[i], r.s[i], 0, u, vr);
    GR_Prim3D_VertexNormalTexture(r.X(i), r.Y(i), z1, r.c[i], r.s[i], 0, u, 0);
  }
  GR_Prim3D_End();
  if (closed) BottomCap(r, z1, texture);
}

void GR_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                  bool closed, int32_t steps) {
  ShapeScope scope;
  Ring r(x1, y1, x2, y2, steps);
  GR_Prim3D_Begin(kPrimitiveTriangleStrip, texture);
  for (int32_t i = 0; i <= r.steps; ++i) {
    float u = static_cast<float>(i) * hr / static_cast<float>(r.steps);
    // The apex is repeated for each angle so that every side triangle gets its own u there.
    GR_Prim3D_VertexNormalTexture(r.cx, r.cy, z2, 0, 0, 1, u, vr);
    GR_Prim3D_VertexNormalTexture(r.X(i), r.Y(i), z1, r.c[i], r.s[i], 0, u, 0);
  }
  GR_Prim3D_End();
  if (closed) BottomCap(r, z1, texture);
}

void GR_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr,
                       int32_t steps) {
  ShapeScope scope;
  Ring r(x1, y1, x2, y2, steps);
  float cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
  // Half as many bands as steps, rounded up: 24 steps give 12 bands and 5 give 3.
  int32_t rings = (r.steps + 1) / 2;
  for (int32_t ring = 0; ring < rings; ++ring) {
    float t[2], st[2], ct[2], v[2];
    for (int k = 0; k < 2; ++k) {
      // The angle runs from 0 at the z2 pole to pi at the z1 pole. With 12 bands, band 6 starts at
      // the equator. The lower edge of one band uses the same angle and v as the upper edge of the
      // next.
      t[k] = static_cast<float>((ring + k) * 3.1415927410125732 / rings);
      st[k] = std::sin(t[k]);
      ct[k] = std::cos(t[k]);
      v[k] = static_cast<float>(ring + k) * vr / static_cast<float>(rings);
    }
    GR_Prim3D_Begin(kPrimitiveTriangleStrip, texture);
    for (int32_t i = 0; i <= r.steps; ++i) {
      float u = static_cast<float>(i) * hr / static_cast<float>(r.steps);
      for (int k = 0; k < 2; ++k) {
        // Normals of the unit sphere, whatever the radii.
        float nx = r.c[i] * st[k], ny = r.s[i] * st[k], nz = ct[k];
        GR_Prim3D_VertexNormalTexture(nx * r.rx + r.cx, ny * r.ry + r.cy, nz * rz + cz, nx, ny, nz, u, v[k]);
      }
    }
    GR_Prim3D_End();
  }
}

namespace {
// A quad as a fan of four corners (x, y, z, u, v) sharing one normal.
void QuadFan(int64_t texture, float nx, float ny, float nz, const float corners[4][5]) {
  GR_Prim3D_Begin(kPrimitiveTriangleFan, texture);
  for (int i = 0; i < 4; ++i) {
    const float* c = corners[i];
    GR_Prim3D_VertexNormalTexture(c[0], c[1], c[2], nx, ny, nz, c[3], c[4]);
  }
  GR_Prim3D_End();
}
}  // namespace

void GR_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  ShapeScope scope;
  double dx = x2 - x1, dy = y2 - y1;
  float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  // Without horizontal length there is no direction for the normal, and the division below would
  // be by zero.
  if (length == 0.0f) return;
  const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x2, y2, z1, hr, 0}, {x2, y2, z2, hr, vr}, {x1, y1, z2, 0, vr}};
  // The normal is horizontal and square to the wall: from (0, 0) to (10, 0) it is (0, -1, 0).
  QuadFan(texture, (y2 - y1) / length, -(x2 - x1) / length, 0, corners);
}

void GR_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hr, float vr) {
  ShapeScope scope;
  double dz = z2 - z1, dx = x2 - x1;
  float length = static_cast<float>(std::sqrt(dz * dz + dx * dx));
  if (length == 0.0f) return;
  const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vr}, {x2, y2, z2, hr, vr}, {x2, y1, z2, hr, 0}};
  // The floor may slope along x but is level along y. A run of 3 with a rise of 4 has length 5 and
  // the normal (-0.8, 0, 0.6); a flat floor with x2 above x1 faces straight up.
  QuadFan(texture, -(z2 - z1) / length, 0, (x2 - x1) / length, corners);
}
