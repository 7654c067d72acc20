// The store tests' world: a game folder, a save area and a cloud folder; both consoles caught; built-ins
// called by name; asynchronous events caught as they are raised. Steam tests load the test client library
// (library/FakeSteam.cpp) into this process first, so that the runner's own load finds it by name, and
// give it its scenario.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "support/GameFixture.h"
#include "support/Sandbox.h"
#include "support/TestSupport.h"

namespace store {

// A script value that frees itself.
class Value {
 public:
  Value(double x) { ScriptValue_InitReal(&v, x); }
  Value(int x) { ScriptValue_InitReal(&v, x); }
  Value(const char* text) { ScriptValue_InitString(&v, text); }
  Value(const std::string& text) { ScriptValue_InitString(&v, text.c_str()); }
  Value(const Value& other) { ScriptValue_CopyFresh(&v, &other.v); }
  Value& operator=(const Value&) = delete;
  ~Value() { ScriptValue_Free(&v); }

  bool IsReal() const { return v.kind == kValueReal; }
  double Real() const { return v.kind == kValueReal ? v.real : -1000; }
  std::string Text() const { return v.kind == kValueString && v.text != nullptr ? v.text : "<not a text>"; }

  ScriptValue v;
};

// An asynchronous event as it was raised: its sub-type and its map's entries, each as "real" text or the text.
struct RaisedEvent {
  int32_t subType;
  std::map<std::string, std::string> values;
  bool Has(const std::string& key) const { return values.count(key) != 0; }
  std::string operator[](const std::string& key) const {
    auto it = values.find(key);
    return it != values.end() ? it->second : "<missing>";
  }
};

class StoreTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a registered built-in by name (the arguments are lent, as the machine lends them).
  static Value Call(const char* name, std::vector<Value> args);
  // Runs the asynchronous pass and gives the events it raised.
  static std::vector<RaisedEvent> AsyncPass();

  std::string root, game, save, cloud;
  test::ConsoleCapture consoles;

 private:
  std::unique_ptr<test::SandboxWorld> m_world;
};

// Steam with the test client library.
class SteamTest : public StoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the scenario (JSON members; the log and the cloud folder are added) and registers the steam_*
  // built-ins, which starts Steam. The application id is negative, as the Mac start gives it, so that no
  // file is written beside the test program. Settled, the first frame has delivered the user's statistics
  // and the console and the log are emptied.
  void Start(const std::string& members = "", bool settle = true);
  // Runs the Steam frame step n times.
  static void Frames(int n = 1);
  // Frames until the test is true; false when it never became true in many frames.
  static bool FramesUntil(const std::function<bool()>& test);
  // The operations the client library logged since the last call, one per line.
  std::string TakeLog();
  // The diagnostics console since the last call.
  std::string TakeDiagnostics();

  std::string scenario, log;
  void* library = nullptr;  // the test client library
};

using test::LinesInOrder;
// How many times the text holds the part.
int Count(const std::string& text, const std::string& part);

}  // namespace store
