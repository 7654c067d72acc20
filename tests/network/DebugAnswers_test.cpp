// The debugger's answers read in process: container and buffer pages (the page rules' worked cases), a
// container edit, requests that end early or are shorter than their header, and the console collector (its
// room, and texts from several threads at once).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Run/Run_Frame.h"
#include "containers/ContainerTestSupport.h"
#include "support/GameFixture.h"
#include "support/WireBytes.h"
#include "tools/gamebuilder/Assembler.h"

namespace {

using test::Arg;
using test::Words;

// Bytes outside the text read as 0, so a reply that is too short fails a comparison with a nonzero
// word and nothing is read past its end. memcpy is used because fields that follow a text need not
// be aligned.
uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
  return v;
}

class DebugAnswers : public test::ContainerTest {
 protected:
  // The watch instance, the VM's code and strings and the buffers are held outside the fixture
  // object, so they would carry over into the next test unless released here. The base class is
  // torn down last.
  void TearDown() override {
    Debug_FreeWatchInstance();
    VM_Free();
    VM_ForgetStringTable();
    Buffer_FreeAll();
    test::ContainerTest::TearDown();
  }
  // The reply to a request of command with the parameters (or the raw bytes of a whole request).
  std::string Answer(uint32_t command, const std::string& parameters) {
    // The header is four words, the third being the size of the whole request: two parameter words
    // make 16 + 8 = 24. The parameters follow with no gap.
    std::string request = Words({0xBE11C0DE, 44, static_cast<uint32_t>(16 + parameters.size()), command}) + parameters;
    Buffer_Standard reply(64, kBufferGrow, 1);
    int32_t n = Debug_AnswerRequest(&reply, reinterpret_cast<const uint8_t*>(request.data()),
                                    static_cast<int32_t>(request.size()));
    // Copied out because the reply buffer ends with this call. A dropped request comes back as an
    // empty string, which is what the tests on short requests compare with.
    return std::string(reinterpret_cast<const char*>(reply.m_data), static_cast<size_t>(n));
  }
  // Each element equals its own position, so a page's values tell directly where it was read from.
  int List(int n) {
    int id = static_cast<int>(Real("ds_list_create", {}));
    for (int i = 0; i < n; ++i) Call("ds_list_add", {id, i});
    return id;
  }
};

// In a reply to command 12 the word at 12 is the number of containers, and kind, id and start
// follow at 16, 20 and 24. What comes from 28 on depends on the kind, and the rows spell it out.
TEST_F(DebugAnswers, ContainerPagesFollowTheirStartAndSizeRules) {
  int list = List(120);
  int grid = static_cast<int>(Real("ds_grid_create", {30, 20}));
  int small = static_cast<int>(Real("ds_grid_create", {2, 3}));
  struct Case {
    const char* what;
    uint32_t kind, id;
    int32_t start;
    // For a list: the total and the number of values sent. For a grid: width, height and the
    // number of columns sent. A lone 0xFFFFFFFF stands for a container or column that is not
    // there.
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
    // A start of -1 asks for everything and is answered as a start of 0.
    EXPECT_EQ(U32At(r, 24), static_cast<uint32_t>(c.start < 0 ? 0 : c.start)) << c.what;
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(U32At(r, 28 + 4 * i), c.head[i]) << c.what << " word " << i;
    // For the list from 100: 28 + 4 * 2 + 12 * 20 = 276 bytes. An exact size also shows that
    // nothing follows the last value.
    EXPECT_EQ(r.size(), 28 + 4 * c.head.size() + 12 * c.values) << c.what;
    EXPECT_EQ(U32At(r, 4), r.size()) << c.what;
  }
  // The list page from 100 holds 100 to 119.
  std::string r = Answer(12, Words({1, 0, static_cast<uint32_t>(list), 100}));
  double first, last;
  // The values start at 36, after the two head words, and the 4 steps over the kind word. The
  // twentieth value is 19 * 12 bytes further on and ends at 276, the end of the reply.
  std::memcpy(&first, r.data() + 36 + 4, 8);
  std::memcpy(&last, r.data() + 36 + 19 * 12 + 4, 8);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 119);
}

