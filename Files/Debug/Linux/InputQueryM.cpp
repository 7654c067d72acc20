// Stands in for the dialog resources IDD_INPUTQUERY, IDD_QUESTION, IDD_LOGIN_ASYNC, IDD_MESSAGE_ASYNC and
// IDD_ERROR_CODE and their window procedures, over SDL2: each dialog is its template (the layout) and its
// command (the answers), on the dialog toolkit of InputQuery_Controls, _TextEdit, _Wrap, _Scroll and
// _ModalLoop. Every dialog window keeps its own texts, so a modal dialog opened while an asynchronous one is
// on screen never mixes its answer with the other's. The modal message box is drawn the same way, in place
// of the system's message box.
#include "Files/Debug/Linux/InputQueryM.h"

#include <SDL.h>

#include <memory>

#include "Files/Base/VCL.h"
#include "Files/Debug/InputQuery.h"
#include "Files/Debug/Linux/InputQuery_Font.h"
#include "Files/Debug/Linux/InputQuery_ModalLoop.h"
#include "Files/Debug/Linux/InputQuery_TextEdit.h"
#include "Files/Debug/Linux/InputQuery_Wrap.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Window.h"

namespace {

// The text input, modal and asynchronous: OK answers the edit box's text, Cancel the empty text.
void InputCommand(DialogWindow* dialog, int32_t id) {
  if (id != 1 && id != 2) return;
  dialog->result = id == 1 ? 1 : 0;
  dialog->answer = id == 1 ? dialog->Find(1061)->text : "";
  if (dialog->async) InputQuery_StoreValueResult(dialog->requestId, dialog->result, dialog->answer.c_str());
  DialogWindow_Close(dialog);
}

const DialogTemplate kInputQuery = {
    .caption = "Vornel",
    .width = 319,
    .height = 74,
    .controls = {{1, ControlKind::DefaultButton, "OK", 205, 53, 50, 14},
                 {2, ControlKind::Button, "Cancel", 262, 53, 50, 14},
                 {1061, ControlKind::Edit, "", 17, 27, 282, 14},
                 {1055, ControlKind::Static, "Prompt", 17, 16, 248, 8}},
    .focusId = 1061,
    .cancelId = 2,
    .fitId = 1055,
    .movedIds = {1, 2, 1061},
    .command = InputCommand,
};

// The question: Yes answers "1", No the empty text; the runner's console hears which.
void QuestionCommand(DialogWindow* dialog, int32_t id) {
  if (id != 1066 && id != 1067) return;
  bool yes = id == 1066;
  dialog->result = yes ? 1 : 0;
  dialog->answer = yes ? "1" : "";
  if (dialog->async) InputQuery_StoreValueResult(dialog->requestId, dialog->result, dialog->answer.c_str());
  g_Console->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  DialogWindow_Close(dialog);
}

const DialogTemplate kQuestion = {
    .caption = "Vornel",
    .width = 319,
    .height = 74,
    .controls = {{1066, ControlKind::DefaultButton, "Yes", 60, 53, 50, 14},
                 {1067, ControlKind::Button, "No", 211, 53, 50, 14},
                 {1068, ControlKind::CentredStatic, "Prompt", 17, 16, 286, 30}},
    .focusId = 1066,
    .cancelId = 0,
    .fitId = 1068,
    .movedIds = {1066, 1067},
    .command = QuestionCommand,
};

// The message: OK answers "OK".
void MessageCommand(DialogWindow* dialog, int32_t id) {
  if (id != 1) return;
  dialog->result = 1;
  dialog->answer = "OK";
  if (dialog->async) InputQuery_StoreValueResult(dialog->requestId, 1, "OK");
  DialogWindow_Close(dialog);
}

const DialogTemplate kMessage = {
    .caption = "Dialog",
    .width = 316,
    .height = 92,
    .controls = {{1, ControlKind::DefaultButton, "OK", 259, 71, 50, 14},
                 {1084, ControlKind::Static, "Static", 17, 14, 279, 51}},
    .focusId = 1,
    .cancelId = 0,
    .fitId = 1084,
    .movedIds = {1},
    .command = MessageCommand,
};

// The modal message box: the message dialog's layout, closed by OK, Escape or the close box as a message
// box with one button is.
constexpr uint32_t kDialogMessageBox = 100;
const DialogTemplate kMessageBox = {
    .caption = "Dialog",
    .width = kMessage.width,
    .height = kMessage.height,
    .controls = kMessage.controls,
    .focusId = 1,
    .cancelId = 1,
    .fitId = 1084,
    .movedIds = {1},
    .command = MessageCommand,
};

// The login: OK answers the user name, "#" and the password, with the user name's length; Cancel nothing.
void LoginCommand(DialogWindow* dialog, int32_t id) {
  if (id != 1 && id != 2) return;
  const std::string& user = dialog->Find(1070)->text;
  dialog->result = id == 1 ? 1 : 0;
  dialog->answer = id == 1 ? user + "#" + dialog->Find(1062)->text : "";
  int32_t length = id == 1 ? static_cast<int32_t>(user.size()) : 0;
  if (dialog->async) InputQuery_StoreTextResult(dialog->requestId, length, dialog->answer.c_str());
  DialogWindow_Close(dialog);
}

// The user name box has the focus first, so that the player can type at once.
const DialogTemplate kLogin = {
    .caption = "Login",
    .width = 197,
    .height = 82,
    .controls = {{1, ControlKind::DefaultButton, "OK", 7, 61, 50, 14},
                 {2, ControlKind::Button, "Cancel", 140, 61, 50, 14},
                 {1070, ControlKind::Edit, "", 55, 20, 124, 14},
                 {1062, ControlKind::Password, "", 55, 38, 123, 14},
                 {1068, ControlKind::Static, "Username", 14, 20, 38, 12},
                 {1069, ControlKind::Static, "Password", 15, 39, 38, 12}},
    .focusId = 1070,
    .cancelId = 2,
    .fitId = 0,
    .movedIds = {},
    .command = LoginCommand,
};

// The run-time error dialog: only Abort (ends it with 1) and Ignore (0) end it; neither Escape nor the
// close box does. Copy puts the report on the clipboard; Clear forgets it, leaving one space in sight.
constexpr uint32_t kDialogErrorCode = 101;
constexpr int32_t kErrorReport = 1001, kErrorAbort = 3, kErrorIgnore = 4, kErrorCopy = 1063, kErrorClear = 1064;

void ErrorCommand(DialogWindow* dialog, int32_t id) {
  if (id == kErrorCopy) {
    if (!dialog->report.empty()) SDL_SetClipboardText(dialog->report.c_str());
  } else if (id == kErrorClear) {
    dialog->report.clear();
    Control* area = dialog->Find(kErrorReport);
    area->text = " ";
    area->firstRow = 0;
    DialogWrap_TextArea(area);
    dialog->dirty = true;
  } else if (id == kErrorAbort || id == kErrorIgnore) {
    dialog->result = id == kErrorAbort ? 1 : 0;
    DialogWindow_Close(dialog);
  }
}

// The report area has the focus first, so that the keys scroll it at once.
const DialogTemplate kErrorCode = {
    .caption = "Code Error",
    .width = 399,
    .height = 307,
    .controls = {{kErrorReport, ControlKind::TextArea, "", 7, 7, 385, 273},
                 {kErrorAbort, ControlKind::Button, "Abort", 7, 286, 50, 14},
                 {kErrorIgnore, ControlKind::Button, "Ignore", 65, 286, 50, 14},
                 {kErrorCopy, ControlKind::Button, "Copy", 291, 286, 50, 14},
                 {kErrorClear, ControlKind::Button, "Clear", 342, 286, 50, 14}},
    .focusId = kErrorReport,
    .cancelId = 0,
    .fitId = 0,
    .movedIds = {kErrorAbort, kErrorIgnore, kErrorCopy, kErrorClear},
    .command = ErrorCommand,
};

const DialogTemplate& TemplateOf(uint32_t kind) {
  switch (kind) {
    case kDialogQuestion:
      return kQuestion;
    case kDialogMessage:
      return kMessage;
    case kDialogMessageBox:
      return kMessageBox;
    case kDialogLogin:
      return kLogin;
    case kDialogErrorCode:
      return kErrorCode;
    default:
      return kInputQuery;
  }
}

// The dialog of a kind with its texts in place, grown to fit them; no window yet.
std::unique_ptr<DialogWindow> BuildDialog(uint32_t kind, const char* caption, const char* text,
                                          const char* secondText) {
  auto dialog = std::make_unique<DialogWindow>();
  const DialogTemplate& form = TemplateOf(kind);
  DialogControls_Place(dialog.get(), form);
  dialog->kind = kind;
  dialog->caption = kind == kDialogLogin ? form.caption : (caption != nullptr ? caption : "");
  auto set = [&dialog](int32_t id, const char* value) {
    Control* c = dialog->Find(id);
    if (c->IsEdit())
      DialogEdit_SetText(c, InputQuery_CutText(value));
    else
      c->text = InputQuery_CutText(value);
  };
  switch (kind) {
    case kDialogTextInput:
      set(1055, text);
      set(1061, secondText);
      break;
    case kDialogQuestion:
      set(1068, text);
      break;
    case kDialogMessage:
    case kDialogMessageBox:
      set(1084, text);
      break;
    case kDialogErrorCode:
      // The report is the runner's own and is shown whole, however long.
      dialog->report = text != nullptr ? text : "";
      dialog->Find(kErrorReport)->text = dialog->report;
      break;
    default:
      set(1070, caption);
      set(1062, text);
      break;
  }
  for (Control& c : dialog->controls)
    if (c.kind == ControlKind::TextArea) DialogWrap_TextArea(&c);
  DialogWrap_FitToText(dialog.get());
  Control& focused = dialog->controls[dialog->focus];
  focused.selected = focused.IsEdit() && !focused.text.empty();
  return dialog;
}

std::unique_ptr<DialogWindow> g_AsyncDialog;

// Runs a modal dialog of the kind; false when no window could be made for it.
bool RunModal(DialogWindow* dialog) {
  if (!DialogWindow_Open(dialog)) return false;
  DialogWindow_RunModal(dialog);
  return true;
}

}  // namespace

