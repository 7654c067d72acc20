// The in-process runs of built game files for the virtual machine tests.
#include "VMFixture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Execute.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Global.h"
#include "Platform/MemoryManager.h"

namespace test {

// Filled by TestRecord and TestPair in the order the calls happen. The values hold their own
// copies, so they stay readable after the run that passed them has ended.
std::vector<std::vector<ScriptValue>> g_Recorded;
std::string g_LastReport;

void ClearRecorded() {
  // Clearing the vector does not release what the values hold, so each one is freed first.
  for (auto& call : g_Recorded)
    for (ScriptValue& v : call) ScriptValue_Free(&v);
  g_Recorded.clear();
}

namespace {

// Unit names to CODE indexes, filled by Load and used by Run and TestNested. The indexes belong to
// the loaded game, so TearDown empties the map.
std::map<std::string, int32_t> g_CodeIndexes;

void TestRecord(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  std::vector<ScriptValue> call(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) ScriptValue_CopyFresh(&call[static_cast<size_t>(i)], &args[i]);
  // Moving hands over the copied values without duplicating them, so each still has one owner and
  // is freed once.
  g_Recorded.push_back(std::move(call));
}

// Registered with two arguments: records the count it was given, then both arguments whatever the count.
void TestPair(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Slot 0 is the count and slots 1 and 2 are the arguments. Both are read even when argc is
  // smaller, so the caller has to provide two argument slots.
  std::vector<ScriptValue> call(3);
  ScriptValue_InitReal(&call[0], argc);
  for (size_t i = 0; i < 2; ++i) ScriptValue_CopyFresh(&call[i + 1], &args[i]);
  g_Recorded.push_back(std::move(call));
}

// Reads the argument as a real without checking its kind, so units must pass a real that fits in
// an int32.
void TestInt32(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  ScriptValue_InitInt32(result, static_cast<int32_t>(args[0].real));
}

// The number arrives as a double, so integers are exact only up to 2^53.
void TestInt64(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  ScriptValue_InitInt64(result, static_cast<int64_t>(args[0].real));
}

void TestUndefined(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  ScriptValue_InitUndefined(result);
}

void TestPointer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  // The address serves only as a pointer that is not null and stays the same throughout the
  // process.
  ScriptValue_InitPointer(result, &g_Recorded);
}

void TestArray(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Called without arguments, the function returns this real 0 and not an empty array. The first
  // element stored turns the result into an array.
  ScriptValue_InitReal(result, 0);
  for (int32_t i = 0; i < argc; ++i) ScriptValue_AssignIndexed(result, &args[i], i);
}

void TestReport(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
  // Builds the text at the point of the call without raising an error, so the code that called it
  // carries on.
  g_LastReport = Error_BuildReport("probe", false);
}

void TestError(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) { Error_Runtime("oops", false); }

void TestLong(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  VMLongLoop loop(1);
  // Has no other way out: without a shut-down signal this loop does not end.
  while (!loop.Ending()) {
  }
  ScriptValue_InitReal(result, -1);
}

void TestNested(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args) {
  auto found = g_CodeIndexes.find(args[0].text != nullptr ? args[0].text : "");
  // For an unknown name the result is left as it came in, and no failure is reported.
  if (found == g_CodeIndexes.end()) return;
  CCode* code = CCode::CCodeFromIndex(found->second, false);
  Code_Execute(self, other, code, result);
  delete code;
}

}  // namespace

// Registers the argument variables and sets up two instances: self, id 100001 of object 0, and
// other, id 100002 of object 1.
void VMTest::SetUp() {
  // An empty built-in table with only the test's own entries: the stand-in instances have no built-in
  // instance variables, so names like x stay user variables here.
  Variable_Free();
  Variable_RegisterArgumentVariables();
  Variable_PrepareGlobals();
  self = instances.Add(100001, 0);
  other = instances.Add(100002, 1);
  // Objects 2 and 3 exist but have no instances, which lets tests address an object that nothing
  // belongs to.
  instances.objects.resize(4);
  instances.objects[0].push_back(As(self));
  instances.objects[1].push_back(As(other));
  // The order counts: code that reads through "all" gets the first instance, which is self.
  instances.room = {As(self), As(other)};
  // A fatal error in an earlier test may have left a request to quit here.
  g_NewRoom = kNewRoomNone;
}

void VMTest::TearDown() {
  Room_FreeAll();
  FreeScriptEngine();
  ClearRecorded();
  g_CodeIndexes.clear();
  g_LastReport.clear();
  g_ArgumentCounts.count = 0;
}

