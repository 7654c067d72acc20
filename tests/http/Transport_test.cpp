// The transfers themselves: how a response is read into its record (header lines, redirects and interim
// answers, the announced length, the growing body), the addresses and redirects allowed, and transfers
// against the loopback server: what requests look like on the wire, what each kind of answer and failure
// leaves in the record, the eight threads and the waiting ninth, slow servers and stopping at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/IO/LoadSave_Http.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"
#include "HttpTestSupport.h"

using test::HttpFixture;
using test::Outcome;

namespace {

// Calls the record's methods directly, with no server and no transfer thread: Feed plays the
// transport's part for header lines, and the tests pass body chunks to AppendBody themselves. A
// failure here therefore lies in the record's own reading, not in the network.
class ResponseReading : public HttpFixture {
 protected:
  // The URL is never contacted; the record is built without request data, headers or callbacks
  // because these tests look only at what the response leaves in it.
  HTTP_REQ_CONTEXT_WIN32* NewRecord() {
    return new HTTP_REQ_CONTEXT_WIN32("http://x/", HttpRoutine::Get, nullptr, 0, nullptr, nullptr, nullptr);
  }
  // Takes lines without their line ends and adds the CRLF that a header line carries on the wire,
  // so an empty string in a case becomes the blank line that closes a header block. One call may
  // hold several responses in a row, such as a 302 followed by its 200.
  static void Feed(HTTP_REQ_CONTEXT_WIN32* r, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      std::string sent = line + "\r\n";
      HttpHeaderLine kind = r->AddHeaderLine(sent.data(), sent.size());
      // The transport ends the headers of a response that is neither interim nor redirected.
      int32_t status = r->ResponseStatus();
      // A 1xx answer such as 100 Continue is followed by another status line on the same request,
      // so its blank line must not end the headers.
      bool interim = status >= 100 && status < 200;
      // Both conditions are needed: a 3xx answer without a Location leads nowhere and counts as
      // the final response, so its headers are ended like those of a 200.
      bool redirected = status >= 300 && status < 400 && !r->Location().empty();
      if (kind == HttpHeaderLine::End && !interim && !redirected) r->EndHeaders();
    }
  }
  // Copies the record's header map into an ordered std::map, so a case can compare all names and
  // values at once whatever order the hash map yields them in. When the handle names no map the
  // result is empty, which then fails the comparison in a case that expects headers.
  static std::map<std::string, std::string> Headers(HTTP_REQ_CONTEXT_WIN32* r) {
    std::map<std::string, std::string> headers;
    if (CDS_Map* map = DsMap_Get(r->FileHeaderMap())) {
      MapHashIterator entries(map);
      while (MapEntry* e = entries.Next()) headers[e->key.text] = e->value.text;
    }
    return headers;
  }
};

// Each case runs a full sequence of lines through one record and checks what is left at the end,
// so headers carried over from an earlier response in the sequence show up as extra entries.
TEST_F(ResponseReading, HeaderLinesOfTheFinalResponseOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t status;
    std::map<std::string, std::string> headers;
  };
  // The cases fix these rules: a value is cut at the first colon only ("X-A: 1: 2" gives "1: 2"),
  // the first of two equal names wins, a new status line drops the headers before it, and lines
  // outside a header block are ignored. A status line without a number gives status 0 but still
  // opens a block, so X-D is kept.
  const Case cases[] = {
      {"plain",
       {"HTTP/1.1 200 OK", "Content-Type: text/html", "X-A: 1: 2", ""},
       200,
       {{"Content-Type", "text/html"}, {"X-A", "1: 2"}}},
      {"the first of repeated names",
       {"HTTP/1.1 404 Not Found", "X-A: first", "X-A: second", ""},
       404,
       {{"X-A", "first"}}},
      {"a redirect before the answer",
       {"HTTP/1.1 302 Found", "Location: /x", "X-Old: 1", "", "HTTP/1.1 200 OK", "X-New: 2", ""},
       200,
       {{"X-New", "2"}}},
      {"an interim answer", {"HTTP/1.1 100 Continue", "", "HTTP/1.1 201 Created", "X-B: b", ""}, 201, {{"X-B", "b"}}},
      {"lines before a status line and trailers after the headers",
       {"X-Stray: 1", "HTTP/2 200", "X-C: c", "", "X-Trailer: t", ""},
       200,
       {{"X-C", "c"}}},
      {"a status line without a status", {"HTTP/1.1", "X-D: d", ""}, 0, {{"X-D", "d"}}},
  };
  for (const Case& c : cases) {
    HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
    Feed(r, c.lines);
    EXPECT_EQ(r->httpStatus.load(), c.status) << c.what;
    // Holds for the 404 and for status 0 as well: the state tells that the headers have ended, not
    // that the answer was a good one.
    EXPECT_EQ(r->state.load(), kRequestReceiving) << c.what;
    EXPECT_EQ(Headers(r), c.headers) << c.what;
  }
}

