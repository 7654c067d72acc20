// The run-time error dialog in the runner's own window on SDL's offscreen driver, driven by pushed events as
// a player would drive it: only Abort and Ignore end it, Copy and Clear leave it open, a long report scrolls,
// and keys typed into it never reach the game.
#include <functional>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"

namespace dialogs {
namespace {

constexpr int32_t kReport = 1001, kAbort = 3, kIgnore = 4, kCopy = 1063, kClear = 1064;

using Step = std::function<void(const DialogView&)>;

class ErrorDialogWindow : public DialogTest {
 protected:
  // Runs the dialog, playing the first step once it is drawn and each next step once it is drawn again;
  // what every drawing showed is kept. A dialog still open after the last step is a failure, and Abort
  // then ends it.
  int32_t Run(const std::string& report, bool allowIgnore, std::vector<Step> steps) {
    drawn.clear();
    size_t next = 0;
    OnDraw([&](const DialogView& view) {
      drawn.push_back(view);
      if (next < steps.size()) {
        steps[next++](view);
        return;
      }
      ADD_FAILURE() << "the dialog is still open after every step";
      Click(view.windowId, *view.Control(kAbort));
    });
    int32_t answer = ErrorDialog_Run(report.c_str(), allowIgnore);
    OnDraw(nullptr);
    return answer;
  }

  static Step Clicks(std::vector<int32_t> ids) {
    return [ids](const DialogView& view) {
      for (int32_t id : ids) {
        const DialogControlView* control = view.Control(id);
        ASSERT_NE(control, nullptr) << "no control " << id;
        Click(view.windowId, *control);
      }
    };
  }
  static Step Keys(std::vector<SDL_Scancode> keys, int32_t thenClick = 0) {
    return [keys, thenClick](const DialogView& view) {
      for (SDL_Scancode key : keys) Key(view.windowId, key);
      if (thenClick != 0) Click(view.windowId, *view.Control(thenClick));
    };
  }

  std::vector<DialogView> drawn;
  const std::string report = ErrorDialog_FormatText(
      "ERROR in\naction number 1\nof Create Event\nfor object obj_broken:\n\n\nVariable not set before reading it.");
};

TEST_F(ErrorDialogWindow, OnlyAbortAndIgnoreEndIt) {
  auto escapeCloseAndType = [](int32_t thenClick) {
    return [thenClick](const DialogView& view) {
      Key(view.windowId, SDL_SCANCODE_ESCAPE);
      CloseBox(view.windowId);
      SDL_Event down{};  // held down: were it the game's, the game would see it held
      down.type = SDL_KEYDOWN;
      down.key.windowID = view.windowId;
      down.key.state = SDL_PRESSED;
      down.key.keysym.scancode = SDL_SCANCODE_A;
      SDL_PushEvent(&down);
      Type(view.windowId, "a");
      Click(view.windowId, *view.Control(thenClick));
    };
  };
  struct Case {
    const char* name;
    bool allowIgnore;
    Step player;
    int32_t answer;
  };
  const Case cases[] = {
      {"Abort clicked", true, Clicks({kAbort}), 1},
      {"Ignore clicked", true, Clicks({kIgnore}), 0},
      {"Escape, the close box and typing leave it open for Abort", true, escapeCloseAndType(kAbort), 1},
      {"Escape, the close box and typing leave it open for Ignore", true, escapeCloseAndType(kIgnore), 0},
      {"Enter in the report presses no button", true, Keys({SDL_SCANCODE_RETURN}, kAbort), 1},
      {"Tab to Abort, Enter", true, Keys({SDL_SCANCODE_TAB, SDL_SCANCODE_RETURN}), 1},
      {"Tab twice to Ignore, Space", true, Keys({SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, SDL_SCANCODE_SPACE}), 0},
      {"without Ignore: Abort clicked", false, Clicks({kAbort}), 1},
      {"without Ignore: Tab twice reaches Copy, then Abort", false,
       Keys({SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, SDL_SCANCODE_SPACE}, kAbort), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(report, c.allowIgnore, {c.player}), c.answer);
    ASSERT_FALSE(drawn.empty()) << "no dialog was shown";
    const DialogView& view = drawn.front();
    EXPECT_EQ(view.caption, "Code Error");
    ASSERT_NE(view.Control(kReport), nullptr);
    EXPECT_EQ(view.Control(kReport)->text, report);
    for (auto [id, text] : {std::pair{kAbort, "Abort"}, {kCopy, "Copy"}, {kClear, "Clear"}}) {
      ASSERT_NE(view.Control(id), nullptr) << text;
      EXPECT_EQ(view.Control(id)->text, text);
    }
    EXPECT_EQ(view.Control(kIgnore) != nullptr, c.allowIgnore);

    // Nothing typed into the dialog reached the game.
    ProcessMessages();
    IO_CopyPointerTable();
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {1}).Real(), 0);  // any key held
    EXPECT_EQ(Call("keyboard_check_pressed", {1}).Real(), 0);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
  }
}