bool InputQueryM_RunTextInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogTextInput, caption, prompt, defaultText);
  if (!RunModal(dialog.get()) || dialog->result != 1) return false;
  if (answer != nullptr) *answer = dialog->answer;
  return true;
}

bool InputQueryM_RunQuestion(const char* caption, const char* question) {
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogQuestion, caption, question, nullptr);
  return RunModal(dialog.get()) && dialog->result == 1;  // no window: no choice was made
}

bool InputQueryM_RunMessage(const char* caption, const char* text) {
  // A box the runner shows before its own window exists (a game that cannot be found) needs video first.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogMessageBox, caption, text, nullptr);
  return RunModal(dialog.get());
}

int32_t InputQueryM_RunErrorDialog(const char* text, bool allowIgnore) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(kDialogErrorCode, kErrorCode.caption, text, nullptr);
  // Without its button Ignore cannot be chosen; the report area before it keeps the focus.
  if (!allowIgnore) std::erase_if(dialog->controls, [](const Control& c) { return c.id == kErrorIgnore; });
  return RunModal(dialog.get()) ? dialog->result : -1;
}

bool InputQueryM_OpenAsync(const DIALOG_REQ_CONTEXT* request) {
  InputQueryM_CloseAsync();
  const char* second = request->kind == kDialogTextInput ? request->text3 : nullptr;
  std::unique_ptr<DialogWindow> dialog = BuildDialog(request->kind, request->text1, request->text2, second);
  dialog->async = true;
  dialog->requestId = request->id;
  if (!DialogWindow_Open(dialog.get())) return false;
  g_AsyncDialog = std::move(dialog);
  DialogWindow_Show(g_AsyncDialog.get());
  return true;
}

