// Compile and run-time errors: the positioned compile error, the run-time report with its call stack,
// showing it (dialog or consoles), and the fatal paths of the virtual machine.
#include "Files/Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

// Owned block holding the text of the compile error Error_Compile kept; null when there is none.
// Error_Compile and Error_Free release it.
char* g_ErrorText = nullptr;
// Acts as a latch: while it is non-zero, Error_Compile drops further errors, so the first one of a
// series is kept.
uint8_t g_ErrorRaised = 0;
char* g_LastError = nullptr;
uint8_t g_ErrorOccurred = 0;
// Set once a shown error is fatal or the dialog asks to abort. From then on Error_Show and
// Error_Runtime return early, so errors raised while the game winds down stay silent.
uint8_t g_EndingAfterError = 0;
// While non-zero, no dialog or console text appears, and a virtual machine error only sets
// g_ErrorRaised and returns instead of ending the process.
uint8_t g_CatchErrors = 0;
int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = 0;
// Counted from zero; the report prints it plus one unless a line marker names another action.
int32_t g_EventAction = 0;
bool g_ErrorShaderFragment = false;
const char* g_ErrorShaderName = nullptr;

namespace {

constexpr uint32_t kStreamStart = 102400;
// The limit of one Output call: text beyond 16383 bytes is cut, so long reports have to be written
// in several calls.
constexpr size_t kWorkBuffer = 16 * 1024;
constexpr size_t kMessageLimit = 1024;
const char kDashes[] = "--------------------------------------------------------------------------------------------";
const char kHashes[] = "############################################################################################";
static_assert(sizeof kDashes == 93 && sizeof kHashes == 93, "report rules are 92 characters");

// Makes *holder an owned copy of text, or null for a null text. The size test is "greater than
// length", which leaves a byte for the terminator: a 10-byte block takes at most 9 characters.
void ReplaceText(char** holder, const char* text) {
  if (text == nullptr) {
    MemoryManager_Free(*holder);
    *holder = nullptr;
    return;
  }
  size_t length = std::strlen(text);
  if (*holder != nullptr && MemoryManager_GetSize(*holder) > length) {
    std::memcpy(*holder, text, length + 1);
    return;
  }
  // The old block is gone before text is read here, so text must not point into *holder.
  MemoryManager_Free(*holder);
  *holder = StringDuplicate(text);
}

void (*g_FatalEndHook)() = nullptr;

bool ErrorsShown() { return g_RunOptions.errorDialogs && g_CatchErrors == 0; }

// Source text quoted by a compile error. A long one is cut to a window around the error's byte, marked
// "..." where cut, so the message after it stays inside the 4095 bytes a log file keeps of a report.
constexpr size_t kQuotedSourceLimit = 1000;

// For a 3000-byte text with the error at 2000, the window is 1500 to 2500 and gets "..." at both
// ends. With the error at 2900 the start would be 2400, so it is pulled back to 2000 and only the
// front is marked.
std::string QuotedSource(const char* text, size_t length, size_t at) {
  if (length <= kQuotedSourceLimit) return std::string(text, length);
  // The limit's bytes with half of them before the error's byte, or the line's first or last bytes. Both
  // ends then move inward to a character's start, never more than three bytes, so the window keeps whole
  // characters and still holds the error's byte: half a window from either end, or at an end left as is.
  size_t start = at > kQuotedSourceLimit / 2 ? at - kQuotedSourceLimit / 2 : 0;
  // Cannot wrap below zero, because texts up to the limit have already returned.
  if (start > length - kQuotedSourceLimit) start = length - kQuotedSourceLimit;
  size_t end = start + kQuotedSourceLimit;
  while (Utf8_CharStart(text, start) != start) ++start;
  size_t kept = Utf8_CutLength(text + start, length - start, end - start);
  std::string quoted = start > 0 ? "..." : "";
  quoted.append(text + start, kept);
  if (start + kept < length) quoted += "...";
  return quoted;
}

// The action number a "#line" marker names: the digits at the end of an "vnl_Object..." name.
bool MarkerAction(const char* marker, int32_t* action) {
  // A marker of another kind, or none, leaves *action as the caller set it. A matching name
  // without trailing digits sets it to 0, and one ending in "_12" gives 12.
  if (marker == nullptr || std::strncmp(marker, "vnl_Object", 10) != 0) return false;
  size_t end = std::strlen(marker);
  size_t start = end;
  while (start > 0 && marker[start - 1] >= '0' && marker[start - 1] <= '9') --start;
  *action = start < end ? std::atoi(marker + start) : 0;
  return true;
}

}  // namespace

