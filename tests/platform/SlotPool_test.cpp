// The slot pools of fixed-size records and the zero-filled blocks of large arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Platform/SlotPool.h"

namespace {

struct PoolCase {
  size_t recordSize;
  size_t alignment;
  size_t slotSize;
};

}  // namespace

// Slots never overlap, keep their alignment across blocks (far more slots than the small first block
// holds) and hold what was written into them until given back.
TEST(SlotPool, SlotsAreDistinctAlignedAndKeepTheirContentAcrossBlocks) {
  const PoolCase cases[] = {{1, 8, 8}, {40, 8, 40}, {44, 8, 48}, {384, 64, 384}, {390, 64, 448}};
  for (const PoolCase& c : cases) {
    SlotPool pool = SlotPool_Make(c.recordSize, c.alignment);
    EXPECT_EQ(pool.slotSize, c.slotSize) << c.recordSize;
    const size_t count = (size_t{5} << 19) / c.slotSize;  // spans the first block and two 2 MB ones
    std::vector<uint8_t*> slots;
    for (size_t k = 0; k < count; ++k) {
      auto* slot = static_cast<uint8_t*>(SlotPool_Take(&pool));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(slot) % c.alignment, 0u) << c.recordSize << " slot " << k;
      std::memset(slot, static_cast<int>(k & 0xFF), c.recordSize);
      slots.push_back(slot);
    }
    EXPECT_GE(pool.blockCount, 3u) << c.recordSize;
#ifdef RUNNER_SLOT_POOL_PAGES
    // Built on pages, a 2 MB block is a whole huge page: it starts on a 2 MB boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.blocks) % (uintptr_t{2} << 20), 0u) << c.recordSize;
#endif
    std::vector<uint8_t*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 1; k < sorted.size(); ++k)
      ASSERT_GE(static_cast<size_t>(sorted[k] - sorted[k - 1]), c.slotSize) << c.recordSize << " overlap";
    std::vector<uint8_t> expected(c.recordSize);
    for (size_t k = 0; k < count; ++k) {
      std::fill(expected.begin(), expected.end(), static_cast<uint8_t>(k & 0xFF));
      ASSERT_EQ(std::memcmp(slots[k], expected.data(), c.recordSize), 0) << c.recordSize << " slot " << k;
    }
    SlotPool_Release(&pool);
    EXPECT_EQ(pool.blockCount, 0u);
    EXPECT_EQ(pool.slotSize, c.slotSize) << "a released pool can be used again";
  }
}

// Given-back slots are handed out again (the last given first) before any fresh one, and a released pool
// starts over with a block of its own.
TEST(SlotPool, GivenBackSlotsComeBackBeforeFreshOnes) {
  SlotPool pool = SlotPool_Make(48, 16);
  void* a = SlotPool_Take(&pool);
  void* b = SlotPool_Take(&pool);
  void* c = SlotPool_Take(&pool);
  SlotPool_Give(&pool, a);
  SlotPool_Give(&pool, c);
  EXPECT_EQ(SlotPool_Take(&pool), c);
  EXPECT_EQ(SlotPool_Take(&pool), a);
  void* fresh = SlotPool_Take(&pool);
  EXPECT_TRUE(fresh != a && fresh != b && fresh != c);
  EXPECT_EQ(pool.blockCount, 1u);
  SlotPool_Release(&pool);
  EXPECT_EQ(pool.freeSlots, nullptr);
  void* again = SlotPool_Take(&pool);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(pool.blockCount, 1u);
  SlotPool_Release(&pool);
}

// Zero-filled blocks read as zeros to their last byte, whatever their size against the 2 MB spans, and
// can be written throughout.
TEST(SlotPool, ZeroedBlocksReadAsZerosAndTakeWrites) {
  for (size_t size : {size_t{256} << 10, size_t{1} << 20, size_t{2} << 20, (size_t{5} << 20) + 8}) {
    auto* block = static_cast<uint8_t*>(SlotPool_MapZeroed(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_TRUE(std::all_of(block, block + size, [](uint8_t x) { return x == 0; })) << size;
    std::memset(block, 0xA5, size);
    EXPECT_EQ(block[size - 1], 0xA5) << size;
    SlotPool_UnmapZeroed(block, size);
  }
  SlotPool_UnmapZeroed(nullptr, 1 << 20);  // nothing to give back
}

// Growing a zero-filled block keeps what it held and reads as zeros past it, across the 2 MB spans.
TEST(SlotPool, RemappedBlocksKeepTheirContentAndAddZeros) {
  size_t size = size_t{256} << 10;
  auto* block = static_cast<uint8_t*>(SlotPool_MapZeroed(size));
  for (size_t k = 0; k < size; ++k) block[k] = static_cast<uint8_t>(k * 7);
  for (size_t grown : {size_t{512} << 10, size_t{3} << 20, size_t{9} << 20}) {
    block = static_cast<uint8_t*>(SlotPool_RemapZeroed(block, size, grown));
    bool kept = true;
    for (size_t k = 0; k < size; ++k) kept = kept && block[k] == static_cast<uint8_t>(k * 7);
    EXPECT_TRUE(kept) << grown;
    EXPECT_TRUE(std::all_of(block + size, block + grown, [](uint8_t x) { return x == 0; })) << grown;
    for (size_t k = size; k < grown; ++k) block[k] = static_cast<uint8_t>(k * 7);
    size = grown;
  }
  SlotPool_UnmapZeroed(block, size);
}
