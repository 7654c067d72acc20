// The bytecode virtual machine: the instruction format, the operand stack, the machine context, one run of
// a code unit, the locals pool, the check every code unit of a game file passes before it may run, and
// the mapping of code offsets to source lines.
//
// Instruction word (32 bits, little-endian): opcode in bits 24-31, the first type in 16-19, the second
// type in 20-23, a 16-bit immediate in 0-15 (or a signed 24-bit branch offset in words in 0-23). An
// opcode with bit 0x40 is followed by an extra operand whose size the first type gives.
//
// The operand stack grows toward lower addresses; items are raw bytes of their type's size (8 for reals
// and 64-bit integers, 16 for a whole script value, 4 for everything else; a string is a 32-bit text
// handle, see Code_Text.h). Items are only 4-byte aligned, so they are read and written with memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Value.h"

struct CInstance;
class CCode;
class CVariableList;
class VMBuffer;
struct VariableNode;

// Type codes of the type fields.
enum : uint32_t {
  kVMTypeDouble = 0,
  kVMTypeFloat = 1,
  kVMTypeInt = 2,
  kVMTypeLong = 3,
  kVMTypeBool = 4,
  kVMTypeVariable = 5,
  kVMTypeString = 6,
  kVMTypeDebugText = 7,  // a text of the debugger's update table; never in a game file
  kVMTypeImmediate = 15,
};

// Opcode bytes.
enum : uint32_t {
  kVMOpConv = 0x03,
  kVMOpMul = 0x04,
  kVMOpDiv = 0x05,
  kVMOpRem = 0x06,
  kVMOpMod = 0x07,
  kVMOpAdd = 0x08,
  kVMOpSub = 0x09,
  kVMOpAnd = 0x0A,
  kVMOpOr = 0x0B,
  kVMOpXor = 0x0C,
  kVMOpNeg = 0x0D,
  kVMOpNot = 0x0E,
  kVMOpShl = 0x0F,
  kVMOpShr = 0x10,
  kVMOpSlt = 0x11,
  kVMOpSle = 0x12,
  kVMOpSeq = 0x13,
  kVMOpSne = 0x14,
  kVMOpSge = 0x15,
  kVMOpSgt = 0x16,
  kVMOpPop = 0x41,
  kVMOpDup = 0x82,
  kVMOpRet = 0x9D,
  kVMOpExit = 0x9E,
  kVMOpPopz = 0x9F,
  kVMOpB = 0xB7,
  kVMOpBt = 0xB8,
  kVMOpBf = 0xB9,
  kVMOpPushEnv = 0xBB,
  kVMOpPopEnv = 0xBC,
  kVMOpPush = 0xC0,
  kVMOpCall = 0xDA,
  kVMOpBreak = 0xFF,
};

// The variable reference (operand of push.v and pop.v): the variable id in bits 0-28, and these flags.
constexpr uint32_t kVMVarIdMask = 0x1FFFFFFFu;
constexpr uint32_t kVMVarInstanceInWord = 1u << 29;  // the instance is the word's immediate, not popped
constexpr uint32_t kVMVarInstanceIdBias = 1u << 30;  // 100000 is added to that immediate
constexpr uint32_t kVMVarNoIndex = 1u << 31;         // no array index is popped

// The type byte of popenv that leaves a with statement by break.
constexpr uint32_t kVMPopEnvBreakOut = 0xF0;
// The break codes of a debugger stop and of the array index check.
constexpr uint32_t kVMBreakStop = 0;
constexpr uint32_t kVMBreakIndexCheck = 0xFFFF;
// Instance codes.
constexpr int32_t kInstanceSelf = -1;
constexpr int32_t kInstanceOther = -2;
constexpr int32_t kInstanceAll = -3;
constexpr int32_t kInstanceNoone = -4;
constexpr int32_t kInstanceGlobal = -5;
constexpr int32_t kInstanceGlobalOrSelf = -6;
constexpr int32_t kInstanceLocal = -7;
constexpr int32_t kInstanceLocalOrSelf = -8;

