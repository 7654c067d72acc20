// The ini scanner, lookups, edits and the whole-text writer.
#include "Files/Base/IniFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* CopyRange(const char* start, const char* end) {
  auto length = static_cast<size_t>(end - start);
  auto* text = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), false));
  std::memcpy(text, start, length);
  text[length] = '\0';
  return text;
}

void FreeKey(IniKey* key) {
  MemoryManager_Free(key->key);
  MemoryManager_Free(key->value);
  MemoryManager_Free(key);
}

void FreeSection(IniSection* section) {
  while (IniKey* key = section->keys) {
    section->keys = key->next;
    FreeKey(key);
  }
  MemoryManager_Free(section->name);
  MemoryManager_Free(section);
}

bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

CIniFile::~CIniFile() {
  Clear();
  MemoryManager_Free(m_fileName);
}

void CIniFile::Clear() {
  while (IniSection* section = m_sections) {
    m_sections = section->next;
    FreeSection(section);
  }
  MemoryManager_Free(m_text);
  m_text = nullptr;
  m_textSize = 0;
}

bool CIniFile::Open(const char* fileName, bool log) {
  Clear();
  MemoryManager_Free(m_fileName);
  m_fileName = StringDuplicate(fileName);
  m_dirty = false;
  if (fileName == nullptr) return false;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_SaveFileExists(fileName) ? LoadSave_LoadFromSaveArea(fileName, &size)
                                                    : LoadSave_LoadFromBundle(fileName, &size);
  if (bytes == nullptr) return false;
  // The block carries a zero byte after the file's bytes, so the whole text can be printed.
  if (log) g_Console->Output("%s file contents: %s\n", fileName, reinterpret_cast<const char*>(bytes));
  m_text = reinterpret_cast<char*>(bytes);
  m_textSize = size;
  return Parse();
}

bool CIniFile::OpenFromString(const char* text) {
  Clear();
  MemoryManager_Free(m_fileName);
  m_fileName = nullptr;
  m_dirty = false;
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  m_text = CopyRange(text, text + length);
  m_textSize = static_cast<int32_t>(length);
  return Parse();
}

// Blanks and comments: a '#' or ';' met here runs to the end of its line. Lines are counted so a value
// can tell whether it started on its key's line; a CR LF pair, a lone LF and a lone CR each count once.
void CIniFile::SkipBlanks() {
  while (m_position < m_textSize && IsSkippable(m_text[m_position])) {
    char c = m_text[m_position];
    if (c == '#' || c == ';') {
      while (m_position < m_textSize && !IsLineEnd(m_text[m_position])) ++m_position;
      if (m_position >= m_textSize) return;
      if (m_text[m_position] == '\r' && m_position + 1 < m_textSize && m_text[m_position + 1] == '\n') ++m_position;
      ++m_position;
      ++m_line;
      continue;
    }
    if (c == '\n' || (c == '\r' && !(m_position + 1 < m_textSize && m_text[m_position + 1] == '\n'))) ++m_line;
    ++m_position;
  }
}

// At a '[': the name is every byte up to the next ']'. False, ending the parse, when there is none.
bool CIniFile::ReadSection() {
  const char* start = m_text + m_position + 1;
  const char* end = static_cast<const char*>(std::memchr(start, ']', static_cast<size_t>(m_textSize - m_position - 1)));
  if (end == nullptr) return false;
  auto* section = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection), true));
  section->name = CopyRange(start, end);
  section->next = m_sections;
  m_sections = section;
  m_position = static_cast<int32_t>(end - m_text) + 1;
  return true;
}

// A key runs to the next '=' (across lines, if need be). Null with the position at the end when there is
// no '='; null with the position moved on when the key has no value on its line.
IniKey* CIniFile::ReadKey() {
  const char* start = m_text + m_position;
  const char* equals = static_cast<const char*>(std::memchr(start, '=', static_cast<size_t>(m_textSize - m_position)));
  if (equals == nullptr) {
    m_position = m_textSize;
    return nullptr;
  }
  const char* keyEnd = equals;
  while (keyEnd > start && IsSkippable(keyEnd[-1])) --keyEnd;

  m_position = static_cast<int32_t>(equals - m_text) + 1;
  int32_t line = m_line;
  SkipBlanks();
  if (m_line != line) return nullptr;  // an empty value, or only a comment: the key is not stored

  const char* end = m_text + m_textSize;
  const char* valueStart = m_text + m_position;
  const char* valueEnd;
  bool closedQuote = false;
  if (valueStart < end && (*valueStart == '"' || *valueStart == '\'')) {
    char quote = *valueStart++;
    valueEnd = valueStart;
    while (valueEnd < end && *valueEnd != quote && !IsLineEnd(*valueEnd)) ++valueEnd;
    closedQuote = valueEnd < end && *valueEnd == quote;
  } else {
    valueEnd = valueStart;
    while (valueEnd < end && !IsLineEnd(*valueEnd) && *valueEnd != '#' && *valueEnd != ';') ++valueEnd;
  }
  m_position = static_cast<int32_t>(valueEnd - m_text);
  if (closedQuote) {
    while (m_position < m_textSize && !IsLineEnd(m_text[m_position])) ++m_position;  // the rest of the line
  }
  while (valueEnd > valueStart && (valueEnd[-1] == ' ' || valueEnd[-1] == '\t')) --valueEnd;

  auto* key = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey), true));
  key->key = CopyRange(start, keyEnd);
  key->value = CopyRange(valueStart, valueEnd);
  return key;
}

