// The ds_* built-ins (stacks, queues, lists, priority queues, maps and grids, ds_exists and
// ds_set_precision), the machine-bound map file, and the entry points other components reach the
// containers through.
//
// Common rules of the handlers: an id, position or count argument is the argument's payload read as a real
// and rounded to the nearest integer (halves to even) unless a handler says otherwise; an id that names no
// live container reports "Data structure with index does not exist." as a non-fatal run-time error and the
// result stays real 0; values are taken as they are and handed back as copies.
#pragma once

#include <cstdint>

#include "Files/Function/Function_Args.h"
#include "Files/Support/Support_Data_Structures.h"

// Registers the 128 ds_* built-ins in their fixed order (the stack, queue, list, priority, common, map and
// grid families).
void Function_Data_Structures_Init();
// Binds "ds_grid_set" and "ds_grid_get" to the checked handlers (true) or to the fast pair (false).
void DsGrid_BindAccessors(bool checked);

// Queue functions for other components; each goes through its ds_queue built-in, so a bad id reports the
// missing-structure error. A negative id does nothing (size 0).
int32_t DsQueue_Create();
// n values follow as (double real, const char* text) pairs: the text when it is not null, else the real
// (passed as a double: 1.0, not 1).
void DsQueue_Enqueue(int32_t id, int32_t n, ...);
// out (raw storage) receives the dequeued value, real 0 when the queue is empty.
void DsQueue_Dequeue(int32_t id, ScriptValue* out);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);

// ds_map_destroy of the id through its built-in.
void DsMap_Destroy(int32_t id);

// The 80 lower-case hexadecimal digits that bind a map file to the machine with that identity.
void DsMap_SecureProof(const char* identity, char proof[81]);

// The families' registrars and the shared helpers of the three files.
void Function_DsMap_Register();
void Function_DsGrid_Register();
void Ds_ReportMissing();
// False, after reporting "Illegal argument count", when fewer than n arguments were given: handlers never
// read past the arguments a call supplied.
bool Ds_HasArguments(const BuiltInArgs& a, int32_t n);
// An id, position or count argument the call supplied: its payload read as a real, whatever its kind.
inline int32_t Ds_ArgRound(const BuiltInArgs& a, int32_t i) { return Real_RoundInt32(a.Values()[i].real); }
inline int32_t Ds_ArgTrunc(const BuiltInArgs& a, int32_t i) { return Real_TruncInt32(a.Values()[i].real); }
// The container an id argument names, or null after reporting the missing-structure error.
CDS_Base* Ds_ArgContainer(DsKind kind, const BuiltInArgs& a, int32_t i);
// A copy of a stored value for a script: the top byte of the kind word (the nested marks) cleared.
void Ds_ResultWithoutMarks(ScriptValue* result, const ScriptValue* stored);
// The read rule of every ds_*_read built-in: the id by the integer reader, the text by the string reader,
// the legacy flag from a third argument above 0.
struct DsReadArguments {
  int32_t id;
  const char* text;
  bool legacy;
};
DsReadArguments Ds_ReadArguments(const BuiltInArgs& a);
