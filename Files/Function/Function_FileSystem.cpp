// The file-system, file-name, program-start, environment and registry built-ins: thin bindings over the
// sandbox's file operations, the path splitters, program start and the registry store.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Support/Support_Registry.h"
#include "Files/Support/Support_Shell.h"
#include "Platform/MemoryManager.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// Takes over a tracked text block from the path splitters.
void ReturnBlock(Result r, char* block) {
  // A null block gives an empty string. The result is made while the block is still alive; freeing
  // first would leave it reading released memory.
  Function_ReturnString(r, block != nullptr ? block : "");
  MemoryManager_Free(block);
}

// Files and folders.
void F_FileExists(Result r, Args a) { Function_ReturnReal(r, LoadSave_FileExists(a.Text(0)) ? 1 : 0); }
void F_FileDelete(Result r, Args a) { Function_ReturnReal(r, LoadSave_DeleteFile(a.Text(0)) ? 1 : 0); }
void F_FileRename(Result r, Args a) { Function_ReturnReal(r, LoadSave_RenameFile(a.Text(0), a.Text(1)) ? 1 : 0); }
// The answer of LoadSave_CopyFile is passed on as a number, not reduced to 1 or 0 as in the calls
// around it.
void F_FileCopy(Result r, Args a) { Function_ReturnReal(r, LoadSave_CopyFile(a.Text(0), a.Text(1))); }
void F_DirectoryExists(Result r, Args a) { Function_ReturnReal(r, LoadSave_DirectoryExists(a.Text(0)) ? 1 : 0); }
// Creating and destroying a folder set no result; a script can ask directory_exists afterwards.
void F_DirectoryCreate(Result, Args a) { LoadSave_CreateDirectory(a.Text(0)); }
void F_DirectoryDestroy(Result, Args a) { LoadSave_DestroyDirectory(a.Text(0)); }

void F_FileAttributes(Result r, Args a) {
  // For a name that is not a string the result is left as it was on entry.
  if (a.IsString(0)) Function_ReturnReal(r, LoadSave_FileAttributes(a.Text(0)));
}

// File names.
void F_FilenameName(Result r, Args a) { ReturnBlock(r, FileM_GetFileName(a.Text(0))); }
void F_FilenamePath(Result r, Args a) { ReturnBlock(r, FileM_GetFilePath(a.Text(0))); }

// The folder part without its closing separator: when the splitter gives "data/maps/", the script
// gets "data/maps". Only one separator is removed.
void F_FilenameDir(Result r, Args a) {
  char* block = FileM_GetFilePath(a.Text(0));
  std::string path = block;
  MemoryManager_Free(block);
  // The empty test must come first, because back() on an empty string is undefined. Both kinds of
  // slash count as a separator.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  Function_ReturnString(r, path);
}

void F_FilenameDrive(Result r, Args a) { ReturnBlock(r, FileM_GetDrive(a.Text(0))); }
void F_FilenameExt(Result r, Args a) { ReturnBlock(r, FileM_GetExtension(a.Text(0))); }

void F_FilenameChangeExt(Result r, Args a) {
  const char* name = a.Text(0);
  const char* ext = a.Text(1);
  // Neither strrchr nor std::string accepts null, so an argument that is not a string ends here
  // with an empty text.
  if (name == nullptr || ext == nullptr) return Function_ReturnString(r, "");
  const char* dot = std::strrchr(name, '.');
  // The copy stops before the last dot, so the old dot goes too and the new extension brings its
  // own: "level1.txt" with ".bin" gives "level1.bin".
  if (dot != nullptr) return Function_ReturnString(r, std::string(name, dot) + ext);
  Function_ReturnString(r, std::string(name) + "." + ext);
}

// Programs and the environment.
void ReportStart(Result r, bool started, const char* program) {
  // A successful start leaves the result untouched; only a failure prints a line and returns -1.
  if (started) return;
  g_Console->Output("Cannot execute %s\n", program != nullptr ? program : "");
  Function_ReturnReal(r, -1);
}

// A wait for the program ends with the run: the shut-down signal stops it (the program runs on).
void F_ExecuteProgram(Result r, Args a) {
  // The program is started while the arguments are evaluated, so ReportStart only sees the
  // outcome. Flag(2) is the script's choice to wait.
  ReportStart(r, Shell_RunProgram(a.Text(0), a.Text(1), nullptr, a.Flag(2), Run_StopForTermination), a.Text(0));
}

void F_ExecuteShell(Result r, Args a) { ReportStart(r, Shell_Open(a.Text(0), a.Text(1), nullptr), a.Text(0)); }

