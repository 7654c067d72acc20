// The debugger's server and its requests: start-up on loopback, the discovery ping, login and logout,
// the commands, the paused loop, the per-frame service and the pending message.
#include "Files/Debug/Debug_Link.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkServer.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Window.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_Thread.h"

// Turns raw debugger packets into actions and replies. ProcessDebugPacket carries out control
// commands itself and passes read commands to Debug_AnswerRequest, which runs the answer routines
// once to check the length and once to write. g_DebugLink is the state that the command handlers,
// the per-frame Debug_Update and the loop in Debug_WaitWhilePaused share: handlers change its
// paused flag, and the loop, which keeps updating the server, tests it. Updates and waits do
// nothing until Debug_StartServer has succeeded, and Debug_StopServer puts the state back to its
// defaults.
DebugLinkState g_DebugLink;

// ---- request reading and reply writing

bool DebugRequest::Bytes(const uint8_t** out, uint32_t n) {
  // Comparing n with what is left, rather than advancing p first, keeps a huge length from the
  // packet from moving the pointer out of the request. Setting left to 0 makes later reads of one
  // byte or more fail too, and failed stays set, so a caller can test it once at the end.
  if (n > left) {
    left = 0;
    failed = true;
    return false;
  }
  *out = p;
  p += n;
  left -= n;
  return true;
}

// Assembles the value byte by byte, so neither the packet's alignment nor the machine's byte order
// matters: bytes 10 01 00 00 (hex) give 0x110, which is 272. On failure out is left unwritten.
bool DebugRequest::U32(uint32_t* out) {
  const uint8_t* at;
  if (!Bytes(&at, 4)) return false;
  *out = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
  return true;
}

bool DebugRequest::S32(int32_t* out) {
  uint32_t v;
  if (!U32(&v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool DebugRequest::U64(uint64_t* out) {
  // The low word comes first in the packet, matching the little-endian order of the single words.
  uint32_t low, high;
  if (!U32(&low) || !U32(&high)) return false;
  *out = static_cast<uint64_t>(high) << 32 | low;
  return true;
}

bool DebugRequest::F64(double* out) {
  uint64_t bits;
  if (!U64(&bits)) return false;
  // Copies the bit pattern instead of converting the number; a cast from uint64_t to double would
  // change the value.
  std::memcpy(out, &bits, 8);
  return true;
}

bool DebugRequest::Text(std::string* out) {
  uint32_t n;
  const uint8_t* at;
  // The length is taken from the packet but checked by Bytes before anything is copied, so an
  // oversized n fails without allocating. The text needs no terminator and may contain zero bytes,
  // unlike the strings Debug_WriteString sends.
  if (!U32(&n) || !Bytes(&at, n)) return false;
  out->assign(reinterpret_cast<const char*>(at), n);
  return true;
}

void Debug_PutU32(IBuffer* b, uint32_t v) { b->WriteNumber(kBufferU32, v); }
void Debug_PutU64(IBuffer* b, uint64_t v) { b->WriteU64(v); }
void Debug_PutF32(IBuffer* b, float v) { b->WriteNumber(kBufferF32, v); }
void Debug_PutF64(IBuffer* b, double v) { b->WriteNumber(kBufferF64, v); }

uint64_t Debug_CodeReference(uint32_t address) {
  // Widening through int32_t copies bit 31 into the high word: 0x00000010 stays 0x10, while
  // kDebugNoCode becomes 0xFFFFFFFFFFFFFFFF. The breakpoint command relies on this to tell real
  // addresses from kDebugNoCode.
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address)));
}

void Debug_PutCodeReference(IBuffer* b, uint32_t address) { Debug_PutU64(b, Debug_CodeReference(address)); }

void Debug_WriteString(IBuffer* b, const char* text) {
  if (text == nullptr) text = "<null>";
  uint32_t n = static_cast<uint32_t>(std::strlen(text));
  // The count includes the terminating zero, so "abc" is sent as 4 followed by four bytes, and an
  // empty string as 1 followed by a single zero.
  Debug_PutU32(b, n + 1);
  b->WriteBytes(text, 1, static_cast<int32_t>(n + 1));
}

void Debug_WriteBlock(IBuffer* b, const uint8_t* bytes, uint32_t length) {
  static const uint8_t kZeros[4] = {};
  Debug_PutU32(b, length);
  b->WriteBytes(bytes, 1, static_cast<int32_t>(length));
  // Pads the data to a multiple of four while the length written before it stays unpadded: 5 bytes
  // get 3 zeros, 8 bytes get none because of the outer modulo. A reader has to skip the padding
  // itself.
  b->WriteBytes(kZeros, 1, static_cast<int32_t>((4 - length % 4) % 4));
}

