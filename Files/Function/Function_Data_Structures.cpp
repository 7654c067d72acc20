// The ds_* built-ins of stacks, queues, lists and priority queues, ds_exists and ds_set_precision, the
// registrar of every ds_* family, and the queue functions other components call.
#include "Files/Function/Function_Data_Structures.h"

#include <cstdarg>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"

#define DS_HANDLER(name) \
  void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)

// ---------------------------------------------------------------------------------------------------------
// Shared helpers

void Ds_ReportMissing() { Error_Runtime("Data structure with index does not exist.", false); }

bool Ds_HasArguments(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

CDS_Base* Ds_ArgContainer(DsKind kind, const ScriptValue* args, int32_t i) {
  CDS_Base* c = Ds_Get(kind, Ds_ArgRound(args, i));
  if (c == nullptr) Ds_ReportMissing();
  return c;
}

void Ds_ResultWithoutMarks(ScriptValue* result, const ScriptValue* stored) {
  ScriptValue_Copy(result, stored);
  result->kind &= kValueKindMask;
}

DsReadArguments Ds_ReadArguments(int32_t argc, ScriptValue* args) {
  DsReadArguments read;
  read.id = Code_Function_GetInt(args, 0);
  read.text = Code_Function_GetString(args, 1);
  read.legacy = argc == 3 && Code_Function_GetInt(args, 2) > 0;
  return read;
}

namespace {

template <typename T>
T* Arg(DsKind kind, const ScriptValue* args, int32_t i) {
  return static_cast<T*>(Ds_ArgContainer(kind, args, i));
}

// A value handed back by pointer (null for none): a copy, or the fallback.
void ResultOrReal0(ScriptValue* result, const ScriptValue* value) {
  if (value != nullptr) ScriptValue_Copy(result, value);
}
void ResultOrUndefined(ScriptValue* result, const ScriptValue* value) {
  if (value != nullptr)
    ScriptValue_Copy(result, value);
  else
    ScriptValue_InitUndefined(result);
}

void ResultText(ScriptValue* result, const char* text) {
  ScriptValue_Free(result);
  ScriptValue_InitText(result, text);
}

// The destroy rule of stacks, queues and priority queues: an empty slot is an error too.
void DestroyOrReport(DsKind kind, const ScriptValue* args) {
  if (!Ds_Destroy(kind, Ds_ArgRound(args, 0))) Ds_ReportMissing();
}

// The destroy rule of lists and maps: only an id outside the table is an error; an empty slot is passed over.
void DestroyLenient(DsKind kind, const ScriptValue* args) {
  int32_t id = Ds_ArgRound(args, 0);
  if (id < 0 || id >= g_DsTables[kind].count)
    Ds_ReportMissing();
  else
    Ds_Destroy(kind, id);
}

template <typename T>
void CopyContainer(DsKind kind, const ScriptValue* args) {
  T* target = Arg<T>(kind, args, 0);
  if (target == nullptr) return;
  T* source = Arg<T>(kind, args, 1);
  if (source != nullptr) target->Copy(source);
}

template <typename T>
void ReadContainer(DsKind kind, int32_t argc, ScriptValue* args) {
  DsReadArguments read = Ds_ReadArguments(argc, args);
  T* c = static_cast<T*>(Ds_Get(kind, read.id));
  if (c == nullptr) {
    Ds_ReportMissing();
    return;
  }
  c->Read(read.text, read.legacy);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Stacks

DS_HANDLER(F_DsStackCreate) { ScriptValue_InitReal(result, Ds_Add(kDsStack, new CDS_Stack())); }
DS_HANDLER(F_DsStackDestroy) {
  if (Ds_HasArguments(argc, 1)) DestroyOrReport(kDsStack, args);
}
DS_HANDLER(F_DsStackClear) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) s->Clear();
}
DS_HANDLER(F_DsStackCopy) {
  if (Ds_HasArguments(argc, 2)) CopyContainer<CDS_Stack>(kDsStack, args);
}
DS_HANDLER(F_DsStackSize) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) ScriptValue_InitReal(result, s->Size());
}
DS_HANDLER(F_DsStackEmpty) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) ScriptValue_InitReal(result, s->IsEmpty() ? 1 : 0);
}
DS_HANDLER(F_DsStackPush) {
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0))
    for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}
