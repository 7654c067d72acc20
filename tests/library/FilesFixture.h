// The file family's built-ins registered over a sandbox world (a game folder, a save folder, a working
// folder), with the diagnostics console kept for the lines the file built-ins print there.
#pragma once

#include <memory>
#include <string>

#include "LibraryFixture.h"
#include "support/Sandbox.h"

namespace library {

class FilesTest : public Library {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Diagnostics() const { return m_diagnostics.text; }
  std::string GamePath(const std::string& name) const { return world->game + "/" + name; }
  std::string SavePath(const std::string& name) const { return world->save + "/" + name; }
  // Every regular file under the sandbox's root, as paths relative to it, sorted.
  std::string Listing() const;

  std::unique_ptr<test::SandboxWorld> world;

 private:
  StringConsole m_diagnostics;
  test::ConsolesAndOptions m_settings{nullptr, &m_diagnostics};
};

}  // namespace library
