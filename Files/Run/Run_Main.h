// Process entry, the run loop repeated while a restart is asked, the per-run start-up and shut-down, the
// folder caches and the message pump.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/List.h"

// Process-wide state; it survives from run to run.
extern uint8_t g_RestartFlag;      // set by BuildRestartCommandLine; the run loop repeats while it is set
extern uint8_t g_RestartedFlag;    // 1 until the first run ends (player_restarted)
extern uint8_t g_WindowShownFlag;  // set again by ShutDown so the next run's first present shows the window
extern uint8_t g_ChildFlag;        // the run is a child game with an exit game
extern std::string g_FirstGamePath;

// Per-run state of the loop.
extern uint8_t g_Running;             // the main loop turns while it is 1
extern uint8_t g_WaitingForDebugger;  // frames only keep time and serve the debugger
extern uint8_t g_DebuggerStarted;
// The new-room code the frame acts on after each pass: -1 nothing pending, a room index, -100 end the
// game, -200 restart it, -300 load the saved game, -400 quit.
extern int32_t g_NewRoom;
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;
constexpr int32_t kNewRoomRestart = -200;
constexpr int32_t kNewRoomLoadGame = -300;
constexpr int32_t kNewRoomQuit = -400;
// Microseconds between the starts of the previous and the current frame update (delta_time); written by
// the frame.
extern int64_t g_DeltaTime;

// Instances whose object or depth changed, or that were (de)activated, during a pass.
extern PointerList g_ObjectChangeList;
extern PointerList g_DepthChangeList;
extern PointerList g_ActivationChangeList;

// The game-state values that Run_ResetGlobals starts and Run_FreeGlobals frees.
struct RunGameState {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  int32_t transitionKind = 0;
  uint8_t showScore = 1;
  uint8_t showLives = 0;
  uint8_t showHealth = 0;
  uint8_t captionSet = 0;
  char* captionScore = nullptr;  // tracked blocks
  char* captionLives = nullptr;
  char* captionHealth = nullptr;
  int32_t cursorSprite = -1;
  int32_t viewCurrent = 0;
  int32_t frameCounter = 0;
  uint8_t drawingEnabled = 1;
  int32_t gameId = 0;
};
extern RunGameState g_GameState;

// Process exit status: 0 for a normal end, 1 once a game could not be found, loaded, prepared or started,
// or a fatal error ended it.
extern int g_ProcessExitCode;
void Run_SetFailed();

int Run_Main(int argc, const char* const* argv);

bool RunInit();
void StartUp();
bool PrepareGame();
void Run_Start();
void EndRun();
void ShutDown();
void Run_ResetGlobals();
void Run_FreeGlobals();
bool Runner_InitGraphics();
bool Runner_PrepareResources();
void RegisterBuiltinFamilies();
void SetReleaseMode(bool flag);

// Folder caches, each ending with '/'; owned here. GetSaveDirectory gives null when there is no save
// folder (no home to put it in).
const char* GetGameDirectory();
const char* GetSaveDirectory();
const char* GetExecutablePath();
// The executable's folder, ending with '/'.
std::string Run_GetExecutableDirectory();
void Run_ReplaceSaveDirectory(const std::string& folder);
void Run_ForgetSaveDirectory();
void Run_ForgetGameDirectory();
// The save folder for a game name and the general settings' flags word, from the environment (XDG).
std::string Run_ComputeSaveDirectory(const char* gameName, uint32_t flags);
// One safe path component made from a game's name: no separators, never "." or "..", never empty.
std::string Run_SafeFolderName(const char* name);

// Moves every "@"-named plain file of the folder into the folder tree its name spells ("a@b@c" -> a/b/c).
void UnflattenCurrentFolder(const std::string& folder);
bool UnflattenFileName(const std::string& folder, const std::string& name);

