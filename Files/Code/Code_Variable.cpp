// The user variable name table, with a hash of the names beside it so that finding a name does not walk
// the table (the first index of a name is the one kept, as an ordered search would find).
#include "Files/Code/Code_Variable.h"

#include <string_view>
#include <unordered_map>

#include "Files/Base/Base_Strings.h"
#include "Files/Support/Support_Digest.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace {

struct UserNames {
  char** names = nullptr;  // tracked copies; null for an empty slot
  int32_t count = 0;
  int32_t capacity = 0;
  // name -> first index; names come from texts a game reads, so no set of them may share a bucket
  std::unordered_map<std::string_view, int32_t, KeyedHash>* index = nullptr;
};
// Never destroyed: the names are needed until the process ends, save loads included.
UserNames g_UserNames;

int32_t Append(const char* name) {
  UserNames& t = g_UserNames;
  if (t.count == t.capacity) {
    int32_t capacity = t.capacity == 0 ? 1024 : t.capacity * 2;
    t.names = static_cast<char**>(
        MemoryManager_ReAlloc(t.names, static_cast<uint32_t>(capacity) * sizeof(char*), __FILE__, __LINE__));
    t.capacity = capacity;
  }
  char* copy = StringDuplicate(name);
  t.names[t.count] = copy;
  if (copy != nullptr) {
    if (t.index == nullptr) t.index = new std::unordered_map<std::string_view, int32_t, KeyedHash>();
    t.index->emplace(std::string_view(copy), t.count);  // keeps an earlier index of the same name
  }
  return kUserVariableBase + t.count++;
}

}  // namespace

int32_t Code_Variable_Find(const char* name) {
  if (name == nullptr || g_UserNames.index == nullptr) return -1;
  auto found = g_UserNames.index->find(std::string_view(name));
  return found != g_UserNames.index->end() ? kUserVariableBase + found->second : -1;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
  int32_t id = Variable_FindBuiltIn(name);
  return id >= 0 ? id : Code_Variable_FindOrAddUser(name);
}

int32_t Code_Variable_FindOrAddUser(const char* name) {
  if (name == nullptr) return Append(nullptr);
  int32_t id = Code_Variable_Find(name);
  return id >= 0 ? id : Append(name);
}

const char* Code_Variable_GetName(int32_t id) {
  if (id < kUserVariableBase) return Variable_GetBuiltInName(id);
  int32_t index = id - kUserVariableBase;
  if (index >= g_UserNames.count) return "<unknown variable>";
  const char* name = g_UserNames.names[index];
  return name != nullptr ? name : "";
}

int32_t Code_Variable_Count() { return g_UserNames.count; }

void Code_Variable_Free() {}
