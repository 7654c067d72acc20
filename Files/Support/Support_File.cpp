// The portable half of the file layer: splitting paths and creating the folders of a path.
#include "Files/Support/Support_File.h"

#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"

namespace {

// The separator that splits a path: the last '\', else the last '/'.
const char* LastSeparator(const char* path) {
  // A '/' counts only when the text holds no '\' at all: "a\b/c" splits after "a", so its file
  // name is "b/c".
  const char* at = std::strrchr(path, '\\');
  return at != nullptr ? at : std::strrchr(path, '/');
}

char* Duplicate(const std::string& text) { return StringDuplicate(text.c_str()); }

}  // namespace

char* FileM_GetFilePath(const char* path) {
  if (path == nullptr) return Duplicate("");
  const char* at = LastSeparator(path);
  if (at == nullptr || at == path) return Duplicate("");
  return Duplicate(std::string(path, at));
}

char* FileM_GetFileName(const char* path) {
  if (path == nullptr) return Duplicate("");
  const char* at = LastSeparator(path);
  return Duplicate(at != nullptr ? at + 1 : path);
}

char* FileM_GetExtension(const char* path) {
  if (path == nullptr) return Duplicate("");
  // Only the last component counts: "a.b/c" has no extension.
  const char* name = path;
  // Either separator ends a component here, whichever comes last, unlike the split in
  // LastSeparator.
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = std::strrchr(name, '.');
  return Duplicate(dot != nullptr ? dot : "");
}

char* FileM_GetDrive(const char* path) {
  // The empty test comes first, so path[1] is read only when path[0] is not the terminator.
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return Duplicate("");
  return Duplicate(std::string(path, 2));
}

void File_CreateDirectoriesFor(const char* path) {
  if (path == nullptr) return;
  // At most 2047 characters are kept; a separator beyond them is not seen.
  std::string folder(path, strnlen(path, 2047));
  const char* at = LastSeparator(folder.c_str());
  if (at == nullptr) return;
  // The pointer leads into folder's own buffer, so the length is taken before resize changes it.
  // "save/a/b.txt" leaves "save/a"; "/x" leaves nothing to create.
  folder.resize(static_cast<size_t>(at - folder.c_str()));
  if (!folder.empty()) FileM_CreateDirectory(folder.c_str());
}

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' and '?' over the whole name; a '*' that fails to place moves on by one character and tries again.
bool MatchWhole(const char* pattern, const char* name) {
  // Only the latest '*' is kept for retries. With "*ab" against "aab", 'b' fails on the second
  // 'a', so resume steps to that 'a' and the rest matches.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

bool FileM_WildcardMatch(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  if (MatchWhole(pattern, name)) return true;
  size_t length = std::strlen(pattern);
  if (length < 2 || pattern[length - 2] != '.' || pattern[length - 1] != '*') return false;
  // "*.*" fails on "readme" for want of a dot; cut by two characters it is "*", which matches.
  return MatchWhole(std::string(pattern, length - 2).c_str(), name);
}

bool FileM_AttributeMatch(int32_t attributes, int32_t requested) {
  if ((attributes & kFileAttributeFolder) != 0) return (requested & kFileAttributeFolder) != 0;
  // A request of 0 or 16 filters no plain entry out, so 16 adds folders to the files rather than
  // selecting folders alone.
  if ((requested & ~kFileAttributeFolder) == 0) return true;
  constexpr int32_t kKnown = kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem |
                             kFileAttributeFolder | kFileAttributeArchive;
  return (attributes & requested & kKnown) != 0;
}
