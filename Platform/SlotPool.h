// Pools of fixed-size records for what a room holds by the hundred thousand (instance records, their
// variables, the id table's nodes): slots handed out in address order from blocks of their own, given back
// onto a free list for reuse.
#pragma once

#include <cstddef>
#include <cstdint>

// The first block is small and kept in 4 KB pages, so that a game of a few instances holds a few pages;
// every later one is 2 MB, aligned to its size and asked to be backed by one huge page, so that a room of
// many records costs a page fault per 2 MB rather than one per 4 KB (under a hypervisor each fault costs
// far more than filling the page). Nothing is touched before a slot is handed out. Under the address
// sanitizer the blocks come from the ordinary heap.
//
// A plain record with no destructor: a pool at namespace scope is made before any code runs and outlives
// every other static, so that a record freed by another static's destructor still has its pool.
struct SlotPool {
  size_t slotSize;
  void* freeSlots = nullptr;  // each free slot's first word links to the next
  uint8_t* fresh = nullptr;   // the newest block's slots never handed out: [fresh, freshEnd)
  uint8_t* freshEnd = nullptr;
  void* blocks = nullptr;  // the newest block; each block starts with a link to the one before
  uint32_t blockCount = 0;
};

// A pool of slots of recordSize bytes at multiples of alignment (a power of two, at most 64).
constexpr SlotPool SlotPool_Make(size_t recordSize, size_t alignment) {
  return SlotPool{((recordSize < sizeof(void*) ? sizeof(void*) : recordSize) + alignment - 1) & ~(alignment - 1)};
}
// Gives every block back and empties the pool: nothing may use a slot afterwards.
void SlotPool_Release(SlotPool* pool);
// Out of line: a new block, and its first slot.
void* SlotPool_Grow(SlotPool* pool);

// A slot of the pool, its content undefined. Ends the process through MemoryManager_OutOfMemory when no
// block can be had.
inline void* SlotPool_Take(SlotPool* pool) {
  if (void* slot = pool->freeSlots) {
    pool->freeSlots = *static_cast<void**>(slot);
    return slot;
  }
  if (pool->fresh == pool->freshEnd) return SlotPool_Grow(pool);
  void* slot = pool->fresh;
  pool->fresh += pool->slotSize;
  return slot;
}

// Gives the slot back for reuse (its first word becomes the free list's link).
inline void SlotPool_Give(SlotPool* pool, void* slot) {
  *static_cast<void**>(slot) = pool->freeSlots;
  pool->freeSlots = slot;
}

// A zero-filled block of size bytes for a large array (kSlotPoolZeroedFrom bytes and more) that would
// otherwise be written with zeros and fault in 4 KB at a time: whole 2 MB spans, from 1 MB up in huge
// pages, touched only as the array is. Given back with SlotPool_UnmapZeroed and the same size.
constexpr size_t kSlotPoolZeroedFrom = size_t{256} << 10;
void* SlotPool_MapZeroed(size_t size);
void SlotPool_UnmapZeroed(void* block, size_t size);
// Grows such a block from size to a larger grownSize, keeping its content and zero-filling the rest: its
// pages move rather than being copied, and only those added are new. The block may move.
void* SlotPool_RemapZeroed(void* block, size_t size, size_t grownSize);
