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

namespace {
using Result = ScriptValue*;
using Args = const BuiltInArgs&;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared helpers

void Ds_ReportMissing() { Error_Runtime("Data structure with index does not exist.", false); }

bool Ds_HasArguments(Args a, int32_t n) {
  if (a.Count() >= n) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

CDS_Base* Ds_ArgContainer(DsKind kind, Args a, int32_t i) {
  CDS_Base* c = Ds_Get(kind, Ds_ArgRound(a, i));
  if (c == nullptr) Ds_ReportMissing();
  return c;
}

void Ds_ResultWithoutMarks(ScriptValue* result, const ScriptValue* stored) {
  ScriptValue_Copy(result, stored);
  result->kind &= kValueKindMask;
}

DsReadArguments Ds_ReadArguments(Args a) {
  DsReadArguments read;
  read.id = Code_Function_GetInt(a.Values(), 0);
  read.text = Code_Function_GetString(a.Values(), 1);
  read.legacy = a.Count() == 3 && Code_Function_GetInt(a.Values(), 2) > 0;
  return read;
}

namespace {

template <typename T>
T* Arg(DsKind kind, Args a, int32_t i) {
  return static_cast<T*>(Ds_ArgContainer(kind, a, i));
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
void DestroyOrReport(DsKind kind, Args a) {
  if (!Ds_Destroy(kind, Ds_ArgRound(a, 0))) Ds_ReportMissing();
}

// The destroy rule of lists and maps: only an id outside the table is an error; an empty slot is passed over.
void DestroyLenient(DsKind kind, Args a) {
  int32_t id = Ds_ArgRound(a, 0);
  if (id < 0 || id >= g_DsTables[kind].count)
    Ds_ReportMissing();
  else
    Ds_Destroy(kind, id);
}

template <typename T>
void CopyContainer(DsKind kind, Args a) {
  T* target = Arg<T>(kind, a, 0);
  if (target == nullptr) return;
  T* source = Arg<T>(kind, a, 1);
  if (source != nullptr) target->Copy(source);
}

template <typename T>
void ReadContainer(DsKind kind, Args a) {
  DsReadArguments read = Ds_ReadArguments(a);
  T* c = static_cast<T*>(Ds_Get(kind, read.id));
  if (c == nullptr) {
    Ds_ReportMissing();
    return;
  }
  c->Read(read.text, read.legacy);
}

// ---------------------------------------------------------------------------------------------------------
// Stacks

void F_DsStackCreate(Result result, Args a) { ScriptValue_InitReal(result, Ds_Add(kDsStack, new CDS_Stack())); }
void F_DsStackDestroy(Result result, Args a) {
  if (Ds_HasArguments(a, 1)) DestroyOrReport(kDsStack, a);
}
void F_DsStackClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) s->Clear();
}
void F_DsStackCopy(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) CopyContainer<CDS_Stack>(kDsStack, a);
}
void F_DsStackSize(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) ScriptValue_InitReal(result, s->Size());
}
void F_DsStackEmpty(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) ScriptValue_InitReal(result, s->IsEmpty() ? 1 : 0);
}
void F_DsStackPush(Result result, Args a) {
  if (a.Count() < 2) {
    Ds_ReportMissing();
    return;
  }
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0))
    for (int32_t i = 1; i < a.Count(); ++i) s->Push(&a.Values()[i]);
}
void F_DsStackPop(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) ResultOrReal0(result, s->Pop());
}
void F_DsStackTop(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) ResultOrReal0(result, s->Top());
}
void F_DsStackWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* s = Arg<CDS_Stack>(kDsStack, a, 0)) ResultText(result, s->Write());
}
void F_DsStackRead(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) ReadContainer<CDS_Stack>(kDsStack, a);
}

// ---------------------------------------------------------------------------------------------------------
// Queues

