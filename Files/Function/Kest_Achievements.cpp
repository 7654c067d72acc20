// The achievement cache and the achievement, leaderboard and cloud built-ins. No achievement or cloud service
// exists here: posts are dropped, the service calls do nothing and no cloud event is ever raised.
#include "Files/Function/Kest_Achievements.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Kest_FunctionsHandlers.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Async.h"
#include "Platform/MemoryManager.h"

namespace {

// The per-player prefix of the file name; this platform has one player.
constexpr char kFileName[] = "playerachievementcache.dat";
constexpr size_t kEntryLimit = 2048;

std::vector<AchievementCacheEntry> g_Cache;
// Only an achievement service sets it; none does here.
uint8_t g_AchievementsAvailable = 0;

void PutWord(std::vector<uint8_t>* out, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(word >> shift));
}

uint32_t GetWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

void AchievementCache_Reset() {
  g_Cache.clear();
  g_AchievementsAvailable = 0;
}

std::vector<uint8_t> AchievementCache_Encode(const std::vector<AchievementCacheEntry>& entries) {
  std::vector<uint8_t> out;
  for (const AchievementCacheEntry& e : entries) {
    PutWord(&out, static_cast<uint32_t>(e.kind));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    PutWord(&out, e.valueBits);
  }
  return out;
}

std::vector<AchievementCacheEntry> AchievementCache_Decode(const uint8_t* bytes, size_t size) {
  std::vector<AchievementCacheEntry> entries;
  size_t at = 0;
  while (size - at >= 4) {
    const uint8_t* name = bytes + at + 4;
    const void* end = std::memchr(name, 0, size - at - 4);
    if (end == nullptr) break;
    const size_t nameLength = static_cast<size_t>(static_cast<const uint8_t*>(end) - name);
    const size_t valueAt = at + 4 + nameLength + 1;
    if (size - valueAt < 4) break;
    entries.push_back({static_cast<int32_t>(GetWord(bytes + at)),
                       std::string(reinterpret_cast<const char*>(name), nameLength), GetWord(bytes + valueAt)});
    at = valueAt + 4;
  }
  return entries;
}

void AchievementCache_Load() {
  if (!g_Cache.empty()) return;
  int32_t size = 0;
  uint8_t* block = LoadSave_LoadFromSaveArea(kFileName, &size);
  if (block == nullptr) return;
  // Appended without saving after each one: the file already holds them.
  for (const AchievementCacheEntry& e : AchievementCache_Decode(block, static_cast<size_t>(size)))
    if (g_Cache.size() <= kEntryLimit) g_Cache.push_back(e);
  MemoryManager_Free(block);
}

// A save that cannot write its file is skipped; the failure is said on the diagnostics console.
void AchievementCache_Save() {
  std::vector<uint8_t> bytes = AchievementCache_Encode(g_Cache);
  LoadSave_SaveFile(kFileName, bytes.data(), static_cast<int32_t>(bytes.size()));
}

const std::vector<AchievementCacheEntry>& AchievementCache_Entries() { return g_Cache; }

// Uploads go one entry at a time to an achievement service, which answers for each; with none here,
// achievements are never available and the entries wait in the file.
void AchievementCache_Update() {}

namespace kest {

void AchievementsAvailable(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 0) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  Function_ReturnReal(r, g_AchievementsAvailable);
}

// A post, an increment or a score: a name and a value; dropped while achievements are unavailable.
void AchievementPost(ScriptValue*, const BuiltInArgs& a) {
  if (!a.IsString(0) || !a.IsReal(1)) Error_Runtime("Illegal argument type", false);
}

void AchievementEvent(ScriptValue*, const BuiltInArgs&) {
  g_OutputConsole->Output("Calling F_Kest_AchievementEvent\n");
}

// Two values, or three; a missing third counts as 1.
void MapLeaderboard(ScriptValue*, const BuiltInArgs& a) {
  if (a.Count() != 2 && a.Count() != 3) Error_Runtime("Illegal argument count", false);
}

void CloudFileSave(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 2) {
    Error_Runtime("Illegal argument count", false);
    return;
  }
  if (!a.IsString(0) || !a.IsString(1)) {
    Error_Runtime("Illegal argument type", false);
    return;
  }
  const char* name = a.Text(0) != nullptr ? a.Text(0) : "";
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) {
    g_Console->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  int32_t size = 0;
  uint8_t* block = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (block == nullptr) {
    g_Console->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  Function_ReturnReal(r, Async_NextRequestId());
  MemoryManager_Free(block);
}

void CloudStringSave(ScriptValue* r, const BuiltInArgs& a) {
  if (!a.IsString(0) || !a.IsString(1)) {
    Error_Runtime("Illegal argument type", false);
    return;
  }
  Function_ReturnReal(r, Async_NextRequestId());
}

void CloudSynchronise(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, Async_NextRequestId()); }

}  // namespace kest
