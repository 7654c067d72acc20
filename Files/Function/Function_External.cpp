// The external_* built-ins: thin bindings over the native library table. Kind arguments round to the
// nearest integer; only 1 means a text.
#include "Files/Function/Function_External.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Args.h"
#include "Files/Support/Support_DLL.h"

namespace {

int32_t KindOf(const BuiltInArgs& a, int32_t i) { return a.Round(i) == 1 ? kDllKindText : kDllKindReal; }

void Define(ScriptValue* result, const BuiltInArgs& a, int32_t callType, int32_t argc, const int32_t* kinds,
            int32_t resultKind) {
  int32_t index = DLL_Define(a.Text(0), a.Text(1), callType, argc, kinds, resultKind);
  Function_ReturnReal(result, index);
  if (index == -1) Error_Runtime("Error defining an external function.", false);
}

// external_define(dll, name, calltype, restype, argnumb, argtype 1 ... argtype argnumb).
void ExternalDefine(ScriptValue* result, const BuiltInArgs& a) {
  int32_t argnumb = a.Round(4);
  if (a.Count() <= 4 || static_cast<int64_t>(a.Count()) != static_cast<int64_t>(argnumb) + 5) {
    Error_Runtime("Wrong number of arguments to external_define()", false);
    return;
  }
  if (argnumb > kDllArgumentLimit) {
    Error_Runtime("DLL functions can have at most 16 arguments", false);
    return;
  }
  int32_t kinds[kDllArgumentLimit] = {};
  for (int32_t i = 0; i < argnumb; ++i) {
    if (argnumb > kDllMixedArgumentLimit && a.Round(5 + i) != 0) {
      Error_Runtime("DLL functions with more than 4 arguments cannot have string arguments", false);
      return;
    }
    kinds[i] = KindOf(a, 5 + i);
  }
  Define(result, a, a.Round(2), argnumb, kinds, KindOf(a, 3));
}

// external_defineN: (dll, name, argtype 1 ... argtype N, restype) up to four arguments, (dll, name,
// restype) with N reals from five on.
template <int32_t N>
void ExternalDefineN(ScriptValue* result, const BuiltInArgs& a) {
  int32_t kinds[kDllArgumentLimit] = {};
  bool typed = N <= kDllMixedArgumentLimit;
  if (typed)
    for (int32_t i = 0; i < N; ++i) kinds[i] = KindOf(a, 2 + i);
  Define(result, a, 0, N, kinds, KindOf(a, typed ? 2 + N : 2));
}

// external_call(id, arguments ...): the arguments go to the library as the definition's kinds say.
void ExternalCall(ScriptValue* result, const BuiltInArgs& a) {
  // No index, or more arguments than any definition takes: nothing to call.
  if (a.Count() < 1 || a.Count() - 1 > kDllArgumentLimit) return;
  DLL_Call(a.Round(0), a.Count() - 1, a.Values() + 1, result);
}

template <int32_t N>
void ExternalCallN(ScriptValue* result, const BuiltInArgs& a) {
  if (a.Count() != N + 1) return;
  DLL_Call(a.Round(0), N, a.Values() + 1, result);
}

void ExternalFree(ScriptValue*, const BuiltInArgs& a) { DLL_Free(a.Text(0)); }

}  // namespace

void Function_External_Init() {
  static const BuiltInRegistration kTable[] = {
      {"external_define", Function_Bind<ExternalDefine>, -1},
      {"external_define0", Function_Bind<ExternalDefineN<0>>, 3},
      {"external_define1", Function_Bind<ExternalDefineN<1>>, 4},
      {"external_define2", Function_Bind<ExternalDefineN<2>>, 5},
      {"external_define3", Function_Bind<ExternalDefineN<3>>, 6},
      {"external_define4", Function_Bind<ExternalDefineN<4>>, 7},
      {"external_define5", Function_Bind<ExternalDefineN<5>>, 3},
      {"external_define6", Function_Bind<ExternalDefineN<6>>, 3},
      {"external_define7", Function_Bind<ExternalDefineN<7>>, 3},
      {"external_define8", Function_Bind<ExternalDefineN<8>>, 3},
      {"external_call", Function_Bind<ExternalCall>, -1},
      {"external_call0", Function_Bind<ExternalCallN<0>>, 1},
      {"external_call1", Function_Bind<ExternalCallN<1>>, 2},
      {"external_call2", Function_Bind<ExternalCallN<2>>, 3},
      {"external_call3", Function_Bind<ExternalCallN<3>>, 4},
      {"external_call4", Function_Bind<ExternalCallN<4>>, 5},
      {"external_call5", Function_Bind<ExternalCallN<5>>, 6},
      {"external_call6", Function_Bind<ExternalCallN<6>>, 7},
      {"external_call7", Function_Bind<ExternalCallN<7>>, 8},
      {"external_call8", Function_Bind<ExternalCallN<8>>, 9},
      {"external_free", Function_Bind<ExternalFree>, 1},
  };
  Function_RegisterTable(kTable);
}
