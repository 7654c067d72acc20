// Script values and arrays: the 16-byte value every part of the script engine handles, the shared
// two-dimensional array with its copy-on-write rule, and the operations that copy, release, index, compare,
// print and save values. Also the run's argument slots argument0..argument15.
//
// Ownership in short: a value owns its payload. A string holds one reference to an immutable text (see
// Code_Text.h), an array one reference to its record. Values given to a function are borrowed unless the
// function says it takes them; values a function writes into "out" belong to the caller, who frees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_Text.h"

// Kinds, the low 24 bits of the kind word.
constexpr uint32_t kValueReal = 0;
constexpr uint32_t kValueString = 1;
constexpr uint32_t kValueArray = 2;
constexpr uint32_t kValueInt64 = 3;
constexpr uint32_t kValueInt32 = 4;
constexpr uint32_t kValueUndefined = 5;
constexpr uint32_t kValuePointer = 6;
constexpr uint32_t kValueVector = 7;  // tested by some built-ins; no operation here gives it a meaning
constexpr uint32_t kValueMatrix = 8;
constexpr uint32_t kValueKindMask = 0x00FFFFFFu;
// Flags in the high byte, set by the container built-ins on reals holding a nested container id.
constexpr uint32_t kValueFlagList = 0x40000000u;
constexpr uint32_t kValueFlagMap = 0x80000000u;

// An array index is row * 32000 + column; this value stands for no index (the whole value).
constexpr int32_t kArrayNoIndex = INT32_MIN;
constexpr int32_t kArrayRowSize = 32000;

struct ScriptArray;

struct ScriptValue {
  union {
    double real;
    int64_t i64;
    int32_t i32;  // the first 4 bytes
    void* ptr;    // all 8 bytes
    const char* text;  // a reference-counted text (Code_Text.h), or null
    ScriptArray* arr;  // may be null for an array value that has no record yet
  };
  // Goes with the kind word through every copy and move: a container's mark on the kind word names its
  // structure only together with the serial kept here (Support_Data_Structures.h). The Init writers set 0.
  uint32_t spare;
  uint32_t kind;  // kind word: kind in the low 24 bits, flags above
};
static_assert(sizeof(ScriptValue) == 16, "script values are 16 bytes");

struct ScriptArrayRow {
  int32_t length;  // elements in use; the block behind elements may be larger, zero-filled past length
  ScriptValue* elements;
};

struct ScriptArray {
  int32_t refs;          // values holding the record
  ScriptArrayRow* rows;  // rowCount rows in use; the block may be larger, zero-filled past rowCount
  ScriptValue* owner;    // the value that may write in place while the record is shared; compared, never read
  int32_t rowCount;
  int32_t walking;       // set while a text form or save walks the record, to stop at a cycle
};

// Details of the last index out of range, read by the virtual machine to word its messages.
struct ScriptArrayError {
  uint8_t flag;
  int32_t row;
  int32_t column;
  int32_t rowCount;   // 0 when the value held no record
  int32_t rowLength;  // -1 when the row does not exist
};
extern ScriptArrayError g_ArrayError;

// Tolerance of real comparisons (ScriptValue_Equal and the compare operations); math_set_epsilon sets it.
extern double g_MathEpsilon;

// The values argument0..argument15 of the running script and its argument_count.
constexpr int32_t kArgumentSlots = 16;
// The running script's slots: a window of kArgumentSlots values in the argument store. A script call
// moves the window up past the caller's slots in use (to slots that all hold real 0: every slot of the
// store from the greater of the two counts of g_ArgumentCounts on does), and its return clears what it
// used and moves it back, so the caller's slots stay where they are during the call. The store may move
// when it grows (Code_GrowArgumentStore): hold indices into it across a call, not pointers.
extern ScriptValue* g_Arguments;
// The running script's two counts, side by side so a call saves both in its frame record (VMFrame) and its
// return puts both back, one move each.
struct ScriptArgumentCounts {
  // The slots from this one on hold real 0 (all bytes zero), unless below count: a script's return clears
  // only the slots below the greater of the two. Whoever writes a slot at or above it raises it past that
  // slot.
  int32_t used;
  int32_t count;  // argument_count
};
extern ScriptArgumentCounts g_ArgumentCounts;
// The last window start the store holds whole: a call may move the window up while g_Arguments is below.
extern ScriptValue* g_ArgumentsLast;
// Makes the store hold the window above the current one (g_Arguments < g_ArgumentsLast after it).
void Code_GrowArgumentStore();
// Shut-down: frees the running script's 16 argument slots.
void Code_Main_FreeArguments();

inline uint32_t ScriptValue_Kind(const ScriptValue* v) { return v->kind & kValueKindMask; }
// Strings and arrays hold references; every other kind is plain bits.
inline bool ScriptValue_KindHoldsReference(uint32_t kindWord) { return (kindWord & kValueKindMask) - 1u < 2u; }

