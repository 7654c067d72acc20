// Breakpoints and stepping: the code address space the debugger sees, the breakpoint table, the step state
// and the check the virtual machine runs before each instruction while a debugger server exists.
//
// Breakpoints are not written into the code: the check compares each instruction's address with the
// table, so the words stay the originals (what the game-structure packet sends and what runs after the
// stop). A block holding a breakpoint gets its fused words back (their first words are the only ones a
// fused handler changes), so every instruction of it passes the check.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Support/Support_Clock.h"

namespace {

constexpr uint32_t kAddressLimit = 0x80000000u;
constexpr uint32_t kFirstBase = 16;  // 0 names no block

struct Layout {
  int32_t loadedCount = -1;
  std::vector<uint32_t> bases;                           // per code index; kDebugNoCode for an entry without bytecode
  std::unordered_map<const VMBuffer*, int32_t> indexOf;  // every loaded unit made from an entry
};
Layout g_Layout;

struct Breakpoint {
  uint32_t address;
  int32_t codeIndex;
  int32_t offset;
};
std::vector<Breakpoint> g_Breakpoints;

struct StepState {
  int32_t mode = kStepNone;
  const char* source = nullptr;  // the origin's source text
  int32_t line = -1;
  int32_t depth = 0;
  // The instruction the game stopped at runs once before the check may stop there again.
  const VMContext* resumeContext = nullptr;
  int32_t resumePc = -1;
  VMContext* stopped = nullptr;
};
StepState g_Step;
int32_t g_PollCounter = 0;

// The code entries lie in the space in code index order; the units made from them (an event, a script,
// a creation code: several may share an entry) are found through their buffers.
void UpdateLayout() {
  if (g_Layout.loadedCount == g_LoadedCodeCount && !g_Layout.bases.empty()) return;
  g_Layout = Layout{};
  g_Layout.loadedCount = g_LoadedCodeCount;
  uint64_t next = kFirstBase;
  for (int32_t i = 0, n = Runner_GetCodeCount(); i < n; ++i) {
    CodeEntryView entry{};
    if (!Runner_GetCodeEntry(i, &entry) || entry.length == 0 || next + entry.length >= kAddressLimit) {
      g_Layout.bases.push_back(kDebugNoCode);
      continue;
    }
    g_Layout.bases.push_back(static_cast<uint32_t>(next));
    next = (next + entry.length + 15) & ~uint64_t{15};
  }
  for (CCode* code = g_LoadedCodeList; code != nullptr; code = code->next)
    if (code->bytecode != nullptr && code->codeIndex >= 0) g_Layout.indexOf[code->bytecode] = code->codeIndex;
}

int32_t IndexOf(const VMBuffer* buffer) {
  auto found = g_Layout.indexOf.find(buffer);
  return found != g_Layout.indexOf.end() ? found->second : -1;
}

// True when offset starts an instruction of the entry (its words as the file has them).
bool IsInstruction(const CodeEntryView& entry, int32_t offset) {
  for (int32_t at = 0; at + 4 <= static_cast<int32_t>(entry.length);) {
    if (at == offset) return true;
    if (at > offset) return false;
    uint32_t word = VM_Get32(entry.bytecode + at);
    at += 4 + ((word >> 24 & 0x40) != 0 ? static_cast<int32_t>(VM_OperandSize((word >> 16) & 0xF)) : 0);
  }
  return false;
}

// The block's words go back to their originals, and it is not fused again. Its translation keeps the
// parts every run needs (the end word behind the code, the local slots): a block not yet translated is
// translated with nothing fused, and a translated one gets its original words back over the copy, which
// leaves its end word and slots as they are.
void Unfuse(VMBuffer* block) {
  if (!block->m_fused) {
    bool fuse = g_VMFuse;
    g_VMFuse = false;
    VM_FuseCode(block);
    g_VMFuse = fuse;
    return;
  }
  if (block->m_pristine != nullptr && block->m_pristine != block->m_data)
    std::memcpy(block->m_data, block->m_pristine, static_cast<size_t>(block->m_size) & ~size_t{3});
}

int32_t LineAt(const VMContext* context) {
  const uint8_t* entry = VM_FindDebugEntry(VM_ContextDebugLines(context), context->pc);
  return entry != nullptr ? VM_GetSourceLine(entry, VM_ContextSourceText(context), nullptr) : -1;
}

bool StepStops(const VMContext* context) {
  if (VM_ContextSourceText(context) == nullptr || VM_ContextDebugLines(context) == nullptr) return false;
  int32_t line = LineAt(context);
  bool otherText = VM_ContextSourceText(context) != g_Step.source;
  if (!otherText && line == g_Step.line) return false;
  switch (g_Step.mode) {
    case 0:
      return true;
    case 1:
      return context->callDepth <= g_Step.depth;
    case 2:
      return context->callDepth <= g_Step.depth && otherText;
    default:
      return false;
  }
}

// While the debugger's checks run, a breakpoint or a step asks for every instruction as the file has it.
void UpdateChecks() {
  if (g_VMDebugChecks == 0) return;
  g_VMDebugChecks = g_Step.mode >= 0 || !g_Breakpoints.empty() ? kVMDebugPlain : 1;
}

bool AtBreakpoint(const VMContext* context) {
  UpdateLayout();
  int32_t index = IndexOf(context->codeBuffer);
  if (index < 0) return false;
  for (const Breakpoint& b : g_Breakpoints)
    if (b.codeIndex == index && b.offset == context->pc) return true;
  return false;
}

// The game stands at context's instruction until the debugger lets it go on; the instruction then runs
// without stopping again.
void StopAt(VMContext* context) {
  g_Step.mode = kStepNone;
  UpdateChecks();
  Profiler_SetPaused(true);
  VMContext* outer = g_Step.stopped;
  g_Step.stopped = context;
  Debug_WaitWhilePaused();
  g_Step.stopped = outer;
  g_Step.resumeContext = context;
  g_Step.resumePc = context->pc;
}

}  // namespace

