// Files and folders: path splitting, existence tests, folder creation and tree deletion, and the run's own
// temporary folder. Every text result is a new tracked block the caller frees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

char* FileM_GetCurrentDirectory();
// A regular file (not a folder, device, pipe or socket) that can be looked at.
bool FileM_FileExists(const char* path);
bool FileM_DirectoryExists(const char* path);
// The text before the last '\' (or, when there is none, the last '/'); empty when there is no separator
// or it is the first character.
char* FileM_GetFilePath(const char* path);
// The text after that separator; the whole text when there is none.
char* FileM_GetFileName(const char* path);
// The last '.' of the file name and what follows; empty when the name has none.
char* FileM_GetExtension(const char* path);
// A drive prefix such as "C:"; empty when there is none.
char* FileM_GetDrive(const char* path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool FileM_CreateDirectory(const char* path);
// Deletes the folder with everything in it, never following a symbolic link out of it; true when the
// folder itself was removed.
bool FileM_DeleteDirectory(const char* path);

// Attribute bits as the file built-ins report them: read-only 1 (no one may write it), hidden 2 (the name
// begins with '.'), system 4 (never set here), folder 16, archive 32 (every plain file).
constexpr int32_t kFileAttributeReadOnly = 1;
constexpr int32_t kFileAttributeHidden = 2;
constexpr int32_t kFileAttributeSystem = 4;
constexpr int32_t kFileAttributeFolder = 16;
constexpr int32_t kFileAttributeArchive = 32;
// The attribute bits of what the path names, -1 when nothing is there.
int32_t FileM_GetAttributes(const char* path);
// Whether an entry with the attributes passes a search for the requested ones: a folder only when 16 is
// asked for; anything else when nothing but 16 is asked for, or when one asked bit is set on it.
bool FileM_AttributeMatch(int32_t attributes, int32_t requested);
// A file-name pattern as Windows matches it, letters of either case alike: '*' any run, '?' one
// character, and a pattern ending in ".*" also matches names without that part ("*.*" matches all).
bool FileM_WildcardMatch(const char* pattern, const char* name);
// Appends to names the entries of the folder of the pattern path whose names match its last part and
// whose attributes pass the filter, "." and ".." never, names already listed not again.
void FileM_FindFiles(const char* patternPath, int32_t requested, std::vector<std::string>* names);

// The run's private temporary folder: made at run initialisation, deleted with its contents at shut-down.
void FileM_InitTempDirectory();
char* FileM_GetTempDirectory();  // a copy of its path, or null when there is none
void FileM_DeleteTempDirectory();

// Creates every folder of the path before its last '\' (or '/'); nothing when there is no separator.
// The path is taken as it is: callers pass paths the sandbox has already mapped.
void File_CreateDirectoriesFor(const char* path);