// The announced length comes from the server, so it is recorded but must not by itself make the
// record allocate anything.
TEST_F(ResponseReading, AnnouncedLengthIsReadAndSizesNothingBeforeTheBody) {
  struct Case {
    const char* value;
    int32_t contentLength;
  };
  // Blanks around the number are dropped. A number past 32 bits is held at INT32_MAX, so
  // 10000000000 reads as 2147483647 instead of wrapping. Text after the digits or a minus sign
  // makes the whole value unusable, and -1 stands for an unknown length.
  const Case cases[] = {
      {"500000", 500000}, {"12", 12}, {" 131072 ", 131072}, {"10000000000", INT32_MAX}, {"12abc", -1}, {"-5", -1},
  };
  for (const Case& c : cases) {
    HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
    // The lower-case name with no blank after the colon also checks that the header is found
    // whatever its case and spacing.
    Feed(r, {"HTTP/1.1 200 OK", std::string("content-length:") + c.value, ""});
    EXPECT_EQ(r->contentLength.load(), c.contentLength) << c.value;
    EXPECT_EQ(r->bufferSize, kHttpStartBufferSize) << c.value;
  }
}

// The buffer size after the whole body shows which growth steps were taken. Without a length,
// 400000 bytes need two doublings of 131072, to 524288. With 400000 announced, the second doubling
// is cut to 400000. With 200000 announced, the first is cut to 200000, and the next doubles that
// to 400000.
TEST_F(ResponseReading, BodyDoublesAsItArrivesNeverPastTheAnnouncedLength) {
  const std::string body = test::PatternBody(400000);
  struct Case {
    const char* announced;       // the Content-Length, when not empty
    std::vector<size_t> chunks;  // sizes, the last repeated to the end
    int32_t bufferSize;
  };
  const Case cases[] = {
      // 131072, then 262144, 524288.
      {"", {1}, 524288},
      {"", {16384}, 524288},
      {"", {131072, 1, 7}, 524288},
      {"", {131072}, 524288},
      {"", {400000}, 400000},  // a chunk past the doubled size takes what it needs
      {"1000000", {16384}, 524288},
      {"400000", {16384}, 400000},
      {"400000", {1}, 400000},
      // A body longer than announced doubles on past it.
      {"200000", {16384}, 400000},
      {"garbled", {16384}, 524288},
  };
  for (const Case& c : cases) {
    HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
    // With nothing announced no header line is fed at all, so AppendBody must also work on a
    // record that has seen no status line.
    if (c.announced[0] != '\0') Feed(r, {"HTTP/1.1 200 OK", std::string("Content-Length: ") + c.announced, ""});
    size_t at = 0;
    for (size_t k = 0; at < body.size(); ++k) {
      // The index stops at the last listed size and the chunk is clipped to what remains. For
      // {131072, 1, 7} the first chunk fills the start buffer exactly, the single byte forces it
      // to grow, then come 38418 chunks of 7 and a last one of 1 byte.
      size_t n = std::min(c.chunks[std::min(k, c.chunks.size() - 1)], body.size() - at);
      ASSERT_TRUE(r->AppendBody(body.data() + at, n));
      at += n;
    }
    EXPECT_EQ(r->received.load(), 400000);
    EXPECT_EQ(r->bufferSize, c.bufferSize) << c.announced << " " << c.chunks[0];
    // Comparing the content as well as the size catches bytes lost or moved while the buffer grew.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r->responseBuffer), 400000), body);
  }
  HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
  ASSERT_TRUE(r->AppendBody("abc", 3));
  r->AddHeaderLine("HTTP/1.1 200 OK\r\n", 17);  // a new response drops the body of the one before
  EXPECT_EQ(r->received.load(), 0);
}

