// Watches (command 9): bytecode the debugger compiled, patched with its fix-ups, checked as a game file's
// code is and run on its own "watch" run where an error only raises a flag; and the local values of a
// stopped frame (command 11).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Variable/Variable_List.h"

namespace {

// A watch that runs longer than this many instructions is ended as failed (the game waits meanwhile).
constexpr int64_t kWatchInstructionLimit = 10'000'000;
constexpr uint32_t kPushString = 0xC0060000u;
constexpr int32_t kFrameBlocksSent = 10;

int64_t g_WatchInstructions = 0;

bool WatchBudget(VMContext*) {
  if (++g_WatchInstructions <= kWatchInstructionLimit) return true;
  g_ErrorRaised = 1;
  return false;
}

// The instance a watch runs on when no frame is stopped: outside every room and list, made once.
std::unique_ptr<CInstance> g_WatchInstance;

CInstance* DummyInstance() {
  if (!g_WatchInstance) g_WatchInstance = std::make_unique<CInstance>(0.0f, 0.0f, -1, -1, false);
  return g_WatchInstance.get();
}

// True when the word at offset of code lies whole inside it.
bool WordInside(const std::vector<uint8_t>& code, uint32_t offset) {
  return offset <= code.size() && code.size() - offset >= 4;
}

struct Watch {
  std::vector<uint8_t> code;
  bool ok = true;         // every fix-up was accepted
  int32_t strings = 0;    // the string table entries the code may name
};

// Reads one watch's bytecode and fix-ups and, with apply, applies them (a refused one clears ok); false
// when the request ends before the watch does. Without apply it only reads: no name is added anywhere.
bool ReadWatch(DebugRequest& in, Watch* watch, bool apply) {
  std::vector<uint8_t>* code = &watch->code;
  bool& ok = watch->ok;
  watch->strings = Runner_GetStringCount() > 0 ? Runner_GetStringCount() : 0;
  std::string source;
  uint32_t n;
  const uint8_t* bytes;
  if (!in.Text(&source) || !in.U32(&n) || !in.Bytes(&bytes, n)) return false;
  code->assign(bytes, bytes + n);
  ok = n > 0 && n % 4 == 0;
  uint32_t fixups;
  if (!in.U32(&fixups)) return false;
  for (uint32_t i = 0; i < fixups; ++i) {
    std::string name;
    uint32_t k;
    if (!in.Text(&name) || !in.U32(&k)) return false;
    int32_t id = apply ? Code_Variable_FindOrAdd(name.c_str()) : -1;
    for (uint32_t j = 0; j < k; ++j) {
      uint32_t offset;
      if (!in.U32(&offset)) return false;
      if (id < 0 || offset > 0xFFFFFFFBu || !WordInside(*code, offset + 4)) {
        ok = false;
        continue;
      }
      uint8_t* word = code->data() + offset + 4;
      VM_Put32(word, (VM_Get32(word) & 0xE0000000u) | (static_cast<uint32_t>(id) & 0x1FFFFFFFu));
    }
  }
  if (!in.U32(&fixups)) return false;
  for (uint32_t i = 0; i < fixups; ++i) {
    std::string name;
    uint32_t k;
    if (!in.Text(&name) || !in.U32(&k)) return false;
    int32_t index = -1;
    bool found = apply && Code_Function_Find(name.c_str(), &index);
    for (uint32_t j = 0; j < k; ++j) {
      uint32_t offset;
      if (!in.U32(&offset)) return false;
      if (!found || offset > 0xFFFFFFFBu || !WordInside(*code, offset + 4)) {
        ok = false;
        continue;
      }
      VM_Put32(code->data() + offset + 4, static_cast<uint32_t>(index));
    }
  }
  uint32_t strings;
  if (!in.U32(&strings)) return false;
  std::vector<std::string> table;
  for (uint32_t i = 0; i < strings; ++i) {
    std::string text;
    if (!in.Text(&text)) return false;
    table.push_back(std::move(text));
  }
  // The watch's own texts join the string table behind the game's (the same text gives the same entry),
  // and each push of one names that entry.
  uint32_t k;
  if (!in.U32(&k)) return false;
  for (uint32_t j = 0; j < k; ++j) {
    uint32_t offset;
    if (!in.U32(&offset)) return false;
    if (!apply) continue;
    if (offset < 4 || !WordInside(*code, offset) || VM_Get32(code->data() + offset) >= table.size()) {
      ok = false;
      continue;
    }
    const std::string& text = table[VM_Get32(code->data() + offset)];
    VM_Put32(code->data() + offset - 4, kPushString);
    int32_t entry = VM_AddStringTableText(text.data(), static_cast<uint32_t>(text.size()));
    VM_Put32(code->data() + offset, static_cast<uint32_t>(entry));
    watch->strings = std::max(watch->strings, entry + 1);
  }
  return true;
}

// Runs checked watch code; false when it fails the check or raises an error.
bool EvaluateWatch(Watch& watch, ScriptValue* result) {
  std::vector<uint8_t>& code = watch.code;
  VMCodeCheck check = VM_CheckCode(code.data(), static_cast<uint32_t>(code.size()), watch.strings);
  if (!check.ok) return false;
  VMBuffer buffer(code.data(), static_cast<int32_t>(code.size()), false);
  buffer.m_resultOnTop = check.resultOnTop;
  VMContext* stopped = Debug_StoppedContext();
  CInstance* self = stopped != nullptr && stopped->self != nullptr ? stopped->self : DummyInstance();
  CInstance* other = stopped != nullptr && stopped->other != nullptr ? stopped->other : self;
  // Breakpoints and steps do not stop a watch; a budget ends one that would not end.
  auto hook = g_VMDebugHook;
  uint8_t checks = g_VMDebugChecks;
  uint8_t catching = g_CatchErrors;
  g_VMDebugHook = WatchBudget;
  g_VMDebugChecks = 1;
  g_WatchInstructions = 0;
  g_CatchErrors = 1;
  g_ErrorRaised = 0;
  ExecuteScriptCode("watch", self, other, &buffer, result, nullptr, nullptr);
  bool failed = g_ErrorRaised != 0;
  g_ErrorRaised = 0;
  g_CatchErrors = catching;
  g_VMDebugHook = hook;
  g_VMDebugChecks = checks;
  return !failed;
}

}  // namespace

