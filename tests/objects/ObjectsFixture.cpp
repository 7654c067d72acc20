// The in-process games of the object and instance tests.
#include "ObjectsFixture.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Object_Command.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace test {

// The string is converted with conv.s.v before the call because the call takes its arguments as
// variables, and popz.v drops the result so the stack ends as it began. The text goes between the
// quotes unchanged, with no escaping here.
std::string Say(const std::string& text) {
  return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}

std::string SayValue(const std::string& variable) {
  return "push.v " + variable + "\ncall.i show_debug_message 1\npopz.v\n";
}

// Arguments are pushed last to first, so argument 0 ends up on top of the stack. For {1, 2} the
// code pushes 2, then 1, then calls with a count of 2.
std::string Call(const std::string& function, const std::vector<double>& arguments) {
  std::string code;
  // The unsigned index runs from size down to 1 and is used as i - 1, since a test for i >= 0
  // would never fail.
  for (size_t i = arguments.size(); i > 0; --i) {
    char line[64];
    // 17 significant digits bring every finite double back exactly. The longest such line takes 41
    // characters, so 64 is enough.
    std::snprintf(line, sizeof line, "push.d %.17g\nconv.d.v\n", arguments[i - 1]);
    code += line;
  }
  return code + "call.i " + function + " " + std::to_string(arguments.size()) + "\npopz.v\n";
}

void ObjectsTest::SetUp() {
  Variable_InitBuiltIns();
  Variable_PrepareGlobals();
  Instance_InstallAccess();
  g_NewRoom = kNewRoomNone;
  // Starting the ids at the same number for each test keeps them independent of the tests that ran
  // before.
  g_NextInstanceId = 100000;
  g_EventType = g_EventNumber = g_EventObject = 0;
  // The global points at a member of the fixture, so TearDown has to clear it before the room is
  // destroyed.
  g_RunRoom = &room;
}

void ObjectsTest::TearDown() {
  // Instances go first, while the objects they point to still exist; the object table is freed
  // only afterwards.
  room.DeleteActiveInstances();
  room.DeleteDeactivatedInstances();
  Instance_FreeAll();
  g_RunRoom = nullptr;
  Object_FreeAll();
  Room_FreeAll();
  FreeScriptEngine();
  g_NewRoom = kNewRoomNone;
}

int32_t ObjectsTest::Object(const std::string& name, std::vector<gamebuilder::Event> events, int32_t parent) {
  gamebuilder::Object object;
  object.name = name;
  object.parent = parent;
  object.events = std::move(events);
  return game.AddObject(object);
}

bool ObjectsTest::Load() {
  // Each step relies on the one before, so the first failure ends the load. The per-event lists
  // come last because they are built from the prepared objects.
  if (!LoadGameBytes(game.Build().bytes)) return false;
  if (!Script_Prepare() || !Object_Prepare()) return false;
  ObjectLists_Rebuild();
  return true;
}

std::string ObjectsTest::LoadError() const {
  const char* e = Runner_GetLoadError();
  return e != nullptr ? e : "";
}

CInstance* ObjectsTest::Create(int32_t object, float x, float y) {
  CInstance* instance = Command_CreateInstance(object, x, y);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
  // null instance is therefore still handed to the caller.
  EXPECT_NE(instance, nullptr) << "object " << object;
  return instance;
}

CInstance* ObjectsTest::Add(int32_t object, float x, float y) { return room.AddInstance(x, y, object); }

std::string ObjectsTest::TakeOutput() {
  std::string text = output.text;
  // Clearing after the copy makes the next call return only what was printed in between.
  output.text.clear();
  return text;
}

std::vector<int32_t> ObjectsTest::ActiveIds() const {
  std::vector<int32_t> ids;
  for (CInstance* instance = room.m_Active.first; instance != nullptr; instance = instance->i_next)
    ids.push_back(instance->i_id);
  return ids;
}

}  // namespace test
