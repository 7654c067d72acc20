// Drawing vector sprites: a frame's placements turned into triangle lists for the vertex batcher, with the
// placements' colour transforms and anti-aliasing fringes, clipped by masks counted into the stencil
// buffer; and tiling a frame over an area.
//
// Clipping: a clip placement is drawn into the stencil buffer only (colour and depth writes off),
// incrementing it, and the placements it clips are drawn where the stencil equals the number of clips in
// force. A clip ends by drawing it again with a decrement, so after a frame the stencil is back to 0.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"

namespace {

// Compare functions and stencil operations as the render-state cache numbers them; sampler address modes.
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr int32_t kAddressRepeat = 0, kAddressClamp = 1;
constexpr int32_t kTriangleList = 4;

// The points of the mesh being drawn, transformed, and their fringe points: tables made once, so drawing
// allocates nothing.
VectorPoint g_Points[kVectorMaxPoints];
VectorPoint g_FringePoints[kVectorMaxPoints];

// The render states a vector draw changes, as they were before it.
struct SavedStates {
  int32_t addressU, addressV, stencilRef, stencilEnable, stencilFunc, stencilPass, colourWrite, zWrite;
};

SavedStates SaveStates() {
  const CRenderStateCache& c = g_RenderStateCache;
  return {c.GetSamplerState(0, kSamplerAddressU),         c.GetSamplerState(0, kSamplerAddressV),
          c.GetRenderState(EngineState::StencilRef),      c.GetRenderState(EngineState::StencilEnable),
          c.GetRenderState(EngineState::StencilFunc),     c.GetRenderState(EngineState::StencilPass),
          c.GetRenderState(EngineState::ColourWriteMask), c.GetRenderState(EngineState::ZWrite)};
}

void RestoreStates(const SavedStates& s) {
  CRenderStateCache& c = g_RenderStateCache;
  c.SetSamplerState(0, kSamplerAddressU, s.addressU);
  c.SetSamplerState(0, kSamplerAddressV, s.addressV);
  c.SetRenderState(EngineState::StencilRef, s.stencilRef);
  c.SetRenderState(EngineState::StencilEnable, s.stencilEnable);
  c.SetRenderState(EngineState::StencilFunc, s.stencilFunc);
  c.SetRenderState(EngineState::StencilPass, s.stencilPass);
  c.SetRenderState(EngineState::ColourWriteMask, s.colourWrite);
  c.SetRenderState(EngineState::ZWrite, s.zWrite);
}

// Drawing into the stencil only, every pixel passing, with the operation.
void StencilWrite(int32_t operation) {
  CRenderStateCache& c = g_RenderStateCache;
  c.SetRenderState(EngineState::StencilFunc, kCompareAlways);
  c.SetRenderState(EngineState::StencilPass, operation);
  c.SetRenderState(EngineState::ColourWriteMask, 0);
  c.SetRenderState(EngineState::ZWrite, 0);
}

// Drawing where the stencil equals the reference, with the colour and depth writes the caller had.
void StencilTest(int32_t reference, const SavedStates& saved) {
  CRenderStateCache& c = g_RenderStateCache;
  c.SetRenderState(EngineState::StencilRef, reference);
  c.SetRenderState(EngineState::StencilFunc, kCompareEqual);
  c.SetRenderState(EngineState::StencilPass, kStencilKeep);
  c.SetRenderState(EngineState::ColourWriteMask, saved.colourWrite);
  c.SetRenderState(EngineState::ZWrite, saved.zWrite);
}

void SetAddressMode(int32_t mode) {
  g_RenderStateCache.SetSamplerState(0, kSamplerAddressU, mode);
  g_RenderStateCache.SetSamplerState(0, kSamplerAddressV, mode);
}

int32_t Clamp255(int64_t v) { return v >= 255 ? 255 : v < 0 ? 0 : static_cast<int32_t>(v); }

uint32_t Pack(const int32_t bgra[4]) {
  return static_cast<uint32_t>(bgra[3]) << 24 | static_cast<uint32_t>(bgra[2]) << 16 |
         static_cast<uint32_t>(bgra[1]) << 8 | static_cast<uint32_t>(bgra[0]);
}

// The colour transform of a colour of its own (solid fills and strokes): each channel scaled by the
// drawing's channel, then by the multiplier (an arithmetic shift, so negative products round down), plus
// the add term.
uint32_t TransformColour(uint32_t argb, const VectorColour& channels, const int32_t multiply[4], const int32_t add[4]) {
  const int32_t* d = channels.channel;
  int32_t out[4];
  for (int32_t i = 0; i < 4; ++i) {
    auto c = static_cast<int32_t>((argb >> (8 * i)) & 0xFF);
    int64_t scaled = static_cast<int64_t>((c * d[i]) >> 8) * multiply[i];
    out[i] = Clamp255(add[i] + (scaled >> 8));
  }
  return Pack(out);
}

// The colour transform of a textured fill, which has no colour of its own: the product is taken as an
// unsigned 32-bit number, so a negative multiplier with a non-zero channel saturates.
uint32_t TransformWhite(const VectorColour& channels, const int32_t multiply[4], const int32_t add[4]) {
  const int32_t* d = channels.channel;
  int32_t out[4];
  for (int32_t i = 0; i < 4; ++i) {
    uint32_t product = static_cast<uint32_t>(d[i]) * static_cast<uint32_t>(multiply[i]);
    out[i] = Clamp255(add[i] + static_cast<int64_t>(product >> 8));
  }
  return Pack(out);
}

inline VectorPoint Apply(const Matrix& m, float x, float y) {
  return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}

Matrix Translation(float x, float y) {
  Matrix m;
  Matrix_Identity(&m);
  m.m[12] = x;
  m.m[13] = y;
  return m;
}

Matrix Scaling(float x, float y) {
  Matrix m;
  Matrix_Identity(&m);
  m.m[0] = x;
  m.m[5] = y;
  return m;
}

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix_Multiply(&out, &a, &b);
  return out;
}