void F_DsQueueCreate(Result result, Args a) { ScriptValue_InitReal(result, Ds_Add(kDsQueue, new CDS_Queue())); }
void F_DsQueueDestroy(Result result, Args a) {
  if (Ds_HasArguments(a, 1)) DestroyOrReport(kDsQueue, a);
}
void F_DsQueueClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) q->Clear();
}
void F_DsQueueCopy(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) CopyContainer<CDS_Queue>(kDsQueue, a);
}
void F_DsQueueSize(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ScriptValue_InitReal(result, q->Size());
}
void F_DsQueueEmpty(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ScriptValue_InitReal(result, q->IsEmpty() ? 1 : 0);
}
void F_DsQueueEnqueue(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  // With a live queue and no value this does nothing, silently.
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0))
    for (int32_t i = 1; i < a.Count(); ++i) q->Enqueue(&a.Values()[i]);
}
void F_DsQueueDequeue(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ResultOrReal0(result, q->Dequeue());
}
void F_DsQueueHead(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ResultOrReal0(result, q->Head());
}
void F_DsQueueTail(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ResultOrReal0(result, q->Tail());
}
void F_DsQueueWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* q = Arg<CDS_Queue>(kDsQueue, a, 0)) ResultText(result, q->Write());
}
void F_DsQueueRead(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) ReadContainer<CDS_Queue>(kDsQueue, a);
}

// ---------------------------------------------------------------------------------------------------------
// Lists

void F_DsListCreate(Result result, Args a) {
  const int32_t id = DsList_NewSlot();
  Ds_Store(kDsList, id, new CDS_List());
  ScriptValue_InitReal(result, id);
}
void F_DsListDestroy(Result result, Args a) {
  if (Ds_HasArguments(a, 1)) DestroyLenient(kDsList, a);
}
void F_DsListClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Clear();
}
void F_DsListCopy(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) CopyContainer<CDS_List>(kDsList, a);
}
void F_DsListSize(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) ScriptValue_InitReal(result, l->Size());
}
void F_DsListEmpty(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) ScriptValue_InitReal(result, l->IsEmpty() ? 1 : 0);
}
void F_DsListAdd(Result result, Args a) {
  if (a.Count() < 2) {
    Ds_ReportMissing();
    return;
  }
  if (auto* l = Arg<CDS_List>(kDsList, a, 0))
    for (int32_t i = 1; i < a.Count(); ++i) l->Add(&a.Values()[i]);
}
void F_DsListInsert(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Insert(Ds_ArgRound(a, 1), &a.Values()[2]);
}
void F_DsListReplace(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Replace(Ds_ArgRound(a, 1), &a.Values()[2]);
}
void F_DsListSet(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Set(Ds_ArgRound(a, 1), &a.Values()[2], nullptr);
}
void F_DsListSetPre(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) {
    l->Set(Ds_ArgRound(a, 1), &a.Values()[2], nullptr);
    ScriptValue_Copy(result, &a.Values()[2]);
  }
}
void F_DsListSetPost(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  auto* l = Arg<CDS_List>(kDsList, a, 0);
  int32_t index = Ds_ArgRound(a, 1);
  if (l == nullptr || index < 0) return;
  ScriptValue old;
  l->Set(index, &a.Values()[2], &old);
  ScriptValue_Free(result);
  *result = old;  // as stored, marks included
}
void F_DsListDelete(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Delete(Ds_ArgRound(a, 1));
}
void F_DsListFindIndex(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  auto* l = DsList_Get(Ds_ArgTrunc(a, 0));  // this one id is truncated, not rounded
  if (l == nullptr) {
    Ds_ReportMissing();
    return;
  }
  ScriptValue_InitReal(result, l->FindIndex(&a.Values()[1]));
}
void F_DsListFindValue(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) {
    ScriptValue* v = l->Get(Ds_ArgRound(a, 1));
    if (v != nullptr)
      Ds_ResultWithoutMarks(result, v);
    else
      ScriptValue_InitUndefined(result);
  }
}
void MarkListValue(ScriptValue* result, Args a, bool map) {
  auto* l = Arg<CDS_List>(kDsList, a, 0);
  if (l == nullptr) return;
  ScriptValue* v = l->Get(Ds_ArgRound(a, 1));
  if (v == nullptr) return;  // nothing stored there, nothing marked
  Ds_SetNestedMark(v, map);
  Ds_ResultWithoutMarks(result, v);
}
void F_DsListMarkAsList(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) MarkListValue(result, a, false);
}
void F_DsListMarkAsMap(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) MarkListValue(result, a, true);
}
void F_DsListSort(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Sort(a.Values()[1].real >= 0.5);
}
void F_DsListShuffle(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) l->Shuffle();
}
void F_DsListWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* l = Arg<CDS_List>(kDsList, a, 0)) ResultText(result, l->Write());
}
void F_DsListRead(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) ReadContainer<CDS_List>(kDsList, a);
}

// ---------------------------------------------------------------------------------------------------------
// Priority queues

