// The vertex buffer table, the element writers' storage, freezing and submitting.
#include "Files/Graphics/Graphics_VertexBuffer.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Base_Bitmap.h"
#include "Files/Buffer/Buffer_Block.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

// Stores vertices as raw bytes in a table of owned buffers and takes them from writing to drawing.
// Begin resets the counters and sets the writing format; the writers then return addresses inside
// the data for their callers to fill, and count a vertex once its elements are complete.
// Submitting and freezing measure the bytes by the contents format, which is separate from the
// writing format. The checked writers do not grow the data, so room for a whole vertex has to be
// made first, while the unchecked writer makes its own.
VertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferSlots = 0;

namespace {

// Clearing the pointer makes a second release do nothing, so a buffer can still be deleted after
// VertexBuffer_ReleaseAll.
void ReleaseDeviceBuffer(VertexBuffer* buffer) {
  if (buffer->deviceBuffer == nullptr) return;
  GR_VB_Release(buffer->deviceBuffer);
  MemoryManager_Free(buffer->deviceBuffer);
  buffer->deviceBuffer = nullptr;
}

// Grows the block so that need more bytes fit after the written ones: by half its size plus a vertex (or
// the bytes asked for, when more) at a time.
void MakeRoom(VertexBuffer* buffer, uint32_t need, uint32_t stride) {
  // Summed in 64 bits so that a large written length plus need cannot wrap round and pass for a
  // small request.
  uint64_t wanted = static_cast<uint64_t>(buffer->writtenLength) + need;
  if (buffer->capacity >= wanted && buffer->data != nullptr) return;
  // With capacity 100, 100 bytes written and a need and stride of 24, 124 bytes are wanted and one
  // step gives 100 + 50 + 24 = 174. From capacity 0 the first step is the larger of stride and
  // need, so the loop still advances.
  uint64_t capacity = buffer->capacity;
  while (capacity < wanted) capacity += capacity / 2 + std::max(stride, need);
  if (capacity > 0x7FFFFFFF) MemoryManager_OutOfMemory();
  buffer->data = static_cast<uint8_t*>(
      MemoryManager_ReAlloc(buffer->data, static_cast<uint32_t>(std::max<uint64_t>(capacity, 1)), __FILE__, __LINE__));
  buffer->capacity = static_cast<uint32_t>(capacity);
}

// A completed vertex of the checked writers.
void CompleteIfWhole(VertexBuffer* buffer) {
  // Three elements have bits 1, 2 and 4, so the vertex is whole when the mask reaches 7, in
  // whatever order they came. Only then does the written length move, by one stride.
  if (buffer->writtenMask != buffer->writingFormat->fullMask) return;
  buffer->writtenMask = 0;
  buffer->writtenLength += static_cast<uint32_t>(buffer->writingFormat->stride);
  ++buffer->vertexCount;
}

// Finds the first matching element the current vertex still lacks. With two elements of the same
// usage and type, the first call gets the earlier one and the second call the later one.
template <class Matches>
uint8_t* Locate(VertexBuffer* buffer, Matches matches) {
  const VertexFormat* format = buffer->writingFormat;
  bool seen = false;
  for (int32_t i = 0; i < format->elementCount; ++i) {
    const VertexFormatElement& e = format->elements[i];
    if (!matches(e)) continue;
    seen = true;
    if (buffer->writtenMask & e.bit) continue;
    buffer->writtenMask |= e.bit;
    // Taken before the completion check, which moves writtenLength on: computed afterwards, the
    // address of a vertex's last element would fall in the next vertex.
    uint8_t* at = buffer->data + buffer->writtenLength + e.offset;
    CompleteIfWhole(buffer);
    return at;
  }
  Error_Runtime(seen ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                     : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n",
                true);
  return nullptr;
}

CDeviceTexture* TextureOf(int64_t texture) {
  // Compared as a 64-bit value, before the cast below narrows a slot id to 32 bits.
  if (texture >= kFirstPageEntryHandle) {
    const TexturePageEntry* entry = GR_TPE_FromHandle(texture);
    return entry != nullptr ? GR_TPE_GetRecord(entry) : nullptr;
  }
  // -1, and a value naming no slot, draw untextured.
  return texture >= 0 ? GR_Texture_GetRecord(static_cast<int32_t>(texture)) : nullptr;
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t size) {
  int32_t index = 0;
  while (index < g_VertexBufferSlots && g_VertexBuffers[index] != nullptr) ++index;
  // With no free slot the index equals the old slot count, which is the first slot added by
  // growing: 32 full slots become 64 and the new buffer gets index 32.
  if (index == g_VertexBufferSlots) {
    int32_t slots = g_VertexBufferSlots == 0 ? 32 : g_VertexBufferSlots * 2;
    g_VertexBuffers = static_cast<VertexBuffer**>(MemoryManager_ReAlloc(
        g_VertexBuffers, sizeof(VertexBuffer*) * static_cast<uint32_t>(slots), __FILE__, __LINE__));
    g_VertexBufferSlots = slots;
  }
  auto* buffer = static_cast<VertexBuffer*>(MEM_ALLOC(sizeof(VertexBuffer), true));
  if (size > 0x7FFFFFFF) MemoryManager_OutOfMemory();
  // At least one byte is allocated, yet the capacity stays as asked, so a buffer created with size
  // 0 grows on its first write.
  buffer->data = static_cast<uint8_t*>(MEM_ALLOC(std::max<uint32_t>(size, 1), true));
  buffer->capacity = size;
  g_VertexBuffers[index] = buffer;
  return index;
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
  return index >= 0 && index < g_VertexBufferSlots ? g_VertexBuffers[index] : nullptr;
}

bool VertexBuffer_Delete(int32_t index) {
  VertexBuffer* buffer = VertexBuffer_Get(index);
  if (buffer == nullptr) return false;
  MemoryManager_Free(buffer->data);
  ReleaseDeviceBuffer(buffer);
  MemoryManager_Free(buffer);
  // An emptied slot makes VertexBuffer_Get return null for the old index until VertexBuffer_Create
  // hands the same index out again.
  g_VertexBuffers[index] = nullptr;
  return true;
}

// The buffers keep their slots. A frozen one has neither bytes nor a device buffer after this, so
// submitting it draws nothing.
void VertexBuffer_ReleaseAll() {
  for (int32_t i = 0; i < g_VertexBufferSlots; ++i)
    if (g_VertexBuffers[i] != nullptr) ReleaseDeviceBuffer(g_VertexBuffers[i]);
}

void VertexBuffer_FreeAll() {
  for (int32_t i = 0; i < g_VertexBufferSlots; ++i) VertexBuffer_Delete(i);
  MemoryManager_Free(g_VertexBuffers);
  g_VertexBuffers = nullptr;
  g_VertexBufferSlots = 0;
}

// contentsFormat is left alone, so until it is replaced the new bytes are still measured in the
// format of the previous contents.
void VertexBuffer_Begin(VertexBuffer* buffer, VertexFormat* format) {
  buffer->writtenMask = 0;
  buffer->writtenLength = 0;
  buffer->vertexCount = 0;
  buffer->elementCounter = 0;
  buffer->writingFormat = format;
  buffer->elementCount = static_cast<uint32_t>(format->elementCount);
}

void VertexBuffer_GrowForVertex(VertexBuffer* buffer) {
  if (buffer->writingFormat == nullptr) return;
  uint32_t stride = static_cast<uint32_t>(buffer->writingFormat->stride);
  MakeRoom(buffer, stride, stride);
}

uint8_t* VertexBuffer_WriteElement(VertexBuffer* buffer, int32_t usage, int32_t type) {
  return Locate(buffer, [usage, type](const VertexFormatElement& e) { return e.usage == usage && e.type == type; });
}

uint8_t* VertexBuffer_WriteElementByType(VertexBuffer* buffer, int32_t type) {
  return Locate(buffer, [type](const VertexFormatElement& e) { return e.type == type; });
}

uint8_t* VertexBuffer_WriteNext(int32_t index, uint32_t size) {
  VertexBuffer* buffer = VertexBuffer_Get(index);
  if (buffer == nullptr || buffer->writingFormat == nullptr || buffer->frozen) return nullptr;
  // The game is trusted to write the format's elements in order; an element larger than a vertex (a
  // writer that does not match the format) still gets its room.
  uint32_t stride = static_cast<uint32_t>(buffer->writingFormat->stride);
  // Room is made for a whole vertex even when a small element is asked for: 4 bytes in a 24-byte
  // format reserve 24, but only 4 are counted as written.
  MakeRoom(buffer, std::max(stride, size), stride);
  uint8_t* at = buffer->data + buffer->writtenLength;
  buffer->writtenLength += size;
  // Vertices are counted by calls, not bytes: in a format of three elements every third call
  // completes one, whatever sizes were passed.
  if (++buffer->elementCounter == buffer->elementCount) {
    ++buffer->vertexCount;
    buffer->elementCounter = 0;
  }
  return at;
}

int32_t VertexBuffer_DrawableVertices(const VertexBuffer* buffer) {
  const VertexFormat* format = buffer->contentsFormat;
  // The stride test also guards the division below. With 10 vertices counted, 100 bytes written
  // and a stride of 24, the result is 100 / 24 = 4, since a partial vertex is dropped.
  if (format == nullptr || format->stride <= 0 || buffer->vertexCount <= 0) return 0;
  // A buffer begun again in a smaller format holds fewer bytes than its count of the old one.
  return static_cast<int32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(buffer->vertexCount), buffer->writtenLength / format->stride));
}

