// The virtual machine loop: one run of a code unit, the fetch-and-dispatch loop with its inlined common
// cases, the data-moving instructions (push, pop, dup, popz, branches, break), variable reads and writes
// by instance code, the locals pool and the pooled operand stacks.
#include "Files/Code/Code_VM.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_VMCall.h"
#include "Files/Code/Code_VMExpression.h"
#include "Files/Code/Code_VMOperator.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

VMContext* g_VMContext = nullptr;
uint8_t g_VMDebugChecks = 0;
VariableNode** g_VMLocalNodes = nullptr;
int32_t g_VMLocalNodeTop = 0;

namespace {

// One locals list per call depth, reused.
struct LocalsPool {
  CVariableList** lists = nullptr;
  int32_t capacity = 0;
  int32_t depth = 0;
} g_LocalsPool;

int32_t g_LocalNodeCapacity = 0;

// One operand stack per run nesting level, kept between runs.
struct PooledStack {
  uint8_t* block = nullptr;
  int32_t size = 0;
};
std::vector<PooledStack> g_StackPool;
int32_t g_RunNesting = 0;

// The string table's texts, made once per entry and shared by every push of it.
std::vector<const char*> g_StringTexts;
// Texts added by code compiled during the run, after the file's entries, with their indices.
std::unordered_map<std::string, int32_t> g_AddedStrings;

// Branches taken, counted down; at every 4096th the window messages are pumped, when a millisecond has
// passed since they last were: a pump asks the system for events (microseconds), and a tight loop takes
// 4096 branches in about as long.
constexpr uint32_t kBranchesPerPump = 4096;
uint32_t g_BranchesToPump = kBranchesPerPump;
std::chrono::steady_clock::time_point g_LastPump;

bool PumpDue() {
  auto now = std::chrono::steady_clock::now();
  if (now - g_LastPump < std::chrono::milliseconds(1)) return false;
  g_LastPump = now;
  return true;
}

// A block that grew past this size is not kept for the next run.
constexpr int32_t kStackKeepLimit = 1024 * 1024;

const char* StringText(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < g_StringTexts.size() && g_StringTexts[index] != nullptr) [[likely]]
    return g_StringTexts[index];
  return nullptr;
}

int32_t SelfId(CInstance* self) {
  return self != nullptr && g_VariableInstanceAccess.id != nullptr ? g_VariableInstanceAccess.id(self) : -1;
}

}  // namespace

CVariableList* VM_InstanceList(CInstance* instance) { return Variable_InstanceList(instance); }

const char* VM_ContextName(const VMContext* context) {
  return context->script != nullptr ? context->script->name : context->entryName;
}
VMBuffer* VM_ContextDebugLines(const VMContext* context) {
  return context->script != nullptr ? context->script->debugLines : context->entryDebugLines;
}
const char* VM_ContextSourceText(const VMContext* context) {
  return context->script != nullptr ? context->script->sourceCopy : context->entrySourceText;
}

int32_t VM_PushLocalNodesCleared(int32_t count) {
  int32_t base = g_VMLocalNodeTop;
  if (base + count > g_LocalNodeCapacity) {
    int32_t capacity = g_LocalNodeCapacity < 256 ? 256 : g_LocalNodeCapacity;
    while (capacity < base + count) capacity *= 2;
    g_VMLocalNodes = static_cast<VariableNode**>(
        MEM_REALLOC(g_VMLocalNodes, static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(VariableNode*))));
    g_LocalNodeCapacity = capacity;
  }
  std::memset(static_cast<void*>(g_VMLocalNodes + base), 0, static_cast<size_t>(count) * sizeof(VariableNode*));
  g_VMLocalNodeTop = base + count;
  return base;
}

const char* VM_StringTableText(int32_t index) {
  if (const char* text = StringText(index)) return ScriptText_Retain(text);
  const char* chars = Runner_GetString(index);
  if (chars == nullptr) return nullptr;
  if (static_cast<size_t>(index) >= g_StringTexts.size()) g_StringTexts.resize(static_cast<size_t>(index) + 1, nullptr);
  // An entry is a u32 length, the characters and a NUL; the length was checked when the table was read.
  uint32_t length = GameFile_Get32(reinterpret_cast<const uint8_t*>(chars) - 4);
  const char* text = ScriptText_CreateN(chars, length);
  g_StringTexts[static_cast<size_t>(index)] = text;
  return ScriptText_Retain(text);
}

int32_t VM_AddStringTableText(const char* text, uint32_t length) {
  std::string key(text != nullptr ? text : "", text != nullptr ? length : 0);
  auto found = g_AddedStrings.find(key);
  if (found != g_AddedStrings.end()) return found->second;
  size_t index = g_StringTexts.size();
  size_t fileCount = static_cast<size_t>(Runner_GetStringCount() > 0 ? Runner_GetStringCount() : 0);
  if (index < fileCount) index = fileCount;
  g_StringTexts.resize(index + 1, nullptr);
  g_StringTexts[index] = ScriptText_CreateN(key.data(), static_cast<uint32_t>(key.size()));
  g_AddedStrings.emplace(std::move(key), static_cast<int32_t>(index));
  return static_cast<int32_t>(index);
}

void VM_ForgetStringTable() {
  g_AddedStrings.clear();
  for (const char* text : g_StringTexts) ScriptText_Release(text);
  g_StringTexts.clear();
  g_StringTexts.shrink_to_fit();
}

CVariableList* VM_AllocLocals() {
  LocalsPool& pool = g_LocalsPool;
  if (pool.depth >= pool.capacity) {
    int32_t capacity = pool.capacity == 0 ? 16 : pool.capacity * 2;
    pool.lists = static_cast<CVariableList**>(
        MEM_REALLOC(pool.lists, static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(CVariableList*))));
    for (int32_t i = pool.capacity; i < capacity; ++i) pool.lists[i] = nullptr;
    pool.capacity = capacity;
  }
  CVariableList*& list = pool.lists[pool.depth++];
  if (list == nullptr)
    list = new CVariableList();
  else if (list->Count() > 0)
    list->Clear();
  return list;
}

void VM_FreeLocals() {
  LocalsPool& pool = g_LocalsPool;
  if (pool.depth == 0) return;
  CVariableList* list = pool.lists[--pool.depth];
  if (list != nullptr && list->Count() > 0) list->Clear();
}

void VM_Free() {
  for (int32_t i = 0; i < g_LocalsPool.capacity; ++i) delete g_LocalsPool.lists[i];
  MemoryManager_Free(g_LocalsPool.lists);
  g_LocalsPool = LocalsPool{};
  for (PooledStack& s : g_StackPool) MemoryManager_Free(s.block);
  g_StackPool.clear();
  g_StackPool.shrink_to_fit();
  MemoryManager_Free(g_VMLocalNodes);
  g_VMLocalNodes = nullptr;
  g_VMLocalNodeTop = 0;
  g_LocalNodeCapacity = 0;
  VM_ForgetStringTable();
  ScriptText_HandleTableFree();
}

bool (*g_VMDebugHook)(VMContext* context) = nullptr;
void (*g_VMBreakHook)(VMContext* context) = nullptr;

bool VM_DebugCheck(VMContext* context) { return g_VMDebugHook == nullptr || g_VMDebugHook(context); }

uint8_t* VM_GrowStack(VMContext* context, uint8_t* sp, uint32_t need) {
  uint8_t* oldEnd = context->stackBase + context->stackSize;
  int64_t used = oldEnd - sp;
  int64_t required = used + static_cast<int64_t>(need) + kVMStackMargin;
  int64_t size = context->stackSize;
  // Doubling keeps deep recursion linear; the first steps are the 16 KB the machine starts with.
  while (size < required) size = size < kVMStackInitial ? size + kVMStackInitial : size * 2;
  if (size > kVMStackLimit) {
    if (required > kVMStackLimit) {
      VM_ReportStackOverflow(VM_ContextName(context));
      return nullptr;
    }
    size = kVMStackLimit;
  }
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(size), false));
  uint8_t* newEnd = block + size;
  std::memcpy(newEnd - used, sp, static_cast<size_t>(used));
  context->framePointer = newEnd - (oldEnd - context->framePointer);
  MemoryManager_Free(context->stackBase);
  context->stackBase = block;
  context->stackSize = static_cast<int32_t>(size);
  context->sp = newEnd - used;
  return context->sp;
}

void ExecuteScriptCode(const char* name, CInstance* self, CInstance* other, VMBuffer* code, ScriptValue* result,
                       VMBuffer* debugLines, const char* sourceText) {
  if (g_RunOptions.trace) g_Console->Output("script = %s\n", name != nullptr ? name : "");
  if (code == nullptr) return;
  if (g_RunNesting >= kVMRunNestingLimit) {
    VM_ReportStackOverflow(name);
    return;
  }
  int32_t level = g_RunNesting++;
  if (static_cast<size_t>(level) >= g_StackPool.size()) g_StackPool.resize(static_cast<size_t>(level) + 1);
  PooledStack& pooled = g_StackPool[static_cast<size_t>(level)];
  if (pooled.block == nullptr) {
    pooled.block = static_cast<uint8_t*>(MEM_ALLOC(kVMStackInitial, false));
    pooled.size = kVMStackInitial;
  }

  if (!code->m_fused) VM_FuseCode(code);
  VMContext context{};
  context.stackBase = pooled.block;
  context.stackSize = pooled.size;
  context.resultTop = 16;
  context.sp = pooled.block + pooled.size - context.resultTop;
  context.framePointer = context.sp;
  VM_SetSelf(&context, self);
  context.other = other;
  context.codeBuffer = code;
  context.cutsAtStart = Run_Cuts();
  context.entryName = name;
  context.entryDebugLines = debugLines;
  context.entrySourceText = sourceText;
  context.localBase = VM_PushLocalNodes(code->m_localCount);
  VMContext* previous = g_VMContext;
  g_VMContext = &context;
  RunVMLoop(&context, result);
  if (context.locals != nullptr) VM_FreeLocals();
  VM_PopLocalNodes(context.localBase);
  g_VMContext = previous;

  // The block may have grown (and moved) during the run.
  PooledStack& after = g_StackPool[static_cast<size_t>(level)];
  if (context.stackSize > kStackKeepLimit) {
    MemoryManager_Free(context.stackBase);
    after = PooledStack{};
  } else {
    after.block = context.stackBase;
    after.size = context.stackSize;
  }
  --g_RunNesting;
}

// ---------------------------------------------------------------------------------------------------------
// Variable reads and writes by instance code.

namespace {

// The array index (unless the operand says there is none) and then the instance (unless the word holds it)
// of a variable operand, taken from the stack; returns the stack after them.
inline uint8_t* TakeIndexAndInstance(uint32_t word, uint32_t operand, uint8_t* sp, int32_t* index, int32_t* instance) {
  *index = kArrayNoIndex;
  if ((operand & kVMVarNoIndex) == 0) {
    *index = static_cast<int32_t>(VM_Get32(sp));
    // An index given is never "no index": -2^31, and every real outside 32 bits (which converts to it), is
    // out of range like any other negative index, so it neither replaces the whole array nor reads a text.
    if (*index == kArrayNoIndex) *index = kArrayNoIndex + 1;
    sp += 4;
  }
  if ((operand & kVMVarInstanceInWord) != 0) {
    *instance = static_cast<int16_t>(word & 0xFFFF);
    if ((operand & kVMVarInstanceIdBias) != 0) *instance += kUserVariableBase;
  } else {
    *instance = static_cast<int32_t>(VM_Get32(sp));
    sp += 4;
  }
  return sp;
}

// Pushes the value read (the stack grown as needed); null when it cannot grow.
uint8_t* PushTaken(VMContext* context, uint8_t* sp, ScriptValue* value) {
  g_VMContext = context;
  if (sp - 16 < context->stackBase + kVMStackMargin) {
    sp = VM_GrowStack(context, sp, 16);
    if (sp == nullptr) {
      ScriptValue_Free(value);
      return nullptr;
    }
  }
  sp -= 16;
  VM_PutValue(sp, *value);
  return sp;
}

}  // namespace

uint8_t* VM_PushVariable(VMContext* context, uint32_t word, uint32_t operand, uint8_t* sp) {
  int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
  int32_t index, instance;
  sp = TakeIndexAndInstance(word, operand, sp, &index, &instance);
  context->sp = sp;
  ScriptValue value;
  ScriptValue_InitReal(&value, 0);
  g_ArrayError.flag = 0;
  g_InstanceNotFound = 0;
  // A simple built-in variable (x, room_speed ...) of self straight through its getter (none is global, so -6
  // reads self's too); when the getter fails, the general way reports why.
  if (index == kArrayNoIndex && (operand & kVMVarInstanceInWord) != 0 &&
      (instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id < kVariableListIds &&
      id < g_BuiltInVariableCount && g_BuiltInVariables[id].getter != nullptr) {
    if (g_BuiltInVariables[id].getter(context->self, kArrayNoIndex, &value)) return PushTaken(context, sp, &value);
    ScriptValue_Free(&value);
    ScriptValue_InitReal(&value, 0);
    g_ArrayError.flag = 0;
  }
  bool ok = true;
  CVariableList* locals = context->locals;
  switch (instance) {
    case kInstanceSelf:
      ok = Variable_GetValue(context->self, id, index, &value);
      break;
    case kInstanceOther:
      ok = Variable_GetValue(context->other, id, index, &value);
      break;
    case kInstanceGlobal:
      ok = Variable_GetGlobal(id, index, &value);
      break;
    case kInstanceGlobalOrSelf:
      ok = Variable_IsDeclaredGlobal(id) ? Variable_GetGlobal(id, index, &value)
                                         : Variable_GetValue(context->self, id, index, &value);
      break;
    case kInstanceLocal:
      ok = VM_Locals(context)->Get(id, index, &value);
      break;
    case kInstanceLocalOrSelf:
      if (locals != nullptr && locals->Has(id))
        ok = locals->Get(id, index, &value);
      else
        ok = context->self != nullptr && Variable_GetValue(context->self, id, index, &value);
      break;
    case kInstanceNoone:
      break;
    default:
      ok = Variable_GetOnTarget(instance, id, index, &value);
      break;
  }
  if (!ok) {
    ScriptValue_Free(&value);
    const char* name = Code_Variable_GetName(id);
    if (g_ArrayError.flag != 0) {
      const ScriptArrayError& e = g_ArrayError;
      VM_ContextError(context, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                      e.row, e.column, e.rowCount, e.rowLength, instance, name, id, index);
    } else if (g_InstanceNotFound != 0) {
      VM_ContextError(context, "Unable to find any instance for object index '%d' name '%s'", instance,
                      Object_GetName(instance));
    } else {
      // A read without an index names the no-index value as it is: -2147483648.
      VM_ContextError(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)",
                      instance == kInstanceSelf ? SelfId(context->self) : instance, name, id, index);
    }
    return nullptr;
  }
  return PushTaken(context, sp, &value);
}