void Debug_PatchU32(IBuffer* b, int32_t at, uint32_t v) {
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                      static_cast<uint8_t>(v >> 24)};
  // Writes straight into the buffer's storage, so the write position does not move and later
  // output continues at the end. The four bytes must already have been written.
  std::memcpy(b->m_data + at, bytes, 4);
}

namespace {

uint32_t MemoryInUse(const IBuffer* reply) {
  struct mallinfo2 info = mallinfo2();
  // Starts from the bytes malloc has handed out and takes away the debugger's own buffers, so that
  // the link does not show up as memory of the game. Each subtraction is capped at what remains,
  // which keeps the unsigned total from wrapping below zero.
  uint64_t used = info.uordblks;
  if (g_DebugLink.server) used -= std::min<uint64_t>(used, g_DebugLink.server->m_datagram.capacity());
  if (reply != nullptr) used -= std::min<uint64_t>(used, static_cast<uint64_t>(reply->m_size));
  used -= std::min<uint64_t>(used, Debug_ConsoleBlockBytes());
  return static_cast<uint32_t>(used);
}

// ---- the answer routines (request positioned after the header)

void ReportDropped(uint32_t command) {
  g_Console->Output("Debugger request %u dropped: it ends before its fields do\n", command);
}

void AnswerStatus(DebugRequest& in, IBuffer* out) {
  uint32_t echo;
  int32_t flags;
  // The null test comes after the reads and before any effect. The checking pass therefore
  // consumes both fields but leaves the frame-rate sums, the console text, the profiler and the
  // frame wait alone.
  if (!in.U32(&echo) || !in.S32(&flags) || out == nullptr) return;
  Debug_PutU32(out, g_DebugLink.paused ? 1 : 0);
  Debug_PutU32(out, echo);
  // Averages the rates Debug_Update has added since the last status reply: a sum of 180 over 3
  // frames gives 60. The sums then restart, so a second status before another frame is counted
  // reports 0.
  int32_t rate = g_DebugLink.rateFrames > 0 ? static_cast<int32_t>(g_DebugLink.rateSum / g_DebugLink.rateFrames) : 0;
  g_DebugLink.rateSum = 0;
  g_DebugLink.rateFrames = 0;
  out->WriteNumber(kBufferS32, rate);
  Debug_PutU32(out, MemoryInUse(out));
  Debug_PutU64(out, 0);
  Debug_WriteConsoleText(out);
  Profiler_SetEnabled((flags & 1) != 0);
  // Bit 1 of the flags switches the frame wait off, so the sense is inverted here;
  // Debug_SetConnected switches it back on when the debugger leaves.
  g_FrameWaitEnabled = (flags & 2) != 0 ? 0 : 1;
  Profiler_WriteToBuffer(out);
}

void AnswerCallStack(DebugRequest& in, IBuffer* out) {
  int32_t flags;
  if (!in.S32(&flags) || out == nullptr) return;
  // The leading word tells the reader which layout follows: 0 is followed directly by the global
  // state, 1 by the memory figure, a zero 64-bit word and the stopped state.
  Debug_PutU32(out, g_DebugLink.paused ? 1 : 0);
  if (!g_DebugLink.paused) {
    VM_DebugWriteGlobalState(out, flags);
    return;
  }
  Debug_PutU32(out, MemoryInUse(out));
  Debug_PutU64(out, 0);
  VM_DebugWriteStoppedState(out, flags);
}

// One entry per page request: kind, id, start, then the page; the whole entries only.
void AnswerDsPages(DebugRequest& in, IBuffer* out) {
  uint32_t count;
  if (!in.U32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    uint32_t kind, id;
    int32_t start;
    if (!in.U32(&kind) || !in.U32(&id) || !in.S32(&start)) return false;
    if (out == nullptr) return true;
    Debug_PutU32(out, kind);
    Debug_PutU32(out, id);
    // A negative start is echoed as 0, whereas Debug_WriteDsPage below receives the value as it
    // was sent.
    Debug_PutU32(out, static_cast<uint32_t>(start < 0 ? 0 : start));
    Debug_WriteDsPage(out, kind, static_cast<int32_t>(id), start);
    return true;
  });
}

