// The server: start, the per-step service of its clients, and the login and dispatch step.
#include "Files/Networking/kkServer.h"

#include <poll.h>

#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkSocketM.h"

namespace {

// 65536 bytes, more than the 65507 a UDP datagram can carry over IPv4.
constexpr int32_t kDatagramBlockSize = 64 * 1024;
// UpdateTcp accepts at most one connection a step, so others arriving together wait in this queue.
constexpr int32_t kListenBacklog = 5;

// Needs m_peerAddress as Accept filled it, a raw sockaddr_in. The address stays in network byte
// order, which is the order Winsock_AddressText prints.
void PeerTextOf(kkSocket* socket) {
  uint32_t address = 0;
  std::memcpy(&address, socket->m_peerAddress + 4, sizeof address);  // after the family and the port
  Winsock_AddressText(address, socket->m_peerText);
}

}  // namespace

// The whole set is searched before an empty slot is used, so a socket is never held twice. With A,
// empty, B, adding B again returns 2 and leaves the count, while adding C fills slot 1. The socket
// must not be null, which marks an empty slot.
int32_t SocketSet::Add(kkSocket* socket) {
  int32_t empty = -1;
  for (int32_t i = 0; i < kCapacity; ++i) {
    if (slots[i] == socket) return i;
    if (slots[i] == nullptr && empty < 0) empty = i;
  }
  if (empty < 0) return -1;
  slots[empty] = socket;
  ++count;
  return empty;
}

// The other sockets keep their slots, so the indexes WaitReady noted stay right when a client
// leaves in the middle of a step.
bool SocketSet::Remove(kkSocket* socket) {
  for (kkSocket*& slot : slots) {
    if (slot == socket) {
      slot = nullptr;
      --count;
      return true;
    }
  }
  return false;
}

// Compares pointers without following them.
bool SocketSet::Contains(const kkSocket* socket) const {
  for (const kkSocket* slot : slots)
    if (slot == socket) return true;
  return false;
}

kkServer::kkServer() : m_datagram(kDatagramBlockSize) { Winsock_Start(); }

// The listening socket is passed over because m_listen owns it, and on a debugger's server it
// carries the debugger mark too. Ordinary clients belong to their manager entries and live on.
kkServer::~kkServer() {
  // The debugger's clients have no manager entry to free them.
  for (kkSocket* socket : m_master.slots)
    if (socket != nullptr && socket != m_listen.get() && socket->m_debugger) delete socket;
}

// Returns 0 or a negative number. Each failure after the socket object is made resets m_listen,
// which makes Update do nothing.
int32_t kkServer::Start(int32_t kind, int32_t port, int32_t maxClients, bool debugger) {
  m_maxClients = maxClients;
  m_kind = kind;
  if (kind != kSocketTcp && kind != kSocketUdp) return -1;
  m_listen = std::make_unique<kkSocket>(kind);
  m_listen->m_debugger = debugger;
  if (m_listen->Create() < 0) {
    g_Console->Output("Error: Can't open main server socket\n");
    m_listen.reset();
    return -1;
  }
  int32_t result = m_listen->Bind(port, m_bindAddress);
  if (result < 0) {
    g_Console->Output("cannot bind port ");
    m_listen.reset();
    return result;
  }
  if (kind == kSocketTcp) {
    result = m_listen->Listen(kListenBacklog);
    if (result < 0) {
      g_Console->Output("cannot listen on selected port");
      m_listen.reset();
      return result;
    }
  }
  m_listen->m_port = port;
  // In the same set as the clients, so one poll watches for both new connections and data. It is
  // not counted in m_clientCount. Added last, so no failed start leaves a pointer to a deleted
  // socket in the set.
  m_master.Add(m_listen.get());
  return 0;
}

// To be called after Start, when the listening socket exists: data events of a UDP server take
// their id from that socket.
void kkServer::SetId(int32_t networkId) {
  m_networkId = networkId;
  if (m_listen != nullptr) m_listen->m_networkId = networkId;
}

// The count drops only when the socket was really held, so asking a server about a stranger, or
// twice, does no harm. The socket is neither closed nor freed.
bool kkServer::RemoveClient(kkSocket* socket) {
  if (socket == m_listen.get() || !m_master.Remove(socket)) return false;
  --m_clientCount;
  return true;
}