namespace {

// The value a pop stores, taken off the stack by the instruction's second type.
bool PopValue(VMContext* context, uint32_t type, uint8_t** sp, ScriptValue* value) {
  uint8_t* p = *sp;
  switch (type) {
    case kVMTypeDouble: {
      double d;
      std::memcpy(&d, p, 8);
      ScriptValue_InitReal(value, d);
      *sp = p + 8;
      return true;
    }
    case kVMTypeLong: {
      int64_t l;
      std::memcpy(&l, p, 8);
      ScriptValue_InitReal(value, static_cast<double>(l));
      *sp = p + 8;
      return true;
    }
    case kVMTypeInt:
      ScriptValue_InitReal(value, static_cast<int32_t>(VM_Get32(p)));
      *sp = p + 4;
      return true;
    case kVMTypeBool:
      ScriptValue_InitReal(value, VM_Get32(p) != 0 ? 1.0 : 0.0);
      *sp = p + 4;
      return true;
    case kVMTypeString:
      ScriptValue_InitText(value, ScriptText_HandleGive(VM_Get32(p)));
      *sp = p + 4;
      return true;
    case kVMTypeVariable:
      VM_GetValue(p, value);
      *sp = p + 16;
      return true;
    case kVMTypeFloat:
      VM_ContextError(context, "Pop :: Execution Engine");
      return false;
    default:
      VM_ContextError(context, "Pop :: Execution Error - Instruction malformed");
      return false;
  }
}

// The swap form: the top item moves below the N bytes above it, then the stack pointer moves by M bytes.
uint8_t* PopSwap(VMContext* context, uint32_t word, uint8_t* sp) {
  // The item moved: a raw number, a value or a string (the types the code check lets through).
  uint32_t type = (word >> 20) & 0xF;
  uint32_t size = type <= kVMTypeString ? VM_StackSize(type) : 0;
  int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
  int32_t move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
  if (size == 0 || below < 0) {
    VM_ContextError(context, "Pop :: Execution Error - Instruction malformed");
    return nullptr;
  }
  uint8_t saved[16];
  std::memcpy(saved, sp, size);
  std::memmove(sp, sp + size, static_cast<size_t>(below));
  std::memcpy(sp + below, saved, size);
  if (move < 0 && sp + move < context->stackBase + kVMStackMargin) {
    sp = VM_GrowStack(context, sp, static_cast<uint32_t>(-move));
    if (sp == nullptr) return nullptr;
  }
  return sp + move;
}

}  // namespace

uint8_t* VM_PopVariable(VMContext* context, uint32_t word, uint32_t operand, uint8_t* sp) {
  uint32_t first = (word >> 16) & 0xF;
  if (first == kVMTypeImmediate) return PopSwap(context, word, sp);
  if (first != kVMTypeVariable && first != kVMTypeInt) {
    VM_ContextError(context, "Pop :: Execution Error - Instruction malformed");
    return nullptr;
  }
  uint32_t valueType = (word >> 20) & 0xF;
  ScriptValue value;
  if (first == kVMTypeInt && !PopValue(context, valueType, &sp, &value)) return nullptr;
  int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
  int32_t index, instance;
  sp = TakeIndexAndInstance(word, operand, sp, &index, &instance);
  if (first == kVMTypeVariable && !PopValue(context, valueType, &sp, &value)) return nullptr;
  context->sp = sp;
  // A real or a value stored into a simple settable built-in variable of self (x, hspeed ...; none is global,
  // so -6 writes self's too) goes straight to its setter.
  bool number = valueType == kVMTypeVariable || valueType == kVMTypeDouble || valueType == kVMTypeInt;
  if (first == kVMTypeVariable && number && index == kArrayNoIndex && (operand & kVMVarInstanceInWord) != 0 &&
      (instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id < g_BuiltInVariableCount &&
      g_BuiltInVariables[id].settable != 0 && g_BuiltInVariables[id].setter != nullptr) {
    g_ArrayError.flag = 0;
    bool set = g_BuiltInVariables[id].setter(context->self, kArrayNoIndex, &value);
    g_VMContext = context;
    if (ScriptValue_KindHoldsReference(value.kind)) ScriptValue_Free(&value);
    if (set && g_ArrayError.flag == 0) return sp;
    VM_ContextError(context,
                    g_ArrayError.flag != 0 ? "Pop :: Execution Error - Variable index out of range %s"
                                           : "Pop :: Execution Error - Variable set failed %s - read only variable?",
                    Code_Variable_GetName(id));
    return nullptr;
  }

  g_ArrayError.flag = 0;
  bool ok = true;
  CVariableList* locals = context->locals;
  if (instance >= 0) {
    ok = Variable_SetOnTarget(instance, id, index, &value);
  } else {
    switch (instance) {
      case kInstanceSelf:
        ok = Variable_SetValue(context->self, id, index, &value);
        break;
      case kInstanceOther:
        ok = Variable_SetValue(context->other, id, index, &value);
        break;
      case kInstanceGlobal:
        Variable_SetGlobal(id, index, &value);
        break;
      case kInstanceGlobalOrSelf:
        if (Variable_IsDeclaredGlobal(id))
          Variable_SetGlobal(id, index, &value);
        else
          ok = Variable_SetValue(context->self, id, index, &value);
        break;
      case kInstanceLocal:
        VM_Locals(context)->Set(id, index, &value);
        break;
      case kInstanceLocalOrSelf:
        if (locals != nullptr && locals->Has(id))
          locals->Set(id, index, &value);
        else if (context->self != nullptr)
          ok = Variable_SetValue(context->self, id, index, &value);
        break;
      default:
        ScriptValue_Free(&value);
        VM_ContextError(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", instance,
                        Code_Variable_GetName(id));
        return nullptr;
    }
  }
  ScriptValue_Free(&value);
  if (!ok || g_ArrayError.flag != 0) {
    const char* name = Code_Variable_GetName(id);
    if (g_ArrayError.flag != 0)
      VM_ContextError(context, "Pop :: Execution Error - Variable index out of range %s", name);
    else
      VM_ContextError(context, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
    return nullptr;
  }
  return sp;
}

// ---------------------------------------------------------------------------------------------------------
// The loop. Dispatch is on the top 16 bits of the instruction word (opcode and both type fields), so the
// common type pairs have handlers of their own and the common paths do no decoding. Values on the stack
// are read and written as their 8-byte payload and their kind word separately: a value written in pieces
// and read whole (or the other way round) would stall the processor's store forwarding.

namespace {

constexpr uint32_t kTD = kVMTypeDouble, kTI = kVMTypeInt, kTV = kVMTypeVariable;

inline double GetReal(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
inline uint64_t Get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void PutReal(uint8_t* p, double d) { std::memcpy(p, &d, 8); }
inline uint32_t ValueKind(const uint8_t* p) { return VM_Get32(p + 12) & kValueKindMask; }
// A whole value: payload, then the spare word (0) and the kind word.
inline void PutValueReal(uint8_t* p, double d) {
  PutReal(p, d);
  Put64(p + 8, VM_KindPiece(kValueReal));
}
inline void PutValue(uint8_t* p, const ScriptValue& v) { VM_PutValue(p, v); }
inline void GetValue(const uint8_t* p, ScriptValue* v) { VM_GetValue(p, v); }

// Operators on numbers for the inlined pairs. Each says when it can be done here (otherwise the general
// handler runs, which also reports the errors) and what it gives.
struct AddOp {
  static bool IntOk(int32_t, int32_t) { return true; }
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
  static bool RealOk(double, double) { return true; }
  static double Real(double a, double b) { return a + b; }
};
struct SubOp {
  static bool IntOk(int32_t, int32_t) { return true; }
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static bool RealOk(double, double) { return true; }
  static double Real(double a, double b) { return a - b; }
};
struct MulOp {
  static bool IntOk(int32_t, int32_t) { return true; }
  static int32_t Int(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
  static bool RealOk(double, double) { return true; }
  static double Real(double a, double b) { return a * b; }
};
struct DivOp {
  static bool IntOk(int32_t, int32_t b) { return b != 0 && b != -1; }
  static int32_t Int(int32_t a, int32_t b) { return a / b; }
  static bool RealOk(double, double b) { return b >= 1e-10 || b <= -1e-10; }
  static double Real(double a, double b) { return a / b; }
};
struct RemOp {
  static bool IntOk(int32_t, int32_t b) { return b != 0 && b != -1; }
  static int32_t Int(int32_t a, int32_t b) { return a / b; }
  static bool RealOk(double a, double b) {
    return (b >= 1 || b <= -1) && a < 9.2e18 && a > -9.2e18 && b < 9.2e18 && b > -9.2e18;
  }
  static double Real(double a, double b) {
    return static_cast<double>(static_cast<int64_t>(a) / static_cast<int64_t>(b));
  }
};
struct ModOp {
  static bool IntOk(int32_t, int32_t b) { return b != 0 && b != -1; }
  static int32_t Int(int32_t a, int32_t b) { return a % b; }
  static bool RealOk(double, double b) { return b >= 1e-10 || b <= -1e-10; }
  static double Real(double a, double b) { return VM_RealMod(a, b); }
};

constexpr uint32_t StackSizeOf(uint32_t type) { return type == kTV ? 16 : type == kTD ? 8 : 4; }

// A number operand of an inlined pair: the type is known from the handler; a value must hold a real.
template <uint32_t T>
inline bool LoadNumber(const uint8_t* p, double* real, int32_t* integer) {
  if constexpr (T == kTV) {
    if (ValueKind(p) != kValueReal) return false;
    *real = GetReal(p);
  } else if constexpr (T == kTD) {
    *real = GetReal(p);
  } else {
    *integer = static_cast<int32_t>(VM_Get32(p));
    *real = *integer;
  }
  return true;
}

// The list a list variable (id from 10000) of an instance code lives in, locals aside: self's, the globals,
// or for -6 the globals when the variable was declared with globalvar and self's otherwise. Null for
// every other code and for a list that does not exist.
inline CVariableList* SimpleList(const VMContext* ctx, int32_t instance, int32_t id) {
  switch (instance) {
    case kInstanceSelf:
      return ctx->selfList;
    case kInstanceGlobalOrSelf:
      return Variable_IsDeclaredGlobal(id) ? g_GlobalVariables : ctx->selfList;
    case kInstanceGlobal:
      return g_GlobalVariables;
    default:
      return nullptr;
  }
}

// The local variable id whose instruction word is at `at`: the node kept for the word's slot, else the one
// found in the locals list (kept for the slot from then on); with add a missing variable is added.
__attribute__((always_inline)) inline VariableNode* LocalNode(VMContext* ctx, const uint8_t* code, const uint8_t* at,
                                                              int32_t id, bool add) {
  const int16_t* slotAt = ctx->codeBuffer->m_slotAt;
  int32_t slot = slotAt != nullptr ? slotAt[(at - code) >> 2] : -1;
  VariableNode** nodes = VM_LocalNodes(ctx);
  if (slot >= 0 && nodes[slot] != nullptr) return nodes[slot];
  CVariableList* locals = add ? VM_Locals(ctx) : ctx->locals;
  if (locals == nullptr) return nullptr;
  VariableNode* node = add ? locals->FindOrAdd(id) : locals->Find(id);
  if (slot >= 0) nodes[slot] = node;
  return node;
}

// The node of list variable id of an instance code, named by the instruction word at `at`; null when the
// code is not the locals, self, the globals or -6, or the variable does not exist (and add is not set).
__attribute__((always_inline)) inline VariableNode* ListNode(VMContext* ctx, const uint8_t* code, const uint8_t* at,
                                                             int32_t instance, int32_t id, bool add) {
  if (instance == kInstanceLocal) return LocalNode(ctx, code, at, id, add);
  CVariableList* list = SimpleList(ctx, instance, id);
  if (list == nullptr) return nullptr;
  return add ? list->FindOrAdd(id) : list->Find(id);
}

// The node of the list variable a push.v or pop.v word at `at` names with the instance in the word.
inline VariableNode* SimpleNode(VMContext* ctx, const uint8_t* code, const uint8_t* at) {
  int32_t id = static_cast<int32_t>(VM_Get32(at + 4) & kVMVarIdMask);
  if (id < kVariableListIds) return nullptr;
  return ListNode(ctx, code, at, static_cast<int16_t>(VM_Get32(at) & 0xFFFF), id, false);
}

// The first word of a fused sequence that reads argumentN (N < 7) carries N + 1 (see VM_FuseCode), else 0.
inline uint32_t FusedArgument(uint32_t word) { return (word >> 21) & 7; }
// The real in the argument slot a fused first word names (FusedArgument's N + 1); false for any other kind.
__attribute__((always_inline)) inline bool FusedArgumentReal(const ScriptValue* window, uint32_t argument,
                                                             double* out) {
  // Slot N at N + 1 slots' bytes less one slot's, so no subtraction comes before the scaling.
  const ScriptValue& slot =
      *reinterpret_cast<const ScriptValue*>(reinterpret_cast<uintptr_t>(window) + argument * 16 - 16);
  if ((slot.kind & kValueKindMask) != kValueReal) return false;
  *out = slot.real;
  return true;
}

// The float field of self that built-in variable id (below the table's count) gives as it is, read here
// instead of through the getter; false when the variable is no such field or there is no self (the getter
// then decides).
__attribute__((always_inline)) inline bool BuiltInFloatField(const CInstance* self, int32_t id, float* out) {
  int32_t offset = g_BuiltInVariables[id].floatField;
  if (offset < 0 || self == nullptr) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(self) + offset, sizeof(float));
  return true;
}

// The real the simple variable (no index, the instance in the word) of the push.v word at `at` (word) holds,
// when the word names no argument slot of the fused form (FusedArgument 0): a list variable, an argument
// slot, or a built-in variable of self through its getter. False for anything else.
__attribute__((always_inline)) inline bool SimpleVariableReal(VMContext* ctx, const uint8_t* code, const uint8_t* at,
                                                              uint32_t word, double* out) {
  int32_t id = static_cast<int32_t>(VM_Get32(at + 4) & kVMVarIdMask);
  int32_t instance = static_cast<int16_t>(word & 0xFFFF);
  if (id >= kVariableListIds) {
    VariableNode* node = ListNode(ctx, code, at, instance, id, false);
    if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) return false;
    *out = node->value.real;
    return true;
  }
  // A built-in variable is never global: -6 reads it of self. A float field of self (x, hspeed ...; no
  // argument slot is one) is read first.
  bool ofSelf = instance == kInstanceSelf || instance == kInstanceGlobalOrSelf;
  if (ofSelf && id < g_BuiltInVariableCount) {
    if (float field; BuiltInFloatField(ctx->self, id, &field)) {
      *out = field;
      return true;
    }
  }
  // An argument slot, read as its getter reads it.
  const int16_t* slotAt = ctx->codeBuffer->m_slotAt;
  int32_t slot = slotAt != nullptr ? slotAt[(at - code) >> 2] : -1;
  if (slot <= -2) {
    const ScriptValue& argument = g_Arguments[-2 - slot];
    if ((argument.kind & kValueKindMask) != kValueReal) return false;
    *out = argument.real;
    return true;
  }
  if (!ofSelf || id >= g_BuiltInVariableCount || g_BuiltInVariables[id].getter == nullptr) return false;
  ScriptValue value;
  ScriptValue_InitReal(&value, 0);
  bool ok = g_BuiltInVariables[id].getter(ctx->self, kArrayNoIndex, &value);
  g_VMContext = ctx;
  if (!ok || (value.kind & kValueKindMask) != kValueReal) {
    ScriptValue_Free(&value);
    return false;
  }
  *out = value.real;
  return true;
}

// a op b on reals for an arithmetic opcode; false when the general path must decide (a zero divisor).
template <uint32_t Opcode>
inline bool RealArithmetic(double a, double b, double* r) {
  if constexpr (Opcode == kVMOpAdd) {
    *r = a + b;
  } else if constexpr (Opcode == kVMOpSub) {
    *r = a - b;
  } else if constexpr (Opcode == kVMOpMul) {
    *r = a * b;
  } else if constexpr (Opcode == kVMOpDiv) {
    if (!DivOp::RealOk(a, b)) return false;
    *r = a / b;
  } else if constexpr (Opcode == kVMOpRem) {
    if (!RemOp::RealOk(a, b)) return false;
    *r = RemOp::Real(a, b);
  } else {
    if (!ModOp::RealOk(a, b)) return false;
    *r = VM_RealMod(a, b);
  }
  return true;
}

// The node of local slot `slot` (variable id): kept for the slot once found; with add a missing one is added.
inline VariableNode* SlotNode(VMContext* ctx, int32_t slot, int32_t id, bool add) {
  VariableNode** nodes = VM_LocalNodes(ctx);
  if (nodes[slot] != nullptr) return nodes[slot];
  CVariableList* locals = add ? VM_Locals(ctx) : ctx->locals;
  if (locals == nullptr) return nullptr;
  return nodes[slot] = add ? locals->FindOrAdd(id) : locals->Find(id);
}

// The operand of an expression step: false when a variable does not hold a real.
template <uint8_t Kind>
inline bool StepOperand(VMContext* ctx, VariableNode** nodes, const VMExpressionStep* step, const double* aside,
                        int32_t* asideCount, const double* registers, double* out) {
  if constexpr (Kind == kVMOperandConstant) {
    *out = step->constant;
    return true;
  } else if constexpr (Kind == kVMOperandRegister) {
    *out = registers[step->slot];
    return true;
  } else if constexpr (Kind == kVMOperandConstant) {
    *out = step->constant;
    return true;
  } else if constexpr (Kind == kVMOperandLocal) {
    VariableNode* node = nodes[step->slot];
    if (node == nullptr) node = SlotNode(ctx, step->slot, step->id, false);
    if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) return false;
    *out = node->value.real;
    return true;
  } else if constexpr (Kind == kVMOperandList) {
    CVariableList* list = SimpleList(ctx, step->slot, step->id);
    VariableNode* node = list != nullptr ? list->Find(step->id) : nullptr;
    if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) return false;
    *out = node->value.real;
    return true;
  } else if constexpr (Kind == kVMOperandArgument) {
    const ScriptValue& argument = g_Arguments[step->slot];
    if ((argument.kind & kValueKindMask) != kValueReal) return false;
    *out = argument.real;
    return true;
  } else if constexpr (Kind == kVMOperandBuiltIn) {
    ScriptValue value;
    ScriptValue_InitReal(&value, 0);
    bool ok = g_BuiltInVariables[step->id].getter(ctx->self, kArrayNoIndex, &value);
    g_VMContext = ctx;
    if (!ok || (value.kind & kValueKindMask) != kValueReal) {
      ScriptValue_Free(&value);
      return false;
    }
    *out = value.real;
    return true;
  } else {
    *out = aside[--*asideCount];
    return true;
  }
}

// accumulator op operand (or operand op accumulator for the R forms); false when the operation must be
// left to the instructions (a divisor they refuse).
template <uint8_t Op>
inline bool StepApply(double* acc, double o) {
  double a = *acc;
  switch (Op) {
    case kVMStepLoad:
      *acc = o;
      return true;
    case kVMStepAdd:
      *acc = a + o;
      return true;
    case kVMStepSub:
      *acc = a - o;
      return true;
    case kVMStepMul:
      *acc = a * o;
      return true;
    case kVMStepAddR:
      *acc = o + a;
      return true;
    case kVMStepSubR:
      *acc = o - a;
      return true;
    case kVMStepMulR:
      *acc = o * a;
      return true;
    case kVMStepDiv:
      return RealArithmetic<kVMOpDiv>(a, o, acc);
    case kVMStepRem:
      return RealArithmetic<kVMOpRem>(a, o, acc);
    case kVMStepMod:
      return RealArithmetic<kVMOpMod>(a, o, acc);
    case kVMStepDivR:
      return RealArithmetic<kVMOpDiv>(o, a, acc);
    case kVMStepRemR:
      return RealArithmetic<kVMOpRem>(o, a, acc);
    default:
      return RealArithmetic<kVMOpMod>(o, a, acc);
  }
}

// The remainder of the whole number x (n as an integer) by the whole divisor d (1 <= d < 2^31, magic =
// VM_ModMagic(d)), as the 32-bit division gives it: the sign of the dividend, and 0 keeps the dividend's
// sign (-0 for a negative multiple or -0 itself).
inline double RemainderOfWhole(int32_t n, double x, uint32_t d, uint64_t magic) {
  uint32_t r = VM_MagicMod(n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n), d, magic);
#if defined(__SSE2__)
  // r is below 2^31, so its real has no sign bit: x's sign bit or-ed in is the copysign.
  __m128d sign = _mm_and_pd(_mm_set_sd(x), _mm_castsi128_pd(_mm_cvtsi64_si128(INT64_MIN)));
  return _mm_cvtsd_f64(_mm_or_pd(_mm_cvtsi32_sd(_mm_setzero_pd(), static_cast<int32_t>(r)), sign));
#else
  return std::copysign(static_cast<double>(static_cast<int32_t>(r)), x);
#endif
}

