// The machine's instructions that change who runs and on whose behalf, and the stack services the loop
// shares with them: calls of built-ins, scripts and extension functions with their frame records (entered
// and left inline, so the loop makes and leaves a script's frame itself), the with construct, and the
// growth of the operand stack.
//
// Each takes the context with pc and sp current and returns the new stack pointer (having moved pc and
// the code fields where it switched code), or null when it reported an error and the run must end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Profiler.h"

// Free bytes the loop keeps below the stack pointer before every instruction that grows the stack.
constexpr int32_t kVMStackMargin = 1024;

// Makes room for need more bytes below sp (plus the margin); null after reporting "Stack overflow".
uint8_t* VM_GrowStack(VMContext* context, uint8_t* sp, uint32_t need);

// A script call, in two halves the loop also does itself for a script with a translated code: the
// frame record goes below the arguments (8-byte aligned), the arguments move into the next window of the
// argument store (Code_Value.h), and the return value later takes their place on the stack.

// The running script's argument slots in use (every slot from there on holds real 0). While the machine
// runs, they are never fewer than the argument count (a run marks the slots it begins with, a call sets both
// counts, and writers only raise this one) nor more than the window's size, so this is the count on its own.
inline int32_t VM_ArgumentSlotsInUse() { return g_ArgumentCounts.used; }

// Where the frame record of a call whose arguments begin at top starts.
inline uint8_t* VM_FrameStart(uint8_t* top) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(top) - sizeof(VMFrame)) & ~uintptr_t{7});
}

// A script and its words move between the context, a frame record and a call link as one 16-byte piece
// (and are always written whole, so the next move's load takes its data straight from the last store).
static_assert(offsetof(VMContext, codeBuffer) == offsetof(VMContext, script) + 8);
static_assert(offsetof(VMFrame, savedBuffer) == offsetof(VMFrame, savedScript) + 8);
static_assert(offsetof(VMCallLink, buffer) == offsetof(VMCallLink, code) + 8);
using VMCodePair = uint64_t __attribute__((vector_size(16)));
inline void VM_MoveCodePair(void* to, const void* from) {
  VMCodePair pair;
  std::memcpy(&pair, from, 16);
  std::memcpy(to, &pair, 16);
}

// What the frame of a call of the translated buffer holds besides its fixed fields (see VMFrame).
inline int32_t VM_FrameFlags(const VMBuffer* buffer) {
  return buffer->m_changesSelf || buffer->m_usesLocals ? kVMFrameFull : 0;
}

