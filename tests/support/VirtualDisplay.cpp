// Starting and stopping the virtual frame buffer server: it writes the display number it took to a pipe once
// it accepts clients, which is the event the start waits for. It never resets: a server resets when its
// last client leaves and refuses connections meanwhile, so that a test's next run or player could not
// connect.
#include "support/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "support/TestSupport.h"

namespace test {

namespace {
constexpr int kStartSeconds = 60;
}

VirtualDisplay::VirtualDisplay() {
  int ends[2];
  if (pipe(ends) != 0) {
    m_error = "pipe failed";
    return;
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  m_server = StartInBackground(
      {"Xvfb", "-displayfd", std::to_string(ends[1]), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"},
      &m_error);
  close(ends[1]);
  if (m_server <= 0) {
    m_error = "Xvfb could not be started (tools/setup.sh installs it): " + m_error;
    close(ends[0]);
    return;
  }
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{ends[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[16];
    ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;  // the server ended without a display
    number.append(chunk, static_cast<size_t>(got));
  }
  close(ends[0]);
  if (number.find('\n') == std::string::npos) {
    m_error = "Xvfb gave no display number";
    return;
  }
  m_name = std::string(":").append(number, 0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  StopBackground(m_server);
  m_server = -1;
}

}  // namespace test
