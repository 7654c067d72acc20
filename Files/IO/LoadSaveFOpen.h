// The save-area sandbox and whole-file access, and the handles behind the script file built-ins. What a
// game reads comes from its own folder (the bundle) or its save area; what it writes goes only into the
// save area. Game-supplied names may use '\' or '/' and are normalised before any test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Files and folders the player picked in a system dialog; these pass the mappers as they are. Newest
// first, one entry for each path and kind (a path given again, however spelt, adds nothing); never emptied
// during a run.
struct DialogFile {
  DialogFile* next;
  char* path;   // full, normalised
  bool folder;  // a folder entry admits everything below it
};
extern DialogFile* g_OpenDialogFiles;
extern DialogFile* g_SaveDialogFiles;
void LoadSave_AddDialogFile(DialogFile** list, const char* path, bool folder);
void LoadSave_FreeDialogFiles(DialogFile** list);

// The folders the mappers work with, as the run that keeps them hands them over: the game's folder (each
// ending with '/'; "./" while no hook is installed), the save area (null when there is none), and the
// working folder the bundle mapper admits besides the game's (null or empty for none).
struct LoadSaveFolders {
  const char* (*game)();
  const char* (*save)();
  const char* (*working)();
};
void LoadSave_SetFolderHooks(const LoadSaveFolders& folders);

// The full path of a name as the mappers test it: '\' read as '/', relative to the current folder, "."
// and ".." collapsed without asking the file system.
std::string LoadSave_FullPath(const char* name);

// The mappers write the full path of name inside the game folder (bundle) or the save area into out, or
// an empty text when the name is refused, null, or the path does not fit in size bytes. The save-area
// mapper reports a refused name with "Error! not allowing save with filename '%s'\n". True when mapped.
// A name that maps onto the save area's own folder ("", ".", "sub/..") is refused by the save-area mapper:
// a file written there would take the folder's place, and deleting it would delete every save.
bool LoadSave_GetBundlePath(char* out, int32_t size, const char* name);
bool LoadSave_GetSavePath(char* out, int32_t size, const char* name);
// The save-area mapper for a name that stands for a folder which may be the save area itself (where to
// unpack an archive, where a game keeps its saves, whether a folder exists).
bool LoadSave_GetSaveFolderPath(char* out, int32_t size, const char* name);

