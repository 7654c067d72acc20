// The virtual machine loop: one run of a code unit, the fetch-and-dispatch loop with its inlined common
// cases, the data-moving instructions (push, pop, dup, popz, branches, break), variable reads and writes
// by instance code, the locals pool and the pooled operand stacks.
#include "Files/Code/Code_VM.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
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

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)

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
  if (VM_LIKELY(index >= 0 && static_cast<size_t>(index) < g_StringTexts.size() && g_StringTexts[index] != nullptr))
    return g_StringTexts[index];
  return nullptr;
}

int32_t SelfId(CInstance* self) {
  return self != nullptr && g_VariableInstanceAccess.id != nullptr ? g_VariableInstanceAccess.id(self) : -1;
}

int32_t IndexForMessage(int32_t index) { return index == kArrayNoIndex ? -1 : index; }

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
                      e.row, e.column, e.rowCount, e.rowLength, instance, name, id, IndexForMessage(index));
    } else if (g_InstanceNotFound != 0) {
      VM_ContextError(context, "Unable to find any instance for object index '%d' name '%s'", instance,
                      Object_GetName(instance));
    } else {
      VM_ContextError(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)",
                      instance == kInstanceSelf ? SelfId(context->self) : instance, name, id, IndexForMessage(index));
    }
    return nullptr;
  }
  if (sp - 16 < context->stackBase + kVMStackMargin) {
    sp = VM_GrowStack(context, sp, 16);
    if (sp == nullptr) {
      ScriptValue_Free(&value);
      return nullptr;
    }
  }
  sp -= 16;
  VM_PutValue(sp, value);
  return sp;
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
  Put64(p + 8, static_cast<uint64_t>(kValueReal) << 32);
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

// left (deeper, type L) op right (top, type R); false leaves the stack alone for the general handler.
template <class Op, uint32_t L, uint32_t R>
inline bool FastBinary(uint8_t** spp) {
  uint8_t* sp = *spp;
  double a = 0, b = 0;
  int32_t ia = 0, ib = 0;
  if (!LoadNumber<R>(sp, &b, &ib) || !LoadNumber<L>(sp + StackSizeOf(R), &a, &ia)) return false;
  uint8_t* top = sp + StackSizeOf(R) + StackSizeOf(L);
  if constexpr (L == kTI && R == kTI) {
    if (!Op::IntOk(ia, ib)) return false;
    *spp = top - 4;
    VM_Put32(top - 4, static_cast<uint32_t>(Op::Int(ia, ib)));
  } else {
    if (!Op::RealOk(a, b)) return false;
    double r = Op::Real(a, b);
    if constexpr (L == kTV || R == kTV) {
      *spp = top - 16;
      PutValueReal(top - 16, r);
    } else {
      *spp = top - 8;
      PutReal(top - 8, r);
    }
  }
  return true;
}