// The text is terminated from the start, so it is a valid empty string before the first output.
TErrStreamConsole::TErrStreamConsole() : m_length(0), m_capacity(kStreamStart) {
  m_text = static_cast<char*>(MEM_ALLOC(m_capacity, false));
  m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(m_text); }

// Formats into a temporary block first, then appends, so the stream grows only by what was really
// produced. A formatting failure or an empty result appends nothing.
void TErrStreamConsole::OutputV(const char* format, va_list args) {
  if (format == nullptr) return;
  char* work = static_cast<char*>(MEM_ALLOC(kWorkBuffer, false));
  int written = std::vsnprintf(work, kWorkBuffer, format, args);
  if (written > 0) {
    // vsnprintf returns the length the full text would have had, so the length is measured again
    // in case the work buffer cut it.
    uint32_t length = static_cast<uint32_t>(std::strlen(work));
    // Growth adds the new piece and 1024 spare bytes to the old capacity: with 102000 bytes used,
    // a 500-byte piece raises 102400 to 103924.
    if (m_length + length + 2 >= m_capacity) {
      m_capacity = length + m_capacity + 1024;
      m_text = static_cast<char*>(MEM_REALLOC(m_text, m_capacity));
    }
    std::memcpy(m_text + m_length, work, length + 1);
    m_length += length;
  }
  MemoryManager_Free(work);
}

void Error_Compile(CCode* code, int32_t position, const char* message) {
  GR_D3D_LeaveFullscreen();
  // Checked after fullscreen is left, so even a dropped error brings the window back.
  if (g_ErrorRaised != 0) return;
  g_ErrorRaised = 1;
  MemoryManager_Free(g_ErrorText);
  g_ErrorText = nullptr;

  const char* source = code != nullptr && code->text != nullptr ? code->text : "";
  int32_t length = static_cast<int32_t>(std::strlen(source));
  // The position is a byte offset into the source; clamping it keeps the scan and the quoted
  // window inside the text, and makes a null source behave as an empty one.
  if (position < 0) position = 0;
  if (position > length) position = length;
  int32_t line = 1, column = 0, lineStart = 0;
  for (int32_t i = 0; i < position; ++i) {
    if (source[i] == '\n') {
      ++line;
      column = 0;
      lineStart = i + 1;
    } else if (source[i] != '\r') {
      ++column;
    }
  }
  const char* lineEnd = std::strchr(source + lineStart, '\n');
  size_t lineLength = static_cast<size_t>((lineEnd != nullptr ? lineEnd : source + length) - (source + lineStart));
  std::string lineText = QuotedSource(source + lineStart, lineLength, static_cast<size_t>(position - lineStart));
  std::string sourceText = QuotedSource(source, static_cast<size_t>(length), static_cast<size_t>(position));
  if (message == nullptr) message = "";

  std::string text;
  // The first snprintf only measures, so the message is not cut. The second may write its
  // terminator one past size(), where the string already keeps its own zero.
  int size;
  if (code != nullptr && code->kind == kCodeProgram)
    size = std::snprintf(nullptr, 0, "Error in code at line %d:\n   %s\n\nat position %d: %s", line, lineText.c_str(),
                         column + 1, message);
  else
    size =
        std::snprintf(nullptr, 0, "Error in expression: %s\n position %d: %s", sourceText.c_str(), column + 1, message);
  text.resize(static_cast<size_t>(size));
  if (code != nullptr && code->kind == kCodeProgram)
    std::snprintf(text.data(), text.size() + 1, "Error in code at line %d:\n   %s\n\nat position %d: %s", line,
                  lineText.c_str(), column + 1, message);
  else
    std::snprintf(text.data(), text.size() + 1, "Error in expression: %s\n position %d: %s", sourceText.c_str(),
                  column + 1, message);
  ReplaceText(&g_ErrorText, text.c_str());
}

namespace {

// The fatal run-time error, reported as the context's (the running one's when there is none).
__attribute__((format(printf, 2, 0))) void ReportFatal(VMContext* context, const char* format, va_list args) {
  if (g_CatchErrors != 0) {
    g_ErrorRaised = 1;
    return;
  }
  char message[kMessageLimit];
  std::vsnprintf(message, sizeof message, format, args);
  VMContext* running = g_VMContext;
  // Error_Runtime takes the code name, line, call stack and variables from g_VMContext, so the
  // failing context has to stand in as the running one during the report.
  if (context != nullptr) g_VMContext = context;
  Error_Runtime(message, true);
  g_VMContext = running;
  Error_EndProcess(1);
}

}  // namespace

void Error_SetFatalEndHook(void (*keep)()) { g_FatalEndHook = keep; }

