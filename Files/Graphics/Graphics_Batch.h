// The primitive batcher and its pool of device vertex buffers: requests of one primitive type, texture and
// vertex layout share one draw call; buffers are filled front to back and rest until the device has
// finished the draws that read them (four frames at most) before reuse, the batcher running up to two
// frames ahead of the device while frames are small, and a large frame handed to the device in parts.
#pragma once

#include <cstdint>

struct CDeviceTexture;
struct DeviceQuery;
struct DeviceVertexBuffer;
struct VertexFormat;

// Vertex layouts: 16 bytes (x, y, z, colour), 24 (plus u, v), 36 (x, y, z, normal, colour, u, v); any
// other layout argument is a vertex format code itself.
constexpr int32_t kLayoutColour = 16, kLayoutTextured = 24, kLayoutNormal = 36;
constexpr uint32_t kFormatCodeColour = 0x42, kFormatCodeTextured = 0x142, kFormatCodeNormal = 0x152;
constexpr uint32_t kCustomFormatFlag = 0x1000000;  // 0x1000000 | index of a script vertex format

// A frame whose pool nodes hold at most this many bytes lets the batcher fill the next frame while the
// device draws it; after a larger one the batcher waits for the device before running ahead again.
constexpr uint64_t kBatchAheadBytes = 4u << 20;
// Vertex bytes drawn after which the batcher hands the device its work when it moves off a node.
constexpr uint64_t kFlushBytes = 2u << 20;

struct VertexBufferNode {
  VertexBufferNode* prev;
  VertexBufferNode* next;
  uint32_t flags;  // kNodeLocked, kNodeDynamic, kNodeUsedThisFrame
  DeviceVertexBuffer* buffer;
  uint32_t format;
  int32_t stride;
  int32_t lockStart;
  int32_t used;
  int32_t capacity;
  uint8_t* lockPointer;
  uint64_t lastUse;    // the frame that last drew from it
  DeviceQuery* drawn;  // issued after the node's draws when the batcher last moved off it
};
// kNodeFinished: the device is done with the draws the node's query marks.
constexpr uint32_t kNodeLocked = 1, kNodeDynamic = 2, kNodeUsedThisFrame = 4, kNodeFinished = 8;

struct BatchState {
  VertexBufferNode* node;
  int32_t primitiveType;    // -1 when no batch is open
  CDeviceTexture* texture;  // after a flush, a value no request carries
  int32_t stride;
  uint8_t* writeBase;
};

extern BatchState g_BatchState;
extern uint64_t g_FrameCounter;
extern int32_t g_DrawCalls;  // draw calls this frame; the frame start zeroes it
extern VertexBufferNode* g_VBPoolHead;
extern VertexBufferNode* g_VBPoolTail;

void* GR_Batch_Alloc(int32_t type, CDeviceTexture* texture, int32_t layout, int32_t count);
void GR_Batch_Flush();
void GR_Batch_Draw(int32_t type, int32_t count);
void GR_Batch_Unallocate(int32_t count);
int32_t GR_Batch_MaxVertices();
void GR_Batch_EndFrame();
void GR_Batch_DrawVertexBuffer(int32_t type, int32_t count, uint32_t formatId, CDeviceTexture* texture,
                               VertexBufferNode* node);

VertexBufferNode* GR_VB_NodeNew(uint32_t format, int32_t count);
VertexBufferNode* GR_VB_FindFree(int32_t count, uint32_t format);
void GR_VB_Lock(VertexBufferNode* node);
void GR_VB_Unlock(VertexBufferNode* node);
int32_t GR_VB_CreateDeviceBuffer(VertexBufferNode* node, uint32_t format, int32_t count, uint32_t flags);
void GR_VB_Fill(VertexBufferNode* node, const void* data, int32_t bytes);
void GR_VB_Release(VertexBufferNode* node);
bool GR_VB_IsValid(VertexBufferNode* node);
void GR_VB_FreeAll();
int32_t GR_VB_StrideFromFVF(uint32_t format);
// Creates and stores the format's device declaration: an element per format element, usages numbered per
// usage code.
void GR_VertexFormat_BuildDeclaration(VertexFormat* format);
