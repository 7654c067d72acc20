// The check of a code unit from a game file before it may run. The loop trusts the types its instructions
// name (it reads a string slot as a text handle, a value slot as a script value), so a damaged or hostile
// unit could make it free what is not there. This pass follows every path through the unit with the
// types of the operand stack's items, the way the loop will place them, and refuses the unit when an
// instruction would find an item of another type, or take an item the unit never pushed.
//
// Paths that meet with different stacks keep only the part they share at the top; what lies below it is
// unknown, and taking it is refused. (Such code exists: a "continue" inside a switch inside a loop leaves
// the switch value behind.)
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMOperator.h"

namespace {

// It stands among the item types so that one byte per item describes the whole stack; code that
// counts bytes has to refuse it first, because ItemSize gives 0 for it.
constexpr uint8_t kItemEnv = kVMStackItemWith;  // a with statement's environment record (its size varies)
// Counted in items, not bytes. It bounds the work a repeated copy can cause: one dup can ask for
// 65536 pushes.
constexpr size_t kDepthLimit = 4096;

using StackState = VMStackState;

const char* TypeName(uint32_t type) {
  switch (type) {
    case kVMTypeDouble:
      return "a real";
    case kVMTypeFloat:
      return "a float";
    case kVMTypeInt:
      return "an int32";
    case kVMTypeLong:
      return "an int64";
    case kVMTypeBool:
      return "a bool";
    case kVMTypeVariable:
      return "a value";
    case kVMTypeString:
      return "a string";
    case kItemEnv:
      return "a with record";
    default:
      return "an unknown item";
  }
}

// Relies on the plain number types being numbered up to kVMTypeBool; values, strings and with
// records must lie above it.
bool IsRaw(uint8_t item) { return item <= kVMTypeBool; }
uint32_t ItemSize(uint8_t item) { return item == kItemEnv ? 0 : VM_StackSize(item); }

// A worklist walk over the unit's words. Run has Decode mark the instruction starts and check each
// branch, then enters word 0 with an empty stack. Step applies one instruction to a copy of the
// state recorded for its word and hands the outcome to Flow, which records or merges it at the
// successor and queues that word when its state changed. A path ends at a ret, an exit, the end of
// the code, or an instruction that raises an error at run time. The first refusal stops the walk.
class Checker {
 public:
  // The code is not copied, so it must outlive the checker. A negative stringCount turns off the
  // check of string indices.
  Checker(const uint8_t* code, uint32_t length, int32_t stringCount)
      : m_code(code), m_length(length), m_stringCount(stringCount) {}

  VMCodeCheck Run();
  // After a Run that passed: the states before each word, unreached ones marked unknown.
  void TakeLayout(VMStackLayout* layout);