// A number of any kind as its value; every other kind reads as 0 (what built-ins and built-in variables
// that take reals without a kind check see).
inline double ScriptValue_NumberOrZero(const ScriptValue* v) {
  switch (v->kind & kValueKindMask) {
    case kValueReal: return v->real;
    case kValueInt32: return v->i32;
    case kValueInt64: return static_cast<double>(v->i64);
    default: return 0.0;
  }
}

// Writers that treat the destination as raw storage (nothing in it is released); the spare word becomes 0.
inline void ScriptValue_InitReal(ScriptValue* v, double x) {
  v->real = x;
  v->spare = 0;
  v->kind = kValueReal;
}
inline void ScriptValue_InitInt32(ScriptValue* v, int32_t x) {
  v->i64 = 0;
  v->i32 = x;
  v->spare = 0;
  v->kind = kValueInt32;
}
inline void ScriptValue_InitInt64(ScriptValue* v, int64_t x) {
  v->i64 = x;
  v->spare = 0;
  v->kind = kValueInt64;
}
inline void ScriptValue_InitPointer(ScriptValue* v, void* p) {
  v->ptr = p;
  v->spare = 0;
  v->kind = kValuePointer;
}
inline void ScriptValue_InitUndefined(ScriptValue* v) {
  v->i64 = 0;
  v->spare = 0;
  v->kind = kValueUndefined;
}
// Adopts text: the value takes over the caller's reference (a text from ScriptText_Create and the like).
inline void ScriptValue_InitText(ScriptValue* v, const char* text) {
  v->text = text;
  v->spare = 0;
  v->kind = kValueString;
}
// A new string value holding a copy of a C string (null stays null).
inline void ScriptValue_InitString(ScriptValue* v, const char* s) { ScriptValue_InitText(v, ScriptText_Create(s)); }

void ScriptValue_ReleaseArray(ScriptValue* v);  // out of line: the array part of ScriptValue_Free

// Releases the payload and leaves the value undefined (kind word exactly 5, payload 0).
inline void ScriptValue_Free(ScriptValue* v) {
  uint32_t kind = v->kind & kValueKindMask;
  if (kind == kValueString)
    ScriptText_Release(v->text);
  else if (kind == kValueArray)
    ScriptValue_ReleaseArray(v);
  v->i64 = 0;
  v->kind = kValueUndefined;
}

// Copies the spare word and the kind word, which lie side by side, as one 8-byte piece (copied word by word,
// the compiler joins the two in a vector register).
inline void ScriptValue_CopyKindPiece(ScriptValue* dst, const ScriptValue* src) {
  static_assert(offsetof(ScriptValue, kind) == offsetof(ScriptValue, spare) + 4);
  uint64_t piece;
  std::memcpy(&piece, reinterpret_cast<const char*>(src) + offsetof(ScriptValue, spare), 8);
  std::memcpy(reinterpret_cast<char*>(dst) + offsetof(ScriptValue, spare), &piece, 8);
}

// Copies src into dst, which holds no value: strings and array records gain a reference. The kind word is
// copied whole (flags included), and the spare word with it.
inline void ScriptValue_CopyFresh(ScriptValue* dst, const ScriptValue* src) {
  dst->i64 = src->i64;
  ScriptValue_CopyKindPiece(dst, src);
  uint32_t kind = src->kind & kValueKindMask;
  if (kind == kValueString)
    ScriptText_Retain(src->text);
  else if (kind == kValueArray && src->arr != nullptr)
    ++src->arr->refs;
}

void ScriptValue_CopySlow(ScriptValue* dst, const ScriptValue* src);
// Assignment: dst's old payload is released (a string, or an array reference), then src is copied in as by
// ScriptValue_CopyFresh. Safe when src lies inside what dst held.
inline void ScriptValue_Copy(ScriptValue* dst, const ScriptValue* src) {
  if (!ScriptValue_KindHoldsReference(dst->kind) && !ScriptValue_KindHoldsReference(src->kind)) {
    dst->i64 = src->i64;
    ScriptValue_CopyKindPiece(dst, src);
    return;
  }
  ScriptValue_CopySlow(dst, src);
}

// Moves src's payload into dst (raw storage); src is left undefined. Nothing is counted.
inline void ScriptValue_Move(ScriptValue* dst, ScriptValue* src) {
  dst->i64 = src->i64;
  ScriptValue_CopyKindPiece(dst, src);
  src->i64 = 0;
  src->kind = kValueUndefined;
}

// As ScriptValue_CopyFresh, except that an array gets its own clone (owned by dst); nested arrays inside
// it are shared. src keeps its reference.
void ScriptValue_CopyDeep(ScriptValue* dst, const ScriptValue* src);

