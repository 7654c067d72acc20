// The game data file: finding and reading it with "options.ini" and the debug information file, the two
// walks over its chunks, the variable and function fix-ups, the string and code tables, and the checked
// reads every chunk loader uses.
//
// The file is an IFF-style container: "FORM", u32 length of the rest, then chunks (4-byte tag, u32 data
// length, data). Every offset stored in it is a u32 counted from its first byte; words are little-endian.
// The image stays in memory for the whole run and loaders keep pointers into it. Nothing in the file is
// trusted: every offset, count and length is checked against the image before it is used, and a damaged
// file is reported (Runner_BadFile) and not started.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

// The file image (a memory-manager block) and its size; null and 0 before a file is read.
extern uint8_t* g_GameDataFile;
extern uint32_t g_GameDataFileSize;
extern uint32_t g_GameDataFileSizePlus128;  // read by the debug overlay
// Set when the first walk met a CODE chunk: code comes as bytecode, not as source text. (The "-oldexec"
// switch between the virtual machine and the tree interpreter is another flag.)
extern bool g_BytecodeMode;
// 800 after the first walk; 700 when the second walk meets the older general-settings tags "GEN7" or
// "GENL"; 0 before a file is read.
extern int32_t g_FormatLevel;

// Settings read from "options.ini".
extern bool g_NewDebuggerFlag;
extern std::string g_DebuggerAddress;  // "debugIP": the host, or the whole text when it has no ':'
extern int32_t g_DebuggerIPPort;
extern bool g_OrientLandscape, g_OrientLandscapeFlipped, g_OrientPortrait, g_OrientPortraitFlipped;

class CIniFile;
extern CIniFile* g_OptionsIni;  // held for the run; null when the game has no "options.ini"

// Start-up: locates and reads the game file, "options.ini" and the debug information file. Ends the
// process with exit code 1 when there is no game to read.
void Runner_LoadGameFile();
// The open-file dialog that asks for a game: the path chosen (a memory-manager block). When the dialog is
// cancelled the process ends at once with exit code 1. Where no dialog may wait or none can be shown, a
// line on the diagnostics says no game was given, and null.
char* Runner_ChooseGameFile();
uint8_t* Runner_GetFileImage(size_t* size);
// Makes block (a memory-manager block of size bytes) the file image, freeing an earlier one. The loader
// does this after reading the file; tests and the fuzz target use it directly.
void Runner_AdoptFileImage(uint8_t* block, uint32_t size);
// The same for a game held in memory (built by the tests, benchmarks and fuzz targets): a copy of the bytes
// becomes the file image.
void Runner_AdoptFileCopy(const uint8_t* bytes, uint32_t size);
// Opens "options.ini" at path, holds it for the run and reads its settings (virtual buttons included).
void Runner_OpenOptionsIni(const char* path);
void Runner_CloseOptionsIni();
void Runner_ReadOptionsIni(CIniFile* ini);
void Runner_ResetOptionsIniSettings();                     // the settings a run starts with, before its options.ini
void Runner_ReadDebugFile(uint8_t* image, uint32_t size);  // takes the block

// First walk (start-up): the general settings (then every built-in is registered), the code and string
// tables and the variable fix-ups; then the resource chunks are checked (Runner_Check*), so that a damaged
// file is known before a window is opened for it (Runner_GetLoadError).
void Runner_LoadFirstPass(uint8_t* image, size_t size);
// Second walk (preparing the game): empties the resource tables, restores the option defaults and hands
// every chunk to its loader in file order. False when the file is damaged or holds an unknown chunk.
bool Runner_LoadChunks(uint8_t* image, size_t size);
bool LoadGameData();
// Shut-down: frees the paths, the timelines, both images and every table made from them.
void Runner_FreeGameFile();
// Forgets the chunk list and the tables the walks made (the image is going away).
void Runner_ForgetChunkTables();

