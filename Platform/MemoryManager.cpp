// The tracked allocator: header layout, totals, never-shrinking zero-filled growth, out-of-memory exit.
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Platform/Settings.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RUNNER_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define RUNNER_HAS_ASAN 1
#endif
#endif

namespace {

constexpr uint32_t kMarker1 = 0xDEADC0DE;
constexpr uint32_t kMarker2 = 0xBAADB00B;
constexpr uint32_t kHeaderWords = 4;
constexpr size_t kHeaderBytes = kHeaderWords * sizeof(uint32_t);

// Worker threads allocate too; relaxed atomics keep the counters free of data races without ordering cost.
std::atomic<int32_t> g_BytesInUse{0};
std::atomic<int32_t> g_BlockCount{0};
std::atomic<int32_t> g_FrameCount{0};

uint32_t* HeaderOf(const void* p) { return reinterpret_cast<uint32_t*>(const_cast<void*>(p)) - kHeaderWords; }

std::atomic<void (*)()> g_OutOfMemoryHandler{nullptr};
std::thread::id g_OutOfMemoryThread;

std::atomic<void (*)(const char*, const char*)> g_FatalBox{nullptr};
std::atomic<void (*)(const char*)> g_ConsoleLine{nullptr};

// The heap itself is exhausted: nothing may allocate here, and the message box layer writes the fixed
// texts without building any.
[[noreturn]] void ExhaustedExit() {
  static constexpr char kText[] = "Out of Memory!";
  if (void (*box)(const char*, const char*) = g_FatalBox.load()) {
    box(kText, "Fatal Memory Error");
  } else {
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)!write(STDERR_FILENO, "\n", 1);
  }
  std::_Exit(1);
}

void NewHandler() { ExhaustedExit(); }

}  // namespace

void* MemoryManager_Alloc(uint32_t size, const char* file, int line, bool clear) {
  (void)file;
  (void)line;
  if (size == 0) return nullptr;
  void* raw = clear ? std::calloc(1, kHeaderBytes + size) : std::malloc(kHeaderBytes + size);
  if (raw == nullptr) ExhaustedExit();
  auto* header = static_cast<uint32_t*>(raw);
  header[0] = size;
  header[1] = kMarker1;
  header[2] = kMarker2;
  header[3] = 0;
  g_BytesInUse.fetch_add(static_cast<int32_t>(size), std::memory_order_relaxed);
  g_BlockCount.fetch_add(1, std::memory_order_relaxed);
  return header + kHeaderWords;
}

bool MemoryManager_IsBlock(const void* p) {
  if (p == nullptr) return false;
  const uint32_t* header = HeaderOf(p);
#ifdef RUNNER_HAS_ASAN
  // The words in front of a block from the run-time library are its allocator's own; under the address
  // sanitizer they are poisoned, so look before reading.
  if (__asan_region_is_poisoned(const_cast<uint32_t*>(header), kHeaderBytes) != nullptr) return false;
#endif
  return header[1] == kMarker1 && header[2] == kMarker2;
}

uint32_t MemoryManager_GetSize(const void* p) {
  if (p == nullptr) return 0;
  return HeaderOf(p)[0] & 0x7FFFFFFFu;
}

void MemoryManager_Free(void* p) {
  if (p == nullptr) return;
  if (!MemoryManager_IsBlock(p)) {
    std::free(p);  // text made by the run-time library (strdup and the like)
    return;
  }
  uint32_t* header = HeaderOf(p);
  g_BytesInUse.fetch_sub(static_cast<int32_t>(header[0] & 0x7FFFFFFFu), std::memory_order_relaxed);
  g_BlockCount.fetch_sub(1, std::memory_order_relaxed);
  header[1] = 0;  // a stale pointer no longer passes for a block
  header[2] = 0;
  std::free(header);
}

void* MemoryManager_ReAlloc(void* p, uint32_t size, const char* file, int line) {
  if (p == nullptr) return size == 0 ? nullptr : MemoryManager_Alloc(size, file, line, true);
  if (!MemoryManager_IsBlock(p)) {
    std::fprintf(stderr, "MemoryManager_ReAlloc: pointer %p was not allocated here\n", p);
    std::abort();
  }
  uint32_t oldSize = MemoryManager_GetSize(p);
  if (oldSize >= size) return p;
  (void)file;
  (void)line;
  // Grown in place where the allocator can: the pages of a large block move without being copied or
  // touched, so a buffer growing by steps costs no more than its final size.
  uint32_t* header = HeaderOf(p);
  header[1] = 0;  // should the block move, its old place no longer passes for a block
  header[2] = 0;
  auto* grown = static_cast<uint32_t*>(std::realloc(header, kHeaderBytes + size));
  if (grown == nullptr) MemoryManager_OutOfMemory();
  grown[0] = size;
  grown[1] = kMarker1;
  grown[2] = kMarker2;
  std::memset(reinterpret_cast<uint8_t*>(grown + kHeaderWords) + oldSize, 0, size - oldSize);
  g_BytesInUse.fetch_add(static_cast<int32_t>(size - oldSize), std::memory_order_relaxed);
  return grown + kHeaderWords;
}

