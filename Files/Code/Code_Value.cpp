// Script values and arrays: release, copy, clone, indexed reads and writes with copy-on-write, equality,
// text form and save form.
#include "Files/Code/Code_Value.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_ValueBuffer.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"
#include "Platform/Settings.h"

ScriptArrayError g_ArrayError;
double g_MathEpsilon = 1e-05;
namespace {
// The first windows of the store (all bytes zero, so real 0 in every slot); deeper calls move it to the heap.
constexpr size_t kArgumentStoreInitial = 64 * kArgumentSlots;
ScriptValue g_ArgumentStoreInitial[kArgumentStoreInitial];
ScriptValue* g_ArgumentStore = g_ArgumentStoreInitial;
size_t g_ArgumentStoreSize = kArgumentStoreInitial;
}  // namespace

ScriptValue* g_Arguments = g_ArgumentStoreInitial;
ScriptArgumentCounts g_ArgumentCounts = {0, 0};
ScriptValue* g_ArgumentsLast = g_ArgumentStoreInitial + kArgumentStoreInitial - 2 * kArgumentSlots;

void Code_GrowArgumentStore() {
  size_t window = static_cast<size_t>(g_Arguments - g_ArgumentStore);
  if (window + 2 * kArgumentSlots <= g_ArgumentStoreSize) return;
  // The values move bitwise, as every other copy of a slot does; the new room holds real 0.
  size_t size = g_ArgumentStoreSize * 2;
  if (size > (size_t{1} << 31) / sizeof(ScriptValue)) MemoryManager_OutOfMemory();
  auto* store = static_cast<ScriptValue*>(
      MemoryManager_Alloc(static_cast<uint32_t>(size * sizeof(ScriptValue)), __FILE__, __LINE__, true));
  std::memcpy(static_cast<void*>(store), g_ArgumentStore, g_ArgumentStoreSize * sizeof(ScriptValue));
  if (g_ArgumentStore != g_ArgumentStoreInitial) MemoryManager_Free(g_ArgumentStore);
  g_ArgumentStore = store;
  g_ArgumentStoreSize = size;
  g_Arguments = store + window;
  g_ArgumentsLast = store + size - 2 * kArgumentSlots;
}

namespace {

// Nested arrays deeper than this are printed as "...": the text form walks them on the call stack.
constexpr int32_t kNestingLimit = 1000;

// Gives up the reference the value holds on the record; true when it was the last one.
bool DropReference(ScriptArray* record, const ScriptValue* holder) {
  if (record->owner == holder) record->owner = nullptr;
  return --record->refs <= 0;
}

// Frees a record that lost its last reference, and every record that loses its last one with it. The
// records still to free wait in a work list rather than on the call stack: an array that holds an array,
// and so on a million deep (a linked list made of arrays), would otherwise overflow it.
void FreeRecords(ScriptArray* record) {
  std::vector<ScriptArray*> pending;
  for (;;) {
    for (int32_t r = 0; r < record->rowCount; ++r) {
      ScriptArrayRow& row = record->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        ScriptValue* element = &row.elements[c];
        if ((element->kind & kValueKindMask) != kValueArray)
          ScriptValue_Free(element);
        else if (element->arr != nullptr && DropReference(element->arr, element))
          pending.push_back(element->arr);
      }
      MemoryManager_Free(row.elements);
    }
    MemoryManager_Free(record->rows);
    MemoryManager_Free(record);
    if (pending.empty()) return;
    record = pending.back();
    pending.pop_back();
  }
}