TEST_F(DebugAnswers, MapStackQueueAndPriorityPagesAndEdits) {
  int map = static_cast<int>(Real("ds_map_create", {}));
  Call("ds_map_add", {map, "k", 5});
  int stack = static_cast<int>(Real("ds_stack_create", {}));
  for (int i = 1; i <= 3; ++i) Call("ds_stack_push", {stack, i});
  int queue = static_cast<int>(Real("ds_queue_create", {}));
  for (int i = 1; i <= 3; ++i) Call("ds_queue_enqueue", {queue, i * 10});
  Call("ds_queue_dequeue", {queue});  // the head moves past the storage's first slot
  int priority = static_cast<int>(Real("ds_priority_create", {}));
  Call("ds_priority_add", {priority, "low", 1});
  Call("ds_priority_add", {priority, "high", 9});
  // Takes the position of a value's kind word and reads the double behind it.
  auto real = [](const std::string& r, size_t at) {
    double x;
    std::memcpy(&x, r.data() + at + 4, 8);
    return x;
  };
  // Pages: header (total, page) after kind, id and start, then the values.
  std::string m = Answer(12, Words({1, 1, static_cast<uint32_t>(map), 0}));
  EXPECT_EQ(U32At(m, 28), 1u);
  EXPECT_EQ(U32At(m, 40), 2u) << "the key \"k\": u32 length + 1";
  EXPECT_EQ(m.substr(44, 2), std::string("k\0", 2));
  EXPECT_EQ(real(m, 46), 5);
  std::string st = Answer(12, Words({1, 2, static_cast<uint32_t>(stack), 0}));
  EXPECT_EQ(U32At(st, 32), 3u);
  EXPECT_EQ(real(st, 36), 3) << "from the top down";
  EXPECT_EQ(real(st, 48), 2);
  // After the dequeue the queue holds 20 and 30. A start of 1 skips the 20, so the total is 2
  // while the page has one value, 30.
  std::string q = Answer(12, Words({1, 3, static_cast<uint32_t>(queue), 1}));
  EXPECT_EQ(U32At(q, 28), 2u);
  EXPECT_EQ(U32At(q, 32), 1u);
  EXPECT_EQ(real(q, 36), 30) << "from the head";
  // Start 1 passes over "low". The text takes 44 to 48 with its closing zero, and its priority
  // follows at 49 as a bare double without a kind word.
  std::string p = Answer(12, Words({1, 4, static_cast<uint32_t>(priority), 1}));
  EXPECT_EQ(U32At(p, 36), 1u) << "a text value";
  EXPECT_EQ(p.substr(44, 5), std::string("high\0", 5));
  double pr;
  std::memcpy(&pr, p.data() + 49, 8);
  EXPECT_EQ(pr, 9) << "then its priority";
  EXPECT_EQ(Answer(12, Words({1, 1, 55, 0})).substr(24), Words({0, 0xFFFFFFFF})) << "no such map";

  double x = 7;
  std::string seven(reinterpret_cast<const char*>(&x), 8);
  struct Case {
    const char* what;
    // The position counts as the pages do: from the top for a stack, from the head for a queue.
    // done is the word the reply holds at 12, 1 for an edit made and 0 for one refused.
    uint32_t kind, id, position, done;
  };
  const Case cases[] = {
      {"map entry 0", 1, static_cast<uint32_t>(map), 0, 1},
      {"map entry 1 (none)", 1, static_cast<uint32_t>(map), 1, 0},
      {"stack position 2 from the top", 2, static_cast<uint32_t>(stack), 2, 1},
      {"stack position 3", 2, static_cast<uint32_t>(stack), 3, 0},
      {"queue position 1 from the head", 3, static_cast<uint32_t>(queue), 1, 1},
      {"queue position 2", 3, static_cast<uint32_t>(queue), 2, 0},
      {"priority value 0", 4, static_cast<uint32_t>(priority), 0, 1},
      {"kind 6", 6, 0, 0, 0},
  };
  // Each edit carries the same 7, so a refused edit that was made all the same would turn up as a
  // stray 7 in the reads below.
  for (const Case& c : cases)
    EXPECT_EQ(U32At(Answer(16, Words({c.kind, c.id, c.position, 0, 0}) + seven), 12), c.done) << c.what;
  EXPECT_EQ(Real("ds_map_find_value", {map, "k"}), 7);
  EXPECT_EQ(Real("ds_stack_pop", {stack}), 3);
  EXPECT_EQ(Real("ds_stack_pop", {stack}), 2);
  EXPECT_EQ(Real("ds_stack_pop", {stack}), 7) << "the bottom one";
  EXPECT_EQ(Real("ds_queue_tail", {queue}), 7);
  EXPECT_EQ(Real("ds_priority_find_min", {priority}), 7) << "the value changed, its priority kept";
}

