// The batcher: one open batch appended to while type, texture, layout, room and render states allow, and the
// pool of dynamic vertex buffers behind it.
#include "Files/Graphics/Graphics_Batch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Stands for "no request matches" after a flush; never bound.
CDeviceTexture g_NoMatch;

int32_t g_MinimumCapacity = 16384;
int32_t g_BuffersCreated = 0;
uint64_t g_BufferBytes = 0;

// A node rests until the device has finished the draws that last read it, and four frames at most: by then
// its first lock discards, so a device still reading it gives it fresh storage. Each node carries an event
// query, issued when the batcher moves off the node (the node's draws so far all handed to the device) and
// for the node it ends a frame on; a query found done stays done. A node the frame is filling is never
// waited for: it is written front to back, after what the device reads.
constexpr uint64_t kRestFrames = 4;

bool NodeFinished(VertexBufferNode* node, bool wait) {
  if ((node->flags & (kNodeUsedThisFrame | kNodeFinished)) || node->lastUse + kRestFrames < g_FrameCounter)
    return true;
  if (wait ? Device_WaitForQuery(node->drawn) : Device_QueryDone(node->drawn)) node->flags |= kNodeFinished;
  return (node->flags & kNodeFinished) != 0;
}

// While a frame's vertices are small the batcher fills the next frame while the device draws the last one,
// and the pool holds two frames' nodes; a larger frame keeps it one frame ahead, so that the pool holds
// one frame's nodes.
uint64_t g_FramesAhead = 2;

// Vertex bytes drawn since the device was last handed its work, and in this frame. In a large frame (the
// batcher runs one frame ahead, or this one passed kBatchAheadBytes), moving off a node once kFlushBytes
// were drawn hands the work over: the device starts drawing those nodes while the batcher fills the next
// ones, and the next frame takes each node again as soon as the device is past it rather than past the
// whole frame. A batcher running two frames ahead does not wait for the last frame: an extra scene would
// only cost the device.
uint64_t g_UnflushedBytes = 0, g_FrameBytes = 0;

void IssueNodeQuery(VertexBufferNode* node) {
  if (node->drawn == nullptr) node->drawn = Device_CreateQuery();
  Device_IssueQuery(node->drawn);
  node->flags &= ~kNodeFinished;
}

void MoveOff(VertexBufferNode* node) {
  IssueNodeQuery(node);
  if ((g_FramesAhead == 1 || g_FrameBytes > kBatchAheadBytes) && g_UnflushedBytes >= kFlushBytes) {
    Device_Flush();
    g_UnflushedBytes = 0;
  }
}

// Whether the batcher, lacking a finished node, waits for the one drawn longest ago rather than make a new
// node: it never waits for the frames it may run ahead of.
bool WaitsFor(uint64_t frame) { return frame + g_FramesAhead <= g_FrameCounter; }

// Where callers write when a pool buffer would not lock: their vertices are dropped, not drawn.
uint8_t* g_Scratch = nullptr;
uint32_t g_ScratchSize = 0;
bool g_BatchDropped = false;

uint8_t* Scratch(uint32_t bytes) {
  if (bytes > g_ScratchSize) {
    g_Scratch = static_cast<uint8_t*>(MemoryManager_ReAlloc(g_Scratch, bytes, __FILE__, __LINE__));
    g_ScratchSize = bytes;
  }
  return g_Scratch;
}

int32_t PrimitiveCount(int32_t type, int32_t n) {
  switch (type) {
    case 2: return n / 2;
    case 3: return n - 1;
    case 4: return n / 3;
    case 5:
    case 6: return n - 2;
    default: return n;
  }
}

uint32_t FormatCode(int32_t layout) {
  switch (layout) {
    case kLayoutColour: return kFormatCodeColour;
    case kLayoutTextured: return kFormatCodeTextured;
    case kLayoutNormal: return kFormatCodeNormal;
    default: return static_cast<uint32_t>(layout);
  }
}

void BufferCreationFailed(uint32_t bytes) {
  VM_Error(
      "Fatal Error: Can not create vertex buffer of size %d bytes\n"
      "%d vertex buffers allocated with total size of %d KB\n",
      static_cast<int>(bytes), static_cast<int>(g_BuffersCreated), static_cast<int>(g_BufferBytes / 1024));
}

