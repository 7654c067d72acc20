// The interaction family's built-ins that talk to the player outside the game's drawing: messages and
// questions, text and number input (modal and asynchronous), the login, error reports, the file dialogs, the
// highscore table and its drawing, and the older splash, info and message-styling built-ins.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Linux/Function_InteractionM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Splash.h"
#include "Platform/MemoryManager.h"

// Implements the built-ins that show messages, ask for input or files, and show highscores or
// splash media. Handlers turn script arguments into display text with ShownText and its helpers,
// call the query, score or splash module, and write the result. The blocking message, question and
// text dialogs run inside a guard scope that ends before IO_Clear drops the input gathered
// meanwhile. Highscore and splash setters keep their values in g_ScoreDisplay and g_Splash, so a
// script sets them before the call that shows something. Several other built-ins just print a
// console notice and return a fixed value.
Interaction_ModalGuard::Interaction_ModalGuard() : m_serving(Debug_IsConnected()) {
  if (m_serving) Debug_StartServiceThread();
}

// Goes by the stored answer and does not ask about the connection again: a debugger that connected
// or left while the dialog was open must not make this stop a thread the constructor did not
// start, or leave one running.
Interaction_ModalGuard::~Interaction_ModalGuard() {
  if (m_serving) Debug_StopServiceThread();
}

std::string Interaction_HashText(const char* text) {
  std::string converted = text != nullptr ? text : "";
  // Works in place on the copy, so the caller's text stays as it is. The text can get shorter:
  // "\#" becomes "#", which leaves "a\#b" with 3 characters in a string of 4. The resize that
  // follows cuts the string at the new terminator.
  Support_HashToNewline(converted.data());
  converted.resize(std::strlen(converted.c_str()));
  return converted;
}

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

using ModalGuard = Interaction_ModalGuard;

const char* Caption() { return GR_Window_GetCaption(); }

std::string HashText(const char* text) { return Interaction_HashText(text); }

// Only the second character of format matters; it chooses between two places and a rounded whole
// number. "%.2f" with 3 gives "3.00", "%d" with 2.7 gives "3".
std::string Printed(const char* format, double x) {
  char text[400];  // "%.2f" of the largest double takes 312 bytes
  // to_chars writes no terminator, so it gets one byte less than the buffer holds, and the end it
  // returns takes the '\0'.
  if (format[1] == '.') {
    // Two places as printf's "%.2f" gives them in the "C" locale, whatever the process locale.
    *std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, 2).ptr = '\0';
  } else {
    std::snprintf(text, sizeof text, "%d", Real_RoundInt32(x));
  }
  return text;
}

// A whole number as its digits, anything else with two places.
std::string NumberText(double x) {
  // 5 gives "5" and 2.5 gives "2.50". The whole number is printed from the double itself, so 1e20
  // comes out with all its digits instead of being forced into 32 bits.
  if (std::isfinite(x) && std::nearbyint(x) == x) {
    char text[400];
    *std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, 0).ptr = '\0';
    return text;
  }
  return Printed("%.2f", x);
}

// A text argument as hash text, any other as its number text.
std::string ShownText(Args a, int32_t i) { return a.IsString(i) ? HashText(a.Text(i)) : NumberText(a.Real(i)); }

// A text argument that holds no text.
bool EmptyText(Args a, int32_t i) { return a.IsString(i) && a.Text(i) == nullptr; }

// The text goes through "%s" so that a percent sign in it is printed and not read as a format.
void Notice(const char* text) { g_Console->Output("%s", text); }

// Message and question built-ins.
void F_ShowMessage(Result r, Args a) {
  // A null text shows no dialog, yet the call still clears the input and returns 1.
  if (!EmptyText(a, 0)) {
    ModalGuard guard;
    VCL_MessageBox(ShownText(a, 0).c_str());
  }
  // Keys and clicks used to answer the dialog must not reach the game as its own input. The
  // guard's scope has ended by now, so a service thread it started has been told to stop.
  IO_Clear();
  Function_ReturnReal(r, 1);
}

void F_ShowMessageAsync(Result r, Args a) {
  double id = 1;
  // There is no guard, since the call hands back an id and does not wait for the answer. With a
  // null text nothing is shown and the id stays 1.
  if (!EmptyText(a, 0)) id = InputQuery_ShowMessageAsync(Caption(), ShownText(a, 0).c_str());
  IO_Clear();
  Function_ReturnReal(r, id);
}

