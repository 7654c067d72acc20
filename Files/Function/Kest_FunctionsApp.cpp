// The platform-services built-ins that do real work here: virtual keys, opening addresses, running another
// game, the application surface switches, release mode, Base64 and the MD5 and SHA-1 digests.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Kest_FunctionsHandlers.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Support/Support_Shell.h"

namespace kest {
namespace {

// The size of both path buffers in PlayerRun, also passed to the path functions as their limit, so
// the two have to stay the same.
constexpr int32_t kPathBytes = 1024;

// The record a script's handle names; null after "Illegal virtual key handle" (or the count or kind
// message).
VirtualKey* KeyOfHandle(const BuiltInArgs& a) {
  if (a.Count() != 1) {
    Error_Runtime("Illegal argument count", false);
    return nullptr;
  }
  if (!a.IsReal(0)) {
    Error_Runtime("Illegal argument", false);
    return nullptr;
  }
  // Handles count from 1 while the table counts from 0: handle 1 is record 0, and a handle of 0
  // becomes -1 and is refused. VirtualKeyAdd adds the 1 that is taken off here, so the two must
  // change together.
  const int32_t index = a.Trunc(0) - 1;
  if (index < 0 || index >= kVirtualKeyCount || g_VirtualKeys == nullptr) {
    Error_Runtime("Illegal virtual key handle", false);
    return nullptr;
  }
  return &g_VirtualKeys[index];
}

// The text's bytes, or as 16-bit units (little-endian) of its decoded characters.
std::vector<uint8_t> DigestInput(const char* text, bool unicode) {
  // Neither form includes the text's closing zero byte. The letter A gives the byte 41 (hex) as
  // plain text and the bytes 41 00 as 16-bit units, so the two forms of a digest differ even for
  // plain ASCII text.
  std::vector<uint8_t> bytes;
  if (!unicode) return std::vector<uint8_t>(text, text + std::strlen(text));
  const char* cursor = text;
  while (*cursor != '\0') {
    // Decoding moves the cursor past the character it read, and that is what brings the loop to
    // its end.
    const uint16_t unit = Utf8_DecodeChar(&cursor);
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// The two digests fed piece by piece, so a file is hashed as it is read.
class Md5Digest {
 public:
  Md5Digest() { MD5_Init(&m_context); }
  void Feed(const uint8_t* bytes, size_t length) { MD5_Update(&m_context, bytes, static_cast<uint32_t>(length)); }
  // Finishes the digest, so it is called once, after the last Feed.
  std::string Hex() {
    MD5_Final(&m_context);
    char hex[33];
    // Each step writes two digits and a zero byte, and the next step overwrites that zero; the
    // last one ends the string, hence 33 bytes for 32 digits. The padding matters: the byte 0a
    // must give "0a" and not "a".
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", m_context.digest[i]);
    return hex;
  }

 private:
  MD5Context m_context;
};

class Sha1Digest {
 public:
  Sha1Digest() { SHA1_Reset(&m_context); }
  void Feed(const uint8_t* bytes, size_t length) { SHA1_Input(&m_context, bytes, static_cast<uint32_t>(length)); }
  std::string Hex() {
    // A digest that cannot be finished gives an empty string, the same answer scripts get for a
    // file that cannot be read.
    if (!SHA1_Result(&m_context)) return {};
    char hex[41];
    // The result is kept as five 32-bit words, each written as eight digits with leading zeros, so
    // 1f becomes 0000001f. Five times eight digits and the closing zero make the 41 bytes.
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", m_context.digest[i]);
    return hex;
  }

 private:
  SHA1Context m_context;
};

template <class Digest>
void DigestString(ScriptValue* r, const BuiltInArgs& a, bool unicode) {
  if (a.Count() != 1 || !a.IsString(0)) {
    ScriptValue_InitString(r, "");
    return;
  }
  // Text that is null is hashed as empty text, which gives the digest of no bytes; the empty
  // string is kept for calls with wrong arguments.
  const char* text = a.Text(0) != nullptr ? a.Text(0) : "";
  std::vector<uint8_t> bytes = DigestInput(text, unicode);
  Digest digest;
  digest.Feed(bytes.data(), bytes.size());
  Function_ReturnString(r, digest.Hex());
}

// The file from the save area, else from the game's folder, read in chunks so that a large file is never
// held whole; in neither, an empty string.
template <class Digest>
void DigestFile(ScriptValue* r, const BuiltInArgs& a) {
  // Stays empty on each path that fails: wrong arguments, no path found, a file that does not open
  // or one that breaks off while being read.
  std::string hex;
  if (a.Count() == 1 && a.IsString(0) && a.Text(0) != nullptr) {
    const std::string path = LoadSave_ReadPath(a.Text(0));
    if (std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rbe")) {
      Digest digest;
      uint8_t chunk[2048];
      size_t got = 0;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) digest.Feed(chunk, got);
      // A read of 0 bytes means either the end of the file or an error. Only the end may give a
      // digest, otherwise the script would get the digest of just the first part of the file.
      if (!std::ferror(file)) hex = digest.Hex();
      std::fclose(file);
    }
  }
  Function_ReturnString(r, hex);
}

}  // namespace

void VirtualKeyAdd(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 5) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  // All arguments are checked before a record is looked for, so a refused call changes no key.
  for (int32_t i = 0; i < 5; ++i) {
    if (!a.IsReal(i)) {
      Error_Runtime("Illegal argument type", false);
      return;
    }
  }
  VirtualKey* key = IO_FindFreeVirtualKey();
  // With no free record the result is left unwritten and no error is raised.
  if (key == nullptr) return;
  key->left = a.Trunc(0);
  key->top = a.Trunc(1);
  key->width = a.Trunc(2);
  key->height = a.Trunc(3);
  key->key = a.Trunc(4);
  // The right and bottom edges are stored next to the size and are worked out only here: left 10
  // and width 50 give right 60. Code that moves or resizes a key must set them again.
  key->right = key->left + key->width;
  key->bottom = key->top + key->height;
  key->u = key->v = 0;
  key->mouseButton = 0;
  // Assigned and not or-ed in, so flags left from an earlier use of the record are gone. The key
  // becomes visible only through VirtualKeyShow.
  key->flags = kVirtualKeyInUse;
  Function_ReturnReal(r, key->id + 1);
}

void VirtualKeyDelete(ScriptValue*, const BuiltInArgs& a) {
  if (VirtualKey* key = KeyOfHandle(a)) IO_DeleteVirtualKey(key->id);
}

void VirtualKeyShow(ScriptValue*, const BuiltInArgs& a) {
  if (VirtualKey* key = KeyOfHandle(a)) key->flags |= kVirtualKeyVisible;
}

void VirtualKeyHide(ScriptValue*, const BuiltInArgs& a) {
  // Clears the visible bit alone; the in-use bit stays, so the handle remains good and the key can
  // be shown again. The cast brings the complement, which is an int, back to the width of the
  // flags.
  if (VirtualKey* key = KeyOfHandle(a)) key->flags &= static_cast<uint16_t>(~kVirtualKeyVisible);
}

void UrlOpen(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  if (!a.IsString(0)) {
    Error_Runtime("Illegal argument type", false);
    return;
  }
  Shell_OpenUrl(a.Text(0));
}

// The target and options are not used: only the address counts.
void UrlOpenWithOptions(ScriptValue* r, const BuiltInArgs& a) {
  // The arguments are cut down to the first one so that UrlOpen's count check passes. A call with
  // none keeps its count of 0 and gets UrlOpen's error.
  UrlOpen(r, BuiltInArgs(a.Count() > 0 ? 1 : a.Count(), a.Values()));
}

void UrlGetDomain(ScriptValue* r, const BuiltInArgs&) { ScriptValue_InitString(r, "localhost"); }

void PlayerRun(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 4) {
    Error_Show("Incorrect arguments to player_run()", false);
    return;
  }
  const char* game = a.Text(0);
  const char* folder = a.Text(1);
  char path[kPathBytes] = "", saveFolder[kPathBytes] = "";
  // The save area comes first: the game's own folder is used only when the file is there and not
  // in the save area. A file found in neither place gets the save area's path.
  if (game != nullptr && !LoadSave_SaveFileExists(game) && LoadSave_BundleFileExists(game))
    LoadSave_GetBundlePath(path, kPathBytes, game);
  else
    LoadSave_GetSavePath(path, kPathBytes, game);
  LoadSave_GetSaveFolderPath(saveFolder, kPathBytes, folder);
  // This only records what to run next, with the current game kept as the one to go back to;
  // nothing is started or ended here.
  g_PlayerRun.nextGame = path;
  g_PlayerRun.nextSaveFolder = saveFolder;
  g_PlayerRun.exitGame = g_RunOptions.gamePath;
}

