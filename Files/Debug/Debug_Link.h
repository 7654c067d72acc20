// The runner's end of the debugger link: the debugger's server (one client, on loopback), its requests and
// replies, the paused loop, the per-frame service, the console text collector and the pending error message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Buffer/IBuffer.h"

class CCode;
class kkSocket;
class VMBuffer;
class CVariableList;
struct ScriptValue;
struct VMContext;

// Request and reply header words and the commands.
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr int32_t kDebugRequestHeader = 16;  // magic, 44, length, command
enum : uint32_t {
  kDebugStatus = 1,
  kDebugStructure = 2,
  kDebugPause = 3,
  kDebugRun = 4,
  kDebugStep = 6,
  kDebugInstances = 7,
  kDebugBreakpoints = 8,
  kDebugWatches = 9,
  kDebugCallStack = 10,
  kDebugFrameVariables = 11,
  kDebugDsPages = 12,
  kDebugRestart = 13,
  kDebugPicked = 14,
  kDebugBuffers = 15,
  kDebugDsEdit = 16,
  kDebugPixels = 17,
  kDebugBatch = 18,
};

bool Debug_StartServer();  // creates and starts the debugger server; false when it cannot listen
void Debug_StopServer();
// What the server calls: its client's hello accepted, and its client gone (breakpoints cleared, resumed,
// disconnected).
void DebuggerDestroyIPSocket();
void Debug_SetConnected(bool connected);
void Debug_SetPaused(bool paused);
// At the end of every frame.
void Debug_Update();
bool Debug_IsConnected();
// While a modal dialog blocks the main loop, a connected debugger is served by a thread of its own,
// started before the dialog and stopped after it.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
// The paused loop: 1 when a step was asked for, 0 when the game was resumed (or the run is ending).
int32_t Debug_WaitWhilePaused();
// Answers one request (its header checked by the server) into the connection's reply buffer.
void ProcessDebugPacket(kkSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length);
void Debug_WritePendingMessage(IBuffer* reply);
// The error display's hand-off: with a debugger connected the text becomes the pending message and the
// game waits in the paused loop; false (show the dialog) otherwise.
bool Debug_HandOffError(const char* text);
// Reads the request with the answer routines and writes the reply without sending it (tests and the
// fuzz target call it with no connection); the reply's length. A request that ends before its fields do
// (a count or a length past its bytes) is dropped whole: nothing of it is done, 0 and no reply.
int32_t Debug_AnswerRequest(IBuffer* reply, const uint8_t* packet, int32_t length);

// A bounded reader of a request: every read past the end fails, leaves the reader exhausted and marks the
// request short.
struct DebugRequest {
  const uint8_t* p = nullptr;
  size_t left = 0;
  bool failed = false;
  bool U32(uint32_t* out);
  bool S32(int32_t* out);
  bool U64(uint64_t* out);
  bool F64(double* out);
  bool Bytes(const uint8_t** out, uint32_t n);
  // u32 n and n bytes.
  bool Text(std::string* out);
};

// Reply writers (little-endian, unaligned).
void Debug_PutU32(IBuffer* b, uint32_t v);
void Debug_PutU64(IBuffer* b, uint64_t v);
void Debug_PutF32(IBuffer* b, float v);
void Debug_PutF64(IBuffer* b, double v);
void Debug_WriteString(IBuffer* b, const char* text);
void Debug_WriteBlock(IBuffer* b, const uint8_t* bytes, uint32_t length);
// Writes v over the four bytes at the reply's offset at (a count or length written before it was known).
void Debug_PatchU32(IBuffer* b, int32_t at, uint32_t v);
// The answer routines are called twice per request: first with no reply (null), when they only read every
// field, so that a request found short is dropped before anything of it is done; then with the reply.
//
// A list answer: u32 the number of entries answered, then the entries. entry() reads one entry of the request
// and, with a reply, writes its answer; false when the request ends before the entry does.
template <typename Entry>
void Debug_AnswerEntries(IBuffer* out, int64_t count, Entry entry) {
  int32_t countAt = out != nullptr ? out->m_position : 0;
  if (out != nullptr) Debug_PutU32(out, 0);
  uint32_t done = 0;
  while (done < count && entry()) ++done;
  if (out != nullptr) Debug_PatchU32(out, countAt, done);
}

