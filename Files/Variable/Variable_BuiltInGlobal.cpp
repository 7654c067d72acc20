// The built-in global variables, ids 84 to 199 of the built-in variable table, and the working directory.
//
// Numeric getters give a real. Setters take the value as a real (an integer kind by its value, any other
// kind as 0) and convert it: "int" rounds to the nearest integer, ties to even; "float" narrows to single
// precision; "half flag" rounds, then is 1 from 1 up. The room entries act on the running room: without
// one they read 0 and writes change nothing.
#include <cstring>
#include <ctime>
#include <string>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Command.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_Date.h"
#include "Files/Support/Support_File.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

// Lets scripts read and write engine state through small accessor functions that share two
// signatures, so that one table can dispatch them all by id. Registration appends name, getter and
// setter; later accesses go through the table, where a getter builds the result and a setter
// converts the value and stores it or passes it on to the engine. None of the accessors here looks
// at the instance it is given, and the index matters only for arguments, instance_id, layers and
// views. Ids follow from registration order, so the instance variables have to be registered
// first. The working directory is worked out separately, once.
char* g_WorkingDirectory = nullptr;

namespace {

inline double RealOf(const ScriptValue* value) { return ScriptValue_NumberOrZero(value); }

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
inline int32_t AsInt(const ScriptValue* value) { return Real_RoundInt32(RealOf(value)); }
inline float AsFloat(const ScriptValue* value) { return static_cast<float>(RealOf(value)); }
// The test is made after rounding, so 0.5 rounds to 0 and is off, 0.6 rounds to 1 and is on, and
// negative values are off.
inline uint8_t AsHalfFlag(const ScriptValue* value) { return AsInt(value) >= 1 ? 1 : 0; }
// Colours keep all 32 bits: rounded to an integer, then its low 32 bits (0xFFFFFFFF stays all bits set).
inline int32_t AsColour(const ScriptValue* value) {
  // Rounding in 64 bits leaves room for colours above the signed 32-bit range: 4294967295 survives
  // the rounding, and its low 32 bits are then stored as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(Real_RoundInt64(RealOf(value))));
}
// The value's text; null when it holds none or is not a string.
inline const char* TextOf(const ScriptValue* value) {
  // The kind is compared under the mask, so bits outside it do not matter. The pointer still
  // belongs to the value; a setter that keeps the text has to copy it.
  return (value->kind & kValueKindMask) == kValueString ? value->text : nullptr;
}

// Always succeeds, which lets a numeric getter be a single return statement. The caller's storage
// is raw, so the value is initialised here and not assigned over an older one.
inline bool Give(ScriptValue* out, double value) {
  ScriptValue_InitReal(out, value);
  return true;
}
// A string value holding a copy of text, or no text for null.
inline bool GiveText(ScriptValue* out, const char* text) {
  // Because the result gets its own copy, callers may pass text that is released or goes out of
  // scope right after the call.
  ScriptValue_InitString(out, text);
  return true;
}

// Puts a private copy of text in the holder and frees the old block. The copy is made before the
// release, so text may even point into the block being replaced. Null text leaves the holder null.
void ReplaceText(char** holder, const char* text) {
  char* copy = text != nullptr ? StringDuplicate(text) : nullptr;
  MemoryManager_Free(*holder);
  *holder = copy;
}

// ---------------------------------------------------------------------------------------------------------
// Arguments

bool GV_ArgumentRelative(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_ArgumentRelative != 0 ? 1 : 0); }

// The index chooses the argument slot. With two arguments passed, argument[5] raises the error,
// since 5 is not below the count.
bool GV_Argument(CInstance*, int32_t index, ScriptValue* out) {
  if (index < 0 || index >= g_ArgumentCounts.count)
    Error_Runtime("illegal access of argument, argument is not provided to script", true);
  // A second check against the size of the slot array, needed in case the error call returns: an
  // index such as -1 then reads as 0 and does not reach outside g_Arguments.
  if (index < 0 || index >= kArgumentSlots) return Give(out, 0);
  ScriptValue_CopyFresh(out, &g_Arguments[index]);
  return true;
}

// An index outside the slots is redirected to slot 0, not refused, so the write always lands
// somewhere.
bool SV_Argument(CInstance*, int32_t index, const ScriptValue* value) {
  if (index < 0 || index >= kArgumentSlots) index = 0;
  // The index has already picked the slot, so the value replaces the whole slot and is not stored
  // as an element of an array inside it.
  ScriptValue_AssignIndexed(&g_Arguments[index], value, kArrayNoIndex);
  // used is a high-water mark: with used at 2, writing slot 4 raises it to 5, and writing slot 1
  // afterwards leaves it at 5. The count that argument_count reports does not change.
  if (index >= g_ArgumentCounts.used) g_ArgumentCounts.used = index + 1;
  return true;
}

