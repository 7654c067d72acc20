// window_set_cursor's up-arrow and help shapes on an X server of the test's own (Xvfb): the cursor shown over
// the window, read back from the server, is the cursor theme's image for each, or the runner's drawn shape
// where the theme has none, and neither is the arrow. Each test runs in a process of its own, since the
// cursor library reads its search path once.
#include <SDL.h>
#include <dlfcn.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Run/Linux/Run_CursorM.h"
#include "Files/Run/Run_Window.h"
#include "support/TestSupport.h"

// Last: Xlib defines names (None, Bool) that the headers above use.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

extern char** environ;

namespace {

// What the server shows as the pointer's cursor.
struct Shown {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;  // premultiplied 0xAARRGGBB
  bool operator==(const Shown&) const = default;
};

// An Xvfb server on a display number it picks itself; gone with the object.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const char* args[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(args), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (m_pid > 0 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
  }
  ~XServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

bool HaveXvfb() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// An Xcursor file of one image: the header, one table entry, the image chunk.
std::string XcursorFile(const Shown& image) {
  std::string file;
  auto put = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i));
  };
  const uint32_t kImageType = 0xFFFD0002;
  put(0x72756358);  // "Xcur"
  put(16);
  put(0x10000);
  put(1);
  put(kImageType);
  put(static_cast<uint32_t>(image.width));
  put(28);  // the chunk follows the header and the table
  put(36);
  put(kImageType);
  put(static_cast<uint32_t>(image.width));
  put(1);
  put(static_cast<uint32_t>(image.width));
  put(static_cast<uint32_t>(image.height));
  put(static_cast<uint32_t>(image.hotX));
  put(static_cast<uint32_t>(image.hotY));
  put(0);
  for (uint32_t p : image.pixels) put(p);
  return file;
}

// SDL opens the GL driver to probe the server's GL and closes it again, which unloads it: a block the driver
// keeps from that first load is then reported from an unknown module, which no leak suppression can name.
// Held loaded, it is named, and suppressed as the driver's.
void KeepTheGlDriverLoaded() {
  glob_t found{};
  if (glob("/usr/lib/*/dri/swrast_dri.so", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) dlopen(found.gl_pathv[i], RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
  }
  globfree(&found);
}

class CursorScreen : public ::testing::Test {
 protected:
  // searchPath: the folder the cursor library searches, holding the theme "runnertest" or nothing.
  void Start(const std::string& searchPath) {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    m_server = std::make_unique<XServer>();
    ASSERT_FALSE(m_server->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", m_server->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XCURSOR_PATH", searchPath.c_str(), 1);
    setenv("XCURSOR_THEME", "runnertest", 1);
    setenv("XCURSOR_SIZE", "8", 1);  // the size of the test's theme images, which are then shown as they are
    m_display = XOpenDisplay(m_server->display().c_str());
    ASSERT_NE(m_display, nullptr);
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(m_display, &event, &error));
    const Shown root = Current();
    KeepTheGlDriverLoaded();
    ASSERT_TRUE(Window_Create(200, 150));
    Window_Show();
    Window_WarpMouse(100, 75);
    // The arrow, once the pointer is over the window and its cursor is set.
    Window_SetCursorShape(0);
    ASSERT_TRUE(WaitFor([&](const Shown& s) { return !(s == root); })) << "the window's cursor never showed";
    m_arrow = Current();
  }
  void TearDown() override {
    if (m_display != nullptr) XCloseDisplay(m_display);
    Window_Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  Shown Current() {
    Shown shown;
    XFixesCursorImage* image = XFixesGetCursorImage(m_display);
    if (image == nullptr) return shown;
    shown.width = image->width;
    shown.height = image->height;
    shown.hotX = image->xhot;
    shown.hotY = image->yhot;
    for (int i = 0; i < image->width * image->height; ++i)
      shown.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
    XFree(image);
    return shown;
  }

  // Pumps the window's events until the shown cursor passes the test (true) or a generous deadline passes.
  bool WaitFor(const std::function<bool(const Shown&)>& test) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      SDL_PumpEvents();
      Window_WarpMouse(100, 75);
      if (test(Current())) return true;
      SDL_Delay(10);
    }
    return false;
  }

  // Sets a shape and waits for the expected image to show.
  void ExpectShape(int32_t shape, const Shown& expected, const char* name) {
    Window_SetCursorShape(shape);
    Shown last;
    EXPECT_TRUE(WaitFor([&](const Shown& s) {
      last = s;
      return s == expected;
    })) << name
        << ": shown " << last.width << " x " << last.height << ", expected " << expected.width << " x "
        << expected.height;
    EXPECT_FALSE(expected == m_arrow) << name;
  }

  std::unique_ptr<XServer> m_server;
  Display* m_display = nullptr;
  Shown m_arrow;
};

Shown Drawn(ExtraCursor which) {
  CursorImage image = Window_DrawnCursor(which);
  return {image.width, image.height, image.hotX, image.hotY, image.pixels};
}

TEST_F(CursorScreen, UpArrowAndHelpComeFromTheCursorTheme) {
  test::TempDir icons;
  // Two images of the theme's own, 8 x 8, each one colour.
  Shown up{8, 8, 3, 0, std::vector<uint32_t>(64, 0xFF2040C0)};
  Shown help{8, 8, 1, 1, std::vector<uint32_t>(64, 0x80402010)};
  std::filesystem::create_directories(icons / "runnertest/cursors");
  test::WriteFile(icons / "runnertest/cursors/sb_up_arrow", XcursorFile(up));
  test::WriteFile(icons / "runnertest/cursors/question_arrow", XcursorFile(help));
  Start(icons.path());
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectShape(8, up, "cr_uparrow");
  ExpectShape(13, help, "cr_help");
  Window_SetCursorShape(0);
  EXPECT_TRUE(WaitFor([&](const Shown& s) { return s == m_arrow; })) << "back to the arrow";
}

TEST_F(CursorScreen, UpArrowAndHelpAreDrawnWhereTheThemeHasNone) {
  test::TempDir empty;
  Start(empty.path());
  if (HasFatalFailure() || IsSkipped()) return;
  ExpectShape(8, Drawn(ExtraCursor::UpArrow), "cr_uparrow");
  ExpectShape(13, Drawn(ExtraCursor::Help), "cr_help");
  EXPECT_FALSE(Drawn(ExtraCursor::UpArrow) == Drawn(ExtraCursor::Help));
}

}  // namespace
