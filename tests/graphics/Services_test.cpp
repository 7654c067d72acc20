// The platform services beside the window: the one-frame pause event after the window loses the focus, the
// locale from the environment, the GUI size and the pointer scaled onto it, the timer and the count checks.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_MiscM.h"
#include "Files/Function/Kest_Functions.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Run/Run_Window.h"
#include "GraphicsFixture.h"
#include "support/GameFixture.h"

namespace gfx {
namespace {

// Calls built-in functions by name, as a script would, and compares their answers with the SDL
// window, the environment and the process they report on. SetUp makes sure a device exists and
// then registers three groups of functions into a freshly emptied table; Call looks a name up
// there, and Real wraps Call for numeric answers. The GUI settings and the pointer positions are
// globals that outlive a test, so TearDown resets them along with the table. Text results belong
// to the test, which frees them after checking.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureDevice();
    Code_Function_Free();
    Kest_Functions_Init();
    Function_MiscM_InitWindow();
    Function_MiscM_InitClipboard();
  }
  void TearDown() override {
    Code_Function_Free();
    g_GuiSettings = {};
    g_RawPointerPositions[0] = {0, 0};
  }
  // Calls the built-in; a string result comes back as its text.
  ScriptValue Call(const char* name, std::vector<ScriptValue> args = {}) {
    ScriptValue result;
    test::CallBuiltIn(name, &result, args);
    return result;
  }
  double Real(const char* name, std::vector<ScriptValue> args = {}) {
    ScriptValue r = Call(name, std::move(args));
    // A result of another kind becomes a number that no test here expects, so the comparison fails
    // instead of passing on a meaningless field.
    return r.kind == kValueReal ? r.real : -12345.0;
  }
  static ScriptValue Number(double x) {
    ScriptValue v;
    ScriptValue_InitReal(&v, x);
    return v;
  }
};

