// The interaction family's message, input, file-dialog, highscore and splash built-ins: their registration,
// what each answers where no dialog may wait, the texts they show, the notices they print, the settings
// they keep, the highscore table's drawing and the file dialogs over a stand-in zenity.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Linux/Function_InteractionM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Splash.h"
#include "support/TestSupport.h"

namespace dialogs {
namespace {

// One expected row of the built-in table. A row's position in the array is the index its entry
// must have in g_BuiltInFunctions.
struct Registered {
  const char* name;
  int32_t argumentCount;
};

// The family's own first 65; the 37 input built-ins follow them (tests/input).
const Registered kDialogFamily[] = {
    {"splash_set_caption", 1},
    {"splash_set_fullscreen", 1},
    {"splash_set_border", 1},
    {"splash_set_size", 2},
    {"splash_set_adapt", 1},
    {"splash_set_top", 1},
    {"splash_set_color", 1},
    {"splash_set_main", 1},
    {"splash_set_scale", 1},
    {"splash_set_cursor", 1},
    {"splash_set_interrupt", 1},
    {"splash_set_stop_key", 1},
    {"splash_set_stop_mouse", 1},
    {"splash_show_video", 2},
    {"splash_show_image", 2},
    {"splash_show_text", 2},
    {"show_image", 3},
    {"show_video", 3},
    {"show_text", 4},
    {"show_message", 1},
    {"show_question", 1},
    {"show_message_async", 1},
    {"show_question_async", 1},
    {"show_error", 2},
    {"show_info", 0},
    {"load_info", 1},
    {"highscore_show", 1},
    {"highscore_set_background", 1},
    {"highscore_set_border", 1},
    {"highscore_set_font", 3},
    {"highscore_set_strings", 3},
    {"highscore_set_colors", 3},
    {"highscore_show_ext", 7},
    {"highscore_clear", 0},
    {"highscore_add", 2},
    {"highscore_add_current", 0},
    {"highscore_value", 1},
    {"highscore_name", 1},
    {"draw_highscore", 4},
    {"show_message_ext", 4},
    {"message_background", 1},
    {"message_button", 1},
    {"message_alpha", 1},
    {"message_text_font", 4},
    {"message_button_font", 4},
    {"message_input_font", 4},
    {"message_mouse_color", 1},
    {"message_input_color", 1},
    {"message_position", 2},
    {"message_size", 2},
    {"message_caption", 2},
    {"show_menu", 2},
    {"show_menu_pos", 4},
    {"get_integer", 2},
    {"get_integer_async", 2},
    {"get_string", 2},
    {"get_string_async", 2},
    {"get_login_async", 2},
    {"get_color", 1},
    {"get_open_filename", 2},
    {"get_save_filename", 2},
    {"get_open_filename_ext", 4},
    {"get_save_filename_ext", 4},
    {"get_directory", 1},
    {"get_directory_alt", 2},
};

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class InteractionBuiltIns : public DialogTest {};

// Compares by index, so a built-in registered out of turn fails here even when its name and count
// are right. The 102 entries are the 65 listed above and the 37 input ones after them.
TEST_F(InteractionBuiltIns, TheRegistrarSetsTheCaptionThenRegisters102NamesInOrder) {
  // Both counts are asserted, not just expected: the loop and the look at entry 65 would otherwise
  // index past what was registered.
  ASSERT_EQ(g_BuiltInFunctionCount, 102);  // the fixture ran the registrar
  ASSERT_EQ(std::size(kDialogFamily), 65u);
  for (size_t i = 0; i < std::size(kDialogFamily); ++i) {
    EXPECT_STREQ(g_BuiltInFunctions[i].name, kDialogFamily[i].name) << i;
    EXPECT_EQ(g_BuiltInFunctions[i].argumentCount, kDialogFamily[i].argumentCount) << kDialogFamily[i].name;
  }
  // Index 65 is the first entry after the 65 listed (0 to 64), so this checks that the input
  // built-ins start straight after them.
  EXPECT_STREQ(g_BuiltInFunctions[65].name, "keyboard_get_numlock");
  // Nothing in this test sets a caption, so the one read here was left by the fixture's SetUp.
  EXPECT_STREQ(GR_Window_GetCaption(), "Made with Vornel: Bretta");
}

// Each prints its line on the runner's console, gives its result and clears the input or not.
TEST_F(InteractionBuiltIns, NoticesAndTheirResults) {
  // SetUp has turned the test screen on; turning it off makes the built-ins answer without opening
  // a window.
  InputQuery_SetTestScreen(false);
  // A row gives the call, the exact text it prints, its result as text and whether it empties the
  // keyboard string.
  struct Case {
    const char* name;
    int32_t args;
    const char* line;
    const char* result;
    bool clears;
  };
  const Case cases[] = {
      {"show_message_ext", 4, "show_message_ext(str,but1,but2,but3) not impleneted\n", "1", true},
      {"show_menu", 2, "show_menu(str,default) not implemented.\n", "0", true},
      {"show_menu_pos", 4, "show_menu_pos(X,Y,str,default) not implemented.\n", "0", true},
      {"get_color", 1, "get_color(def) is not implemented\n", "0", true},
      {"show_info", 0, "show_info(str) not supported\n", "0", true},
      {"load_info", 1, "load_info(str) not supported\n", "0", false},
      {"get_directory", 1, "get_directory(dname) not implemented.\n", "", true},
      {"get_directory_alt", 2, "get_directory_alt(capt,root) not implemented.\n", "", true},
      {"highscore_set_font", 3, "Function F_HighscoreSetFont has no implementation.\n\n", "0", false},
      {"message_background", 1, "message_background(back) not impleneted\n", "0", false},
      {"message_button", 1, "message_button(spr) not impleneted\n", "0", false},
      {"message_alpha", 1, "message_alpha(alpha) not impleneted\n", "0", false},
      {"message_text_font", 4, "message_text_font(name,size,color,style) not impleneted\n", "0", false},
      {"message_button_font", 4, "message_button_font(name,size,color,style) not impleneted\n", "0", false},
      {"message_input_font", 4, "message_input_font(name,size,color,style) not impleneted\n", "0", false},
      {"message_mouse_color", 1, "message_mouse_color(col) not impleneted\n", "0", false},
      {"message_input_color", 1, "message_input_color(col) not impleneted\n", "0", false},
      {"message_position", 2, "message_position(x,y) not impleneted\n", "0", false},
      {"message_size", 2, "message_size(w,h)not impleneted\n", "0", false},
      {"message_caption", 2, "message_caption(show,str) not impleneted\n", "0", false},
  };
  for (const Case& c : cases) {
    // The console gathers text across calls, so it is emptied for each row; the comparison below
    // is with the whole text, not a part of it.
    diagnostics.text.clear();
    // Planted before each call so that clearing can be seen: afterwards the string is either empty
    // or still "typed".
    IO_SetKeyboardString("typed");
    // Every argument is the real 1, as many as the row says: show_menu_pos gets four of them. The
    // round brackets matter, since they ask for a count of copies and not a list of two elements.
    Arg result = Call(c.name, std::vector<Arg>(static_cast<size_t>(c.args), Arg(1)));
    EXPECT_EQ(diagnostics.text, c.line) << c.name;
    // Brings both kinds of result to one form. A real 0 is "<real 0.000000>" in Text() and becomes
    // "0", while a text is taken as it is. That keeps the empty text of get_directory apart from
    // the 0 of show_menu.
    std::string shown =
        result.Text().rfind("<real", 0) == 0 ? std::to_string(static_cast<int>(result.Real())) : result.Text();
    EXPECT_EQ(shown, c.result) << c.name;
    EXPECT_EQ(std::string(IO_GetKeyboardString()).empty(), c.clears) << c.name;
  }
}

// Where no dialog may wait (no screen), each answers as if no choice was made and shows its text on standard
// error.
TEST_F(InteractionBuiltIns, AnswersWhereNoDialogMayWait) {
  InputQuery_SetTestScreen(false);
  // The call is built with all the texts first and then all the reals, so a row can't hold a real
  // that comes before a text.
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    std::vector<double> reals;  // arguments after the texts
    const char* result;
  };
  // A real default for get_integer is rounded (5.5 gives 6), but a text default is read as far as
  // it is a number and keeps its fraction ("3.25x" gives 3.25). The file dialogs give an empty
  // text, as for a cancelled choice.
  const Case cases[] = {
      {"show_message", {"hi"}, {}, "<real 1.000000>"},
      {"show_question", {"sure?"}, {}, "<real 0.000000>"},
      {"get_string", {"name?", "bob"}, {}, ""},
      {"get_integer", {"n?"}, {5.5}, "<real 6.000000>"},
      {"get_integer", {"n?", "3.25x"}, {}, "<real 3.250000>"},
      {"get_open_filename", {"Text|*.txt", ""}, {}, ""},
      {"get_save_filename_ext", {"Text|*.txt", "a", "/tmp", "Save it"}, {}, ""},
  };
  // One capture spans the direct calls and the asynchronous ones, and ends only after Deliver,
  // because the queued dialogs show their texts during the delivery.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    std::vector<Arg> args;
    for (const char* t : c.texts) args.emplace_back(t);
    for (double x : c.reals) args.emplace_back(x);
    EXPECT_EQ(Call(c.name, args).Text(), c.result) << c.name;
  }

