// The profiler: a tree of timed sections per frame (engine sections, built-in calls, code runs), written as
// a text report every period ("-profiledump") or sampled per frame for the debugger's status replies.
#pragma once

#include <cstdint>

class IBuffer;

// Section kinds and the engine sections' ids (kind 6).
constexpr uint32_t kProfileBuiltIn = 0;
constexpr uint32_t kProfileCode = 1;
constexpr uint32_t kProfileEngine = 6;
enum ProfileSection : uint32_t {
  kProfileHandleCollision = 0,
  kProfileCollisionInstance = 1,
  kProfileComputeBoundingBox = 2,
  kProfilePreciseCollision = 3,
  kProfileHandleStep = 4,
  kProfileHandleInstanceMovement = 5,
  kProfilePhysicsWorldUpdate = 6,
  kProfileUpdateActiveLists = 7,
  kProfileHandleAlarm = 8,
  kProfileHandleMouse = 9,
  kProfileHandleOther = 10,
  kProfileParticleSystems = 11,
  kProfileDrawRoom = 12,
  kProfileDrawTheRoom = 13,
  kProfileGraphicsFlush = 14,
  kProfileSpriteDraw = 15,
  kProfileSpriteDrawSimple = 16,
  kProfileSoundTick = 17,
  kProfileProcessMessages = 18,
  kProfileMainloopProcess = 19,
  kProfileRoomSpeedSync = 20,
  kProfileDoAStep = 21,
  kProfileRoundTrip = 22,
  kProfileProfileCode = 23,
  kProfileTickDebugger = 24,
  kProfileStartFrame = 25,
  kProfileEndFrame = 26,
};
constexpr int32_t kProfileSectionCount = 27;
extern const char* const kProfileSectionNames[kProfileSectionCount];

// On only between a frame's start and end while the profiler is enabled and not paused; callers of
// Profiler_Enter and Profiler_Leave test it first.
extern bool g_Profiling;

void Profiler_Init(const char* file, int32_t period);
// Returns the microseconds the profiler spent on itself in the previous frame (0 when it was not on), which
// the frame wait leaves out of the frame's measured time.
uint64_t Profiler_StartFrame();
void Profiler_EndFrame();
void Profiler_EnterStep();
void Profiler_LeaveStep();
void Profiler_Enter(uint32_t kind, uint32_t id);
void Profiler_Leave();  // nothing on an empty stack
void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
// The debugger's profiler data in a status reply (and the reset of the figures).
void Profiler_WriteToBuffer(IBuffer* buffer);
void Profiler_WriteReport();
void Profiler_Finish();
void Profiler_Free();

// Opens an engine section for the scope when profiling is on.
struct ProfilerScope {
  explicit ProfilerScope(uint32_t section) : open(g_Profiling) {
    if (open) Profiler_Enter(kProfileEngine, section);
  }
  ~ProfilerScope() {
    if (open && g_Profiling) Profiler_Leave();
  }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
  bool open;
};