// A watch request entry for assembled code: its variable and function fix-ups from the assembler's name uses,
// its texts as the watch's own string table with one fix-up per push of a text.
std::string WatchEntry(uint32_t id, const std::string& assembly, std::vector<uint32_t> extraFunctionOffsets = {}) {
  std::vector<std::string> texts;
  // The assembler asks for a number for each text it meets; the answer is the text's index in this
  // watch's own table, starting at 0.
  gamebuilder::AssembledCode code = gamebuilder::Assemble(assembly, [&texts](const std::string& text) {
    texts.push_back(text);
    return static_cast<uint32_t>(texts.size() - 1);
  });
  auto text = [](const std::string& t) { return Words({static_cast<uint32_t>(t.size())}) + t; };
  std::string bytes(reinterpret_cast<const char*>(code.words.data()), code.words.size() * 4);
  // An entry opens with its id, the source as a text with its length in front, and the code with
  // its length in bytes, not words.
  std::string out = Words({id}) + text(assembly) + Words({static_cast<uint32_t>(bytes.size())}) + bytes;
  auto uses = [&text](const std::vector<gamebuilder::NameUse>& list, const std::vector<uint32_t>& extra) {
    std::string r = Words({static_cast<uint32_t>(list.size() + (extra.empty() ? 0 : 1))});
    // Each use is written as an entry of its own with one offset, so a name used twice simply
    // appears twice. Offsets are in bytes: word 3 becomes 12.
    for (const gamebuilder::NameUse& use : list) r += text(use.name) + Words({1, static_cast<uint32_t>(use.word * 4)});
    // The extra offsets go under the name of an ordinary built-in, so a refusal is due to the
    // offset and not to an unknown name. The count above already includes this entry.
    if (!extra.empty()) {
      r += text("ds_list_size") + Words({static_cast<uint32_t>(extra.size())});
      for (uint32_t offset : extra) r += Words({offset});
    }
    return r;
  };
  out += uses(code.variables, {}) + uses(code.functions, extraFunctionOffsets);
  out += Words({static_cast<uint32_t>(texts.size())});
  for (const std::string& t : texts) out += text(t);
  std::vector<uint32_t> pushes;
  // The upper half of the word marks a push of a text. The fix-up points to the word behind it,
  // which holds the text's index: a push in word 0 gives offset 4.
  for (size_t i = 0; i < code.words.size(); ++i)
    if ((code.words[i] & 0xFFFF0000u) == 0xC0060000u) pushes.push_back(static_cast<uint32_t>(4 * (i + 1)));
  out += Words({static_cast<uint32_t>(pushes.size())});
  for (uint32_t offset : pushes) out += Words({offset});
  return out;
}

