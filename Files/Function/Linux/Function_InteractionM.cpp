// Stands in for the Win32 keyboard calls of the interaction built-ins (lock state, synthetic key events,
// the asynchronous key state) over SDL2: synthetic keys go into the runner's own event queue, so they reach
// the game as keys pressed in its window would. The common open and save dialogs are the desktop's
// (VCL_FileDialog), where a dialog may wait.
#include "Files/Function/Linux/Function_InteractionM.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Files/Base/VCL.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Run_Window.h"

bool Function_InteractionM_GetNumLock() {
  if ((SDL_GetModState() & KMOD_NUM) == 0) return false;
  return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_NUMLOCKCLEAR] == 0;
}

void Function_InteractionM_SetNumLock(bool on) {
  if (Function_InteractionM_GetNumLock() == on) return;
  SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
  Window_InjectKey(kKeyNumLock, true);
  Window_InjectKey(kKeyNumLock, false);
}

void Function_InteractionM_KeyPress(int32_t key) { Window_InjectKey(key, true); }
void Function_InteractionM_KeyRelease(int32_t key) { Window_InjectKey(key, false); }
bool Function_InteractionM_KeyIsDown(int32_t key) { return Window_KeyIsDown(key); }

namespace {

// The default file name's buffer held 260 bytes.
constexpr size_t kFileNameLimit = 260;

std::string Slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace

std::string Function_InteractionM_DefaultExtension(const char* filter) {
  std::string_view text = filter != nullptr ? filter : "";
  size_t bar = text.find('|');
  if (bar == std::string_view::npos) return {};
  std::string_view pattern = text.substr(bar + 1);
  pattern = pattern.substr(0, pattern.find('|'));
  size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view extension = pattern.substr(dot + 1);
  extension = extension.substr(0, extension.find(';'));
  // "*.*" and the like name no extension to add.
  if (extension.empty() || extension.find_first_of("*?/") != std::string_view::npos) return {};
  return std::string(extension);
}

std::string Function_InteractionM_FileDialog(bool save, const char* filter, const char* fileName, const char* folder,
                                             const char* caption) {
  if (!InputQuery_MayWait()) {
    if (caption != nullptr && caption[0] != '\0') VCL_WriteToStderr(caption);
    return {};
  }
  std::string initial = Slashes(InputQuery_CutText(fileName, kFileNameLimit));
  if (folder != nullptr && folder[0] != '\0') {
    std::string base = Slashes(folder);
    if (base.back() != '/') base += '/';
    initial = base + initial;
  }
  std::string chosen;
  if (VCL_FileDialog(save, filter, initial, caption, &chosen) != VCL_DialogAnswer::Chosen) return {};
  if (save) {
    std::string extension = Function_InteractionM_DefaultExtension(filter);
    size_t slash = chosen.rfind('/');
    std::string_view name = std::string_view(chosen).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!extension.empty() && name.find('.') == std::string_view::npos) chosen += "." + extension;
  }
  return chosen;
}
