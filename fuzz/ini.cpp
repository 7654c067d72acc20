// Feeds arbitrary text to the ini scanner, then looks up, edits and writes what it found.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CIniFile ini;
  ini.OpenFromString(text.c_str());
  for (const IniSection* section = ini.FindSection("s"); section != nullptr; section = nullptr)
    for (const IniKey* key = section->keys; key != nullptr; key = key->next) ini.ReadInt("s", key->key, 0);
  ini.WriteString("s", "k", text.c_str());
  ini.DeleteKey("s", "a");
  ini.DeleteSection("t");
  MemoryManager_Free(ini.WriteFile());  // no name: never saved

  // The written text is read again like any other.
  char* first = ini.WriteFile();
  CIniFile again;
  again.OpenFromString(first);
  MemoryManager_Free(first);
  return 0;
}
