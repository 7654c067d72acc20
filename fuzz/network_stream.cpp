// Feeds TCP byte streams, cut at points the input picks, through the reassembly of packets and the login
// step of a server's client: over a socket pair, one piece written and one service step run at a time.
//
// Input: byte 0 chooses the mode (bit 0: the socket is a server's greeted client that must log in first;
// bit 1: the rest is an arbitrary stream rather than a list of packets); bytes 1 to 4 seed the cut points.
// In packet mode the rest is a list of (length byte, payload) and every packet must come out whole and in
// order (after the connect event when logging in). In stream mode nothing may be read outside its buffers
// and no more bytes may come out than went in.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkServer.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/OneReceiver.h"
#include "tests/support/WireBytes.h"

namespace {

struct Seen {
  int type;
  std::string bytes;
};
std::vector<Seen> g_Seen;

void Record(CInstance*, CInstance*, int32_t, int32_t, int32_t) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  Seen seen{static_cast<int>(test::MapReal(map, "type")), ""};
  if (seen.type == 3) {
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(test::MapReal(map, "buffer")));
    int32_t size = static_cast<int32_t>(test::MapReal(map, "size"));
    if (buffer == nullptr || size < 0 || size > buffer->m_size) __builtin_trap();
    seen.bytes.assign(reinterpret_cast<const char*>(buffer->m_data), static_cast<size_t>(size));
  }
  g_Seen.push_back(seen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  test::InstallOneReceiver(Record);
  std::string hello = test::Hello();
  std::vector<std::vector<uint8_t>> seeds = {
      {0, 1, 2, 3, 4, 5, 'a', 'b', 'c', 'd', 'e', 0, 3, 'x', 'y', 'z'},
      {1, 9, 9, 9, 9, 2, 'h', 'i'},
  };
  std::string stream = hello + test::Packet("stream") + "raw";
  seeds.push_back({3, 7, 0, 0, 1});
  seeds.back().insert(seeds.back().end(), stream.begin(), stream.end());
  fuzz::SeedEmptyCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  bool login = (data[0] & 1) != 0;
  bool packets = (data[0] & 2) == 0;
  uint32_t cuts = Protocol_GetU32(data + 1) | 1;
  const uint8_t* rest = data + 5;
  size_t restSize = size - 5;

  std::string stream;
  std::vector<std::string> expected;
  if (login) stream = test::Hello();
  if (packets) {
    for (size_t at = 0; at < restSize;) {
      size_t length = rest[at++];
      std::string payload(reinterpret_cast<const char*>(rest + at), std::min(length, restSize - at));
      at += payload.size();
      expected.push_back(payload);
      stream += test::Packet(payload);
    }
  } else {
    stream.append(reinterpret_cast<const char*>(rest), restSize);
  }

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  g_Seen.clear();
  int32_t id = Network_AllocEntry();
  auto* socket = new kkSocket(kSocketTcp);
  socket->m_handle = pair[0];
  socket->m_networkId = id;
  socket->AllocReceiveBuffer(kClientBlockSize);
  NetworkEntry* entry = Network_GetEntry(id);
  entry->socket = socket;
  entry->acceptedClient = login;
  kkServer server;
  server.m_listen = std::make_unique<kkSocket>(kSocketTcp);
  if (login) {
    socket->m_state = kSocketGreeted;
    server.m_master.Add(socket);
    server.m_clientCount = 1;
  }

  for (size_t at = 0; at < stream.size() && Network_GetEntry(id)->inUse;) {
    cuts ^= cuts << 13;
    cuts ^= cuts >> 17;
    cuts ^= cuts << 5;
    size_t piece = std::min<size_t>(stream.size() - at, (cuts & 7) == 0 ? 1 + cuts % 4096 : 1 + cuts % 24);
    if (send(pair[1], stream.data() + at, piece, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(piece)) break;
    at += piece;
    if (login) {
      server.Update();
      char reply[64];
      while (recv(pair[1], reply, sizeof reply, MSG_DONTWAIT) > 0) {
      }
    } else {
      Network_Update();
    }
  }

  if (packets) {
    size_t first = login ? 1 : 0;
    if (login && (g_Seen.empty() || g_Seen[0].type != 1)) __builtin_trap();
    if (g_Seen.size() != expected.size() + first) __builtin_trap();
    for (size_t i = 0; i < expected.size(); ++i)
      if (g_Seen[first + i].type != 3 || g_Seen[first + i].bytes != expected[i]) __builtin_trap();
  } else {
    size_t out = 0;
    for (const Seen& s : g_Seen) out += s.bytes.size();
    if (out > stream.size()) __builtin_trap();
  }

  if (Network_GetEntry(id)->inUse) server.RemoveClient(socket);
  Network_Shutdown();
  close(pair[1]);
  Buffer_FreeAll();
  Ds_FreeAll();
  return 0;
}