 private:
  // Returns false in every case, so a caller can write "return Fail(...)". The attribute counts
  // the hidden this as argument 1, hence 3 and 4.
  bool Fail(uint32_t pc, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool Decode();
  bool Step(uint32_t pc, StackState s);
  bool Flow(uint32_t from, uint32_t to, const StackState& s);
  void End(const StackState& s);

  // Takes the top item, which must be of type want; false after the failure.
  bool Take(uint32_t pc, StackState* s, uint8_t want);
  bool TakeOneOf(uint32_t pc, StackState* s, std::initializer_list<uint8_t> allowed, uint8_t* got);
  bool Put(uint32_t pc, StackState* s, uint8_t item);
  bool Empty(uint32_t pc, const StackState& s);

  const uint8_t* m_code;
  uint32_t m_length;
  int32_t m_stringCount;
  // Has one entry more than m_states: the end of the code counts as a start, since a branch may go
  // there.
  std::vector<uint8_t> m_isStart;  // per word
  // The stack before each word, bottom item first; an entry means something only where m_seen is
  // set.
  std::vector<StackState> m_states;
  std::vector<uint8_t> m_seen;
  // Byte offsets still to step. An offset can be queued twice when its state changes while it
  // waits; the second step then just repeats the first.
  std::vector<uint32_t> m_work;
  VMCodeCheck m_result;
};

bool Checker::Fail(uint32_t pc, const char* format, ...) {
  // The first failure is kept; a later one would only blur where the trouble began.
  if (m_result.message[0] != '\0') return false;
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A unit shorter than one word has nothing to read here, so the message shows 0 instead.
  uint32_t word = pc + 4 <= m_length ? VM_Get32(m_code + pc) : 0;
  std::snprintf(m_result.message, sizeof m_result.message, "%s at %u (word 0x%08X)", text, pc, word);
  return false;
}

bool KnownOpcode(uint32_t op) {
  // One range test covers conversions, arithmetic and comparisons, so it depends on these opcodes
  // being numbered without a gap.
  if (op >= kVMOpConv && op <= kVMOpSgt) return true;
  switch (op) {
    case kVMOpPop:
    case kVMOpDup:
    case kVMOpRet:
    case kVMOpExit:
    case kVMOpPopz:
    case kVMOpB:
    case kVMOpBt:
    case kVMOpBf:
    case kVMOpPushEnv:
    case kVMOpPopEnv:
    case kVMOpPush:
    case kVMOpCall:
    case kVMOpBreak:
      return true;
    default:
      return false;
  }
}

bool IsBranch(uint32_t word) {
  uint32_t op = word >> 24;
  // This form of popenv carries a marker in place of an offset, so it has no target to check or
  // follow.
  if (op == kVMOpPopEnv && ((word >> 16) & 0xFF) == kVMPopEnvBreakOut) return false;
  return op == kVMOpB || op == kVMOpBt || op == kVMOpBf || op == kVMOpPushEnv || op == kVMOpPopEnv;
}

// The low 24 bits are a signed count of words from the branch itself. The left shift drops the
// opcode and the right shift spreads the sign: 0xFFFFFE at pc 20 is -2 words, so the target is 12.
// The sum is made in 64 bits so that a target before the code stays negative for Decode to see.
int64_t BranchTarget(uint32_t pc, uint32_t word) {
  return static_cast<int64_t>(pc) + static_cast<int64_t>(static_cast<int32_t>(word << 8) >> 8) * 4;
}

// Bit 0x40 of the opcode says that an operand follows the word, and the type in bits 16 to 19
// gives its size.
uint32_t InstructionBytes(uint32_t word) {
  uint32_t op = word >> 24;
  return 4 + ((op & 0x40) != 0 ? VM_OperandSize((word >> 16) & 0xF) : 0);
}

// Reads the unit from front to back, unreachable code included. Branches need a second pass,
// because the start marks ahead of a forward branch do not exist yet during the first.
bool Checker::Decode() {
  if (m_length % 4 != 0) return Fail(0, "code of %u bytes, not whole words", m_length);
  m_isStart.assign(m_length / 4 + 1, 0);
  for (uint32_t pc = 0; pc < m_length;) {
    uint32_t word = VM_Get32(m_code + pc);
    if (!KnownOpcode(word >> 24)) return Fail(pc, "unknown instruction");
    uint32_t bytes = InstructionBytes(word);
    // Compared by subtraction, as pc + bytes could wrap for a length near the top of 32 bits.
    if (bytes > m_length - pc) return Fail(pc, "an operand that runs past the end of the code");
    m_isStart[pc / 4] = 1;
    pc += bytes;
  }
  m_isStart[m_length / 4] = 1;
  for (uint32_t pc = 0; pc < m_length; pc += InstructionBytes(VM_Get32(m_code + pc))) {
    uint32_t word = VM_Get32(m_code + pc);
    if (!IsBranch(word)) continue;
    int64_t target = BranchTarget(pc, word);
    if (target < 0 || target > m_length || !m_isStart[static_cast<size_t>(target / 4)])
      return Fail(pc, "a branch that leaves the code or lands inside an instruction");
  }
  return true;
}

// Tells the two kinds of empty apart: with floor set there may be items below, but of unknown
// type; without it this is the real bottom of the stack.
bool Checker::Empty(uint32_t pc, const StackState& s) {
  if (s.floor) return Fail(pc, "an instruction that takes an item the paths leading to it left differently");
  return Fail(pc, "an instruction that takes more items than the stack holds");
}

// The types must be equal; nothing is converted, so a bool is refused where an int32 is wanted.
bool Checker::Take(uint32_t pc, StackState* s, uint8_t want) {
  if (s->items.empty()) return Empty(pc, *s);
  uint8_t top = s->items.back();
  if (top != want) return Fail(pc, "an instruction that expects %s and finds %s", TypeName(want), TypeName(top));
  s->items.pop_back();
  return true;
}

// For instructions that accept several types alike; got may be null when the caller does not need
// to know which one it was.
bool Checker::TakeOneOf(uint32_t pc, StackState* s, std::initializer_list<uint8_t> allowed, uint8_t* got) {
  if (s->items.empty()) return Empty(pc, *s);
  uint8_t top = s->items.back();
  if (std::find(allowed.begin(), allowed.end(), top) == allowed.end())
    return Fail(pc, "an instruction that cannot take %s", TypeName(top));
  s->items.pop_back();
  if (got != nullptr) *got = top;
  return true;
}

bool Checker::Put(uint32_t pc, StackState* s, uint8_t item) {
  if (s->items.size() >= kDepthLimit) return Fail(pc, "a stack deeper than %zu items", kDepthLimit);
  s->items.push_back(item);
  return true;
}

// Records that the stack s reaches the word at to. The walk ends because a merge can only set
// floor or shorten the recorded items, so a word is queued again a limited number of times.
bool Checker::Flow(uint32_t from, uint32_t to, const StackState& s) {
  if (to >= m_length) {
    End(s);
    return true;
  }
  size_t slot = to / 4;
  if (!m_seen[slot]) {
    m_seen[slot] = 1;
    m_states[slot] = s;
    m_work.push_back(to);
    return true;
  }
  StackState& known = m_states[slot];
  if (known == s) return true;
  // Keep the common top part; below it the paths differ.
  StackState merged;
  merged.floor = true;
  size_t a = known.items.size(), b = s.items.size();
  // Counted from the top down. With string, int32, value recorded and real, int32, value arriving
  // (bottom to top), k becomes 2 and int32, value stays, with floor set.
  size_t k = 0;
  while (k < a && k < b && known.items[a - 1 - k] == s.items[b - 1 - k]) ++k;
  merged.items.assign(known.items.end() - static_cast<ptrdiff_t>(k), known.items.end());
  if (merged == known) return true;
  known = merged;
  m_work.push_back(to);
  (void)from;
  return true;
}

void Checker::End(const StackState& s) {
  // An ending suits a reader of the result if the stack is known to be empty or has a value on
  // top. Any other ending, say with an int32 on top, clears resultOnTop for the whole unit but
  // does not refuse it.
  bool safe = (s.items.empty() && !s.floor) || (!s.items.empty() && s.items.back() == kVMTypeVariable);
  if (!safe) m_result.resultOnTop = false;
}

// Returns false only for a refusal. Returning true without calling Flow means the path ends here.
// The state comes by value, since the instruction edits it and Flow may change the recorded one,
// even for this same word.
bool Checker::Step(uint32_t pc, StackState s) {
  uint32_t word = VM_Get32(m_code + pc);
  uint32_t op = word >> 24;
  uint32_t first = (word >> 16) & 0xF, second = (word >> 20) & 0xF;
  uint32_t next = pc + InstructionBytes(word);
  const uint8_t* operand = m_code + pc + 4;

  // Takes what a variable reference left on the stack: the index on top, then the instance below
  // it, both int32. A flag set in the reference means that part is not on the stack, so with both
  // set nothing is taken.
  auto takeVariableReference = [&](uint32_t reference) {
    if ((reference & kVMVarNoIndex) == 0 && !Take(pc, &s, kVMTypeInt)) return false;
    if ((reference & kVMVarInstanceInWord) == 0 && !Take(pc, &s, kVMTypeInt)) return false;
    return true;
  };
  // The value a pop stores: false with no failure when the instruction always fails at run time.
  auto takeStoredValue = [&](bool* ends) {
    *ends = false;
    // A type not listed, such as a float, sets ends and takes nothing.
    switch (second) {
      case kVMTypeDouble:
      case kVMTypeInt:
      case kVMTypeLong:
      case kVMTypeBool:
      case kVMTypeString:
      case kVMTypeVariable:
        return Take(pc, &s, static_cast<uint8_t>(second));
      default:
        *ends = true;
        return true;
    }
  };

  // Two-operand instructions: the right operand is on top with type first, the left one lies below
  // it with type second.
  if (op >= kVMOpMul && op <= kVMOpSgt && op != kVMOpNeg && op != kVMOpNot) {
    bool compare = op >= kVMOpSlt;
    bool rightSlot = first == kVMTypeVariable || VM_StackSize(first) != 0;
    bool leftSlot = second == kVMTypeVariable || VM_StackSize(second) != 0;
    if (!rightSlot || !leftSlot || first == kVMTypeImmediate || second == kVMTypeImmediate ||
        first == kVMTypeDebugText || second == kVMTypeDebugText)
      return true;  // fails at run time before it touches the stack
    if (!Take(pc, &s, static_cast<uint8_t>(first)) || !Take(pc, &s, static_cast<uint8_t>(second))) return false;
    int32_t result;
    // A value on either side decides the result without the type table: int32 times value gives a
    // value, int32 less than value gives a bool.
    if (first == kVMTypeVariable || second == kVMTypeVariable)
      result = compare ? kVMTypeBool : kVMTypeVariable;
    else
      result = VM_BinaryResultType(op, second, first);
    if (result < 0) return true;  // an error at run time: the path ends
    if (!Put(pc, &s, static_cast<uint8_t>(result))) return false;
    return Flow(pc, next, s);
  }

  switch (op) {
    case kVMOpConv:
      // A conversion that does not exist ends the path; it is not a reason to refuse the unit.
      if (!VM_ConvExists(first, second)) return true;
      if (!Take(pc, &s, static_cast<uint8_t>(first)) || !Put(pc, &s, static_cast<uint8_t>(second))) return false;
      return Flow(pc, next, s);
    case kVMOpNeg:
    case kVMOpNot:
      if (first == kVMTypeString) {
        if (!Take(pc, &s, kVMTypeString)) return false;
        return true;  // "Cannot operate on string type"
      }
      // For the types left over the instruction leaves the stack as it is.
      if (first == kVMTypeVariable || IsRaw(static_cast<uint8_t>(first))) {
        if (!Take(pc, &s, static_cast<uint8_t>(first)) || !Put(pc, &s, static_cast<uint8_t>(first))) return false;
      }
      return Flow(pc, next, s);
    case kVMOpPush:
      switch (first) {
        case kVMTypeImmediate:
          if (!Put(pc, &s, kVMTypeInt)) return false;
          break;
        case kVMTypeVariable:
          if (!takeVariableReference(VM_Get32(operand)) || !Put(pc, &s, kVMTypeVariable)) return false;
          break;
        case kVMTypeString: {
          uint32_t index = VM_Get32(operand);
          // The comparison is unsigned, so an index with its top bit set is refused as too large.
          if (m_stringCount >= 0 && index >= static_cast<uint32_t>(m_stringCount))
            return Fail(pc, "a string %u past the string table's %d entries", index, m_stringCount);
          if (!Put(pc, &s, kVMTypeString)) return false;
          break;
        }
        case kVMTypeDebugText:
          return Fail(pc, "a text of the debugger's table");
        default:
          // A type that takes no room on the stack pushes nothing.
          if (VM_StackSize(first) != 0 && !Put(pc, &s, static_cast<uint8_t>(first))) return false;
          break;
      }
      return Flow(pc, next, s);
    case kVMOpPop: {
      if (first == kVMTypeImmediate) {
        // The swap form: the top item goes below the N bytes above it, then the stack moves by M bytes.
        if (!IsRaw(static_cast<uint8_t>(second)) && second != kVMTypeVariable && second != kVMTypeString)
          return true;  // malformed at run time
        // Both counts are signed bytes in units of four bytes: 2 stands for 8 bytes, 0xFF for -4.
        int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
        int32_t move = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        if (below < 0) return true;
        if (!Take(pc, &s, static_cast<uint8_t>(second))) return false;
        size_t k = s.items.size();
        int32_t bytes = 0;
        // Walks down whole items until they cover the distance. With string, int32, int32, value
        // (bottom to top) and below 8, the value is lifted off, the two int32 are passed, and the
        // stack becomes string, value, int32, int32.
        while (bytes < below) {
          if (k == 0) return Empty(pc, s);
          uint8_t item = s.items[--k];
          if (item == kItemEnv) return Fail(pc, "a swap across a with record");
          bytes += static_cast<int32_t>(ItemSize(item));
        }
        // A distance of 4 that meets an eight-byte item overshoots to 8; the moved item would land
        // in its middle.
        if (bytes != below) return Fail(pc, "a swap that splits an item");
        s.items.insert(s.items.begin() + static_cast<ptrdiff_t>(k), static_cast<uint8_t>(second));
        // A positive move drops whole items from the top, after the insertion, so the moved item
        // itself can be among them.
        if (move > 0) {
          int32_t dropped = 0;
          while (dropped < move) {
            if (s.items.empty()) return Empty(pc, s);
            uint8_t item = s.items.back();
            if (item == kItemEnv) return Fail(pc, "a swap that drops a with record");
            dropped += static_cast<int32_t>(ItemSize(item));
            s.items.pop_back();
          }
          if (dropped != move) return Fail(pc, "a swap that splits an item");
        }
        // A negative move uncovers room, described as one int32 for each four bytes: -8 adds two.
        for (int32_t added = 0; added < -move; added += 4)
          if (!Put(pc, &s, kVMTypeInt)) return false;
        return Flow(pc, next, s);
      }
      if (first != kVMTypeVariable && first != kVMTypeInt) return true;  // malformed at run time
      uint32_t reference = VM_Get32(operand);
      bool ends = false;
      // The two forms differ in order. With int32 as the first type the stored value is on top of
      // the reference's items; with a value as the first type it lies below them. Taking them the
      // wrong way round would mistake an index for the value.
      if (first == kVMTypeInt) {
        if (!takeStoredValue(&ends)) return false;
        if (ends) return true;
        if (!takeVariableReference(reference)) return false;
      } else {
        if (!takeVariableReference(reference) || !takeStoredValue(&ends)) return false;
        if (ends) return true;
      }
      return Flow(pc, next, s);
    }
    case kVMOpDup: {
      // The field holds one less than the count, so 0 still means one.
      uint32_t count = (word & 0xFFFF) + 1;
      // Values and strings are copied from the top item alone, count times over; only raw types
      // copy a block.
      if (first == kVMTypeVariable || first == kVMTypeString) {
        if (s.items.empty()) return Empty(pc, s);
        if (s.items.back() != first)
          return Fail(pc, "an instruction that expects %s and finds %s", TypeName(first), TypeName(s.items.back()));
        for (uint32_t k = 0; k < count; ++k)
          if (!Put(pc, &s, static_cast<uint8_t>(first))) return false;
        return Flow(pc, next, s);
      }
      if (!IsRaw(static_cast<uint8_t>(first))) return Flow(pc, next, s);
      // A raw copy is measured in bytes, whatever raw items make them up: a count of 2 with type
      // int32 may cover two int32 or one eight-byte item. The items keep their own types in the
      // copy.
      uint32_t bytes = count * VM_StackSize(first);
      uint32_t covered = 0;
      size_t k = s.items.size();
      while (covered < bytes) {
        if (k == 0) return Empty(pc, s);
        uint8_t item = s.items[--k];
        if (!IsRaw(item)) return Fail(pc, "a copy of raw bytes that holds %s", TypeName(item));
        covered += ItemSize(item);
      }
      if (covered != bytes) return Fail(pc, "a copy that splits an item");
      // Copied out first, because pushing onto the same vector could move the items being read.
      std::vector<uint8_t> block(s.items.begin() + static_cast<ptrdiff_t>(k), s.items.end());
      for (uint8_t item : block)
        if (!Put(pc, &s, item)) return false;
      return Flow(pc, next, s);
    }
    case kVMOpPopz:
      switch (first) {
        case kVMTypeVariable:
        case kVMTypeString:
          if (!Take(pc, &s, static_cast<uint8_t>(first))) return false;
          break;
        case kVMTypeDouble:
        case kVMTypeLong:
          // Discarding raw bytes depends on their size only, so types of equal size may stand for
          // each other. Values and strings above must match exactly.
          if (!TakeOneOf(pc, &s, {kVMTypeDouble, kVMTypeLong}, nullptr)) return false;
          break;
        case kVMTypeInt:
        case kVMTypeFloat:
        case kVMTypeBool:
          if (!TakeOneOf(pc, &s, {kVMTypeInt, kVMTypeFloat, kVMTypeBool}, nullptr)) return false;
          break;
        default:
          break;
      }
      return Flow(pc, next, s);
    case kVMOpBreak:
      // The index check only looks at the top item and leaves it; other breaks do not touch the
      // stack.
      if ((word & 0xFFFF) == kVMBreakIndexCheck) {
        if (s.items.empty()) return Empty(pc, s);
        if (s.items.back() != kVMTypeInt) return Fail(pc, "an index check of %s", TypeName(s.items.back()));
      }
      return Flow(pc, next, s);
    case kVMOpB:
      // Decode has already placed the target between 0 and m_length, so the narrowing loses
      // nothing.
      return Flow(pc, static_cast<uint32_t>(BranchTarget(pc, word)), s);
    case kVMOpBt:
    case kVMOpBf:
      if (!TakeOneOf(pc, &s, {kVMTypeInt, kVMTypeBool}, nullptr)) return false;
      // Either way may be taken at run time, so both successors get the stack without the
      // condition.
      return Flow(pc, next, s) && Flow(pc, static_cast<uint32_t>(BranchTarget(pc, word)), s);
    case kVMOpPushEnv:
      // The int32 naming the instances gives way to the record. Both the body and the branch
      // target start with it, as a popenv must find it on top either way.
      if (!Take(pc, &s, kVMTypeInt) || !Put(pc, &s, kItemEnv)) return false;
      return Flow(pc, next, s) && Flow(pc, static_cast<uint32_t>(BranchTarget(pc, word)), s);
    case kVMOpPopEnv: {
      bool breakOut = ((word >> 16) & 0xFF) == kVMPopEnvBreakOut;
      if (s.items.empty()) return Empty(pc, s);
      if (s.items.back() != kItemEnv) return Fail(pc, "a popenv that finds %s", TypeName(s.items.back()));
      // The way back into the body keeps the record, so this has to come before it is popped for
      // the way out. The break-out form has only the way out.
      if (!breakOut && !Flow(pc, static_cast<uint32_t>(BranchTarget(pc, word)), s)) return false;
      s.items.pop_back();
      return Flow(pc, next, s);
    }
    case kVMOpCall: {
      if (first != kVMTypeInt) return true;  // "DoCall :: Execution Engine type error"
      uint32_t count = word & 0xFFFF;
      int32_t index = static_cast<int32_t>(VM_Get32(operand));
      if (index < 0) return Fail(pc, "a call of function %d", index);
      // A script has kArgumentSlots argument slots; a built-in or an extension function takes any count.
      bool script = index >= kCallableScriptBase && index < kCallableExtensionBase;
      if (script && count > static_cast<uint32_t>(kArgumentSlots))
        return Fail(pc, "a call of a script with %u arguments", count);
      if (index < kCallableScriptBase && index >= g_BuiltInFunctionCount)
        return Fail(pc, "a call of built-in function %d, which does not exist", index);
      // Each argument must already be a value. The call always leaves one value, so two arguments
      // shrink the stack by one item and none grows it by one.
      for (uint32_t k = 0; k < count; ++k)
        if (!Take(pc, &s, kVMTypeVariable)) return false;
      if (!Put(pc, &s, kVMTypeVariable)) return false;
      return Flow(pc, next, s);
    }
    case kVMOpRet:
      // Ends the path with its own value, so End is not asked; items left below the value do not
      // matter.
      return Take(pc, &s, kVMTypeVariable);
    case kVMOpExit:
      End(s);
      return true;
    default:
      return Fail(pc, "unknown instruction");
  }
}

VMCodeCheck Checker::Run() {
  // Assumed until a path's end disproves it, so it means something only when ok is set as well.
  m_result.resultOnTop = true;
  if (!Decode()) return m_result;
  // There is no entry for the end of the code; Flow hands that case to End before it looks up a
  // slot.
  m_states.assign(m_length / 4, StackState{});
  m_seen.assign(m_length / 4, 0);
  if (m_length == 0) {
    m_result.ok = true;
    return m_result;
  }
  // Execution starts with a stack known to be empty, so floor is not set and taking an item at
  // once is refused.
  Flow(0, 0, StackState{});
  while (!m_work.empty()) {
    uint32_t pc = m_work.back();
    m_work.pop_back();
    if (!Step(pc, m_states[pc / 4])) return m_result;
  }
  m_result.ok = true;
  return m_result;
}

// Moves the tables out, so the checker cannot be used again afterwards.
void Checker::TakeLayout(VMStackLayout* layout) {
  // An unreached word still has the default state, which would read as a stack known to be empty;
  // floor makes it unknown. Operand words get the same mark.
  for (size_t k = 0; k < m_states.size(); ++k)
    if (!m_seen[k]) m_states[k].floor = true;
  layout->states = std::move(m_states);
  layout->isStart = std::move(m_isStart);
}

}  // namespace

// Repeats the whole check without a string table, hence the -1. The layout is cleared first, so a
// refused unit leaves it empty.
bool VM_StackLayout(const uint8_t* code, uint32_t length, VMStackLayout* layout) {
  *layout = VMStackLayout{};
  Checker checker(code, length, -1);
  if (!checker.Run().ok) return false;
  checker.TakeLayout(layout);
  return true;
}

// In the result, message explains a refusal, and resultOnTop counts only when ok is true, as a
// refused unit was not walked to its end.
VMCodeCheck VM_CheckCode(const uint8_t* code, uint32_t length, int32_t stringCount) {
  Checker checker(code, length, stringCount);
  return checker.Run();
}
