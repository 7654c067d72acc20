// Linux half of the platform-services built-ins: the machine identity from the system's machine-id files,
// standing in for the registry's machine GUID.
#include "Files/Function/Kest_FunctionsM.h"

#include <cstring>
#include <fstream>

std::string Kest_FunctionsM_ReadMachineId(const char* const* paths, int count) {
  for (int i = 0; i < count; ++i) {
    std::ifstream file(paths[i]);
    std::string line;
    if (!file || !std::getline(file, line)) continue;
    line.resize(std::strlen(line.c_str()));  // the identity is a text: it ends at a zero byte
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) return line;
  }
  return "NOT SUPPORTED";
}

std::string Kest_FunctionsM_GetMachineId() {
  static const char* const kPaths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  return Kest_FunctionsM_ReadMachineId(kPaths, 2);
}