void PlayerRestarted(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, g_RestartedFlag ? 0.0 : 1.0); }

void PlayerLaunchArgs(ScriptValue* r, const BuiltInArgs&) { Function_ReturnString(r, g_RunOptions.launchArgs); }

void AppSurfaceDrawEnable(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Show("Too few arguments to application_surface_draw_enable()", false);
    return;
  }
  g_AppSurface.drawEnabled = a.Real(0) > 0.5 ? 1 : 0;
}

// The next frame's first drawing step makes or frees the surface; made again, it has the size it had.
void AppSurfaceEnable(ScriptValue*, const BuiltInArgs& a) {
  // The size has to be kept before the switch below changes. Once the surface is switched off the
  // test fails, so switching it off a second time does not overwrite the kept size.
  if (g_AppSurface.enabled && g_AppSurface.inUse) {
    g_AppSurface.keptWidth = g_AppSurface.width;
    g_AppSurface.keptHeight = g_AppSurface.height;
  }
  g_AppSurface.enabled = a.Real(0) > 0.5 ? 1 : 0;
}

void AppSurfaceIsEnabled(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, g_AppSurface.enabled); }

void ApplicationGetPosition(ScriptValue* r, const BuiltInArgs&) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  GR_Window_GetLetterbox(&left, &top, &right, &bottom);
  // Scripts get the four edges in the order left, top, right, bottom; the last two are positions
  // and not a width and a height.
  const double edges[4] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                           static_cast<double>(bottom)};
  Function_ReturnReals(r, edges, 4);
}

