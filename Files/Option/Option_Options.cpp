// The options (OPTN) in their old and new layouts, the defaults restored before every second chunk walk,
// and the game's constants.
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/Graphics_Window.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Variable/Variable_List.h"
#include "Platform/MemoryManager.h"

// Reads the OPTN chunk into the shared options and keeps the game's constants as owned copies of
// their texts. The sign of the chunk's first word selects one of two layouts; both end up in the
// same flag bits and fields, and then share the steps that update the dependent globals and load
// the constants. Restoring the defaults frees the constants and resets most flags, but keeps the
// audio engine bit. The option text, unlike the constants, is a pointer into the file image.
GameOptions g_GameOptions;
bool g_AudioEngineOn = false;
int32_t g_ConstantCount = 0;
char** g_ConstantNames = nullptr;
char** g_ConstantValues = nullptr;
int32_t g_GameVersionMajor = 0;
int32_t g_GameVersionMinor = 0;

namespace {

// Slots allocated in both constant arrays. It can exceed g_ConstantCount after a shorter list is
// loaded, and the slots beyond the count may still own texts.
int32_t g_ConstantCapacity = 0;

// Bits the defaults leave as they were: the audio engine choice and three bits without effect.
constexpr uint32_t kOptionsKept = kOptionNewAudio | 0x800000 | 0x1000000 | 0x2000000;
// Together these bits make 0x57E10.
constexpr uint32_t kOptionsDefault =
    kOptionShowCursor | kOptionAltEnterFullscreen | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
// The new layout's flag word: bits above bit 25 are not read.
constexpr uint32_t kOptionsReadMask = 0x03FFFFFF;

int32_t Get32At(const uint8_t* data, uint32_t at) { return static_cast<int32_t>(GameFile_Get32(data + at)); }

// The option text: stored only as a pointer, which nothing reads; an offset that is not a string leaves none.
const char* OptionText(uint32_t offset) { return offset == 0 ? nullptr : GameFileReader().String(offset); }

// Makes the slot own a copy of text, or empties it when text is null. A block that is already
// large enough is reused, so a shorter text causes no new allocation.
void SetText(char** slot, const char* text) {
  if (text == nullptr) {
    MemoryManager_Free(*slot);
    *slot = nullptr;
    return;
  }
  // The count includes the terminating zero, which the copy below brings along.
  size_t n = std::strlen(text) + 1;
  if (*slot == nullptr || MemoryManager_GetSize(*slot) < n) {
    MemoryManager_Free(*slot);
    *slot = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(n), false));
  }
  std::memcpy(*slot, text, n);
}

