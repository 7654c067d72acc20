// The dialogs' own windows on SDL's offscreen driver, driven by pushed events as a player would drive them:
// typing, Tab, Enter, Escape and clicks; what comes back to the built-in or in the event-63 map; the layout
// grown to fit a prompt; and keys typed into a dialog kept from the game.
#include <functional>
#include <string>

#include "DialogFixture.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Main.h"

namespace dialogs {
namespace {

class DialogWindows : public DialogTest {};

TEST_F(DialogWindows, TextInputAnswersOkAndCancelInItsEvent) {
  struct Case {
    const char* name;
    std::function<void(uint32_t)> player;
    const char* map;
  };
  const Case cases[] = {
      {"typed then Enter",
       [](uint32_t w) {
         Type(w, "12abc");
         Key(w, SDL_SCANCODE_RETURN);
       },
       "result=\"12abc\" value=12 status=1"},
      {"Escape", [](uint32_t w) { Key(w, SDL_SCANCODE_ESCAPE); }, "result=\"\" value=0 status=0"},
      {"typed, two taken back, Cancel clicked",
       [](uint32_t w) {
         Type(w, "x\xC3\xA9z");
         Key(w, SDL_SCANCODE_BACKSPACE);
         Key(w, SDL_SCANCODE_BACKSPACE);
         Key(w, SDL_SCANCODE_TAB);  // to OK
         Key(w, SDL_SCANCODE_TAB);  // to Cancel
         Key(w, SDL_SCANCODE_RETURN);
       },
       "result=\"\" value=0 status=0"},
      {"edited in the middle",
       [](uint32_t w) {
         Type(w, "15");
         Key(w, SDL_SCANCODE_LEFT);
         Type(w, "\xE2\x82\xAC");
         Key(w, SDL_SCANCODE_HOME);
         Key(w, SDL_SCANCODE_DELETE);
         Key(w, SDL_SCANCODE_KP_ENTER);
       },
       "result=\"\xE2\x82\xAC"
       "5\" value=0 status=1"},
  };
  for (const Case& c : cases) {
    int32_t id = static_cast<int32_t>(Call("get_string_async", {"Number?", ""}).Real());
    c.player(Open().windowId);
    std::vector<std::string> maps = Deliver();
    ASSERT_EQ(maps.size(), 1u) << c.name;
    EXPECT_EQ(maps[0], "id=" + std::to_string(id) + " " + c.map) << c.name;
    EXPECT_EQ(InputQueryM_OpenRequestId(), -1) << c.name;
  }
}

TEST_F(DialogWindows, LoginGivesBothTextsWholeSplitByTheUserNamesLength) {
  int32_t id = static_cast<int32_t>(Call("get_login_async", {"", ""}).Real());
  uint32_t w = Open().windowId;
  Type(w, "bob");
  Key(w, SDL_SCANCODE_TAB);
  Type(w, "p#w");
  Key(w, SDL_SCANCODE_RETURN);
  EXPECT_EQ(Deliver(),
            std::vector<std::string>{"id=" + std::to_string(id) + " status=4 username=\"bob\" password=\"p#w\""});

  // Given texts fill the boxes; a user name holding the separator still comes back whole.
  Call("get_login_async", {"a#b", "secret"});
  DialogView view = Open();
  EXPECT_EQ(view.caption, "Login");
  EXPECT_EQ(view.Control(1070)->text, "a#b");
  EXPECT_EQ(view.Control(1062)->text, "secret");
  Key(view.windowId, SDL_SCANCODE_RETURN);
  std::vector<std::string> maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("status=4 username=\"a#b\" password=\"secret\""), std::string::npos) << maps[0];

  // Cancel, and OK with no user name, give status 0.
  Call("get_login_async", {"ann", "pw"});
  Key(Open().windowId, SDL_SCANCODE_ESCAPE);
  maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("status=0 username=\"\" password=\"\""), std::string::npos) << maps[0];
  Call("get_login_async", {"", "pw"});
  Key(Open().windowId, SDL_SCANCODE_RETURN);
  maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("status=0 username=\"\" password=\"pw\""), std::string::npos) << maps[0];
}

