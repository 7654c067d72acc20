// The model table, records, the recordings cache and the model file.
#include "Files/Graphics/Graphics_Model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Recorder.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

// Holds models as lists of primitives and draws them from recordings. The first draw with a
// texture replays the records through the immediate drawing functions into a new recorder; later
// draws with that texture reuse it, recolouring it if needed. Clearing a model frees its records
// and recordings together. Saving and loading turn the records into lines of text and back, with
// ModelPrimitive_IsInteger deciding in both directions how each value is held.
C3DModel** g_Models = nullptr;
int32_t g_ModelCount = 0;

namespace {

// Allocated length of g_Models; g_ModelCount is the part in use, null entries of destroyed models
// included.
int32_t g_ModelSlots = 0;

// Empties the model but keeps the model itself, so its index stays usable. The recordings go too,
// since they were made from these records.
void ClearRecords(C3DModel* model) {
  for (int32_t i = 0; i < model->count; ++i) MemoryManager_Free(model->records[i]);
  MemoryManager_Free(model->records);
  model->records = nullptr;
  model->count = model->capacity = 0;
  GraphicsRecorder* recorder = model->cacheHead;
  while (recorder != nullptr) {
    // Read before the recorder is freed, as the link lives inside it.
    GraphicsRecorder* next = recorder->next;
    GraphicsRecorder_Free(recorder);
    MemoryManager_Free(recorder);
    recorder = next;
  }
  model->cacheHead = model->cacheTail = nullptr;
  model->cacheCount = 0;
}

void Append(C3DModel* model, const ModelPrimitive& record) {
  if (model->count >= model->capacity) {
    // Capacity goes 0, 32, 64 and so on, doubling when full.
    int32_t capacity = 2 * (model->count == 0 ? 16 : model->count);
    model->records = static_cast<ModelPrimitive**>(MemoryManager_ReAlloc(
        model->records, sizeof(ModelPrimitive*) * static_cast<uint32_t>(capacity), __FILE__, __LINE__));
    model->capacity = capacity;
  }
  // Each record has its own allocation, so growing the array moves only pointers.
  auto* copy = static_cast<ModelPrimitive*>(MEM_ALLOC(sizeof(ModelPrimitive), true));
  *copy = record;
  model->records[model->count++] = copy;
}

// Handles from kFirstPageEntryHandle up name texture page entries, smaller ones from 0 up name
// textures, and negative ones mean no texture.
CDeviceTexture* DeviceTextureOf(int64_t texture) {
  if (texture >= kFirstPageEntryHandle) {
    const TexturePageEntry* entry = GR_TPE_FromHandle(texture);
    return entry != nullptr ? GR_TPE_GetRecord(entry) : nullptr;
  }
  return texture >= 0 ? GR_Texture_GetRecord(static_cast<int32_t>(texture)) : nullptr;
}

// Replays the records through the immediate builder; true when one of them took the draw colour.
bool Replay(const C3DModel* model, int64_t texture) {
  bool drawColour = false;
  for (int32_t r = 0; r < model->count; ++r) {
    const ModelPrimitive& p = *model->records[r];
    // A value must be read here as ModelPrimitive_IsInteger says it was stored: n for integers, f
    // for the rest.
    auto f = [&p](int k) { return p.val[k].f; };
    auto n = [&p](int k) { return p.val[k].i; };
    switch (p.kind) {
      case kModelBegin:
        // The primitive type is stored as a float and rounded back. The texture comes from the
        // draw call, not from the record.
        GR_Prim3D_Begin(Real_RoundInt32(f(0)), texture);
        break;
      case kModelEnd:
        GR_Prim3D_End();
        break;
      case kModelVertex:
        GR_Prim3D_Vertex(f(0), f(1), f(2));
        break;
      case kModelVertexColour:
        GR_Prim3D_VertexColour(f(0), f(1), f(2), static_cast<uint32_t>(n(3)), f(4));
        break;
      case kModelVertexTexture:
        GR_Prim3D_VertexTexture(f(0), f(1), f(2), f(3), f(4));
        break;
      case kModelVertexTextureColour:
        GR_Prim3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), static_cast<uint32_t>(n(5)), f(6));
        break;
      case kModelVertexNormal:
        GR_Prim3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5));
        break;
      case kModelVertexNormalColour:
        GR_Prim3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), static_cast<uint32_t>(n(6)), f(7));
        break;
      case kModelVertexNormalTexture:
        GR_Prim3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
        break;
      case kModelVertexNormalTextureColour:
        GR_Prim3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), static_cast<uint32_t>(n(8)),
                                            f(9));
        break;
      case kModelBlock:
        GR_Draw_Block(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
        break;
      case kModelCylinder:
        GR_Draw_Cylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
        break;
      case kModelCone:
        GR_Draw_Cone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
        break;
      case kModelEllipsoid:
        GR_Draw_Ellipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8));
        break;
      case kModelWall:
        GR_Draw_Wall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
        break;
      case kModelFloor:
        GR_Draw_Floor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
        break;
      default:
        // Continues the record loop, so an unknown kind draws nothing and does not reach the
        // colour test below.
        continue;
    }
    switch (p.kind) {
      case kModelVertex:
      case kModelVertexTexture:
      case kModelVertexNormal:
      case kModelVertexNormalTexture:
        drawColour = true;
        break;
      default:
        // Vertices with a colour of their own do not count, but the solid shapes do. This relies
        // on the shape kinds being numbered from kModelBlock up, after the vertex kinds.
        drawColour = drawColour || p.kind >= kModelBlock;
    }
  }
  return drawColour;
}

}  // namespace

