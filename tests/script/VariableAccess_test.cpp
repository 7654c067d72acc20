// Variable access by id: the built-in variable table, reads and writes on an instance and on the globals,
// the globalvar flags and their save form, and reads and writes through targets, with a small instance
// table standing in for the instance module.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Variable.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "ScriptTestSupport.h"

namespace {

using test::FakeInstance;
using test::FakeInstanceTable;

ScriptValue Real(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}

// The result of Variable_GetValue is ignored here, so an unset variable and a failed read both
// come back as 0. A test that has to tell them apart calls Variable_GetValue itself. The number is
// copied out before the value is freed.
double Read(FakeInstance* instance, int32_t id) {
  ScriptValue out;
  Variable_GetValue(FakeInstanceTable::AsInstance(instance), id, kArrayNoIndex, &out);
  double x = out.real;
  ScriptValue_Free(&out);
  return x;
}

// A built-in with a getter and a setter over one real, and a read-only one.
double g_Stored = 0;
// Ignores the instance and the index, which is why the tests can read and write this built-in with
// a null instance.
bool GetStored(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_InitReal(out, g_Stored);
  return true;
}
bool SetStored(CInstance*, int32_t, const ScriptValue* value) {
  // Returns before the store, so a refused write leaves g_Stored at its previous value.
  if (value->real < 0) return false;  // a setter may refuse
  g_Stored = value->real;
  return true;
}

class VariableAccessTest : public testing::Test {
 protected:
  // The built-in table, the globals and both change lists are shared by the whole process, so they
  // are emptied before each test. The user name "hp" gives every test an id outside the built-in
  // range.
  void SetUp() override {
    Variable_Free();  // an empty built-in table: each test registers its own
    Variable_PrepareGlobals();
    g_ObjectChangeList.Clear();
    g_ActivationChangeList.Clear();
    id = Code_Variable_FindOrAddUser("hp");
  }
  // The change lists hold pointers to instances that came from a test's local table. They are
  // emptied so that a later object search cannot walk into instances of a finished test.
  void TearDown() override {
    g_ObjectChangeList.Clear();
    g_ActivationChangeList.Clear();
    Variable_Free();
  }
  int32_t id = 0;
};

}  // namespace

TEST_F(VariableAccessTest, BuiltInsTakeIdsInRegistrationOrder) {
  Variable_AddBuiltIn("x", GetStored, SetStored);
  Variable_AddBuiltIn("background_color", GetStored, SetStored);
  Variable_AddBuiltIn("background_showcolor", GetStored, nullptr);
  Variable_AddBuiltIn("background_colour", GetStored, SetStored);
  EXPECT_EQ(Variable_FindBuiltIn("x"), 0);
  // Ids count up from 0 in order of registration: x is 0, background_color 1, background_showcolor
  // 2 and background_colour 3, so this compares 3 with 2 + 1.
  EXPECT_EQ(Variable_FindBuiltIn("background_colour"), Variable_FindBuiltIn("background_showcolor") + 1);
  // Lookup is case-sensitive, and -1 means no such name.
  EXPECT_EQ(Variable_FindBuiltIn("X"), -1);
  // The settable flag follows from the setter argument: entry 2 was registered with a null setter,
  // entry 3 with a real one.
  EXPECT_EQ(g_BuiltInVariables[2].settable, 0);
  EXPECT_EQ(g_BuiltInVariables[3].settable, 1);
  EXPECT_STREQ(Variable_GetBuiltInName(1), "background_color");
  // Four entries take ids 0 to 3, so 4 is the first id past the end and -1 the first below the
  // start. Both give the placeholder text, not a null pointer.
  EXPECT_STREQ(Variable_GetBuiltInName(4), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_GetBuiltInName(-1), "<unknown built-in variable>");
  // Name resolution asks the built-ins first and adds nothing for them.
  int32_t names = Code_Variable_Count();
  EXPECT_EQ(Code_Variable_FindOrAdd("x"), 0);
  EXPECT_EQ(Code_Variable_Count(), names);
}

TEST_F(VariableAccessTest, The501stRegistrationIsRefusedWithAMessage) {
  // Fills the table exactly: v0 to v499 take ids 0 to 499, and the next registration has no slot
  // left.
  for (int i = 0; i < 500; ++i)
    Variable_AddBuiltIn(std::string("v").append(std::to_string(i)).c_str(), GetStored, nullptr);
  // With dialogs suppressed the message can be caught on stderr, so this has to come before the
  // refused registration.
  VCL_SuppressErrorDialogs(true);
  testing::internal::CaptureStderr();
  Variable_AddBuiltIn("one_too_many", GetStored, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("INTERNAL ERROR: Adding too many variables"),
            std::string::npos);
  EXPECT_EQ(g_BuiltInVariableCount, 500);
  EXPECT_EQ(Variable_FindBuiltIn("one_too_many"), -1);
  EXPECT_EQ(Variable_FindBuiltIn("v499"), 499);
}

