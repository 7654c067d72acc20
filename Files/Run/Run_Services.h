// What the run loop calls in the modules around it, in the order start-up and shut-down use them. A module
// that is built moves its declarations into its own header.
#pragma once

#include <cstddef>
#include <cstdint>

// Game data file: what its walks call in the modules that own the chunks. Each loader takes (chunk data,
// data length, file image); the first walk has checked the SCPT, OBJT, ROOM, PATH and TMLN chunks
// (Runner_Check*), the others are the loader's to check (report with Runner_BadFile).
struct GameHeader;
class CIniFile;
void Sound_Clear();
bool Sound_Init(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Wave_Init(uint8_t* chunk, uint32_t length, uint8_t* image);

// Sprites, effects and physics.
void Particle_ResetAll();
void Particle_CreateShapeTextures();
void Particle_Free();
// The depths of the particle systems the room draws itself: the highest (-1e9 when none), the next below
// one, and drawing the systems at one.
float PartSystem_MaxDrawDepth();
float PartSystem_NextDrawDepthBelow(float depth);
void PartSystem_DrawAtDepth(float depth);
// Room start: the effects' particles go. Each frame: the particle systems that update themselves.
void Effect_Clear();
void ParticleSystem_UpdateAll();

// The legacy sound system (the shared audio start-up is Files/Sound/Sound_Main.h, the new engine
// Files/Sound/Audio_Main.h).
bool Sound_PrepareAll();
void Sound_FreeAll();
void Sound_ClearHardwareSlots();  // at audio start-up
// The legacy sound table as the resource built-ins reach it: a name is a new tracked copy ("<undefined>"
// for a sound that does not exist), a kind or preload flag -1 for one that does not.
bool Sound_Exists(int32_t index);
char* Sound_GetName(int32_t index);
int32_t Sound_GetKind(int32_t index);
int32_t Sound_GetPreload(int32_t index);
void Sound_Discard(int32_t index);
void Sound_Restore(int32_t index);
int32_t Sound_Add(const char* path, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* path, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

// Networking, debugger and services.
// While a modal dialog blocks the main loop, a connected debugger is served by a thread of its own,
// started before the dialog and stopped after it.
bool Debug_IsConnected();
void Debug_StartServiceThread();
void Debug_StopServiceThread();

// Built-in registrars, in the order RegisterBuiltinFamilies calls them.
void Function_Particle_Init();
