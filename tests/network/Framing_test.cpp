// Packets on the stream: what a peer writes (whole, and again one byte at a time) and the data events the
// game gets; what the send built-ins put on the wire; the life of an event's buffer; "-networkdebug".
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Networking/Networking_Protocol.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_CommandLine.h"
#include "NetworkFixture.h"

namespace nettest {
namespace {

// Each test starts a server on a loopback port, brings a peer through the handshake with LoggedIn,
// and then checks one direction of traffic. Inbound, the peer writes bytes, Pump or Step runs the
// network update, and the fixture's receiver turns each event into an entry of the events list
// that the test compares. Outbound, a send built-in is called through Real and the peer reads what
// reached its socket. Handlers placed in duringEvent run inside the event, which lets a test act
// as the game would while the event's buffer and map still exist.
struct FramingCase {
  const char* name;
  std::string written;
  std::vector<std::string> received;  // the payloads of the data events, in order
  bool framed;                        // also sent one byte at a time
};

TEST_F(NetworkTest, FramedPacketsAndRawBytesArriveAsTheirDataEvents) {
  std::string twelve = Packet("split header");
  std::string large(20000, '\0');  // five times a client's receive block, which grows as it comes
  // The letters run a to z and start again at index 26, so a block lost or put in the wrong place
  // shows in the comparison.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
  // The last row has 0x0D as its fifth byte where a real header has 0x0C: the four marker bytes
  // alone must not make it a packet, and all 8 bytes come back as raw data.
  const FramingCase cases[] = {
      {"a 5-byte packet", Packet("abcde"), {"abcde"}, true},
      {"two packets in one write", Packet("first") + Packet("second!"), {"first", "second!"}, true},
      {"a header split 5 + 7", twelve, {"split header"}, true},
      {"an empty payload", Packet(""), {""}, true},
      {"a packet holding a header", Packet(Packet("inner")), {Packet("inner")}, true},
      {"a packet larger than the receive block, then another", Packet(large) + Packet("next"), {large, "next"}, false},
      {"raw bytes", "hello there", {"hello there"}, false},
      {"raw bytes that begin like a header",
       std::string("\xDE\xC0\xAD\xDE\x0D", 5) + "raw",
       {std::string("\xDE\xC0\xAD\xDE\x0D", 5) + "raw"},
       false},
  };
  Server();
  Peer* peer = LoggedIn();
  // The connect event's socket is the entry number of the accepted client, the same number its
  // data events later carry as their id.
  int client = Of(1)[0].socket;
  // The cases share one connection, so bytes wrongly kept from one case would spoil the next.
  for (const FramingCase& c : cases) {
    for (bool byteByByte : {false, true}) {
      // Raw bytes carry no length that could join separate writes into one event. The large row is
      // a packet too, but would take 20028 single sends.
      if (byteByByte && !c.framed) continue;
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", one write"));
      events.clear();
      if (byteByByte) {
        for (char b : c.written) {
          ASSERT_TRUE(peer->Send(std::string(1, b)));
          // Waiting for the byte on the server's side gives it an update of its own; otherwise
          // several bytes could gather in the socket and be read together.
          StepWhenArrived(client);
        }
      } else if (std::strcmp(c.name, "a header split 5 + 7") == 0) {
        // The update falls inside the 12-byte header: 5 bytes are in, and the second write brings
        // the other 7 with the 12 of payload. The server has to keep the 5 in between.
        ASSERT_TRUE(peer->Send(c.written.substr(0, 5)));
        StepWhenArrived(client);
        ASSERT_TRUE(peer->Send(c.written.substr(5)));
      } else {
        ASSERT_TRUE(peer->Send(c.written));
      }
      // The wait also ends on too many events, and the further Step gives a surplus one the chance
      // to appear before the exact count is checked.
      ASSERT_TRUE(Pump([&] { return events.size() >= c.received.size(); }));
      Step();
      ASSERT_EQ(events.size(), c.received.size());
      for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, 3);
        EXPECT_EQ(events[i].id, client);
        EXPECT_EQ(events[i].size, static_cast<int>(c.received[i].size()));
        EXPECT_EQ(events[i].bytes, c.received[i]);
        EXPECT_EQ(events[i].ip, "127.0.0.1");
        EXPECT_EQ(events[i].port, port) << "an accepted client records its server's port";
      }
    }
  }
}

