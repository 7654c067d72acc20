// What the six ds_* containers share: the id tables and their reuse rule, the value comparison with its
// precision, the nested marks by which lists and maps own other lists and maps, the value text form, and
// the growable slot blocks the sequence containers keep their values in.
//
// Ownership of nested structures: a real stored in a list or a map may carry the nested-list mark
// (kValueFlagList) or the nested-map mark (kValueFlagMap); the holder then owns the list or map whose id is
// the real. Besides the mark, the value's spare word records the serial of the structure that was marked,
// so clearing the holder destroys that structure only while it still lives under the id: a structure that
// has since taken the freed id, and a mark read back from a text form, destroy nothing. Set marks only with
// Ds_SetNestedMark. Every copy of a value carries its spare word with the kind word (Code_Value.h), so a
// mark handed back to a script, kept in a variable and stored again still names the same structure.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/Settings.h"

class CStream;
class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// Table order of g_DsTables.
enum DsKind : int32_t { kDsStack = 0, kDsQueue, kDsList, kDsMap, kDsPriority, kDsGrid, kDsKindCount };

// The codes ds_exists takes.
constexpr int32_t kDsTypeMap = 1;
constexpr int32_t kDsTypeList = 2;
constexpr int32_t kDsTypeStack = 3;
constexpr int32_t kDsTypeQueue = 4;
constexpr int32_t kDsTypeGrid = 5;
constexpr int32_t kDsTypePriority = 6;

// The state every container carries for the tables and the nested marks.
struct CDS_Base {
  CDS_Base();
  uint32_t serial;    // unique while the process runs; never 0
  bool busy = false;  // set while a walk destroys the structures it owns (Ds_DestroyOwned), to stop at a cycle
};

struct DsTable {
  int32_t capacity = 0;
  CDS_Base** table = nullptr;  // null entries are free ids
  int32_t count = 0;           // ids 0..count-1 were handed out
  int32_t firstFree = 0;       // no free id lies below this one
};
extern DsTable g_DsTables[kDsKindCount];
extern double g_DsPrecision;

// The lowest free id of a kind, growing the table by 16 entries when none is free; the caller stores the
// new container there with Ds_Store before anything else creates one.
int32_t Ds_NewSlot(DsKind kind);
void Ds_Store(DsKind kind, int32_t id, CDS_Base* container);
// Empties the entry of the id (the container is not deleted).
void Ds_Release(DsKind kind, int32_t id);
inline bool Ds_Exists(DsKind kind, int32_t id) {
  const DsTable& t = g_DsTables[kind];
  return id >= 0 && id < t.count && t.table[id] != nullptr;
}
inline CDS_Base* Ds_Get(DsKind kind, int32_t id) { return Ds_Exists(kind, id) ? g_DsTables[kind].table[id] : nullptr; }
// Deletes the container of the id and empties its entry; false when there is none.
bool Ds_Destroy(DsKind kind, int32_t id);
// Deletes every container of every kind and empties the tables (tests; the tables otherwise live for the
// whole process).
void Ds_FreeAll();
// A new container in the lowest free id of its kind; returns the id.
int32_t Ds_Add(DsKind kind, CDS_Base* container);
// The id a new list will take (the caller stores it there with Ds_Store).
int32_t DsList_NewSlot();
// The tables of four kinds for the debugger's views and the motion grids (the count through count).
CDS_Base** DsStack_GetTable(int32_t* count);
CDS_Base** DsQueue_GetTable(int32_t* count);
CDS_Base** DsPriority_GetTable(int32_t* count);
CDS_Base** DsGrid_GetTable(int32_t* count);

CDS_List* DsList_Get(int32_t id);
CDS_Map* DsMap_Get(int32_t id);
CDS_Priority* DsPriority_Get(int32_t id);
CDS_Grid* DsGrid_Get(int32_t id);

