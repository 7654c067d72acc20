// The virtual machine loop: one run of a code unit, the fetch-and-dispatch loop with its inlined common
// cases, the data-moving instructions (push, pop, dup, popz, branches, break), variable reads and writes
// by instance code, the locals pool and the pooled operand stacks.
#include "Files/Code/Code_VM.h"

#include <cstdio>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_VMCall.h"
#include "Files/Code/Code_VMOperator.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)

VMContext* g_VMContext = nullptr;
uint8_t g_VMDebugChecks = 0;

namespace {

// One locals list per call depth, reused.
struct LocalsPool {
  CVariableList** lists = nullptr;
  int32_t capacity = 0;
  int32_t depth = 0;
} g_LocalsPool;

// One operand stack per run nesting level, kept between runs.
struct PooledStack {
  uint8_t* block = nullptr;
  int32_t size = 0;
};
std::vector<PooledStack> g_StackPool;
int32_t g_RunNesting = 0;

// The string table's texts, made once per entry and shared by every push of it.
std::vector<const char*> g_StringTexts;

// Branches taken; the window messages are pumped at every 4096th.
uint32_t g_BranchCount = 0;
constexpr uint32_t kBranchesPerPump = 4096;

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

void VM_ForgetStringTable() {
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

int32_t VM_RunNesting() { return g_RunNesting; }

void VM_Free() {
  for (int32_t i = 0; i < g_LocalsPool.capacity; ++i) delete g_LocalsPool.lists[i];
  MemoryManager_Free(g_LocalsPool.lists);
  g_LocalsPool = LocalsPool{};
  for (PooledStack& s : g_StackPool) MemoryManager_Free(s.block);
  g_StackPool.clear();
  g_StackPool.shrink_to_fit();
  VM_ForgetStringTable();
}

void VM_DebugCheck(VMContext*) {}

uint8_t* VM_GrowStack(VMContext* context, uint8_t* sp, uint32_t need) {
  uint8_t* oldEnd = context->stackBase + context->stackSize;
  int64_t used = oldEnd - sp;
  int64_t required = used + static_cast<int64_t>(need) + kVMStackMargin;
  int64_t size = context->stackSize;
  // Doubling keeps deep recursion linear; the first steps are the 16 KB the machine starts with.
  while (size < required) size = size < kVMStackInitial ? size + kVMStackInitial : size * 2;
  if (size > kVMStackLimit) {
    if (required > kVMStackLimit) {
      VM_ReportStackOverflow(context->scriptName);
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

  VMContext context{};
  context.stackBase = pooled.block;
  context.stackSize = pooled.size;
  context.resultTop = 16;
  context.sp = pooled.block + pooled.size - context.resultTop;
  context.framePointer = context.sp;
  context.self = self;
  context.other = other;
  context.codeBuffer = code;
  context.code = code->m_data;
  context.codeLength = code->m_size;
  context.scriptName = name;
  context.debugLines = debugLines;
  context.sourceText = sourceText;
  VMContext* previous = g_VMContext;
  g_VMContext = &context;
  context.locals = VM_AllocLocals();
  RunVMLoop(&context, result);
  VM_FreeLocals();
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

uint8_t* VM_PushVariable(VMContext* context, uint32_t word, uint32_t operand, uint8_t* sp) {
  int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
  int32_t index = kArrayNoIndex;
  if ((operand & kVMVarNoIndex) == 0) {
    index = static_cast<int32_t>(VM_Get32(sp));
    sp += 4;
  }
  int32_t instance;
  if ((operand & kVMVarInstanceInWord) != 0) {
    instance = static_cast<int16_t>(word & 0xFFFF);
    if ((operand & kVMVarInstanceIdBias) != 0) instance += kUserVariableBase;
  } else {
    instance = static_cast<int32_t>(VM_Get32(sp));
    sp += 4;
  }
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
      ok = locals != nullptr && locals->Get(id, index, &value);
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
  std::memcpy(sp, &value, 16);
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
      std::memcpy(value, p, 16);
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
  uint32_t size = VM_StackSize(word >> 20);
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
  int32_t index = kArrayNoIndex;
  if ((operand & kVMVarNoIndex) == 0) {
    index = static_cast<int32_t>(VM_Get32(sp));
    sp += 4;
  }
  int32_t instance;
  if ((operand & kVMVarInstanceInWord) != 0) {
    instance = static_cast<int16_t>(word & 0xFFFF);
    if ((operand & kVMVarInstanceIdBias) != 0) instance += kUserVariableBase;
  } else {
    instance = static_cast<int32_t>(VM_Get32(sp));
    sp += 4;
  }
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
        if (locals != nullptr)
          locals->Set(id, index, &value);
        else
          ok = false;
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
// The loop.

namespace {

// Loads of operand-stack items.
inline double GetReal(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
inline void PutReal(uint8_t* p, double d) { std::memcpy(p, &d, 8); }
inline uint32_t ValueKind(const uint8_t* p) { return VM_Get32(p + 12) & kValueKindMask; }
inline void PutValueReal(uint8_t* p, double d) {
  ScriptValue v;
  ScriptValue_InitReal(&v, d);
  v.spare = 0;
  std::memcpy(p, &v, 16);
}

// A numeric operand of the inlined arithmetic: a raw real or int32, or a value holding a real.
struct FastNumber {
  double real;
  int32_t integer;
  uint32_t size;
  bool isInt;
  bool fromValue;
};

inline bool LoadFastNumber(uint32_t type, const uint8_t* p, FastNumber* n) {
  switch (type) {
    case kVMTypeDouble:
      n->real = GetReal(p);
      n->size = 8;
      n->isInt = false;
      n->fromValue = false;
      return true;
    case kVMTypeInt:
      n->integer = static_cast<int32_t>(VM_Get32(p));
      n->real = n->integer;
      n->size = 4;
      n->isInt = true;
      n->fromValue = false;
      return true;
    case kVMTypeVariable:
      if (ValueKind(p) != kValueReal) return false;
      n->real = GetReal(p);
      n->size = 16;
      n->isInt = false;
      n->fromValue = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

void RunVMLoop(VMContext* ctx, ScriptValue* result) {
  int32_t savedArgumentCount = g_ArgumentCount;
  g_VMContext = ctx;

  static const void* dispatch[256];
  if (dispatch[0] == nullptr) {
    for (const void*& target : dispatch) target = &&op_invalid;
    dispatch[kVMOpConv] = &&op_conv;
    dispatch[kVMOpMul] = &&op_mul;
    dispatch[kVMOpDiv] = &&op_div;
    dispatch[kVMOpRem] = &&op_rem;
    dispatch[kVMOpMod] = &&op_mod;
    dispatch[kVMOpAdd] = &&op_add;
    dispatch[kVMOpSub] = &&op_sub;
    dispatch[kVMOpAnd] = &&op_and;
    dispatch[kVMOpOr] = &&op_or;
    dispatch[kVMOpXor] = &&op_xor;
    dispatch[kVMOpNeg] = &&op_neg;
    dispatch[kVMOpNot] = &&op_not;
    dispatch[kVMOpShl] = &&op_shl;
    dispatch[kVMOpShr] = &&op_shr;
    for (uint32_t op = kVMOpSlt; op <= kVMOpSgt; ++op) dispatch[op] = &&op_set;
    dispatch[kVMOpPop] = &&op_pop;
    dispatch[kVMOpDup] = &&op_dup;
    dispatch[kVMOpRet] = &&op_ret;
    dispatch[kVMOpExit] = &&op_exit;
    dispatch[kVMOpPopz] = &&op_popz;
    dispatch[kVMOpB] = &&op_b;
    dispatch[kVMOpBt] = &&op_bt;
    dispatch[kVMOpBf] = &&op_bf;
    dispatch[kVMOpPushEnv] = &&op_pushenv;
    dispatch[kVMOpPopEnv] = &&op_popenv;
    dispatch[kVMOpPush] = &&op_push;
    dispatch[kVMOpCall] = &&op_call;
    dispatch[kVMOpBreak] = &&op_break;
  }

  uint8_t* sp = ctx->sp;
  const uint8_t* code;
  const uint8_t* pc;
  const uint8_t* end;
  uint8_t* limit;
  uint32_t word;
  bool endedByReturn = false;

// pc and sp go back into the context before anything out of line runs, and come back from it after.
#define VM_SYNC()                                        \
  do {                                                   \
    ctx->pc = static_cast<int32_t>(pc - code);           \
    ctx->sp = sp;                                        \
  } while (0)
#define VM_RELOAD()                                      \
  do {                                                   \
    code = ctx->code;                                    \
    pc = code + ctx->pc;                                 \
    end = code + ctx->codeLength;                        \
    limit = ctx->stackBase + kVMStackMargin;             \
  } while (0)
// Calls an out-of-line handler that returns the new stack pointer, or null to end the run.
#define VM_CALL_OUT(expression)                          \
  do {                                                   \
    VM_SYNC();                                           \
    sp = (expression);                                   \
    g_VMContext = ctx;                                   \
    if (VM_UNLIKELY(sp == nullptr)) goto run_aborted;    \
    VM_RELOAD();                                         \
  } while (0)
// Room for one more item of at most 16 bytes.
#define VM_ENSURE_ITEM()                                 \
  do {                                                   \
    if (VM_UNLIKELY(sp < limit)) VM_CALL_OUT(VM_GrowStack(ctx, sp, 16)); \
  } while (0)
#define VM_DISPATCH()                                    \
  do {                                                   \
    if (VM_UNLIKELY(pc >= end)) goto code_end;           \
    if (VM_UNLIKELY(g_VMDebugChecks != 0)) goto debug_checks; \
    word = VM_Get32(pc);                                 \
    pc += 4;                                             \
    goto* dispatch[word >> 24];                          \
  } while (0)
#define VM_FAIL(...)                                     \
  do {                                                   \
    VM_SYNC();                                           \
    VM_ContextError(ctx, __VA_ARGS__);                   \
    goto run_aborted;                                    \
  } while (0)

  VM_RELOAD();
  VM_DISPATCH();

debug_checks:
  VM_SYNC();
  VM_DebugCheck(ctx);
  VM_RELOAD();
  if (pc >= end) goto code_end;
  word = VM_Get32(pc);
  pc += 4;
  goto* dispatch[word >> 24];

code_end:
  if (ctx->callDepth > 0) {
    VM_CALL_OUT(VM_ImplicitReturn(ctx, sp));
    VM_DISPATCH();
  }
  goto run_finished;

op_invalid:
  VM_FAIL("Pop :: Execution Error - Instruction malformed");

op_push: {
  uint32_t type = (word >> 16) & 0xF;
  switch (type) {
    case kVMTypeImmediate:
      VM_ENSURE_ITEM();
      sp -= 4;
      VM_Put32(sp, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF))));
      break;
    case kVMTypeVariable: {
      uint32_t operand = VM_Get32(pc);
      pc += 4;
      // Simple variables of the locals, self and the globals are read here; everything else (indices,
      // built-in variables, targets, unset variables, errors) goes the general way.
      if ((operand & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex)) {
        int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
        int32_t instance = static_cast<int16_t>(word & 0xFFFF);
        if (id >= kVariableListIds) {
          CVariableList* list = instance == kInstanceLocal    ? ctx->locals
                                : instance == kInstanceSelf   ? Variable_InstanceList(ctx->self)
                                : instance == kInstanceGlobal ? g_GlobalVariables
                                                              : nullptr;
          VariableNode* node = list != nullptr ? list->Find(id) : nullptr;
          if (node != nullptr && (node->value.kind & kValueKindMask) != kValueArray) {
            VM_ENSURE_ITEM();
            ScriptValue copy;
            ScriptValue_CopyFresh(&copy, &node->value);
            copy.spare = 0;
            sp -= 16;
            std::memcpy(sp, &copy, 16);
            break;
          }
        }
      }
      VM_CALL_OUT(VM_PushVariable(ctx, word, operand, sp));
      break;
    }
    case kVMTypeString: {
      int32_t index = static_cast<int32_t>(VM_Get32(pc));
      pc += 4;
      VM_ENSURE_ITEM();
      const char* text = StringText(index);
      text = text != nullptr ? ScriptText_Retain(text) : VM_StringTableText(index);
      sp -= 4;
      VM_Put32(sp, ScriptText_HandleTake(text));
      break;
    }
    case kVMTypeDouble:
    case kVMTypeLong:
      VM_ENSURE_ITEM();
      sp -= 8;
      std::memcpy(sp, pc, 8);
      pc += 8;
      break;
    case kVMTypeFloat:
    case kVMTypeInt:
    case kVMTypeBool:
      VM_ENSURE_ITEM();
      sp -= 4;
      std::memcpy(sp, pc, 4);
      pc += 4;
      break;
    case kVMTypeDebugText:
      // The debugger's update texts do not exist here: a missing text.
      pc += 4;
      VM_ENSURE_ITEM();
      sp -= 4;
      VM_Put32(sp, 0);
      break;
    default:
      break;
  }
  VM_DISPATCH();
}

op_pop: {
  uint32_t types = (word >> 16) & 0xFF;
  if ((types & 0xF) == kVMTypeImmediate) {  // the swap form has no operand
    VM_CALL_OUT(VM_PopVariable(ctx, word, 0, sp));
    VM_DISPATCH();
  }
  uint32_t operand = VM_Get32(pc);
  pc += 4;
  // pop.v.v, pop.v.d and pop.v.i into a simple variable of the locals, self or the globals.
  if ((types & 0xF) == kVMTypeVariable && (operand & 0xE0000000u) == (kVMVarInstanceInWord | kVMVarNoIndex)) {
    int32_t id = static_cast<int32_t>(operand & kVMVarIdMask);
    int32_t instance = static_cast<int16_t>(word & 0xFFFF);
    uint32_t valueType = types >> 4;
    if (id >= kVariableListIds && (valueType == kVMTypeVariable || valueType == kVMTypeDouble || valueType == kVMTypeInt)) {
      CVariableList* list = instance == kInstanceLocal    ? ctx->locals
                            : instance == kInstanceSelf   ? Variable_InstanceList(ctx->self)
                            : instance == kInstanceGlobal ? g_GlobalVariables
                                                          : nullptr;
      if (list != nullptr) {
        ScriptValue value;
        if (valueType == kVMTypeVariable) {
          std::memcpy(&value, sp, 16);
          sp += 16;
        } else if (valueType == kVMTypeDouble) {
          ScriptValue_InitReal(&value, GetReal(sp));
          sp += 8;
        } else {
          ScriptValue_InitReal(&value, static_cast<int32_t>(VM_Get32(sp)));
          sp += 4;
        }
        VariableNode* node = list->FindOrAdd(id);
        if (!ScriptValue_KindHoldsReference(node->value.kind) && !ScriptValue_KindHoldsReference(value.kind)) {
          node->value.i64 = value.i64;
          node->value.kind = value.kind;
        } else {
          g_ArrayError.flag = 0;
          ScriptValue_AssignIndexed(&node->value, &value, kArrayNoIndex);
          ScriptValue_Free(&value);
        }
        VM_DISPATCH();
      }
    }
  }
  VM_CALL_OUT(VM_PopVariable(ctx, word, operand, sp));
  VM_DISPATCH();
}

op_dup: {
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
      std::memcpy(&top, sp, 16);
      for (uint32_t k = 0; k < count; ++k) {
        ScriptValue copy;
        ScriptValue_CopyFresh(&copy, &top);
        copy.spare = top.spare;
        sp -= 16;
        std::memcpy(sp, &copy, 16);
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

op_popz: {
  switch ((word >> 16) & 0xF) {
    case kVMTypeVariable: {
      ScriptValue value;
      std::memcpy(&value, sp, 16);
      ScriptValue_Free(&value);
      sp += 16;
      break;
    }
    case kVMTypeString:
      ScriptText_Release(ScriptText_HandleGive(VM_Get32(sp)));
      sp += 4;
      break;
    case kVMTypeDouble:
    case kVMTypeLong:
      sp += 8;
      break;
    case kVMTypeInt:
    case kVMTypeFloat:
    case kVMTypeBool:
      sp += 4;
      break;
    default:
      break;
  }
  VM_DISPATCH();
}

// Branch offsets are signed 24-bit word counts from the branch instruction itself.
#define VM_BRANCH_TARGET() (pc - 4 + static_cast<int32_t>(word << 8) / 64)
#define VM_TAKE_BRANCH()                                          \
  do {                                                            \
    if (VM_UNLIKELY((++g_BranchCount & (kBranchesPerPump - 1)) == 0)) { \
      VM_SYNC();                                                  \
      ProcessMessages();                                          \
      g_VMContext = ctx;                                          \
    }                                                             \
  } while (0)

op_b:
  VM_TAKE_BRANCH();
  pc = VM_BRANCH_TARGET();
  VM_DISPATCH();

op_bt: {
  uint32_t condition = VM_Get32(sp);
  sp += 4;
  VM_TAKE_BRANCH();
  if (condition != 0) pc = VM_BRANCH_TARGET();
  VM_DISPATCH();
}

op_bf: {
  uint32_t condition = VM_Get32(sp);
  sp += 4;
  VM_TAKE_BRANCH();
  if (condition == 0) pc = VM_BRANCH_TARGET();
  VM_DISPATCH();
}

op_pushenv: {
  int32_t target = static_cast<int32_t>(VM_BRANCH_TARGET() - code);
  VM_CALL_OUT(VM_PushEnv(ctx, word, sp, target));
  VM_DISPATCH();
}

op_popenv: {
  int32_t target = static_cast<int32_t>(VM_BRANCH_TARGET() - code);
  VM_CALL_OUT(VM_PopEnv(ctx, word, sp, target));
  VM_DISPATCH();
}

op_break: {
  uint32_t breakCode = word & 0xFFFF;
  if (breakCode == kVMBreakIndexCheck) {
    int32_t index = static_cast<int32_t>(VM_Get32(sp));
    if (index < 0) VM_FAIL("Array index must be +'ve");
    if (index >= kArrayRowSize) VM_FAIL("Array index must be < %d", kArrayRowSize);
  }
  // Code 0 stops at a breakpoint; with no debugger there is nothing to wait for and no word to put back.
  VM_DISPATCH();
}

op_call: {
  int32_t index = static_cast<int32_t>(VM_Get32(pc));
  pc += 4;
  VM_CALL_OUT(VM_Call(ctx, word, index, sp));
  VM_DISPATCH();
}

op_ret:
  if (ctx->callDepth == 0) {
    endedByReturn = true;
    goto run_finished;
  }
  VM_CALL_OUT(VM_Return(ctx, sp));
  VM_DISPATCH();

op_exit:
  if (ctx->callDepth == 0) goto run_finished;
  VM_CALL_OUT(VM_ImplicitReturn(ctx, sp));
  VM_DISPATCH();

// Arithmetic: raw int32 pairs, and reals (raw or in values) in any mix, are done here when the guard
// holds; anything else (other types, a divisor that is zero) takes the general path, which reports.
#define VM_ARITHMETIC(label, slowHandler, intGuard, intExpression, realGuard, realExpression)   \
  label: {                                                                                \
    FastNumber right, left;                                                               \
    if (VM_LIKELY(LoadFastNumber((word >> 16) & 0xF, sp, &right) &&                      \
                  LoadFastNumber((word >> 20) & 0xF, sp + right.size, &left))) {          \
      uint8_t* top = sp + right.size + left.size;                                         \
      if (left.isInt && right.isInt) {                                                    \
        int32_t a = left.integer, b = right.integer;                                      \
        if (intGuard) {                                                                   \
          sp = top - 4;                                                                   \
          VM_Put32(sp, static_cast<uint32_t>(intExpression));                             \
          VM_DISPATCH();                                                                  \
        }                                                                                 \
      } else {                                                                            \
        double a = left.real, b = right.real;                                             \
        if (realGuard) {                                                                  \
          double r = realExpression;                                                      \
          if (left.fromValue || right.fromValue) {                                        \
            sp = top - 16;                                                                \
            PutValueReal(sp, r);                                                          \
          } else {                                                                        \
            sp = top - 8;                                                                 \
            PutReal(sp, r);                                                               \
          }                                                                               \
          VM_DISPATCH();                                                                  \
        }                                                                                 \
      }                                                                                   \
    }                                                                                     \
    VM_CALL_OUT(slowHandler(word, sp, ctx));                                              \
    VM_DISPATCH();                                                                        \
  }

  VM_ARITHMETIC(op_add, DoAdd, true, static_cast<uint32_t>(a) + static_cast<uint32_t>(b), true, a + b)
  VM_ARITHMETIC(op_sub, DoSub, true, static_cast<uint32_t>(a) - static_cast<uint32_t>(b), true, a - b)
  VM_ARITHMETIC(op_mul, DoMul, true, static_cast<uint32_t>(a) * static_cast<uint32_t>(b), true, a * b)
  VM_ARITHMETIC(op_div, DoDiv, b != 0 && b != -1, a / b, (b >= 1e-10 || b <= -1e-10), a / b)
  VM_ARITHMETIC(op_rem, DoRem, b != 0 && b != -1, a / b, (b >= 1 || b <= -1) && a < 9.2e18 && a > -9.2e18 && b < 9.2e18 && b > -9.2e18,
                static_cast<double>(static_cast<int64_t>(a) / static_cast<int64_t>(b)))
  VM_ARITHMETIC(op_mod, DoMod, b != 0 && b != -1, a % b, (b >= 1e-10 || b <= -1e-10), VM_RealMod(a, b))

op_and:
  VM_CALL_OUT(DoAnd(word, sp, ctx));
  VM_DISPATCH();
op_or:
  VM_CALL_OUT(DoOr(word, sp, ctx));
  VM_DISPATCH();
op_xor:
  VM_CALL_OUT(DoXor(word, sp, ctx));
  VM_DISPATCH();
op_shl:
  VM_CALL_OUT(DoShl(word, sp, ctx));
  VM_DISPATCH();
op_shr:
  VM_CALL_OUT(DoShr(word, sp, ctx));
  VM_DISPATCH();
op_neg:
  VM_CALL_OUT(DoNeg(word, sp, ctx));
  VM_DISPATCH();
op_not:
  if (((word >> 16) & 0xF) == kVMTypeBool) {
    VM_Put32(sp, VM_Get32(sp) == 0 ? 1u : 0u);
    VM_DISPATCH();
  }
  VM_CALL_OUT(DoNot(word, sp, ctx));
  VM_DISPATCH();

op_set: {
  FastNumber right, left;
  if (VM_LIKELY(LoadFastNumber((word >> 16) & 0xF, sp, &right) &&
                LoadFastNumber((word >> 20) & 0xF, sp + right.size, &left))) {
    // Integer pairs compare exactly as whole numbers; the difference is formed without overflow.
    double d = left.isInt && right.isInt ? static_cast<double>(static_cast<int64_t>(left.integer) - right.integer)
                                         : left.real - right.real;
    sp += right.size + left.size - 4;
    VM_Put32(sp, VM_CompareDifference(word >> 24, d) ? 1u : 0u);
    VM_DISPATCH();
  }
  VM_CALL_OUT(DoSet(word, sp, ctx));
  VM_DISPATCH();
}

op_conv: {
  switch ((word >> 16) & 0xFF) {
    case kVMTypeInt | (kVMTypeVariable << 4): {  // conv.i.v
      double r = static_cast<int32_t>(VM_Get32(sp));
      VM_ENSURE_ITEM();
      sp -= 12;
      PutValueReal(sp, r);
      VM_DISPATCH();
    }
    case kVMTypeVariable | (kVMTypeBool << 4):  // conv.v.b
      if (ValueKind(sp) == kValueReal) {
        double r = GetReal(sp);
        sp += 12;
        VM_Put32(sp, (r < 0 ? -r : r) > 0.5 ? 1u : 0u);
        VM_DISPATCH();
      }
      break;
    case kVMTypeVariable | (kVMTypeInt << 4):  // conv.v.i
      if (ValueKind(sp) == kValueReal) {
        double r = GetReal(sp);
        sp += 12;
        VM_Put32(sp, static_cast<uint32_t>(Real_TruncInt32(r)));
        VM_DISPATCH();
      }
      break;
    default:
      break;
  }
  VM_CALL_OUT(DoConv(word, sp, ctx));
  VM_DISPATCH();
}

run_aborted:
  // An error during a watch, or a stack overflow: the run ends where it is, its frames unwound.
  VM_UnwindFrames(ctx);
  g_ArgumentCount = savedArgumentCount;
  return;

run_finished:
  VM_SYNC();
  ctx->pc = ctx->codeLength;
  {
    uint8_t* initialTop = ctx->stackBase + ctx->stackSize - ctx->resultTop;
    bool valueOnTop = endedByReturn || ctx->codeBuffer == nullptr || ctx->codeBuffer->m_resultOnTop;
    if (sp < initialTop && valueOnTop) {
      // The value moves out of the stack; nobody asked for it, it is released.
      if (result != nullptr) {
        ScriptValue_Free(result);
        std::memcpy(result, sp, 16);
      } else {
        ScriptValue left;
        std::memcpy(&left, sp, 16);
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
#undef VM_ARITHMETIC
}