void F_DsPriorityCreate(Result result, Args a) {
  ScriptValue_InitReal(result, Ds_Add(kDsPriority, new CDS_Priority()));
}
void F_DsPriorityDestroy(Result result, Args a) {
  if (Ds_HasArguments(a, 1)) DestroyOrReport(kDsPriority, a);
}
void F_DsPriorityClear(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) p->Clear();
}
void F_DsPriorityCopy(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) CopyContainer<CDS_Priority>(kDsPriority, a);
}
void F_DsPrioritySize(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ScriptValue_InitReal(result, p->Size());
}
void F_DsPriorityEmpty(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ScriptValue_InitReal(result, p->IsEmpty() ? 1 : 0);
}
void F_DsPriorityAdd(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) p->Add(&a.Values()[1], &a.Values()[2]);
}
void F_DsPriorityChangePriority(Result result, Args a) {
  if (!Ds_HasArguments(a, 3)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) p->ChangePriority(&a.Values()[1], &a.Values()[2]);
}
void F_DsPriorityFindPriority(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ResultOrUndefined(result, p->FindPriority(&a.Values()[1]));
}
void F_DsPriorityDeleteValue(Result result, Args a) {
  if (!Ds_HasArguments(a, 2)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) p->DeleteValue(&a.Values()[1]);
}
void F_DsPriorityDeleteMin(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) {
    ScriptValue taken;
    p->DeleteMin(&taken);
    ScriptValue_Free(result);
    *result = taken;
  }
}
void F_DsPriorityFindMin(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ResultOrUndefined(result, p->FindMin());
}
void F_DsPriorityDeleteMax(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) {
    ScriptValue taken;
    p->DeleteMax(&taken);
    ScriptValue_Free(result);
    *result = taken;
  }
}
void F_DsPriorityFindMax(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ResultOrUndefined(result, p->FindMax());
}
void F_DsPriorityWrite(Result result, Args a) {
  if (!Ds_HasArguments(a, 1)) return;
  if (auto* p = Arg<CDS_Priority>(kDsPriority, a, 0)) ResultText(result, p->Write());
}
void F_DsPriorityRead(Result result, Args a) {
  if (Ds_HasArguments(a, 2)) ReadContainer<CDS_Priority>(kDsPriority, a);
}

// ---------------------------------------------------------------------------------------------------------
// Common

