// A minimal local stand-in for the platform layer's ini files and whole-file access, with the same names
// and signatures, until that layer is built; the game file loader is written against these names.
#pragma once

#include <cstdint>

extern char* g_WorkingDirectory;  // the game data file's folder with its last separator, or null

bool LoadSave_GetBundlePath(char* out, int32_t size, const char* name);
bool LoadSave_GetSavePath(char* out, int32_t size, const char* name);
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size);
uint8_t* LoadSave_LoadFromSaveArea(const char* name, int32_t* size);
uint8_t* LoadSave_LoadFromBundle(const char* name, int32_t* size);
bool LoadSave_BundleFileExists(const char* name);
void LoadSave_PlatformInit();
bool FileM_FileExists(const char* path);

struct IniKey {
  IniKey* next;
  char* key;
  char* value;
};
struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class CIniFile {
 public:
  CIniFile() = default;
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;
  bool Open(const char* fileName, bool log);
  IniKey* FindKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* def) const;
  int32_t ReadInt(const char* section, const char* key, int32_t def) const;

 private:
  IniSection* m_sections = nullptr;
};
