// The two walks over the game file's chunks: the container, the code and string tables, the variable and
// function fix-up chains, the texture hand-off, and the dispatch of every chunk to its loader.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Font/Font_List.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Options.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

bool g_BytecodeMode = false;
int32_t g_FormatLevel = 0;

namespace {

constexpr uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

constexpr uint32_t kTagGen8 = Tag("GEN8"), kTagGen7 = Tag("GEN7"), kTagGenl = Tag("GENL");
constexpr uint32_t kTagOptn = Tag("OPTN"), kTagExtn = Tag("EXTN"), kTagSond = Tag("SOND"), kTagAgrp = Tag("AGRP");
constexpr uint32_t kTagSprt = Tag("SPRT"), kTagBgnd = Tag("BGND"), kTagPath = Tag("PATH"), kTagScpt = Tag("SCPT");
constexpr uint32_t kTagShdr = Tag("SHDR"), kTagFont = Tag("FONT"), kTagTmln = Tag("TMLN"), kTagObjt = Tag("OBJT");
constexpr uint32_t kTagRoom = Tag("ROOM"), kTagDafl = Tag("DAFL"), kTagTpag = Tag("TPAG"), kTagCode = Tag("CODE");
constexpr uint32_t kTagVari = Tag("VARI"), kTagFunc = Tag("FUNC"), kTagStrg = Tag("STRG"), kTagTxtr = Tag("TXTR");
constexpr uint32_t kTagAudo = Tag("AUDO"), kTagHelp = Tag("HELP"), kTagStat = Tag("STAT");

constexpr uint32_t kKnownTags[] = {kTagGen8, kTagGen7, kTagGenl, kTagOptn, kTagExtn, kTagSond, kTagAgrp,
                                   kTagSprt, kTagBgnd, kTagPath, kTagScpt, kTagShdr, kTagFont, kTagTmln,
                                   kTagObjt, kTagRoom, kTagDafl, kTagTpag, kTagCode, kTagVari, kTagFunc,
                                   kTagStrg, kTagTxtr, kTagAudo, kTagHelp, kTagStat};

struct ChunkInfo {
  uint32_t tag;
  uint32_t at;  // file offset of the data
  uint32_t length;
};

std::vector<ChunkInfo> g_Chunks;  // found by the container scan, in file order

uint32_t g_StringCount = 0;
const uint8_t* g_StringOffsets = nullptr;
uint32_t g_CodeCount = 0;
const uint8_t* g_CodeOffsets = nullptr;
uint8_t* g_VariChunk = nullptr;
uint32_t g_VariWords = 0;
uint32_t g_PageEntryCount = 0;
const uint8_t* g_PageEntryOffsets = nullptr;  // the TPAG table
std::vector<int32_t> g_TextureTable;          // texture slot of each TXTR entry

// One bit per byte of [g_CodeLow, g_CodeHigh): set where an instruction that is still unpatched begins.
// The fix-up chains may only land on such a word, and each patch clears its bit, so a chain can neither
// leave the code nor visit an instruction twice.
std::vector<uint8_t> g_InstructionStarts;
uint32_t g_CodeLow = 0, g_CodeHigh = 0;

std::string TagText(uint32_t tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
    text += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  }
  return text;
}

bool IsStart(uint64_t at) {
  if (at < g_CodeLow || at >= g_CodeHigh) return false;
  uint64_t bit = at - g_CodeLow;
  return (g_InstructionStarts[bit >> 3] >> (bit & 7) & 1) != 0;
}
void ClearStart(uint64_t at) {
  uint64_t bit = at - g_CodeLow;
  g_InstructionStarts[bit >> 3] &= static_cast<uint8_t>(~(1u << (bit & 7)));
}

// Bytes of the operand behind an instruction word whose opcode has 0x40, by its first type field: f64 and
// i64 8; f32, i32, bool, variable reference and string index 4; the others none.
constexpr uint8_t kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

enum class OpKind : uint8_t { Unknown, Plain, Branch, Push };

