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
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Services.h"
#include "Files/Sound/Sound_Main.h"
#include "Platform/MemoryManager.h"

// Game data file: the modules its walks call; every chunk is accepted unread.
bool GR_Shader_LoadChunk(uint8_t*, uint32_t, uint8_t*) { return true; }

// Input.
void IO_DrawVirtualKeys() {}

// Graphics.
// Until the text drawing exists, text shows nothing and takes no room.
void GR_D3D_PrintFpsStats() {}
void GR_Profile_Push(uint32_t, const char*) {}
void GR_Profile_Pop() {}
void VertexFormat_FreeAll() {}
void VertexBuffer_BindWriters(bool) {}
int32_t GR_Transition_GetSteps() { return 80; }
void GR_Transition_SetSteps(int32_t) {}
bool GR_Transition_Define(int32_t, const char*) { return false; }
bool GR_Transition_Exists(int32_t) { return false; }
bool VertexBuffer_GetContents(int32_t, VertexBufferContents*) { return false; }

// Sprites, effects and physics.
void Particle_ResetAll() {}
void Particle_CreateShapeTextures() {}
void Particle_Free() {}
float PartSystem_MaxDrawDepth() { return -1e9f; }
float PartSystem_NextDrawDepthBelow(float) { return -1e9f; }
void PartSystem_DrawAtDepth(float) {}
void Effect_Clear() {}
void ParticleSystem_UpdateAll() {}

// Networking, debugger and services.
void Debug_StartServiceThread() {}
void Debug_StopServiceThread() {}
void Steam_Shutdown() {}
void Steam_Update() {}
void IAP_DispatchAsyncEvents() {}
void Push_DispatchEvents() {}

// Built-in registrars.
void Function_Action_Init() {}
void Function_Particle_Init() {}
void VertexBuffer_Register() {}
void GR_Shader_Register() {}
void VertexFormat_RegisterBuiltins() {}
void Function_Steam_Init() {}
void InitPushFunctions() {}
void Function_Win8_Init() {}
