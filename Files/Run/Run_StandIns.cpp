// Stand-ins for the modules the run loop calls that are not built yet: each does the least that lets a
// run start and stop. A module that is built deletes its stand-ins here.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Platform/MemoryManager.h"

// Game data file: the modules its walks call; every chunk is accepted unread. The working directory is
// the game file's folder with its last separator (the bundle mapper needs it for a game outside the
// current folder).
void Variable_InitWorkingDirectory() {
  if (g_WorkingDirectory != nullptr) return;
  const std::string& path = g_RunOptions.gamePath;
  size_t separator = path.find_last_of('/');
  if (separator == std::string::npos) separator = path.find_last_of('\\');
  size_t n = separator == std::string::npos ? 0 : separator;
  g_WorkingDirectory = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(n + 2), true));
  if (n == 0) return;
  std::memcpy(g_WorkingDirectory, path.c_str(), n + 1);
  g_Console->Output("#########################################################################\n");
  g_Console->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory);
  g_Console->Output("#########################################################################\n");
}
void IO_LoadVirtualButtons(CIniFile*) {}
void SoundHardware_PlatformInit() {}
void Kest_FunctionsM_SetOrientation(bool, bool, bool, bool) {}
void GR_Window_SetColour(int32_t) {}
int32_t GR_Texture_CreateFromData(const uint8_t*, uint32_t, int32_t, uint32_t) {
  static int32_t next = 0;
  return next++;
}
void Room_LoadOrder(const GameHeader*) {}
void Sound_Clear() {}
void Sprite_Clear() {}
void Background_Clear() {}
void Path_FreeAll() {}
void Font_ClearAll() {}
void TimeLine_Reset() {}
void Room_ResetTable() {}
bool Extension_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Audio_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Sound_Init(uint8_t*, uint32_t, uint8_t*) { return true; }
bool AudioGroup_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Sprite_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Background_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Path_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }
bool GR_Shader_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Font_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool TimeLine_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Room_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Audio_WAVs(uint8_t*, uint32_t, uint8_t*, int32_t) { return true; }
bool Wave_Init(uint8_t*, uint32_t, uint8_t*) { return true; }

// Script engine.
char* g_WorkingDirectory = nullptr;
void Variable_RegisterGlobalVariables() {}
bool Extension_Prepare() { return true; }
void VM_InitBreakpoints() {}
void Extension_CallFunction(int32_t, int32_t, ScriptValue*, ScriptValue*) {}
bool Extension_CallInterpreted(int32_t, CInstance*, CInstance*, int32_t, ScriptValue*, ScriptValue*) { return true; }

// Runner core: with no rooms yet, the first frame ends the game.
bool TimeLine_Prepare() { return true; }
void TimeLine_FreeAll() {}
const char* TimeLine_GetName(int32_t) { return "<undefined>"; }
bool TimeLine_GetMoment(int32_t, int32_t, int32_t*, uintptr_t*) { return false; }
bool Room_Prepare() { return true; }
void Room_FreeAll() {}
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
// The frame acts on the new-room code: game_end (-100) and a fatal error (-400) end the run. With no room
// to enter yet nothing else can keep it going, so the first frame ends it whatever the code.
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
void IO_Clear() {}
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
bool Sprite_Exists(int32_t) { return false; }
bool Sprite_GetInfo(int32_t, SpriteInfo*) { return false; }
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
void Function_Action_Init() {}
void Function_File_Init() {}
void Function_Resource_Init() {}
void Function_Interaction_Init() {}
void Function_D3D_Init() {}
void Function_Particle_Init() {}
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
