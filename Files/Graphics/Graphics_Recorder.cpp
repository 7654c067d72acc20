// Recording primitives as lists, recolouring and drawing a recording.
#include "Files/Graphics/Graphics_Recorder.h"

#include <cstring>
#include <initializer_list>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Platform/MemoryManager.h"

namespace {

// The vertex after the list's old last one, for count more.
Vertex36* Append(RecorderList* list, int32_t count) {
  // The old count has to be read first, because Grow raises it. With 6 vertices and count 3, Grow
  // leaves the count at 9 and the result points at vertex 6.
  int32_t at = list->count;
  return GraphicsRecorder_Grow(list, count) + at;
}

// p must not point into this list's own vertices: Grow may free that block before the copy runs. n
// must be positive, since a negative value would make Grow trim instead.
void AppendAll(RecorderList* list, const Vertex36* p, int32_t n) {
  std::memcpy(Append(list, n), p, sizeof(Vertex36) * static_cast<size_t>(n));
}

// The null pointer is what tells DrawList to build a new buffer from the vertices next time.
void ReleaseList(RecorderList* list) {
  Device_ReleaseVertexBuffer(list->buffer);
  list->buffer = nullptr;
}

// Compares the whole colour, alpha included, so vertices that were given a different colour of
// their own keep it.
void Recolour(RecorderList* list, uint32_t from, uint32_t to) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->vertices[i].colour == from) list->vertices[i].colour = to;
}

// Draws a list of one primitive type whose primitives take perPrimitive vertices.
void DrawList(RecorderList* list, int32_t type, int32_t perPrimitive) {
  if (list->vertices == nullptr || list->count <= 0) return;
  // An existing buffer is reused without comparing it to the vertices. Whoever changes the
  // vertices after a draw must release the buffers, as GraphicsRecorder_SetColour does.
  if (list->buffer == nullptr) {
    // The list is taken to be complete at its first draw, so the spare capacity left by doubling
    // is given back here.
    list->vertices = GraphicsRecorder_Grow(list, -1);
    list->buffer = GraphicsRecorder_MakeVertexBuffer(list->vertices, list->count);
    // The pointer stays null, so the next draw tries again.
    if (list->buffer == nullptr) return;
  }
  // Rounds down, so an incomplete last primitive is left out: 8 vertices at 3 each give 2
  // triangles.
  int32_t primitives = list->count / perPrimitive;
  if (primitives < 1) return;
  Device_SetStreamSource(list->buffer, 0, sizeof(Vertex36));
  Device_SetFVF(kFormatCodeNormal);
  Device_DrawPrimitive(type, 0, static_cast<uint32_t>(primitives));
  ++g_DrawCalls;
}

}  // namespace

Vertex36* GraphicsRecorder_Grow(RecorderList* list, int32_t a) {
  if (a < 0) {
    if (list->count != list->capacity) {
      // The block is exactly count vertices long, so the next append has to reallocate.
      auto* trimmed = static_cast<Vertex36*>(MEM_ALLOC(sizeof(Vertex36) * static_cast<uint32_t>(list->count), false));
      if (list->count > 0) std::memcpy(trimmed, list->vertices, sizeof(Vertex36) * static_cast<size_t>(list->count));
      MemoryManager_Free(list->vertices);
      list->vertices = trimmed;
      list->capacity = list->count;
    }
    return list->vertices;
  }
  if (a == 0) return list->vertices;
  // Summed in 64 bits so that a huge count plus a can't wrap around before the capacity check.
  int64_t wanted = static_cast<int64_t>(list->count) + a;
  if (wanted > list->capacity) {
    // An empty list starts at exactly a, then doubles. Adding 3, 3 and 1 vertices gives capacities
    // 3, 6 and 12.
    int64_t capacity = list->capacity == 0 ? a : list->capacity;
    while (capacity < wanted) capacity *= 2;
    // Caps the block at 2 GB less one byte, which is 59652323 vertices of 36 bytes, and so keeps
    // the casts below in range.
    if (capacity * static_cast<int64_t>(sizeof(Vertex36)) > 0x7FFFFFFF) MemoryManager_OutOfMemory();
    auto* grown = static_cast<Vertex36*>(MEM_ALLOC(static_cast<uint32_t>(capacity * sizeof(Vertex36)), false));
    if (list->count > 0) std::memcpy(grown, list->vertices, sizeof(Vertex36) * static_cast<size_t>(list->count));
    MemoryManager_Free(list->vertices);
    list->vertices = grown;
    list->capacity = static_cast<int32_t>(capacity);
  }
  // The new vertices count as used before they hold anything, so the caller has to fill every one
  // of them.
  list->count = static_cast<int32_t>(wanted);
  return list->vertices;
}