// The remainder of x by the whole divisor d (1 <= d < 2^31, magic = VM_ModMagic(d)) when x is a whole number
// of 32 bits, as the 32-bit division gives it: the sign of the dividend, and 0 keeps the dividend's sign.
// False otherwise.
inline bool WholeRemainder(double x, uint32_t d, uint64_t magic, double* out) {
#if defined(__SSE2__)
  // The processor's truncation gives INT32_MIN for anything out of range and for a NaN, which converts back
  // to a different real: one conversion and one comparison back test wholeness and range together.
  int32_t n = _mm_cvttsd_si32(_mm_set_sd(x));
  if (static_cast<double>(n) != x) return false;
#else
  if (!(x >= -2147483648.0 && x < 2147483648.0) || static_cast<double>(static_cast<int32_t>(x)) != x) return false;
  int32_t n = static_cast<int32_t>(x);
#endif
  *out = RemainderOfWhole(n, x, d, magic);
  return true;
}

// The element of the array held at row and column into *acc; false, *acc unchanged, when the element is
// missing or is not a real.
inline bool ElementAt(ScriptValue* held, int32_t row, int32_t column, double* acc) {
  ScriptArray* record = held->arr;
  if (row < 0 || column < 0 || row >= record->rowCount || column >= record->rows[row].length) return false;
  const ScriptValue& element = record->rows[row].elements[column];
  if ((element.kind & kValueKindMask) != kValueReal) return false;
  if (record->owner == nullptr) record->owner = held;
  *acc = element.real;
  return true;
}

// The element of the array held at the index the real gives, as conv.v.i gives it.
inline bool ElementAt1(ScriptValue* held, double index, double* acc) {
  int32_t at = Real_TruncInt32(index);
  return ElementAt(held, at / kArrayRowSize, at % kArrayRowSize, acc);
}

// The element of the array held at the row and column the reals give, with the index arithmetic of the
// instructions in 32 bits (a row past the array's rows, multiplied, may wrap round to one inside it).
inline bool ElementAt2(ScriptValue* held, double row, double column, double* acc) {
  int32_t r = Real_TruncInt32(row), c = Real_TruncInt32(column);
  // Inside the array's rows (at most 2^31 / kArrayRowSize of them) nothing wraps: the index is the pair.
  if (static_cast<uint32_t>(c) < static_cast<uint32_t>(kArrayRowSize) && r >= 0 && r < held->arr->rowCount)
    return ElementAt(held, r, c, acc);
  uint32_t wrapped = static_cast<uint32_t>(r) * static_cast<uint32_t>(kArrayRowSize) + static_cast<uint32_t>(c);
  auto at = static_cast<int32_t>(wrapped);
  return ElementAt(held, at / kArrayRowSize, at % kArrayRowSize, acc);
}

// The element of the array held that *acc names (with two indices, *acc is the row and the real put aside
// under it the column, which is taken off) into *acc; false, *acc unchanged, when the element is missing or
// is not a real.
inline bool ElementReal(ScriptValue* held, bool twoIndices, double* aside, int32_t* asideCount, double* acc) {
  if (twoIndices) return ElementAt2(held, *acc, aside[--*asideCount], acc);
  return ElementAt1(held, *acc, acc);
}

// Runs a fused expression's steps, up to its end step: the real it computes in a (and for a comparison the
// right operand in b); false when a variable does not hold a real or an operation would fail, having
// changed nothing. The steps are threaded: each jumps straight to the next one's code.
bool RunExpression(VMContext* ctx, const VMExpressionStep* step, const double* registers, ScriptValue* const* arrays,
                   double* a, double* b) {
  static const void* table[kVMStepEnd + 1];
  static bool made = false;
#define VM_STEP_KINDS(X, op)                                                                      \
  X(op, kVMOperandConstant)                                                                       \
  X(op, kVMOperandLocal) X(op, kVMOperandList) X(op, kVMOperandArgument) X(op, kVMOperandBuiltIn) \
      X(op, kVMOperandAside) X(op, kVMOperandRegister)
#define VM_STEP_OPS(X)                                                                                                \
  VM_STEP_KINDS(X, kVMStepLoad)                                                                                       \
  VM_STEP_KINDS(X, kVMStepAdd) VM_STEP_KINDS(X, kVMStepSub) VM_STEP_KINDS(X, kVMStepMul) VM_STEP_KINDS(X, kVMStepDiv) \
      VM_STEP_KINDS(X, kVMStepRem) VM_STEP_KINDS(X, kVMStepMod) VM_STEP_KINDS(X, kVMStepAddR)                         \
          VM_STEP_KINDS(X, kVMStepSubR) VM_STEP_KINDS(X, kVMStepMulR) VM_STEP_KINDS(X, kVMStepDivR)                   \
              VM_STEP_KINDS(X, kVMStepRemR) VM_STEP_KINDS(X, kVMStepModR)
#define VM_STEP_REGISTER(op, kind) table[VM_StepCode(op, kind)] = &&step_##op##_##kind;
  if (!made) {
    for (const void*& entry : table) entry = &&step_invalid;
    VM_STEP_OPS(VM_STEP_REGISTER)
    for (uint8_t op : {kVMStepElement1, kVMStepElement2}) {
      table[VM_StepCode(op, kVMOperandLocal)] = &&step_element;
      table[VM_StepCode(op, kVMOperandList)] = &&step_element;
      table[VM_StepCode(op, kVMOperandRegister)] = &&step_element;
    }
    table[kVMStepPush] = &&step_push;
    table[kVMStepEnd] = &&step_end;
    made = true;
  }
#undef VM_STEP_REGISTER
#define VM_STEP_NEXT() goto* table[(++step)->code]
  VariableNode** nodes = VM_LocalNodes(ctx);
  double acc = 0, o = 0;
  double aside[kVMExpressionAside];
  int32_t asideCount = 0;
  goto* table[step->code];

#define VM_STEP_CODE(op, kind)                                                                        \
  step_##op##_##kind : if (!StepOperand<kind>(ctx, nodes, step, aside, &asideCount, registers, &o) || \
                           !StepApply<op>(&acc, o)) return false;                                     \
  VM_STEP_NEXT();
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepLoad)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepAdd)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepSub)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepMul)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepDiv)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepRem)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepAddR)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepSubR)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepMulR)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepDivR)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepRemR)
  VM_STEP_KINDS(VM_STEP_CODE, kVMStepModR)
  VM_STEP_CODE(kVMStepMod, kVMOperandLocal)
  VM_STEP_CODE(kVMStepMod, kVMOperandList)
  VM_STEP_CODE(kVMStepMod, kVMOperandArgument)
  VM_STEP_CODE(kVMStepMod, kVMOperandBuiltIn)
  VM_STEP_CODE(kVMStepMod, kVMOperandAside)
  VM_STEP_CODE(kVMStepMod, kVMOperandRegister)
#undef VM_STEP_CODE
#undef VM_STEP_OPS
#undef VM_STEP_KINDS

step_kVMStepMod_kVMOperandConstant:
  if (step->modMagic != 0 && WholeRemainder(acc, static_cast<uint32_t>(step->id), step->modMagic, &acc)) VM_STEP_NEXT();
  if (!StepApply<kVMStepMod>(&acc, step->constant)) return false;
  VM_STEP_NEXT();

step_element : {
  uint8_t operand = step->code % kVMOperandKinds;
  ScriptValue* held = nullptr;
  if (operand == kVMOperandRegister) {
    held = arrays[step->slot];
  } else if (operand == kVMOperandLocal) {
    VariableNode* node = nodes[step->slot] != nullptr ? nodes[step->slot] : SlotNode(ctx, step->slot, step->id, false);
    if (node != nullptr) held = &node->value;
  } else if (CVariableList* list = SimpleList(ctx, step->slot, step->id)) {
    VariableNode* node = list->Find(step->id);
    if (node != nullptr) held = &node->value;
  }
  if (held == nullptr || (held->kind & kValueKindMask) != kValueArray || held->arr == nullptr) return false;
  if (!ElementReal(held, step->code / kVMOperandKinds == kVMStepElement2, aside, &asideCount, &acc)) return false;
  VM_STEP_NEXT();
}

step_push:
  aside[asideCount++] = acc;
  VM_STEP_NEXT();

step_end:
  *a = acc;
  *b = asideCount > 0 ? aside[asideCount - 1] : 0;
  return true;

step_invalid:
  return false;
#undef VM_STEP_NEXT
}