// Loads a count followed by pairs of string offsets (name, value), each pair eight bytes long. An
// offset of 0 means no text and is accepted.
bool LoadConstants(const uint8_t* data, uint32_t length, uint32_t at) {
  if (length < at + 4) {
    Runner_BadFile("the options end before their constants (%u bytes)", length);
    return false;
  }
  uint32_t count = GameFile_Get32(data + at);
  // Bounds the count by the bytes left, without a multiplication that could overflow. With at =
  // 0x3C and 80 bytes in all, (80 - 60 - 4) / 8 = 2 constants fit. This also keeps the signed
  // casts and the byte size below in range.
  if (count > (length - at - 4) / 8) {
    Runner_BadFile("the options' %u constants run past the end of the chunk", count);
    return false;
  }
  GameFileReader reader;
  const uint8_t* pairs = data + at + 4;
  // Check every pair before changing anything.
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t half = 0; half < 2; ++half) {
      // The value of constant 2 lies 8 * 2 + 4 = 20 bytes after the start of the pairs.
      uint32_t offset = GameFile_Get32(pairs + 8 * i + 4 * half);
      if (offset != 0 && reader.String(offset) == nullptr) {
        Runner_BadFile("constant %u: its %s (offset %u) is not a string inside the file", i,
                       half == 0 ? "name" : "value", offset);
        return false;
      }
    }
  }
  // The arrays grow but are not shrunk here, so a reload with fewer constants reuses the slots and
  // their text blocks.
  if (static_cast<int32_t>(count) > g_ConstantCapacity) {
    uint32_t bytes = count * static_cast<uint32_t>(sizeof(char*));
    g_ConstantNames = static_cast<char**>(MEM_REALLOC(g_ConstantNames, bytes));
    g_ConstantValues = static_cast<char**>(MEM_REALLOC(g_ConstantValues, bytes));
    // Growing leaves the new slots undefined, and SetText looks at the old pointer to reuse or
    // free it, so they must be null first.
    for (uint32_t i = static_cast<uint32_t>(g_ConstantCapacity); i < count; ++i) {
      g_ConstantNames[i] = nullptr;
      g_ConstantValues[i] = nullptr;
    }
    g_ConstantCapacity = static_cast<int32_t>(count);
  }
  g_ConstantCount = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameOffset = GameFile_Get32(pairs + 8 * i);
    uint32_t valueOffset = GameFile_Get32(pairs + 8 * i + 4);
    const char* name = nameOffset != 0 ? reader.String(nameOffset) : nullptr;
    const char* value = valueOffset != 0 ? reader.String(valueOffset) : nullptr;
    SetText(&g_ConstantNames[i], name);
    SetText(&g_ConstantValues[i], value);
    // The slot has already been emptied by SetText; strcmp must not be given a null name.
    if (name == nullptr) continue;  // nothing to compare
    // A constant without a value counts as an empty text, for which atoi gives 0. If a name occurs
    // twice, the later one wins.
    if (std::strcmp(name, "VersionMajor") == 0) g_GameVersionMajor = std::atoi(value != nullptr ? value : "");
    if (std::strcmp(name, "VersionMinor") == 0) g_GameVersionMinor = std::atoi(value != nullptr ? value : "");
  }
  return true;
}

}  // namespace

// Goes through the capacity, not the count, so that texts left in slots beyond a shorter list are
// freed as well. The texts go before the arrays that hold their pointers, and the zeroed capacity
// makes the next load allocate anew.
void Options_FreeConstants() {
  for (int32_t i = 0; i < g_ConstantCapacity; ++i) {
    MemoryManager_Free(g_ConstantNames[i]);
    MemoryManager_Free(g_ConstantValues[i]);
  }
  MemoryManager_Free(g_ConstantNames);
  MemoryManager_Free(g_ConstantValues);
  g_ConstantNames = nullptr;
  g_ConstantValues = nullptr;
  g_ConstantCount = 0;
  g_ConstantCapacity = 0;
}

void Options_SetDefaults() {
  GameOptions& o = g_GameOptions;
  // Flags of 0x5 become 0x57E14: the audio bit 0x4 is kept, the fullscreen bit 0x1 is dropped and
  // the defaults are added.
  o.flags = (o.flags & kOptionsKept) | kOptionsDefault;
  o.optionA = 100;
  o.windowColour = 0xFFFFFF;
  o.colourDepth = 0;
  o.resolution = 0;
  o.frequency = 0;
  o.optionB = 0;
  o.optionC = 0;
  o.optionD = 255;
  // Points into the file image, so it is dropped and not freed.
  o.optionText = nullptr;
  Options_FreeConstants();
  g_UnsetVariableIsError = false;
  // The error dialogs keep what the command line chose: a "-noerrors" run stays without dialogs after
  // the game is prepared.
}

