// The binary slots: mode 0 reads a file held whole in memory; the writing modes are C streams on the
// file's save-area path, so a file of the game's folder is never written in place. A new file (mode 1, or
// a rewrite) is written beside the one it replaces and put in its place when closed whole, so neither a full
// disk nor code the shut-down signal cut short leaves half a file where a complete one was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Base_Strings.h"
#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Platform/MemoryManager.h"

namespace {

struct BinarySlot {
  bool open;
  int32_t mode;
  char* name;  // as the game gave it: a rewrite maps it into the save area again
  CFileHandle* reader;
  FILE* stream;
  bool writing;           // the last stream operation wrote: a read must reposition first, and the other way round
  std::string path;       // the save-area path of a file written through the stream
  std::string temporary;  // the new file beside path while it is written; empty for a file changed in place
  int error;              // errno of the first byte that could not be written, 0 while none
  uint64_t opened;        // a new file's open number (FileSlots_NextOpen)
  bool dropped;           // the code that opened it was cut short: the new file never replaces the old one
};

BinarySlot g_BinarySlots[kFileSlots];

// A new file takes its place only when every byte was written; otherwise, or when dropped, the old one stays.
// A file changed in place keeps what reached it. A write that failed is said.
void CloseStream(BinarySlot& slot) {
  bool written = true;
  if (slot.temporary.empty()) {
    written = std::ferror(slot.stream) == 0;
    written = std::fclose(slot.stream) == 0 && written;
  } else if (slot.dropped) {
    LoadSave_FinishBeside(slot.stream, slot.temporary, slot.path.c_str(), false);
    g_Console->Output("Dropped file %s: the code that opened it was cut short\n", slot.path.c_str());
  } else {
    written = LoadSave_FinishBeside(slot.stream, slot.temporary, slot.path.c_str(), true);
  }
  if (!written)
    g_Console->Output("Failed to write file %s: %s\n", slot.path.c_str(),
                      std::strerror(slot.error != 0 ? slot.error : errno));
  slot.stream = nullptr;
}

void CloseSlot(BinarySlot& slot) {
  if (slot.reader != nullptr) File_Close(slot.reader);
  if (slot.stream != nullptr) CloseStream(slot);
  MemoryManager_Free(slot.name);
  slot = BinarySlot{};
}

BinarySlot* OpenSlot(int32_t slot, const char* message) {
  if (slot >= 1 && slot < kFileSlots && g_BinarySlots[slot].open) return &g_BinarySlots[slot];
  FileSlots_ReportError(message);
  return nullptr;
}

// A C stream may not switch between reading and writing without a seek between them.
void Turn(BinarySlot& slot, bool writing) {
  if (slot.writing != writing) std::fseek(slot.stream, 0, SEEK_CUR);
  slot.writing = writing;
}

// A new file for the slot, beside its save-area path; false when it cannot be made.
bool OpenNew(BinarySlot& slot, const char* name) {
  slot.path = LoadSave_WritePath(name, true);
  slot.stream = slot.path.empty() ? nullptr : LoadSave_OpenBeside(slot.path.c_str(), &slot.temporary);
  if (slot.stream == nullptr) return false;
  slot.opened = FileSlots_NextOpen();
  return true;
}

// Reading and writing: the file carries on from its copy in the save area, changed in place.
void OpenInPlace(BinarySlot& slot, const char* name) {
  if (!LoadSave_CopyBundleToSaveArea(name)) return;
  slot.path = LoadSave_WritePath(name, true);
  if (slot.path.empty()) return;
  int descriptor = LoadSave_OpenInPlace(slot.path.c_str(), O_RDWR | O_CREAT);
  if (descriptor < 0) return;
  slot.stream = fdopen(descriptor, "r+b");
  if (slot.stream == nullptr) close(descriptor);
}

}  // namespace