// A loop kernel's iterations over its registers, until its test fails (kKernelDone back), the game is
// ending (kKernelEnding) or a statement cannot run on them (its index back: the loop goes on from its
// instructions). The body's statements are one run of steps threaded through their labels: each step jumps
// straight to the next one's code, each statement's store to the next statement's first step, and the last
// one's to the iteration's step and test, which jump back to the first. Out of the loop function, so its few
// values keep registers of their own whatever the loop function's handlers need.
//
// The loop's variable and the kept variable (VMLoopKernel::kept) live in processor registers: read from
// memory, each would wait every iteration for the write of the one before. Each is still written to its
// register in memory whenever it changes (a write nothing waits for), so the registers are whole at every
// step, whichever way the iterations end.
constexpr int32_t kKernelDone = -1, kKernelEnding = -2;
__attribute__((noinline)) int32_t RunKernelIterations(VMContext* ctx, VMLoopKernel& k, double* registers,
                                                      ScriptValue* const* arrays, uint8_t* sp) {
#define VM_KERNEL_OPS(X)                                                                                            \
  X(kVMStepLoad)                                                                                                    \
  X(kVMStepAdd) X(kVMStepSub) X(kVMStepMul) X(kVMStepDiv) X(kVMStepRem) X(kVMStepMod) X(kVMStepAddR) X(kVMStepSubR) \
      X(kVMStepMulR) X(kVMStepDivR) X(kVMStepRemR) X(kVMStepModR)
// The operators that cannot fail, which combine the kept variable with the accumulator and store the result
// into it as the body's last step in one (s = s + ..., s += ...).
#define VM_KERNEL_SUMS(X) X(kVMStepAdd) X(kVMStepSub) X(kVMStepMul) X(kVMStepAddR) X(kVMStepSubR) X(kVMStepMulR)
  // The iteration's step and test, by the test's comparison.
  static const void* const kIterate[] = {&&iterate_slt, &&iterate_sle, &&iterate_seq,
                                         &&iterate_sne, &&iterate_sge, &&iterate_sgt};
  const void* iterate = kIterate[k.compare - kVMOpSlt];
  if (!k.threaded) {
    // Each step's label, once: by its code, and by what it reads or stores and the step after it.
    static const void* table[kVMStepKernelEnd];
    static const void* keptOps[kVMStepOperators];
    static const void* keptSums[kVMStepOperators];
#define VM_KERNEL_LABELS(op)                                    \
  table[VM_StepCode(op, kVMOperandConstant)] = &&constant_##op; \
  table[VM_StepCode(op, kVMOperandRegister)] = &&register_##op; \
  table[VM_StepCode(op, kVMOperandAside)] = &&aside_##op;       \
  keptOps[op] = &&kept_##op;
#define VM_KERNEL_SUM_LABELS(op) keptSums[op] = &&kept_sum_##op;
    for (const void*& entry : table) entry = &&invalid;
    VM_KERNEL_OPS(VM_KERNEL_LABELS)
    VM_KERNEL_SUMS(VM_KERNEL_SUM_LABELS)
#undef VM_KERNEL_SUM_LABELS
#undef VM_KERNEL_LABELS
    table[VM_StepCode(kVMStepElement1, kVMOperandRegister)] = &&element;
    table[VM_StepCode(kVMStepElement2, kVMOperandRegister)] = &&element;
    table[kVMStepPush] = &&push;
    table[kVMStepElementAt1] = &&element_at1;
    table[kVMStepElementAt2] = &&element_at2;
    table[kVMStepStore] = &&store;
    table[kVMStepStoreIterate] = &&store_iterate;
    size_t count = k.steps.size();
    k.kept = -1;
    for (size_t n = count; n-- > 0;)
      if (k.steps[n].code == kVMStepStore || k.steps[n].code == kVMStepStoreIterate) {
        k.kept = k.steps[n].slot != k.counter ? k.steps[n].slot : -1;
        break;
      }
    constexpr uint8_t kModWhole = VM_StepCode(kVMStepMod, kVMOperandConstant);
    bool countersStored = std::any_of(k.steps.begin(), k.steps.end(), [&k](const VMExpressionStep& step) {
      return (step.code == kVMStepStore || step.code == kVMStepStoreIterate) && step.slot == k.counter;
    });
    for (size_t n = 0; n < count; ++n) {
      VMExpressionStep& step = k.steps[n];
      const VMExpressionStep* next = n + 1 < count ? &k.steps[n + 1] : nullptr;
      uint8_t op = step.code / kVMOperandKinds;
      bool readsRegister = step.code < kVMStepPush && step.code % kVMOperandKinds == kVMOperandRegister;
      bool whole = step.code == kModWhole && step.modMagic != 0;
      bool store = step.code == kVMStepStore || step.code == kVMStepStoreIterate;
      bool iterates = step.code == kVMStepStoreIterate;
      if (step.code == kVMStepIterate) {
        step.target = iterate;
      } else if (store && step.slot == k.counter) {
        step.target = iterates ? &&store_counter_iterate : &&store_counter;
      } else if (store && step.slot == k.kept) {
        step.target = iterates ? &&store_kept_iterate : &&store_kept;
      } else if (readsRegister && op < kVMStepElement1 && step.slot == k.kept) {
        bool sums = next != nullptr && next->code == kVMStepStoreIterate && next->slot == k.kept;
        step.target = sums && keptSums[op] != nullptr ? keptSums[op] : keptOps[op];
      } else if (readsRegister && op == kVMStepLoad && next != nullptr && next->code == kModWhole && next->modMagic != 0) {
        step.target = step.slot == k.counter && !countersStored ? &&counter_mod_whole : &&load_mod_whole;
      } else {
        step.target = whole ? &&mod_whole : table[step.code];
      }
    }
    k.threaded = true;
  }
#define VM_KERNEL_NEXT() goto*(++step)->target
  const VMExpressionStep* const steps = k.steps.data();
  const VMExpressionStep* step = steps;
  double* const counterAt = &registers[k.counter];
  double counter = *counterAt;
  double* const keptAt = &registers[k.kept >= 0 ? k.kept : k.counter];
  double kept = *keptAt;
  const double delta = k.stepAdds ? k.step : -k.step;  // x - c is x + -c, exactly
  const double bound = k.bound;
  const double epsilon = g_MathEpsilon;  // nothing the body does can change it
  // The step is a whole constant, so a loop's variable that starts whole stays whole, exactly while it is
  // below 2^53; it moves one way only, so inside 32 bits (where counter_mod_whole takes it) it has never been
  // past 2^53. A body that stores the variable has no counter_mod_whole step.
  const bool counterWhole = counter == std::trunc(counter);
  // Each iteration takes two branches (the b back and the test's bf): the window messages are pumped
  // whenever the count down reaches or passes 0, as branch by branch.
  auto toPump = static_cast<int32_t>(g_BranchesToPump);
  double acc = 0;
  double aside[kVMExpressionAside];
  int32_t asideCount = 0;
  goto* iterate;

#define VM_KERNEL_CODE(op)                                                       \
  constant_##op : if (!StepApply<op>(&acc, step->constant)) goto invalid;        \
  VM_KERNEL_NEXT();                                                              \
  register_##op : if (!StepApply<op>(&acc, registers[step->slot])) goto invalid; \
  VM_KERNEL_NEXT();                                                              \
  kept_##op : if (!StepApply<op>(&acc, kept)) goto invalid;                      \
  VM_KERNEL_NEXT();                                                              \
  aside_##op : if (!StepApply<op>(&acc, aside[--asideCount])) goto invalid;      \
  VM_KERNEL_NEXT();
  VM_KERNEL_OPS(VM_KERNEL_CODE)
#undef VM_KERNEL_CODE
#undef VM_KERNEL_OPS

  // The kept variable's operation and the store into it that ends the body, in one.
#define VM_KERNEL_SUM(op)              \
  kept_sum_##op : StepApply<op>(&acc, kept); \
  kept = acc;                          \
  *keptAt = acc;                       \
  asideCount = 0;                      \
  goto* iterate;
  VM_KERNEL_SUMS(VM_KERNEL_SUM)
#undef VM_KERNEL_SUM
#undef VM_KERNEL_SUMS

load_mod_whole:  // a register's remainder by a whole constant: the load and the mod step after it
  acc = registers[step->slot];
  ++step;
  if (WholeRemainder(acc, static_cast<uint32_t>(step->id), step->modMagic, &acc)) VM_KERNEL_NEXT();
  if (!StepApply<kVMStepMod>(&acc, step->constant)) goto invalid;
  VM_KERNEL_NEXT();

counter_mod_whole : {  // the same of the loop's variable, without the test of its wholeness
#if defined(__SSE2__)
  int32_t n = _mm_cvttsd_si32(_mm_set_sd(counter));  // INT32_MIN outside 32 bits
#else
  int32_t n = counter > -2147483648.0 && counter < 2147483648.0 ? static_cast<int32_t>(counter) : INT32_MIN;
#endif
  if (!counterWhole || n == INT32_MIN) [[unlikely]]
    goto load_mod_whole;
  ++step;
  acc = RemainderOfWhole(n, counter, static_cast<uint32_t>(step->id), step->modMagic);
  VM_KERNEL_NEXT();
}

mod_whole:
  if (WholeRemainder(acc, static_cast<uint32_t>(step->id), step->modMagic, &acc)) VM_KERNEL_NEXT();
  if (!StepApply<kVMStepMod>(&acc, step->constant)) goto invalid;
  VM_KERNEL_NEXT();

element : {
  ScriptValue* held = arrays[step->slot];
  if (!ElementReal(held, step->code / kVMOperandKinds == kVMStepElement2, aside, &asideCount, &acc)) goto invalid;
  VM_KERNEL_NEXT();
}

push:
  aside[asideCount++] = acc;
  VM_KERNEL_NEXT();

element_at1:
  if (!ElementAt1(arrays[step->slot], registers[step->id], &acc)) goto invalid;
  VM_KERNEL_NEXT();

element_at2:
  if (!ElementAt2(arrays[step->slot], registers[step->id & 0xFF], registers[step->id >> 8], &acc)) goto invalid;
  VM_KERNEL_NEXT();

store:  // a statement's end: its variable takes the real
  registers[step->slot] = acc;
  asideCount = 0;
  VM_KERNEL_NEXT();

store_counter:
  counter = acc;
  *counterAt = acc;
  asideCount = 0;
  VM_KERNEL_NEXT();

store_kept:
  kept = acc;
  *keptAt = acc;
  asideCount = 0;
  VM_KERNEL_NEXT();

store_iterate:
  registers[step->slot] = acc;
  asideCount = 0;
  goto* iterate;

store_counter_iterate:
  counter = acc;
  *counterAt = acc;
  asideCount = 0;
  goto* iterate;

store_kept_iterate:
  kept = acc;
  *keptAt = acc;
  asideCount = 0;
  goto* iterate;

#define VM_KERNEL_ITERATE(name, opcode)                                      \
  iterate_##name : {                                                         \
    counter += delta;                                                        \
    *counterAt = counter;                                                    \
    bool condition = VM_CompareDifference(opcode, counter - bound, epsilon); \
    toPump -= 2;                                                             \
    if (toPump <= 0) [[unlikely]]                                            \
      goto pump;                                                             \
    if (!condition) goto done;                                               \
    step = steps;                                                            \
    goto * step->target;                                                     \
  }
  VM_KERNEL_ITERATE(slt, kVMOpSlt)
  VM_KERNEL_ITERATE(sle, kVMOpSle)
  VM_KERNEL_ITERATE(seq, kVMOpSeq)
  VM_KERNEL_ITERATE(sne, kVMOpSne)
  VM_KERNEL_ITERATE(sge, kVMOpSge)
  VM_KERNEL_ITERATE(sgt, kVMOpSgt)
#undef VM_KERNEL_ITERATE

pump:  // the iteration's test is taken again after the messages, from the counter as it is
  toPump += kBranchesPerPump;
  if (PumpDue()) {
    ctx->pc = k.branchAt + 4;
    ctx->sp = sp;
    g_BranchesToPump = static_cast<uint32_t>(toPump);
    ProcessMessages();
    g_VMContext = ctx;
    toPump = static_cast<int32_t>(g_BranchesToPump);
    if (Run_StopForTermination()) {
      g_BranchesToPump = static_cast<uint32_t>(toPump);
      return kKernelEnding;
    }
  }
  if (!VM_CompareDifference(k.compare, counter - bound, epsilon)) goto done;
  step = steps;
  goto * step->target;

done:
  g_BranchesToPump = static_cast<uint32_t>(toPump);
  return kKernelDone;

invalid : {  // the statement the step belongs to is left to its instructions
  g_BranchesToPump = static_cast<uint32_t>(toPump);
  auto at = static_cast<int32_t>(step - steps);
  size_t statement = 0;
  while (statement + 1 < k.statements.size() &&
         at > k.statements[statement].firstStep + k.statements[statement].stepCount)
    ++statement;
  return static_cast<int32_t>(statement);
}
#undef VM_KERNEL_NEXT
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The loop's handlers. Each case of RunVMLoop is a few lines that call the small helpers below, which are
// inlined into it; what is slow or rare (type mixes, errors, calls into built-ins, the loop kernels, the
// debugger) is a function of its own that the helpers call with the context brought up to date.