TEST_F(Services, LosingTheFocusPausesForExactlyOneFrame) {
  test::ConsoleCapture console;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // The event carries the main window's own id, so it reads as that window losing the focus.
  event.window.windowID = SDL_GetWindowID(g_MainWindow);
  Window_ProcessEvent(&event);
  EXPECT_EQ(Real("os_is_paused"), 0.0);  // not before the frame's pause step
  Kest_Functions_Update();
  EXPECT_EQ(Real("os_is_paused"), 1.0);
  EXPECT_EQ(Real("Kest_OSPauseEvent"), 1.0);
  Kest_Functions_Update();
  EXPECT_EQ(Real("os_is_paused"), 0.0);
  // A third step must stay silent: the whole diagnostic text is compared below, so a repeated
  // message would fail.
  Kest_Functions_Update();
  EXPECT_EQ(console.diagnostics.text,
            "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(Services, LanguageAndRegionComeFromTheLocaleVariablesInTheirOrder) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // An optional keeps "was not set" apart from "was set to nothing", so the loop at the end can
  // unset a variable instead of leaving it empty.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  // Language and region are judged separately: tlh_XX gives no known language but still the region
  // XX. Encoding and modifier are cut off, so sr_RS@latin gives RS, and both nb and nn answer
  // "no". In the last row all three variables are filled and LC_ALL wins with pt and BR.
  const struct {
    const char *all, *messages, *lang, *language, *region;
  } cases[] = {
      {"", "", "da_DK.UTF-8", "da", "DK"},
      {"", "", "nb_NO.UTF-8", "no", "NO"},
      {"", "", "nn_NO", "no", "NO"},
      {"", "", "C", "--", ""},
      {"", "", "tlh_XX.UTF-8", "--", "XX"},
      {"", "", "sr_RS@latin", "--", "RS"},
      {"", "fr_CA.UTF-8", "de_DE.UTF-8", "fr", "CA"},
      {"pt_BR", "fr_CA", "de_DE", "pt", "BR"},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Kest_FunctionsM_GetLanguage(), c.language) << c.all << "|" << c.messages << "|" << c.lang;
    EXPECT_EQ(Kest_FunctionsM_GetRegion(), c.region) << c.all << "|" << c.messages << "|" << c.lang;
  }
  // The environment still holds the last row here, hence "pt" from the built-in as well.
  ScriptValue text = Call("os_get_language");
  ASSERT_EQ(text.kind, kValueString);
  EXPECT_STREQ(text.text, "pt");
  ScriptValue_Free(&text);
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST_F(Services, TheGuiSizeScalesThePointerAndMaximiseFollowsTheDisplay) {
  Call("display_set_gui_size", {Number(320.9), Number(240)});
  EXPECT_EQ(Real("display_get_gui_width"), 320.0);
  EXPECT_EQ(Real("display_get_gui_height"), 240.0);
  // Odd coordinates show the cut to whole pixels: at half scale 101 becomes 50.5 and answers 50,
  // and 99 becomes 49.5 and answers 49. Rounding to nearest could not give both.
  g_RawPointerPositions[0] = {101, 99};
  EXPECT_EQ(Real("device_mouse_x_to_gui", {Number(0)}), 50.0);
  EXPECT_EQ(Real("device_mouse_y_to_gui", {Number(0)}), 49.0);
  // Pointer 10 answers 0 both scaled and raw, although pointer 0 has been moved.
  EXPECT_EQ(Real("device_mouse_x_to_gui", {Number(10)}), 0.0);
  EXPECT_EQ(Real("device_mouse_raw_x", {Number(0)}), 101.0);
  EXPECT_EQ(Real("device_mouse_raw_x", {Number(10)}), 0.0);
  {
    test::ConsoleCapture console;
    EXPECT_EQ(Real("device_mouse_x_to_gui"), 0.0);
    EXPECT_NE(console.output.text.find("Too few arguments to device_mouse_x_to_gui()"), std::string::npos);
  }
  // Maximising drops the 320 by 240 size set above: the GUI is as wide as the window again, so the
  // pointer's 101 comes through unscaled.
  Call("display_set_gui_maximise");
  EXPECT_EQ(Real("display_get_gui_width"), kWidth);
  EXPECT_EQ(g_GuiSettings.maximise, 1);
  EXPECT_EQ(Real("device_mouse_x_to_gui", {Number(0)}), 101.0);
}

TEST_F(Services, FixedAnswersTheTimerAndCountChecks) {
  const struct {
    const char* name;
    double value;
  } fixed[] = {{"os_get_info", -1},          {"window_has_focus", 1}, {"display_get_dpi_x", 96},
               {"display_get_dpi_y", 96},    {"Kest_GetDevice", -1},  {"device_get_tilt_x", 0},
               {"device_is_keypad_open", 0}, {"code_is_compiled", 0}, {"device_ios_get_image", -1}};
  // Several of these answers are -1, which stays distinct from the -12345 that Real gives for a
  // result that is no number.
  for (const auto& f : fixed) EXPECT_EQ(Real(f.name), f.value) << f.name;
  double first = Real("get_timer");
  // The comparison is strict, so some time has to pass between the two readings.
  SDL_Delay(2);
  EXPECT_GT(Real("get_timer"), first);
  test::ConsoleCapture console;
  EXPECT_EQ(Real("get_timer", {Number(1)}), 0.0);
  EXPECT_NE(console.output.text.find("Illegal argument count"), std::string::npos) << console.output.text;
}

TEST_F(Services, TheClipboardKeepsUtf8TextAndAnEmptyText) {
  ScriptValue text;
  ScriptValue_InitString(&text, "Gr\xC3\xBC\xC3\x9F");
  Call("clipboard_set_text", {text});
  // Freed before the text is read back, so the clipboard has to hold a copy of its own.
  ScriptValue_Free(&text);
  EXPECT_EQ(Real("clipboard_has_text"), 1.0);
  ScriptValue got = Call("clipboard_get_text");
  ASSERT_EQ(got.kind, kValueString);
  EXPECT_STREQ(got.text, "Gr\xC3\xBC\xC3\x9F");
  ScriptValue_Free(&got);
  ScriptValue empty;
  ScriptValue_InitString(&empty, "");
  Call("clipboard_set_text", {empty});
  ScriptValue_Free(&empty);
  EXPECT_EQ(Real("clipboard_has_text"), 1.0) << "an empty text is a text";
  got = Call("clipboard_get_text");
  ASSERT_EQ(got.kind, kValueString);
  EXPECT_STREQ(got.text, "");
  ScriptValue_Free(&got);
}

TEST_F(Services, TheTitleTakesOnlyTextsAndTheHandlesNameTheWindowAndDevice) {
  ScriptValue title;
  ScriptValue_InitString(&title, "Neu");
  Call("set_application_title", {title});
  ScriptValue_Free(&title);
  EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "Neu");
  // A number is not turned into the text "5"; the earlier title stays.
  Call("set_application_title", {Number(5)});
  EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), "Neu");
  ScriptValue handle = Call("window_handle");
  EXPECT_EQ(handle.ptr, static_cast<void*>(g_MainWindow));
  EXPECT_NE(Call("window_device").ptr, nullptr);
  // -1.4 is priority -1, nice 5. Lowering the priority is always allowed; a raise (from a start under nice
  // 19, say) is allowed only with the rights for it (root, or a nice limit that reaches), and is ignored
  // when refused: what the process may do is asked of the system first and put back.
  const int before = getpriority(PRIO_PROCESS, 0);
  // A start at nice 5 or below needs no trial, since reaching 5 raises nothing. From nice 10 the
  // trial sets 5 and then returns to 10; if the first call is refused, the test expects the
  // priority to stay at 10.
  const bool mayTakeFive =
      before <= 5 || (setpriority(PRIO_PROCESS, 0, 5) == 0 && setpriority(PRIO_PROCESS, 0, before) == 0);
  Call("set_program_priority", {Number(-1.4)});
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), mayTakeFive ? 5 : before) << "started at nice " << before;
  setpriority(PRIO_PROCESS, 0, before);  // later tests run as they were started, where the rights allow
}

}  // namespace
}  // namespace gfx
