// Source positions of bytecode: the debug-line table of a code unit ({code offset, text offset} pairs in
// ascending order) mapped to a line of its source text, with the "#line name number" markers that merged
// texts carry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_VM.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr char kMarker[] = "#line ";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const uint8_t* VM_FindDebugEntry(const VMBuffer* debugLines, int32_t offset) {
  if (debugLines == nullptr || debugLines->m_data == nullptr) return nullptr;
  const uint8_t* found = nullptr;
  for (int32_t at = 0; at + 8 <= debugLines->m_size; at += 8) {
    const uint8_t* entry = debugLines->m_data + at;
    if (static_cast<int32_t>(VM_Get32(entry)) > offset) break;
    found = entry;
  }
  return found;
}

int32_t VM_GetSourceLine(const uint8_t* entry, const char* text, char** nameOut) {
  if (entry == nullptr || text == nullptr) return -1;
  int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t n = VM_Get32(entry + 4);
  if (n > length - 1) n = length - 1;
  if (n < 0) return -1;
  int32_t count = 0;
  for (int64_t p = n - 1; p >= 0; --p) {
    if (text[p] != '\n') continue;
    const char* next = text + p + 1;
    if (std::strncmp(next, kMarker, kMarkerLength) != 0) {
      ++count;
      continue;
    }
    // A marker line: "#line ", the name, white space, the number of the line that follows it.
    const char* name = next + kMarkerLength;
    const char* nameEnd = name;
    while (*nameEnd != '\0' && !IsBlank(*nameEnd)) ++nameEnd;
    const char* number = nameEnd;
    while (*number == ' ' || *number == '\t') ++number;
    if (nameOut != nullptr) {
      size_t size = static_cast<size_t>(nameEnd - name);
      char* copy = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(size + 1), true));
      std::memcpy(copy, name, size);
      *nameOut = copy;
    }
    // The marker's number is whatever the file says: the line is kept inside the 32 bits a report shows.
    int64_t marked = std::clamp<long>(std::strtol(number, nullptr, 10), INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(std::clamp<int64_t>(marked + count - 1, INT32_MIN, INT32_MAX));
  }
  return count + 1;
}

const char* VM_GetSourceLineText(const uint8_t* entry, const char* text) {
  static char line[256];
  if (entry == nullptr || text == nullptr) return "<unknown source line>";
  // The text offset counts bytes here too, as for the line number: counted in characters it would name a
  // later line of a text with characters of more than one byte before it.
  int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t n = VM_Get32(entry + 4);
  if (n > length - 1) n = length - 1;
  const char* lineStart = text;
  for (int64_t p = n - 1; p >= 0; --p)
    if (text[p] == '\n') {
      lineStart = text + p + 1;
      break;
    }
  size_t end = std::strcspn(lineStart, "\r\n");
  size_t used = Utf8_CutLength(lineStart, end, sizeof line - 1);
  std::memcpy(line, lineStart, used);
  line[used] = '\0';
  return line;
}