uint32_t Debug_CodeAddress(int32_t codeIndex) {
  UpdateLayout();
  return codeIndex >= 0 && codeIndex < static_cast<int32_t>(g_Layout.bases.size()) ? g_Layout.bases[codeIndex]
                                                                                   : kDebugNoCode;
}

uint32_t Debug_BufferAddress(const VMBuffer* buffer, int32_t offset) {
  UpdateLayout();
  int32_t index = IndexOf(buffer);
  if (index < 0 || g_Layout.bases[index] == kDebugNoCode) return kDebugNoCode;
  return g_Layout.bases[index] + static_cast<uint32_t>(offset);
}

void VM_InitBreakpoints() {
  g_Breakpoints.clear();
  g_Step = StepState{};
  g_Layout = Layout{};
  UpdateChecks();
}

bool VM_SetBreakpoint(uint32_t address) {
  UpdateLayout();
  for (const Breakpoint& b : g_Breakpoints)
    if (b.address == address) return true;
  if (static_cast<int32_t>(g_Breakpoints.size()) >= kBreakpointTableSize) return false;
  // The entry whose range holds the address: the last base at or below it.
  for (int32_t index = static_cast<int32_t>(g_Layout.bases.size()) - 1; index >= 0; --index) {
    uint32_t base = g_Layout.bases[index];
    if (base == kDebugNoCode || base > address) continue;
    CodeEntryView entry{};
    int32_t offset = static_cast<int32_t>(address - base);
    if (!Runner_GetCodeEntry(index, &entry) || offset >= static_cast<int32_t>(entry.length) ||
        !IsInstruction(entry, offset))
      return false;
    for (CCode* code = g_LoadedCodeList; code != nullptr; code = code->next)
      if (code->codeIndex == index && code->bytecode != nullptr) Unfuse(code->bytecode);
    g_Breakpoints.push_back({address, index, offset});
    UpdateChecks();
    return true;
  }
  return false;
}

void VM_ClearBreakpoint(uint32_t address) {
  std::erase_if(g_Breakpoints, [address](const Breakpoint& b) { return b.address == address; });
  UpdateChecks();
}

void VM_ClearAllBreakpoints() {
  g_Breakpoints.clear();
  UpdateChecks();
}

int32_t VM_BreakpointCount() { return static_cast<int32_t>(g_Breakpoints.size()); }

void Debug_SetStepMode(int32_t mode) {
  VMContext* at = g_Step.stopped;
  if (at != nullptr) {
    g_Step.source = VM_ContextSourceText(at);
    g_Step.line = VM_ContextSourceText(at) != nullptr && VM_ContextDebugLines(at) != nullptr ? LineAt(at) : -1;
    g_Step.depth = at->callDepth;
  } else {
    g_Step.source = nullptr;
    g_Step.line = -1;
    g_Step.depth = 0;
  }
  g_Step.mode = mode;
  UpdateChecks();
}

void Debug_ClearStepOrigin() {
  g_Step.source = nullptr;
  g_Step.line = -1;
}

VMContext* Debug_StoppedContext() { return g_Step.stopped; }

bool Debug_StepRequested() { return g_Step.mode >= 0; }

bool Debug_VMCheck(VMContext* context) {
  if (++g_PollCounter >= 20000) {
    g_PollCounter = 0;
    if (Clock_GetMicroseconds() - g_DebugLink.lastService > 500000) Debug_Update();
  }
  if (g_Step.resumeContext == context && g_Step.resumePc == context->pc) {
    g_Step.resumeContext = nullptr;
    return true;
  }
  g_Step.resumeContext = nullptr;
  bool stop = (g_Step.mode >= 0 && StepStops(context)) || (!g_Breakpoints.empty() && AtBreakpoint(context));
  if (stop && g_DebugLink.connected) StopAt(context);
  return true;
}

void Debug_BreakStop(VMContext* context) {
  // Not inside a watch (its own hook is in place then), and not a second time where a breakpoint or a
  // step has just stopped.
  if (!g_DebugLink.connected || g_VMDebugHook != Debug_VMCheck) return;
  if (g_Step.resumeContext == context && g_Step.resumePc == context->pc) return;
  StopAt(context);
  // The stop is over once the word is passed.
  g_Step.resumeContext = nullptr;
}