// Tells which values of a kind are colours, flags or step counts held as integers. Adding, saving
// and loading all ask here, so a new kind with integer values must be entered here as well as in
// Replay.
bool ModelPrimitive_IsInteger(int32_t kind, int32_t k) {
  switch (kind) {
    case kModelVertexColour:
      return k == 3;
    case kModelVertexTextureColour:
      return k == 5;
    case kModelVertexNormalColour:
      return k == 6;
    case kModelVertexNormalTextureColour:
      return k == 8;
    case kModelCylinder:
    case kModelCone:
      return k == 8 || k == 9;
    case kModelEllipsoid:
      return k == 8;
    default:
      return false;
  }
}

C3DModel* GR_Model_Get(int32_t index) { return index >= 0 && index < g_ModelCount ? g_Models[index] : nullptr; }

int32_t GR_Model_Create() {
  // Takes the lowest free index: with 0, 1 and 3 in use, the new model is 2. The table grows only
  // when no gap is left.
  int32_t index = 0;
  while (index < g_ModelCount && g_Models[index] != nullptr) ++index;
  if (index == g_ModelCount) {
    if (g_ModelCount == g_ModelSlots) {
      g_ModelSlots += 16;
      g_Models = static_cast<C3DModel**>(
          MemoryManager_ReAlloc(g_Models, sizeof(C3DModel*) * static_cast<uint32_t>(g_ModelSlots), __FILE__, __LINE__));
    }
    ++g_ModelCount;
  }
  g_Models[index] = static_cast<C3DModel*>(MEM_ALLOC(sizeof(C3DModel), true));
  return index;
}

void GR_Model_Destroy(int32_t index) {
  C3DModel* model = GR_Model_Get(index);
  if (model == nullptr) return;
  ClearRecords(model);
  MemoryManager_Free(model);
  // The null marks the slot for reuse. The count is not lowered, so the other models keep their
  // indices.
  g_Models[index] = nullptr;
}

void GR_Model_Clear(int32_t index) {
  C3DModel* model = GR_Model_Get(index);
  if (model != nullptr) ClearRecords(model);
}

void GR_Model_FreeAll() {
  // GR_Model_Destroy checks its index against g_ModelCount, so the count may be reset only after
  // this loop.
  for (int32_t i = 0; i < g_ModelCount; ++i) GR_Model_Destroy(i);
  MemoryManager_Free(g_Models);
  g_Models = nullptr;
  g_ModelCount = g_ModelSlots = 0;
}

void GR_Model_AddRecord(int32_t index, int32_t kind, const double* values, int32_t valueCount) {
  C3DModel* model = GR_Model_Get(index);
  if (model == nullptr) return;
  ModelPrimitive record;
  std::memset(&record, 0, sizeof record);
  record.kind = kind;
  // Values past the tenth are ignored, and those not given stay zero from the memset.
  for (int32_t k = 0; k < valueCount && k < 10; ++k) {
    if (ModelPrimitive_IsInteger(kind, k))
      record.val[k].i = Real_TruncInt32(values[k]);
    else
      record.val[k].f = static_cast<float>(values[k]);
  }
  Append(model, record);
}

void GR_Model_Draw(int32_t index, float x, float y, float z, int64_t texture) {
  C3DModel* model = GR_Model_Get(index);
  if (model == nullptr) return;
  // The lowest bit is dropped, so 0xFFFFFF and 0xFFFFFE count as the same colour and cause no
  // recolouring.
  uint32_t colour = g_DrawColour & ~1u;
  GraphicsRecorder* recorder = model->cacheHead;
  while (recorder != nullptr && recorder->texture != texture) recorder = recorder->next;
  if (recorder != nullptr) {
    // Only a recording that took the draw colour and was last given another one needs changing.
    if (recorder->colour != kRecorderColourIndependent && recorder->colour != colour)
      GraphicsRecorder_SetColour(recorder, colour);
  } else {
    recorder = static_cast<GraphicsRecorder*>(MEM_ALLOC(sizeof(GraphicsRecorder), true));
    recorder->colour = colour;
    recorder->texture = texture;
    recorder->deviceTexture = DeviceTextureOf(texture);
    recorder->previous = model->cacheTail;
    if (model->cacheTail != nullptr)
      model->cacheTail->next = recorder;
    else
      model->cacheHead = recorder;
    model->cacheTail = recorder;
    ++model->cacheCount;
    // Set only for the replay, so that drawing goes into this recorder; left set, it would catch
    // later drawing that has nothing to do with the model.
    g_ActiveRecorder = recorder;
    // No record used the draw colour, so later colour changes can leave this recording alone.
    if (!Replay(model, texture)) recorder->colour = kRecorderColourIndependent;
    g_ActiveRecorder = nullptr;
  }
  // The position is applied here and not during the replay, so one recording serves every place
  // the model is drawn.
  GraphicsRecorder_Draw(recorder, x, y, z);
}