  // Makes the call and gives its id as whole-number text, the form in which MapText prints the id
  // of the delivered map.
  auto id = [this](const char* name, const std::vector<Arg>& args) {
    return std::to_string(static_cast<int32_t>(Call(name, args).Real()));
  };
  // The four calls are made before anything is delivered, so they wait in the queue together and
  // the order of their maps can be checked.
  std::string first = id("get_string_async", {"first?", 1});
  std::string second = id("show_question_async", {"second?"});
  std::string third = id("show_message_async", {"third"});
  std::string fourth = id("get_login_async", {"user", "secret"});
  std::vector<std::string> maps = Deliver();  // each opens, and answers, once the one before has
  std::string err = testing::internal::GetCapturedStderr();
  // Each line holds just the keys its map has: the message has no result or value, and only the
  // login has a username and password. The login's defaults "user" and "secret" don't come back,
  // since no choice was made.
  EXPECT_EQ(maps, (std::vector<std::string>{
                      "id=" + first + " result=\"\" value=0 status=0",
                      "id=" + second + " result=\"\" value=0 status=0",
                      "id=" + third + " status=1",
                      "id=" + fourth + " status=0 username=\"\" password=\"\"",
                  }));
  for (const char* text :
       {"hi\n", "sure?\n", "name?\n", "n?\n", "Save it\n", "first?\n", "second?\n", "third\n", "Login\n"})
    EXPECT_NE(err.find(text), std::string::npos) << text << " in " << err;
  // The login shows its title on standard error, but its default password must not be printed
  // there.
  EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  // No path was chosen, so neither list of files picked in a dialog may have gained an entry.
  EXPECT_EQ(g_OpenDialogFiles, nullptr);
  EXPECT_EQ(g_SaveDialogFiles, nullptr);
}