void AnswerDsEdit(DebugRequest& in, IBuffer* out) {
  uint32_t kind, id, position, y, type;
  if (!in.U32(&kind) || !in.U32(&id) || !in.U32(&position) || !in.U32(&y) || !in.U32(&type)) return;
  std::string text;
  double x = 0;
  // The type word decides how the rest is read: 1 means a counted text, any other value an 8-byte
  // double. This happens before the null test so that the checking pass covers the value too.
  if (type == 1 ? !in.Text(&text) : !in.F64(&x)) return;
  if (out == nullptr) return;
  ScriptValue value{};
  if (type == 1)
    ScriptValue_InitText(&value, ScriptText_CreateN(text.data(), static_cast<uint32_t>(text.size())));
  else
    ScriptValue_InitReal(&value, x);
  bool done =
      Debug_EditDs(kind, static_cast<int32_t>(id), static_cast<int32_t>(position), static_cast<int32_t>(y), &value);
  // The value belongs to this function, which frees it whether or not the edit succeeded.
  ScriptValue_Free(&value);
  Debug_PutU32(out, done ? 1 : 0);
}

bool AnswerRead(uint32_t command, DebugRequest& in, IBuffer* out) {
  switch (command) {
    case kDebugStatus:
      AnswerStatus(in, out);
      return true;
    case kDebugCallStack:
      AnswerCallStack(in, out);
      return true;
    case kDebugDsPages:
      AnswerDsPages(in, out);
      return true;
    case kDebugDsEdit:
      AnswerDsEdit(in, out);
      return true;
    case kDebugBuffers:
      Debug_AnswerBuffers(in, out);
      return true;
    case kDebugInstances:
      Debug_AnswerInstances(in, out);
      return true;
    case kDebugWatches:
      Debug_AnswerWatches(in, out);
      return true;
    case kDebugFrameVariables:
      Debug_AnswerFrameVariables(in, out);
      return true;
    case kDebugPixels:
      Debug_AnswerPixels(in, out);
      return true;
    default:
      // Logged only in the reply pass, or each unknown command would be reported twice. A batch
      // inside a batch also ends here, since kDebugBatch has no case in this switch.
      if (out != nullptr) g_Console->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
      return false;
  }
}

// One read command, or a batch of them (each entry's command word, then that command's answer).
void AnswerCommand(uint32_t command, DebugRequest& in, IBuffer* out) {
  if (command != kDebugBatch) {
    AnswerRead(command, in, out);
    return;
  }
  int32_t count;
  if (!in.S32(&count)) return;
  // A negative count answers no entries, because the helper compares against a signed 64-bit
  // count. In the reply, the entry's command word goes out before its answer so the reader can
  // tell which layout follows.
  Debug_AnswerEntries(out, count, [&in, out] {
    int32_t entry;
    if (!in.S32(&entry)) return false;
    if (out != nullptr) Debug_PutU32(out, static_cast<uint32_t>(entry));
    AnswerRead(static_cast<uint32_t>(entry), in, out);
    return !in.failed;
  });
}

// The first read of a request, without a reply: whether every field it announces is there.
bool RequestIsWhole(uint32_t command, const DebugRequest& in) {
  // Works on a copy of the reader, so the caller's stays at the first field for the pass that
  // writes. Bytes left over after the last field are not an error.
  DebugRequest check = in;
  AnswerCommand(command, check, nullptr);
  if (!check.failed) return true;
  ReportDropped(command);
  return false;
}

// Not from the service thread: the window belongs to the main thread, and a dialog stands over it then.
void BringWindowToFront() {
  if (!g_DebugLink.serviceThread) Window_BringToFront();
}

void StartFirstRoom() {
  // Cleared before the room is entered, so that Debug_Update does not try to enter the first room
  // a second time.
  g_WaitingForDebugger = 0;
  Run_EnterFirstRoom();
  g_DebugLink.paused = false;
}

// The local address that reaches a debugger elsewhere (host order), or loopback.
uint32_t BindAddressFor(const std::string& address, int32_t port) {
  in_addr target{};
  // inet_pton accepts numeric IPv4 addresses only, so a host name ends up on loopback like an
  // empty address does.
  if (address.empty() || inet_pton(AF_INET, address.c_str(), &target) != 1) return INADDR_LOOPBACK;
  if ((ntohl(target.s_addr) >> 24) == 127) return INADDR_LOOPBACK;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port > 0 ? port : 9));
  a.sin_addr = target;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  uint32_t result = INADDR_LOOPBACK;
  // Connecting a UDP socket sends nothing; it makes the system choose a route, and getsockname
  // then tells which local address that route uses. If there is no route or no socket, result
  // keeps its loopback value.
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
    result = ntohl(local.sin_addr.s_addr);
  if (fd >= 0) close(fd);
  char text[INET_ADDRSTRLEN] = "?";
  in_addr shown{htonl(result)};
  inet_ntop(AF_INET, &shown, text, sizeof text);
  g_Console->Output("Debugger server binds %s to reach %s\n", text, address.c_str());
  return result;
}