// Here the slot is fixed by N and the index selects inside the value that slot holds, unlike
// argument[index]. The number of arguments passed is not checked. Each N is a function of its own,
// and the slot lookup further down depends on that to tell the getters apart.
template <int N>
bool GV_ArgumentN(CInstance*, int32_t index, ScriptValue* out) {
  return ScriptValue_ArrayGet(out, &g_Arguments[N], index);
}

// The index is passed on, so argument3[2] writes inside slot 3 and leaves the other slots alone.
// The high-water mark moves by slot number, not by element index: that write makes used at least
// 4.
template <int N>
bool SV_ArgumentN(CInstance*, int32_t index, const ScriptValue* value) {
  ScriptValue_AssignIndexed(&g_Arguments[N], value, index);
  if (N >= g_ArgumentCounts.used) g_ArgumentCounts.used = N + 1;
  return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_ArgumentCounts.count); }

// Only bit 0 counts, and it is inverted: a field of 1 reads as 0, a field of 2 reads as 1.
bool GV_DebugMode(CInstance*, int32_t, ScriptValue* out) { return Give(out, (g_GameHeader.debugDisabled & 1) == 0); }

// The invalid pointer has all bits set, which keeps it distinct from pointer_null.
bool GV_PointerInvalid(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_InitPointer(out, reinterpret_cast<void*>(intptr_t{-1}));
  return true;
}

bool GV_PointerNull(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_InitPointer(out, nullptr);
  return true;
}

bool GV_Undefined(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_InitUndefined(out);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Rooms and the game

bool GV_Room(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_CurrentRoomIndex); }

// Assigning room is a request to the room command; g_CurrentRoomIndex, which the getter reads, is
// not written here.
bool SV_Room(CInstance*, int32_t, const ScriptValue* value) {
  Command_RoomGoto(AsInt(value));
  return true;
}

bool GV_RoomFirst(CInstance*, int32_t, ScriptValue* out) { return Give(out, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, ScriptValue* out) { return Give(out, Room_Last()); }

bool GV_TransitionKind(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.transitionKind); }

// Room transitions are not played: the kind is always put back to 0.
bool SV_TransitionKind(CInstance*, int32_t, const ScriptValue* value) {
  g_GameState.transitionKind = AsInt(value);
  // Every write prints this message, a write of 0 included.
  g_Console->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  g_GameState.transitionKind = 0;
  return true;
}

bool GV_TransitionSteps(CInstance*, int32_t, ScriptValue* out) { return Give(out, GR_Transition_GetSteps()); }

bool SV_TransitionSteps(CInstance*, int32_t, const ScriptValue* value) {
  GR_Transition_SetSteps(AsInt(value));
  return true;
}

bool GV_Score(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.score); }

// Score is kept as a whole number, so 10.6 is stored as 11; health, in contrast, keeps its
// fraction.
bool SV_Score(CInstance*, int32_t, const ScriptValue* value) {
  g_GameState.score = AsInt(value);
  return true;
}

bool GV_Lives(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.lives); }

// The event runs only when lives cross from above 0 to 0 or below: 3 to 0 runs it, 0 to -1 does
// not. The new value is stored before the event, so handlers read it, and a handler that writes 0
// again does not start the event a second time.
bool SV_Lives(CInstance*, int32_t, const ScriptValue* value) {
  int32_t old = g_GameState.lives;
  g_GameState.lives = AsInt(value);
  if (old > 0 && g_GameState.lives <= 0) PerformEventForAll(kEventOtherType, 6);
  return true;
}

bool GV_Health(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.health); }

// Same crossing rule as for lives, but on the unrounded value: going from 100 to 0.4 runs nothing,
// and the following step from 0.4 to 0 runs the event.
bool SV_Health(CInstance*, int32_t, const ScriptValue* value) {
  double old = g_GameState.health;
  g_GameState.health = RealOf(value);
  if (old > 0 && g_GameState.health <= 0) PerformEventForAll(kEventOtherType, 9);
  return true;
}

bool GV_GameId(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.gameId); }
// Always a string value without text.
bool GV_GameGuid(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, nullptr); }
bool GV_GameDisplayName(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, Options_GetDisplayName()); }
bool GV_GameProjectName(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, Options_GetGameName()); }
bool GV_GameSaveId(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, GetSaveDirectory()); }
bool GV_WorkingDirectory(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, g_WorkingDirectory); }

