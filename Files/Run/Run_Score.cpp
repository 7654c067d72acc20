// The highscore table and its file "hiscore.dat".
#include "Files/Run/Run_Score.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

// Keeps a sorted ten-place score table in memory and moves it to and from a small binary file.
// Score_Reset has to run before Score_Init, because it overwrites every place and would wipe a
// loaded table. Names are heap blocks owned by their entries, so changes go through SetName or
// move the pointers with care. Only Score_Add raises the changed flag, and Score_Quit consults it
// to decide whether to write.
ScoreDisplaySettings g_ScoreDisplay;

namespace {

struct HighscoreEntry {
  char* name;  // tracked block, or null
  int32_t score;
};

HighscoreEntry g_Highscores[kHighscorePlaces] = {};
bool g_HighscoresChanged = false;

constexpr const char* kHighscoreFile = "hiscore.dat";
constexpr uint32_t kLongestName = 256;
constexpr uint8_t kFillByte = 0xF0;

// Takes ownership of name, which must be a tracked block or null, never a literal, since the next
// replacement frees it.
void SetName(HighscoreEntry* entry, char* name) {
  MemoryManager_Free(entry->name);
  entry->name = name;
}

// The outer modulo turns a full 4 into 0: length 5 gives 3 fill bytes, length 8 gives none.
uint32_t FillAfter(uint32_t length) { return (4 - length % 4) % 4; }

// A name as the table keeps it: cut to the longest the file form reads back, on a character boundary.
char* KeptName(const char* name) {
  if (name == nullptr) return nullptr;
  size_t length = Utf8_CutLength(name, std::strlen(name), kLongestName);
  auto* copy = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to unsigned before shifting; a promoted signed int would have its sign bit
// hit by a top byte of 0x80 or more.
uint32_t GetU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

bool SavePathOf(char* path, int32_t size) { return LoadSave_GetSavePath(path, size, kHighscoreFile); }

}  // namespace

void Score_SetDisplayText(char** holder, const char* text) {
  MemoryManager_Free(*holder);
  *holder = text != nullptr ? StringDuplicate(text) : nullptr;
}

void Score_Reset() {
  ScoreDisplaySettings& d = g_ScoreDisplay;
  Score_SetDisplayText(&d.fontName, "Times New Roman");
  Score_SetDisplayText(&d.caption, "Top Ten Players");
  Score_SetDisplayText(&d.emptyName, "<nobody>");
  Score_SetDisplayText(&d.closeHint, "press <Escape> to close");
  d.background = -1;
  d.backColour = 0xF0FBFF;
  d.newEntryColour = 0xFF;
  d.otherColour = 0;
  d.fontSize = 12;
  d.border = true;
  // Comes after emptyName is set, because Score_Clear copies that text into every place.
  Score_Clear();
}

void Score_Clear() {
  for (HighscoreEntry& entry : g_Highscores) {
    SetName(&entry, g_ScoreDisplay.emptyName != nullptr ? StringDuplicate(g_ScoreDisplay.emptyName) : nullptr);
    entry.score = 0;
  }
}

void Score_Init() {
  char path[1024];
  if (SavePathOf(path, sizeof path)) Score_Load(path);
}

void Score_Quit() {
  // Saving has to precede the freeing below. Without a save path the flag is dropped, so the
  // change does not carry over into a later run.
  if (g_HighscoresChanged) {
    char path[1024];
    if (SavePathOf(path, sizeof path))
      Score_Save(path);
    else
      g_HighscoresChanged = false;
  }
  for (HighscoreEntry& entry : g_Highscores) {
    SetName(&entry, nullptr);
    entry.score = 0;
  }
  ScoreDisplaySettings& d = g_ScoreDisplay;
  for (char** text : {&d.fontName, &d.caption, &d.emptyName, &d.closeHint}) Score_SetDisplayText(text, nullptr);
}

void Score_CreateForm() {}

void Score_Add(const char* name, int32_t score) {
  // Skips scores that are equal or higher, so a 40 added to 50, 40, 30 lands third. A score of 0
  // finds no place in a freshly cleared table.
  int32_t place = 0;
  while (place < kHighscorePlaces && g_Highscores[place].score >= score) ++place;
  if (place == kHighscorePlaces) return;
  // The last name is freed first because the shift overwrites its pointer. Afterwards the entry at
  // place still shares its pointer with the one below, so it is assigned directly; SetName would
  // free a name still in use.
  MemoryManager_Free(g_Highscores[kHighscorePlaces - 1].name);
  for (int32_t i = kHighscorePlaces - 1; i > place; --i) g_Highscores[i] = g_Highscores[i - 1];
  g_Highscores[place].name = KeptName(name);
  g_Highscores[place].score = score;
  g_HighscoresChanged = true;
}

// The returned text still belongs to the table and is valid only until that name is replaced or
// dropped.
const char* Score_GetName(int32_t place) {
  return place >= 1 && place <= kHighscorePlaces ? g_Highscores[place - 1].name : nullptr;
}

int32_t Score_GetValue(int32_t place) {
  return place >= 1 && place <= kHighscorePlaces ? g_Highscores[place - 1].score : 0;
}

void Score_SetEntry(int32_t place, const char* name, int32_t score) {
  if (place < 1 || place > kHighscorePlaces) return;
  // The copy is made before SetName frees the old name, so passing the place's own current name
  // works. The order of scores is not restored here.
  SetName(&g_Highscores[place - 1], KeptName(name != nullptr ? name : ""));
  g_Highscores[place - 1].score = score;
}

void Score_Show() {}

void Score_Draw(double x1, double y1, double x2, double y2, const ScoreTextDrawing* drawing) {
  static const ScoreTextDrawing kGameText = {GR_Text_Draw, GR_Text_Width};
  if (drawing == nullptr) drawing = &kGameText;
  int32_t x = Real_RoundInt32(x1);
  int32_t y = Real_RoundInt32(y1);
  int32_t width = Real_RoundInt32(x2 - x1);
  // The step is rounded once and then added per row: a height of 104 gives 10, so the last row
  // starts 90 below the first.
  int32_t step = Real_RoundInt32((y2 - y1) / 10.0);
  for (const HighscoreEntry& entry : g_Highscores) {
    drawing->draw(static_cast<float>(x), static_cast<float>(y), entry.name != nullptr ? entry.name : "", -1, -1);
    std::string score = std::to_string(entry.score);
    float scoreWidth = static_cast<float>(drawing->width(score.c_str(), -1, -1));
    // Right-aligns the score: with x1 10, x2 310 and a text 40 wide, it starts at 270.
    drawing->draw(static_cast<float>(x + width) - scoreWidth, static_cast<float>(y), score.c_str(), -1, -1);
    y += step;
  }
}

bool Score_Changed() { return g_HighscoresChanged; }

void Score_Save(const char* path) {
  std::vector<uint8_t> bytes = {'H', 'I', 'S', 'C'};
  PutU32(&bytes, 0);  // the file's size, filled in at the end
  for (const HighscoreEntry& entry : g_Highscores) {
    // A null name and an empty one both write length 0, and both read back as null.
    uint32_t length = entry.name != nullptr ? static_cast<uint32_t>(std::strlen(entry.name)) : 0;
    PutU32(&bytes, length);
    bytes.insert(bytes.end(), entry.name, entry.name + length);
    bytes.insert(bytes.end(), FillAfter(length), kFillByte);
    PutU32(&bytes, static_cast<uint32_t>(entry.score));
  }
  // Counts the 8-byte header too: ten "<nobody>" records of 16 bytes make 168.
  uint32_t size = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  // The game's save folder is made on its first write.
  File_CreateDirectoriesFor(path);
  if (!LoadSave_ReplaceFile(path, bytes.data(), static_cast<int32_t>(bytes.size())))
    g_Console->Output("WARNING: Highscores not saved, %s could not be written: %s\n", path, std::strerror(errno));
  // Cleared even after a failed write, so Score_Quit does not try again.
  g_HighscoresChanged = false;
}

void Score_Load(const char* path) {
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
  if (bytes != nullptr) Score_LoadBytes(bytes, size);
  MemoryManager_Free(bytes);
  g_HighscoresChanged = false;
}

bool Score_LoadBytes(const uint8_t* bytes, int32_t size) {
  // The size test comes first so the header reads stay in bounds. A stated size above the real one
  // means a truncated file; a smaller one is accepted.
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, "HISC", 4) != 0 ||
      GetU32(bytes + 4) > static_cast<uint32_t>(size))
    return false;
  // Each place is taken only when its whole record lies inside the file; the first record that does not,
  // or that claims a name longer than 256 bytes, ends the reading and the places from it on stay.
  size_t at = 8;
  size_t end = static_cast<size_t>(size);
  for (HighscoreEntry& entry : g_Highscores) {
    // at never passes end, so this unsigned subtraction cannot wrap.
    if (end - at < 4) break;
    uint32_t length = GetU32(bytes + at);
    if (length > kLongestName) break;
    // A 5-byte name gives 4 + 5 + 3 + 4 = 16, with the score in the last 4 bytes.
    size_t record = 4 + static_cast<size_t>(length) + FillAfter(length) + 4;
    if (end - at < record) break;
    char* name = nullptr;
    if (length > 0) {
      name = static_cast<char*>(MEM_ALLOC(length + 1, false));
      std::memcpy(name, bytes + at + 4, length);
      name[length] = '\0';
    }
    SetName(&entry, name);
    entry.score = static_cast<int32_t>(GetU32(bytes + at + record - 4));
    at += record;
  }
  g_HighscoresChanged = false;
  return true;
}