void DebuggerCreateIPSocket() {
  if (g_DebuggerAddress.empty() || g_DebuggerIPPort <= 0) return;
  g_OutputConsole->Output("DebuggerCreateIPSocket\n");
  int32_t index = -1;
  if (!Code_Function_Find("network_create_socket", &index)) return;
  ScriptValue result{}, kind{};
  ScriptValue_InitReal(&result, 0);
  ScriptValue_InitReal(&kind, 1);
  // Calls the script function's handler directly through the function table, with one argument and
  // no instances. A negative number in the result leaves pinging disabled.
  g_BuiltInFunctions[index].handler(&result, nullptr, nullptr, 1, &kind);
  g_DebugLink.pingSocket = Real_TruncInt32(ScriptValue_NumberOrZero(&result));
  g_DebugLink.pingEnabled = g_DebugLink.pingSocket >= 0;
}

void PingIP() {
  uint64_t now = Clock_GetMicroseconds();
  // Allows one ping per half second (500000 microseconds), though the callers come here every
  // frame or about every millisecond. A lastPing of 0 means none was sent yet. The time is stored
  // before the socket is looked up, so a missing socket is retried at the same pace.
  if (g_DebugLink.lastPing != 0 && now - g_DebugLink.lastPing < 500000) return;
  g_DebugLink.lastPing = now;
  g_OutputConsole->Output("PingIP %s Port:%d\n", g_DebuggerAddress.c_str(), g_DebuggerIPPort);
  NetworkEntry* entry = Network_GetEntry(g_DebugLink.pingSocket);
  if (entry == nullptr || !entry->inUse || entry->socket == nullptr) return;
  // The length 8 covers the characters of the text without its terminating zero.
  int32_t sent = entry->socket->SendUdpPacket(g_DebuggerAddress.c_str(), g_DebuggerIPPort, "VNS:Ping", 8);
  g_Console->Output("---sent= %d\n", sent);
}

}  // namespace

int32_t Debug_AnswerRequest(IBuffer* reply, const uint8_t* packet, int32_t length) {
  if (length < kDebugRequestHeader) return 0;
  DebugRequest in{packet + kDebugRequestHeader, static_cast<size_t>(length - kDebugRequestHeader)};
  uint32_t command = VM_Get32(packet + 12);
  // Must come before the reply buffer is touched and before any command acts; a short request then
  // leaves both the buffer and the game unchanged.
  if (!RequestIsWhole(command, in)) return 0;
  reply->Seek(0, 0);
  Debug_PutU32(reply, kDebugMagic);
  // Holds the place of the total length, patched in once the body is written. The length counts
  // the 12 header bytes, so a body of 4 bytes gives 16.
  Debug_PutU32(reply, 0);
  Debug_PutU32(reply, command);
  AnswerCommand(command, in, reply);
  Debug_PatchU32(reply, 4, static_cast<uint32_t>(reply->m_position));
  return reply->m_position;
}