// Bytes of the extra operand a type brings (8 for reals and 64-bit integers, 4 for the other types with a
// slot, 0 otherwise); only the low four bits count.
inline uint32_t VM_OperandSize(uint32_t type) {
  static constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 0xF];
}
// Bytes an item of the type occupies on the operand stack (0 for the types without a slot).
inline uint32_t VM_StackSize(uint32_t type) {
  static constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 4};
  return kSizes[type & 0xF];
}

// One bytecode run (an event, a script called from outside the machine, a watch). Script calls inside a
// run switch the code fields and push a frame record; they do not make a new context.
struct VMContext {
  uint8_t* stackBase;  // lowest address of the operand stack block
  CVariableList* locals;
  CInstance* self;  // changed only through VM_SetSelf, which keeps selfList with it
  CVariableList* selfList;
  CInstance* other;
  uint8_t* framePointer;  // the newest script frame record; the initial top at depth 0
  // The running script (null while the run's own code runs) and the running code's words (translated,
  // see VM_FuseCode): side by side, as in a frame record and a call link, so a call and its return move
  // the two at once.
  const CCode* script;
  VMBuffer* codeBuffer;
  // The run's own code: its name, line table and source text (a script's come with its CCode; see
  // VM_ContextName and the like). Its words are in the frame of each call made from it.
  const char* entryName;
  VMBuffer* entryDebugLines;
  const char* entrySourceText;
  int32_t stackSize;  // bytes in the stack block
  int32_t pc;         // byte offset of the next instruction
  int32_t callDepth;  // script frames above the entry code
  // Kept current whenever the loop calls out of line.
  uint8_t* sp;
  int32_t resultTop;  // distance from the stack end to the initial top (the result is copied from above it)
  // Where the current code's local variable nodes begin in the machine's node stack (VM_LocalNodes): one
  // entry per local slot of the code (VMBuffer::m_slotAt), null until the variable is found. The
  // nodes are those of the locals list, which lives exactly as long as the frame: nothing else
  // invalidates them.
  int32_t localBase;
  uint32_t cutsAtStart;  // Run_Cuts() when the run began (see VM_Call)
};

// The name, line table and source text of the running code: its script's, or the run's own.
const char* VM_ContextName(const VMContext* context);
VMBuffer* VM_ContextDebugLines(const VMContext* context);
const char* VM_ContextSourceText(const VMContext* context);

// The variable list of an instance, as the variable module gives it (null for none).
CVariableList* VM_InstanceList(CInstance* instance);
// Sets self, and the self variables list the loop reads simple variables from.
inline void VM_SetSelf(VMContext* context, CInstance* self) {
  context->self = self;
  context->selfList = VM_InstanceList(self);
}

// The node stack behind VMContext::localBase, shared by nested runs; a frame takes its slots on entry
// (cleared) and gives them back on leaving. The block may move when it grows: hold indices, not pointers.
extern VariableNode** g_VMLocalNodes;
extern int32_t g_VMLocalNodeTop;
int32_t VM_PushLocalNodesCleared(int32_t count);  // count > 0
inline int32_t VM_PushLocalNodes(int32_t count) {
  return count > 0 ? VM_PushLocalNodesCleared(count) : g_VMLocalNodeTop;
}
inline void VM_PopLocalNodes(int32_t base) { g_VMLocalNodeTop = base; }
inline VariableNode** VM_LocalNodes(const VMContext* context) { return g_VMLocalNodes + context->localBase; }