void F_ShowQuestion(Result r, Args a) {
  bool yes;
  {
    ModalGuard guard;
    // Unlike show_message, a null text still asks: ShownText turns it into an empty question.
    yes = InputQuery_ShowQuestion(Caption(), ShownText(a, 0).c_str());
  }
  IO_Clear();
  Function_ReturnReal(r, yes ? 1 : 0);
}

void F_ShowQuestionAsync(Result r, Args a) {
  int32_t id = InputQuery_ShowQuestionAsync(Caption(), ShownText(a, 0).c_str());
  IO_Clear();
  Function_ReturnReal(r, id);
}

void F_ShowError(Result, Args a) {
  // The text is passed on without HashText, so a '#' stays a '#'.
  std::string text = a.IsString(0) ? (a.Text(0) != nullptr ? a.Text(0) : "") : NumberText(a.Real(0));
  Error_Runtime(text.c_str(), a.Flag(1));
}

// One handler serves the built-ins that only report themselves: show_message_ext clears the input
// and returns 1, load_info leaves the input alone and returns 0.
template <const char* kText, bool kClear, int32_t kResult>
void F_Notice(Result r, Args) {
  Notice(kText);
  if (kClear) IO_Clear();
  Function_ReturnReal(r, kResult);
}

// These are named arrays because a string literal cannot be a template argument.
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kGetColor[] = "get_color(def) is not implemented\n";
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";

// Input built-ins.
void F_GetString(Result r, Args a) {
  std::string answer;
  // A null default text skips the dialog and gives an empty answer. A numeric default gets two
  // places here, so 5 is offered as "5.00", while 5 as the question reads "5".
  if (!EmptyText(a, 1)) {
    std::string defaultText = a.IsString(1) ? HashText(a.Text(1)) : Printed("%.2f", a.Real(1));
    ModalGuard guard;
    InputQuery_GetString(Caption(), ShownText(a, 0).c_str(), defaultText.c_str(), &answer);
  }
  IO_Clear();
  Function_ReturnString(r, answer);
}

// The result after Cancel is the default: a real rounded, a text read as a number.
void F_GetInteger(Result r, Args a) {
  // Made once and kept for later calls. It lets strtod_l take '.' as the decimal point whatever
  // the process locale, so "2.5" is not cut to 2 where a comma is used.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // Worked out before the dialog because it is the result if nothing is entered. A real 2.7
  // becomes 3; a text counts as far as it reads as a number, so "12abc" gives 12 and "abc" gives
  // 0.
  double value = a.IsString(1) ? strtod_l(a.Text(1) != nullptr ? a.Text(1) : "", nullptr, c) : a.Round(1);
  std::string defaultText = a.IsString(1) ? HashText(a.Text(1)) : Printed("%d", a.Real(1));
  std::string answer;
  bool entered;
  {
    ModalGuard guard;
    entered = InputQuery_GetString(Caption(), ShownText(a, 0).c_str(), defaultText.c_str(), &answer);
  }
  // The entered text is not rounded: "3.7" gives 3.7.
  if (entered) value = strtod_l(answer.c_str(), nullptr, c);
  IO_Clear();
  Function_ReturnReal(r, value);
}

// get_integer_async asks just as get_string_async does: the event carries the text and its number.
void F_GetStringAsync(Result r, Args a) {
  // A null default asks nothing and leaves r as it was. Otherwise a numeric default is rounded, so
  // 2.7 is offered as "3", where get_string would offer "2.70".
  if (EmptyText(a, 1)) return;
  std::string defaultText = a.IsString(1) ? HashText(a.Text(1)) : Printed("%d", a.Real(1));
  Function_ReturnReal(r, InputQuery_GetStringAsync(Caption(), ShownText(a, 0).c_str(), defaultText.c_str()));
}

void F_GetLoginAsync(Result r, Args a) {
  // A number in either place means no dialog and an untouched r; null texts pass and are sent as
  // empty ones.
  if (a.Count() != 2 || !a.IsString(0) || !a.IsString(1)) return;
  const char* user = a.Text(0);
  const char* password = a.Text(1);
  Function_ReturnReal(r, InputQuery_GetLoginAsync(user != nullptr ? user : "", password != nullptr ? password : ""));
}