std::string GR_Model_WriteFile(const C3DModel* model) {
  std::string text = "100\r\n" + std::to_string(model->count) + "\r\n";
  // Large enough for any float: the biggest has 39 digits before the point, plus a space, sign,
  // point and four decimals.
  char field[64];
  for (int32_t r = 0; r < model->count; ++r) {
    const ModelPrimitive& p = *model->records[r];
    std::snprintf(field, sizeof field, "%d", p.kind);
    text += field;
    for (int32_t k = 0; k < 10; ++k) {
      // Each side converted on its own: the two in one conditional would meet as a float.
      double value = ModelPrimitive_IsInteger(p.kind, k) ? static_cast<double>(p.val[k].i) : p.val[k].f;
      // Four decimals are kept, so 0.00004 is saved as 0.0000, while integers such as 16777215
      // survive unchanged.
      std::snprintf(field, sizeof field, " %10.4f", value);
      text += field;
    }
    text += "\r\n";
  }
  return text;
}

bool GR_Model_ReadFile(C3DModel* model, const uint8_t* bytes, int32_t size) {
  // The non-empty lines; a line ends at CR, LF or a zero byte.
  int32_t at = 0;
  // Skipping whole runs of line ends makes CR LF count as one. The last line needs no ending.
  auto nextLine = [&](std::string* line) {
    while (at < size && (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == 0)) ++at;
    if (at >= size) return false;
    int32_t start = at;
    while (at < size && bytes[at] != '\r' && bytes[at] != '\n' && bytes[at] != 0) ++at;
    line->assign(reinterpret_cast<const char*>(bytes) + start, static_cast<size_t>(at - start));
    return true;
  };
  std::string line;
  if (!nextLine(&line) || line != "100") return false;
  int32_t count = 0;
  // Without a count line, or with one that is not a number, the count is 0 and the read succeeds
  // with no records added.
  if (nextLine(&line)) count = std::atoi(line.c_str());
  for (int32_t r = 0; r < count; ++r) {
    ModelPrimitive record;
    std::memset(&record, 0, sizeof record);
    int used = 0;
    // %n stores how many characters the kind took and is not counted in the result, hence the
    // comparison with 1.
    bool whole = nextLine(&line) && std::sscanf(line.c_str(), "%d%n", &record.kind, &used) == 1;
    // Value by value, as the kind says: a float value read as a float, an integer one read whole and
    // truncated, never through a float (a colour past 2^24 would lose its low bits).
    const char* at = line.c_str() + used;
    // Here at is the text position within the line, hiding the byte offset that nextLine advances.
    for (int32_t k = 0; whole && k < 10; ++k) {
      char* end = nullptr;
      if (ModelPrimitive_IsInteger(record.kind, k))
        record.val[k].i = Real_TruncInt32(std::strtod(at, &end));
      else
        record.val[k].f = std::strtof(at, &end);
      // The conversion leaves end at its start when it finds no number, so a line with fewer than
      // ten values is refused.
      whole = end != at;
      at = end;
    }
    if (!whole) {
      // One bad record drops those already read too, so a failed read never leaves half a model.
      ClearRecords(model);
      return false;
    }
    Append(model, record);
  }
  return true;
}

bool GR_Model_Load(int32_t index, const char* path) {
  C3DModel* model = GR_Model_Get(index);
  if (model == nullptr) return false;
  // Emptied before the file is opened: a load that fails leaves the model empty, not with its
  // earlier contents.
  ClearRecords(model);
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
  if (bytes == nullptr) return false;
  bool ok = GR_Model_ReadFile(model, bytes, size);
  MemoryManager_Free(bytes);
  return ok;
}

bool GR_Model_Save(int32_t index, const char* name) {
  C3DModel* model = GR_Model_Get(index);
  if (model == nullptr) return false;
  std::string text = GR_Model_WriteFile(model);
  return LoadSave_SaveFile(name, text.data(), static_cast<int32_t>(text.size()));
}
