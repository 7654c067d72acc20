// Pools of fixed-size records in blocks of their own: the first small, the rest 2 MB huge pages.
#include "Platform/SlotPool.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "Platform/MemoryManager.h"

// The leak checker does not look for pointers in mapped pages: under the address sanitizer the records, which
// hold the only pointers to much of a room's memory, live on the heap. A build for testing the pages
// themselves asks for them with RUNNER_SLOT_POOL_PAGES.
#if defined(RUNNER_SLOT_POOL_PAGES)
#elif defined(__SANITIZE_ADDRESS__)
#define RUNNER_SLOT_POOL_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_SLOT_POOL_HEAP 1
#endif
#endif

namespace {

constexpr size_t kFirstBlock = size_t{256} << 10;
constexpr size_t kBlock = size_t{2} << 20;
// A block starts with its link and size; the slots follow at the next cache line.
constexpr size_t kBlockHeader = 64;
struct BlockHeader {
  void* previous;
  size_t size;
};

#ifndef RUNNER_SLOT_POOL_HEAP
// size bytes at a multiple of size (a huge page must be), or null.
void* MapAligned(size_t size) {
  void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + size - 1) & ~(size - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + size), start + size - aligned);
  return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

void SlotPool_Release(SlotPool* pool) {
  while (void* block = pool->blocks) {
    auto* header = static_cast<BlockHeader*>(block);
    pool->blocks = header->previous;
#ifdef RUNNER_SLOT_POOL_HEAP
    ::operator delete(block, std::align_val_t{kBlockHeader});
#else
    munmap(block, header->size);
#endif
  }
  *pool = SlotPool_Make(pool->slotSize, 1);
}

void* SlotPool_Grow(SlotPool* pool) {
  size_t size = pool->blockCount == 0 ? kFirstBlock : kBlock;
#ifdef RUNNER_SLOT_POOL_HEAP
  void* block = ::operator new(size, std::align_val_t{kBlockHeader});
#else
  void* block = MapAligned(size);
  if (block == nullptr) MemoryManager_OutOfMemory();
  if (size == kBlock) madvise(block, size, MADV_HUGEPAGE);
#endif
  auto* header = static_cast<BlockHeader*>(block);
  header->previous = pool->blocks;
  header->size = size;
  pool->blocks = block;
  ++pool->blockCount;
  uint8_t* first = static_cast<uint8_t*>(block) + kBlockHeader;
  pool->fresh = first + pool->slotSize;
  pool->freshEnd = first + (size - kBlockHeader) / pool->slotSize * pool->slotSize;
  return first;
}

void* SlotPool_MapZeroed(size_t size) {
#ifdef RUNNER_SLOT_POOL_HEAP
  void* block = ::operator new(size, std::align_val_t{kBlockHeader});
  std::memset(block, 0, size);
#else
  // Fresh anonymous pages read as zeros: nothing is written here.
  size_t mapped = (size + kBlock - 1) & ~(kBlock - 1);
  void* block = MapAligned(mapped);
  if (block == nullptr) MemoryManager_OutOfMemory();
  if (size >= kBlock / 2) madvise(block, mapped, MADV_HUGEPAGE);
#endif
  return block;
}

void* SlotPool_RemapZeroed(void* block, size_t size, size_t grownSize) {
#ifdef RUNNER_SLOT_POOL_HEAP
  void* grown = SlotPool_MapZeroed(grownSize);
  std::memcpy(grown, block, size);
  SlotPool_UnmapZeroed(block, size);
  return grown;
#else
  size_t mapped = (size + kBlock - 1) & ~(kBlock - 1);
  size_t grownMapped = (grownSize + kBlock - 1) & ~(kBlock - 1);
  if (grownMapped == mapped) return block;
  void* grown = mremap(block, mapped, grownMapped, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) MemoryManager_OutOfMemory();
  if (grownSize >= kBlock / 2) madvise(grown, grownMapped, MADV_HUGEPAGE);
  return grown;
#endif
}

void SlotPool_UnmapZeroed(void* block, size_t size) {
  if (block == nullptr) return;
#ifdef RUNNER_SLOT_POOL_HEAP
  ::operator delete(block, std::align_val_t{kBlockHeader});
#else
  munmap(block, (size + kBlock - 1) & ~(kBlock - 1));
#endif
}
