// Stand-ins for the modules the run loop calls that are not built yet: each does the least that lets a
// run start and stop. A module that is built deletes its stand-ins here.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"

namespace {
std::vector<uint8_t> g_FileImage;
bool g_FileLoaded = false;
}  // namespace

// Game data file: find and read the file; no chunk is walked yet.
void Runner_LoadGameFile() {
  const std::string& path = g_RunOptions.gamePath;
  g_Console->Output("RunnerLoadGame: %s\n", path.c_str());
  g_FileImage.clear();
  g_FileLoaded = false;
  if (!path.empty()) {
    g_Console->Output("RunnerLoadGame() - %s\n", path.c_str());
    g_Console->Output("Reading File %s\n", path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      uint8_t block[65536];
      size_t got;
      while ((got = std::fread(block, 1, sizeof block, file)) > 0) g_FileImage.insert(g_FileImage.end(), block, block + got);
      g_FileLoaded = std::ferror(file) == 0;
      std::fclose(file);
    }
    if (g_FileLoaded)
      g_Console->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(g_FileImage.size()));
    else
      g_Console->Output("FAILED to load File %s\n", path.c_str());
  }
  if (!g_FileLoaded) {
    std::string message = "Unable to find game!!: " + path;
    VCL_MessageBox(message.c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  if (g_FileImage.size() >= 4 && std::string(g_FileImage.begin(), g_FileImage.begin() + 4) == "FORM")
    g_Console->Output("IFF wad found\n");
  if (g_FirstGamePath.empty()) g_FirstGamePath = path;
}
const uint8_t* Runner_GetFileImage(size_t* size) {
  *size = g_FileImage.size();
  return g_FileLoaded ? g_FileImage.data() : nullptr;
}
void Runner_LoadFirstPass(const uint8_t*, size_t) {}
bool LoadGameData() {
  g_Console->Output("LoadGameData()\n");
  return true;
}
void Runner_FreeGameFile() {
  g_FileImage.clear();
  g_FileImage.shrink_to_fit();
  g_FileLoaded = false;
}
const char* Options_GetGameName() { return nullptr; }
uint32_t Options_GetFlags() { return 0; }
const char* Options_GetDisplayName() { return ""; }
uint8_t Options_GetDebugDisabled() { return 1; }
int32_t Options_GetWindowWidth() { return 640; }
int32_t Options_GetWindowHeight() { return 480; }
bool Options_GetNewDebugger() { return false; }
RunDisplayOptions Options_GetDisplayOptions() { return {}; }

// Script engine.
char* g_WorkingDirectory = nullptr;
bool Code_Constant_Prepare() { return true; }
// Without the compiler a constant's value text gives real 0, as a text that does not compile does.
bool Code_Constant_Evaluate(const char*, ScriptValue* out) {
  ScriptValue_InitReal(out, 0);
  return false;
}
// Without the error report: the message on the game's output, then the end of the process.
void VM_Error(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  g_OutputConsole->Output("ERROR!!! :: %s\n", message);
  std::fflush(stdout);
  std::_Exit(1);
}
// Without the error report: the message on the game's output; a fatal one ends the process as above.
void Error_Runtime(const char* message, bool fatal) {
  if (fatal) VM_Error("%s", message != nullptr ? message : "");
  g_OutputConsole->Output("ERROR!!! :: %s\n", message != nullptr ? message : "");
}
void Variable_RegisterInstanceVariables() {}
void Variable_RegisterGlobalVariables() {}
bool Extension_Prepare() { return true; }
bool Script_Prepare() { return true; }
void Script_Quit() {}
void VM_InitBreakpoints() {}
void ErrorDialog_Init() {}

// Runner core: with no rooms yet, the first frame ends the game.
bool TimeLine_Prepare() { return true; }
void TimeLine_FreeAll() {}
bool Object_Prepare() { return true; }
void Object_FreeAll() {}
bool Room_Prepare() { return true; }
void Room_FreeAll() {}
void Instance_FreeAll() {}
void Run_FreeCarriedPersistents() {}
void Path_ResetAll() {}
void Motion_FreeGrids() {}
void Score_Reset() {}
void Score_Init() {}
void Score_Shutdown() {}
void Score_CreateForm() {}
void StartGame() {}
void EndGame() {}
void Run_EnterMainLoop() {}
int32_t Run_Frame() {
  if (g_DeviceResetRequested && !g_WaitingForDebugger) {
    GR_D3D_ResetDevice();
    g_DeviceResetRequested = 0;
  }
  GR_D3D_Start_Frame();
  GR_D3D_Finish_Frame(true);
  g_Running = 0;
  return 60;
}

// Input.
void IO_Init() {}
void IO_Shutdown() {}
void IO_ClearPointerTable() {}
void IO_CopyPointerTable() {}

// Graphics.
void GR_D3D_PrintFpsStats() {}
void GR_Texture_Shutdown() {}
void GR_Text_Shutdown() {}
void VertexFormat_FreeAll() {}
void Font_RestoreTextures() {}
void Font_Free() {}
void VertexBuffer_BindWriters(bool) {}

// Sprites, effects and physics.
void Particle_ResetAll() {}
void Particle_CreateShapeTextures() {}
void Particle_Free() {}
void Sprite_InitTextures() {}
void Sprite_Free() {}
void Background_InitTextures() {}
void Background_Free() {}
void Physics_EnableAssertReport() {}

// Audio.
void Sound_RunInit() {}
bool Sound_CreateHardware() { return true; }
bool Sound_PrepareAll() { return true; }
void Audio_Prepare() {}
void Sound_Quit() {}
void Sound_FreeAll() {}

// Networking, debugger and services.
void Debug_AppendConsoleText(const char*) {}
bool Debug_StartServer() { return false; }
void Profiler_Init(const char*, int32_t) {}
void Profiler_Finish() {}
void Profiler_Free() {}
void Network_Shutdown() {}
void Steam_Shutdown() {}
void Kest_Functions_Quit() {}
void Kest_FunctionsM_PowersaveEnable(bool) {}
void IAP_DispatchAsyncEvents() {}
void Push_DispatchEvents() {}
void Kest_Functions_RunQueuedScripts() {}
void LoadSave_HttpPoll() {}
void Buffer_Delete(int32_t) {}
void Function_File_Quit() {}

// Built-in registrars.
void Function_Game_Init() {}
void Function_Math_Init() {}
void Function_Action_Init() {}
void Function_File_Init() {}
void Function_Resource_Init() {}
void Function_Interaction_Init() {}
void Function_D3D_Init() {}
void Function_Particle_Init() {}
void Function_Misc_Init() {}
void Function_Sound_Init() {}
void Function_Physics_Init() {}
void Function_Gamepad_Init() {}
void Buffer_Init() {}
void VertexBuffer_Register() {}
void Network_Init() {}
void GR_Shader_Register() {}
void VertexFormat_RegisterBuiltins() {}
void Function_Steam_Init() {}
void InitPushFunctions() {}
void Kest_Functions_Init() {}
void Function_Win8_Init() {}