void GraphicsRecorder_AddPrimitive(GraphicsRecorder* recorder, int32_t kind, int32_t n, const Vertex36* p) {
  // Also keeps zero and negative counts away from Grow, where they have other meanings.
  if (n <= 0) return;
  switch (kind) {
    case kPrimitiveLineList:
      // Copied as given. A count that isn't a multiple of 2 would shift the pairing of every line
      // appended afterwards; the same holds for multiples of 3 in the triangle list.
      AppendAll(&recorder->lines, p, n);
      break;
    case kPrimitiveLineStrip: {
      if (n < 2) break;
      // Each inner vertex is written twice, as the end of one line and the start of the next: 4
      // vertices become 0-1, 1-2, 2-3, which is 6.
      Vertex36* out = Append(&recorder->lines, 2 * (n - 1));
      for (int32_t i = 0; i + 1 < n; ++i) {
        *out++ = p[i];
        *out++ = p[i + 1];
      }
      break;
    }
    case kPrimitiveTriangleList:
      AppendAll(&recorder->triangles, p, n);
      break;
    case kPrimitiveTriangleStrip: {
      if (n < 3) break;
      // A strip of 5 vertices gives 3 triangles and 9 vertices. The second, at i = 1, is written
      // as p[3], p[2], p[1].
      Vertex36* out = Append(&recorder->triangles, 3 * (n - 2));
      // Every other triangle is taken backwards, so all keep the strip's winding.
      for (int32_t i = 0; i + 2 < n; ++i) {
        bool even = i % 2 == 0;
        *out++ = even ? p[i] : p[i + 2];
        *out++ = p[i + 1];
        *out++ = even ? p[i + 2] : p[i];
      }
      break;
    }
    case kPrimitiveTriangleFan: {
      if (n < 3) break;
      // Each triangle shares p[0]: 5 vertices become 0-1-2, 0-2-3 and 0-3-4.
      Vertex36* out = Append(&recorder->triangles, 3 * (n - 2));
      for (int32_t i = 0; i + 2 < n; ++i) {
        *out++ = p[0];
        *out++ = p[i + 1];
        *out++ = p[i + 2];
      }
      break;
    }
    default:
      AppendAll(&recorder->points, p, n);
      break;
  }
}

void GraphicsRecorder_SetColour(GraphicsRecorder* recorder, uint32_t colour) {
  if (recorder->colour & 1) return;
  // Clearing bit 0 keeps a real colour from looking like kRecorderColourIndependent. It costs at
  // most one step of blue: 0xFF0000FF becomes 0xFF0000FE.
  uint32_t to = colour & ~1u;
  for (RecorderList* list : {&recorder->triangles, &recorder->lines, &recorder->points})
    Recolour(list, recorder->colour, to);
  // The device buffers still hold the old colour, so they are dropped and rebuilt at the next
  // draw.
  GraphicsRecorder_ReleaseBuffers(recorder);
  // Stored only after the loop, which needs the old colour to find the vertices to change. The
  // next recolouring will search for this value.
  recorder->colour = to;
}

void GraphicsRecorder_ReleaseBuffers(GraphicsRecorder* recorder) {
  ReleaseList(&recorder->triangles);
  ReleaseList(&recorder->lines);
  ReleaseList(&recorder->points);
}

DeviceVertexBuffer* GraphicsRecorder_MakeVertexBuffer(const Vertex36* vertices, int32_t count) {
  uint32_t bytes = static_cast<uint32_t>(count) * sizeof(Vertex36);
  DeviceVertexBuffer* buffer = Device_CreateVertexBuffer(bytes, kUsageWriteOnly, kFormatCodeNormal, g_ResourcePool);
  if (buffer == nullptr) return nullptr;
  void* at = Device_LockVertexBuffer(buffer, 0, bytes, 0);
  if (at == nullptr) {
    // The buffer exists but can't be filled, so it is released here rather than leaked.
    Device_ReleaseVertexBuffer(buffer);
    return nullptr;
  }
  std::memcpy(at, vertices, bytes);
  Device_UnlockVertexBuffer(buffer);
  return buffer;
}

void GraphicsRecorder_Draw(GraphicsRecorder* recorder, float x, float y, float z) {
  // Vertices already batched must be drawn under the old world matrix and texture, and before the
  // model.
  GR_Batch_Flush();
  Matrix saved, moved, translation;
  GR_D3D_GetMatrix(kMatrixWorld, &saved);
  Matrix_Identity(&translation);
  translation.m[12] = x;
  translation.m[13] = y;
  translation.m[14] = z;
  // The translation comes first, so the saved matrix applies to the offset too: if it scales by 2,
  // an x of 10 moves the model by 20.
  Matrix_Multiply(&moved, &translation, &saved);
  GR_D3D_SetMatrix(kMatrixWorld, moved);
  // Reads stage 0 only, yet the restore below writes this value to every stage, so differing
  // per-stage settings don't survive a draw.
  bool repeat = GR_GetTextureRepeat();
  GR_SetTextureRepeat(true);
  // Setting the repeat only changed wanted values in the cache. They must reach the device before
  // the draws below, which bypass the batcher.
  g_RenderStateCache.Flush();
  GR_D3D_SetTexture(g_BaseTextureStage, recorder->deviceTexture);
  DrawList(&recorder->triangles, kPrimitiveTriangleList, 3);
  DrawList(&recorder->lines, kPrimitiveLineList, 2);
  DrawList(&recorder->points, kPrimitivePointList, 1);
  // The batcher's next batch sets its own stream and format.
  g_BatchState.primitiveType = -1;
  // This goes to the cache only and reaches the device at a later Flush.
  GR_SetTextureRepeat(repeat);
  GR_D3D_SetMatrix(kMatrixWorld, saved);
}

// The recorder itself is not freed and keeps its colour, texture and links. Its lists end up empty
// with null pointers, so they can be filled again.
void GraphicsRecorder_Free(GraphicsRecorder* recorder) {
  GraphicsRecorder_ReleaseBuffers(recorder);
  for (RecorderList* list : {&recorder->triangles, &recorder->lines, &recorder->points}) {
    MemoryManager_Free(list->vertices);
    *list = RecorderList{};
  }
}
