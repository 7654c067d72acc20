// The built-in function table, name resolution across scripts, extension functions and built-ins, and the
// slow paths of the argument readers.
#include "Files/Code/Code_Function.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lookup.h"
#include "Platform/MemoryManager.h"

// Keeps the built-ins in a growing array, with a hash index from each name to its first record,
// and maps scripts, extension functions and built-ins into one range of callable numbers.
// Code_Function_Add fills array and index together, Code_Function_Find and Code_Function_Replace
// search the index, and Code_Function_Free drops both. The argument readers at the end convert
// values the inline readers did not accept, and report a wrong kind under the name of
// g_CurrentFunction.
BuiltInFunction* g_BuiltInFunctions = nullptr;
int32_t g_BuiltInFunctionCount = 0;
int32_t g_BuiltInFunctionCapacity = 0;
BuiltInFunction* g_CurrentFunction = nullptr;

namespace {

constexpr int32_t kCapacityStep = 500;

// Name -> index of the first record with that name; the same answer as a walk in registration order.
std::unordered_map<std::string, int32_t>* g_FunctionIndex = nullptr;

// With no current built-in the name is empty, so the messages always have a text for their %s.
const char* CurrentName() { return g_CurrentFunction != nullptr ? g_CurrentFunction->name : ""; }

}  // namespace

// The new record's index is the returned count minus 1. A refused name returns the count
// unchanged, which is how a caller can tell. A null name is registered as the empty name, which
// Code_Function_Find never looks up.
int32_t Code_Function_Add(const char* name, BuiltInHandler handler, int32_t argumentCount) {
  if (name == nullptr) name = "";
  size_t length = std::strlen(name);
  if (length >= static_cast<size_t>(kBuiltInNameSize)) {
    g_Console->Output("Built-in function name too long, not registered: %s\n", name);
    return g_BuiltInFunctionCount;
  }
  if (g_BuiltInFunctionCount == g_BuiltInFunctionCapacity) {
    int32_t capacity = g_BuiltInFunctionCapacity + kCapacityStep;
    // Growing may move the whole array, so pointers to records taken earlier do not survive a call
    // that adds one; indexes do.
    g_BuiltInFunctions = static_cast<BuiltInFunction*>(MemoryManager_ReAlloc(
        g_BuiltInFunctions, static_cast<uint32_t>(capacity) * sizeof(BuiltInFunction), __FILE__, __LINE__));
    g_BuiltInFunctionCapacity = capacity;
  }
  BuiltInFunction& record = g_BuiltInFunctions[g_BuiltInFunctionCount];
  // The zero fill supplies the terminator, since the copy below takes only the name's own bytes.
  // The length check above leaves at least one zero byte.
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, name, length);
  record.handler = handler;
  record.argumentCount = argumentCount;
  record.callCount = -1;
  if (g_FunctionIndex == nullptr) g_FunctionIndex = new std::unordered_map<std::string, int32_t>();
  g_FunctionIndex->emplace(std::string(name, length), g_BuiltInFunctionCount);  // keeps the first record
  return ++g_BuiltInFunctionCount;
}

// Only the handler changes; the argument count and the call count stay as registered.
void Code_Function_Replace(const char* name, BuiltInHandler handler) {
  if (name == nullptr || g_FunctionIndex == nullptr) return;
  auto found = g_FunctionIndex->find(name);
  if (found != g_FunctionIndex->end()) g_BuiltInFunctions[found->second].handler = handler;
}

// The first owner that knows the name wins, so a script hides an extension function or built-in of
// the same name. The base added tells the owners apart: script 7 becomes 100007, built-in 7 stays
// 7.
bool Code_Function_Find(const char* name, int32_t* index) {
  *index = -1;
  if (name == nullptr || name[0] == '\0') return false;
  if (auto findScript = g_CodeLookups.assetFind[kAssetScript]) {
    int32_t script = findScript(name);
    if (script >= 0) {
      *index = kCallableScriptBase + script;
      return true;
    }
  }
  if (auto findExtension = g_CodeLookups.extensionFindIdByName) {
    int32_t id = findExtension(name);
    if (id >= 0) {
      *index = kCallableExtensionBase + id;
      return true;
    }
  }
  if (g_FunctionIndex != nullptr) {
    auto found = g_FunctionIndex->find(name);
    if (found != g_FunctionIndex->end()) {
      *index = found->second;
      return true;
    }
  }
  return false;
}

int32_t Code_Function_GetArgCount(int32_t index) {
  // The ranges are tested from the top down, because an extension index also lies above the script
  // base: 500003 asks for extension function 3.
  if (index >= kCallableExtensionBase) {
    auto count = g_CodeLookups.extensionGetArgumentCount;
    return count != nullptr ? count(index - kCallableExtensionBase) : -100;
  }
  if (index >= kCallableScriptBase) return -1;
  if (index >= 0 && index < g_BuiltInFunctionCount) return g_BuiltInFunctions[index].argumentCount;
  return -100;
}

void Code_Function_Free() {
  MemoryManager_Free(g_BuiltInFunctions);
  g_BuiltInFunctions = nullptr;
  g_BuiltInFunctionCount = 0;
  g_BuiltInFunctionCapacity = 0;
  g_CurrentFunction = nullptr;
  delete g_FunctionIndex;
  g_FunctionIndex = nullptr;
}

// The inline reader compares the whole kind field, so a real with bits outside kValueKindMask also
// arrives here and must still be handled.
int32_t Code_Function_GetIntSlow(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      return Real_TruncInt32(v.real);
    case kValueInt64:
      // Higher bits are dropped without a message: 4294967301 (2^32 + 5) gives 5.
      return static_cast<int32_t>(static_cast<uint32_t>(v.i64));
    case kValueInt32:
      return v.i32;
    default:
      VM_Error("%s argument %d incorrect type expecting a Number", CurrentName(), argIndex + 1);
      return 0;
  }
}

double Code_Function_GetRealSlow(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      return v.real;
    case kValueInt64:
      // A double holds integers exactly only up to 2^53 in size; larger ones may be rounded.
      return static_cast<double>(v.i64);
    case kValueInt32:
      return v.i32;
    default:
      VM_Error("%s argument %d incorrect type expecting a Number", CurrentName(), argIndex + 1);
      return 0.0;
  }
}

const char* Code_Function_GetStringSlow(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  if ((v.kind & kValueKindMask) == kValueString) return v.text;
  VM_Error("%s argument %d incorrect type expecting a String", CurrentName(), argIndex + 1);
  return nullptr;
}

// Here -1 marks a wrong kind, but the number -1 gives the same answer, so the result alone does
// not prove a failure.
intptr_t Code_Function_GetPointerOrNumber(const ScriptValue* args, int32_t argIndex) {
  const ScriptValue& v = args[argIndex];
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      return static_cast<intptr_t>(Real_TruncInt64(v.real));
    case kValueInt64:
      return static_cast<intptr_t>(v.i64);
    case kValueInt32:
      return v.i32;
    case kValuePointer:
      return reinterpret_cast<intptr_t>(v.ptr);
    default:
      VM_Error("%s argument %d incorrect type expecting a Number or Pointer", CurrentName(), argIndex + 1);
      return -1;
  }
}
