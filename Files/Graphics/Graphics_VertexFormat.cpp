// The vertex format table and the format under construction.
#include "Files/Graphics/Graphics_VertexFormat.h"

#include <utility>

#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics_API/GraphicsAPI_Device.h"
#include "Platform/MemoryManager.h"

// Builds vertex layouts one element at a time and keeps the ended ones in a table that owns them.
// Begin allocates the one format under construction, each add appends an element with the next
// free bit, and end hands the format to the table and builds its device declaration. The building
// pointer and the next bit describe the same format, so they are set and cleared together.
VertexFormat** g_VertexFormats = nullptr;
int32_t g_VertexFormatCount = 0;

namespace {
VertexFormat* g_VertexFormatBuilding = nullptr;
uint32_t g_VertexFormatNextBit = 0;  // 1 after begin, doubled by every add, 0 once 32 elements are in

void FreeFormat(VertexFormat* format) {
  Device_ReleaseVertexDeclaration(format->declaration);
  MemoryManager_Free(format->elements);
  MemoryManager_Free(format);
}
}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
  switch (type) {
    case kVertexTypeFloat1:
    case kVertexTypeColour:
    case kVertexTypeUByte4:
      return 4;
    case kVertexTypeFloat2:
      return 8;
    case kVertexTypeFloat3:
      return 12;
    case kVertexTypeFloat4:
      return 16;
    default:
      return 0;
  }
}

// A colour or four packed bytes count as one component, so SwapEndian reverses them as a single
// 4-byte unit; a three-float element counts as 12 / 4 = 3.
int32_t VertexFormat_TypeComponents(int32_t type) { return VertexFormat_TypeSize(type) / 4; }

int32_t VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
  elements = static_cast<VertexFormatElement*>(MemoryManager_ReAlloc(
      elements, sizeof(VertexFormatElement) * static_cast<uint32_t>(elementCount + 1), __FILE__, __LINE__));
  // Offsets come from the sizes of the elements before: three floats, a colour and two floats
  // start at 0, 12 and 16, and the stride ends at 24. A type of unknown size takes no bytes.
  int32_t offset = 0;
  for (int32_t i = 0; i < elementCount; ++i) offset += VertexFormat_TypeSize(elements[i].type);
  elements[elementCount++] = {offset, type, usage, bit};
  fullMask |= bit;
  stride = offset + VertexFormat_TypeSize(type);
  return stride;
}

void VertexFormat::SwapEndian(uint8_t* data, int32_t count, int32_t start, int32_t size, bool wrap) const {
  if (data == nullptr || stride <= 0 || count <= 0) return;
  int64_t vertices = count;
  if (size >= 0) {
    // Without wrap the vertices end within the block; with it, at most the block's worth run round it.
    int64_t room = wrap ? size : static_cast<int64_t>(size) - start;
    // With size 100, start 10 and stride 24, 90 bytes are left without wrap and 3 vertices fit;
    // with wrap all 100 count and 4 fit. A start past the end leaves room for none.
    if (room < 0) room = 0;
    if (vertices > room / stride) vertices = room / stride;
    if (size == 0) return;
  }
  for (int64_t v = 0; v < vertices; ++v) {
    int64_t base = start + v * stride;
    for (int32_t e = 0; e < elementCount; ++e) {
      for (int32_t c = 0; c < VertexFormat_TypeComponents(elements[e].type); ++c) {
        int64_t at = base + elements[e].offset + 4 * c;
        auto byte = [&](int64_t k) -> uint8_t& {
          int64_t p = at + k;
          // Each byte is wrapped by itself, so a component may straddle the end: in a block of 10
          // bytes, one at 8 uses bytes 8, 9, 0 and 1.
          return data[size >= 0 && wrap ? p % size : p];
        };
        std::swap(byte(0), byte(3));
        std::swap(byte(1), byte(2));
      }
    }
  }
}