TEST_F(VariableAccessTest, BuiltInReadsAndWritesGoThroughGetterAndSetter) {
  Variable_AddBuiltIn("stored", GetStored, SetStored);
  Variable_AddBuiltIn("read_only", GetStored, nullptr);
  // g_Stored outlives each test, so it is set to a known value before use.
  g_Stored = 0;
  ScriptValue five = Real(5), negative = Real(-1);
  EXPECT_TRUE(Variable_SetValue(nullptr, 0, kArrayNoIndex, &five));
  EXPECT_EQ(g_Stored, 5.0);
  EXPECT_FALSE(Variable_SetValue(nullptr, 0, kArrayNoIndex, &negative));  // the setter's refusal
  EXPECT_FALSE(Variable_SetValue(nullptr, 1, kArrayNoIndex, &five));      // read-only
  EXPECT_FALSE(Variable_SetValue(nullptr, 2, kArrayNoIndex, &five));      // past the table
  ScriptValue out;
  // Both built-ins share one getter, so the read-only id 1 shows the 5 written through id 0. It
  // also proves that the three failed writes changed nothing.
  EXPECT_TRUE(Variable_GetValue(nullptr, 1, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 5.0);
  // A failed read by id still overwrites the result: out held 5 from the read before and now holds
  // 0.
  EXPECT_FALSE(Variable_GetValue(nullptr, 7, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 0.0);
}

TEST_F(VariableAccessTest, InstanceVariablesLiveInTheInstancesList) {
  FakeInstanceTable table;
  FakeInstance* a = table.Add(100001, 0);
  FakeInstance* b = table.Add(100002, 0);
  ScriptValue v = Real(7);
  EXPECT_TRUE(Variable_SetValue(FakeInstanceTable::AsInstance(a), id, kArrayNoIndex, &v));
  EXPECT_EQ(Read(a, id), 7.0);
  EXPECT_EQ(Read(b, id), 0.0);  // unset
  EXPECT_TRUE(a->variables->Has(id));
}

TEST_F(VariableAccessTest, SelfWithoutAVariableListFailsInsteadOfSucceeding) {
  FakeInstanceTable table;
  FakeInstance* bare = table.Add(100001, 0);
  delete bare->variables;
  // The pointer must be nulled after the delete, because a null list is what the write can detect.
  // A stale pointer would be followed into freed memory.
  bare->variables = nullptr;
  ScriptValue v = Real(7);
  EXPECT_FALSE(Variable_SetValue(FakeInstanceTable::AsInstance(bare), id, kArrayNoIndex, &v));
  EXPECT_FALSE(Variable_SetValue(nullptr, id, kArrayNoIndex, &v));
  ScriptValue out;
  EXPECT_FALSE(Variable_GetValue(nullptr, id, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 0.0);
}

TEST_F(VariableAccessTest, GlobalsAndDeclarationsGrowInSteps) {
  ScriptValue v = Real(3);
  Variable_SetGlobal(id, kArrayNoIndex, &v);
  ScriptValue out;
  EXPECT_TRUE(Variable_GetGlobal(id, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 3.0);
  EXPECT_EQ(g_GlobalDeclaredCount, 10000);
  // Writing a global creates its value but does not declare it; the two are tracked separately.
  EXPECT_FALSE(Variable_IsDeclaredGlobal(id));
  EXPECT_FALSE(Variable_IsDeclaredGlobal(5));
  // Id 5 is below the user range, so it has no flag to set and declaring it gives no node.
  EXPECT_EQ(Variable_DeclareGlobal(5), nullptr);

  VariableNode* node = Variable_DeclareGlobal(id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->value.real, 3.0);  // the existing node
  EXPECT_TRUE(Variable_IsDeclaredGlobal(id));

  // Flags are indexed by id minus kUserVariableBase. Offset 12500 does not fit in 10000 entries,
  // so the table grows to 13000, just as offset 10999 gives 11000 in the save test.
  int32_t far = kUserVariableBase + 12500;
  VariableNode* fresh = Variable_DeclareGlobal(far);
  EXPECT_EQ(g_GlobalDeclaredCount, 13000);
  EXPECT_TRUE(Variable_IsDeclaredGlobal(far));
  EXPECT_FALSE(Variable_IsDeclaredGlobal(far - 1));
  EXPECT_EQ(fresh->value.kind, kValueReal);
  EXPECT_EQ(fresh->value.real, 0.0);
  // Offset 13000 is the first one past the grown table; the query answers false and does not grow
  // it.
  EXPECT_FALSE(Variable_IsDeclaredGlobal(kUserVariableBase + 13000));

  Variable_PrepareGlobals();  // a new game: no globals, no declarations
  EXPECT_FALSE(g_GlobalVariables->Has(id));
  EXPECT_EQ(g_GlobalDeclaredCount, 10000);
  EXPECT_FALSE(Variable_IsDeclaredGlobal(id));
}

TEST_F(VariableAccessTest, GlobalsSaveAndLoadWithTheirDeclarations) {
  ScriptValue v = Real(9);
  Variable_SetGlobal(id, kArrayNoIndex, &v);
  Variable_DeclareGlobal(kUserVariableBase + 10999);  // 11000 flag entries
  Variable_DeclareGlobal(id);
  test::VectorBuffer buffer;
  Variable_SaveGlobals(&buffer);

  // Drops the globals and shrinks the flags back to 10000, so the 11000 entries and the 9 checked
  // below can only come from the buffer.
  Variable_PrepareGlobals();
  EXPECT_TRUE(Variable_LoadGlobals(&buffer));
  EXPECT_EQ(g_GlobalDeclaredCount, 11000);
  EXPECT_TRUE(Variable_IsDeclaredGlobal(id));
  EXPECT_TRUE(Variable_IsDeclaredGlobal(kUserVariableBase + 10999));
  EXPECT_FALSE(Variable_IsDeclaredGlobal(kUserVariableBase + 10998));
  ScriptValue out;
  Variable_GetGlobal(id, kArrayNoIndex, &out);
  EXPECT_EQ(out.real, 9.0);

  test::VectorBuffer damaged;
  damaged.WriteS32(0);            // no variables
  damaged.WriteS32(0x7FFFFFFF);   // more flags than the data holds
  EXPECT_FALSE(Variable_LoadGlobals(&damaged));
}

TEST_F(VariableAccessTest, TargetReadsFindTheFirstUsableInstance) {
  FakeInstanceTable table;
  FakeInstance* marked = table.Add(100001, 1);
  FakeInstance* inactive = table.Add(100002, 1);
  FakeInstance* live = table.Add(100003, 1);
  marked->marked = true;
  inactive->deactivated = true;
  ScriptValue v = Real(1);
  // Each instance stores its own id in the variable, so the value read back tells which instance
  // was picked.
  for (FakeInstance* i : table.all) {
    v.real = i->id;
    i->variables->Set(id, kArrayNoIndex, &v);
  }
  // The two unusable instances come first, so a search that stopped at the first entry would fail
  // to give 100003.
  table.room = {FakeInstanceTable::AsInstance(marked), FakeInstanceTable::AsInstance(inactive),
                FakeInstanceTable::AsInstance(live)};
  table.objects = {{}, table.room};
  const struct {
    int32_t target;
    bool found;
    double value;
  } cases[] = {
      {-3, true, 100003},     // all: the first neither marked nor deactivated
      {1, true, 100003},      // object 1
      {100002, true, 100002},  // an instance id reaches a deactivated instance
      {100001, false, 0},      // but not a marked one
      {100009, false, 0},      // no such instance
      {0, false, 0},           // an object without instances
      {7, false, 0},           // no such object
      {-1, false, 0},          // other negative targets
      {-5, false, 0},
  };
  for (const auto& c : cases) {
    ScriptValue out;
    // -99 is a value no instance holds, so an untouched result can be told from one that was set
    // to 0.
    ScriptValue_InitReal(&out, -99);
    g_InstanceNotFound = 0;
    EXPECT_EQ(Variable_GetOnTarget(c.target, id, kArrayNoIndex, &out), c.found) << c.target;
    EXPECT_EQ(g_InstanceNotFound, c.found ? 0 : 1) << c.target;
    EXPECT_EQ(out.real, c.found ? c.value : -99) << c.target;  // untouched when nothing is found
  }
  // The live instance is still in the room's list, yet target -3 finds nothing once no room is
  // running.
  table.roomRunning = false;
  ScriptValue out;
  EXPECT_FALSE(Variable_GetOnTarget(-3, id, kArrayNoIndex, &out));
}

TEST_F(VariableAccessTest, ObjectReadsAlsoSearchTheQueuedChangesAndActivations) {
  FakeInstanceTable table;
  // All three objects have empty instance lists, so any hit below must come from the two queues.
  table.objects.resize(3);
  FakeInstance* changed = table.Add(100001, 2);  // changed into object 2 during this pass
  FakeInstance* activated = table.Add(100002, 1);
  ScriptValue v = Real(5);
  changed->variables->Set(id, kArrayNoIndex, &v);
  v.real = 6;
  activated->variables->Set(id, kArrayNoIndex, &v);
  g_ObjectChangeList.AddUnique(changed);
  g_ActivationChangeList.AddUnique(activated);
  ScriptValue out;
  ASSERT_TRUE(Variable_GetOnTarget(2, id, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 5.0);
  ASSERT_TRUE(Variable_GetOnTarget(1, id, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 6.0);
  EXPECT_FALSE(Variable_GetOnTarget(0, id, kArrayNoIndex, &out));  // the object index must match exactly
}

TEST_F(VariableAccessTest, TargetWritesReachEveryUsableInstance) {
  FakeInstanceTable table;
  FakeInstance* a = table.Add(100001, 1);
  FakeInstance* b = table.Add(100002, 1);
  FakeInstance* inactive = table.Add(100003, 1);
  FakeInstance* queued = table.Add(100004, 1);   // changed into object 1 this pass
  FakeInstance* activated = table.Add(100005, 1);  // activations are not written through an object
  inactive->deactivated = true;
  // The queued and the activated instance are left out of the object's list on purpose, so a write
  // can reach them only through the queues.
  table.objects = {{}, {FakeInstanceTable::AsInstance(a), FakeInstanceTable::AsInstance(b),
                        FakeInstanceTable::AsInstance(inactive)}};
  table.room = table.objects[1];
  g_ObjectChangeList.AddUnique(queued);
  g_ActivationChangeList.AddUnique(activated);

  ScriptValue v = Real(8);
  EXPECT_TRUE(Variable_SetOnTarget(1, id, kArrayNoIndex, &v));
  EXPECT_EQ(Read(a, id), 8.0);
  EXPECT_EQ(Read(b, id), 8.0);
  EXPECT_EQ(Read(queued, id), 8.0);
  EXPECT_FALSE(inactive->variables->Has(id));
  EXPECT_FALSE(activated->variables->Has(id));

  v.real = 9;
  EXPECT_TRUE(Variable_SetOnTarget(-3, id, kArrayNoIndex, &v));
  EXPECT_EQ(Read(a, id), 9.0);
  EXPECT_EQ(Read(queued, id), 8.0);  // not in the room's list

  v.real = 10;
  EXPECT_TRUE(Variable_SetOnTarget(100003, id, kArrayNoIndex, &v));  // by id, deactivated or not
  EXPECT_EQ(Read(inactive, id), 10.0);
  EXPECT_FALSE(Variable_SetOnTarget(-5, id, kArrayNoIndex, &v));  // other negative targets: nothing
}

TEST_F(VariableAccessTest, TargetWriteResultIsTheLastWrite) {
  Variable_AddBuiltIn("stored", GetStored, SetStored);
  FakeInstanceTable table;
  // Object 0 has a single instance, so its write is also the last one. In the calls below the
  // first 0 is the object and the second the id of "stored"; the result is the setter's own
  // answer, false for -1 and true for 1.
  table.objects = {{FakeInstanceTable::AsInstance(table.Add(100001, 0))}};
  ScriptValue refused = Real(-1);
  EXPECT_FALSE(Variable_SetOnTarget(0, 0, kArrayNoIndex, &refused));
  ScriptValue fine = Real(1);
  EXPECT_TRUE(Variable_SetOnTarget(0, 0, kArrayNoIndex, &fine));
}

// Unlike target -5, which just returns false, these targets name something that could hold
// instances, and finding no usable one ends in a fatal error.
TEST_F(VariableAccessTest, WriteThatReachesNoInstanceIsFatal) {
  const struct {
    int32_t target;
    const char* message;
  } cases[] = {
      {1, "Unable to find any instance for object index '1'"},  // only deactivated instances
      {-3, "Unable to find any instance for object index '-3'"},
      {100001, "Unable to find any instance for object index '100001'"},  // marked
  };
  for (const auto& c : cases) {
    std::string output = test::FatalMessage([&c, this] {
      FakeInstanceTable table;
      FakeInstance* inactive = table.Add(100002, 1);
      inactive->deactivated = true;
      table.Add(100001, 1)->marked = true;
      // The room's list is left empty, which is the case for -3. The marked instance is in no
      // object list, so only its id 100001 leads to it.
      table.objects = {{}, {FakeInstanceTable::AsInstance(inactive)}};
      ScriptValue v = Real(5);
      Variable_SetOnTarget(c.target, id, kArrayNoIndex, &v);
    });
    EXPECT_NE(output.find(c.message), std::string::npos) << c.message << " in: " << output;
  }
}
