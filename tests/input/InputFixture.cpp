// The input tests' fixture.
#include "InputFixture.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace input {

// The state set here is global and shared by every test in the process. The pointer table is
// emptied before IO_Init so that positions from an earlier test can't show, and the first update
// is spent here so that a test's own first Frame sees the events it made.
void InputTest::SetUp() {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  IO_ClearPointerTable();
  IO_Init();
  IO_Update();  // the process's first update takes the sync
  g_Running = 1;
}

// Code_Function_Free drops the registered built-ins, which is why each test has to register them
// again, in SetUp or through Call. The last three lines undo what a test may have asked of the
// run: quitting, closing the window or changing room.
void InputTest::TearDown() {
  IO_Shutdown();
  Async_FreeAll();
  Ds_FreeAll();
  Code_Function_Free();
  Error_Free();
  g_Running = 0;
  Run_SetWindowClosed(false);
  g_NewRoom = kNewRoomNone;
}

// The event goes straight to the window procedure and skips SDL's queue, so its effect is there on
// return without ProcessMessages.
void InputTest::Key(SDL_Scancode scancode, bool down, bool repeat, uint16_t mod, SDL_Keycode sym) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  // Unless the test names a key symbol, it is looked up from the scancode in SDL's current
  // keyboard layout.
  e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_GetKeyFromScancode(scancode);
  e.key.keysym.mod = mod;
  Window_ProcessEvent(&e);
}

void InputTest::Type(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // Longer text is cut to fit. The copy stops one byte short of the array, and the zeroed event
  // supplies the terminator.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  Window_ProcessEvent(&e);
}

void InputTest::MouseMove(int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  Window_ProcessEvent(&e);
}

void InputTest::Button(uint8_t sdlButton, bool down, int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = sdlButton;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  Window_ProcessEvent(&e);
}

void InputTest::Wheel(int32_t y, bool flipped) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  // Flipping sets the direction field and leaves the sign of y as given, so undoing it is up to
  // the window procedure.
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  Window_ProcessEvent(&e);
}

// SDL's own queue isn't read here; a test that needs device messages handled must run
// ProcessMessages first.
void InputTest::Frame() {
  IO_CopyPointerTable();
  IO_Update();
}

Arg InputTest::Call(const char* name, std::initializer_list<Arg> args) {
  int32_t index = -1;
  // Built-ins are registered on the first call whose name is unknown, so a test needs no set-up of
  // its own for them. The index itself isn't used.
  if (!Code_Function_Find(name, &index)) {
    Function_Interaction_Init();
    Function_Gamepad_Init();
  }
  std::vector<ScriptValue> values;
  // The arguments keep ownership and outlive the call, so these copies must not be freed.
  for (const Arg& a : args) values.push_back(a.v);  // borrowed copies, as the machine lends them
  // The result starts as the real 0, which is what the caller gets if a built-in sets nothing.
  Arg result(0.0);
  test::CallBuiltIn(name, &result.v, values);
  return result;
}

double InputTest::Real(const char* name, std::initializer_list<Arg> args) {
  Arg r = Call(name, args);
  // The kind is masked because it can carry further bits beside the type.
  EXPECT_EQ(r.v.kind & kValueKindMask, kValueReal) << name;
  return r.v.real;
}

std::string InputTest::Text(const char* name, std::initializer_list<Arg> args) {
  Arg r = Call(name, args);
  // A wrong type gives this marker, so the caller's comparison fails and shows it; a null text
  // counts as empty.
  if ((r.v.kind & kValueKindMask) != kValueString) return "<not a text>";
  return r.v.text != nullptr ? r.v.text : "";
}

std::string InputTest::TypedText() { return IO_GetKeyboardString(); }

// The final popz drops the call's result, which leaves the stack as it was. The text goes between
// quotes unescaped, so it must not hold a quote.
std::string Say(const std::string& text) {
  return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}

void InputGameTest::SetUp() {
  InputTest::SetUp();
  Variable_InitBuiltIns();
  Variable_PrepareGlobals();
  Instance_InstallAccess();
  g_NewRoom = kNewRoomNone;
  // Restarting the counter gives a test the same instance ids whichever tests ran before it.
  g_NextInstanceId = 100000;
  g_RunRoom = &room;
}

// Instances go first, while the objects and code they refer to still exist, and the base class
// comes last because it frees the function table and shuts the input down. g_RunRoom points at a
// member of this fixture, so it must be cleared before the fixture dies.
void InputGameTest::TearDown() {
  room.DeleteActiveInstances();
  room.DeleteDeactivatedInstances();
  Instance_FreeAll();
  g_RunRoom = nullptr;
  Object_FreeAll();
  Script_Quit();
  Code_FreeList();
  VM_Free();
  Runner_FreeGameFile();
  Code_Main_FreeArguments();
  Variable_Free();
  InputTest::TearDown();
}

// The object reaches the running game when Load builds the file, so add every object before that.
// For "o" with the event {5, 37} the code prints "o 5,37".
int32_t InputGameTest::Object(const std::string& name, const std::vector<std::pair<int32_t, int32_t>>& events) {
  gamebuilder::Object object;
  object.name = name;
  for (const auto& [type, subType] : events)
    object.events.push_back({type, subType, Say(name + " " + std::to_string(type) + "," + std::to_string(subType))});
  return game.AddObject(object);
}

// Each step works on what the one before it loaded, and the first failure ends the sequence. Call
// it once the objects are added and before Add places instances of them.
bool InputGameTest::Load() {
  if (!test::LoadGameBytes(game.Build().bytes)) return false;
  if (!Script_Prepare() || !Object_Prepare()) return false;
  ObjectLists_Rebuild();
  return true;
}

CInstance* InputGameTest::Add(int32_t object, float x, float y) { return room.AddInstance(x, y, object); }

// Clearing the capture means the next call returns just what was printed since this one.
std::string InputGameTest::TakeOutput() {
  std::string text = output.text;
  output.text.clear();
  return text;
}

}  // namespace input
