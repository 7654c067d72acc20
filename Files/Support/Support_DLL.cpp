// The table of native library functions a game defines, their calls through libffi (one call interface
// per definition, reals as doubles and texts as pointers to their characters), and the four engine
// functions handed to a library that asks for them.
#include "Files/Support/Support_DLL.h"

#include <ffi.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Extension/extension_api.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kPathLimit = 1024;

struct DllFunction {
  std::string path;        // resolved
  void* module = nullptr;  // null once freed
  std::string name;
  void* entry = nullptr;
  int32_t decorated = 0;  // found only as "_name@bytes"
  int32_t argc = 0;
  int32_t argKinds[kDllArgumentLimit] = {};
  int32_t resultKind = kDllKindReal;
  ffi_type* argTypes[kDllArgumentLimit] = {};
  ffi_cif cif{};  // points into argTypes: the record never moves
};

// Definitions last for the process; an index is a position, never reused.
std::vector<std::unique_ptr<DllFunction>> g_DllFunctions;
bool g_CallsDisabled = false;

// Static initialisation runs on the thread that runs the game.
const std::thread::id g_MainThread = std::this_thread::get_id();

void (*g_EnterCode)() = nullptr;
void (*g_LeaveCode)() = nullptr;
int32_t g_CodeDepth = 0;  // the main thread's library calls under way

// The main thread runs a library's code within one of these (DLL_SetCodeHooks).
class InLibraryCode {
 public:
  InLibraryCode() {
    ++g_CodeDepth;
    if (g_EnterCode != nullptr) g_EnterCode();
  }
  ~InLibraryCode() {
    if (g_LeaveCode != nullptr) g_LeaveCode();
    --g_CodeDepth;
  }
  InLibraryCode(const InLibraryCode&) = delete;
  InLibraryCode& operator=(const InLibraryCode&) = delete;
};

// An engine function the library's code called on the main thread is the runner's own code again.
class BackInTheRunner {
 public:
  BackInTheRunner() : m_fromLibrary(g_CodeDepth > 0) {
    if (m_fromLibrary && g_LeaveCode != nullptr) g_LeaveCode();
  }
  ~BackInTheRunner() {
    if (m_fromLibrary && g_EnterCode != nullptr) g_EnterCode();
  }
  BackInTheRunner(const BackInTheRunner&) = delete;
  BackInTheRunner& operator=(const BackInTheRunner&) = delete;

 private:
  bool m_fromLibrary;
};

union CallResult {
  double real;
  void* pointer;
  ffi_arg word;  // libffi writes at least this much
};

