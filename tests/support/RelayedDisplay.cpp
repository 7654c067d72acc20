// The relay: a display number reserved as servers reserve one (its lock file, then its socket in the abstract
// name space, which clients try first), two threads per connection, and a reader of the client's byte stream
// that knows where each request starts (the connection set-up first, then requests of 4-byte words, a length of
// 0 taking the length from the next word).
#include "support/RelayedDisplay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Xlib's header defines words such as None and Bool as macros: it comes last.
#include <X11/Xlib.h>

namespace test {

namespace {

// The display numbers the relay takes one of: well above those a server given none takes first.
constexpr int kFirstNumber = 400, kLastNumber = 900;

void WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
}

sockaddr_un UnixAddress(const std::string& path, bool abstract, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t at = abstract ? 1 : 0;
  std::memcpy(address.sun_path + at, path.c_str(), path.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
  return address;
}

// Where each request of a client's stream starts.
class RequestReader {
 public:
  // Reads the bytes: the offset in them of the first request at which match(major, minor) says to stop, or -1
  // (a request whose head began in earlier bytes counts at offset 0).
  template <typename Match>
  long Read(const uint8_t* bytes, size_t count, Match&& match) {
    size_t at = 0;
    while (at < count) {
      if (m_skip > 0) {
        size_t take = std::min<uint64_t>(m_skip, count - at);
        m_skip -= take;
        at += take;
        continue;
      }
      m_head.push_back(bytes[at++]);
      if (!m_setUp) {
        if (m_head.size() < 12) continue;
        m_bigEndian = m_head[0] == 'B';
        m_skip = Padded(Get16(6)) + Padded(Get16(8));
        m_setUp = true;
        m_head.clear();
        continue;
      }
      if (m_head.size() < 4) continue;
      uint64_t words = Get16(2);
      if (words == 0) {  // a big request: its length is the next word
        if (m_head.size() < 8) continue;
        words = Get32(4);
      }
      m_skip = words * 4 > m_head.size() ? words * 4 - m_head.size() : 0;
      bool stop = match(m_head[0], m_head[1]);
      size_t headAt = at >= m_head.size() ? at - m_head.size() : 0;
      m_head.clear();
      if (stop) return static_cast<long>(headAt);
    }
    return -1;
  }

 private:
  static uint64_t Padded(uint64_t n) { return (n + 3) / 4 * 4; }
  uint32_t Get16(size_t at) const {
    return m_bigEndian ? (m_head[at] << 8) | m_head[at + 1] : m_head[at] | (m_head[at + 1] << 8);
  }
  uint32_t Get32(size_t at) const {
    return m_bigEndian ? (Get16(at) << 16) | Get16(at + 2) : Get16(at) | (Get16(at + 2) << 16);
  }

  bool m_setUp = false;
  bool m_bigEndian = false;
  std::vector<uint8_t> m_head;
  uint64_t m_skip = 0;
};

}  // namespace

struct RelayedDisplay::Connection {
  int client = -1;
  int server = -1;
  RequestReader reader;
  int after = 0;  // requests still to pass before the display goes, once the chosen one came
  int number = 0;  // made number-th
};

int XExtensionOpcode(const std::string& display, const char* extension) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return -1;
  int opcode = -1, event = 0, error = 0;
  if (!XQueryExtension(x, extension, &opcode, &event, &error)) opcode = -1;
  XCloseDisplay(x);
  return opcode;
}

RelayedDisplay::RelayedDisplay(const std::string& server, XRequest goesAt) : m_goesAt(goesAt) {
  if (server.size() < 2 || server[0] != ':') {
    m_error = "not a local display: " + server;
    return;
  }
  m_serverPath = "/tmp/.X11-unix/X" + server.substr(1);
  for (int number = kFirstNumber; number <= kLastNumber && m_name.empty(); ++number) {
    std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) continue;
    std::string pid = std::to_string(getpid());
    pid = std::string(10 - std::min<size_t>(10, pid.size()), ' ') + pid + "\n";
    (void)!write(fd, pid.data(), pid.size());
    close(fd);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un address = UnixAddress("/tmp/.X11-unix/X" + std::to_string(number), true, &length);
    if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(listener, 16) == 0) {
      m_listener = listener;
      m_lockFile = lock;
      m_name = ":" + std::to_string(number);
    } else {
      if (listener >= 0) close(listener);
      unlink(lock.c_str());
    }
  }
  if (m_name.empty()) {
    m_error = "no free display number for the relay";
    return;
  }
  m_acceptor = std::thread([this] { Accept(); });
  if (goesAt.nth == 0) Close(true);
}

RelayedDisplay::~RelayedDisplay() {
  Close(false);
  if (m_acceptor.joinable()) m_acceptor.join();
  for (std::thread& thread : m_threads) thread.join();
  for (Connection* connection : m_connections) {
    close(connection->client);
    close(connection->server);
    delete connection;
  }
  if (m_listener >= 0) close(m_listener);
  if (!m_lockFile.empty()) unlink(m_lockFile.c_str());
}

bool RelayedDisplay::Gone() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_gone;
}

void RelayedDisplay::Close(bool gone) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_gone = m_gone || gone;
  if (m_closed) return;
  m_closed = true;
  // Shutting the sockets down wakes the threads blocked on them; they are closed once those have ended.
  if (m_listener >= 0) shutdown(m_listener, SHUT_RDWR);
  for (Connection* connection : m_connections) {
    shutdown(connection->client, SHUT_RDWR);
    shutdown(connection->server, SHUT_RDWR);
  }
}

void RelayedDisplay::Accept() {
  for (;;) {
    int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    sockaddr_un address = UnixAddress(m_serverPath, false, &length);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      if (server >= 0) close(server);
      close(client);
      continue;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* connection = new Connection{client, server};
    connection->number = ++m_made;
    m_connections.push_back(connection);
    if (m_closed) {
      shutdown(client, SHUT_RDWR);
      shutdown(server, SHUT_RDWR);
      continue;
    }
    m_threads.emplace_back([this, connection] { Relay(connection, true); });
    m_threads.emplace_back([this, connection] { Relay(connection, false); });
  }
}

void RelayedDisplay::Relay(Connection* connection, bool fromClient) {
  int from = fromClient ? connection->client : connection->server;
  int to = fromClient ? connection->server : connection->client;
  uint8_t bytes[65536];
  for (;;) {
    ssize_t got = recv(from, bytes, sizeof bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size_t count = static_cast<size_t>(got);
    long goesAt = -1;
    if (fromClient) {
      goesAt = connection->reader.Read(bytes, count, [this, connection](uint8_t major, uint8_t minor) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (connection->after > 0) return --connection->after == 0;
        if ((m_goesAt.connection != 0 && connection->number != m_goesAt.connection) ||
            (m_goesAt.major >= 0 && major != m_goesAt.major) || (m_goesAt.minor >= 0 && minor != m_goesAt.minor) ||
            ++m_seen != m_goesAt.nth)
          return false;
        connection->after = m_goesAt.after;
        return m_goesAt.after == 0;
      });
    }
    if (goesAt >= 0) {
      // The request itself never reaches the server.
      WriteAll(to, bytes, static_cast<size_t>(goesAt));
      Close(true);
      break;
    }
    WriteAll(to, bytes, count);
  }
  // One side ended: so does the other (a client that leaves closes its server connection).
  shutdown(to, SHUT_RDWR);
  shutdown(from, SHUT_RDWR);
}

}  // namespace test
