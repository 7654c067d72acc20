// The http_* built-ins called in-process against the loopback server: the ids they return and refuse, what
// http_request sends for each kind of body and header map, and the event-62 maps of text and buffer results
// as the asynchronous pass hands them to the game.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Http.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "HttpTestSupport.h"
#include "containers/ContainerTestSupport.h"

namespace {

using test::Arg;
using test::EventMap;
using test::Plain;

// Calls the built-ins by name inside the test process and checks both ends of each request: the
// events handed to the game and the requests the loopback server recorded. A call returns its id
// at once, so a test first makes its calls, then waits in RunUntilEvents, and only then looks up
// events by id and requests by target. Events pile up in one list for the whole test unless the
// test clears it.
class HttpBuiltIns : public test::HttpFixture {
 protected:
  void SetUp() override {
    HttpFixture::SetUp();
    test::AddCommonRoutes(server);
    Function_Http_Register();
    // The receiver is handed the address of `events`, so it has to be removed before the fixture
    // goes away; TearDown does that first.
    test::InstallEventReceiver(kAsyncHttp, &events);
  }
  void TearDown() override {
    test::RemoveEventReceiver();
    ScriptValue_Free(&m_result);
    HttpFixture::TearDown();
    Buffer_FreeAll();
    Code_Function_Free();
  }

  // Gives the built-in's number, or -2 when the call itself fails, which keeps that apart from the
  // -1 of a refused request. The result slot is shared between calls, so the previous value is
  // freed first. A result of another kind marks the test as failed but does not stop it.
  double Call(const char* name, const std::vector<Arg>& args) {
    ScriptValue_Free(&m_result);
    std::vector<ScriptValue> raw;
    for (const Arg& a : args) raw.push_back(a.v);
    if (!test::CallBuiltIn(name, &m_result, raw)) return -2;
    EXPECT_EQ(m_result.kind, kValueReal) << name;
    return m_result.real;
  }
  // Hides the fixture's function of the same name, so the qualified call is needed to reach it.
  bool RunUntilEvents(size_t n) { return HttpFixture::RunUntilEvents(events, n); }
  // Ids are compared as text, since the event maps hold printed values. The reference points into
  // `events` and is good only until that list grows or is cleared. If nothing matches, the failure
  // is recorded and an empty map comes back, so a following at() throws.
  const EventMap& EventOf(double id) {
    for (const EventMap& e : events)
      if (e.at("id") == Plain(Arg(id).v)) return e;
    static const EventMap none;
    ADD_FAILURE() << "no event for request " << id;
    return none;
  }
  // The request the server saw for the echo target.
  httpserver::Request Seen(const std::string& target) {
    // The first request with the target wins, which is why the tests give requests they look up
    // their own query, such as "/echo?post".
    for (const httpserver::Request& r : server.Requests())
      if (r.target == target) return r;
    ADD_FAILURE() << "the server never saw " << target;
    return {};
  }
  int32_t Map(const std::vector<std::pair<Arg, Arg>>& pairs) {
    int32_t id = DsMap_CreateFromPairs(0);
    CDS_Map* map = DsMap_Get(id);
    for (const auto& [key, value] : pairs) map->Add(&key.v, &value.v);
    return id;
  }

  httpserver::Server server;
  std::vector<EventMap> events;

 private:
  // Starts zeroed because the first Call frees it before anything has been stored.
  ScriptValue m_result{};
};

TEST_F(HttpBuiltIns, IdsAreConsecutiveAndOtherSchemesAreRefused) {
  double first = Call("http_get", {server.Url("/text").c_str()});
  EXPECT_EQ(Call("http_get", {server.Url("/text").c_str()}), first + 1);
  EXPECT_EQ(Call("http_post_string", {server.Url("/echo?post").c_str(), "a=1"}), first + 2);
  // The scheme must stand in lower case at the very start: capitals, another scheme, no scheme, an
  // empty text and a leading space are each refused.
  for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "127.0.0.1/", "", " http://127.0.0.1/"}) {
    EXPECT_EQ(Call("http_get", {url}), -1) << url;
    EXPECT_EQ(Call("http_post_string", {url, "a"}), -1) << url;
    EXPECT_EQ(Call("http_get_file", {url, "f.txt"}), -1) << url;
    EXPECT_EQ(Call("http_request", {url, "GET", -1, ""}), -1) << url;
  }
  EXPECT_EQ(Call("http_get", {1.0}), -1);
  // Five URLs through four functions and one number as URL make 21 refusals, yet the counter has
  // moved only by the three accepted requests.
  EXPECT_EQ(Async_NextRequestId(), first + 3);  // the refusals made no request

  ASSERT_TRUE(RunUntilEvents(3));
  const EventMap& text = EventOf(first);
  EXPECT_EQ(text.at("url"), server.Url("/text"));
  EXPECT_EQ(text.at("result"), "hello");
  EXPECT_EQ(text.at("http_status"), "200");
  EXPECT_EQ(text.at("status"), "0");
  EXPECT_EQ(text.size(), 6u);
  EXPECT_EQ(Seen("/echo?post").body, "a=1");
}