void SetVertexFormat(uint32_t format) {
  if (!(format & kCustomFormatFlag)) {
    Device_SetFVF(format);
    return;
  }
  // Script vertex formats bring their own declaration.
  Device_SetFVF(0);
  const VertexFormat* custom = VertexFormat_Find(static_cast<int32_t>(format));
  Device_SetVertexDeclaration(custom != nullptr ? custom->declaration : nullptr);
}

void DrawNode(int32_t type, int32_t primitives, VertexBufferNode* node) {
  Device_SetStreamSource(node->buffer, static_cast<uint32_t>(node->stride * node->lockStart),
                         static_cast<uint32_t>(node->stride));
  Device_DrawPrimitive(type, 0, static_cast<uint32_t>(primitives));
  ++g_DrawCalls;
}

void AppendNode(VertexBufferNode* node) {
  node->prev = g_VBPoolTail;
  node->next = nullptr;
  if (g_VBPoolTail != nullptr)
    g_VBPoolTail->next = node;
  else
    g_VBPoolHead = node;
  g_VBPoolTail = node;
}

}  // namespace

BatchState g_BatchState = {nullptr, -1, &g_NoMatch, 0, nullptr};
uint64_t g_FrameCounter = 10;
int32_t g_DrawCalls = 0;
VertexBufferNode* g_VBPoolHead = nullptr;
VertexBufferNode* g_VBPoolTail = nullptr;

void* GR_Batch_Alloc(int32_t type, CDeviceTexture* texture, int32_t layout, int32_t count) {
  if (count < 0) count = 0;
  // Without a device nothing is drawn; the caller still gets room to write its vertices into.
  if (!Device_Exists()) {
    uint32_t stride = static_cast<uint32_t>(std::max(GR_VB_StrideFromFVF(FormatCode(layout)), 36));
    return Scratch(static_cast<uint32_t>(count) * stride + stride);
  }
  BatchState& b = g_BatchState;
  VertexBufferNode* node = b.node;
  bool append = node != nullptr && b.primitiveType == type && b.texture == texture && b.stride == layout && type != 3 &&
                type != 5 && type != 6 && node->used + count <= node->capacity && !g_RenderStateCache.HasDirty();
  if (!append) {
    GR_Batch_Flush();
    b.primitiveType = type;
    b.texture = texture;
    uint32_t code = FormatCode(layout);
    b.stride = GR_VB_StrideFromFVF(code);
    VertexBufferNode* previous = b.node;
    node = GR_VB_FindFree(count, code);
    if (previous != nullptr && previous != node) MoveOff(previous);
    b.node = node;
    GR_VB_Lock(node);
    g_BatchDropped = node->lockPointer == nullptr;
    b.writeBase = g_BatchDropped ? Scratch(static_cast<uint32_t>(node->capacity * node->stride)) : node->lockPointer;
  }
  uint8_t* result = b.writeBase + static_cast<size_t>(node->used - node->lockStart) * static_cast<size_t>(b.stride);
  node->used += count;
  return result;
}

void GR_Batch_Flush() {
  ProfilerScope scope(kProfileGraphicsFlush);
  BatchState& b = g_BatchState;
  if (b.primitiveType >= 0) {
    VertexBufferNode* node = b.node;
    GR_D3D_SetTexture(g_BaseTextureStage, b.texture);
    if (g_BatchDropped) {
      node->lockStart = node->used;  // the vertices went to the scratch block
      g_BatchDropped = false;
    } else {
      GR_Batch_Draw(b.primitiveType, node->used - node->lockStart);
    }
    if (g_SmallBuffers) node->used = node->capacity;
    b.primitiveType = -1;
    b.texture = &g_NoMatch;
    b.stride = 0;
  }
  g_RenderStateCache.Flush();
}

