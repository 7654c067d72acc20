// Breakpoints and stepping: the code address space the debugger sees, the breakpoint table, the step state
// and the check the virtual machine runs before each instruction while a debugger server exists.
//
// Breakpoints are not written into the code: the check compares each instruction's address with the
// table, so the words stay the originals (what the game-structure packet sends and what runs after the
// stop). A block holding a breakpoint gets its fused words back (their first words are the only ones a
// fused handler changes), so every instruction of it passes the check.
//
// Code compiled from source text while the game runs has no entry in the code list: each such unit gets a
// range of its own behind the list's blocks the first time the debugger is given its address (a stopped
// state or call stack naming it, an event or moment of the game-structure packet), kept while it lives.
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
  uint32_t end = kFirstBase;                             // behind the code list's last block
  std::unordered_map<const VMBuffer*, int32_t> indexOf;  // every loaded unit made from an entry
};
Layout g_Layout;

// Units compiled at run time, by their buffers; bases rise in the order they were handed out.
struct CompiledUnit {
  uint32_t base;
  uint32_t length;
};
std::unordered_map<const VMBuffer*, CompiledUnit> g_Compiled;
uint32_t g_NextCompiledBase = 0;  // 0 until the first unit is placed behind the code list

// A breakpoint is on a code entry (every loaded unit made from it) or on one compiled unit.
struct Breakpoint {
  uint32_t address;
  int32_t codeIndex;
  const VMBuffer* unit;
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
  g_Layout.end = static_cast<uint32_t>(next);
  for (CCode* code = g_LoadedCodeList; code != nullptr; code = code->next)
    if (code->bytecode != nullptr && code->codeIndex >= 0) g_Layout.indexOf[code->bytecode] = code->codeIndex;
}

int32_t IndexOf(const VMBuffer* buffer) {
  auto found = g_Layout.indexOf.find(buffer);
  return found != g_Layout.indexOf.end() ? found->second : -1;
}

// The words of a block as they were before any translation.
const uint8_t* OriginalWords(const VMBuffer* block) {
  return block->m_fused && block->m_pristine != nullptr ? block->m_pristine : block->m_data;
}

// The address of a compiled unit, placed behind the last one handed out when it has none yet.
uint32_t CompiledAddress(const VMBuffer* block) {
  auto found = g_Compiled.find(block);
  if (found != g_Compiled.end()) return found->second.base;
  if (g_NextCompiledBase == 0) g_NextCompiledBase = g_Layout.end;
  auto length = static_cast<uint32_t>(block->m_size > 0 ? block->m_size : 0);
  if (length == 0 || static_cast<uint64_t>(g_NextCompiledBase) + length >= kAddressLimit) return kDebugNoCode;
  uint32_t base = g_NextCompiledBase;
  g_Compiled.emplace(block, CompiledUnit{base, length});
  g_NextCompiledBase = (base + length + 15) & ~uint32_t{15};
  return base;
}

// A freed unit's range is never handed out again; breakpoints in it go with it.
void ForgetBuffer(const VMBuffer* block) {
  if (g_Compiled.empty() || g_Compiled.erase(block) == 0) return;
  std::erase_if(g_Breakpoints, [block](const Breakpoint& b) { return b.unit == block; });
}

// True when offset starts an instruction of the words (as the file or the compiler made them).
bool IsInstruction(const uint8_t* words, uint32_t length, int32_t offset) {
  for (int32_t at = 0; at + 4 <= static_cast<int32_t>(length);) {
    if (at == offset) return true;
    if (at > offset) return false;
    uint32_t word = VM_Get32(words + at);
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

// The compiler keys each statement of its line table by the statement's first offset + 4 (where an error
// in it is looked up); a debug file keys it by the offset itself.
int32_t LineAt(const VMContext* context) {
  UpdateLayout();
  int32_t at = IndexOf(context->codeBuffer) < 0 ? context->pc + 4 : context->pc;
  const uint8_t* entry = VM_FindDebugEntry(VM_ContextDebugLines(context), at);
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
  int32_t index = -2;  // looked up once, for the first breakpoint on a code entry at this position
  for (const Breakpoint& b : g_Breakpoints) {
    if (b.offset != context->pc) continue;
    if (b.unit != nullptr) {
      if (b.unit == context->codeBuffer) return true;
      continue;
    }
    if (index == -2) index = IndexOf(context->codeBuffer);
    if (b.codeIndex == index) return true;
  }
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
  if (buffer == nullptr) return kDebugNoCode;
  UpdateLayout();
  int32_t index = IndexOf(buffer);
  uint32_t base = index >= 0 ? g_Layout.bases[index] : CompiledAddress(buffer);
  return base == kDebugNoCode ? kDebugNoCode : base + static_cast<uint32_t>(offset);
}

uint32_t Debug_UnitAddress(const CCode* code) {
  if (code == nullptr) return kDebugNoCode;
  return code->codeIndex >= 0 ? Debug_CodeAddress(code->codeIndex) : Debug_BufferAddress(code->bytecode, 0);
}

void Debug_TrackFreedCode(bool on) { g_VMBufferFreed = on ? ForgetBuffer : nullptr; }

void VM_InitBreakpoints() {
  g_Breakpoints.clear();
  g_Step = StepState{};
  g_Layout = Layout{};
  g_Compiled.clear();
  g_NextCompiledBase = 0;
  UpdateChecks();
}

bool VM_SetBreakpoint(uint32_t address) {
  UpdateLayout();
  for (const Breakpoint& b : g_Breakpoints)
    if (b.address == address) return true;
  if (static_cast<int32_t>(g_Breakpoints.size()) >= kBreakpointTableSize) return false;
  if (address >= g_Layout.end) {
    for (const auto& [unit, range] : g_Compiled) {
      if (address < range.base || address - range.base >= range.length) continue;
      auto offset = static_cast<int32_t>(address - range.base);
      if (!IsInstruction(OriginalWords(unit), range.length, offset)) return false;
      Unfuse(const_cast<VMBuffer*>(unit));
      g_Breakpoints.push_back({address, -1, unit, offset});
      UpdateChecks();
      return true;
    }
    return false;
  }
  // The entry whose range holds the address: the last base at or below it.
  for (int32_t index = static_cast<int32_t>(g_Layout.bases.size()) - 1; index >= 0; --index) {
    uint32_t base = g_Layout.bases[index];
    if (base == kDebugNoCode || base > address) continue;
    CodeEntryView entry{};
    int32_t offset = static_cast<int32_t>(address - base);
    if (!Runner_GetCodeEntry(index, &entry) || offset >= static_cast<int32_t>(entry.length) ||
        !IsInstruction(entry.bytecode, entry.length, offset))
      return false;
    for (CCode* code = g_LoadedCodeList; code != nullptr; code = code->next)
      if (code->codeIndex == index && code->bytecode != nullptr) Unfuse(code->bytecode);
    g_Breakpoints.push_back({address, index, nullptr, offset});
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
