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

// Nested arrays deeper than this are not walked by the text forms, the save and the load: a save that
// claims more is damaged, and an array that contains itself would otherwise be walked for ever.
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

void SaveValue(const ScriptValue* value, IValueBuffer* buffer, int32_t depth) {
  buffer->WriteS32(static_cast<int32_t>(value->kind));
  switch (value->kind & kValueKindMask) {
    case kValueReal:
      buffer->WriteF64(value->real);
      return;
    case kValueString:
      buffer->WriteString(value->text);
      return;
    case kValueArray: {
      // An array without a record, one that contains itself and one nested too deep are saved as an array
      // without rows, so that the load always finds the row count it expects.
      ScriptArray* record = value->arr;
      if (record == nullptr || record->walking != 0 || depth >= kNestingLimit) {
        buffer->WriteS32(0);
        return;
      }
      record->walking = 1;
      buffer->WriteS32(record->rowCount);
      for (int32_t r = 0; r < record->rowCount; ++r) {
        const ScriptArrayRow& row = record->rows[r];
        buffer->WriteS32(row.length);
        for (int32_t c = 0; c < row.length; ++c) SaveValue(&row.elements[c], buffer, depth + 1);
      }
      record->walking = 0;
      return;
    }
    case kValueInt64:
      buffer->WriteU64(static_cast<uint64_t>(value->i64));
      return;
    case kValueInt32:
      buffer->WriteS32(value->i32);
      return;
    default:
      return;
  }
}

bool LoadValue(ScriptValue* value, IValueBuffer* buffer, int32_t depth) {
  ScriptValue_InitUndefined(value);
  int32_t word = 0;
  if (!buffer->ReadS32(&word)) return false;
  uint32_t kindWord = static_cast<uint32_t>(word);
  switch (kindWord & kValueKindMask) {
    case kValueReal: {
      double x = 0;
      if (!buffer->ReadF64(&x)) return false;
      value->real = x;
      value->kind = kindWord;
      return true;
    }
    case kValueString: {
      char* text = nullptr;
      if (!buffer->ReadString(&text)) return false;
      value->text = ScriptText_Create(text);
      value->kind = kindWord;
      MemoryManager_Free(text);
      return true;
    }
    case kValueArray: {
      int32_t rowCount = 0;
      if (depth >= kNestingLimit || !buffer->ReadS32(&rowCount)) return false;
      // Every row takes at least its 4-byte length, every element at least its 4-byte kind word.
      if (rowCount < 0 || static_cast<uint32_t>(rowCount) > buffer->Remaining() / 4) return false;
      value->kind = kindWord;
      ScriptArray* record = ScriptArray_Create(value);
      value->arr = record;
      if (rowCount == 0) return true;
      record->rows = static_cast<ScriptArrayRow*>(
          MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptArrayRow)) * static_cast<uint32_t>(rowCount), true));
      record->rowCount = rowCount;
      for (int32_t r = 0; r < rowCount; ++r) {
        int32_t length = 0;
        if (!buffer->ReadS32(&length) || length < 0 || static_cast<uint32_t>(length) > buffer->Remaining() / 4) {
          ScriptValue_Free(value);
          return false;
        }
        ScriptArrayRow& row = record->rows[r];
        if (length == 0) continue;
        row.elements = static_cast<ScriptValue*>(
            MEM_ALLOC(static_cast<uint32_t>(sizeof(ScriptValue)) * static_cast<uint32_t>(length), true));
        row.length = length;  // the zero-filled elements read as real 0 should a later one fail
        for (int32_t c = 0; c < length; ++c) {
          if (!LoadValue(&row.elements[c], buffer, depth + 1)) {
            ScriptValue_Free(value);
            return false;
          }
        }
      }
      return true;
    }
    case kValueInt64: {
      uint64_t x = 0;
      if (!buffer->ReadU64(&x)) return false;
      value->i64 = static_cast<int64_t>(x);
      value->kind = kindWord;
      return true;
    }
    case kValueInt32: {
      int32_t x = 0;
      if (!buffer->ReadS32(&x)) return false;
      value->i32 = x;
      value->kind = kindWord;
      return true;
    }
    case kValueUndefined:
    case kValuePointer:
      // A pointer cannot outlive the run that saved it: it loads as the null pointer.
      value->kind = kindWord;
      return true;
    default:
      // Vectors, matrices and unknown kinds carry no payload in the save form: they load as undefined,
      // never as a kind whose payload the built-ins would trust.
      return true;
  }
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

void ScriptValue_Save(const ScriptValue* value, IValueBuffer* buffer) { SaveValue(value, buffer, 0); }

bool ScriptValue_Load(ScriptValue* value, IValueBuffer* buffer) { return LoadValue(value, buffer, 0); }