void kkServer::Update() {
  // An event may lead back here through Network_UpdateServers. A second step would rebuild
  // m_working under the loop that is walking it.
  if (m_updating || m_destroyed || m_listen == nullptr) return;
  NetworkBusy busy;  // declared first: what the game destroys meanwhile is freed only after the step
  m_updating = true;
  if (m_kind == kSocketUdp)
    UpdateUdp();
  else
    UpdateTcp();
  // The game may have destroyed this server during the step; the object is still there to write to
  // only because busy is still alive.
  m_updating = false;
}

int32_t kkServer::WaitReady() {
  m_working.clear();
  m_workingSlots.clear();
  // Stops once all held sockets have been seen: with two, in slots 0 and 3, slots 0 to 3 are
  // looked at. m_working and m_workingSlots grow together, so the same index in both means the
  // same socket.
  for (int32_t i = 0, seen = 0; i < SocketSet::kCapacity && seen < m_master.count; ++i) {
    kkSocket* socket = m_master.slots[i];
    if (socket == nullptr) continue;
    ++seen;
    if (socket->m_handle < 0) continue;
    m_working.push_back({socket->m_handle, POLLIN, 0});
    m_workingSlots.push_back(i);
  }
  if (m_working.empty()) return 0;
  // 100000 nanoseconds, a tenth of a millisecond: an idle server hardly delays the frame.
  timespec wait{0, 100000};
  int ready = ppoll(m_working.data(), m_working.size(), &wait, nullptr);
  // A failed or interrupted poll counts as nothing ready, and the next step asks again.
  return ready > 0 ? ready : 0;
}

void kkServer::UpdateTcp() {
  if (WaitReady() == 0) return;
  for (size_t k = 0; k < m_working.size() && !m_destroyed; ++k) {
    // Hang-ups and errors are reported as well although only POLLIN was asked for, and they too
    // lead to a read.
    if (m_working[k].revents == 0) continue;
    kkSocket* socket = m_master.slots[m_workingSlots[k]];
    // The game may have destroyed the socket during an earlier client's event.
    if (socket == nullptr || socket->m_handle != m_working[k].fd) continue;
    if (socket == m_listen.get()) {
      AcceptClient();
      continue;
    }
    bool read = socket->ReceiveTcp(this);
    // An event during the read may have destroyed the socket. It is then already closed and handed
    // over for freeing, and must not be dropped a second time.
    if (!m_master.Contains(socket)) continue;
    // HandleReceived leaves this state after a failed hello. The game was never told of that
    // client, so it hears of no disconnection either.
    if (socket->m_state == kSocketClosed)
      DropClient(socket, true);
    else if (!read)
      DropClient(socket, false);
  }
}

void kkServer::AcceptClient() {
  auto* client = new kkSocket(m_kind);
  if (m_listen->Accept(client) < 0) {
    delete client;
    return;
  }
  client->AllocReceiveBuffer(kClientBlockSize);
  PeerTextOf(client);
  // A client over the limit has to be accepted before it can be told so: with a limit of 2 and two
  // connected, the third gets the refusal and is let go.
  if (m_clientCount >= m_maxClients) {
    g_Console->Output("Client Refused: %s\n", client->m_peerText);
    if (client->SendRaw(kRefusal, kRefusalSize) < kRefusalSize) g_Console->Output("send error");
    delete client;
    return;
  }
  if (m_listen->m_debugger) {
    client->m_debugger = true;
    client->m_networkId = -1;
  } else {
    int32_t id = Network_AllocEntry();
    if (id < 0) {
      delete client;
      return;
    }
    NetworkEntry* entry = Network_GetEntry(id);
    // Makes Network_Update pass over the entry, so only this server reads the client.
    entry->acceptedClient = true;
    entry->socket = client;
    client->m_networkId = id;
  }
  // Counted and added before the greeting, because DropClient takes both back if the greeting
  // cannot be sent.
  ++m_clientCount;
  m_master.Add(client);
  g_Console->Output("Client(%d) Connected: %s\n", client->m_networkId, client->m_peerText);
  client->m_port = m_listen->m_port;
  // Makes HandleReceived treat the client's first unit as the hello. The connect event waits until
  // that is accepted.
  client->m_state = kSocketGreeted;
  if (client->SendRaw(kGreeting, kGreetingSize) < kGreetingSize) {
    g_Console->Output("send error");
    DropClient(client, true);
    return;
  }
  if (client->m_debugger) client->m_debugReply = new Buffer_Standard(m_replyBufferSize, kBufferGrow, 1);
}