void F_DsExists(Result result, Args a) {
  if (a.Count() < 2) return;
  static const DsKind kByCode[] = {kDsMap, kDsList, kDsStack, kDsQueue, kDsGrid, kDsPriority};
  int32_t code = Ds_ArgRound(a, 1);
  if (code < kDsTypeMap || code > kDsTypePriority) return;
  ScriptValue_InitReal(result, Ds_Exists(kByCode[code - 1], Ds_ArgRound(a, 0)) ? 1 : 0);
}
void F_DsSetPrecision(Result result, Args a) {
  if (Ds_HasArguments(a, 1)) Ds_SetPrecision(a.Values()[0].real);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Registration

void Function_Data_Structures_Init() {
  static const BuiltInRegistration kEntries[] = {
      {"ds_stack_create", Function_Bind<F_DsStackCreate>, 0},
      {"ds_stack_destroy", Function_Bind<F_DsStackDestroy>, 1},
      {"ds_stack_clear", Function_Bind<F_DsStackClear>, 1},
      {"ds_stack_copy", Function_Bind<F_DsStackCopy>, 2},
      {"ds_stack_size", Function_Bind<F_DsStackSize>, 1},
      {"ds_stack_empty", Function_Bind<F_DsStackEmpty>, 1},
      {"ds_stack_push", Function_Bind<F_DsStackPush>, -1},
      {"ds_stack_pop", Function_Bind<F_DsStackPop>, 1},
      {"ds_stack_top", Function_Bind<F_DsStackTop>, 1},
      {"ds_stack_write", Function_Bind<F_DsStackWrite>, 1},
      {"ds_stack_read", Function_Bind<F_DsStackRead>, 2},
      {"ds_queue_create", Function_Bind<F_DsQueueCreate>, 0},
      {"ds_queue_destroy", Function_Bind<F_DsQueueDestroy>, 1},
      {"ds_queue_clear", Function_Bind<F_DsQueueClear>, 1},
      {"ds_queue_copy", Function_Bind<F_DsQueueCopy>, 2},
      {"ds_queue_size", Function_Bind<F_DsQueueSize>, 1},
      {"ds_queue_empty", Function_Bind<F_DsQueueEmpty>, 1},
      {"ds_queue_enqueue", Function_Bind<F_DsQueueEnqueue>, -1},
      {"ds_queue_dequeue", Function_Bind<F_DsQueueDequeue>, 1},
      {"ds_queue_head", Function_Bind<F_DsQueueHead>, 1},
      {"ds_queue_tail", Function_Bind<F_DsQueueTail>, 1},
      {"ds_queue_write", Function_Bind<F_DsQueueWrite>, 1},
      {"ds_queue_read", Function_Bind<F_DsQueueRead>, 2},
      {"ds_list_create", Function_Bind<F_DsListCreate>, 0},
      {"ds_list_destroy", Function_Bind<F_DsListDestroy>, 1},
      {"ds_list_clear", Function_Bind<F_DsListClear>, 1},
      {"ds_list_copy", Function_Bind<F_DsListCopy>, 2},
      {"ds_list_size", Function_Bind<F_DsListSize>, 1},
      {"ds_list_empty", Function_Bind<F_DsListEmpty>, 1},
      {"ds_list_add", Function_Bind<F_DsListAdd>, -1},
      {"ds_list_insert", Function_Bind<F_DsListInsert>, 3},
      {"ds_list_replace", Function_Bind<F_DsListReplace>, 3},
      {"ds_list_set", Function_Bind<F_DsListSet>, 3},
      {"ds_list_set_pre", Function_Bind<F_DsListSetPre>, 3},
      {"ds_list_set_post", Function_Bind<F_DsListSetPost>, 3},
      {"ds_list_delete", Function_Bind<F_DsListDelete>, 2},
      {"ds_list_find_index", Function_Bind<F_DsListFindIndex>, 2},
      {"ds_list_find_value", Function_Bind<F_DsListFindValue>, 2},
      {"ds_list_mark_as_list", Function_Bind<F_DsListMarkAsList>, 2},
      {"ds_list_mark_as_map", Function_Bind<F_DsListMarkAsMap>, 2},
      {"ds_list_sort", Function_Bind<F_DsListSort>, 2},
      {"ds_list_shuffle", Function_Bind<F_DsListShuffle>, 1},
      {"ds_list_write", Function_Bind<F_DsListWrite>, 1},
      {"ds_list_read", Function_Bind<F_DsListRead>, 2},
      {"ds_priority_create", Function_Bind<F_DsPriorityCreate>, 0},
      {"ds_priority_destroy", Function_Bind<F_DsPriorityDestroy>, 1},
      {"ds_priority_clear", Function_Bind<F_DsPriorityClear>, 1},
      {"ds_priority_copy", Function_Bind<F_DsPriorityCopy>, 2},
      {"ds_priority_size", Function_Bind<F_DsPrioritySize>, 1},
      {"ds_priority_empty", Function_Bind<F_DsPriorityEmpty>, 1},
      {"ds_priority_add", Function_Bind<F_DsPriorityAdd>, 3},
      {"ds_priority_change_priority", Function_Bind<F_DsPriorityChangePriority>, 3},
      {"ds_priority_find_priority", Function_Bind<F_DsPriorityFindPriority>, 2},
      {"ds_priority_delete_value", Function_Bind<F_DsPriorityDeleteValue>, 2},
      {"ds_priority_delete_min", Function_Bind<F_DsPriorityDeleteMin>, 1},
      {"ds_priority_find_min", Function_Bind<F_DsPriorityFindMin>, 1},
      {"ds_priority_delete_max", Function_Bind<F_DsPriorityDeleteMax>, 1},
      {"ds_priority_find_max", Function_Bind<F_DsPriorityFindMax>, 1},
      {"ds_priority_write", Function_Bind<F_DsPriorityWrite>, 1},
      {"ds_priority_read", Function_Bind<F_DsPriorityRead>, 2},
      {"ds_exists", Function_Bind<F_DsExists>, 2},
      {"ds_set_precision", Function_Bind<F_DsSetPrecision>, 1},
  };
  Function_RegisterTable(kEntries);
  Function_DsMap_Register();
  Function_DsGrid_Register();
}

// ---------------------------------------------------------------------------------------------------------
// Entry points for other components

namespace {
// A call of the body as the built-in is called: the result real 0 first.
void Call(BuiltInBody body, ScriptValue* result, int32_t argc, ScriptValue* args) {
  ScriptValue_InitReal(result, 0);
  body(result, BuiltInArgs(argc, args));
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