bool CIniFile::Parse() {
  m_position = 0;
  m_line = 0;
  if (m_textSize >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF && static_cast<uint8_t>(m_text[1]) == 0xBB &&
      static_cast<uint8_t>(m_text[2]) == 0xBF)
    m_position = 3;
  SkipBlanks();
  // Everything before the first '[' is ignored, keys included.
  while (m_position < m_textSize && m_text[m_position] != '[') ++m_position;
  if (m_position < m_textSize && ReadSection()) {
    for (;;) {
      SkipBlanks();
      if (m_position >= m_textSize) break;
      if (m_text[m_position] == '[') {
        if (!ReadSection()) break;  // an unmatched '[' ends the text
        continue;
      }
      if (IniKey* key = ReadKey()) {
        key->next = m_sections->keys;
        m_sections->keys = key;
      }
    }
  }
  MemoryManager_Free(m_text);
  m_text = nullptr;
  return true;
}

IniSection* CIniFile::FindSection(const char* name) const {
  for (IniSection* section = m_sections; section != nullptr; section = section->next)
    if (Same(section->name, name)) return section;
  return nullptr;
}

IniKey* CIniFile::FindKey(const char* section, const char* key) const {
  IniSection* found = FindSection(section);
  if (found == nullptr) return nullptr;
  for (IniKey* entry = found->keys; entry != nullptr; entry = entry->next)
    if (Same(entry->key, key)) return entry;
  return nullptr;
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* def) const {
  IniKey* entry = FindKey(section, key);
  return entry != nullptr ? entry->value : def;
}

int32_t CIniFile::ReadInt(const char* section, const char* key, int32_t def) const {
  IniKey* entry = FindKey(section, key);
  return entry != nullptr ? static_cast<int32_t>(std::strtol(entry->value, nullptr, 10)) : def;
}

bool IniSectionNameFits(const char* name) { return name != nullptr && std::strpbrk(name, "]\r\n") == nullptr; }

bool IniKeyNameFits(const char* key) {
  if (key == nullptr || std::strpbrk(key, "=\r\n") != nullptr) return false;
  size_t length = std::strlen(key);
  if (length == 0) return true;
  bool blankEdge = key[0] == ' ' || key[0] == '\t' || key[length - 1] == ' ' || key[length - 1] == '\t';
  return !blankEdge && key[0] != '[' && key[0] != '#' && key[0] != ';';
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value) {
  if (Same(section, "SYSTEM_COMMAND")) {
    m_dirty = true;
    if (Same(key, "INI_FILE_FLUSH") && Same(value, "NOW")) MemoryManager_Free(WriteFile());
    return true;
  }
  if (!IniSectionNameFits(section) || !IniKeyNameFits(key)) return false;
  m_dirty = true;
  IniKey* entry = FindKey(section, key);
  if (entry == nullptr) {
    IniSection* found = FindSection(section);
    if (found == nullptr) {
      found = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection), true));
      found->name = StringDuplicate(section);
      found->next = m_sections;
      m_sections = found;
    }
    entry = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey), true));
    entry->key = StringDuplicate(key);
    entry->next = found->keys;
    found->keys = entry;
  }
  MemoryManager_Free(entry->value);
  if (value == nullptr) value = "";
  entry->value = CopyRange(value, value + std::strcspn(value, "\r\n"));
  entry->quoted = true;
  return true;
}

bool CIniFile::DeleteKey(const char* section, const char* key) {
  IniSection* found = FindSection(section);
  if (found == nullptr) return false;
  for (IniKey** link = &found->keys; *link != nullptr; link = &(*link)->next) {
    if (Same((*link)->key, key)) {
      IniKey* entry = *link;
      *link = entry->next;
      FreeKey(entry);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

bool CIniFile::DeleteSection(const char* name) {
  for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
    if (Same((*link)->name, name)) {
      IniSection* section = *link;
      *link = section->next;
      FreeSection(section);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

char* CIniFile::WriteFile() {
  std::string text;
  for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
    text += '[';
    text += section->name;
    text += "]\r\n";
    for (const IniKey* key = section->keys; key != nullptr; key = key->next) {
      text += key->key;
      text += '=';
      if (key->quoted) text += '"';
      text += key->value;
      if (key->quoted) text += '"';
      text += "\r\n";
    }
  }
  auto* block = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(text.size() + 1), false));
  std::memcpy(block, text.c_str(), text.size() + 1);
  // The name is mapped into the save area (folders made there); the raw name is never used as a path of
  // its own. The new text replaces the old file whole, so a crash never leaves half a file of settings; a
  // write that fails (a full disk, a folder of that name) is said and the ini stays changed.
  if (m_dirty && LoadSave_SaveFile(m_fileName, block, static_cast<int32_t>(text.size()))) m_dirty = false;
  return block;
}

void CIniFile::DropFile() {
  if (m_dirty && m_fileName != nullptr)
    g_Console->Output("Dropped file %s: the code that opened it was cut short\n", m_fileName);
  MemoryManager_Free(m_fileName);
  m_fileName = nullptr;
  m_dirty = false;
}