// The socket must not be used after this call, as it may be deleted. Quietly means no console
// line, no debugger reset and no disconnect event.
void kkServer::DropClient(kkSocket* socket, bool quietly) {
  if (!quietly) {
    g_Console->Output("Client(%d) Disconnected: %s\n", socket->m_networkId, socket->m_peerText);
    if (socket->m_debugger) {
      VM_ClearAllBreakpoints();
      Debug_SetPaused(false);
      Debug_SetConnected(false);
    }
  }
  RemoveClient(socket);
  socket->CloseHandles();
  socket->m_state = kSocketClosed;
  // A debugger's client has no manager entry, so Network_RemoveSocket would not find it.
  if (socket->m_debugger) {
    Network_FreeSocket(socket);
    return;
  }
  // Copied because the socket is given up before the event that reports them. That event comes
  // last, when the entry is already free and the game may reuse the id.
  int32_t id = socket->m_networkId;
  int32_t port = socket->m_port;
  std::string ip = socket->m_peerText;
  Network_RemoveSocket(socket);
  if (!quietly) Network_PostConnectEvent(m_networkId, id, port, ip.c_str(), false);
}

void kkServer::UpdateUdp() {
  // A UDP server's set holds only the listening socket, so the first polled handle is that one.
  if (WaitReady() == 0 || m_working[0].revents == 0) return;
  int64_t readThisStep = 0;
  // The limit is tested before each read, so a step may pass it by one datagram; the rest stay
  // queued for the next step.
  for (int32_t waiting = m_listen->DatagramWaiting(); waiting >= 0 && !m_destroyed && readThisStep < kMaxReadPerStep;
       waiting = m_listen->DatagramWaiting()) {
    while (static_cast<size_t>(waiting) > m_datagram.size()) m_datagram.resize(m_datagram.size() + kDatagramGrowth);
    int32_t got = m_listen->ReceiveFrom(m_datagram.data(), static_cast<int32_t>(m_datagram.size()));
    // An empty datagram gives 0 and also ends the step.
    if (got <= 0) break;
    readThisStep += got;
    // ReceiveFrom has just recorded the sender in the socket, so the data is handled before the
    // next read replaces both.
    HandleReceived(m_listen.get(), m_datagram.data(), got);
  }
}

void kkServer::HandleReceived(kkSocket* socket, const uint8_t* data, int32_t size) {
  if (socket->m_state == kSocketGreeted) {
    // The size is tested first so that the three words lie within the data. The fourth word is not
    // compared, and a longer unit passes too.
    if (size >= kHelloSize && Protocol_GetU32(data) == kHelloWord1 && Protocol_GetU32(data + 4) == kHelloWord2 &&
        Protocol_GetU32(data + 8) == static_cast<uint32_t>(kHelloSize)) {
      uint8_t reply[kReplySize];
      Protocol_PutU32(reply, kReplyWord1);
      Protocol_PutU32(reply + 4, kReplyWord2);
      Protocol_PutU32(reply + 8, kReplySize);
      // Sent before the connect event, so the peer has the reply ahead of anything the game sends
      // from that event.
      socket->SendRaw(reply, kReplySize);
      socket->m_state = kSocketLoggedIn;
      if (socket->m_debugger) {
        DebuggerDestroyIPSocket();
        Debug_SetConnected(true);
      } else {
        Network_PostConnectEvent(m_networkId, socket->m_networkId, socket->m_port, socket->m_peerText, true);
      }
    } else {
      g_Console->Output("ERROR: login failed\n");
      // The step that read the unit takes the socket out and frees it.
      socket->CloseConnection();
      socket->m_state = kSocketClosed;
    }
    return;
  }
  // Eight bytes cover the two words compared. A debugger's unit without them is delivered like an
  // ordinary packet.
  if (socket->m_debugger && size >= 8 && Protocol_GetU32(data) == kDebugPacketMagic &&
      Protocol_GetU32(data + 4) == kDebugPacketHeaderWord) {
    socket->m_debugReply->Seek(0, 0);
    ProcessDebugPacket(socket, socket->m_debugReply, data, size);
    return;
  }
  socket->DeliverPacket(size, data);
}