// How many vector units one pixel on the target spans under the transform, times the anti-aliasing level:
// the fringe is that wide.
float FringeWidth(const Matrix& t) {
  Matrix full =
      Product(Product(Product(t, g_Matrices[kMatrixWorld]), g_Matrices[kMatrixView]), g_Matrices[kMatrixProjection]);
  const float* m = full.m;
  float z = g_DrawDepth;
  auto project = [&](float x, float y) {
    float px = x * m[0] + y * m[4] + z * m[8] + m[12];
    float py = x * m[1] + y * m[5] + z * m[9] + m[13];
    float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    return VectorPoint{px / w * static_cast<float>(g_Viewport.width), py / w * static_cast<float>(g_Viewport.height)};
  };
  VectorPoint o = project(0, 0), a = project(1, 0), b = project(0, 1);
  float s = std::max(std::hypot(a.x - o.x, a.y - o.y), std::hypot(b.x - o.x, b.y - o.y));
  // A transform that collapses the shape (or projects it nowhere) gets the level itself.
  if (!(s > 0) || !std::isfinite(s)) return g_VectorAALevel;
  return g_VectorAALevel * (1.0f / (0.5f * s));
}

// Transforms the points (at most the tables' size) and, with fringes, each point moved out by its fringe
// vector times the width; a point without a vector keeps its place on the fringe.
void TransformPoints(const std::vector<VectorPoint>& points, const std::vector<VectorPoint>& vectors, const Matrix& t,
                     bool fringes, float width) {
  size_t n = std::min(points.size(), static_cast<size_t>(kVectorMaxPoints));
  for (size_t i = 0; i < n; ++i) g_Points[i] = Apply(t, points[i].x, points[i].y);
  if (!fringes) return;
  for (size_t i = 0; i < n; ++i)
    g_FringePoints[i] = i < vectors.size()
                            ? Apply(t, points[i].x + vectors[i].x * width, points[i].y + vectors[i].y * width)
                            : g_Points[i];
}

