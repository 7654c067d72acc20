// The loaded game's general settings (the GEN8 record), its options (the OPTN record), the option
// defaults restored before every second chunk walk, and the game's constants.
#pragma once

#include <cstddef>
#include <cstdint>

// The general settings, decoded from the record in the file image (fields a format version lacks keep
// their defaults). Strings point into the image; null when the record holds no text.
struct GameHeader {
  const uint8_t* record = nullptr;  // the chunk data in the image; null before a file is read
  uint32_t length = 0;
  uint8_t debugDisabled = 1;  // 0 lets the debugger server start; bit 0 clear makes debug_mode true
  uint8_t version = 0;
  const char* configName = nullptr;
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  int32_t gameId = 0;
  int64_t words18[2] = {0, 0};  // four words kept as two 64-bit values; nothing uses them
  const char* name = nullptr;
  int32_t windowWidth = 800;
  int32_t windowHeight = 480;
  uint32_t flags = 2;
  int32_t word48 = 0;  // with value4C and word5C: kept, no effect
  uint8_t value4C[16] = {};
  int64_t word5C = 0;
  const char* displayName = nullptr;
  int64_t value68 = 0;
  uint64_t featureFlags = ~0ull;  // before version 12 every feature is on
  int32_t steamAppId = 0;
  int32_t debuggerPort = 6502;
  uint32_t roomOrderCount = 0;
  const uint8_t* roomOrder = nullptr;  // roomOrderCount little-endian u32 room indices in the image
};
extern GameHeader g_GameHeader;

// The oldest and newest general-settings format versions this runner reads.
constexpr uint8_t kHeaderVersionFirst = 8;
constexpr uint8_t kHeaderVersionLast = 14;

// Flags word of the general settings.
constexpr uint32_t kHeaderFullscreen = 0x1;
constexpr uint32_t kHeaderSteamGame = 0x1000;
constexpr uint32_t kHeaderRoamingSaveFolder = 0x2000;

// Byte offset of the room order's count in a record of the given format version.
uint32_t Options_RoomOrderOffset(uint8_t version);
// The room index at position i of the room order (i below roomOrderCount).
int32_t Options_RoomOrderAt(uint32_t i);

// First walk: the settings the start-up needs. Second walk: the same record again, the ids and the room
// order handed to the rooms. Both report a damaged record through Runner_BadFile and return false.
bool Runner_ReadHeaderFirstPass(const uint8_t* data, uint32_t length);
bool Runner_ReadHeader(const uint8_t* data, uint32_t length, const uint8_t* image);
void Options_ClearHeader();  // forgets the record (the image is going away)

// Option flags, as bits of the new layout's flag word; the old layout's words map onto the same bits.
enum : uint32_t {
  kOptionFullscreen = 0x1,
  kOptionNewAudio = 0x4,
  kOptionShowCursor = 0x10,
  kOptionSetDisplayMode = 0x80,
  kOptionAltEnterFullscreen = 0x200,
  kOptionFreezeWhenInactive = 0x8000,
  kOptionErrorsFatal = 0x200000,
  kOptionUnsetVariableErrors = 0x400000,
};

struct GameOptions {
  uint32_t flags;  // the bits above and the ones without effect
  int32_t optionA;
  int32_t windowColour;
  int32_t colourDepth;  // 1: 16 bits, 2: 32 bits
  int32_t resolution;   // 1..6
  int32_t frequency;    // 1..5
  int32_t optionB;
  int32_t optionC;
  int32_t optionD;
  const char* optionText;  // in the image; null when the chunk names none
};
extern GameOptions g_GameOptions;
extern bool g_AudioEngineOn;  // the options select the new audio engine

// The game's constants: two parallel arrays of owned texts (an entry may be null), read by the constant
// table's preparation.
extern int32_t g_ConstantCount;
extern char** g_ConstantNames;
extern char** g_ConstantValues;
// The values of the constants "VersionMajor" and "VersionMinor" (shown by the debug overlay).
extern int32_t g_GameVersionMajor;
extern int32_t g_GameVersionMinor;

void Options_SetDefaults();
bool Options_LoadChunk(const uint8_t* data, uint32_t length, const uint8_t* image);
void Options_FreeConstants();

// What the run loop and the folder caches read.
const char* Options_GetGameName();     // null before the file is read
const char* Options_GetDisplayName();  // the game's display name (UTF-8), the first window caption; "" when none
uint32_t Options_GetFlags();
uint8_t Options_GetDebugDisabled();
int32_t Options_GetWindowWidth();
int32_t Options_GetWindowHeight();
bool Options_GetNewDebugger();  // options.ini "NewDebugger" or "debugIP"
struct RunDisplayOptions {
  bool setDisplayMode;
  int32_t colourDepth;  // 1: 16 bits, 2: 32 bits
  int32_t resolution;   // 1..6
  int32_t frequency;    // 1..5
};
RunDisplayOptions Options_GetDisplayOptions();