namespace {

// Every handler, in the order of the loop's table of label addresses: each is the label op_<name>.
// clang-format off
#define VM_HANDLERS(X)                                                                                          \
  X(invalid) X(code_end)                                                                                        \
  X(push_v) X(push_e) X(push_4) X(push_8) X(push_s) X(push_debug) X(push_none)                                  \
  X(pop_vv) X(pop_vd) X(pop_vi) X(pop) X(dup) X(popz_v) X(popz_4) X(popz_8) X(popz)                             \
  X(b) X(bt) X(bf) X(pushenv) X(popenv) X(break_op) X(call) X(ret) X(exit)                                      \
  X(general) X(add_vv) X(sub_vv) X(mul_vv) X(div_vv) X(rem_vv) X(mod_vv) X(set_vv)                              \
  X(add) X(sub) X(mul) X(div) X(rem) X(mod) X(set)                                                              \
  X(not_b) X(and_bb) X(or_bb) X(conv_iv) X(conv_dv) X(conv_vb) X(conv_vi)                                       \
  X(var_const_mul) X(var_const_div) X(var_const_rem) X(var_const_mod) X(var_const_add) X(var_const_sub)         \
  X(var_const_compare)                                                                                          \
  X(var_var_mul) X(var_var_div) X(var_var_rem) X(var_var_mod) X(var_var_add) X(var_var_sub) X(var_var_compare)  \
  X(const_mul) X(const_div) X(const_rem) X(const_mod) X(const_add) X(const_sub)                                 \
  X(mul_store) X(add_store) X(sub_store) X(add_return)                                                          \
  X(slt_bt) X(slt_bf) X(sle_bt) X(sle_bf) X(seq_bt) X(seq_bf) X(sne_bt) X(sne_bf) X(sge_bt) X(sge_bf)           \
  X(sgt_bt) X(sgt_bf)                                                                                           \
  X(increment) X(index2) X(index1) X(stack_index2) X(stack_index1) X(stack_store2) X(stack_store1)              \
  X(expression) X(increment_loop) X(loop_kernel) X(push_argument) X(return_argument) X(call_script)
// clang-format on
#define VM_HANDLER_NAME(name) name,
enum class VMHandler : uint8_t { VM_HANDLERS(VM_HANDLER_NAME) kCount };
#undef VM_HANDLER_NAME

// The handler of an instruction word by its top 16 bits: the opcode, then the second and first type fields.
// The type pairs of numbers an operator is most often given (two values) have a handler of their own.
VMHandler HandlerOf(uint32_t key) {
  using H = VMHandler;
  uint32_t op = key >> 8, second = (key >> 4) & 0xF, first = key & 0xF;
  bool values = first == kTV && second == kTV;
  static constexpr H kArithmetic[6][2] = {{H::mul, H::mul_vv}, {H::div, H::div_vv}, {H::rem, H::rem_vv},
                                          {H::mod, H::mod_vv}, {H::add, H::add_vv}, {H::sub, H::sub_vv}};
  static constexpr H kVarConst[7] = {H::var_const_mul, H::var_const_div, H::var_const_rem,    H::var_const_mod,
                                     H::var_const_add, H::var_const_sub, H::var_const_compare};
  static constexpr H kVarVar[7] = {H::var_var_mul, H::var_var_div, H::var_var_rem,    H::var_var_mod,
                                   H::var_var_add, H::var_var_sub, H::var_var_compare};
  static constexpr H kConstOp[6] = {H::const_mul, H::const_div, H::const_rem, H::const_mod, H::const_add, H::const_sub};
  static constexpr H kOpStore[6] = {H::mul_store, H::add_return, H::invalid, H::invalid, H::add_store, H::sub_store};
  static constexpr H kCompareBranch[12] = {H::slt_bt, H::slt_bf, H::sle_bt, H::sle_bf, H::seq_bt, H::seq_bf,
                                           H::sne_bt, H::sne_bf, H::sge_bt, H::sge_bf, H::sgt_bt, H::sgt_bf};
  if (op >= kVMOpMul && op <= kVMOpSub) return kArithmetic[op - kVMOpMul][values ? 1 : 0];
  if (op >= kVMOpSlt && op <= kVMOpSgt) return values ? H::set_vv : H::set;
  if (op >= kVMFuseVarConstOp && op < kVMFuseVarConstOp + 7) return kVarConst[op - kVMFuseVarConstOp];
  if (op >= kVMFuseVarVarOp && op < kVMFuseVarVarOp + 7) return kVarVar[op - kVMFuseVarVarOp];
  if (op >= kVMFuseConstOp && op < kVMFuseConstOp + 6) return kConstOp[op - kVMFuseConstOp];
  if (op >= kVMFuseOpStore && op < kVMFuseOpStore + 6) return kOpStore[op - kVMFuseOpStore];
  switch (op) {
    case kVMOpConv:  // from the first type to the second
      if (first == kTI && second == kTV) return H::conv_iv;
      if (first == kTD && second == kTV) return H::conv_dv;
      if (first == kTV && second == kVMTypeBool) return H::conv_vb;
      if (first == kTV && second == kTI) return H::conv_vi;
      return H::general;
    case kVMOpAnd:
      return first == kVMTypeBool && second == kVMTypeBool ? H::and_bb : H::general;
    case kVMOpOr:
      return first == kVMTypeBool && second == kVMTypeBool ? H::or_bb : H::general;
    case kVMOpNot:
      return first == kVMTypeBool ? H::not_b : H::general;
    case kVMOpXor:
    case kVMOpNeg:
    case kVMOpShl:
    case kVMOpShr:
      return H::general;
    case kVMOpPush:  // by the first type; the second is unused, and the types without a slot push nothing
      if (first == kVMTypeVariable) return H::push_v;
      if (first == kVMTypeImmediate) return H::push_e;
      if (first == kVMTypeInt || first == kVMTypeFloat || first == kVMTypeBool) return H::push_4;
      if (first == kVMTypeDouble || first == kVMTypeLong) return H::push_8;
      if (first == kVMTypeString) return H::push_s;
      return first == kVMTypeDebugText ? H::push_debug : H::push_none;
    case kVMOpPop:  // pop.v.v, pop.v.d and pop.v.i (the value's type second) have handlers of their own
      if (first == kTV && second == kTV) return H::pop_vv;
      if (first == kTV && second == kTD) return H::pop_vd;
      if (first == kTV && second == kTI) return H::pop_vi;
      return H::pop;
    case kVMOpPopz:
      if (first == kVMTypeVariable) return H::popz_v;
      if (first == kVMTypeInt || first == kVMTypeBool) return H::popz_4;
      return first == kVMTypeDouble ? H::popz_8 : H::popz;
    case kVMFuseCompareBranch:  // by the comparison and branch in the first type field
      return first < 12 ? kCompareBranch[first] : H::invalid;
    default:
      break;
  }
  // The opcodes with one handler whatever their types.
  static constexpr std::pair<uint32_t, VMHandler> kWhole[] = {
      {kVMOpDup, H::dup},
      {kVMOpRet, H::ret},
      {kVMOpExit, H::exit},
      {kVMOpB, H::b},
      {kVMOpBt, H::bt},
      {kVMOpBf, H::bf},
      {kVMOpPushEnv, H::pushenv},
      {kVMOpPopEnv, H::popenv},
      {kVMOpCall, H::call},
      {kVMOpBreak, H::break_op},
      {kVMOpCodeEnd, H::code_end},
      {kVMFusePushArgument, H::push_argument},
      {kVMFuseReturnArgument, H::return_argument},
      {kVMFuseCallScript, H::call_script},
      {kVMFuseIncrement, H::increment},
      {kVMFuseIncrementLoop, H::increment_loop},
      {kVMFuseLoopKernel, H::loop_kernel},
      {kVMFuseExpression, H::expression},
      {kVMFuseIndex2, H::index2},
      {kVMFuseIndex1, H::index1},
      {kVMFuseStackIndex2, H::stack_index2},
      {kVMFuseStackIndex1, H::stack_index1},
      {kVMFuseStackStore2, H::stack_store2},
      {kVMFuseStackStore1, H::stack_store1},
  };
  for (auto [opcode, handler] : kWhole)
    if (op == opcode) return handler;
  return H::invalid;
}

// The dispatch tables by the word's top 16 bits: the plain one, made on the first run, and the one whose
// every entry runs the debugger's checks first, which the loop uses while they are needed. Each is half a
// megabyte, and faulting a table in costs a first run several milliseconds, so the checked one is made
// only when the checks are first turned on: most runs never need it.
const void** g_Dispatch = nullptr;
const void** g_DispatchChecked = nullptr;
const void* g_DebugCheckLabel = nullptr;
void MakeDispatchTables(const void* const* labels, const void* checks) {
  static const void* plain[65536];
  for (uint32_t key = 0; key < 65536; ++key) plain[key] = labels[static_cast<size_t>(HandlerOf(key))];
  g_Dispatch = plain;
  g_DebugCheckLabel = checks;
}
[[gnu::cold, gnu::noinline]] const void* const* MakeCheckedTable() {
  static const void* checked[65536];
  std::fill(std::begin(checked), std::end(checked), g_DebugCheckLabel);
  g_DispatchChecked = checked;
  return checked;
}

// The general handlers of the operators, from conv (0x03) to sgt (0x16), for every type pair the loop does not
// do itself, and for the errors.
uint8_t* (*const kOperators[])(uint32_t, uint8_t*, VMContext*) = {DoConv, DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub,
                                                                  DoAnd,  DoOr,  DoXor, DoNeg, DoNot, DoShl, DoShr,
                                                                  DoSet,  DoSet, DoSet, DoSet, DoSet, DoSet};
static_assert(std::size(kOperators) == kVMOpSgt - kVMOpConv + 1);

// The loop's registers, kept in processor registers: the helpers that take them are all inlined, and nothing
// out of line is handed their address.
struct VMLoop {
  VMContext* ctx;
  uint8_t* sp;
  const uint8_t* code;  // the running code's translated words
  const uint8_t* pc;    // the next word
  uint8_t* limit;       // one more item fits while sp is at or above it
  const void* const* dispatch;
  uint32_t word;        // the instruction word being run
  double argumentReal;  // a script call's one argument, handed over in a register (VMNext::kCallOneReal)
  // The running script's argument window: g_Arguments, kept current whenever the loop calls out of line and
  // read again after (anything out of line may move the argument store).
  ScriptValue* args;
};

// Where a handler sends the loop next (VM_CONTINUE); as a helper is inlined, its answer folds into a jump.
enum class VMNext : uint8_t {
  kDispatch,        // the instruction at pc
  kUnfuse,          // the fused word's first instruction as it was, which takes the long way
  kGeneral,         // the general handler of the word's operator
  kBranch,          // the branch word in `word`, pc just past it, is taken
  kBranchNotTaken,  // it is not
  kCallOneReal,     // the call after the word, its one argument in argumentReal
  kAbort,           // the run ends (an error was reported, or the game is ending)
};

#define VM_INLINE __attribute__((always_inline)) inline

// pc and sp go back into the context before anything out of line runs, and come back from it after: the
// code may have changed (a call, a with), the stack block moved, the debugger's checks been turned on.
VM_INLINE void Sync(const VMLoop& l) {
  l.ctx->pc = static_cast<int32_t>(l.pc - l.code);
  l.ctx->sp = l.sp;
  g_Arguments = l.args;
}
VM_INLINE void Reload(VMLoop& l) {
  l.code = l.ctx->codeBuffer->m_data;
  l.pc = l.code + l.ctx->pc;
  l.dispatch = g_Dispatch;
  if (g_VMDebugChecks != 0) [[unlikely]]
    l.dispatch = g_DispatchChecked != nullptr ? g_DispatchChecked : MakeCheckedTable();
  l.limit = l.ctx->stackBase + kVMStackMargin;
  l.args = g_Arguments;
}
// After an out-of-line handler that was given the context with pc and sp current: its new stack pointer, or
// null when it reported an error.
VM_INLINE VMNext Resume(VMLoop& l, uint8_t* sp) {
  g_VMContext = l.ctx;
  if (sp == nullptr) [[unlikely]]
    return VMNext::kAbort;
  l.sp = sp;
  Reload(l);
  return VMNext::kDispatch;
}
// Room for one more item of at most 16 bytes; false when the stack cannot grow (reported).
VM_INLINE bool EnsureItem(VMLoop& l) {
  if (l.sp >= l.limit) [[likely]]
    return true;
  Sync(l);
  return Resume(l, VM_GrowStack(l.ctx, l.sp, 16)) == VMNext::kDispatch;
}
VM_INLINE uint32_t Operand(VMLoop& l) {
  uint32_t operand = VM_Get32(l.pc);
  l.pc += 4;
  return operand;
}
VM_INLINE void PushReal(VMLoop& l, double d) {
  l.sp -= 16;
  PutValueReal(l.sp, d);
}
VM_INLINE void PushCopy(VMLoop& l, const ScriptValue& value) {
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, &value);
  l.sp -= 16;
  PutValue(l.sp, copy);
}
// The running code's words as they were before fusing (read only off the fast paths, so the loop does not
// carry them through every call and return).
VM_INLINE const uint8_t* Pristine(const VMLoop& l) { return l.ctx->codeBuffer->m_pristine; }

// Branch offsets are signed 24-bit word counts from the branch word, which pc has just passed. The shifted
// word's low eight bits are zero, so the arithmetic shift is the exact division by 64.
VM_INLINE const uint8_t* BranchTarget(const VMLoop& l) { return l.pc - 4 + (static_cast<int32_t>(l.word << 8) >> 6); }

// Counts a branch taken; the window messages are pumped at every kBranchesPerPump-th (when a millisecond has
// passed). False when the game is ending.
bool PumpMessages(VMContext* ctx) {
  g_BranchesToPump = kBranchesPerPump;
  if (PumpDue()) {
    ProcessMessages();
    g_VMContext = ctx;
  }
  return !Run_StopForTermination();
}
VM_INLINE bool CountBranch(VMLoop& l) {
  if (--g_BranchesToPump != 0) [[likely]]
    return true;
  Sync(l);
  bool going = PumpMessages(l.ctx);
  l.args = g_Arguments;
  return going;
}

// Back to the caller of the running script with the value (its payload and kind word, see VM_LeaveScript).
template <bool kOneRealArgument = false>
VM_INLINE void LeaveScript(VMLoop& l, uint64_t payload, uint64_t kindWord) {
  VMBuffer* caller;
  int32_t back;
  l.sp = VM_LeaveScript<kOneRealArgument>(l.ctx, payload, kindWord, &caller, &back, &l.args);
  l.code = caller->m_data;
  l.pc = l.code + back;
}

// ---- push and pop

template <uint32_t kBytes>  // push.i, push.f, push.b (4) and push.d, push.l (8): the operand
VM_INLINE VMNext PushOperand(VMLoop& l) {
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= kBytes;
  std::memcpy(l.sp, l.pc, kBytes);
  l.pc += kBytes;
  return VMNext::kDispatch;
}
VM_INLINE VMNext PushImmediate(VMLoop& l) {
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= 4;
  VM_Put32(l.sp, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(l.word & 0xFFFF))));
  return VMNext::kDispatch;
}
VM_INLINE VMNext PushString(VMLoop& l) {
  auto index = static_cast<int32_t>(Operand(l));
  if (!EnsureItem(l)) return VMNext::kAbort;
  const char* text = StringText(index);
  text = text != nullptr ? ScriptText_Retain(text) : VM_StringTableText(index);
  l.sp -= 4;
  VM_Put32(l.sp, ScriptText_HandleTake(text));
  return VMNext::kDispatch;
}
VM_INLINE VMNext PushDebugText(VMLoop& l) {  // the debugger's update texts do not exist here: a missing text
  l.pc += 4;
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= 4;
  VM_Put32(l.sp, 0);
  return VMNext::kDispatch;
}

// Whether a variable operand names a simple variable: the instance in the word, no index.
VM_INLINE bool SimpleOperand(uint32_t operand) {
  return (operand & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex);
}