VertexFormat* VertexFormat_Register(VertexFormat* format) {
  g_VertexFormats = static_cast<VertexFormat**>(MemoryManager_ReAlloc(
      g_VertexFormats, sizeof(VertexFormat*) * static_cast<uint32_t>(g_VertexFormatCount + 1), __FILE__, __LINE__));
  // The id uses the count before it is raised, so it matches the slot filled next: the fourth
  // format gets index 3.
  format->id = static_cast<int32_t>(kCustomFormatFlag) | g_VertexFormatCount;
  g_VertexFormats[g_VertexFormatCount++] = format;
  return format;
}

// The inverse of registration: clearing the flag leaves the index. Any other high bits stay in it,
// so such an id fails the count test.
VertexFormat* VertexFormat_Find(int32_t id) {
  if (id < static_cast<int32_t>(kCustomFormatFlag)) return nullptr;
  int32_t index = id & ~static_cast<int32_t>(kCustomFormatFlag);
  if (index >= g_VertexFormatCount) return nullptr;
  return g_VertexFormats[index];
}

// Vertex buffers hold plain pointers to these records, so none may use its format after this.
void VertexFormat_FreeAll() {
  for (int32_t i = 0; i < g_VertexFormatCount; ++i) {
    VertexFormat* format = g_VertexFormats[i];
    if (format == nullptr) continue;
    // A record held by several entries is freed once.
    for (int32_t j = i; j < g_VertexFormatCount; ++j)
      if (g_VertexFormats[j] == format) g_VertexFormats[j] = nullptr;
    FreeFormat(format);
  }
  MemoryManager_Free(g_VertexFormats);
  g_VertexFormats = nullptr;
  g_VertexFormatCount = 0;
  if (g_VertexFormatBuilding != nullptr) FreeFormat(g_VertexFormatBuilding);
  g_VertexFormatBuilding = nullptr;
  g_VertexFormatNextBit = 0;
}

VertexFormatRefusal VertexFormat_Begin() {
  if (g_VertexFormatBuilding != nullptr) return VertexFormatRefusal::Building;
  // AddElement starts from this record's elementCount and elements, so they must begin as zero and
  // null.
  g_VertexFormatBuilding = static_cast<VertexFormat*>(MEM_ALLOC(sizeof(VertexFormat), true));
  g_VertexFormatNextBit = 1;
  return VertexFormatRefusal::None;
}

VertexFormatRefusal VertexFormat_CanAdd() {
  if (g_VertexFormatBuilding == nullptr) return VertexFormatRefusal::NotBuilding;
  if (g_VertexFormatNextBit == 0) return VertexFormatRefusal::TooMany;
  return VertexFormatRefusal::None;
}

VertexFormatRefusal VertexFormat_Add(int32_t type, int32_t usage) {
  VertexFormatRefusal refusal = VertexFormat_CanAdd();
  if (refusal != VertexFormatRefusal::None) return refusal;
  g_VertexFormatBuilding->AddElement(type, usage, g_VertexFormatNextBit);
  // The 32nd element takes the top bit, and this shift then pushes it out of the 32-bit value,
  // leaving the 0 that VertexFormat_CanAdd reports as TooMany.
  g_VertexFormatNextBit <<= 1;
  return VertexFormatRefusal::None;
}

VertexFormatRefusal VertexFormat_End(int32_t* id) {
  if (g_VertexFormatBuilding == nullptr) return VertexFormatRefusal::NotBuilding;
  // Registered first so that the format already has its id when its declaration is built. A format
  // ended without elements is accepted too; its stride of 0 makes VertexBuffer_DrawableVertices
  // return 0.
  VertexFormat* format = VertexFormat_Register(g_VertexFormatBuilding);
  GR_VertexFormat_BuildDeclaration(format);
  *id = format->id;
  g_VertexFormatBuilding = nullptr;
  g_VertexFormatNextBit = 0;
  return VertexFormatRefusal::None;
}
