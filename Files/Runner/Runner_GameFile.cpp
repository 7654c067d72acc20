// Finding and reading the game data file, "options.ini" and the debug information file; freeing them.
#include "Files/Runner/Runner_GameFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Option/Options.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

// Resolves the game path, reads the game file and its two side files, and owns the image and debug
// blocks until Runner_FreeGameFile. Runner_LoadGameFile drives it: settings are reset, the path is
// mapped or asked for, the side files in the game's folder are read, then the image is loaded and
// adopted. Runner_ReadDebugFile keeps pointers into its block for three chunks, and the per-code
// lookups check offsets against that block before handing out pointers into it. Such pointers end
// when another debug file is read or the game is freed.
uint8_t* g_GameDataFile = nullptr;
uint32_t g_GameDataFileSize = 0;
uint32_t g_GameDataFileSizePlus128 = 0;

namespace {

// The debug information file and what its chunks hold (offsets into it).
uint8_t* g_DebugFile = nullptr;
uint32_t g_DebugFileSize = 0;
struct DebugTable {
  const uint8_t* data = nullptr;  // after the count word
  uint32_t count = 0;
  uint32_t bytes = 0;  // of the chunk after the count word
};
DebugTable g_DebugLines, g_DebugSources, g_DebugInstances;

// The debug information file's name: the game path with its extension (the last '.' of its file name
// and what follows) replaced by ".kkdebug"; empty when the file name has no '.'.
std::string DebugFilePath(const std::string& gamePath) {
  // A dot in a folder name must not count: "v1.2/game" has its last dot before the slash and gives
  // an empty name, while "games/data.win" gives "games/data.kkdebug".
  size_t slash = gamePath.find_last_of("/\\");
  size_t dot = gamePath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return gamePath.substr(0, dot) + ".kkdebug";
}

// The three tables point into the block, so they are emptied together with it; a lookup afterwards
// finds null data and reports nothing.
void ForgetDebugFile() {
  MemoryManager_Free(g_DebugFile);
  g_DebugFile = nullptr;
  g_DebugFileSize = 0;
  g_DebugLines = DebugTable();
  g_DebugSources = DebugTable();
  g_DebugInstances = DebugTable();
}

// The mapper's result is not looked at: a refused name comes back as an empty string, which the
// caller takes as having no file to read.
std::string Mapped(bool (*mapper)(char*, int32_t, const char*), const std::string& name) {
  char path[2048];
  mapper(path, sizeof path, name.c_str());
  return path;
}

}  // namespace

char* Runner_ChooseGameFile() {
  std::string chosen;
  // Starting as Unavailable lets a display that cannot be opened end in the same branch as a
  // dialog that could not be shown.
  VCL_DialogAnswer answer = VCL_DialogAnswer::Unavailable;
  // "*" is what the filter's "*.*" means: every file, with a dot in its name or not.
  // The dialog program ends as a cancel does when it cannot open the display: see first that it can.
  if (VCL_DisplayOpens())
    answer = VCL_FileDialog(false, "All Files (*.*)|*", "", nullptr, &chosen);
  if (answer == VCL_DialogAnswer::Cancelled) {
    std::fflush(stdout);
    std::exit(1);
  }
  if (answer == VCL_DialogAnswer::Unavailable) {
    g_Console->Output("No game file given: name one with -game FILE or put data.win beside the runner\n");
    return nullptr;
  }
  return StringDuplicate(chosen.c_str());
}

void Runner_AdoptFileImage(uint8_t* block, uint32_t size) {
  // Adopting the block that is already the image must not free it, or the globals would point at
  // released memory.
  if (block != g_GameDataFile) MemoryManager_Free(g_GameDataFile);
  g_GameDataFile = block;
  g_GameDataFileSize = block != nullptr ? size : 0;
  g_GameDataFileSizePlus128 = g_GameDataFileSize + 128;
}

void Runner_AdoptFileCopy(const uint8_t* bytes, uint32_t size) {
  // An empty game still gets a one-byte block, so its image is non-null and differs from having no
  // image. The copy is made before the earlier image is freed, so bytes may lie inside that image.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1, false));
  if (size > 0) std::memcpy(block, bytes, size);
  Runner_AdoptFileImage(block, size);
}

uint8_t* Runner_GetFileImage(size_t* size) {
  *size = g_GameDataFileSize;
  return g_GameDataFile;
}

