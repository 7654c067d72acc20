// Shader resources: the SHDR chunk (checked whole against the image before anything is added), the shader
// table, and freeing every shader when the game file goes.
//
// Chunk: u32 n, then n entry offsets (0: no entry). Entry words: 0 name, 1 kind (bit 31: a version word
// follows the attributes), 2..9 the vertex and fragment texts of pairs 1..4, 10 attribute count m, 11..10+m
// attribute names; then version v; v >= 1: offset and size of blobs 1..4; v >= 2: offsets of blobs 5 and 6
// at 20+m and 22+m (21+m is not read). Texts are zero-terminated and used in place; an offset of 0 is none.
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Base/VCL.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

// Builds the table that turns shader handles into CShader records. GR_Shader_LoadChunk walks the
// entry offsets twice: CheckEntry tests an entry's words and what they point at, then LoadEntry
// relies on those tests to add a record and compile it. The name, texts and blobs of a loaded
// record point into the file image, so the image has to outlive the table. The record, its
// attribute array, error text and device data are separate allocations, which GR_Shader_FreeAll
// gives back.
CShader** g_Shaders = nullptr;
int32_t g_ShaderCount = 0;

namespace {

constexpr uint32_t kVersionFlag = 0x80000000u;

// Whether a text offset is 0 or starts a zero-terminated text inside the image.
bool TextInside(const GameFileReader& reader, uint32_t offset) {
  if (offset == 0) return true;
  // Keeps size minus offset above zero, so the search below cannot wrap round and run past the
  // image.
  if (offset >= reader.size()) return false;
  return std::memchr(reader.image() + offset, 0, reader.size() - offset) != nullptr;
}

const char* TextAt(uint8_t* image, uint32_t offset) {
  return offset != 0 ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

// The words an entry holds; false (reported) when any of them or what they point at lies outside the image.
bool CheckEntry(const GameFileReader& reader, uint32_t index, uint32_t at) {
  // Eleven words, 44 bytes, are the fixed part: name, kind, eight texts and the attribute count.
  // They must be readable before the count is used.
  if (!reader.Has(at, 11 * 4)) {
    Runner_BadFile("shader %u (offset %u) does not lie inside the file", index, at);
    return false;
  }
  const uint8_t* entry = reader.image() + at;
  uint32_t attributes = GameFile_Get32(entry + 40);
  // Counted in 64 bits, because an attribute count near the 32-bit limit would wrap and pass for a
  // small entry.
  uint64_t words = 11ull + attributes;
  uint32_t kind = GameFile_Get32(entry + 4);
  uint32_t version = 0;
  if (kind & kVersionFlag) {
    // The version word sits behind the attribute names, so it needs its own check before it can
    // tell how many words follow.
    if (!reader.Has(at, 4 * (words + 1))) {
      Runner_BadFile("shader %u: its %u attribute names and version do not lie inside the file", index, attributes);
      return false;
    }
    version = GameFile_Get32(entry + 4 * words);
    // With 2 attributes and version 2 this gives 13 + 1 + 8 + 3 = 25 words, and the last one read
    // is word 22 + 2 = 24.
    words += 1 + (version >= 1 ? 8 : 0) + (version >= 2 ? 3 : 0);
  }
  if (!reader.Has(at, 4 * words)) {
    Runner_BadFile("shader %u: its %u attribute names or blobs do not lie inside the file", index, attributes);
    return false;
  }
  auto word = [entry](uint64_t k) { return GameFile_Get32(entry + 4 * k); };
  if (!TextInside(reader, word(0))) {
    Runner_BadFile("shader %u: its name (offset %u) is not a text inside the file", index, word(0));
    return false;
  }
  for (uint32_t t = 0; t < kShaderTextCount; ++t)
    if (!TextInside(reader, word(2 + t))) {
      Runner_BadFile("shader %u: source text %u (offset %u) is not a text inside the file", index, t + 1, word(2 + t));
      return false;
    }
  for (uint32_t a = 0; a < attributes; ++a)
    if (!TextInside(reader, word(11 + a))) {
      Runner_BadFile("shader %u: attribute name %u (offset %u) is not a text inside the file", index, a,
                     word(11 + a));
      return false;
    }
  if (version >= 1) {
    for (uint32_t b = 0; b < 4; ++b) {
      uint32_t offset = word(12 + attributes + 2 * b), size = word(13 + attributes + 2 * b);
      if (offset != 0 && !reader.Has(offset, size)) {
        Runner_BadFile("shader %u: blob %u (offset %u, %u bytes) does not lie inside the file", index, b + 1, offset,
                       size);
        return false;
      }
    }
  }
  if (version >= 2) {
    for (uint64_t k : {20ull + attributes, 22ull + attributes})
      if (word(k) != 0 && !reader.Has(word(k), 0)) {
        Runner_BadFile("shader %u: a blob (offset %u) does not lie inside the file", index, word(k));
        return false;
      }
  }
  return true;
}

// Reads the entry without range checks, so it must run after CheckEntry has accepted it. The
// record is added before compiling and stays when that fails, so a broken shader still takes a
// handle.
void LoadEntry(uint8_t* image, uint32_t at) {
  const uint8_t* entry = image + at;
  auto word = [entry](uint64_t k) { return GameFile_Get32(entry + 4 * k); };
  uint32_t kind = word(1);
  uint32_t attributes = word(10);
  const char* texts[kShaderTextCount];
  for (int32_t t = 0; t < kShaderTextCount; ++t) texts[t] = TextAt(image, word(2 + t));
  const uint8_t* blobs[6] = {};
  int32_t sizes[4] = {};
  if (kind & kVersionFlag) {
    kind &= ~kVersionFlag;
    uint32_t version = word(11 + attributes);
    if (version >= 1) {
      for (int32_t b = 0; b < 4; ++b) {
        uint32_t offset = word(12 + attributes + 2 * b);
        blobs[b] = offset != 0 ? image + offset : nullptr;
        sizes[b] = static_cast<int32_t>(word(13 + attributes + 2 * b));
      }
    }
    if (version >= 2) {
      blobs[4] = word(20 + attributes) != 0 ? image + word(20 + attributes) : nullptr;
      blobs[5] = word(22 + attributes) != 0 ? image + word(22 + attributes) : nullptr;
    }
  }
  std::vector<const char*> names(attributes);
  for (uint32_t a = 0; a < attributes; ++a) names[a] = TextAt(image, word(11 + a));
  const char* name = TextAt(image, word(0));
  CShader* shader = GR_Shader_Add(name != nullptr ? name : "", static_cast<int32_t>(kind), texts, blobs, sizes,
                                  static_cast<int32_t>(attributes), names.data());
  // A missing text of the Direct3D 9 pair makes the compile fail without a message, whereas a
  // device failure leaves one. Filling in the message matters because a null errorText stands for
  // a compiled shader.
  if (!GR_Shader_Compile(shader) && shader->errorText == nullptr) {
    g_Console->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", shader->name);
    GR_Shader_SetErrorText(shader, "Invalid shader");
  }
}

}  // namespace

bool GR_Shader_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image) {
  GameFileReader reader;
  if (length < 4) {
    Runner_BadFile("the SHDR chunk of %u bytes has no room for its count", length);
    return false;
  }
  uint32_t count = GameFile_Get32(chunk);
  // Dividing the room avoids an overflow in 4 * count: a chunk of 12 bytes has room for (12 - 4) /
  // 4 = 2 entries.
  if (count > (length - 4) / 4) {
    Runner_BadFile("the shader table of %u entries does not fit its chunk of %u bytes", count, length);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = GameFile_Get32(chunk + 4 + 4 * i);
    if (at != 0 && !CheckEntry(reader, i, at)) return false;
  }
  // A separate pass, so a bad last entry cannot leave earlier ones in the table. An offset of 0
  // takes no slot: with offsets 400, 0, 900 and an empty table, the third entry gets handle 1.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = GameFile_Get32(chunk + 4 + 4 * i);
    if (at != 0) LoadEntry(image, at);
  }
  return true;
}

