// The code execution entry: the virtual machine or the tree interpreter, and the two wrappers that report
// or mark a failure.
#include "Files/Code/Code_Execute.h"

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Tree.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"

namespace {

// The open count when the outermost run of code not yet ended began (a local of its Code_Execute); null
// while no code runs.
const uint64_t* g_OpensBeforeRunning = nullptr;

bool Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  // "-oldexec" turns the bytecode mode off: code then runs in the tree interpreter.
  if (!g_RunOptions.useBytecode) return Code_ExecuteTree(self, other, code, result);
  if (code->kind == kCodeConstant) {
    if (result != nullptr) ScriptValue_Copy(result, &code->constant);
    return true;
  }
  if (code->bytecode == nullptr) return true;
  // Code compiled from text has no code index: it is timed under -1, which the report names "<?>".
  bool timed = g_Profiling;
  if (timed) Profiler_Enter(kProfileCode, static_cast<uint32_t>(code->codeIndex));
  ExecuteScriptCode(code->name, self, other, code->bytecode, result, code->debugLines, code->sourceCopy);
  if (timed && g_Profiling) Profiler_Leave();
  return true;
}

}  // namespace

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  g_ErrorRaised = 0;
  if (code == nullptr) return true;
  // A run that a cut ended (Run_Cuts) left the files it opened half-way: those never replace older ones.
  // The files the code it called opened are part of it; those opened by code that ended by itself are kept,
  // with what the cut code wrote into them.
  uint32_t cuts = Run_Cuts();
  uint64_t opens = FileSlots_OpenCount();
  bool outermost = g_OpensBeforeRunning == nullptr;
  if (outermost) g_OpensBeforeRunning = &opens;
  bool ok = Execute(self, other, code, result);
  if (outermost) g_OpensBeforeRunning = nullptr;
  if (Run_Cuts() != cuts) [[unlikely]]
    FileSlots_DropOpenedSince(opens);
  return ok;
}

void Code_DropFilesOfRunningCode() {
  if (g_OpensBeforeRunning != nullptr) FileSlots_DropOpenedSince(*g_OpensBeforeRunning);
}

bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Execute(self, other, code, result)) return true;
  Error_Runtime(g_ErrorText, false);
  g_ErrorRaised = 0;
  return false;
}

bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* code, ScriptValue* result) {
  if (Code_Execute(self, other, code, result)) return true;
  if (result != nullptr) {
    ScriptValue_Free(result);
    ScriptValue_InitString(result, "ERROR");
  }
  return false;
}
