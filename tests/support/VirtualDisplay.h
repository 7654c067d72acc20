// An X display of its own for a test that needs a dialog to be shown and a window to open: a virtual frame
// buffer server (Xvfb) started on a free display number and stopped when the object goes.
#pragma once

#include <string>

namespace test {

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The DISPLAY value (":N"); empty when the server could not be started (error() says why).
  const std::string& name() const { return m_name; }
  const std::string& error() const { return m_error; }
  // The server's process: a test may stop it to take the display away from what is shown on it.
  int pid() const { return m_server; }
  // Stops the server and waits for its end: what was shown on it has lost its display by then.
  void Stop();

 private:
  int m_server = -1;
  std::string m_name;
  std::string m_error;
};

}  // namespace test