// Follows a message from its argument to the printed line: numbers become text, and '#' is turned
// into a line break unless a backslash stands before it.
TEST_F(InteractionBuiltIns, MessagesShowNumbersAndHashText) {
  InputQuery_SetTestScreen(false);
  struct Case {
    Arg argument;
    const char* shown;
  };
  // A whole number is shown without decimals and another with two. '#' becomes a carriage return,
  // and a backslash before it is dropped and keeps the '#'. With two backslashes only the second
  // is used up, so the first stays in the shown text. A text value without text prints nothing,
  // not even the line's end, yet the call still gives 1.
  const Case cases[] = {
      {3, "3\n"},
      {2.5, "2.50\n"},
      {-0.125, "-0.12\n"},  // an exact tie goes to the even digit, as printf does
      {1e10, "10000000000\n"},
      {"a#b", "a\rb\n"},
      {"a\\#b", "a#b\n"},
      {"\\\\#", "\\#\n"},
      {Arg::NullText(), ""},
  };
  for (const Case& c : cases) {
    // Captured anew for each row, so the comparison is with exactly what that one call printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call("show_message", {c.argument}).Real(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
  }
  // A question of a real asks its number text.
  testing::internal::CaptureStderr();
  Call("show_question", {2.5});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "2.50\n");
  // show_message_async of no text queues nothing and gives 1.
  EXPECT_EQ(Call("show_message_async", {Arg::NullText()}).Real(), 1);
  // An entry in the queue would have been shown later by the asynchronous pass.
  EXPECT_EQ(g_DialogQueue, nullptr);
}

