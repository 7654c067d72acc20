// The two consoles (runner diagnostics and the game's output), the modal message box, the common file
// dialogs and the built-in image table accessor.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

// The console interface: every subsystem prints through Output; the error report's text accumulator is a
// second implementation of it.
struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Query(const char* a, const char* b) { return true; }
  virtual void OutputV(const char* format, va_list args) = 0;

  void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Echoes to standard output, to the debugger's collector while one is attached, and appends to the log
// file chosen for its selector ("-debugoutput" for 1, "-output" for 0).
class TConsole final : public tagIConsole {
 public:
  explicit TConsole(uint8_t fileSelector) : m_fileSelector(fileSelector) {}
  void OutputV(const char* format, va_list args) override;

 private:
  uint8_t m_fileSelector;
};

constexpr uint8_t kConsoleGameOutput = 0;
constexpr uint8_t kConsoleDiagnostics = 1;

extern tagIConsole* g_Console;        // runner diagnostics
extern tagIConsole* g_OutputConsole;  // the game's own output

// Sets (or, with an empty path, clears) the log file of a console selector.
void Console_SetLogFile(uint8_t fileSelector, const std::string& path);

// While a debugger is attached every console text is also handed to the collector it installs (null: none).
void Console_SetCapture(void (*collector)(const char* text));

// The longest text the log files and the debugger receive from one Output call.
constexpr size_t kConsoleLineLimit = 4095;

// Modal message box titled with the window caption; always also written to standard error. It never waits
// when there is no display or the run is ending (a shut-down signal, the game's window closed). Returns the
// id of the button pressed (1, OK).
int VCL_MessageBox(const char* text);
// The same box for a failure the runner reports (a game that cannot be loaded or prepared): it does not wait
// either when error dialogs are off ("-noerrors").
int VCL_ErrorMessageBox(const char* text);
// An error box with a caption of its own, shown only where error dialogs are allowed; it writes nothing to
// standard error.
void VCL_ShowErrorBox(const char* caption, const char* text);
// What the message boxes ask of the layers above, installed by the run start. Without them a box has an
// empty title and is SDL's own.
struct VCL_DialogHooks {
  void (*leaveFullscreen)() = nullptr;  // leaves full screen (and shows the window), so the box is seen
  const char* (*caption)() = nullptr;   // the caption that titles the box
  // Shows the box in a window of the runner's own and waits for OK; false when it cannot (no window could be
  // made), and SDL's box is tried.
  bool (*ownBox)(const char* caption, const char* text) = nullptr;
  bool (*ending)() = nullptr;  // a shut-down signal came or the game's window closed: no box waits any more
};
void VCL_SetDialogHooks(const VCL_DialogHooks& hooks);

// The message box of last resort (out of memory): builds no text of its own.
void VCL_FatalMessageBox(const char* text, const char* caption);

// Whether an error dialog may wait for the person at the screen: a display exists, "-noerrors" was not given
// and no shut-down signal came. The player's own dialogs (messages, questions, input, file dialogs) wait
// wherever a display exists, until a shut-down signal comes.
bool VCL_ErrorDialogsAllowed();
bool VCL_HasDisplay();
// Whether the display named can be opened now (a stale DISPLAY of a closed session cannot): a dialog program
// started there could show nothing.
bool VCL_DisplayOpens();
// Whether the display's server went away while the runner was connected to it: the run then ends as after a
// closed window, without a display (what is drawn goes nowhere). Linux: VCL_KeepRunningWithoutDisplay.
bool VCL_DisplayLost();
// What ends the process when a call that sets the window system up (the main window, its graphics) finds the
// display lost: such a call is given up half-way, and nothing may call into the window system again. Installed
// by the run start; without it the call returns as failed. Linux: VCL_CallSettingUpDisplay.
void VCL_SetDisplayLostInSetUpHook(void (*end)());
// "-noerrors" turns the error dialogs off for the rest of the process (a game's preparation does not turn
// them on again: the user asked for it).
void VCL_SuppressErrorDialogs(bool suppress);
bool VCL_ErrorDialogsSuppressed();
// The text on standard error, with a line break after it when it has none.
void VCL_WriteToStderr(const char* text);

// The common open and save file dialogs, shown by the desktop's dialog program (zenity), which needs a
// display: whether a dialog may wait is the caller's to decide. The filter is the "name|pattern|name|pattern"
// text of a game (patterns separated by ';'); initial (a path to start from) and caption may be empty.
enum class VCL_DialogAnswer { Chosen, Cancelled, Unavailable };
// Unavailable when the dialog program is not installed or could not be run to an answer; the path picked
// goes into chosen only with Chosen.
VCL_DialogAnswer VCL_FileDialog(bool save, const char* filter, const std::string& initial, const char* caption,
                                std::string* chosen);

// The built-in image table: u32 count, then count {u32 size, u32 offset from the table's first byte}, then
// the images. The runner's own (g_BuiltInImageTable) holds 17 PNG images: 0 a white 64 x 64 square, 1..14
// the particle shapes (64 x 64, white, the shape in alpha), 15 the overlay font (256 x 128, with
// g_DebugFontGlyphs), 16 a 1024 x 1024 picture.
extern const uint8_t g_BuiltInImageTable[];
void VCL_SetResourceTable(const uint8_t* table);
const uint8_t* VCL_GetResourceTable();
// Image index of the table set: its bytes and size; null and 0 (false) past the count or without a table.
// The graphics layer makes textures of them (VCL_LoadResourceImage).
bool VCL_GetResourceImage(int32_t index, const uint8_t** data, uint32_t* size);
void VCL_Finalise();
