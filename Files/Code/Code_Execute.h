// The one entry through which every code unit runs (events, scripts, creation codes, extension scripts,
// constant expressions): the virtual machine by default, the tree interpreter with "-oldexec".
#pragma once

#include "Files/Code/Code_Value.h"

class CCode;
struct CInstance;

// Runs code with self and other. result (null, or a value the caller made, such as real 0) is replaced by
// the code's value: what a "ret" at the outermost level returns, or what an expression leaves; it stays
// as it was when the code leaves nothing. A constant code copies its constant. Clears g_ErrorRaised first.
// On the virtual machine the answer is always true: failures there are reported where they happen. When a
// cut ends the run (see Run_Cuts), the files it opened are dropped instead of replacing older ones
// (FileSlots_DropOpenedSince); files opened by code that ended by itself are kept.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// When a fatal error ends the process in the middle of code: the files opened by the code still running
// (every run begun and not ended) are dropped, as a cut's are, before the rest are closed and kept.
void Code_DropFilesOfRunningCode();
// Code_Execute; a failure is reported as a run-time error (not fatal) with the last error text.
bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
// Code_Execute; a failure leaves the string "ERROR" as the result.
bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* code, ScriptValue* result);