// File dialogs: only with every argument a text; the chosen path is allowed through the sandbox after.
template <bool kSave, int32_t kCount>
void F_FileDialog(Result r, Args a) {
  std::string chosen;
  // The count is checked before the loop starts, so IsString is not asked about an argument that
  // was not given. One number among the arguments is enough to skip the dialog and return the
  // empty text.
  bool texts = a.Count() == kCount;
  for (int32_t i = 0; i < kCount && texts; ++i) texts = a.IsString(i);
  if (texts) {
    chosen = Function_InteractionM_FileDialog(kSave, a.Text(0), a.Text(1), kCount == 4 ? a.Text(2) : nullptr,
                                              kCount == 4 ? a.Text(3) : nullptr);
    // An empty path leaves nothing to allow. Opened and saved files go into separate lists, chosen
    // by kSave.
    if (!chosen.empty()) LoadSave_AddDialogFile(kSave ? &g_SaveDialogFiles : &g_OpenDialogFiles, chosen.c_str(), false);
  }
  IO_Clear();
  Function_ReturnString(r, chosen);
}

// Separate from F_Notice because these built-ins return an empty text, not a number.
template <const char* kText>
void F_DirectoryNotice(Result r, Args) {
  Notice(kText);
  IO_Clear();
  Function_ReturnString(r, "");
}
constexpr char kGetDirectory[] = "get_directory(dname) not implemented.\n";
constexpr char kGetDirectoryAlt[] = "get_directory_alt(capt,root) not implemented.\n";

// Highscore built-ins.
void F_HighscoreShow(Result, Args) {
  Score_Show();
  IO_Clear();
}

void F_HighscoreShowExt(Result r, Args a) {
  // The settings stay in g_ScoreDisplay after the call, so they are still in force for a later
  // highscore_show. Argument 0 is not read, and backColour keeps its earlier value.
  ScoreDisplaySettings& d = g_ScoreDisplay;
  d.background = a.Round(1);
  d.border = a.Flag(2);
  d.newEntryColour = a.Round(3);
  d.otherColour = a.Round(4);
  Score_SetDisplayText(&d.fontName, a.Text(5));
  d.fontSize = a.Round(6);
  F_HighscoreShow(r, a);
}

void F_HighscoreSetBackground(Result, Args a) { g_ScoreDisplay.background = a.Round(0); }
void F_HighscoreSetBorder(Result, Args a) { g_ScoreDisplay.border = a.Flag(0); }

void F_HighscoreSetColors(Result, Args a) {
  g_ScoreDisplay.backColour = a.Round(0);
  g_ScoreDisplay.newEntryColour = a.Round(1);
  g_ScoreDisplay.otherColour = a.Round(2);
}

void F_HighscoreSetFont(Result, Args a) {
  Score_SetDisplayText(&g_ScoreDisplay.fontName, a.Text(0));
  g_ScoreDisplay.fontSize = a.Round(1);
  Notice("Function F_HighscoreSetFont has no implementation.\n\n");
}

void F_HighscoreSetStrings(Result, Args a) {
  Score_SetDisplayText(&g_ScoreDisplay.caption, a.Text(0));
  Score_SetDisplayText(&g_ScoreDisplay.emptyName, a.Text(1));
  Score_SetDisplayText(&g_ScoreDisplay.closeHint, a.Text(2));
}

void F_HighscoreClear(Result, Args) { Score_Clear(); }
void F_HighscoreAdd(Result, Args a) { Score_Add(a.Text(0), a.Round(1)); }

void F_HighscoreAddCurrent(Result, Args) {
  Score_Add("DEFAULT", g_GameState.score);
  IO_Clear();
}

// Places outside 1..10 give 0 and the empty text.
void F_HighscoreValue(Result r, Args a) { Function_ReturnReal(r, Score_GetValue(a.Round(0))); }

void F_HighscoreName(Result r, Args a) {
  const char* name = Score_GetName(a.Round(0));
  Function_ReturnString(r, name != nullptr ? name : "");
}

void F_DrawHighscore(Result, Args a) { Score_Draw(a.Real(0), a.Real(1), a.Real(2), a.Real(3)); }

// Splash and show built-ins.
bool Positive(Args a, int32_t i) { return a.Round(i) > 0; }