// The new record shares nothing with the source but its nested arrays; the source's count is untouched.
ScriptArray* CloneRecord(const ScriptArray* source, ScriptValue* newOwner) {
  auto* record = static_cast<ScriptArray*>(MEM_ALLOC(sizeof(ScriptArray), true));
  record->refs = 1;
  record->owner = newOwner;
  record->rowCount = source->rowCount;
  if (source->rowCount > 0) {
    record->rows = static_cast<ScriptArrayRow*>(
        MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptArrayRow)) * static_cast<uint32_t>(source->rowCount), true));
    for (int32_t r = 0; r < source->rowCount; ++r) {
      const ScriptArrayRow& from = source->rows[r];
      ScriptArrayRow& to = record->rows[r];
      to.length = from.length;
      if (from.length > 0) {
        to.elements = static_cast<ScriptValue*>(
            MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptValue)) * static_cast<uint32_t>(from.length), true));
        for (int32_t c = 0; c < from.length; ++c) ScriptValue_CopyFresh(&to.elements[c], &from.elements[c]);
      }
    }
  }
  return record;
}

void FillArrayError(const ScriptArray* record, int32_t row, int32_t column) {
  g_ArrayError.flag = 1;
  g_ArrayError.row = row;
  g_ArrayError.column = column;
  g_ArrayError.rowCount = record != nullptr ? record->rowCount : 0;
  g_ArrayError.rowLength =
      record != nullptr && row >= 0 && row < record->rowCount ? record->rows[row].length : -1;
}

void AppendValueText(char** cursor, char** buffer, int32_t* capacity, const ScriptValue* value, int32_t depth);

void AppendArrayText(char** cursor, char** buffer, int32_t* capacity, ScriptArray* record, int32_t depth) {
  if (record != nullptr && (record->walking != 0 || depth >= kNestingLimit)) {
    TextBuffer_Append(cursor, buffer, capacity, "...");
    return;
  }
  TextBuffer_Append(cursor, buffer, capacity, "{ ");
  if (record != nullptr) {
    record->walking = 1;
    bool first = true;
    for (int32_t r = 0; r < record->rowCount; ++r) {
      const ScriptArrayRow& row = record->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        if (!first) TextBuffer_Append(cursor, buffer, capacity, ",");
        first = false;
        AppendValueText(cursor, buffer, capacity, &row.elements[c], depth + 1);
      }
    }
    record->walking = 0;
  }
  TextBuffer_Append(cursor, buffer, capacity, " }");
}

void AppendValueText(char** cursor, char** buffer, int32_t* capacity, const ScriptValue* value, int32_t depth) {
  char number[400];  // "%.2f" of the largest double takes 312 bytes
  switch (value->kind & kValueKindMask) {
    case kValueReal: {
      double x = value->real;
      if (std::isnan(x)) {
        TextBuffer_Append(cursor, buffer, capacity, "NaN");
        return;
      }
      int64_t whole = Real_TruncInt64(x);
      if (static_cast<double>(whole) == x)
        std::snprintf(number, sizeof number, "%" PRId64, whole);
      else  // two places as printf's "%.2f" gives them in the "C" locale, whatever the process locale
        *std::to_chars(number, number + sizeof number - 1, x, std::chars_format::fixed, 2).ptr = '\0';
      TextBuffer_Append(cursor, buffer, capacity, number);
      return;
    }
    case kValueString:
      if (value->text != nullptr) TextBuffer_Append(cursor, buffer, capacity, value->text);
      return;
    case kValueArray:
      AppendArrayText(cursor, buffer, capacity, value->arr, depth);
      return;
    case kValueInt64:
      std::snprintf(number, sizeof number, "%" PRId64, value->i64);
      TextBuffer_Append(cursor, buffer, capacity, number);
      return;
    case kValueInt32:
      std::snprintf(number, sizeof number, "%d", value->i32);
      TextBuffer_Append(cursor, buffer, capacity, number);
      return;
    case kValueUndefined:
      TextBuffer_Append(cursor, buffer, capacity, "undefined");
      return;
    case kValuePointer:
      std::snprintf(number, sizeof number, "%p", value->ptr);
      TextBuffer_Append(cursor, buffer, capacity, number);
      return;
    default:
      return;
  }
}