// The opcodes of the instruction set by kind: 0x03-0x16 the operators, pop, dup, ret, exit, popz, call
// and break; the branches b, bt, bf, pushenv and popenv; push.
constexpr std::array<OpKind, 256> MakeOpKinds() {
  std::array<OpKind, 256> kinds{};
  for (uint32_t op = 0x03; op <= 0x16; ++op) kinds[op] = OpKind::Plain;
  for (uint32_t op : {0x41, 0x82, 0x9D, 0x9E, 0x9F, 0xDA, 0xFF}) kinds[op] = OpKind::Plain;
  for (uint32_t op : {0xB7, 0xB8, 0xB9, 0xBB, 0xBC}) kinds[op] = OpKind::Branch;
  kinds[0xC0] = OpKind::Push;
  return kinds;
}
constexpr std::array<OpKind, 256> kOpKinds = MakeOpKinds();

bool ScanContainer(const uint8_t* image, uint32_t size) {
  g_Chunks.clear();
  if (size < 8) {
    Runner_BadFile("the file is %u bytes long, too short for a game file", size);
    return false;
  }
  uint32_t form = GameFile_Get32(image + 4);
  if (form != size - 8) {
    Runner_BadFile("the FORM length %u does not match the file size %u less 8", form, size);
    return false;
  }
  std::vector<uint32_t> seen;
  for (uint64_t at = 8; at < size;) {
    if (size - at < 8) {
      Runner_BadFile("the chunk header at %llu is cut off by the end of the file", static_cast<unsigned long long>(at));
      return false;
    }
    uint32_t tag = GameFile_Get32(image + at);
    uint32_t length = GameFile_Get32(image + at + 4);
    if (length > size - at - 8) {
      Runner_BadFile("chunk %s at %llu: its length %u runs past the end of the file", TagText(tag).c_str(),
                     static_cast<unsigned long long>(at), length);
      return false;
    }
    bool known = std::find(std::begin(kKnownTags), std::end(kKnownTags), tag) != std::end(kKnownTags);
    bool general = tag == kTagGen8 || tag == kTagGen7 || tag == kTagGenl;
    uint32_t key = general ? kTagGen8 : tag;
    if (known && std::find(seen.begin(), seen.end(), key) != seen.end()) {
      Runner_BadFile("chunk %s appears twice", TagText(tag).c_str());
      return false;
    }
    if (known) seen.push_back(key);
    g_Chunks.push_back({tag, static_cast<uint32_t>(at + 8), length});
    at += 8 + static_cast<uint64_t>(length);
  }
  if (std::find(seen.begin(), seen.end(), kTagGen8) == seen.end()) {
    Runner_BadFile("the file has no general settings chunk (GEN8)");
    return false;
  }
  return true;
}

