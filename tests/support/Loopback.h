// Sockets of the tests on 127.0.0.1: a port that was free a moment ago, and a TCP connection to a port that
// a runner starting meanwhile will listen on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline int FreeLoopbackPort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in a = LoopbackAddress(0);
  socklen_t length = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

// The connected descriptor, or -1 when nothing listened within 30 seconds.
inline int ConnectWhenListening(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  sockaddr_in a = LoopbackAddress(port);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace test
