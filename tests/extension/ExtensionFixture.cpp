// The extension tests' folders, consoles and calls.
#include "ExtensionFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Files/Code/Code_Error.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Support/Support_Data_Structures.h"

namespace extension {

// Makes the package descriptions that tests hand to the game builder, and gives each test a
// sandbox whose game folder holds a copy of the library. SetUp publishes the log's path through
// the environment; the library appends a line there as a function runs, and TakeLog hands those
// lines over.
std::string LibraryFile() { return TEST_EXTENSION_LIBRARY; }

gamebuilder::ExtensionFunction Function(const std::string& name, int32_t id, const std::string& external,
                                        std::vector<int32_t> argKinds, int32_t returnType) {
  return {name, id, 12, returnType, external, std::move(argKinds)};
}

gamebuilder::ExtensionPackage Package(const std::string& name, const std::string& fileName,
                                      std::vector<gamebuilder::ExtensionFunction> functions, const std::string& init,
                                      const std::string& final, int32_t kind) {
  gamebuilder::ExtensionPackage p;
  p.name = name;
  // The file record lists its final function before its init function, the reverse of this
  // function's parameters.
  p.files.push_back({fileName, final, init, kind, std::move(functions)});
  return p;
}

Value Value::Undefined() {
  Value value(0);
  ScriptValue_InitUndefined(&value.v);
  return value;
}

std::string Value::Describe() const {
  if (IsReal()) return "real " + std::to_string(v.real);
  if (IsString()) return v.text != nullptr ? "string '" + Text() + "'" : "string without text";
  return "kind " + std::to_string(v.kind);
}

void ExtensionTest::SetUp() {
  m_world = std::make_unique<test::SandboxWorld>();
  root = m_world->root;
  game = m_world->game;
  save = m_world->save;
  work = m_world->work;
  outside = m_world->outside;
  log = root + "/calls.log";
  PlaceLibrary(game + "/libtestext.so");
  setenv("EXTENSION_TEST_LOG", log.c_str(), 1);
}

void ExtensionTest::TearDown() {
  Async_FreeAll();
  Ds_FreeAll();
  test::FreeScriptEngine();
  m_world.reset();
  unsetenv("EXTENSION_TEST_LOG");
}

Value ExtensionTest::Call(const char* name, std::vector<Value> args) {
  Value result(0);
  std::vector<ScriptValue> lent;
  // These are shallow copies: a text stays owned by args, which must outlive the call, and lent
  // itself frees nothing.
  for (Value& a : args) lent.push_back(a.v);
  test::CallBuiltIn(name, &result.v, lent);
  return result;
}

std::string ExtensionTest::TakeLog() {
  std::string text = test::FileExists(log) ? test::ReadFile(log) : std::string();
  // Removing the file makes the next take start empty; without it, earlier calls would be reported
  // twice.
  std::remove(log.c_str());
  return text;
}

void ExtensionTest::PlaceLibrary(const std::string& path) {
  std::filesystem::copy_file(LibraryFile(), path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace extension
