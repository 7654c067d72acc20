// Feeds arbitrary text to the ini scanner, then looks up, edits and writes what it found. An empty corpus
// folder is seeded with a few ini texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SeedEmptyCorpus(*argc, *argv,
                        {Bytes("[s]\na=1\nk=value\n[t]\nx = \"quoted\"\n"),
                         Bytes("; a comment\r\n[s]\r\n b = -3 \r\n\r\n[empty]\r\n"), Bytes("key=before any section\n[s")});
  return 0;
}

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