ScriptArray* ScriptArray_Create(ScriptValue* owner);
// A private copy of a shared record for the holder that gives up its reference to it (copy-on-write): the
// new record has one reference and the given owner; the source loses one reference but is never freed.
ScriptArray* ScriptArray_Clone(ScriptArray* record, ScriptValue* newOwner);

// Reads src (no index: the whole value) or one element of it into dst (raw storage). False with real 0 in
// dst and g_ArrayError filled when the index is out of range; indexing a value that is not an array is the
// fatal error "trying to index variable that is not an array".
bool ScriptValue_ArrayGet(ScriptValue* dst, const ScriptValue* src, int32_t index);
// Stores a copy of value at index in the array value, growing rows and elements as needed (new slots read
// as real 0). A negative row or column fills g_ArrayError and stores nothing.
void ScriptValue_ArraySet(ScriptValue* arrayValue, const ScriptValue* value, int32_t index);

void ScriptValue_AssignIndexedSlow(ScriptValue* variable, const ScriptValue* value, int32_t index);
// The one entry through which variables are assigned (variable lists and built-in setters): the whole
// value, or one element with copy-on-write of a shared array.
inline void ScriptValue_AssignIndexed(ScriptValue* variable, const ScriptValue* value, int32_t index) {
  if (index == kArrayNoIndex && !ScriptValue_KindHoldsReference(variable->kind) &&
      !ScriptValue_KindHoldsReference(value->kind)) {
    variable->i64 = value->i64;
    ScriptValue_CopyKindPiece(variable, value);
    return;
  }
  ScriptValue_AssignIndexedSlow(variable, value, index);
}

// Key equality of the containers: same kind; reals within g_MathEpsilon; texts byte-equal (two null texts
// are equal, null and non-null are not); undefined always; integers and pointers by payload; arrays never.
bool ScriptValue_Equal(const ScriptValue* a, const ScriptValue* b);

// Appends text to a growable tracked buffer at *cursor, doubling the capacity (or more) when it does not
// fit. *buffer may start null with capacity 0.
void TextBuffer_Append(char** cursor, char** buffer, int32_t* capacity, const char* text);
// Appends the text form of a value: real 3 -> "3", 2.5 -> "2.50", NaN -> "NaN"; a string's text; arrays as
// "{ a,b,c }"; int64 and int32 in decimal; "undefined"; a pointer in hexadecimal.
void ScriptValue_AppendText(char** cursor, char** buffer, int32_t* capacity, const ScriptValue* value);

class IValueBuffer;
// The save form: the kind word, then the payload by kind (real f64, text, array rows with their elements in
// this form, int64 as u64, int32 as s32; undefined and pointer nothing).
void ScriptValue_Save(const ScriptValue* value, IValueBuffer* buffer);
// Reads one value in the save form into value (raw storage). False, with value undefined, when the data
// ends early or is damaged.
bool ScriptValue_Load(ScriptValue* value, IValueBuffer* buffer);

// The stored forms of values (the save game's, the containers' texts) lay arrays out alike: after the kind
// word the row count, then per row its length and its elements, each in that same form. A form says how it
// writes and reads the head of one value (its kind word and what follows) and a count; the walk through the
// nested arrays is shared, and keeps the arrays it is inside in a work list rather than on the call stack,
// so that an array nested a million deep (a linked list made of arrays) is written and read back whole.
class ScriptValueFormWriter {
 public:
  // Writes the value's kind word and payload; true when the value is an array whose rows this form writes.
  virtual bool WriteHead(const ScriptValue* value) = 0;
  virtual void WriteCount(int32_t count) = 0;

 protected:
  ~ScriptValueFormWriter() = default;
};
// Writes the value and every array nested in it. An array without a record, and one met again inside itself,
// are written without rows, so that a reader always finds the counts it expects.
void ScriptValue_WriteForm(const ScriptValue* value, ScriptValueFormWriter* writer);

enum class ScriptValueHead { kFailed, kComplete, kArray };
class ScriptValueFormReader {
 public:
  // Reads a value's kind word and payload into value (undefined on entry). kArray: value has taken the
  // array's kind word and holds no record; the row count follows.
  virtual ScriptValueHead ReadHead(ScriptValue* value) = 0;
  // A row count or a row length; false when the data ends, or when the bytes left cannot hold that many rows
  // or values besides the `claimed` ones that the blocks made so far still wait for (each row takes at least
  // its length word, each value its kind word: 4 bytes in both forms).
  virtual bool ReadCount(int32_t* count, uint64_t claimed) = 0;

 protected:
  ~ScriptValueFormReader() = default;
};
// Reads a value and every array nested in it into value (raw storage); each new record is owned by the value
// holding it when ownRecords is set, else by none. False, with value undefined, when the data ends early or
// is damaged.
bool ScriptValue_ReadForm(ScriptValue* value, ScriptValueFormReader* reader, bool ownRecords);