// A real in place of a text, one argument too few and one too many each give 0 in place of an id
// and put nothing in the queue.
TEST_F(InteractionBuiltIns, LoginNeedsExactlyTwoTexts) {
  InputQuery_SetTestScreen(false);
  EXPECT_EQ(Call("get_login_async", {"a", 2}).Real(), 0);
  EXPECT_EQ(Call("get_login_async", {"a"}).Real(), 0);
  EXPECT_EQ(Call("get_login_async", {"a", "b", "c"}).Real(), 0);
  EXPECT_EQ(g_DialogQueue, nullptr);
  // Runs the pump and the asynchronous pass as well, so a request refused above can't turn up
  // later as an event.
  EXPECT_TRUE(Deliver().empty());
}

TEST_F(InteractionBuiltIns, ShowErrorReportsItsTextWithoutEndingTheGame) {
  // The '#' must reach the output unchanged, unlike in show_message, where it becomes a line
  // break.
  Call("show_error", {"Broken #thing", 0});
  EXPECT_NE(output.text.find("Broken #thing"), std::string::npos) << output.text;
  // SetUp set this to 1; a 0 here would mean that the error had stopped the run.
  EXPECT_EQ(g_Running, 1);
}

// Walks the table through clearing, adding and renaming. The steps build on each other: each
// expectation depends on the entries and strings left by the calls before it.
TEST_F(InteractionBuiltIns, HighscoreTable) {
  g_GameState.score = 120;
  Call("highscore_clear");
  // Takes the score from g_GameState and enters it under the name "DEFAULT", which gets first
  // place in the cleared table. Place 2 still has the name of an empty entry.
  Call("highscore_add_current");
  EXPECT_EQ(Call("highscore_name", {1}).Text(), "DEFAULT");
  EXPECT_EQ(Call("highscore_value", {1}).Real(), 120);
  EXPECT_EQ(Call("highscore_name", {2}).Text(), "<nobody>");
  // The value is rounded to 130, which is above 120, so Ann moves into place 1 ahead of the entry
  // made before.
  Call("highscore_add", {"Ann", 130.4});
  EXPECT_EQ(Call("highscore_name", {1}).Text(), "Ann");
  EXPECT_EQ(Call("highscore_value", {1}).Real(), 130);
  // Places run from 1 to 10. One on either side of that range, or a negative one, gives an empty
  // text and 0 and not the name of an empty entry.
  for (double place : {0.0, 11.0, -1.0}) {
    EXPECT_EQ(Call("highscore_name", {place}).Text(), "") << place;
    EXPECT_EQ(Call("highscore_value", {place}).Real(), 0) << place;
  }
  // The empty-entry name is what clearing gives every place.
  Call("highscore_set_strings", {"Best", "---", "Esc"});
  // The new name reaches the table through this clear; place 10, the last one, is read to show
  // that the whole table was filled.
  Call("highscore_clear");
  EXPECT_EQ(Call("highscore_name", {10}).Text(), "---");
  EXPECT_STREQ(g_ScoreDisplay.caption, "Best");
  EXPECT_STREQ(g_ScoreDisplay.closeHint, "Esc");
  // Texts without content are kept as null pointers, not as empty strings. After the next clear
  // the null name is read back through highscore_name as an empty text.
  Call("highscore_set_strings", {Arg::NullText(), Arg::NullText(), Arg::NullText()});
  EXPECT_EQ(g_ScoreDisplay.caption, nullptr);
  Call("highscore_clear");
  EXPECT_EQ(Call("highscore_name", {1}).Text(), "");
  // The score is global state, so it is put back to 0 and not left at 120 for the next test.
  g_GameState.score = 0;
}