// The save game's form of one value: the kind word whole, then a real, a text, an array's rows, an int64 or
// an int32.
class SaveFormWriter final : public ScriptValueFormWriter {
 public:
  explicit SaveFormWriter(IValueBuffer* buffer) : m_buffer(buffer) {}
  bool WriteHead(const ScriptValue* value) override {
    m_buffer->WriteS32(static_cast<int32_t>(value->kind));
    switch (value->kind & kValueKindMask) {
      case kValueReal:
        m_buffer->WriteF64(value->real);
        return false;
      case kValueString:
        m_buffer->WriteString(value->text);
        return false;
      case kValueArray:
        return true;
      case kValueInt64:
        m_buffer->WriteU64(static_cast<uint64_t>(value->i64));
        return false;
      case kValueInt32:
        m_buffer->WriteS32(value->i32);
        return false;
      default:
        return false;
    }
  }
  void WriteCount(int32_t count) override { m_buffer->WriteS32(count); }

 private:
  IValueBuffer* m_buffer;
};

class SaveFormReader final : public ScriptValueFormReader {
 public:
  explicit SaveFormReader(IValueBuffer* buffer) : m_buffer(buffer) {}
  ScriptValueHead ReadHead(ScriptValue* value) override {
    int32_t word = 0;
    if (!m_buffer->ReadS32(&word)) return ScriptValueHead::kFailed;
    uint32_t kindWord = static_cast<uint32_t>(word);
    switch (kindWord & kValueKindMask) {
      case kValueReal: {
        double x = 0;
        if (!m_buffer->ReadF64(&x)) return ScriptValueHead::kFailed;
        value->real = x;
        value->kind = kindWord;
        return ScriptValueHead::kComplete;
      }
      case kValueString: {
        char* text = nullptr;
        if (!m_buffer->ReadString(&text)) return ScriptValueHead::kFailed;
        value->text = ScriptText_Create(text);
        value->kind = kindWord;
        MemoryManager_Free(text);
        return ScriptValueHead::kComplete;
      }
      case kValueArray:
        value->kind = kindWord;
        return ScriptValueHead::kArray;
      case kValueInt64: {
        uint64_t x = 0;
        if (!m_buffer->ReadU64(&x)) return ScriptValueHead::kFailed;
        value->i64 = static_cast<int64_t>(x);
        value->kind = kindWord;
        return ScriptValueHead::kComplete;
      }
      case kValueInt32: {
        int32_t x = 0;
        if (!m_buffer->ReadS32(&x)) return ScriptValueHead::kFailed;
        value->i32 = x;
        value->kind = kindWord;
        return ScriptValueHead::kComplete;
      }
      case kValueUndefined:
      case kValuePointer:
        // A pointer cannot outlive the run that saved it: it loads as the null pointer.
        value->kind = kindWord;
        return ScriptValueHead::kComplete;
      default:
        // Vectors, matrices and unknown kinds carry no payload in the save form: they load as undefined,
        // never as a kind whose payload the built-ins would trust.
        return ScriptValueHead::kComplete;
    }
  }
  bool ReadCount(int32_t* count, uint64_t claimed) override {
    // Every row takes at least its 4-byte length, every element at least its 4-byte kind word.
    return m_buffer->ReadS32(count) && *count >= 0 &&
           static_cast<uint64_t>(*count) + claimed <= m_buffer->Remaining() / 4;
  }

 private:
  IValueBuffer* m_buffer;
};

// An array the form walk is inside: the row it has reached (-1 before the first) and that row's next element.
struct FormCursor {
  ScriptArray* record;
  int32_t row;
  int32_t column;
};

// A count of rows or elements read for a new block, beyond the claimed rows and elements that the blocks made
// so far still wait for, which must also fit one block of the allocator (a hostile save of hundreds of
// megabytes could otherwise ask for more). Once read, the count is claimed in turn. Were the claims not
// counted, every array of a chain could claim all the bytes left again, and reading would cost the square of
// the data's size.
bool ReadBlockCount(ScriptValueFormReader* reader, uint64_t* claimed, int32_t* count) {
  static_assert(sizeof(ScriptArrayRow) <= sizeof(ScriptValue));
  if (!reader->ReadCount(count, *claimed) || static_cast<uint64_t>(*count) * sizeof(ScriptValue) > kLargestBlock)
    return false;
  *claimed += static_cast<uint64_t>(*count);
  return true;
}

