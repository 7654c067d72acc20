// The loopback test server counts open connections as their clients see them: a connection whose answer a
// client has read to its end no longer counts, even while the handler that sent it has not returned, since
// the client may open its next connection at once (the eight-transfer tests rely on this count).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "support/Loopback.h"
#include "tools/httpserver/HttpServer.h"

namespace {

// A client connection: sends a GET and reads what comes back.
class Client {
 public:
  explicit Client(int port) : m_fd(test::ConnectWhenListening(port)) {
    timeval wait{60, 0};  // a read that never ends fails the test instead of hanging it
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~Client() {
    if (m_fd >= 0) close(m_fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Get(const std::string& path) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    return m_fd >= 0 &&
           send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  // Reads until what arrived ends with text; false when the connection ends or the read times out first.
  bool ReadUntil(const std::string& text) {
    char chunk[4096];
    while (m_received.size() < text.size() ||
           m_received.compare(m_received.size() - text.size(), text.size(), text) != 0) {
      ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      m_received.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int m_fd;
  std::string m_received;
};

TEST(TestServer, AConnectionStopsCountingOnceItsClientCanSeeItsAnswerEnd) {
  const struct {
    const char* name;
    httpserver::Handler answer;
    const char* end;    // the last bytes the client reads
    bool countedAfter;  // still counted once the client read them: the answer ends only with the connection
  } cases[] = {
      {"a whole response", [](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, "done"); },
       "\r\n\r\ndone", false},
      {"an empty body", [](const httpserver::Request&, httpserver::Connection& c) { c.Respond(200, ""); },
       "Connection: close\r\n\r\n", false},
      {"an announced body sent in parts",
       [](const httpserver::Request&, httpserver::Connection& c) {
         c.SendHead(200, 4);
         c.Send("do");
         c.Send("ne");
       },
       "\r\n\r\ndone", false},
      {"no announced length",
       [](const httpserver::Request&, httpserver::Connection& c) { c.Send("HTTP/1.1 200 OK\r\n\r\ndone"); },
       "\r\n\r\ndone", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httpserver::Server server;
    std::atomic<bool> letGo{false};
    // The handler stays after its answer until the test lets it go.
    server.Route("/answer", [&](const httpserver::Request& r, httpserver::Connection& connection) {
      c.answer(r, connection);
      server.WaitUntil([&] { return letGo.load(); }, 60);
    });
    Client first(server.Port());
    ASSERT_TRUE(first.Get("/answer"));
    ASSERT_TRUE(first.ReadUntil(c.end));
    EXPECT_EQ(server.OpenConnections(), c.countedAfter ? 1 : 0);
    if (!c.countedAfter) {
      // The client's next connection while the first handler still runs: one open at a time.
      Client second(server.Port());
      ASSERT_TRUE(second.Get("/missing"));
      ASSERT_TRUE(second.ReadUntil("not found"));
      EXPECT_EQ(server.MostOpenAtOnce(), 1);
    }
    letGo = true;
    EXPECT_TRUE(server.WaitUntil([&] { return server.OpenConnections() == 0; }, 60));
  }
}

}  // namespace
