// Feeds arbitrary instruction words to the check every game code unit passes, and runs what it accepts:
// nothing the check lets through may crash the machine, read outside its stack or free what is not there.
// The unit is also script 0 (callable index 100000), so its script calls recurse into it through the
// frames the machine makes for scripts. Errors end a run as during a debugger watch (they would end the process otherwise), and a step budget
// ends runs that loop. Items that code leaves on the stack when it ends early are abandoned (as the
// machine does), so run with leak detection off: ASAN_OPTIONS=detect_leaks=0 tools/fuzz.sh vm
// -detect_leaks=0. An empty corpus folder is first seeded with assembled programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"
#include "tools/gamebuilder/Assembler.h"

namespace {

// One instance, id 100001 of object 0, alone in the room; a real instance record, so that the built-in
// instance variables read and write its fields.
CInstance* g_SelfHandle = nullptr;

constexpr int32_t kStepBudget = 20000;
int32_t g_Steps = 0;

void Nothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

void SetUp() {
  fuzz::Silence();
  g_CatchErrors = 1;
  Variable_InitBuiltIns();
  Variable_PrepareGlobals();
  Code_Function_Add("fuzz_any", Nothing, -1);
  Code_Function_Add("fuzz_one", Nothing, 1);
  Code_Function_Add("fuzz_none", Nothing, 0);
  g_SelfHandle = Instance_CreateDetached(0, 0, 100001, 0);
  VariableInstanceAccess& a = g_VariableInstanceAccess;
  a.variables = [](CInstance* i) { return i->i_variables; };
  a.id = [](CInstance*) { return 100001; };
  a.objectIndex = [](CInstance*) { return 0; };
  a.find = [](int32_t id) { return id == 100001 ? g_SelfHandle : nullptr; };
  a.roomInstances = [](InstanceSpan* out) {
    out->items = &g_SelfHandle;
    out->count = 1;
    return true;
  };
  a.objectInstances = [](int32_t object, InstanceSpan* out) {
    if (object != 0) return false;
    out->items = &g_SelfHandle;
    out->count = 1;
    return true;
  };
  g_Scripts = static_cast<CScript**>(MEM_ALLOC(static_cast<uint32_t>(sizeof(CScript*)), true));
  g_ScriptNames = static_cast<char**>(MEM_ALLOC(static_cast<uint32_t>(sizeof(char*)), true));
  g_ScriptCount = 1;
  g_Scripts[0] = new CScript("fuzz_self", -1, nullptr);
  g_Scripts[0]->code = new CCode("", false);
  g_Scripts[0]->code->name = StringDuplicate("fuzz_self");
  g_VMDebugChecks = 1;
  g_VMDebugHook = [](VMContext*) { return ++g_Steps <= kStepBudget; };
  // What the runs keep between them goes at the end, so that only what a run loses counts as lost.
  std::atexit([] {
    VM_Free();
    Script_Clear();
    Code_Function_Free();
    Instance_DeleteDetached(g_SelfHandle);
    Variable_Free();
  });
}

std::vector<std::string> SeedPrograms() {
  return {
      "push.e 0\npop.v.i local.s\npush.e 0\npop.v.i local.i\nstart:\npush.v local.i\npush.i 100\nslt.i.v\nbf end\n"
      "push.v local.s\npush.v local.i\npush.e 7\nmod.i.v\npush.e 2\nmul.i.v\nadd.v.v\npop.v.v local.s\n"
      "push.v local.i\npush.e 1\nadd.i.v\npop.v.v local.i\nb start\nend:\npush.v local.s\nret.v",
      "push.e -3\npushenv e\ns:\npush.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\ne:\npopenv s\n"
      "push.e 0\npushenv e2\ns2:\nb brk\ne2:\npopenv s2\nb after\nbrk:\npopenv break\nafter:",
      "push.d 2.5\nconv.d.v\ndup.v 2\nadd.v.v\nadd.v.v\npush.e 1\npush.d 3\nconv.d.v\npop.e.v 0x0001\n"
      "conv.i.v\nsub.v.v\ncall.i fuzz_one 1\npopz.v\ncall.i fuzz_none 0\nret.v",
      "push.e 5\npush.e 3\npop.v.i self.a[]\npush.e 3\nconv.i.v\npop.v.v local.k\npush.v local.k\nconv.v.i\n"
      "push.v self.a[]\npush.b 1\nconv.b.s\nconv.s.v\nadd.v.v\nret.v",
      "push.v self.argument0\npush.e 3\nslt.i.v\nbf done\npush.v self.argument0\npush.e 1\nadd.i.v\n"
      "call.i fuzz_self 1\nret.v\ndone:\npush.v self.argument0\nret.v",
  };
}

void SeedCorpus(const char* folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error) || !std::filesystem::is_empty(folder, error)) return;
  int n = 0;
  for (const std::string& text : SeedPrograms()) {
    gamebuilder::AssembledCode code = gamebuilder::Assemble(text, [](const std::string&) { return 0u; });
    // Function references are not patched here: the three built-ins are indexes 0, 1 and 2, the unit itself 100000.
    for (const gamebuilder::NameUse& use : code.functions)
      code.words[use.word + 1] = use.name == "fuzz_any"    ? 0
                                 : use.name == "fuzz_one"  ? 1
                                 : use.name == "fuzz_none" ? 2
                                                           : kCallableScriptBase;
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(code.words.data()), static_cast<std::streamsize>(code.words.size() * 4));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SetUp();
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') SeedCorpus((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size &= ~size_t{3};
  if (size > 1 << 16) return 0;
  VMCodeCheck check = VM_CheckCode(data, static_cast<uint32_t>(size), 0);
  if (!check.ok) return 0;
  auto* words = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(size > 0 ? size : 4), false));
  std::memcpy(words, data, size);
  VMBuffer code(words, static_cast<int32_t>(size), true);
  code.m_resultOnTop = check.resultOnTop;
  ScriptValue result;
  ScriptValue_InitReal(&result, 0);
  g_Steps = 0;
  g_Scripts[0]->code->bytecode = &code;
  ExecuteScriptCode("fuzz", g_SelfHandle, g_SelfHandle, &code, &result, nullptr, nullptr);
  g_Scripts[0]->code->bytecode = nullptr;
  ScriptValue_Free(&result);
  g_SelfHandle->i_variables->Clear();
  if (g_GlobalVariables != nullptr) g_GlobalVariables->Clear();
  Code_Main_FreeArguments();
  return 0;
}
