// The save-area sandbox and whole-file access, and the handles behind the script file built-ins. What a
// game reads comes from its own folder (the bundle) or its save area; what it writes goes only into the
// save area. Game-supplied names may use '\' or '/' and are normalised before any test.
#pragma once

#include <cstdint>
#include <string>

// Files and folders the player picked in a system dialog; these pass the mappers as they are. Newest
// first; never emptied during a run.
struct DialogFile {
  DialogFile* next;
  char* path;   // full, normalised
  bool folder;  // a folder entry admits everything below it
};
extern DialogFile* g_OpenDialogFiles;
extern DialogFile* g_SaveDialogFiles;
void LoadSave_AddDialogFile(DialogFile** list, const char* path, bool folder);
void LoadSave_FreeDialogFiles(DialogFile** list);

// The full path of a name as the mappers test it: '\' read as '/', relative to the current folder, "."
// and ".." collapsed without asking the file system.
std::string LoadSave_FullPath(const char* name);

// The mappers write the full path of name inside the game folder (bundle) or the save area into out, or
// an empty text when the name is refused, null, or the path does not fit in size bytes. The save-area
// mapper reports a refused name with "Error! not allowing save with filename '%s'\n". True when mapped.
bool LoadSave_GetBundlePath(char* out, int32_t size, const char* name);
bool LoadSave_GetSavePath(char* out, int32_t size, const char* name);

// A new block with the bytes of exactly that path and a zero byte after them (so an empty file gives a
// 1-byte block); the byte count through size. Null, size untouched, when it is not a readable file.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size);
uint8_t* LoadSave_LoadFromSaveArea(const char* name, int32_t* size);
uint8_t* LoadSave_LoadFromBundle(const char* name, int32_t* size);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Writes the bytes under name into the save area, creating the folders of its path; false when the name
// is refused or the file cannot be written whole.
bool LoadSave_SaveFile(const char* name, const void* bytes, int32_t size);
// Writes the bytes to exactly that path (already mapped by the caller); false, after a perror line, when
// the file cannot be opened, and false when it cannot be written whole.
bool _WriteFile(const char* path, const void* bytes, int32_t size);
// Writes the bytes to exactly that path (already mapped) so that a crash or a full disk never leaves half a
// file in place of the old one: a temporary file in the same folder, flushed to the disk, renamed over it.
// False, with errno telling why and the old file untouched, when any step fails.
bool LoadSave_ReplaceFile(const char* path, const void* bytes, int32_t size);
void LoadSave_PlatformInit();

// One open script file: the whole file held in memory with a position. Writes stay in memory until
// File_Close saves them into the save area.
struct CFileHandle {
  uint8_t* data;       // tracked block of at least capacity bytes
  int32_t capacity;
  int32_t size;        // bytes of data
  int32_t position;
  bool textMode;
  bool writable;
  char* name;          // as opened; writable handles only
};

// Mode letters in any order: 'r' and 'a' read the file (bundle first, then the save area), 'w', 'a' and
// '+' make the handle writable, 'a' starts at the end, 't' skips a UTF-8 byte order mark. Null when a
// read-only open finds the file nowhere.
CFileHandle* File_Open(const char* name, const char* mode);
// A writable handle saves its bytes under its name into the save area; the handle is freed. False when
// that save failed.
bool File_Close(CFileHandle* handle);
int32_t File_Tell(const CFileHandle* handle);
// whence 0 from the start, 1 from the position, 2 from the end; below 0 is taken as 0; another whence moves
// nothing. Returns the position.
int32_t File_Seek(CFileHandle* handle, int32_t offset, int32_t whence);
bool File_Eof(const CFileHandle* handle);
bool File_Eoln(const CFileHandle* handle);
// The byte at the position, advancing one; past the end 255, and the position still advances.
int32_t File_ReadByte(CFileHandle* handle);
// Skips white space and reads a number as strtod does; returns the characters used (0, nothing moved,
// when there is no number).
int32_t File_ReadReal(CFileHandle* handle, double* value);
int32_t File_ReadBytes(void* destination, int32_t elementSize, int32_t count, CFileHandle* handle);
// Writes at the position of a writable handle, growing it; returns the bytes written.
int32_t File_WriteBytes(CFileHandle* handle, const void* bytes, int32_t length);