// The record a script call leaves on the operand stack (8-byte aligned, just below the call's arguments,
// which have moved into the next window of argument slots): the caller's state, restored by the return,
// which leaves the returned value in place of the arguments. Links are distances up from the record itself
// (the block keeps its layout when it grows and moves), so following one needs nothing but the record. The
// caller's argument slots stay in its own window, windowShift slots below the callee's.
//
// A call writes only what its callee can change. A full frame (kVMFrameFull), made for a callee with a
// with statement or one that may use locals, also holds self, other, the caller's locals list and its local
// slots' base; a lean one, for any other callee, leaves them out: such a callee runs with the caller's
// self, other, locals list and local slots, none of which it reads or changes, so the caller's are those
// the running context or the next newer frame has (its own locals list is none, VM_RunningLocals).
struct VMFrame {
  int32_t savedPc;
  int32_t savedFrameLink;  // the caller's frame pointer - this record
  // The caller's counts. Its slots in use (.used, VM_ArgumentSlotsInUse) are also how far above the caller's
  // the callee's argument window starts.
  ScriptArgumentCounts savedCounts;
  int32_t savedLocalBase;      // full frames only
  CInstance* savedSelf;        // full frames only
  CInstance* savedOther;       // full frames only
  const CCode* savedScript;    // the caller's script, null for the run's own code
  VMBuffer* savedBuffer;       // and its words (the script's, or the run's own), for the return's next word
  CVariableList* savedLocals;  // full frames only
  // Where the return value goes (the caller's stack top after the call) - this record, a multiple of 4
  // (stack items are), plus kVMFrameProfiled when the call opened a profiler section its return closes
  // and kVMFrameFull for a full frame.
  int32_t resultLink;
};
constexpr int32_t kVMFrameProfiled = 1;
constexpr int32_t kVMFrameFull = 2;
constexpr int32_t kVMFrameFlags = kVMFrameProfiled | kVMFrameFull;
// Whether the frame record at `frame` is a full one.
inline bool VM_FrameIsFull(const uint8_t* frame) {
  int32_t resultLink;
  std::memcpy(&resultLink, frame + offsetof(VMFrame, resultLink), sizeof resultLink);
  return (resultLink & kVMFrameFull) != 0;
}
// The locals list of the running code (null for none): a lean frame's callee has none of its own while the
// context keeps its caller's.
inline CVariableList* VM_RunningLocals(const VMContext* context) {
  return context->callDepth > 0 && !VM_FrameIsFull(context->framePointer) ? nullptr : context->locals;
}

// The running context; null between runs. Nested runs save and restore it.
extern VMContext* g_VMContext;

// Set while the debugger needs every instruction to pass its checks (polling, stepping, breakpoints);
// the loop tests it once per instruction and otherwise never leaves its fast path. At kVMDebugPlain
// (a breakpoint set or a step asked for) every instruction also runs from its original word, so no
// fused sequence or loop kernel carries the run past an instruction the checks must see.
extern uint8_t g_VMDebugChecks;
constexpr uint8_t kVMDebugPlain = 2;
// The out-of-line checks behind g_VMDebugChecks, before each instruction; false ends the run as an error
// during a watch does. They call g_VMDebugHook, which the debugger (and the fuzz target's step budget) set.
bool VM_DebugCheck(VMContext* context);
extern bool (*g_VMDebugHook)(VMContext* context);
// Called at a stop word (break code 0) with the context's pc on that word; null when no debugger serves.
extern void (*g_VMBreakHook)(VMContext* context);

// The operand stack of one run starts at 16 KB and grows while it can; past this size a run reports
// "Stack overflow" and ends.
constexpr int32_t kVMStackInitial = 16 * 1024;
constexpr int32_t kVMStackLimit = 16 * 1024 * 1024;
// Runs nest (an event performed from script code, a script run by a built-in); past this depth the
// innermost is refused with "Stack overflow", before the machine stack could run out.
constexpr int32_t kVMRunNestingLimit = 200;

// Runs the code unit from its first instruction with self and other. When result is given (a value the
// caller made), the value on top of the stack when the run ends (a ret at the outermost level, or what an
// expression code leaves) replaces it; it stays as it was when nothing was left.
void ExecuteScriptCode(const char* name, CInstance* self, CInstance* other, VMBuffer* code, ScriptValue* result,
                       VMBuffer* debugLines, const char* sourceText);