// Moves the read walk to the next element slot to fill, reading each row's length and making its block on
// the way in, and leaving the arrays whose rows are all read; each row and element read gives up its claim.
// *slot is null when the walk is done; false when a length does not read.
bool NextSlotToRead(std::vector<FormCursor>* open, ScriptValueFormReader* reader, uint64_t* claimed,
                    ScriptValue** slot) {
  *slot = nullptr;
  while (!open->empty()) {
    FormCursor& at = open->back();
    if (at.row >= 0 && at.column < at.record->rows[at.row].length) {
      *slot = &at.record->rows[at.row].elements[at.column++];
      --*claimed;
      return true;
    }
    if (++at.row >= at.record->rowCount) {
      open->pop_back();
      continue;
    }
    --*claimed;
    int32_t length = 0;
    if (!ReadBlockCount(reader, claimed, &length)) return false;
    at.column = 0;
    if (length == 0) continue;
    ScriptArrayRow& row = at.record->rows[at.row];
    row.elements = static_cast<ScriptValue*>(
        MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptValue)) * static_cast<uint32_t>(length), true));
    row.length = length;  // the zero-filled elements read as real 0 should a later one fail
  }
  return true;
}

}  // namespace

void Code_Main_FreeArguments() {
  for (int32_t i = 0; i < kArgumentSlots; ++i) ScriptValue_Free(&g_Arguments[i]);
  g_ArgumentCounts.used = kArgumentSlots;  // undefined now, not real 0: a return clears every slot
}

void ScriptValue_ReleaseArray(ScriptValue* v) {
  ScriptArray* record = v->arr;
  if (record != nullptr && DropReference(record, v)) FreeRecords(record);
}

void ScriptValue_CopySlow(ScriptValue* dst, const ScriptValue* src) {
  if (dst == src) return;
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, src);  // first, as src may live inside what dst holds
  ScriptValue_Free(dst);
  dst->i64 = copy.i64;
  dst->spare = copy.spare;
  dst->kind = copy.kind;
}

void ScriptValue_CopyDeep(ScriptValue* dst, const ScriptValue* src) {
  if ((src->kind & kValueKindMask) == kValueArray && src->arr != nullptr) {
    dst->arr = CloneRecord(src->arr, dst);
    dst->spare = src->spare;
    dst->kind = src->kind;
    return;
  }
  ScriptValue_CopyFresh(dst, src);
}

ScriptArray* ScriptArray_Create(ScriptValue* owner) {
  auto* record = static_cast<ScriptArray*>(MEM_ALLOC(sizeof(ScriptArray), true));
  record->refs = 1;
  record->owner = owner;
  return record;
}

ScriptArray* ScriptArray_Clone(ScriptArray* record, ScriptValue* newOwner) {
  ScriptArray* clone = CloneRecord(record, newOwner);
  --record->refs;
  return clone;
}

bool ScriptValue_ArrayGet(ScriptValue* dst, const ScriptValue* src, int32_t index) {
  uint32_t kind = src->kind & kValueKindMask;
  if (index == kArrayNoIndex) {
    if (kind == kValueArray && src->arr != nullptr && src->arr->owner == nullptr)
      src->arr->owner = const_cast<ScriptValue*>(src);
    ScriptValue_CopyFresh(dst, src);
    return true;
  }
  if (kind != kValueArray) {
    VM_Error("trying to index variable that is not an array");
    ScriptValue_InitReal(dst, 0);
    return false;
  }
  ScriptArray* record = src->arr;
  int32_t row = index / kArrayRowSize;
  int32_t column = index % kArrayRowSize;
  if (record != nullptr) {
    if (record->owner == nullptr) record->owner = const_cast<ScriptValue*>(src);
    if (row >= 0 && column >= 0 && row < record->rowCount && column < record->rows[row].length) {
      ScriptValue_CopyFresh(dst, &record->rows[row].elements[column]);
      return true;
    }
  }
  FillArrayError(record, row, column);
  ScriptValue_InitReal(dst, 0);
  return false;
}

