// The windows of the player's dialogs over SDL2, in place of the system's dialog resources and window
// procedures: small windows of our own drawn with SDL's 2D renderer, their text through FreeType, laid out
// from the dialog templates' units (1.5 pixels across and 1.625 down a unit) and grown to fit their text as
// far as the screen allows (a text taller than that scrolls).
// The run-time error dialog and the runner's message box are such windows too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;
struct DIALOG_REQ_CONTEXT;

// The modal dialogs wait until the player answers or the run ends (the game's window closed, a shut-down
// signal), which closes them as if no choice was made.
//
// Runs the text input until OK (true, with the entered text) or Cancel (false, answer untouched).
bool InputQueryM_RunTextInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// True for Yes; only Yes and No close the question (neither Escape nor the close box does).
bool InputQueryM_RunQuestion(const char* caption, const char* question);
// A message box with an OK button, which Escape and the close box press too. False when no window could be
// made for it.
bool InputQueryM_RunMessage(const char* caption, const char* text);

// The run-time error dialog "Code Error": the report in a read-only area that wraps it and scrolls, and the
// buttons Abort (ends it with 1), Ignore (ends it with 0; only when allowed), Copy (puts the report on the
// clipboard) and Clear (forgets the report: the area shows one space and Copy does nothing). Neither Escape
// nor the close box ends it; the run ending closes it with 0. -1 when no window could be made.
int32_t InputQueryM_RunErrorDialog(const char* text, bool allowIgnore);

// Opens the modeless dialog of the request; its OK, Cancel, Yes or No stores the answer into the request
// (by id) and closes it. False when no window could be made.
bool InputQueryM_OpenAsync(const DIALOG_REQ_CONTEXT* request);
// Closes the open asynchronous dialog without an answer; nothing when none is open.
void InputQueryM_CloseAsync();
// The id of the request whose dialog is open; -1 for none.
int32_t InputQueryM_OpenRequestId();

// The message pump offers every event here first: true when it belonged to a dialog window (the open
// asynchronous dialog takes it; one of a closed dialog is dropped), so the game's input never sees it.
bool InputQueryM_OfferEvent(const SDL_Event* event);
// Draws the open asynchronous dialog when what it shows has changed; the message pump calls it once it has
// taken every waiting event.
void InputQueryM_Refresh();
// Whether any dialog window is open (SDL then ends the run by itself no more when the game's window closes).
bool InputQueryM_AnyWindowOpen();
// Frees the font; the next dialog loads it again.
void InputQueryM_Shutdown();

// What tests read of a dialog window: its client size and its controls in pixels, with their texts.
struct DialogControlView {
  int32_t id;
  int32_t x, y, width, height;
  std::string text;
  int32_t firstRow = 0, rows = 0, rowsSeen = 0;  // text areas: the top row in sight, the rows, how many fit
};
struct DialogView {
  uint32_t windowId = 0;
  std::string caption;
  int32_t width = 0, height = 0;
  std::vector<DialogControlView> controls;
  const DialogControlView* Control(int32_t id) const;
};
// Tests: SDL's offscreen driver is taken for a screen the dialogs' windows are seen on.
void InputQueryM_SetTestScreen(bool on);
// Called with each dialog window just shown (modal ones too), before it waits for events.
void InputQueryM_SetOpenHook(void (*hook)(const DialogView& view));
// Called with each dialog window just drawn: what the player sees after the events before it.
void InputQueryM_SetDrawHook(void (*hook)(const DialogView& view));
// The open asynchronous dialog; false when none is open.
bool InputQueryM_DescribeOpen(DialogView* view);
