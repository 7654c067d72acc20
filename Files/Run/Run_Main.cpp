// The run loop and the fixed orders of per-run initialisation, start-up, preparation and shut-down.
#include "Files/Run/Run_Main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase4.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Font/Font_List.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_D3D.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Function/Function_Particle.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Function/Function_Push.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Function/Function_Steam.h"
#include "Files/Function/Function_VertexBuffer.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Light.h"
#include "Files/Graphics/Graphics_Model.h"
#include "Files/Graphics/Graphics_Overlay.h"
#include "Files/Graphics/Graphics_Prim3D.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexBuffer.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Splash.h"
#include "Files/Run/Run_Window.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Shell.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

uint8_t g_RestartFlag = 0;
uint8_t g_RestartedFlag = 1;
uint8_t g_WindowShownFlag = 1;
uint8_t g_ChildFlag = 0;
std::string g_FirstGamePath;

uint8_t g_Running = 0;
uint8_t g_WaitingForDebugger = 0;
uint8_t g_DebuggerStarted = 0;
int32_t g_NewRoom = kNewRoomNone;
int64_t g_DeltaTime = 0;

PointerList g_ObjectChangeList;
PointerList g_DepthChangeList;
PointerList g_ActivationChangeList;

RunGameState g_GameState;
int g_ProcessExitCode = 0;

