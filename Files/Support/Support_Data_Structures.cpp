// The container id tables, the value comparison, nested marks, slot blocks and the value text form.
#include "Files/Support/Support_Data_Structures.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "Platform/Settings.h"

DsTable g_DsTables[kDsKindCount];
double g_DsPrecision = 1e-08;

namespace {

constexpr int32_t kTableStep = 16;

// Atomic: a worker thread may build a map (response headers) before the main thread files it.
std::atomic<uint32_t> g_NextSerial{1};

void DeleteContainer(DsKind kind, CDS_Base* c) {
  switch (kind) {
    case kDsStack: delete static_cast<CDS_Stack*>(c); break;
    case kDsQueue: delete static_cast<CDS_Queue*>(c); break;
    case kDsList: delete static_cast<CDS_List*>(c); break;
    case kDsMap: delete static_cast<CDS_Map*>(c); break;
    case kDsPriority: delete static_cast<CDS_Priority*>(c); break;
    case kDsGrid: delete static_cast<CDS_Grid*>(c); break;
    default: break;
  }
}

// The containers' form of one value: the kind word whole, then a plain real, a text with its length or an
// array's rows; nothing for any other kind word (a marked real included).
class DsFormWriter final : public ScriptValueFormWriter {
 public:
  explicit DsFormWriter(CStream* stream) : m_stream(stream) {}
  bool WriteHead(const ScriptValue* value) override {
    m_stream->WriteInteger(static_cast<int32_t>(value->kind));
    switch (value->kind) {
      case kValueReal:
        m_stream->WriteReal(value->real);
        return false;
      case kValueString: {
        uint32_t length = ScriptText_Length(value->text);
        m_stream->WriteInteger(static_cast<int32_t>(length));
        m_stream->WriteBytes(value->text, static_cast<int32_t>(length));
        return false;
      }
      case kValueArray:
        return true;
      default:
        return false;
    }
  }
  void WriteCount(int32_t count) override { m_stream->WriteInteger(count); }

 private:
  CStream* m_stream;
};

// A kind word read back: the nested marks go (the form holds no structure), and kinds no value can have
// read as undefined so that nothing trusts a payload that was never written.
uint32_t ReadBackKind(uint32_t word) {
  word &= ~(kValueFlagList | kValueFlagMap);
  return (word & kValueKindMask) <= kValuePointer ? word : kValueUndefined;
}

bool ReadText(ScriptValue* value, DsReader* reader) {
  uint32_t length = 0;
  if (!reader->U32(&length) || length > static_cast<uint64_t>(reader->left)) return reader->ok = false;
  // A length of 0 is the null text; bytes after a NUL are not part of a text.
  value->text = length == 0 ? nullptr : ScriptText_CreateN(reinterpret_cast<const char*>(reader->bytes), length);
  value->kind = kValueString;
  reader->bytes += length;
  reader->left -= length;
  return true;
}

// Reads the current value form, or the legacy one (kind word, real and text for every value, no arrays).
class DsFormReader final : public ScriptValueFormReader {
 public:
  DsFormReader(DsReader* reader, bool legacy) : m_reader(reader), m_legacy(legacy) {}
  ScriptValueHead ReadHead(ScriptValue* value) override {
    uint32_t word = 0;
    if (!m_reader->U32(&word)) return ScriptValueHead::kFailed;
    if (m_legacy) return ReadLegacy(value, word);
    switch (word) {
      case kValueReal:
        value->kind = kValueReal;
        return m_reader->F64(&value->real) ? ScriptValueHead::kComplete : ScriptValueHead::kFailed;
      case kValueString:
        return ReadText(value, m_reader) ? ScriptValueHead::kComplete : ScriptValueHead::kFailed;
      case kValueArray:
        value->kind = kValueArray;
        return ScriptValueHead::kArray;
      default:
        value->kind = ReadBackKind(word);
        return ScriptValueHead::kComplete;
    }
  }
  bool ReadCount(int32_t* count, uint64_t claimed) override {
    uint32_t n = 0;
    if (!m_reader->U32(&n) || n > 0x7FFFFFFFu || !m_reader->Room(n + claimed, 4)) return false;
    *count = static_cast<int32_t>(n);
    return true;
  }

 private:
  ScriptValueHead ReadLegacy(ScriptValue* value, uint32_t word) {
    double x = 0;
    if (!m_reader->F64(&x)) return ScriptValueHead::kFailed;
    ScriptValue text;
    if (!ReadText(&text, m_reader)) return ScriptValueHead::kFailed;
    if ((word & kValueKindMask) == kValueReal) {
      value->real = x;
      value->kind = kValueReal;
    } else if ((word & kValueKindMask) == kValueString) {
      *value = text;
      value->spare = 0;
      return ScriptValueHead::kComplete;
    }
    ScriptValue_Free(&text);
    return ScriptValueHead::kComplete;
  }

