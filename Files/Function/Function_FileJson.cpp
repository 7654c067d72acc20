// The JSON, unzip and command-line parameter built-ins of the file family: bindings over the JSON mapping,
// the unzip command and the token list of the command line.
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_String.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Json.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Command.h"
#include "Files/Run/Run_CommandLine.h"

namespace {

using Result = ScriptValue*;
using Args = const BuiltInArgs&;

// A number of any kind is decoded as its text with two decimals; arrays, pointers and undefined values
// hold no text and give -1.
void F_JsonDecode(Result r, Args a) {
  uint32_t kind = a.Has(0) ? ScriptValue_Kind(&a.Values()[0]) : kValueUndefined;
  switch (kind) {
    case kValueString:
      return Function_ReturnReal(r, Json_DecodeText(a.Text(0)));
    case kValueReal:
    case kValueInt32:
    case kValueInt64:
      return Function_ReturnReal(r, Json_DecodeReal(a.Real(0)));
    default:
      return Function_ReturnReal(r, -1);
  }
}

void F_JsonEncode(Result r, Args a) {
  std::string text;
  Json_MapToText(a.Trunc(0), &text);
  Function_ReturnString(r, text);
}

void F_ZipUnzip(Result r, Args a) {
  if (a.Count() != 2) return Error_Runtime("Wrong number of arguments to function or script.", false);
  if (a.IsReal(0) || a.IsReal(1)) return Error_Runtime("Wrong type of arguments to zip_unzip()", false);
  std::string archive = LoadSave_ReadPath(a.Text(0));
  if (archive.empty()) archive = LoadSave_WritePath(a.Text(0), false);
  std::string folder = LoadSave_FolderPath(a.Text(1));
  if (folder.empty()) return;  // the sandbox refused the target and said so
  Function_ReturnReal(r, Command_Unzip(archive.c_str(), folder.c_str()));
}

void F_ParameterCount(Result r, Args) { Function_ReturnReal(r, static_cast<double>(g_CommandLineTokens.size())); }

void F_ParameterString(Result r, Args a) {
  int32_t n = a.Round(0);
  if (n < 0 || static_cast<size_t>(n) >= g_CommandLineTokens.size()) return Function_ReturnString(r, "");
  Function_ReturnString(r, g_CommandLineTokens[static_cast<size_t>(n)]);
}

const BuiltInRegistration kFileJsonBuiltIns[] = {
    {"json_decode", Function_Bind<F_JsonDecode>, 1},
    {"json_encode", Function_Bind<F_JsonEncode>, 1},
    {"zip_unzip", Function_Bind<F_ZipUnzip>, 2},
    {"parameter_count", Function_Bind<F_ParameterCount>, 0},
    {"parameter_string", Function_Bind<F_ParameterString>, 1},
};

}  // namespace

void Function_FileJson_Register() { Function_RegisterTable(kFileJsonBuiltIns); }
