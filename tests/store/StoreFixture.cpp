// The store tests' fixtures.
#include "StoreFixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Files/Function/Function_Steam.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Async.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/Support_DsMap.h"
#include "support/OneReceiver.h"

namespace store {
namespace {

// Record is a plain function with no test object to write to, so the events gather here. SetUp and
// each AsyncPass empty the list.
std::vector<RaisedEvent> g_Raised;

std::string Describe(const ScriptValue& v) {
  if (ScriptValue_Kind(&v) == kValueString) return v.text != nullptr ? v.text : "";
  char text[64];
  // Seventeen significant digits tell any two doubles apart: 1 gives "real 1" and 0.1 gives "real
  // 0.10000000000000001".
  std::snprintf(text, sizeof text, "real %.17g", ScriptValue_NumberOrZero(&v));
  return text;
}

// Copies the map's entries as text while the event is being raised, so a test can read them after
// the map is gone. An event without a map is recorded with no values.
void Record(CInstance*, CInstance*, int32_t, int32_t, int32_t subType) {
  RaisedEvent event{subType, {}};
  if (CDS_Map* map = DsMap_Get(g_AsyncLoad)) {
    MapHashIterator entries(map);
    while (MapEntry* e = entries.Next()) event.values[Describe(e->key)] = Describe(e->value);
  }
  g_Raised.push_back(event);
}

}  // namespace

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes after each match, so overlaps are not counted: "aaa" holds "aa" once. The
  // part must not be empty, because an empty match would never move the position on.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

void StoreTest::SetUp() {
  g_RunOptions = RunOptions{};
  g_RunOptions.errorDialogs = false;
  m_world = std::make_unique<test::SandboxWorld>();
  root = m_world->root;
  game = m_world->game;
  save = m_world->save;
  cloud = root + "/cloud";
  std::filesystem::create_directory(cloud);
  g_Raised.clear();
  test::InstallOneReceiver(Record);
}

void StoreTest::TearDown() {
  g_AsyncEventAccess = AsyncEventAccess{};
  Async_FreeAll();
  Ds_FreeAll();
  test::FreeScriptEngine();
  m_world.reset();
  g_RunOptions = RunOptions{};
}

Value StoreTest::Call(const char* name, std::vector<Value> args) {
  Value result(0);
  std::vector<ScriptValue> lent;
  // These are plain copies that share their text with args, which still owns it and frees it when
  // the call is over.
  for (Value& a : args) lent.push_back(a.v);
  test::CallBuiltIn(name, &result.v, lent);
  return result;
}

std::vector<RaisedEvent> StoreTest::AsyncPass() {
  g_Raised.clear();
  Run_AsyncEvents();
  return g_Raised;
}

void SteamTest::SetUp() {
  StoreTest::SetUp();
  // Loaded here by its path, the library is the one the runner's load by name finds.
  library = dlopen(TEST_STEAM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  scenario = root + "/scenario.json";
  log = root + "/steam.log";
  setenv("FAKE_STEAM_SCENARIO", scenario.c_str(), 1);
}

void SteamTest::TearDown() {
  // Steam stops while the sandbox still exists, because the client writes its last log lines into
  // the sandbox's root folder.
  Steam_Shutdown();
  g_GameHeader.steamAppId = 0;
  unsetenv("FAKE_STEAM_SCENARIO");
  StoreTest::TearDown();
}

void SteamTest::Start(const std::string& members, bool settle) {
  // The members follow the two fixed keys after a comma, so "app_id": 7 gives an object with log,
  // cloud and app_id. They must not bring braces or a leading comma of their own.
  std::string text = "{\"log\": \"" + log + "\", \"cloud\": \"" + cloud + "\"";
  if (!members.empty()) text += ", " + members;
  test::WriteFile(scenario, text + "}");
  g_GameHeader.steamAppId = -480;
  Function_Steam_Init();
  ASSERT_TRUE(Steam_IsInitialised()) << consoles.diagnostics.text;
  if (!settle) return;
  Frames();
  TakeDiagnostics();
  TakeLog();
}

void SteamTest::Frames(int n) {
  for (int i = 0; i < n; ++i) Steam_Update();
}

bool SteamTest::FramesUntil(const std::function<bool()>& test) {
  // The condition is tested before each frame, so one that already holds runs no frame. After the
  // hundredth frame it gets one last test.
  for (int i = 0; i < 100; ++i) {
    if (test()) return true;
    Steam_Update();
  }
  return test();
}

std::string SteamTest::TakeLog() {
  std::string text = test::FileExists(log) ? test::ReadFile(log) : std::string();
  // The client opens the log anew in append mode for each line, so removing the file is enough to
  // start an empty one. A missing file reads as no lines.
  std::remove(log.c_str());
  return text;
}

std::string SteamTest::TakeDiagnostics() {
  std::string text = consoles.diagnostics.text;
  consoles.diagnostics.text.clear();
  return text;
}

}  // namespace store