  DsReader* m_reader;
  bool m_legacy;
};

}  // namespace

CDS_Base::CDS_Base() : serial(g_NextSerial.fetch_add(1)) {
  if (serial == 0) serial = g_NextSerial.fetch_add(1);  // 0 stands for no structure
}

int32_t Ds_NewSlot(DsKind kind) {
  DsTable& t = g_DsTables[kind];
  for (int32_t id = t.firstFree; id < t.count; ++id) {
    if (t.table[id] == nullptr) {
      t.firstFree = id;
      return id;
    }
  }
  if (t.count >= t.capacity) {
    // The table grows by a step, but the block under it at least doubles, so that a million structures
    // made one after the other copy the table a logarithmic number of times and not at every step.
    t.capacity = t.count + kTableStep;
    MemoryManager_Grow(reinterpret_cast<void**>(&t.table), static_cast<uint64_t>(t.capacity) * sizeof(CDS_Base*));
  }
  t.firstFree = t.count;
  return t.count++;
}

void Ds_Store(DsKind kind, int32_t id, CDS_Base* container) {
  DsTable& t = g_DsTables[kind];
  t.table[id] = container;
  if (id == t.firstFree) ++t.firstFree;
}

int32_t Ds_Add(DsKind kind, CDS_Base* container) {
  int32_t id = Ds_NewSlot(kind);
  Ds_Store(kind, id, container);
  return id;
}

int32_t DsList_NewSlot() { return Ds_NewSlot(kDsList); }

CDS_Base** DsStack_GetTable(int32_t* count) {
  *count = g_DsTables[kDsStack].count;
  return g_DsTables[kDsStack].table;
}
CDS_Base** DsQueue_GetTable(int32_t* count) {
  *count = g_DsTables[kDsQueue].count;
  return g_DsTables[kDsQueue].table;
}
CDS_Base** DsPriority_GetTable(int32_t* count) {
  *count = g_DsTables[kDsPriority].count;
  return g_DsTables[kDsPriority].table;
}
CDS_Base** DsGrid_GetTable(int32_t* count) {
  *count = g_DsTables[kDsGrid].count;
  return g_DsTables[kDsGrid].table;
}

void Ds_Release(DsKind kind, int32_t id) {
  DsTable& t = g_DsTables[kind];
  if (id < 0 || id >= t.count) return;
  t.table[id] = nullptr;
  if (id < t.firstFree) t.firstFree = id;
}

bool Ds_Destroy(DsKind kind, int32_t id) {
  CDS_Base* c = Ds_Get(kind, id);
  if (c == nullptr) return false;
  // Empty the entry first: a structure that names itself among its nested ones then finds nothing there.
  Ds_Release(kind, id);
  DeleteContainer(kind, c);
  return true;
}

void Ds_FreeAll() {
  for (int32_t k = 0; k < kDsKindCount; ++k) {
    DsTable& t = g_DsTables[k];
    for (int32_t id = 0; id < t.count; ++id) Ds_Destroy(static_cast<DsKind>(k), id);
    MemoryManager_Free(t.table);
    t = DsTable{};
  }
}

CDS_List* DsList_Get(int32_t id) { return static_cast<CDS_List*>(Ds_Get(kDsList, id)); }
CDS_Map* DsMap_Get(int32_t id) { return static_cast<CDS_Map*>(Ds_Get(kDsMap, id)); }
CDS_Priority* DsPriority_Get(int32_t id) { return static_cast<CDS_Priority*>(Ds_Get(kDsPriority, id)); }
CDS_Grid* DsGrid_Get(int32_t id) { return static_cast<CDS_Grid*>(Ds_Get(kDsGrid, id)); }

void Ds_SetPrecision(double x) { g_DsPrecision = std::fabs(x); }

int32_t Ds_CompareValues(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == kValueReal && b->kind == kValueReal) {
    // Both sides and their difference go through single precision before the tolerance applies.
    double d = static_cast<double>(static_cast<float>(a->real)) - static_cast<double>(static_cast<float>(b->real));
    float difference = static_cast<float>(d);
    if (g_DsPrecision > std::fabs(difference)) return 0;
    return difference < 0 ? -1 : 1;
  }
  if (a->kind == kValueString && b->kind == kValueString) {
    if (a->text == nullptr || b->text == nullptr) return 1;
    int c = std::strcmp(a->text, b->text);  // compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a->kind == kValueReal ? -1 : 1;
}

void Ds_SetNestedMark(ScriptValue* v, bool map) {
  v->kind |= map ? kValueFlagMap : kValueFlagList;
  DsKind kind = (v->kind & kValueFlagMap) != 0 ? kDsMap : kDsList;
  CDS_Base* target = Ds_Get(kind, Real_TruncInt32(v->real));
  v->spare = target != nullptr ? target->serial : 0;  // serials are never 0: a mark of nothing owns nothing
}