void InputQueryM_CloseAsync() {
  if (g_AsyncDialog == nullptr) return;
  g_AsyncDialog.reset();
  Window_Focus();
}

int32_t InputQueryM_OpenRequestId() { return g_AsyncDialog != nullptr ? g_AsyncDialog->requestId : -1; }

bool InputQueryM_OfferEvent(const SDL_Event* event) {
  if (event == nullptr) return false;
  uint32_t id = DialogWindow_IdOf(*event);
  if (!DialogWindow_IsDialogs(id)) return false;
  // A key that went down in the game's window is let go there too, so that it is not held for ever.
  if (event->type == SDL_KEYUP) {
    int32_t code = Window_ScancodeToKey(event->key.keysym.scancode);
    if (code != 0 && IO_IncomingKeyHeld(code)) Window_ProcessEvent(event);
  }
  if (g_AsyncDialog == nullptr || id != g_AsyncDialog->windowId) return true;
  DialogWindow_HandleEvent(g_AsyncDialog.get(), *event);
  if (g_AsyncDialog->closed) InputQueryM_CloseAsync();
  return true;
}

void InputQueryM_Refresh() {
  if (g_AsyncDialog != nullptr && g_AsyncDialog->dirty) DialogWindow_Draw(g_AsyncDialog.get());
}

bool InputQueryM_AnyWindowOpen() { return g_AsyncDialog != nullptr || DialogWindow_ModalOpen(); }

void InputQueryM_Shutdown() {
  InputQueryM_CloseAsync();
  DialogFont_Free();
}

bool InputQueryM_DescribeOpen(DialogView* view) {
  if (g_AsyncDialog == nullptr) return false;
  *view = DialogWindow_Describe(*g_AsyncDialog);
  return true;
}