// One mesh part (a fill or a stroke) on its way to the batcher.
struct MeshPart {
  const std::vector<VectorPoint>* local;
  const std::vector<VectorPoint>* vectors;
  const std::vector<VectorTriangle>* triangles;
  const std::vector<VectorEdge>* edges;
  float width;             // of the fringe, in vector units
  uint32_t inner, fringe;  // colours
  const Matrix* uv;        // textured fills: local points to texture coordinates; null otherwise
  CDeviceTexture* texture;
};

inline void Put(Vertex16* v, const MeshPart&, uint16_t i, bool fringe, uint32_t colour) {
  const VectorPoint& p = fringe ? g_FringePoints[i] : g_Points[i];
  *v = {p.x, p.y, g_DrawDepth, colour};
}

inline void Put(Vertex24* v, const MeshPart& part, uint16_t i, bool fringe, uint32_t colour) {
  const VectorPoint& p = fringe ? g_FringePoints[i] : g_Points[i];
  VectorPoint l = (*part.local)[i];
  if (fringe && i < part.vectors->size()) {
    l.x += (*part.vectors)[i].x * part.width;
    l.y += (*part.vectors)[i].y * part.width;
  }
  VectorPoint uv = Apply(*part.uv, l.x, l.y);
  *v = {p.x, p.y, g_DrawDepth, colour, uv.x, uv.y};
}

// The fringe triangles first, two per fringe edge (i, j): (P(i), P(j), F(i)) and (F(i), P(j), F(j)), then
// the triangles; as much at a time as the batcher takes. Returns the triangles emitted.
template <class V>
int64_t Emit(const MeshPart& part, bool fringes, int32_t layout) {
  const std::vector<VectorEdge>& edges = *part.edges;
  const std::vector<VectorTriangle>& triangles = *part.triangles;
  int64_t fringeTriangles = fringes ? 2 * static_cast<int64_t>(edges.size()) : 0;
  int64_t total = fringeTriangles + static_cast<int64_t>(triangles.size());
  const int64_t most = GR_Batch_MaxVertices() / 3;
  for (int64_t first = 0; first < total; first += most) {
    int64_t count = std::min(most, total - first);
    auto* v = static_cast<V*>(GR_Batch_Alloc(kTriangleList, part.texture, layout, static_cast<int32_t>(count * 3)));
    for (int64_t t = first; t < first + count; ++t, v += 3) {
      if (t < fringeTriangles) {
        const VectorEdge& e = edges[static_cast<size_t>(t / 2)];
        if (t % 2 == 0) {
          Put(&v[0], part, e.a, false, part.inner);
          Put(&v[1], part, e.b, false, part.inner);
          Put(&v[2], part, e.a, true, part.fringe);
        } else {
          Put(&v[0], part, e.a, true, part.fringe);
          Put(&v[1], part, e.b, false, part.inner);
          Put(&v[2], part, e.b, true, part.fringe);
        }
      } else {
        const VectorTriangle& tri = triangles[static_cast<size_t>(t - fringeTriangles)];
        Put(&v[0], part, tri.a, false, part.inner);
        Put(&v[1], part, tri.b, false, part.inner);
        Put(&v[2], part, tri.c, false, part.inner);
      }
    }
  }
  return total;
}

int64_t EmitPart(MeshPart part, bool fringes) {
  // A shader samples its base texture whatever is drawn: solid fills and strokes give it the white texel.
  static const Matrix kNoUV = {};
  if (part.uv == nullptr && g_CurrentShader != nullptr) {
    part.uv = &kNoUV;
    part.texture = g_WhiteTexture;
  }
  return part.uv != nullptr ? Emit<Vertex24>(part, fringes, kLayoutTextured)
                            : Emit<Vertex16>(part, fringes, kLayoutColour);
}

// Repeats a into 0..b, unless b is not above 0.
float FloatModPositive(float a, float b) {
  if (b <= 0) return a;
  float q = a / b;
  return (q - std::floor(q)) * b;
}

}  // namespace

