// The protocol half of kkSocket: framing, reassembly, the client's handshake and delivery to the game.
#include "Files/Networking/kkSocket.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Buffer/Buffer_Block.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkServer.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Clock.h"

namespace {

constexpr int32_t kHeader = static_cast<int32_t>(kPacketHeaderSize);
// The largest block a socket keeps: a whole packet of the largest payload.
constexpr int64_t kLargestBlock = static_cast<int64_t>(kMaxPacketPayload) + kHeader;

// Whether the n (< 12) bytes could still become the start of a header: the magic and the second word of
// a packet or a debugger request, or, for a client that owes its hello, of the hello.
bool CouldBeHeader(const uint8_t* bytes, int32_t n, bool helloAwaited) {
  auto starts = [&](uint32_t w0, uint32_t w1, int32_t fixed) {
    uint8_t start[12];
    Protocol_PutU32(start, w0);
    Protocol_PutU32(start + 4, w1);
    Protocol_PutU32(start + 8, static_cast<uint32_t>(kHelloSize));
    return std::memcmp(bytes, start, static_cast<size_t>(std::min(n, fixed))) == 0;
  };
  return starts(kPacketMagic, kPacketHeaderSize, 8) || starts(kDebugPacketMagic, kDebugPacketHeaderWord, 8) ||
         (helloAwaited && starts(kHelloWord1, kHelloWord2, 12));
}

}  // namespace

kkSocket::kkSocket(int32_t kind) : m_kind(kind) {}

kkSocket::~kkSocket() {
  Close();
  delete m_debugReply;
}

void kkSocket::AllocReceiveBuffer(int32_t size) {
  m_block.reset(new uint8_t[static_cast<size_t>(std::max(size, kHeader))]);
  m_capacity = std::max(size, kHeader);
  ++m_epoch;
  m_expected = 0;
  m_received = 0;
  m_offset = 0;
}

void kkSocket::Close() {
  m_block.reset();
  m_capacity = 0;
  m_sendBlock.clear();
  m_sendBlock.shrink_to_fit();
  CloseHandles();
}

bool kkSocket::Reserve(int64_t size) {
  if (m_offset > 0) {
    std::memmove(m_block.get(), m_block.get() + m_offset, static_cast<size_t>(m_received));
    m_offset = 0;
  }
  if (size <= m_capacity) return true;
  if (size > kLargestBlock) return false;
  auto grown = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  if (m_block != nullptr && m_received > 0) std::memcpy(grown.get(), m_block.get(), static_cast<size_t>(m_received));
  m_block = std::move(grown);
  m_capacity = static_cast<int32_t>(size);
  return true;
}

kkSocket::Unit kkSocket::NextUnit() {
  const uint8_t* b = m_block.get() + m_offset;
  if (m_expected == 0) {
    if (m_received < kHeader) {
      // A header cut by the stream waits for the rest; only bytes that cannot begin one are raw data.
      if (m_received > 0 && !CouldBeHeader(b, m_received, m_state == kSocketGreeted)) m_expected = -1;
      return Unit::None;
    }
    uint32_t w0 = Protocol_GetU32(b), w1 = Protocol_GetU32(b + 4), w2 = Protocol_GetU32(b + 8);
    int64_t expected = -1;
    if (w0 == kPacketMagic && w1 == kPacketHeaderSize)
      expected = static_cast<int64_t>(w2) + kHeader;
    else if (w0 == kDebugPacketMagic && w1 == kDebugPacketHeaderWord)
      expected = std::max<int64_t>(w2, kHeader);
    else if (m_state == kSocketGreeted && w0 == kHelloWord1 && w1 == kHelloWord2 && w2 == kHelloSize)
      expected = kHelloSize;
    if (expected > kLargestBlock) return Unit::Failed;
    m_expected = static_cast<int32_t>(expected);
  }
  return m_expected > 0 && m_received >= m_expected ? Unit::Complete : Unit::None;
}

bool kkSocket::HandOn(kkServer* server, int32_t size) {
  uint32_t epoch = m_epoch;
  const uint8_t* unit = m_block.get() + m_offset;
  if (server != nullptr)
    server->HandleReceived(this, unit, size);
  else
    DeliverPacket(size, unit);
  // The game may have connected this socket again meanwhile, which starts a new stream.
  if (m_epoch != epoch) return false;
  m_offset += size;
  m_received -= size;
  m_expected = 0;
  return m_handle >= 0 && m_state != kSocketClosed;
}