// The loop over a context made by ExecuteScriptCode (or by the debugger for a watch); the context's code
// buffer has been translated (VM_FuseCode) and its local slots taken (VM_PushLocalNodes).
void RunVMLoop(VMContext* context, ScriptValue* result);
// The locals list of the next call depth (the pool keeps one list per depth, emptied for reuse).
CVariableList* VM_AllocLocals();
// A run's or a call's locals list is taken from the pool when its code first uses a local.
inline CVariableList* VM_Locals(VMContext* context) {
  if (context->locals == nullptr) context->locals = VM_AllocLocals();
  return context->locals;
}
// Gives back the list of the innermost depth, emptying it.
void VM_FreeLocals();
// Shut-down: the locals pool, the pooled stacks, the texts of the string table and the operand stack's text
// handles.
void VM_Free();

// The next branch taken pumps the messages and looks at the shut-down signal, as every so many do (a call's
// return asks for it once a signal came, so that a loop whose turns call ends in the turn the cut is due).
void VM_LookAtNextBranch();

// Built-ins whose loops run as long as a game's numbers ask (a route planned in millions of steps, a text
// searched or filled through its gigabytes) look for the shut-down signal as the machine's own loops do,
// every so many steps, and leave early once it came; the stop counts as a cut (Run_Cuts), so the code that
// called them ends at their return. A loop shorter than the steps between two looks is never cut.
class VMLongLoop {
 public:
  explicit VMLongLoop(uint32_t stepsPerLook) : m_every(stepsPerLook), m_left(stepsPerLook) {}
  // One step more; true when this step looks and the run is ending.
  bool Ending() { return Ending(1); }
  // So many steps more at once, for a loop whose turns do varying work: true when they reach a look and the
  // run is ending (the steps past the look are not carried over).
  bool Ending(uint32_t steps) {
    if (steps < m_left) [[likely]] {
      m_left -= steps;
      return false;
    }
    m_left = m_every;
    return RunEnding();
  }

 private:
  // Whether the shut-down signal is in force; when it is, the stop is counted and the machine's branch count is
  // brought to its end.
  static bool RunEnding();
  uint32_t m_every, m_left;
};

// The text of string-table entry index as a script text (shared, one reference for the caller); null
// for an index outside the table. The string table is read once per entry; texts are kept for the run.
const char* VM_StringTableText(int32_t index);
// Adds a text to the string table behind the file's entries, for string literals of code compiled during
// the run; the same text added again gives the same index. push.s of the index pushes the text.
int32_t VM_AddStringTableText(const char* text, uint32_t length);
// Forgets the texts read from the string table and the texts added to it (the file is going away).
void VM_ForgetStringTable();