// A body kept in memory ends at kHttpBodyLimit; one written to its file at the 32-bit count. The check comes
// before any copy, and the first error stays.
TEST_F(ResponseReading, ABodyPastItsLimitEndsWithAnError) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string contentLength;  // announced, when not empty
    int32_t received;           // as if that much had arrived
    const char* file;           // the body's file, when it has one
    const char* error;
  };
  // Ten bytes are appended in each case. Four bytes below a limit they pass it by six; in the file
  // case the sum would also overflow 32 bits, so the check has to hold there too. With 67108865
  // announced, the first chunk already fails although ten bytes alone would fit.
  const Case cases[] = {
      {"in memory", "", kHttpBodyLimit - 4, nullptr,
       "InternetReadFile: the response body is longer than 67108864 bytes"},
      {"in memory, announced", "67108865", 0, nullptr,
       "InternetReadFile: the response body is longer than 67108864 bytes"},
      {"to a file", "", INT32_MAX - 4, "f.bin", "InternetReadFile: the response body is longer than 2147483647 bytes"},
  };
  for (const Case& c : cases) {
    HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
    if (c.file != nullptr) r->bodyPath = StringDuplicate((dir / c.file).c_str());
    std::vector<std::string> lines = {"HTTP/1.1 200 OK"};
    if (!c.contentLength.empty()) lines.push_back("Content-Length: " + c.contentLength);
    lines.push_back("");
    Feed(r, lines);
    // Set directly so that no 64 MiB or 2 GiB has to be sent. It must come after Feed, because a
    // status line sets the count back to zero.
    r->received = c.received;
    EXPECT_FALSE(r->AppendBody("0123456789", 10)) << c.what;
    EXPECT_EQ(r->received.load(), c.received) << c.what;
    ASSERT_NE(r->errorText, nullptr) << c.what;
    EXPECT_EQ(std::string(r->errorText), c.error) << c.what;
    // The later error names another stage, so the prefix checked next tells which of the two was
    // kept.
    r->SetError("InternetConnect", "later");  // the first error stays
    EXPECT_EQ(std::string(r->errorText).rfind("InternetReadFile: ", 0), 0u) << c.what;
    // An unchanged buffer shows that the refusal came before any growth.
    EXPECT_EQ(r->bufferSize, kHttpStartBufferSize) << c.what;
  }
  EXPECT_FALSE(test::FileExists(dir / "f.bin"));
}