// push.v: a simple variable of the locals, self, the globals or -6 that holds no array, or a float field of
// self (x, hspeed ...), is read here; everything else (getters, indices, targets, unset variables, errors)
// goes the general way.
VM_INLINE VMNext PushVariable(VMLoop& l) {
  uint32_t operand = Operand(l);
  if (SimpleOperand(operand)) [[likely]] {
    auto id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(l.word & 0xFFFF);
    if (id >= kVariableListIds) {
      VariableNode* node = ListNode(l.ctx, l.code, l.pc - 8, instance, id, false);
      if (node != nullptr && (node->value.kind & kValueKindMask) != kValueArray) {
        if (!EnsureItem(l)) return VMNext::kAbort;
        PushCopy(l, node->value);
        return VMNext::kDispatch;
      }
    } else if ((instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id < g_BuiltInVariableCount) {
      if (float field; BuiltInFloatField(l.ctx->self, id, &field)) {
        if (!EnsureItem(l)) return VMNext::kAbort;
        PushReal(l, field);
        return VMNext::kDispatch;
      }
    }
  }
  Sync(l);
  return Resume(l, VM_PushVariable(l.ctx, l.word, operand, l.sp));
}

// The value a pop of type T takes off the stack.
template <uint32_t T>
VM_INLINE void TakeValue(VMLoop& l, ScriptValue* value) {
  if constexpr (T == kTV) {
    GetValue(l.sp, value);
  } else if constexpr (T == kTD) {
    ScriptValue_InitReal(value, GetReal(l.sp));
  } else {
    ScriptValue_InitReal(value, static_cast<int32_t>(VM_Get32(l.sp)));
  }
  l.sp += StackSizeOf(T);
}

// pop.v.T (T: v, d or i) into a simple variable of the locals, self, the globals or -6, here; the rest (a
// settable built-in variable through its setter among them) goes the general way.
template <uint32_t T>
VM_INLINE VMNext PopVariable(VMLoop& l) {
  uint32_t operand = Operand(l);
  auto id = static_cast<int32_t>(operand & kVMVarIdMask);
  if (SimpleOperand(operand) && id >= kVariableListIds) [[likely]] {
    VariableNode* node = ListNode(l.ctx, l.code, l.pc - 8, static_cast<int16_t>(l.word & 0xFFFF), id, true);
    if (node != nullptr) {
      ScriptValue value;
      TakeValue<T>(l, &value);
      if (!ScriptValue_KindHoldsReference(node->value.kind) && !ScriptValue_KindHoldsReference(value.kind)) {
        node->value.i64 = value.i64;
        node->value.spare = value.spare;
        node->value.kind = value.kind;
      } else {
        g_ArrayError.flag = 0;
        ScriptValue_AssignIndexed(&node->value, &value, kArrayNoIndex);
        ScriptValue_Free(&value);
      }
      return VMNext::kDispatch;
    }
  }
  Sync(l);
  return Resume(l, VM_PopVariable(l.ctx, l.word, operand, l.sp));
}

// The other pops: only the variable forms (first type .v or .i) have a variable reference; the swap form (.e)
// has no operand, and the others are malformed, which the general handler reports.
VM_INLINE VMNext PopOther(VMLoop& l) {
  uint32_t first = (l.word >> 16) & 0xF;
  uint32_t operand = first == kVMTypeVariable || first == kVMTypeInt ? VM_Get32(l.pc) : 0;
  l.pc += VM_OperandSize(first);
  Sync(l);
  return Resume(l, VM_PopVariable(l.ctx, l.word, operand, l.sp));
}

VM_INLINE void DropValue(VMLoop& l) {
  ScriptValue value;
  GetValue(l.sp, &value);
  ScriptValue_Free(&value);
  l.sp += 16;
}

// popz of the rarer types: a string is released; a long and a float are dropped; the rest have no slot.
uint8_t* DropOther(uint32_t word, uint8_t* sp) {
  switch ((word >> 16) & 0xF) {
    case kVMTypeString:
      ScriptText_Release(ScriptText_HandleGive(VM_Get32(sp)));
      return sp + 4;
    case kVMTypeLong:
      return sp + 8;
    case kVMTypeFloat:
      return sp + 4;
    default:
      return sp;
  }
}

// dup of count + 1 copies of the top item (grown into the stack as needed); null when the stack cannot grow.
uint8_t* Duplicate(VMContext* ctx, uint32_t word, uint8_t* sp) {
  uint32_t type = (word >> 16) & 0xF;
  uint32_t count = (word & 0xFFFF) + 1;
  bool raw =
      type == kVMTypeDouble || type == kVMTypeLong || type == kVMTypeInt || type == kVMTypeFloat || type == kVMTypeBool;
  if (!raw && type != kVMTypeVariable && type != kVMTypeString) return sp;
  uint32_t bytes = count * (raw ? VM_StackSize(type) : type == kVMTypeVariable ? 16 : 4);
  if (sp - bytes < ctx->stackBase + kVMStackMargin && (sp = VM_GrowStack(ctx, sp, bytes)) == nullptr) return nullptr;
  if (raw) {
    std::memcpy(sp - bytes, sp, bytes);
    return sp - bytes;
  }
  if (type == kVMTypeVariable) {
    ScriptValue top;
    GetValue(sp, &top);
    for (uint32_t k = 0; k < count; ++k) {
      ScriptValue copy;
      ScriptValue_CopyFresh(&copy, &top);
      sp -= 16;
      PutValue(sp, copy);
    }
    return sp;
  }
  const char* text = ScriptText_HandlePeek(VM_Get32(sp));
  for (uint32_t k = 0; k < count; ++k) {
    sp -= 4;
    VM_Put32(sp, ScriptText_HandleTake(ScriptText_Retain(text)));
  }
  return sp;
}

// The break word (the context's pc past it and its operand): a debugger stop, where the game stands at the
// word itself and then goes on past it, or the array index check; null after reporting a failed check.
uint8_t* Break(VMContext* ctx, uint32_t word, uint8_t* sp) {
  uint32_t breakCode = word & 0xFFFF;
  if (breakCode == kVMBreakStop && g_VMBreakHook != nullptr) {
    int32_t next = ctx->pc;
    ctx->pc = next - 4 - static_cast<int32_t>(VM_OperandSize((word >> 16) & 0xF));
    g_VMBreakHook(ctx);
    g_VMContext = ctx;
    ctx->pc = next;
  }
  if (breakCode == kVMBreakIndexCheck) {
    auto index = static_cast<int32_t>(VM_Get32(sp));
    if (index < 0) {
      VM_ContextError(ctx, "Array index must be +'ve");
      return nullptr;
    }
    if (index >= kArrayRowSize) {
      VM_ContextError(ctx, "Array index must be < %d", kArrayRowSize);
      return nullptr;
    }
  }
  return sp;
}

// ---- operators

// left (deeper, type L) op right (top, type R) for the numbers the loop does itself; otherwise the general
// handler, which also reports the errors.
template <class Op, uint32_t L, uint32_t R>
VM_INLINE VMNext Binary(VMLoop& l) {
  double a = 0, b = 0;
  int32_t ia = 0, ib = 0;
  if (!LoadNumber<R>(l.sp, &b, &ib) || !LoadNumber<L>(l.sp + StackSizeOf(R), &a, &ia)) return VMNext::kGeneral;
  uint8_t* top = l.sp + StackSizeOf(R) + StackSizeOf(L);
  if constexpr (L == kTI && R == kTI) {
    if (!Op::IntOk(ia, ib)) return VMNext::kGeneral;
    l.sp = top - 4;
    VM_Put32(l.sp, static_cast<uint32_t>(Op::Int(ia, ib)));
  } else {
    if (!Op::RealOk(a, b)) return VMNext::kGeneral;
    double r = Op::Real(a, b);
    if constexpr (L == kTV || R == kTV) {
      l.sp = top - 16;
      PutValueReal(l.sp, r);
    } else {
      l.sp = top - 8;
      PutReal(l.sp, r);
    }
  }
  return VMNext::kDispatch;
}
template <uint32_t L, uint32_t R>
VM_INLINE VMNext Compare(VMLoop& l) {
  double a = 0, b = 0;
  int32_t ia = 0, ib = 0;
  if (!LoadNumber<R>(l.sp, &b, &ib) || !LoadNumber<L>(l.sp + StackSizeOf(R), &a, &ia)) return VMNext::kGeneral;
  // Integer pairs compare as whole numbers; the difference is formed without overflow.
  double d;
  if constexpr (L == kTI && R == kTI)
    d = static_cast<double>(static_cast<int64_t>(ia) - ib);
  else
    d = a - b;
  l.sp += StackSizeOf(R) + StackSizeOf(L) - 4;
  VM_Put32(l.sp, VM_CompareDifference(l.word >> 24, d) ? 1u : 0u);
  return VMNext::kDispatch;
}
// The other type pairs of numbers: a value and an int32 or a real either way round, two int32s, two reals, or
// an int32 and a real. Anything else is the general handler's.
template <class Op>
VM_INLINE VMNext BinaryOfTypes(VMLoop& l) {
  switch ((l.word >> 16) & 0xFF) {  // the second (left) type, then the first (right)
    case kTV << 4 | kTI:
      return Binary<Op, kTV, kTI>(l);
    case kTI << 4 | kTV:
      return Binary<Op, kTI, kTV>(l);
    case kTV << 4 | kTD:
      return Binary<Op, kTV, kTD>(l);
    case kTD << 4 | kTV:
      return Binary<Op, kTD, kTV>(l);
    case kTI << 4 | kTI:
      return Binary<Op, kTI, kTI>(l);
    case kTD << 4 | kTD:
      return Binary<Op, kTD, kTD>(l);
    case kTD << 4 | kTI:
      return Binary<Op, kTD, kTI>(l);
    case kTI << 4 | kTD:
      return Binary<Op, kTI, kTD>(l);
    default:
      return VMNext::kGeneral;
  }
}
VM_INLINE VMNext CompareOfTypes(VMLoop& l) {
  switch ((l.word >> 16) & 0xFF) {
    case kTV << 4 | kTI:
      return Compare<kTV, kTI>(l);
    case kTI << 4 | kTV:
      return Compare<kTI, kTV>(l);
    case kTV << 4 | kTD:
      return Compare<kTV, kTD>(l);
    case kTD << 4 | kTV:
      return Compare<kTD, kTV>(l);
    case kTI << 4 | kTI:
      return Compare<kTI, kTI>(l);
    case kTD << 4 | kTD:
      return Compare<kTD, kTD>(l);
    case kTD << 4 | kTI:
      return Compare<kTD, kTI>(l);
    case kTI << 4 | kTD:
      return Compare<kTI, kTD>(l);
    default:
      return VMNext::kGeneral;
  }
}

// conv.i.v and conv.d.v: the number becomes a whole value.
template <uint32_t From>
VM_INLINE VMNext ConvToValue(VMLoop& l) {
  double r = From == kTI ? static_cast<int32_t>(VM_Get32(l.sp)) : GetReal(l.sp);
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= 16 - StackSizeOf(From);
  PutValueReal(l.sp, r);
  return VMNext::kDispatch;
}
// conv.v.b and conv.v.i of a value holding a real; the other kinds are the general handler's.
template <uint32_t To>
VM_INLINE VMNext ConvFromValue(VMLoop& l) {
  if (ValueKind(l.sp) != kValueReal) [[unlikely]]
    return VMNext::kGeneral;
  double r = GetReal(l.sp);
  l.sp += 12;
  if constexpr (To == kVMTypeBool)
    VM_Put32(l.sp, (r < 0 ? -r : r) > 0.5 ? 1u : 0u);
  else
    VM_Put32(l.sp, static_cast<uint32_t>(Real_TruncInt32(r)));
  return VMNext::kDispatch;
}
// and.b.b and or.b.b (a condition joined with && or ||): a bool counts as true when it is exactly 1, as in the
// general handler; the result is a bool.
template <bool kAnd>
VM_INLINE VMNext JoinBools(VMLoop& l) {
  bool left = VM_Get32(l.sp + 4) == 1, right = VM_Get32(l.sp) == 1;
  l.sp += 4;
  VM_Put32(l.sp, (kAnd ? left && right : left || right) ? 1u : 0u);
  return VMNext::kDispatch;
}

// ---- fused sequences (see VM_FuseCode): each does the whole sequence when its operands are plain, and
// otherwise answers kUnfuse, which runs the sequence's first instruction as it was.

// The real of a fused sequence's simple variable, whose word (atWord) is at `at`. An argument slot is read
// without anything out of line; any other variable may run a getter, which needs pc and sp in the context.
VM_INLINE bool FusedReal(VMLoop& l, const uint8_t* at, uint32_t atWord, double* out) {
  if (uint32_t argument = FusedArgument(atWord)) return FusedArgumentReal(l.args, argument, out);
  Sync(l);
  bool read = SimpleVariableReal(l.ctx, l.code, at, atWord, out);
  l.args = g_Arguments;
  return read;
}
VM_INLINE bool FusedReal(VMLoop& l, const uint8_t* at, double* out) { return FusedReal(l, at, VM_Get32(at), out); }
// The constant after a fused variable push: push.e (in its word, the common case, laid out straight on) or
// push.i (in its operand); returns the word after the constant.
VM_INLINE const uint8_t* FusedConstant(const VMLoop& l, int32_t* constant) {
  bool wide = (l.word & kVMFuseIntConstant) != 0;
  if (wide) [[unlikely]] {
    *constant = static_cast<int32_t>(VM_Get32(l.pc + 8));
    return l.pc + 12;
  }
  *constant = static_cast<int16_t>(VM_Get32(l.pc + 4) & 0xFFFF);
  return l.pc + 8;
}

// push.v x; push.e|i c; op.i.v. When the word says a translated script call of one argument follows
// (kVMFuseCallsNext), the result goes to the call in argumentReal instead of the stack, and is pushed only if
// the call takes the long way; while the debugger's checks run, the call is dispatched through their table as
// any other instruction (their handler clears the bit).
template <uint32_t Opcode>
VM_INLINE VMNext FuseVarConst(VMLoop& l) {
  int32_t c;
  const uint8_t* opAt = FusedConstant(l, &c);
  double x, r;
  if (!FusedReal(l, l.pc - 4, l.word, &x) || !RealArithmetic<Opcode>(x, c, &r)) [[unlikely]]
    return VMNext::kUnfuse;
  if ((l.word & kVMFuseCallsNext) != 0) {
    l.word = VM_Get32(opAt + 4);
    l.pc = opAt + 8;
    l.argumentReal = r;
    return VMNext::kCallOneReal;
  }
  if (!EnsureItem(l)) return VMNext::kAbort;
  PushReal(l, r);
  l.pc = opAt + 4;
  return VMNext::kDispatch;
}
VM_INLINE VMNext FuseVarConstCompare(VMLoop& l) {  // push.v x; push.e|i c; compare.i.v
  int32_t c;
  const uint8_t* opAt = FusedConstant(l, &c);
  double x;
  if (!FusedReal(l, l.pc - 4, &x)) [[unlikely]]
    return VMNext::kUnfuse;
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= 4;
  VM_Put32(l.sp, VM_CompareDifference(VM_Get32(opAt) >> 24, x - c) ? 1u : 0u);
  l.pc = opAt + 4;
  return VMNext::kDispatch;
}
// push.v x; push.e|i c; compare.i.v; bt|bf: the word's first type field says bf in its low bit.
template <uint32_t Opcode, bool kOnFalse>
VM_INLINE VMNext FuseCompareBranch(VMLoop& l) {
  int32_t c;
  const uint8_t* opAt = FusedConstant(l, &c);
  double x;
  if (!FusedReal(l, l.pc - 4, &x)) [[unlikely]]
    return VMNext::kUnfuse;
  l.word = VM_Get32(opAt + 4);
  l.pc = opAt + 8;
  return VM_CompareDifference(Opcode, x - c) != kOnFalse ? VMNext::kBranch : VMNext::kBranchNotTaken;
}
VM_INLINE VMNext FuseIncrement(VMLoop& l) {  // push.v x; push.e|i c; add|sub.i.v; pop.v.v x
  int32_t c;
  const uint8_t* opAt = FusedConstant(l, &c);
  VariableNode* node = SimpleNode(l.ctx, l.code, l.pc - 4);
  if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) [[unlikely]]
    return VMNext::kUnfuse;
  double x = node->value.real;
  node->value.real = (VM_Get32(opAt) >> 24) == kVMOpAdd ? x + c : x - c;
  node->value.kind = kValueReal;
  l.pc = opAt + 12;
  return VMNext::kDispatch;
}

template <uint32_t Opcode>
VM_INLINE VMNext FuseConstOp(VMLoop& l) {  // push.e c; op.i.v, on the value on top
  double r;
  if (ValueKind(l.sp) != kValueReal ||
      !RealArithmetic<Opcode>(GetReal(l.sp), static_cast<int16_t>(l.word & 0xFFFF), &r)) [[unlikely]]
    return VMNext::kUnfuse;
  PutValueReal(l.sp, r);
  l.pc += 4;
  return VMNext::kDispatch;
}

template <uint32_t Opcode>
VM_INLINE VMNext FuseOpStore(VMLoop& l) {  // add|sub|mul.v.v; pop.v.v x
  uint32_t popWord = VM_Get32(l.pc), popOperand = VM_Get32(l.pc + 4);
  auto id = static_cast<int32_t>(popOperand & kVMVarIdMask);
  if (id < kVariableListIds || ValueKind(l.sp) != kValueReal || ValueKind(l.sp + 16) != kValueReal) [[unlikely]]
    return VMNext::kUnfuse;
  VariableNode* node = ListNode(l.ctx, l.code, l.pc, static_cast<int16_t>(popWord & 0xFFFF), id, true);
  if (node == nullptr || ScriptValue_KindHoldsReference(node->value.kind)) [[unlikely]]
    return VMNext::kUnfuse;
  double r = 0;
  RealArithmetic<Opcode>(GetReal(l.sp + 16), GetReal(l.sp), &r);
  node->value.real = r;
  node->value.kind = kValueReal;
  l.sp += 32;
  l.pc += 8;
  return VMNext::kDispatch;
}

template <uint32_t Opcode>
VM_INLINE VMNext FuseVarVar(VMLoop& l) {  // push.v x; push.v y; op.v.v
  double x, y, r;
  if (!FusedReal(l, l.pc - 4, &x) || !FusedReal(l, l.pc + 4, &y) || !RealArithmetic<Opcode>(x, y, &r)) [[unlikely]]
    return VMNext::kUnfuse;
  if (!EnsureItem(l)) return VMNext::kAbort;
  PushReal(l, r);
  l.pc += 16;
  return VMNext::kDispatch;
}
VM_INLINE VMNext FuseVarVarCompare(VMLoop& l) {  // push.v x; push.v y; compare.v.v
  double x, y;
  if (!FusedReal(l, l.pc - 4, &x) || !FusedReal(l, l.pc + 4, &y)) [[unlikely]]
    return VMNext::kUnfuse;
  if (!EnsureItem(l)) return VMNext::kAbort;
  l.sp -= 4;
  VM_Put32(l.sp, VM_CompareDifference(VM_Get32(l.pc + 12) >> 24, x - y) ? 1u : 0u);
  l.pc += 16;
  return VMNext::kDispatch;
}

// row * 32000 + column as the instructions compute it, in 32 bits.
VM_INLINE int32_t Index2(double row, double column) {
  return static_cast<int32_t>(static_cast<uint32_t>(Real_TruncInt32(row)) * static_cast<uint32_t>(kArrayRowSize) +
                              static_cast<uint32_t>(Real_TruncInt32(column)));
}
// An element read through an index computed from simple variables, pushed here when the element exists; the
// loop goes on at next.
VM_INLINE VMNext PushElement(VMLoop& l, int32_t index, VariableNode* node, const uint8_t* next) {
  if (node == nullptr || (node->value.kind & kValueKindMask) != kValueArray || node->value.arr == nullptr)
    return VMNext::kUnfuse;
  ScriptArray* record = node->value.arr;
  int32_t row = index / kArrayRowSize, column = index % kArrayRowSize;
  if (row < 0 || column < 0 || row >= record->rowCount || column >= record->rows[row].length) return VMNext::kUnfuse;
  if (record->owner == nullptr) record->owner = &node->value;
  if (!EnsureItem(l)) return VMNext::kAbort;
  PushCopy(l, record->rows[row].elements[column]);
  l.pc = next;
  return VMNext::kDispatch;
}
// The array of the generator's form, whose instance was pushed first (the word's immediate) and whose push.v
// or pop.v stacktop.a[] word is at `at`.
VM_INLINE VariableNode* StackArrayNode(const VMLoop& l, const uint8_t* at, bool add) {
  return ListNode(l.ctx, l.code, at, static_cast<int16_t>(l.word & 0xFFFF),
                  static_cast<int32_t>(VM_Get32(at + 4) & kVMVarIdMask), add);
}
// push.v j; conv.v.i; push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; push.v a[]
VM_INLINE VMNext FuseIndex2(VMLoop& l) {
  double j, k;
  if (!FusedReal(l, l.pc - 4, &j) || !FusedReal(l, l.pc + 20, &k)) return VMNext::kUnfuse;
  return PushElement(l, Index2(j, k), SimpleNode(l.ctx, l.code, l.pc + 36), l.pc + 44);
}
VM_INLINE VMNext FuseIndex1(VMLoop& l) {  // push.v i; conv.v.i; push.v a[]
  double i;
  if (!FusedReal(l, l.pc - 4, &i)) return VMNext::kUnfuse;
  return PushElement(l, Real_TruncInt32(i), SimpleNode(l.ctx, l.code, l.pc + 8), l.pc + 16);
}
// The same with the array's instance pushed first (the generator's form): push.e instance, the index, then
// push.v stacktop.a[].
VM_INLINE VMNext FuseStackIndex2(VMLoop& l) {
  double j, k;
  if (!FusedReal(l, l.pc, &j) || !FusedReal(l, l.pc + 24, &k)) return VMNext::kUnfuse;
  return PushElement(l, Index2(j, k), StackArrayNode(l, l.pc + 40, false), l.pc + 48);
}
VM_INLINE VMNext FuseStackIndex1(VMLoop& l) {
  double i;
  if (!FusedReal(l, l.pc, &i)) return VMNext::kUnfuse;
  return PushElement(l, Real_TruncInt32(i), StackArrayNode(l, l.pc + 12, false), l.pc + 20);
}
// The element store of the generator's form, the value on the stack below the instance and the index: done
// here for an index that names an element (the store then cannot fail; the array grows as needed).
VM_INLINE VMNext StoreElement(VMLoop& l, int32_t index, const uint8_t* arrayWordAt, const uint8_t* next) {
  VariableNode* node = StackArrayNode(l, arrayWordAt, true);
  if (node == nullptr || index / kArrayRowSize < 0 || index % kArrayRowSize < 0) return VMNext::kUnfuse;
  ScriptValue value;
  uint32_t valueType = (VM_Get32(arrayWordAt) >> 20) & 0xF;
  if (valueType == kTV)
    TakeValue<kTV>(l, &value);
  else if (valueType == kTI)
    TakeValue<kTI>(l, &value);
  else
    TakeValue<kTD>(l, &value);
  g_ArrayError.flag = 0;
  ScriptValue_AssignIndexed(&node->value, &value, index);
  ScriptValue_Free(&value);
  l.pc = next;
  return VMNext::kDispatch;
}
VM_INLINE VMNext FuseStackStore2(VMLoop& l) {
  double j, k;
  if (!FusedReal(l, l.pc, &j) || !FusedReal(l, l.pc + 24, &k)) return VMNext::kUnfuse;
  return StoreElement(l, Index2(j, k), l.pc + 40, l.pc + 48);
}
VM_INLINE VMNext FuseStackStore1(VMLoop& l) {
  double i;
  if (!FusedReal(l, l.pc, &i)) return VMNext::kUnfuse;
  return StoreElement(l, Real_TruncInt32(i), l.pc + 12, l.pc + 20);
}