void GR_Batch_Draw(int32_t type, int32_t count) {
  VertexBufferNode* node = g_BatchState.node;
  if (node == nullptr) return;
  int32_t primitives = PrimitiveCount(type, count);
  if (primitives < 1) {
    // Nothing drawn and the node stays locked; the orphaned vertices are stepped over, so the next batch
    // in this lock does not start with them.
    if (node->lockPointer != nullptr) {
      node->lockPointer += static_cast<size_t>(node->used - node->lockStart) * static_cast<size_t>(node->stride);
      node->lockStart = node->used;
    }
    return;
  }
  GR_VB_Unlock(node);
  SetVertexFormat(node->format);
  DrawNode(type, primitives, node);
  uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(node->stride);
  g_UnflushedBytes += bytes;
  g_FrameBytes += bytes;
}

void GR_Batch_Unallocate(int32_t count) {
  VertexBufferNode* node = g_BatchState.node;
  if (node == nullptr || g_BatchState.primitiveType < 0) return;
  node->used -= count;
  if (node->used < node->lockStart) node->used = node->lockStart;
}

int32_t GR_Batch_MaxVertices() { return 65536; }

void GR_Batch_EndFrame() {
  // The device's scene ends with the frame: the last node's query needs no hand-over of its own.
  if (g_BatchState.node != nullptr && (g_BatchState.node->flags & kNodeUsedThisFrame) && Device_Exists())
    IssueNodeQuery(g_BatchState.node);
  g_UnflushedBytes = g_FrameBytes = 0;
  bool used = false;
  uint64_t bytes = 0;
  for (VertexBufferNode* node = g_VBPoolHead; node != nullptr; node = node->next) {
    if (node->lockPointer != nullptr && (node->flags & kNodeLocked)) GR_VB_Unlock(node);
    if (node->flags & kNodeUsedThisFrame) {
      bytes += static_cast<uint64_t>(node->capacity) * static_cast<uint64_t>(node->stride);
      node->used = 0;
      node->lastUse = g_FrameCounter;
      node->flags &= ~kNodeUsedThisFrame;
      used = true;
    }
  }
  if (used) g_FramesAhead = bytes <= kBatchAheadBytes ? 2 : 1;
  ++g_FrameCounter;
  g_BatchState.node = nullptr;
  g_BatchState.primitiveType = -1;
  if (g_SmallBuffers) g_MinimumCapacity = 4096;
}

void GR_Batch_DrawVertexBuffer(int32_t type, int32_t count, uint32_t formatId, CDeviceTexture* texture,
                               VertexBufferNode* node) {
  if (node == nullptr || count <= 0) return;
  GR_Batch_Flush();
  GR_D3D_SetTexture(g_BaseTextureStage, texture);
  int32_t primitives = PrimitiveCount(type, count);
  if (primitives < 1) return;
  GR_VB_Unlock(node);
  SetVertexFormat(node->format);
  DrawNode(type, primitives, node);
}

VertexBufferNode* GR_VB_NodeNew(uint32_t format, int32_t count) {
  auto* node = static_cast<VertexBufferNode*>(MEM_ALLOC(sizeof(VertexBufferNode), true));
  node->capacity = count > g_MinimumCapacity ? count : g_MinimumCapacity;
  node->stride = GR_VB_StrideFromFVF(format);
  node->format = format;
  uint32_t bytes = static_cast<uint32_t>(node->capacity) * static_cast<uint32_t>(node->stride);
  uint32_t bits = (format & kCustomFormatFlag) ? 0 : format;
  node->buffer = Device_CreateVertexBuffer(bytes, kUsageDynamic, bits, kPoolSystemMem);
  if (node->buffer != nullptr) {
    node->flags |= kNodeDynamic;
  } else {
    node->buffer = Device_CreateVertexBuffer(bytes, kUsageWriteOnly, bits, kPoolDefault);
    if (node->buffer == nullptr) {
      BufferCreationFailed(bytes);
      // Should the game carry on, the node holds nothing and its requests are dropped.
    }
  }
  AppendNode(node);
  node->lastUse = g_FrameCounter - 7;
  ++g_BuffersCreated;
  g_BufferBytes += bytes;
  return node;
}

