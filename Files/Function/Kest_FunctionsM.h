// The platform half of the platform-services built-ins: the machine identity the machine-bound map file is
// tied to, the user's language and region, the network state and the display size.
#pragma once

#include <string>

// The machine's identity: the first line of /etc/machine-id, else of /var/lib/dbus/machine-id, else
// "NOT SUPPORTED". It is a secret of the machine's files: never print or log it.
std::string Kest_FunctionsM_GetMachineId();
// The same rule over the given files, in order.
std::string Kest_FunctionsM_ReadMachineId(const char* const* paths, int count);

// The language and region of the user's locale from LC_ALL, LC_MESSAGES, then LANG ("da_DK.UTF-8": "da",
// "DK"; Norwegian Bokmal and Nynorsk are "no"); a language the table lacks is "--", no region "".
std::string Kest_FunctionsM_GetLanguage();
std::string Kest_FunctionsM_GetRegion();
// An interface that is up, not the loopback, and has an address.
bool Kest_FunctionsM_IsNetworkConnected();
// The display buffer's size.
int Kest_FunctionsM_GetDisplayWidth();
int Kest_FunctionsM_GetDisplayHeight();
// The kernel's release ("6.1.0-18-amd64") as major * 65536 + minor; -1 when it has no such numbers.
int Kest_FunctionsM_ParseOSVersion(const char* release);
// The running kernel's, from uname.
int Kest_FunctionsM_GetOSVersion();
// The platform's orientation and power-save hooks: this platform has neither, so they do nothing.
void Kest_FunctionsM_SetOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void Kest_FunctionsM_PowersaveEnable(bool enable);
