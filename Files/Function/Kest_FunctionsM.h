// The platform half of the platform-services built-ins: so far the machine identity the machine-bound map
// file is tied to.
#pragma once

#include <string>

// The machine's identity: the first line of /etc/machine-id, else of /var/lib/dbus/machine-id, else
// "NOT SUPPORTED". It is a secret of the machine's files: never print or log it.
std::string Kest_FunctionsM_GetMachineId();
// The same rule over the given files, in order.
std::string Kest_FunctionsM_ReadMachineId(const char* const* paths, int count);