void ProcessDebugPacket(kkSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length) {
  // A request shorter than its header is dropped.
  if (length < kDebugRequestHeader) return;
  ProfilerScope scope(kProfileRoundTrip);
  uint32_t command = VM_Get32(packet + 12);
  DebugRequest in{packet + kDebugRequestHeader, static_cast<size_t>(length - kDebugRequestHeader)};
  switch (command) {
    case kDebugStatus:
    case kDebugCallStack:
    case kDebugDsPages:
    case kDebugBuffers:
    case kDebugDsEdit:
    case kDebugBatch:
    case kDebugInstances:
    case kDebugWatches:
    case kDebugFrameVariables:
    case kDebugPixels: {
      int32_t size = Debug_AnswerRequest(reply, packet, length);
      if (connection != nullptr && size > 0) connection->SendRaw(reply->m_data, size);
      return;
    }
    case kDebugStructure:
      Debug_SendGameStructure(connection, reply);
      return;
    case kDebugPause:
      Profiler_SetPaused(true);
      // Only raises the flag. The game stops when Debug_Update next sees it, or where other code
      // tests it.
      g_DebugLink.paused = true;
      Debug_ClearStepOrigin();
      return;
    case kDebugRun:
      Profiler_SetPaused(false);
      g_DebugLink.paused = false;
      Debug_ClearStepOrigin();
      BringWindowToFront();
      return;
    case kDebugStep: {
      uint32_t mode;
      if (!in.U32(&mode)) {
        ReportDropped(command);
        return;
      }
      Debug_SetStepMode(static_cast<int32_t>(mode));
      // Clearing paused lets the game go on, while the mode set just before makes
      // Debug_WaitWhilePaused report a step rather than a plain resume.
      g_DebugLink.paused = false;
      return;
    }
    case kDebugBreakpoints: {
      // Every entry is read before any is applied: a short list changes nothing.
      struct Change {
        uint64_t reference;
        uint32_t set;
      };
      std::vector<Change> changes;
      uint32_t count = 0;
      bool whole = in.U32(&count);
      // The list grows only as entries are really read, 12 bytes each, so a huge count in a short
      // packet ends at the first missing entry instead of reserving memory for all of them.
      for (uint32_t i = 0; whole && i < count; ++i) {
        Change change;
        whole = in.U64(&change.reference) && in.U32(&change.set);
        if (whole) changes.push_back(change);
      }
      if (!whole) {
        ReportDropped(command);
        return;
      }
      for (const Change& change : changes) {
        // A reference names an address of the code space; its high word is the low word's sign extension.
        uint32_t address = static_cast<uint32_t>(change.reference);
        // Skips references with anything in the high word. That includes kDebugNoCode, whose sign
        // extension fills it with ones, while an address of the 31-bit code space always has zero
        // there.
        if ((change.reference >> 32) != 0) continue;
        if (change.set != 0)
          VM_SetBreakpoint(address);
        else
          VM_ClearBreakpoint(address);
      }
      return;
    }
    case kDebugRestart:
      g_NewRoom = kNewRoomRestart;
      return;
    case kDebugPicked: {
      uint8_t answer[16];
      Protocol_PutU32(answer, kDebugMagic);
      Protocol_PutU32(answer + 4, 16);
      Protocol_PutU32(answer + 8, kDebugPicked);
      Protocol_PutU32(answer + 12, static_cast<uint32_t>(g_DebugLink.picked));
      if (connection != nullptr) connection->SendRaw(answer, 16);
      return;
    }
    default:
      g_OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
      return;
  }
}

bool Debug_StartServer() {
  auto server = std::make_unique<kkServer>();
  int32_t port = g_GameHeader.debuggerPort;
  server->m_bindAddress = BindAddressFor(g_DebuggerAddress, g_DebuggerIPPort);
  g_Console->Output("Creating Debugger server port:%d\n", port);
  // On failure the local pointer destroys the server, and neither g_DebugLink nor the virtual
  // machine's hooks have been changed yet.
  if (server->Start(kSocketTcp, port, 1, true) < 0) return false;
  g_DebugLink.server = std::move(server);
  // The game waits for the debugger's run command before it enters its first room.
  g_DebugLink.paused = true;
  g_VMDebugHook = Debug_VMCheck;
  g_VMDebugChecks = 1;
  g_VMBreakHook = Debug_BreakStop;
  Debug_TrackFreedCode(true);
  DebuggerCreateIPSocket();
  return true;
}

void Debug_StopServer() {
  // The thread has to end first because it calls the server's Update; resetting the server beneath
  // it would leave it using a destroyed object.
  Debug_StopServiceThread();
  g_DebugLink.server.reset();
  Debug_FreeWatchInstance();
  // The check hook is removed only if it is still the one installed by Debug_StartServer, so a
  // different hook and its g_VMDebugChecks setting survive.
  if (g_VMDebugHook == Debug_VMCheck) {
    g_VMDebugHook = nullptr;
    g_VMDebugChecks = 0;
  }
  g_VMBreakHook = nullptr;
  Debug_TrackFreedCode(false);
  Debug_FreeConsoleText();
  g_DebugLink = DebugLinkState{};
}

void DebuggerDestroyIPSocket() {
  g_OutputConsole->Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket);
  if (g_DebugLink.pingSocket >= 0) Network_Destroy(g_DebugLink.pingSocket);
  g_DebugLink.pingSocket = -1;
  g_DebugLink.pingEnabled = false;
}