void GR_Shader_InitRecord(CShader* shader, int32_t kind, const char* const texts[kShaderTextCount],
                          const uint8_t* const blobs[6], const int32_t blobSizes[4]) {
  std::memset(shader, 0, sizeof *shader);
  shader->index = -1;
  shader->kind = kind;
  for (int32_t t = 0; t < kShaderTextCount; ++t) shader->texts[t] = texts[t];
  for (int32_t b = 0; b < 6; ++b) shader->blobs[b] = blobs[b];
  for (int32_t b = 0; b < 4; ++b) shader->blobSizes[b] = blobSizes[b];
  // 0 would be a real table index or texture stage, so -1 marks a uniform the shader lacks; the
  // setters refuse it.
  for (int32_t& u : shader->builtIn) u = -1;
}

CShader* GR_Shader_Add(const char* name, int32_t kind, const char* const texts[kShaderTextCount],
                       const uint8_t* const blobs[6], const int32_t blobSizes[4], int32_t attributeCount,
                       const char* const* attributeNames) {
  // The table grows by one pointer per call and may move; the records are allocated apart from it,
  // so CShader pointers already handed out stay valid.
  MemoryManager_ReAllocPtr(reinterpret_cast<void**>(&g_Shaders),
                           static_cast<uint32_t>(sizeof(CShader*) * (g_ShaderCount + 1)), __FILE__, __LINE__);
  auto* shader = static_cast<CShader*>(MEM_ALLOC(sizeof(CShader), true));
  // Clears the whole record, so the attributes, index and name have to be filled in after it.
  GR_Shader_InitRecord(shader, kind, texts, blobs, blobSizes);
  if (attributeCount > 0) {
    shader->attributeNames =
        static_cast<const char**>(MEM_ALLOC(static_cast<uint32_t>(sizeof(const char*) * attributeCount), true));
    for (int32_t a = 0; a < attributeCount; ++a) shader->attributeNames[a] = attributeNames[a];
  }
  shader->attributeCount = attributeCount;
  shader->index = g_ShaderCount;
  shader->name = name;
  g_Shaders[g_ShaderCount++] = shader;
  return shader;
}

CShader* GR_Shader_Get(int32_t handle) {
  return handle >= 0 && handle < g_ShaderCount ? g_Shaders[handle] : nullptr;
}

void GR_Shader_FreeAll() {
  // The fixed-function pipeline comes back before the programs go.
  GR_Shader_SetWanted(nullptr);
  // GR_Shader_SetWanted merely notes the wish; GR_Shader_Apply flushes the batch and takes the
  // program off the device, which has to happen while the programs still exist.
  if (g_CurrentShader != nullptr) GR_Shader_Apply();
  g_WantedShader = g_CurrentShader = nullptr;
  g_ShaderChanged = 0;
  for (int32_t i = 0; i < g_ShaderCount; ++i) {
    CShader* shader = g_Shaders[i];
    GR_Shader_FreeDeviceData(shader);
    MemoryManager_Free(shader->errorText);
    MemoryManager_Free(shader->attributeNames);
    MemoryManager_Free(shader);
  }
  MemoryManager_Free(g_Shaders);
  g_Shaders = nullptr;
  g_ShaderCount = 0;
}