// A body with a file goes there as it arrives, past the memory limit's buffer; it takes the file's place
// only when kept, and a new response (after a redirect) starts the file again.
TEST_F(ResponseReading, ABodyWithAFileIsWrittenBesideItAndPutInPlaceWhenKept) {
  test::TempDir dir;
  const std::string body = test::PatternBody(400000);
  // Both runs start from an existing file with the content "old", so replacing it and leaving it
  // alone can be told apart.
  for (bool keep : {true, false}) {
    std::string path = dir / (keep ? "kept.bin" : "dropped.bin");
    test::WriteFile(path, "old");
    HTTP_REQ_CONTEXT_WIN32* r = NewRecord();
    r->bodyPath = StringDuplicate(path.c_str());
    Feed(r, {"HTTP/1.1 302 Found", "Location: /there", ""});
    // These 13 bytes reach the body's file before the final response begins. If the next status
    // line did not start the file again, the count below would be 400013 and the content would
    // begin with the redirect's page.
    ASSERT_TRUE(r->AppendBody("redirect page", 13));
    Feed(r, {"HTTP/1.1 200 OK", ""});
    for (size_t at = 0; at < body.size(); at += 65536)
      ASSERT_TRUE(r->AppendBody(body.data() + at, std::min<size_t>(65536, body.size() - at)));
    EXPECT_EQ(r->received.load(), 400000);
    EXPECT_EQ(r->bufferSize, kHttpStartBufferSize) << "nothing kept in memory";
    EXPECT_EQ(test::ReadFile(path), "old") << "not in place before it is finished";
    // The result tells whether the body was put in place, so it is false when the caller chose to
    // drop it, without that being an error.
    EXPECT_EQ(r->FinishBodyFile(keep), keep);
    EXPECT_TRUE(test::ReadFile(path) == (keep ? body : "old")) << "kept " << keep;
  }
  // The two files are kept.bin and dropped.bin; a third would be what a run wrote beside its
  // target and did not remove.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2u) << "no temporary file left";

  HTTP_REQ_CONTEXT_WIN32* empty = NewRecord();  // a body that never came is an empty file
  empty->bodyPath = StringDuplicate((dir / "empty.bin").c_str());
  EXPECT_TRUE(empty->FinishBodyFile(true));
  EXPECT_EQ(test::ReadFile(dir / "empty.bin"), "");
}

