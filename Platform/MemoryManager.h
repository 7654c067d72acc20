// The tracked allocator every resizable heap block goes through: a 16-byte header, running totals, growth
// that never shrinks and zero-fills, and the out-of-memory exit.
#pragma once

#include <cstdint>

void* MemoryManager_Alloc(uint32_t size, const char* file, int line, bool clear);
void* MemoryManager_ReAlloc(void* p, uint32_t size, const char* file, int line);
void* MemoryManager_ReAllocPtr(void** pp, uint32_t size, const char* file, int line);
void MemoryManager_Free(void* p);
bool MemoryManager_IsBlock(const void* p);
uint32_t MemoryManager_GetSize(const void* p);
void MemoryManager_ReportTotal();
// Where the allocator's two reports go, installed by the console layer as it starts: the message box of
// last resort for an exhausted heap (it must build no text) and a line on the diagnostics console. Without
// them the box's text goes to standard error and the line to standard output.
void MemoryManager_SetReportHooks(void (*fatalBox)(const char* text, const char* caption),
                                  void (*consoleLine)(const char* line));
void MemoryManager_EnterMainLoop();
void MemoryManager_NextFrame();
// A request too large for one block (over 2 GB), refused before anything is allocated: ends the process.
// The handler, when one is set and this is the thread that set it, reports and shuts down first (it must
// not return); otherwise "Out of Memory!" goes to standard error and the exit status is 1.
[[noreturn]] void MemoryManager_OutOfMemory();
void MemoryManager_SetOutOfMemoryHandler(void (*handler)());
void MemoryManager_StaticInit();
// Keeps the next `ahead` bytes of the heap's reserve above the heap's top faulted in, on a thread of its
// own, until told to stop: a burst of growth soon after (the first frame of a large scene, where the
// graphics driver takes tens of megabytes) then finds its pages present. Under a hypervisor that takes freed
// memory back, each fresh 2 MB page costs milliseconds. Once per process; does nothing without the reserve
// (under the address sanitizer).
void MemoryManager_PrepareGrowth(uint32_t ahead);
// Tells the thread to stop faulting pages in (it no longer competes for a processor); returns at once.
void MemoryManager_StopPreparingGrowth();
// True while the thread runs.
bool MemoryManager_PreparingGrowth();
// Waits for the thread to stop and gives back the prepared pages the heap has not grown into, so that they
// cost nothing afterwards. Call from the thread that allocates the most (the main thread).
void MemoryManager_EndPreparedGrowth();

// The totals the debug overlay and the tests read.
struct MemoryTotals {
  int32_t bytesInUse;
  int32_t blockCount;
  int32_t frameCount;
};
MemoryTotals MemoryManager_GetTotals();

#define MEM_ALLOC(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_REALLOC(p, size) MemoryManager_ReAlloc((p), (size), __FILE__, __LINE__)