void ScriptValue_ArraySet(ScriptValue* arrayValue, const ScriptValue* value, int32_t index) {
  ScriptArray* record = arrayValue->arr;
  int32_t row = index / kArrayRowSize;
  int32_t column = index % kArrayRowSize;
  if (record == nullptr || row < 0 || column < 0) {
    FillArrayError(record, row, column);
    return;
  }
  // Take the copy first: value may be an element of this very array, which growth moves.
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, value);
  // The blocks at least double as they grow (MemoryManager_Grow), so that filling an array element by element
  // stays linear; new elements read as real 0.
  if (row >= record->rowCount) {
    MemoryManager_Grow(reinterpret_cast<void**>(&record->rows),
                       (static_cast<uint64_t>(row) + 1) * sizeof(ScriptArrayRow));
    record->rowCount = row + 1;
  }
  ScriptArrayRow& target = record->rows[row];
  if (column >= target.length) {
    MemoryManager_Grow(reinterpret_cast<void**>(&target.elements),
                       (static_cast<uint64_t>(column) + 1) * sizeof(ScriptValue));
    target.length = column + 1;
  }
  ScriptValue* slot = &target.elements[column];
  ScriptValue_Free(slot);
  slot->i64 = copy.i64;
  slot->spare = copy.spare;
  slot->kind = copy.kind;
}

void ScriptValue_AssignIndexedSlow(ScriptValue* variable, const ScriptValue* value, int32_t index) {
  if (index == kArrayNoIndex) {
    if ((variable->kind & kValueKindMask) == kValueArray && (value->kind & kValueKindMask) == kValueArray &&
        value->arr != nullptr && value->arr->owner == nullptr)
      value->arr->owner = const_cast<ScriptValue*>(value);
    ScriptValue_CopySlow(variable, value);
    return;
  }
  if ((variable->kind & kValueKindMask) != kValueArray) {
    ScriptValue copy;
    ScriptValue_CopyFresh(&copy, value);  // value may be the variable itself
    ScriptValue_Free(variable);
    variable->arr = nullptr;
    variable->kind = kValueArray;
    variable->arr = ScriptArray_Create(variable);
    ScriptValue_ArraySet(variable, &copy, index);
    ScriptValue_Free(&copy);
    return;
  }
  ScriptArray* record = variable->arr;
  if (record == nullptr) {
    record = ScriptArray_Create(variable);
    variable->arr = record;
  } else if (record->owner != variable && record->refs != 1) {
    record = ScriptArray_Clone(record, variable);
    variable->arr = record;
  }
  if (record->owner == nullptr) record->owner = variable;
  ScriptValue_ArraySet(variable, value, index);
}

bool ScriptValue_Equal(const ScriptValue* a, const ScriptValue* b) {
  uint32_t kind = a->kind & kValueKindMask;
  if (kind != (b->kind & kValueKindMask)) return false;
  switch (kind) {
    case kValueReal:
      return std::fabs(a->real - b->real) < g_MathEpsilon;
    case kValueString:
      if (a->text == b->text) return true;
      if (a->text == nullptr || b->text == nullptr) return false;
      return ScriptText_Length(a->text) == ScriptText_Length(b->text) &&
             std::memcmp(a->text, b->text, ScriptText_Length(a->text)) == 0;
    case kValueUndefined:
      return true;
    case kValueInt64:
      return a->i64 == b->i64;
    case kValueInt32:
      return a->i32 == b->i32;
    case kValuePointer:
      return a->ptr == b->ptr;
    default:
      return false;
  }
}

