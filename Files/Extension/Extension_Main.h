// Extension packages: the functions a game's EXTN chunk describes (native library functions, functions of
// files this platform does not call, script functions), called by name like built-ins through the
// callable index 500000 + id, and the files' initialisation and finalisation functions run at game start
// and end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"

class CCode;
struct CInstance;

// A file's kind.
constexpr int32_t kExtensionFileLibrary = 1;
constexpr int32_t kExtensionFileScript = 2;
constexpr int32_t kExtensionFileNative = 4;
// An id's kind in the per-id tables.
constexpr int32_t kExtensionKindLibrary = 0;
constexpr int32_t kExtensionKindCode = 1;
constexpr int32_t kExtensionKindNative = 2;
// Ids above this are skipped when the chunk is read: the per-id tables hold every id up to the largest.
constexpr int32_t kExtensionIdLimit = 1 << 20;
// The declared convention that marks a C-convention export.
constexpr int32_t kExtensionCallCdecl = 12;

struct CExtensionFunction {
  std::string name;          // what scripts call
  std::string externalName;  // the export looked up in the library
  int32_t kind = 0;          // the declared calling convention
  int32_t id = 0;
  int32_t argc = -1;
  int32_t argKinds[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};  // 1 text, anything else real
  int32_t returnType = 2;                                                   // 1 text, anything else real
  std::string code;  // a script function's source; dropped once compiled
};

struct CExtensionConstant {
  std::string name;
  std::string value;
};

struct CExtensionFile {
  std::string fileName;
  int32_t kind = 0;
  std::string initName;   // empty: none
  std::string finalName;  // empty: none
  std::vector<CExtensionFunction> functions;
  std::vector<CExtensionConstant> constants;
};

struct CExtensionPackage {
  CExtensionPackage();  // draws one number from the game's random generator for its folder
  std::string name;
  std::string folder;
  std::string thirdText;  // kept, not used
  std::vector<CExtensionFile> files;
  // The first function of that name in the package's files, or null.
  CExtensionFunction* FindFunction(const std::string& functionName);
};

// In EXTN order; null where the chunk had no package or preparation dropped it.
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtPackages;

// Forgets the packages and the per-id tables (a new game file is read).
void Extension_Clear();
// Builds the packages from the chunk; a record that does not lie whole inside the file is reported with
// Runner_BadFile. Installs the name lookups for source text.
bool Extension_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// Drops the packages of the folder "KestGames", defines the constants, makes the per-id tables, defines
// the library functions and compiles script functions; false after a script function's compile error.
bool Extension_Prepare();

int32_t Extension_FindIdByName(const char* name);
// -100 when no function has that id.
int32_t Extension_GetArgumentCount(int32_t id);
// The name of the first function with that id (owned by the package), or null.
const char* Extension_GetName(int32_t id);
int32_t Extension_GetKind(int32_t id);
CCode* Extension_GetCode(int32_t id);

// The virtual machine's call: a library function is called (a missing one gives real 0), a native-file
// function leaves the result as it is; false for an id outside the tables and for script code.
bool Extension_CallFunction(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result);
bool Extension_CallById(int32_t callableIndex, int32_t argc, ScriptValue* args, ScriptValue* result);
// The tree interpreter's call: as the machine's, and script code runs with the arguments in the argument
// slots; false when it fails, g_ErrorText telling why.
bool Extension_CallInterpreted(int32_t id, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args,
                               ScriptValue* result);
// Every file's initialisation (finalisation) function, packages and files in order; a script of that name
// is run in its place. False after the first that cannot be found or fails (a fatal error is shown).
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();