int32_t CSprite::RenderVectorFrame(const VectorPlacement& placement, const Matrix& drawing,
                                   const Matrix& gradientMapping, const VectorColour& drawColour,
                                   const VectorColour& fringeColour, bool antiAlias) {
  if (placement.showsShape == 0 || placement.shapeItem >= static_cast<uint32_t>(vectorShapeCount)) return 0;
  const VectorItem& item = vectorShapes[placement.shapeItem];
  if (item.kind != kVectorItemShape) return 0;
  Matrix t = Product(placement.matrix, drawing);
  float width = antiAlias ? FringeWidth(t) : 0.0f;
  const int32_t* multiply = placement.multiply;
  int64_t triangles = 0;
  for (const VectorStyleGroup& group : item.groups)
    for (const VectorMesh& mesh : group.meshes) {
      if (mesh.fillStyleIndex >= 0 && !mesh.fillTriangles.empty()) {
        const VectorFillStyle& style = group.fills[static_cast<size_t>(mesh.fillStyleIndex)];
        MeshPart part = {
            &mesh.fillPoints, &mesh.fillFringeVectors, &mesh.fillTriangles, &mesh.fillFringeEdges, width, 0, 0, nullptr,
            nullptr};
        Matrix uv;
        bool drawn = true;
        if (style.kind == kVectorFillSolid) {
          part.inner = TransformColour(style.colour, drawColour, multiply, placement.add);
          part.fringe = TransformColour(style.colour, fringeColour, multiply, placement.fringeAdd);
        } else if (style.kind == kVectorFillGradient) {
          part.texture = GR_Texture_GetRecord(style.textureSlot);
          // A gradient's square, -16384..16384 vector units, maps to 0..1.
          uv = Product(style.matrix, gradientMapping);
          SetAddressMode(kAddressClamp);
        } else if (style.kind == kVectorFillBitmap) {
          const VectorItem* picture = style.bitmapItem >= 0 ? &vectorShapes[style.bitmapItem] : nullptr;
          part.texture = picture != nullptr ? GR_Texture_GetRecord(picture->textureSlot) : nullptr;
          // Bitmap fills are in the picture's pixels: over the texture's whole allocated size.
          if (part.texture != nullptr)
            uv = Product(style.matrix, Scaling(1.0f / static_cast<float>(GR_D3D_TextureWidth(part.texture)),
                                               1.0f / static_cast<float>(GR_D3D_TextureHeight(part.texture))));
          SetAddressMode(style.fillKind == 0 || style.fillKind == 2 ? kAddressRepeat : kAddressClamp);
        } else {
          drawn = false;
        }
        if (style.kind == kVectorFillGradient || style.kind == kVectorFillBitmap) {
          drawn = part.texture != nullptr;
          part.uv = &uv;
          part.inner = TransformWhite(drawColour, multiply, placement.add);
          part.fringe = TransformWhite(fringeColour, multiply, placement.fringeAdd);
        }
        if (drawn) {
          TransformPoints(mesh.fillPoints, mesh.fillFringeVectors, t, antiAlias, width);
          triangles += EmitPart(part, antiAlias);
        }
      }
      if (mesh.lineStyleIndex >= 0 && !mesh.lineTriangles.empty()) {
        uint32_t colour = group.lineColours[static_cast<size_t>(mesh.lineStyleIndex)];
        MeshPart part = {&mesh.linePoints,
                         &mesh.lineFringeVectors,
                         &mesh.lineTriangles,
                         &mesh.lineFringeEdges,
                         width,
                         TransformColour(colour, drawColour, multiply, placement.add),
                         TransformColour(colour, fringeColour, multiply, placement.fringeAdd),
                         nullptr,
                         nullptr};
        TransformPoints(mesh.linePoints, mesh.lineFringeVectors, t, antiAlias, width);
        triangles += EmitPart(part, antiAlias);
      }
    }
  return static_cast<int32_t>(std::min<int64_t>(triangles, INT32_MAX));
}