// Checks two defaults first, then changes the settings through one call that shows the table and
// through the separate setters. The defaults hold because SetUp resets the score state before each
// test.
TEST_F(InteractionBuiltIns, HighscoreDisplaySettings) {
  EXPECT_EQ(g_ScoreDisplay.backColour, 0xF0FBFF);
  EXPECT_STREQ(g_ScoreDisplay.fontName, "Times New Roman");
  // Planted to show that highscore_show_ext, which shows the table, also clears the typed input.
  IO_SetKeyboardString("typed");
  // After the leading 0 come background, border, the new entry's colour, the others' colour, font
  // name and size. The border 0.4 counts as false, and the size 20.5 is a tie that goes to the
  // even 20.
  Call("highscore_show_ext", {0, 3, 0.4, 0x00FF00, 0x0000FF, "Serif", 20.5});
  // A reference, so the checks after the later setters read the current settings and not a copy
  // taken here.
  const ScoreDisplaySettings& d = g_ScoreDisplay;
  EXPECT_EQ(d.background, 3);
  EXPECT_FALSE(d.border);
  EXPECT_EQ(d.newEntryColour, 0x00FF00);
  EXPECT_EQ(d.otherColour, 0x0000FF);
  EXPECT_STREQ(d.fontName, "Serif");
  EXPECT_EQ(d.fontSize, 20);
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  // The colours go in as background, new entry, others; three different values show up any swap.
  Call("highscore_set_colors", {1, 2, 3});
  // Exactly 0.5 already counts as true, although 0.4 did not. The background below is rounded
  // instead, and its tie 2.5 goes to the even 2.
  Call("highscore_set_border", {0.5});
  Call("highscore_set_background", {2.5});
  // A null font name replaces "Serif" with a null pointer, and the size in the same call is still
  // taken.
  Call("highscore_set_font", {Arg::NullText(), 9, 1});
  EXPECT_EQ(d.backColour, 1);
  EXPECT_EQ(d.newEntryColour, 2);
  EXPECT_EQ(d.otherColour, 3);
  EXPECT_TRUE(d.border);
  EXPECT_EQ(d.background, 2);
  EXPECT_EQ(d.fontName, nullptr);
  EXPECT_EQ(d.fontSize, 9);
}

// One call of the text-drawing callback: where it drew and what.
struct DrawnText {
  float x, y;
  std::string text;
};
// The callbacks in the test below capture nothing, so they reach the test's vector through this
// pointer. It is set only while that vector is alive.
std::vector<DrawnText>* g_Drawn = nullptr;

// Replaces the text drawing by two callbacks, one recording each text and one giving it a fixed
// width, so that the layout can be worked out by hand. Each row makes two calls, the name and then
// the score, so row n is found at 2n and 2n + 1.
TEST_F(InteractionBuiltIns, TheTableIsDrawnAsTenRowsWithScoresEndingAtTheRight) {
  Score_Clear();
  Score_Add("Ann", 1500);
  Score_Add("Bo", 20);
  std::vector<DrawnText> drawn;
  g_Drawn = &drawn;
  // Every byte 7 pixels wide.
  ScoreTextDrawing drawing = {
      [](float x, float y, const char* text, int32_t separation, int32_t wrap) {
        // Both are expected as -1 on every call, for names and scores alike.
        EXPECT_EQ(separation, -1);
        EXPECT_EQ(wrap, -1);
        g_Drawn->push_back({x, y, text});
      },
      [](const char* text, int32_t, int32_t) { return 7 * static_cast<int32_t>(std::strlen(text)); }};
  // The area is 100 high and holds ten rows, so the step is 10 and the rows start at 0, 10, 20 and
  // so on to 90.
  Score_Draw(0, 0, 200, 100, &drawing);
  // Ten rows of two texts, empty places included. Asserted, because the checks below index up to
  // element 19.
  ASSERT_EQ(drawn.size(), 20u);
  for (size_t row = 0; row < 10; ++row) {
    EXPECT_EQ(drawn[2 * row].x, 0) << row;
    EXPECT_EQ(drawn[2 * row].y, 10.0f * static_cast<float>(row)) << row;
    EXPECT_EQ(drawn[2 * row + 1].y, 10.0f * static_cast<float>(row)) << row;
  }
  EXPECT_EQ(drawn[0].text, "Ann");
  EXPECT_EQ(drawn[1].text, "1500");
  // "1500" is 4 bytes of 7 pixels, 28 in all, so it starts at 172 to end at the right edge, 200.
  // "20" starts at 186 and the single "0" of an empty place at 193.
  EXPECT_EQ(drawn[1].x, 200 - 28);
  EXPECT_EQ(drawn[3].text, "20");
  EXPECT_EQ(drawn[3].x, 200 - 14);
  EXPECT_EQ(drawn[5].text, "0");
  EXPECT_EQ(drawn[5].x, 200 - 7);

  // Corners are rounded first: x 10.5 goes to 10, the width 99.5 to 100, the step 4.75 to 5.
  drawn.clear();
  // The width is 110 - 10.5 = 99.5, and the step is the height 47.9 - 0.4 = 47.5 shared by ten
  // rows, 4.75.
  Score_Draw(10.5, 0.4, 110, 47.9, &drawing);
  EXPECT_EQ(drawn[0].x, 10);
  EXPECT_EQ(drawn[0].y, 0);
  // The right edge is the rounded left edge plus the rounded width, 10 + 100 = 110, so "1500"
  // starts at 82.
  EXPECT_EQ(drawn[1].x, 110 - 28);
  EXPECT_EQ(drawn[2].y, 5);
  // Cleared before the vector it points to goes out of scope.
  g_Drawn = nullptr;
  Call("draw_highscore", {0, 0, 200, 100});  // through the game's text drawing
}