// The code table: every entry inside the CODE chunk after its table, no two entries overlapping (two may
// share the same bytes), its instructions known, each operand inside the entry and each branch landing on
// an instruction of the entry (or its end). Done before any fix-up, wherever the CODE chunk lies. The
// fix-ups write into the entries, so they must not reach a table, a header or another chunk that was
// checked before them.
bool CheckCode(const uint8_t* image, uint32_t size) {
  const ChunkInfo* code = nullptr;
  for (const ChunkInfo& c : g_Chunks)
    if (c.tag == kTagCode && c.length > 0) code = &c;
  if (code == nullptr) return true;
  GameFileReader reader(image, size);
  uint32_t count;
  if (!reader.Table(code->at, static_cast<uint64_t>(code->at) + code->length, &count)) {
    Runner_BadFile("the code table (CODE) does not fit its chunk of %u bytes", code->length);
    return false;
  }
  const uint8_t* offsets = image + code->at + 4;
  uint64_t first = static_cast<uint64_t>(code->at) + 4 + 4ull * count;
  uint64_t end = static_cast<uint64_t>(code->at) + code->length;

  struct Range {
    uint32_t start, end;  // of the code, after the entry's 8-byte header
    uint32_t index;
  };
  std::vector<Range> ranges;
  ranges.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(offsets + 4 * i);
    if (entry < first || entry > end || end - entry < 8) {
      Runner_BadFile("code entry %u (offset %u) lies outside the code chunk", i, entry);
      return false;
    }
    uint32_t nameOffset = GameFile_Get32(image + entry);
    if (nameOffset != 0 && reader.String(nameOffset) == nullptr) {
      Runner_BadFile("code entry %u: its name (offset %u) is not a string inside the file", i, nameOffset);
      return false;
    }
    uint32_t length = GameFile_Get32(image + entry + 4);
    if (length % 4 != 0 || length > end - entry - 8) {
      Runner_BadFile("code entry %u: its %u bytes of code do not lie whole inside the code chunk", i, length);
      return false;
    }
    ranges.push_back({entry + 8, entry + 8 + length, i});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  for (size_t k = 1; k < ranges.size(); ++k) {
    const Range& a = ranges[k - 1];
    const Range& b = ranges[k];
    bool same = a.start == b.start && a.end == b.end;  // two entries may share one piece of code
    if (!same && b.start - 8 < a.end) {                // b's header or code within a's code
      Runner_BadFile("code entries %u and %u overlap", a.index, b.index);
      return false;
    }
  }
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const Range& r) { return r.start == r.end; }),
               ranges.end());
  if (ranges.empty()) return true;
  g_CodeLow = ranges.front().start;
  g_CodeHigh = 0;
  for (const Range& r : ranges) g_CodeHigh = std::max(g_CodeHigh, r.end);
  g_InstructionStarts.assign((static_cast<size_t>(g_CodeHigh - g_CodeLow) + 7) / 8, 0);

  std::vector<uint32_t> branches;  // positions of the branch instructions of one entry
  for (size_t k = 0; k < ranges.size(); ++k) {
    const Range& r = ranges[k];
    if (k > 0 && ranges[k - 1].start == r.start) continue;  // shared code, checked once
    const uint8_t* code = image + r.start;
    uint32_t length = r.end - r.start;
    auto fail = [&](const char* what, uint32_t pc, uint32_t word) {
      const char* name = reader.StringOrEmpty(GameFile_Get32(image + r.start - 8));
      Runner_BadFile("code entry %u (%s): %s at %u (word 0x%08X)", r.index, Runner_Printable(name).c_str(), what, pc,
                     word);
      return false;
    };
    uint8_t* starts = g_InstructionStarts.data();
    uint32_t bit = r.start - g_CodeLow;  // of the entry's first byte
    for (uint32_t pc = 0; pc < length;) {
      uint32_t word = GameFile_Get32(code + pc);
      uint32_t op = word >> 24;
      OpKind kind = kOpKinds[op];
      if (kind == OpKind::Unknown) return fail("unknown instruction", pc, word);
      uint32_t type = (word >> 16) & 0xF;
      if (kind == OpKind::Push && type > 6 && type != 15) return fail("push of an unknown type", pc, word);
      uint32_t bytes = 4 + ((op & 0x40) != 0 ? kOperandBytes[type] : 0);
      if (bytes > length - pc) return fail("an instruction that runs past the end of its code", pc, word);
      starts[(bit + pc) >> 3] |= static_cast<uint8_t>(1u << ((bit + pc) & 7));
      bool breakOut = op == 0xBC && ((word >> 16) & 0xFF) == 0xF0;  // popenv leaving a with: no branch
      if (kind == OpKind::Branch && !breakOut) branches.push_back(pc);
      pc += bytes;
    }
    // Targets are checked once every instruction of the entry is known.
    for (uint32_t pc : branches) {
      uint32_t word = GameFile_Get32(code + pc);
      int64_t offset = static_cast<int32_t>(word << 8) >> 8;
      int64_t target = static_cast<int64_t>(pc) + offset * 4;
      if (target < 0 || target > length || (target < length && !IsStart(r.start + static_cast<uint64_t>(target))))
        return fail("a branch that leaves its code or lands inside an instruction", pc, word);
    }
    branches.clear();
  }
  return true;
}

bool LoadStrings(const uint8_t* chunk, uint32_t length) {
  GameFileReader reader;
  uint32_t at = static_cast<uint32_t>(chunk - reader.image());
  uint32_t count;
  if (!reader.Table(at, static_cast<uint64_t>(at) + length, &count)) {
    Runner_BadFile("the string table (STRG) does not fit its chunk of %u bytes", length);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    if (reader.String(static_cast<uint64_t>(entry) + 4) == nullptr) {
      Runner_BadFile("string %u (offset %u) does not lie whole inside the file", i, entry);
      return false;
    }
  }
  g_StringCount = count;
  g_StringOffsets = chunk + 4;
  return true;
}

