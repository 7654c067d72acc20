// The debugger link inside a profiled frame: servicing it is timed as the debugger's tick, each request
// answered as a round trip, and the window pump as its own section; the status reply's memory figure leaves
// out the server's datagram block and the reply buffer.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>

#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_Profiler.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_Main.h"
#include "network/NetworkFixture.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"

namespace {

using nettest::Peer;
using test::Words;

class DebugProfile : public nettest::NetworkTest {
 protected:
  void TearDown() override {
    Debug_StopServer();
    Profiler_Free();
    nettest::NetworkTest::TearDown();
  }
};

// Services the link until n bytes have come back (or the wait for them has run out).
std::string ServiceAndRead(Peer& peer, size_t n) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nettest::kWaitMilliseconds);
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    Debug_Update();
    got += peer.Read(n - got.size(), 10);
  }
  return got;
}

TEST_F(DebugProfile, TheLinkServicedInAFrameIsTimedAndTheMemoryFigureLeavesOutItsBlocks) {
  test::TempDir dir;
  std::string report = dir / "profile.txt";
  Profiler_Init(report.c_str(), 0);
  int port = nettest::FreePort(SOCK_STREAM);
  g_GameHeader.debuggerPort = port;
  ASSERT_TRUE(Debug_StartServer());
  Debug_SetPaused(false);

  Profiler_StartFrame();
  Peer debugger(port);
  EXPECT_EQ(ServiceAndRead(debugger, nettest::Greeting().size()), nettest::Greeting());
  debugger.Send(test::Hello());
  EXPECT_EQ(ServiceAndRead(debugger, 12), test::Reply());
  // A status with bit 0 keeps the profiler on.
  debugger.Send(Words({0xBE11C0DE, 44, 24, 1, 0, 1}));
  std::string status = ServiceAndRead(debugger, 28);
  ASSERT_EQ(status.size(), 28u);
  size_t after = mallinfo2().uordblks;
  uint32_t memory = 0;
  std::memcpy(&memory, status.data() + 24, 4);
  debugger.Read(1 << 16, 50);
  ProcessMessages();
  Profiler_EndFrame();
  Profiler_Finish();

  // Without the 64 KB datagram block and the 128 KB reply buffer (a little slack for what the test itself
  // allocated since). A sanitizer's allocator reports no heap figures at all: then both are 0.
  if (after > 0) {
    EXPECT_LE(static_cast<size_t>(memory) + 64 * 1024 + 128 * 1024, after + 16 * 1024);
    EXPECT_GT(memory, 0u);
  }

  std::string text = test::ReadFile(report);
  for (const char* row : {"\\[TickDebugger\\] +[0-9.]+ +[0-9.]+ +[1-9][0-9]*\\.000",
                          "\\[RoundTrip\\] +[0-9.]+ +[0-9.]+ +1\\.000", "\\[ProcessMessages\\] +[0-9.]+ +[0-9.]+ +1\\.000"})
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("\n") + row + "\n"))) << row << "\n" << text;
}

}  // namespace