// The folder name comes as a block this function has to free, and that may happen only after
// GiveText has made its copy.
bool GV_TempDirectory(CInstance*, int32_t, ScriptValue* out) {
  char* folder = FileM_GetTempDirectory();
  GiveText(out, folder);
  MemoryManager_Free(folder);
  return true;
}

// Removes one trailing separator of either style, so "/games/run/" reads as "/games/run". Scripts
// therefore have to add a separator before a file name.
bool GV_ProgramDirectory(CInstance*, int32_t, ScriptValue* out) {
  std::string folder = Run_GetExecutableDirectory();
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return GiveText(out, folder.c_str());
}

bool GV_InstanceCount(CInstance*, int32_t, ScriptValue* out) {
  return Give(out, g_RunRoom != nullptr ? g_RunRoom->m_Active.count : 0);
}

// The index is a position in the running room's active list: with three active instances, 0 to 2
// give ids and 3 gives kTargetNoone. Without a room the count stays 0, so every index takes the
// early return and the null list is never touched.
bool GV_InstanceId(CInstance*, int32_t index, ScriptValue* out) {
  int32_t count = 0;
  CInstance* const* items = g_RunRoom != nullptr ? g_RunRoom->m_Active.Items(&count) : nullptr;
  if (index < 0 || index >= count) return Give(out, kTargetNoone);
  return Give(out, items[index]->i_id);
}

// Room fields: read, and written with a conversion, on the running room.
template <typename Field, Field CRoom::*Member>
bool GV_RoomField(CInstance*, int32_t, ScriptValue* out) {
  // The field is a template argument, so each room variable gets a plain function that fits the
  // getter type. The cast makes byte and integer fields alike come out as a real.
  return Give(out, g_RunRoom != nullptr ? static_cast<double>(g_RunRoom->*Member) : 0);
}
// A write without a running room is dropped but still reports success, so the script does not see
// a failed access. The other room, layer and view setters follow the same rule, except room_speed,
// which can refuse a value.
template <int32_t CRoom::*Member>
bool SV_RoomInt(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->*Member = AsInt(value);
  return true;
}
template <uint8_t CRoom::*Member>
bool SV_RoomHalfFlag(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->*Member = AsHalfFlag(value);
  return true;
}

// Short names for the instantiations that the table below uses. Room speed has only a getter here,
// because its setter has a range to check and is written out by hand.
constexpr auto GV_RoomWidth = GV_RoomField<int32_t, &CRoom::m_width>;
constexpr auto SV_RoomWidth = SV_RoomInt<&CRoom::m_width>;
constexpr auto GV_RoomHeight = GV_RoomField<int32_t, &CRoom::m_height>;
constexpr auto SV_RoomHeight = SV_RoomInt<&CRoom::m_height>;
constexpr auto GV_RoomSpeed = GV_RoomField<int32_t, &CRoom::m_speed>;
constexpr auto GV_RoomPersistent = GV_RoomField<uint8_t, &CRoom::m_persistent>;
constexpr auto SV_RoomPersistent = SV_RoomHalfFlag<&CRoom::m_persistent>;
// Uses the colour conversion and not the plain integer one, since a colour with its top bit set
// lies above the signed 32-bit range.
bool SV_BackgroundColour(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_colour = AsColour(value);
  return true;
}
constexpr auto GV_BackgroundShowColour = GV_RoomField<uint8_t, &CRoom::m_showColour>;
constexpr auto SV_BackgroundShowColour = SV_RoomHalfFlag<&CRoom::m_showColour>;
constexpr auto GV_ViewEnabled = GV_RoomField<uint8_t, &CRoom::m_enableViews>;
constexpr auto SV_ViewEnabled = SV_RoomHalfFlag<&CRoom::m_enableViews>;

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* out) {
  return GiveText(out, g_RunRoom != nullptr ? g_RunRoom->m_caption : nullptr);
}

// A value that is not a string reaches SetCaption as null.
bool SV_RoomCaption(CInstance*, int32_t, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->SetCaption(TextOf(value));
  return true;
}

