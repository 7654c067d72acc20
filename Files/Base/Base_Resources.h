// What the resource tables of every kind share: the name a missing resource goes by, the search by name,
// and the table of resources by index with their names that paths and time lines keep.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Platform/MemoryManager.h"

// The name of a resource that does not exist.
inline constexpr char kUndefinedName[] = "<undefined>";

// The name, or the undefined name for null.
inline const char* Resource_NameOr(const char* name) { return name != nullptr ? name : kUndefinedName; }

// The lowest index below count whose resource is called exactly name; nameOf(i) gives the name of resource
// i, null for an empty slot or one without a name. -1 for none, and for a null name.
template <typename NameOf>
int32_t Resource_FindByName(const char* name, int32_t count, NameOf nameOf) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const char* own = nameOf(i);
    if (own != nullptr && std::strcmp(own, name) == 0) return i;
  }
  return -1;
}

// Resources of one kind by index, each owned with a tracked copy of its name. New ones are appended; a
// deleted one leaves its slot empty, so the others keep their indexes. A module's table lives as long as
// the process and is emptied by the module (Clear), never by its destructor: the memory manager may be gone
// by then.
template <typename T>
class ResourceTable {
 public:
  ResourceTable() = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
  // The resource, or null outside the table or for an empty slot.
  T* Get(int32_t index) const { return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)] : nullptr; }
  bool Exists(int32_t index) const { return Get(index) != nullptr; }
  // The undefined name when the resource does not exist.
  const char* Name(int32_t index) const { return Resource_NameOr(NameOf(index)); }
  int32_t Find(const char* name) const {
    return Resource_FindByName(name, Count(), [this](int32_t i) { return NameOf(i); });
  }

  // Deletes every resource and name, then makes count empty slots (a loaded table).
  void Reset(size_t count) {
    Clear();
    m_items.assign(count, nullptr);
    m_names.assign(count, nullptr);
  }
  // Fills an empty slot; the name is copied.
  void Set(int32_t index, T* item, const char* name) {
    m_items[static_cast<size_t>(index)] = item;
    m_names[static_cast<size_t>(index)] = StringDuplicate(name);
  }
  // Appends the resource under a copy of the name; its index.
  int32_t Add(T* item, const char* name) {
    m_items.push_back(item);
    m_names.push_back(StringDuplicate(name));
    return Count() - 1;
  }
  // The slot of an index inside the table, empty or not, for a resource assigned into it.
  T*& Slot(int32_t index) { return m_items[static_cast<size_t>(index)]; }
  // Deletes the resource and its name; false when it does not exist.
  bool Delete(int32_t index) {
    if (!Exists(index)) return false;
    auto i = static_cast<size_t>(index);
    delete m_items[i];
    m_items[i] = nullptr;
    MemoryManager_Free(m_names[i]);
    m_names[i] = nullptr;
    return true;
  }
  // Deletes every resource and name and gives the memory back.
  void Clear() {
    for (T* item : m_items) delete item;
    for (char* name : m_names) MemoryManager_Free(name);
    m_items = {};
    m_names = {};
  }

 private:
  const char* NameOf(int32_t index) const { return Exists(index) ? m_names[static_cast<size_t>(index)] : nullptr; }

  std::vector<T*> m_items;   // a slot may be null
  std::vector<char*> m_names;  // parallel to m_items; null for an empty slot
};
