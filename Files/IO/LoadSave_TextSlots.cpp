// The text slots and the older single text file: reading handles hold the whole file in memory, writing
// slots are C streams written as Windows text mode writes them. A file opened for writing anew is written
// beside the one it replaces and put in its place when closed whole, so neither a full disk nor code the
// shut-down signal cut short leaves half a file where a complete one was; a failed write is said once per
// file on the diagnostics console.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Platform/MemoryManager.h"

namespace {

enum TextState { kFree = 0, kReading = 1, kWriting = 2 };

struct TextSlot {
  char* path;
  TextState state;
  CFileHandle* reader;
  FILE* writer;
  std::string temporary;  // the new file beside path while it is written; empty when appending in place
  bool failed;            // a write failed: said once, and the new file never replaces the old one
  uint64_t opened = 0;    // its open number (FileSlots_NextOpen)
  bool dropped = false;   // the code that opened it was cut short: the new file never replaces the old one
};

TextSlot g_TextSlots[kFileSlots];

void (*g_ReportHook)(const char* message) = nullptr;

constexpr int32_t kSingleFile = 0;
constexpr size_t kSingleLineLimit = 1023;

void WriteFailed(TextSlot& slot) {
  if (slot.failed) return;
  slot.failed = true;
  g_Console->Output("Failed to write file %s: %s\n", slot.path, std::strerror(errno));
}

void Put(TextSlot& slot, const char* bytes, size_t length) {
  if (length > 0 && std::fwrite(bytes, 1, length, slot.writer) != length) WriteFailed(slot);
}

void Flush(TextSlot& slot) {
  if (std::fflush(slot.writer) != 0) WriteFailed(slot);
}

void CloseSlot(TextSlot& slot) {
  if (slot.reader != nullptr) File_Close(slot.reader);
  if (slot.writer != nullptr) {
    bool closed;
    if (slot.temporary.empty()) {
      closed = std::ferror(slot.writer) == 0;
      closed = std::fclose(slot.writer) == 0 && closed;
    } else if (slot.dropped) {
      LoadSave_FinishBeside(slot.writer, slot.temporary, slot.path, false);
      g_Console->Output("Dropped file %s: the code that opened it was cut short\n", slot.path);
      closed = true;
    } else {
      closed = LoadSave_FinishBeside(slot.writer, slot.temporary, slot.path, !slot.failed);
    }
    if (!closed) WriteFailed(slot);
  }
  MemoryManager_Free(slot.path);
  slot = TextSlot{};
}

// The lowest free slot of 1..31, or -1 after the report.
int32_t FreeSlot() {
  for (int32_t i = 1; i < kFileSlots; ++i)
    if (g_TextSlots[i].state == kFree) return i;
  FileSlots_ReportError("Cannot open another file (maximum exceeded).");
  return -1;
}

bool InRange(int32_t slot) { return slot >= 1 && slot < kFileSlots; }

CFileHandle* Reader(int32_t slot, const char* message) {
  if (InRange(slot) && g_TextSlots[slot].state == kReading) return g_TextSlots[slot].reader;
  FileSlots_ReportError(message);
  return nullptr;
}

TextSlot* Writer(int32_t slot) {
  if (InRange(slot) && g_TextSlots[slot].state == kWriting) return &g_TextSlots[slot];
  FileSlots_ReportError("File not opened for writing.");
  return nullptr;
}

bool WrongType(const char* name) {
  if (name != nullptr) return false;
  g_Console->Output("ERROR!!! :: wrong type for filename\n");
  return true;
}

// Windows text mode: each line feed goes out as CR LF.
void WriteText(TextSlot& slot, const char* text, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    Put(slot, text + start, i - start);
    Put(slot, "\r\n", 2);
    start = i + 1;
  }
  Put(slot, text + start, length - start);
}

void Fill(int32_t slot, const char* path, TextState state, CFileHandle* reader, FILE* writer) {
  g_TextSlots[slot] = TextSlot{StringDuplicate(path), state, reader, writer, {}, false};
}

FILE* OpenToAppend(const std::string& path) {
  int descriptor = LoadSave_OpenInPlace(path.c_str(), O_RDWR | O_CREAT | O_APPEND);
  if (descriptor < 0) return nullptr;
  FILE* file = fdopen(descriptor, "ab+");
  if (file == nullptr) close(descriptor);
  return file;
}

