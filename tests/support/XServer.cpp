// Xorg with the dummy video driver for the tests that change the desktop's mode.
#include "support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

namespace test {

namespace {

constexpr const char* kXorg = "/usr/bin/Xorg";

// Only the dummy device; no input devices or other graphics cards are looked for. The desktop's mode has a
// name no standard mode has, so the output lists every standard mode the monitor takes beside it, several
// rates for most sizes: 1024x768 at 85, 75, 70 and 60 Hz, 832x624 at 75 only, 800x600 at 85, 72, 75, 60 and
// 56, 640x480 at 85, 75, 73 and 60.
constexpr const char* kConfiguration = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "desktop" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "desktop"
  EndSubSection
EndSection
)";

// The lines of Xorg's log that say what went wrong.
std::string Errors(const std::string& log) {
  std::string lines;
  for (const std::string& line : test::Lines(log))
    if (line.find("(EE)") != std::string::npos || line.find("Fatal") != std::string::npos) lines += line + "\n";
  return lines;
}

}  // namespace

DummyXServer::DummyXServer() {
  if (access(kXorg, X_OK) != 0) {
    m_failure = "Xorg is not installed (xserver-xorg-core)";
    return;
  }
  WriteFile(m_dir / "xorg.conf", kConfiguration);
  std::string configDir = m_dir / "conf.d";
  mkdir(configDir.c_str(), 0700);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    m_failure = "no pipe for Xorg";
    return;
  }
  std::vector<std::string> args = {
      kXorg,       "-config", m_dir / "xorg.conf", "-configdir", configDir, "-logfile", m_dir / "xorg.log", "-noreset",
      "-nolisten", "tcp",     "-novtswitch",       "-displayfd", "3"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t parent = getpid();
  m_pid = fork();
  if (m_pid == 0) {
    // The server goes with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    dup2(ready[1], 3);
    execv(kXorg, argv.data());
    _exit(127);
  }
  close(quiet);
  close(ready[1]);
  if (m_pid < 0) {
    close(ready[0]);
    m_failure = "Xorg could not be started";
    return;
  }
  // Xorg writes its display number once it takes connections; a server that cannot start closes the pipe.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd = {ready[0], POLLIN, 0};
    if (poll(&fd, 1, 1000) <= 0) continue;
    char buffer[32];
    ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    std::string log = FileExists(m_dir / "xorg.log") ? ReadFile(m_dir / "xorg.log") : "";
    m_failure = "Xorg did not start:\n" + Errors(log);
    return;
  }
  m_display = ":" + number.substr(0, number.find('\n'));
}

DummyXServer::~DummyXServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string DummyXServer::ScreenSize() const {
  ProcessResult r = RunProcess("/usr/bin/xrandr", {"xrandr", "--current"}, {{"DISPLAY", m_display}});
  static const std::regex kCurrent(R"(current (\d+) x (\d+))");
  std::smatch match;
  if (r.exitCode != 0 || !std::regex_search(r.out, match, kCurrent)) return "";
  return match[1].str() + "x" + match[2].str();
}

}  // namespace test