// Does not return. The order matters: files of the running code are dropped first, then the hook
// runs, and the temporary directory goes last.
void Error_EndProcess(int status) {
  // The code still running never ends: the files it opened are half-way, and the rest are kept.
  Code_DropFilesOfRunningCode();
  if (g_FatalEndHook != nullptr) g_FatalEndHook();
  FileM_DeleteTempDirectory();  // _Exit runs no exit handlers
  // _Exit need not flush the C streams, so buffered output is written out here or could be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// With no context given, the report describes whatever g_VMContext points to, which may be null.
void VM_Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportFatal(nullptr, format, args);
  va_end(args);
}

void VM_ContextError(VMContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportFatal(context, format, args);
  va_end(args);
}

std::string Error_BuildReport(const char* message, bool fatal) {
  const char* prefix = fatal ? "FATAL " : "";
  if (message == nullptr) message = "";
  VMContext* context = g_VMContext;
  // Starting value only; a marker on the current line, or on a calling frame's line below,
  // replaces it.
  int32_t action = g_EventAction + 1;
  int32_t line = -1;
  // Owned here once VM_GetSourceLine sets it. "where" may point into it, so it is freed only after
  // the last line using it is written.
  char* marker = nullptr;
  const char* lineText = "";
  if (context != nullptr && VM_ContextDebugLines(context) != nullptr) {
    const uint8_t* entry = VM_FindDebugEntry(VM_ContextDebugLines(context), context->pc);
    line = VM_GetSourceLine(entry, VM_ContextSourceText(context), &marker);
    MarkerAction(marker, &action);
    lineText = VM_GetSourceLineText(entry, VM_ContextSourceText(context));
  }
  const char* where = marker != nullptr                                          ? marker
                      : context != nullptr && VM_ContextName(context) != nullptr ? VM_ContextName(context)
                                                                                 : "";
  // Copied because the walk over the frames calls VM_GetSourceLineText again before this line is
  // printed.
  std::string lineCopy = lineText;

  // The call stack is gathered in a stream of its own because the walk can still change the action
  // number that the header, printed above it, shows.
  TErrStreamConsole stack;
  if (context != nullptr && context->callDepth > 0) {
    stack.Output("%s\n", kDashes);
    stack.Output("stack frame is\n%s (line %d)\n", where, line);
    uint8_t* framePointer = context->framePointer;
    // Goes from the innermost call outwards. Each frame holds the caller's state, so the program
    // counter is looked up in the caller's line table, not in that of the code being called.
    for (int32_t depth = context->callDepth; depth > 0; --depth) {
      const auto* frame = reinterpret_cast<const VMFrame*>(framePointer);
      // The caller's code: its script's, or the run's own.
      const CCode* script = frame->savedScript;
      if (frame->savedBuffer == nullptr) break;
      const char* savedName = script != nullptr ? script->name : context->entryName;
      VMBuffer* savedLines = script != nullptr ? script->debugLines : context->entryDebugLines;
      const char* savedText = script != nullptr ? script->sourceCopy : context->entrySourceText;
      const char* name = savedName != nullptr ? savedName : "";
      if (savedLines != nullptr) {
        const uint8_t* entry = VM_FindDebugEntry(savedLines, frame->savedPc);
        char* savedMarker = nullptr;
        int32_t savedLine = VM_GetSourceLine(entry, savedText, &savedMarker);
        // Callers overwrite earlier values, so the header ends up with the action of the outermost
        // frame that has such a marker.
        MarkerAction(savedMarker, &action);
        std::string text = VM_GetSourceLineText(entry, savedText);
        stack.Output("called from - %s (line %d) - %s\n", savedMarker != nullptr ? savedMarker : name, savedLine,
                     text.c_str());
        MemoryManager_Free(savedMarker);
      } else {
        stack.Output("%s\n", name);
      }
      // The link is a byte offset from this frame to the next one out, not an address.
      framePointer += frame->savedFrameLink;
    }
  }

  std::string header;
  // Measures before writing, so a long message enters the header whole.
  auto format = [&header](const char* f, auto... args) {
    int size = std::snprintf(nullptr, 0, f, args...);
    std::string piece(static_cast<size_t>(size), '\0');
    std::snprintf(piece.data(), piece.size() + 1, f, args...);
    header += piece;
  };
  // The event type selects the header: -1 is a shader failure, which names the shader instead of
  // an action, and 100000 is a time line, where the event number is the step and the event object
  // the time line's index.
  if (g_EventType == -1) {
    const char* stage = g_ErrorShaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                              : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    format("%s%s\n\n\n%s\n", stage, g_ErrorShaderName != nullptr ? g_ErrorShaderName : "", message);
  } else if (g_EventType == 100000) {
    format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix, action, g_EventNumber,
           TimeLine_GetName(g_EventObject), message);
  } else {
    std::string eventName = Event_GetDescription(g_EventType, g_EventNumber);
    format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action, eventName.c_str(),
           Object_GetName(g_EventObject), message);
  }

  TErrStreamConsole report;
  report.Output("%s\n", kHashes);
  report.Output("%s\n", header.c_str());
  if (context != nullptr) {
    if (VM_ContextDebugLines(context) != nullptr)
      report.Output(" at %s (line %d) - %s\n", where, line, lineCopy.c_str());
    else
      report.Output("at %s\n", VM_ContextName(context) != nullptr ? VM_ContextName(context) : "");
  }
  report.Output("%s\n", kHashes);
  report.Output("%s", stack.Text());
  MemoryManager_Free(marker);
  // The text is copied into the returned string before the stream's destructor frees its block.
  return report.Text();
}

