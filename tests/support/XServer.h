// An X server of a test's own whose desktop mode really changes: Xorg with the dummy video driver and a
// desktop mode of 1024 x 768 at 60 Hz beside the standard modes, several rates to most sizes, stopped when the
// object goes (or when the test program ends, however it ends).
#pragma once

#include <sys/types.h>

#include <string>

#include "support/TestSupport.h"

namespace test {

class DummyXServer {
 public:
  DummyXServer();
  ~DummyXServer();
  DummyXServer(const DummyXServer&) = delete;
  DummyXServer& operator=(const DummyXServer&) = delete;

  bool running() const { return !m_display.empty(); }
  const std::string& display() const { return m_display; }  // ":N"
  const std::string& failure() const { return m_failure; }  // why it did not start
  // The screen's size as xrandr reports it ("800x600"), "" when it cannot be read.
  std::string ScreenSize() const;

 private:
  TempDir m_dir;
  pid_t m_pid = -1;
  std::string m_display;
  std::string m_failure;
};

}  // namespace test
