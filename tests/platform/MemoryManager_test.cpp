// The tracked allocator's contract: zero-filled growth that never shrinks, totals, foreign pointers, and
// the two small containers on top of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Files/Base/VCL.h"
#include "Platform/List.h"
#include "Platform/MemoryManager.h"
#include "Platform/cARRAY_MEMORY.h"
#include "support/TestSupport.h"

TEST(MemoryManager, ZeroSizeAllocationIsNullAndUncounted) {
  MemoryTotals before = MemoryManager_GetTotals();
  EXPECT_EQ(MEM_ALLOC(0, true), nullptr);
  MemoryTotals after = MemoryManager_GetTotals();
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
  EXPECT_EQ(after.blockCount, before.blockCount);
}

TEST(MemoryManager, ReAllocOfNull) {
  EXPECT_EQ(MEM_REALLOC(nullptr, 0), nullptr);
  auto* block = static_cast<unsigned char*>(MEM_REALLOC(nullptr, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(MemoryManager_GetSize(block), 64u);
  MemoryManager_Free(block);
}

TEST(MemoryManager, ShrinkingKeepsTheBlock) {
  void* block = MEM_ALLOC(100, false);
  EXPECT_EQ(MEM_REALLOC(block, 50), block);
  EXPECT_EQ(MEM_REALLOC(block, 0), block);
  EXPECT_EQ(MemoryManager_GetSize(block), 100u);
  MemoryManager_Free(block);
}

TEST(MemoryManager, GrowthCopiesAndZeroFills) {
  auto* block = static_cast<char*>(MEM_ALLOC(10, false));
  std::memcpy(block, "abcdefghij", 10);
  int32_t before = MemoryManager_GetTotals().bytesInUse;
  auto* grown = static_cast<char*>(MEM_REALLOC(block, 20));
  EXPECT_EQ(MemoryManager_GetTotals().bytesInUse - before, 10);
  EXPECT_EQ(std::memcmp(grown, "abcdefghij", 10), 0);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(grown[i], 0) << i;
  void* holder = grown;
  EXPECT_EQ(MemoryManager_ReAllocPtr(&holder, 40, __FILE__, __LINE__), holder);
  EXPECT_EQ(MemoryManager_GetSize(holder), 40u);
  MemoryManager_Free(holder);
}

TEST(MemoryManager, FreesForeignPointersWithoutCountingThem) {
  char* foreign = strdup("from the C library");
  MemoryTotals before = MemoryManager_GetTotals();
  EXPECT_FALSE(MemoryManager_IsBlock(foreign));
  MemoryManager_Free(foreign);
  MemoryTotals after = MemoryManager_GetTotals();
  EXPECT_EQ(after.bytesInUse, before.bytesInUse);
  EXPECT_EQ(after.blockCount, before.blockCount);
  MemoryManager_Free(nullptr);
  EXPECT_FALSE(MemoryManager_IsBlock(nullptr));
  EXPECT_EQ(MemoryManager_GetSize(nullptr), 0u);
}

TEST(MemoryManager, TotalsAndReportLine) {
  int32_t before = MemoryManager_GetTotals().bytesInUse;
  int32_t blocks = MemoryManager_GetTotals().blockCount;
  void* a = MEM_ALLOC(10, true);
  void* b = MEM_ALLOC(20, true);
  void* c = MEM_ALLOC(30, true);
  MemoryManager_Free(b);
  EXPECT_EQ(MemoryManager_GetTotals().bytesInUse - before, 40);
  EXPECT_EQ(MemoryManager_GetTotals().blockCount - blocks, 2);

  // The line shows the total in decimal and as eight hexadecimal digits.
  testing::internal::CaptureStdout();
  MemoryManager_ReportTotal();
  std::string line = testing::internal::GetCapturedStdout();
  int32_t total = MemoryManager_GetTotals().bytesInUse;
  char expected[80];
  std::snprintf(expected, sizeof expected, "Total memory used = %d(0x%08x) bytes\n", total,
                static_cast<unsigned>(total));
  EXPECT_EQ(line, expected);
  MemoryManager_Free(a);
  MemoryManager_Free(c);
}

TEST(MemoryManager, FrameCounterCounts) {
  int32_t before = MemoryManager_GetTotals().frameCount;
  MemoryManager_NextFrame();
  MemoryManager_NextFrame();
  EXPECT_EQ(MemoryManager_GetTotals().frameCount - before, 2);
}

TEST(MemoryManagerDeathTest, ResizingAForeignPointerStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char* foreign = strdup("x");
  EXPECT_DEATH(MEM_REALLOC(foreign, 100), "not allocated here");
  std::free(foreign);
}

TEST(MemoryManagerDeathTest, OutOfMemoryShowsTheMessageAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VCL_SuppressErrorDialogs(true);
  EXPECT_EXIT(MemoryManager_OutOfMemory(), testing::ExitedWithCode(1), "Out of Memory!");
  // A handler runs first, only on the thread that set it.
  EXPECT_EXIT(
      {
        MemoryManager_SetOutOfMemoryHandler([] { std::_Exit(7); });
        MemoryManager_OutOfMemory();
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        MemoryManager_SetOutOfMemoryHandler([] { std::_Exit(7); });
        std::thread([] { MemoryManager_OutOfMemory(); }).join();
      },
      testing::ExitedWithCode(1), "Out of Memory!");
}

// The heap reserve exists only outside the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define RESERVE_TESTS 0
#elif defined(__has_feature)
#define RESERVE_TESTS !__has_feature(address_sanitizer)
#else
#define RESERVE_TESTS 1
#endif

#if RESERVE_TESTS
namespace {

constexpr uintptr_t kSpan = uintptr_t{2} << 20;

uintptr_t SpanAbove(uintptr_t address) { return (address + kSpan - 1) & ~(kSpan - 1); }

// Where the C library's heap has its free top.
uintptr_t HeapTopNow() { return reinterpret_cast<uintptr_t>(sbrk(0)) - mallinfo2().keepcost; }

// The 4 KB pages present in [from, to).
size_t PresentPages(uintptr_t from, uintptr_t to) {
  std::vector<unsigned char> present((to - from) / 4096);
  if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) return ~size_t{0};
  size_t count = 0;
  for (unsigned char page : present) count += page & 1;
  return count;
}

bool Holds(const unsigned char* block, size_t bytes, unsigned char value) {
  for (size_t i = 0; i < bytes; i += 509)
    if (block[i] != value) return false;
  return true;
}

// In a process of its own (the heap as it starts): the exit status names the first check that failed.
int ReserveChecks() {
  // The reserve above the heap's top is all absent: a page present inside a 2 MB span would keep the span
  // from taking a huge page, and nothing is faulted in before the heap grows into it.
  uintptr_t top = SpanAbove(HeapTopNow());
  if (PresentPages(top + kSpan, top + 48 * kSpan) != 0) return 2;
  // Growing into it keeps what the blocks hold.
  auto* grown = static_cast<unsigned char*>(std::malloc(24 << 20));
  std::memset(grown, 0xA5, 24 << 20);
  if (!Holds(grown, 24 << 20, 0xA5)) return 3;
  std::free(grown);
  return 0;
}

}  // namespace

TEST(MemoryManagerDeathTest, TheHeapReserveHoldsNoPagesUntilTheHeapGrowsIntoIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(ReserveChecks()), testing::ExitedWithCode(0), "");
}
#endif

