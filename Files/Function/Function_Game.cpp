// The game registrar: its families' built-ins in their order. Its own are the room and game flow built-ins:
// thin bindings over the room commands, the room order, the save games, the transitions and the clock. None
// changes rooms itself: they set the new-room code, which the frame acts on after the current pass.
#include "Files/Function/Function_Game.h"

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Geometry.h"
#include "Files/Function/Function_Instance.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Object/Object_Command.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Support/Support_Clock.h"

void Function_Game_End() { Command_GameEnd(); }

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

inline void Give(Result result, double value) { ScriptValue_InitReal(result, value); }

// Exactly one argument, of the given kind.
inline bool OneOfKind(Args a, uint32_t kind) { return a.Count() == 1 && ScriptValue_Kind(&a.Values()[0]) == kind; }

void F_RoomGoto(Result, Args a) { Command_RoomGoto(a.Round(0)); }

void F_RoomGotoPrevious(Result, Args) { Command_RoomGotoPrevious(); }

void F_RoomGotoNext(Result, Args) { Command_RoomGotoNext(); }

void F_RoomRestart(Result, Args) { Command_RoomRestart(); }

void F_RoomPrevious(Result result, Args a) {
  int32_t room = a.Round(0);
  Give(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(Result result, Args a) {
  int32_t room = a.Round(0);
  Give(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_GameEnd(Result, Args) { Function_Game_End(); }

void F_GameRestart(Result, Args) { Command_GameRestart(); }

void F_GameSave(Result result, Args a) {
  if (OneOfKind(a, kValueString)) Run_SaveGame(a.TextOrEmpty(0));
  Give(result, -1);
}

void F_GameLoad(Result result, Args a) {
  if (OneOfKind(a, kValueString)) Run_LoadGame(a.TextOrEmpty(0));
  Give(result, -1);
}

void F_GameSaveBuffer(Result result, Args a) {
  if (OneOfKind(a, kValueReal)) Run_SaveToBuffer(a.Round(0));
  Give(result, -1);
}

void F_GameLoadBuffer(Result result, Args a) {
  if (OneOfKind(a, kValueReal)) Run_QueueLoadBuffer(a.Round(0));
  Give(result, -1);
}

void F_TransitionDefine(Result result, Args a) {
  const char* name = a.Text(1);
  Give(result, GR_Transition_Define(a.Round(0), name != nullptr ? name : "") ? 1 : 0);
}

void F_TransitionExists(Result result, Args a) { Give(result, GR_Transition_Exists(a.Round(0)) ? 1 : 0); }

void F_Sleep(Result, Args a) {
  // The clock's wait stops at 3 seconds and pumps the window's messages meanwhile.
  Clock_Wait(Real_RoundInt64(a.Real(0) * 1000));
}

const BuiltInRegistration kGameBuiltIns[] = {
    {"game_end", Function_Bind<F_GameEnd>, 0},
    {"game_restart", Function_Bind<F_GameRestart>, 0},
    {"room_goto", Function_Bind<F_RoomGoto>, 1},
    {"room_goto_previous", Function_Bind<F_RoomGotoPrevious>, 0},
    {"room_goto_next", Function_Bind<F_RoomGotoNext>, 0},
    {"room_restart", Function_Bind<F_RoomRestart>, 0},
    {"room_previous", Function_Bind<F_RoomPrevious>, 1},
    {"room_next", Function_Bind<F_RoomNext>, 1},
    {"game_save", Function_Bind<F_GameSave>, 1},
    {"game_load", Function_Bind<F_GameLoad>, 1},
    {"game_save_buffer", Function_Bind<F_GameSaveBuffer>, 1},
    {"game_load_buffer", Function_Bind<F_GameLoadBuffer>, 1},
    {"transition_define", Function_Bind<F_TransitionDefine>, 2},
    {"transition_exists", Function_Bind<F_TransitionExists>, 1},
    {"sleep", Function_Bind<F_Sleep>, 1},
};

}  // namespace

void Function_Game_Init() {
  Function_Instance_Init();
  Function_Collision_Register();
  Function_Motion_Register();
  Function_Geometry_RegisterGame();
  Function_RegisterTable(kGameBuiltIns);
}
