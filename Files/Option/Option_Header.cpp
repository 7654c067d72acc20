// The general settings (GEN8): the record read by both chunk walks, by format version.
#include <cstring>

#include "Files/Option/Options.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"

// Decodes the GEN8 record into one shared header that the rest of the program reads through small
// getters. Both chunk walks run the same decoder on a local header and copy it to the global after
// every check has passed, so a rejected record leaves the previous header in place. The first walk
// also applies start-up settings, the second hands the room order to the rooms. Texts and the room
// order stay as pointers into the file image, so the header must be cleared before the image goes
// away.
GameHeader g_GameHeader;

// The room order follows the last field of each version, so the offset grows with each added
// field: version 11 adds eight bytes at 0x68, which moves the count from 0x68 to 0x70.
uint32_t Options_RoomOrderOffset(uint8_t version) {
  if (version < 8) return 0x24;
  switch (version) {
    case 8:
    case 9:
      return 0x64;
    case 10:
      return 0x68;
    case 11:
      return 0x70;
    case 12:
      return 0x78;
    case 13:
      return 0x7C;
    case 14:
      return 0x80;
    default:
      return 0x64;
  }
}

// Gives -1 when no record is loaded or i is past the end; otherwise reads the entry straight from
// the image.
int32_t Options_RoomOrderAt(uint32_t i) {
  if (g_GameHeader.roomOrder == nullptr || i >= g_GameHeader.roomOrderCount) return -1;
  return static_cast<int32_t>(GameFile_Get32(g_GameHeader.roomOrder + 4 * i));
}

namespace {

// The first word is the low half: words 1 and 2 give 0x0000000200000001. Widening before the shift
// keeps the high half from being lost.
int64_t Get64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint64_t>(GameFile_Get32(p)) | static_cast<uint64_t>(GameFile_Get32(p + 4))
                                                                             << 32);
}

// A string field: 0 is no text; anything else must be a whole string entry in the image.
bool StringField(const uint8_t* data, uint32_t at, const char* what, const char** out) {
  uint32_t offset = GameFile_Get32(data + at);
  if (offset == 0) {
    *out = nullptr;
    return true;
  }
  *out = GameFileReader().String(offset);
  if (*out == nullptr) {
    Runner_BadFile("the general settings' %s (offset %u) is not a string inside the file", what, offset);
    return false;
  }
  return true;
}

// Decodes the whole record; every field lies before the room order, whose place the version decides.
bool DecodeHeader(const uint8_t* data, uint32_t length, GameHeader* h) {
  // Only the two bytes read just below are needed here; the full length depends on the version
  // they give.
  if (length < 2) {
    Runner_BadFile("the general settings are %u bytes long", length);
    return false;
  }
  h->record = data;
  h->length = length;
  h->debugDisabled = data[0];
  h->version = data[1];
  if (h->version < kHeaderVersionFirst || h->version > kHeaderVersionLast) {
    Runner_BadFile("general settings format version %u is not supported (this runner reads versions %u to %u)",
                   h->version, kHeaderVersionFirst, kHeaderVersionLast);
    return false;
  }
  uint32_t orderAt = Options_RoomOrderOffset(h->version);
  // This one check covers every fixed field read below, since they all end at or before orderAt.
  // Version 8 needs 0x68 bytes, version 14 needs 0x84.
  if (length < orderAt + 4) {
    Runner_BadFile("the general settings are %u bytes long; version %u needs %u", length, h->version, orderAt + 4);
    return false;
  }
  uint32_t count = GameFile_Get32(data + orderAt);
  // Dividing the remaining bytes, instead of multiplying count by 4, cannot overflow on a huge
  // count. A version 8 record of 120 bytes has room for (120 - 100 - 4) / 4 = 4 entries.
  if (count > (length - orderAt - 4) / 4) {
    Runner_BadFile("the room order of %u rooms runs past the end of the general settings", count);
    return false;
  }
  h->roomOrderCount = count;
  h->roomOrder = data + orderAt + 4;

  if (!StringField(data, 0x08, "configuration name", &h->configName)) return false;
  h->lastInstanceId = static_cast<int32_t>(GameFile_Get32(data + 0x0C));
  h->lastTileId = static_cast<int32_t>(GameFile_Get32(data + 0x10));
  h->gameId = static_cast<int32_t>(GameFile_Get32(data + 0x14));
  h->words18[0] = Get64(data + 0x18);
  h->words18[1] = Get64(data + 0x20);
  if (!StringField(data, 0x28, "game name", &h->name)) return false;
  h->windowWidth = static_cast<int32_t>(GameFile_Get32(data + 0x3C));
  h->windowHeight = static_cast<int32_t>(GameFile_Get32(data + 0x40));
  h->flags = GameFile_Get32(data + 0x44);
  h->word48 = static_cast<int32_t>(GameFile_Get32(data + 0x48));
  std::memcpy(h->value4C, data + 0x4C, sizeof h->value4C);
  h->word5C = static_cast<int32_t>(GameFile_Get32(data + 0x5C));  // sign-extended
  // From here on a field is read only if the version has it; otherwise those offsets already
  // belong to the room order.
  if (h->version >= 10 && !StringField(data, 0x64, "display name", &h->displayName)) return false;
  if (h->version >= 11) h->value68 = Get64(data + 0x68);
  h->featureFlags = h->version >= 12 ? static_cast<uint64_t>(Get64(data + 0x70)) : ~0ull;
  if (h->version >= 13) h->steamAppId = static_cast<int32_t>(GameFile_Get32(data + 0x78));
  h->debuggerPort = h->version >= 14 ? static_cast<int32_t>(GameFile_Get32(data + 0x7C)) : 6502;
  return true;
}

}  // namespace

bool Runner_ReadHeaderFirstPass(const uint8_t* data, uint32_t length) {
  GameHeader h;
  if (!DecodeHeader(data, length, &h)) return false;
  g_GameHeader = h;
  g_GameState.gameId = h.gameId;
  // Either condition turns the option on; neither turns it off, so a value set earlier survives.
  if ((h.flags & kHeaderSteamGame) != 0 || g_ChildFlag != 0) g_RunOptions.steam = true;
  g_FormatLevel = 800;
  return true;
}

bool Runner_ReadHeader(const uint8_t* data, uint32_t length, const uint8_t*) {
  GameHeader h;
  if (!DecodeHeader(data, length, &h)) return false;
  g_GameHeader = h;
  g_GameState.gameId = h.gameId;
  // The rooms are given the global header, not the local one, which ends with this call; the copy
  // above must therefore come first.
  Room_LoadOrder(&g_GameHeader);
  return true;
}

// Drops all pointers into the image and brings back the field defaults, such as an 800 by 480
// window.
void Options_ClearHeader() { g_GameHeader = GameHeader(); }

const char* Options_GetGameName() { return g_GameHeader.record != nullptr ? g_GameHeader.name : nullptr; }
const char* Options_GetDisplayName() { return g_GameHeader.displayName != nullptr ? g_GameHeader.displayName : ""; }
uint32_t Options_GetFlags() { return g_GameHeader.flags; }
uint8_t Options_GetDebugDisabled() { return g_GameHeader.debugDisabled; }
int32_t Options_GetWindowWidth() { return g_GameHeader.windowWidth; }
int32_t Options_GetWindowHeight() { return g_GameHeader.windowHeight; }