DS_HANDLER(F_DsStackPop) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) ResultOrReal0(result, s->Pop());
}
DS_HANDLER(F_DsStackTop) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) ResultOrReal0(result, s->Top());
}
DS_HANDLER(F_DsStackWrite) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, args, 0)) ResultText(result, s->Write());
}
DS_HANDLER(F_DsStackRead) {
  if (Ds_HasArguments(argc, 2)) ReadContainer<CDS_Stack>(kDsStack, argc, args);
}

// ---------------------------------------------------------------------------------------------------------
// Queues

DS_HANDLER(F_DsQueueCreate) { ScriptValue_InitReal(result, Ds_Add(kDsQueue, new CDS_Queue())); }
DS_HANDLER(F_DsQueueDestroy) {
  if (Ds_HasArguments(argc, 1)) DestroyOrReport(kDsQueue, args);
}
DS_HANDLER(F_DsQueueClear) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) q->Clear();
}
DS_HANDLER(F_DsQueueCopy) {
  if (Ds_HasArguments(argc, 2)) CopyContainer<CDS_Queue>(kDsQueue, args);
}
DS_HANDLER(F_DsQueueSize) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ScriptValue_InitReal(result, q->Size());
}
DS_HANDLER(F_DsQueueEmpty) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ScriptValue_InitReal(result, q->IsEmpty() ? 1 : 0);
}
DS_HANDLER(F_DsQueueEnqueue) {
  if (!Ds_HasArguments(argc, 1)) return;
  // With a live queue and no value this does nothing, silently.
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0))
    for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
DS_HANDLER(F_DsQueueDequeue) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ResultOrReal0(result, q->Dequeue());
}
DS_HANDLER(F_DsQueueHead) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ResultOrReal0(result, q->Head());
}
DS_HANDLER(F_DsQueueTail) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ResultOrReal0(result, q->Tail());
}
DS_HANDLER(F_DsQueueWrite) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, args, 0)) ResultText(result, q->Write());
}
DS_HANDLER(F_DsQueueRead) {
  if (Ds_HasArguments(argc, 2)) ReadContainer<CDS_Queue>(kDsQueue, argc, args);
}

// ---------------------------------------------------------------------------------------------------------
// Lists

DS_HANDLER(F_DsListCreate) { ScriptValue_InitReal(result, Ds_Add(kDsList, new CDS_List())); }
DS_HANDLER(F_DsListDestroy) {
  if (Ds_HasArguments(argc, 1)) DestroyLenient(kDsList, args);
}
DS_HANDLER(F_DsListClear) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Clear();
}
DS_HANDLER(F_DsListCopy) {
  if (Ds_HasArguments(argc, 2)) CopyContainer<CDS_List>(kDsList, args);
}
DS_HANDLER(F_DsListSize) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) ScriptValue_InitReal(result, l->Size());
}
DS_HANDLER(F_DsListEmpty) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) ScriptValue_InitReal(result, l->IsEmpty() ? 1 : 0);
}
DS_HANDLER(F_DsListAdd) {
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  if (auto* l = Arg<CDS_List>(kDsList, args, 0))
    for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}
