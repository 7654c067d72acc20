// The frame: pacing on the microsecond clock, frames per second over whole seconds, the passes in their
// fixed order with the changes applied after each, and the new-room code acted on at the end.
#include "Files/Run/Run_Frame.h"

#include <algorithm>

#include "Files/Base/VCL.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Option/Options.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_InputPasses.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Passes.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Window.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/Support_Clock.h"
#include "Platform/MemoryManager.h"

int32_t g_Fps = 0;
float g_FpsReal = 0;
uint8_t g_FrameWaitEnabled = 1;

namespace {

constexpr int32_t kSpeedWithoutRoom = 60;
constexpr int64_t kLongestWait = 1000000;

int64_t g_FrameStart = 0;       // when the current frame is due (its measured start plus the wait granted)
int64_t g_Now = 0;              // the time measured at the start of the current frame
int64_t g_SecondStart = 0;      // the start of the second the frames are counted in
int32_t g_FramesThisSecond = 0;
int64_t g_PreviousUpdate = 0;

int64_t Now() { return static_cast<int64_t>(Clock_GetMicroseconds()); }

// The microseconds to wait before a frame that began elapsed after the previous one was due: the rest of
// one period at the room's speed, none when late, at most a second.
int64_t FrameWait(int32_t speed, int64_t elapsed) {
  double wait = 1000000.0 / speed - static_cast<double>(elapsed);
  if (wait < 0) wait = 0;
  if (wait > kLongestWait) wait = kLongestWait;
  return static_cast<int64_t>(wait);
}

// The room's speed, raised to 1 in the room itself when it is 0 or less (it divides the second).
int32_t RoomSpeed() {
  if (g_RunRoom == nullptr) return kSpeedWithoutRoom;
  if (g_RunRoom->m_speed <= 0) g_RunRoom->m_speed = 1;
  return g_RunRoom->m_speed;
}

// After every pass: the queued changes are applied; a room change asked for ends the frame's passes.
bool ApplyAndGoOn() {
  Run_ApplyPendingChanges();
  return g_NewRoom == kNewRoomNone;
}

// The frame's work once its wait is over: the sound tick, then (unless the game waits for the debugger) the
// step and the drawing.
void ProcessFrame() {
  ProfilerScope scope(kProfileMainloopProcess);
  Sound_Tick();
  if (g_WaitingForDebugger != 0) return;
  if (g_DeviceResetRequested != 0) {
    GR_D3D_ResetDevice();
    g_DeviceResetRequested = 0;
  }
  GR_D3D_Start_Frame();
  Profiler_EnterStep();
  Run_FrameUpdate();
  Profiler_LeaveStep();
  IO_DrawVirtualKeys();
  // The frame that leads into a room change, or out of the game, is not shown.
  bool shown = g_NewRoom == kNewRoomNone && g_GameState.drawingEnabled != 0;
  GR_D3D_Finish_Frame(shown);
}

}  // namespace

void Run_EnterMainLoop() {
  int64_t now = Now();
  g_FrameStart = now;
  g_Fps = 0;
  g_FramesThisSecond = 0;
  g_SecondStart = now;
  ProcessMessages();
  g_Console->Output("**********************************.\n");
  g_Console->Output("Entering main loop.\n");
  g_Console->Output("**********************************.\n");
  g_PreviousUpdate = now;
}