// The message pump; also run from waits, modal dialogs and the virtual machine.
void ProcessMessages();
// SIGTERM, SIGINT and SIGHUP, once watched, end the game as closing its window does: the pump drops the running
// flag, and the signal is in force for the game code running then, so that even an endless loop leaves
// through the shut-down: a loop ends at its next look (each turn in the tree interpreter; in the virtual
// machine every so many branches, and the next branch after a built-in or extension call, see
// Run_SignalCame), a long built-in or a wait gives up, and code ends at the return of a call so cut short (see
// Run_Cuts). A dialog waiting for the player closes, no dialog waits and no game starts after it. Watching
// starts once per process, before any window.
//
// The code the shut-down runs (the game end event, the extensions' finalisation) runs whole after a signal,
// as after a closed window: there the signal comes in force only with a second one, or once the grace time
// since the first is over, which still cuts a shut-down whose code never ends. A signal that follows the first
// within kSignalPairMilliseconds belongs to it and is no second one: a session's end sends SIGTERM and SIGHUP
// together, and a terminal's hang-up may bring SIGHUP twice.
//
// Watching also ignores SIGPIPE: output that can no longer be written is dropped and the game goes on.
void Run_WatchTerminationSignals();
// Far longer than a sender takes between the two signals of one request, short next to the grace time: a
// person who means a second Ctrl+C and pressed it too soon presses it once more.
constexpr int kSignalPairMilliseconds = 500;
// Long enough for a game end event to write its saves, short enough to end before a service manager's own
// time-out kills the process (often 10 seconds).
constexpr int kShutDownGraceSeconds = 5;
// The last bound of a shut-down signal: once its cut is due (a second signal, or the grace time since the
// first) and kShutDownStuckSeconds more have gone by without the run's end, the process ends anyway, from a
// thread of its own, when a game's native library holds it (the main thread in its code, see
// DLL_SetCodeHooks) or the window system does (RunOutsideCall): as a fatal error ends it (Error_EndProcess),
// the files of code that ended by itself and the highscores kept, those of the code held in the call never
// replacing older ones, with status 0 since it ended as asked; the main thread never comes back from the call
// meanwhile. A main thread busy anywhere else (a long built-in that nothing cuts) may be writing what the end
// keeps: the run then ends by itself once that work is done, or from here should it enter such a call first;
// held kShutDownBusySeconds more, it is taken as blocked (the system's loader running a library's start-up
// code that never returns) and the process ends at once, keeping nothing: files written anew are whole only
// once named, so the older ones stay. Started once per process by the run, after the signals are watched;
// stopped when the run has ended (what comes after it, the process's own end, never waits).
void Run_StartShutDownWatchdog();
void Run_StopShutDownWatchdog();
// Held by the main thread around a call into the window system that may wait on the X server (the frame's
// present, the event poll, a read of the mouse, each call that sets the window and its graphics up): such a
// call touches nothing the end keeps, so the watchdog ends the process while the main thread is held in it as
// while it is held in a library's code, keeping what complete code left, rather than taking it for blocked and
// keeping nothing. Nests.
class RunOutsideCall {
 public:
  RunOutsideCall();
  ~RunOutsideCall();
  RunOutsideCall(const RunOutsideCall&) = delete;
  RunOutsideCall& operator=(const RunOutsideCall&) = delete;

 private:
  bool m_outside;  // the main thread was outside the runner's own code already
};
// Far longer than the rest of a shut-down takes once its code is cut; with the grace time, short of a service
// manager's time-out.
constexpr int kShutDownStuckSeconds = 3;
// Far longer than any one built-in takes on the work a game gives it, so that one still at work ends whole,
// while a process blocked in a call still ends of itself when nothing else would end it.
constexpr int kShutDownBusySeconds = 10;
// From the end of the run's main loop to the end of its shut-down (see above).
void Run_SetShuttingDown(bool shuttingDown);
// Whether the signal is in force: a wait gives up when it says yes. The yes counts as a cut (the caller gives
// up what it was doing), so ask it only where a yes makes the caller stop.
bool Run_TerminationRequested();
// The same for work that stops when it says yes (a long built-in, a loop of game code).
bool Run_StopForTermination();
// Whether a shut-down signal came, in force or not: one load, cheap enough for the virtual machine to ask at
// the return of every call. A call may take long (a sum over a grid of millions of cells), and a loop of such
// calls reaches its next look by the count of branches only after minutes: once a signal came, the machine
// looks at the next branch after each call, so the cut comes in the turn it is due whatever the turns call.
extern std::atomic<int32_t> g_TerminationSignals;  // counted by the signal handler
inline bool Run_SignalCame() { return g_TerminationSignals.load(std::memory_order_relaxed) != 0; }
// Counts the cuts: one each time work stops or a wait gives up because the signal is in force (the signal
// alone is none). Once the count has moved since a run of game code began, a call in it may hand back a value
// the signal cut short (an empty text, a half-made route), so the run ends at that call's return: no
// statement after it runs, and the files it opened never replace older ones (Code_Execute). A call the
// signal did not cut short hands back a whole value, and the code goes on up to its loop's next look. Code
// that runs after the signal (the game end event) begins with the count as it is.
extern std::atomic<uint32_t> g_RunCuts;
inline uint32_t Run_Cuts() { return g_RunCuts.load(std::memory_order_relaxed); }
// The player closed the game's window (SDL's quit event was taken, by the pump or by a waiting dialog): the
// run ends, and from then on, as after a shut-down signal, no dialog waits. Each game starts with it clear.
void Run_SetWindowClosed(bool closed);
// A shut-down signal came (in force or not), the game's window was closed or its display is lost
// (VCL_DisplayLost, which the pump takes as a closed window): no dialog may wait for the player any more.
bool Run_Ending();
void InitWindowsCommon();
void ShutdownGdiPlus();
