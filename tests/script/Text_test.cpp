// Script texts: reference counting, lengths, and the 32-bit handles of the operand stack's string slots.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Files/Code/Code_Text.h"
#include "Platform/MemoryManager.h"

namespace {

// Calls the text functions directly, without running bytecode. The plain tests release every
// reference they create, and the first also compares memory block counts. The handle tests move
// texts into the global table g_ScriptTextHandles and back; the fixture frees that table after
// each test, so no handle carries over into the next.
class TextHandleTest : public testing::Test {
 protected:
  void TearDown() override { ScriptText_HandleTableFree(); }
};

}  // namespace

TEST(ScriptText, CopiesAndCountsReferences) {
  // Taken before the first text exists, so the final check compares against blocks that other code
  // may already hold.
  int32_t blocks = MemoryManager_GetTotals().blockCount;
  char source[] = "hello";
  const char* text = ScriptText_Create(source);
  source[0] = 'j';  // the text is a copy
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(ScriptText_Length(text), 5u);
  EXPECT_EQ(ScriptText_Retain(text), text);
  EXPECT_EQ(ScriptText_RefCount(text), 2);
  ScriptText_Release(text);
  EXPECT_STREQ(text, "hello");  // one reference still holds it
  ScriptText_Release(text);
  EXPECT_EQ(MemoryManager_GetTotals().blockCount, blocks);
}

TEST(ScriptText, NullStaysNullAndEmptyIsAText) {
  EXPECT_EQ(ScriptText_Create(nullptr), nullptr);
  EXPECT_EQ(ScriptText_CreateN(nullptr, 3), nullptr);
  ScriptText_Release(nullptr);
  const char* empty = ScriptText_Create("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ScriptText_Length(empty), 0u);
  ScriptText_Release(empty);
}

TEST(ScriptText, LengthStopsAtAnEarlierNul) {
  const char bytes[] = {'a', 'b', '\0', 'c'};
  const char* text = ScriptText_CreateN(bytes, 4);
  // Four bytes went in, but the NUL at index 2 ends the text, so 'c' doesn't count.
  EXPECT_EQ(ScriptText_Length(text), 2u);
  EXPECT_STREQ(text, "ab");
  ScriptText_Release(text);

  char* built = ScriptText_Alloc(8);
  std::strcpy(built, "abc");
  // The characters are written after the allocation, so the length is settled only here: 3, not
  // the 8 asked for.
  ScriptText_FinishAlloc(built);
  EXPECT_EQ(ScriptText_Length(built), 3u);
  ScriptText_Release(built);
}

TEST_F(TextHandleTest, HandleCarriesTheReferenceThereAndBack) {
  const char* text = ScriptText_Create("abc");
  uint32_t handle = ScriptText_HandleTake(text);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(ScriptText_HandlePeek(handle), text);
  EXPECT_EQ(ScriptText_RefCount(text), 1);  // moved, not counted again
  // Giving up the handle empties its slot and returns the single reference, which the caller must
  // then release.
  EXPECT_EQ(ScriptText_HandleGive(handle), text);
  EXPECT_EQ(g_ScriptTextHandles.inUse, 0u);
  ScriptText_Release(text);
  // Handle 0 stands for null in both directions, so a real text must never get it.
  EXPECT_EQ(ScriptText_HandleTake(nullptr), 0u);
  EXPECT_EQ(ScriptText_HandlePeek(0), nullptr);
  EXPECT_EQ(ScriptText_HandleGive(0), nullptr);
}

TEST_F(TextHandleTest, FreedHandlesAreReusedAndGrowthKeepsLiveOnes) {
  std::vector<uint32_t> handles;
  std::vector<const char*> texts;
  for (int i = 0; i < 1000; ++i) {  // past the first table size
    texts.push_back(ScriptText_Create(std::to_string(i).c_str()));
    handles.push_back(ScriptText_HandleTake(texts.back()));
  }
  EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), handles.size());
  for (int i = 0; i < 1000; ++i) ASSERT_STREQ(ScriptText_HandlePeek(handles[i]), std::to_string(i).c_str());
  uint32_t capacity = g_ScriptTextHandles.capacity;
  // Frees slot 500 and drops its text's only reference, leaving texts[500] dangling. The next take
  // must reuse that handle without growing the table.
  ScriptText_Release(ScriptText_HandleGive(handles[500]));
  const char* again = ScriptText_Create("again");
  EXPECT_EQ(ScriptText_HandleTake(again), handles[500]);
  EXPECT_EQ(g_ScriptTextHandles.capacity, capacity);
  // Freeing the table releases the texts the handles still hold (LeakSanitizer checks the rest).
}