// Translating: before a code unit first runs, it is copied with an end word (kVMOpCodeEnd) behind its last
// instruction, so the loop needs no test of the code's end, and the local variables its instructions name
// get slots. Then the first word of each common instruction sequence (a variable compared with a constant
// and a branch on it, a variable incremented by a constant, a variable combined with a constant or another
// variable, an element read through a computed index ...) is replaced in the copy by one of these opcodes,
// which no game file holds. The handler does the whole sequence at once when its operands are plain (reals
// in simple variables) and otherwise runs the sequence's first instruction as it was, so the other words
// stay as they were and every offset keeps its meaning. The sequences with an arithmetic operator have one
// opcode per operator: the base plus the operator's number (opcode - 4: mul 0, div 1, rem 2, mod 3, add 4,
// sub 5); 6 is any comparison.
enum : uint32_t {
  kVMFuseCompareBranch = 0x17,  // push.v x; push.e|i c; compare.i.v; bt|bf
  kVMFuseIncrement = 0x18,      // push.v x; push.e|i c; add|sub.i.v; pop.v.v x
  kVMFuseIndex2 = 0x19,         // push.v j; conv.v.i; push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; push.v a[]
  kVMFuseIndex1 = 0x1A,         // push.v i; conv.v.i; push.v a[]
  kVMOpCodeEnd = 0x1B,          // the word behind the last instruction
  kVMFusePushArgument = 0x1C,   // push.v self|-6.argumentN, N in the word's immediate
  // push.e instance; push.v j; conv.v.i; push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; push.v stacktop.a[]
  kVMFuseStackIndex2 = 0x1D,
  kVMFuseStackIndex1 = 0x1E,  // push.e instance; push.v i; conv.v.i; push.v stacktop.a[]
  kVMFuseExpression = 0x1F,   // a run of real arithmetic (Code_VMExpression.h), its program's index in the word
  // push.v x; push.e|i c; add|sub.i.v; pop.v.v x; b to: push.v x; push.e|i c; compare.i.v; bt|bf (a loop's step)
  kVMFuseIncrementLoop = 0x27,
  kVMFuseLoopKernel = 0x2F,  // an increment-loop whose body the handler runs too (Code_VMExpression.h)
  // The element stores of the generator's form, the value below: push.e instance; push.v j; conv.v.i;
  // push.i 32000; mul.i.i; push.v k; conv.v.i; add.i.i; pop.v.T stacktop.a[] (T: v, i or d), and with one index
  // push.e instance; push.v i; conv.v.i; pop.v.T stacktop.a[]
  kVMFuseStackStore2 = 0x36,
  kVMFuseStackStore1 = 0x37,
  kVMFuseVarConstOp = 0x20,  // ..0x26: push.v x; push.e|i c; op.i.v
  kVMFuseVarVarOp = 0x28,    // ..0x2E: push.v x; push.v y; op.v.v
  kVMFuseConstOp = 0x30,     // ..0x35: push.e c; op.i.v, on the value on top
  kVMFuseOpStore = 0x38,     // ..0x3D (mul, add and sub): op.v.v; pop.v.v x
  kVMFuseAddReturn = 0x39,   // add.v.v; ret.v (a number the op-store family leaves free: it has no div)
  // call.i of a script with at most 16 arguments: the loop makes the frame itself. The word keeps the
  // count in its low 5 bits and, in the rest of the immediate, the distance / 16 below the translated
  // words of the call's link (VMCallLink).
  kVMFuseCallScript = 0x3E,
  kVMFuseReturnArgument = 0x3F,  // push.v self|-6.argumentN; ret.v, N in the word's immediate
};
constexpr uint32_t kVMFuseComparison = 6;
// The first word of a variable-and-constant arithmetic sequence (kVMFuseVarConstOp) whose next instruction
// is a translated script call of one argument carries this bit in its first type field (which holds the
// push's type, kVMTypeVariable, without it): the result goes to the call in a register.
constexpr uint32_t kVMFuseCallsNext = 1u << 19;
static_assert(((kVMTypeVariable << 16) & kVMFuseCallsNext) == 0);
// A fused sequence whose constant is a push.i (in its operand, not in the push.e word) carries this bit in
// its first word's second type field.
constexpr uint32_t kVMFuseIntConstant = 1u << 20;
inline uint32_t VM_FuseOperator(uint32_t opcode) { return opcode >= kVMOpSlt ? kVMFuseComparison : opcode - kVMOpMul; }
// A compare-and-branch's first word is a push.v, whose first type field says nothing the handler needs: it
// carries the comparison and the branch instead (the comparison's number from slt 0 to sgt 5, twice, plus 1
// for bf), so the loop's table picks the handler of that comparison and branch.
inline uint32_t VM_FuseCompareBranchField(uint32_t compareOpcode, uint32_t branchOpcode) {
  return (compareOpcode - kVMOpSlt) << 1 | (branchOpcode == kVMOpBf ? 1u : 0u);
}
// Set by default; the tests turn it off to compare the fused runs with the plain ones (the copy, its end
// word and the local slots are made all the same).
extern bool g_VMFuse;
void VM_FuseCode(VMBuffer* buffer);

