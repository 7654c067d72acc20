// Unzipping an archive into the save area through libzip. Entry names come from the archive, so each is
// checked before it becomes part of a path: an absolute name or one that climbs out of the target folder
// with ".." is refused, and every write still goes through the save-area mapper. Each entry is read through
// to its end, where libzip checks its CRC, into a temporary file that takes the entry's place only when the
// check passed and the entry held the size it claims: a damaged entry leaves nothing behind. libzip is
// opened with the first archive, not at start-up: it brings a cryptography library whose loading touches
// more than a megabyte that a game never unzipping anything never needs.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"
#include "Files/Support/Support_Dependency.h"

namespace {

// The libzip functions unzipping calls, found once in the library opened on first use.
struct ZipLibrary {
  decltype(&zip_open) open;
  decltype(&zip_get_num_entries) get_num_entries;
  decltype(&zip_get_name) get_name;
  decltype(&zip_stat_index) stat_index;
  decltype(&zip_fopen_index) fopen_index;
  decltype(&zip_fread) fread;
  decltype(&zip_fclose) fclose;
  decltype(&zip_close) close;
};

// The library, or null with the reason in *failure when it or one of its functions could not be found.
const ZipLibrary* OpenZip(std::string* failure) {
  static ZipLibrary library;
  const DependencyFunction functions[] = {
      {"zip_open", &library.open},
      {"zip_get_num_entries", &library.get_num_entries},
      {"zip_get_name", &library.get_name},
      {"zip_stat_index", &library.stat_index},
      {"zip_fopen_index", &library.fopen_index},
      {"zip_fread", &library.fread},
      {"zip_fclose", &library.fclose},
      {"zip_close", &library.close},
  };
  return Dependency_Load(RUNNER_LIBZIP_SONAME, functions, failure) ? &library : nullptr;
}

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

// Steps of an unzip (entries, and blocks of an entry's data) between two looks at the shut-down signal.
constexpr uint32_t kStepsPerLook = 64;

// Copies an open entry through to its end: true when libzip's check there passed and the entry held exactly
// the size it claims. Reading stops once past that size, so a false claim never writes more than it; it
// stops too once the shut-down signal came (false, and *cut).
bool CopyEntry(const ZipLibrary& z, zip_file_t* file, zip_uint64_t size, std::FILE* out, VMLongLoop& loop,
               bool* cut) {
  uint8_t block[65536];
  zip_uint64_t copied = 0;
  for (;;) {
    zip_int64_t n = z.fread(file, block, sizeof block);
    if (n < 0) return false;  // damaged data, or a CRC that does not match
    if (n == 0) return copied == size;
    copied += static_cast<zip_uint64_t>(n);
    if (copied > size || std::fwrite(block, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return false;
    if (loop.Ending()) {
      *cut = true;
      return false;
    }
  }
}

// Writes an open entry to a temporary file beside the save-area path of name (its folders made), kept in
// *kept for the placing once the whole entry is copied and checked (without a name until then, where the
// file system allows it); false, with nothing left, otherwise.
bool WriteEntry(const ZipLibrary& z, zip_file_t* file, zip_uint64_t size, const std::string& name,
                std::vector<LoadSaveKept>* kept, VMLongLoop& loop, bool* cut) {
  std::string path = LoadSave_WritePath(name.c_str(), true);
  if (path.empty()) return false;
  std::string temporary;
  std::FILE* out = LoadSave_OpenBeside(path.c_str(), &temporary);
  if (out == nullptr) return false;
  bool whole = CopyEntry(z, file, size, out, loop, cut);
  return LoadSave_KeepBeside(out, {temporary, path}, whole, kept);
}

void ReportFailedEntry() { g_Console->Output("UNZIP: Failed to write compressed file entry :o\n"); }

}  // namespace

int32_t Command_Unzip(const char* archive, const char* folder) {
  static std::string failure;
  static const ZipLibrary* const library = OpenZip(&failure);
  if (library == nullptr) {
    g_Console->Output("Unable to open %s for decompression: %s\n", archive != nullptr ? archive : "", failure.c_str());
    return 0;
  }
  const ZipLibrary& z = *library;
  int error = 0;
  zip_t* zip = archive != nullptr ? z.open(archive, ZIP_RDONLY, &error) : nullptr;
  if (zip == nullptr) {
    g_Console->Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
    return 0;
  }
  // The entries are written to temporary files first, which reach the disk together and only then take
  // their places, in the archive's order (a later entry of the same name wins): one wait for the disk for
  // the whole archive rather than one for each entry. Until then they have no names, so that a run killed
  // during the unzip leaves none of them.
  std::vector<LoadSaveKept> kept;
  VMLongLoop loop(kStepsPerLook);
  bool cut = false;
  zip_int64_t count = z.get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && !cut; ++i) {
    if (loop.Ending()) {
      cut = true;
      break;
    }
    const char* name = z.get_name(zip, static_cast<zip_uint64_t>(i), 0);
    zip_stat_t stat;
    if (name == nullptr || z.stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    // Folders and empty files are not written.
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;
    if (!StaysInside(name)) {
      g_Console->Output("UNZIP: Refusing entry %s outside the target folder\n", name);
      continue;
    }
    if (stat.size > static_cast<zip_uint64_t>(INT32_MAX - 1)) {
      ReportFailedEntry();
      continue;
    }
    zip_file_t* file = z.fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    bool written = file != nullptr && WriteEntry(z, file, stat.size,
                                                 std::string(folder != nullptr ? folder : "") + "/" + name, &kept,
                                                 loop, &cut);
    if (file != nullptr) z.fclose(file);
    if (!written && !cut) ReportFailedEntry();
  }
  z.close(zip);
  // A run that is ending gets nothing of the archive: its files would only keep the shut-down waiting for
  // the disk.
  if (cut) {
    LoadSave_DropBeside(kept);
    return 0;
  }
  for (bool placed : LoadSave_PlaceBeside(kept))
    if (!placed) ReportFailedEntry();
  return static_cast<int32_t>(count);
}