TEST_F(HttpBuiltIns, AMethodIsOneTokenOrNothingIsSent) {
  // Each would put its own text into the request line: a second request, a header, another target. Such a
  // request still gets its id, and fails through its event.
  const char* const refused[] = {"GET /other HTTP/1.1\r\nHost: elsewhere\r\n\r\nGET",
                                 "PUT\r\nX-Evil: 1",
                                 "GE T",
                                 "GET\n",
                                 "PUT\t",
                                 "",
                                 "M\xC3\xA9THOD",
                                 "A:B"};
  std::vector<double> refusedIds;
  for (const char* method : refused) {
    // Read before the call, because the call itself uses up this id.
    double next = Async_NextRequestId();
    refusedIds.push_back(Call("http_request", {server.Url("/echo?refused").c_str(), method, -1, "body"}));
    EXPECT_EQ(refusedIds.back(), next) << method;
  }
  ASSERT_TRUE(RunUntilEvents(std::size(refused)));
  for (size_t i = 0; i < std::size(refused); ++i) {
    const EventMap& failed = EventOf(refusedIds[i]);
    EXPECT_EQ(failed.at("status"), "-1") << refused[i];
    EXPECT_EQ(failed.at("http_status"), "0") << refused[i];
    EXPECT_EQ(failed.at("result"), "") << refused[i];
  }
  EXPECT_EQ(server.RequestCount(), 0) << "nothing reached the wire";
  EXPECT_NE(console.text.find("HttpError:HttpOpenRequest: the method is not an HTTP token\n"), std::string::npos)
      << console.text;

  // Drops the eight failed events so that the next wait is about the three new requests alone.
  events.clear();
  // Between them these hold letters, a digit and the punctuation a token may contain, the hyphen
  // being in the second.
  const char* const accepted[] = {"PATCH", "M-SEARCH", "x!#$%&'*+.^_`|~9"};
  for (size_t i = 0; i < std::size(accepted); ++i)
    EXPECT_GE(Call("http_request", {server.Url("/echo?" + std::to_string(i)).c_str(), accepted[i], -1, "b"}), 0)
        << accepted[i];
  ASSERT_TRUE(RunUntilEvents(std::size(accepted)));
  EXPECT_EQ(server.RequestCount(), static_cast<int>(std::size(accepted)));
  for (size_t i = 0; i < std::size(accepted); ++i)
    EXPECT_EQ(Seen("/echo?" + std::to_string(i)).method, accepted[i]);
}

TEST_F(HttpBuiltIns, RequestBodiesByKind) {
  int32_t sent = Buffer_Create(16, kBufferGrow, 1);
  IBuffer* b = Buffer_Get(sent);
  const uint8_t binary[] = {'a', 0, 'b', 0, 'c'};
  // The zeros inside show that the body is not cut at the first one. Writing also moves the
  // position off 0, and a buffer at 0 would receive the response instead of being sent.
  b->WriteBytes(binary, 1, 5);
  int32_t text = Buffer_Create(16, kBufferGrow, 1);
  Buffer_Get(text)->WriteBytes("hi\0", 1, 3);

  struct Case {
    const char* target;
    Arg body;
    std::string arrives;
  };
  const Case cases[] = {
      {"/echo?string", "x=1&y=2", "x=1&y=2"},
      {"/echo?binary", sent, std::string("a\0b\0c", 5)},  // a binary body is sent whole
      {"/echo?text", text, "hi"},                         // one text: without its zero byte
      {"/echo?nobuffer", 99, ""},                         // names no buffer: no body, a text result
  };
  for (const Case& c : cases)
    EXPECT_GE(Call("http_request", {server.Url(c.target).c_str(), "POST", -1, c.body}), 0) << c.target;
  // An undefined body is refused outright, unlike an unknown buffer id, so only four events and
  // four requests follow.
  EXPECT_EQ(Call("http_request", {server.Url("/echo?undefined").c_str(), "POST", -1, Arg::Undefined()}), -1);
  ASSERT_TRUE(RunUntilEvents(4));
  for (const Case& c : cases) {
    httpserver::Request r = Seen(c.target);
    EXPECT_EQ(r.method, "POST") << c.target;
    EXPECT_EQ(r.body, c.arrives) << c.target;
  }
  EXPECT_EQ(server.RequestCount(), 4);
  for (const EventMap& e : events) EXPECT_EQ(e.count("sizeDownloaded"), 0u);  // all text results
}

