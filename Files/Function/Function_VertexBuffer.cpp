// The vertex buffer built-ins. Their errors are fatal. The element writers, vertex_submit and vertex_freeze
// exist twice: checked handlers that test every call, and unchecked ones for released games that trust
// the game to write the format's elements in order (they still never write outside the buffer).
#include "Files/Function/Function_VertexBuffer.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Args.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"

namespace {

// Lets scripts create vertex buffers, fill them element by element, and draw or freeze them.
// Creation returns an index that later calls look up again. vertex_begin attaches a format, each
// writer asks the graphics side for the address of its element and stores the bytes there, and
// vertex_end turns the writing format into the contents format that vertex_submit needs. One
// Writer description per element drives both the checked and the unchecked handler. Registration
// installs the checked set, and VertexBuffer_BindWriters swaps the handlers by name.
void Fatal(const char* message) { Error_Runtime(message, true); }
// The joined text is a temporary that lives until the inner call returns, so the pointer from
// c_str() must not be kept beyond it.
void Fatal(const char* name, const char* what) { Fatal((std::string(name) + ": " + what).c_str()); }

// True for an empty argument list as well, so callers test the count first. The buffer index is
// tested along with the values.
bool AllReal(const BuiltInArgs& a) {
  for (int32_t i = 0; i < a.Count(); ++i)
    if (!a.IsReal(i)) return false;
  return true;
}

// What the element writers store.
void StoreFloats(uint8_t* at, const BuiltInArgs& a, int32_t first, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // Values are narrowed to 32-bit floats. For vertex_position_3d, arguments 1, 2 and 3 land at
    // bytes 0, 4 and 8.
    float f = a.Float(first + i);
    // Copied bytewise because nothing here guarantees that the address is aligned for a float.
    std::memcpy(at + 4 * i, &f, 4);
  }
}

