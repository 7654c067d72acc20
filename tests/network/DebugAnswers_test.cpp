// The debugger's answers read in process: container and buffer pages (the page rules' worked cases), a
// container edit, requests that end early or are shorter than their header, and the console collector.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Link.h"
#include "containers/ContainerTestSupport.h"
#include "support/WireBytes.h"

namespace {

using test::Arg;
using test::Words;

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
  return v;
}

class DebugAnswers : public test::ContainerTest {
 protected:
  void TearDown() override {
    Buffer_FreeAll();
    test::ContainerTest::TearDown();
  }
  // The reply to a request of command with the parameters (or the raw bytes of a whole request).
  std::string Answer(uint32_t command, const std::string& parameters) {
    std::string request = Words({0xBE11C0DE, 44, static_cast<uint32_t>(16 + parameters.size()), command}) + parameters;
    Buffer_Standard reply(64, kBufferGrow, 1);
    int32_t n = Debug_AnswerRequest(&reply, reinterpret_cast<const uint8_t*>(request.data()),
                                    static_cast<int32_t>(request.size()));
    return std::string(reinterpret_cast<const char*>(reply.m_data), static_cast<size_t>(n));
  }
  int List(int n) {
    int id = static_cast<int>(Real("ds_list_create", {}));
    for (int i = 0; i < n; ++i) Call("ds_list_add", {id, i});
    return id;
  }
};

TEST_F(DebugAnswers, ContainerPagesFollowTheirStartAndSizeRules) {
  int list = List(120);
  int grid = static_cast<int>(Real("ds_grid_create", {30, 20}));
  int small = static_cast<int>(Real("ds_grid_create", {2, 3}));
  struct Case {
    const char* what;
    uint32_t kind, id;
    int32_t start;
    std::vector<uint32_t> head;  // the words after kind, id and start
    size_t values;               // value forms after the head (each a real: kind word and f64)
  };
  const Case cases[] = {
      {"list from 100", 0, static_cast<uint32_t>(list), 100, {120, 20}, 20},
      {"list from -1 (over 50: none)", 0, static_cast<uint32_t>(list), -1, {120, 0}, 0},
      {"list past its end", 0, static_cast<uint32_t>(list), 120, {120, 0}, 0},
      {"list that does not exist", 0, 77, 0, {0xFFFFFFFF}, 0},
      {"grid 30 x 20, every column (600 cells: none)", 5, static_cast<uint32_t>(grid), -1, {30, 20, 0}, 0},
      {"grid 30 x 20, column 4", 5, static_cast<uint32_t>(grid), 4, {30, 20, 1}, 20},
      {"grid 2 x 3, every column", 5, static_cast<uint32_t>(small), -1, {2, 3, 2}, 6},
      {"grid column outside", 5, static_cast<uint32_t>(small), 2, {0xFFFFFFFF}, 0},
  };
  for (const Case& c : cases) {
    std::string r = Answer(12, Words({1, c.kind, c.id, static_cast<uint32_t>(c.start)}));
    ASSERT_EQ(U32At(r, 12), 1u) << c.what;
    EXPECT_EQ(U32At(r, 24), static_cast<uint32_t>(c.start < 0 ? 0 : c.start)) << c.what;
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(U32At(r, 28 + 4 * i), c.head[i]) << c.what << " word " << i;
    EXPECT_EQ(r.size(), 28 + 4 * c.head.size() + 12 * c.values) << c.what;
    EXPECT_EQ(U32At(r, 4), r.size()) << c.what;
  }
  // The list page from 100 holds 100 to 119.
  std::string r = Answer(12, Words({1, 0, static_cast<uint32_t>(list), 100}));
  double first, last;
  std::memcpy(&first, r.data() + 36 + 4, 8);
  std::memcpy(&last, r.data() + 36 + 19 * 12 + 4, 8);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 119);
}