// ds_set_precision: the tolerance becomes |x|.
void Ds_SetPrecision(double x);
// -1, 0 or 1: two plain reals by their single-precision difference against g_DsPrecision, two texts by
// unsigned bytes (a null text is greater than anything), otherwise a plain real is smaller.
int32_t Ds_CompareValues(const ScriptValue* a, const ScriptValue* b);

// Nested marks. A value counts as marked when the low 16 bits of its kind word are 0 and bit 30 or 31 is
// set; bit 31 (map) wins over bit 30 (list).
inline bool Ds_IsNestedMark(const ScriptValue* v) {
  return (v->kind & 0xFFFFu) == 0 && (v->kind & (kValueFlagList | kValueFlagMap)) != 0;
}
// Sets the list or map mark on a stored value and records which structure it names now.
void Ds_SetNestedMark(ScriptValue* v, bool map);
// The list or map a marked value owns: still alive under its id and the one that was marked; else null.
CDS_Base* Ds_NestedTarget(const ScriptValue* v, DsKind* kind);
// Destroys the structure a marked value owns (see Ds_NestedTarget) and empties its id.
void Ds_DestroyNested(const ScriptValue* v);
// Destroys every list and map the values of a list or map own (kind kDsList or kDsMap), those these own in
// turn, and so on, in the order of a walk in depth: a value's structure has its id emptied when the walk
// reaches the value, and what it owns goes before the holder's next value. The holder itself stays, its
// values unreleased. Nothing is done while the holder is busy (it is being walked already). The walk keeps
// its place in a work list, not on the call stack, so that a chain of any depth is destroyed.
void Ds_DestroyOwned(CDS_Base* holder, DsKind kind);

// Growable slot blocks of the sequence containers: grows *slots to hold count values (zero-filled new
// storage reads as real 0; a block never shrinks). A count the memory manager cannot hold ends the process
// as out of memory.
void Ds_GrowSlots(ScriptValue** slots, int64_t count);
// The most values one slot block holds: the largest block the memory manager can hand out.
constexpr int64_t kDsLargestSlotBlock = kLargestBlock / static_cast<int64_t>(sizeof(ScriptValue));
// Exchanges a shuffle of a list or grid makes between two looks at the shut-down signal: exchanges far apart
// in a large one miss the cache each time, so this is a few milliseconds' worth.
constexpr uint32_t kDsShuffleExchangesPerLook = 1u << 16;

// The value form of the hexadecimal text forms: the kind word, then an f64 (real), a u32 length and the
// bytes (text) or the rows of an array; nothing for any other kind word.
void Ds_WriteValue(CStream* stream, const ScriptValue* value);

// A bounded reader over the bytes of a text form: every read checks what is left, and the first short read
// makes the whole read fail.
struct DsReader {
  const uint8_t* bytes;
  int64_t left;
  bool ok = true;
  // The fewest bytes the values still to read after the one being read take: their slots are made already,
  // so a count inside this value may claim only the bytes beyond them.
  uint64_t claimed = 0;
  bool U32(uint32_t* out);
  bool F64(double* out);
  // count values of at least minBytes each can still follow, besides the claimed bytes
  bool Room(uint64_t count, uint32_t minBytes) const {
    return ok && claimed <= static_cast<uint64_t>(left) && count <= (static_cast<uint64_t>(left) - claimed) / minBytes;
  }
};
// Reads one value (the current or the legacy form) into raw storage; false, with value undefined, when the
// bytes end early or a count is impossible. Nested marks are dropped: the form carries no structure.
bool Ds_ReadValue(ScriptValue* value, DsReader* reader, bool legacy);

// The hexadecimal text of a stream's written bytes as a new script text (null when there are none).
const char* Ds_StreamToHexText(CStream* stream);
// Decodes a hexadecimal text (upper- or lower-case digit pairs, no odd digit) into stream; false when it
// is not such a text. The type id is then the first u32 of reader.
bool Ds_HexTextToStream(const char* text, CStream* stream, DsReader* reader);
