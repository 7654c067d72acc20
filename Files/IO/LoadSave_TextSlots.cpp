// The text slots and the older single text file: reading handles hold the whole file in memory, writing
// slots are C streams written as Windows text mode writes them.
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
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
};

TextSlot g_TextSlots[kFileSlots];

constexpr int32_t kSingleFile = 0;
constexpr size_t kSingleLineLimit = 1023;

void Report(const char* message) { Error_Runtime(message, false); }

void CloseSlot(TextSlot& slot) {
  if (slot.reader != nullptr) File_Close(slot.reader);
  if (slot.writer != nullptr) std::fclose(slot.writer);
  MemoryManager_Free(slot.path);
  slot = TextSlot{};
}

// The lowest free slot of 1..31, or -1 after the report.
int32_t FreeSlot() {
  for (int32_t i = 1; i < kFileSlots; ++i)
    if (g_TextSlots[i].state == kFree) return i;
  Report("Cannot open another file (maximum exceeded).");
  return -1;
}

bool InRange(int32_t slot) { return slot >= 1 && slot < kFileSlots; }

CFileHandle* Reader(int32_t slot, const char* message) {
  if (InRange(slot) && g_TextSlots[slot].state == kReading) return g_TextSlots[slot].reader;
  Report(message);
  return nullptr;
}

FILE* Writer(int32_t slot) {
  if (InRange(slot) && g_TextSlots[slot].state == kWriting) return g_TextSlots[slot].writer;
  Report("File not opened for writing.");
  return nullptr;
}

bool WrongType(const char* name) {
  if (name != nullptr) return false;
  g_Console->Output("ERROR!!! :: wrong type for filename\n");
  return true;
}

// Windows text mode: each line feed goes out as CR LF.
void WriteText(FILE* file, const char* text, size_t length) {
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    std::fwrite(text + start, 1, i - start, file);
    std::fwrite("\r\n", 1, 2, file);
    start = i + 1;
  }
  std::fwrite(text + start, 1, length - start, file);
}

void Fill(int32_t slot, const char* path, TextState state, CFileHandle* reader, FILE* writer) {
  g_TextSlots[slot] = TextSlot{StringDuplicate(path), state, reader, writer};
}

// The slot's stream for writing at the save-area path of name (its folders made); with append, the file
// carries on from its copy in the save area, made from the game folder's file when need be.
FILE* OpenForWriting(const char* name, bool append, std::string* path) {
  if (append && !LoadSave_CopyBundleToSaveArea(name)) return nullptr;
  *path = LoadSave_WritePath(name, true);
  if (path->empty()) return nullptr;
  return std::fopen(path->c_str(), append ? "ab+" : "wb+");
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

void FileSlots_CloseAll() {
  for (TextSlot& slot : g_TextSlots) CloseSlot(slot);
  BinFile_CloseAll();
  FileFind_Close();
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
  std::string path = LoadSave_WritePath(name, true);
  g_Console->Output("Output file is %s\n", path.c_str());
  FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (file == nullptr) return -1;
  Fill(slot, path.c_str(), kWriting, nullptr, file);
  return slot;
}

int32_t TextFile_OpenAppend(const char* name) {
  int32_t slot = FreeSlot();
  if (slot < 0 || WrongType(name)) return -1;
  std::string path;
  FILE* file = OpenForWriting(name, true, &path);
  if (file == nullptr) return -1;
  Fill(slot, path.c_str(), kWriting, nullptr, file);
  return slot;
}

void TextFile_Close(int32_t slot) {
  if (!InRange(slot)) return Report("Trying to close unexisting text file.");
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
  FILE* file = Writer(slot);
  if (file == nullptr) return;
  if (text != nullptr) WriteText(file, text, std::strlen(text));
  std::fflush(file);
}

void TextFile_WriteReal(int32_t slot, double value) {
  FILE* file = Writer(slot);
  if (file == nullptr) return;
  std::string text = FormatReal("%g ", value);
  WriteText(file, text.data(), text.size());
  std::fflush(file);
}

void TextFile_WriteLine(int32_t slot) {
  if (FILE* file = Writer(slot)) WriteText(file, "\n", 1);
}

// The older single text file.

int32_t SingleFile_OpenRead(const char* name) {
  CloseSlot(g_TextSlots[kSingleFile]);
  if (WrongType(name)) return -1;
  std::string path = LoadSave_ReadPath(name);
  int32_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) return -1;
  JoinLineEnds(bytes, &size);
  Fill(kSingleFile, path.c_str(), kReading, File_OpenBlock(bytes, size, false), nullptr);
  return 0;
}

namespace {

int32_t OpenSingleForWriting(const char* name, bool append) {
  CloseSlot(g_TextSlots[kSingleFile]);
  if (WrongType(name)) return -1;
  std::string path;
  FILE* file = OpenForWriting(name, append, &path);
  if (file == nullptr) return -1;
  Fill(kSingleFile, path.c_str(), kWriting, nullptr, file);
  return 0;
}

CFileHandle* SingleReader(const char* message) {
  TextSlot& slot = g_TextSlots[kSingleFile];
  if (slot.state == kReading) return slot.reader;
  Report(message);
  return nullptr;
}

FILE* SingleWriter() {
  TextSlot& slot = g_TextSlots[kSingleFile];
  if (slot.state == kWriting) return slot.writer;
  Report("File not opened for writing.");
  return nullptr;
}

}  // namespace

int32_t SingleFile_OpenWrite(const char* name) { return OpenSingleForWriting(name, false); }
int32_t SingleFile_OpenAppend(const char* name) { return OpenSingleForWriting(name, true); }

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
  FILE* file = SingleWriter();
  if (file != nullptr && text != nullptr) WriteText(file, text, std::strlen(text));
}

void SingleFile_WriteReal(double value) {
  FILE* file = SingleWriter();
  if (file == nullptr) return;
  std::string text = FormatReal("%10.4f", value);
  WriteText(file, text.data(), text.size());
}

void SingleFile_WriteLine() {
  if (FILE* file = SingleWriter()) WriteText(file, "\n", 1);
}