// Puts alpha in the top byte and swaps the lowest and third bytes of the colour, leaving the
// middle one in place. Colour 0x112233 with alpha 0.5 gives 0.5 * 255 = 127.5, cut to 0x7F, and so
// the word 0x7F332211.
uint32_t ColourWord(const BuiltInArgs& a) {
  uint32_t colour = static_cast<uint32_t>(a.Trunc(1));
  float alpha = a.Float(2) * 255.0f;
  // Clamped before the cast, since converting a negative or too large float to an unsigned integer
  // is undefined. NaN fails both comparisons and gives 0.
  uint32_t byte = alpha >= 255.0f ? 255u : alpha > 0.0f ? static_cast<uint32_t>(alpha) : 0u;
  return byte << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The low 32 bits of the value truncated toward zero.
uint32_t LowWord(double value) {
  // Infinities, NaN and values near or beyond the 64-bit range give 0, because converting them to
  // int64_t could be undefined.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  // Going through 64 bits keeps large unsigned words and wraps negative ones: 4278190080 stays
  // 0xFF000000, and -1 becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<int64_t>(value));
}

void StoreColour(uint8_t* at, const BuiltInArgs& a) {
  uint32_t word = ColourWord(a);
  std::memcpy(at, &word, 4);
}

void StoreArgb(uint8_t* at, const BuiltInArgs& a) {
  // The word is stored as given, without the byte swap and separate alpha of ColourWord. LowWord
  // is needed because an opaque colour exceeds the signed 32-bit range.
  uint32_t word = LowWord(a.Real(1));
  std::memcpy(at, &word, 4);
}

void StoreBytes(uint8_t* at, const BuiltInArgs& a) {
  // Keeps the low 8 bits of each value without clamping: 300 is stored as 44 and -1 as 255.
  for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(LowWord(a.Real(1 + i)));
}

// One writer: its argument count, the element it looks for (usage 0: by type alone), its size, and how it
// stores its values after the buffer argument.
struct Writer {
  // Includes the buffer index, so it is one more than the number of values.
  int32_t argumentCount;
  int32_t usage;
  int32_t type;
  // Writes without a bounds test of its own; the address must have room for the whole element
  // type.
  void (*store)(uint8_t* at, const BuiltInArgs& a);
};

// Fixing the count at compile time gives every float writer the plain signature that Writer::store
// expects.
template <int32_t count>
void StoreReals(uint8_t* at, const BuiltInArgs& a) {
  StoreFloats(at, a, 1, count);
}

constexpr Writer kPosition{3, kVertexUsagePosition, kVertexTypeFloat2, StoreReals<2>};
constexpr Writer kPosition3D{4, kVertexUsagePosition, kVertexTypeFloat3, StoreReals<3>};
constexpr Writer kColour{3, kVertexUsageColour, kVertexTypeColour, StoreColour};
// Targets the same usage and type as kColour, so a format's colour element can be filled by either
// built-in. Here alpha is part of the word, hence one argument fewer.
constexpr Writer kArgb{2, kVertexUsageColour, kVertexTypeColour, StoreArgb};
constexpr Writer kTexCoord{3, kVertexUsageTexCoord, kVertexTypeFloat2, StoreReals<2>};
constexpr Writer kNormal{4, kVertexUsageNormal, kVertexTypeFloat3, StoreReals<3>};
// Usage 0 in this and the following writers sends the checked handler to the search by type alone.
constexpr Writer kFloat1{2, 0, kVertexTypeFloat1, StoreReals<1>};
constexpr Writer kFloat2{3, 0, kVertexTypeFloat2, StoreReals<2>};
constexpr Writer kFloat3{4, 0, kVertexTypeFloat3, StoreReals<3>};
constexpr Writer kFloat4{5, 0, kVertexTypeFloat4, StoreReals<4>};
constexpr Writer kUByte4{5, 0, kVertexTypeUByte4, StoreBytes};

// The description is a reference template parameter, so each Writer gets its own handler without a
// lookup at run time. The checks go from count to kinds to buffer to format, each relying on the
// ones before it.
template <const Writer& w>
void F_CheckedWrite(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != w.argumentCount) return Fatal("VERTEX BUILDER: Illegal argument count");
  if (!AllReal(a)) return Fatal("VERTEX BUILDER: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr || buffer->frozen) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
  if (buffer->writingFormat == nullptr)
    return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  // An empty mask means that no element of the current vertex is written yet. Room for the vertex
  // is made before the address is taken, so a move of the storage cannot leave the address stale.
  if (buffer->writtenMask == 0) VertexBuffer_GrowForVertex(buffer);
  uint8_t* at = w.usage != 0 ? VertexBuffer_WriteElement(buffer, w.usage, w.type)
                             : VertexBuffer_WriteElementByType(buffer, w.type);
  // Without an address nothing is stored, and this handler adds no error of its own.
  if (at != nullptr) w.store(at, a);
}

template <const Writer& w>
void F_UncheckedWrite(ScriptValue*, const BuiltInArgs& a) {
  // Takes the next bytes by size alone: the usage and the format's element order play no part, so
  // the order of the script's calls decides the layout. The size must cover what the store
  // function writes, 12 bytes for three floats.
  uint8_t* at = VertexBuffer_WriteNext(a.Trunc(0), static_cast<uint32_t>(VertexFormat_TypeSize(w.type)));
  if (at != nullptr) w.store(at, a);
}

void F_VertexCreateBuffer(ScriptValue* result, const BuiltInArgs& a) {
  // Set before the checks so that every refusal leaves -1; the other handlers that set -1 first
  // rely on the same order.
  Function_ReturnReal(result, -1);
  if (a.Count() != 0) return Fatal("vertex_create_buffer: Illegal argument count");
  Function_ReturnReal(result, VertexBuffer_Create(32768));
}

void F_VertexCreateBufferExt(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 1) return Fatal("vertex_create_buffer: Illegal argument count");
  if (!a.IsReal(0)) return Fatal("vertex_create_buffer: Illegal argument type");
  // Sizes below 256, negative ones included, give 256.
  int64_t size = static_cast<int64_t>(std::trunc(std::fmin(std::fmax(a.Real(0), -1.0), 2147483647.0)));
  // 100.9 is cut to 100 and raised to 256, 1000.7 gives 1000, and anything above 2147483647 is
  // held there. NaN becomes -1 in fmax and so also gives 256.
  Function_ReturnReal(result, VertexBuffer_Create(size < 256 ? 256u : static_cast<uint32_t>(size)));
}