// A speed below 1 would leave the frame nothing to divide a second by: it is refused.
bool SV_RoomSpeed(CInstance*, int32_t, const ScriptValue* value) {
  // The limit applies to the rounded speed: 0.5 becomes 0 and is refused, 0.6 becomes 1 and is
  // accepted. The check comes before the room test, so a bad speed is reported even when no room
  // is running.
  int32_t speed = AsInt(value);
  if (speed < 1) {
    Error_Runtime("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (g_RunRoom != nullptr) g_RunRoom->m_speed = speed;
  return true;
}

// The colour keeps all 32 bits: it reads as an unsigned number.
bool GV_BackgroundColour(CInstance*, int32_t, ScriptValue* out) {
  // The cast to unsigned undoes the signed storage: a field of -1 reads as 4294967295, the number
  // that was written.
  return Give(out, g_RunRoom != nullptr ? static_cast<uint32_t>(g_RunRoom->m_colour) : 0);
}

// Layers and views: index 0 to 7; any other index (no index included) is 0.
inline int32_t ArrayIndex(int32_t index) { return index >= 0 && index < 8 ? index : 0; }

// The room is tested first because the layers are part of it. The index is then folded into range,
// so background_x[9] reads layer 0 and no index can leave the array.
template <typename Field, Field RoomBackground::*Member>
bool GV_Layer(CInstance*, int32_t index, ScriptValue* out) {
  if (g_RunRoom == nullptr) return Give(out, 0);
  return Give(out, static_cast<double>(g_RunRoom->m_backgrounds[ArrayIndex(index)].*Member));
}
template <uint8_t RoomBackground::*Member>
bool SV_LayerHalfFlag(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_backgrounds[ArrayIndex(index)].*Member = AsHalfFlag(value);
  return true;
}
template <int32_t RoomBackground::*Member>
bool SV_LayerInt(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_backgrounds[ArrayIndex(index)].*Member = AsInt(value);
  return true;
}
// Blend is a colour, so it needs its own setter in place of the integer one used for
// background_index.
bool SV_BackgroundBlend(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_backgrounds[ArrayIndex(index)].blend = AsColour(value);
  return true;
}
template <float RoomBackground::*Member>
bool SV_LayerFloat(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_backgrounds[ArrayIndex(index)].*Member = AsFloat(value);
  return true;
}

// The size of the background a layer names; 0 when it names none.
template <int32_t (CBackground::*Size)() const>
bool GV_BackgroundSize(CInstance*, int32_t index, ScriptValue* out) {
  if (g_RunRoom == nullptr) return Give(out, 0);
  // The layer stores only a background index, so the size is looked up on each read and follows a
  // change of background_index at once. The layer's scale is not applied: a background 64 wide
  // under an xscale of 2 still gives 64.
  const CBackground* background = Background_Get(g_RunRoom->m_backgrounds[ArrayIndex(index)].index);
  return Give(out, background != nullptr ? (background->*Size)() : 0);
}

// The view counterpart of the layer getter, with the same folding: view_xview without an index
// means view 0.
template <typename Field, Field RoomView::*Member>
bool GV_View(CInstance*, int32_t index, ScriptValue* out) {
  if (g_RunRoom == nullptr) return Give(out, 0);
  return Give(out, static_cast<double>(g_RunRoom->m_views[ArrayIndex(index)].*Member));
}
template <uint8_t RoomView::*Member>
bool SV_ViewHalfFlag(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_views[ArrayIndex(index)].*Member = AsHalfFlag(value);
  return true;
}
// Serves the whole-number view fields such as ports, borders and speeds: 10.6 written to
// view_xport is stored as 11.
template <int32_t RoomView::*Member>
bool SV_ViewInt(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_views[ArrayIndex(index)].*Member = AsInt(value);
  return true;
}
// Serves the view rectangle and the angle, which keep fractions: 10.5 written to view_xview stays
// 10.5.
template <float RoomView::*Member>
bool SV_ViewFloat(CInstance*, int32_t index, const ScriptValue* value) {
  if (g_RunRoom != nullptr) g_RunRoom->m_views[ArrayIndex(index)].*Member = AsFloat(value);
  return true;
}

bool GV_ViewCurrent(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.viewCurrent); }

// ---------------------------------------------------------------------------------------------------------
// Input

bool GV_MouseX(CInstance*, int32_t, ScriptValue* out) { return Give(out, GR_Window_DeviceMouseX(0)); }
// Both coordinates are asked of device 0 and are registered without setters, so a script cannot
// assign them.
bool GV_MouseY(CInstance*, int32_t, ScriptValue* out) { return Give(out, GR_Window_DeviceMouseY(0)); }
bool GV_MouseButton(CInstance*, int32_t, ScriptValue* out) { return Give(out, IO_GetMouseButton(0)); }

bool SV_MouseButton(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetMouseButton(AsInt(value), 0);
  return true;
}

bool GV_MouseLastButton(CInstance*, int32_t, ScriptValue* out) { return Give(out, IO_GetLastMouseButton(0)); }

bool SV_MouseLastButton(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetLastMouseButton(AsInt(value), 0);
  return true;
}

bool GV_KeyboardKey(CInstance*, int32_t, ScriptValue* out) { return Give(out, IO_GetCurrentKey()); }

bool SV_KeyboardKey(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetCurrentKey(AsInt(value));
  return true;
}

bool GV_KeyboardLastKey(CInstance*, int32_t, ScriptValue* out) { return Give(out, IO_GetLastKey()); }

bool SV_KeyboardLastKey(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetLastKey(AsInt(value));
  return true;
}

// Turns the last character code into UTF-8 text. A 16-bit code needs at most three bytes, so the
// zero-filled fourth byte always ends the string: 0x20AC becomes E2 82 AC and then 0. Code 0
// encodes nothing and gives an empty text.
bool GV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* out) {
  char text[4] = {0, 0, 0, 0};
  uint16_t code = IO_GetLastChar();
  if (code != 0) {
    char* cursor = text;
    // The encoder moves the cursor it is given, so it gets a separate one; text itself must stay
    // at the start for the return.
    Utf8_EncodeChar(&cursor, code);
  }
  return GiveText(out, text);
}

