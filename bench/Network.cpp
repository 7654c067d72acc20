// Packets of 1 KB and 64 KB echoed through a server and a client of ours on loopback, in one process as a
// game that connects to its own server does: the client sends a packet, the server's step raises the data
// event, whose handler sends the payload back, and the client's step raises the answer's event. Beside it a
// plain POSIX socket pair on loopback moves the same bytes (header and payload, both ways) with blocking
// send and recv. The throughput ratio ours / plain is printed after the run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Networking/kkServer.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "bench/QuietRunner.h"
#include "bench/Smoke.h"
#include "tests/support/OneReceiver.h"

namespace {

const int kPackets = bench::Sized(2000, 20);

std::map<int64_t, double> g_Ours;  // packet size -> best bytes per second
std::map<int64_t, double> g_Plain;

// Indexing creates a missing entry as 0, so the first positive rate for a size is always kept and
// later ones replace it only when higher.
void Keep(std::map<int64_t, double>* best, int64_t size, double rate) {
  double& b = (*best)[size];
  if (rate > b) b = rate;
}

// The entry id by which Echo tells the client's events from the server side's; it must be set
// before the first packet is sent.
int g_Client = -1;
int g_Answers = 0;

// The game's networking event: the server's side echoes, the client's side counts.
void Echo(CInstance*, CInstance*, int32_t, int32_t, int32_t) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  // Events of other types leave here, before the id and buffer fields are read.
  if (test::MapReal(map, "type") != 3) return;
  int32_t id = static_cast<int32_t>(test::MapReal(map, "id"));
  if (id == g_Client) {
    ++g_Answers;
    return;
  }
  IBuffer* buffer = Buffer_Get(static_cast<int32_t>(test::MapReal(map, "buffer")));
  // The id in the event names the socket entry the packet came in on, so sending through that
  // entry returns the payload to its sender. The length comes from the event's size field, not
  // from the buffer.
  Network_EntrySocket(id)->SendPacket(buffer->m_data, static_cast<int32_t>(test::MapReal(map, "size")));
}

void BM_RunnerEcho(benchmark::State& state) {
  bench::SilenceConsoles();
  test::InstallOneReceiver(Echo);

  int32_t serverId = Network_AllocEntry();
  auto* server = new kkServer();
  if (server->Start(0, 0, 1, false) != 0) state.SkipWithError("no server");
  // No port is fixed in advance: getsockname reads back the one the listening socket was given,
  // and ntohs turns it from network to host byte order for Connect.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(server->m_listen->m_handle, reinterpret_cast<sockaddr*>(&bound), &length);
  int port = ntohs(bound.sin_port);
  server->SetId(serverId);
  Network_GetEntry(serverId)->server = server;
  g_Client = Network_AllocEntry();
  auto* client = new kkSocket(kSocketTcp);
  client->m_networkId = g_Client;
  client->AllocReceiveBuffer(kSocketBlockSize);
  Network_GetEntry(g_Client)->socket = client;
  {
    NetworkBusy busy;
    if (client->Connect("127.0.0.1", port) != 0) state.SkipWithError("no connection");
  }
  std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    g_Answers = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPackets; ++i) {
      client->SendPacket(payload.data(), static_cast<int32_t>(payload.size()));
      // One packet is under way at a time. Both ends are stepped by this same thread, so
      // Network_Update is repeated until Echo has counted the answer; with seen at 0, the loop
      // ends once g_Answers is 1.
      for (int seen = g_Answers; g_Answers == seen;) Network_Update();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    // The 12 bytes are the packet header, counted with the payload in both directions: 2,000
    // packets of 1,024 bytes make 2 x 2,000 x 1,036 = 4,144,000 bytes an iteration.
    Keep(&g_Ours, state.range(0), 2.0 * kPackets * (state.range(0) + 12) / seconds);
  }
  state.SetBytesProcessed(state.iterations() * 2 * kPackets * (state.range(0) + 12));
  // The benchmark function runs anew for each packet size and builds its own server and client, so
  // everything is torn down here.
  Network_Shutdown();
  Buffer_FreeAll();
  Ds_FreeAll();
}
BENCHMARK(BM_RunnerEcho)
    ->Arg(1024)
    ->Arg(65536)
    ->UseManualTime()
    ->Iterations(bench::Runs(5))
    ->Unit(benchmark::kMillisecond);

// send may take only part of the data, so the rest is offered again from the new offset: if 40,000
// of 65,548 bytes go, the next call offers 25,548. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const uint8_t* data, size_t size) {
  for (size_t at = 0; at < size;) {
    ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// TCP keeps no packet boundaries, so pieces are gathered until size bytes are in. A return of 0
// means the peer closed early and counts as failure.
bool ReceiveAll(int fd, uint8_t* data, size_t size) {
  for (size_t at = 0; at < size;) {
    ssize_t n = recv(fd, data + at, size - at, 0);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

void BM_PosixEcho(benchmark::State& state) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // The port is still zero here, so the system picks a free one; getsockname then writes it into
  // the address that connect uses.
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  // The listening socket's backlog completes the connection before accept is called, which lets
  // one thread play both ends.
  connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int served = accept(listener, nullptr, nullptr);
  int one = 1;
  // Without this on both ends, Nagle's algorithm could hold back the last short segment of a
  // packet until earlier data is acknowledged, and the wait would enter the figure.
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(served, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Room for the same 12 header bytes as in the runner's packets, so both sides move equal
  // amounts.
  size_t size = static_cast<size_t>(state.range(0)) + 12;
  std::vector<uint8_t> packet(size, 0x5A), echo(size), answer(size);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPackets; ++i) {
      // The four steps run in turn on one thread, and reading starts only after the whole packet
      // is sent, so the sockets' kernel buffers must be able to hold a full packet.
      if (!SendAll(client, packet.data(), size) || !ReceiveAll(served, echo.data(), size) ||
          !SendAll(served, echo.data(), size) || !ReceiveAll(client, answer.data(), size))
        state.SkipWithError("echo failed");
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Keep(&g_Plain, state.range(0), 2.0 * kPackets * size / seconds);
  }
  state.SetBytesProcessed(state.iterations() * 2 * kPackets * static_cast<int64_t>(size));
  close(client);
  close(served);
  close(listener);
}
BENCHMARK(BM_PosixEcho)
    ->Arg(1024)
    ->Arg(65536)
    ->UseManualTime()
    ->Iterations(bench::Runs(5))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [size, ours] : g_Ours) {
    // Sizes without a plain figure, as in a filtered run, are passed over; indexing g_Plain for
    // them would insert a zero and divide by it.
    if (g_Plain.count(size) == 0) continue;
    std::printf("packets of %lld bytes, echo throughput ours / plain sockets, best of each: %.1f / %.1f MB/s = %.2f\n",
                static_cast<long long>(size), ours / 1e6, g_Plain[size] / 1e6, ours / g_Plain[size]);
  }
  return 0;
}