// Opens the slot for writing at the save-area path (its folders made) of name: a new file beside the old
// one, or with append the file itself, carrying on from its copy in the save area (made from the game
// folder's file when need be). False when it cannot be opened.
bool OpenForWriting(int32_t slot, const char* name, bool append, bool announce) {
  if (append && !LoadSave_CopyBundleToSaveArea(name)) return false;
  std::string path = LoadSave_WritePath(name, true);
  if (announce) g_Console->Output("Output file is %s\n", path.c_str());
  if (path.empty()) return false;
  std::string temporary;
  FILE* file = append ? OpenToAppend(path) : LoadSave_OpenBeside(path.c_str(), &temporary);
  if (file == nullptr) return false;
  Fill(slot, path.c_str(), kWriting, nullptr, file);
  g_TextSlots[slot].temporary = temporary;
  if (!append) g_TextSlots[slot].opened = FileSlots_NextOpen();
  return true;
}

// Bytes from the reading position up to (not including) the next CR or LF.
std::string ReadToLineEnd(CFileHandle* handle, size_t limit) {
  std::string text;
  while (!File_Eoln(handle) && text.size() < limit) text += static_cast<char>(File_ReadByte(handle));
  return text;
}

// Bytes up to and including the next LF.
std::string ReadThroughLineFeed(CFileHandle* handle, size_t limit) {
  std::string text;
  while (!File_Eof(handle) && text.size() < limit) {
    char c = static_cast<char>(File_ReadByte(handle));
    text += c;
    if (c == '\n') break;
  }
  return text;
}

double ReadReal(CFileHandle* handle) {
  double value = 0;
  return File_ReadReal(handle, &value) > 0 ? value : 0;
}

std::string FormatReal(const char* format, double value) {
  char text[400];  // the widest "%10.4f" of a double
  int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// Windows text-mode reading: each CR LF pair reads as one line feed.
void JoinLineEnds(uint8_t* bytes, int32_t* size) {
  int32_t out = 0;
  for (int32_t in = 0; in < *size; ++in) {
    if (bytes[in] == '\r' && in + 1 < *size && bytes[in + 1] == '\n') continue;
    bytes[out++] = bytes[in];
  }
  bytes[out] = 0;
  *size = out;
}

}  // namespace

uint64_t g_FileSlotsOpenCount = 0;

namespace {

void (*g_DropHook)(uint64_t count) = nullptr;

}  // namespace

void FileSlots_SetDropHook(void (*drop)(uint64_t count)) { g_DropHook = drop; }

void FileSlots_SetErrorHook(void (*report)(const char* message)) { g_ReportHook = report; }

void FileSlots_ReportError(const char* message) {
  if (g_ReportHook != nullptr)
    g_ReportHook(message);
  else
    g_Console->Output("%s\n", message);
}

void FileSlots_CloseAll() {
  for (TextSlot& slot : g_TextSlots) CloseSlot(slot);
  BinFile_CloseAll();
  FileFind_Close();
}

void FileSlots_DropOpenedSince(uint64_t count) {
  for (TextSlot& slot : g_TextSlots)
    if (slot.state == kWriting && !slot.temporary.empty() && slot.opened > count) slot.dropped = true;
  BinFile_DropOpenedSince(count);
  if (g_DropHook != nullptr) g_DropHook(count);
}

int32_t TextFile_OpenRead(const char* name) {
  int32_t slot = FreeSlot();
  if (slot < 0 || WrongType(name)) return -1;
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) {
    g_Console->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return -1;
  }
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) {
    g_Console->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return -1;
  }
  Fill(slot, path.c_str(), kReading, File_OpenBlock(bytes, size, true), nullptr);
  return slot;
}

int32_t TextFile_OpenFromString(const char* text, uint32_t length) {
  int32_t slot = FreeSlot();
  if (slot < 0 || WrongType(text)) return -1;
  auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(length + 1, true));
  std::memcpy(bytes, text, length);
  Fill(slot, "FileFromString", kReading, File_OpenBlock(bytes, static_cast<int32_t>(length), false), nullptr);
  return slot;
}

int32_t TextFile_OpenWrite(const char* name) {
  int32_t slot = FreeSlot();
  if (slot < 0 || WrongType(name)) return -1;
  return OpenForWriting(slot, name, false, true) ? slot : -1;
}

int32_t TextFile_OpenAppend(const char* name) {
  int32_t slot = FreeSlot();
  if (slot < 0 || WrongType(name)) return -1;
  return OpenForWriting(slot, name, true, false) ? slot : -1;
}

void TextFile_Close(int32_t slot) {
  if (!InRange(slot)) return FileSlots_ReportError("Trying to close unexisting text file.");
  CloseSlot(g_TextSlots[slot]);
}

