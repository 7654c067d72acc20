// Limits several modules share, each in one place.
#pragma once

#include <cstdint>

// The largest block, in bytes, that the runner asks the memory manager for: just under 2 GB, so that the
// size with the block's 16-byte header still fits the header's 31-bit size field. Containers, texts and
// grown buffers refuse to grow past it, which ends the program as running out of memory does.
inline constexpr uint32_t kLargestBlock = 0x7FFFFFF0u;