TEST_F(DialogWindows, EscapeLeavesTheQuestionOpenAndNoAnswersIt) {
  int32_t id = static_cast<int32_t>(Call("show_question_async", {"Sure?"}).Real());
  DialogView view = Open();
  EXPECT_EQ(view.Control(1068)->text, "Sure?");
  Key(view.windowId, SDL_SCANCODE_ESCAPE);
  CloseBox(view.windowId);
  EXPECT_TRUE(Deliver().empty());
  EXPECT_EQ(InputQueryM_OpenRequestId(), id);

  Click(view.windowId, *view.Control(1067));
  EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " result=\"\" value=0 status=0"});
  EXPECT_NE(diagnostics.text.find("Finished dialog - IDCANCEL\n"), std::string::npos);

  Call("show_question_async", {"Again?"});
  Key(Open().windowId, SDL_SCANCODE_RETURN);  // Yes is the default button
  std::vector<std::string> maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(maps[0].find("result=\"1\" value=1 status=1"), std::string::npos) << maps[0];
  EXPECT_NE(diagnostics.text.find("Finished dialog - IDOK\n"), std::string::npos);
}

// The modal question is a window of the runner's own, like the asynchronous one: only Yes and No close it.
TEST_F(DialogWindows, TheModalQuestionWaitsForYesOrNo) {
  struct Case {
    const char* name;
    std::function<void(const DialogView&)> player;
    double answer;
    const char* printed;
  };
  auto escapeAndClose = [](const DialogView& view) {
    Key(view.windowId, SDL_SCANCODE_ESCAPE);
    CloseBox(view.windowId);
  };
  const Case cases[] = {
      {"Enter presses Yes", [](const DialogView& view) { Key(view.windowId, SDL_SCANCODE_RETURN); }, 1,
       "Finished dialog - IDOK\n"},
      {"No clicked", [](const DialogView& view) { Click(view.windowId, *view.Control(1067)); }, 0,
       "Finished dialog - IDCANCEL\n"},
      {"Escape and the close box leave it open for Yes",
       [&](const DialogView& view) {
         escapeAndClose(view);
         Click(view.windowId, *view.Control(1066));
       },
       1, "Finished dialog - IDOK\n"},
      {"Escape and the close box leave it open for No",
       [&](const DialogView& view) {
         escapeAndClose(view);
         Click(view.windowId, *view.Control(1067));
       },
       0, "Finished dialog - IDCANCEL\n"},
  };
  for (const Case& c : cases) {
    DialogView shown;
    OnOpen([&](const DialogView& view) {
      shown = view;
      c.player(view);
    });
    diagnostics.text.clear();
    EXPECT_EQ(Call("show_question", {"Sure?#Really"}).Real(), c.answer) << c.name;
    EXPECT_EQ(shown.caption, "Made with Vornel: Bretta") << c.name;
    ASSERT_NE(shown.Control(1068), nullptr) << c.name << ": no question window was shown";
    EXPECT_EQ(shown.Control(1068)->text, "Sure?\rReally") << c.name;
    EXPECT_EQ(diagnostics.text, c.printed) << c.name;
  }
}

TEST_F(DialogWindows, TheMessageHasOnlyOk) {
  int32_t id = static_cast<int32_t>(Call("show_message_async", {"Saved.#Well done"}).Real());
  DialogView view = Open();
  EXPECT_EQ(view.caption, "Made with Vornel: Bretta");
  EXPECT_EQ(view.Control(1084)->text, "Saved.\rWell done");
  Key(view.windowId, SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(Deliver().empty());
  Click(view.windowId, *view.Control(1));
  EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " status=1"});
}

TEST_F(DialogWindows, RequestsOfOneStepOpenOneAfterAnotherInOrder) {
  int32_t first = static_cast<int32_t>(Call("get_string_async", {"first", ""}).Real());
  int32_t second = static_cast<int32_t>(Call("get_string_async", {"second", 7}).Real());
  int32_t third = static_cast<int32_t>(Call("show_message_async", {"third"}).Real());
  EXPECT_EQ(InputQueryM_OpenRequestId(), first);
  EXPECT_TRUE(Deliver().empty());
  EXPECT_EQ(Open().Control(1055)->text, "first");

  Key(Open().windowId, SDL_SCANCODE_RETURN);
  std::vector<std::string> maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].rfind("id=" + std::to_string(first), 0), 0u) << maps[0];
  // The second opens only once the first's event has gone to the game.
  EXPECT_EQ(InputQueryM_OpenRequestId(), second);
  EXPECT_EQ(Open().Control(1061)->text, "7");  // a real default offered as a whole number

  Key(Open().windowId, SDL_SCANCODE_RETURN);
  maps = Deliver();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0], "id=" + std::to_string(second) + " result=\"7\" value=7 status=1");
  EXPECT_EQ(InputQueryM_OpenRequestId(), third);
}