bool VMTest::Load() {
  // The function is passed along because the loader has to call it before it resolves the game's
  // function references. A count of -1 accepts any number of arguments.
  bool loaded = LoadGameBytes(game.Build().bytes, [] {
    Code_Function_Add("test_record", TestRecord, -1);
    Code_Function_Add("test_int32", TestInt32, 1);
    Code_Function_Add("test_int64", TestInt64, 1);
    Code_Function_Add("test_undefined", TestUndefined, 0);
    Code_Function_Add("test_pointer", TestPointer, 0);
    Code_Function_Add("test_array", TestArray, -1);
    Code_Function_Add("test_report", TestReport, 0);
    Code_Function_Add("test_nested", TestNested, 1);
    Code_Function_Add("test_error", TestError, 0);
    Code_Function_Add("test_pair", TestPair, 2);
    Code_Function_Add("test_long", TestLong, 0);
  });
  if (!loaded) return false;
  for (int32_t i = 0; i < Runner_GetCodeCount(); ++i) {
    // If two units share a name, the one with the higher index is kept.
    CodeEntryView entry{};
    if (Runner_GetCodeEntry(i, &entry)) g_CodeIndexes[entry.name] = i;
  }
  return Script_Prepare();
}

void VMTest::UseProcessConsoles() { m_settings.UseSavedConsoles(); }

std::string VMTest::LoadError() const {
  const char* e = Runner_GetLoadError();
  return e != nullptr ? e : "";
}

ScriptValue VMTest::Run(const std::string& name, CInstance* runSelf, CInstance* runOther) {
  ScriptValue result;
  // Code that returns nothing leaves this in place, which is why tests see 0 after exit or an
  // empty unit.
  ScriptValue_InitReal(&result, 0);
  auto found = g_CodeIndexes.find(name);
  if (found == g_CodeIndexes.end()) {
    // Records a failure without stopping the test, and the caller still gets a valid real 0.
    ADD_FAILURE() << "no code unit named " << name;
    return result;
  }
  CCode* code = CCode::CCodeFromIndex(found->second, false);
  // Null selects the fixture's own instance, so a unit cannot be run without a self or an other
  // through this method.
  Code_Execute(runSelf != nullptr ? runSelf : As(self), runOther != nullptr ? runOther : As(other), code, &result);
  delete code;
  return result;
}

// A result of another kind is reported as a failure and read as 0, since the real field means
// nothing for it. The value is freed here, so callers have nothing to release.
double VMTest::RunReal(const std::string& name) {
  ScriptValue v = Run(name);
  EXPECT_EQ(v.kind & kValueKindMask, kValueReal) << Describe(v);
  double x = (v.kind & kValueKindMask) == kValueReal ? v.real : 0;
  ScriptValue_Free(&v);
  return x;
}

std::string VMTest::RunText(const std::string& name) {
  ScriptValue v = Run(name);
  EXPECT_EQ(v.kind & kValueKindMask, kValueString) << Describe(v);
  // The text is copied before the value is freed, because the pointer belongs to the value.
  std::string text = (v.kind & kValueKindMask) == kValueString && v.text != nullptr ? v.text : "";
  ScriptValue_Free(&v);
  return text;
}

double VMTest::InstanceReal(FakeInstance* i, const std::string& variable) {
  // Looks the variable up by name and then by number on the instance. The node stays with the
  // instance, so nothing is freed here.
  VariableNode* node = i->variables->Find(Code_Variable_Find(variable.c_str()));
  if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) {
    ADD_FAILURE() << variable << " is not a real on instance " << i->id;
    return 0;
  }
  return node->value.real;
}

double VMTest::GlobalReal(const std::string& variable) {
  // Does the same on the global variables, with the same failure and 0 for a variable that is
  // missing or not a real.
  VariableNode* node = g_GlobalVariables->Find(Code_Variable_Find(variable.c_str()));
  if (node == nullptr || (node->value.kind & kValueKindMask) != kValueReal) {
    ADD_FAILURE() << "global " << variable << " is not a real";
    return 0;
  }
  return node->value.real;
}

std::string Describe(const ScriptValue& v) {
  char buffer[128];
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      // Seventeen significant digits are enough to tell any two doubles apart, while simple
      // numbers stay short: 42 gives "real 42".
      std::snprintf(buffer, sizeof buffer, "real %.17g", v.real);
      return buffer;
    case kValueString:
      // A null text is shown as a word, since building a std::string from a null pointer is
      // undefined.
      return std::string("string \"") + (v.text != nullptr ? v.text : "<null>") + "\"";
    case kValueInt32:
      return "int32 " + std::to_string(v.i32);
    case kValueInt64:
      return "int64 " + std::to_string(v.i64);
    case kValueArray:
      return "array";
    case kValueUndefined:
      return "undefined";
    default:
      return "kind " + std::to_string(v.kind & kValueKindMask);
  }
}

}  // namespace test