TEST(MemoryManager, TheHeapReserveIsMadeUnderAMallocWrapperAndOverwritesNothingOfIt) {
  // A program starting as the runner does, alone and under a preloaded wrapper whose records of large
  // blocks lie in the heap between them: the reserve is made either way (the exit status names the check
  // that failed), and neither the wrapper's records nor the C library's headers next to them are touched.
  const struct {
    const char* name;
    const char* preload;  // none when empty
  } cases[] = {{"alone", ""}, {"under a wrapper", TEST_LARGE_BLOCK_WRAPPER}};
  for (const auto& c : cases) {
    test::ProcessResult run = test::RunProcess(TEST_HEAP_RESERVE_START, {TEST_HEAP_RESERVE_START},
                                               {{"LD_PRELOAD", c.preload}});
    EXPECT_TRUE(test::CleanEnd(run)) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

TEST(PointerList, AddUniqueAndDoubling) {
  PointerList list;
  EXPECT_EQ(list.capacity, 32);
  int values[40];
  EXPECT_EQ(list.AddUnique(&values[0]), 0);
  EXPECT_EQ(list.AddUnique(&values[0]), 0);
  EXPECT_EQ(list.count, 1);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(list.AddUnique(&values[i]), i);
  EXPECT_EQ(list.capacity, 32);
  EXPECT_EQ(list.AddUnique(&values[32]), 32);
  EXPECT_EQ(list.capacity, 64);
  EXPECT_EQ(list.items[33], nullptr);
  list.Clear();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 64);
}

TEST(cARRAY_MEMORY, SetLengthFreesOnlyTrackedElements) {
  cARRAY_MEMORY array;
  array.SetLength(2);
  ASSERT_EQ(array.length, 2);
  EXPECT_EQ(array.array[0], nullptr);
  EXPECT_EQ(array.array[1], nullptr);
  char* foreign = strdup("kept");
  array.array[0] = MEM_ALLOC(16, true);
  array.array[1] = foreign;
  int32_t blocks = MemoryManager_GetTotals().blockCount;
  array.SetLength(1);  // shrinking keeps both elements
  EXPECT_EQ(array.length, 1);
  array.SetLength(2);
  EXPECT_EQ(array.array[1], foreign);
  array.SetLength(0);
  EXPECT_EQ(array.array, nullptr);
  EXPECT_EQ(array.length, 0);
  EXPECT_EQ(MemoryManager_GetTotals().blockCount, blocks - 2);  // the element and the array itself
  EXPECT_STREQ(foreign, "kept");
  std::free(foreign);
}