TEST_F(HttpBuiltIns, ABufferAtPositionZeroReceivesTheResponse) {
  // One byte is less than the five of "hello", so the buffer has to grow when the response is
  // copied in.
  int32_t empty = Buffer_Create(1, kBufferGrow, 1);
  int32_t after = Buffer_Create(8, kBufferFixed, 1);
  Buffer_Get(after)->WriteBytes("abc", 1, 3);
  Buffer_Get(after)->Seek(0, 0);  // position 0, bytes already there
  Buffer_Get(after)->Seek(0, 2);  // position 2: its data go as the body instead
  double intoEmpty = Call("http_request", {server.Url("/text").c_str(), "GET", -1, empty});
  int32_t gone = Buffer_Create(1, kBufferGrow, 1);
  double intoGone = Call("http_request", {server.Url("/text").c_str(), "GET", -1, gone});
  // Deleted before the events are run, so the request is already under way when its destination
  // disappears.
  Buffer_Delete(gone);
  Buffer_Create(1, kBufferGrow, 1);  // takes the deleted buffer's id
  ASSERT_TRUE(RunUntilEvents(2));

  const EventMap& e = EventOf(intoEmpty);
  EXPECT_EQ(e.at("result"), "5");  // the position after the copy: the bytes received
  EXPECT_EQ(e.at("contentLength"), "5");
  EXPECT_EQ(e.at("sizeDownloaded"), "5");
  EXPECT_EQ(e.at("status"), "0");
  // The six entries of a text result, plus contentLength and sizeDownloaded.
  EXPECT_EQ(e.size(), 8u);
  IBuffer* b = Buffer_Get(empty);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_data), 5), "hello");
  EXPECT_EQ(b->m_position, 5);

  // A buffer deleted while its response travelled receives nothing, nor does its successor.
  const EventMap& lost = EventOf(intoGone);
  EXPECT_EQ(lost.at("result"), "-1");
  EXPECT_EQ(lost.at("status"), "-1");
  // The old id now names the successor; its position still at 0 shows that the late response was
  // not written there.
  EXPECT_EQ(Buffer_Get(gone)->m_position, 0);
}

TEST_F(HttpBuiltIns, HeaderLinesFromAMap) {
  struct Case {
    const char* what;
    std::vector<std::pair<Arg, Arg>> pairs;
    std::string text;
  };
  // Numbers are written without decimals, so 3 becomes "3", as key or as value. A line break in
  // either half drops the pair, since it could start a header of its own.
  const Case cases[] = {
      {"a text", {{"Accept", "text/plain"}}, "Accept: text/plain\r\n"},
      {"a real value", {{"X-Count", 3}}, "X-Count: 3\r\n"},
      {"a real key", {{7, "seven"}}, "7: seven\r\n"},
      {"CR in a value", {{"X-Evil", "a\r\nHost: elsewhere"}}, ""},
      {"LF in a key", {{"X-A\nB", "v"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Http_HeaderTextFromMap(Map(c.pairs)), c.text) << c.what;
  // An id that names no map gives no header lines rather than an error.
  EXPECT_EQ(Http_HeaderTextFromMap(-1), "");
  EXPECT_EQ(Http_HeaderTextFromMap(12345), "");

  // Only the pair with the line break is lost; the three others still reach the server.
  int32_t headers =
      Map({{"X-One", "1"}, {"X-Bad", "a\nb"}, {"Accept", "text/plain"}, {"Content-Type", "application/json"}});
  EXPECT_GE(Call("http_request", {server.Url("/echo?headers").c_str(), "PUT", headers, "body"}), 0);
  EXPECT_GE(Call("http_request", {server.Url("/echo?nomap").c_str(), "DELETE", 777, ""}), 0);
  ASSERT_TRUE(RunUntilEvents(2));
  httpserver::Request put = Seen("/echo?headers");
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.Header("X-One"), "1");
  EXPECT_EQ(put.Header("Accept"), "text/plain");
  EXPECT_EQ(put.Header("Content-Type"), "application/json");
  EXPECT_FALSE(put.HasHeader("X-Bad"));
  EXPECT_EQ(put.body, "body");
  httpserver::Request del = Seen("/echo?nomap");
  EXPECT_EQ(del.method, "DELETE");
  // Without a map the request carries this default, whereas the PUT above shows a map's own Accept
  // taking its place.
  EXPECT_EQ(del.Header("Accept"), "*/*");
}

}  // namespace