// A fused expression's store of its real into a local or a variable of self or the globals; false when the
// variable cannot be had.
bool StoreExpression(VMContext* ctx, const VMExpression& e, double a) {
  VariableNode* node = nullptr;
  if (e.end == kVMExpressionStoreLocal) {
    node = SlotNode(ctx, e.slot, e.id, true);
  } else if (CVariableList* list = SimpleList(ctx, e.instance, e.id)) {
    node = list->FindOrAdd(e.id);
  }
  if (node == nullptr) return false;
  if (!ScriptValue_KindHoldsReference(node->value.kind)) {
    node->value.real = a;
    node->value.kind = kValueReal;
  } else {
    ScriptValue value;
    ScriptValue_InitReal(&value, a);
    g_ArrayError.flag = 0;
    ScriptValue_AssignIndexed(&node->value, &value, kArrayNoIndex);
  }
  return true;
}
VM_INLINE VMNext FuseExpression(VMLoop& l) {
  const VMExpressions& all = *l.ctx->codeBuffer->m_expressions;
  const VMExpression& e = all.programs[l.word & 0xFFFF];
  double a, b;
  Sync(l);
  bool ran = RunExpression(l.ctx, all.steps.data() + e.firstStep, nullptr, nullptr, &a, &b);
  l.args = g_Arguments;
  if (!ran) [[unlikely]]
    return VMNext::kUnfuse;
  switch (e.end) {
    case kVMExpressionPush:
      if (!EnsureItem(l)) return VMNext::kAbort;
      PushReal(l, a);
      break;
    case kVMExpressionStoreLocal:
    case kVMExpressionStoreList:
      if (!StoreExpression(l.ctx, e, a)) return VMNext::kUnfuse;
      break;
    case kVMExpressionBranch: {
      bool condition = VM_CompareDifference(e.compare, a - b) == e.branchIfTrue;
      l.word = VM_Get32(l.code + e.branchAt);
      l.pc = l.code + e.branchAt + 4;
      return condition ? VMNext::kBranch : VMNext::kBranchNotTaken;
    }
    default:
      return VMNext::kUnfuse;
  }
  l.pc += e.length - 4;
  return VMNext::kDispatch;
}

// The increment, the branch back and the loop's test, read from the words as they were.
VM_INLINE VMNext FuseIncrementLoop(VMLoop& l) {
  int32_t c;
  const uint8_t* opAt = FusedConstant(l, &c);
  VariableNode* node = SimpleNode(l.ctx, l.code, l.pc - 4);
  if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) [[unlikely]]
    return VMNext::kUnfuse;
  double x = (VM_Get32(opAt) >> 24) == kVMOpAdd ? node->value.real + c : node->value.real - c;
  node->value.real = x;
  node->value.kind = kValueReal;
  l.word = VM_Get32(opAt + 12);  // b
  l.pc = opAt + 16;
  if (!CountBranch(l)) return VMNext::kAbort;
  l.pc = BranchTarget(l);
  const uint8_t* test = Pristine(l) + (l.pc - l.code);
  bool wideLimit = ((VM_Get32(test + 8) >> 16) & 0xF) == kVMTypeInt;
  double bound =
      wideLimit ? static_cast<int32_t>(VM_Get32(test + 12)) : static_cast<int16_t>(VM_Get32(test + 8) & 0xFFFF);
  int32_t compareAt = wideLimit ? 16 : 12;
  bool condition = VM_CompareDifference(VM_Get32(test + compareAt) >> 24, x - bound);
  l.word = VM_Get32(test + compareAt + 4);  // bt or bf
  if ((l.word >> 24) == kVMOpBf) condition = !condition;
  l.pc += compareAt + 8;
  return condition ? VMNext::kBranch : VMNext::kBranchNotTaken;
}

// A loop kernel's step (the context's pc past its word): its iterations over registers when every variable
// holds what it must (see VMLoopKernel), else the loop's variable alone, stepped and tested as the
// instructions do it. The byte offset the loop goes on at; kKernelUnfuse when the loop's variable holds no
// real, kKernelAbort when the game is ending.
constexpr int32_t kKernelUnfuse = -1, kKernelAbort = -2;
int32_t RunLoopKernel(VMContext* ctx, VMLoopKernel& k, uint8_t* sp) {
  double registers[kVMLoopRegisters];
  ScriptValue* arrays[kVMLoopRegisters];
  VariableNode* held[kVMLoopRegisters];
  // Every variable read into its register, each one held by one register (two names of one variable, as
  // -6 and self may be, would need them to agree): otherwise the step runs on its own.
  size_t count = k.variables.size();
  bool ready = g_VMDebugChecks == 0;
  for (size_t v = 0; ready && v < count; ++v) {
    const VMLoopVariable& variable = k.variables[v];
    const ScriptValue* value = nullptr;
    held[v] = nullptr;
    if (variable.kind == kVMOperandArgument) {
      value = &g_Arguments[variable.slot];
    } else {
      VariableNode* node = nullptr;
      if (variable.kind == kVMOperandLocal) {
        node = SlotNode(ctx, variable.slot, variable.id, false);
      } else if (CVariableList* list = SimpleList(ctx, variable.slot, variable.id)) {
        node = list->Find(variable.id);
      }
      for (size_t earlier = 0; node != nullptr && earlier < v; ++earlier)
        if (held[earlier] == node) node = nullptr;
      held[v] = node;
      if (node != nullptr) value = &node->value;
    }
    if (variable.array) {
      ready = value != nullptr && (value->kind & kValueKindMask) == kValueArray && value->arr != nullptr;
      arrays[v] = const_cast<ScriptValue*>(value);
    } else {
      ready = value != nullptr && (value->kind & kValueKindMask) == kValueReal;
      if (ready) registers[v] = value->real;
    }
  }
  const uint8_t* code = ctx->codeBuffer->m_data;
  int32_t branchTarget = k.branchAt + (static_cast<int32_t>(VM_Get32(code + k.branchAt) << 8) >> 6);
  if (!ready) {
    const VMLoopVariable& variable = k.variables[static_cast<size_t>(k.counter)];
    CVariableList* list = variable.kind == kVMOperandLocal ? nullptr : SimpleList(ctx, variable.slot, variable.id);
    VariableNode* node = variable.kind == kVMOperandLocal ? SlotNode(ctx, variable.slot, variable.id, false)
                         : list != nullptr                ? list->Find(variable.id)
                                                          : nullptr;
    if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) return kKernelUnfuse;
    double x = k.stepAdds ? node->value.real + k.step : node->value.real - k.step;
    node->value.real = x;
    node->value.kind = kValueReal;
    // The branch back and the test's branch each count as a branch taken.
    ctx->sp = sp;
    ctx->pc = k.backAt + 4;
    if (--g_BranchesToPump == 0 && !PumpMessages(ctx)) return kKernelAbort;
    ctx->pc = k.branchAt + 4;
    if (--g_BranchesToPump == 0 && !PumpMessages(ctx)) return kKernelAbort;
    return VM_CompareDifference(k.compare, x - k.bound) ? k.branchAt + 4 : branchTarget;
  }
  int32_t stopped = RunKernelIterations(ctx, k, registers, arrays, sp);
  for (size_t v = 0; v < count; ++v)
    if (k.written[v] != 0) {
      held[v]->value.real = registers[v];
      held[v]->value.kind = kValueReal;
    }
  if (stopped == kKernelEnding) return kKernelAbort;
  return stopped >= 0 ? k.statements[static_cast<size_t>(stopped)].at : branchTarget;
}
VM_INLINE VMNext FuseLoopKernel(VMLoop& l) {
  Sync(l);
  int32_t at = RunLoopKernel(l.ctx, l.ctx->codeBuffer->m_expressions->kernels[l.word & 0xFFFF], l.sp);
  l.args = g_Arguments;
  if (at < 0) return at == kKernelUnfuse ? VMNext::kUnfuse : VMNext::kAbort;
  l.pc = l.code + at;
  return VMNext::kDispatch;
}

VM_INLINE VMNext FusePushArgument(VMLoop& l) {  // push.v self.argumentN (or -6), N in the word
  const ScriptValue& slot = l.args[l.word & 0xFFFF];
  if ((slot.kind & kValueKindMask) == kValueArray) [[unlikely]]
    return VMNext::kUnfuse;
  if (!EnsureItem(l)) return VMNext::kAbort;
  PushCopy(l, slot);
  l.pc += 4;
  return VMNext::kDispatch;
}
VM_INLINE VMNext FuseAddReturn(VMLoop& l) {  // add.v.v; ret.v: the sum of two reals returned as the two would
  if (l.ctx->callDepth == 0 || ValueKind(l.sp) != kValueReal || ValueKind(l.sp + 16) != kValueReal) [[unlikely]]
    return VMNext::kUnfuse;
  double r = GetReal(l.sp + 16) + GetReal(l.sp);
  uint64_t payload;
  std::memcpy(&payload, &r, 8);
  LeaveScript(l, payload, VM_KindPiece(kValueReal));
  return VMNext::kDispatch;
}
VM_INLINE VMNext FuseReturnArgument(VMLoop& l) {  // push.v self.argumentN (or -6); ret.v, N in the word
  const ScriptValue& slot = l.args[l.word & 0xFFFF];
  if (l.ctx->callDepth == 0 || (slot.kind & kValueKindMask) == kValueArray) [[unlikely]]
    return VMNext::kUnfuse;
  ScriptValue copy;
  ScriptValue_CopyFresh(&copy, &slot);
  LeaveScript(l, static_cast<uint64_t>(copy.i64), VM_KindPiece(copy.kind, copy.spare));
  return VMNext::kDispatch;
}

// A translated call's link (see VMCallLink), and whether the loop can make the frame through it now with the
// arguments at top. A call the profiler times goes through the script table, which opens its section: no link
// is made while the profiler runs, and starting it makes every earlier link stale, so a current link means it
// is off.
VM_INLINE VMCallLink* CallLink(const VMLoop& l) {
  return reinterpret_cast<VMCallLink*>(const_cast<uint8_t*>(l.code) - ((l.word & 0xFFE0u) >> 1));
}
VM_INLINE bool LinkUsable(const VMLoop& l, const VMCallLink* link, uint8_t* top) {
  return link->generation == g_VMCodeGeneration && VM_FrameStart(top) >= l.limit && l.args < g_ArgumentsLast;
}
// The call the link cannot make: through the script table when the callee's code is translated and there is
// room for its frame, filling the link for the next time. The new stack pointer, the context in the callee;
// null when the call takes the long way (nothing done).
uint8_t* EnterScriptAndLink(VMContext* ctx, VMCallLink* link, uint32_t word, const uint8_t* pc, const uint8_t* code,
                            uint8_t* sp, const uint8_t* limit) {
  CScript* script = Script_Get(static_cast<int32_t>(VM_Get32(pc)) - kCallableScriptBase);
  const CCode* callee = script != nullptr ? script->code : nullptr;
  VMBuffer* buffer = callee != nullptr ? callee->bytecode : nullptr;
  if (buffer == nullptr || !buffer->m_fused || g_RunOptions.trace || VM_FrameStart(sp) < limit ||
      g_Arguments >= g_ArgumentsLast)
    return nullptr;
  // A callee that begins by comparing argument0 with a short constant has that test made by a one-argument call.
  uint32_t first = VM_Get32(buffer->m_data);
  bool compares =
      (first >> 24) == kVMFuseCompareBranch && FusedArgument(first) == 1 && (first & kVMFuseIntConstant) == 0;
  if (!g_Profiling) {
    *link = VMCallLink{callee, buffer, buffer->m_data, g_VMCodeGeneration, buffer->m_localCount, VM_FrameFlags(buffer)};
    if (compares) {
      // push.v argument0 at 0, its operand, push.e c at 8, the comparison, the branch at 16.
      const uint8_t* words = buffer->m_data;
      link->entryTest = static_cast<uint8_t>(((first >> 16) & 0xF) + 1);
      link->entryConstant = static_cast<int16_t>(VM_Get32(words + 8) & 0xFFFF);
      link->entryReturnsArgument = (VM_Get32(words + 20) & 0xFF00FFFFu) == kVMFuseReturnArgument << 24;
      link->entryTarget = 16 + (static_cast<int32_t>(VM_Get32(words + 16) << 8) >> 6);
    }
  }
  return VM_EnterScript(ctx, callee, buffer, buffer->m_localCount, VM_FrameFlags(buffer),
                        static_cast<int32_t>(word & 0x1F), static_cast<int32_t>(pc + 4 - code), sp);
}
// call.i of a script, the frame made here when the callee's code is translated: through the call's link
// while it holds, else through the script table.
VM_INLINE VMNext FuseCallScript(VMLoop& l) {
  VMCallLink* link = CallLink(l);
  if (LinkUsable(l, link, l.sp)) [[likely]] {
    l.sp = VM_EnterScript<false>(l.ctx, link->code, link->buffer, link->localCount, link->frameFlags,
                                 static_cast<int32_t>(l.word & 0x1F), static_cast<int32_t>(l.pc + 4 - l.code), l.sp, 0,
                                 link, &l.args);
    l.code = link->words;
    l.pc = l.code;
    return VMNext::kDispatch;
  }
  g_Arguments = l.args;
  uint8_t* sp = EnterScriptAndLink(l.ctx, link, l.word, l.pc, l.code, l.sp, l.limit);
  l.args = g_Arguments;
  if (sp == nullptr) return VMNext::kUnfuse;
  l.sp = sp;
  l.code = l.ctx->codeBuffer->m_data;
  l.pc = l.code;
  return VMNext::kDispatch;
}
// A call of one argument whose value, a real, is in argumentReal (not yet pushed): through its link, the
// callee's first test made on the real the call has, else the long way (the argument pushed and the call's
// word dispatched again). All of it is one handler's, so the real stays in a register throughout.
VM_INLINE VMNext CallOneReal(VMLoop& l) {
  const VMCallLink* link = CallLink(l);
  if (!LinkUsable(l, link, l.sp - 16)) [[unlikely]] {
    l.pc -= 4;
    if (!EnsureItem(l)) return VMNext::kAbort;
    PushReal(l, l.argumentReal);
    return VMNext::kDispatch;
  }
  bool taken = false;
  if (link->entryTest != 0) {
    uint32_t field = link->entryTest - 1u;
    // A recursion's usual guard, argument0 < c, is tested straight rather than through the switch on the
    // comparison, whose jump costs more than the test.
    double d = l.argumentReal - link->entryConstant;
    bool holds = field >> 1 == 0 ? d < -g_MathEpsilon : VM_CompareDifference(kVMOpSlt + (field >> 1), d);
    taken = holds != ((field & 1) != 0);
    // A recursion's base case: the callee would return the real it is handed straight after the test, and
    // nothing in between can see its frame, so the real takes the call's place without one (unless the
    // test's branch is the one the messages are pumped at, which goes the usual way in the callee).
    if (!taken && link->entryReturnsArgument && g_BranchesToPump > 1) {
      --g_BranchesToPump;
      PushReal(l, l.argumentReal);
      l.pc += 4;
      return VMNext::kDispatch;
    }
  }
  l.sp = VM_EnterScript<false, true>(l.ctx, link->code, link->buffer, link->localCount, link->frameFlags, 1,
                                     static_cast<int32_t>(l.pc + 4 - l.code), l.sp - 16, l.argumentReal, link, &l.args);
  l.code = link->words;
  l.pc = l.code;
  if (link->entryTest == 0) return VMNext::kDispatch;
  l.pc = l.code + 20;  // past the branch, as the branch's own handler has it
  if (taken) {
    if (!CountBranch(l)) return VMNext::kAbort;
    l.pc = l.code + link->entryTarget;
    return VMNext::kDispatch;
  }
  return VMNext::kBranchNotTaken;
}