bool TextFile_Eof(int32_t slot) {
  CFileHandle* handle = Reader(slot, "File is not opened for reading.");
  return handle != nullptr && File_Eof(handle);
}

bool TextFile_Eoln(int32_t slot) {
  CFileHandle* handle = Reader(slot, "File is not opened for reading.");
  return handle != nullptr && File_Eoln(handle);
}

std::string TextFile_ReadString(int32_t slot) {
  CFileHandle* handle = Reader(slot, "File is not opened for reading.");
  return handle != nullptr ? ReadToLineEnd(handle, SIZE_MAX) : std::string();
}

double TextFile_ReadReal(int32_t slot) {
  CFileHandle* handle = Reader(slot, "File is not opened for reading.");
  return handle != nullptr ? ReadReal(handle) : 0;
}

std::string TextFile_ReadLine(int32_t slot) {
  CFileHandle* handle = Reader(slot, "File is not opened for reading.");
  return handle != nullptr ? ReadThroughLineFeed(handle, SIZE_MAX) : std::string();
}

void TextFile_WriteString(int32_t slot, const char* text) {
  TextSlot* writer = Writer(slot);
  if (writer == nullptr) return;
  if (text != nullptr) WriteText(*writer, text, std::strlen(text));
  Flush(*writer);
}

void TextFile_WriteReal(int32_t slot, double value) {
  TextSlot* writer = Writer(slot);
  if (writer == nullptr) return;
  std::string text = FormatReal("%g ", value);
  WriteText(*writer, text.data(), text.size());
  Flush(*writer);
}

void TextFile_WriteLine(int32_t slot) {
  if (TextSlot* writer = Writer(slot)) WriteText(*writer, "\n", 1);
}

// The older single text file.

void SingleFile_OpenRead(const char* name) {
  CloseSlot(g_TextSlots[kSingleFile]);
  if (WrongType(name)) return;
  std::string path = LoadSave_ReadPath(name);
  int32_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) return;
  JoinLineEnds(bytes, &size);
  Fill(kSingleFile, path.c_str(), kReading, File_OpenBlock(bytes, size, false), nullptr);
}

namespace {

void OpenSingleForWriting(const char* name, bool append) {
  CloseSlot(g_TextSlots[kSingleFile]);
  if (!WrongType(name)) OpenForWriting(kSingleFile, name, append, false);
}

CFileHandle* SingleReader(const char* message) {
  TextSlot& slot = g_TextSlots[kSingleFile];
  if (slot.state == kReading) return slot.reader;
  FileSlots_ReportError(message);
  return nullptr;
}

TextSlot* SingleWriter() {
  TextSlot& slot = g_TextSlots[kSingleFile];
  if (slot.state == kWriting) return &slot;
  FileSlots_ReportError("File not opened for writing.");
  return nullptr;
}

}  // namespace

void SingleFile_OpenWrite(const char* name) { OpenSingleForWriting(name, false); }
void SingleFile_OpenAppend(const char* name) { OpenSingleForWriting(name, true); }

void SingleFile_Close() { CloseSlot(g_TextSlots[kSingleFile]); }

bool SingleFile_Eof() {
  CFileHandle* handle = SingleReader("File is not opened for reading.");
  return handle != nullptr && File_Eof(handle);
}

std::string SingleFile_ReadString() {
  CFileHandle* handle = SingleReader("File not opened for reading.");
  if (handle == nullptr) return {};
  std::string text = ReadToLineEnd(handle, kSingleLineLimit);
  if (!File_Eof(handle) && File_Eoln(handle)) File_ReadByte(handle);  // the line end is read, not kept
  return text;
}

double SingleFile_ReadReal() {
  CFileHandle* handle = SingleReader("File not opened for reading.");
  return handle != nullptr ? ReadReal(handle) : 0;
}

std::string SingleFile_ReadLine() {
  CFileHandle* handle = SingleReader("File not opened for reading.");
  return handle != nullptr ? ReadThroughLineFeed(handle, kSingleLineLimit) : std::string();
}

void SingleFile_WriteString(const char* text) {
  TextSlot* writer = SingleWriter();
  if (writer != nullptr && text != nullptr) WriteText(*writer, text, std::strlen(text));
}

void SingleFile_WriteReal(double value) {
  TextSlot* writer = SingleWriter();
  if (writer == nullptr) return;
  std::string text = FormatReal("%10.4f", value);
  WriteText(*writer, text.data(), text.size());
}

void SingleFile_WriteLine() {
  if (TextSlot* writer = SingleWriter()) WriteText(*writer, "\n", 1);
}