// Sets each value away from a whole number where rounding matters, checks what is stored, then
// checks how the show calls overwrite some of the same settings.
TEST_F(InteractionBuiltIns, SplashSettings) {
  IO_SetKeyboardString("typed");
  Call("splash_set_caption", {"Intro"});
  Call("splash_set_fullscreen", {0.6});
  Call("splash_set_size", {800.4, 600.6});
  Call("splash_set_adapt", {0.4});
  Call("splash_set_border", {0});
  // A negative number counts as false, so this is not a plain test for nonzero.
  Call("splash_set_top", {-1});
  Call("splash_set_color", {255.5});
  // The scale keeps its fraction, while size and colour are rounded to whole numbers: 600.6 gives
  // 601 and 255.5 gives 256.
  Call("splash_set_scale", {1.25});
  Call("splash_set_cursor", {0});
  Call("splash_set_interrupt", {0});
  Call("splash_set_stop_key", {0});
  Call("splash_set_stop_mouse", {0});
  // A reference to the live settings; the checks after show_text and show_video below see what
  // those calls changed.
  const SplashSettings& s = g_Splash;
  EXPECT_STREQ(s.caption, "Intro");
  EXPECT_TRUE(s.fullscreen);  // 0.6 rounds to 1
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 601);
  EXPECT_FALSE(s.adapt);  // 0.4 rounds to 0
  EXPECT_FALSE(s.border);
  EXPECT_FALSE(s.top);
  EXPECT_EQ(s.colour, 256);
  EXPECT_EQ(s.scale, 1.25);
  EXPECT_FALSE(s.cursor || s.interrupt || s.stopKey || s.stopMouse);
  EXPECT_STREQ(IO_GetKeyboardString(), "typed");  // setters leave the input alone

  // The second argument decides two settings: 0 turns fullscreen off and main on. show_video below
  // passes 1 and gets the opposite of both. The third argument of show_text replaces the colour
  // set before.
  Call("show_text", {"intro.txt", 0, 0x123456, 2});
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.main);
  EXPECT_EQ(s.colour, 0x123456);
  Call("show_video", {"intro.avi", 1, 0});
  EXPECT_TRUE(s.fullscreen);
  EXPECT_FALSE(s.main);
  // By now the typed input is gone, though the setters had left it in place.
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  // The named file isn't created by the test; the calls must still leave the game's output empty.
  for (const char* shown : {"splash_show_video", "splash_show_image", "splash_show_text", "show_image"})
    Call(shown, {"missing.file", 1, 1});
  EXPECT_EQ(output.text, "");  // the workers report success: no error
  // A caption without text replaces "Intro" with a null pointer, not with an empty string.
  Call("splash_set_caption", {Arg::NullText()});
  EXPECT_EQ(s.caption, nullptr);
}

// Every built-in copes with being called without its arguments.
TEST_F(InteractionBuiltIns, EveryHandlerRunsWithoutArguments) {
  // Without a screen the dialog built-ins answer at once, so the run through the handlers can't
  // stop at an open window.
  InputQuery_SetTestScreen(false);
  // Keeps the texts the dialogs print on standard error out of the test's own output; what was
  // captured is dropped.
  testing::internal::CaptureStderr();
  // The predicate picks out show_error and the names that contain "wait".
  test::CallBuiltInsWithoutArguments(
      0, [](const std::string& name) { return name == "show_error" || name.find("wait") != std::string::npos; });
  testing::internal::GetCapturedStderr();
}

