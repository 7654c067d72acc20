// The achievement cache: achievement and score posts waiting for the platform's achievement service, kept
// between runs in the save area's "playerachievementcache.dat". Here there is no such service, so
// achievements are never available: the cache only travels from the file at start-up back to it at
// shut-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AchievementCacheEntry {
  int32_t kind;         // 1 a score (value an integer), 2 and 3 achievements (value a float)
  std::string name;
  uint32_t valueBits;   // the value's 32 raw bits
};

// Empties the cache and clears the achievements-available flag (module start).
void AchievementCache_Reset();
// Reads the file into an empty cache; a missing file leaves it empty, a record cut short ends the reading.
void AchievementCache_Load();
// Writes every entry in order: kind (u32), the name and its zero byte, the value bits (all little-endian).
// An empty cache is an empty file.
void AchievementCache_Save();
const std::vector<AchievementCacheEntry>& AchievementCache_Entries();
// The per-frame upload step: nothing unless achievements are available and an entry waits.
void AchievementCache_Update();
// The records' bytes as the file holds them, and the entries such bytes hold.
std::vector<uint8_t> AchievementCache_Encode(const std::vector<AchievementCacheEntry>& entries);
std::vector<AchievementCacheEntry> AchievementCache_Decode(const uint8_t* bytes, size_t size);