CDS_Base* Ds_NestedTarget(const ScriptValue* v, DsKind* kind) {
  if (!Ds_IsNestedMark(v)) return nullptr;
  *kind = (v->kind & kValueFlagMap) != 0 ? kDsMap : kDsList;
  CDS_Base* target = Ds_Get(*kind, Real_TruncInt32(v->real));
  return target != nullptr && target->serial == v->spare ? target : nullptr;
}

void Ds_DestroyNested(const ScriptValue* v) {
  DsKind kind;
  CDS_Base* target = Ds_NestedTarget(v, &kind);
  if (target == nullptr || target->busy) return;
  Ds_Destroy(kind, Real_TruncInt32(v->real));
}

namespace {

// A list or map being walked for the structures its values own: the next slot of a list, the next node of a
// map (-1 at the end).
struct OwnedWalk {
  CDS_Base* holder;
  DsKind kind;
  int32_t next;
};

OwnedWalk StartWalk(CDS_Base* holder, DsKind kind) {
  return {holder, kind, kind == kDsList ? 0 : static_cast<CDS_Map*>(holder)->FirstNode()};
}

// The walk's next value, null past the last.
const ScriptValue* NextWalkValue(OwnedWalk* walk) {
  if (walk->kind == kDsList) {
    auto* list = static_cast<CDS_List*>(walk->holder);
    return walk->next < list->count ? &list->slots[walk->next++] : nullptr;
  }
  if (walk->next < 0) return nullptr;
  auto* map = static_cast<CDS_Map*>(walk->holder);
  const ScriptValue* value = &map->EntryOf(walk->next)->value;
  walk->next = map->NextNode(walk->next);
  return value;
}

}  // namespace

void Ds_DestroyOwned(CDS_Base* holder, DsKind kind) {
  if (holder->busy) return;
  holder->busy = true;
  OwnedWalk first = StartWalk(holder, kind);
  std::vector<OwnedWalk> deeper;  // the structures being destroyed, innermost last
  for (;;) {
    OwnedWalk* walk = deeper.empty() ? &first : &deeper.back();
    const ScriptValue* value = NextWalkValue(walk);
    if (value == nullptr) {
      if (deeper.empty()) break;
      // Still busy, the structure's destructor only releases its values: what they own is gone already.
      DeleteContainer(walk->kind, walk->holder);
      deeper.pop_back();
      continue;
    }
    DsKind targetKind;
    CDS_Base* target = Ds_NestedTarget(value, &targetKind);
    if (target == nullptr || target->busy) continue;
    // The id goes first: a structure that names one already reached among its own then finds nothing there.
    Ds_Release(targetKind, Real_TruncInt32(value->real));
    target->busy = true;
    deeper.push_back(StartWalk(target, targetKind));
  }
  holder->busy = false;
}

void Ds_GrowSlots(ScriptValue** slots, int64_t count) {
  if (count <= 0) return;
  if (count > kDsLargestSlotBlock) MemoryManager_OutOfMemory();
  *slots = static_cast<ScriptValue*>(MEM_REALLOC(*slots, static_cast<uint32_t>(count * sizeof(ScriptValue))));
}

void Ds_WriteValue(CStream* stream, const ScriptValue* value) {
  DsFormWriter writer(stream);
  ScriptValue_WriteForm(value, &writer);
}

bool DsReader::U32(uint32_t* out) {
  *out = 0;
  if (!ok || left < 4) return ok = false;
  *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  bytes += 4;
  left -= 4;
  return true;
}

bool DsReader::F64(double* out) {
  *out = 0;
  if (!ok || left < 8) return ok = false;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  std::memcpy(out, &bits, sizeof bits);
  bytes += 8;
  left -= 8;
  return true;
}

bool Ds_ReadValue(ScriptValue* value, DsReader* reader, bool legacy) {
  DsFormReader form(reader, legacy);
  if (!ScriptValue_ReadForm(value, &form, false)) {
    reader->ok = false;
    return false;
  }
  return reader->ok;
}

const char* Ds_StreamToHexText(CStream* stream) {
  static const char kDigits[] = "0123456789ABCDEF";
  int64_t count = stream->GetPosition() < stream->GetSize() ? stream->GetPosition() : stream->GetSize();
  if (count <= 0) return nullptr;
  if (count > kLargestBlock / 2) MemoryManager_OutOfMemory();
  char* text = ScriptText_Alloc(static_cast<uint32_t>(count * 2));
  const uint8_t* bytes = stream->GetBuffer();
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

bool Ds_HexTextToStream(const char* text, CStream* stream, DsReader* reader) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  // A digit without its pair, or a pair that is not two digits, means the text was cut or damaged.
  if (length % 2 != 0 || !stream->FromHex(text != nullptr ? text : "")) return false;
  reader->bytes = stream->GetBuffer();
  reader->left = stream->GetSize();
  reader->ok = true;
  return true;
}
