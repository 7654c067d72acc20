// Calls, frames and with-environments: built-in, script and extension calls, the script frame record and
// the ways back from a script, and pushenv/popenv iterating self over the instances of a target.
#include "Files/Code/Code_VMCall.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"

// The platform half of the error dialog shows plain message boxes too.
void ErrorDialog_Message(const char* caption, const char* text);

namespace {

inline uint8_t* StackEnd(const VMContext* context) { return context->stackBase + context->stackSize; }

void FreeArguments(ScriptValue* args, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ScriptValue_Free(&args[i]);
}

// Replaces the count arguments at sp by result; returns the new stack pointer.
uint8_t* PushResult(uint8_t* sp, int32_t count, const ScriptValue* result) {
  sp += static_cast<ptrdiff_t>(count) * 16 - 16;
  VM_PutValue(sp, *result);
  return sp;
}

void CopyArguments(ScriptValue* to, const uint8_t* from, int32_t count) {
  for (int32_t i = 0; i < count; ++i) VM_GetValue(from + 16 * i, &to[i]);
}

// After a call that returns once a cut was counted in the run (Run_Cuts): its value may be one the
// shut-down signal cut short, so the run ends before any instruction can use it. The value is dropped and
// the arguments' slots hold zeros, which puts the stack back as it was before the call (whose word and int32
// operand the context's pc has just passed); from there the unwinding releases what the run holds, and the
// run goes on to the end of its code with an empty stack, which ends it.
__attribute__((noinline)) uint8_t* EndRunAtCall(VMContext* context, uint8_t* sp, int32_t count, ScriptValue* result) {
  ScriptValue_Free(result);
  ScriptValue zero;
  ScriptValue_InitReal(&zero, 0);
  for (int32_t i = 0; i < count; ++i) VM_PutValue(sp + 16 * i, zero);
  context->pc -= 4 + static_cast<int32_t>(VM_OperandSize(kVMTypeInt));
  context->sp = sp;
  VM_UnwindFrames(context, true);
  context->sp = StackEnd(context) - context->resultTop;
  return context->sp;
}

// What a built-in or extension call hands back takes the place of its count arguments, unless the run ends
// at its return. Once a shut-down signal came, the loop that made the call looks at its next branch rather
// than thousands of branches later: a turn that calls may take long, and the cut, once due, comes in its turn.
inline uint8_t* GiveBack(VMContext* context, uint8_t* sp, int32_t count, ScriptValue* result) {
  if (Run_SignalCame()) [[unlikely]]
    VM_LookAtNextBranch();
  if (Run_Cuts() != context->cutsAtStart) [[unlikely]]
    return EndRunAtCall(context, sp, count, result);
  return PushResult(sp, count, result);
}

uint8_t* CallBuiltIn(VMContext* context, int32_t index, int32_t count, uint8_t* sp) {
  BuiltInFunction* function = &g_BuiltInFunctions[index];
  g_CurrentFunction = function;
  if (g_RunOptions.trace) g_Console->Output("func call = %s\n", function->name);
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  // Values on the operand stack are only 4-byte aligned; the handler gets an aligned array. Bytecode may
  // pass fewer arguments than the function was registered with: the handler reads the missing ones as
  // undefined (and the count as it was given) instead of the stack beyond them.
  ScriptValue aligned[kArgumentSlots];
  std::vector<ScriptValue> many;
  ScriptValue* args;
  int32_t slots = count < function->argumentCount ? function->argumentCount : count;
  if (slots == count && reinterpret_cast<uintptr_t>(sp) % alignof(ScriptValue) == 0) {
    args = reinterpret_cast<ScriptValue*>(sp);
  } else {
    if (slots > kArgumentSlots) many.resize(static_cast<size_t>(slots));
    args = slots > kArgumentSlots ? many.data() : aligned;
    CopyArguments(args, sp, count);
    for (int32_t i = count; i < slots; ++i) ScriptValue_InitUndefined(&args[i]);
  }
  if (function->handler != nullptr) {
    bool timed = g_Profiling;
    if (timed) Profiler_Enter(kProfileBuiltIn, static_cast<uint32_t>(index));
    function->handler(&result, context->self, context->other, count, args);
    if (timed && g_Profiling) Profiler_Leave();
  }
  g_VMContext = context;
  FreeArguments(args, count);
  return GiveBack(context, sp, count, &result);
}

uint8_t* CallScript(VMContext* context, int32_t index, int32_t count, uint8_t* sp) {
  CScript* script = Script_Get(index - kCallableScriptBase);
  if (script == nullptr) {
    VM_ContextError(context, "call to non-existent script\n");
    return nullptr;
  }
  CCode* code = script->code;
  if (code == nullptr || code->bytecode == nullptr) {
    ScriptValue args[kArgumentSlots];
    CopyArguments(args, sp, count);
    FreeArguments(args, count);
    ScriptValue zero;
    ScriptValue_InitReal(&zero, 0);
    return PushResult(sp, count, &zero);
  }
  if (g_RunOptions.trace) g_Console->Output("script call = %s\n", Script_GetName(index - kCallableScriptBase));

  if (VM_FrameStart(sp) < context->stackBase + kVMStackMargin) {
    sp = VM_GrowStack(context, sp, static_cast<uint32_t>(sizeof(VMFrame)) + 8);
    if (sp == nullptr) return nullptr;
  }
  if (g_Arguments >= g_ArgumentsLast) Code_GrowArgumentStore();
  if (!code->bytecode->m_fused) VM_FuseCode(code->bytecode);
  sp = VM_EnterScript(context, code, code->bytecode, code->bytecode->m_localCount, VM_FrameFlags(code->bytecode), count,
                      context->pc, sp);
  context->pc = 0;
  return sp;
}

}  // namespace