// A watch that fails still gets its place in the reply, with a text instead of a value; only a
// request that is cut short loses its whole reply.
TEST_F(DebugAnswers, WatchesEvaluateCheckedCodeAndRefuseTheRest) {
  int list = List(3);
  Call("ds_list_add", {list, "needle"});
  std::string id = std::to_string(list);
  // The arguments are pushed last first: the text, then the list's id. The list holds 0, 1, 2 and
  // "needle", so the position found is 3.
  const std::string find =
      "push.s \"needle\"\nconv.s.v\npush.d " + id + "\nconv.d.v\ncall.i ds_list_find_index 2\nret.v\n";
  struct Case {
    const char* what;
    std::string entry;
    double value;  // -1: "Unable to evaluate"
  };
  const Case cases[] = {
      {"a function and a text of its own", WatchEntry(1, find), 3},
      {"a plain sum", WatchEntry(2, "push.d 40\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n"), 42},
      {"takes more than the stack holds", WatchEntry(3, "add.d.d\nconv.d.v\nret.v\n"), -1},
      {"a run-time error (a variable never set)", WatchEntry(4, "push.v self.never_set\nret.v\n"), -1},
      {"a fix-up past the code", WatchEntry(5, "push.d 1\nconv.d.v\nret.v\n", {4000}), -1},
      {"a fix-up at the code's last word", WatchEntry(6, "push.d 1\nconv.d.v\nret.v\n", {12}), -1},
      {"an unknown function", WatchEntry(7, "call.i no_such_function 0\nret.v\n"), -1},
  };
  for (const Case& c : cases) {
    std::string r = Answer(9, Words({1}) + c.entry);
    ASSERT_EQ(U32At(r, 12), 1u) << c.what;
    if (c.value >= 0) {
      EXPECT_EQ(U32At(r, 20), 0u) << c.what << ": a real";
      double x = -1;
      // Read only if all 8 bytes are there; otherwise x stays -1, which matches no expected value.
      if (r.size() >= 32) std::memcpy(&x, r.data() + 24, 8);
      EXPECT_EQ(x, c.value) << c.what;
    } else {
      // The refusal is a text value: kind 1, then the length 19, which is 18 characters and the
      // closing zero.
      EXPECT_EQ(r.substr(20), Words({1, 19}) + std::string("Unable to evaluate\0", 19)) << c.what;
    }
  }
  // Two watches answered in one reply; with a third announced but cut short, none is.
  std::string two = WatchEntry(8, "push.d 1\nconv.d.v\nret.v\n");
  EXPECT_EQ(U32At(Answer(9, Words({2}) + two + two), 12), 2u);
  // The ten bytes left of the third watch are its id, the length of its source and two characters.
  // The two complete watches before it must not be answered either.
  EXPECT_EQ(Answer(9, Words({3}) + two + two + two.substr(0, 10)), "");
}

TEST_F(DebugAnswers, FrameVariablesOfNoLiveFrameAreEmpty) {
  // No game stands at a stop here: every frame reference names nothing.
  std::string r = Answer(11, Words({2, 0, 0, 0, 3, 7, 0xFFFFFFFF}));
  // Each reference of three words is answered by five, its first two given back and three zeros
  // behind them: 3, 7, 0xFFFFFFFF becomes 3, 7, 0, 0, 0.
  EXPECT_EQ(r.substr(12), Words({2, 0, 0, 0, 0, 0, 3, 7, 0, 0, 0}));
}