void MemoryManager_Grow(void** block, uint64_t size) {
  uint64_t have = MemoryManager_GetSize(*block);
  if (size <= have) return;
  if (size > kLargestBlock) MemoryManager_OutOfMemory();
  uint64_t grown = std::max(size, std::min<uint64_t>(have * 2, kLargestBlock));
  *block = MemoryManager_ReAlloc(*block, static_cast<uint32_t>(grown), __FILE__, __LINE__);
}

void* MemoryManager_ReAllocPtr(void** pp, uint32_t size, const char* file, int line) {
  *pp = MemoryManager_ReAlloc(*pp, size, file, line);
  return *pp;
}

void MemoryManager_SetReportHooks(void (*fatalBox)(const char* text, const char* caption),
                                  void (*consoleLine)(const char* line)) {
  g_FatalBox = fatalBox;
  g_ConsoleLine = consoleLine;
}

void MemoryManager_ReportTotal() {
  int32_t total = g_BytesInUse.load(std::memory_order_relaxed);
  char line[64];
  std::snprintf(line, sizeof line, "Total memory used = %d(0x%08lx) bytes\n", total,
                static_cast<unsigned long>(static_cast<uint32_t>(total)));
  if (void (*output)(const char*) = g_ConsoleLine.load()) {
    output(line);
  } else {
    std::fputs(line, stdout);
  }
}

void MemoryManager_EnterMainLoop() {}

void MemoryManager_NextFrame() { g_FrameCount.fetch_add(1, std::memory_order_relaxed); }

MemoryTotals MemoryManager_GetTotals() {
  return {g_BytesInUse.load(std::memory_order_relaxed), g_BlockCount.load(std::memory_order_relaxed),
          g_FrameCount.load(std::memory_order_relaxed)};
}

void MemoryManager_OutOfMemory() {
  // Taken once: a second refusal on the way down ends at once.
  void (*handler)() = g_OutOfMemoryHandler.exchange(nullptr);
  if (handler != nullptr && std::this_thread::get_id() == g_OutOfMemoryThread) handler();
  ExhaustedExit();
}

void MemoryManager_SetOutOfMemoryHandler(void (*handler)()) {
  g_OutOfMemoryThread = std::this_thread::get_id();
  g_OutOfMemoryHandler = handler;
}

namespace {

constexpr size_t kReserve = size_t{240} << 20;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// The heap's first megabytes above its start stay in 4 KB pages: a small game's heap (the libraries', the
// device's, its own resources) ends within them, and huge pages there would hold whole 2 MB spans of which
// it uses parts.
constexpr uintptr_t kSmallPagesHeap = uintptr_t{16} << 20;
// The C library's top pad when nobody has set it.
constexpr int kDefaultTopPad = 128 << 10;

// Grows the heap by 240 MB of address space and asks for huge pages over all of it but its first 16 MB; the
// C library keeps it (see MemoryManager_StaticInit). Nothing in it is touched, so nothing becomes resident;
// blocks later taken from it past the first 16 MB come in 2 MB pages, one fault each. A large scene's first
// frames make the graphics driver take tens of megabytes of fresh memory, and an array filled element by
// element grows into fresh memory too: under a hypervisor every 4 KB page fault costs as much as drawing
// hundreds of rectangles. Under the address sanitizer the C library's heap is not the one used.
//
// The heap grows once, for one block larger than all its free memory (so it must come from a grown top),
// with the top pad set to the reserve: the C library writes the block's header and, at the block's end,
// the top's, both within the first 16 MB, and nothing else. Huge pages are only asked for, never dropped,
// so whatever else comes to lie in the span (a malloc wrapper's or an allocation profiler's blocks, a
// library's) is left as it is.
void ReserveHugePageHeap() {
#if !defined(RUNNER_HAS_ASAN)
  // Past the free memory it counts, the C library keeps small blocks aside for each thread.
  size_t request = mallinfo2().fordblks + (size_t{64} << 10);
  if (request >= kSmallPagesHeap) return;
  auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  void* block = std::malloc(request);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (block == nullptr) return;
  auto start = reinterpret_cast<uintptr_t>(block);
  auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  std::free(block);
  // Only a block whose end the grown heap holds came from the C library's heap (a preloaded allocator
  // may have served it from elsewhere).
  if (start + request <= before || start + request > end || end - before < kReserve) return;
  uintptr_t first = (start + kSmallPagesHeap + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t last = end & ~(kHugePage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

void MemoryManager_StaticInit() {
  std::set_new_handler(NewHandler);
  // Memory freed stays with the process. By default the C library gives the top of its heap back to the
  // system past 128 KB free, and serves blocks from a few hundred KB up by mapping pages afresh: the
  // graphics driver frees and takes again megabytes of buffers every frame, and each page taken again from
  // the system costs a page fault, which under a hypervisor costs more than drawing the frame.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ReserveHugePageHeap();
}

namespace {
// Installed before main() runs, as the program's allocation failures must end in the message above.
[[maybe_unused]] const bool g_StaticInitDone = (MemoryManager_StaticInit(), true);
}  // namespace