namespace {

// A second copy of the process command line, kept for the whole process.
std::string g_ProcessCommandLine;

std::string FullPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

void ReplaceText(char** holder, const char* text) {
  MemoryManager_Free(*holder);
  *holder = StringDuplicate(text);
}

// A request too large to serve, made while the game runs (a text, grid or array of over 2 GB): reported as
// a fatal run-time error, and the run shut down so that what it keeps (highscores, files) is kept, before
// the process ends; the files opened by the code still running are half-way and dropped, as after a fatal
// error. Nothing was allocated for the request, so the report and the shut-down can allocate.
[[noreturn]] void EndRunOutOfMemory() {
  Error_Runtime("Out of Memory!", true);
  Code_DropFilesOfRunningCode();
  EndRun();
  ShutDown();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// A fatal error, or the watchdog's end of a shut-down held in a library's code, ends the process in the
// middle of the run: what the run's end writes (the input recording, the profile report, the achievement
// cache, the highscores, the game's files) is written as the end writes it, so that none is lost and no
// temporary file stays behind.
void KeepAtProcessEnd() {
  IO_CloseRecordFile();
  Profiler_Finish();
  Kest_Functions_Quit();
  Score_Quit();
  Function_File_Quit();
}

bool GameRunning() { return g_Running != 0; }

// A display lost before the game's first event: no game code ran, and no game can show.
constexpr const char* kDisplayLostBeforeStart = "The display was lost before the game could start.";
// A display named that the window system does not answer on.
constexpr const char* kDisplayCannotOpen = "The display cannot be opened: the game cannot start.";

// A start whose window cannot show on the display (gone, or never there) ends at once with status 1, the
// reason on standard error only. No dialog: there is no display to show it on, and a message box would start
// the desktop's dialog program, or call into a window system left half set up (a call that found the display
// gone was given up half-way). Nothing is written either: no game code ran, so the run has nothing to keep.
[[noreturn]] void EndStartWithoutDisplay(const char* why) {
  VCL_WriteToStderr(why);
  FileM_DeleteTempDirectory();  // _Exit runs no exit handlers
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

[[noreturn]] void EndStartUpWithoutDisplay() { EndStartWithoutDisplay(kDisplayLostBeforeStart); }

// The platform layers reach the window and the run loop only through what is installed here, before
// anything can show a message box or wait for a program.
void InstallPlatformHooks() {
  VCL_DialogHooks dialogs;
  dialogs.leaveFullscreen = GR_D3D_LeaveFullscreen;
  dialogs.caption = GR_Window_GetCaption;
  dialogs.ownBox = InputQuery_ShowMessage;
  dialogs.ending = Run_Ending;
  VCL_SetDialogHooks(dialogs);
  Shell_SetWaitHooks(ProcessMessages, GameRunning, Run_TerminationRequested);
  Shell_SetSaveFolderHook(GetSaveDirectory);
  Error_SetFatalEndHook(KeepAtProcessEnd);
  VCL_SetDisplayLostInSetUpHook(EndStartUpWithoutDisplay);
}

}  // namespace

void Run_SetFailed() { g_ProcessExitCode = 1; }

int Run_Main(int argc, const char* const* argv) {
  InstallPlatformHooks();
  Run_WatchTerminationSignals();
  Run_StartShutDownWatchdog();
  CommandLine_SetFromArgs(argc, argv);
  g_ProcessCommandLine = g_CommandLineBuffer;
  UnflattenCurrentFolder(Run_GetExecutableDirectory());

  bool firstRun = true;
  do {
    g_RestartFlag = 0;
    Run_SetWindowClosed(false);
    std::string besideProgram = Run_GetExecutableDirectory() + "data.win";
    if (FILE* file = std::fopen(besideProgram.c_str(), "rbe")) {
      std::fclose(file);
      g_RunOptions.gamePath = besideProgram;
    }
    // The first run reads the arguments as given; a restart reads the line the last run wrote.
    if (firstRun)
      CommandLine_ParseArguments();
    else
      ParseCommandLine(g_CommandLineBuffer);
    firstRun = false;
    if (!g_RunOptions.gamePath.empty()) g_RunOptions.gamePath = FullPath(g_RunOptions.gamePath);

    if (!RunInit()) break;
    MemoryManager_SetOutOfMemoryHandler(EndRunOutOfMemory);
    StartUp();
    Window_Focus();
    while (g_Running == 1) {
      IO_CopyPointerTable();
      Run_Frame();
      ProcessMessages();
    }
    // Also after a preparation that failed or a start that a shut-down signal prevented: the extension
    // packages' finalisation functions run whether or not the game started. What the shut-down runs (the
    // game end event may save) runs whole, even after a signal.
    Run_SetShuttingDown(true);
    EndGame();
    EndRun();
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    ShutDown();
    Run_SetShuttingDown(false);
    // A shut-down signal ends the process: neither a game asked for with player_run nor the game that
    // started this one comes next (games that start each other at once would otherwise go on for ever).
    // One that comes after this check is seen by the loop's test, or else by the next game's start. A lost
    // display ends it too: no game could show.
    if (!Run_TerminationRequested() && !VCL_DisplayLost()) BuildRestartCommandLine();
    Run_FreeGlobals();
    g_RestartedFlag = 0;
  } while (g_RestartFlag != 0 && !Run_TerminationRequested() && !VCL_DisplayLost());
  Run_StopShutDownWatchdog();
  std::fflush(stdout);
  return g_ProcessExitCode;
}

bool RunInit() {
  VCL_SetResourceTable(g_BuiltInImageTable);
  Clock_Init();
  Clock_SetSpinHook(ProcessMessages);
  InitWindowsCommon();
  CRC32_InitTable();
  FileM_InitTempDirectory();
  GR_Draw_Init();
  Code_Constant_Init();
  GR_Prim3D_Init();
  Light_Reset();
  GR_Window_Init();
  Particle_ResetAll();
  Run_ResetGlobals();
  Sound_RunInit();
  Variable_InitBuiltIns();
  Instance_InstallAccess();
  Path_ResetTable();
  Score_Reset();
  g_ObjectChangeList.Clear();
  g_DepthChangeList.Clear();
  ProcessMessages();
  return true;
}

void Run_ResetGlobals() {
  g_Running = 0;
  g_WaitingForDebugger = 0;
  g_NewRoom = kNewRoomNone;
  RunGameState& s = g_GameState;
  s.score = 0;
  s.lives = -1;
  s.health = 100.0;
  s.transitionKind = 0;
  s.showScore = 1;
  s.showLives = 0;
  s.showHealth = 0;
  s.captionSet = 0;
  ReplaceText(&s.captionScore, "Score: ");
  ReplaceText(&s.captionLives, "Lives: ");
  ReplaceText(&s.captionHealth, "Health: ");
  s.cursorSprite = -1;
  s.viewCurrent = 0;
  s.frameCounter = 0;
  s.drawingEnabled = 1;
  s.gameId = 0;
  Room_ResetApplicationSurface();
  Splash_Reset();
}

void Run_FreeGlobals() {
  RunGameState& s = g_GameState;
  ReplaceText(&s.captionScore, nullptr);
  ReplaceText(&s.captionLives, nullptr);
  ReplaceText(&s.captionHealth, nullptr);
  s.gameId = 0;
  Room_ResetApplicationSurface();
  Splash_Free();
  g_RunOptions.gamePath.clear();
  MemoryManager_Free(g_WorkingDirectory);
  g_WorkingDirectory = nullptr;
  Run_ForgetGameDirectory();
}

void StartUp() {
  Runner_LoadGameFile();
  g_Console->Output("Get Resolution\n");
  size_t size = 0;
  uint8_t* image = Runner_GetFileImage(&size);
  Runner_LoadFirstPass(image, size);
  if (Runner_GetLoadError() != nullptr) {  // a damaged file: no window is opened for it
    g_Console->Output("Failed to load the game\n");
    Run_SetFailed();
    return;
  }
  // The game's name, and so its save area, is known now: what a run of it that was killed left there goes.
  LoadSave_RemoveLeftBeside(GetSaveDirectory());

  g_Console->Output("Create Window\n");
  bool windowMade = Window_Create(Options_GetWindowWidth(), Options_GetWindowHeight());
  if (VCL_DisplayLost()) EndStartUpWithoutDisplay();
  // A display named that is not there (a closed session's, or one gone before the window system reached it).
  if (!windowMade && Window_DisplayUnreachable()) EndStartWithoutDisplay(kDisplayCannotOpen);
  g_Console->Output("Init Graphics\n");
  bool graphics = Runner_InitGraphics();
  if (VCL_DisplayLost()) EndStartUpWithoutDisplay();
  if (!graphics) {
    Run_SetFailed();
    return;
  }
  g_Console->Output("IO Init\n");
  IO_Init();
  g_Console->Output("Process Messages\n");
  ProcessMessages();
  g_Console->Output("Start Frame\n");
  GR_D3D_Start_Frame();
  g_Console->Output("Part Create Textures\n");
  Particle_CreateShapeTextures();
  g_Console->Output("Debug Init Remote Interface\n");
  g_Console->Output("VM Init\n");
  VM_InitBreakpoints();

  if (Options_GetDebugDisabled() == 0) {
    bool startServer = g_RunOptions.debug ? Options_GetNewDebugger() : true;
    if (startServer && !g_DebuggerStarted) {
      g_OutputConsole->Output("Start debug server\n");
      if (Debug_StartServer()) {
        Console_SetCapture(Debug_AppendConsoleText);
        g_DebuggerStarted = 1;
        Kest_FunctionsM_PowersaveEnable(false);
      } else {
        g_OutputConsole->Output("Failed to create debug server\n");
      }
    }
  }

  g_Console->Output("Create Score Form\n");
  Score_CreateForm();
  g_Console->Output("Create Load Form\n");
  g_Console->Output("Create Error Form\n");
  ErrorDialog_Init();
  g_Console->Output("Do The Work\n");
  if (!PrepareGame()) Run_SetFailed();
}

bool Runner_InitGraphics() {
  RunDisplayOptions display = Options_GetDisplayOptions();
  if (display.setDisplayMode) {
    static const int32_t kWidths[] = {320, 640, 800, 1024, 1280, 1600};
    static const int32_t kHeights[] = {240, 480, 600, 768, 1024, 1200};
    static const int32_t kFrequencies[] = {60, 70, 85, 100, 120};
    // Any other choice leaves its value as it is: 0 is left out of the request.
    int32_t bits = display.colourDepth == 1 ? 16 : display.colourDepth == 2 ? 32 : 0;
    bool knownSize = display.resolution >= 1 && display.resolution <= 6;
    int32_t width = knownSize ? kWidths[display.resolution - 1] : 0;
    int32_t height = knownSize ? kHeights[display.resolution - 1] : 0;
    int32_t frequency = display.frequency >= 1 && display.frequency <= 5 ? kFrequencies[display.frequency - 1] : 0;
    GR_D3D_DisplaySetAll(width, height, frequency, bits);
  }
  g_Console->Output("GR_D3D_Init()\n");
  if (!GR_D3D_Init(g_MainWindow, Options_GetWindowWidth(), Options_GetWindowHeight(), Options_GetFlags())) return false;
  g_Console->Output("Background_InitTextures()\n");
  Background_InitTextures();
  g_Console->Output("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  GR_Overlay_Init();
  g_Console->Output("Font_InitTextures()\n");
  Font_RestoreTextures();
  GR_Display_Init();
  return true;
}

bool PrepareGame() {
  std::srand(2101988);
  if (!LoadGameData() || !Code_CheckAll()) {
    g_Console->Output("Failed to load the game\n");
    return false;
  }
  Variable_PrepareGlobals();
  g_Console->Output("PrepareGame()\n");
  if (!Runner_PrepareResources()) return false;
  g_Console->Output("Run_Start\n");
  Run_Start();
  return true;
}

bool Runner_PrepareResources() {
  struct Step {
    const char* logLine;
    bool (*run)();
    const char* failure;
  };
  static const Step kSteps[] = {
      {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
      {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
      {"Sound_Prepare() \n", [] { return Sound_CreateHardware() && Sound_PrepareAll(); },
       "Failed to prepare the sounds."},
  };
  for (const Step& step : kSteps) {
    g_Console->Output("%s", step.logLine);
    bool prepared = step.run();
    // The shut-down signal ends the preparation where it is (the compiler gives up on it too): a step it
    // cut short is no failure, and Run_Start then starts nothing, so the run ends as a shut-down does.
    if (Run_TerminationRequested()) return true;
    if (!prepared) {
      VCL_ErrorMessageBox(step.failure);
      return false;
    }
  }
  Audio_Prepare();
  g_Console->Output("InitGraphics() \n");
  g_Console->Output("Finished PrepareGame() \n");
  return true;
}

void Run_Start() {
  // No game starts once a shut-down signal came, however far its loading had gone (nor again, see
  // Run_Frame's restart).
  if (Run_TerminationRequested()) {
    g_Running = 0;
    return;
  }
  // Nor once the display is gone, which ends the run as a failed start before the game's first event.
  if (VCL_DisplayLost()) EndStartUpWithoutDisplay();
  if (g_Running == 0) {
    g_Running = 1;
    StartGame();
  }
  // A window closed while the first events ran (a dialog of theirs waiting, or code pumping messages) ends
  // the run before its first frame.
  g_Running = Run_Ending() ? 0 : 1;
  g_WaitingForDebugger = 0;
  MemoryManager_EnterMainLoop();
  Run_EnterMainLoop();
  if (g_DebuggerStarted) {
    g_WaitingForDebugger = 1;
    Profiler_Init(nullptr, 0);
    g_OutputConsole->Output("...Waiting for debugger to connect...\n");
  } else if (!g_RunOptions.profileFile.empty()) {
    Profiler_Init(g_RunOptions.profileFile.c_str(), g_RunOptions.profilePeriod);
  }
}

void RegisterBuiltinFamilies() {
  struct Family {
    const char* text;
    void (*registrar)();
  };
  static const Family kFamilies[] = {
      {"HighScore..", Score_Init},
      {"Game..", Function_Game_Init},
      {"Math..", Function_Math_Init},
      {"Graphic..", Function_Graphics_Init},
      {"Action..", Function_Action_Init},
      {"File..", Function_File_Init},
      {"Resource..", Function_Resource_Init},
      {"Interaction..", Function_Interaction_Init},
      {"3D..", Function_D3D_Init},
      {"Particle..", Function_Particle_Init},
      {"Misc..", Function_Misc_Init},
      {"DS..", Function_Data_Structures_Init},
      {"Sound..", Function_Sound_Init},
      {"Physics..", Function_Physics_Init},
      {"Gamepad..", Function_Gamepad_Init},
      {"Buffers..",
       [] {
         Buffer_Init();
         VertexBuffer_Register();
       }},
      {"Networking..", Network_Init},
      {"Shaders..",
       [] {
         GR_Shader_Register();
         VertexFormat_RegisterBuiltins();
         Function_Steam_Init();
         InitPushFunctions();
       }},
      {"Kest..",
       [] {
         Kest_Functions_Init();
         Function_Win8_Init();
       }},
  };
  for (const Family& family : kFamilies) {
    g_Console->Output("%s", family.text);
    family.registrar();
  }
  g_Console->Output("Fini\n");
}

void SetReleaseMode(bool flag) {
  DsGrid_BindAccessors(flag);
  VertexBuffer_BindWriters(flag);
}

void EndRun() {
  IO_Shutdown();
  Sound_Quit();
  Profiler_Finish();
}

void ShutDown() {
  Kest_Functions_Quit();
  Debug_StopServer();
  Network_Shutdown();
  Steam_Shutdown();
  Score_Quit();
  Code_Constant_Free();
  Code_Function_Free();
  Code_Main_FreeArguments();
  Code_FreeList();
  Code_Phase1_Free();
  Code_Phase4_Free();
  Code_Variable_Free();
  VM_Free();
  Error_Free();
  MotionGrid_FreeAll();
  Room_FreeAll();
  Instance_FreeAll();
  Run_FreeCarriedInstances();
  Object_FreeAll();
  Particle_Free();
  Sprite_Free();
  FileM_DeleteTempDirectory();
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
  GR_Shader_FreeAll();
  GR_Model_FreeAll();
  GR_D3D_PrintFpsStats();
  Background_Free();
  GR_Texture_Shutdown();
  Script_Quit();
  Variable_Free();
  Font_Free();
  GR_Text_Shutdown();
  Function_File_Quit();
  InputQuery_Quit();
  Run_ForgetQueuedLoad();
  Buffer_FreeAll();
  TimeLine_FreeAll();
  Runner_FreeGameFile();
  Sound_FreeAll();
  Profiler_Free();
  GR_Shutdown();
  GR_D3D_DisplayRestore();
  if (Window_Exists()) {
    Window_Destroy();
    g_WindowShownFlag = 1;
  }
  ShutdownGdiPlus();
}
