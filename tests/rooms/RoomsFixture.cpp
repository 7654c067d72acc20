// The in-process games of the room tests.
#include "RoomsFixture.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Motion/Motion_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace test {

// TearDown undoes this in nearly the reverse order: the console settings go in first here and come
// out last there.
void RoomsTest::SetUp() {
  m_settings.emplace(&output, &diagnostics);
  Run_ResetGlobals();
  Code_Constant_Init();
  Variable_InitBuiltIns();
  Instance_InstallAccess();
  g_NextInstanceId = 100000;
  g_CurrentRoomIndex = -1;
  g_FrameWaitEnabled = 0;
}

void RoomsTest::TearDown() {
  // The game's end events still need its rooms, instances and code, so they run before anything is
  // freed. The flag is false for a game that never started or that the test ended itself.
  if (m_started) End();
  Room_FreeAll();
  Instance_FreeAll();
  Run_FreeCarriedInstances();
  Object_FreeAll();
  Sprite_Free();
  Path_FreeAll();
  TimeLine_FreeAll();
  MotionGrid_FreeAll();
  Code_Constant_Free();
  FreeScriptEngine();
  Run_FreeGlobals();
  // A fatal error posts a quit; the gamepads keep SDL's events alive for the process, so it would end the
  // next game of the same test.
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_FlushEvent(SDL_QUIT);
  g_NewRoom = kNewRoomNone;
  g_Running = 0;
  g_CurrentRoomIndex = -1;
  g_FrameWaitEnabled = 1;
  g_ProcessExitCode = 0;
  m_settings.reset();
}

void RoomsTest::Renew() {
  TearDown();
  // The builder is destroyed and built again in the same storage, keeping the code mode the
  // fixture was constructed with.
  game.~GameBuilder();
  new (&game) gamebuilder::GameBuilder(m_mode);
  // Cleared only after TearDown, which may have run end events that print.
  output.text.clear();
  diagnostics.text.clear();
  SetUp();
}

int32_t RoomsTest::Object(const std::string& name, std::vector<gamebuilder::Event> events, bool persistent,
                          int32_t depth) {
  gamebuilder::Object object;
  object.name = name;
  object.persistent = persistent;
  object.depth = depth;
  object.events = std::move(events);
  return game.AddObject(object);
}

bool RoomsTest::Load() {
  if (!LoadGameBytes(game.Build().bytes)) return false;
  Variable_PrepareGlobals();
  // The chain stops at the first preparation that fails, so the later ones are then not run.
  return Script_Prepare() && TimeLine_Prepare() && Object_Prepare() && Room_Prepare();
}

std::string RoomsTest::LoadError() const {
  const char* e = Runner_GetLoadError();
  return e != nullptr ? e : diagnostics.text;
}

void RoomsTest::Start() {
  m_started = true;
  // Set before StartGame, so that a stop made by the first room's events is not overwritten and
  // Frames then turns nothing.
  g_Running = 1;
  StartGame();
  Run_EnterMainLoop();
}

int32_t RoomsTest::Frames(int32_t n) {
  int32_t turned = 0;
  // The flag is read before each frame, so the frame that ends the game is still counted.
  for (; turned < n && g_Running == 1; ++turned) Run_Frame();
  return turned;
}

void RoomsTest::End() {
  // Cleared first, so TearDown does not end the same game again.
  m_started = false;
  EndGame();
  g_Running = 0;
}

std::string RoomsTest::TakeOutput() {
  std::string text = output.text;
  output.text.clear();
  return text;
}

}  // namespace test
