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

namespace {

struct Seen {
  int type;
  std::string bytes;
};
std::vector<Seen> g_Seen;

double MapReal(CDS_Map* map, const char* key) {
  ScriptValue k;
  ScriptValue_InitString(&k, key);
  MapEntry* entry = map->Find(&k);
  ScriptValue_Free(&k);
  return entry != nullptr ? entry->value.real : -1;
}

void Record(CInstance*, CInstance*, int32_t, int32_t, int32_t) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  Seen seen{static_cast<int>(MapReal(map, "type")), ""};
  if (seen.type == 3) {
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(MapReal(map, "buffer")));
    int32_t size = static_cast<int32_t>(MapReal(map, "size"));
    if (buffer == nullptr || size < 0 || size > buffer->m_size) __builtin_trap();
    seen.bytes.assign(reinterpret_cast<const char*>(buffer->m_data), static_cast<size_t>(size));
  }
  g_Seen.push_back(seen);
}

void InstallEventDouble() {
  AsyncEventAccess& a = g_AsyncEventAccess;
  a.objectList = [](int32_t, int32_t, const int32_t** objects, int32_t* count) {
    static const int32_t kObjects[] = {0};
    *objects = kObjects;
    *count = 1;
    return true;
  };
  a.objectInstances = [](int32_t, InstanceSpan* out) {
    static CInstance* instances[] = {reinterpret_cast<CInstance*>(0x1000)};
    out->items = instances;
    out->count = 1;
    return true;
  };
  a.performEvent = Record;
}

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) {
    uint8_t b[4];
    Protocol_PutU32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

std::string Framed(const std::string& payload) {
  return Words({kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(payload.size())}) + payload;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Silence();
  InstallEventDouble();
  std::string hello = Words({kHelloWord1, kHelloWord2, kHelloSize, 0});
  std::vector<std::vector<uint8_t>> seeds = {
      {0, 1, 2, 3, 4, 5, 'a', 'b', 'c', 'd', 'e', 0, 3, 'x', 'y', 'z'},
      {1, 9, 9, 9, 9, 2, 'h', 'i'},
  };
  std::string stream = hello + Framed("stream") + "raw";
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
  if (login) stream = Words({kHelloWord1, kHelloWord2, kHelloSize, 0});
  if (packets) {
    for (size_t at = 0; at < restSize;) {
      size_t length = rest[at++];
      std::string payload(reinterpret_cast<const char*>(rest + at), std::min(length, restSize - at));
      at += payload.size();
      expected.push_back(payload);
      stream += Framed(payload);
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
