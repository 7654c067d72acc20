// The entry table, its service and the networking event.
#include "Files/Networking/Networking_Manager.h"

#include <vector>

#include "Files/Function/Function_Network.h"
#include "Files/Networking/kkServer.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"

namespace {

// The index in this table is the id that scripts hold. An entry's pointers are raw, so overwriting
// an entry only forgets what it held; Network_FreeSocket and Network_FreeServer do the closing and
// deleting.
NetworkEntry g_Entries[kNetworkEntries];
// The number of NetworkBusy objects alive. Above zero, freed objects go to the two lists below
// instead of being deleted.
int32_t g_Busy = 0;
std::vector<kkSocket*> g_DeadSockets;
std::vector<kkServer*> g_DeadServers;

// The event's map, kept from one event to the next; a map the game destroyed is made again, and a map that
// has since taken the same id belongs to the game.
int32_t g_EventMap = -1;
uint32_t g_EventMapSerial = 0;
// How many Raise calls are under way. Above zero, the kept map may still be in use by an outer
// event and must not be refilled.
int32_t g_Delivering = 0;

// Each round swaps the lists into locals before deleting, so the vectors being walked cannot
// change, and anything added meanwhile is taken by the next round.
void FreeDead() {
  while (!g_DeadSockets.empty() || !g_DeadServers.empty()) {
    std::vector<kkSocket*> sockets;
    std::vector<kkServer*> servers;
    sockets.swap(g_DeadSockets);
    servers.swap(g_DeadServers);
    for (kkSocket* socket : sockets) delete socket;
    for (kkServer* server : servers) delete server;
  }
}

// Also leaves g_EventMap naming the returned map, which Raise relies on when it reads the id after
// this call.
CDS_Map* EventMap() {
  CDS_Base* held = Ds_Get(kDsMap, g_EventMap);
  if (held != nullptr && held->serial == g_EventMapSerial) {
    auto* map = static_cast<CDS_Map*>(held);
    map->DestroyNested();
    return map;
  }
  g_EventMap = DsMap_CreateFromPairArray(0, nullptr);
  CDS_Map* map = DsMap_Get(g_EventMap);
  g_EventMapSerial = map->serial;
  return map;
}

// Fills the event's map and raises event 68 at once. An event raised while another is being delivered (a
// game that connects to its own server from inside the event) gets a map of its own, so that the outer
// event's async_load keeps its keys.
void Raise(const DsMapPair* pairs, int32_t n) {
  bool nested = g_Delivering > 0;
  int32_t mapId;
  uint32_t serial = 0;
  if (nested) {
    mapId = DsMap_CreateFromPairArray(n, pairs);
    // Noted before the event runs: the game may destroy this map and another may take its id, and
    // then the final destroy must leave that one alone.
    serial = DsMap_Get(mapId)->serial;
  } else {
    CDS_Map* map = EventMap();
    for (int32_t i = 0; i < n; ++i) map->AddPair(pairs[i].key, pairs[i].real, pairs[i].text);
    mapId = g_EventMap;
  }
  // Put back afterwards, so an outer event goes on with its own map: with outer map 7 and nested
  // map 9, g_AsyncLoad goes 7, 9, 7.
  int32_t outer = g_AsyncLoad;
  g_AsyncLoad = mapId;
  ++g_Delivering;
  Run_RaiseAsyncEvent(kAsyncNetworking);
  --g_Delivering;
  g_AsyncLoad = outer;
  if (nested) DsMap_DestroyIfSame(mapId, serial);
}

}  // namespace

NetworkBusy::NetworkBusy() { ++g_Busy; }

// Only the outermost guard frees. Network_Update and the kkServer::Update inside it take the count
// 1, 2, 1, 0, and the lists are emptied at 0.
NetworkBusy::~NetworkBusy() {
  if (--g_Busy == 0) FreeDead();
}

// Entries are overwritten without freeing what they point to, so a table in use has to go through
// Network_Shutdown first.
void Network_Init() {
  for (NetworkEntry& entry : g_Entries) entry = NetworkEntry{};
  g_EventMap = -1;
  g_EventMapSerial = 0;
  Function_Network_Init();
}

// A freed id is soon handed out again: with 0 and 3 free, the next two calls give 0 and 3. The
// reset keeps flags such as acceptedClient from passing to the new holder.
int32_t Network_AllocEntry() {
  for (int32_t id = 0; id < kNetworkEntries; ++id) {
    if (!g_Entries[id].inUse) {
      g_Entries[id] = NetworkEntry{};
      g_Entries[id].inUse = true;
      return id;
    }
  }
  return -1;
}

NetworkEntry* Network_GetEntry(int32_t id) { return id >= 0 && id < kNetworkEntries ? &g_Entries[id] : nullptr; }