DS_HANDLER(F_DsListInsert) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Insert(Ds_ArgRound(args, 1), &args[2]);
}
DS_HANDLER(F_DsListReplace) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Replace(Ds_ArgRound(args, 1), &args[2]);
}
DS_HANDLER(F_DsListSet) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Set(Ds_ArgRound(args, 1), &args[2], nullptr);
}
DS_HANDLER(F_DsListSetPre) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) {
    l->Set(Ds_ArgRound(args, 1), &args[2], nullptr);
    ScriptValue_Copy(result, &args[2]);
  }
}
DS_HANDLER(F_DsListSetPost) {
  if (!Ds_HasArguments(argc, 3)) return;
  auto* l = Arg<CDS_List>(kDsList, args, 0);
  int32_t index = Ds_ArgRound(args, 1);
  if (l == nullptr || index < 0) return;
  ScriptValue old;
  l->Set(index, &args[2], &old);
  ScriptValue_Free(result);
  *result = old;  // as stored, marks included
}
DS_HANDLER(F_DsListDelete) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Delete(Ds_ArgRound(args, 1));
}
DS_HANDLER(F_DsListFindIndex) {
  if (!Ds_HasArguments(argc, 2)) return;
  auto* l = DsList_Get(Ds_ArgTrunc(args, 0));  // this one id is truncated, not rounded
  if (l == nullptr) {
    Ds_ReportMissing();
    return;
  }
  ScriptValue_InitReal(result, l->FindIndex(&args[1]));
}
DS_HANDLER(F_DsListFindValue) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) {
    ScriptValue* v = l->Get(Ds_ArgRound(args, 1));
    if (v != nullptr)
      Ds_ResultWithoutMarks(result, v);
    else
      ScriptValue_InitUndefined(result);
  }
}
namespace {
void MarkListValue(ScriptValue* result, const ScriptValue* args, bool map) {
  auto* l = Arg<CDS_List>(kDsList, args, 0);
  if (l == nullptr) return;
  ScriptValue* v = l->Get(Ds_ArgRound(args, 1));
  if (v == nullptr) return;  // nothing stored there, nothing marked
  Ds_SetNestedMark(v, map);
  Ds_ResultWithoutMarks(result, v);
}
}  // namespace
DS_HANDLER(F_DsListMarkAsList) {
  if (Ds_HasArguments(argc, 2)) MarkListValue(result, args, false);
}
DS_HANDLER(F_DsListMarkAsMap) {
  if (Ds_HasArguments(argc, 2)) MarkListValue(result, args, true);
}
DS_HANDLER(F_DsListSort) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Sort(args[1].real >= 0.5);
}
DS_HANDLER(F_DsListShuffle) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) l->Shuffle();
}
DS_HANDLER(F_DsListWrite) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, args, 0)) ResultText(result, l->Write());
}
DS_HANDLER(F_DsListRead) {
  if (Ds_HasArguments(argc, 2)) ReadContainer<CDS_List>(kDsList, argc, args);
}

// ---------------------------------------------------------------------------------------------------------
// Priority queues

DS_HANDLER(F_DsPriorityCreate) { ScriptValue_InitReal(result, Ds_Add(kDsPriority, new CDS_Priority())); }
DS_HANDLER(F_DsPriorityDestroy) {
  if (Ds_HasArguments(argc, 1)) DestroyOrReport(kDsPriority, args);
}
DS_HANDLER(F_DsPriorityClear) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) p->Clear();
}
DS_HANDLER(F_DsPriorityCopy) {
  if (Ds_HasArguments(argc, 2)) CopyContainer<CDS_Priority>(kDsPriority, args);
}
DS_HANDLER(F_DsPrioritySize) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ScriptValue_InitReal(result, p->Size());
}
DS_HANDLER(F_DsPriorityEmpty) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ScriptValue_InitReal(result, p->IsEmpty() ? 1 : 0);
}
DS_HANDLER(F_DsPriorityAdd) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) p->Add(&args[1], &args[2]);
}
DS_HANDLER(F_DsPriorityChangePriority) {
  if (!Ds_HasArguments(argc, 3)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) p->ChangePriority(&args[1], &args[2]);
}
DS_HANDLER(F_DsPriorityFindPriority) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ResultOrUndefined(result, p->FindPriority(&args[1]));
}
DS_HANDLER(F_DsPriorityDeleteValue) {
  if (!Ds_HasArguments(argc, 2)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) p->DeleteValue(&args[1]);
}
DS_HANDLER(F_DsPriorityDeleteMin) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) {
    ScriptValue taken;
    p->DeleteMin(&taken);
    ScriptValue_Free(result);
    *result = taken;
  }
}
DS_HANDLER(F_DsPriorityFindMin) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ResultOrUndefined(result, p->FindMin());
}
DS_HANDLER(F_DsPriorityDeleteMax) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) {
    ScriptValue taken;
    p->DeleteMax(&taken);
    ScriptValue_Free(result);
    *result = taken;
  }
}
DS_HANDLER(F_DsPriorityFindMax) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ResultOrUndefined(result, p->FindMax());
}
DS_HANDLER(F_DsPriorityWrite) {
  if (!Ds_HasArguments(argc, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, args, 0)) ResultText(result, p->Write());
}
DS_HANDLER(F_DsPriorityRead) {
  if (Ds_HasArguments(argc, 2)) ReadContainer<CDS_Priority>(kDsPriority, argc, args);
}

