// What the run loop calls in the modules around it, in the order start-up and shut-down use them. A module
// that is built moves its declarations into its own header and its stand-in out of Run_StandIns.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// Game data file and general settings.
void Runner_LoadGameFile();
const uint8_t* Runner_GetFileImage(size_t* size);  // the whole file as read, or null
void Runner_LoadFirstPass(const uint8_t* image, size_t size);
bool LoadGameData();
void Runner_FreeGameFile();
const char* Options_GetGameName();   // the general settings' game name, or null before the file is read
uint32_t Options_GetFlags();         // the general settings' flags word
const char* Options_GetDisplayName();  // the game's display name (UTF-8); the first window caption
uint8_t Options_GetDebugDisabled();  // 0 lets the debugger server start
int32_t Options_GetWindowWidth();
int32_t Options_GetWindowHeight();
bool Options_GetNewDebugger();  // options.ini "NewDebugger" or "debugIP"
struct RunDisplayOptions {
  bool setDisplayMode;
  int32_t colourDepth;  // 1: 16 bits, 2: 32 bits
  int32_t resolution;   // 1..6
  int32_t frequency;    // 1..5
};
RunDisplayOptions Options_GetDisplayOptions();

// Script engine.
extern char* g_WorkingDirectory;  // the game data file's folder with its last separator, or null
bool Code_Constant_Prepare();
// The fatal run-time error of the argument readers, the value layer and the variable writes.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A run-time error of a built-in with its script context; a fatal one ends the game.
void Error_Runtime(const char* message, bool fatal);
void Variable_RegisterInstanceVariables();
void Variable_RegisterGlobalVariables();
bool Extension_Prepare();
bool Script_Prepare();
void Script_Quit();
void VM_InitBreakpoints();
void ErrorDialog_Init();

// Runner core.
bool TimeLine_Prepare();
void TimeLine_FreeAll();
bool Object_Prepare();
void Object_FreeAll();
bool Room_Prepare();
void Room_FreeAll();
void Instance_FreeAll();
void Run_FreeCarriedPersistents();
void Path_ResetAll();
void Motion_FreeGrids();
void Score_Reset();
void Score_Init();
void Score_Shutdown();
void Score_CreateForm();
void StartGame();
void EndGame();
void Run_EnterMainLoop();
int32_t Run_Frame();

// Input.
void IO_Init();
void IO_Shutdown();
void IO_ClearPointerTable();
void IO_CopyPointerTable();

// Graphics.
void GR_D3D_PrintFpsStats();
void GR_Texture_Shutdown();
void GR_Text_Shutdown();
void VertexFormat_FreeAll();
void Font_RestoreTextures();
void Font_Free();
void VertexBuffer_BindWriters(bool flag);

// Sprites, effects and physics.
void Particle_ResetAll();
void Particle_CreateShapeTextures();
void Particle_Free();
void Sprite_InitTextures();
void Sprite_Free();
void Background_InitTextures();
void Background_Free();
void Physics_EnableAssertReport();

// Audio.
void Sound_RunInit();
bool Sound_CreateHardware();
bool Sound_PrepareAll();
void Audio_Prepare();
void Sound_Quit();
void Sound_FreeAll();

// Networking, debugger and services.
bool Debug_StartServer();  // creates and starts the debugger server; false when it cannot listen
void Profiler_Init(const char* file, int32_t period);
void Profiler_Finish();
void Profiler_Free();
void Network_Shutdown();
void Steam_Shutdown();
void Kest_Functions_Quit();
void Kest_FunctionsM_PowersaveEnable(bool enable);
// The sources the asynchronous pass serves before the request list, and what its posted records free.
void IAP_DispatchAsyncEvents();
void Push_DispatchEvents();
void Kest_Functions_RunQueuedScripts();
void LoadSave_HttpPoll();
void Buffer_Delete(int32_t id);
void Function_File_Quit();

// Built-in registrars, in the order RegisterBuiltinFamilies calls them.
void Function_Game_Init();
void Function_Math_Init();
void Function_Action_Init();
void Function_File_Init();
void Function_Resource_Init();
void Function_Interaction_Init();
void Function_D3D_Init();
void Function_Particle_Init();
void Function_Misc_Init();
void Function_Sound_Init();
void Function_Physics_Init();
void Function_Gamepad_Init();
void Buffer_Init();
void VertexBuffer_Register();
void Network_Init();
void GR_Shader_Register();
void VertexFormat_RegisterBuiltins();
void Function_Steam_Init();
void InitPushFunctions();
void Kest_Functions_Init();
void Function_Win8_Init();