// The first byte of the text is the character (the first byte of its UTF-8 form for any other).
bool SV_KeyboardLastChar(CInstance*, int32_t, const ScriptValue* value) {
  const char* text = TextOf(value);
  // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 is passed as 233, not
  // -23. An empty text passes its terminator, 0, which the getter turns back into an empty text. A
  // value that is not a string changes nothing.
  if (text != nullptr) IO_SetLastChar(static_cast<uint8_t>(text[0]));
  return true;
}

bool GV_KeyboardString(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, IO_GetKeyboardString()); }

bool SV_KeyboardString(CInstance*, int32_t, const ScriptValue* value) {
  IO_SetKeyboardString(TextOf(value));
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Score, lives and health display, captions

bool GV_CursorSprite(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_GameState.cursorSprite); }

bool SV_CursorSprite(CInstance*, int32_t, const ScriptValue* value) {
  g_GameState.cursorSprite = AsInt(value);
  return true;
}

template <uint8_t RunGameState::*Member>
bool GV_Shown(CInstance*, int32_t, ScriptValue* out) {
  return Give(out, g_GameState.*Member);
}
// One setter for the three show flags, with the field fixed at compile time.
template <uint8_t RunGameState::*Member>
bool SV_Shown(CInstance*, int32_t, const ScriptValue* value) {
  g_GameState.*Member = AsHalfFlag(value);
  // True only in the show_score instantiation. Any write to show_score sets captionSet, even one
  // that turns the display off.
  if (Member == &RunGameState::showScore) g_GameState.captionSet = 1;
  return true;
}

template <char* RunGameState::*Member>
bool GV_Caption(CInstance*, int32_t, ScriptValue* out) {
  return GiveText(out, g_GameState.*Member);
}
// The game state owns its caption blocks, so the old one is freed and a copy stored. A value that
// is not a string leaves the caption null, which then reads as a string without text.
template <char* RunGameState::*Member>
bool SV_Caption(CInstance*, int32_t, const ScriptValue* value) {
  ReplaceText(&(g_GameState.*Member), TextOf(value));
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Time, events, errors

bool GV_Fps(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_Fps); }
bool GV_FpsReal(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_FpsReal); }

bool GV_CurrentTime(CInstance*, int32_t, ScriptValue* out) {
  // Scales microseconds to milliseconds: 2500000 reads as 2500.
  return Give(out, static_cast<double>(Clock_GetMicroseconds() / 1000));
}

// Fields of the current date and time in the date built-ins' zone: 0 year, 1 month, 2 day, 3 weekday,
// 4 hour, 5 minute, 6 second.
template <int Field>
bool GV_Date(CInstance*, int32_t, ScriptValue* out) {
  // The clock is read afresh for each variable, so a script that reads current_minute and then
  // current_second can get them from either side of a minute change.
  std::tm local = Date_CurrentTime();
  // std::tm counts years from 1900 and months from 0, hence the two corrections: tm_year 100 with
  // tm_mon 0 gives 2000 and 1. The weekday is passed on as it is, with 0 for Sunday.
  int value = Field == 0   ? local.tm_year + 1900
              : Field == 1 ? local.tm_mon + 1
              : Field == 2 ? local.tm_mday
              : Field == 3 ? local.tm_wday
              : Field == 4 ? local.tm_hour
              : Field == 5 ? local.tm_min
                           : local.tm_sec;
  return Give(out, value);
}