TEST_F(DialogWindows, APromptOfThreeLinesGrowsTheDialogAndMovesItsButtonsAsMuch) {
  // The template in pixels: 319 x 74 units at 1.5 x 1.625 pixels a unit; the prompt 248 x 8 units (one
  // 13-pixel line), OK at (205, 53) units, the edit box at (17, 27) units.
  Call("get_string_async", {"One line", ""});
  DialogView one = Open();
  EXPECT_EQ(one.width, 479);
  EXPECT_EQ(one.height, 120);
  EXPECT_EQ(one.Control(1055)->height, 13);
  EXPECT_EQ(one.Control(1)->x, 308);
  EXPECT_EQ(one.Control(1)->y, 86);
  EXPECT_EQ(one.Control(2)->y, 86);
  EXPECT_EQ(one.Control(1061)->y, 44);
  Key(one.windowId, SDL_SCANCODE_ESCAPE);
  Deliver();

  Call("get_string_async", {"one#two#three", ""});
  DialogView three = Open();
  int32_t grown = 3 * 13 - 13;
  EXPECT_EQ(three.width, 479);
  EXPECT_EQ(three.height, 120 + grown);
  EXPECT_EQ(three.Control(1055)->height, 3 * 13);
  EXPECT_EQ(three.Control(1)->y, 86 + grown);
  EXPECT_EQ(three.Control(2)->y, 86 + grown);
  EXPECT_EQ(three.Control(1061)->y, 44 + grown);
  EXPECT_EQ(three.Control(1)->x, 308);
  Key(three.windowId, SDL_SCANCODE_ESCAPE);
  Deliver();

  // The question's text is 30 units (49 pixels) tall: three lines (39 pixels) fit without growing, four do
  // not.
  Call("show_question_async", {"a#b#c"});
  EXPECT_EQ(Open().height, 120);
  Click(Open().windowId, *Open().Control(1067));
  Deliver();
  Call("show_question_async", {"a#b#c#d"});
  EXPECT_EQ(Open().height, 120 + 4 * 13 - 49);
  EXPECT_EQ(Open().Control(1066)->y, 86 + 4 * 13 - 49);
}

// The default is offered selected: typing replaces it, as in any text box, in every dialog with a box.
TEST_F(DialogWindows, TypingOverTheSelectedDefaultReplacesIt) {
  struct Case {
    const char* name;
    const char* builtIn;
    std::vector<Arg> args;
    std::vector<const char*> typed;  // then Enter; "\t" is the Tab key, "\x1b[F" the End key
    const char* answer;              // the built-in's, or the event map's
  };
  const Case cases[] = {
      {"get_string", "get_string", {"Name?", "Player"}, {"B", "o", "b"}, "Bob"},
      {"get_integer", "get_integer", {"N?", 5}, {"7"}, "<real 7.000000>"},
      {"End keeps the default and adds to it", "get_string", {"Name?", "Player"}, {"\x1b[F", "s"}, "Players"},
      {"get_string_async", "get_string_async", {"Name?", "Player"}, {"a", "n", "n"}, "result=\"ann\" value=0 status=1"},
      {"get_login_async",
       "get_login_async",
       {"me", "old"},
       {"b", "o", "b", "\t", "n", "e", "w"},
       "status=4 username=\"bob\" password=\"new\""},
  };
  auto play = [](uint32_t window, const std::vector<const char*>& typed) {
    for (const char* text : typed) {
      if (std::string(text) == "\t")
        Key(window, SDL_SCANCODE_TAB);
      else if (std::string(text) == "\x1b[F")
        Key(window, SDL_SCANCODE_END);
      else
        Type(window, text);
    }
    Key(window, SDL_SCANCODE_RETURN);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnOpen([&](const DialogView& view) {
      if (std::string(c.builtIn).ends_with("_async")) return;
      play(view.windowId, c.typed);
    });
    Arg result = Call(c.builtIn, c.args);
    if (!std::string(c.builtIn).ends_with("_async")) {
      EXPECT_EQ(result.Text(), c.answer);
      continue;
    }
    play(Open().windowId, c.typed);
    std::vector<std::string> maps = Deliver();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0], "id=" + std::to_string(static_cast<int32_t>(result.Real())) + " " + c.answer);
  }
}

