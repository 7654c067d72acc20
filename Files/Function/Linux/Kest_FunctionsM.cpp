// Linux half of the platform-services built-ins: the machine identity from the system's machine-id files,
// standing in for the registry's machine GUID; the locale from the environment; the network from the
// interfaces.
#include "Files/Function/Kest_FunctionsM.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Files/Graphics/Graphics_Device.h"

// Returns the first usable first line. A file that cannot be opened, is empty or starts with a
// blank line is passed over for the next path, so the result is never empty.
std::string Kest_FunctionsM_ReadMachineId(const char* const* paths, int count) {
  for (int i = 0; i < count; ++i) {
    // The "e" opens the file close-on-exec, so a child process started meanwhile does not inherit
    // it.
    std::FILE* file = std::fopen(paths[i], "re");
    if (file == nullptr) continue;
    char* read = nullptr;
    size_t capacity = 0;
    // getline allocates the buffer and may do so even when it fails, so it is freed on both
    // outcomes, after the text has been copied out.
    bool got = getline(&read, &capacity, file) > 0;
    std::string line = got ? read : "";  // the identity is a text: it ends at a zero byte
    std::free(read);
    std::fclose(file);
    // The line break goes first, then trailing blanks: "abc \r\n" becomes "abc". Leading blanks
    // are kept.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) return line;
  }
  return "NOT SUPPORTED";
}

std::string Kest_FunctionsM_GetMachineId() {
  static const char* const kPaths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  return Kest_FunctionsM_ReadMachineId(kPaths, 2);
}

namespace {

// The language codes the platform's table knows.
constexpr std::string_view kLanguages[] = {
    "af", "sq", "gsw", "am",  "ar",  "hy",  "as",  "az", "ba", "eu", "be", "bn",  "br",  "bg",  "ku", "chr", "ca",
    "zh", "co", "hr",  "cs",  "da",  "prs", "dv",  "nl", "en", "et", "fo", "fil", "fi",  "fr",  "fy", "gl",  "ka",
    "de", "el", "kl",  "gu",  "ha",  "haw", "he",  "hi", "hu", "is", "ig", "id",  "iu",  "ga",  "xh", "zu",  "it",
    "ja", "kn", "kk",  "kh",  "qut", "rw",  "kok", "ko", "ky", "lo", "lv", "lt",  "dsb", "lb",  "mk", "ms",  "ml",
    "mt", "mi", "arn", "mr",  "moh", "mn",  "ne",  "no", "oc", "or", "ps", "pl",  "pt",  "ff",  "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa",  "nso", "tn",  "si", "sk", "sl", "es", "sw",  "sv",  "syr", "tg", "tzm", "ta",
    "tt", "te", "th",  "bo",  "ti",  "tr",  "tk",  "uk", "ur", "ug", "uz", "vi",  "cy",  "wo",  "ii", "yo",
};
// Pins the table's size: adding or dropping a language fails to compile until this number is
// changed too.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 118);

// The locale name the messages would use: the first of the variables that is set and not empty.
std::string_view LocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The view points into the environment, so callers copy what they need before returning.
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace

std::string Kest_FunctionsM_GetLanguage() {
  std::string_view locale = LocaleName();
  // With none of the separators the whole name is taken: "C.UTF-8" and "C" both give "C", which is
  // not in the table and ends as "--".
  std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  // Bokmal and Nynorsk are the one Norwegian of the table.
  if (language == "nb" || language == "nn") language = "no";
  // The comparison is exact and case-sensitive, so "DA" is not found.
  for (std::string_view known : kLanguages)
    if (known == language) return std::string(language);
  return "--";
}

// The region is not checked against any table: "de_DE@euro" gives "DE", and "xx_YY" gives "YY"
// although its language is "--".
std::string Kest_FunctionsM_GetRegion() {
  std::string_view locale = LocaleName();
  size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return "";
  std::string_view rest = locale.substr(underscore + 1);
  return std::string(rest.substr(0, rest.find_first_of(".@")));
}

bool Kest_FunctionsM_IsNetworkConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
    // An entry may carry no address at all, so the pointer is tested before its family is read
    // below.
    if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    // Only IPv4 and IPv6 addresses count; one is enough and ends the loop. Whether anything can be
    // reached through it is not tested.
    connected = entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return connected;
}

int Kest_FunctionsM_GetDisplayWidth() { return g_BackBufferWidth; }
int Kest_FunctionsM_GetDisplayHeight() { return g_BackBufferHeight; }

int Kest_FunctionsM_ParseOSVersion(const char* release) {
  int major = 0, minor = 0;
  // Both numbers must be read, so "6" alone gives -1. The upper limits keep the result within an
  // int: 32767 * 65536 + 65535 is 2147483647.
  if (release == nullptr || std::sscanf(release, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0 ||
      major > 32767 || minor > 65535)
    return -1;
  // For "6.1.0-18-amd64" this is 6 * 65536 + 1 = 393217. Such values compare in version order
  // because minor stays below 65536.
  return major * 65536 + minor;
}

int Kest_FunctionsM_GetOSVersion() {
  utsname name{};
  return uname(&name) == 0 ? Kest_FunctionsM_ParseOSVersion(name.release) : -1;
}

void Kest_FunctionsM_SetOrientation(bool, bool, bool, bool) {}
void Kest_FunctionsM_PowersaveEnable(bool) {}
