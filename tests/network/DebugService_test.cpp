// The debugger link's service thread: while the main thread stands in a modal dialog, the thread alone
// greets the debugger and answers its requests; once it is stopped nothing answers until the main loop
// services the link again.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Debug/Debug_Link.h"
#include "Files/Option/Options.h"
#include "network/NetworkFixture.h"

namespace {

using nettest::Peer;
using test::Words;

class DebugService : public nettest::NetworkTest {
 protected:
  void TearDown() override {
    Debug_StopServer();
    nettest::NetworkTest::TearDown();
  }
};

TEST_F(DebugService, TheThreadAnswersTheDebuggerWhileTheMainThreadWaits) {
  int port = nettest::FreePort(SOCK_STREAM);
  g_GameHeader.debuggerPort = port;
  ASSERT_TRUE(Debug_StartServer());
  Debug_StartServiceThread();
  Debug_StartServiceThread();  // a second start while one runs changes nothing
  Peer debugger(port);
  EXPECT_EQ(debugger.Read(nettest::Greeting().size()), nettest::Greeting());
  debugger.Send(test::Hello());
  EXPECT_EQ(debugger.Read(12), test::Reply());
  std::string status = Words({0xBE11C0DE, 44, 24, 1, 0x5A5A, 0});
  debugger.Send(status);
  std::string reply = debugger.Read(20);
  ASSERT_EQ(reply.size(), 20u);
  EXPECT_EQ(reply.substr(0, 4), Words({0xBE11C0DE}));
  EXPECT_EQ(reply.substr(8, 4), Words({1}));
  EXPECT_EQ(reply.substr(16, 4), Words({0x5A5A})) << "the echo word";
  uint32_t length = 0;
  std::memcpy(&length, reply.data() + 4, 4);
  ASSERT_GE(length, 20u);
  EXPECT_EQ(debugger.Read(length - 20).size(), length - 20) << "the rest of the status reply";
  EXPECT_TRUE(Debug_IsConnected());

  Debug_StopServiceThread();
  debugger.Send(status);
  EXPECT_EQ(debugger.Read(4, 300), "") << "nobody services the link now";
  Debug_StopServiceThread();  // stopping again does nothing
}

}  // namespace
