// The scrambling of the skeleton and atlas texts stored in a game file's skeletal sprites, shared by the
// runner (which unscrambles) and the test game builder (which scrambles). An 8-bit running key starts at
// the seed for each text; each byte is offset by the key, and the key then becomes key x (key + 1).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kSkeletonTextSeed = 42;

inline uint8_t SkeletonText_NextKey(uint8_t key) { return static_cast<uint8_t>(key * (key + 1)); }

inline void SkeletonText_Unscramble(uint8_t* bytes, size_t length) {
  uint8_t key = kSkeletonTextSeed;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] - key);
    key = SkeletonText_NextKey(key);
  }
}

inline void SkeletonText_Scramble(uint8_t* bytes, size_t length) {
  uint8_t key = kSkeletonTextSeed;
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + key);
    key = SkeletonText_NextKey(key);
  }
}