void Debug_FreeWatchInstance() { g_WatchInstance.reset(); }

void Debug_AnswerWatches(DebugRequest& in, IBuffer* out) {
  uint32_t count;
  if (!in.U32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    uint32_t id;
    Watch watch;
    if (!in.U32(&id) || !ReadWatch(in, &watch, out != nullptr)) return false;
    if (out == nullptr) return true;
    ScriptValue value{};
    ScriptValue_InitReal(&value, 0);
    if (!watch.ok || !EvaluateWatch(watch, &value)) {
      ScriptValue_Free(&value);
      ScriptValue_InitText(&value, ScriptText_Create("Unable to evaluate"));
    }
    Debug_PutU32(out, id);
    VM_WriteValue(out, &value);
    ScriptValue_Free(&value);
    return true;
  });
}

void Debug_AnswerFrameVariables(DebugRequest& in, IBuffer* out) {
  uint32_t count;
  if (!in.U32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    uint64_t reference;
    int32_t first;
    if (!in.U64(&reference) || !in.S32(&first)) return false;
    if (out == nullptr) return true;
    Debug_PutU64(out, reference);
    // A live frame of the current stop only: any other reference is answered empty.
    std::vector<const ScriptValue*> values;
    const CVariableList* locals = nullptr;
    bool live = Debug_FrameLocals(reference, &locals);
    if (live && locals != nullptr)
      locals->ForEachInOrder([&values](const VariableNode* node) { values.push_back(&node->value); });
    int32_t n = static_cast<int32_t>(values.size());
    int32_t from = first < 0 ? 0 : first;
    int32_t sent = first < 0 ? (n > kFrameBlocksSent ? 0 : n) : std::clamp(n - first, 0, kFrameBlocksSent);
    out->WriteNumber(kBufferS32, n);
    out->WriteNumber(kBufferS32, from);
    out->WriteNumber(kBufferS32, sent);
    // Each local is one block of one value, in the order the stopped state lists the frame's locals.
    for (int32_t i = 0; i < sent; ++i) {
      Debug_PutU32(out, 1);
      VM_WriteValue(out, values[static_cast<size_t>(from + i)]);
    }
    return true;
  });
}