// Fills g_GameOptions from either layout. Each branch checks its full fixed length before storing
// anything and sets constantsAt to the end of its fixed part, where the constants start.
bool Options_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t*) {
  GameOptions& o = g_GameOptions;
  if (length < 4) {
    Runner_BadFile("the options are %u bytes long", length);
    return false;
  }
  uint32_t constantsAt;
  // A negative first word, such as 0xFFFFFFFF, marks the new layout, whose second word is its
  // version. In the old layout the same word is the fullscreen setting.
  if (Get32At(data, 0) < 0) {
    if (length < 8) {
      Runner_BadFile("the options are %u bytes long", length);
      return false;
    }
    if (Get32At(data, 4) != 2) return false;  // another layout version: nothing is read
    constexpr uint32_t kNewLayoutBytes = 0x3C;
    if (length < kNewLayoutBytes) {
      Runner_BadFile("the options are %u bytes long; their layout needs %u", length, kNewLayoutBytes);
      return false;
    }
    uint32_t flags = GameFile_Get32(data + 0x08) & kOptionsReadMask;
    // The command line's choice of a window overrides the file, here and in the old layout.
    if (g_RunOptions.inAWindow) flags &= ~kOptionFullscreen;
    o.flags = flags;
    o.optionA = Get32At(data, 0x10);
    o.windowColour = Get32At(data, 0x14);
    o.colourDepth = Get32At(data, 0x18);
    o.resolution = Get32At(data, 0x1C);
    o.frequency = Get32At(data, 0x20);
    o.optionB = Get32At(data, 0x24);
    o.optionC = Get32At(data, 0x28);
    o.optionText = OptionText(GameFile_Get32(data + 0x34));
    // Any non-zero word is stored as 1.
    o.optionD = Get32At(data, 0x38) != 0 ? 1 : 0;
    constantsAt = 0x3C;
  } else {
    constexpr uint32_t kOldLayoutBytes = 0x8C;
    if (length < kOldLayoutBytes) {
      Runner_BadFile("the options are %u bytes long; their layout needs %u", length, kOldLayoutBytes);
      return false;
    }
    // One word per setting, in this order; a non-zero word turns its bit on.
    static const struct {
      uint32_t at;
      uint32_t bit;
    } kWords[] = {
        {0x00, kOptionFullscreen},
        {0x04, 0x2},
        {0x08, kOptionNewAudio},
        {0x0C, 0x8},
        {0x10, kOptionShowCursor},
        {0x18, 0x20},
        {0x1C, 0x40},
        {0x24, kOptionSetDisplayMode},
        {0x34, 0x100},
        {0x3C, kOptionAltEnterFullscreen},
        {0x40, 0x400},
        {0x44, 0x800},
        {0x48, 0x1000},
        {0x4C, 0x2000},
        {0x50, 0x4000},
        {0x58, kOptionFreezeWhenInactive},
        {0x5C, 0x10000},
        {0x6C, 0x20000},
        {0x74, 0x40000},
        {0x7C, 0x100000},
        {0x80, kOptionErrorsFatal},
        {0x84, kOptionUnsetVariableErrors},
        {0x88, 0x800000},
    };
    // Starts from the current flags, so a bit that has no word in the table, such as 0x80000,
    // keeps its value. Bits that have a word are set or cleared by it.
    uint32_t flags = o.flags;
    for (const auto& w : kWords) {
      if (GameFile_Get32(data + w.at) != 0)
        flags |= w.bit;
      else
        flags &= ~w.bit;
    }
    flags &= ~(0x1000000u | 0x2000000u);  // the old layout has no words for them
    if (g_RunOptions.inAWindow) flags &= ~kOptionFullscreen;
    o.flags = flags;
    o.optionA = Get32At(data, 0x14);
    o.windowColour = Get32At(data, 0x20);
    o.colourDepth = Get32At(data, 0x28);
    o.resolution = Get32At(data, 0x2C);
    o.frequency = Get32At(data, 0x30);
    o.optionB = Get32At(data, 0x38);
    o.optionC = Get32At(data, 0x54);
    o.optionText = OptionText(GameFile_Get32(data + 0x68));
    o.optionD = Get32At(data, 0x70) != 0 ? 1 : 0;
    constantsAt = 0x8C;
  }
  // These globals mirror bits of the flags just stored, so this has to follow both branches.
  g_AudioEngineOn = (o.flags & kOptionNewAudio) != 0;
  g_UnsetVariableIsError = (o.flags & kOptionUnsetVariableErrors) != 0;
  GR_Window_SetColour(o.windowColour);
  // The constants come last: when they are rejected the result is false, but the settings above
  // have already been applied.
  return LoadConstants(data, length, constantsAt);
}

// Answers from a flag kept outside the options; the OPTN chunk has no part in it.
bool Options_GetNewDebugger() { return g_NewDebuggerFlag; }

// Returns a copy, so a later reload of the options does not change what the caller holds.
RunDisplayOptions Options_GetDisplayOptions() {
  const GameOptions& o = g_GameOptions;
  return {(o.flags & kOptionSetDisplayMode) != 0, o.colourDepth, o.resolution, o.frequency};
}