void VM_ClearArgumentSlots(ScriptValue* slots, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ScriptValue_Free(&slots[i]);
  std::memset(static_cast<void*>(slots), 0, static_cast<size_t>(count) * sizeof(ScriptValue));
}

uint8_t* VM_Call(VMContext* context, uint32_t word, uint8_t* sp) {
  // The function index is an int32 operand; any other type is an error, reported before anything is read.
  uint32_t type = (word >> 16) & 0xF;
  const uint8_t* operand = context->codeBuffer->m_data + context->pc;
  context->pc += static_cast<int32_t>(VM_OperandSize(type));
  if (type != kVMTypeInt) {
    VM_ContextError(context, "DoCall :: Execution Engine type error");
    return nullptr;
  }
  auto index = static_cast<int32_t>(VM_Get32(operand));
  int32_t count = static_cast<int32_t>(word & 0xFFFF);
  if (index >= kCallableExtensionBase) {
    ScriptValue result;
    ScriptValue_InitReal(&result, 0);
    std::vector<ScriptValue> args(static_cast<size_t>(count));
    CopyArguments(args.data(), sp, count);
    Extension_CallById(index, count, args.data(), &result);
    g_VMContext = context;
    FreeArguments(args.data(), count);
    return GiveBack(context, sp, count, &result);
  }
  if (index >= kCallableScriptBase) {
    if (count > kArgumentSlots) {
      VM_ContextError(context, "DoCall :: Execution Engine type error");
      return nullptr;
    }
    return CallScript(context, index, count, sp);
  }
  if (index < 0 || index >= g_BuiltInFunctionCount) {
    VM_ContextError(context, "DoCall :: Execution Engine type error");
    return nullptr;
  }
  return CallBuiltIn(context, index, count, sp);
}

namespace {

using Layouts = std::vector<std::pair<const VMBuffer*, VMStackLayout>>;

// The stack layout of the running code, worked out once per unwind (deep recursion repeats one code).
const VMStackLayout& LayoutOf(const VMBuffer* buffer, Layouts* layouts) {
  auto known = std::find_if(layouts->begin(), layouts->end(), [buffer](const auto& k) { return k.first == buffer; });
  if (known != layouts->end()) return known->second;
  layouts->emplace_back(buffer, VMStackLayout{});
  const uint8_t* words = buffer->m_pristine != nullptr ? buffer->m_pristine : buffer->m_data;
  VM_StackLayout(words, static_cast<uint32_t>(buffer->m_size), &layouts->back().second);
  return layouts->back().second;
}

void ReleaseItem(uint8_t item, uint8_t* at) {
  if (item == kVMTypeString) {
    ScriptText_Release(ScriptText_HandleGive(VM_Get32(at)));
  } else if (item == kVMTypeVariable) {
    ScriptValue value;
    VM_GetValue(at, &value);
    ScriptValue_Free(&value);
  }
}

// Releases the texts and values the running code left on the operand stack, in [sp, base), when the run
// ends early. Their types are the check's, before the instruction at start. intact: the items are as that
// state has them (a caller whose call has just given back, a run ended before the instruction at start
// began), walked from the top; otherwise the instruction at start failed and may have taken items off the
// top first, so the state is walked from the bottom up and nothing that reaches above sp is touched. A
// with record ends the walk (its size is in its own words); what lies past it, or below a state's floor,
// is left.
void ReleaseItems(const VMStackLayout& layout, int32_t start, uint8_t* sp, uint8_t* base, bool intact) {
  size_t word = static_cast<size_t>(start) / 4;
  if (start < 0 || word >= layout.states.size() || !layout.isStart[word]) return;
  const VMStackState& state = layout.states[word];
  if (intact) {
    uint8_t* at = sp;
    for (size_t k = state.items.size(); k > 0; --k) {
      uint8_t item = state.items[k - 1];
      if (item == kVMStackItemWith || at + VM_StackSize(item) > base) return;
      ReleaseItem(item, at);
      at += VM_StackSize(item);
    }
    return;
  }
  if (state.floor) return;
  uint8_t* end = base;
  for (uint8_t item : state.items) {
    if (item == kVMStackItemWith || end - VM_StackSize(item) < sp) return;
    end -= VM_StackSize(item);
    ReleaseItem(item, end);
  }
}

}  // namespace