bool kkSocket::ReceiveTcp(kkServer* server) {
  if (m_receiving || m_block == nullptr || m_handle < 0) return false;
  m_receiving = true;
  bool readAnything = false;
  bool drained = false;
  int64_t readThisStep = 0;
  for (;;) {
    Unit unit = NextUnit();
    if (unit == Unit::Failed) {
      m_failed = true;
      m_receiving = false;
      return false;
    }
    if (unit == Unit::Complete) {
      if (!HandOn(server, m_expected)) {
        m_receiving = false;
        return true;
      }
      continue;
    }
    if (drained || readThisStep >= kMaxReadPerStep) break;
    // The unit read so far moves to the front, and a full block doubles, never past the packet under way:
    // the block follows the bytes that came, not the size a header announced.
    int64_t size = m_capacity;
    if (m_received >= m_capacity) {
      size = int64_t{m_capacity} * 2;
      if (m_expected > 0) size = std::min<int64_t>(size, m_expected);
    }
    if (!Reserve(size)) break;
    int64_t room = std::min<int64_t>(m_capacity - m_received, kMaxReadPerStep - readThisStep);
    int32_t got = Receive(m_block.get() + m_received, static_cast<int32_t>(room));
    if (got <= 0) break;
    m_received += got;
    readThisStep += got;
    readAnything = true;
    drained = got < room;  // a short read emptied what the system held
  }
  if (m_expected < 0 && m_received > 0) HandOn(server, m_received);
  m_receiving = false;
  return readAnything;
}

void kkSocket::ReceiveUdp() {
  if (m_receiving || m_block == nullptr) return;
  m_receiving = true;
  for (int32_t waiting = DatagramWaiting(); waiting >= 0 && m_handle >= 0; waiting = DatagramWaiting()) {
    if (waiting > m_capacity &&
        !Reserve(((waiting - m_capacity) / kDatagramGrowth + 1) * int64_t{kDatagramGrowth} + m_capacity))
      break;
    int32_t got = ReceiveFrom(m_block.get(), m_capacity);
    if (got <= 0) break;
    DeliverPacket(got, m_block.get());
  }
  m_receiving = false;
}

int32_t kkSocket::WaitForData(int32_t milliseconds, int32_t count) {
  ++m_epoch;
  m_expected = 0;
  m_received = 0;
  m_offset = 0;
  if (!Reserve(std::max(count, kHeader))) return 0;
  int32_t total = 0;
  uint64_t start = Clock_GetMicroseconds();
  for (;;) {
    for (int32_t waiting = BytesAvailable(); waiting > 0 && (count <= 0 || total < count); waiting = BytesAvailable()) {
      int32_t want = count > 0 ? std::min(waiting, count - total) : waiting;
      if (total + int64_t{want} > m_capacity &&
          !Reserve(std::max<int64_t>(total + int64_t{want}, m_capacity * int64_t{2})))
        return total;
      int32_t got = Receive(m_block.get() + total, want);
      if (got <= 0) break;
      total += got;
    }
    if (count > 0 ? total >= count : total > 0) break;
    if (Clock_GetMicroseconds() - start >= static_cast<uint64_t>(milliseconds) * 1000u) break;
    // The game is ending: no peer is waited for any more.
    if (Run_TerminationRequested()) break;
    // A server of this runner may be the one we wait for.
    Network_UpdateServers();
    if (m_handle < 0) break;
    // Readable with nothing to read: the peer has closed.
    if (WaitReadable(1) && BytesAvailable() == 0) break;
  }
  return total;
}