// One fix-up chain being followed: count uses from the instruction at first; each use's operand word
// gets value (a variable keeps the three flag bits above its 29-bit id), and held the distance in bytes to
// the next use before: the signed low 29 bits for a variable, the whole signed word for a function.
struct Chain {
  const char* name;
  uint32_t count;
  uint32_t done;
  int64_t at;
  uint32_t value;
};

// Patches the chain's next use; false (reported) when it is not an unpatched instruction naming a
// variable (or calling a function).
bool StepChain(uint8_t* image, bool function, Chain* c) {
  int64_t at = c->at;
  bool ok = at >= 0 && IsStart(static_cast<uint64_t>(at));
  if (ok) {
    uint32_t word = GameFile_Get32(image + at);
    uint32_t op = word >> 24, type = (word >> 16) & 0xF;
    ok = function ? op == 0xDA && type == 2 : (op == 0xC0 && type == 5) || (op == 0x41 && (type == 5 || type == 2));
  }
  if (!ok) {
    Runner_BadFile("%s %s: use %u of %u (at %lld) is not an unpatched instruction that names a %s",
                   function ? "function" : "variable", Runner_Printable(c->name).c_str(), c->done + 1, c->count,
                   static_cast<long long>(at), function ? "function" : "variable");
    return false;
  }
  ClearStart(static_cast<uint64_t>(at));
  uint8_t* operand = image + at + 4;
  uint32_t old = GameFile_Get32(operand);
  int64_t distance;
  if (function) {
    distance = static_cast<int32_t>(old);
    GameFile_Put32(operand, c->value);
  } else {
    distance = static_cast<int32_t>(old << 3) >> 3;
    GameFile_Put32(operand, (old & 0xE0000000u) | (c->value & 0x1FFFFFFFu));
  }
  c->at = at + distance;
  ++c->done;
  if (c->at >= static_cast<int64_t>(g_CodeLow) && c->at < static_cast<int64_t>(g_CodeHigh)) {
    __builtin_prefetch(image + c->at, 1);
    __builtin_prefetch(&g_InstructionStarts[static_cast<uint64_t>(c->at - g_CodeLow) >> 3], 1);
  }
  return true;
}

// Follows the chains a few at a time, one use of each in turn: the next use of a chain lies far away in
// the code, and its memory is fetched while the other chains are stepped.
bool PatchChains(uint8_t* image, bool function, std::vector<Chain>& chains) {
  constexpr size_t kLanes = 16;
  Chain* lanes[kLanes];
  size_t next = 0, active = 0;
  for (;;) {
    while (active < kLanes && next < chains.size()) {
      Chain* c = &chains[next++];
      if (c->count > 0) lanes[active++] = c;
    }
    if (active == 0) return true;
    for (size_t i = 0; i < active;) {
      if (!StepChain(image, function, lanes[i])) return false;
      if (lanes[i]->done == lanes[i]->count)
        lanes[i] = lanes[--active];
      else
        ++i;
    }
  }
}

bool PatchReferences(uint8_t* chunk, uint32_t length, uint8_t* image, bool functions) {
  const char* what = functions ? "function references (FUNC)" : "variable references (VARI)";
  if (length % 12 != 0) {
    Runner_BadFile("the %s are %u bytes long, not a multiple of 12", what, length);
    return false;
  }
  GameFileReader reader;
  std::vector<Chain> chains;
  chains.reserve(length / 12);
  for (uint32_t r = 0; r < length / 12; ++r) {
    const uint8_t* record = chunk + 12 * r;
    uint32_t nameOffset = GameFile_Get32(record);
    const char* name = reader.String(nameOffset);
    if (name == nullptr) {
      Runner_BadFile("%s record %u: its name (offset %u) is not a string inside the file", what, r, nameOffset);
      return false;
    }
    int32_t id;
    if (functions) {
      if (!Code_Function_Find(name, &id)) id = -1;
    } else {
      id = Code_Variable_FindOrAdd(name);
    }
    if (id < 0) {
      char text[1024];
      std::snprintf(
          text, sizeof text,
          functions ? "Error on load\nUnable to find function %s\n" : "Error on load\nUnable to find variable %s\n",
          name);
      Error_Show(text, true);
      Runner_FailLoad(text);
      return false;
    }
    chains.push_back({name, GameFile_Get32(record + 4), 0, GameFile_Get32(record + 8), static_cast<uint32_t>(id)});
  }
  return PatchChains(image, functions, chains);
}