bool EndsWithDll(const std::string& path) {
  if (path.size() < 4) return false;
  const char* tail = path.c_str() + path.size() - 4;
  return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

ffi_type* TypeOf(int32_t kind) { return kind == kDllKindText ? &ffi_type_pointer : &ffi_type_double; }

void* LoadedModule(const std::string& path) {
  for (auto f = g_DllFunctions.rbegin(); f != g_DllFunctions.rend(); ++f)
    if ((*f)->path == path) return (*f)->module;
  return nullptr;
}

void* LoadModule(const std::string& path) {
  char* current = FileM_GetCurrentDirectory();
  g_OutputConsole->Output("currDir is set to %s\n", current);
  MemoryManager_Free(current);
  return DLLM_Load(path.c_str());
}

// The engine functions run only where the game's tables live.
bool OnMainThread(const char* what) {
  if (std::this_thread::get_id() == g_MainThread) return true;
  g_Console->Output("An extension called %s from another thread than the game's: refused\n", what);
  return false;
}

bool MapExists(const char* what, int mapId) {
  if (DsMap_Get(mapId) != nullptr) return true;
  g_Console->Output("An extension called %s with map %d, which does not exist: refused\n", what, mapId);
  return false;
}

extern "C" {

void EnginePostEvent(int mapId, int eventType) {
  if (!OnMainThread("the event post")) return;
  BackInTheRunner back;
  if (!MapExists("the event post", mapId)) return;
  Async_PostEvent(mapId, eventType);
}

int EngineCreateMap(int pairCount, ...) {
  if (!OnMainThread("the map creation")) return -1;
  BackInTheRunner back;
  if (pairCount < 0) {
    g_Console->Output("An extension asked for a map of %d pairs: refused\n", pairCount);
    return -1;
  }
  std::vector<DsMapPair> pairs;
  va_list args;
  va_start(args, pairCount);
  for (int i = 0; i < pairCount; ++i) {
    DsMapPair pair;
    pair.key = va_arg(args, const char*);
    pair.real = va_arg(args, double);
    pair.text = va_arg(args, const char*);
    if (pair.key != nullptr) pairs.push_back(pair);
  }
  va_end(args);
  return DsMap_CreateFromPairArray(static_cast<int32_t>(pairs.size()), pairs.data());
}

int EngineAddReal(int mapId, const char* key, double value) {
  if (!OnMainThread("the map addition")) return 0;
  BackInTheRunner back;
  if (!MapExists("the map addition", mapId) || key == nullptr) return 0;
  return DsMap_AddReal(mapId, key, value) ? 1 : 0;
}

int EngineAddString(int mapId, const char* key, const char* value) {
  if (!OnMainThread("the map addition")) return 0;
  BackInTheRunner back;
  if (!MapExists("the map addition", mapId) || key == nullptr) return 0;
  return DsMap_AddString(mapId, key, value) ? 1 : 0;
}

}  // extern "C"

// Hands the four engine functions to the library, in the order extension_api.h gives.
void RegisterCallbacks(const DllFunction& f) {
  ExtensionPostEvent post = EnginePostEvent;
  ExtensionCreateMap create = EngineCreateMap;
  ExtensionAddReal addReal = EngineAddReal;
  ExtensionAddString addString = EngineAddString;
  void* functions[4] = {reinterpret_cast<void*>(post), reinterpret_cast<void*>(create),
                        reinterpret_cast<void*>(addReal), reinterpret_cast<void*>(addString)};
  ffi_type* types[4] = {&ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer};
  void* values[4] = {&functions[0], &functions[1], &functions[2], &functions[3]};
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 4, TypeOf(f.resultKind), types) != FFI_OK) return;
  CallResult ignored;
  InLibraryCode call;
  ffi_call(&cif, FFI_FN(f.entry), &ignored, values);
}

}  // namespace

std::string DLL_ResolvePath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  char mapped[kPathLimit + 1];
  if (!LoadSave_GetBundlePath(mapped, sizeof mapped, name)) return {};
  std::string path = mapped;
  if (FileM_FileExists(path.c_str())) return path;
  if (EndsWithDll(path)) {
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash + 1);
    std::string base = path.substr(slash + 1, path.size() - slash - 1 - 4);
    for (const std::string& candidate : {folder + base + ".so", folder + "lib" + base + ".so"})
      if (candidate.size() <= kPathLimit && FileM_FileExists(candidate.c_str())) return candidate;
  }
  // A bare name the game's folder does not hold is a library of the system's: its own search finds it (the
  // save area is never searched, so code a game wrote there never loads).
  if (std::strpbrk(name, "/\\") == nullptr) return name;
  return path;
}

void DLL_SetCodeHooks(void (*enter)(), void (*leave)()) {
  g_EnterCode = enter;
  g_LeaveCode = leave;
}

void DLL_SetCallsDisabled(bool disabled) { g_CallsDisabled = disabled; }
bool DLL_CallsDisabled() { return g_CallsDisabled; }

