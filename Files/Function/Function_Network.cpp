// The network_* built-ins. The argument count must be the registered one and each argument of the kind its
// row names ("Illegal argument count", "Illegal argument type", ordinary run-time errors); the result then
// keeps its default. Socket ids name entries of the networking manager; a send on a server's id goes out on
// its listening socket. Sizes are clipped to the buffer; a negative size sends nothing.
#include "Files/Function/Function_Network.h"

#include <algorithm>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Args.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/kkServer.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Networking/kkSocketM.h"

namespace {

// The count and the kinds, one letter an argument: 'r' a real, 's' a string.
bool CheckArgs(const BuiltInArgs& a, const char* kinds) {
  if (a.Count() != static_cast<int32_t>(std::char_traits<char>::length(kinds))) {
    Error_Runtime("Illegal argument count", false);
    return false;
  }
  for (int32_t i = 0; kinds[i] != '\0'; ++i) {
    if ((kinds[i] == 'r' && !a.IsReal(i)) || (kinds[i] == 's' && !a.IsString(i))) {
      Error_Runtime("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

// The first size bytes of a buffer to send: false (nothing to send) for a negative size.
struct Outgoing {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};
bool TakeOutgoing(IBuffer* buffer, int32_t size, Outgoing* out) {
  if (size < 0) return false;
  out->data = buffer->m_data;
  out->size = std::min(size, buffer->m_size);
  return true;
}

// The socket of an entry that holds one (not a server's).
kkSocket* OwnSocket(int32_t id) {
  NetworkEntry* entry = Network_GetEntry(id);
  return entry != nullptr && entry->inUse ? entry->socket : nullptr;
}

void ReportBluetooth(int32_t type) {
  if (type == kSocketBluetooth) Error_Runtime("Error: Bluetooth not yet implemented", false);
}

void CreateSocket(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "r")) return;
  int32_t type = a.Round(0);
  ReportBluetooth(type);
  int32_t id = Network_AllocEntry();
  if (id < 0) return;
  auto* socket = new kkSocket(type);
  socket->m_networkId = id;
  socket->AllocReceiveBuffer(kSocketBlockSize);
  if (type == kSocketUdp) socket->CreateDatagram();
  Network_GetEntry(id)->socket = socket;
  Function_ReturnReal(result, id);
}

void CreateServer(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "rrr")) return;
  int32_t type = a.Round(0);
  int32_t maxClients = a.Round(2);
  if (maxClients < 1 || maxClients > kServerMaxClients) {
    Error_Runtime("Illegal number of clients for server", false);
    return;
  }
  ReportBluetooth(type);
  int32_t id = Network_AllocEntry();
  if (id < 0) return;
  auto* server = new kkServer();
  if (server->Start(type, a.Round(1), maxClients, false) < 0) {
    delete server;
    *Network_GetEntry(id) = NetworkEntry{};
    return;
  }
  server->SetId(id);
  Network_GetEntry(id)->server = server;
  Function_ReturnReal(result, id);
}

void Connect(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  if (!CheckArgs(a, "rsr")) return;
  kkSocket* socket = OwnSocket(a.Round(0));
  if (socket == nullptr) {
    Function_ReturnReal(result, -1);
    return;
  }
  // The handshake services this runner's servers, whose events may destroy this very socket.
  NetworkBusy busy;
  Function_ReturnReal(result, socket->Connect(a.Text(1), a.Round(2)));
}

void ConnectRaw(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  if (!CheckArgs(a, "rsr")) return;
  kkSocket* socket = OwnSocket(a.Round(0));
  Function_ReturnReal(result, socket != nullptr ? socket->ConnectTo(a.Text(1), a.Round(2)) : -1);
}

// network_send_packet and network_send_raw.
template <bool framed>
void Send(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "rrr")) return;
  kkSocket* socket = Network_EntrySocket(a.Round(0));
  IBuffer* buffer = Buffer_Get(a.Round(1));
  Outgoing out;
  if (socket == nullptr || buffer == nullptr || !TakeOutgoing(buffer, a.Round(2), &out)) return;
  Function_ReturnReal(result, framed ? socket->SendPacket(out.data, out.size) : socket->SendRaw(out.data, out.size));
}

void SendBroadcast(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  if (!CheckArgs(a, "rrrr")) return;
  IBuffer* buffer = Buffer_Get(a.Round(2));
  if (buffer == nullptr) {
    Error_Runtime("Illegal Buffer ID", false);
    return;
  }
  kkSocket* socket = Network_EntrySocket(a.Round(0));
  if (socket == nullptr) return;
  Outgoing out;
  Function_ReturnReal(
      result, TakeOutgoing(buffer, a.Round(3), &out) ? socket->SendBroadcast(a.Round(1), out.data, out.size) : -1);
}

void SendUdp(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (!CheckArgs(a, "rsrrr")) return;
  kkSocket* socket = Network_EntrySocket(a.Round(0));
  IBuffer* buffer = Buffer_Get(a.Round(3));
  Outgoing out;
  if (socket != nullptr && buffer != nullptr && TakeOutgoing(buffer, a.Round(4), &out))
    Function_ReturnReal(result, socket->SendUdpPacket(a.Text(1), a.Round(2), out.data, out.size));
}

void Resolve(ScriptValue* result, const BuiltInArgs& a) {
  Winsock_Start();
  std::string text = CheckArgs(a, "s") ? Winsock_ResolveText(a.Text(0)) : "";
  ScriptValue_InitString(result, text.c_str());
}

void ReceivePacket(ScriptValue*, const BuiltInArgs& a) {
  if (CheckArgs(a, "rrr") && Buffer_Get(a.Round(1)) == nullptr) Error_Runtime("Illegal Buffer ID", false);
}

void Destroy(ScriptValue* result, const BuiltInArgs& a) {
  Function_ReturnReal(result, -1);
  if (CheckArgs(a, "r")) Network_Destroy(a.Round(0));
}

void SetTimeout(ScriptValue* result, const BuiltInArgs& a) {
  if (!CheckArgs(a, "rrr")) return;
  kkSocket* socket = Network_EntrySocket(a.Round(0));
  if (socket == nullptr) return;
  socket->m_receiveTimeout = a.Round(1);
  socket->m_sendTimeout = a.Round(2);
  Function_ReturnReal(result, socket->SetTimeouts());
}

}  // namespace

void Function_Network_Init() {
  static const BuiltInRegistration kTable[] = {
      {"network_create_socket", Function_Bind<CreateSocket>, 1},
      {"network_create_server", Function_Bind<CreateServer>, 3},
      {"network_connect", Function_Bind<Connect>, 3},
      {"network_connect_raw", Function_Bind<ConnectRaw>, 3},
      {"network_send_packet", Function_Bind<Send<true>>, 3},
      {"network_send_raw", Function_Bind<Send<false>>, 3},
      {"network_send_broadcast", Function_Bind<SendBroadcast>, 4},
      {"network_send_udp", Function_Bind<SendUdp>, 5},
      {"network_resolve", Function_Bind<Resolve>, 1},
      {"network_receive_packet", Function_Bind<ReceivePacket>, 3},
      {"network_destroy", Function_Bind<Destroy>, 1},
      {"network_set_timeout", Function_Bind<SetTimeout>, 3},
  };
  Function_RegisterTable(kTable);
}