// A new block with the bytes of exactly that path and a zero byte after them (so an empty file gives a
// 1-byte block); the byte count through size. Null, size untouched, when it is not a readable file. A stop,
// when given, is asked between two pieces of the read (16 MB each): once it says yes the read is given up,
// null with errno ECANCELED (the caller's run is ending).
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size, bool (*stop)() = nullptr);
uint8_t* LoadSave_LoadFromSaveArea(const char* name, int32_t* size, bool (*stop)() = nullptr);
uint8_t* LoadSave_LoadFromBundle(const char* name, int32_t* size, bool (*stop)() = nullptr);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// The one way a whole file is written into the save area: the bytes under name, the folders of its path
// made, through LoadSave_ReplaceFile, so that the file is there whole or not at all and an older file of the
// name stays whole until the new one is. A write that fails is said on the diagnostics console ("Failed to
// write file PATH: REASON"; the mapper already says when the name is refused). False then.
bool LoadSave_SaveFile(const char* name, const void* bytes, int32_t size);
// The same for a name the caller already mapped (LoadSave_WritePath, folders made): the path itself.
bool LoadSave_SaveMappedFile(const std::string& path, const void* bytes, int32_t size);
// Writes the bytes to exactly that path (already mapped by the caller) through LoadSave_ReplaceFile; false,
// after a perror line, when it cannot be written whole.
bool _WriteFile(const char* path, const void* bytes, int32_t size);
// Writes the bytes to exactly that path (already mapped) so that a crash or a full disk never leaves half a
// file in place of the old one: a temporary file in the same folder, flushed to the disk, renamed over it.
// False, with errno telling why and the old file untouched, when any step fails.
bool LoadSave_ReplaceFile(const char* path, const void* bytes, int32_t size);
// The same for a file written bit by bit: a new temporary file beside path, written through the stream;
// null, with errno telling why, when it cannot be made (EISDIR when path is a folder, which the file could
// never replace). Where the file system allows it the file has no name until it is finished, so that a run
// that is killed leaves nothing; through temporary comes the name it is to take then (or already has).
// Finishing closes the stream and, when keep, moves the file over path once every byte has reached the disk;
// otherwise, or when any step fails (false, with errno telling why), the temporary file is removed and path
// stays as it was.
std::FILE* LoadSave_OpenBeside(const char* path, std::string* temporary);
bool LoadSave_FinishBeside(std::FILE* file, const std::string& temporary, const char* path, bool keep);
// Whether a file name (without its folder) bears the mark of those temporary files, whichever run named it:
// one being finished now, or one a run that was killed left behind. No name a game gives can reach a file
// that bears it, so none is ever a file of the game's. (On a file system that takes no backslash in a name
// the temporary files go without the mark, and a listing shows them as any other name.)
bool LoadSave_IsBesideName(std::string_view name);
// Removes, in folder and every folder below it (never through a link), the marked temporary files of runs
// no longer running: what a run killed while it gave a file its name left, or one that wrote where files
// cannot be without a name. No game could list or remove them, so they would stay for good.
void LoadSave_RemoveLeftBeside(const char* folder);
// Many files written together (an archive's entries) reach the disk together rather than each on its own,
// and none has a name until all of them are placed. Each is opened with LoadSave_OpenBeside and closed with
// LoadSave_KeepBeside, which adds it to *kept when keep and every byte was written (otherwise nothing of it
// is left: false, with errno telling why). A kept file stays open without a name where the file system
// allows that, so that a run killed before the placing leaves nothing; past a few hundred such files, and
// where files cannot be without a name, it has its temporary name (which may differ from the one it was
// opened with: a run that was killed may have left that name).
// LoadSave_PlaceBeside then brings all the kept files to the disk with one flush of each file system they lie
// on, moves each over its path, and flushes those file systems once more, so that the new names last too:
// for each file, whether it took its place (none does when the first flush fails, and nothing of them is
// left). LoadSave_DropBeside gives up kept files that are not to be placed. Either ends the kept files: the
// list is done with.
struct LoadSaveKept {
  std::string temporary;  // the name the file has, or takes before it is moved over path
  std::string path;
  int held = -1;  // the file while it has no name, held open; -1 once it has one
};
bool LoadSave_KeepBeside(std::FILE* file, LoadSaveKept entry, bool keep, std::vector<LoadSaveKept>* kept);
std::vector<bool> LoadSave_PlaceBeside(const std::vector<LoadSaveKept>& kept);
void LoadSave_DropBeside(const std::vector<LoadSaveKept>& kept);
// The path a name is read from: its save-area path when the file is there, else its game-folder path when
// it is there, else empty.
std::string LoadSave_ReadPath(const char* name);
// The save-area path of a name (its folders made when makeFolders); empty when the sandbox refuses it.
std::string LoadSave_WritePath(const char* name, bool makeFolders);
// The save-area path of a folder name that may be the save area itself; empty when the sandbox refuses it.
std::string LoadSave_FolderPath(const char* name);
// Opens a path the save-area mapper gave (LoadSave_WritePath) to change the file in place, with open's flags
// (O_CREAT makes it): the links along the path are resolved and tested once more, and the file is then
// reached one folder at a time from the save area without following any link, so that a link put along the
// path after the test leads nowhere. A path outside the save area (a file the player picked) opens as it
// is. The descriptor, or -1 with errno telling why (EACCES when the path leads out of the save area).
int LoadSave_OpenInPlace(const char* path, int flags);
// Makes sure a file that is only in the game's folder has its copy in the save area, so that it can be
// written on from where it left off. False when the copy could not be written (LoadSave_SaveFile: said, and
// nothing of it left).
bool LoadSave_CopyBundleToSaveArea(const char* name);
// File-system operations on game-supplied names: tests look in the save area and then in the game's
// folder, changes happen only in the save area.
bool LoadSave_FileExists(const char* name);
bool LoadSave_DeleteFile(const char* name);
// Renames a file of the save area to the save-area path of the new name.
bool LoadSave_RenameFile(const char* from, const char* to);
// Copies the source (the save area's file, else the game folder's) to the save-area path of the
// destination, its folders made, with LoadSave_SaveFile: an older destination stays whole unless the copy is;
// 0 when copied, else -1 after a line on the diagnostics console.
int32_t LoadSave_CopyFile(const char* source, const char* destination);
bool LoadSave_DirectoryExists(const char* name);
bool LoadSave_CreateDirectory(const char* name);
// Deletes the save-area folder with everything in it, read-only files included; never the save area itself.
bool LoadSave_DestroyDirectory(const char* name);
// The attribute bits (Support_File.h) of the save area's entry, else the game folder's; 0 when neither
// has it.
int32_t LoadSave_FileAttributes(const char* name);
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
// A read-only handle over a tracked block of at least size + 1 bytes, which the handle takes over; text
// skips a UTF-8 byte order mark.
CFileHandle* File_OpenBlock(uint8_t* block, int32_t size, bool text);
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
