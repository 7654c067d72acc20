// The debugger link's state shared by its files (the link, the breakpoint check and the state views).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CThread;
class kkServer;

struct DebugLinkState {
  std::unique_ptr<kkServer> server;
  // Services the server while a modal dialog blocks the main thread; null otherwise.
  std::unique_ptr<CThread> serviceThread;
  bool connected = false;
  bool paused = false;
  // The game stands in the paused loop: only then is there a call stack whose frames the debugger may read.
  bool inWait = false;
  uint64_t lastService = 0;
  // Frame rates summed since the last status reply.
  double rateSum = 0;
  int32_t rateFrames = 0;
  int32_t picked = -1;
  bool mouseWasDown = false;
  std::string pending;
  bool hasPending = false;
  // The discovery ping.
  int32_t pingSocket = -1;
  bool pingEnabled = false;
  uint64_t lastPing = 0;
};
extern DebugLinkState g_DebugLink;

void Debug_ClearStepOrigin();
bool Debug_StepRequested();
// The instance under the mouse, taken when the first mouse button goes down.
void Debug_UpdatePicked();
