// Extension packages once read: preparation into the per-id tables, the lookups by name and id, the calls
// from the virtual machine and the tree interpreter, and the initialisation and finalisation functions.
#include "Files/Extension/Extension_Main.h"

#include <cstdio>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Support/Support_Random.h"

// Turns the packages that were read into tables indexed by function id, and routes calls through
// them. Extension_Prepare has to run after the load and before the first call, since every id is
// outside the empty tables until then. A call picks its route by the id's kind: a library handle,
// compiled code, or nothing for a native file. The lookups by name, argument count and id walk the
// packages themselves, so they work before preparation, when source text is compiled. The tables
// point into the packages, which must therefore stay unchanged while the tables are in use.
std::vector<std::unique_ptr<CExtensionPackage>> g_ExtPackages;

namespace {

// Indexed by function id, 0 to the largest id of the kept packages.
struct ExtensionTables {
  std::vector<int32_t> dllIndex;  // -1: none
  std::vector<int32_t> kind;
  // Null except for a script function that had source text and compiled.
  std::vector<std::unique_ptr<CCode>> code;
  // Points into the files' function vectors: adding to or removing from those would leave these
  // pointers dangling.
  std::vector<CExtensionFunction*> record;
};
ExtensionTables g_ExtTables;

// The four tables have the same size, so the size of one answers for all. A negative id is refused
// before the cast makes it a huge index.
bool InTables(int32_t id) { return id >= 0 && static_cast<size_t>(id) < g_ExtTables.kind.size(); }

// Visits every function of the kept packages in order until visit returns true; returns that function.
template <typename Visit>
CExtensionFunction* FirstFunction(Visit visit) {
  for (auto& package : g_ExtPackages) {
    if (!package) continue;
    for (CExtensionFile& file : package->files)
      for (CExtensionFunction& function : file.functions)
        if (visit(function)) return &function;
  }
  return nullptr;
}

bool CompileScriptFunction(const CExtensionPackage& package, CExtensionFunction& function,
                           std::unique_ptr<CCode>* out) {
  // The code keeps pointing at its text (the tree interpreter's line reports read it), so the text stays.
  auto code = std::make_unique<CCode>(function.code.c_str(), false);
  std::string codeName = "Extension." + package.name + "." + function.name;
  if (!code->Compile(codeName.c_str())) {
    if (Run_TerminationRequested()) return false;  // the compile gave up: nothing to report
    // g_ErrorText may be null here, and appending a null pointer to a string is undefined, hence
    // the empty text.
    std::string message =
        "COMPILATION ERROR in extension package " + package.name + "\n" + (g_ErrorText != nullptr ? g_ErrorText : "");
    Error_Show(message.c_str(), true);
    return false;
  }
  *out = std::move(code);
  return true;
}

// Translates the declared kinds into those of the DLL layer: 1 is text and any other number real.
// The convention flag is 0 for the declared convention 12 and 1 for all others. The library is
// looked for under the game directory, and the handle is kept for Extension_CallFunction.
void Define(const CExtensionFile& file, const CExtensionFunction& function) {
  int32_t kinds[16];
  for (int32_t i = 0; i < 16; ++i) kinds[i] = function.argKinds[i] == 1 ? kDllKindText : kDllKindReal;
  std::string path = std::string(GetGameDirectory()) + file.fileName;
  g_ExtTables.dllIndex[static_cast<size_t>(function.id)] =
      DLL_Define(path.c_str(), function.externalName.c_str(), function.kind != kExtensionCallCdecl ? 1 : 0,
                 function.argc, kinds, function.returnType == 1 ? kDllKindText : kDllKindReal);
}

bool CallFileFunctions(bool initialising) {
  for (auto& package : g_ExtPackages) {
    if (!package) continue;
    for (const CExtensionFile& file : package->files) {
      const std::string& name = initialising ? file.initName : file.finalName;
      if (name.empty()) continue;
      // Self and other of the function: an instance of no room that no list holds.
      auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 0, 0, false);
      ScriptValue result;
      ScriptValue_InitReal(&result, 0);
      bool ok = true;
      // Scripts are searched first, so a script hides a package function of the same name.
      int32_t script = Script_Find(name.c_str());
      if (script >= 0) {
        ok = Script_Execute(script, instance.get(), instance.get(), 0, &result, nullptr);
        if (!ok) Error_Show(g_ErrorText, true);
      } else if (CExtensionFunction* function = package->FindFunction(name)) {
        Extension_CallFunction(function->id, 0, nullptr, &result);
      } else {
        char text[1100];
        std::snprintf(
            text, sizeof text,
            initialising ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
            name.c_str());
        Error_Show(text, true);
        ok = false;
      }
      // Freed before the check, so that a failure releases the result too.
      ScriptValue_Free(&result);
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() : folder("temp" + std::to_string(Random_Int(999))) {}

CExtensionFunction* CExtensionPackage::FindFunction(const std::string& functionName) {
  for (CExtensionFile& file : files)
    for (CExtensionFunction& function : file.functions)
      if (function.name == functionName) return &function;
  return nullptr;
}

void Extension_Clear() {
  // The tables go first because their records point into the packages cleared next.
  g_ExtTables = ExtensionTables();
  g_ExtPackages.clear();
  g_CodeLookups.extensionFindIdByName = nullptr;
  g_CodeLookups.extensionGetArgumentCount = nullptr;
}

bool Extension_Prepare() {
  g_ExtTables = ExtensionTables();
  for (auto& package : g_ExtPackages) {
    if (!package) continue;
    // Dropped before the ids are measured, so these packages neither define constants nor enlarge
    // the tables.
    if (package->folder == "KestGames") {
      package.reset();
      continue;
    }
    for (const CExtensionFile& file : package->files)
      for (const CExtensionConstant& constant : file.constants)
        Code_Constant_Define(constant.name.c_str(), constant.value.c_str());
  }

  int32_t maxId = 0;
  // The visitor returns false throughout, which makes the search run over every function instead
  // of stopping at the first.
  FirstFunction([&](const CExtensionFunction& f) {
    if (f.id > maxId) maxId = f.id;
    return false;
  });
  // One more than the largest id, so that this id is itself an index: ids 3 and 7 give 8 entries,
  // of which 6 stay unused. With no functions there is still one entry.
  size_t size = static_cast<size_t>(maxId) + 1;
  g_ExtTables.dllIndex.assign(size, -1);
  // An id that no case below claims stays a library function with the handle -1.
  g_ExtTables.kind.assign(size, kExtensionKindLibrary);
  g_ExtTables.code.resize(size);
  g_ExtTables.record.assign(size, nullptr);

  for (auto& package : g_ExtPackages) {
    if (!package) continue;
    for (CExtensionFile& file : package->files) {
      for (CExtensionFunction& function : file.functions) {
        auto id = static_cast<size_t>(function.id);
        g_ExtTables.record[id] = &function;
        switch (file.kind) {
          case kExtensionFileLibrary:
            Define(file, function);
            g_ExtTables.kind[id] = kExtensionKindLibrary;
            break;
          case kExtensionFileScript:
            // Releases code compiled for an earlier function with the same id.
            g_ExtTables.code[id].reset();
            // A function without source stays out of the code kind, so that kind always comes with
            // compiled code.
            if (function.code.empty()) break;
            if (!CompileScriptFunction(*package, function, &g_ExtTables.code[id])) return false;
            g_ExtTables.kind[id] = kExtensionKindCode;
            break;
          case kExtensionFileNative:
            g_ExtTables.code[id].reset();
            function.code.clear();
            g_ExtTables.kind[id] = kExtensionKindNative;
            break;
          default:
            break;
        }
      }
    }
  }
  return true;
}

int32_t Extension_FindIdByName(const char* name) {
  if (name == nullptr) return -1;
  CExtensionFunction* f = FirstFunction([&](const CExtensionFunction& g) { return g.name == name; });
  return f != nullptr ? f->id : -1;
}

int32_t Extension_GetArgumentCount(int32_t id) {
  // A function whose count is still the default -1 is passed over as if it were absent.
  CExtensionFunction* f = FirstFunction([&](const CExtensionFunction& g) { return g.id == id && g.argc >= 0; });
  return f != nullptr ? f->argc : -100;
}

const char* Extension_GetName(int32_t id) {
  CExtensionFunction* f = FirstFunction([&](const CExtensionFunction& g) { return g.id == id && !g.name.empty(); });
  return f != nullptr ? f->name.c_str() : nullptr;
}

int32_t Extension_GetKind(int32_t id) { return InTables(id) ? g_ExtTables.kind[static_cast<size_t>(id)] : -1; }

CCode* Extension_GetCode(int32_t id) {
  return InTables(id) ? g_ExtTables.code[static_cast<size_t>(id)].get() : nullptr;
}

bool Extension_CallFunction(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result) {
  if (!InTables(id)) return false;
  auto at = static_cast<size_t>(id);
  switch (g_ExtTables.kind[at]) {
    case kExtensionKindLibrary:
      DLL_Call(g_ExtTables.dllIndex[at], argc, args, result);
      return true;
    case kExtensionKindNative:
      return true;
    // Compiled code needs a self and other, which this call does not receive;
    // Extension_CallInterpreted runs it.
    default:
      return false;
  }
}

bool Extension_CallById(int32_t callableIndex, int32_t argc, ScriptValue* args, ScriptValue* result) {
  // With the base 500000, index 500012 calls id 12. An index below the base gives a negative id,
  // which Extension_CallFunction refuses.
  return Extension_CallFunction(callableIndex - kCallableExtensionBase, argc, args, result);
}

bool Extension_CallInterpreted(int32_t id, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args,
                               ScriptValue* result) {
  if (!InTables(id)) return false;
  auto at = static_cast<size_t>(id);
  // Library and native functions take the same route as in the virtual machine, so just the code
  // kind is handled here.
  if (g_ExtTables.kind[at] != kExtensionKindCode) return Extension_CallFunction(id, argc, args, result);
  CCode* code = Extension_GetCode(id);
  if (code == nullptr) return false;
  const CExtensionFunction* function = g_ExtTables.record[at];
  return Script_RunCode(code, self, other, argc, result, args, "In extension function %s: \n%s",
                        function != nullptr ? function->name.c_str() : "");
}

bool Extension_CallInitFunctions() { return CallFileFunctions(true); }

bool Extension_CallFinalFunctions() { return CallFileFunctions(false); }