// ---------------------------------------------------------------------------------------------------------
// Common

DS_HANDLER(F_DsExists) {
  if (argc < 2) return;
  static const DsKind kByCode[] = {kDsMap, kDsList, kDsStack, kDsQueue, kDsGrid, kDsPriority};
  int32_t code = Ds_ArgRound(args, 1);
  if (code < kDsTypeMap || code > kDsTypePriority) return;
  ScriptValue_InitReal(result, Ds_Exists(kByCode[code - 1], Ds_ArgRound(args, 0)) ? 1 : 0);
}
DS_HANDLER(F_DsSetPrecision) {
  if (Ds_HasArguments(argc, 1)) Ds_SetPrecision(args[0].real);
}

// ---------------------------------------------------------------------------------------------------------
// Registration

void Function_Data_Structures_Init() {
  static const BuiltInRegistration kEntries[] = {
      {"ds_stack_create", F_DsStackCreate, 0},
      {"ds_stack_destroy", F_DsStackDestroy, 1},
      {"ds_stack_clear", F_DsStackClear, 1},
      {"ds_stack_copy", F_DsStackCopy, 2},
      {"ds_stack_size", F_DsStackSize, 1},
      {"ds_stack_empty", F_DsStackEmpty, 1},
      {"ds_stack_push", F_DsStackPush, -1},
      {"ds_stack_pop", F_DsStackPop, 1},
      {"ds_stack_top", F_DsStackTop, 1},
      {"ds_stack_write", F_DsStackWrite, 1},
      {"ds_stack_read", F_DsStackRead, 2},
      {"ds_queue_create", F_DsQueueCreate, 0},
      {"ds_queue_destroy", F_DsQueueDestroy, 1},
      {"ds_queue_clear", F_DsQueueClear, 1},
      {"ds_queue_copy", F_DsQueueCopy, 2},
      {"ds_queue_size", F_DsQueueSize, 1},
      {"ds_queue_empty", F_DsQueueEmpty, 1},
      {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
      {"ds_queue_dequeue", F_DsQueueDequeue, 1},
      {"ds_queue_head", F_DsQueueHead, 1},
      {"ds_queue_tail", F_DsQueueTail, 1},
      {"ds_queue_write", F_DsQueueWrite, 1},
      {"ds_queue_read", F_DsQueueRead, 2},
      {"ds_list_create", F_DsListCreate, 0},
      {"ds_list_destroy", F_DsListDestroy, 1},
      {"ds_list_clear", F_DsListClear, 1},
      {"ds_list_copy", F_DsListCopy, 2},
      {"ds_list_size", F_DsListSize, 1},
      {"ds_list_empty", F_DsListEmpty, 1},
      {"ds_list_add", F_DsListAdd, -1},
      {"ds_list_insert", F_DsListInsert, 3},
      {"ds_list_replace", F_DsListReplace, 3},
      {"ds_list_set", F_DsListSet, 3},
      {"ds_list_set_pre", F_DsListSetPre, 3},
      {"ds_list_set_post", F_DsListSetPost, 3},
      {"ds_list_delete", F_DsListDelete, 2},
      {"ds_list_find_index", F_DsListFindIndex, 2},
      {"ds_list_find_value", F_DsListFindValue, 2},
      {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
      {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
      {"ds_list_sort", F_DsListSort, 2},
      {"ds_list_shuffle", F_DsListShuffle, 1},
      {"ds_list_write", F_DsListWrite, 1},
      {"ds_list_read", F_DsListRead, 2},
      {"ds_priority_create", F_DsPriorityCreate, 0},
      {"ds_priority_destroy", F_DsPriorityDestroy, 1},
      {"ds_priority_clear", F_DsPriorityClear, 1},
      {"ds_priority_copy", F_DsPriorityCopy, 2},
      {"ds_priority_size", F_DsPrioritySize, 1},
      {"ds_priority_empty", F_DsPriorityEmpty, 1},
      {"ds_priority_add", F_DsPriorityAdd, 3},
      {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
      {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
      {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
      {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
      {"ds_priority_find_min", F_DsPriorityFindMin, 1},
      {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
      {"ds_priority_find_max", F_DsPriorityFindMax, 1},
      {"ds_priority_write", F_DsPriorityWrite, 1},
      {"ds_priority_read", F_DsPriorityRead, 2},
      {"ds_exists", F_DsExists, 2},
      {"ds_set_precision", F_DsSetPrecision, 1},
  };
  Function_RegisterTable(kEntries);
  Function_DsMap_Register();
  Function_DsGrid_Register();
}

// ---------------------------------------------------------------------------------------------------------
// Entry points for other components

namespace {
void Call(BuiltInHandler handler, ScriptValue* result, int32_t argc, ScriptValue* args) {
  ScriptValue_InitReal(result, 0);
  handler(result, nullptr, nullptr, argc, args);
}
}  // namespace

int32_t DsQueue_Create() {
  ScriptValue result;
  Call(F_DsQueueCreate, &result, 0, nullptr);
  return Real_TruncInt32(result.real);
}

void DsQueue_Enqueue(int32_t id, int32_t n, ...) {
  if (id < 0 || n < 0) return;
  std::vector<ScriptValue> args(static_cast<size_t>(n) + 1);
  ScriptValue_InitReal(&args[0], id);
  va_list list;
  va_start(list, n);
  for (int32_t i = 1; i <= n; ++i) {
    double real = va_arg(list, double);
    const char* text = va_arg(list, const char*);
    if (text != nullptr)
      ScriptValue_InitString(&args[i], text);
    else
      ScriptValue_InitReal(&args[i], real);
  }
  va_end(list);
  ScriptValue result;
  Call(F_DsQueueEnqueue, &result, n + 1, args.data());
  for (ScriptValue& v : args) ScriptValue_Free(&v);
}

void DsQueue_Dequeue(int32_t id, ScriptValue* out) {
  ScriptValue_InitReal(out, 0);
  if (id < 0) return;
  ScriptValue arg;
  ScriptValue_InitReal(&arg, id);
  Call(F_DsQueueDequeue, out, 1, &arg);
}

int32_t DsQueue_Size(int32_t id) {
  if (id < 0) return 0;
  ScriptValue arg, result;
  ScriptValue_InitReal(&arg, id);
  Call(F_DsQueueSize, &result, 1, &arg);
  return Real_TruncInt32(result.real);
}

void DsQueue_Clear(int32_t id) {
  if (id < 0) return;
  ScriptValue arg, result;
  ScriptValue_InitReal(&arg, id);
  Call(F_DsQueueClear, &result, 1, &arg);
}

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
int32_t DsList_NewSlot() { return Ds_NewSlot(kDsList); }
