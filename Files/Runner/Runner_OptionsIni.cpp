// "options.ini" beside the game file: held for the run; its "DEFAULT" section sets the debug, trace and
// debugger options and the allowed orientations.
#include <cstdlib>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Base/VCL.h"
#include "Files/Function/Kest_FunctionsM.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Physics/Physics_Check.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Sound/Sound_Main.h"

// Holds one open options.ini and turns its "DEFAULT" section into global settings.
// Runner_OpenOptionsIni replaces any earlier file, lets the virtual buttons read it, runs the
// platform set-up and then calls Runner_ReadOptionsIni. Most keys that are absent leave their
// setting alone, so Runner_ResetOptionsIniSettings has to run before a new game's file is read.
CIniFile* g_OptionsIni = nullptr;
bool g_NewDebuggerFlag = false;
std::string g_DebuggerAddress;
int32_t g_DebuggerIPPort = 0;
bool g_OrientLandscape = true, g_OrientLandscapeFlipped = true, g_OrientPortrait = true, g_OrientPortraitFlipped = true;

void Runner_OpenOptionsIni(const char* path) {
  Runner_CloseOptionsIni();
  g_OptionsIni = new CIniFile();
  g_OptionsIni->Open(path, true);
  IO_LoadVirtualButtons(g_OptionsIni);
  LoadSave_PlatformInit();
  SoundHardware_PlatformInit();
  Runner_ReadOptionsIni(g_OptionsIni);
}

void Runner_CloseOptionsIni() {
  delete g_OptionsIni;
  g_OptionsIni = nullptr;
}

// Covers the debugger and orientation globals; the debug and trace options in g_RunOptions keep
// their values.
void Runner_ResetOptionsIniSettings() {
  g_NewDebuggerFlag = false;
  g_DebuggerAddress.clear();
  g_DebuggerIPPort = 0;
  g_OrientLandscape = g_OrientLandscapeFlipped = g_OrientPortrait = g_OrientPortraitFlipped = true;
}

void Runner_ReadOptionsIni(CIniFile* ini) {
  static const char kSection[] = "DEFAULT";
  auto flag = [&](const char* key, bool* out) {
    // A missing key leaves the target as it was. The text is read as a number, so "1" gives true,
    // while "0" and words such as "true" give false.
    if (const char* value = ini->ReadString(kSection, key, nullptr)) *out = std::atoi(value) != 0;
  };
  // Unlike the other flags, these start from true on every read, so an orientation missing from
  // the file is allowed whatever was set before.
  bool orientations[4] = {true, true, true, true};
  flag("OrientLandscape", &orientations[0]);
  flag("OrientLandscapeFlipped", &orientations[1]);
  flag("OrientPortrait", &orientations[2]);
  flag("OrientPortraitFlipped", &orientations[3]);
  g_OrientLandscape = orientations[0];
  g_OrientLandscapeFlipped = orientations[1];
  g_OrientPortrait = orientations[2];
  g_OrientPortraitFlipped = orientations[3];
  // The arguments go landscape, portrait, then the two flipped ones, which is not the order above;
  // all are bool, so the compiler would not notice a swap.
  Kest_FunctionsM_SetOrientation(g_OrientLandscape, g_OrientPortrait, g_OrientLandscapeFlipped,
                                 g_OrientPortraitFlipped);

  if (const char* value = ini->ReadString(kSection, "Debug", nullptr)) {
    g_RunOptions.debug = std::atoi(value) != 0;
    if (g_RunOptions.debug) {
      g_RunOptions.overlayFlags = 2;
      Physics_EnableAssertReport();
    }
  }
  flag("Trace", &g_RunOptions.trace);
  flag("NewDebugger", &g_NewDebuggerFlag);
  if (const char* value = ini->ReadString(kSection, "debugIP", nullptr)) {
    g_DebuggerAddress = value;
    // The last colon splits the text: "host:6502" gives address "host" and port 6502. The port is
    // read before resize cuts it off. A port also turns the new debugger on, even after
    // NewDebugger=0; without a colon, port and flag keep their values.
    size_t colon = g_DebuggerAddress.rfind(':');
    if (colon != std::string::npos) {
      g_DebuggerIPPort = std::atoi(g_DebuggerAddress.c_str() + colon + 1);
      g_DebuggerAddress.resize(colon);
      g_NewDebuggerFlag = true;
    }
    g_Console->Output("debugIP=%s Port=%d\n", g_DebuggerAddress.c_str(), g_DebuggerIPPort);
  }
}