TEST_F(DebugAnswers, BufferPagesClampToTheLastPage) {
  int id = Buffer_Create(3000, kBufferFixed, 1);
  // Only the last page is filled with 0xAB, so the first data byte, at 44, shows which page was
  // really sent.
  std::memset(Buffer_Get(id)->m_data + 2048, 0xAB, 952);
  struct Case {
    uint32_t page, offset, length;
  };
  // 3000 bytes make pages at 0, 1024 and 2048, the last with 3000 - 2048 = 952 bytes. Page 5 is
  // past the end and is answered with page 2, offset included.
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
  // A text in a request carries its plain length, 5 for "seven", with no closing zero. Replies
  // differ: there the length counts the zero.
  std::string text = Words({5}) + "seven";
  double x = 2.5;
  std::string real(reinterpret_cast<const char*>(&x), 8);
  struct Case {
    const char* what;
    std::string request;
    uint32_t done;
  };
  // A request names the kind, the id, two indices and the value's kind, then the value. A list
  // ignores no bound: position 3 of a list of three is refused and does not append.
  const Case cases[] = {
      {"list element 1 to a text", Words({0, static_cast<uint32_t>(list), 1, 0, 1}) + text, 1},
      {"grid cell (1, 1) to 2.5", Words({5, static_cast<uint32_t>(grid), 1, 1, 0}) + real, 1},
      {"list position outside", Words({0, static_cast<uint32_t>(list), 3, 0, 0}) + real, 0},
      {"grid cell outside", Words({5, static_cast<uint32_t>(grid), 0, 2, 0}) + real, 0},
      {"no such list", Words({0, 40, 0, 0, 0}) + real, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(U32At(Answer(16, c.request), 12), c.done) << c.what;
  EXPECT_EQ(Text("ds_list_find_value", {list, 1}), "seven");
  EXPECT_EQ(Real("ds_list_find_value", {list, 0}), 0) << "the refused edit changed nothing";
  EXPECT_EQ(Real("ds_grid_get", {grid, 1, 1}), 2.5);
}

// Every kind of request cut at every byte before its end: no reply, nothing of it done (no edit, no status
// flags, not the first entry of a batch), a line on the diagnostics console; the whole request is answered.
TEST_F(DebugAnswers, ShortRequestsOfEveryKindAreDroppedWhole) {
  int list = List(2);
  int buffer = Buffer_Create(64, kBufferFixed, 1);
  double x = 2.5;
  std::string real(reinterpret_cast<const char*>(&x), 8);
  std::string edit = Words({0, static_cast<uint32_t>(list), 0, 0, 0}) + real;
  struct Case {
    uint32_t command;
    std::string parameters;
  };
  // Command 18 is a batch: a count of 2, then each command word with its parameters and no length
  // between them. The second entry is found only by walking the first one's fields, so a cut
  // anywhere has to be noticed before the edit is made.
  const Case cases[] = {
      {1, Words({7, 2})},
      {7, Words({2, 100001, 100002})},
      {9, Words({1}) + WatchEntry(1, "push.d 1\nconv.d.v\nret.v\n")},
      {10, Words({0})},
      {11, Words({1, 0, 0, 0})},
      {12, Words({1, 0, static_cast<uint32_t>(list), 0})},
      {15, Words({1, static_cast<uint32_t>(buffer), 0})},
      {16, edit},
      {16, Words({0, static_cast<uint32_t>(list), 0, 0, 1, 5}) + "seven"},
      {17, Words({1, 0, 1})},
      {18, Words({2, 16}) + edit + Words({1, 7, 2})},
  };
  test::TextConsole diagnostics;
  // g_Console will point to a local object, so it must be put back before the test ends. An early
  // return in between, such as a failed ASSERT makes, would leave it dangling.
  tagIConsole* saved = g_Console;
  g_Console = &diagnostics;
  for (const Case& c : cases) {
    for (size_t cut = 0; cut < c.parameters.size(); ++cut) {
      diagnostics.text.clear();
      EXPECT_EQ(Answer(c.command, c.parameters.substr(0, cut)), "") << c.command << " cut at " << cut;
      // The whole text is compared, so a request that logs its drop twice, or adds anything else,
      // fails too.
      EXPECT_EQ(diagnostics.text,
                "Debugger request " + std::to_string(c.command) + " dropped: it ends before its fields do\n")
          << c.command << " cut at " << cut;
    }
  }
  // These two checks have to stand between the cut requests and the whole ones, because the whole
  // ones do make the edit and take the flags.
  EXPECT_EQ(Real("ds_list_find_value", {list, 0}), 0) << "no edit of a dropped request was made";
  EXPECT_EQ(g_FrameWaitEnabled, 1) << "no status flags of a dropped request were taken";
  // The order of the rows counts: the edit sets element 0 to 2.5, the next row to "seven", and the
  // batch back to 2.5. The final value can thus come only from the batch.
  for (const Case& c : cases) EXPECT_NE(Answer(c.command, c.parameters), "") << c.command << " whole";
  EXPECT_EQ(Real("ds_list_find_value", {list, 0}), 2.5) << "the batch's edit, last";
  // The whole status requests above may have changed this global, so it goes back to 1 for the
  // tests that follow.
  g_FrameWaitEnabled = 1;

  // The commands without an answer: a short step or breakpoint list does nothing either.
  Buffer_Standard reply(64, kBufferGrow, 1);
  for (const std::string& request :
       {Words({0xBE11C0DE, 44, 16, 6}), Words({0xBE11C0DE, 44, 32, 8, 1, 4, 0}), Words({0xBE11C0DE, 44, 20, 8, 2})}) {
    diagnostics.text.clear();
    // Called directly because there is no reply to look at: the only traces are the diagnostics
    // line and, after the loop, a breakpoint count that is still 0.
    ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(request.data()),
                       static_cast<int32_t>(request.size()));
    EXPECT_NE(diagnostics.text.find("dropped"), std::string::npos) << U32At(request, 12);
  }
  EXPECT_EQ(VM_BreakpointCount(), 0);
  g_Console = saved;
}

TEST_F(DebugAnswers, ShortAndUnknownRequestsGetNoReply) {
  Buffer_Standard reply(64, kBufferGrow, 1);
  // Three words only, so the request ends before its command word; the unknown one below has a
  // complete header.
  std::string shortRequest = Words({0xBE11C0DE, 44, 12});
  ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(shortRequest.data()), 12);
  EXPECT_EQ(reply.m_position, 0);
  std::string unknown = Words({0xBE11C0DE, 44, 16, 99});
  ProcessDebugPacket(nullptr, &reply, reinterpret_cast<const uint8_t*>(unknown.data()), 16);
  EXPECT_EQ(reply.m_position, 0);
  // An exact match, so the short request before it must have written nothing to this console.
  EXPECT_EQ(output.text, "ProcessDebugPacket called with unknown command 99\n");
}