void CSprite::DrawVector(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  if (vectorShapes == nullptr || vectorFrames == nullptr || vectorFrames->frames.empty()) return;
  const std::vector<VectorFrame>& frames = vectorFrames->frames;
  const VectorFrame& f = frames[static_cast<size_t>(Sprite_WrapFrame(frame, static_cast<int32_t>(frames.size())))];
  SavedStates saved = SaveStates();
  CRenderStateCache& cache = g_RenderStateCache;

  uint32_t argb = Colour_MakeARGB(colour, alpha);
  VectorColour draw = {{static_cast<int32_t>(argb & 0xFF), static_cast<int32_t>((argb >> 8) & 0xFF),
                        static_cast<int32_t>((argb >> 16) & 0xFF), static_cast<int32_t>(argb >> 24)}};
  // Script colours are 0xBBGGRR; the fringe fades to an alpha of 0.
  VectorColour fringe = {{static_cast<int32_t>((colour >> 16) & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
                          static_cast<int32_t>(colour & 0xFF), 0}};
  Matrix rotation;
  Matrix_BuildRotationZ(&rotation, angle);
  Matrix drawing = Product(Product(Product(Translation(-originX / kVectorScale, -originY / kVectorScale),
                                           Scaling(kVectorScale * xscale, kVectorScale * yscale)),
                                   rotation),
                           Translation(x, y));
  Matrix mapping = {};
  mapping.m[0] = mapping.m[5] = 1.0f / 32768.0f;
  mapping.m[12] = mapping.m[13] = 0.5f;
  mapping.m[10] = mapping.m[15] = 1.0f;

  // The clips in force, in the order they began; kept between draws so drawing allocates nothing.
  static std::vector<const VectorPlacement*> clips;
  clips.clear();
  bool normal = true;
  auto endClip = [&](const VectorPlacement* clip) {
    StencilWrite(kStencilDecrement);
    RenderVectorFrame(*clip, drawing, mapping, draw, fringe, false);
  };
  for (const VectorPlacement& p : f.placements) {
    for (size_t i = 0; i < clips.size();) {
      if (clips[i]->clipDepth >= p.depth) {
        ++i;
        continue;
      }
      endClip(clips[i]);
      StencilTest(static_cast<int32_t>(clips.size()) - 1, saved);
      clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
    }
    bool isClip = p.clipDepth > 0;
    if (isClip) {
      clips.push_back(&p);
      cache.SetRenderState(EngineState::StencilEnable, 1);
      StencilWrite(kStencilIncrement);
      normal = false;
    }
    if (clips.empty()) {
      cache.SetRenderState(EngineState::StencilEnable, 0);
      normal = true;
    }
    RenderVectorFrame(p, drawing, mapping, draw, fringe, normal && g_VectorAntiAlias == 1);
    if (isClip) {
      StencilTest(static_cast<int32_t>(clips.size()), saved);
      normal = true;
    }
  }
  for (const VectorPlacement* clip : clips) endClip(clip);
  clips.clear();
  RestoreStates(saved);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaX, float areaY,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (xscale == 0 || yscale == 0) return;
  float ox = static_cast<float>(xOrigin) * xscale, tw = std::fabs(xscale) * static_cast<float>(width);
  if (ox < 0) ox += tw;
  float oy = static_cast<float>(yOrigin) * yscale, th = std::fabs(yscale) * static_cast<float>(height);
  if (oy < 0) oy += th;
  float dx = FloatModPositive(x - areaX - ox, tw), dy = FloatModPositive(y - areaY - oy, th);
  if (dx > 0) dx -= tw;
  if (dy > 0) dy -= th;
  double columns = std::ceil(static_cast<double>(areaWidth) / tw) + 1;
  double rows = std::ceil(static_cast<double>(areaHeight) / th) + 1;
  // An area or a step the screen cannot show tiles of (a frame of no size, a scale near 0) draws nothing.
  if (!(columns >= 1 && rows >= 1 && columns * rows <= static_cast<double>(kMostTiles))) return;
  auto originX = static_cast<float>(xOrigin), originY = static_cast<float>(yOrigin);
  for (int64_t i = 0; i < static_cast<int64_t>(rows); ++i)
    for (int64_t j = 0; j < static_cast<int64_t>(columns); ++j)
      DrawVector(frame, originX, originY, static_cast<float>(j) * tw + ox + areaX + dx,
                 static_cast<float>(i) * th + oy + areaY + dy, xscale, yscale, 0, colour, alpha);
}
