// The ini built-ins: one open ini at a time over the ini class. Opening another, closing, and the end of
// the game write a changed ini that has a file name into the save area, unless the code that opened it was
// cut short (FileSlots_DropOpenedSince): then the older file stays.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/LoadSave_Slots.h"
#include "Platform/MemoryManager.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

CIniFile* g_OpenIni = nullptr;
uint64_t g_OpenIniNumber = 0;  // its open number (FileSlots_NextOpen)

// An ini opened by code the cut ended is a save left half-way, as a text file is.
void DropOpenIni(uint64_t count) {
  if (g_OpenIni != nullptr && g_OpenIniNumber > count) g_OpenIni->DropFile();
}

[[maybe_unused]] const bool g_DropHookInstalled = (FileSlots_SetDropHook(DropOpenIni), true);

void Report(const char* message) { Error_Runtime(message, false); }

// Writes the open ini when changed (WriteFile only writes a changed, named one) and destroys it; the
// whole text, or an empty one without an ini.
std::string CloseOpenIni() {
  if (g_OpenIni == nullptr) return {};
  char* text = g_OpenIni->WriteFile();
  std::string whole = text;
  MemoryManager_Free(text);
  delete g_OpenIni;
  g_OpenIni = nullptr;
  return whole;
}

bool Opened(const char* message) {
  if (g_OpenIni != nullptr) return true;
  Report(message);
  return false;
}

std::string FormatReal(const char* format, double value) {
  char text[400];  // the widest "%f" of a double
  int length = std::snprintf(text, sizeof text, format, value);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// A name the text cannot hold is refused as a run-time error; a value with a line break is kept up to it,
// and the diagnostics console says so.
void Store(const char* section, const char* key, const char* value, const char* builtIn) {
  if (!g_OpenIni->WriteString(section, key, value)) {
    std::string message = std::string(builtIn) + ": an ini file cannot hold that section or key name";
    Report(message.c_str());
    return;
  }
  if (value != nullptr && std::strpbrk(value, "\r\n") != nullptr)
    g_Console->Output("%s: the value is kept up to its line break\n", builtIn);
}

void F_IniOpen(Result, Args a) {
  if (a.Count() != 1 || !a.IsString(0)) {
    VM_Error("invalid parameter");
    return;
  }
  CloseOpenIni();
  g_OpenIni = new CIniFile();
  g_OpenIniNumber = FileSlots_NextOpen();
  g_OpenIni->Open(a.Text(0), false);
}

void F_IniOpenFromString(Result, Args a) {
  CloseOpenIni();
  g_OpenIni = new CIniFile();
  g_OpenIni->OpenFromString(a.Text(0));
}

void F_IniClose(Result r, Args) { Function_ReturnString(r, CloseOpenIni()); }

void F_IniReadString(Result r, Args a) {
  if (!Opened("Trying to read from undefined INI file")) return;
  if (a.Count() != 3 || !a.IsString(0) || !a.IsString(1) || !(a.IsString(2) || a.IsReal(2))) {
    Report("ini_read_string wrong type of arguments");
    return;
  }
  const IniKey* key = g_OpenIni->FindKey(a.Text(0), a.Text(1));
  if (key != nullptr) return Function_ReturnString(r, key->value);
  if (a.IsString(2)) return Function_ReturnString(r, a.Text(2) != nullptr ? a.Text(2) : "");
  Function_ReturnString(r, std::to_string(a.Trunc(2)));
}

void F_IniReadReal(Result r, Args a) {
  if (a.Count() != 3 || !a.IsString(0) || !a.IsString(1) || !a.IsReal(2)) {
    Report("ini_read_real wrong type of arguments");
    return;
  }
  Function_ReturnReal(r, a.Real(2));
  if (!Opened("Trying to read from undefined INI file")) return;
  const IniKey* key = g_OpenIni->FindKey(a.Text(0), a.Text(1));
  if (key != nullptr) Function_ReturnReal(r, std::atof(key->value));
}

void F_IniWriteString(Result, Args a) {
  if (!Opened("Trying to read from undefined INI file")) return;
  if (a.Count() != 3 || !a.IsString(0) || !a.IsString(1) || !a.IsString(2)) {
    Report("Wrong argument types for ini_write_string");
    return;
  }
  Store(a.Text(0), a.Text(1), a.Text(2), "ini_write_string");
}

void F_IniWriteReal(Result, Args a) {
  if (!Opened("Trying to read from undefined INI file")) return;
  if (a.Count() != 3 || !a.IsString(0) || !a.IsString(1) || !a.IsReal(2)) {
    Report("Wrong argument types for ini_write_real");
    return;
  }
  Store(a.Text(0), a.Text(1), FormatReal("%f", a.Real(2)).c_str(), "ini_write_real");
}

void F_IniKeyExists(Result r, Args a) {
  if (Opened("Trying to read from undefined INI file"))
    Function_ReturnReal(r, g_OpenIni->FindKey(a.Text(0), a.Text(1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(Result r, Args a) {
  if (Opened("Trying to read from undefined INI file"))
    Function_ReturnReal(r, g_OpenIni->FindSection(a.Text(0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(Result, Args a) {
  if (Opened("Trying to change undefined INI file")) g_OpenIni->DeleteKey(a.Text(0), a.Text(1));
}

void F_IniSectionDelete(Result, Args a) {
  if (Opened("Trying to change undefined INI file")) g_OpenIni->DeleteSection(a.Text(0));
}

const BuiltInRegistration kIniBuiltIns[] = {
    {"ini_open", Function_Bind<F_IniOpen>, 1},
    {"ini_open_from_string", Function_Bind<F_IniOpenFromString>, 1},
    {"ini_close", Function_Bind<F_IniClose>, 0},
    {"ini_read_string", Function_Bind<F_IniReadString>, 3},
    {"ini_read_real", Function_Bind<F_IniReadReal>, 3},
    {"ini_write_string", Function_Bind<F_IniWriteString>, 3},
    {"ini_write_real", Function_Bind<F_IniWriteReal>, 3},
    {"ini_key_exists", Function_Bind<F_IniKeyExists>, 2},
    {"ini_section_exists", Function_Bind<F_IniSectionExists>, 1},
    {"ini_key_delete", Function_Bind<F_IniKeyDelete>, 2},
    {"ini_section_delete", Function_Bind<F_IniSectionDelete>, 1},
};

}  // namespace

void Function_Ini_Register() { Function_RegisterTable(kIniBuiltIns); }

// An ini the game left open keeps its changes: they are written as a close would write them.
void Function_Ini_Quit() { CloseOpenIni(); }
