// The machine's instructions that change who runs and on whose behalf, and the stack services the loop
// shares with them: calls of built-ins, scripts and extension functions with their frame records, the
// three ways back from a script, the with construct, and the growth of the operand stack.
//
// Each takes the context with pc and sp current and returns the new stack pointer (having moved pc and
// the code fields where it switched code), or null when it reported an error and the run must end.
#pragma once

#include <cstdint>

struct VMContext;

// Free bytes the loop keeps below the stack pointer before every instruction that grows the stack.
constexpr int32_t kVMStackMargin = 1024;

// Makes room for need more bytes below sp (plus the margin); null after reporting "Stack overflow".
uint8_t* VM_GrowStack(VMContext* context, uint8_t* sp, uint32_t need);

// call: a built-in below 100000, a script from 100000, an extension function from 500000.
uint8_t* VM_Call(VMContext* context, uint32_t word, int32_t index, uint8_t* sp);
// ret: the value on top goes back to the caller (at depth 0 it stays and the run ends).
uint8_t* VM_Return(VMContext* context, uint8_t* sp);
// exit, or the end of a script's code: back to the caller with real 0 (at depth 0 the run ends).
uint8_t* VM_ImplicitReturn(VMContext* context, uint8_t* sp);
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