bool GV_EventType(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_EventType); }
bool GV_EventNumber(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_EventNumber); }
bool GV_EventObject(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_EventObject); }
bool GV_EventAction(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_EventAction); }
// A constant: always 0.
bool GV_SecureMode(CInstance*, int32_t, ScriptValue* out) { return Give(out, 0); }
bool GV_ErrorOccurred(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_ErrorOccurred != 0 ? 1 : 0); }

// Compares the raw value and not the rounded one, so 0.5 already sets the flag here, while the
// half-flag setters would take 0.5 as 0.
bool SV_ErrorOccurred(CInstance*, int32_t, const ScriptValue* value) {
  g_ErrorOccurred = RealOf(value) >= 0.5 ? 1 : 0;
  return true;
}

bool GV_ErrorLast(CInstance*, int32_t, ScriptValue* out) { return GiveText(out, g_LastError); }

// g_LastError owns its block, so the script's text is copied into it and the previous message
// freed.
bool SV_ErrorLast(CInstance*, int32_t, const ScriptValue* value) {
  ReplaceText(&g_LastError, TextOf(value));
  return true;
}

bool GV_ApplicationSurface(CInstance*, int32_t, ScriptValue* out) { return Give(out, g_ApplicationSurface); }

// The comma fold runs from left to right, so argument0 is registered first and the ids rise with
// N. Each name is a temporary that lives only until its call returns, which is enough because the
// table keeps a copy.
template <int... N>
void AddArguments(std::integer_sequence<int, N...>) {
  (Variable_AddBuiltIn(("argument" + std::to_string(N)).c_str(), GV_ArgumentN<N>, SV_ArgumentN<N>), ...);
}

// Compares the getter with every GV_ArgumentN instantiation in turn. For the getter of argument3
// only the comparison with N = 3 succeeds and sets slot to 3; any other getter leaves it at -1.
// The 0 in the other branch is a discarded value.
template <int... N>
int32_t ArgumentSlotOf(BuiltInGetter getter, std::integer_sequence<int, N...>) {
  int32_t slot = -1;
  ((getter == GV_ArgumentN<N> ? slot = N : 0), ...);
  return slot;
}

}  // namespace

// Adds one entry for each slot and then argument_count. Where it is called decides the ids of
// these entries.
void Variable_RegisterArgumentVariables() {
  AddArguments(std::make_integer_sequence<int, kArgumentSlots>());
  Variable_AddBuiltIn("argument_count", GV_ArgumentCount, nullptr);
}

// The range check keeps list variable ids from indexing the table. Ids start at 86 for argument0,
// so 89 gives 3, while 85, the indexed argument variable, gives -1 because its getter is a
// different function.
int32_t Variable_ArgumentSlotOf(int32_t id) {
  if (id < 0 || id >= g_BuiltInVariableCount) return -1;
  return ArgumentSlotOf(g_BuiltInVariables[id].getter, std::make_integer_sequence<int, kArgumentSlots>());
}

