// The graphics recorder a 3D model is drawn from: the vertices one replay of the model produces, kept as
// three plain lists (triangles, lines, points; strips and fans turned into lists), each made into a static
// device buffer once and drawn with one draw call.
#pragma once

#include <cstdint>

struct CDeviceTexture;
struct DeviceVertexBuffer;

// The 36-byte 3D vertex (the batcher's layout with normals): colour 0xAARRGGBB.
struct Vertex36 {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex36) == 36);

// One vertex list: the vertices (owned, not zero-filled), its device buffer once drawn, vertices used and
// allocated.
struct RecorderList {
  Vertex36* vertices;
  DeviceVertexBuffer* buffer;
  int32_t count;
  int32_t capacity;
};

// The colour a recording made without the draw colour carries: never recoloured.
constexpr uint32_t kRecorderColourIndependent = 1;

struct GraphicsRecorder {
  GraphicsRecorder* next;
  GraphicsRecorder* previous;
  uint32_t colour;  // the draw colour (bit 0 cleared) it was built with; -2 before the first build
  int64_t texture;  // the script texture value it belongs to
  CDeviceTexture* deviceTexture;
  RecorderList triangles;
  RecorderList lines;
  RecorderList points;
};

// Appends a primitive of kind 1..6 (others count as points) of n vertices.
void GraphicsRecorder_AddPrimitive(GraphicsRecorder* recorder, int32_t kind, int32_t n, const Vertex36* vertices);
// Makes room for a more vertices and counts them (doubling the capacity, from a when empty), or with
// a = -1 trims the list to its count; returns the vertices, which may have moved.
Vertex36* GraphicsRecorder_Grow(RecorderList* list, int32_t a);
// Gives every vertex carrying the recorder's colour the new one (bit 0 cleared) and drops the device
// buffers; nothing when the recorder's colour has bit 0 set.
void GraphicsRecorder_SetColour(GraphicsRecorder* recorder, uint32_t colour);
void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* recorder);
// A write-only static device buffer of the vertices (format 0x152); null when the device refuses it.
DeviceVertexBuffer* GraphicsRecorder_MakeVertexBuffer(const Vertex36* vertices, int32_t count);
// Draws the three lists moved by (x, y, z) before the world matrix, texture repeat on.
void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z);
// Releases the buffers and frees the lists.
void GraphicsRecorder_Free(GraphicsRecorder* recorder);
