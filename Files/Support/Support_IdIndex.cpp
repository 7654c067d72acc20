// The id index: linear probing over a power-of-two array kept at most half full.
#include "Files/Support/Support_IdIndex.h"

#include <algorithm>
#include <bit>

#include "Files/Support/Support_Digest.h"

namespace {
// Keeps each id in one slot, found by linear probing from its keyed hash. TryAdd grows the array
// before it probes, so at least half the slots stay empty and each probe loop ends at an empty
// one. Ids can't be removed singly; Clear empties every slot but keeps the array.
constexpr size_t kFirstSlots = 16;
}  // namespace

uint32_t IdIndex::Home(int32_t id) const {
  return static_cast<uint32_t>(KeyedHash_Id(static_cast<uint32_t>(id))) & static_cast<uint32_t>(m_slots.size() - 1);
}

void IdIndex::Clear() {
  for (Slot& slot : m_slots) slot.place = -1;
  m_count = 0;
}

void IdIndex::Reserve(size_t count) {
  size_t slots = std::bit_ceil(std::max(kFirstSlots, count * 2));
  if (slots > m_slots.size()) Grow(slots);
}

void IdIndex::Grow(size_t slots) {
  // Home masks with the array's size, so a new size moves ids and each one is placed again.
  std::vector<Slot> old(slots, Slot{0, -1});
  old.swap(m_slots);
  for (const Slot& slot : old) {
    if (slot.place < 0) continue;
    uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
    uint32_t i = Home(slot.id);
    while (m_slots[i].place >= 0) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

bool IdIndex::TryAdd(int32_t id, int32_t place) {
  // With 16 slots the ninth id gives 18 > 16, and the array doubles to 32.
  if ((m_count + 1) * 2 > m_slots.size()) Grow(std::max(kFirstSlots, m_slots.size() * 2));
  uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  uint32_t i = Home(id);
  for (; m_slots[i].place >= 0; i = (i + 1) & mask)
    if (m_slots[i].id == id) return false;
  m_slots[i] = Slot{id, place};
  ++m_count;
  return true;
}

int32_t IdIndex::Find(int32_t id) const {
  if (m_slots.empty()) return -1;
  uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  for (uint32_t i = Home(id); m_slots[i].place >= 0; i = (i + 1) & mask)
    if (m_slots[i].id == id) return m_slots[i].place;
  return -1;
}