// The texture page entries are written in place (their texture word now, their drawn size later), so
// each must lie inside the TPAG chunk after its table, where no other checked data can be.
bool CheckPageEntries(const uint8_t* chunk, uint32_t length) {
  GameFileReader reader;
  uint32_t at = static_cast<uint32_t>(chunk - reader.image());
  uint32_t count;
  if (!reader.Table(at, static_cast<uint64_t>(at) + length, &count)) {
    Runner_BadFile("the texture page table (TPAG) does not fit its chunk of %u bytes", length);
    return false;
  }
  constexpr uint32_t kPageEntryBytes = 22;
  uint64_t first = static_cast<uint64_t>(at) + 4 + 4ull * count;
  uint64_t end = static_cast<uint64_t>(at) + length;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    if (entry < first || entry > end || end - entry < kPageEntryBytes) {
      Runner_BadFile("texture page entry %u (offset %u) lies outside the texture page chunk", i, entry);
      return false;
    }
  }
  return true;
}

// The entries get their script handles in file order.
bool StorePageEntries(uint8_t* chunk, uint32_t length, uint8_t* image) {
  if (!CheckPageEntries(chunk, length)) return false;
  g_PageEntryCount = GameFile_Get32(chunk);
  g_PageEntryOffsets = chunk + 4;
  GR_TPE_ResetTable();
  for (uint32_t i = 0; i < g_PageEntryCount; ++i)
    GR_TPE_Register(reinterpret_cast<TexturePageEntry*>(image + GameFile_Get32(g_PageEntryOffsets + 4 * i)));
  return true;
}

// Each texture's entry and the first byte of its image data lie inside the image.
bool CheckTextures(const uint8_t* chunk, uint32_t length) {
  GameFileReader reader;
  uint32_t at = static_cast<uint32_t>(chunk - reader.image());
  uint32_t count;
  if (!reader.Table(at, static_cast<uint64_t>(at) + length, &count)) {
    Runner_BadFile("the texture table (TXTR) does not fit its chunk of %u bytes", length);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    uint32_t data;
    if (!reader.Has(entry, 8) || !reader.U32(static_cast<uint64_t>(entry) + 4, &data) || !reader.Has(data, 1)) {
      Runner_BadFile("texture %u (entry offset %u) or its image data lies outside the file", i, entry);
      return false;
    }
  }
  return true;
}