int32_t BinFile_Open(const char* name, int32_t mode) {
  int32_t slot = 1;
  while (slot < kFileSlots && g_BinarySlots[slot].open) ++slot;
  if (slot == kFileSlots) {
    FileSlots_ReportError("Cannot open another file (maximum exceeded).");
    return -1;
  }
  if (name == nullptr) {
    g_Console->Output("ERROR!!! :: wrong type for filename\n");
    return -1;
  }
  BinarySlot& record = g_BinarySlots[slot];
  if (mode == 0) {
    std::string path = LoadSave_ReadPath(name);
    int32_t size = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
    if (bytes != nullptr) record.reader = File_OpenBlock(bytes, size, false);
  } else if (mode == 1) {
    OpenNew(record, name);
  } else {
    OpenInPlace(record, name);
  }
  if (record.reader == nullptr && record.stream == nullptr) {
    g_Console->Output("Error opening binary file %s\n", name);
    record = BinarySlot{};
    return -1;
  }
  record.open = true;
  record.mode = mode;
  record.name = StringDuplicate(name);
  return slot;
}

void BinFile_Rewrite(int32_t slot) {
  BinarySlot* record = OpenSlot(slot, "Trying to rewrite unopened file.");
  if (record == nullptr) return;
  // Any slot becomes one that writes a new file in the save area; a new file it was writing is given up.
  char* name = StringDuplicate(record->name);
  if (!record->temporary.empty()) {
    LoadSave_FinishBeside(record->stream, record->temporary, record->path.c_str(), false);
    record->stream = nullptr;
  }
  CloseSlot(*record);
  if (!OpenNew(*record, name)) {
    g_Console->Output("Error opening binary file %s\n", name);
    MemoryManager_Free(name);
    *record = BinarySlot{};
    return;
  }
  record->open = true;
  record->mode = 1;
  record->name = name;
}

void BinFile_Close(int32_t slot) {
  if (slot < 1 || slot >= kFileSlots || !g_BinarySlots[slot].open) return FileSlots_ReportError("Trying to close unopened file.");
  CloseSlot(g_BinarySlots[slot]);
}

void BinFile_CloseAll() {
  for (BinarySlot& slot : g_BinarySlots) CloseSlot(slot);
}

void BinFile_DropOpenedSince(uint64_t count) {
  for (BinarySlot& slot : g_BinarySlots)
    if (slot.open && !slot.temporary.empty() && slot.opened > count) slot.dropped = true;
}

int64_t BinFile_Position(int32_t slot) {
  BinarySlot* record = OpenSlot(slot, "File is not opened.");
  if (record == nullptr) return 0;
  return record->reader != nullptr ? File_Tell(record->reader) : std::ftell(record->stream);
}

int64_t BinFile_Size(int32_t slot) {
  BinarySlot* record = OpenSlot(slot, "File is not opened.");
  if (record == nullptr) return 0;
  if (record->reader != nullptr) return record->reader->size;
  long position = std::ftell(record->stream);
  std::fseek(record->stream, 0, SEEK_END);
  long size = std::ftell(record->stream);
  std::fseek(record->stream, position, SEEK_SET);
  return size;
}

void BinFile_Seek(int32_t slot, int64_t position) {
  BinarySlot* record = OpenSlot(slot, "File is not opened.");
  if (record == nullptr) return;
  if (record->reader != nullptr) {
    File_Seek(record->reader, static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)), 0);
    return;
  }
  std::fseek(record->stream, static_cast<long>(position), SEEK_SET);
}

int32_t BinFile_ReadByte(int32_t slot) {
  BinarySlot* record = OpenSlot(slot, "File is not opened.");
  if (record == nullptr) return 0;
  int value = EOF;
  if (record->reader != nullptr) {
    if (!File_Eof(record->reader)) value = File_ReadByte(record->reader);
  } else if (record->mode != 1) {
    Turn(*record, false);
    value = std::fgetc(record->stream);
  }
  if (value == EOF) {
    FileSlots_ReportError("Error reading byte.");
    return 0;
  }
  return value;
}

void BinFile_WriteByte(int32_t slot, int32_t value) {
  BinarySlot* record = OpenSlot(slot, "File is not opened.");
  if (record == nullptr || record->stream == nullptr) return;
  Turn(*record, true);
  if (std::fputc(value & 0xFF, record->stream) == EOF && record->error == 0) record->error = errno;
}
