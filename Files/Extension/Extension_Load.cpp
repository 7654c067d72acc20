// Reading the EXTN chunk into the packages. Every record is read through the checked reader; the records
// may share entries, so the work is bounded by what the file could hold were they all distinct.
#include <cstdint>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Runner/Runner_GameFile.h"

namespace {

// Smallest records: a package (three texts and a file count), a file (three texts, kind, function count),
// a function (a text, id, kind, return type, a text, argument count).
constexpr uint64_t kPackageBytes = 16;
constexpr uint64_t kFileBytes = 20;
constexpr uint64_t kFunctionBytes = 24;

// Follows the offsets from package to file to function and fills the structures as it goes. Each
// record is charged to one budget that starts at the file's size: its fixed part plus 4 bytes per
// list entry. Two entries naming the same 24-byte function therefore cost 48 bytes. When Package,
// File or Function returns false, the error has been reported and the load ends.
class ChunkReader {
 public:
  explicit ChunkReader(const GameFileReader& reader) : m_reader(reader), m_budget(reader.size()) {}

  bool Package(uint32_t offset, uint32_t index, CExtensionPackage* out) {
    uint32_t words[3], count;
    // The sum is made in 64 bits: offset 0xFFFFFFF8 plus 12 would wrap to 4 in 32 bits. The plain
    // reads in the loop below rely on Table having accepted the count and its offsets.
    if (!Words(offset, words, 3) || !m_reader.Table(offset + 12ull, m_reader.size(), &count))
      return Bad("extension package %u (offset %u) does not lie inside the file", index, offset);
    // Charged before the resize, so a repeated record with a long list is refused before memory is
    // taken for it. A package with 3 files costs 16 + 12 = 28 bytes.
    if (!Take(kPackageBytes + 4ull * count)) return Repeated();
    if (!Text(words[0], &out->folder) || !Text(words[1], &out->name) || !Text(words[2], &out->thirdText))
      return Bad("a text of extension package %u is not a string inside the file", index);
    out->files.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t at = GameFile_Get32(m_reader.image() + offset + 16 + 4ull * i);
      // An absent file keeps its default, empty entry, so later files keep their index.
      if (at == 0) continue;
      if (!File(at, index, i, &out->files[i])) return false;
    }
    return true;
  }

 private:
  bool File(uint32_t offset, uint32_t package, uint32_t index, CExtensionFile* out) {
    uint32_t words[4], count;
    if (!Words(offset, words, 4) || !m_reader.Table(offset + 16ull, m_reader.size(), &count))
      return Bad("file %u of extension package %u (offset %u) does not lie inside the file", index, package, offset);
    if (!Take(kFileBytes + 4ull * count)) return Repeated();
    if (!Text(words[0], &out->fileName) || !Text(words[1], &out->finalName) || !Text(words[2], &out->initName))
      return Bad("a text of file %u of extension package %u is not a string inside the file", index, package);
    out->kind = static_cast<int32_t>(words[3]);
    for (uint32_t i = 0; i < count; ++i) {
      // Unlike an absent package or file, a function offset of 0 is an error, which Function
      // reports.
      uint32_t at = GameFile_Get32(m_reader.image() + offset + 20 + 4ull * i);
      CExtensionFunction function;
      if (!Function(at, package, index, i, &function)) return false;
      // Extension_Prepare sizes its tables by the largest id, so the range is enforced here. The
      // id 1048576 is kept; 1048577 or -1 drops just this function and the load goes on.
      if (function.id < 0 || function.id > kExtensionIdLimit) {
        g_Console->Output("Extension function %s has the id %d, outside 0 to %d: left out\n", function.name.c_str(),
                          function.id, kExtensionIdLimit);
        continue;
      }
      out->functions.push_back(std::move(function));
    }
    return true;
  }

  bool Function(uint32_t offset, uint32_t package, uint32_t file, uint32_t index, CExtensionFunction* out) {
    uint32_t words[6];
    // The argument count is widened before the multiplication: 0x40000000 times 4 is 0 in 32 bits
    // and would pass as an empty list.
    if (offset == 0 || !Words(offset, words, 6) || !m_reader.Has(offset + 24ull, 4ull * words[5]))
      return Bad("function %u of file %u of extension package %u (offset %u) does not lie inside the file", index, file,
                 package, offset);
    if (!Take(kFunctionBytes + 4ull * words[5])) return Repeated();
    if (!Text(words[0], &out->name) || !Text(words[4], &out->externalName))
      return Bad("a text of function %u of file %u of extension package %u is not a string inside the file", index,
                 file, package);
    out->id = static_cast<int32_t>(words[1]);
    out->kind = static_cast<int32_t>(words[2]);
    out->returnType = static_cast<int32_t>(words[3]);
    out->argc = static_cast<int32_t>(words[5]);
    // argKinds has 16 entries, so the loop stops there. With 2 arguments, entries 2 to 15 keep
    // their default 2.
    for (uint32_t i = 0; i < words[5] && i < 16; ++i)
      out->argKinds[i] = static_cast<int32_t>(GameFile_Get32(m_reader.image() + offset + 24 + 4ull * i));
    return true;
  }

  bool Words(uint32_t offset, uint32_t* words, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i)
      if (!m_reader.U32(offset + 4ull * i, &words[i])) return false;
    return true;
  }

  // Offset 0: no text.
  bool Text(uint32_t offset, std::string* out) const {
    const char* text = m_reader.StringOrEmpty(offset);
    if (text == nullptr) return false;
    *out = text;
    return true;
  }

  // Compares before subtracting, since the unsigned budget would otherwise wrap to a huge value.
  bool Take(uint64_t bytes) {
    if (bytes > m_budget) return false;
    m_budget -= bytes;
    return true;
  }

  // Records named over and over (shared entries) would make the work grow beyond the file's size.
  static bool Repeated() { return Bad("%s", "the extension packages (EXTN) name more records than the file holds"); }

  template <typename... Args>
  static bool Bad(const char* format, Args... args) {
    Runner_BadFile(format, args...);
    return false;
  }

  // Kept by reference, so the reader must outlive this object.
  const GameFileReader& m_reader;
  uint64_t m_budget;
};

}  // namespace

bool Extension_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t*) {
  // Comes first because it also removes the two lookups installed below.
  Extension_Clear();
  g_CodeLookups.extensionFindIdByName = Extension_FindIdByName;
  g_CodeLookups.extensionGetArgumentCount = Extension_GetArgumentCount;
  GameFileReader reader;
  // The reader works with offsets from the start of the file image, so chunk must point into that
  // image.
  auto at = static_cast<uint32_t>(chunk - reader.image());
  uint32_t count;
  // The table has to end inside its own chunk, while the records it names may lie anywhere in the
  // file.
  if (!reader.Table(at, static_cast<uint64_t>(at) + length, &count)) {
    Runner_BadFile("the extension package table (EXTN) does not fit its chunk of %u bytes", length);
    return false;
  }
  // One object reads all the packages, so they share one budget.
  ChunkReader records(reader);
  g_ExtPackages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = GameFile_Get32(chunk + 4 + 4ull * i);
    if (offset == 0) continue;
    // Stored before it is filled: after a failed read the partly filled package stays in the list
    // until Extension_Clear.
    g_ExtPackages[i] = std::make_unique<CExtensionPackage>();
    if (!records.Package(offset, i, g_ExtPackages[i].get())) return false;
  }
  return true;
}
