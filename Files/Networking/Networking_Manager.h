// The networking manager: the 64 entries through which scripts hold sockets and servers by number, their
// service once a frame, and the networking event (asynchronous event 68) for connections, disconnections
// and received data, raised at once while the service runs.
//
// Scripts run inside that service (the events) and may destroy any entry, even the one being serviced.
// While the manager is busy a destroyed socket or server is closed at once but its object lives until the
// outermost service returns, so that no caller is left holding a freed object.
#pragma once

#include <cstdint>

class kkServer;
class kkSocket;

constexpr int32_t kNetworkEntries = 64;

struct NetworkEntry {
  bool inUse = false;
  bool acceptedClient = false;  // serviced by the server that accepted it, not by the manager
  kkSocket* socket = nullptr;
  kkServer* server = nullptr;
};

// Empties the table and registers the network_* built-ins.
void Network_Init();
// The lowest free entry, marked in use with nothing in it; -1 when all are taken.
int32_t Network_AllocEntry();
// The entry of the id (0..63), in use or not; null for any other id.
NetworkEntry* Network_GetEntry(int32_t id);
// The socket an id sends on: the entry's socket, or its server's listening socket; null for an id that
// names no entry in use.
kkSocket* Network_EntrySocket(int32_t id);
// Once a frame: every server's step, and every socket of the game's own reads what arrived.
void Network_Update();
// Every server's step (while a client in the same runner waits for a greeting).
void Network_UpdateServers();
// Frees the entry that holds the socket, closing and freeing the socket; the index, or -1.
int32_t Network_RemoveSocket(kkSocket* socket);
// Frees the entry; ids outside 0..63 and free entries are ignored. A server's accepted clients keep their
// entries.
void Network_Destroy(int32_t id);
// Every entry, at the end of a run.
void Network_Shutdown();

// The networking event: type 1 connect / 2 disconnect with the server's id, the client's entry, the
// server's port and the client's address; type 3 data with the receiving entry, the buffer holding the
// payload, its size and the peer's address and port as last recorded by the socket.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected);
void Network_PostDataEvent(const kkSocket* socket, int32_t bufferId, int32_t size);

// Frees a socket or server now, or when the manager is no longer busy.
void Network_FreeSocket(kkSocket* socket);
void Network_FreeServer(kkServer* server);

// Marks the manager busy for its lifetime (nests).
class NetworkBusy {
 public:
  NetworkBusy();
  ~NetworkBusy();
  NetworkBusy(const NetworkBusy&) = delete;
  NetworkBusy& operator=(const NetworkBusy&) = delete;
};