// What a translated script call needs of its callee, kept below the caller's translated words so the call
// finds it at a fixed distance from them instead of through the script table, the script and its code.
// Filled by the call once the callee is translated; trusted only while its generation is the current one.
struct alignas(16) VMCallLink {
  const CCode* code;
  VMBuffer* buffer;
  const uint8_t* words;  // the buffer's translated words
  uint64_t generation;
  int32_t localCount;
  int32_t frameFlags;  // kVMFrameFull when the callee needs a full frame (VM_FrameFlags)
  // When the callee's first instruction compares argument0 with a short constant, a one-argument call makes
  // the test itself on the real it hands over, from what is kept here rather than from the callee's words:
  // 1 + the comparison field (VM_FuseCompareBranchField), else 0 (and the rest unused); the constant; whether
  // the word after the test returns argument0; and the branch's destination (bytes from the words).
  uint8_t entryTest;
  bool entryReturnsArgument;
  int16_t entryConstant;
  int32_t entryTarget;
};
static_assert(sizeof(VMCallLink) % 16 == 0);
constexpr uint32_t kVMCallLinkUnits = sizeof(VMCallLink) / 16;   // a link's size in the word's units
constexpr uint32_t kVMCallLinkLimit = 0x7FF / kVMCallLinkUnits;  // links one code unit may have
// Moves on whenever a code unit or its words are freed or a script's code is replaced (game end,
// game_restart, code compiled at run time), and as each run begins while calls are traced: every link
// made before then is stale.
extern uint64_t g_VMCodeGeneration;
inline void VM_ForgetCallLinks() { ++g_VMCodeGeneration; }

// The check a code unit of a game file passes before it may run: every path through it keeps the operand
// stack's items in the types its instructions name, never takes more items than are there, and calls
// only what exists with an argument count it accepts. False with a message naming the first fault.
struct VMCodeCheck {
  bool ok = false;
  // The value a run leaves on top of the stack may be taken as its result: on every path that ends the
  // code without "ret" the stack is empty or holds a whole value on top.
  bool resultOnTop = false;
  char message[256] = {};
};
// stringCount: entries of the string table push.s may name (-1: not checked).
VMCodeCheck VM_CheckCode(const uint8_t* code, uint32_t length, int32_t stringCount);

// The types of the operand stack's items before each instruction of a unit, as the check follows them:
// per word of the code (by byte offset / 4), bottom to top; floor: items of unknown types lie below (paths
// met with different stacks, or no path reaches the word). isStart marks the words instructions begin at.
// Items are the type codes, or kVMStackItemWith for a with statement's record (its size is in its words).
constexpr uint8_t kVMStackItemWith = 100;
struct VMStackState {
  std::vector<uint8_t> items;
  bool floor = false;
  bool operator==(const VMStackState&) const = default;
};
struct VMStackLayout {
  std::vector<VMStackState> states;
  std::vector<uint8_t> isStart;
};
// False (and the layout left empty) when the unit fails the check.
bool VM_StackLayout(const uint8_t* code, uint32_t length, VMStackLayout* layout);

// Source positions of bytecode: the debug-line entry of a code offset (the last whose code offset is at
// most the offset), the source line of an entry (following "#line name number" markers; the marker's
// name is returned in a tracked copy when nameOut is given), and the text of that line.
const uint8_t* VM_FindDebugEntry(const VMBuffer* debugLines, int32_t offset);
int32_t VM_GetSourceLine(const uint8_t* entry, const char* text, char** nameOut);
const char* VM_GetSourceLineText(const uint8_t* entry, const char* text);

// Reads and writes of operand-stack items.
inline uint32_t VM_Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void VM_Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// The second 8-byte piece of a value item: the spare word, then the kind word above it.
inline uint64_t VM_KindPiece(uint32_t kind, uint32_t spare = 0) { return static_cast<uint64_t>(kind) << 32 | spare; }
// A whole value item, as its 8-byte payload and the piece holding the spare word and the kind word.
// Values are always moved in these two pieces: a value written in pieces and read whole (or the other
// way round) stalls the processor's store forwarding.
inline void VM_PutValue(uint8_t* p, const ScriptValue& v) {
  uint64_t payload = static_cast<uint64_t>(v.i64), kind = VM_KindPiece(v.kind, v.spare);
  std::memcpy(p, &payload, 8);
  std::memcpy(p + 8, &kind, 8);
}
inline void VM_GetValue(const uint8_t* p, ScriptValue* v) {
  uint64_t kind;
  std::memcpy(&v->i64, p, 8);
  std::memcpy(&kind, p + 8, 8);
  v->spare = static_cast<uint32_t>(kind);
  v->kind = static_cast<uint32_t>(kind >> 32);
}