void VM_UnwindFrames(VMContext* context, bool atInstructionStart) {
  Layouts layouts;
  auto base = [context]() {
    return context->callDepth > 0 ? context->framePointer : StackEnd(context) - context->resultTop;
  };
  if (context->codeBuffer != nullptr) {
    const VMStackLayout& layout = LayoutOf(context->codeBuffer, &layouts);
    // The failed instruction is the one holding the byte before pc, unless the run ended before the
    // instruction at pc began.
    int32_t start = context->pc;
    if (!atInstructionStart) {
      start -= 4;
      while (start > 0 && static_cast<size_t>(start / 4) < layout.isStart.size() && !layout.isStart[start / 4])
        start -= 4;
    }
    ReleaseItems(layout, start, context->sp, base(), atInstructionStart);
  }
  while (context->callDepth > 0) {
    VMBuffer* caller;
    int32_t back;
    uint8_t* sp = VM_LeaveScript(context, 0, VM_KindPiece(kValueReal), &caller, &back);
    context->pc = back;
    // The caller is back before the instruction after its call, with the 0 in the call's place.
    ReleaseItems(LayoutOf(context->codeBuffer, &layouts), context->pc, sp, base(), true);
  }
  context->pc = context->codeBuffer->m_size;
}

void VM_ReportStackOverflow(const char* scriptName) {
  const char* name = scriptName != nullptr ? scriptName : "";
  g_Console->Output("Stack overflow... %s\n", name);
  ErrorDialog_Message("Stack overflow...", name);
}

// ---------------------------------------------------------------------------------------------------------
// with: the environment record sits on the operand stack in 8-byte words, newest at the top:
//   one instance (or none):  0, saved other, saved self
//   two instances:           the second, 0, saved other, saved self
//   three or more (n):       marker, next entry, n, entries 0..n-1 (entry 0 is 0), saved other, saved self
// The list's entries live in the record itself, so a break, an exit or a stack that grows and moves
// leaves nothing behind.

namespace {

constexpr uint64_t kEnvListMarker = ~0ull;

inline uint64_t GetWord(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void PutWord(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint64_t WordOf(CInstance* instance) { return reinterpret_cast<uintptr_t>(instance); }
inline CInstance* InstanceOf(uint64_t word) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(word)); }

bool Usable(CInstance* instance) {
  const VariableInstanceAccess& a = g_VariableInstanceAccess;
  if (instance == nullptr) return false;
  if (a.marked != nullptr && a.marked(instance)) return false;
  return a.deactivated == nullptr || !a.deactivated(instance);
}

void AddQueued(std::vector<CInstance*>* out, const PointerList& queue, int32_t object) {
  for (int32_t i = 0; i < queue.count; ++i) {
    auto* instance = static_cast<CInstance*>(queue.items[i]);
    if (Usable(instance) && g_VariableInstanceAccess.objectIndex != nullptr &&
        g_VariableInstanceAccess.objectIndex(instance) == object)
      out->push_back(instance);
  }
}

// The instances a with over -3 or an object index visits, in list order.
void GatherCandidates(int32_t target, std::vector<CInstance*>* out) {
  out->clear();
  const VariableInstanceAccess& a = g_VariableInstanceAccess;
  InstanceSpan span;
  bool found = target == kInstanceAll ? a.roomInstances != nullptr && a.roomInstances(&span)
                                      : a.objectInstances != nullptr && a.objectInstances(target, &span);
  if (found)
    for (int32_t i = 0; i < span.count; ++i)
      if (Usable(span.items[i])) out->push_back(span.items[i]);
  if (target != kInstanceAll) {
    AddQueued(out, g_ObjectChangeList, target);
    AddQueued(out, g_ActivationChangeList, target);
  }
}

// Pushes the saved self and other, then the words of the record on top of them.
uint8_t* PushRecord(VMContext* context, uint8_t* sp, CInstance* savedSelf, CInstance* savedOther,
                    const std::vector<uint64_t>& words) {
  size_t bytes = (2 + words.size()) * 8;
  if (sp - bytes < context->stackBase + kVMStackMargin) {
    sp = VM_GrowStack(context, sp, static_cast<uint32_t>(bytes));
    if (sp == nullptr) return nullptr;
  }
  sp -= 8;
  PutWord(sp, WordOf(savedSelf));
  sp -= 8;
  PutWord(sp, WordOf(savedOther));
  for (size_t k = words.size(); k > 0; --k) {
    sp -= 8;
    PutWord(sp, words[k - 1]);
  }
  return sp;
}

// After the record's own words: other and self come back and are popped.
uint8_t* Restore(VMContext* context, uint8_t* sp) {
  context->other = InstanceOf(GetWord(sp));
  VM_SetSelf(context, InstanceOf(GetWord(sp + 8)));
  return sp + 16;
}

std::vector<CInstance*> g_Candidates;
std::vector<uint64_t> g_RecordWords;

}  // namespace