void F_SplashSetCaption(Result, Args a) {
  // g_Splash owns its caption: the old copy is released before the pointer is replaced, and the
  // new one is a duplicate that does not depend on the script's text staying alive. A null text
  // leaves no caption.
  MemoryManager_Free(g_Splash.caption);
  g_Splash.caption = a.Text(0) != nullptr ? StringDuplicate(a.Text(0)) : nullptr;
}
void F_SplashSetFullscreen(Result, Args a) { g_Splash.fullscreen = Positive(a, 0); }
void F_SplashSetSize(Result, Args a) {
  g_Splash.width = a.Round(0);
  g_Splash.height = a.Round(1);
}
void F_SplashSetAdapt(Result, Args a) { g_Splash.adapt = Positive(a, 0); }
void F_SplashSetBorder(Result, Args a) { g_Splash.border = Positive(a, 0); }
void F_SplashSetTop(Result, Args a) { g_Splash.top = Positive(a, 0); }
void F_SplashSetColor(Result, Args a) { g_Splash.colour = a.Round(0); }
void F_SplashSetMain(Result, Args a) { g_Splash.main = Positive(a, 0); }
void F_SplashSetScale(Result, Args a) { g_Splash.scale = a.Real(0); }
void F_SplashSetCursor(Result, Args a) { g_Splash.cursor = Positive(a, 0); }
void F_SplashSetInterrupt(Result, Args a) { g_Splash.interrupt = Positive(a, 0); }
void F_SplashSetStopKey(Result, Args a) { g_Splash.stopKey = Positive(a, 0); }
void F_SplashSetStopMouse(Result, Args a) { g_Splash.stopMouse = Positive(a, 0); }

void ShowVideo(const char* file, bool loop) {
  // A failed show is reported first; the input is then cleared as after a good one, so keys
  // pressed during a show do not reach the game.
  if (!Splash_ShowVideo(file, loop)) Error_Runtime("Video file not found (or name too long).", false);
  IO_Clear();
}
void ShowImage(const char* file, int32_t delay) {
  if (!Splash_ShowImage(file, delay)) Error_Runtime("Image file not found.", false);
  IO_Clear();
}
void ShowText(const char* file, int32_t delay) {
  if (!Splash_ShowText(file, delay)) Error_Runtime("Text file not found.", false);
  IO_Clear();
}

// The show_* forms choose between the whole screen and the main window.
void InMainWindowUnless(bool fullscreen) {
  // The two flags are set as opposites. They stay that way after the show, so a later
  // splash_show_image finds them too, until a setter changes them.
  g_Splash.fullscreen = fullscreen;
  g_Splash.main = !fullscreen;
}

void F_SplashShowVideo(Result, Args a) { ShowVideo(a.Text(0), Positive(a, 1)); }
void F_SplashShowImage(Result, Args a) { ShowImage(a.Text(0), a.Round(1)); }
void F_SplashShowText(Result, Args a) { ShowText(a.Text(0), a.Round(1)); }
void F_ShowVideo(Result, Args a) {
  // The flags have to be set before the show starts. With arguments 1 and 2 as 0 and 1, the video
  // goes to the main window and loops.
  InMainWindowUnless(Positive(a, 1));
  ShowVideo(a.Text(0), Positive(a, 2));
}
void F_ShowImage(Result, Args a) {
  InMainWindowUnless(Positive(a, 1));
  ShowImage(a.Text(0), a.Round(2));
}
void F_ShowText(Result, Args a) {
  InMainWindowUnless(Positive(a, 1));
  g_Splash.colour = a.Round(2);
  ShowText(a.Text(0), a.Round(3));
}