void VertexBuffer_Freeze(VertexBuffer* buffer) {
  if (buffer->frozen) return;
  int32_t count = VertexBuffer_DrawableVertices(buffer);
  if (count > 0) {
    auto* node = static_cast<VertexBufferNode*>(MEM_ALLOC(sizeof(VertexBufferNode), true));
    GR_VB_CreateDeviceBuffer(node, static_cast<uint32_t>(buffer->contentsFormat->id), count, 0);
    // Returning here, before the frozen flag is set and the bytes are freed, is what keeps the
    // contents for later submits.
    if (node->buffer == nullptr) {
      // The game carried on past the creation's fatal error: the buffer stays usable unfrozen.
      MemoryManager_Free(node);
      return;
    }
    GR_VB_Fill(node, buffer->data, count * buffer->contentsFormat->stride);
    buffer->deviceBuffer = node;
  }
  // Reached with a count of 0 as well: the buffer is then frozen without a device buffer.
  buffer->frozen = true;
  MemoryManager_Free(buffer->data);
  buffer->data = nullptr;
}

void VertexBuffer_Submit(VertexBuffer* buffer, int32_t type, int64_t texture) {
  if (type < 1 || type > 6) return;
  CDeviceTexture* record = TextureOf(texture);
  if (buffer->frozen) {
    VertexBufferNode* node = buffer->deviceBuffer;
    // The node is null for a buffer frozen with no vertices and for one whose device buffer was
    // released at shut-down.
    if (node != nullptr && GR_VB_IsValid(node))
      GR_Batch_DrawVertexBuffer(type, node->capacity, node->format, record, node);
    return;
  }
  int32_t count = VertexBuffer_DrawableVertices(buffer);
  if (count == 0) return;
  const VertexFormat* format = buffer->contentsFormat;
  // The batch's space is sized by the same count and format as the copy. Once the bytes are
  // copied, the buffer can be refilled or deleted without touching what was submitted.
  void* at = GR_Batch_Alloc(type, record, format->id, count);
  std::memcpy(at, buffer->data, static_cast<size_t>(count) * static_cast<size_t>(format->stride));
}