// A text taller than the screen still shows: the dialog fits the screen, its text scrolls, and it waits for
// the player like any other.
TEST_F(DialogWindows, ATextTallerThanTheScreenScrollsAndWaits) {
  SDL_Rect screen;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0) << SDL_GetError();
  // Short lines, so that the whole text is within what a dialog is given; built-ins turn '#' into breaks.
  auto lines = [](int count, const char* lineBreak) {
    std::string text = "1";
    for (int i = 1; i < count; ++i) text += lineBreak + std::to_string(i % 10);
    return text;
  };
  const std::string question = lines(1300, "#"), message = lines(3000, "\n");
  // What the player saw: the dialog within the screen, its text all there and in a scrolling area.
  std::vector<std::string> seen;
  auto look = [&](const DialogView& view, int32_t textId, int32_t rows) {
    const DialogControlView* text = view.Control(textId);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(view.height, screen.h);
    EXPECT_GE(text->rows, rows);
    EXPECT_LT(text->rowsSeen, text->rows);
    EXPECT_LE(text->y + text->height, view.height);
    for (const DialogControlView& c : view.controls)  // the buttons and boxes stay in the window
      EXPECT_LE(c.y + c.height, view.height) << c.id;
    seen.push_back(view.caption);
  };

  OnOpen([&](const DialogView& view) {
    look(view, 1068, 1300);
    Key(view.windowId, SDL_SCANCODE_ESCAPE);  // leaves it open
    Wheel(view.windowId, -5);
    Click(view.windowId, *view.Control(1066));
  });
  EXPECT_EQ(Call("show_question", {question}).Real(), 1);

  OnOpen([&](const DialogView& view) {
    look(view, 1055, 1300);
    Key(view.windowId, SDL_SCANCODE_RETURN);
  });
  EXPECT_EQ(Call("get_string", {question, "kept"}).Text(), "kept");

  OnOpen([&](const DialogView& view) {
    look(view, 1084, 3000);
    Key(view.windowId, SDL_SCANCODE_RETURN);
  });
  EXPECT_TRUE(InputQuery_ShowMessage("Caption", message.c_str()));
  EXPECT_EQ(seen.size(), 3u);

  OnOpen([](const DialogView&) {});
  int32_t id = static_cast<int32_t>(Call("show_question_async", {question}).Real());
  look(Open(), 1068, 1300);
  EXPECT_TRUE(Deliver().empty());
  Click(Open().windowId, *Open().Control(1066));
  EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " result=\"1\" value=1 status=1"});
  EXPECT_EQ(diagnostics.text.find("Dialog window failed"), std::string::npos) << diagnostics.text;
}

// Once the player closed the game's window, which closes a waiting dialog with no choice, no dialog after it
// waits: the modal ones answer as if no choice was made, the asynchronous ones send that answer at once.
TEST_F(DialogWindows, AfterTheGamesWindowClosedNoDialogWaits) {
  int opened = 0;
  OnOpen([&](const DialogView&) {
    ++opened;
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // what closing the game's window posts while a dialog is open
    SDL_PushEvent(&quit);
  });
  EXPECT_EQ(Call("show_question", {"Sure?"}).Real(), 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(g_Running, 0);

  EXPECT_EQ(Call("show_question", {"Again?"}).Real(), 0);
  EXPECT_EQ(Call("get_string", {"Name?", "x"}).Text(), "");
  EXPECT_EQ(Call("get_integer", {"N?", 4}).Real(), 4);
  EXPECT_EQ(ErrorDialog_Run("Broken", true), 0);
  int32_t id = static_cast<int32_t>(Call("get_string_async", {"Later?", "y"}).Real());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " result=\"\" value=0 status=0"});
}