// zenity stands in as a script that writes its arguments to a file and answers what the test says.
class FileDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A std::string can't be built from a null pointer, so an unset PATH is kept as an empty one.
    // The value is copied here because setenv below replaces it.
    m_savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    std::string zenity = dir / "zenity";
    // The script writes one argument per line, which Arguments() reads back. With no answer set it
    // exits with 1, as zenity does on cancel; otherwise it prints the answer as the chosen path.
    test::WriteFile(zenity,
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$@\" > \"$DIALOG_TEST_ARGUMENTS\"\n"
                    "[ -n \"$DIALOG_TEST_ANSWER\" ] || exit 1\n"
                    "printf '%s\\n' \"$DIALOG_TEST_ANSWER\"\n");
    // Without the execute permission the search through PATH would pass over the script.
    chmod(zenity.c_str(), 0755);
    setenv("PATH", (dir.path() + ":" + m_savedPath).c_str(), 1);
    setenv("DIALOG_TEST_ARGUMENTS", (dir / "arguments").c_str(), 1);
    Run_ReplaceSaveDirectory(dir / "save");
  }
  // The environment and the lists of picked files belong to the whole process, so they are put
  // back here, before the base fixture closes down.
  void TearDown() override {
    setenv("PATH", m_savedPath.c_str(), 1);
    unsetenv("DIALOG_TEST_ARGUMENTS");
    unsetenv("DIALOG_TEST_ANSWER");
    // An entry left in either list would carry a picked path into the next test;
    // AnswersWhereNoDialogMayWait expects both lists to be null.
    LoadSave_FreeDialogFiles(&g_OpenDialogFiles);
    LoadSave_FreeDialogFiles(&g_SaveDialogFiles);
    Run_ForgetSaveDirectory();
    DialogTest::TearDown();
  }
  // Sets the path the next dialogs give back. An empty path works as a cancel, because the script
  // tests for a non-empty answer.
  void Answer(const std::string& path) { setenv("DIALOG_TEST_ANSWER", path.c_str(), 1); }
  // Gives the arguments of the last run only, since the script overwrites the file each time.
  // Before the first run there is no file.
  std::string Arguments() const { return test::ReadFile(dir / "arguments"); }

  test::TempDir dir;

 private:
  // PATH as it was before SetUp, for TearDown to restore.
  std::string m_savedPath;
};

TEST_F(FileDialogs, SaveAddsTheFirstPatternsExtensionAndAllowsThePathToBeWritten) {
  // The answer has no extension, so the one of the first pattern, *.txt, is added and "notes"
  // becomes "notes.txt".
  Answer(dir / "out/notes");
  // Folder and name are joined into one --filename, with the backslash turned into a slash. The
  // filter is read in pairs of label and patterns, each pair becoming one --file-filter with its
  // ';' changed to a space.
  std::string chosen =
      Call("get_save_filename_ext", {"Text files|*.txt;*.text|All|*.*", "draft", "C:\\games", "Keep"}).Text();
  EXPECT_EQ(chosen, dir / "out/notes.txt");
  EXPECT_EQ(Arguments(),
            "--file-selection\n--save\n--confirm-overwrite\n--title=Keep\n--filename=C:/games/draft\n"
            "--file-filter=Text files | *.txt *.text\n--file-filter=All | *.*\n");
  char mapped[4096];
  // The picked path, with the added extension, is allowed and maps to itself. A neighbour in the
  // same folder is refused: the permission is for one file, not for its directory.
  EXPECT_TRUE(LoadSave_GetSavePath(mapped, sizeof mapped, chosen.c_str()));
  EXPECT_EQ(std::string(mapped), chosen);
  EXPECT_FALSE(LoadSave_GetSavePath(mapped, sizeof mapped, (dir / "out/other.txt").c_str()));

  // A name with its own extension keeps it.
  Answer(dir / "out/notes.md");
  EXPECT_EQ(Call("get_save_filename", {"Text|*.txt", ""}).Text(), dir / "out/notes.md");
}

