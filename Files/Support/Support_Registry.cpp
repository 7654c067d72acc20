// The registry store: a list of name and value texts in the order the names were first written.
#include "Files/Support/Support_Registry.h"

#include <strings.h>

#include <string>
#include <vector>

namespace {

struct RegistryEntry {
  std::string name;
  std::string value;
};

// Never freed: the store lives as long as the process, across the runs of game restarts.
std::vector<RegistryEntry>& Entries() {
  static auto* entries = new std::vector<RegistryEntry>();
  return *entries;
}

RegistryEntry* Find(const char* name) {
  for (RegistryEntry& entry : Entries())
    if (strcasecmp(entry.name.c_str(), name) == 0) return &entry;
  return nullptr;
}

}  // namespace

void Registry_Write(const char* name, const char* value) {
  if (name == nullptr) return;
  if (value == nullptr) value = "";
  if (RegistryEntry* entry = Find(name)) {
    entry->value = value;
    return;
  }
  Entries().push_back({name, value});
}

const char* Registry_Read(const char* name) {
  if (name == nullptr) return nullptr;
  RegistryEntry* entry = Find(name);
  return entry != nullptr ? entry->value.c_str() : nullptr;
}
