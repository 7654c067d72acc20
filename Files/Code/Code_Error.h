// Script errors: compile errors turned into positioned texts, run-time errors turned into a report with the
// event, object, line and script call stack, the report shown in the error dialog (or on the consoles
// where no dialog may wait), and the text accumulator the reports are built in.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Base/VCL.h"

class CCode;
struct VMContext;

// The text of the last compile error or script failure (a tracked block, replaced by each new error).
extern char* g_ErrorText;
// Set by the first compile error of a compilation (later ones are ignored while it is set) and by errors
// raised while the debugger evaluates a watch; the execution entry points clear it.
extern uint8_t g_ErrorRaised;
// The text of the last shown error (error_last) and whether any was shown (error_occurred).
extern char* g_LastError;
extern uint8_t g_ErrorOccurred;
// Set once a fatal error or an Abort ends the game: later errors are not shown.
extern uint8_t g_EndingAfterError;
// Set while the debugger evaluates a watch expression: errors only raise g_ErrorRaised and end that run.
extern uint8_t g_CatchErrors;

// The running event, set by event dispatch around each handler and read by the report: the event type
// (100000 for a time line moment, -1 while a shader is compiled), its sub-type (or the moment's step), the
// object (or time line) index and the action index.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;
// Set by the shader compiler while it reports: which stage failed and the shader's name.
extern bool g_ErrorShaderFragment;
extern const char* g_ErrorShaderName;

// A console that keeps what is written to it, for building reports.
class TErrStreamConsole final : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  void OutputV(const char* format, va_list args) override;
  const char* Text() const { return m_text; }

 private:
  char* m_text;
  uint32_t m_length;
  uint32_t m_capacity;
};

// Records the first compile error of a compilation as "Error in code at line %d:..." (a program) or
// "Error in expression: ..." (any other code) in g_ErrorText.
void Error_Compile(CCode* code, int32_t position, const char* message);

// The fatal run-time error of the argument readers, the value layer and some built-ins. During a watch it
// only raises g_ErrorRaised and returns; otherwise it reports and ends the process with status 1.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for errors raised by instructions. During a watch the run of context is ended (the caller must
// stop at once) and the function returns.
void VM_ContextError(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// What the run keeps when a fatal error ends the process, installed by the run: called once the files opened
// by the code still running are dropped (Code_DropFilesOfRunningCode), it writes what the end of the run
// would (the game's other files, the highscores...), so that none is lost and no temporary file is left behind.
void Error_SetFatalEndHook(void (*keep)());
// Ends the process at once with status, as a fatal error does (with 1): the files opened by the code still
// running are dropped, the rest kept (the fatal end hook), the temporary folder removed. Also the end of a
// shut-down held in a native library's code, from a thread of its own while the main thread is kept there
// (Run_StartShutDownWatchdog).
[[noreturn]] void Error_EndProcess(int status);

// Builds the report of a run-time error (header, line, call stack) and shows it; fatal errors end the game.
void Error_Runtime(const char* message, bool fatal);
// The report as Error_Runtime builds it, without showing it.
std::string Error_BuildReport(const char* message, bool fatal);
void Error_Show(const char* text, bool fatal);

// The error dialog: true when the player chose Abort. Without a display, or with "-noerrors", it never
// waits: the text goes to standard error and the answer is Ignore.
bool ErrorDialog_Show(const char* text, bool allowIgnore);
// The dialog itself (the platform half): waits for Abort (1) or Ignore (0); where it cannot wait the text
// goes to standard error and the answer is 0.
int32_t ErrorDialog_Run(const char* text, bool allowIgnore);
// Posts the quit message that ends the run after an Abort or a fatal error.
void ErrorDialog_PostQuit();
// The text as the dialog shows it: a rule of 43 "_" first, CR LF line ends, blank lines merged, tabs as
// seven spaces.
std::string ErrorDialog_FormatText(const char* text);
void ErrorDialog_Init();
// Shut-down: the error texts.
void Error_Free();
