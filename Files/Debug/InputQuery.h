// The player's dialogs: the modal text input and question, which answer their caller at once, and the
// asynchronous text input, question, message and login, which are shown one at a time in the order they
// were asked for and answer through asynchronous event 63 while the game goes on.
//
// Where there is no display, or once a shut-down signal came or the player closed the game's window, nothing
// waits: each dialog answers as if the player made no choice, and its text (never a password) goes to
// standard error. "-noerrors" concerns the error dialogs only: these still wait.
#pragma once

#include <cstdint>
#include <string>

#include "Files/IO/LoadSave_Async.h"

constexpr uint32_t kDialogTextInput = 0;
constexpr uint32_t kDialogQuestion = 1;
constexpr uint32_t kDialogMessage = 2;
constexpr uint32_t kDialogLogin = 3;

// Texts given to a dialog are cut to this many bytes (on a character boundary); answers are held whole.
constexpr size_t kDialogTextLimit = 8194;

// One asynchronous dialog request: an entry of the asynchronous request list from the moment it is made,
// and of the dialog queue until its event has been delivered.
struct DIALOG_REQ_CONTEXT final : HTTP_REQ_CONTEXT {
  // Joins the request list in state 1 with a new id; the texts are copied (null stays null).
  DIALOG_REQ_CONTEXT(uint32_t kind, const char* text1, const char* text2, const char* text3,
                     AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* userData);
  // Leaves the dialog queue and closes its dialog when that is on screen.
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* nextDialog = nullptr;  // toward older requests
  char* text1 = nullptr;                     // kinds 0-2 the caption; login the user name to show
  char* text2 = nullptr;                     // kinds 0, 1 the prompt; message the message; login the password to show
  char* text3 = nullptr;                     // text input the default text
  uint32_t kind;
};

// The newest queued request; the oldest (at the end of the nextDialog links) is the one on screen.
extern DIALOG_REQ_CONTEXT* g_DialogQueue;

// Whether a dialog may wait for the player: a display exists (or the test switch below), no shut-down
// signal came and the player has not closed the game's window.
bool InputQuery_MayWait();
// Tests: dialogs treat SDL's offscreen driver as a screen (their windows open there and take pushed
// events).
void InputQuery_SetTestScreen(bool on);

// Modal: the answer after OK (true), or false after Cancel with the answer left alone.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// Modal: true for Yes.
bool InputQuery_ShowQuestion(const char* caption, const char* question);
// Modal: the message box in a window of the runner's own, until OK. False when it cannot be shown there (no
// display, or no window could be made), for the caller's own box to try.
bool InputQuery_ShowMessage(const char* caption, const char* text);

// Asynchronous: each queues a request and returns its id; the dialog opens at once when no other is
// queued.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);

// Opens the dialog of the oldest queued request; nothing when the queue is empty.
void InputQuery_ShowNext();
// Takes the request out of the dialog queue and opens the next dialog.
void InputQuery_Finish(DIALOG_REQ_CONTEXT* request);
// The answer of request id (nothing when no such request is listed): the status and a copy of the text,
// and the request complete.
void InputQuery_StoreValueResult(int32_t requestId, int32_t status, const char* text);
// The login form: text is the user name, a separator byte and the password; length is the user name's
// length in bytes (0 after Cancel).
void InputQuery_StoreTextResult(int32_t requestId, int32_t length, const char* text);

// The event maps (process callbacks of the requests); each returns 63.
int32_t InputQuery_TextAnswerEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int32_t InputQuery_StatusEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
int32_t InputQuery_LoginEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);

// End of a run: the open dialog window closes (its request, if any, stays unanswered) and the dialogs'
// font is freed.
void InputQuery_Quit();

// A copy of text cut to at most limit bytes without splitting a character; null gives the empty text.
std::string InputQuery_CutText(const char* text, size_t limit = kDialogTextLimit);
