// The dialog tests' fixture.
#include "DialogFixture.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "Files/Support/Support_DsMap.h"

namespace dialogs {

namespace {

// The dialog hooks are plain functions and can't carry a test's captures, so the script is held
// here and RunScript passes the call on.
std::function<void(const DialogView&)> g_Script;
std::function<void(const DialogView&)> g_DrawScript;
// Points to the running fixture's `delivered`, for the performEvent callback, which captures
// nothing. Null outside a test.
std::vector<std::string>* g_Delivered = nullptr;
int32_t g_Receiver = 0;  // the one instance the events go to; only its address is used
const int32_t kObject = 0;

// The hook is installed for every test, and many set no script. Calling an empty std::function
// would throw, hence the check.
void RunScript(const DialogView& view) {
  if (g_Script) g_Script(view);
}

void RunDrawScript(const DialogView& view) {
  if (g_DrawScript) g_DrawScript(view);
}

// Texts are quoted and numbers are not, so an empty text ("") can't be taken for a 0. A null text
// reads as an empty one. The mask removes the extra bits of the kind before it is compared.
std::string ValueText(const ScriptValue& v) {
  if ((v.kind & kValueKindMask) == kValueString)
    return std::string("\"").append(v.text != nullptr ? v.text : "").append("\"");
  char text[64];
  std::snprintf(text, sizeof text, "%g", ScriptValue_NumberOrZero(&v));
  return text;
}

// The keys a dialog's map may hold, in the order the test reads them.
std::string MapText(int32_t mapId) {
  CDS_Map* map = DsMap_Get(mapId);
  if (map == nullptr) return "<no map>";
  std::string text;
  // A key the map lacks is skipped, so the line also shows which keys were present. The fixed
  // order makes it comparable whatever order the map keeps.
  for (const char* key : {"id", "result", "value", "status", "username", "password"}) {
    ScriptValue k;
    ScriptValue_InitString(&k, key);
    if (MapEntry* entry = map->Find(&k))
      text.append(text.empty() ? "" : " ").append(key).append("=").append(ValueText(entry->value));
    // The key is a script value with a text of its own, so it is freed in each round, whether or
    // not it was found.
    ScriptValue_Free(&k);
  }
  return text;
}

// Clears the event, then fills in its type, time and window. SDL_Event is a union, so the window
// id is written through the member that belongs to the type. Callers add their own fields
// afterwards; set earlier, they would be wiped.
void SetEvent(SDL_Event* e, uint32_t type, uint32_t window) {
  *e = SDL_Event{};
  e->type = type;
  e->common.timestamp = SDL_GetTicks();
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e->key.windowID = window;
      break;
    case SDL_TEXTINPUT:
      e->text.windowID = window;
      break;
    case SDL_MOUSEWHEEL:
      e->wheel.windowID = window;
      break;
    case SDL_MOUSEMOTION:
      e->motion.windowID = window;
      break;
    // Reached by the mouse button events, the only other type the callers here pass.
    default:
      e->button.windowID = window;
      break;
  }
}

}  // namespace

// Starts as a real and is then switched to the text kind with a null pointer. This differs from
// Arg(""), which holds an empty string, although Text() gives "" for both.
Arg Arg::NullText() {
  Arg a(0.0);
  a.v.kind = kValueString;
  a.v.text = nullptr;
  return a;
}

// std::to_string prints six decimals, so a real 1 reads "<real 1.000000>", the form that the
// expected results use.
std::string Arg::Text() const {
  if ((v.kind & kValueKindMask) != kValueString) return "<real " + std::to_string(v.real) + ">";
  return v.text != nullptr ? v.text : "";
}

// Video and input are started before the dialogs are hooked up, and the registrar runs near the
// end. A failed assertion on the first line leaves SetUp at once and the test body isn't run, but
// TearDown still is.
void DialogTest::SetUp() {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  IO_ClearPointerTable();
  IO_Init();
  IO_Update();
  Score_Reset();
  InputQuery_SetTestScreen(true);
  InputQueryM_SetOpenHook(RunScript);
  InputQueryM_SetDrawHook(RunDrawScript);
  g_Delivered = &delivered;
  // Stands in for the game's objects: the asynchronous pass finds one object with one instance,
  // and performing its event records the map.
  AsyncEventAccess& a = g_AsyncEventAccess;
  a = AsyncEventAccess{};
  // Only the asynchronous dialog event has a listener; for other events the answer is that no
  // object handles them.
  a.objectList = [](int32_t type, int32_t subType, const int32_t** objects, int32_t* count) {
    if (type != kEventOther || subType != kAsyncDialog) return false;
    *objects = &kObject;
    *count = 1;
    return true;
  };
  a.objectInstances = [](int32_t, InstanceSpan* out) {
    // Static, because out->items still points to it after the callback has returned.
    static CInstance* receiver = reinterpret_cast<CInstance*>(&g_Receiver);
    out->items = &receiver;
    out->count = 1;
    return true;
  };
  a.performEvent = [](CInstance*, CInstance*, int32_t, int32_t, int32_t) {
    // The map is turned into text during the event, while g_AsyncLoad names it, so the tests don't
    // depend on how long the map lives.
    g_Delivered->push_back(MapText(g_AsyncLoad));
  };
  Function_Interaction_Init();
  g_Running = 1;
  Run_SetWindowClosed(false);
}