kkSocket* Network_EntrySocket(int32_t id) {
  NetworkEntry* entry = Network_GetEntry(id);
  if (entry == nullptr || !entry->inUse) return nullptr;
  if (entry->socket != nullptr) return entry->socket;
  return entry->server != nullptr ? entry->server->m_listen.get() : nullptr;
}

void Network_Update() {
  NetworkBusy busy;
  // Entries are looked at as the loop reaches them, so one destroyed by an earlier event is
  // skipped and one filled further on is serviced in this same pass.
  for (NetworkEntry& entry : g_Entries) {
    if (!entry.inUse) continue;
    if (entry.server != nullptr) {
      entry.server->Update();
      continue;
    }
    // Copied because an event during the read may clear the entry. The object itself outlives the
    // step through the busy guard, so its fields may still be read afterwards.
    kkSocket* socket = entry.socket;
    if (socket == nullptr || entry.acceptedClient || socket->m_block == nullptr) continue;
    if (socket->m_kind == kSocketTcp) {
      socket->ReceiveTcp(nullptr);
      // A stream that announced more than any packet may hold cannot be followed any further.
      if (socket->m_failed) {
        socket->CloseConnection();
        socket->m_state = kSocketClosed;
      }
    } else if (socket->m_kind == kSocketUdp) {
      socket->ReceiveUdp();
    }
  }
}

// Sockets that entries hold directly stay unread here. A call from inside an event is allowed for:
// a server already in its step returns at once.
void Network_UpdateServers() {
  NetworkBusy busy;
  for (NetworkEntry& entry : g_Entries)
    if (entry.inUse && entry.server != nullptr) entry.server->Update();
}

// The caller takes the socket out of the table first. When the manager is idle the object is gone
// on return, so the pointer must not be used again.
void Network_FreeSocket(kkSocket* socket) {
  socket->CloseHandles();
  socket->m_state = kSocketClosed;
  if (g_Busy > 0)
    g_DeadSockets.push_back(socket);
  else
    delete socket;
}

void Network_FreeServer(kkServer* server) {
  // Ends a step of this server that is still running, as its loops test the flag before going on
  // to the next socket or datagram.
  server->m_destroyed = true;
  if (server->m_listen != nullptr) server->m_listen->CloseHandles();
  if (g_Busy > 0)
    g_DeadServers.push_back(server);
  else
    delete server;
}

int32_t Network_RemoveSocket(kkSocket* socket) {
  for (int32_t id = 0; id < kNetworkEntries; ++id) {
    NetworkEntry& entry = g_Entries[id];
    if (!entry.inUse || entry.socket != socket) continue;
    // Saved before the entry is cleared, since entry is a reference into the table. The server's
    // own client set is not touched here; DropClient has already taken the socket out of it.
    kkServer* server = entry.server;
    entry = NetworkEntry{};
    Network_FreeSocket(socket);
    if (server != nullptr) Network_FreeServer(server);
    return id;
  }
  return -1;
}

void Network_Destroy(int32_t id) {
  NetworkEntry* entry = Network_GetEntry(id);
  if (entry == nullptr || !entry->inUse) return;
  // Work goes on with a copy, so the id is already free while the objects are being closed.
  NetworkEntry taken = *entry;
  *entry = NetworkEntry{};
  if (taken.server != nullptr) Network_FreeServer(taken.server);
  if (taken.socket != nullptr) {
    // The socket may be a client some server accepted, and the entry does not say whose. Each
    // server still in the table is asked, and those that do not hold it change nothing. No
    // disconnect event is raised.
    for (NetworkEntry& other : g_Entries)
      if (other.inUse && other.server != nullptr) other.server->RemoveClient(taken.socket);
    Network_FreeSocket(taken.socket);
  }
}

void Network_Shutdown() {
  for (int32_t id = 0; id < kNetworkEntries; ++id) Network_Destroy(id);
  g_EventMap = -1;
  g_EventMapSerial = 0;
}

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected) {
  const DsMapPair pairs[] = {
      {"type", connected ? 1.0 : 2.0, nullptr},
      {"id", static_cast<double>(serverId), nullptr},
      {"socket", static_cast<double>(socketId), nullptr},
      {"port", static_cast<double>(port), nullptr},
      {"ip", 0.0, ip},
  };
  // The count must match the rows above, as must the 6 in the data event.
  Raise(pairs, 5);
}

// The address and port depend on the socket: a UDP socket has those of the last datagram's sender,
// while a client accepted by a server has the server's port.
void Network_PostDataEvent(const kkSocket* socket, int32_t bufferId, int32_t size) {
  const DsMapPair pairs[] = {
      {"type", 3.0, nullptr},
      {"id", static_cast<double>(socket->m_networkId), nullptr},
      {"buffer", static_cast<double>(bufferId), nullptr},
      {"size", static_cast<double>(size), nullptr},
      {"ip", 0.0, socket->m_peerText},
      {"port", static_cast<double>(socket->m_port), nullptr},
  };
  Raise(pairs, 6);
}