// Enters code (its bytecode buffer translated, see VM_FuseCode, with localCount local slots and the frame
// VM_FrameFlags gives, frameFlags) with the count arguments at sp (at most kArgumentSlots), the caller going
// on at byte offset back, room for the frame below sp (VM_FrameStart) and the argument store holding the
// next window (g_Arguments < g_ArgumentsLast). Returns the new stack pointer, the frame record's start;
// the context's sp and pc (0 now) are left to the caller (the loop keeps its own until it next calls out of
// line). With kOneReal, oneReal is the call's one argument, a real the loop has in a register as well as at
// sp. The loop's own calls through a link are made only while the profiler is off (kMayProfile false: no
// section opens); link, when given, holds code and buffer. arguments: where the running window is kept
// (g_Arguments, or the loop's copy of it).
template <bool kMayProfile = true, bool kOneReal = false>
__attribute__((always_inline)) inline uint8_t* VM_EnterScript(VMContext* context, const CCode* code, VMBuffer* buffer,
                                                              int32_t localCount, int32_t frameFlags, int32_t count,
                                                              int32_t back, uint8_t* sp, double oneReal = 0,
                                                              const VMCallLink* link = nullptr,
                                                              ScriptValue** arguments = &g_Arguments) {
  uint8_t* argsEnd = sp + static_cast<ptrdiff_t>(count) * 16;
  auto* frame = reinterpret_cast<VMFrame*>(VM_FrameStart(sp));
  // The callee's window begins past the caller's slots in use (deep recursion takes few slots a call),
  // which is also what the caller has in use again after the return. The arguments go over its first
  // slots, which hold real 0 throughout, moved in the two 8-byte pieces they were pushed in (VM_PutValue):
  // a load wider than the stores it reads waits for them to reach the cache instead of taking their data
  // directly.
  const ScriptArgumentCounts saved = g_ArgumentCounts;
  frame->savedCounts = saved;
  int32_t shift = saved.used;
  ScriptValue* window = *arguments + shift;
  auto* to = reinterpret_cast<uint8_t*>(window);
  if (kOneReal) {
    const uint64_t realKind = VM_KindPiece(kValueReal);
    std::memcpy(to, &oneReal, 8);
    std::memcpy(to + 8, &realKind, 8);
  }
  for (const uint8_t* from = kOneReal ? argsEnd : sp; from != argsEnd; from += 16, to += 16) {
    uint64_t payload, kind;
    std::memcpy(&payload, from, 8);
    std::memcpy(&kind, from + 8, 8);
    std::memcpy(to, &payload, 8);
    std::memcpy(to + 8, &kind, 8);
    asm("" : "+r"(to));  // kept a loop of 8-byte moves, not made one of 16-byte loads
  }
  *arguments = window;
  g_ArgumentCounts = ScriptArgumentCounts{count, count};

  frame->savedPc = back;
  frame->savedFrameLink = static_cast<int32_t>(context->framePointer - reinterpret_cast<uint8_t*>(frame));
  VM_MoveCodePair(&frame->savedScript, &context->script);
  bool profiled = kMayProfile && g_Profiling;
  frame->resultLink = static_cast<int32_t>((argsEnd - 16) - reinterpret_cast<uint8_t*>(frame)) |
                      (profiled ? kVMFrameProfiled : 0) | frameFlags;
  if (kMayProfile && profiled) Profiler_Enter(kProfileCode, static_cast<uint32_t>(code->codeIndex));
  if (frameFlags != 0) {
    frame->savedSelf = context->self;
    frame->savedOther = context->other;
    frame->savedLocals = context->locals;
    context->locals = nullptr;  // taken from the pool when the script first uses a local
    frame->savedLocalBase = context->localBase;
    context->localBase = VM_PushLocalNodes(localCount);
  }

  if (link != nullptr) {
    VM_MoveCodePair(&context->script, &link->code);
  } else {
    VMCodePair pair = {reinterpret_cast<uintptr_t>(code), reinterpret_cast<uintptr_t>(buffer)};
    std::memcpy(&context->script, &pair, 16);
  }
  context->framePointer = reinterpret_cast<uint8_t*>(frame);
  ++context->callDepth;
  return reinterpret_cast<uint8_t*>(frame);
}

// Releases the count argument slots at slots and sets them to real 0 (all bytes zero).
void VM_ClearArgumentSlots(ScriptValue* slots, int32_t count);