TEST_F(DialogWindows, KeysTypedIntoADialogNeverReachTheGame) {
  Call("get_string_async", {"Name?", ""});
  uint32_t w = Open().windowId;
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.windowID = w;
  down.key.state = SDL_PRESSED;
  down.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&down);
  Type(w, "a");
  ProcessMessages();
  IO_CopyPointerTable();
  IO_Update();
  EXPECT_EQ(Call("keyboard_check", {'A'}).Real(), 0);
  EXPECT_EQ(Call("keyboard_check_pressed", {'A'}).Real(), 0);
  EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
  EXPECT_EQ(Open().Control(1061)->text, "a");

  // The same key in the game's window reaches it.
  down.key.windowID = 0;
  SDL_PushEvent(&down);
  ProcessMessages();
  IO_CopyPointerTable();
  IO_Update();
  EXPECT_EQ(Call("keyboard_check", {'A'}).Real(), 1);
}

// The player's dialogs wait for the player whether error dialogs are on or off ("-noerrors").
TEST_F(DialogWindows, ModalInputAnswersItsCallerAtOnce) {
  struct Case {
    const char* name;
    const char* builtIn;
    std::vector<const char*> typed;  // then Enter; none: Escape
    double defaultValue;
    const char* shownDefault;
    const char* result;
  };
  const Case cases[] = {
      {"text typed", "get_string", {"12abc"}, 7, "7.00", "12abc"},
      {"text cancelled", "get_string", {}, 7, "7.00", ""},
      {"number typed", "get_integer", {"2.5"}, 5, "5", "<real 2.500000>"},
      {"number cancelled", "get_integer", {}, 5, "5", "<real 5.000000>"},
      {"number typed with letters", "get_integer", {"12abc"}, 5.5, "6", "<real 12.000000>"},
  };
  for (bool errorDialogs : {true, false}) {
    SCOPED_TRACE(errorDialogs ? "error dialogs on" : "-noerrors");
    VCL_SuppressErrorDialogs(!errorDialogs);
    for (const Case& c : cases) {
      std::string shownDefault;
      OnOpen([&](const DialogView& view) {
        shownDefault = view.Control(1061)->text;
        for (const char* text : c.typed) Type(view.windowId, text);
        Key(view.windowId, c.typed.empty() ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_RETURN);
      });
      Arg result = Call(c.builtIn, {"Your answer?", c.defaultValue});
      EXPECT_EQ(shownDefault, c.shownDefault) << c.name;
      EXPECT_EQ(result.Text(), c.result) << c.name;
    }
    OnOpen([](const DialogView&) {});
    int32_t id = static_cast<int32_t>(Call("show_message_async", {"Saved."}).Real());
    DialogView view = Open();
    EXPECT_TRUE(Deliver().empty());
    Click(view.windowId, *view.Control(1));
    EXPECT_EQ(Deliver(), std::vector<std::string>{"id=" + std::to_string(id) + " status=1"});
  }
  // A text default of get_integer is read as a number after Cancel.
  OnOpen([](const DialogView& view) { Key(view.windowId, SDL_SCANCODE_ESCAPE); });
  EXPECT_EQ(Call("get_integer", {"n?", "3x"}).Real(), 3);
}

TEST_F(DialogWindows, PromptsAndDefaultsAreHashTextAndAnswersAreHeldWhole) {
  std::string prompt, shownDefault;
  OnOpen([&](const DialogView& view) {
    prompt = view.Control(1055)->text;
    shownDefault = view.Control(1061)->text;
    Key(view.windowId, SDL_SCANCODE_ESCAPE);
  });
  Call("get_string", {"a#b", "c\\#d"});
  EXPECT_EQ(prompt, "a\rb");
  EXPECT_EQ(shownDefault, "c#d");

  // 4096 characters of three bytes each: more than any fixed buffer of the dialog's held.
  std::string euros;
  for (int i = 0; i < 4096; ++i) euros += "\xE2\x82\xAC";
  OnOpen([](const DialogView& view) {
    for (int i = 0; i < 410; ++i)
      Type(view.windowId,
           "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
           "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    Key(view.windowId, SDL_SCANCODE_RETURN);
  });
  EXPECT_EQ(Call("get_string", {"Long?", ""}).Text(), euros);  // the edit box took 4096 of the 4100

  // A default longer than the box takes is cut to it.
  OnOpen([](const DialogView& view) { Key(view.windowId, SDL_SCANCODE_RETURN); });
  EXPECT_EQ(Call("get_string", {"Long?", std::string(5000, 'x')}).Text(), std::string(4096, 'x'));
}

}  // namespace
}  // namespace dialogs