void Runner_LoadGameFile() {
  std::string path = g_RunOptions.gamePath;
  g_Console->Output("RunnerLoadGame: %s\n", path.c_str());
  // Done before options.ini is looked for, so a game without one starts from the defaults and not
  // from the settings of a game loaded earlier.
  Runner_ResetOptionsIniSettings();
  bool inBundle = false;
  std::string readPath;
  if (!path.empty()) {
    Variable_InitWorkingDirectory();
    if (LoadSave_BundleFileExists(path.c_str())) {
      readPath = Mapped(LoadSave_GetBundlePath, path);
      inBundle = true;
    } else {
      readPath = Mapped(LoadSave_GetSavePath, path);
    }
    g_Console->Output("RunnerLoadGame() - %s\n", readPath.c_str());
  } else if (char* chosen = Runner_ChooseGameFile()) {
    readPath = chosen;
    MemoryManager_Free(chosen);
    inBundle = true;
    g_Console->Output("RunnerLoadGame() - %s\n", readPath.c_str());
  }
  // From here on the option holds the resolved path, or nothing if mapping failed; the local path
  // keeps the text asked for, which the error message below needs.
  g_RunOptions.gamePath = readPath;
  if (!readPath.empty()) {
    Variable_InitWorkingDirectory();

    size_t slash = readPath.find_last_of('/');
    // A backslash counts as the separator only when the path has no '/'. A bare file name has
    // neither, and then options.ini is not looked for.
    if (slash == std::string::npos) slash = readPath.find_last_of('\\');
    if (slash != std::string::npos) {
      std::string ini = readPath.substr(0, slash) + "/options.ini";
      g_Console->Output("Checking if INIFile %s Exists\n", ini.c_str());
      if (FileM_FileExists(ini.c_str()))
        Runner_OpenOptionsIni(ini.c_str());
      else
        g_Console->Output("!!!!No INI File %s\n", ini.c_str());
    }

    std::string debugPath = DebugFilePath(readPath);
    if (!debugPath.empty() && LoadSave_BundleFileExists(debugPath.c_str())) {
      int32_t size = 0;
      // Runner_ReadDebugFile takes over the block, so it is not freed here, even if its contents
      // turn out to be damaged.
      if (uint8_t* debug = LoadSave_LoadFromBundle(debugPath.c_str(), &size))
        Runner_ReadDebugFile(debug, static_cast<uint32_t>(size));
    }
  }

  g_Console->Output("Reading File %s\n", readPath.c_str());
  int32_t size = 0;
  uint8_t* image = nullptr;
  if (!readPath.empty())
    image = inBundle ? LoadSave_LoadFromBundle(readPath.c_str(), &size)
                     : LoadSave_LoadFromSaveArea(readPath.c_str(), &size);
  if (image != nullptr)
    g_Console->Output("Loaded File %s(%d)\n", readPath.c_str(), static_cast<int>(size));
  else
    g_Console->Output("FAILED to load File %s\n", readPath.c_str());
  Runner_AdoptFileImage(image, static_cast<uint32_t>(size));
  if (image == nullptr) {
    // Named as asked for: a path the save area refused has no resolved form.
    std::string message = "Unable to find game!!: " + (readPath.empty() ? path : readPath);
    VCL_ErrorMessageBox(message.c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  // The tag read takes four bytes, so a shorter file skips it. The result only decides the log
  // line; a file with another tag is not refused here.
  if (size >= 4) {
    uint32_t tag = GameFile_Get32(image);
    if (tag == 0x4D524F46u || tag == 0x464F524Du) g_Console->Output("IFF wad found\n");  // "FORM" either way round
  }
  // Set by the first successful load and kept through later ones, when gamePath changes.
  if (g_FirstGamePath.empty()) g_FirstGamePath = g_RunOptions.gamePath;
}

void Runner_ReadDebugFile(uint8_t* image, uint32_t size) {
  ForgetDebugFile();
  g_DebugFile = image;
  g_DebugFileSize = size;
  // The second header word must equal the bytes after the 8-byte header: a 100-byte file has to
  // say 92. Otherwise the block is kept, but its tables stay empty.
  if (size < 8 || GameFile_Get32(image + 4) != size - 8) return;
  // The length check below keeps at from passing size, so the unsigned subtraction cannot wrap. A
  // chunk at 8 with 20 data bytes moves at to 36, the next header.
  for (uint64_t at = 8; size - at >= 8;) {
    uint32_t tag = GameFile_Get32(image + at);
    uint32_t length = GameFile_Get32(image + at + 4);
    if (length > size - at - 8) break;  // the rest of the file is damaged: what was read stays
    char name[5] = {};
    for (int i = 0; i < 4; ++i) {
      unsigned char c = image[at + i];
      name[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    g_Console->Output("Process Chunk: %s   %d\n", name, static_cast<int>(length));
    // A chunk shorter than its count word is stepped over, since reading the count could run past
    // its end.
    if (length >= 4) {
      // The chunk's data starts at 8 with the count word, so the entries start at 12 and have four
      // bytes less than length. The count is stored unchecked; the lookups by code index test it
      // against bytes.
      DebugTable table{image + at + 12, GameFile_Get32(image + at + 8), length - 4};
      // Reading the literal with the same function as the tag makes the comparison independent of
      // the machine's byte order. If a tag occurs twice, the later chunk replaces the earlier.
      if (tag == GameFile_Get32(reinterpret_cast<const uint8_t*>("DBGI"))) g_DebugLines = table;
      if (tag == GameFile_Get32(reinterpret_cast<const uint8_t*>("SCPT"))) g_DebugSources = table;
      if (tag == GameFile_Get32(reinterpret_cast<const uint8_t*>("INST"))) g_DebugInstances = table;
    }
    at += 8 + static_cast<uint64_t>(length);
  }
}

bool Runner_GetDebugLines(int32_t codeIndex, const uint8_t** words, uint32_t* count) {
  const DebugTable& t = g_DebugLines;
  // The index must lie below the stated count and its word inside the chunk, as the count may
  // claim more than is there. Index 2 uses bytes 8 to 11, so bytes must be at least 12.
  if (t.data == nullptr || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= t.count ||
      static_cast<uint64_t>(codeIndex) * 4 + 4 > t.bytes)
    return false;
  GameFileReader reader(g_DebugFile, g_DebugFileSize);
  uint32_t table = GameFile_Get32(t.data + 4 * codeIndex);
  uint32_t n;
  // The entry is an offset from the start of the debug file to a count n followed by n words. The
  // product is taken in 64 bits, so a large n fails the check instead of wrapping to a small size.
  if (!reader.U32(table, &n) || !reader.Has(static_cast<uint64_t>(table) + 4, 4ull * n)) return false;
  *words = g_DebugFile + table + 4;
  *count = n;
  return true;
}

const char* Runner_GetDebugSource(int32_t codeIndex) {
  const DebugTable& t = g_DebugSources;
  if (t.data == nullptr || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= t.count ||
      static_cast<uint64_t>(codeIndex) * 4 + 4 > t.bytes)
    return nullptr;
  GameFileReader reader(g_DebugFile, g_DebugFileSize);
  // Two steps lead to the text: the entry gives the place of a word, and that word gives the
  // offset of the characters.
  uint32_t holder = GameFile_Get32(t.data + 4 * codeIndex);
  uint32_t text;
  if (!reader.U32(holder, &text) || !reader.Has(text, 1)) return nullptr;
  // Callers get a plain C string, so a terminator has to be found before the end of the file;
  // without one the result is null.
  const void* end = std::memchr(g_DebugFile + text, 0, g_DebugFileSize - text);
  return end != nullptr ? reinterpret_cast<const char*>(g_DebugFile + text) : nullptr;
}

const uint8_t* Runner_GetDebugInstances(uint32_t* count, uint32_t* bytes) {
  *count = g_DebugInstances.count;
  *bytes = g_DebugInstances.bytes;
  return g_DebugInstances.data;
}

const uint8_t* Runner_GetDebugFile(uint32_t* size) {
  *size = g_DebugFileSize;
  return g_DebugFile;
}

// The tables go before the image, because loaders keep pointers into it and clearing them later
// could touch freed memory. The debug block and options.ini are released separately, and the
// format level returns to its unread value of 0.
void Runner_FreeGameFile() {
  Extension_Clear();
  Path_FreeAll();
  TimeLine_FreeAll();
  Options_ClearHeader();
  Options_FreeConstants();
  g_GameOptions.optionText = nullptr;
  Runner_ForgetChunkTables();
  Runner_ClearLoadError();
  Runner_AdoptFileImage(nullptr, 0);
  ForgetDebugFile();
  Runner_CloseOptionsIni();
  g_FormatLevel = 0;
}
