// The immediate 3D builder: 36-byte vertices gathered in a fixed array of 1001 and handed, a primitive at
// a time, to the batcher (or to the recorder of a model being recorded), with primitives that outgrow the
// array cut into submissions that keep strips and fans whole; and the ready-made shapes drawn through it.
// Coordinates are used as given; the world, view and projection matrices place them.
//
// Colours: a vertex without a colour of its own takes the draw colour with bit 0 (the lowest bit of blue)
// cleared; one with its own takes the script colour 0xBBGGRR with its lowest bit (of red) set and its alpha
// (clamped to 0..1, times 255, truncated) on top. The model cache recolours recordings by these marks.
#pragma once

#include <cstdint>

#include "Files/Graphics/Graphics_Recorder.h"

struct TexturePageEntry;

constexpr int32_t kPrim3DArraySize = 1001;

struct Prim3DBuilder {
  Vertex36 vertices[kPrim3DArraySize];
  int32_t count;
  int32_t kind;
  int32_t limit;    // 1000 for kinds 1, 2, 3, 5, 6; 999 for triangle lists (whole primitives)
  int32_t texture;  // texture id, -1 none
  const TexturePageEntry* pageEntry;
  float pageWidth, pageHeight;
};
extern Prim3DBuilder g_Prim3D;
// The recorder finished primitives go to instead of the batch while a model records; null otherwise.
extern GraphicsRecorder* g_ActiveRecorder;

// Back to the start values (limit 1000, no texture).
void GR_Prim3D_Init();
// The texture is a slot id, -1, or a page-entry handle (whose uv are mapped into its page); a value
// naming neither draws untextured.
void GR_Prim3D_Begin(int32_t kind, int64_t texture);
void GR_Prim3D_Vertex(float x, float y, float z);
void GR_Prim3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour,
                                  float alpha);
void GR_Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                         uint32_t colour, float alpha);
// Writes a draw-coloured vertex at the block's write position (the block shape only).
void GR_Prim3D_AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_Prim3D_End();
// Submits the full array and starts it again with what the kind needs to go on: a line strip its last
// vertex; a triangle strip its last two (A, B; A, A, B after an odd count, keeping the winding); a fan its
// centre and last vertex.
void GR_Prim3D_Overflow();

// The vertex colour of the two kinds above.
uint32_t GR_Prim3D_OwnColour(uint32_t colour, float alpha);

// Shapes over the box (x1, y1, z1)..(x2, y2, z2), the texture repeated hrepeat x vrepeat times on a face,
// drawn with texture repeat on (then restored). Steps are clamped to 3..128.
void GR_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
void GR_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                      float vrepeat, bool closed, int32_t steps);
void GR_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat, bool closed, int32_t steps);
void GR_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, int32_t steps);
// A vertical quad from (x1, y1) to (x2, y2), z1 to z2; nothing when the two points are one.
void GR_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                  float vrepeat);
// A quad from (x1, y1, z1) to (x2, y2, z2), sloping along x; nothing when x and z do not change.
void GR_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat);