// The chunks whose loaders go on reading the image, checked whole before anything is loaded (and before
// a window is opened for a file that cannot be played).
bool CheckResources(const uint8_t* image) {
  for (const ChunkInfo& c : g_Chunks) {
    if (c.length == 0) continue;
    const uint8_t* data = image + c.at;
    bool ok = true;
    switch (c.tag) {
      case kTagScpt:
        ok = Runner_CheckScripts(data, c.length);
        break;
      case kTagObjt:
        ok = Runner_CheckObjects(data, c.length);
        break;
      case kTagRoom:
        ok = Runner_CheckRooms(data, c.length);
        break;
      case kTagPath:
        ok = Runner_CheckPaths(data, c.length);
        break;
      case kTagTmln:
        ok = Runner_CheckTimelines(data, c.length);
        break;
      case kTagTpag:
        ok = CheckPageEntries(data, c.length);
        break;
      case kTagTxtr:
        ok = CheckTextures(data, c.length);
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void ResetTables() {
  g_Chunks.clear();
  g_StringCount = 0;
  g_StringOffsets = nullptr;
  g_CodeCount = 0;
  g_CodeOffsets = nullptr;
  g_VariChunk = nullptr;
  g_VariWords = 0;
  g_PageEntryCount = 0;
  g_PageEntryOffsets = nullptr;
  g_TextureTable.clear();
  GR_TPE_ResetTable();
  g_InstructionStarts.clear();
  g_InstructionStarts.shrink_to_fit();
  g_CodeLow = g_CodeHigh = 0;
  g_BytecodeMode = false;
}

}  // namespace

void Runner_ForgetChunkTables() {
  ResetTables();
  g_TextureTable.shrink_to_fit();
  g_Chunks.shrink_to_fit();
}

void Runner_LoadFirstPass(uint8_t* image, size_t size) {
  ResetTables();
  Runner_ClearLoadError();
  if (image == nullptr) return;
  uint32_t size32 = static_cast<uint32_t>(size);
  if (!ScanContainer(image, size32) || !CheckCode(image, size32)) return;
  for (const ChunkInfo& c : g_Chunks) {
    if (c.length == 0) continue;
    uint8_t* data = image + c.at;
    if (c.tag == kTagGen8 || c.tag == kTagGen7 || c.tag == kTagGenl) {
      g_Console->Output("Get Header Information\n");
      if (!Runner_ReadHeaderFirstPass(data, c.length)) return;
      g_Console->Output("InitVNLFunctions\n");
      RegisterBuiltinFamilies();
    } else if (c.tag == kTagCode) {
      g_Console->Output("Code_Load()\n");
      g_BytecodeMode = true;
      g_CodeCount = GameFile_Get32(data);
      g_CodeOffsets = data + 4;
    } else if (c.tag == kTagStrg) {
      g_Console->Output("ID_STRG\n");
      if (!LoadStrings(data, c.length)) return;
    } else if (c.tag == kTagVari) {
      g_Console->Output("VARI_Load()\n");
      if (!Runner_PatchVariables(data, c.length, image)) return;
      g_VariChunk = data;
      g_VariWords = c.length / 4;
    }
  }
  CheckResources(image);
}

bool Runner_PatchVariables(uint8_t* chunk, uint32_t length, uint8_t* image) {
  return PatchReferences(chunk, length, image, false);
}

bool Runner_PatchFunctions(uint8_t* chunk, uint32_t length, uint8_t* image) {
  return PatchReferences(chunk, length, image, true);
}

// Every entry's instructions were stepped through and checked when the first walk met the code table.
bool Runner_LoadCode(uint8_t*, uint32_t, uint8_t*) { return true; }

bool Runner_LoadTextures(uint8_t* chunk, uint32_t length, uint8_t* image) {
  if (!CheckTextures(chunk, length)) return false;
  uint32_t count = GameFile_Get32(chunk);
  g_TextureTable.assign(count, -1);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    uint32_t flag = GameFile_Get32(image + entry) & 1;
    uint32_t data = GameFile_Get32(image + entry + 4);
    // The image data may run at most to the end of the file, however long the chunk says it is.
    uint32_t bound = std::min(length, g_GameDataFileSize - data);
    g_TextureTable[i] = GR_Texture_CreateFromData(image + data, bound, 0, flag);
  }
  for (uint32_t j = 0; j < g_PageEntryCount; ++j) {
    uint8_t* entry = image + GameFile_Get32(g_PageEntryOffsets + 4 * j);
    int16_t texture = static_cast<int16_t>(entry[20] | entry[21] << 8);
    if (texture < 0 || static_cast<uint32_t>(texture) >= count) {
      g_Console->Output("what!!!!\n");
      continue;
    }
    int32_t slot = g_TextureTable[static_cast<uint32_t>(texture)];
    entry[20] = static_cast<uint8_t>(slot);
    entry[21] = static_cast<uint8_t>(slot >> 8);
  }
  return true;
}

bool Runner_LoadChunks(uint8_t* image, size_t) {
  g_Console->Output("initialise everything!\n");
  Sound_Clear();
  Sprite_Clear();
  Background_Clear();
  Path_FreeAll();
  Script_Clear();
  Font_ClearAll();
  GR_Shader_FreeAll();
  TimeLine_Reset();
  Object_FreeAll();
  Room_ResetTable();
  Options_SetDefaults();
  if (image == nullptr || Runner_GetLoadError() != nullptr) return false;

  bool result = true;
  for (const ChunkInfo& c : g_Chunks) {
    g_Console->Output("Process Chunk: %s   %d\n", TagText(c.tag).c_str(), static_cast<int>(c.length));
    if (c.length == 0) continue;
    uint8_t* data = image + c.at;
    uint32_t n = c.length;
    switch (c.tag) {
      case kTagGen8:
        Runner_ReadHeader(data, n, image);
        break;
      case kTagGen7:
      case kTagGenl:
        g_FormatLevel = 700;
        Runner_ReadHeader(data, n, image);
        break;
      case kTagOptn:
        Options_LoadChunk(data, n, image);
        break;
      case kTagExtn:
        Extension_LoadChunk(data, n, image);
        break;
      case kTagSond:
        if (g_AudioEngineOn)
          Audio_Load(data, n, image);
        else
          Sound_Init(data, n, image);
        break;
      case kTagAgrp:
        if (g_AudioEngineOn) AudioGroup_Load(data, n, image);
        break;
      case kTagSprt:
        Sprite_Load(data, n, image);
        break;
      case kTagBgnd:
        Background_Load(data, n, image);
        break;
      case kTagPath:
        Path_LoadChunk(data, n, image);
        break;
      case kTagScpt:
        Script_LoadChunk(data, n, image);
        break;
      case kTagShdr:
        GR_Shader_LoadChunk(data, n, image);
        break;
      case kTagFont:
        Font_Load(data, n, image);
        break;
      case kTagTmln:
        TimeLine_LoadChunk(data, n, image);
        break;
      case kTagObjt:
        Object_LoadChunk(data, n, image);
        break;
      case kTagRoom:
        Room_LoadChunk(data, n, image);
        break;
      case kTagTpag:
        StorePageEntries(data, n, image);
        break;
      case kTagTxtr:
        Runner_LoadTextures(data, n, image);
        break;
      case kTagCode:
        Runner_LoadCode(data, n, image);
        break;
      case kTagFunc:
        Runner_PatchFunctions(data, n, image);
        break;
      case kTagAudo:
        if (g_AudioEngineOn)
          Audio_WAVs(data, n, image, 0);
        else
          Wave_Init(data, n, image);
        break;
      case kTagStrg:
      case kTagVari:
      case kTagDafl:
      case kTagHelp:
      case kTagStat:
        break;
      default:
        g_Console->Output("unknown Chunk %s:%d\n", TagText(c.tag).c_str(), static_cast<int32_t>(c.tag));
        result = false;
        break;
    }
    if (Runner_GetLoadError() != nullptr) return false;  // a damaged chunk: nothing after it is read
  }
  // Sprites and backgrounds come before the texture page items they point at.
  if (!Sprite_CheckPageEntries() || !Background_CheckPageEntries()) return false;
  // The instruction map served the fix-ups; nothing reads it after the walk.
  g_InstructionStarts.clear();
  g_InstructionStarts.shrink_to_fit();
  g_CodeLow = g_CodeHigh = 0;
  return result;
}

bool LoadGameData() {
  g_Console->Output("LoadGameData()\n");
  return Runner_LoadChunks(g_GameDataFile, g_GameDataFileSize);
}

int32_t Runner_GetStringCount() { return static_cast<int32_t>(g_StringCount); }

const char* Runner_GetString(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= g_StringCount) return nullptr;
  return reinterpret_cast<const char*>(g_GameDataFile + GameFile_Get32(g_StringOffsets + 4 * index) + 4);
}

int32_t Runner_GetCodeCount() { return static_cast<int32_t>(g_CodeCount); }

bool Runner_GetCodeEntry(int32_t index, CodeEntryView* out) {
  if (index < 0 || static_cast<uint32_t>(index) >= g_CodeCount) return false;
  uint8_t* entry = g_GameDataFile + GameFile_Get32(g_CodeOffsets + 4 * index);
  uint32_t nameOffset = GameFile_Get32(entry);
  out->name = nameOffset != 0 ? reinterpret_cast<const char*>(g_GameDataFile + nameOffset) : "";
  out->length = GameFile_Get32(entry + 4);
  out->bytecode = entry + 8;
  return true;
}
