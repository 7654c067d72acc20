// The tracked allocator every resizable heap block goes through: a 16-byte header, running totals, growth
// that never shrinks and zero-fills, and the out-of-memory exit.
#pragma once

#include <cstdint>

void* MemoryManager_Alloc(uint32_t size, const char* file, int line, bool clear);
void* MemoryManager_ReAlloc(void* p, uint32_t size, const char* file, int line);
void* MemoryManager_ReAllocPtr(void** pp, uint32_t size, const char* file, int line);
// Makes the block at *block (null: none yet) hold at least size bytes, the new ones zero. A block that must
// grow at least doubles, up to the largest block, so that one grown a step at a time is copied a
// logarithmic number of times and not at every step. A size past the largest block ends the process as
// MemoryManager_OutOfMemory does.
void MemoryManager_Grow(void** block, uint64_t size);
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
// The totals the debug overlay and the tests read.
struct MemoryTotals {
  int32_t bytesInUse;
  int32_t blockCount;
  int32_t frameCount;
};
MemoryTotals MemoryManager_GetTotals();

#define MEM_ALLOC(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_REALLOC(p, size) MemoryManager_ReAlloc((p), (size), __FILE__, __LINE__)
