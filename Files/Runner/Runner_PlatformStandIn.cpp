// A minimal local stand-in for the platform layer's ini files and whole-file access (see the header).
#include "Files/Runner/Runner_PlatformStandIn.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Platform/MemoryManager.h"

// Maps names to absolute paths, reads whole files into memory-manager blocks and parses ini text
// into linked lists. Bundle names resolve against the process's current directory, while the save
// area refuses every name, so files are read through the bundle functions. CIniFile::Open uses the
// same bundle loader, and its lookups then walk lists that hold the newest entry first.
char* g_WorkingDirectory = nullptr;

namespace {

bool Map(char* out, int32_t size, const char* name) {
  // Emptied first so that every failure leaves a terminated string, which callers that ignore the
  // result depend on.
  if (size > 0) out[0] = '\0';
  if (name == nullptr || *name == '\0') return false;
  std::error_code error;
  // The name is normalised as text, without looking at the disk: "a/../b" becomes "b" under the
  // current directory, and symbolic links are not resolved.
  std::string full = std::filesystem::absolute(name, error).lexically_normal().string();
  // The terminator needs room too: a buffer of 2048 takes a path of up to 2047 bytes. A longer one
  // is refused, not cut, since a cut path could name another file.
  if (error || full.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

}  // namespace

bool LoadSave_GetBundlePath(char* out, int32_t size, const char* name) { return Map(out, size, name); }

bool LoadSave_GetSavePath(char* out, int32_t size, const char* name) {
  if (size > 0) out[0] = '\0';
  return false;
}

// Returns a block the caller must free, or null with *size untouched. An empty file is a success:
// a one-byte block and size 0.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  struct stat info;
  // The open handle is examined, so the answer is about the very file being read. Directories and
  // devices are turned away, and the size limit keeps the length within int32_t with room for the
  // extra byte.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX - 16) {
    std::fclose(file);
    return nullptr;
  }
  uint32_t length = static_cast<uint32_t>(info.st_size);
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(length + 1, false));
  size_t got = std::fread(block, 1, length, file);
  // A file that shrank after its size was taken gives a short read, which counts as failure so
  // that no uninitialised bytes are handed out.
  bool ok = got == length && std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) {
    MemoryManager_Free(block);
    return nullptr;
  }
  // This byte is not part of *size; it lets text files be used as C strings, as CIniFile::Open
  // does when it logs one.
  block[length] = 0;
  *size = static_cast<int32_t>(length);
  return block;
}

uint8_t* LoadSave_LoadFromSaveArea(const char*, int32_t*) { return nullptr; }

uint8_t* LoadSave_LoadFromBundle(const char* name, int32_t* size) {
  char path[2048];
  return Map(path, sizeof path, name) ? LoadSave_ReadWholeFile(path, size) : nullptr;
}

bool LoadSave_BundleFileExists(const char* name) {
  char path[2048];
  if (!Map(path, sizeof path, name)) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void LoadSave_PlatformInit() {}

bool FileM_FileExists(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

CIniFile::~CIniFile() {
  // Each node is unlinked before it is freed, so next is never read from freed memory. The strings
  // are memory-manager blocks and the nodes come from new, so each goes back its own way.
  while (IniSection* s = m_sections) {
    m_sections = s->next;
    while (IniKey* k = s->keys) {
      s->keys = k->next;
      MemoryManager_Free(k->key);
      MemoryManager_Free(k->value);
      delete k;
    }
    MemoryManager_Free(s->name);
    delete s;
  }
}

// Sections "[name]" and lines "key = value" (a value may be quoted; '#' and ';' start comments); later
// entries are found first.
bool CIniFile::Open(const char* fileName, bool log) {
  int32_t size = 0;
  uint8_t* text = LoadSave_LoadFromBundle(fileName, &size);
  if (text == nullptr) return false;
  if (log) g_Console->Output("%s file contents: %s\n", fileName, reinterpret_cast<const char*>(text));
  std::string all(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  MemoryManager_Free(text);
  IniSection* current = nullptr;
  size_t at = 0;
  auto trim = [](std::string s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  // A last line without a newline ends at the text's size, and at then moves one past it, which
  // stops the loop.
  while (at <= all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = trim(all.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // An unclosed section name ends the parsing, but the entries read so far stay and the result
      // is still true.
      if (close == std::string::npos) break;
      current = new IniSection{m_sections, nullptr, StringDuplicate(line.substr(1, close - 1).c_str())};
      m_sections = current;
      continue;
    }
    size_t eq = line.find('=');
    // Keys ahead of the first section have nowhere to go and are dropped, as are lines without
    // '='.
    if (current == nullptr || eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    // Quotes protect comment signs: "a#b" in quotes stays whole, while an unquoted 7 ; note
    // becomes 7. Without a closing quote the rest of the line is the value.
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
      size_t close = value.find(value[0], 1);
      value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      size_t comment = value.find_first_of("#;");
      if (comment != std::string::npos) value = trim(value.substr(0, comment));
    }
    // An empty value is not stored, so looking it up gives the caller's default, or an earlier
    // value of the same key.
    if (value.empty()) continue;
    current->keys = new IniKey{current->keys, StringDuplicate(key.c_str()), StringDuplicate(value.c_str())};
  }
  return true;
}

IniKey* CIniFile::FindKey(const char* section, const char* key) const {
  for (IniSection* s = m_sections; s != nullptr; s = s->next) {
    if (std::strcmp(s->name, section) != 0) continue;
    for (IniKey* k = s->keys; k != nullptr; k = k->next)
      if (std::strcmp(k->key, key) == 0) return k;
    // The search ends at the newest section of that name. If a name occurs twice, the keys of the
    // earlier section are not found, even when the later one lacks them.
    return nullptr;
  }
  return nullptr;
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* def) const {
  IniKey* k = FindKey(section, key);
  // The text belongs to this object and is freed with it, so a caller that needs it longer must
  // copy it.
  return k != nullptr ? k->value : def;
}

int32_t CIniFile::ReadInt(const char* section, const char* key, int32_t def) const {
  IniKey* k = FindKey(section, key);
  // The default stands in for a missing key only; a value that does not begin with a number gives
  // 0.
  return k != nullptr ? std::atoi(k->value) : def;
}
