// The common open and save file dialogs over the desktop's dialog program, zenity's file selection, started
// with an argument vector.
#include <string_view>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Support/Support_Shell.h"

namespace {

// Gives at least one part: an empty text yields one empty string, and neighbouring separators keep
// the empty part between them, so "a||b" gives "a", "" and "b".
std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

VCL_DialogAnswer VCL_FileDialog(bool save, const char* filter, const std::string& initial, const char* caption,
                                std::string* chosen) {
  // Cleared before initial is read, so chosen must not be the same string as initial; it stays
  // empty unless the answer is Chosen.
  chosen->clear();
  std::vector<std::string> arguments = {"zenity", "--file-selection"};
  if (save) {
    arguments.emplace_back("--save");
    arguments.emplace_back("--confirm-overwrite");
  }
  if (caption != nullptr && caption[0] != '\0') arguments.push_back(std::string("--title=") + caption);
  if (!initial.empty()) arguments.push_back("--filename=" + initial);
  std::vector<std::string> parts = SplitAt(filter != nullptr ? filter : "", '|');
  // Parts go in pairs, name then patterns: "Text|*.txt;*.md" becomes "--file-filter=Text | *.txt
  // *.md". A last name without patterns is dropped, and an empty filter, being a single part, adds
  // none.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    arguments.push_back("--file-filter=" + parts[i] + " | " + patterns);
  }

  std::string output;
  int32_t status = Shell_RunForOutput(arguments, &output);
  if (status < 0) return VCL_DialogAnswer::Unavailable;  // not installed, or it did not end by itself
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // A zero status with nothing left after the trimming also counts as cancelled, so Chosen never
  // comes with an empty path.
  if (status != 0 || output.empty()) return VCL_DialogAnswer::Cancelled;
  *chosen = std::move(output);
  return VCL_DialogAnswer::Chosen;
}
