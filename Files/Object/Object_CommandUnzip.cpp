// Unzipping an archive into the save area through libzip. Entry names come from the archive, so each is
// checked before it becomes part of a path: an absolute name or one that climbs out of the target folder
// with ".." is refused, and every write still goes through the save-area mapper.
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"

namespace {

// Whether an entry name stays inside the folder it is extracted to: relative ('\' read as '/'), without a
// drive, and never more ".." parts than names before them.
bool StaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  int32_t depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

int32_t Command_Unzip(const char* archive, const char* folder) {
  int error = 0;
  zip_t* zip = archive != nullptr ? zip_open(archive, ZIP_RDONLY, &error) : nullptr;
  if (zip == nullptr) {
    g_Console->Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
    return 0;
  }
  zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    zip_stat_t stat;
    if (name == nullptr || zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    // Folders and empty files are not written.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;
    if (!StaysInside(name)) {
      g_Console->Output("UNZIP: Refusing entry %s outside the target folder\n", name);
      continue;
    }
    if (stat.size > static_cast<zip_uint64_t>(INT32_MAX - 1)) {
      g_Console->Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) continue;
    // The size is what the archive claims: the bytes are taken a block at a time as they come, so a false
    // claim never makes a buffer of that size.
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    while (bytes.size() < stat.size) {
      zip_uint64_t wanted = std::min<zip_uint64_t>(sizeof block, stat.size - bytes.size());
      zip_int64_t n = zip_fread(file, block, wanted);
      if (n <= 0) break;
      bytes.insert(bytes.end(), block, block + n);
    }
    zip_fclose(file);
    if (bytes.size() < stat.size) std::printf("read underflow detected\n");
    std::string path = std::string(folder != nullptr ? folder : "") + "/" + name;
    if (!LoadSave_SaveFile(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())))
      g_Console->Output("UNZIP: Failed to write compressed file entry :o\n");
  }
  zip_close(zip);
  return static_cast<int32_t>(count);
}
