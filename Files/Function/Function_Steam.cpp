// The Steam built-ins' shared argument check.
#include "Files/Function/Function_Steam.h"

#include <cstdarg>

#include "Files/Code/Code_Error.h"

bool CheckArgumentKinds(int32_t argc, const ScriptValue* args, int32_t expected, ...) {
  if (argc != expected) {
    Error_Runtime("Illegal argument count", false);
    return false;
  }
  va_list kinds;
  va_start(kinds, expected);
  bool ok = true;
  for (int32_t i = 0; i < expected && ok; ++i) {
    auto kind = static_cast<uint32_t>(va_arg(kinds, int));
    if (args[i].kind != kind) {
      Error_Runtime("Illegal argument type", false);
      ok = false;
    }
  }
  va_end(kinds);
  return ok;
}