TEST_F(DebugAnswers, ConsoleTextOverTheCollectorsRoomIsDroppedNotSplit) {
  // The collector is shared by the whole program and reading empties it, so text left by earlier
  // work cannot take up room here.
  Answer(1, Words({0, 0}));  // empties the collector
  std::string big(30000, 'a'), rest(2766, 'b');
  Debug_AppendConsoleText(big.c_str());
  Debug_AppendConsoleText(rest.c_str());  // 32766 in all: kept
  Debug_AppendConsoleText("c");           // one more: dropped
  std::string r = Answer(1, Words({0, 0}));
  // The length counts the closing zero: 30000 + 2766 + 1 = 32767. For the same reason an empty
  // collector answers 1 and not 0.
  EXPECT_EQ(U32At(r, 36), 32767u);
  EXPECT_EQ(r.substr(40, 32767), big + rest + std::string(1, '\0'));
  std::string again = Answer(1, Words({0, 0}));
  EXPECT_EQ(U32At(again, 36), 1u) << "read once";
}

// Threads write console texts while the debugger reads them (a group loader's lines while the game's thread
// answers a status request): every text arrives once and whole, and each thread's in the order written.
TEST_F(DebugAnswers, ConsoleTextFromSeveralThreadsArrivesWholeAndInOrder) {
  // Per thread the numbers take 10 + 180 + 1200 digits, and writer, space and line end add 1500:
  // 2890 bytes, or 11560 for four. That is below the 32766 the collector keeps, so a missing text
  // is never due to lack of room.
  constexpr int kThreads = 4, kTexts = 500;  // "<writer> <text>\n": 12 KB in all, within the room even unread
  Answer(1, Words({0, 0}));
  auto read = [&] {
    std::string r = Answer(1, Words({0, 0}));
    uint32_t length = U32At(r, 36);
    // The closing zero is cut off so that the pieces join into one stream. A malformed reply gives
    // a marker text in its place, which the parsing below reports as torn.
    return length > 0 && r.size() >= 40 + length ? r.substr(40, length - 1) : std::string("<no console text>");
  };
  std::vector<std::thread> writers;
  // Each thread gets its own copy of t, since the loop goes on changing the variable while the
  // threads run.
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kTexts; ++i)
        Debug_AppendConsoleText((std::to_string(t) + " " + std::to_string(i) + "\n").c_str());
    });
  std::string collected;
  // These reads compete with the writers and may end before them, so one more after the joins
  // collects what is left.
  for (int reads = 0; reads < 50; ++reads) collected += read();
  for (std::thread& w : writers) w.join();
  collected += read();

  std::vector<int> next(kThreads, 0);
  std::istringstream lines(collected);
  for (std::string line; std::getline(lines, line);) {
    int t = -1, i = -1;
    char tail = 0;
    // The %c catches anything behind the second number: a clean line yields 2 fields, while two
    // texts run together, such as "1 202 3", yield 3.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d%c", &t, &i, &tail), 2) << "torn: " << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // Each writer has its own expected number: a lost text shows as one too high, a repeated one
    // as one too low.
    ASSERT_EQ(i, next[static_cast<size_t>(t)]) << "out of order or lost: " << line;
    ++next[static_cast<size_t>(t)];
  }
  // The loop cannot notice texts lost at the very end of a writer's run; the final counts of 500
  // each do.
  EXPECT_EQ(next, std::vector<int>(kThreads, kTexts));
}

}  // namespace