// The order of the calls fixes the ids: 84 argument_relative, 85 argument, 86 to 101 the sixteen
// numbered arguments, 102 argument_count, 103 to 199 the table below. An entry inserted in the
// middle would shift every id after it.
void Variable_RegisterGlobalVariables() {
  struct Entry {
    const char* name;
    BuiltInGetter getter;
    // Null makes the variable read-only.
    BuiltInSetter setter;
  };
  Variable_AddBuiltIn("argument_relative", GV_ArgumentRelative, nullptr);
  Variable_AddBuiltIn("argument", GV_Argument, SV_Argument);
  Variable_RegisterArgumentVariables();
  // Position in this array decides the id, so the order is part of its meaning. The color and
  // colour spellings have separate ids but share their accessors, so both work on the same room
  // field.
  static const Entry kEntries[] = {
      {"debug_mode", GV_DebugMode, nullptr},
      {"pointer_invalid", GV_PointerInvalid, nullptr},
      {"pointer_null", GV_PointerNull, nullptr},
      {"undefined", GV_Undefined, nullptr},
      {"room", GV_Room, SV_Room},
      {"room_first", GV_RoomFirst, nullptr},
      {"room_last", GV_RoomLast, nullptr},
      {"transition_kind", GV_TransitionKind, SV_TransitionKind},
      {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
      {"score", GV_Score, SV_Score},
      {"lives", GV_Lives, SV_Lives},
      {"health", GV_Health, SV_Health},
      {"game_id", GV_GameId, nullptr},
      {"game_guid", GV_GameGuid, nullptr},
      {"game_display_name", GV_GameDisplayName, nullptr},
      {"game_project_name", GV_GameProjectName, nullptr},
      {"game_save_id", GV_GameSaveId, nullptr},
      {"working_directory", GV_WorkingDirectory, nullptr},
      {"temp_directory", GV_TempDirectory, nullptr},
      {"program_directory", GV_ProgramDirectory, nullptr},
      {"instance_count", GV_InstanceCount, nullptr},
      {"instance_id", GV_InstanceId, nullptr},
      {"room_width", GV_RoomWidth, SV_RoomWidth},
      {"room_height", GV_RoomHeight, SV_RoomHeight},
      {"room_caption", GV_RoomCaption, SV_RoomCaption},
      {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
      {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
      {"background_color", GV_BackgroundColour, SV_BackgroundColour},
      {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
      {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
      {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},
      {"background_visible", GV_Layer<uint8_t, &RoomBackground::visible>, SV_LayerHalfFlag<&RoomBackground::visible>},
      {"background_foreground", GV_Layer<uint8_t, &RoomBackground::foreground>,
       SV_LayerHalfFlag<&RoomBackground::foreground>},
      {"background_index", GV_Layer<int32_t, &RoomBackground::index>, SV_LayerInt<&RoomBackground::index>},
      {"background_x", GV_Layer<float, &RoomBackground::x>, SV_LayerFloat<&RoomBackground::x>},
      {"background_y", GV_Layer<float, &RoomBackground::y>, SV_LayerFloat<&RoomBackground::y>},
      {"background_width", GV_BackgroundSize<&CBackground::GetWidth>, nullptr},
      {"background_height", GV_BackgroundSize<&CBackground::GetHeight>, nullptr},
      {"background_htiled", GV_Layer<uint8_t, &RoomBackground::htiled>, SV_LayerHalfFlag<&RoomBackground::htiled>},
      {"background_vtiled", GV_Layer<uint8_t, &RoomBackground::vtiled>, SV_LayerHalfFlag<&RoomBackground::vtiled>},
      {"background_xscale", GV_Layer<float, &RoomBackground::xscale>, SV_LayerFloat<&RoomBackground::xscale>},
      {"background_yscale", GV_Layer<float, &RoomBackground::yscale>, SV_LayerFloat<&RoomBackground::yscale>},
      {"background_hspeed", GV_Layer<float, &RoomBackground::hspeed>, SV_LayerFloat<&RoomBackground::hspeed>},
      {"background_vspeed", GV_Layer<float, &RoomBackground::vspeed>, SV_LayerFloat<&RoomBackground::vspeed>},
      {"background_blend", GV_Layer<int32_t, &RoomBackground::blend>, SV_BackgroundBlend},
      {"background_alpha", GV_Layer<float, &RoomBackground::alpha>, SV_LayerFloat<&RoomBackground::alpha>},
      {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
      {"view_current", GV_ViewCurrent, nullptr},
      {"view_visible", GV_View<uint8_t, &RoomView::visible>, SV_ViewHalfFlag<&RoomView::visible>},
      {"view_xview", GV_View<float, &RoomView::viewX>, SV_ViewFloat<&RoomView::viewX>},
      {"view_yview", GV_View<float, &RoomView::viewY>, SV_ViewFloat<&RoomView::viewY>},
      {"view_wview", GV_View<float, &RoomView::viewWidth>, SV_ViewFloat<&RoomView::viewWidth>},
      {"view_hview", GV_View<float, &RoomView::viewHeight>, SV_ViewFloat<&RoomView::viewHeight>},
      {"view_xport", GV_View<int32_t, &RoomView::portX>, SV_ViewInt<&RoomView::portX>},
      {"view_yport", GV_View<int32_t, &RoomView::portY>, SV_ViewInt<&RoomView::portY>},
      {"view_wport", GV_View<int32_t, &RoomView::portWidth>, SV_ViewInt<&RoomView::portWidth>},
      {"view_hport", GV_View<int32_t, &RoomView::portHeight>, SV_ViewInt<&RoomView::portHeight>},
      {"view_angle", GV_View<float, &RoomView::angle>, SV_ViewFloat<&RoomView::angle>},
      {"view_hborder", GV_View<int32_t, &RoomView::hborder>, SV_ViewInt<&RoomView::hborder>},
      {"view_vborder", GV_View<int32_t, &RoomView::vborder>, SV_ViewInt<&RoomView::vborder>},
      {"view_hspeed", GV_View<int32_t, &RoomView::hspeed>, SV_ViewInt<&RoomView::hspeed>},
      {"view_vspeed", GV_View<int32_t, &RoomView::vspeed>, SV_ViewInt<&RoomView::vspeed>},
      {"view_object", GV_View<int32_t, &RoomView::objectFollowed>, SV_ViewInt<&RoomView::objectFollowed>},
      {"view_surface_id", GV_View<int32_t, &RoomView::surfaceId>, SV_ViewInt<&RoomView::surfaceId>},
      {"mouse_x", GV_MouseX, nullptr},
      {"mouse_y", GV_MouseY, nullptr},
      {"mouse_button", GV_MouseButton, SV_MouseButton},
      {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton},
      {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
      {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey},
      {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar},
      {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
      {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
      {"show_score", GV_Shown<&RunGameState::showScore>, SV_Shown<&RunGameState::showScore>},
      {"show_lives", GV_Shown<&RunGameState::showLives>, SV_Shown<&RunGameState::showLives>},
      {"show_health", GV_Shown<&RunGameState::showHealth>, SV_Shown<&RunGameState::showHealth>},
      {"caption_score", GV_Caption<&RunGameState::captionScore>, SV_Caption<&RunGameState::captionScore>},
      {"caption_lives", GV_Caption<&RunGameState::captionLives>, SV_Caption<&RunGameState::captionLives>},
      {"caption_health", GV_Caption<&RunGameState::captionHealth>, SV_Caption<&RunGameState::captionHealth>},
      {"fps", GV_Fps, nullptr},
      {"fps_real", GV_FpsReal, nullptr},
      {"current_time", GV_CurrentTime, nullptr},
      {"current_year", GV_Date<0>, nullptr},
      {"current_month", GV_Date<1>, nullptr},
      {"current_day", GV_Date<2>, nullptr},
      {"current_weekday", GV_Date<3>, nullptr},
      {"current_hour", GV_Date<4>, nullptr},
      {"current_minute", GV_Date<5>, nullptr},
      {"current_second", GV_Date<6>, nullptr},
      {"event_type", GV_EventType, nullptr},
      {"event_number", GV_EventNumber, nullptr},
      {"event_object", GV_EventObject, nullptr},
      {"event_action", GV_EventAction, nullptr},
      {"secure_mode", GV_SecureMode, nullptr},
      {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
      {"error_last", GV_ErrorLast, SV_ErrorLast},
      {"application_surface", GV_ApplicationSurface, nullptr},
  };
  // 84 + 19 + 97 = 200, so the last entry gets id 199. Only this table is counted; the 19 rest on
  // kArgumentSlots being 16.
  static_assert(sizeof kEntries / sizeof kEntries[0] == 97, "with the 19 argument entries: ids 84 to 199");
  for (const Entry& entry : kEntries) Variable_AddBuiltIn(entry.name, entry.getter, entry.setter);
  // Runs last, so that whatever it registers comes after id 199 and moves none of the ids above.
  Kest_Functions_RegisterVariables();
}

// Cuts the game path down to its folder and keeps it in g_WorkingDirectory. The first call settles
// it: the block is allocated even when no folder is found, so later calls return at once.
void Variable_InitWorkingDirectory() {
  if (g_WorkingDirectory != nullptr) return;
  const std::string& path = g_RunOptions.gamePath;
  size_t separator = path.find_last_of('/');
  // A backslash counts only when the path has no forward slash at all; in a mixed path the last
  // forward slash decides.
  if (separator == std::string::npos) separator = path.find_last_of('\\');
  // n is the length of the folder without its separator: "games/run/data.win" gives 9. It is 0
  // both when there is no separator and when the only one is the first character.
  size_t n = separator == std::string::npos ? 0 : separator;
  g_WorkingDirectory = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(n + 2), true));
  if (n == 0) return;
  // Copies the separator as well, so for n = 9 the ten bytes "games/run/" go into a block of
  // eleven. The last byte is not written here, so the allocation has to supply it as zero to end
  // the string. Unlike program_directory, the result keeps its trailing separator.
  std::memcpy(g_WorkingDirectory, path.c_str(), n + 1);
  g_Console->Output("#########################################################################\n");
  g_Console->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory);
  g_Console->Output("#########################################################################\n");
}