int32_t DLL_Define(const char* path, const char* name, int32_t, int32_t argc, const int32_t* argKinds,
                   int32_t resultKind) {
  if (name == nullptr || argc < 0 || argc > kDllArgumentLimit || (argc > 0 && argKinds == nullptr)) return -1;
  if (argc > kDllMixedArgumentLimit)
    for (int32_t i = 0; i < argc; ++i)
      if (argKinds[i] != kDllKindReal) return -1;
  std::string resolved = DLL_ResolvePath(path);
  if (resolved.empty()) return -1;

  void* module = LoadedModule(resolved);
  bool loadedHere = module == nullptr;
  if (loadedHere && (module = LoadModule(resolved)) == nullptr) return -1;

  auto f = std::make_unique<DllFunction>();
  f->path = resolved;
  f->module = module;
  f->name = name;
  f->argc = argc;
  int32_t bytes = 0;
  for (int32_t i = 0; i < argc; ++i) {
    f->argKinds[i] = argKinds[i] != kDllKindReal ? kDllKindText : kDllKindReal;
    f->argTypes[i] = TypeOf(f->argKinds[i]);
    bytes += f->argKinds[i] == kDllKindText ? 4 : 8;
  }
  f->resultKind = resultKind == kDllKindText ? kDllKindText : kDllKindReal;
  f->entry = DLLM_Find(module, name);
  if (f->entry == nullptr) {
    // The decorated form a standard-call export carries: the argument bytes of the 32-bit convention.
    std::string decorated = "_" + f->name + "@" + std::to_string(bytes);
    f->entry = DLLM_Find(module, decorated.c_str());
    f->decorated = 1;
  }
  if (f->entry == nullptr || ffi_prep_cif(&f->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argc), TypeOf(f->resultKind),
                                          f->argTypes) != FFI_OK) {
    if (loadedHere) DLLM_Free(module);
    return -1;
  }
  g_DllFunctions.push_back(std::move(f));
  const DllFunction& defined = *g_DllFunctions.back();
  if (std::strstr(name, "RegisterCallbacks") != nullptr && !g_CallsDisabled) RegisterCallbacks(defined);
  return static_cast<int32_t>(g_DllFunctions.size() - 1);
}

void DLL_Call(int32_t index, int32_t argc, const ScriptValue* args, ScriptValue* result) {
  ScriptValue_Free(result);
  ScriptValue_InitReal(result, 0);
  if (index < 0 || static_cast<size_t>(index) >= g_DllFunctions.size()) return;
  DllFunction& f = *g_DllFunctions[static_cast<size_t>(index)];
  if (argc != f.argc || f.module == nullptr || g_CallsDisabled) return;

  double reals[kDllArgumentLimit];
  const char* texts[kDllArgumentLimit];
  void* values[kDllArgumentLimit];
  for (int32_t i = 0; i < argc; ++i) {
    uint32_t kind = ScriptValue_Kind(&args[i]);
    bool number = kind == kValueReal || kind == kValueInt32 || kind == kValueInt64;
    if (f.argKinds[i] == kDllKindText ? kind != kValueString : !number) {
      // A library reads a text argument as a pointer: nothing else may reach it there, nor a text where it
      // reads a double.
      g_Console->Output("External function %s: argument %d is not a %s; the function was not called\n", f.name.c_str(),
                        i + 1, f.argKinds[i] == kDllKindText ? "string" : "number");
      return;
    }
    if (f.argKinds[i] == kDllKindText) {
      texts[i] = args[i].text != nullptr ? args[i].text : "";
      values[i] = &texts[i];
    } else {
      reals[i] = ScriptValue_NumberOrZero(&args[i]);
      values[i] = &reals[i];
    }
  }
  CallResult returned{};
  {
    InLibraryCode call;
    ffi_call(&f.cif, FFI_FN(f.entry), &returned, values);
  }
  if (f.resultKind == kDllKindText)
    ScriptValue_InitString(result, static_cast<const char*>(returned.pointer));
  else
    ScriptValue_InitReal(result, returned.real);
}

void DLL_Free(const char* path) {
  std::string resolved = DLL_ResolvePath(path);
  if (resolved.empty()) return;
  void* freed = nullptr;
  for (auto& f : g_DllFunctions) {
    if (f->path != resolved || f->module == nullptr) continue;
    if (freed == nullptr) {
      freed = f->module;
      DLLM_Free(freed);
    }
    f->module = nullptr;
  }
}