// Release mode on binds the unchecked grid accessors and vertex writers.
void ReleaseMode(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Show("Too few arguments to vnl_release_mode()", false);
    return;
  }
  SetReleaseMode(!a.Flag(0));
}

void Base64Encode(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsString(0)) {
    ScriptValue_InitString(r, "");
    return;
  }
  const char* text = a.Text(0) != nullptr ? a.Text(0) : "";
  const size_t length = std::strlen(text);
  // Base64 writes four characters for every three bytes begun, and one more byte is needed for the
  // closing zero. A text of 4 bytes makes two groups, so 8 characters and a buffer of 9.
  std::vector<char> out(4 * ((length + 2) / 3) + 1);
  Base64_Encode(text, static_cast<uint32_t>(length), out.data());
  ScriptValue_InitString(r, out.data());
}

// The decoded bytes up to the first zero byte.
void Base64Decode(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsString(0)) {
    ScriptValue_InitString(r, "");
    return;
  }
  const char* text = a.Text(0) != nullptr ? a.Text(0) : "";
  // Four characters decode to at most three bytes, so 8 characters need 6 bytes and get 10. The
  // spare bytes start as zero and end the string that is read from the buffer below.
  std::vector<uint8_t> out(std::strlen(text) * 3 / 4 + 4, 0);
  Base64_Decode(text, static_cast<int32_t>(out.size()), out.data(), true);
  ScriptValue_InitString(r, reinterpret_cast<const char*>(out.data()));
}

// The six digest built-ins only choose the algorithm and, for strings, the form of the input: true
// hashes 16-bit units, false the bytes as they are.
void Md5StringUnicode(ScriptValue* r, const BuiltInArgs& a) { DigestString<Md5Digest>(r, a, true); }
void Md5StringUtf8(ScriptValue* r, const BuiltInArgs& a) { DigestString<Md5Digest>(r, a, false); }
void Md5File(ScriptValue* r, const BuiltInArgs& a) { DigestFile<Md5Digest>(r, a); }
void Sha1StringUnicode(ScriptValue* r, const BuiltInArgs& a) { DigestString<Sha1Digest>(r, a, true); }
void Sha1StringUtf8(ScriptValue* r, const BuiltInArgs& a) { DigestString<Sha1Digest>(r, a, false); }
void Sha1File(ScriptValue* r, const BuiltInArgs& a) { DigestFile<Sha1Digest>(r, a); }

}  // namespace kest