uint8_t* VM_PushEnv(VMContext* context, uint32_t, uint8_t* sp, int32_t branchTarget) {
  int32_t target = static_cast<int32_t>(VM_Get32(sp));
  sp += 4;
  CInstance* self = context->self;
  CInstance* other = context->other;
  std::vector<uint64_t>& words = g_RecordWords;
  words.clear();
  bool run = true;
  if (target == kInstanceSelf || target == kInstanceGlobalOrSelf) {
    context->other = self;
    words.push_back(0);
  } else if (target == kInstanceOther) {
    VM_SetSelf(context, other);
    context->other = self;
    words.push_back(0);
  } else if (target == kInstanceGlobal || target == kInstanceLocal) {
    context->sp = sp;
    VM_ContextError(context, target == kInstanceGlobal ? "Cannot use global in with statement"
                                                       : "Cannot use local in with statement");
    return nullptr;
  } else if (target == kInstanceAll || (target >= 0 && target < kUserVariableBase)) {
    GatherCandidates(target, &g_Candidates);
    size_t n = g_Candidates.size();
    if (n == 0) {
      run = false;
      words.push_back(0);
    } else {
      context->other = self;
      if (n == 1) {
        VM_SetSelf(context, g_Candidates[0]);
        words.push_back(0);
      } else if (n == 2) {
        VM_SetSelf(context, g_Candidates[0]);
        words.push_back(WordOf(g_Candidates[1]));
        words.push_back(0);
      } else {
        // Entries: 0, then the first n - 1 candidates; the last runs first and the walk goes down.
        VM_SetSelf(context, g_Candidates[n - 1]);
        words.push_back(kEnvListMarker);
        words.push_back(n);
        words.push_back(n);
        words.push_back(0);
        for (size_t k = 0; k + 1 < n; ++k) words.push_back(WordOf(g_Candidates[k]));
      }
    }
  } else if (target >= kUserVariableBase) {
    CInstance* instance = g_VariableInstanceAccess.find != nullptr ? g_VariableInstanceAccess.find(target) : nullptr;
    if (Usable(instance)) {
      VM_SetSelf(context, instance);
      context->other = self;
    } else {
      run = false;
    }
    words.push_back(0);
  } else {  // noone and the other negative codes
    run = false;
    words.push_back(0);
  }
  sp = PushRecord(context, sp, self, other, words);
  if (sp == nullptr) return nullptr;
  if (!run) context->pc = branchTarget;
  context->sp = sp;
  return sp;
}

uint8_t* VM_PopEnv(VMContext* context, uint32_t word, uint8_t* sp, int32_t branchTarget) {
  uint64_t top = GetWord(sp);
  bool breakOut = ((word >> 16) & 0xFF) == kVMPopEnvBreakOut;
  if (top == kEnvListMarker) {
    uint64_t next = GetWord(sp + 8);
    uint64_t n = GetWord(sp + 16);
    uint8_t* entries = sp + 24;
    if (!breakOut && next > 1) {
      --next;
      PutWord(sp + 8, next);
      VM_SetSelf(context, InstanceOf(GetWord(entries + next * 8)));
      context->pc = branchTarget;
      return sp;
    }
    sp = Restore(context, entries + n * 8);
  } else if (breakOut) {
    while (GetWord(sp) != 0) sp += 8;
    sp = Restore(context, sp + 8);
  } else if (top != 0) {
    VM_SetSelf(context, InstanceOf(top));
    context->pc = branchTarget;
    sp += 8;
  } else {
    sp = Restore(context, sp + 8);
  }
  context->sp = sp;
  return sp;
}