TEST_F(FileDialogs, OpenAllowsThePathToBeReadAndCancelGivesNothing) {
  test::WriteFile(dir / "picked.txt", "hello");
  Answer(dir / "picked.txt");
  std::string chosen = Call("get_open_filename", {"Text|*.txt", "picked.txt"}).Text();
  EXPECT_EQ(chosen, dir / "picked.txt");
  // Opening passes neither --save nor --confirm-overwrite, and the form without _ext gives no
  // title.
  EXPECT_EQ(Arguments(), "--file-selection\n--filename=picked.txt\n--file-filter=Text | *.txt\n");
  char mapped[4096];
  EXPECT_TRUE(LoadSave_GetBundlePath(mapped, sizeof mapped, chosen.c_str()));

  // With no answer the script exits with 1, which the built-in must take as a cancel and give an
  // empty text.
  unsetenv("DIALOG_TEST_ANSWER");
  EXPECT_EQ(Call("get_open_filename_ext", {"", "", "", ""}).Text(), "");
  // The list still holds the file picked first, and its single entry shows that the cancel added
  // none.
  EXPECT_EQ(g_OpenDialogFiles->next, nullptr);  // only the one picked before
}

// "-noerrors" turns off the error dialogs only: the player still picks the file.
TEST_F(FileDialogs, TheDialogAsksThePlayerWithErrorDialogsOff) {
  // The base TearDown turns this off again, so it doesn't reach other tests.
  VCL_SuppressErrorDialogs(true);
  Answer(dir / "picked.txt");
  EXPECT_EQ(Call("get_open_filename", {"Text|*.txt", ""}).Text(), dir / "picked.txt");
  // An empty default name leaves out --filename altogether; the filter line shows that the dialog
  // was really run.
  EXPECT_EQ(Arguments(), "--file-selection\n--file-filter=Text | *.txt\n");
}

TEST_F(FileDialogs, ArgumentsThatAreNotTextsOpenNoDialog) {
  // An answer is ready, so a dialog opened by mistake would give this path and not the empty text
  // expected below.
  Answer(dir / "x.txt");
  // The first call has a real where a text belongs; the second has three of the four arguments
  // that the _ext form takes.
  EXPECT_EQ(Call("get_open_filename", {"Text|*.txt", 3}).Text(), "");
  EXPECT_EQ(Call("get_save_filename_ext", {"Text|*.txt", "a", "b"}).Text(), "");
  // The script creates this file whenever it runs, so its absence proves that no dialog was
  // started. The check has to come before any call that could run it.
  EXPECT_FALSE(test::FileExists(dir / "arguments"));
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(Call("get_open_filename", {"Text|*.txt", ""}).Text(), "");  // no zenity
}

TEST(FileDialogExtension, TheTextAfterTheFirstPatternsDot) {
  struct Case {
    const char* filter;
    const char* extension;
  };
  // The extension runs from the first dot of the first pattern to the next ';' or '|', so
  // "*.tar.gz" gives "tar.gz". A wildcard after the dot, a pattern without a dot and a filter
  // without a pattern all give an empty text.
  const Case cases[] = {
      {"Text|*.txt|All|*.*", "txt"},
      {"Pictures|*.png;*.jpg", "png"},
      {"Archives|*.tar.gz", "tar.gz"},
      {"All|*.*", ""},
      {"No pattern", ""},
      {"Any|*", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Function_InteractionM_DefaultExtension(c.filter), c.extension) << c.filter;
}

TEST(DialogTexts, LongTextsAreCutOnACharacterBoundary) {
  // 8195 bytes, one more than the 8194 that the next case shows to fit. A cut at 8194 would keep
  // only the first half of the two-byte character, so the whole character goes and 8193 bytes
  // remain.
  std::string text = std::string(8193, 'a') + "\xC3\xA9";  // the second byte of the last character is byte 8195
  EXPECT_EQ(InputQuery_CutText(text.c_str()), std::string(8193, 'a'));
  // 8192 + 2 = 8194 bytes, kept whole: a character that ends exactly at the limit isn't dropped.
  std::string fits = std::string(8192, 'a') + "\xC3\xA9";
  EXPECT_EQ(InputQuery_CutText(fits.c_str()), fits);
  EXPECT_EQ(InputQuery_CutText(nullptr), "");
}

}  // namespace
}  // namespace dialogs
