// Checked reads of the game file image and the report of a damaged file.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/Runner/Runner_GameFile.h"

namespace {
// Offset-based reads return false or null instead of leaving the image, and loaders report such a
// failure through Runner_BadFile. That formats and logs the reason and passes it to
// Runner_FailLoad, which stores it in the text and flag here. Runner_GetLoadError returns the text
// while the flag is set, until Runner_ClearLoadError resets both.
std::string g_LoadError;
bool g_LoadFailed = false;
}  // namespace

GameFileReader::GameFileReader() : m_image(g_GameDataFile), m_size(g_GameDataFileSize) {}

bool GameFileReader::U32(uint64_t offset, uint32_t* out) const {
  if (!Has(offset, 4)) return false;
  *out = GameFile_Get32(m_image + offset);
  return true;
}

bool GameFileReader::I32(uint64_t offset, int32_t* out) const {
  uint32_t v;
  if (!U32(offset, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

const char* GameFileReader::String(uint64_t offset) const {
  // The length word sits in the four bytes before offset, so a smaller offset would start that
  // read ahead of the image.
  if (offset < 4 || !Has(offset, 1)) return nullptr;
  uint32_t length = GameFile_Get32(m_image + offset - 4);
  if (!Has(offset, static_cast<uint64_t>(length) + 1) || m_image[offset + length] != 0) return nullptr;
  return reinterpret_cast<const char*>(m_image + offset);
}

const char* GameFileReader::StringOrEmpty(uint64_t offset) const { return offset == 0 ? "" : String(offset); }

bool GameFileReader::Table(uint64_t offset, uint64_t limit, uint32_t* count) const {
  if (limit > m_size || offset > limit || limit - offset < 4) return false;
  uint32_t n = GameFile_Get32(m_image + offset);
  // Dividing the space left, instead of multiplying n, keeps a huge count from overflowing. With
  // offset 100 and limit 120, 16 bytes follow the count word, so at most 4 entries pass.
  if (n > (limit - offset - 4) / 4) return false;
  *count = n;
  return true;
}

void Runner_BadFile(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_Console->Output("Bad game file: %s\n", text);
  Runner_FailLoad(text);
}

void Runner_FailLoad(const char* reason) {
  if (g_LoadFailed) return;
  g_LoadFailed = true;
  g_LoadError = reason != nullptr ? reason : "";
}

const char* Runner_GetLoadError() { return g_LoadFailed ? g_LoadError.c_str() : nullptr; }

void Runner_ClearLoadError() {
  g_LoadFailed = false;
  g_LoadError.clear();
}

std::string Runner_Printable(const char* text, size_t length) {
  std::string out;
  if (text == nullptr) return out;
  constexpr size_t kLimit = 64;
  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    // Tested before a byte is added: a text of exactly 64 bytes gets no dots, a 65th byte brings
    // them.
    if (out.size() >= kLimit) {
      out += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
  }
  return out;
}
