// A listening TCP server or a bound UDP server: accepts, greets and refuses clients, checks their hello,
// services every client's stream once a step, and owns the sockets it accepted until they go.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Networking/kkSocket.h"

// The sockets a server waits on: the listening socket and every accepted client, each in the first empty
// slot.
struct SocketSet {
  static constexpr int32_t kCapacity = 1024;
  // The slot taken, or -1 when the set is full; a socket already in the set keeps its slot.
  int32_t Add(kkSocket* socket);
  // True when the socket was in the set.
  bool Remove(kkSocket* socket);
  bool Contains(const kkSocket* socket) const;

  std::array<kkSocket*, kCapacity> slots{};
  int32_t count = 0;
};

constexpr int32_t kServerMaxClients = 1014;
constexpr int32_t kDebugReplySize = 128 * 1024;

class kkServer {
 public:
  // Starts the socket layer once per process.
  kkServer();
  // Closes and frees the listening socket and the debugger's clients; the game's accepted clients stay (their
  // manager entries hold them).
  ~kkServer();
  kkServer(const kkServer&) = delete;
  kkServer& operator=(const kkServer&) = delete;

  // kind 0 TCP, 1 UDP; 0 or a negative error.
  int32_t Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger);
  void SetId(int32_t networkId);
  // One service step: UDP servers read their datagrams; TCP servers accept, greet and read their clients.
  // The readiness wait takes at most 100 microseconds. A step asked for inside a step does nothing.
  void Update();
  // Takes the socket out of the set; true when it was there (the client count falls).
  bool RemoveClient(kkSocket* socket);
  // The login and dispatch step for a unit read by one of this server's sockets: the hello of a greeted
  // client (a wrong one closes the socket: its state becomes closed), a debugger request, or data for the
  // game.
  void HandleReceived(kkSocket* socket, const uint8_t* data, int32_t size);

  std::unique_ptr<kkSocket> m_listen;
  SocketSet m_master;
  std::vector<pollfd> m_working;        // the readiness wait's copy of the set's handles
  std::vector<int32_t> m_workingSlots;  // the slot of each handle there
  std::vector<uint8_t> m_datagram;
  int32_t m_replyBufferSize = kDebugReplySize;
  uint32_t m_bindAddress = 0;  // host order; 0 any address (the debugger's server sets loopback)
  int32_t m_networkId = -1;
  int32_t m_kind = 0;
  int32_t m_maxClients = kServerMaxClients;
  int32_t m_clientCount = 0;
  bool m_updating = false;
  bool m_destroyed = false;  // set when the game destroyed the server during its own step

 private:
  void UpdateTcp();
  void UpdateUdp();
  // The ready slots of the set, after a wait of at most 100 microseconds.
  int32_t WaitReady();
  void AcceptClient();
  // A client whose read found nothing (it closed) or whose hello was refused.
  void DropClient(kkSocket* socket, bool loginFailed);
};