// Code references: every code block of the code list at a 16-byte-aligned base of one 31-bit space, and
// behind them each unit compiled from source text once its address is first handed out.
// The base of a code index (kDebugNoCode when there is none).
constexpr uint32_t kDebugNoCode = 0xFFFFFFFFu;
uint32_t Debug_CodeAddress(int32_t codeIndex);
// The address of a running block's offset, kDebugNoCode when the block has none (no words, or the space is
// full).
uint32_t Debug_BufferAddress(const VMBuffer* buffer, int32_t offset);
// A code reference as the debugger gets it wherever a code is named: the address, then its sign extension.
uint64_t Debug_CodeReference(uint32_t address);
void Debug_PutCodeReference(IBuffer* b, uint32_t address);
// The base of a unit: its entry's, or its own when it was compiled from source text.
uint32_t Debug_UnitAddress(const CCode* code);
// While on, a freed unit's address and breakpoints are forgotten (the debugger's server is up).
void Debug_TrackFreedCode(bool on);

// Breakpoints and stepping (the virtual machine's side).
constexpr int32_t kBreakpointTableSize = 255;
void VM_InitBreakpoints();
bool VM_SetBreakpoint(uint32_t address);  // false for an address that is no instruction of a loaded block
void VM_ClearBreakpoint(uint32_t address);
void VM_ClearAllBreakpoints();
int32_t VM_BreakpointCount();
// Step modes: none, into, over, out.
constexpr int32_t kStepNone = -1;
void Debug_SetStepMode(int32_t mode);
// The context the game stands in while it waits at a breakpoint or step; null otherwise.
VMContext* Debug_StoppedContext();
// The debugger's check before each instruction (installed while a debugger server exists).
bool Debug_VMCheck(VMContext* context);
// A stop word met while the debugger is connected: the game stands there as at a breakpoint.
void Debug_BreakStop(VMContext* context);

// The game-structure packet (command 2): written into the reply (its length returned) and sent.
int32_t Debug_WriteGameStructure(IBuffer* b);
void Debug_SendGameStructure(kkSocket* connection, IBuffer* b);

// The locals of the frame a code reference names while the game stands at a stop: the newest frame of the
// stopped run's call stack that runs that code. False for any other reference.
bool Debug_FrameLocals(uint64_t reference, const CVariableList** locals);
void Debug_AnswerWatches(DebugRequest& in, IBuffer* out);
// The instance watches run on when no frame is stopped (made on first use).
void Debug_FreeWatchInstance();
void Debug_AnswerFrameVariables(DebugRequest& in, IBuffer* out);

// State views.
struct CInstance;
void VM_DebugWriteInstance(IBuffer* b, CInstance* instance);
void Debug_AnswerInstances(DebugRequest& in, IBuffer* out);
void VM_WriteRenderState(IBuffer* b, bool include);
void Debug_AnswerPixels(DebugRequest& in, IBuffer* out);
void VM_WriteValue(IBuffer* b, const ScriptValue* value);
void VM_WriteVariables(IBuffer* b, const CVariableList* list, bool include);
void VM_DebugWriteStoppedState(IBuffer* b, int32_t flags);
void VM_DebugWriteGlobalState(IBuffer* b, int32_t flags);
// Container pages and edits; kind 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid.
void Debug_WriteDsPage(IBuffer* b, uint32_t kind, int32_t id, int32_t start);
// Buffer pages (command 15).
void Debug_AnswerBuffers(DebugRequest& in, IBuffer* out);
bool Debug_EditDs(uint32_t kind, int32_t id, int32_t position, int32_t y, const ScriptValue* value);