// The address is rewritten before a transfer uses it, and a refused one comes back empty with a
// message. The two go together: a message is set exactly when there is no address.
TEST(HttpAddresses, TransferUrls) {
  struct Case {
    const char* url;
    const char* expected;  // empty: refused
  };
  // A blank becomes %20 in the path but + in the query, and an escape already present is not
  // escaped a second time. A line break is refused outright, since inside a request it would end
  // the line and let the rest of the address pass as further header lines.
  const Case cases[] = {
      {"http://127.0.0.1/a", "http://127.0.0.1/a"},
      {"http://example.com:443/a", "https://example.com:443/a"},  // port 443 speaks TLS
      {"https://example.com:8080/a", "https://example.com:8080/a"},
      {"http://h/a b?q=c d", "http://h/a%20b?q=c+d"},
      {"http://h/a%20b", "http://h/a%20b"},
      {"http://h/x\r\ny", ""},
      {"ftp://h/", ""},
      {"file:///etc/passwd", ""},
      {"http://", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string message;
    std::string url = LoadSave_HttpTransferUrl(c.url, &message);
    EXPECT_EQ(url, c.expected) << c.url;
    EXPECT_EQ(message.empty(), c.expected[0] != '\0') << c.url;
  }
}

TEST(HttpAddresses, RedirectsOnlyToHttpAndNeverDownFromHttps) {
  struct Case {
    const char* from;
    const char* location;
    bool allowed;
  };
  const Case cases[] = {
      {"http://a/x", "/y", true},           {"http://a/x", "https://b/", true},
      {"http://a/x", "http://b/", true},    {"https://a/x", "https://b/", true},
      {"https://a/x", "/y", true},          {"https://a/x", "//b/y", true},  // keeps https
      {"https://a/x", "http://b/", false},  {"https://a/x", "HTTP://b/", false},
      {"http://a/x", "ftp://b/", false},    {"http://a/x", "file:///etc/passwd", false},
      {"http://a/x", "gopher://b/", false}, {"http://a/x", "weird://b/", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadSave_HttpRedirectAllowed(c.from, c.location), c.allowed) << c.from << " -> " << c.location;
}

class Transfers : public HttpFixture {
 protected:
  // The base fixture is set up first; the routes shared by these tests are added before any
  // request is made. A test with special needs adds its own route on top.
  void SetUp() override {
    HttpFixture::SetUp();
    test::AddCommonRoutes(server);
  }
  // The fixture itself goes along as the callback's data, which is how Record finds the outcomes
  // to add to.
  void Get(const std::string& url) { LoadSave_HttpGet(url.c_str(), Record, nullptr, this); }
  httpserver::Server server;
};

TEST_F(Transfers, RequestsAsTheServerSeesThem) {
  Get(server.Url("/echo?a=1"));
  LoadSave_HttpPost(server.Url("/echo").c_str(), "a=1&b=2", 7, Record, nullptr, this);
  std::string binary = test::PatternBody(200000);  // zero bytes inside, longer than the start buffer
  // With a zero as its first byte, a body handled as a C string would arrive empty, so the size
  // check below would fail.
  binary[0] = '\0';
  LoadSave_HttpRequest(server.Url("/echo").c_str(), "PUT", "X-One: 1\r\nX-Two: two words\r\n", binary.data(),
                       static_cast<int32_t>(binary.size()), Record, nullptr, this);
  LoadSave_HttpRequest(server.Url("/echo").c_str(), "GET", "Accept: text/plain\r\n", nullptr, 0, Record, nullptr, this);
  LoadSave_HttpRequest(server.Url("/text").c_str(), "HEAD", nullptr, nullptr, 0, Record, nullptr, this);
  ASSERT_TRUE(RunUntil(5));
  std::map<std::string, httpserver::Request> seen;
  // The five transfers run side by side and may arrive in any order, so requests are looked up by
  // method, target and X-One value. The PUT becomes "PUT/echo1", which keeps it apart from the
  // others to /echo.
  for (const httpserver::Request& r : server.Requests()) seen[r.method + r.target + r.Header("X-One")] = r;
  // Checked before the lookups, because operator[] would quietly add an empty request for a key
  // that is not there.
  ASSERT_EQ(seen.size(), 5u);

  const httpserver::Request& get = seen["GET/echo?a=1"];
  EXPECT_EQ(get.Header("User-Agent"), "Vornel HTTP");
  EXPECT_FALSE(get.HasHeader("Accept"));
  EXPECT_TRUE(get.body.empty());

  const httpserver::Request& post = seen["POST/echo"];
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.Header("Accept"), "*/*");
  EXPECT_EQ(post.body, "a=1&b=2");

  const httpserver::Request& put = seen["PUT/echo1"];
  EXPECT_EQ(put.Header("X-Two"), "two words");
  EXPECT_EQ(put.Header("Accept"), "*/*");
  EXPECT_FALSE(put.HasHeader("Content-Type"));
  // With an Expect header the body would be held back until the server answered 100 Continue, or
  // until a wait for it ran out.
  EXPECT_FALSE(put.HasHeader("Expect"));
  EXPECT_EQ(put.body.size(), binary.size());
  EXPECT_TRUE(put.body == binary);

  EXPECT_EQ(seen["GET/echo"].Header("Accept"), "text/plain");
  EXPECT_TRUE(seen.count("HEAD/text"));
  for (const Outcome& o : outcomes) EXPECT_EQ(o.error, "") << o.id;
}

TEST_F(Transfers, WhatEachAnswerLeaves) {
  test::ClosedPort closed;
  struct Case {
    std::string url;
    int32_t status;
    std::string body;
    std::string errorStart;  // empty: no error
  };
  // The start of the error names the stage that failed: the address, the connection, the request
  // and its redirects, or the body. What was known by then stays: a refused redirect leaves its
  // 302, and the cut body keeps status 200 and the ten bytes that came. A 404 is an answer like
  // any other and no error.
  const std::vector<Case> cases = {
      {server.Url("/text"), 200, "hello", ""},
      {server.Url("/missing"), 404, "no such page", ""},
      {server.Url("/redirect"), 200, "hello", ""},
      {server.Url("/loop"), 302, "", "HttpSendRequest: "},
      {server.Url("/to-ftp"), 302, "", "HttpSendRequest: redirect refused to ftp://127.0.0.1/x"},
      {server.Url("/to-file"), 302, "", "HttpSendRequest: redirect refused to file:///etc/passwd"},
      {server.Url("/garbage"), 0, "", "HttpSendRequest: "},
      {server.Url("/cut"), 200, "0123456789", "InternetReadFile: "},
      {closed.Url("/"), 0, "", "InternetConnect: "},
      {"http://127.0.0.1:99999/", 0, "", "InternetCanonicalizeUrl: "},
  };
  // Outcomes come in the order transfers end, not the order they were started. Ids are handed out
  // in sequence, so an id less this first one is the index of its case. This needs the requests to
  // be started one after another with nothing else taking an id in between.
  int32_t first = Async_NextRequestId();
  for (const Case& c : cases) Get(c.url);
  ASSERT_TRUE(RunUntil(cases.size()));
  for (const Outcome& o : outcomes) {
    const Case& c = cases[static_cast<size_t>(o.id - first)];
    EXPECT_EQ(o.httpStatus, c.status) << c.url;
    EXPECT_EQ(o.body, c.body) << c.url;
    EXPECT_EQ(o.error.substr(0, c.errorStart.size()), c.errorStart) << c.url << ": " << o.error;
    EXPECT_EQ(o.error.empty(), c.errorStart.empty()) << c.url << ": " << o.error;
    if (!o.error.empty()) {
      EXPECT_NE(console.text.find("HttpError:" + o.error + "\n"), std::string::npos) << console.text;
    }
  }
  // The redirect's answer is the final one: its headers, not those of the 302.
  auto redirected = std::find_if(outcomes.begin(), outcomes.end(), [&](const Outcome& o) { return o.id == first + 2; });
  ASSERT_NE(redirected, outcomes.end());
  EXPECT_EQ(redirected->headers.count("X-Test"), 1u);
  EXPECT_EQ(redirected->headers.count("Location"), 0u);
}

// A body longer than a request keeps in memory fails once its length is announced; the same body for a file
// goes there whole as it arrives.
TEST_F(Transfers, AHundredMegabyteBodyArrivesWholeInItsFileOnly) {
  const std::string body = test::PatternBody(100u << 20);
  server.Route("/big", [&](const httpserver::Request&, httpserver::Connection& c) {
    c.SendHead(200, static_cast<int64_t>(body.size()));
    // 100 MiB goes out as 100 sends of 1 MiB each; the size is an exact multiple, so the last send
    // stays inside the body.
    for (size_t at = 0; at < body.size(); at += 1u << 20) c.Send(body.data() + at, 1u << 20);
  });
  struct FileResult {
    bool done = false, kept = false;
    std::string error;
  } file;
  // Runs when the file transfer ends. The body takes its place in the file only when there was no
  // error, and done is set last, after the other results are filled in.
  auto finish = [](HTTP_REQ_CONTEXT* record, void* data, int32_t*) -> int32_t {
    auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record);
    auto* result = static_cast<FileResult*>(data);
    result->error = request->errorText != nullptr ? request->errorText : "";
    result->kept = request->FinishBodyFile(request->errorText == nullptr);
    result->done = true;
    return 0;
  };
  test::TempDir dir;
  LoadSave_HttpGetFile(server.Url("/big").c_str(), (dir / "big.bin").c_str(), finish, nullptr, &file);
  Get(server.Url("/big"));
  // Waits for the transfer into memory alone: the one into a file reports to finish and adds
  // nothing to outcomes, so it needs its own loop below. That is also why outcomes[0] is the right
  // one whichever transfer ends first.
  ASSERT_TRUE(RunUntil(1, 120));
  EXPECT_EQ(outcomes[0].error, "InternetReadFile: the response body is longer than 67108864 bytes");
  // The announced 104857600 stays readable in the record although the body was refused and nothing
  // of it was kept.
  EXPECT_EQ(outcomes[0].contentLength, 100 << 20);
  EXPECT_EQ(outcomes[0].body, "");
  // Frame has to be called while waiting, since the callback that sets done is delivered from it.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !file.done && std::chrono::steady_clock::now() < deadline;) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(file.done);
  EXPECT_EQ(file.error, "");
  EXPECT_TRUE(file.kept);
  EXPECT_TRUE(test::ReadFile(dir / "big.bin") == body);
}

