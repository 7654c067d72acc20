// One network connection or datagram endpoint: the packet framing on the way out, the reassembly of packets
// from a TCP byte stream on the way in, the client's side of the greeting and hello, and the hand-over of
// each received packet to the game as a buffer for the networking event. The operating-system calls are the
// socket layer's (kkSocketM.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class IBuffer;
class kkServer;

// Kinds.
constexpr int32_t kSocketTcp = 0;
constexpr int32_t kSocketUdp = 1;
constexpr int32_t kSocketBluetooth = 2;  // no endpoint is ever made for it

// States. Only a server's accepted clients pass through greeted and logged in.
constexpr int32_t kSocketNew = 0;
constexpr int32_t kSocketGreeted = 1;  // the greeting went out; the hello is awaited
constexpr int32_t kSocketLoggedIn = 2;
constexpr int32_t kSocketClosed = 3;

constexpr int32_t kSocketBlockSize = 64 * 1024;  // network_create_socket's receive block
constexpr int32_t kClientBlockSize = 4096;       // an accepted client's
constexpr int32_t kDatagramGrowth = 32 * 1024;
constexpr int32_t kDefaultTimeout = 120;     // milliseconds
constexpr int32_t kHandshakeTimeout = 5000;  // milliseconds for the greeting and for the reply

class kkSocket {
 public:
  explicit kkSocket(int32_t kind);
  ~kkSocket();
  kkSocket(const kkSocket&) = delete;
  kkSocket& operator=(const kkSocket&) = delete;

  void AllocReceiveBuffer(int32_t size);

  // The operating-system half (Linux/kkSocketM.cpp).
  // Makes the socket of the kind with the runner's options (no delay, no linger, non-blocking, the
  // time-outs); 0, or negative.
  int32_t Create();
  // The plain datagram socket of network_create_socket's kind 1: no options, no bind.
  int32_t CreateDatagram();
  // Any local address and the port; negative on failure. Listening sockets may take a port still held by
  // connections of a server that has gone.
  // address in host order; any address by default.
  int32_t Bind(int32_t port, uint32_t address = 0);
  int32_t Listen(int32_t backlog);
  // A new handle for the next waiting connection, its address into m_peerAddress of client; -1 when none
  // (the error's text is logged).
  int32_t Accept(kkSocket* client);
  int32_t SetTimeouts();
  // Bytes waiting to be read; 0 on failure.
  int32_t BytesAvailable();
  // The length of the next waiting datagram (0 for an empty one), or -1 when none waits.
  int32_t DatagramWaiting();
  // One read into block; the result of the read (0 at the end of the stream, negative on error).
  int32_t Receive(uint8_t* block, int32_t size);
  // One datagram into block; the sender's text and port go into m_peerText and m_port.
  int32_t ReceiveFrom(uint8_t* block, int32_t size);
  // Bytes sent, or -1 when nothing could be sent. A full send queue is waited on for up to the send
  // time-out (0: as long as it takes, or until the shut-down signal); what is still unsent then is not sent.
  int32_t SendRaw(const void* data, int32_t size);
  // A TCP connection to the address (blocking until the system answers): 0, or a socket-layer error code
  // (that of an interrupted call when the shut-down signal ends the wait).
  int32_t ConnectTo(const char* address, int32_t port);
  // One datagram from this socket: 0, -2 send error, -3 short send, or a resolution error code.
  int32_t SendTo(const char* address, int32_t port, const void* data, int32_t size);
  // One datagram to 255.255.255.255 from the broadcast handle (made on the first call; -1 when it cannot be).
  int32_t SendBroadcast(int32_t port, const void* data, int32_t size);
  // Shuts both handles down and closes them; CloseConnection only the connection's.
  void CloseHandles();
  void CloseConnection();
  // Waits up to the milliseconds for bytes to read (or the end of the stream); true when there are. Every
  // wait of the socket layer gives up at once, false, once the shut-down signal came.
  bool WaitReadable(int32_t milliseconds);

  // The protocol (kkSocket.cpp).
  // ConnectTo, then the greeting and the hello: 0, -1 (the handle closed), or ConnectTo's error code.
  int32_t Connect(const char* address, int32_t port);
  // A framed packet: size + 12, or -1.
  int32_t SendPacket(const void* data, int32_t size);
  // A framed packet as one datagram: SendTo's result.
  int32_t SendUdpPacket(const char* address, int32_t port, const void* data, int32_t size);
  // Reads what the stream holds and hands each complete packet (or block of raw data) on: to the server's
  // login and dispatch step when one is given, else to the game. False when nothing was read: the peer
  // closed, or the stream failed (m_failed then says so).
  bool ReceiveTcp(kkServer* server);
  // Every waiting datagram, each handed to the game.
  void ReceiveUdp();
  // Reads into the receive block from its start until count bytes have come (any number when count is 0
  // or less), the peer closed, the milliseconds have passed or the shut-down signal came; servers in the
  // same runner are serviced meanwhile. The bytes read.
  int32_t WaitForData(int32_t milliseconds, int32_t count);
  // A complete packet (header and payload) or a block of raw data, to the game as the data event.
  void DeliverPacket(int32_t size, const uint8_t* data);
  void Close();

  int32_t m_handle = -1;
  int32_t m_broadcastHandle = -1;
  int32_t m_kind;
  uint8_t m_peerAddress[16] = {};  // IPv4 socket address as accept filled it
  int32_t m_state = kSocketNew;
  bool m_debugger = false;
  IBuffer* m_debugReply = nullptr;  // debugger clients only
  std::unique_ptr<uint8_t[]> m_block;
  int32_t m_capacity = 0;
  // Framed packets are built here, apart from the receive block, which may hold half a packet.
  std::vector<uint8_t> m_sendBlock;
  int32_t m_networkId = -1;
  char m_peerText[16] = {};
  int32_t m_port = 0;
  int32_t m_receiveTimeout = kDefaultTimeout;
  int32_t m_sendTimeout = kDefaultTimeout;
  int32_t m_expected = 0;  // bytes of the unit being received, header included; 0 none yet, -1 raw data
  int32_t m_received = 0;  // bytes read and not yet handed on, from m_offset in the block
  int32_t m_offset = 0;
  uint32_t m_epoch = 0;      // changes when the stream starts again (a new connection)
  bool m_failed = false;     // the stream broke (a header beyond the largest packet); the connection ends
  bool m_receiving = false;  // inside ReceiveTcp or ReceiveUdp: a nested call does nothing

 private:
  enum class Unit { None, Complete, Failed };
  // What the received bytes hold: a complete unit (a packet, a debugger request or the hello) at their
  // start, nothing complete yet, or a header announcing more than the largest packet.
  Unit NextUnit();
  // Moves the received bytes to the front of the block and makes it at least size bytes; false past the
  // largest packet.
  bool Reserve(int64_t size);
  // The unit of that size at the start of the received bytes, to the server or the game; false when the
  // socket is not to be read any further in this step.
  bool HandOn(kkServer* server, int32_t size);
  // The header and payload into the send block; false for a size that cannot be sent.
  bool Frame(const void* data, int32_t size);
};

// The hex dump of "-networkdebug" on the runner console: per 16 bytes the offset, the bytes in hex and the
// bytes as characters.
void Network_Dump(const char* title, const uint8_t* data, int32_t size);