void DialogTest::TearDown() {
  // Scripts may refer to locals of a test body that has already ended, so they and their hooks go
  // before the dialogs are closed down.
  g_Script = nullptr;
  InputQueryM_SetOpenHook(nullptr);
  g_DrawScript = nullptr;
  InputQueryM_SetDrawHook(nullptr);
  Async_FreeAll();
  InputQuery_Quit();
  InputQuery_SetTestScreen(false);
  VCL_SuppressErrorDialogs(false);
  // The callbacks are removed before g_Delivered becomes null, since performEvent writes through
  // that pointer without a check.
  g_AsyncEventAccess = AsyncEventAccess{};
  g_Delivered = nullptr;
  IO_Shutdown();
  Ds_FreeAll();
  // Each SetUp registers the built-ins again, and the registrar's test expects exactly 102 of
  // them.
  Code_Function_Free();
  Error_Free();
  Score_Quit();
  // Pairs with SDL_InitSubSystem in SetUp and comes after the dialogs and the input have been shut
  // down.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_Running = 0;
  Run_SetWindowClosed(false);
}

// The values handed over share their texts with `args`, which still owns and frees them. The
// result starts as a real 0, so a built-in that sets nothing reads as 0; the returned Arg owns
// whatever was set.
Arg DialogTest::Call(const char* name, const std::vector<Arg>& args) {
  std::vector<ScriptValue> values;
  for (const Arg& a : args) values.push_back(a.v);  // borrowed copies, as the machine lends them
  Arg result(0.0);
  test::CallBuiltIn(name, &result.v, values);
  return result;
}

void DialogTest::Type(uint32_t window, const char* utf8) {
  // As a keyboard types: the key goes down, its text comes, the key goes up (a character no key of the
  // layout makes comes from an unknown key).
  auto key = static_cast<unsigned char>(utf8[0]);
  // Letters are looked up in lower case, so 'A' uses the key of 'a', with no shift recorded. A
  // first byte of 0x80 or more begins a longer UTF-8 character and gets the unknown key.
  SDL_Scancode code =
      key < 0x80 ? SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(std::tolower(key))) : SDL_SCANCODE_UNKNOWN;
  for (uint32_t type : {SDL_KEYDOWN, SDL_TEXTINPUT, SDL_KEYUP}) {
    SDL_Event e;
    SetEvent(&e, type, window);
    if (type == SDL_TEXTINPUT) {
      // Copies at most one byte less than the field holds. SetEvent has zeroed the event, so the
      // text stays terminated even when it is cut.
      std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    } else {
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = code;
      e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    }
    SDL_PushEvent(&e);
  }
}

// Sends no text event, unlike Type, so it suits keys that act without writing a character. Both
// events carry the same modifiers.
void DialogTest::Key(uint32_t window, SDL_Scancode key, uint16_t mod) {
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e;
    SetEvent(&e, type, window);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
}

void DialogTest::Click(uint32_t window, const DialogControlView& control) {
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e;
    SetEvent(&e, type, window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    // Aims at the middle of the control: x 10 with width 81 gives 10 + 40 = 50.
    e.button.x = control.x + control.width / 2;
    e.button.y = control.y + control.height / 2;
    SDL_PushEvent(&e);
  }
}

void DialogTest::Wheel(uint32_t window, int32_t notches) {
  SDL_Event e;
  SetEvent(&e, SDL_MOUSEWHEEL, window);
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

void DialogTest::CloseBox(uint32_t window) {
  SDL_Event e{};
  // SetEvent has no case for window events, so the type and window id are set here by hand.
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = window;
  SDL_PushEvent(&e);
}

void DialogTest::Drag(uint32_t window, int32_t x, int32_t y, int32_t toX, int32_t toY) {
  SDL_Event e;
  SetEvent(&e, SDL_MOUSEBUTTONDOWN, window);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  // The same event is used for all three steps. SetEvent clears it each time, so no button field
  // is left over in the motion.
  SetEvent(&e, SDL_MOUSEMOTION, window);
  // The motion says that the left button is held, which is what makes it a drag and not a plain
  // move.
  e.motion.state = SDL_BUTTON_LMASK;
  e.motion.x = toX;
  e.motion.y = toY;
  SDL_PushEvent(&e);
  SetEvent(&e, SDL_MOUSEBUTTONUP, window);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_RELEASED;
  e.button.x = toX;
  e.button.y = toY;
  SDL_PushEvent(&e);
}

DialogView DialogTest::Open() {
  DialogView view;
  // This only records the failure and goes on, so the caller still gets a view back, though not
  // one of an open dialog.
  EXPECT_TRUE(InputQueryM_DescribeOpen(&view)) << "no dialog is open";
  return view;
}

// The pump comes first so that pushed events reach the dialogs before their answers are collected.
// The list is cleared just before the pass, so the result holds only the maps of this call.
std::vector<std::string> DialogTest::Deliver() {
  ProcessMessages();
  delivered.clear();
  Run_AsyncEvents();
  return delivered;
}

// Replaces any earlier script and stays in force until TearDown. It must be set before the dialog
// opens, since the hook runs as the window is shown.
void DialogTest::OnOpen(std::function<void(const DialogView&)> script) { g_Script = std::move(script); }

void DialogTest::OnDraw(std::function<void(const DialogView&)> script) { g_DrawScript = std::move(script); }

}  // namespace dialogs