// The instruction word the debugger's checks hand on to its handler: at kVMDebugPlain the original (the end
// word behind the code has none), and never one that hands its result to the call after it in a register,
// which would go on into the callee past the checks.
VM_INLINE uint32_t CheckedWord(const VMLoop& l) {
  const uint8_t* pristine = Pristine(l);
  bool plain =
      g_VMDebugChecks == kVMDebugPlain && pristine != nullptr && l.pc - l.code < (l.ctx->codeBuffer->m_size & ~3);
  uint32_t word = VM_Get32(plain ? pristine + (l.pc - l.code) : l.pc);
  if ((word >> 24) - kVMFuseVarConstOp < kVMFuseComparison) word &= ~kVMFuseCallsNext;
  return word;
}

// The end of a run by ret, exit or the end of the code: the value on top of the stack, when there is one, is
// the result (released when nobody asked for it).
void FinishRun(VMContext* ctx, uint8_t* sp, bool endedByReturn, ScriptValue* result) {
  ctx->sp = sp;
  ctx->pc = ctx->codeBuffer->m_size;
  uint8_t* initialTop = ctx->stackBase + ctx->stackSize - ctx->resultTop;
  bool valueOnTop = endedByReturn || ctx->codeBuffer == nullptr || ctx->codeBuffer->m_resultOnTop;
  if (sp >= initialTop || !valueOnTop) return;
  ScriptValue left;
  GetValue(sp, &left);
  if (result != nullptr) {
    ScriptValue_Free(result);
    *result = left;
  } else {
    ScriptValue_Free(&left);
  }
}

}  // namespace

// GCC's straight-line vectoriser would pack the fields of a script's frame record and of the context into
// vector registers for wide stores: more instructions than the plain stores, and the return that soon
// reads the fields back waits on the wide stores.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_LOOP_ATTRIBUTES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define VM_LOOP_ATTRIBUTES
#endif
VM_LOOP_ATTRIBUTES void RunVMLoop(VMContext* ctx, ScriptValue* result) {
  int32_t savedArgumentCount = g_ArgumentCounts.count;
  g_VMContext = ctx;
  // The slots the run begins with count as used (VM_ArgumentSlotsInUse), however they were given.
  if (g_ArgumentCounts.used < g_ArgumentCounts.count)
    g_ArgumentCounts.used = std::min(g_ArgumentCounts.count, kArgumentSlots);
  // A traced call is made the long way, which writes the trace: no call link made before holds, and none
  // is made while tracing.
  if (g_RunOptions.trace) [[unlikely]]
    VM_ForgetCallLinks();
  if (g_Dispatch == nullptr) [[unlikely]] {
#define VM_LABEL(name) &&op_##name,
    static const void* const labels[] = {VM_HANDLERS(VM_LABEL)};
#undef VM_LABEL
    static_assert(std::size(labels) == static_cast<size_t>(VMHandler::kCount));
    MakeDispatchTables(labels, &&debug_check);
  }

  VMLoop l{ctx, ctx->sp, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
  bool endedByReturn = false;
  bool abortedAtStart = false;  // the debugger's checks ended the run before the instruction at pc
  // The code ends with its end word, so dispatching tests nothing; whether the debugger's checks run is
  // decided by the table (Reload).
#define VM_DISPATCH()               \
  do {                              \
    l.word = VM_Get32(l.pc);        \
    l.pc += 4;                      \
    goto* l.dispatch[l.word >> 16]; \
  } while (0)
#define VM_CONTINUE(next)           \
  do {                              \
    switch (next) {                 \
      case VMNext::kDispatch:       \
        VM_DISPATCH();              \
      case VMNext::kUnfuse:         \
        goto unfuse;                \
      case VMNext::kGeneral:        \
        goto op_general;            \
      case VMNext::kBranch:         \
        goto op_b;                  \
      case VMNext::kBranchNotTaken: \
        goto branch_not_taken;      \
      case VMNext::kCallOneReal:    \
        goto call_script_one_real;  \
      case VMNext::kAbort:          \
        goto run_aborted;           \
    }                               \
  } while (0)
  Reload(l);
  VM_DISPATCH();

debug_check:
  // The debugger's checks before the instruction just fetched (or they have just ended: the table is set
  // again), then its own handler.
  l.pc -= 4;
  Sync(l);
  if (g_VMDebugChecks != 0 && !VM_DebugCheck(ctx)) {
    abortedAtStart = true;
    goto run_aborted;
  }
  Reload(l);
  l.word = CheckedWord(l);
  l.pc += 4;
  goto* g_Dispatch[l.word >> 16];
unfuse:
  l.word = VM_Get32(Pristine(l) + (l.pc - 4 - l.code));
  goto* g_Dispatch[l.word >> 16];
op_invalid:
  Sync(l);
  VM_ContextError(ctx, "Pop :: Execution Error - Instruction malformed");
  goto run_aborted;
op_code_end:
  l.pc = l.code + ctx->codeBuffer->m_size;
  goto op_exit;

op_push_v:
  VM_CONTINUE(PushVariable(l));
op_push_e:
  VM_CONTINUE(PushImmediate(l));
op_push_4:
  VM_CONTINUE(PushOperand<4>(l));
op_push_8:
  VM_CONTINUE(PushOperand<8>(l));
op_push_s:
  VM_CONTINUE(PushString(l));
op_push_debug:
  VM_CONTINUE(PushDebugText(l));
op_push_none:
  VM_DISPATCH();
op_pop_vv:
  VM_CONTINUE(PopVariable<kTV>(l));
op_pop_vd:
  VM_CONTINUE(PopVariable<kTD>(l));
op_pop_vi:
  VM_CONTINUE(PopVariable<kTI>(l));
op_pop:
  VM_CONTINUE(PopOther(l));
op_dup:
  Sync(l);
  VM_CONTINUE(Resume(l, Duplicate(ctx, l.word, l.sp)));
op_popz_v:
  DropValue(l);
  VM_DISPATCH();
op_popz_4:
  l.sp += 4;
  VM_DISPATCH();
op_popz_8:
  l.sp += 8;
  VM_DISPATCH();
op_popz:
  l.sp = DropOther(l.word, l.sp);
  VM_DISPATCH();

op_b:
  if (!CountBranch(l)) goto run_aborted;
  l.pc = BranchTarget(l);
  VM_DISPATCH();
branch_not_taken:
  if (!CountBranch(l)) goto run_aborted;
  VM_DISPATCH();
op_bt:
  l.sp += 4;
  VM_CONTINUE(VM_Get32(l.sp - 4) != 0 ? VMNext::kBranch : VMNext::kBranchNotTaken);
op_bf:
  l.sp += 4;
  VM_CONTINUE(VM_Get32(l.sp - 4) == 0 ? VMNext::kBranch : VMNext::kBranchNotTaken);
op_pushenv:
  Sync(l);
  VM_CONTINUE(Resume(l, VM_PushEnv(ctx, l.word, l.sp, static_cast<int32_t>(BranchTarget(l) - l.code))));
op_popenv:
  Sync(l);
  VM_CONTINUE(Resume(l, VM_PopEnv(ctx, l.word, l.sp, static_cast<int32_t>(BranchTarget(l) - l.code))));
op_break_op:  // the break word is written with the immediate type; any other type brings an operand, skipped
  l.pc += VM_OperandSize((l.word >> 16) & 0xF);
  Sync(l);
  VM_CONTINUE(Resume(l, Break(ctx, l.word, l.sp)));

op_call:
  Sync(l);
  VM_CONTINUE(Resume(l, VM_Call(ctx, l.word, l.sp)));
op_ret:
  if (ctx->callDepth == 0) {
    endedByReturn = true;
    goto run_finished;
  }
  LeaveScript(l, Get64(l.sp), Get64(l.sp + 8));
  VM_DISPATCH();
op_exit:
  if (ctx->callDepth == 0) goto run_finished;
  LeaveScript(l, 0, VM_KindPiece(kValueReal));
  VM_DISPATCH();

op_general:
  Sync(l);
  VM_CONTINUE(Resume(l, kOperators[(l.word >> 24) - kVMOpConv](l.word, l.sp, ctx)));
op_add_vv:
  VM_CONTINUE((Binary<AddOp, kTV, kTV>(l)));
op_sub_vv:
  VM_CONTINUE((Binary<SubOp, kTV, kTV>(l)));
op_mul_vv:
  VM_CONTINUE((Binary<MulOp, kTV, kTV>(l)));
op_div_vv:
  VM_CONTINUE((Binary<DivOp, kTV, kTV>(l)));
op_rem_vv:
  VM_CONTINUE((Binary<RemOp, kTV, kTV>(l)));
op_mod_vv:
  VM_CONTINUE((Binary<ModOp, kTV, kTV>(l)));
op_set_vv:
  VM_CONTINUE((Compare<kTV, kTV>(l)));
op_add:
  VM_CONTINUE(BinaryOfTypes<AddOp>(l));
op_sub:
  VM_CONTINUE(BinaryOfTypes<SubOp>(l));
op_mul:
  VM_CONTINUE(BinaryOfTypes<MulOp>(l));
op_div:
  VM_CONTINUE(BinaryOfTypes<DivOp>(l));
op_rem:
  VM_CONTINUE(BinaryOfTypes<RemOp>(l));
op_mod:
  VM_CONTINUE(BinaryOfTypes<ModOp>(l));
op_set:
  VM_CONTINUE(CompareOfTypes(l));
op_not_b:
  VM_Put32(l.sp, VM_Get32(l.sp) == 0 ? 1u : 0u);
  VM_DISPATCH();
op_and_bb:
  VM_CONTINUE(JoinBools<true>(l));
op_or_bb:
  VM_CONTINUE(JoinBools<false>(l));
op_conv_iv:
  VM_CONTINUE(ConvToValue<kTI>(l));
op_conv_dv:
  VM_CONTINUE(ConvToValue<kTD>(l));
op_conv_vb:
  VM_CONTINUE(ConvFromValue<kVMTypeBool>(l));
op_conv_vi:
  VM_CONTINUE(ConvFromValue<kTI>(l));

op_var_const_mul:
  VM_CONTINUE(FuseVarConst<kVMOpMul>(l));
op_var_const_div:
  VM_CONTINUE(FuseVarConst<kVMOpDiv>(l));
op_var_const_rem:
  VM_CONTINUE(FuseVarConst<kVMOpRem>(l));
op_var_const_mod:
  VM_CONTINUE(FuseVarConst<kVMOpMod>(l));
op_var_const_add:
  VM_CONTINUE(FuseVarConst<kVMOpAdd>(l));
op_var_const_sub:
  VM_CONTINUE(FuseVarConst<kVMOpSub>(l));
op_var_const_compare:
  VM_CONTINUE(FuseVarConstCompare(l));
op_var_var_mul:
  VM_CONTINUE(FuseVarVar<kVMOpMul>(l));
op_var_var_div:
  VM_CONTINUE(FuseVarVar<kVMOpDiv>(l));
op_var_var_rem:
  VM_CONTINUE(FuseVarVar<kVMOpRem>(l));
op_var_var_mod:
  VM_CONTINUE(FuseVarVar<kVMOpMod>(l));
op_var_var_add:
  VM_CONTINUE(FuseVarVar<kVMOpAdd>(l));
op_var_var_sub:
  VM_CONTINUE(FuseVarVar<kVMOpSub>(l));
op_var_var_compare:
  VM_CONTINUE(FuseVarVarCompare(l));
op_const_mul:
  VM_CONTINUE(FuseConstOp<kVMOpMul>(l));
op_const_div:
  VM_CONTINUE(FuseConstOp<kVMOpDiv>(l));
op_const_rem:
  VM_CONTINUE(FuseConstOp<kVMOpRem>(l));
op_const_mod:
  VM_CONTINUE(FuseConstOp<kVMOpMod>(l));
op_const_add:
  VM_CONTINUE(FuseConstOp<kVMOpAdd>(l));
op_const_sub:
  VM_CONTINUE(FuseConstOp<kVMOpSub>(l));
op_mul_store:
  VM_CONTINUE(FuseOpStore<kVMOpMul>(l));
op_add_store:
  VM_CONTINUE(FuseOpStore<kVMOpAdd>(l));
op_sub_store:
  VM_CONTINUE(FuseOpStore<kVMOpSub>(l));
op_add_return:
  VM_CONTINUE(FuseAddReturn(l));
op_slt_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSlt, false>(l)));
op_slt_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSlt, true>(l)));
op_sle_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSle, false>(l)));
op_sle_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSle, true>(l)));
op_seq_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSeq, false>(l)));
op_seq_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSeq, true>(l)));
op_sne_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSne, false>(l)));
op_sne_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSne, true>(l)));
op_sge_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSge, false>(l)));
op_sge_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSge, true>(l)));
op_sgt_bt:
  VM_CONTINUE((FuseCompareBranch<kVMOpSgt, false>(l)));
op_sgt_bf:
  VM_CONTINUE((FuseCompareBranch<kVMOpSgt, true>(l)));
op_increment:
  VM_CONTINUE(FuseIncrement(l));
op_index2:
  VM_CONTINUE(FuseIndex2(l));
op_index1:
  VM_CONTINUE(FuseIndex1(l));
op_stack_index2:
  VM_CONTINUE(FuseStackIndex2(l));
op_stack_index1:
  VM_CONTINUE(FuseStackIndex1(l));
op_stack_store2:
  VM_CONTINUE(FuseStackStore2(l));
op_stack_store1:
  VM_CONTINUE(FuseStackStore1(l));
op_expression:
  VM_CONTINUE(FuseExpression(l));
op_increment_loop:
  VM_CONTINUE(FuseIncrementLoop(l));
op_loop_kernel:
  VM_CONTINUE(FuseLoopKernel(l));
op_push_argument:
  VM_CONTINUE(FusePushArgument(l));
op_return_argument:
  VM_CONTINUE(FuseReturnArgument(l));
op_call_script:
  VM_CONTINUE(FuseCallScript(l));
call_script_one_real:  // reached only through the plain table (FuseVarConst)
  VM_CONTINUE(CallOneReal(l));

run_aborted:
  // An error during a watch, or a stack overflow: the run ends where it is, its frames unwound.
  VM_UnwindFrames(ctx, abortedAtStart);
  g_ArgumentCounts.count = savedArgumentCount;
  return;
run_finished:
  g_Arguments = l.args;
  FinishRun(ctx, l.sp, endedByReturn, result);
  g_ArgumentCounts.count = savedArgumentCount;
#undef VM_CONTINUE
#undef VM_DISPATCH
}

void VM_LookAtNextBranch() { g_BranchesToPump = 1; }

bool VMLongLoop::RunEnding() {
  if (!Run_StopForTermination()) return false;
  VM_LookAtNextBranch();
  return true;
}