template <uint32_t L, uint32_t R>
inline bool FastCompare(uint8_t** spp, uint32_t opcode) {
  uint8_t* sp = *spp;
  double a = 0, b = 0;
  int32_t ia = 0, ib = 0;
  if (!LoadNumber<R>(sp, &b, &ib) || !LoadNumber<L>(sp + StackSizeOf(R), &a, &ia)) return false;
  // Integer pairs compare as whole numbers; the difference is formed without overflow.
  double d;
  if constexpr (L == kTI && R == kTI)
    d = static_cast<double>(static_cast<int64_t>(ia) - ib);
  else
    d = a - b;
  uint8_t* top = sp + StackSizeOf(R) + StackSizeOf(L) - 4;
  VM_Put32(top, VM_CompareDifference(opcode, d) ? 1u : 0u);
  *spp = top;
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
__attribute__((always_inline)) inline bool FusedArgumentReal(uint32_t argument, double* out) {
  // Slot N at N + 1 slots' bytes less one slot's, so no subtraction comes before the scaling.
  const ScriptValue& slot =
      *reinterpret_cast<const ScriptValue*>(reinterpret_cast<uintptr_t>(g_Arguments) + argument * 16 - 16);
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

// The real the simple variable (no index, the instance in the word) of the push.v word at `at` holds: a list
// variable, or a built-in variable of self through its getter. False for anything else.
// SimpleVariableReal: the same for a word that names no argument slot (FusedArgument 0).
__attribute__((always_inline)) inline bool SimpleVariableReal(VMContext* ctx, const uint8_t* code, const uint8_t* at,
                                                              uint32_t word, double* out);
__attribute__((always_inline)) inline bool SimpleReal(VMContext* ctx, const uint8_t* code, const uint8_t* at,
                                                      double* out) {
  uint32_t word = VM_Get32(at);
  if (uint32_t argument = FusedArgument(word)) return FusedArgumentReal(argument, out);
  return SimpleVariableReal(ctx, code, at, word, out);
}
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

// The remainder of x by the whole constant of the step when x is whole and above -2^31 and below 2^31, as
// the 32-bit division gives it (the sign of the dividend; 0 keeps the dividend's sign); false otherwise.
inline bool MagicRemainder(const VMExpressionStep* step, double x, double* out) {
  if (step->modMagic == 0) return false;
#if defined(__SSE2__)
  // The processor's truncation gives INT32_MIN for anything out of range and for a NaN: one conversion
  // and one comparison back then test wholeness and range together (INT32_MIN itself goes the long way).
  int32_t n = _mm_cvttsd_si32(_mm_set_sd(x));
  if (static_cast<double>(n) != x || n == INT32_MIN) return false;
#else
  if (!(x > -2147483648.0 && x < 2147483648.0) || static_cast<double>(static_cast<int32_t>(x)) != x) return false;
  int32_t n = static_cast<int32_t>(x);
#endif
  uint32_t r = VM_MagicMod(n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n),
                           static_cast<uint32_t>(std::fabs(step->constant)), step->modMagic);
  *out = std::copysign(static_cast<double>(r), x);  // x's sign is n's, and -0 keeps its sign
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
  if (MagicRemainder(step, acc, &acc)) VM_STEP_NEXT();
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

// A loop kernel's iterations over its registers, until its test fails (-1 back) or a statement cannot run
// on them (its index back: the loop goes on from its instructions). The body's statements are one run of
// threaded steps: each statement's store jumps straight to the next statement's first step, and the last
// one's to the iteration's step and test, which jump back to the first. Out of the loop function, so its
// few values keep registers of their own whatever the loop function's handlers need.
__attribute__((noinline)) int32_t RunKernelIterations(VMContext* ctx, const VMLoopKernel& k, double* registers,
                                                      ScriptValue* const* arrays, uint8_t* sp) {
  static const void* table[kVMStepKernelEnd];
  static bool made = false;
#define VM_KERNEL_OPS(X)                                                                                            \
  X(kVMStepLoad)                                                                                                    \
  X(kVMStepAdd) X(kVMStepSub) X(kVMStepMul) X(kVMStepDiv) X(kVMStepRem) X(kVMStepMod) X(kVMStepAddR) X(kVMStepSubR) \
      X(kVMStepMulR) X(kVMStepDivR) X(kVMStepRemR) X(kVMStepModR)
#define VM_KERNEL_REGISTER(op)                                  \
  table[VM_StepCode(op, kVMOperandConstant)] = &&constant_##op; \
  table[VM_StepCode(op, kVMOperandRegister)] = &&register_##op; \
  table[VM_StepCode(op, kVMOperandAside)] = &&aside_##op;
  if (!made) {
    for (const void*& entry : table) entry = &&invalid;
    VM_KERNEL_OPS(VM_KERNEL_REGISTER)
    table[VM_StepCode(kVMStepMod, kVMOperandConstant)] = &&constant_mod;
    table[VM_StepCode(kVMStepElement1, kVMOperandRegister)] = &&element;
    table[VM_StepCode(kVMStepElement2, kVMOperandRegister)] = &&element;
    table[kVMStepPush] = &&push;
    table[kVMStepElementAt1] = &&element_at1;
    table[kVMStepElementAt2] = &&element_at2;
    table[kVMStepStore] = &&store;
    table[kVMStepStoreIterate] = &&store_iterate;
    table[kVMStepIterate] = &&iterate;
    made = true;
  }
#undef VM_KERNEL_REGISTER
#define VM_KERNEL_NEXT() goto* table[(++step)->code]
  const VMExpressionStep* const steps = k.steps.data();
  const VMExpressionStep* step = steps;
  double& counter = registers[k.counter];
  const double delta = k.stepAdds ? k.step : -k.step;  // x - c is x + -c, exactly
  const double bound = k.bound;
  const uint32_t compare = k.compare;
  double acc = 0;
  double aside[kVMExpressionAside];
  int32_t asideCount = 0;
  goto iterate;

#define VM_KERNEL_CODE(op)                                                            \
  constant_##op : if (!StepApply<op>(&acc, step->constant)) goto invalid;             \
  VM_KERNEL_NEXT();                                                                   \
  register_##op : if (!StepApply<op>(&acc, registers[step->slot])) goto invalid;      \
  VM_KERNEL_NEXT();                                                                   \
  aside_##op : if (!StepApply<op>(&acc, aside[--asideCount])) goto invalid;           \
  VM_KERNEL_NEXT();
  VM_KERNEL_OPS(VM_KERNEL_CODE)
#undef VM_KERNEL_CODE
#undef VM_KERNEL_OPS

constant_mod:
  if (MagicRemainder(step, acc, &acc)) VM_KERNEL_NEXT();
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

store_iterate:
  registers[step->slot] = acc;
  asideCount = 0;
  goto iterate;

iterate : {
  counter += delta;
  bool condition = VM_CompareDifference(compare, counter - bound);
  // Each iteration takes two branches (the b back and the test's bf): the window messages are pumped
  // whenever the count down reaches or passes 0, as branch by branch.
  uint32_t left = g_BranchesToPump;
  g_BranchesToPump = left - 2;
  if (__builtin_expect(left <= 2, 0)) {
    g_BranchesToPump += kBranchesPerPump;
    if (PumpDue()) {
      ctx->pc = k.branchAt + 4;
      ctx->sp = sp;
      ProcessMessages();
      g_VMContext = ctx;
    }
  }
  if (!condition) return -1;
  step = steps;
  goto* table[step->code];
}

invalid : {  // the statement the step belongs to is left to its instructions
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

// GCC's straight-line vectoriser would pack the fields of a script's frame record and of the context into
// vector registers for wide stores: more instructions than the plain stores, and the return that soon
// reads the fields back waits on the wide stores.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_LOOP_ATTRIBUTES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define VM_LOOP_ATTRIBUTES
#endif
VM_LOOP_ATTRIBUTES void RunVMLoop(VMContext* ctx, ScriptValue* result) {
  int32_t savedArgumentCount = g_ArgumentCount;
  g_VMContext = ctx;
  // The slots the run begins with count as used (VM_ArgumentSlotsInUse), however they were given.
  if (g_ArgumentsUsed < g_ArgumentCount) g_ArgumentsUsed = std::min(g_ArgumentCount, kArgumentSlots);
  // A traced call is made the long way, which writes the trace: no call link made before holds, and none
  // is made while tracing.
  if (VM_UNLIKELY(g_RunOptions.trace)) VM_ForgetCallLinks();

  // Handlers by the word's top 16 bits: opcode byte, then the second and first type fields. While the
  // debugger needs its checks the loop dispatches through a second table, every entry of which runs them
  // before the instruction's own handler.
  static const void** handlers = nullptr;
  static const void** checked = nullptr;
  // The compare-and-branch handlers by the comparison and branch the first word's first type field names
  // (VM_FuseCompareBranchField), and their entries for a script's first instruction when it compares
  // argument0, handed over in argumentReal by the call (call_script_one_real).
  static const void* const compareBranch[16] = {
      &&op_fuse_compare_branch_slt_bt, &&op_fuse_compare_branch_slt_bf, &&op_fuse_compare_branch_sle_bt,
      &&op_fuse_compare_branch_sle_bf, &&op_fuse_compare_branch_seq_bt, &&op_fuse_compare_branch_seq_bf,
      &&op_fuse_compare_branch_sne_bt, &&op_fuse_compare_branch_sne_bf, &&op_fuse_compare_branch_sge_bt,
      &&op_fuse_compare_branch_sge_bf, &&op_fuse_compare_branch_sgt_bt, &&op_fuse_compare_branch_sgt_bf};
  static const void* const compareBranchEntry[16] = {
      &&entry_compare_branch_slt_bt, &&entry_compare_branch_slt_bf, &&entry_compare_branch_sle_bt,
      &&entry_compare_branch_sle_bf, &&entry_compare_branch_seq_bt, &&entry_compare_branch_seq_bf,
      &&entry_compare_branch_sne_bt, &&entry_compare_branch_sne_bf, &&entry_compare_branch_sge_bt,
      &&entry_compare_branch_sge_bf, &&entry_compare_branch_sgt_bt, &&entry_compare_branch_sgt_bf};
  if (handlers == nullptr) {
    static const void* table[65536];
    static const void* checkedTable[65536];
    auto all = [&](uint32_t op, const void* target) {
      for (uint32_t t = 0; t < 256; ++t) table[op << 8 | t] = target;
    };
    auto pair = [&](uint32_t op, uint32_t left, uint32_t right, const void* target) {
      table[op << 8 | left << 4 | right] = target;
    };
    for (uint32_t op = 0; op < 256; ++op) all(op, &&op_invalid);
    all(kVMOpConv, &&op_conv);
    all(kVMOpNeg, &&op_neg);
    all(kVMOpNot, &&op_not);
    all(kVMOpAnd, &&op_and);
    all(kVMOpOr, &&op_or);
    all(kVMOpXor, &&op_xor);
    all(kVMOpShl, &&op_shl);
    all(kVMOpShr, &&op_shr);
    all(kVMOpPop, &&op_pop);
    all(kVMOpDup, &&op_dup);
    all(kVMOpRet, &&op_ret);
    all(kVMOpExit, &&op_exit);
    all(kVMOpPopz, &&op_popz);
    all(kVMOpB, &&op_b);
    all(kVMOpBt, &&op_bt);
    all(kVMOpBf, &&op_bf);
    all(kVMOpPushEnv, &&op_pushenv);
    all(kVMOpPopEnv, &&op_popenv);
    all(kVMOpPush, &&op_push_none);
    all(kVMOpCall, &&op_call);
    all(kVMOpBreak, &&op_break);
    all(kVMOpCodeEnd, &&code_end);
    all(kVMFusePushArgument, &&op_fuse_push_argument);
    all(kVMFuseExpression, &&op_fuse_expression);
    all(kVMFuseIncrementLoop, &&op_fuse_increment_loop);
    all(kVMFuseLoopKernel, &&op_fuse_loop_kernel);
    all(kVMFuseStackIndex1, &&op_fuse_stack_index1);
    all(kVMFuseStackIndex2, &&op_fuse_stack_index2);
    all(kVMFuseStackStore1, &&op_fuse_stack_store1);
    all(kVMFuseStackStore2, &&op_fuse_stack_store2);
    for (uint32_t high = 0; high < 16; ++high)
      for (uint32_t field = 0; field < 12; ++field) pair(kVMFuseCompareBranch, high, field, compareBranch[field]);
    all(kVMFuseIncrement, &&op_fuse_increment);
    all(kVMFuseIndex2, &&op_fuse_index2);
    all(kVMFuseIndex1, &&op_fuse_index1);
    all(kVMFuseCallScript, &&op_fuse_call_script);
    all(kVMFuseReturnArgument, &&op_fuse_return_argument);
#define VM_REGISTER_FUSED(base, name)                            \
  all(base + VM_FuseOperator(kVMOpMul), &&op_fuse_##name##_mul); \
  all(base + VM_FuseOperator(kVMOpDiv), &&op_fuse_##name##_div); \
  all(base + VM_FuseOperator(kVMOpRem), &&op_fuse_##name##_rem); \
  all(base + VM_FuseOperator(kVMOpMod), &&op_fuse_##name##_mod); \
  all(base + VM_FuseOperator(kVMOpAdd), &&op_fuse_##name##_add); \
  all(base + VM_FuseOperator(kVMOpSub), &&op_fuse_##name##_sub);
    VM_REGISTER_FUSED(kVMFuseVarConstOp, var_const)
    VM_REGISTER_FUSED(kVMFuseVarVarOp, var_var)
    VM_REGISTER_FUSED(kVMFuseConstOp, const_op)
    all(kVMFuseVarConstOp + kVMFuseComparison, &&op_fuse_var_const_compare);
    all(kVMFuseVarVarOp + kVMFuseComparison, &&op_fuse_var_var_compare);
    all(kVMFuseOpStore + VM_FuseOperator(kVMOpMul), &&op_fuse_op_store_mul);
    all(kVMFuseOpStore + VM_FuseOperator(kVMOpAdd), &&op_fuse_op_store_add);
    all(kVMFuseOpStore + VM_FuseOperator(kVMOpSub), &&op_fuse_op_store_sub);
    all(kVMFuseAddReturn, &&op_fuse_add_return);
#undef VM_REGISTER_FUSED
    // Pushes by type (the type is the first field; the second is unused).
    for (uint32_t high = 0; high < 16; ++high) {
      pair(kVMOpPush, high, kVMTypeVariable, &&op_push_v);
      pair(kVMOpPush, high, kVMTypeImmediate, &&op_push_e);
      pair(kVMOpPush, high, kVMTypeInt, &&op_push_4);
      pair(kVMOpPush, high, kVMTypeFloat, &&op_push_4);
      pair(kVMOpPush, high, kVMTypeBool, &&op_push_4);
      pair(kVMOpPush, high, kVMTypeDouble, &&op_push_8);
      pair(kVMOpPush, high, kVMTypeLong, &&op_push_8);
      pair(kVMOpPush, high, kVMTypeString, &&op_push_s);
      pair(kVMOpPush, high, kVMTypeDebugText, &&op_push_debug);
      pair(kVMOpPopz, high, kVMTypeVariable, &&op_popz_v);
      pair(kVMOpPopz, high, kVMTypeInt, &&op_popz_4);
      pair(kVMOpPopz, high, kVMTypeBool, &&op_popz_4);
      pair(kVMOpPopz, high, kVMTypeDouble, &&op_popz_8);
    }
    pair(kVMOpPop, kVMTypeVariable, kVMTypeVariable, &&op_pop_vv);
    pair(kVMOpPop, kVMTypeDouble, kVMTypeVariable, &&op_pop_vd);
    pair(kVMOpPop, kVMTypeInt, kVMTypeVariable, &&op_pop_vi);
    pair(kVMOpConv, kVMTypeVariable, kVMTypeInt, &&op_conv_iv);
    pair(kVMOpConv, kVMTypeBool, kVMTypeVariable, &&op_conv_vb);
    pair(kVMOpConv, kVMTypeInt, kVMTypeVariable, &&op_conv_vi);
    pair(kVMOpConv, kVMTypeVariable, kVMTypeDouble, &&op_conv_dv);
    for (uint32_t high = 0; high < 16; ++high) pair(kVMOpNot, high, kVMTypeBool, &&op_not_b);
    pair(kVMOpAnd, kVMTypeBool, kVMTypeBool, &&op_and_bb);
    pair(kVMOpOr, kVMTypeBool, kVMTypeBool, &&op_or_bb);
      // The arithmetic and comparison pairs of numbers. Each label is op_<name>_<left><right>.
#define VM_REGISTER_PAIRS(opcode, name)     \
  pair(opcode, kTV, kTV, &&op_##name##_VV); \
  pair(opcode, kTV, kTI, &&op_##name##_VI); \
  pair(opcode, kTI, kTV, &&op_##name##_IV); \
  pair(opcode, kTV, kTD, &&op_##name##_VD); \
  pair(opcode, kTD, kTV, &&op_##name##_DV); \
  pair(opcode, kTI, kTI, &&op_##name##_II); \
  pair(opcode, kTD, kTD, &&op_##name##_DD); \
  pair(opcode, kTD, kTI, &&op_##name##_DI); \
  pair(opcode, kTI, kTD, &&op_##name##_ID);
    all(kVMOpAdd, &&op_add);
    all(kVMOpSub, &&op_sub);
    all(kVMOpMul, &&op_mul);
    all(kVMOpDiv, &&op_div);
    all(kVMOpRem, &&op_rem);
    all(kVMOpMod, &&op_mod);
    for (uint32_t op = kVMOpSlt; op <= kVMOpSgt; ++op) all(op, &&op_set);
    VM_REGISTER_PAIRS(kVMOpAdd, add)
    VM_REGISTER_PAIRS(kVMOpSub, sub)
    VM_REGISTER_PAIRS(kVMOpMul, mul)
    VM_REGISTER_PAIRS(kVMOpDiv, div)
    VM_REGISTER_PAIRS(kVMOpRem, rem)
    VM_REGISTER_PAIRS(kVMOpMod, mod)
    for (uint32_t op = kVMOpSlt; op <= kVMOpSgt; ++op) {
      VM_REGISTER_PAIRS(op, set)
    }
#undef VM_REGISTER_PAIRS
    for (const void*& entry : checkedTable) entry = &&debug_check;
    handlers = table;
    checked = checkedTable;
  }

  uint8_t* sp = ctx->sp;
  const uint8_t* code;
  const uint8_t* pc;
  const void* const* dispatch;
  uint8_t* limit;
  uint32_t word;
  double argumentReal = 0;  // a call's one argument, handed over in a register (VM_FUSE_VAR_CONST)
  bool endedByReturn = false;

// pc and sp go back into the context before anything out of line runs, and come back from it after.
#define VM_SYNC()                              \
  do {                                         \
    ctx->pc = static_cast<int32_t>(pc - code); \
    ctx->sp = sp;                              \
  } while (0)
// The code ends with its end word, so dispatching tests nothing; whether the debugger's checks run is
// decided here, with the table.
#define VM_RELOAD()                                       \
  do {                                                    \
    code = ctx->codeBuffer->m_data;                       \
    pc = code + ctx->pc;                                  \
    dispatch = g_VMDebugChecks != 0 ? checked : handlers; \
    limit = ctx->stackBase + kVMStackMargin;              \
  } while (0)
// The running code's words as they were before fusing (read only on the ways off the fast paths, so the
// loop does not carry them through every call and return).
#define VM_PRISTINE() (static_cast<const uint8_t*>(ctx->codeBuffer->m_pristine))
// Calls an out-of-line handler that returns the new stack pointer, or null to end the run.
#define VM_CALL_OUT(expression)                       \
  do {                                                \
    VM_SYNC();                                        \
    sp = (expression);                                \
    g_VMContext = ctx;                                \
    if (VM_UNLIKELY(sp == nullptr)) goto run_aborted; \
    VM_RELOAD();                                      \
  } while (0)
// Room for one more item of at most 16 bytes.
#define VM_ENSURE_ITEM()                                                 \
  do {                                                                   \
    if (VM_UNLIKELY(sp < limit)) VM_CALL_OUT(VM_GrowStack(ctx, sp, 16)); \
  } while (0)
#define VM_DISPATCH()           \
  do {                          \
    word = VM_Get32(pc);        \
    pc += 4;                    \
    goto* dispatch[word >> 16]; \
  } while (0)
#define VM_FAIL(...)                   \
  do {                                 \
    VM_SYNC();                         \
    VM_ContextError(ctx, __VA_ARGS__); \
    goto run_aborted;                  \
  } while (0)

  bool abortedAtStart = false;  // the debugger's checks ended the run before the instruction at pc
  VM_RELOAD();
  VM_DISPATCH();

debug_check:
  // The debugger's checks before the instruction just fetched (or they have just ended: the table is set
  // again), then its own handler.
  pc -= 4;
  VM_SYNC();
  if (g_VMDebugChecks != 0 && !VM_DebugCheck(ctx)) {
    abortedAtStart = true;
    goto run_aborted;
  }
  VM_RELOAD();
  // The end word behind the code has no original.
  word = VM_Get32(g_VMDebugChecks == kVMDebugPlain && VM_PRISTINE() != nullptr &&
                          pc - code < (ctx->codeBuffer->m_size & ~3)
                      ? VM_PRISTINE() + (pc - code)
                      : pc);
  pc += 4;
  // A variable-and-constant step that hands its result to the call after it would go on into the callee
  // past these checks: here it pushes the result, and the call is checked as any other instruction.
  if ((word >> 24) - kVMFuseVarConstOp < kVMFuseComparison) word &= ~kVMFuseCallsNext;
  goto* handlers[word >> 16];

code_end:
  pc = code + ctx->codeBuffer->m_size;
  goto op_exit;

op_invalid:
  VM_FAIL("Pop :: Execution Error - Instruction malformed");

  // ---- push

op_push_v : {
  uint32_t operand = VM_Get32(pc);
  pc += 4;
  // Simple variables of the locals, self, the globals and -6 are read here; everything else (indices,
  // targets, unset variables, errors) goes the general way.
  if (VM_LIKELY((operand & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex))) {
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    if (id >= kVariableListIds) {
      VariableNode* node = ListNode(ctx, code, pc - 8, instance, id, false);
      if (node != nullptr && (node->value.kind & kValueKindMask) != kValueArray) {
        VM_ENSURE_ITEM();
        ScriptValue copy;
        ScriptValue_CopyFresh(&copy, &node->value);
        sp -= 16;
        PutValue(sp, copy);
        VM_DISPATCH();
      }
    } else if ((instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id < g_BuiltInVariableCount &&
               g_BuiltInVariables[id].getter != nullptr) {
      // A built-in variable (x, room_speed ...) of self through its getter; none is global, so -6 too.
      VM_ENSURE_ITEM();
      if (float field; BuiltInFloatField(ctx->self, id, &field)) {
        sp -= 16;
        PutValueReal(sp, field);
        VM_DISPATCH();
      }
      VM_SYNC();
      ScriptValue value;
      ScriptValue_InitReal(&value, 0);
      g_ArrayError.flag = 0;
      if (VM_LIKELY(g_BuiltInVariables[id].getter(ctx->self, kArrayNoIndex, &value))) {
        g_VMContext = ctx;
        sp -= 16;
        PutValue(sp, value);
        VM_DISPATCH();
      }
      ScriptValue_Free(&value);
    }
  }
  VM_CALL_OUT(VM_PushVariable(ctx, word, operand, sp));
  VM_DISPATCH();
}

op_push_e:
  VM_ENSURE_ITEM();
  sp -= 4;
  VM_Put32(sp, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF))));
  VM_DISPATCH();

op_push_4:
  VM_ENSURE_ITEM();
  sp -= 4;
  VM_Put32(sp, VM_Get32(pc));
  pc += 4;
  VM_DISPATCH();

op_push_8:
  VM_ENSURE_ITEM();
  sp -= 8;
  Put64(sp, Get64(pc));
  pc += 8;
  VM_DISPATCH();

op_push_s : {
  int32_t index = static_cast<int32_t>(VM_Get32(pc));
  pc += 4;
  VM_ENSURE_ITEM();
  const char* text = StringText(index);
  text = text != nullptr ? ScriptText_Retain(text) : VM_StringTableText(index);
  sp -= 4;
  VM_Put32(sp, ScriptText_HandleTake(text));
  VM_DISPATCH();
}

op_push_debug:
  // The debugger's update texts do not exist here: a missing text.
  pc += 4;
  VM_ENSURE_ITEM();
  sp -= 4;
  VM_Put32(sp, 0);
  VM_DISPATCH();

op_push_none:  // the types without a slot push nothing
  VM_DISPATCH();

// ---- pop

// pop.v.v, pop.v.d and pop.v.i into a simple variable of the locals, self, the globals or -6, or into a
// settable built-in variable of self (x, hspeed ...; none is global, so -6 writes self's too) through its
// setter; the rest (and these when they cannot be done here) go the general way.
#define VM_POP_SIMPLE(label, readValue)                                                                           \
  label : {                                                                                                       \
    uint32_t operand = VM_Get32(pc);                                                                              \
    pc += 4;                                                                                                      \
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);                                                    \
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);                                                       \
    bool simple = (operand & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex);                              \
    if (VM_LIKELY(simple && id >= kVariableListIds)) {                                                            \
      VariableNode* node = ListNode(ctx, code, pc - 8, instance, id, true);                                       \
      if (node != nullptr) {                                                                                      \
        ScriptValue value;                                                                                        \
        readValue;                                                                                                \
        if (!ScriptValue_KindHoldsReference(node->value.kind) && !ScriptValue_KindHoldsReference(value.kind)) {   \
          node->value.i64 = value.i64;                                                                            \
          node->value.kind = value.kind;                                                                          \
        } else {                                                                                                  \
          g_ArrayError.flag = 0;                                                                                  \
          ScriptValue_AssignIndexed(&node->value, &value, kArrayNoIndex);                                         \
          ScriptValue_Free(&value);                                                                               \
        }                                                                                                         \
        VM_DISPATCH();                                                                                            \
      }                                                                                                           \
    } else if (simple && (instance == kInstanceSelf || instance == kInstanceGlobalOrSelf) && id >= 0 &&          \
               id < g_BuiltInVariableCount && g_BuiltInVariables[id].settable != 0 &&                            \
               g_BuiltInVariables[id].setter != nullptr) {                                                        \
      ScriptValue value;                                                                                          \
      readValue;                                                                                                  \
      VM_SYNC();                                                                                                  \
      g_ArrayError.flag = 0;                                                                                      \
      bool set = g_BuiltInVariables[id].setter(ctx->self, kArrayNoIndex, &value);                                 \
      g_VMContext = ctx;                                                                                          \
      if (ScriptValue_KindHoldsReference(value.kind)) ScriptValue_Free(&value);                                   \
      if (VM_UNLIKELY(!set || g_ArrayError.flag != 0)) {                                                          \
        if (g_ArrayError.flag != 0)                                                                               \
          VM_FAIL("Pop :: Execution Error - Variable index out of range %s", Code_Variable_GetName(id));          \
        VM_FAIL("Pop :: Execution Error - Variable set failed %s - read only variable?", Code_Variable_GetName(id)); \
      }                                                                                                           \
      VM_RELOAD();                                                                                                \
      VM_DISPATCH();                                                                                              \
    }                                                                                                             \
    VM_CALL_OUT(VM_PopVariable(ctx, word, operand, sp));                                                          \
    VM_DISPATCH();                                                                                                \
  }

  VM_POP_SIMPLE(op_pop_vv, (GetValue(sp, &value), sp += 16))
  VM_POP_SIMPLE(op_pop_vd, (ScriptValue_InitReal(&value, GetReal(sp)), sp += 8))
  VM_POP_SIMPLE(op_pop_vi, (ScriptValue_InitReal(&value, static_cast<int32_t>(VM_Get32(sp))), sp += 4))
#undef VM_POP_SIMPLE

op_pop : {
  // Only the variable forms (first type .v or .i) have a variable reference; the swap form (.e) has no
  // operand, and the others are malformed, which the general handler reports.
  uint32_t first = (word >> 16) & 0xF;
  uint32_t operand = first == kVMTypeVariable || first == kVMTypeInt ? VM_Get32(pc) : 0;
  pc += VM_OperandSize(first);
  VM_CALL_OUT(VM_PopVariable(ctx, word, operand, sp));
  VM_DISPATCH();
}

  // ---- dup, popz

op_dup : {
  uint32_t type = (word >> 16) & 0xF;
  uint32_t count = (word & 0xFFFF) + 1;
  switch (type) {
    case kVMTypeDouble:
    case kVMTypeLong:
    case kVMTypeInt:
    case kVMTypeFloat:
    case kVMTypeBool: {
      uint32_t bytes = count * VM_StackSize(type);
      if (VM_UNLIKELY(sp - bytes < limit)) VM_CALL_OUT(VM_GrowStack(ctx, sp, bytes));
      std::memcpy(sp - bytes, sp, bytes);
      sp -= bytes;
      break;
    }
    case kVMTypeVariable: {
      uint32_t bytes = count * 16;
      if (VM_UNLIKELY(sp - bytes < limit)) VM_CALL_OUT(VM_GrowStack(ctx, sp, bytes));
      ScriptValue top;
      GetValue(sp, &top);
      for (uint32_t k = 0; k < count; ++k) {
        ScriptValue copy;
        ScriptValue_CopyFresh(&copy, &top);
        sp -= 16;
        PutValue(sp, copy);
      }
      break;
    }
    case kVMTypeString: {
      uint32_t bytes = count * 4;
      if (VM_UNLIKELY(sp - bytes < limit)) VM_CALL_OUT(VM_GrowStack(ctx, sp, bytes));
      const char* text = ScriptText_HandlePeek(VM_Get32(sp));
      for (uint32_t k = 0; k < count; ++k) {
        sp -= 4;
        VM_Put32(sp, ScriptText_HandleTake(ScriptText_Retain(text)));
      }
      break;
    }
    default:
      break;
  }
  VM_DISPATCH();
}

op_popz_v : {
  ScriptValue value;
  GetValue(sp, &value);
  ScriptValue_Free(&value);
  sp += 16;
  VM_DISPATCH();
}

op_popz_4:
  sp += 4;
  VM_DISPATCH();

op_popz_8:
  sp += 8;
  VM_DISPATCH();

op_popz:
  switch ((word >> 16) & 0xF) {
    case kVMTypeString:
      ScriptText_Release(ScriptText_HandleGive(VM_Get32(sp)));
      sp += 4;
      break;
    case kVMTypeLong:
      sp += 8;
      break;
    case kVMTypeFloat:
      sp += 4;
      break;
    default:
      break;
  }
  VM_DISPATCH();

// ---- branches

// Branch offsets are signed 24-bit word counts from the branch instruction itself. The shifted word's low
// eight bits are zero, so the arithmetic shift is the exact division by 64 (without its rounding fix-up).
#define VM_BRANCH_TARGET() (pc - 4 + (static_cast<int32_t>(word << 8) >> 6))
#define VM_TAKE_BRANCH()                                                \
  do {                                                                  \
    if (VM_UNLIKELY(--g_BranchesToPump == 0)) {                         \
      g_BranchesToPump = kBranchesPerPump;                              \
      VM_SYNC();                                                        \
      if (PumpDue()) {                                                  \
        ProcessMessages();                                              \
        g_VMContext = ctx;                                              \
      }                                                                 \
      if (Run_TerminationRequested()) goto run_aborted;                 \
    }                                                                   \
  } while (0)

op_b:
  VM_TAKE_BRANCH();
  pc = VM_BRANCH_TARGET();
  VM_DISPATCH();

op_bt : {
  uint32_t condition = VM_Get32(sp);
  sp += 4;
  VM_TAKE_BRANCH();
  if (condition != 0) pc = VM_BRANCH_TARGET();
  VM_DISPATCH();
}

op_bf : {
  uint32_t condition = VM_Get32(sp);
  sp += 4;
  VM_TAKE_BRANCH();
  if (condition == 0) pc = VM_BRANCH_TARGET();
  VM_DISPATCH();
}

op_pushenv : {
  int32_t target = static_cast<int32_t>(VM_BRANCH_TARGET() - code);
  VM_CALL_OUT(VM_PushEnv(ctx, word, sp, target));
  VM_DISPATCH();
}

op_popenv : {
  int32_t target = static_cast<int32_t>(VM_BRANCH_TARGET() - code);
  VM_CALL_OUT(VM_PopEnv(ctx, word, sp, target));
  VM_DISPATCH();
}

op_break : {
  int32_t at = static_cast<int32_t>(pc - code) - 4;
  // The break word is written with the immediate type; any other type brings an operand, skipped.
  pc += VM_OperandSize((word >> 16) & 0xF);
  uint32_t breakCode = word & 0xFFFF;
  if (breakCode == kVMBreakStop && g_VMBreakHook != nullptr) {
    // The game stands at the word itself, then goes on past it.
    int32_t next = static_cast<int32_t>(pc - code);
    ctx->pc = at;
    ctx->sp = sp;
    g_VMBreakHook(ctx);
    g_VMContext = ctx;
    ctx->pc = next;
    VM_RELOAD();
  }
  if (breakCode == kVMBreakIndexCheck) {
    int32_t index = static_cast<int32_t>(VM_Get32(sp));
    if (index < 0) VM_FAIL("Array index must be +'ve");
    if (index >= kArrayRowSize) VM_FAIL("Array index must be < %d", kArrayRowSize);
  }
  VM_DISPATCH();
}

  // ---- calls and returns

op_call : {
  // The function index is an int32 operand; any other type is an error, reported before anything is read.
  int32_t index = ((word >> 16) & 0xF) == kVMTypeInt ? static_cast<int32_t>(VM_Get32(pc)) : -1;
  pc += VM_OperandSize((word >> 16) & 0xF);
  VM_CALL_OUT(VM_Call(ctx, word, index, sp));
  VM_DISPATCH();
}

// Back in the caller's code after a script's frame was left (or into the callee's after a call): the code
// fields; the dispatch table and the stack block stay as they were.
// Into the words of another code at byte offset at (a call, or back from one): the dispatch table and the
// stack block stay as they were.
#define VM_SWITCH_CODE(buffer, at) \
  do {                             \
    code = (buffer)->m_data;       \
    pc = code + (at);              \
  } while (0)
// Leaves the running script's frame with the value (payload, kind word: see VM_LeaveScript) and goes on
// in the caller.
#define VM_LEAVE_SCRIPT_AS(kOneRealArgument, payload, kindWord)                            \
  do {                                                                                      \
    VMBuffer* caller;                                                                       \
    int32_t back;                                                                           \
    sp = VM_LeaveScript<kOneRealArgument>(ctx, (payload), (kindWord), &caller, &back);      \
    VM_SWITCH_CODE(caller, back);                                                           \
  } while (0)
#define VM_LEAVE_SCRIPT(payload, kindWord) VM_LEAVE_SCRIPT_AS(false, payload, kindWord)

op_ret:
  if (ctx->callDepth == 0) {
    endedByReturn = true;
    goto run_finished;
  }
  VM_LEAVE_SCRIPT(Get64(sp), VM_KindPiece(VM_Get32(sp + 12)));
  VM_DISPATCH();

op_exit:
  if (ctx->callDepth == 0) goto run_finished;
  VM_LEAVE_SCRIPT(0, VM_KindPiece(kValueReal));
  VM_DISPATCH();

  // ---- operators

#define VM_GENERAL(label, handler)     \
  label:                               \
  VM_CALL_OUT(handler(word, sp, ctx)); \
  VM_DISPATCH();

  VM_GENERAL(op_add, DoAdd)
  VM_GENERAL(op_sub, DoSub)
  VM_GENERAL(op_mul, DoMul)
  VM_GENERAL(op_div, DoDiv)
  VM_GENERAL(op_rem, DoRem)
  VM_GENERAL(op_mod, DoMod)
  VM_GENERAL(op_and, DoAnd)
  VM_GENERAL(op_or, DoOr)
  VM_GENERAL(op_xor, DoXor)
  VM_GENERAL(op_shl, DoShl)
  VM_GENERAL(op_shr, DoShr)
  VM_GENERAL(op_neg, DoNeg)
  VM_GENERAL(op_not, DoNot)
  VM_GENERAL(op_set, DoSet)
  VM_GENERAL(op_conv, DoConv)
#undef VM_GENERAL

#define VM_PAIR(label, fast, handler)  \
  label:                               \
  if (VM_LIKELY(fast)) VM_DISPATCH();  \
  VM_CALL_OUT(handler(word, sp, ctx)); \
  VM_DISPATCH();
#define VM_ARITHMETIC_PAIRS(name, Op, handler)                      \
  VM_PAIR(op_##name##_VV, (FastBinary<Op, kTV, kTV>(&sp)), handler) \
  VM_PAIR(op_##name##_VI, (FastBinary<Op, kTV, kTI>(&sp)), handler) \
  VM_PAIR(op_##name##_IV, (FastBinary<Op, kTI, kTV>(&sp)), handler) \
  VM_PAIR(op_##name##_VD, (FastBinary<Op, kTV, kTD>(&sp)), handler) \
  VM_PAIR(op_##name##_DV, (FastBinary<Op, kTD, kTV>(&sp)), handler) \
  VM_PAIR(op_##name##_II, (FastBinary<Op, kTI, kTI>(&sp)), handler) \
  VM_PAIR(op_##name##_DD, (FastBinary<Op, kTD, kTD>(&sp)), handler) \
  VM_PAIR(op_##name##_DI, (FastBinary<Op, kTD, kTI>(&sp)), handler) \
  VM_PAIR(op_##name##_ID, (FastBinary<Op, kTI, kTD>(&sp)), handler)

  VM_ARITHMETIC_PAIRS(add, AddOp, DoAdd)
  VM_ARITHMETIC_PAIRS(sub, SubOp, DoSub)
  VM_ARITHMETIC_PAIRS(mul, MulOp, DoMul)
  VM_ARITHMETIC_PAIRS(div, DivOp, DoDiv)
  VM_ARITHMETIC_PAIRS(rem, RemOp, DoRem)
  VM_ARITHMETIC_PAIRS(mod, ModOp, DoMod)

  VM_PAIR(op_set_VV, (FastCompare<kTV, kTV>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_VI, (FastCompare<kTV, kTI>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_IV, (FastCompare<kTI, kTV>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_VD, (FastCompare<kTV, kTD>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_DV, (FastCompare<kTD, kTV>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_II, (FastCompare<kTI, kTI>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_DD, (FastCompare<kTD, kTD>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_DI, (FastCompare<kTD, kTI>(&sp, word >> 24)), DoSet)
  VM_PAIR(op_set_ID, (FastCompare<kTI, kTD>(&sp, word >> 24)), DoSet)
#undef VM_ARITHMETIC_PAIRS
#undef VM_PAIR

op_not_b:
  VM_Put32(sp, VM_Get32(sp) == 0 ? 1u : 0u);
  VM_DISPATCH();

// and.b.b and or.b.b (a condition joined with && or ||): a bool counts as true when it is exactly 1, as in
// the general handler; the result is a bool.
op_and_bb:
  VM_Put32(sp + 4, VM_Get32(sp + 4) == 1 && VM_Get32(sp) == 1 ? 1u : 0u);
  sp += 4;
  VM_DISPATCH();

op_or_bb:
  VM_Put32(sp + 4, VM_Get32(sp + 4) == 1 || VM_Get32(sp) == 1 ? 1u : 0u);
  sp += 4;
  VM_DISPATCH();

op_conv_iv : {  // conv.i.v
  double r = static_cast<int32_t>(VM_Get32(sp));
  VM_ENSURE_ITEM();
  sp -= 12;
  PutValueReal(sp, r);
  VM_DISPATCH();
}

op_conv_dv : {  // conv.d.v
  double r = GetReal(sp);
  VM_ENSURE_ITEM();
  sp -= 8;
  PutValueReal(sp, r);
  VM_DISPATCH();
}

op_conv_vb:  // conv.v.b
  if (VM_LIKELY(ValueKind(sp) == kValueReal)) {
    double r = GetReal(sp);
    sp += 12;
    VM_Put32(sp, (r < 0 ? -r : r) > 0.5 ? 1u : 0u);
    VM_DISPATCH();
  }
  VM_CALL_OUT(DoConv(word, sp, ctx));
  VM_DISPATCH();

op_conv_vi:  // conv.v.i
  if (VM_LIKELY(ValueKind(sp) == kValueReal)) {
    double r = GetReal(sp);
    sp += 12;
    VM_Put32(sp, static_cast<uint32_t>(Real_TruncInt32(r)));
    VM_DISPATCH();
  }
  VM_CALL_OUT(DoConv(word, sp, ctx));
  VM_DISPATCH();

  // ---- fused sequences (see VM_FuseCode); each falls back to the sequence's first instruction as it was

#define VM_UNFUSE()                                   \
  do {                                                \
    word = VM_Get32(VM_PRISTINE() + (pc - 4 - code)); \
    goto* handlers[word >> 16];                       \
  } while (0)
// The real of a fused sequence's simple variable at `at`. An argument slot is read without anything out of
// line; any other variable may run a getter, which needs pc and sp in the context.
#define VM_SIMPLE_REAL(at, out) VM_SIMPLE_REAL_WORD(at, VM_Get32(at), out)
// The same with the word at `at` in hand.
#define VM_SIMPLE_REAL_WORD(at, atWord, out)                      \
  ({                                                              \
    const uint8_t* wordAt = (at);                                 \
    uint32_t first = (atWord);                                    \
    bool read;                                                    \
    if (uint32_t argument = FusedArgument(first)) {               \
      read = FusedArgumentReal(argument, (out));                  \
    } else {                                                      \
      VM_SYNC();                                                  \
      read = SimpleVariableReal(ctx, code, wordAt, first, (out)); \
    }                                                             \
    read;                                                         \
  })
// The constant after a fused variable push: push.e (in its word, the common case, laid out straight on)
// or push.i (in its operand); the word after the constant.
#define VM_FUSED_CONSTANT(constant, after)                                                                            \
  bool wide = VM_UNLIKELY((word & kVMFuseIntConstant) != 0);                                                          \
  int32_t constant = wide ? static_cast<int32_t>(VM_Get32(pc + 8)) : static_cast<int16_t>(VM_Get32(pc + 4) & 0xFFFF); \
  const uint8_t* after = pc + (wide ? 12 : 8);

// push.v x; push.e|i c; op.i.v, one handler per operator. When the word says a translated script call of
// one argument follows (kVMFuseCallsNext), the result goes to the call in argumentReal instead of the
// stack, and is pushed only if the call takes the long way; while the debugger's checks run, the call is
// dispatched through their table as any other instruction (their handler clears the bit).
#define VM_FUSE_VAR_CONST(name, opcode)                                                         \
  op_fuse_var_const_##name : {                                                                  \
    VM_FUSED_CONSTANT(c, opAt)                                                                  \
    double x, r;                                                                                \
    if (VM_LIKELY(VM_SIMPLE_REAL_WORD(pc - 4, word, &x) && RealArithmetic<opcode>(x, c, &r))) { \
      if ((word & kVMFuseCallsNext) != 0) {                                                     \
        word = VM_Get32(opAt + 4);                                                              \
        pc = opAt + 8;                                                                          \
        argumentReal = r;                                                                       \
        goto call_script_one_real;                                                              \
      }                                                                                         \
      VM_ENSURE_ITEM();                                                                         \
      sp -= 16;                                                                                 \
      PutValueReal(sp, r);                                                                      \
      pc = opAt + 4;                                                                            \
      VM_DISPATCH();                                                                            \
    }                                                                                           \
    VM_UNFUSE();                                                                                \
  }
  VM_FUSE_VAR_CONST(mul, kVMOpMul)
  VM_FUSE_VAR_CONST(div, kVMOpDiv)
  VM_FUSE_VAR_CONST(rem, kVMOpRem)
  VM_FUSE_VAR_CONST(mod, kVMOpMod)
  VM_FUSE_VAR_CONST(add, kVMOpAdd)
  VM_FUSE_VAR_CONST(sub, kVMOpSub)
#undef VM_FUSE_VAR_CONST

op_fuse_var_const_compare : {  // push.v x; push.e|i c; compare.i.v
  VM_FUSED_CONSTANT(c, opAt)
  double x;
  if (VM_LIKELY(VM_SIMPLE_REAL(pc - 4, &x))) {
    VM_ENSURE_ITEM();
    sp -= 4;
    VM_Put32(sp, VM_CompareDifference(VM_Get32(opAt) >> 24, x - c) ? 1u : 0u);
    pc = opAt + 4;
    VM_DISPATCH();
  }
  VM_UNFUSE();
}

// push.v x; push.e|i c; compare.i.v; bt|bf, one handler per comparison and branch; the branch is b's, or
// the count of a branch not taken.
#define VM_FUSE_COMPARE_BRANCH(name, opcode)                                   \
  op_fuse_compare_branch_##name##_bt : VM_FUSED_COMPARE_BRANCH(opcode, false); \
  op_fuse_compare_branch_##name##_bf : VM_FUSED_COMPARE_BRANCH(opcode, true);  \
  entry_compare_branch_##name##_bt : VM_ENTRY_COMPARE_BRANCH(opcode, false);   \
  entry_compare_branch_##name##_bf : VM_ENTRY_COMPARE_BRANCH(opcode, true);
// The same with argument0 of the script just entered, a real the call had in argumentReal, and the short
// constant (the entry is made for no other): push.v at 0, its operand, push.e at 8, the comparison, the branch.
#define VM_ENTRY_COMPARE_BRANCH(opcode, onFalse)                                \
  {                                                                             \
    int32_t c = static_cast<int16_t>(VM_Get32(code + 8) & 0xFFFF);              \
    word = VM_Get32(code + 16);                                                 \
    pc = code + 20;                                                             \
    if (VM_CompareDifference(opcode, argumentReal - c) != (onFalse)) goto op_b; \
    goto entry_branch_not_taken;                                                \
  }
#define VM_FUSED_COMPARE_BRANCH(opcode, onFalse)                       \
  {                                                                    \
    VM_FUSED_CONSTANT(c, opAt)                                         \
    double x;                                                          \
    if (VM_LIKELY(VM_SIMPLE_REAL(pc - 4, &x))) {                       \
      word = VM_Get32(opAt + 4);                                       \
      pc = opAt + 8;                                                   \
      if (VM_CompareDifference(opcode, x - c) != (onFalse)) goto op_b; \
      goto branch_not_taken;                                           \
    }                                                                  \
    VM_UNFUSE();                                                       \
  }
  VM_FUSE_COMPARE_BRANCH(slt, kVMOpSlt)
  VM_FUSE_COMPARE_BRANCH(sle, kVMOpSle)
  VM_FUSE_COMPARE_BRANCH(seq, kVMOpSeq)
  VM_FUSE_COMPARE_BRANCH(sne, kVMOpSne)
  VM_FUSE_COMPARE_BRANCH(sge, kVMOpSge)
  VM_FUSE_COMPARE_BRANCH(sgt, kVMOpSgt)
#undef VM_FUSE_COMPARE_BRANCH
#undef VM_FUSED_COMPARE_BRANCH
#undef VM_ENTRY_COMPARE_BRANCH
branch_not_taken:
  VM_TAKE_BRANCH();
  VM_DISPATCH();
entry_branch_not_taken:
  // A script's first test went on to its next instruction. When that returns argument0 (a recursion's
  // base case), the value is still the real the call had in argumentReal: nothing has run since the call
  // (the entry is reached through the plain table only), unless the branch is the one the messages are
  // pumped at, which goes the usual way.
  word = VM_Get32(pc);
  if ((word & 0xFF00FFFFu) == kVMFuseReturnArgument << 24) {
    if (VM_LIKELY(--g_BranchesToPump != 0)) {
      uint64_t payload;
      std::memcpy(&payload, &argumentReal, 8);
      VM_LEAVE_SCRIPT_AS(true, payload, VM_KindPiece(kValueReal));
      VM_DISPATCH();
    }
    g_BranchesToPump = 1;  // counted again by the usual way
  }
  goto branch_not_taken;

op_fuse_increment : {  // push.v x; push.e|i c; add|sub.i.v; pop.v.v x
  VM_FUSED_CONSTANT(c, opAt)
  VariableNode* node = SimpleNode(ctx, code, pc - 4);
  if (VM_LIKELY(node != nullptr && (node->value.kind & kValueKindMask) == kValueReal)) {
    double x = node->value.real;
    node->value.real = (VM_Get32(opAt) >> 24) == kVMOpAdd ? x + c : x - c;
    node->value.kind = kValueReal;
    pc = opAt + 12;
    VM_DISPATCH();
  }
  VM_UNFUSE();
}

// push.e c; op.i.v, on the value on top.
#define VM_FUSE_CONST_OP(name, opcode)                                                             \
  op_fuse_const_op_##name : {                                                                      \
    double r;                                                                                      \
    if (VM_LIKELY(ValueKind(sp) == kValueReal &&                                                   \
                  RealArithmetic<opcode>(GetReal(sp), static_cast<int16_t>(word & 0xFFFF), &r))) { \
      PutValueReal(sp, r);                                                                         \
      pc += 4;                                                                                     \
      VM_DISPATCH();                                                                               \
    }                                                                                              \
    VM_UNFUSE();                                                                                   \
  }
  VM_FUSE_CONST_OP(mul, kVMOpMul)
  VM_FUSE_CONST_OP(div, kVMOpDiv)
  VM_FUSE_CONST_OP(rem, kVMOpRem)
  VM_FUSE_CONST_OP(mod, kVMOpMod)
  VM_FUSE_CONST_OP(add, kVMOpAdd)
  VM_FUSE_CONST_OP(sub, kVMOpSub)
#undef VM_FUSE_CONST_OP

// add|sub|mul.v.v; pop.v.v x.
#define VM_FUSE_OP_STORE(name, opcode)                                                                          \
  op_fuse_op_store_##name : {                                                                                   \
    uint32_t popWord = VM_Get32(pc), popOperand = VM_Get32(pc + 4);                                             \
    int32_t id = static_cast<int32_t>(popOperand & kVMVarIdMask);                                               \
    if (VM_LIKELY(id >= kVariableListIds && ValueKind(sp) == kValueReal && ValueKind(sp + 16) == kValueReal)) { \
      VariableNode* node = ListNode(ctx, code, pc, static_cast<int16_t>(popWord & 0xFFFF), id, true);           \
      if (node != nullptr && !ScriptValue_KindHoldsReference(node->value.kind)) {                               \
        double r = 0;                                                                                           \
        RealArithmetic<opcode>(GetReal(sp + 16), GetReal(sp), &r);                                              \
        node->value.real = r;                                                                                   \
        node->value.kind = kValueReal;                                                                          \
        sp += 32;                                                                                               \
        pc += 8;                                                                                                \
        VM_DISPATCH();                                                                                          \
      }                                                                                                         \
    }                                                                                                           \
    VM_UNFUSE();                                                                                                \
  }
  VM_FUSE_OP_STORE(mul, kVMOpMul)
  VM_FUSE_OP_STORE(add, kVMOpAdd)
  VM_FUSE_OP_STORE(sub, kVMOpSub)
#undef VM_FUSE_OP_STORE

// push.v x; push.v y; op.v.v.
#define VM_FUSE_VAR_VAR(name, opcode)                                                                              \
  op_fuse_var_var_##name : {                                                                                       \
    double x, y, r;                                                                                                \
    if (VM_LIKELY(VM_SIMPLE_REAL(pc - 4, &x) && VM_SIMPLE_REAL(pc + 4, &y) && RealArithmetic<opcode>(x, y, &r))) { \
      VM_ENSURE_ITEM();                                                                                            \
      sp -= 16;                                                                                                    \
      PutValueReal(sp, r);                                                                                         \
      pc += 16;                                                                                                    \
      VM_DISPATCH();                                                                                               \
    }                                                                                                              \
    VM_UNFUSE();                                                                                                   \
  }
  VM_FUSE_VAR_VAR(mul, kVMOpMul)
  VM_FUSE_VAR_VAR(div, kVMOpDiv)
  VM_FUSE_VAR_VAR(rem, kVMOpRem)
  VM_FUSE_VAR_VAR(mod, kVMOpMod)
  VM_FUSE_VAR_VAR(add, kVMOpAdd)
  VM_FUSE_VAR_VAR(sub, kVMOpSub)
#undef VM_FUSE_VAR_VAR

op_fuse_var_var_compare : {  // push.v x; push.v y; compare.v.v
  double x, y;
  if (VM_LIKELY(VM_SIMPLE_REAL(pc - 4, &x) && VM_SIMPLE_REAL(pc + 4, &y))) {
    VM_ENSURE_ITEM();
    sp -= 4;
    VM_Put32(sp, VM_CompareDifference(VM_Get32(pc + 12) >> 24, x - y) ? 1u : 0u);
    pc += 16;
    VM_DISPATCH();
  }
  VM_UNFUSE();
}

// An element read through an index computed from simple variables: done here when the element exists.
#define VM_FUSED_ELEMENT(indexExpression, nodeExpression, next)                                                \
  {                                                                                                            \
    int32_t index = (indexExpression);                                                                         \
    VariableNode* node = (nodeExpression);                                                                     \
    if (node != nullptr && (node->value.kind & kValueKindMask) == kValueArray && node->value.arr != nullptr) { \
      ScriptArray* record = node->value.arr;                                                                   \
      int32_t row = index / kArrayRowSize, column = index % kArrayRowSize;                                     \
      if (row >= 0 && column >= 0 && row < record->rowCount && column < record->rows[row].length) {            \
        if (record->owner == nullptr) record->owner = &node->value;                                            \
        VM_ENSURE_ITEM();                                                                                      \
        ScriptValue element;                                                                                   \
        ScriptValue_CopyFresh(&element, &record->rows[row].elements[column]);                                  \
        sp -= 16;                                                                                              \
        PutValue(sp, element);                                                                                 \
        pc = (next);                                                                                           \
        VM_DISPATCH();                                                                                         \
      }                                                                                                        \
    }                                                                                                          \
  }
// row * 32000 + column as the instructions compute it, in 32 bits.
#define VM_INDEX2(j, k)                                                                                   \
  static_cast<int32_t>(static_cast<uint32_t>(Real_TruncInt32(j)) * static_cast<uint32_t>(kArrayRowSize) + \
                       static_cast<uint32_t>(Real_TruncInt32(k)))

op_fuse_index2 : {  // push.v j; conv.v.i; push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; push.v a[]
  double j, k;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc - 4, &j) && SimpleReal(ctx, code, pc + 20, &k)))
    VM_FUSED_ELEMENT(VM_INDEX2(j, k), SimpleNode(ctx, code, pc + 36), pc + 44)
  VM_UNFUSE();
}

op_fuse_index1 : {  // push.v i; conv.v.i; push.v a[]
  double i;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc - 4, &i)))
    VM_FUSED_ELEMENT(Real_TruncInt32(i), SimpleNode(ctx, code, pc + 8), pc + 16)
  VM_UNFUSE();
}

// The same with the array's instance pushed first (the generator's form): push.e instance, the index, then
// push.v stacktop.a[].
#define VM_STACK_ELEMENT_NODE(arrayWordAt)                                \
  ListNode(ctx, code, (arrayWordAt), static_cast<int16_t>(word & 0xFFFF), \
           static_cast<int32_t>(VM_Get32((arrayWordAt) + 4) & kVMVarIdMask), false)

op_fuse_stack_index2 : {
  double j, k;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc, &j) && SimpleReal(ctx, code, pc + 24, &k)))
    VM_FUSED_ELEMENT(VM_INDEX2(j, k), VM_STACK_ELEMENT_NODE(pc + 40), pc + 48)
  VM_UNFUSE();
}

op_fuse_stack_index1 : {
  double i;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc, &i)))
    VM_FUSED_ELEMENT(Real_TruncInt32(i), VM_STACK_ELEMENT_NODE(pc + 12), pc + 20)
  VM_UNFUSE();
}
// The element store of the generator's form, the value on the stack below the instance and the index: done
// here for an index that names an element (the store then cannot fail; the array grows as needed).
#define VM_FUSED_STORE(indexExpression, arrayWordAt, next)                                                 \
  {                                                                                                        \
    int32_t index = (indexExpression);                                                                     \
    uint32_t popWord = VM_Get32(arrayWordAt), valueType = (popWord >> 20) & 0xF;                           \
    VariableNode* node = ListNode(ctx, code, (arrayWordAt), static_cast<int16_t>(word & 0xFFFF),           \
                                  static_cast<int32_t>(VM_Get32((arrayWordAt) + 4) & kVMVarIdMask), true); \
    if (node != nullptr && index / kArrayRowSize >= 0 && index % kArrayRowSize >= 0) {                     \
      ScriptValue value;                                                                                   \
      if (valueType == kTV) {                                                                              \
        GetValue(sp, &value);                                                                              \
        sp += 16;                                                                                          \
      } else if (valueType == kTI) {                                                                       \
        ScriptValue_InitReal(&value, static_cast<int32_t>(VM_Get32(sp)));                                  \
        sp += 4;                                                                                           \
      } else {                                                                                             \
        ScriptValue_InitReal(&value, GetReal(sp));                                                         \
        sp += 8;                                                                                           \
      }                                                                                                    \
      g_ArrayError.flag = 0;                                                                               \
      ScriptValue_AssignIndexed(&node->value, &value, index);                                              \
      ScriptValue_Free(&value);                                                                            \
      pc = (next);                                                                                         \
      VM_DISPATCH();                                                                                       \
    }                                                                                                      \
  }

op_fuse_stack_store2 : {
  double j, k;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc, &j) && SimpleReal(ctx, code, pc + 24, &k)))
    VM_FUSED_STORE(VM_INDEX2(j, k), pc + 40, pc + 48)
  VM_UNFUSE();
}

op_fuse_stack_store1 : {
  double i;
  VM_SYNC();
  if (VM_LIKELY(SimpleReal(ctx, code, pc, &i))) VM_FUSED_STORE(Real_TruncInt32(i), pc + 12, pc + 20)
  VM_UNFUSE();
}
#undef VM_FUSED_STORE
#undef VM_STACK_ELEMENT_NODE
#undef VM_INDEX2

op_fuse_expression : {
  const VMExpressions& all = *ctx->codeBuffer->m_expressions;
  const VMExpression& e = all.programs[word & 0xFFFF];
  double a, b;
  VM_SYNC();
  if (VM_LIKELY(RunExpression(ctx, all.steps.data() + e.firstStep, nullptr, nullptr, &a, &b))) {
    const uint8_t* next = pc - 4 + e.length;
    switch (e.end) {
      case kVMExpressionPush:
        VM_ENSURE_ITEM();
        sp -= 16;
        PutValueReal(sp, a);
        pc = next;
        VM_DISPATCH();
      case kVMExpressionStoreLocal:
      case kVMExpressionStoreList: {
        VariableNode* node = nullptr;
        if (e.end == kVMExpressionStoreLocal) {
          node = SlotNode(ctx, e.slot, e.id, true);
        } else if (CVariableList* list = SimpleList(ctx, e.instance, e.id)) {
          node = list->FindOrAdd(e.id);
        }
        if (node == nullptr) break;
        if (!ScriptValue_KindHoldsReference(node->value.kind)) {
          node->value.real = a;
          node->value.kind = kValueReal;
        } else {
          ScriptValue value;
          ScriptValue_InitReal(&value, a);
          g_ArrayError.flag = 0;
          ScriptValue_AssignIndexed(&node->value, &value, kArrayNoIndex);
        }
        pc = next;
        VM_DISPATCH();
      }
      case kVMExpressionBranch: {
        bool condition = VM_CompareDifference(e.compare, a - b);
        if (!e.branchIfTrue) condition = !condition;
        word = VM_Get32(code + e.branchAt);
        pc = code + e.branchAt + 4;
        VM_TAKE_BRANCH();
        if (condition) pc = VM_BRANCH_TARGET();
        VM_DISPATCH();
      }
    }
  }
  VM_UNFUSE();
}

op_fuse_increment_loop : {  // the increment, the branch back and the loop's test, read from the words as they were
  VM_FUSED_CONSTANT(c, opAt)
  VariableNode* node = SimpleNode(ctx, code, pc - 4);
  if (VM_LIKELY(node != nullptr && (node->value.kind & kValueKindMask) == kValueReal)) {
    double x = (VM_Get32(opAt) >> 24) == kVMOpAdd ? node->value.real + c : node->value.real - c;
    node->value.real = x;
    node->value.kind = kValueReal;
    word = VM_Get32(opAt + 12);  // b
    pc = opAt + 16;
    VM_TAKE_BRANCH();
    pc = VM_BRANCH_TARGET();
    const uint8_t* test = VM_PRISTINE() + (pc - code);
    bool wideLimit = ((VM_Get32(test + 8) >> 16) & 0xF) == kVMTypeInt;
    double bound =
        wideLimit ? static_cast<int32_t>(VM_Get32(test + 12)) : static_cast<int16_t>(VM_Get32(test + 8) & 0xFFFF);
    int32_t compareAt = wideLimit ? 16 : 12;
    bool condition = VM_CompareDifference(VM_Get32(test + compareAt) >> 24, x - bound);
    word = VM_Get32(test + compareAt + 4);  // bt or bf
    if ((word >> 24) == kVMOpBf) condition = !condition;
    pc += compareAt + 8;
    VM_TAKE_BRANCH();
    if (condition) pc = VM_BRANCH_TARGET();
    VM_DISPATCH();
  }
  VM_UNFUSE();
}

op_fuse_loop_kernel : {
  const VMLoopKernel& k = ctx->codeBuffer->m_expressions->kernels[word & 0xFFFF];
  VM_SYNC();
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
  if (!ready) {
    // The loop's variable alone: the step, the branch back and the test, as the instructions do them.
    const VMLoopVariable& variable = k.variables[static_cast<size_t>(k.counter)];
    VariableNode* node = variable.kind == kVMOperandLocal ? SlotNode(ctx, variable.slot, variable.id, false)
                         : SimpleList(ctx, variable.slot, variable.id) != nullptr
                             ? SimpleList(ctx, variable.slot, variable.id)->Find(variable.id)
                             : nullptr;
    if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) VM_UNFUSE();
    double x = k.stepAdds ? node->value.real + k.step : node->value.real - k.step;
    node->value.real = x;
    node->value.kind = kValueReal;
    word = VM_Get32(code + k.backAt);
    pc = code + k.backAt + 4;
    VM_TAKE_BRANCH();
    bool condition = VM_CompareDifference(k.compare, x - k.bound);
    word = VM_Get32(code + k.branchAt);
    pc = code + k.branchAt + 4;
    VM_TAKE_BRANCH();
    if (!condition) pc = VM_BRANCH_TARGET();
    VM_DISPATCH();
  }
  int32_t stopped = RunKernelIterations(ctx, k, registers, arrays, sp);
  for (size_t v = 0; v < count; ++v)
    if (k.written[v] != 0) {
      held[v]->value.real = registers[v];
      held[v]->value.kind = kValueReal;
    }
  if (stopped >= 0) {
    pc = code + k.statements[static_cast<size_t>(stopped)].at;
    VM_DISPATCH();
  }
  word = VM_Get32(code + k.branchAt);
  pc = code + k.branchAt + 4;
  pc = VM_BRANCH_TARGET();
  VM_DISPATCH();
}

op_fuse_push_argument : {  // push.v self.argumentN (or -6), N in the word
  const ScriptValue* slot = &g_Arguments[word & 0xFFFF];
  if (VM_LIKELY((slot->kind & kValueKindMask) != kValueArray)) {
    VM_ENSURE_ITEM();
    ScriptValue copy;
    ScriptValue_CopyFresh(&copy, slot);
    sp -= 16;
    PutValue(sp, copy);
    pc += 4;
    VM_DISPATCH();
  }
  VM_UNFUSE();
}
op_fuse_add_return : {  // add.v.v; ret.v: the sum of two reals returned as the add and the ret would
  double a = 0, b = 0;
  int32_t ia = 0, ib = 0;
  if (VM_LIKELY(ctx->callDepth > 0 && LoadNumber<kTV>(sp, &b, &ib) && LoadNumber<kTV>(sp + 16, &a, &ia) &&
                AddOp::RealOk(a, b))) {
    double r = AddOp::Real(a, b);
    uint64_t payload;
    std::memcpy(&payload, &r, 8);
    VM_LEAVE_SCRIPT(payload, VM_KindPiece(kValueReal));
    VM_DISPATCH();
  }
  VM_UNFUSE();
}
op_fuse_return_argument : {  // push.v self.argumentN (or -6); ret.v, N in the word
  const ScriptValue* slot = &g_Arguments[word & 0xFFFF];
  if (VM_LIKELY(ctx->callDepth > 0 && (slot->kind & kValueKindMask) != kValueArray)) {
    ScriptValue copy;
    ScriptValue_CopyFresh(&copy, slot);
    VM_LEAVE_SCRIPT(static_cast<uint64_t>(copy.i64), VM_KindPiece(copy.kind));
    VM_DISPATCH();
  }
  VM_UNFUSE();
}
// A translated call's link (see VMCallLink), and whether the loop can make the frame through it now. A
// call the profiler times goes through the script table, which opens its section: no link is made while
// the profiler runs, and starting it makes every earlier link stale, so a current link means it is off.
#define VM_CALL_LINK() reinterpret_cast<VMCallLink*>(const_cast<uint8_t*>(code) - ((word & 0xFFE0u) >> 1))
#define VM_LINK_USABLE_BELOW(link, top)                                                                           \
  ((link)->generation == g_VMCodeGeneration && VM_FrameStart(top) >= limit && g_Arguments < g_ArgumentsLast)
#define VM_LINK_USABLE(link) VM_LINK_USABLE_BELOW(link, sp)
call_script_one_real : {  // a call of one argument whose value, a real, is in argumentReal (not yet pushed);
                          // reached only through the plain table (VM_FUSE_VAR_CONST)
  auto* link = VM_CALL_LINK();
  if (VM_LIKELY(VM_LINK_USABLE_BELOW(link, sp - 16))) {
    sp = VM_EnterScript<false, true>(ctx, link->code, link->buffer, link->localCount, link->frameFlags, 1,
                                     static_cast<int32_t>(pc + 4 - code), sp - 16, argumentReal, link);
    code = link->words;
    pc = code + 4;
    word = VM_Get32(code);
    // A script that begins by comparing its argument (a recursion's test) has it from the register too,
    // where the dispatch would have gone to the compare-and-branch handler.
    goto* link->entry;
  }
  // The long way: the argument is pushed and the call's word dispatched again.
  pc -= 4;
  VM_ENSURE_ITEM();
  sp -= 16;
  PutValueReal(sp, argumentReal);
  VM_DISPATCH();
}
call_entry_dispatch:  // a linked callee's first instruction, when it has no entry of its own
  goto* dispatch[word >> 16];
op_fuse_call_script : {  // call.i of a script, the frame made here when the callee's code is translated
  // Through the call's link while it holds; else through the script table, filling it.
  auto* link = VM_CALL_LINK();
  if (VM_LIKELY(VM_LINK_USABLE(link))) {
    sp = VM_EnterScript<false>(ctx, link->code, link->buffer, link->localCount, link->frameFlags,
                               static_cast<int32_t>(word & 0x1F), static_cast<int32_t>(pc + 4 - code), sp, 0, link);
    code = link->words;
    pc = code;
    VM_DISPATCH();
  }
  CScript* script = Script_Get(static_cast<int32_t>(VM_Get32(pc)) - kCallableScriptBase);
  const CCode* callee = script != nullptr ? script->code : nullptr;
  VMBuffer* buffer = callee != nullptr ? callee->bytecode : nullptr;
  if (buffer != nullptr && buffer->m_fused && !g_RunOptions.trace && VM_FrameStart(sp) >= limit &&
      g_Arguments < g_ArgumentsLast) {
    // A callee that begins by comparing argument0 with a short constant is entered at that comparison's
    // entry.
    uint32_t first = VM_Get32(buffer->m_data);
    const void* entry =
        (first >> 24) == kVMFuseCompareBranch && FusedArgument(first) == 1 && (first & kVMFuseIntConstant) == 0
            ? compareBranchEntry[(first >> 16) & 0xF]
            : nullptr;
    if (entry == nullptr) entry = &&call_entry_dispatch;
    if (!g_Profiling)
      *link = VMCallLink{
          callee, buffer, buffer->m_data, entry, g_VMCodeGeneration, buffer->m_localCount, VM_FrameFlags(buffer)};
    sp = VM_EnterScript(ctx, callee, buffer, buffer->m_localCount, VM_FrameFlags(buffer),
                        static_cast<int32_t>(word & 0x1F), static_cast<int32_t>(pc + 4 - code), sp);
    VM_SWITCH_CODE(buffer, 0);
    VM_DISPATCH();
  }
  VM_UNFUSE();
}

#undef VM_CALL_LINK
#undef VM_LINK_USABLE
#undef VM_LINK_USABLE_BELOW
#undef VM_FUSED_ELEMENT
#undef VM_FUSED_CONSTANT
#undef VM_UNFUSE
#undef VM_SWITCH_CODE
#undef VM_LEAVE_SCRIPT
#undef VM_LEAVE_SCRIPT_AS

run_aborted:
  // An error during a watch, or a stack overflow: the run ends where it is, its frames unwound.
  VM_UnwindFrames(ctx, abortedAtStart);
  g_ArgumentCount = savedArgumentCount;
  return;

run_finished:
  VM_SYNC();
  ctx->pc = ctx->codeBuffer->m_size;
  {
    uint8_t* initialTop = ctx->stackBase + ctx->stackSize - ctx->resultTop;
    bool valueOnTop = endedByReturn || ctx->codeBuffer == nullptr || ctx->codeBuffer->m_resultOnTop;
    if (sp < initialTop && valueOnTop) {
      // The value moves out of the stack; nobody asked for it, it is released.
      ScriptValue left;
      GetValue(sp, &left);
      if (result != nullptr) {
        ScriptValue_Free(result);
        *result = left;
      } else {
        ScriptValue_Free(&left);
      }
    }
  }
  g_ArgumentCount = savedArgumentCount;

#undef VM_SYNC
#undef VM_RELOAD
#undef VM_CALL_OUT
#undef VM_ENSURE_ITEM
#undef VM_DISPATCH
#undef VM_FAIL
#undef VM_BRANCH_TARGET
#undef VM_TAKE_BRANCH
}