// For F_FileDialog the template's count has to match the row's, because the handler shows no
// dialog for any other number of arguments. get_integer_async and get_string_async share one
// handler.
const BuiltInRegistration kDialogBuiltIns[] = {
    {"splash_set_caption", Function_Bind<F_SplashSetCaption>, 1},
    {"splash_set_fullscreen", Function_Bind<F_SplashSetFullscreen>, 1},
    {"splash_set_border", Function_Bind<F_SplashSetBorder>, 1},
    {"splash_set_size", Function_Bind<F_SplashSetSize>, 2},
    {"splash_set_adapt", Function_Bind<F_SplashSetAdapt>, 1},
    {"splash_set_top", Function_Bind<F_SplashSetTop>, 1},
    {"splash_set_color", Function_Bind<F_SplashSetColor>, 1},
    {"splash_set_main", Function_Bind<F_SplashSetMain>, 1},
    {"splash_set_scale", Function_Bind<F_SplashSetScale>, 1},
    {"splash_set_cursor", Function_Bind<F_SplashSetCursor>, 1},
    {"splash_set_interrupt", Function_Bind<F_SplashSetInterrupt>, 1},
    {"splash_set_stop_key", Function_Bind<F_SplashSetStopKey>, 1},
    {"splash_set_stop_mouse", Function_Bind<F_SplashSetStopMouse>, 1},
    {"splash_show_video", Function_Bind<F_SplashShowVideo>, 2},
    {"splash_show_image", Function_Bind<F_SplashShowImage>, 2},
    {"splash_show_text", Function_Bind<F_SplashShowText>, 2},
    {"show_image", Function_Bind<F_ShowImage>, 3},
    {"show_video", Function_Bind<F_ShowVideo>, 3},
    {"show_text", Function_Bind<F_ShowText>, 4},
    {"show_message", Function_Bind<F_ShowMessage>, 1},
    {"show_question", Function_Bind<F_ShowQuestion>, 1},
    {"show_message_async", Function_Bind<F_ShowMessageAsync>, 1},
    {"show_question_async", Function_Bind<F_ShowQuestionAsync>, 1},
    {"show_error", Function_Bind<F_ShowError>, 2},
    {"show_info", Function_Bind<F_Notice<kShowInfo, true, 0>>, 0},
    {"load_info", Function_Bind<F_Notice<kLoadInfo, false, 0>>, 1},
    {"highscore_show", Function_Bind<F_HighscoreShow>, 1},
    {"highscore_set_background", Function_Bind<F_HighscoreSetBackground>, 1},
    {"highscore_set_border", Function_Bind<F_HighscoreSetBorder>, 1},
    {"highscore_set_font", Function_Bind<F_HighscoreSetFont>, 3},
    {"highscore_set_strings", Function_Bind<F_HighscoreSetStrings>, 3},
    {"highscore_set_colors", Function_Bind<F_HighscoreSetColors>, 3},
    {"highscore_show_ext", Function_Bind<F_HighscoreShowExt>, 7},
    {"highscore_clear", Function_Bind<F_HighscoreClear>, 0},
    {"highscore_add", Function_Bind<F_HighscoreAdd>, 2},
    {"highscore_add_current", Function_Bind<F_HighscoreAddCurrent>, 0},
    {"highscore_value", Function_Bind<F_HighscoreValue>, 1},
    {"highscore_name", Function_Bind<F_HighscoreName>, 1},
    {"draw_highscore", Function_Bind<F_DrawHighscore>, 4},
    {"show_message_ext", Function_Bind<F_Notice<kShowMessageExt, true, 1>>, 4},
    {"message_background", Function_Bind<F_Notice<kMessageBackground, false, 0>>, 1},
    {"message_button", Function_Bind<F_Notice<kMessageButton, false, 0>>, 1},
    {"message_alpha", Function_Bind<F_Notice<kMessageAlpha, false, 0>>, 1},
    {"message_text_font", Function_Bind<F_Notice<kMessageTextFont, false, 0>>, 4},
    {"message_button_font", Function_Bind<F_Notice<kMessageButtonFont, false, 0>>, 4},
    {"message_input_font", Function_Bind<F_Notice<kMessageInputFont, false, 0>>, 4},
    {"message_mouse_color", Function_Bind<F_Notice<kMessageMouseColor, false, 0>>, 1},
    {"message_input_color", Function_Bind<F_Notice<kMessageInputColor, false, 0>>, 1},
    {"message_position", Function_Bind<F_Notice<kMessagePosition, false, 0>>, 2},
    {"message_size", Function_Bind<F_Notice<kMessageSize, false, 0>>, 2},
    {"message_caption", Function_Bind<F_Notice<kMessageCaption, false, 0>>, 2},
    {"show_menu", Function_Bind<F_Notice<kShowMenu, true, 0>>, 2},
    {"show_menu_pos", Function_Bind<F_Notice<kShowMenuPos, true, 0>>, 4},
    {"get_integer", Function_Bind<F_GetInteger>, 2},
    {"get_integer_async", Function_Bind<F_GetStringAsync>, 2},
    {"get_string", Function_Bind<F_GetString>, 2},
    {"get_string_async", Function_Bind<F_GetStringAsync>, 2},
    {"get_login_async", Function_Bind<F_GetLoginAsync>, 2},
    {"get_color", Function_Bind<F_Notice<kGetColor, true, 0>>, 1},
    {"get_open_filename", Function_Bind<F_FileDialog<false, 2>>, 2},
    {"get_save_filename", Function_Bind<F_FileDialog<true, 2>>, 2},
    {"get_open_filename_ext", Function_Bind<F_FileDialog<false, 4>>, 4},
    {"get_save_filename_ext", Function_Bind<F_FileDialog<true, 4>>, 4},
    {"get_directory", Function_Bind<F_DirectoryNotice<kGetDirectory>>, 1},
    {"get_directory_alt", Function_Bind<F_DirectoryNotice<kGetDirectoryAlt>>, 2},
};
// Fails the build when a row is added or lost without changing the count.
static_assert(std::size(kDialogBuiltIns) == 65);

}  // namespace

void Function_InteractionDialog_Register() { Function_RegisterTable(kDialogBuiltIns); }
