// The portable half of the sandbox: the dialog allow-lists and the handles behind the script file
// built-ins, which hold a whole file in memory and write it back into the save area on close.
#include "Files/IO/LoadSaveFOpen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

// Script files are edited as memory blocks: File_Open fills a handle from the bundle or the save
// area, and the read, write and seek calls share one position over that block. File_Close hands a
// writable block to LoadSave_SaveFile, which maps the name and goes through
// LoadSave_SaveMappedFile to LoadSave_ReplaceFile, so no write reaches the disk before the close.
// The two lists here hold full paths and grow at the head.
DialogFile* g_OpenDialogFiles = nullptr;
DialogFile* g_SaveDialogFiles = nullptr;

namespace {

constexpr int32_t kHandleLimit = std::numeric_limits<int32_t>::max();
constexpr int32_t kPathBytes = 2048;

// Doubles the block unless more is needed, so that many small writes cause few reallocations: from
// capacity 11, needing 12 gives 22 and needing 100 gives 100. The sum is done in 64 bits because
// doubling may pass the int32_t limit. A refusal leaves the handle as it was.
bool Reserve(CFileHandle* handle, int64_t needed) {
  if (needed <= handle->capacity) return true;
  if (needed > kHandleLimit) return false;
  int64_t grown = std::min<int64_t>(std::max<int64_t>(needed, int64_t{handle->capacity} * 2), kHandleLimit);
  handle->data = static_cast<uint8_t*>(MEM_REALLOC(handle->data, static_cast<uint32_t>(grown)));  // zero-filled
  handle->capacity = static_cast<int32_t>(grown);
  return true;
}

// The position may lie past the end after a seek or a read, where a plain subtraction would go
// negative.
int32_t Remaining(const CFileHandle* handle) {
  return handle->position < handle->size ? handle->size - handle->position : 0;
}

}  // namespace

void LoadSave_AddDialogFile(DialogFile** list, const char* path, bool folder) {
  if (list == nullptr || path == nullptr) return;
  // Every save-area path is matched against the whole list, so a place named again (a game may set it
  // before each save) must not lengthen it.
  std::string full = LoadSave_FullPath(path);
  for (const DialogFile* entry = *list; entry != nullptr; entry = entry->next)
    if (entry->folder == folder && full == entry->path) return;
  auto* entry = static_cast<DialogFile*>(MEM_ALLOC(sizeof(DialogFile), true));
  // The entry owns this copy, which LoadSave_FreeDialogFiles releases.
  entry->path = StringDuplicate(full.c_str());
  entry->folder = folder;
  entry->next = *list;
  *list = entry;
}

void LoadSave_FreeDialogFiles(DialogFile** list) {
  while (*list != nullptr) {
    DialogFile* entry = *list;
    *list = entry->next;
    MemoryManager_Free(entry->path);
    MemoryManager_Free(entry);
  }
}

CFileHandle* File_Open(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  bool text = std::strchr(mode, 't') != nullptr;
  bool append = std::strchr(mode, 'a') != nullptr;
  // "r+" loads the file and allows writes, while "w" or "w+" loads nothing, so the close replaces
  // an older file even when nothing was written.
  bool writable = append || std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;
  bool reading = append || std::strchr(mode, 'r') != nullptr;

  CFileHandle* handle = nullptr;
  if (reading) {
    int32_t size = 0;
    uint8_t* bytes = LoadSave_LoadFromBundle(name, &size);
    if (bytes == nullptr) bytes = LoadSave_LoadFromSaveArea(name, &size);
    if (bytes != nullptr) handle = File_OpenBlock(bytes, size, text);
  }
  if (writable) {
    // Also reached when "r+" or "a" finds no file: the caller then gets an empty writable handle
    // rather than null.
    if (handle == nullptr)
      handle = static_cast<CFileHandle*>(MEM_ALLOC(sizeof(CFileHandle), true));
    else if (append)
      handle->position = handle->size;
    handle->name = StringDuplicate(name);
    handle->writable = true;
  }
  if (handle != nullptr) handle->textMode = text;
  return handle;
}

CFileHandle* File_OpenBlock(uint8_t* block, int32_t size, bool text) {
  auto* handle = static_cast<CFileHandle*>(MEM_ALLOC(sizeof(CFileHandle), true));
  handle->data = block;
  // Counts the zero byte that follows the contents, so Reserve lets one byte be appended without
  // reallocating.
  handle->capacity = size + 1;
  handle->size = size;
  handle->textMode = text;
  // Only the position skips the mark. It stays in the data, so a seek to 0 reaches it and a
  // writable handle saves it back.
  if (text && size > 2 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) handle->position = 3;
  return handle;
}

// The handle is freed even when the save fails, so the caller cannot try again with it.
bool File_Close(CFileHandle* handle) {
  if (handle == nullptr) return false;
  // Always into the save area, even when the contents came from the game's folder.
  bool saved = !handle->writable || LoadSave_SaveFile(handle->name, handle->data, handle->size);
  MemoryManager_Free(handle->name);
  MemoryManager_Free(handle->data);
  MemoryManager_Free(handle);
  return saved;
}

int32_t File_Tell(const CFileHandle* handle) { return handle->position; }

