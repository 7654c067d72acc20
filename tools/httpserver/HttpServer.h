// A small HTTP/1.1 server on 127.0.0.1 for the tests and benchmarks of the HTTP transfers: an ephemeral port,
// one thread per connection, one request per connection, handlers chosen by path that may answer with
// anything at all (a proper response, garbage, half a body, nothing for a while), and a log of what arrived
// and of how many connections were open at once as their clients saw them.
//
//   httpserver::Server server;
//   server.Route("/hello", [](const httpserver::Request&, httpserver::Connection& c) {
//     c.Respond(200, "hi", {{"X-Test", "1"}});
//   });
//   std::string url = server.Url("/hello");
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httpserver {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target before '?'
  HeaderList headers;  // in the order sent
  std::string body;    // by Content-Length
  // The first header of that name (any case); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class Connection {
 public:
  // answered is called once, just before the client can see the end of the answer.
  Connection(int socket, std::function<void()> answered) : m_socket(socket), m_answered(std::move(answered)) {}
  // Sends every byte; false once the peer has gone.
  bool Send(const void* bytes, size_t length);
  bool Send(const std::string& bytes) { return Send(bytes.data(), bytes.size()); }
  // A whole response: status line, the headers given, Content-Length, "Connection: close", the body.
  bool Respond(int status, const std::string& body, const HeaderList& headers = {});
  // The status line and headers only, announcing contentLength bytes (none when negative).
  bool SendHead(int status, int64_t contentLength, const HeaderList& headers = {});
  // Ends the connection with a reset (RST) in place of an orderly close, once the handler returns.
  void Reset();
  bool WasReset() const { return m_reset; }
  // The answer is over: its last byte or the connection's end may reach the client from now on.
  void Answered();

 private:
  bool SendBytes(const char* bytes, size_t length);

  int m_socket;
  std::function<void()> m_answered;
  int64_t m_bodyLeft = -1;  // bytes of the announced body still to send; -1 when none was announced
  bool m_reset = false;
};

using Handler = std::function<void(const Request&, Connection&)>;

class Server {
 public:
  Server();
  // Stops accepting, cuts every open connection and waits for the handlers.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& target) const;
  // The handler of an exact path; paths without one answer 404.
  void Route(const std::string& path, Handler handler);

  // Every request that arrived, in order.
  std::vector<Request> Requests() const;
  int RequestCount() const;
  // Connections open now, and the most ever open at once, as their clients see them: a connection stops
  // counting just before the client can see its answer end (before the last byte of an announced body,
  // else before the connection's end), since the client may open its next connection at once.
  int OpenConnections() const { return m_open.load(); }
  int MostOpenAtOnce() const { return m_mostOpen.load(); }
  // Waits until the condition holds (checked whenever a request arrives or a connection closes, and at
  // least every 50 ms); false after the time-out.
  bool WaitUntil(const std::function<bool()>& condition, double seconds) const;
  // Set by the destructor; handlers that wait should give up when they see it.
  bool Stopping() const { return m_stopping.load(); }

 private:
  void AcceptLoop();
  void Serve(int socket);
  void Notify();

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_open{0};
  std::atomic<int> m_mostOpen{0};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::map<std::string, Handler> m_routes;
  std::vector<Request> m_requests;
  std::vector<int> m_sockets;  // open connections, cut at the end
  std::vector<std::thread> m_threads;
  std::thread m_acceptThread;
};

}  // namespace httpserver
