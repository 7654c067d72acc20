// The loopback HTTP server of the tests: plain sockets, a thread per connection.
#include "tools/httpserver/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace httpserver {

namespace {

// Accepts loopback connections on one thread and serves each on a thread of its own: it reads one
// request, records it, runs the handler routed for its path or answers 404, and closes. One mutex
// guards the routes, the recorded requests, the sockets and the thread list, and handlers run
// without it. A connection counts as open until its answer is complete, which the Connection
// reports through a callback just before the last announced bytes go out. Destruction shuts the
// sockets down to wake blocked threads and then joins them.
constexpr size_t kMaxHead = 1 << 16;

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Reads the head and the body of one request; false when the peer sent no whole request.
bool ReadRequest(int socket, Request* request) {
  std::string data;
  char chunk[16384];
  size_t headEnd;
  // The delimiter is searched in everything received so far, so it is found even when split
  // between two reads. The limit is tested before each read, so the data can exceed it by up to
  // one chunk.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > kMaxHead) return false;
    ssize_t n = recv(socket, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(chunk, static_cast<size_t>(n));
  }
  std::string head = data.substr(0, headEnd);
  // The last read may already have brought part of the body.
  std::string rest = data.substr(headEnd + 4);
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t s1 = requestLine.find(' ');
  size_t s2 = requestLine.find(' ', s1 + 1);
  if (s1 == std::string::npos || s2 == std::string::npos) return false;
  request->method = requestLine.substr(0, s1);
  request->target = requestLine.substr(s1 + 1, s2 - s1 - 1);
  // The query stays in target but not in path, so "/a?x=1" is routed as "/a".
  request->path = request->target.substr(0, request->target.find('?'));
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) request->headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    at = end + 2;
  }
  std::string length = request->Header("Content-Length");
  // Without a Content-Length the body is taken as empty.
  size_t want = length.empty() ? 0 : std::stoul(length);
  while (rest.size() < want) {
    ssize_t n = recv(socket, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.append(chunk, static_cast<size_t>(n));
  }
  request->body = rest.substr(0, want);
  return true;
}

}  // namespace

// The name is compared without regard to case and the first match wins. A missing header and an
// empty one both give "", which HasHeader tells apart.
std::string Request::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return "";
}

bool Request::HasHeader(const std::string& name) const {
  for (const auto& header : headers)
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

bool Connection::Send(const void* bytes, size_t length) {
  const auto* p = static_cast<const char*>(bytes);
  if (m_bodyLeft >= 0) {
    auto sent = static_cast<int64_t>(length);
    // The answer is reported before its last bytes are sent, so a peer that has the whole body
    // finds the connection no longer counted as open. With 10 bytes announced, a Send of 4 leaves
    // 6, and the next Send of 6 reports first.
    if (sent >= m_bodyLeft) Answered();
    m_bodyLeft -= std::min(sent, m_bodyLeft);
  }
  return SendBytes(p, length);
}

// Clearing the callback makes it run at most once, however many of the paths here and in Serve
// reach it.
void Connection::Answered() {
  if (!m_answered) return;
  m_answered();
  m_answered = nullptr;
}

bool Connection::SendBytes(const char* p, size_t length) {
  while (length > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // a false result instead of a SIGPIPE that would end the process.
    ssize_t n = send(m_socket, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A negative contentLength sends no Content-Length, and closing the connection then marks the end
// of the body. At zero no Send need follow, so the answer is reported here.
bool Connection::SendHead(int status, int64_t contentLength, const HeaderList& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  if (contentLength >= 0) head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (contentLength == 0) Answered();
  m_bodyLeft = contentLength > 0 ? contentLength : -1;
  return SendBytes(head.data(), head.size());
}

void Connection::Reset() {
  // Lingering for zero seconds makes the later close send an RST and discard unsent data.
  linger hard{1, 0};
  setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  m_reset = true;
}

bool Connection::Respond(int status, const std::string& body, const HeaderList& headers) {
  return SendHead(status, static_cast<int64_t>(body.size()), headers) && Send(body);
}

Server::Server() {
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listen, 64) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("the test server cannot listen on 127.0.0.1");
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

Server::~Server() {
  m_stopping = true;
  shutdown(m_listen, SHUT_RDWR);  // wakes accept
  // Once the accept thread has ended, no socket or thread is added, so the loops below cover all
  // of them.
  m_acceptThread.join();
  close(m_listen);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int socket : m_sockets) shutdown(socket, SHUT_RDWR);
  }
  Notify();
  // The mutex must not be held here, because each Serve thread takes it to finish.
  for (std::thread& thread : m_threads) thread.join();
}

std::string Server::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

void Server::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes[path] = std::move(handler);
}

std::vector<Request> Server::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

int Server::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_requests.size());
}

bool Server::WaitUntil(const std::function<bool()>& condition, double seconds) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    // The condition runs unlocked because it may call RequestCount or Requests, which take the
    // same mutex. It is tested at least once, even with zero seconds.
    lock.unlock();
    bool met = condition();
    lock.lock();
    if (met) return true;
    if (std::chrono::steady_clock::now() >= deadline || m_stopping) return false;
    // A change made while the lock was released can be missed, so the wait is cut into 50 ms
    // steps.
    m_changed.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void Server::Notify() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}

void Server::AcceptLoop() {
  while (!m_stopping) {
    int socket = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    int open = ++m_open;
    int most = m_mostOpen.load();
    // Raises the maximum without a lock; a failed exchange reloads most, and the loop ends once
    // another thread has stored a value at least as high.
    while (open > most && !m_mostOpen.compare_exchange_weak(most, open)) {
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) shutdown(socket, SHUT_RDWR);
    m_sockets.push_back(socket);
    m_threads.emplace_back([this, socket] { Serve(socket); });
  }
}

void Server::Serve(int socket) {
  Request request;
  Handler handler;
  bool whole = ReadRequest(socket, &request);
  if (whole) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    auto route = m_routes.find(request.path);
    // The handler is copied so that it can run outside the lock, where it may call the server's
    // own methods.
    if (route != m_routes.end()) handler = route->second;
    m_changed.notify_all();
  }
  Connection connection(socket, [this] {
    --m_open;
    Notify();
  });
  if (whole && handler)
    handler(request, connection);
  else if (whole)
    connection.Respond(404, "not found");
  connection.Answered();  // an answer of no announced length ends with the connection
  // A reset connection is closed at once, so the peer gets the RST and no end of data before it.
  if (!connection.WasReset()) shutdown(socket, SHUT_WR);
  {
    // Removing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that has since been reused.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase(m_sockets, socket);
    close(socket);
    m_changed.notify_all();
  }
}

}  // namespace httpserver