void F_EnvironmentGetVariable(Result r, Args a) {
  // getenv must not be given null. It also answers null for an unset variable, which the script
  // sees as an empty string, the same as a variable set to nothing.
  const char* value = a.Text(0) != nullptr ? std::getenv(a.Text(0)) : nullptr;
  Function_ReturnString(r, value != nullptr ? value : "");
}

// The registry store.
void F_RegistryWriteString(Result, Args a) { Registry_Write(a.Text(0), a.Text(1)); }

void F_RegistryWriteReal(Result, Args a) {
  // The largest double has 309 digits before the point; with sign, point, six decimals and the
  // terminator that makes 318 characters, so 400 is enough.
  char text[400];  // the widest "%f" of a double
  // Six decimals are kept, so 1.5 is stored as "1.500000" and 0.1234567 as "0.123457". What
  // registry_read_real returns later is this rounded value.
  std::snprintf(text, sizeof text, "%f", a.Real(1));
  Registry_Write(a.Text(0), text);
}

void F_RegistryReadString(Result r, Args a) {
  // Null stands for a missing entry and is turned into an empty string; registry_exists makes the
  // same null test and is how a script tells the cases apart.
  const char* value = Registry_Read(a.Text(0));
  Function_ReturnString(r, value != nullptr ? value : "");
}

void F_RegistryReadReal(Result r, Args a) {
  const char* value = Registry_Read(a.Text(0));
  // atof reads the leading number and gives 0 when there is none: "12abc" reads as 12, "abc" as 0.
  // A missing entry reads as 0 as well.
  Function_ReturnReal(r, value != nullptr ? std::atof(value) : 0);
}

void F_RegistryExists(Result r, Args a) { Function_ReturnReal(r, Registry_Read(a.Text(0)) != nullptr ? 1 : 0); }

// The forms that name another root of the system's registry have nothing to reach here.
void F_Nothing(Result, Args) {}
// Used for the one such form that reads a string, so that its caller gets a text; F_Nothing leaves
// the result alone.
void F_EmptyText(Result r, Args) { Function_ReturnString(r, ""); }

// The third column is the argument count: execute_program has 3, for the program, its arguments
// and the wait flag. Several names may share one handler, as the _ext forms do.
const BuiltInRegistration kFileSystemBuiltIns[] = {
    {"file_exists", Function_Bind<F_FileExists>, 1},
    {"file_delete", Function_Bind<F_FileDelete>, 1},
    {"file_rename", Function_Bind<F_FileRename>, 2},
    {"file_copy", Function_Bind<F_FileCopy>, 2},
    {"directory_exists", Function_Bind<F_DirectoryExists>, 1},
    {"directory_create", Function_Bind<F_DirectoryCreate>, 1},
    {"directory_destroy", Function_Bind<F_DirectoryDestroy>, 1},
    {"file_attributes", Function_Bind<F_FileAttributes>, 2},
    {"filename_name", Function_Bind<F_FilenameName>, 1},
    {"filename_path", Function_Bind<F_FilenamePath>, 1},
    {"filename_dir", Function_Bind<F_FilenameDir>, 1},
    {"filename_drive", Function_Bind<F_FilenameDrive>, 1},
    {"filename_ext", Function_Bind<F_FilenameExt>, 1},
    {"filename_change_ext", Function_Bind<F_FilenameChangeExt>, 2},
    {"execute_program", Function_Bind<F_ExecuteProgram>, 3},
    {"execute_shell", Function_Bind<F_ExecuteShell>, 2},
    {"environment_get_variable", Function_Bind<F_EnvironmentGetVariable>, 1},
    {"registry_write_string", Function_Bind<F_RegistryWriteString>, 2},
    {"registry_write_real", Function_Bind<F_RegistryWriteReal>, 2},
    {"registry_read_string", Function_Bind<F_RegistryReadString>, 1},
    {"registry_read_real", Function_Bind<F_RegistryReadReal>, 1},
    {"registry_exists", Function_Bind<F_RegistryExists>, 1},
    {"registry_write_string_ext", Function_Bind<F_Nothing>, 3},
    {"registry_write_real_ext", Function_Bind<F_Nothing>, 3},
    {"registry_read_string_ext", Function_Bind<F_EmptyText>, 2},
    {"registry_read_real_ext", Function_Bind<F_Nothing>, 2},
    {"registry_exists_ext", Function_Bind<F_Nothing>, 2},
    {"registry_set_root", Function_Bind<F_Nothing>, 1},
};

}  // namespace

void Function_FileSystem_Register() { Function_RegisterTable(kFileSystemBuiltIns); }