VertexBufferNode* GR_VB_FindFree(int32_t count, uint32_t format) {
  // A script format's index may name another layout once the formats were freed and made again: its nodes
  // are taken only while their stride still fits.
  auto roomy = [count, format](const VertexBufferNode* node) {
    return node->format == format && node->capacity - node->used >= count &&
           (!(format & kCustomFormatFlag) || node->stride == GR_VB_StrideFromFVF(format));
  };
  // The node being filled is the usual answer; the walk past the resting nodes is for when it is full.
  VertexBufferNode* current = g_BatchState.node;
  if (current != nullptr && roomy(current) && NodeFinished(current, false)) return current;
  // Without a finished node, the first of those drawn longest ago (the pool is walked in the order a frame
  // fills it) is waited for rather than a new one made, unless its frame is one the batcher may still run
  // ahead of: the pool then holds the vertices of as many frames as the batcher runs ahead.
  VertexBufferNode* oldest = nullptr;
  for (VertexBufferNode* node = g_VBPoolHead; node != nullptr; node = node->next) {
    if (!roomy(node)) continue;
    if (NodeFinished(node, false)) return node;
    if (oldest == nullptr || node->lastUse < oldest->lastUse) oldest = node;
  }
  if (oldest != nullptr && WaitsFor(oldest->lastUse) && NodeFinished(oldest, true)) return oldest;
  return GR_VB_NodeNew(format, count);
}

void GR_VB_Lock(VertexBufferNode* node) {
  if (node->flags & kNodeLocked) return;
  node->lockStart = node->used;
  uint32_t offset = static_cast<uint32_t>(node->used * node->stride);
  uint32_t size = static_cast<uint32_t>((node->capacity - node->used) * node->stride);
  bool dynamic = (node->flags & kNodeDynamic) != 0;
  uint32_t flags;
  if (!(node->flags & kNodeUsedThisFrame)) {
    node->flags |= kNodeUsedThisFrame;
    flags = dynamic ? kLockDiscard : 0;
  } else {
    flags = !dynamic ? 0 : node->used > 0 ? kLockNoOverwrite : kLockDiscard;
  }
  node->lockPointer =
      size > 0 ? static_cast<uint8_t*>(Device_LockVertexBuffer(node->buffer, offset, size, flags)) : nullptr;
  if (node->lockPointer != nullptr) node->flags |= kNodeLocked;
}

void GR_VB_Unlock(VertexBufferNode* node) {
  if (!(node->flags & kNodeLocked)) return;
  Device_UnlockVertexBuffer(node->buffer);
  node->flags &= ~kNodeLocked;
  node->lockPointer = nullptr;
}

int32_t GR_VB_CreateDeviceBuffer(VertexBufferNode* node, uint32_t format, int32_t count, uint32_t flags) {
  node->format = format;
  node->stride = GR_VB_StrideFromFVF(format);
  node->capacity = count;
  node->lastUse = 0;
  uint32_t bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(node->stride);
  uint32_t bits = (format & kCustomFormatFlag) ? 0 : format;
  bool dynamic = (flags & kNodeDynamic) != 0;
  node->buffer = dynamic ? Device_CreateVertexBuffer(bytes, kUsageDynamic, bits, kPoolSystemMem)
                         : Device_CreateVertexBuffer(bytes, kUsageWriteOnly, bits, g_ResourcePool);
  if (node->buffer != nullptr && dynamic) node->flags |= kNodeDynamic;
  if (node->buffer == nullptr) {
    node->buffer = Device_CreateVertexBuffer(bytes, kUsageWriteOnly, bits, kPoolDefault);
    if (node->buffer == nullptr) BufferCreationFailed(bytes);
  }
  ++g_BuffersCreated;
  g_BufferBytes += bytes;
  return 1;
}

void GR_VB_Fill(VertexBufferNode* node, const void* data, int32_t bytes) {
  if ((node->flags & kNodeLocked) || data == nullptr || bytes <= 0) return;
  int32_t room = node->capacity * node->stride;
  if (bytes > room) bytes = room;
  void* target = Device_LockVertexBuffer(node->buffer, 0, static_cast<uint32_t>(bytes),
                                         (node->flags & kNodeDynamic) ? kLockDiscard : 0);
  if (target == nullptr) {
    Error_Runtime("Error: Could not update vertex buffer", false);
    return;
  }
  std::memcpy(target, data, static_cast<size_t>(bytes));
  if (!Device_UnlockVertexBuffer(node->buffer)) Error_Runtime("Error: Could not unlock vertex buffer", false);
}

