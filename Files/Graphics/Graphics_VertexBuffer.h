// Script vertex buffers: growable byte arrays of vertices in a vertex format, filled element by element
// between vertex_begin and vertex_end, then copied into the batch at each submit or frozen once into a
// static device buffer drawn as it stands.
#pragma once

#include <cstdint>

struct VertexFormat;
struct VertexBufferNode;
struct CDeviceTexture;

struct VertexBuffer {
  uint8_t* data;            // owned, zero-filled when allocated; none once frozen
  uint32_t capacity;        // bytes of data
  uint32_t writtenLength;   // bytes in use
  uint32_t elementCounter;  // elements of the current vertex written by the unchecked writers
  uint32_t elementCount;    // elements of the writing format
  uint32_t writtenMask;     // element bits of the current vertex written by the checked writers
  int32_t vertexCount;      // completed vertices
  bool frozen;
  VertexFormat* writingFormat;     // between vertex_begin and vertex_end
  VertexFormat* contentsFormat;    // of the finished contents
  VertexBufferNode* deviceBuffer;  // owned, made by freezing
};

// The table; a handle is the index. Creation reuses the lowest empty slot, else the table grows to 32
// slots, then to twice its size.
extern VertexBuffer** g_VertexBuffers;
extern int32_t g_VertexBufferSlots;

int32_t VertexBuffer_Create(uint32_t size);
VertexBuffer* VertexBuffer_Get(int32_t index);
bool VertexBuffer_Delete(int32_t index);
// Releases every device buffer (graphics shut-down); the frozen flags stay.
void VertexBuffer_ReleaseAll();
// Deletes every buffer (the run ends: the formats they name go too).
void VertexBuffer_FreeAll();

// Starts writing in the format: nothing written, the data kept for refilling.
void VertexBuffer_Begin(VertexBuffer* buffer, VertexFormat* format);
// Room for one more vertex of the writing format: capacity grows by half plus a vertex.
void VertexBuffer_GrowForVertex(VertexBuffer* buffer);

// Where a checked writer stores the element of that usage and type (or of that type alone) that the
// current vertex has not had yet; a completed vertex counts. Null, with its report made, when the format
// has no such element or the vertex has it already.
uint8_t* VertexBuffer_WriteElement(VertexBuffer* buffer, int32_t usage, int32_t type);
uint8_t* VertexBuffer_WriteElementByType(VertexBuffer* buffer, int32_t type);
// Where an unchecked writer stores size bytes: the next bytes of the buffer, made room for. Null when the
// index names no buffer being written.
uint8_t* VertexBuffer_WriteNext(int32_t index, uint32_t size);

// Moves the contents into a static device buffer and frees the bytes. Contents of no bytes (or of no
// format) freeze into nothing, which draws nothing.
void VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws the contents: type 1..6, a texture handle (-1 none, a slot id, a page-entry handle; a value naming
// neither draws untextured). Other types draw nothing.
void VertexBuffer_Submit(VertexBuffer* buffer, int32_t type, int64_t texture);
// The vertices a submit or freeze takes: the vertex count, cut to the bytes written in the contents format.
int32_t VertexBuffer_DrawableVertices(const VertexBuffer* buffer);

// A new buffer of capacity bytes (at least length) holding length bytes of block from offset, with wrap
// round the block or with the offset clamped into it (bytes not copied stay zero): vertexCount vertices of
// the format, ended.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* block, int32_t blockSize, bool wrap, int32_t offset,
                                     uint32_t length, uint32_t capacity, int32_t vertexCount, VertexFormat* format);

// Vertex buffers as the buffer built-ins read them: the vertex bytes, the vertex count, the bytes a vertex
// takes (0 when the buffer has no format) and whether it is frozen; false when the index names none.
struct VertexBufferContents {
  const uint8_t* data = nullptr;
  int32_t vertexCount = 0;
  int32_t stride = 0;
  bool frozen = false;
};
bool VertexBuffer_GetContents(int32_t index, VertexBufferContents* out);