TEST_F(ErrorDialogWindow, CopyPutsTheReportOnTheClipboardUntilClearForgetsIt) {
  struct Case {
    const char* name;
    std::vector<Step> player;
    std::string clipboard;
    std::string shownLast;
  };
  auto cleared = [](const DialogView& view) {
    EXPECT_EQ(view.Control(kReport)->text, " ");
    EXPECT_EQ(view.Control(kReport)->rows, 1);
    Clicks({kCopy, kAbort})(view);
  };
  const Case cases[] = {
      {"Copy leaves it open", {Clicks({kCopy}), Clicks({kAbort})}, report, report},
      {"Clear, then Copy copies nothing", {Clicks({kClear}), cleared}, "kept", " "},
      {"Copy, then Clear keeps what was copied", {Clicks({kCopy, kClear}), cleared}, report, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SDL_SetClipboardText("kept"), 0) << SDL_GetError();
    EXPECT_EQ(Run(report, true, c.player), 1);
    ASSERT_EQ(drawn.size(), c.player.size());
    EXPECT_EQ(drawn.back().Control(kReport)->text, c.shownLast);
    char* clipboard = SDL_GetClipboardText();
    EXPECT_EQ(std::string(clipboard != nullptr ? clipboard : ""), c.clipboard);
    SDL_free(clipboard);
  }
}

// A game can show an error dialog and then ask for text: what the player types into the next dialog comes
// in with the next pass of the message pump, nothing of the error dialog's wait left in the way.
TEST_F(ErrorDialogWindow, TheNextDialogGetsItsEventsInTheNextPump) {
  EXPECT_EQ(Run(report, true, {Clicks({kAbort})}), 1);
  int32_t id = static_cast<int32_t>(Call("get_string_async", {"Name?", ""}).Real());
  uint32_t w = Open().windowId;
  Type(w, "x");
  Key(w, SDL_SCANCODE_RETURN);
  EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " result=\"x\" value=0 status=1"});
}

TEST_F(ErrorDialogWindow, ALongReportWrapsAndScrollsToItsLastRow) {
  std::string longReport;
  for (int i = 1; i <= 80; ++i) longReport += "line " + std::to_string(i) + "\r\n";
  longReport += std::string(300, 'x');  // one word far wider than the area

  struct Case {
    const char* name;
    Step player;
    std::function<int32_t(int32_t seen, int32_t last)> firstRow;
  };
  auto bar = [](const DialogView& view, int32_t fromBottom) {
    const DialogControlView& area = *view.Control(kReport);
    return std::pair{area.x + area.width - 5, area.y + area.height - fromBottom};
  };
  const Case cases[] = {
      {"wheel down a notch", [](const DialogView& v) { Wheel(v.windowId, -1); }, [](int32_t, int32_t) { return 3; }},
      {"Down", Keys({SDL_SCANCODE_DOWN}), [](int32_t, int32_t) { return 4; }},
      {"Up", Keys({SDL_SCANCODE_UP}), [](int32_t, int32_t) { return 3; }},
      {"Page Down", Keys({SDL_SCANCODE_PAGEDOWN}), [](int32_t seen, int32_t) { return 3 + seen; }},
      {"End", Keys({SDL_SCANCODE_END}), [](int32_t, int32_t last) { return last; }},
      {"Down at the end", Keys({SDL_SCANCODE_DOWN}), [](int32_t, int32_t last) { return last; }},
      {"wheel up two notches", [](const DialogView& v) { Wheel(v.windowId, 2); },
       [](int32_t, int32_t last) { return last - 6; }},
      {"Home", Keys({SDL_SCANCODE_HOME}), [](int32_t, int32_t) { return 0; }},
      {"wheel up at the top", [](const DialogView& v) { Wheel(v.windowId, 1); }, [](int32_t, int32_t) { return 0; }},
      {"a click on the scroll bar below its thumb",
       [&](const DialogView& v) {
         auto [x, y] = bar(v, 5);
         Drag(v.windowId, x, y, x, y);
       },
       [](int32_t seen, int32_t) { return seen; }},
      {"Home, then the thumb dragged past the bar's end",
       [&](const DialogView& v) {
         Key(v.windowId, SDL_SCANCODE_HOME);
         auto [x, y] = bar(v, 0);
         Drag(v.windowId, x, v.Control(kReport)->y + 5, x, y + 100);
       },
       [](int32_t, int32_t last) { return last; }},
  };
  std::vector<Step> steps;
  for (const Case& c : cases) steps.push_back(c.player);
  steps.push_back(Clicks({kAbort}));
  EXPECT_EQ(Run(longReport, true, steps), 1);
  ASSERT_EQ(drawn.size(), steps.size());

  const DialogControlView& first = *drawn[0].Control(kReport);
  EXPECT_EQ(first.firstRow, 0);
  EXPECT_GT(first.rows, 81) << "the 300 characters of the last line take more than one row";
  ASSERT_GT(first.rowsSeen, 6);
  ASSERT_LT(first.rowsSeen + 3, first.rows);
  int32_t last = first.rows - first.rowsSeen;  // the last row in sight at the bottom
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(drawn[i + 1].Control(kReport)->firstRow, cases[i].firstRow(first.rowsSeen, last)) << cases[i].name;
}

// "-noerrors" keeps the error dialog from waiting even where the player's dialogs wait.
TEST_F(ErrorDialogWindow, WithErrorDialogsOffTheTextGoesToStandardErrorAndTheAnswerIsIgnore) {
  VCL_SuppressErrorDialogs(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run("broken", true, {}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "broken\n");
  EXPECT_TRUE(drawn.empty());
}

}  // namespace
}  // namespace dialogs