TEST_F(NetworkTest, TheSendBuiltInsFrameClipAndRefuse) {
  Server();
  Peer* peer = LoggedIn();
  int client = Of(1)[0].socket;
  std::string ten = "0123456789";
  int ten_bytes = Buffer(ten);
  int four_bytes = Buffer("wxyz");
  // The result counts the bytes sent, header included: 10 of payload give 10 + 12 = 22, and 10
  // asked of a 4-byte buffer give 4 + 12 = 16. A refused call returns -1 and leaves the wire
  // empty.
  struct Case {
    const char* name;
    const char* function;
    int buffer;
    int size;
    double result;
    std::string wire;
  } cases[] = {
      {"a packet of 10", "network_send_packet", ten_bytes, 10, 22,
       std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x0A\0\0\0", 12) + ten},
      {"a packet's size clipped to the buffer", "network_send_packet", four_bytes, 10, 16, Packet("wxyz")},
      {"the first bytes of a buffer", "network_send_packet", ten_bytes, 3, 15, Packet("012")},
      {"an empty packet", "network_send_packet", ten_bytes, 0, 12, Packet("")},
      {"raw bytes", "network_send_raw", ten_bytes, 10, 10, ten},
      {"raw bytes clipped", "network_send_raw", four_bytes, 100, 4, "wxyz"},
      {"a negative size", "network_send_packet", ten_bytes, -1, -1, ""},
      {"a negative raw size", "network_send_raw", ten_bytes, -5, -1, ""},
      {"a buffer that does not exist", "network_send_packet", 77, 4, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Real(c.function, {client, c.buffer, c.size}), c.result);
    // Reading 0 bytes would return at once and prove nothing, so an empty wire is checked by
    // asking for one byte for 20 ms. Surplus bytes after a full read would turn up in the next
    // case.
    EXPECT_EQ(c.wire.empty() ? peer->Read(1, 20) : peer->Read(c.wire.size()), c.wire);
  }
  EXPECT_EQ(Real("network_send_packet", {63, ten_bytes, 4}), -1) << "an entry not in use";
  EXPECT_EQ(Real("network_send_raw", {-1, ten_bytes, 4}), -1);
}

TEST_F(NetworkTest, AnEventsBufferIsGoneAfterItUnlessTheGameMadeAnotherWithItsId) {
  Server();
  Peer* peer = LoggedIn();
  ASSERT_TRUE(peer->Send(Packet("payload")));
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  int first = Of(3)[0].buffer;
  // The payload was copied during the event; by now its buffer id must lead nowhere.
  EXPECT_EQ(Buffer_Get(first), nullptr);

  // The game deletes the event's buffer and makes one of its own, which takes the same id.
  int made = -1;
  // Deleting comes first because it frees the id that Buffer_Create then takes. The cleanup after
  // the event must therefore not go by the id alone.
  duringEvent = [&](const Event& e) {
    Buffer_Delete(e.buffer);
    made = Buffer_Create(8, kBufferGrow, 1);
  };
  ASSERT_TRUE(peer->Send(Packet("again")));
  ASSERT_TRUE(Pump([&] { return Of(3).size() == 2; }));
  EXPECT_EQ(made, Of(3)[1].buffer);
  ASSERT_NE(Buffer_Get(made), nullptr) << "the game's own buffer stays";
  EXPECT_EQ(Buffer_Get(made)->m_kind, kBufferGrow);
}

TEST_F(NetworkTest, TheGameMayDestroyTheEventMapAndGetsANewOneNextTime) {
  Server();
  Peer* peer = LoggedIn();
  int kept = -1;
  duringEvent = [&](const Event&) {
    // Only the first event swaps the map; the second must find the game's map untouched.
    if (kept >= 0) return;
    Real("ds_map_destroy", {g_AsyncLoad});
    kept = static_cast<int>(Real("ds_map_create", {}));  // takes the id the event's map had
    Call("ds_map_add", {kept, "mine", 1});
  };
  // One write brings two events, so the second follows a first whose map was destroyed by its
  // handler.
  ASSERT_TRUE(peer->Send(Packet("a") + Packet("b")));
  ASSERT_TRUE(Pump([&] { return Of(3).size() == 2; }));
  EXPECT_EQ(Of(3)[1].bytes, "b");
  EXPECT_EQ(Real("ds_map_find_value", {kept, "mine"}), 1) << "the game's map is left alone";
}

TEST_F(NetworkTest, NetworkDebugDumpsPacketsSentAndReceivedButNotRawSends) {
  g_RunOptions.networkDebug = true;
  Server();
  Peer* peer = LoggedIn();
  int client = Of(1)[0].socket;
  // Throws away what the login printed, so the next comparison sees only the send.
  Diagnostics();
  int b = Buffer("Hello, world! 0123456789");
  // The result is 24 + 12 = 36, yet the dump of a send shows just the 24 payload bytes, 16 in the
  // first row and 8 in the second.
  EXPECT_EQ(Real("network_send_packet", {client, b, 24}), 36);
  EXPECT_EQ(Diagnostics(),
            "WRI : 00000000 ::  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 20 30 31\t H e l l o . . w o r l d . . 0 1\n"
            "00000010 ::  32 33 34 35 36 37 38 39\t 2 3 4 5 6 7 8 9\n");
  EXPECT_EQ(Real("network_send_raw", {client, b, 5}), 5);
  EXPECT_EQ(Diagnostics(), "");
  // Takes both sends off the peer's socket, 36 + 5 bytes.
  peer->Read(41);

  ASSERT_TRUE(peer->Send(Packet("Hi")));
  ASSERT_TRUE(Pump([&] { return !Of(3).empty(); }));
  // A received packet is dumped with its header: 12 bytes and then the 2 of the payload.
  EXPECT_EQ(Diagnostics(),
            "RCV : 00000000 ::  de c0 ad de 0c 00 00 00 02 00 00 00 48 69\t . . . . . . . . . . . . H i\n");
}

}  // namespace
}  // namespace nettest
