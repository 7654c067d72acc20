// The consoles: one formatted text per call, echoed whole to standard output, cut to 4095 bytes for the
// log file and the debugger (on a character boundary, keeping a final line break); and the built-in image
// table.
#include "Files/Base/VCL.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

namespace {

TConsole g_DiagnosticsConsole(kConsoleDiagnostics);
TConsole g_GameOutputConsole(kConsoleGameOutput);

std::mutex g_LogPathMutex;
std::string g_LogPaths[2];
bool g_LogFailed[2];  // a text could not be appended: said once per file

const uint8_t* g_ResourceTable = nullptr;

std::atomic<void (*)(const char*)> g_CaptureCollector{nullptr};

// The first text a log file cannot take is said on the diagnostics console (which may be that very file:
// the flag is set first, so the report does not report itself).
void ReportLogFailure(uint8_t fileSelector, const std::string& path, int error) {
  {
    std::lock_guard<std::mutex> lock(g_LogPathMutex);
    if (g_LogFailed[fileSelector & 1] || g_LogPaths[fileSelector & 1] != path) return;
    g_LogFailed[fileSelector & 1] = true;
  }
  g_Console->Output("Failed to write the log file %s: %s\n", path.c_str(), std::strerror(error));
}

void MemoryReportLine(const char* line) { g_Console->Output("%s", line); }

// The allocator reports through the console and the message box of last resort from the first allocation.
[[maybe_unused]] const bool g_MemoryReportsInstalled =
    (MemoryManager_SetReportHooks(VCL_FatalMessageBox, MemoryReportLine), true);

}  // namespace

tagIConsole* g_Console = &g_DiagnosticsConsole;
tagIConsole* g_OutputConsole = &g_GameOutputConsole;

void Console_SetCapture(void (*collector)(const char* text)) { g_CaptureCollector = collector; }

void tagIConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void Console_SetLogFile(uint8_t fileSelector, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_LogPathMutex);
  g_LogPaths[fileSelector & 1] = path;
  g_LogFailed[fileSelector & 1] = false;
}

void TConsole::OutputV(const char* format, va_list args) {
  if (format == nullptr) return;

  va_list sizing;
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length < 0) return;

  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  std::fwrite(text.data(), 1, text.size(), stdout);

  if (text.size() > kConsoleLineLimit) {
    // Cut on a character boundary, and a text that ended its line still does.
    bool lineEnd = text.back() == '\n';
    text.resize(Utf8_CutLength(text.data(), text.size(), kConsoleLineLimit - (lineEnd ? 1 : 0)));
    if (lineEnd) text += '\n';
  }
  if (void (*collector)(const char*) = g_CaptureCollector.load(std::memory_order_relaxed)) collector(text.c_str());

  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_LogPathMutex);
    path = g_LogPaths[m_fileSelector & 1];
  }
  if (!path.empty()) {
    // Opened and closed per text, so the file may be read or removed while the game runs and a crash
    // loses nothing already written.
    FILE* file = std::fopen(path.c_str(), "a+e");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    if (!written) ReportLogFailure(m_fileSelector, path, errno);
  }
  std::fflush(stdout);
}

void VCL_SetResourceTable(const uint8_t* table) { g_ResourceTable = table; }
const uint8_t* VCL_GetResourceTable() { return g_ResourceTable; }

bool VCL_GetResourceImage(int32_t index, const uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (g_ResourceTable == nullptr || index < 0) return false;
  uint32_t count;
  std::memcpy(&count, g_ResourceTable, 4);
  if (static_cast<uint32_t>(index) >= count) return false;
  uint32_t entry[2];
  std::memcpy(entry, g_ResourceTable + 4 + 8 * index, 8);
  *size = entry[0];
  *data = g_ResourceTable + entry[1];
  return true;
}

void VCL_Finalise() {}
