// CIniFile: an ini text read into linked lists of sections and keys, edited, and written back whole into
// the game's save area. The scanner's rules (comments, quoting, a value only on its key's line, a key that
// may run across lines) decide what games read back, so they are kept exactly.
#pragma once

#include <cstdint>

struct IniKey {
  IniKey* next;
  char* key;
  char* value;  // never null; without the quotes a written value is saved with
  bool quoted;  // written during the run: saved as "value"
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

// Whether the text form holds the name so that it reads back as the same name: a section name ends at its
// ']' and a key at its '='; a line break in either, and a key that begins with '[', '#', ';' or a blank (a
// section, a comment, skipped) or ends with a blank (trimmed), would read back as another name or none.
bool IniSectionNameFits(const char* name);
bool IniKeyNameFits(const char* key);

// New sections and keys go to the head of their list, so the lists hold a file's entries in reverse order
// and, of two with the same name, the later one in the file is found first.
class CIniFile {
 public:
  CIniFile() = default;
  ~CIniFile();  // never writes: callers call WriteFile first when the edits are to be kept
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Reads name from the save area, else from the game folder; a missing file gives an empty ini (false).
  // With log the whole text goes to the diagnostics console first.
  bool Open(const char* fileName, bool log);
  // Parses a copy of the text; such an ini has no name and is never written out.
  bool OpenFromString(const char* text);

  IniSection* FindSection(const char* name) const;
  IniKey* FindKey(const char* section, const char* key) const;
  // The stored value (owned by the ini), or def when the section or key is missing.
  const char* ReadString(const char* section, const char* key, const char* def) const;
  int32_t ReadInt(const char* section, const char* key, int32_t def) const;
  // Section "SYSTEM_COMMAND" is a command: key "INI_FILE_FLUSH" with value "NOW" writes the file at once.
  // False, nothing stored, when the section or key is null or is a name the text cannot hold (IniNameFits).
  // A value is stored up to its first line break: the rest would read back as lines of their own.
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* name);
  // Builds the whole text and, when there are unsaved edits and a name, saves it into the save area; the
  // edits stay unsaved when that fails, so a later call tries again. Returns the text (caller frees).
  char* WriteFile();
  // The file is never written from now on (the file stays as it was; the diagnostics console says so when
  // edits are lost): the ini can still be read, changed and built as a text, as one opened from a string.
  void DropFile();

  bool IsDirty() const { return m_dirty; }
  const char* GetFileName() const { return m_fileName; }

 private:
  void Clear();
  bool Parse();
  void SkipBlanks();
  bool ReadSection();
  IniKey* ReadKey();

  char* m_fileName = nullptr;
  int32_t m_textSize = 0;
  IniSection* m_sections = nullptr;
  int32_t m_position = 0;
  char* m_text = nullptr;  // only while parsing
  int32_t m_line = 0;      // only while parsing
  bool m_dirty = false;
};