TEST_F(DebugAnswers, BufferPagesClampToTheLastPage) {
  int id = Buffer_Create(3000, kBufferFixed, 1);
  std::memset(Buffer_Get(id)->m_data + 2048, 0xAB, 952);
  struct Case {
    uint32_t page, offset, length;
  };
  for (const Case& c : {Case{0, 0, 1024}, Case{2, 2048, 952}, Case{5, 2048, 952}}) {
    std::string r = Answer(15, Words({1, static_cast<uint32_t>(id), c.page}));
    EXPECT_EQ(U32At(r, 12), 1u);
    EXPECT_EQ(U32At(r, 20), 3000u) << "size";
    EXPECT_EQ(U32At(r, 36), c.offset) << "page " << c.page;
    EXPECT_EQ(U32At(r, 40), c.length) << "page " << c.page;
    EXPECT_EQ(r.size(), 44u + c.length);
  }
  EXPECT_EQ(static_cast<uint8_t>(Answer(15, Words({1, static_cast<uint32_t>(id), 5}))[44]), 0xAB);
  EXPECT_EQ(U32At(Answer(15, Words({1, 99, 0})), 20), 0xFFFFFFFFu) << "no such buffer";
}

TEST_F(DebugAnswers, AnEditReplacesOneElementOrIsRefused) {
  int list = List(3);
  int grid = static_cast<int>(Real("ds_grid_create", {2, 2}));
  std::string text = Words({5}) + "seven";
  double x = 2.5;
  std::string real(reinterpret_cast<const char*>(&x), 8);
  struct Case {
    const char* what;
    std::string request;
    uint32_t done;
  };
  const Case cases[] = {
      {"list element 1 to a text", Words({0, static_cast<uint32_t>(list), 1, 0, 1}) + text, 1},
      {"grid cell (1, 1) to 2.5", Words({5, static_cast<uint32_t>(grid), 1, 1, 0}) + real, 1},
      {"list position outside", Words({0, static_cast<uint32_t>(list), 3, 0, 0}) + real, 0},
      {"grid cell outside", Words({5, static_cast<uint32_t>(grid), 0, 2, 0}) + real, 0},
      {"no such list", Words({0, 40, 0, 0, 0}) + real, 0},
      {"text longer than the request", Words({0, static_cast<uint32_t>(list), 0, 0, 1, 1000}) + "ab", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(U32At(Answer(16, c.request), 12), c.done) << c.what;
  EXPECT_EQ(Text("ds_list_find_value", {list, 1}), "seven");
  EXPECT_EQ(Real("ds_list_find_value", {list, 0}), 0) << "the refused edit changed nothing";
  EXPECT_EQ(Real("ds_grid_get", {grid, 1, 1}), 2.5);
}

TEST_F(DebugAnswers, RequestsEndingEarlyAreAnsweredForTheirWholeEntries) {
  int list = List(2);
  // Two page entries announced, one and a half sent.
  std::string r = Answer(12, Words({2, 0, static_cast<uint32_t>(list), 0, 0}));
  EXPECT_EQ(U32At(r, 12), 1u);
  // A batch of three announced, two sent; the second status lacks its flags but is answered with them 0.
  std::string batch = Answer(18, Words({3, 1, 9, 0, 1, 8}));
  EXPECT_EQ(U32At(batch, 12), 2u);
  // A count far beyond the bytes.
  EXPECT_EQ(U32At(Answer(15, Words({0x7FFFFFFF, 0})), 12), 0u);
}

TEST_F(DebugAnswers, ShortAndUnknownRequestsGetNoReply) {
  Buffer_Standard reply(64, kBufferGrow, 1);
  std::string shortRequest = Words({0xBE11C0DE, 44, 12});
  ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(shortRequest.data()), 12);
  EXPECT_EQ(reply.m_position, 0);
  std::string unknown = Words({0xBE11C0DE, 44, 16, 99});
  ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(unknown.data()), 16);
  EXPECT_EQ(reply.m_position, 0);
  EXPECT_EQ(output.text, "ProcessDebugPacket called with unknown command 99\n");
}

TEST_F(DebugAnswers, ConsoleTextOverTheCollectorsRoomIsDroppedNotSplit) {
  Answer(1, Words({0, 0}));  // empties the collector
  std::string big(30000, 'a'), rest(2766, 'b');
  Debug_AppendConsoleText(big.c_str());
  Debug_AppendConsoleText(rest.c_str());  // 32766 in all: kept
  Debug_AppendConsoleText("c");           // one more: dropped
  std::string r = Answer(1, Words({0, 0}));
  EXPECT_EQ(U32At(r, 36), 32767u);
  EXPECT_EQ(r.substr(40, 32767), big + rest + std::string(1, '\0'));
  std::string again = Answer(1, Words({0, 0}));
  EXPECT_EQ(U32At(again, 36), 1u) << "read once";
}

}  // namespace