void F_VertexDeleteBuffer(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 1) return Fatal("vertex_delete_buffer: Illegal argument count");
  if (!a.IsReal(0)) return Fatal("vertex_delete_buffer: Illegal argument type");
  // The result stays -1 after a successful deletion too; only the error tells the cases apart.
  if (!VertexBuffer_Delete(a.Trunc(0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_VertexBegin(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 2) return Fatal("vertex_begin: Illegal argument count");
  if (!a.IsReal(0) || !a.IsReal(1)) return Fatal("vertex_begin: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr || buffer->frozen) return Fatal("vertex_begin: Illegal vertex buffer specified.");
  VertexFormat* format = VertexFormat_Find(a.Trunc(1));
  if (format == nullptr) return Fatal("vertex_create_buffer: Illegal vertex format specified");
  VertexBuffer_Begin(buffer, format);
}

void F_VertexEnd(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1) return Fatal("vertex_end: Illegal argument count");
  if (!a.IsReal(0)) return Fatal("vertex_end: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr || buffer->frozen) return Fatal("vertex_end: Illegal vertex buffer specified.");
  // A non-empty mask means that some elements of the current vertex are written but not all, so
  // ending now would leave a partial vertex.
  if (buffer->writtenMask != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
  // Copied before the writing format is cleared. From here the checked writers refuse the buffer
  // until the next vertex_begin, while vertex_submit and vertex_freeze accept it.
  buffer->contentsFormat = buffer->writingFormat;
  buffer->writingFormat = nullptr;
}

// Wider than IsReal alone, because the last argument of vertex_submit may be a pointer as well as
// a number.
bool IsNumberOrPointer(const BuiltInArgs& a, int32_t i) {
  uint32_t kind = a.KindWord(i) & kValueKindMask;
  return kind == kValueReal || kind == kValueInt64 || kind == kValueInt32 || kind == kValuePointer;
}

void F_VertexSubmit(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 3) return Fatal("vertex_submit: Illegal argument count");
  if (!a.IsReal(0) || !a.IsReal(1) || !IsNumberOrPointer(a, 2)) return Fatal("vertex_submit: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr) return Fatal("vertex_submit: Illegal vertex buffer specified.");
  // A frozen buffer passes even without a contents format; any other must have been through
  // vertex_end.
  if (buffer->contentsFormat == nullptr && !buffer->frozen)
    return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
  int32_t type = a.Trunc(1);
  if (type < 1 || type > 5) return Fatal("vertex_submit: Primitive type error.");
  VertexBuffer_Submit(buffer, type, Code_Function_GetPointerOrNumber(a.Values(), 2));
}

void F_VertexSubmitUnchecked(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  // The kind test stays even here, ahead of the read of argument 2. Failures are silent, and
  // neither the primitive type nor an unfinished vertex_begin is tested.
  if (buffer == nullptr || !IsNumberOrPointer(a, 2)) return;
  VertexBuffer_Submit(buffer, a.Trunc(1), Code_Function_GetPointerOrNumber(a.Values(), 2));
}

void F_VertexFreeze(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (a.Count() != 1) return Fatal("vertex_freeze: Illegal argument count");
  if (!a.IsReal(0)) return Fatal("vertex_freeze: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
  // Tested before the frozen state, so a buffer still being written gets the message that says
  // what to do.
  if (buffer->writingFormat != nullptr) return Fatal("vertex_freeze: must end the vertex builder first");
  if (buffer->frozen) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
  VertexBuffer_Freeze(buffer);
}

void F_VertexFreezeUnchecked(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  // Only the buffer's existence is tested; its writing and frozen states are left to
  // VertexBuffer_Freeze.
  if (buffer != nullptr) VertexBuffer_Freeze(buffer);
}

void F_VertexGetNumber(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != 1) return Fatal("vertex_get_number: Illegal argument count");
  if (!a.IsReal(0)) return Fatal("vertex_get_number: Illegal argument type");
  const VertexBuffer* buffer = VertexBuffer_Get(a.Trunc(0));
  if (buffer == nullptr) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
  Function_ReturnReal(result, buffer->vertexCount);
}

// The byte buffer and the format of the two creations from a byte buffer, after their checks; false when
// they fail (reported).
bool SourceAndFormat(const BuiltInArgs& a, const char* name, int32_t argumentCount, IBuffer** source,
                     VertexFormat** format) {
  // Fatal returns nothing, so the comma operator reports the error first and then supplies the
  // false.
  if (a.Count() != argumentCount) return Fatal(name, "Illegal argument count"), false;
  if (!AllReal(a)) return Fatal(name, "Illegal argument type"), false;
  *source = Buffer_Get(a.Trunc(0));
  if (*source == nullptr) return Fatal(name, "specified buffer doesn't exists"), false;
  *format = VertexFormat_Find(a.Trunc(1));
  if (*format == nullptr) return Fatal(name, "specified vertex format doesn't exist"), false;
  return true;
}

void F_VertexCreateBufferFromBuffer(ScriptValue* result, const BuiltInArgs& a) {
  const char* name = "vertex_create_buffer_from_buffer";
  Function_ReturnReal(result, -1);
  IBuffer* source = nullptr;
  VertexFormat* format = nullptr;
  if (!SourceAndFormat(a, name, 2, &source, &format)) return;
  // The vertex count divides by the stride: a format without elements makes no buffer.
  if (format->stride <= 0) return Fatal(name, "could not create vertex buffer");
  uint32_t used = static_cast<uint32_t>(std::max(source->m_usedSize, 0));
  // With 100 used bytes and a stride of 12, the call passes 100 bytes, a size of 256 and 100 / 12
  // = 8 vertices; the 4 bytes left over count for no vertex.
  int32_t index =
      VertexBuffer_CreateFromBytes(source->m_data, source->m_size, false, 0, used, std::max<uint32_t>(used, 256),
                                   static_cast<int32_t>(used / static_cast<uint32_t>(format->stride)), format);
  Function_ReturnReal(result, index);
}

void F_VertexCreateBufferFromBufferExt(ScriptValue* result, const BuiltInArgs& a) {
  const char* name = "vertex_create_buffer_from_buffer_ext";
  Function_ReturnReal(result, -1);
  IBuffer* source = nullptr;
  VertexFormat* format = nullptr;
  if (!SourceAndFormat(a, name, 4, &source, &format)) return;
  int32_t count = a.Trunc(3);
  // Multiplied in 64 bits so that the test below sees the true size: a stride of 36 with 100000000
  // vertices is 3600000000 bytes, which would overflow 32 bits.
  int64_t length = static_cast<int64_t>(format->stride) * count;
  // A negative count, or one whose bytes no block could hold, is refused.
  if (count < 0 || length > 0x7FFFFFFF) return Fatal(name, "could not create vertex buffer");
  // The length is exactly stride times count, without the 256 minimum of the plain creation: 10
  // vertices of 12 bytes pass 120 twice. Only a wrap buffer sets the flag, and the offset goes
  // through as truncated.
  int32_t index =
      VertexBuffer_CreateFromBytes(source->m_data, source->m_size, source->m_kind == kBufferWrap, a.Trunc(2),
                                   static_cast<uint32_t>(length), static_cast<uint32_t>(length), count, format);
  Function_ReturnReal(result, index);
}

const BuiltInRegistration kBuiltIns[] = {
    {"vertex_create_buffer", Function_Bind<F_VertexCreateBuffer>, 0},
    {"vertex_create_buffer_ext", Function_Bind<F_VertexCreateBufferExt>, 1},
    {"vertex_delete_buffer", Function_Bind<F_VertexDeleteBuffer>, 1},
    {"vertex_begin", Function_Bind<F_VertexBegin>, 2},
    {"vertex_end", Function_Bind<F_VertexEnd>, 1},
    {"vertex_position", Function_Bind<F_CheckedWrite<kPosition>>, 3},
    {"vertex_position_3d", Function_Bind<F_CheckedWrite<kPosition3D>>, 4},
    {"vertex_colour", Function_Bind<F_CheckedWrite<kColour>>, 3},
    {"vertex_argb", Function_Bind<F_CheckedWrite<kArgb>>, 2},
    {"vertex_texcoord", Function_Bind<F_CheckedWrite<kTexCoord>>, 3},
    {"vertex_normal", Function_Bind<F_CheckedWrite<kNormal>>, 4},
    {"vertex_float1", Function_Bind<F_CheckedWrite<kFloat1>>, 2},
    {"vertex_float2", Function_Bind<F_CheckedWrite<kFloat2>>, 3},
    {"vertex_float3", Function_Bind<F_CheckedWrite<kFloat3>>, 4},
    {"vertex_float4", Function_Bind<F_CheckedWrite<kFloat4>>, 5},
    {"vertex_ubyte4", Function_Bind<F_CheckedWrite<kUByte4>>, 5},
    {"vertex_submit", Function_Bind<F_VertexSubmit>, 3},
    {"vertex_freeze", Function_Bind<F_VertexFreeze>, 1},
    {"vertex_get_number", Function_Bind<F_VertexGetNumber>, 1},
    {"vertex_create_buffer_from_buffer", Function_Bind<F_VertexCreateBufferFromBuffer>, 2},
    {"vertex_create_buffer_from_buffer_ext", Function_Bind<F_VertexCreateBufferFromBufferExt>, 4},
};

// The handlers the release mode swaps, by name: checked, then unchecked.
struct Pair {
  // Must match the name in kBuiltIns, since the swap finds the handler by it.
  const char* name;
  BuiltInHandler checked;
  BuiltInHandler unchecked;
};
// Both columns must use the same Writer. A new element writer needs a row here as well as in
// kBuiltIns, or it stays checked in the unchecked mode.
const Pair kWriterPairs[] = {
    {"vertex_position", Function_Bind<F_CheckedWrite<kPosition>>, Function_Bind<F_UncheckedWrite<kPosition>>},
    {"vertex_position_3d", Function_Bind<F_CheckedWrite<kPosition3D>>, Function_Bind<F_UncheckedWrite<kPosition3D>>},
    {"vertex_colour", Function_Bind<F_CheckedWrite<kColour>>, Function_Bind<F_UncheckedWrite<kColour>>},
    {"vertex_argb", Function_Bind<F_CheckedWrite<kArgb>>, Function_Bind<F_UncheckedWrite<kArgb>>},
    {"vertex_texcoord", Function_Bind<F_CheckedWrite<kTexCoord>>, Function_Bind<F_UncheckedWrite<kTexCoord>>},
    {"vertex_normal", Function_Bind<F_CheckedWrite<kNormal>>, Function_Bind<F_UncheckedWrite<kNormal>>},
    {"vertex_float1", Function_Bind<F_CheckedWrite<kFloat1>>, Function_Bind<F_UncheckedWrite<kFloat1>>},
    {"vertex_float2", Function_Bind<F_CheckedWrite<kFloat2>>, Function_Bind<F_UncheckedWrite<kFloat2>>},
    {"vertex_float3", Function_Bind<F_CheckedWrite<kFloat3>>, Function_Bind<F_UncheckedWrite<kFloat3>>},
    {"vertex_float4", Function_Bind<F_CheckedWrite<kFloat4>>, Function_Bind<F_UncheckedWrite<kFloat4>>},
    {"vertex_ubyte4", Function_Bind<F_CheckedWrite<kUByte4>>, Function_Bind<F_UncheckedWrite<kUByte4>>},
    {"vertex_submit", Function_Bind<F_VertexSubmit>, Function_Bind<F_VertexSubmitUnchecked>},
    {"vertex_freeze", Function_Bind<F_VertexFreeze>, Function_Bind<F_VertexFreezeUnchecked>},
};

}  // namespace

void VertexBuffer_Register() { Function_RegisterTable(kBuiltIns); }

// Works on the names that VertexBuffer_Register puts in, so registration comes first. Each pair
// holds both handlers, so the mode can be switched either way repeatedly.
void VertexBuffer_BindWriters(bool checked) {
  for (const Pair& p : kWriterPairs) Code_Function_Replace(p.name, checked ? p.checked : p.unchecked);
}