// Eight servers at once announcing the largest body kept in memory and sending ten bytes of it: the
// transfers hold what came, not what was announced.
TEST_F(Transfers, ServersAnnouncingTheLargestBodyMakeTransfersHoldOnlyWhatTheySent) {
  auto release = std::make_shared<std::atomic<bool>>(false);  // the handlers may outlive this test's body
  server.Route("/lying", [this, release](const httpserver::Request&, httpserver::Connection& c) {
    // Exactly the limit is still accepted, one byte more would be refused, so these transfers stay
    // open waiting for the rest.
    c.SendHead(200, kHttpBodyLimit);
    c.Send("0123456789");
    // Stopping also ends the wait, so a handler does not hold up the server's shutdown when a
    // failed assertion leaves the test before the release.
    server.WaitUntil([&] { return release->load() || server.Stopping(); }, 60);
  });
  int64_t before = test::ResidentBytes();
  std::vector<HTTP_REQ_CONTEXT*> records;
  for (int i = 0; i < kHttpMaxThreads; ++i) {
    Get(server.Url("/lying"));
    records.push_back(g_AsyncRequests);  // the newest record is at the head
  }
  auto everyOneHolds = [&](int32_t bytes) {
    return std::all_of(records.begin(), records.end(), [&](HTTP_REQ_CONTEXT* r) { return r->received.load() == bytes; });
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The transfer threads raise the received counts on their own, so no frame is run here.
  while (!everyOneHolds(10) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(everyOneHolds(10));
  // Eight buffers of the announced size would take 512 MiB, while eight start buffers take 1 MiB.
  // The measure covers the whole process, the server's threads included, so the bound leaves them
  // ample room.
  EXPECT_LT(test::ResidentBytes() - before, kHttpBodyLimit) << "all of them hold less than one such body";
  *release = true;
  ASSERT_TRUE(RunUntil(kHttpMaxThreads));
  for (const Outcome& o : outcomes) {
    EXPECT_EQ(o.body, "0123456789");
    EXPECT_EQ(o.contentLength, kHttpBodyLimit);
    EXPECT_EQ(o.error.rfind("InternetReadFile: ", 0), 0u) << o.error;  // cut short
  }
}

TEST_F(Transfers, EightRunAtOnceAndTheNinthStartsInTheFrameTheFirstEnds) {
  std::atomic<int> arrived{0};
  std::atomic<int> allowed{0};  // arrivals below this may answer
  server.Route("/hold", [&](const httpserver::Request&, httpserver::Connection& c) {
    // The order of arrival at the server, which need not be the order in which the requests were
    // made. With allowed at 1 only the handler with order 0 answers, and the test has to look
    // through all eight records to find whose it was.
    int order = arrived++;
    server.WaitUntil([&] { return order < allowed.load(); }, 60);
    c.Respond(200, std::to_string(order));
  });
  std::vector<HTTP_REQ_CONTEXT*> records;
  for (int i = 0; i < 9; ++i) {
    Get(server.Url("/hold"));
    records.push_back(g_AsyncRequests);  // the newest record is at the head
  }
  EXPECT_EQ(LoadSave_HttpThreadCount(), 8);
  EXPECT_EQ(records[8]->state.load(), kRequestWaitingGet);
  ASSERT_TRUE(server.WaitUntil([&] { return arrived.load() == 8; }, 30));
  // With all eight threads held in the handler, repeated polls must leave the ninth request where
  // it is and not open another connection.
  for (int frame = 0; frame < 20; ++frame) LoadSave_HttpPoll();
  EXPECT_EQ(records[8]->state.load(), kRequestWaitingGet);
  EXPECT_EQ(server.RequestCount(), 8);

  allowed = 1;
  HTTP_REQ_CONTEXT* finished = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (finished == nullptr && std::chrono::steady_clock::now() < deadline) {
    LoadSave_HttpPoll();
    for (int i = 0; i < 8; ++i)
      if (records[i]->state.load() == kRequestComplete) finished = records[i];
    // Until one of the eight is complete the ninth must still be waiting; this would catch it
    // starting early on some poll in between.
    if (finished == nullptr) {
      EXPECT_EQ(records[8]->state.load(), kRequestWaitingGet);
    }
  }
  ASSERT_NE(finished, nullptr);
  // No poll lies between finding the finished record and this check, so the freed place was filled
  // by the very call that completed the first transfer.
  EXPECT_NE(records[8]->state.load(), kRequestWaitingGet);  // started in that same poll
  EXPECT_EQ(LoadSave_HttpThreadCount(), 8);

  // Orders run from 0 to 8, so 9 lets the remaining handlers and the late ninth answer.
  allowed = 9;
  ASSERT_TRUE(RunUntil(9));
  // The ninth connection may open while the first handler is still returning. The peak stays at 8
  // because the server stops counting a connection once its client can see the answer end.
  EXPECT_EQ(server.MostOpenAtOnce(), 8);
  EXPECT_EQ(server.RequestCount(), 9);
}

TEST_F(Transfers, ASlowServerNeverStallsFrames) {
  Get(server.Url("/slow"));
  HTTP_REQ_CONTEXT* record = g_AsyncRequests;
  ASSERT_TRUE(server.WaitUntil([&] { return server.RequestCount() == 1; }, 30));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (record->state.load() != kRequestReceiving && std::chrono::steady_clock::now() < deadline) Frame();
  // The server has sent the head and holds back the five bytes of the body, so the transfer is in
  // the middle of its answer while the frames are timed.
  ASSERT_EQ(record->state.load(), kRequestReceiving);
  EXPECT_EQ(record->contentLength.load(), 5);
  auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 100; ++frame) Frame();
  // The body is released only after this check, so a frame that waited for the server would have
  // nothing to end its wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(outcomes.empty());
  test::ReleaseSlow();
  ASSERT_TRUE(RunUntil(1));
  EXPECT_EQ(outcomes[0].body, "later");
}

TEST_F(Transfers, TheEndOfARunStopsTransfersStillRunning) {
  Get(server.Url("/slow"));
  // Makes sure the transfer is really under way; otherwise the stop could come before its thread
  // had anything to break off.
  ASSERT_TRUE(server.WaitUntil([&] { return server.RequestCount() == 1; }, 30));
  auto start = std::chrono::steady_clock::now();
  // The slow answer is never released here, so this call must break the transfer off rather than
  // wait for its end.
  LoadSave_HttpQuit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(LoadSave_HttpThreadCount(), 0);
}

// The certificate is checked while the connection is set up, before a request is sent, so the
// failure carries the connecting stage's prefix and leaves neither a status nor a body.
TEST_F(HttpFixture, ASelfSignedServerIsRefusedAtConnecting) {
  test::TempDir dir;
  test::TlsServer tls(dir.path());
  // Where the openssl tool cannot run, the test is skipped: without its server the connection
  // would fail for another reason and prove nothing about certificates.
  if (!tls.Ready()) GTEST_SKIP() << "openssl s_server could not be started";
  LoadSave_HttpGet(tls.Url("/").c_str(), Record, nullptr, this);
  ASSERT_TRUE(RunUntil(1));
  EXPECT_EQ(outcomes[0].httpStatus, 0);
  EXPECT_EQ(outcomes[0].body, "");
  EXPECT_EQ(outcomes[0].error.rfind("InternetConnect: ", 0), 0u) << outcomes[0].error;
}

}  // namespace