// Back to the caller of the running script, leaving the value (its payload and its kind piece,
// VM_KindPiece: the two 8-byte pieces VM_PutValue writes) where the call's
// arguments were; returns the new stack pointer (not stored in the context), with the caller's code in the
// context and in *code and its pc in *pc only (the loop keeps its pc in a register). The value comes in
// registers: a value kept in memory across the frame's restore was read back wider than it was written,
// which waits for the write to reach the cache.
// kOneRealArgument says the script's slots in use are its one argument, a real (a return straight from
// the entry of a call that handed over one real, before anything else ran).
template <bool kOneRealArgument = false>
__attribute__((always_inline)) inline uint8_t* VM_LeaveScript(VMContext* context, uint64_t payload, uint64_t kindWord,
                                                              VMBuffer** code, int32_t* pc,
                                                              ScriptValue** arguments = &g_Arguments) {
  uint8_t* at = context->framePointer;
  auto* frame = reinterpret_cast<VMFrame*>(at);
  --context->callDepth;
  int32_t resultLink = frame->resultLink;
  if (__builtin_expect((resultLink & kVMFrameFlags) != 0, 0)) {
    if ((resultLink & kVMFrameProfiled) != 0 && g_Profiling) Profiler_Leave();
    if ((resultLink & kVMFrameFull) != 0) {
      // Self's variables list is kept with self, so only a call that changed self looks it up again.
      if (frame->savedSelf != context->self) VM_SetSelf(context, frame->savedSelf);
      context->other = frame->savedOther;
      if (context->locals != nullptr) VM_FreeLocals();
      context->locals = frame->savedLocals;
      VM_PopLocalNodes(context->localBase);
      context->localBase = frame->savedLocalBase;
    }
    resultLink &= ~kVMFrameFlags;
  }
  *pc = frame->savedPc;
  VM_MoveCodePair(&context->script, &frame->savedScript);
  *code = frame->savedBuffer;
  context->framePointer = at + frame->savedFrameLink;
  // The script's slots in use are released and cleared, and the caller's window comes back.
  int32_t used = VM_ArgumentSlotsInUse();
  ScriptValue* window = *arguments;
  using Words = uint64_t __attribute__((vector_size(16)));
  const Words zero = {0, 0};
  if (kOneRealArgument || __builtin_expect(used <= 1 && (window->kind & kValueKindMask) == kValueReal, 1)) {
    // The common case, one real or none, with one store and no loop (slot 0 past the slots in use holds
    // real 0 already).
    std::memcpy(static_cast<void*>(window), &zero, 16);
  } else {
    // One store a slot (a block fill would cost more to start than it saves on a few slots).
    ScriptValue* end = window + used;
    for (ScriptValue* slot = window; slot < end; ++slot) {
      if (ScriptValue_KindHoldsReference(slot->kind)) {
        VM_ClearArgumentSlots(slot, static_cast<int32_t>(end - slot));
        break;
      }
      std::memcpy(static_cast<void*>(slot), &zero, 16);
      asm("" : "+r"(slot));  // kept a loop of stores, not made a call of memset
    }
  }
  const ScriptArgumentCounts saved = frame->savedCounts;
  *arguments = window - saved.used;
  g_ArgumentCounts = saved;
  uint8_t* top = at + resultLink;
  std::memcpy(top, &payload, 8);
  std::memcpy(top + 8, &kindWord, 8);
  return top;
}

// call (the context's pc past the word): a built-in below 100000, a script from 100000, an extension function
// from 500000, by the function index in the word's operand. A built-in or extension call that returns once a
// cut was counted since the run began (Run_Cuts) ends the run there: the frames are unwound and the context
// left at the end of its code with an empty stack. Once a shut-down signal came, the next branch after such a
// call looks at it (Run_SignalCame).
uint8_t* VM_Call(VMContext* context, uint32_t word, uint8_t* sp);
// Unwinds every script frame of the run without a result, restoring the entry state (a run that ends
// early after an error or a stack overflow), and releases the texts and values each code had on the
// operand stack. atInstructionStart: the run ended before the instruction at the context's pc began
// (otherwise the instruction just before it failed).
void VM_UnwindFrames(VMContext* context, bool atInstructionStart);

// pushenv and popenv; branchTarget is the byte offset of the instruction's branch destination.
uint8_t* VM_PushEnv(VMContext* context, uint32_t word, uint8_t* sp, int32_t branchTarget);
uint8_t* VM_PopEnv(VMContext* context, uint32_t word, uint8_t* sp, int32_t branchTarget);

// push.v and pop.v outside the loop's fast cases (operand: the variable reference).
uint8_t* VM_PushVariable(VMContext* context, uint32_t word, uint32_t operand, uint8_t* sp);
uint8_t* VM_PopVariable(VMContext* context, uint32_t word, uint32_t operand, uint8_t* sp);

// The report of a run that outgrew its stack: a message box captioned "Stack overflow..." naming the code.
void VM_ReportStackOverflow(const char* scriptName);
