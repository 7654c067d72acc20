// A program whose heap starts as the runner's does: the tracked allocator's start, before main, makes the
// heap reserve. Built without the sanitizers, whose heap is not the C library's, so that the tests of a
// sanitized build run the reserve too. Its exit status names the first check that failed: 2, no reserve
// marked for huge pages in the heap; 3, pages of it present before the heap grows into it; 4, a block grown
// into it that does not keep what it holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The heap's parts marked for huge pages: their size and the memory present in them, in kB.
struct HugePageHeap {
  long sizeKb = 0;
  long residentKb = 0;
};

HugePageHeap ReadHugePageHeap() {
  HugePageHeap heap;
  FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return heap;
  // A mapping's fields follow its line; its flags come last.
  bool inHeap = false;
  long size = 0, resident = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    long value = 0;
    if (std::strstr(line, "[heap]") != nullptr) {
      inHeap = true;
    } else if (std::sscanf(line, "Size: %ld kB", &value) == 1) {
      size = value;
    } else if (std::sscanf(line, "Rss: %ld kB", &value) == 1) {
      resident = value;
    } else if (std::strncmp(line, "VmFlags:", 8) == 0) {
      if (inHeap && std::strstr(line, " hg") != nullptr) {
        heap.sizeKb += size;
        heap.residentKb += resident;
      }
      inHeap = false;
    }
  }
  std::fclose(maps);
  return heap;
}

// Sizes from a few bytes to 2 MB, mixed.
size_t BlockSize(size_t i) { return (i * 104729) % (2 << 20) + 16; }

}  // namespace

int main() {
  // The reserve is 240 MB past the heap's first 16 MB, cut to whole 2 MB spans.
  HugePageHeap reserve = ReadHugePageHeap();
  if (reserve.sizeKb < 200 * 1024) return 2;
  if (reserve.residentKb != 0) return 3;
  // Blocks of every size, taken and freed in turn, send the C library through its free lists and into the
  // reserve.
  std::vector<unsigned char*> blocks;
  for (size_t i = 0; i < 64; ++i) {
    size_t size = BlockSize(i);
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    std::memset(block, static_cast<int>(i & 0xFF), size);
    blocks.push_back(block);
  }
  for (size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  auto* grown = static_cast<unsigned char*>(std::malloc(24 << 20));
  std::memset(grown, 0xA5, 24 << 20);
  for (size_t i = 0; i < (24 << 20); i += 509)
    if (grown[i] != 0xA5) return 4;
  std::free(grown);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    size_t size = BlockSize(i);
    for (size_t at = 0; at < size; at += 509)
      if (blocks[i][at] != (i & 0xFF)) return 4;
    std::free(blocks[i]);
  }
  return 0;
}