int32_t File_Seek(CFileHandle* handle, int32_t offset, int32_t whence) {
  int64_t base;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = handle->position; break;
    case 2: base = handle->size; break;
    default: return handle->position;
  }
  // Added in 64 bits, then clamped: offset -20 from position 10 gives 0. A position past the end
  // is kept, and a later write there extends the file.
  handle->position = static_cast<int32_t>(std::clamp<int64_t>(base + offset, 0, kHandleLimit));
  return handle->position;
}

bool File_Eof(const CFileHandle* handle) { return handle->position >= handle->size; }

bool File_Eoln(const CFileHandle* handle) {
  // Must come first: at or past the end there is no byte to look at.
  if (File_Eof(handle)) return true;
  uint8_t c = handle->data[handle->position];
  return c == '\r' || c == '\n';
}

int32_t File_ReadByte(CFileHandle* handle) {
  int32_t value = handle->position < handle->size ? handle->data[handle->position] : 255;
  // Stops at the limit so that repeated reads past the end cannot overflow the position.
  if (handle->position < kHandleLimit) ++handle->position;
  return value;
}

int32_t File_ReadReal(CFileHandle* handle, double* value) {
  int32_t at = handle->position;
  while (at < handle->size && std::isspace(handle->data[at])) ++at;
  // strtod never takes white space or a zero byte after the blanks it skips, so the run before the next
  // one holds every character a number can use; the data need not be terminated.
  int32_t end = at;
  while (end < handle->size && handle->data[end] != 0 && !std::isspace(handle->data[end])) ++end;
  if (end == at) return 0;
  // The copy gives strtod the terminator it needs. With " 12.5abc" the token is "12.5abc", strtod
  // uses 4 characters, and the blank makes the count 5, leaving the position on 'a'.
  std::string token(reinterpret_cast<const char*>(handle->data + at), static_cast<size_t>(end - at));
  char* stop = nullptr;
  double parsed = std::strtod(token.c_str(), &stop);
  auto used = static_cast<int32_t>(stop - token.c_str());
  if (used == 0) return 0;
  *value = parsed;
  int32_t count = at - handle->position + used;
  handle->position += count;
  return count;
}

int32_t File_ReadBytes(void* destination, int32_t elementSize, int32_t count, CFileHandle* handle) {
  if (destination == nullptr || elementSize <= 0 || count <= 0) return 0;
  int64_t wanted = int64_t{elementSize} * count;
  // The result counts bytes, not elements, and may end inside one: 3 elements of 4 bytes with 10
  // bytes left gives 10.
  auto n = static_cast<int32_t>(std::min<int64_t>(wanted, Remaining(handle)));
  if (n <= 0) return 0;
  std::memcpy(destination, handle->data + handle->position, static_cast<size_t>(n));
  handle->position += n;
  return n;
}

int32_t File_WriteBytes(CFileHandle* handle, const void* bytes, int32_t length) {
  if (!handle->writable || bytes == nullptr || length <= 0) return 0;
  int64_t end = int64_t{handle->position} + length;
  // All or nothing, unlike a read, which may come up short.
  if (!Reserve(handle, end)) return 0;
  std::memcpy(handle->data + handle->position, bytes, static_cast<size_t>(length));
  handle->position = static_cast<int32_t>(end);
  // Overwriting inside the file keeps its size. Writing 5 bytes at position 20 of a 10-byte file
  // makes it 25, and the gap relies on the zero fill in Reserve.
  handle->size = std::max(handle->size, handle->position);
  return length;
}

std::string LoadSave_ReadPath(const char* name) {
  char path[kPathBytes];
  // The save area wins here, whereas File_Open tries the bundle first.
  if (LoadSave_SaveFileExists(name) && LoadSave_GetSavePath(path, sizeof path, name)) return path;
  if (LoadSave_BundleFileExists(name) && LoadSave_GetBundlePath(path, sizeof path, name)) return path;
  return {};
}

std::string LoadSave_WritePath(const char* name, bool makeFolders) {
  char path[kPathBytes];
  if (!LoadSave_GetSavePath(path, sizeof path, name)) return {};
  if (makeFolders) File_CreateDirectoriesFor(path);
  return path;
}

bool LoadSave_SaveFile(const char* name, const void* bytes, int32_t size) {
  // A null name and a refused one both end as an empty path, which the next line turns into false.
  std::string path = name != nullptr ? LoadSave_WritePath(name, true) : std::string();
  return !path.empty() && LoadSave_SaveMappedFile(path, bytes, size);
}

bool LoadSave_SaveMappedFile(const std::string& path, const void* bytes, int32_t size) {
  if (LoadSave_ReplaceFile(path.c_str(), bytes, size)) return true;
  g_Console->Output("Failed to write file %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

std::string LoadSave_FolderPath(const char* name) {
  char path[kPathBytes];
  return LoadSave_GetSaveFolderPath(path, sizeof path, name) ? std::string(path) : std::string();
}

bool LoadSave_CopyBundleToSaveArea(const char* name) {
  // True means there is nothing to copy, which includes a name found in neither place. An existing
  // save-area file is never overwritten.
  if (LoadSave_SaveFileExists(name) || !LoadSave_BundleFileExists(name)) return true;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_LoadFromBundle(name, &size);
  if (bytes == nullptr) return false;
  bool saved = LoadSave_SaveFile(name, bytes, size);
  // Saving does not take over the block, so it is freed here whether or not the save worked.
  MemoryManager_Free(bytes);
  return saved;
}
