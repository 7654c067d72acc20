// Files and folders: path splitting, existence tests, folder creation and tree deletion, and the run's own
// temporary folder. Every text result is a new tracked block the caller frees.
#pragma once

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

// The run's private temporary folder: made at run initialisation, deleted with its contents at shut-down.
void FileM_InitTempDirectory();
char* FileM_GetTempDirectory();  // a copy of its path, or null when there is none
void FileM_DeleteTempDirectory();

// Creates every folder of the path before its last '\' (or '/'); nothing when there is no separator.
// The path is taken as it is: callers pass paths the sandbox has already mapped.
void File_CreateDirectoriesFor(const char* path);
