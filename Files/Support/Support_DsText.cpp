// The hexadecimal text forms of stacks, queues, lists, priority queues and grids: little-endian u32 fields
// and values in a memory stream, two upper-case digits per byte. Texts written by one run are read by
// another, so the layouts are fixed byte for byte.
//
// Reading builds the new contents aside and installs them only when the whole text was read: a text of
// another kind, a cut one (a missing digit, a count larger than the bytes that follow) or an inconsistent
// one (a queue head or tail outside its storage) leaves the container as it was.
#include <cstdint>

#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kStackForm = 101;
constexpr uint32_t kQueueForm = 201;
constexpr uint32_t kListForm = 301;
constexpr uint32_t kPriorityForm = 501;
constexpr uint32_t kGridForm = 601;

// The fewest bytes one value takes: its kind word; the legacy form always has a real and a length too.
uint32_t MinValueBytes(bool legacy) { return legacy ? 16 : 4; }

void WriteU32(CStream* stream, int64_t value) { stream->WriteInteger(static_cast<int32_t>(value)); }

void WriteValues(CStream* stream, const ScriptValue* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) Ds_WriteValue(stream, &values[i]);
}

void FreeValues(ScriptValue* values, int64_t n) {
  for (int64_t i = 0; i < n; ++i) ScriptValue_Free(&values[i]);
  MemoryManager_Free(values);
}

// n values into a new block of exactly n slots (null for none); false, with nothing kept, when they do not
// all read. The values after the one being read claim their fewest bytes meanwhile.
bool ReadValues(DsReader* reader, int64_t n, bool legacy, ScriptValue** out) {
  *out = nullptr;
  uint32_t least = MinValueBytes(legacy);
  if (!reader->Room(static_cast<uint64_t>(n), least)) return false;
  ScriptValue* values = nullptr;
  Ds_GrowSlots(&values, n);
  reader->claimed += static_cast<uint64_t>(n) * least;
  for (int64_t i = 0; i < n; ++i) {
    reader->claimed -= least;
    if (!Ds_ReadValue(&values[i], reader, legacy)) {
      FreeValues(values, i);
      return false;
    }
  }
  *out = values;
  return true;
}

// Opens a text form of the given kind: false when the text is not hexadecimal or is of another kind.
bool OpenForm(const char* text, uint32_t form, CStream* stream, DsReader* reader) {
  uint32_t id = 0;
  return Ds_HexTextToStream(text, stream, reader) && reader->U32(&id) && id == form;
}

// A count field that must also fit the container's 32-bit counts.
bool ReadCount(DsReader* reader, uint32_t* count) { return reader->U32(count) && *count <= 0x7FFFFFFFu; }

}  // namespace

const char* CDS_Stack::Write() const {
  CStream stream;
  WriteU32(&stream, kStackForm);
  WriteU32(&stream, count);
  WriteValues(&stream, slots, count);
  return Ds_StreamToHexText(&stream);
}

bool CDS_Stack::Read(const char* text, bool legacy) {
  CStream stream;
  DsReader reader{};
  uint32_t n = 0;
  ScriptValue* values = nullptr;
  if (!OpenForm(text, kStackForm, &stream, &reader) || !ReadCount(&reader, &n) ||
      !ReadValues(&reader, n, legacy, &values))
    return false;
  Clear();
  MemoryManager_Free(slots);
  slots = values;
  count = capacity = static_cast<int32_t>(n);
  return true;
}

const char* CDS_Queue::Write() const {
  CStream stream;
  WriteU32(&stream, kQueueForm);
  WriteU32(&stream, tail);
  WriteU32(&stream, head);
  WriteU32(&stream, capacity);
  WriteValues(&stream, slots, capacity);  // every slot, those outside head..tail-1 included
  return Ds_StreamToHexText(&stream);
}

bool CDS_Queue::Read(const char* text, bool legacy) {
  CStream stream;
  DsReader reader{};
  uint32_t t = 0, h = 0, n = 0;
  ScriptValue* values = nullptr;
  if (!OpenForm(text, kQueueForm, &stream, &reader) || !reader.U32(&t) || !reader.U32(&h) || !ReadCount(&reader, &n) ||
      h > t || t > n || !ReadValues(&reader, n, legacy, &values))
    return false;
  Clear();
  MemoryManager_Free(slots);
  slots = values;
  tail = static_cast<int32_t>(t);
  head = static_cast<int32_t>(h);
  capacity = static_cast<int32_t>(n);
  return true;
}

const char* CDS_List::Write() const {
  CStream stream;
  WriteU32(&stream, kListForm);
  WriteU32(&stream, count);
  WriteValues(&stream, slots, count);
  return Ds_StreamToHexText(&stream);
}

bool CDS_List::Read(const char* text, bool legacy) {
  CStream stream;
  DsReader reader{};
  uint32_t n = 0;
  ScriptValue* values = nullptr;
  if (!OpenForm(text, kListForm, &stream, &reader) || !ReadCount(&reader, &n) ||
      !ReadValues(&reader, n, legacy, &values))
    return false;
  Clear();  // destroys what the old values owned
  MemoryManager_Free(slots);
  slots = values;
  count = capacity = static_cast<int32_t>(n);
  return true;
}

const char* CDS_Priority::Write() const {
  CStream stream;
  WriteU32(&stream, kPriorityForm);
  WriteU32(&stream, count);
  WriteValues(&stream, priorities, count);
  WriteValues(&stream, values, count);
  return Ds_StreamToHexText(&stream);
}

bool CDS_Priority::Read(const char* text, bool legacy) {
  CStream stream;
  DsReader reader{};
  uint32_t n = 0;
  ScriptValue* readPriorities = nullptr;
  ScriptValue* readValues = nullptr;
  if (!OpenForm(text, kPriorityForm, &stream, &reader) || !ReadCount(&reader, &n)) return false;
  // The values follow the priorities: they claim their bytes while the priorities are read.
  uint64_t valueBytes = static_cast<uint64_t>(n) * MinValueBytes(legacy);
  reader.claimed += valueBytes;
  if (!ReadValues(&reader, n, legacy, &readPriorities)) return false;
  reader.claimed -= valueBytes;
  if (!ReadValues(&reader, n, legacy, &readValues)) {
    FreeValues(readPriorities, n);
    return false;
  }
  Clear();
  values = readValues;
  priorities = readPriorities;
  count = valuesCapacity = prioritiesCapacity = static_cast<int32_t>(n);
  return true;
}

const char* CDS_Grid::Write() const {
  CStream stream;
  WriteU32(&stream, kGridForm);
  WriteU32(&stream, width);
  WriteU32(&stream, height);
  if (cells != nullptr)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) Ds_WriteValue(&stream, &cells[x + static_cast<int64_t>(y) * width]);
  return Ds_StreamToHexText(&stream);
}

bool CDS_Grid::Read(const char* text, bool legacy) {
  CStream stream;
  DsReader reader{};
  uint32_t w = 0, h = 0;
  if (!OpenForm(text, kGridForm, &stream, &reader) || !ReadCount(&reader, &w) || !ReadCount(&reader, &h)) return false;
  int64_t n = static_cast<int64_t>(w) * h;
  // The cells come column by column; the grid keeps them row by row.
  ScriptValue* columns = nullptr;
  if (!ReadValues(&reader, n, legacy, &columns)) return false;
  Free();
  if (n > 0) {
    Ds_GrowSlots(&cells, n);
    for (int64_t x = 0, i = 0; x < w; ++x)
      for (int64_t y = 0; y < h; ++y) cells[x + y * w] = columns[i++];  // moved
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
  }
  MemoryManager_Free(columns);
  return true;
}
