// The file-layer world of the tests: folders made, the process moved into the working folder, the game
// path, save folder and working folder of the run pointed at them.
#include "support/Sandbox.h"

#include <unistd.h>
#include <zip.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "Files/Base/Base_Strings.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

namespace test {

// Builds a folder tree inside a fresh temporary folder and points process-wide state at it: the
// current directory, the run's game path, its save folder and its working folder. The destructor
// takes these back, so worlds must not overlap in time. MakeZipArchive stands apart: it only turns
// names and texts into an archive through libzip.
SandboxWorld::SandboxWorld() {
  char previous[PATH_MAX];
  if (getcwd(previous, sizeof previous) == nullptr) throw std::runtime_error("no working folder");
  root = RealPath(m_dir.path());
  for (const char* folder : {"game", "save", "work", "outside"}) std::filesystem::create_directory(root + "/" + folder);
  game = root + "/game";
  save = root + "/save";
  work = root + "/work";
  outside = root + "/outside";
  WriteFile(game + "/data.win", "FORM");

  m_previousDirectory = previous;
  if (chdir(work.c_str()) != 0) throw std::runtime_error("cannot enter the working folder");
  m_previousGamePath = g_RunOptions.gamePath;
  g_RunOptions.gamePath = game + "/data.win";
  Run_ForgetGameDirectory();
  Run_ReplaceSaveDirectory(save);
  // This copy belongs to the world, and the destructor frees it through MemoryManager_Free.
  g_WorkingDirectory = StringDuplicate((game + "/").c_str());
}

SandboxWorld::~SandboxWorld() {
  MemoryManager_Free(g_WorkingDirectory);
  g_WorkingDirectory = nullptr;
  LoadSave_FreeDialogFiles(&g_OpenDialogFiles);
  LoadSave_FreeDialogFiles(&g_SaveDialogFiles);
  Run_ForgetSaveDirectory();
  g_RunOptions.gamePath = m_previousGamePath;
  Run_ForgetGameDirectory();
  // The process has to leave the work folder before m_dir, destroyed after this body, removes the
  // tree.
  if (chdir(m_previousDirectory.c_str()) != 0) std::perror("chdir");
}

bool MakeZipArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, text] : entries) {
    if (!name.empty() && name.back() == '/') {
      ok = ok && zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_RAW) >= 0;
      continue;
    }
    // The last argument 0 leaves the bytes with the caller: libzip reads them as late as
    // zip_close, so entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    ok = ok && source != nullptr && zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW) >= 0;
  }
  // The close comes first in the condition so that it runs even after a refused entry.
  return zip_close(zip) == 0 && ok;
}

}  // namespace test