void TextBuffer_Append(char** cursor, char** buffer, int32_t* capacity, const char* text) {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  size_t used = *buffer != nullptr ? static_cast<size_t>(*cursor - *buffer) : 0;
  if (*buffer == nullptr || used + length + 1 > static_cast<size_t>(*capacity)) {
    size_t needed = used + length + 1;
    size_t grown = static_cast<size_t>(*capacity) * 2;
    if (grown < needed + 1) grown = needed + 1;
    if (grown > kScriptTextLongest) grown = needed;
    if (grown > kScriptTextLongest) MemoryManager_OutOfMemory();
    *buffer = static_cast<char*>(MemoryManager_ReAlloc(*buffer, static_cast<uint32_t>(grown), __FILE__, __LINE__));
    *capacity = static_cast<int32_t>(grown);
    *cursor = *buffer + used;
  }
  std::memcpy(*cursor, text, length + 1);
  *cursor += length;
}

void ScriptValue_AppendText(char** cursor, char** buffer, int32_t* capacity, const ScriptValue* value) {
  AppendValueText(cursor, buffer, capacity, value, 0);
}

void ScriptValue_Save(const ScriptValue* value, IValueBuffer* buffer) {
  SaveFormWriter writer(buffer);
  ScriptValue_WriteForm(value, &writer);
}

bool ScriptValue_Load(ScriptValue* value, IValueBuffer* buffer) {
  SaveFormReader reader(buffer);
  return ScriptValue_ReadForm(value, &reader, true);
}

void ScriptValue_WriteForm(const ScriptValue* value, ScriptValueFormWriter* writer) {
  std::vector<FormCursor> open;  // innermost last, each marked as walked until its rows are written
  for (;;) {
    if (writer->WriteHead(value)) {
      ScriptArray* record = value->arr;
      if (record == nullptr || record->walking != 0) {
        writer->WriteCount(0);
      } else {
        record->walking = 1;
        writer->WriteCount(record->rowCount);
        open.push_back({record, -1, 0});
      }
    }
    // On to the next element of the innermost array, writing each row's length on the way in.
    value = nullptr;
    while (value == nullptr) {
      if (open.empty()) return;
      FormCursor& at = open.back();
      if (at.row >= 0 && at.column < at.record->rows[at.row].length) {
        value = &at.record->rows[at.row].elements[at.column++];
      } else if (++at.row < at.record->rowCount) {
        at.column = 0;
        writer->WriteCount(at.record->rows[at.row].length);
      } else {
        at.record->walking = 0;
        open.pop_back();
      }
    }
  }
}

bool ScriptValue_ReadForm(ScriptValue* value, ScriptValueFormReader* reader, bool ownRecords) {
  ScriptValue* whole = value;
  std::vector<FormCursor> open;  // innermost last
  uint64_t claimed = 0;          // the rows and elements of the open arrays not read yet
  for (;;) {
    ScriptValue_InitUndefined(value);
    ScriptValueHead head = reader->ReadHead(value);
    if (head == ScriptValueHead::kFailed) break;
    if (head == ScriptValueHead::kArray) {
      int32_t rowCount = 0;
      if (!ReadBlockCount(reader, &claimed, &rowCount)) break;
      ScriptArray* record = ScriptArray_Create(ownRecords ? value : nullptr);
      value->arr = record;
      if (rowCount > 0) {
        record->rows = static_cast<ScriptArrayRow*>(
            MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptArrayRow)) * static_cast<uint32_t>(rowCount), true));
        record->rowCount = rowCount;
        open.push_back({record, -1, 0});
      }
    }
    if (!NextSlotToRead(&open, reader, &claimed, &value)) break;
    if (value == nullptr) return true;
  }
  // Everything read so far hangs from the whole value, the unread rows and elements empty or real 0.
  ScriptValue_Free(whole);
  return false;
}
