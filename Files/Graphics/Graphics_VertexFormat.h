// Vertex formats: the layout of one vertex of a script vertex buffer, an ordered list of typed elements
// packed without gaps. An ended format is registered under an id (0x1000000 | its index), which the batcher
// takes as the vertex-layout code of its batches, and carries the device declaration it is drawn with.
//
// On the device each element feeds one vertex attribute location by its declaration usage and usage index
// (Programs_AttributeLocation): position, colour, texture coordinate and normal of index 0 at 0, 1, 2 and 3,
// the fixed-function programs' own locations, so a format draws through them and through scripts' shaders
// alike.
#pragma once

#include <cstdint>

struct DeviceVertexDeclaration;

// Element types.
constexpr int32_t kVertexTypeFloat1 = 1, kVertexTypeFloat2 = 2, kVertexTypeFloat3 = 3, kVertexTypeFloat4 = 4,
                  kVertexTypeColour = 5, kVertexTypeUByte4 = 6;
// Element usages; 5..14 only through vertex_format_add_custom.
constexpr int32_t kVertexUsagePosition = 1, kVertexUsageColour = 2, kVertexUsageNormal = 3, kVertexUsageTexCoord = 4,
                  kVertexUsageLast = 14;
constexpr int32_t kVertexFormatMaxElements = 32;

struct VertexFormatElement {
  int32_t offset;  // bytes into the vertex
  int32_t type;
  int32_t usage;
  uint32_t bit;  // 1 for the first element, 2 for the next, ...
};

struct VertexFormat {
  int32_t id;  // 0 until registered
  int32_t elementCount;
  VertexFormatElement* elements;  // owned
  DeviceVertexDeclaration* declaration;
  uint32_t fullMask;  // OR of the elements' bits
  int32_t stride;

  // Appends an element after the others; returns the new stride.
  int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
  // Reverses the byte order of every 4-byte component of count vertices from start. size < 0: no bound;
  // otherwise the vertices end within size bytes, or with wrap run on from the start of a circular block
  // of size bytes.
  void SwapEndian(uint8_t* data, int32_t count, int32_t start, int32_t size, bool wrap) const;
};

// Bytes of an element type (0 for an unknown one) and its 4-byte components.
int32_t VertexFormat_TypeSize(int32_t type);
int32_t VertexFormat_TypeComponents(int32_t type);

// The table of ended formats; entries are never reused.
extern VertexFormat** g_VertexFormats;
extern int32_t g_VertexFormatCount;

// Appends the format to the table and gives it its id.
VertexFormat* VertexFormat_Register(VertexFormat* format);
// The format of an id, or null.
VertexFormat* VertexFormat_Find(int32_t id);
// Frees every format (with its declaration) and the table, and a format left under construction.
void VertexFormat_FreeAll();

// The format under construction by the built-ins: begin, add elements, end. Each gives false, changing
// nothing, when it is refused: begin while one is under construction; add without one or past 32
// elements; end without one.
enum class VertexFormatRefusal { None, Building, NotBuilding, TooMany };
VertexFormatRefusal VertexFormat_Begin();
// Whether an element could be added now.
VertexFormatRefusal VertexFormat_CanAdd();
VertexFormatRefusal VertexFormat_Add(int32_t type, int32_t usage);
// Registers the format under construction, builds its declaration and gives its id in *id.
VertexFormatRefusal VertexFormat_End(int32_t* id);