void Debug_SetConnected(bool connected) {
  g_DebugLink.connected = connected;
  if (connected) {
    g_OutputConsole->Output("Debugger connected\n");
    return;
  }
  g_OutputConsole->Output("Debugger disconnected\n");
  // Undoes what status requests may have switched, since nobody is left to do it: the game gets
  // its normal frame pacing back and stops profiling.
  g_FrameWaitEnabled = 1;
  Profiler_SetEnabled(false);
}

void Debug_SetPaused(bool paused) {
  Profiler_SetPaused(paused);
  g_DebugLink.paused = paused;
  Debug_ClearStepOrigin();
  if (!paused) BringWindowToFront();
}

bool Debug_IsConnected() { return g_DebugLink.connected; }

int32_t Debug_WaitWhilePaused() {
  if (!g_DebugLink.server) return 0;
  g_DebugLink.paused = true;
  // Makes Debug_Update return at once if it is reached from inside this loop, for example through
  // message handling, so waits do not nest through it.
  g_DebugLink.inWait = true;
  int32_t result = 0;
  for (;;) {
    Debug_UpdatePicked();
    g_DebugLink.lastService = Clock_GetMicroseconds();
    ProcessMessages();
    g_DebugLink.server->Update();
    if (g_DebugLink.pingEnabled) PingIP();
    // Tested before the paused flag because the step command clears that flag as well; in the
    // other order a step would be returned as 0, a plain resume.
    if (Debug_StepRequested()) {
      result = 1;
      break;
    }
    // When the run is ending, the loop leaves with paused still set. Debug_Update relies on this
    // so as not to enter the first room during shutdown.
    if (!g_DebugLink.paused || g_Running == 0 || Run_TerminationRequested()) break;
    Thread_Sleep(1);
  }
  g_DebugLink.inWait = false;
  return result;
}

void Debug_Update() {
  if (!g_DebugLink.server || g_DebugLink.inWait) return;
  ProfilerScope scope(kProfileTickDebugger);
  g_DebugLink.lastService = Clock_GetMicroseconds();
  g_DebugLink.server->Update();
  if (g_DebugLink.pingEnabled) PingIP();
  // The game stands still here while it is paused (waiting for the debugger's run command at the start).
  if (g_DebugLink.paused && Debug_StoppedContext() == nullptr) Debug_WaitWhilePaused();
  if (g_WaitingForDebugger != 0 && !g_DebugLink.paused) {
    StartFirstRoom();
    return;
  }
  g_DebugLink.rateSum += g_FpsReal;
  ++g_DebugLink.rateFrames;
}

void Debug_WritePendingMessage(IBuffer* reply) {
  // Writes a string in every case, empty when nothing is pending, so the reply layout stays the
  // same. The message is then cleared and so delivered once.
  Debug_WriteString(reply, g_DebugLink.hasPending ? g_DebugLink.pending.c_str() : "");
  g_DebugLink.hasPending = false;
  g_DebugLink.pending.clear();
}

namespace {

int32_t ServiceLink(CThread* thread) {
  for (;;) {
    if (g_DebugLink.server) g_DebugLink.server->Update();
    // Asked after each update and before the sleep, so a stop request takes effect after at most
    // one sleep of 16 ms and one more update.
    if (thread->StopRequested()) return 0;
    Thread_Sleep(16);
  }
}

}  // namespace

void Debug_StartServiceThread() {
  Profiler_SetPaused(true);
  if (g_DebugLink.serviceThread) return;
  // The pointer is set before the thread starts because BringWindowToFront reads it to recognise
  // that requests are being served from this thread.
  g_DebugLink.serviceThread = std::make_unique<CThread>();
  g_DebugLink.serviceThread->Start(ServiceLink, nullptr);
}

void Debug_StopServiceThread() {
  // Done even when no thread exists, so Debug_StopServer also ends a profiler pause.
  Profiler_SetPaused(false);
  if (!g_DebugLink.serviceThread) return;
  g_DebugLink.serviceThread->RequestStop();
  g_DebugLink.serviceThread->WaitForExit();
  g_DebugLink.serviceThread.reset();
}

bool Debug_HandOffError(const char* text) {
  if (!g_DebugLink.connected) return false;
  g_DebugLink.pending = text != nullptr ? text : "";
  g_DebugLink.hasPending = true;
  // Blocks until the debugger resumes or steps, or the run ends. Meanwhile the server keeps
  // answering, which lets the debugger collect the message; whatever it did not collect is dropped
  // afterwards so it cannot appear in a later reply.
  Debug_WaitWhilePaused();
  g_DebugLink.hasPending = false;
  g_DebugLink.pending.clear();
  return true;
}