int32_t kkSocket::Connect(const char* address, int32_t port) {
  int32_t result = ConnectTo(address, port);
  if (result != 0) return result;
  bool ok = WaitForData(kHandshakeTimeout, kGreetingSize) == kGreetingSize &&
            std::memcmp(m_block.get(), kGreeting, kGreetingSize) == 0;
  if (ok) {
    uint8_t hello[kHelloSize];
    Protocol_PutU32(hello, kHelloWord1);
    Protocol_PutU32(hello + 4, kHelloWord2);
    Protocol_PutU32(hello + 8, kHelloSize);
    Protocol_PutU32(hello + 12, 0);
    ok = SendRaw(hello, kHelloSize) == kHelloSize;
  }
  if (ok) ok = WaitForData(kHandshakeTimeout, kReplySize) == kReplySize;
  if (ok) {
    const uint8_t* b = m_block.get();
    ok = Protocol_GetU32(b) == kReplyWord1 && Protocol_GetU32(b + 4) == kReplyWord2 &&
         Protocol_GetU32(b + 8) == static_cast<uint32_t>(kReplySize);
  }
  m_expected = 0;
  m_received = 0;
  if (!ok) {
    CloseConnection();
    return -1;
  }
  g_Console->Output("Socket Connected.\n");
  return 0;
}

bool kkSocket::Frame(const void* data, int32_t size) {
  if (size < 0 || size > kMaxPacketPayload) return false;
  size_t need = static_cast<size_t>(size) + kPacketHeaderSize;
  if (m_sendBlock.size() < need) m_sendBlock.resize(need);
  uint8_t* b = m_sendBlock.data();
  Protocol_PutU32(b, kPacketMagic);
  Protocol_PutU32(b + 4, kPacketHeaderSize);
  Protocol_PutU32(b + 8, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(b + kHeader, data, static_cast<size_t>(size));
  return true;
}

int32_t kkSocket::SendPacket(const void* data, int32_t size) {
  if (g_RunOptions.networkDebug && size >= 0) Network_Dump("WRI : ", static_cast<const uint8_t*>(data), size);
  if (!Frame(data, size)) return -1;
  return SendRaw(m_sendBlock.data(), size + kHeader);
}

int32_t kkSocket::SendUdpPacket(const char* address, int32_t port, const void* data, int32_t size) {
  if (!Frame(data, size)) return -2;
  return SendTo(address, port, m_sendBlock.data(), size + kHeader);
}

void kkSocket::DeliverPacket(int32_t size, const uint8_t* data) {
  if (g_RunOptions.networkDebug) Network_Dump("RCV : ", data, size);
  const uint8_t* payload = data;
  int32_t length = size;
  if (size >= kHeader && Protocol_GetU32(data) == kPacketMagic && Protocol_GetU32(data + 4) == kPacketHeaderSize) {
    payload = data + kHeader;
    length = static_cast<int32_t>(std::min<uint32_t>(Protocol_GetU32(data + 8), static_cast<uint32_t>(size - kHeader)));
  }
  // An empty payload still gets a buffer (of one byte: buffers are never empty); the event says 0.
  int32_t id = Buffer_Create(std::max(length, 1), kBufferFixed, 1);
  IBuffer* buffer = Buffer_Get(id);
  uint64_t serial = buffer->m_serial;
  if (length > 0) Buffer_CopyFromMemory(buffer, payload, length, 0, length, 0, false, false, false);
  Network_PostDataEvent(this, id, length);
  // The game may have deleted the buffer, and another may have taken its id since: that one is the game's.
  buffer = Buffer_GetIfSame(id, serial);
  if (buffer == nullptr) return;
  if (buffer->m_inUse > 0)
    Error_Runtime("Cannot delete buffer, it's in use", false);
  else
    Buffer_Delete(id);
}

void Network_Dump(const char* title, const uint8_t* data, int32_t size) {
  g_Console->Output("%s", title);
  for (int32_t offset = 0; offset < size; offset += 16) {
    int32_t n = std::min(16, size - offset);
    char line[16 * 6 + 32];
    int used = std::snprintf(line, sizeof line, "%08x :: ", static_cast<unsigned>(offset));
    for (int32_t i = 0; i < n; ++i) used += std::snprintf(line + used, sizeof line - used, " %02x", data[offset + i]);
    line[used++] = '\t';
    for (int32_t i = 0; i < n; ++i) {
      unsigned char c = data[offset + i];
      used += std::snprintf(line + used, sizeof line - used, " %c", std::isalnum(c) != 0 ? c : '.');
    }
    g_Console->Output("%s\n", line);
  }
}