int32_t Run_Frame() {
  // The frame's profile takes in the wait, the sound tick and the drawing as well as the step; the time
  // the profiler spent on itself in the previous frame is not the game's.
  auto overhead = static_cast<int64_t>(Profiler_StartFrame());
  MemoryManager_NextFrame();
  g_Now = Now();
  if (g_Now < g_FrameStart) g_FrameStart = g_Now;
  int32_t speed = RoomSpeed();
  int64_t wait = FrameWait(speed, std::max<int64_t>(0, g_Now - g_FrameStart - overhead));
  if (g_FrameWaitEnabled != 0) {
    ProfilerScope scope(kProfileRoomSpeedSync);
    Support_Wait(wait);
  }
  if (g_Running == 0) {
    Profiler_EndFrame();
    return speed;
  }

  g_FrameStart = g_Now + wait;
  if (g_FrameStart < g_SecondStart) g_SecondStart = g_FrameStart;
  if (g_FrameStart / 1000000 > g_SecondStart / 1000000) {
    g_Fps = g_FramesThisSecond;
    g_FramesThisSecond = 0;
    g_SecondStart = g_FrameStart;
  }
  ++g_FramesThisSecond;
  ProcessFrame();
  Profiler_EndFrame();

  if (g_WaitingForDebugger == 0) {
    if (!g_PlayerRun.nextGame.empty()) g_NewRoom = kNewRoomQuit;
    switch (g_NewRoom) {
      case kNewRoomQuit:
      case kNewRoomEndGame:
        g_Running = 0;
        return speed;
      case kNewRoomLoadGame:
        Run_LoadGameNow();
        break;
      case kNewRoomRestart:
        // A game that a shut-down signal interrupted ends instead: no game starts after the signal.
        if (Run_TerminationRequested()) {
          g_Running = 0;
          return speed;
        }
        EndGame();
        StartGame();
        // Under a debugger the start leaves the first room to the debugger's run command, which released the
        // game long ago: a restart goes on into it at once.
        if (g_DebuggerStarted != 0) Run_EnterFirstRoom();
        break;
      case kNewRoomNone:
        break;
      default:
        Run_SwitchRoom(g_NewRoom);
        break;
    }
  }
  Debug_Update();
  return speed;
}

void Run_FrameUpdate() {
  g_DeltaTime = g_Now - g_PreviousUpdate;
  g_PreviousUpdate = g_Now;
  Run_ApplyQueuedLoad();
  GR_Profile_Push(0xff00ff00, "IO&Kest");
  IO_Update();
  Kest_Functions_Update();
  GR_Profile_Pop();
  if ((g_GameOptions.flags & kOptionFreezeWhenInactive) != 0 && g_WindowHasFocus == 0) return;

  // A pass that ends the frame early leaves "Update" open: the frame's end closes it.
  GR_Profile_Push(0xff0000ff, "Update");
  bool timelineRunning = false, pathFollowed = false;
  Run_AnimationEvents(&timelineRunning, &pathFollowed);
  Run_StepEvents(1);
  if (!ApplyAndGoOn()) return;
  Network_Update();
  Steam_Update();
  if (!ApplyAndGoOn()) return;
  if (timelineRunning) Run_TimelineStep();
  if (!ApplyAndGoOn()) return;
  Run_AlarmEvents();
  if (!ApplyAndGoOn()) return;
  Run_KeyboardEvents();
  if (!ApplyAndGoOn()) return;
  Run_JoystickEvents();
  if (!ApplyAndGoOn()) return;
  Run_MouseEvents();
  if (!ApplyAndGoOn()) return;
  Run_StepEvents(0);
  if (!ApplyAndGoOn()) return;
  bool physicsStepped = Run_Motion(pathFollowed);
  if (!ApplyAndGoOn()) return;
  Run_OutsideEvents();
  if (!ApplyAndGoOn()) return;
  Run_AsyncEvents();
  if (!ApplyAndGoOn()) return;
  if (!physicsStepped) {
    Run_CollisionEvents();
    if (!ApplyAndGoOn()) return;
  }
  Run_StepEvents(2);
  if (!ApplyAndGoOn()) return;
  ParticleSystem_UpdateAll();

  // The walk is left out when no instance was marked since the last one.
  if (g_RunRoom != nullptr && g_InstancesMarked != 0) {
    g_InstancesMarked = 0;
    g_RunRoom->RemoveMarkedInstances();
  }
  GR_Profile_Pop();
  if (g_GameState.drawingEnabled != 0) {
    GR_Profile_Push(0xff00ffff, "Draw");
    Room_Draw();
    Run_ApplyPendingChanges();
    GR_Profile_Pop();
  }
  GR_Profile_Push(0xff008080, "Scroll");
  if (g_RunRoom != nullptr) g_RunRoom->ScrollBackgrounds();
  GR_Profile_Pop();
  Run_ApplyPendingChanges();
  ++g_GameState.frameCounter;
}