// Chunk loaders of this module: (chunk data, data length, file image).
bool Runner_PatchVariables(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Runner_PatchFunctions(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Runner_LoadCode(uint8_t* chunk, uint32_t length, uint8_t* image);
bool Runner_LoadTextures(uint8_t* chunk, uint32_t length, uint8_t* image);

// A damaged file: formats the reason, writes "Bad game file: <reason>" to the diagnostics console and
// marks the load as failed (the first reason is kept). Loaders call it and return false.
void Runner_BadFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Marks the load as failed without a line of its own (the caller has reported it).
void Runner_FailLoad(const char* reason);
// The first reason the load failed for, or null while it has not.
const char* Runner_GetLoadError();
void Runner_ClearLoadError();
// A file text made safe for a message: control bytes become '?', at most 64 bytes are kept.
std::string Runner_Printable(const char* text, size_t length = std::string::npos);

// The string table (STRG): the characters of entry index, or null outside the table.
int32_t Runner_GetStringCount();
const char* Runner_GetString(int32_t index);

// The code table (CODE): every entry's instructions were checked when the first walk read it: each
// instruction is known, its operand lies inside the entry, and every branch lands on an instruction of
// the entry or at its end.
struct CodeEntryView {
  const char* name;   // "" when the entry has none
  uint8_t* bytecode;  // in the image; patched in place by the fix-ups
  uint32_t length;    // bytes, a multiple of 4
};
int32_t Runner_GetCodeCount();
bool Runner_GetCodeEntry(int32_t index, CodeEntryView* out);

// The debug information file, per code index: the line table (count words) and the source text. False
// or null when there is none for the index.
bool Runner_GetDebugLines(int32_t codeIndex, const uint8_t** words, uint32_t* count);
const char* Runner_GetDebugSource(int32_t codeIndex);
// The "INST" records of the debug information file, kept for the debugger's game-structure dump.
const uint8_t* Runner_GetDebugInstances(uint32_t* count, uint32_t* bytes);
// The debug information file's image (null when there is none) and its size.
const uint8_t* Runner_GetDebugFile(uint32_t* size);

// Checked reads of an image for the chunk loaders: each access is tested against the image's end.
class GameFileReader {
 public:
  GameFileReader();  // the game file image
  GameFileReader(const uint8_t* image, uint32_t size) : m_image(image), m_size(size) {}
  bool Has(uint64_t offset, uint64_t bytes) const { return offset <= m_size && bytes <= m_size - offset; }
  bool U32(uint64_t offset, uint32_t* out) const;
  bool I32(uint64_t offset, int32_t* out) const;
  // The characters of a string entry (u32 length, the characters, a NUL) whose characters begin at
  // offset, or null when the entry does not lie whole inside the image.
  const char* String(uint64_t offset) const;
  // As String, but offset 0 gives "" (no text).
  const char* StringOrEmpty(uint64_t offset) const;
  // A table at offset: u32 count and count u32 offsets that lie whole before limit (an offset of the
  // image); false otherwise.
  bool Table(uint64_t offset, uint64_t limit, uint32_t* count) const;
  const uint8_t* image() const { return m_image; }
  uint32_t size() const { return m_size; }

 private:
  const uint8_t* m_image;
  uint32_t m_size;
};

// Unaligned little-endian access to the image.
inline uint32_t GameFile_Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline float GameFile_GetFloat(const uint8_t* p) { return std::bit_cast<float>(GameFile_Get32(p)); }
inline void GameFile_Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Structural checks of the resource chunks whose loaders keep reading the image after the walk, run by
// the first walk: each confirms that everything its loader reads lies inside the image and that counts
// and event sub-types are bounded. They report through Runner_BadFile.
bool Runner_CheckScripts(const uint8_t* chunk, uint32_t length);
bool Runner_CheckObjects(const uint8_t* chunk, uint32_t length);
bool Runner_CheckRooms(const uint8_t* chunk, uint32_t length);
bool Runner_CheckPaths(const uint8_t* chunk, uint32_t length);
bool Runner_CheckTimelines(const uint8_t* chunk, uint32_t length);

// The event-type lists an object may hold, and the largest sub-type of a non-collision event.
constexpr uint32_t kObjectEventTypes = 12;
constexpr uint32_t kEventSubtypeLimit = 255;