void GR_VB_Release(VertexBufferNode* node) {
  if (node == nullptr) return;
  // A node whose buffer could not be made still had a query issued when the batcher moved off it.
  Device_ReleaseQuery(node->drawn);
  node->drawn = nullptr;
  if (node->buffer == nullptr) return;
  Device_ReleaseVertexBuffer(node->buffer);
  node->buffer = nullptr;
  node->flags &= ~kNodeLocked;
  node->lockPointer = nullptr;
}

bool GR_VB_IsValid(VertexBufferNode*) { return true; }

void GR_VB_FreeAll() {
  VertexBufferNode* node = g_VBPoolHead;
  while (node != nullptr) {
    VertexBufferNode* next = node->next;
    GR_VB_Release(node);
    MemoryManager_Free(node);
    node = next;
  }
  g_VBPoolHead = g_VBPoolTail = nullptr;
  g_BatchState = {nullptr, -1, &g_NoMatch, 0, nullptr};
  g_BatchDropped = false;
  g_UnflushedBytes = g_FrameBytes = 0;
  g_FramesAhead = 2;
  MemoryManager_Free(g_Scratch);
  g_Scratch = nullptr;
  g_ScratchSize = 0;
  g_MinimumCapacity = 16384;
  g_BuffersCreated = 0;
  g_BufferBytes = 0;
}

int32_t GR_VB_StrideFromFVF(uint32_t format) {
  if (format & kCustomFormatFlag) {
    const VertexFormat* custom = VertexFormat_Find(static_cast<int32_t>(format));
    return custom != nullptr ? custom->stride : 0;
  }
  int32_t stride = 0;
  if (format & 0x2) stride += 12;
  if (format & 0x4) stride += 16;
  if (format & 0x10) stride += 12;
  if (format & 0x40) stride += 4;
  if (format & 0x100) stride += 8;
  return stride;
}

void GR_VertexFormat_BuildDeclaration(VertexFormat* format) {
  static const uint8_t kTypes[] = {DeviceDeclType::Float1, DeviceDeclType::Float2, DeviceDeclType::Float3,
                                   DeviceDeclType::Float4, DeviceDeclType::Colour, DeviceDeclType::UByte4};
  static const uint8_t kUsages[] = {
      DeviceDeclUsage::Position,    DeviceDeclUsage::Colour,     DeviceDeclUsage::Normal,
      DeviceDeclUsage::TexCoord,    DeviceDeclUsage::BlendWeight, DeviceDeclUsage::BlendWeight,
      DeviceDeclUsage::Tangent,     DeviceDeclUsage::Tangent,    DeviceDeclUsage::Binormal,
      DeviceDeclUsage::TessFactor,  DeviceDeclUsage::PositionT,  DeviceDeclUsage::Fog,
      DeviceDeclUsage::Depth,       DeviceDeclUsage::Sample};
  int32_t count = format->elementCount;
  auto* elements = static_cast<DeviceVertexElement*>(
      MEM_ALLOC(sizeof(DeviceVertexElement) * static_cast<uint32_t>(count + 1), true));
  for (int32_t i = 0; i < count; ++i) {
    const VertexFormatElement& e = format->elements[i];
    // The usage index counts the earlier elements of the same usage code (codes that share a device usage
    // count apart).
    uint8_t index = 0;
    for (int32_t j = 0; j < i; ++j)
      if (format->elements[j].usage == e.usage) ++index;
    elements[i].stream = 0;
    elements[i].offset = static_cast<uint16_t>(e.offset);
    elements[i].type = e.type >= 1 && e.type <= 6 ? kTypes[e.type - 1] : DeviceDeclType::Float1;
    elements[i].method = 0;
    elements[i].usage = e.usage >= 1 && e.usage <= 14 ? kUsages[e.usage - 1] : DeviceDeclUsage::Position;
    elements[i].usageIndex = index;
  }
  elements[count] = {0xFF, 0, DeviceDeclType::Unused, 0, 0, 0};
  Device_ReleaseVertexDeclaration(format->declaration);
  format->declaration = Device_CreateVertexDeclaration(elements);
  MemoryManager_Free(elements);
}