void Error_Runtime(const char* message, bool fatal) {
  std::string report = Error_BuildReport(message, fatal);
  // Tested after the report is built but before anything is shown.
  if (g_EndingAfterError != 0) return;
  Error_Show(report.c_str(), fatal);
  // The variable dumps follow only when errors are displayed; a caught error stops here with its
  // text kept in g_LastError.
  if (!ErrorsShown()) return;
  VMContext* context = g_VMContext;
  CVariableList* locals = context != nullptr ? VM_RunningLocals(context) : nullptr;
  if (locals != nullptr && locals->Count() > 0) {
    g_OutputConsole->Output("%s\n", kDashes);
    g_OutputConsole->Output("Local Variables : \n");
    locals->Dump(g_OutputConsole);
  }
  CVariableList* selfVariables = context != nullptr ? Variable_InstanceList(context->self) : nullptr;
  if (selfVariables != nullptr && selfVariables->Count() > 0) {
    g_OutputConsole->Output("%s\n", kDashes);
    g_OutputConsole->Output("Self Variables : \n");
    selfVariables->Dump(g_OutputConsole);
  }
  if (g_GlobalVariables != nullptr && g_GlobalVariables->Count() > 0) {
    g_OutputConsole->Output("%s\n", kDashes);
    g_OutputConsole->Output("Global Variables : \n");
    g_GlobalVariables->Dump(g_OutputConsole);
  }
}

void Error_Show(const char* text, bool fatal) {
  if (g_EndingAfterError != 0) return;
  // The game option turns every shown error into a fatal one, which also removes the choice to
  // ignore it in the dialog.
  fatal = fatal || (g_GameOptions.flags & kOptionErrorsFatal) != 0;
  GR_D3D_LeaveFullscreen();
  bool abort = false;
  if (ErrorsShown()) abort = ErrorDialog_Show(text, !fatal);
  IO_Clear();
  // Kept even while errors are caught, which is how a caught error's text remains available.
  ReplaceText(&g_LastError, text);
  if (g_CatchErrors == 0) g_OutputConsole->Output("ERROR!!! :: %s\n", text != nullptr ? text : "");
  g_ErrorOccurred = 1;
  if (fatal || abort) {
    g_EndingAfterError = 1;
    g_NewRoom = -400;
    Run_SetFailed();
    ErrorDialog_PostQuit();
  }
}

// Puts a rule of 43 underscores on top, turns tabs into seven spaces and line ends into "\r\n". A
// null text gives just the rule.
std::string ErrorDialog_FormatText(const char* text) {
  std::string out = "\r\n";
  out.append(43, '_');
  out += "\r\n";
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      // "a\r\nb" and "a\n\nb" both give one line end, while three "\n" in a row give two. A line
      // end that closes the text is dropped.
      if (p[1] == '\r' || p[1] == '\n') ++p;  // the pair (or a blank line) makes one line end
      if (p[1] != '\0') out += "\r\n";
    } else if (c == '\t') {
      out.append(7, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

// True means the game must be ended. A report taken by the debugger gives false, so then only a
// fatal error ends the game.
bool ErrorDialog_Show(const char* text, bool allowIgnore) {
  // With a debugger connected the report goes to it and the game waits for it instead of a dialog.
  if (Debug_HandOffError(text)) return false;
  std::string shown = ErrorDialog_FormatText(text);
  return ErrorDialog_Run(shown.c_str(), allowIgnore) == 1;
}

void ErrorDialog_Init() {}

// Pointers are nulled so a later error allocates afresh, and the flags are cleared because a
// leftover one would silence the next compile error or report.
void Error_Free() {
  MemoryManager_Free(g_ErrorText);
  g_ErrorText = nullptr;
  MemoryManager_Free(g_LastError);
  g_LastError = nullptr;
  g_ErrorRaised = 0;
  g_ErrorOccurred = 0;
  g_EndingAfterError = 0;
}