int32_t VertexBuffer_CreateFromBytes(const uint8_t* block, int32_t blockSize, bool wrap, int32_t offset,
                                     uint32_t length, uint32_t capacity, int32_t vertexCount, VertexFormat* format) {
  // A length of 240 with a capacity of 100 creates 240 bytes, so the copy fits whatever the caller
  // passes as capacity.
  int32_t index = VertexBuffer_Create(std::max(capacity, length));
  VertexBuffer* buffer = g_VertexBuffers[index];
  if (length > 0 && blockSize > 0)
    Buffer_CopyBetweenBlocks(buffer->data, static_cast<int32_t>(length), block, blockSize, offset,
                             static_cast<int32_t>(length), 0, false, wrap);
  // A platform whose vertex data is of the other byte order turns the copied vertices round.
  if (Support_VertexBufferNeedsConversion())
    format->SwapEndian(buffer->data, vertexCount, 0, static_cast<int32_t>(std::max(capacity, length)), false);
  buffer->writtenLength = length;
  // Kept as given; VertexBuffer_DrawableVertices cuts it to the bytes written when the contents
  // are used.
  buffer->vertexCount = vertexCount;
  buffer->contentsFormat = format;
  buffer->elementCount = static_cast<uint32_t>(format->elementCount);
  return index;
}

bool VertexBuffer_GetContents(int32_t index, VertexBufferContents* out) {
  const VertexBuffer* buffer = VertexBuffer_Get(index);
  if (buffer == nullptr) return false;
  // A borrowed pointer, null once frozen; growing, freezing or deleting the buffer ends its use.
  out->data = buffer->data;
  out->vertexCount = VertexBuffer_DrawableVertices(buffer);
  out->stride = buffer->contentsFormat != nullptr ? buffer->contentsFormat->stride : 0;
  out->frozen = buffer->frozen;
  return true;
}
