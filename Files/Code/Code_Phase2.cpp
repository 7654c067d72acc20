// Name resolution: calls, assets and constants, variables, and the values of literals.
#include "Files/Code/Code_Phase2.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

double Code_Phase2_NumberValue(const char* text) {
  double value = 0;
  const char* p = text;
  if (*p == '$') {
    for (++p; *p != '\0'; ++p) {
      char c = *p;
      int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16 + digit;
    }
    return value;
  }
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  if (*p == '.') {
    // Each digit after the point adds digit * scale; the result can differ from the nearest double.
    double scale = 1;
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      scale /= 10;
      value += (*p - '0') * scale;
    }
  }
  return value;
}

namespace {

// What a name resolved to earlier in the same compilation: a name means the same all through one text
// (constants and assets do not change while it compiles, and a new variable name keeps the id it got).
struct NameResolution {
  int32_t kind;
  int32_t index;
  ScriptValue value;  // kResolvedValue: the constant (owned)
};

// Keys point into the token texts of the running resolution; emptied at its end.
std::unordered_map<std::string_view, NameResolution> g_Names;
std::unordered_map<std::string_view, int32_t> g_Calls;

void ForgetNames() {
  for (auto& entry : g_Names) ScriptValue_Free(&entry.second.value);
  g_Names.clear();
  g_Calls.clear();
}

bool ResolveAll(CCode* code, const TokenList* tokens, ResolvedTokenList* out) {
  g_ErrorRaised = 0;
  out->count = tokens->count;
  out->tokens = static_cast<ResolvedToken*>(
      MEM_ALLOC(static_cast<uint32_t>(tokens->count > 0 ? tokens->count : 1) * sizeof(ResolvedToken), false));
  for (int32_t i = 0; i < tokens->count; ++i) {
    const Token& token = tokens->tokens[i];
    ResolvedToken& r = out->tokens[i];
    r.kind = token.kind;
    r.index = 0;
    r.position = token.position;
    ScriptValue_InitReal(&r.value, 0);
    switch (token.kind) {
      case kTokenIdentifier: {
        std::string_view name(token.text, static_cast<size_t>(token.length));
        if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == kTokenOpen) {
          auto known = g_Calls.find(name);
          int32_t index = -1;
          if (known != g_Calls.end()) {
            index = known->second;
          } else if (Code_Function_Find(token.text, &index)) {
            g_Calls.emplace(name, index);
          } else {
            r.kind = kResolvedUnknownCall;
            std::string message = std::string("Unknown function or script: ") + token.text;
            Error_Compile(code, token.position, message.c_str());
            out->count = i + 1;
            return false;
          }
          r.kind = kResolvedCall;
          r.index = index;
          break;
        }
        auto known = g_Names.find(name);
        if (known == g_Names.end()) {
          NameResolution n{kResolvedVariable, 0, {}};
          ScriptValue_InitReal(&n.value, 0);
          if (Code_Constant_ResolveName(token.text, &n.value))
            n.kind = kResolvedValue;
          else
            n.index = Code_Variable_FindOrAdd(token.text);
          known = g_Names.emplace(name, n).first;
        }
        r.kind = known->second.kind;
        r.index = known->second.index;
        if (r.kind == kResolvedValue) ScriptValue_CopyFresh(&r.value, &known->second.value);
        break;
      }
      case kTokenNumber:
        r.kind = kResolvedValue;
        r.value.real = Code_Phase2_NumberValue(token.text);
        break;
      case kTokenString:
        r.kind = kResolvedValue;
        ScriptValue_InitText(&r.value, ScriptText_CreateN(token.text, static_cast<uint32_t>(token.length)));
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool Code_Phase2_Resolve(CCode* code, const TokenList* tokens, ResolvedTokenList* out) {
  bool ok = ResolveAll(code, tokens, out);
  ForgetNames();
  return ok;
}

void Code_Phase2_FreeResolved(ResolvedTokenList* list) {
  for (int32_t i = 0; i < list->count; ++i) ScriptValue_Free(&list->tokens[i].value);
  MemoryManager_Free(list->tokens);
  *list = ResolvedTokenList{};
}
