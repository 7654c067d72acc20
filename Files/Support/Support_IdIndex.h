// An index from 32-bit ids to array places in one open-addressed array, for ids that outside data gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Ids go where the keyed id hash puts them, so no set of ids (a saved game's) can be chosen to share one probe
// run, while ids given in turn stay neighbours and a walk through them reads memory it has just read.
class IdIndex {
 public:
  void Clear();
  // Room for this many ids without growing.
  void Reserve(size_t count);
  // Adds the id with its place (0 or more) unless the id is there already; false then.
  bool TryAdd(int32_t id, int32_t place);
  // The place of the id, -1 when it is not there.
  int32_t Find(int32_t id) const;

 private:
  struct Slot {
    int32_t id;
    int32_t place;  // -1: empty
  };
  uint32_t Home(int32_t id) const;
  void Grow(size_t slots);

  std::vector<Slot> m_slots;  // a power of two of them, at most half used
  size_t m_count = 0;
};
