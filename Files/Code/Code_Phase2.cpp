// Name resolution: calls, assets and constants, variables, and the values of literals.
#include "Files/Code/Code_Phase2.h"

#include <string>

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

bool Code_Phase2_Resolve(CCode* code, const TokenList* tokens, ResolvedTokenList* out) {
  g_ErrorRaised = 0;
  out->count = tokens->count;
  out->tokens = static_cast<ResolvedToken*>(
      MEM_ALLOC(static_cast<uint32_t>(tokens->count > 0 ? tokens->count : 1) * sizeof(ResolvedToken), true));
  for (int32_t i = 0; i < tokens->count; ++i) {
    const Token& token = tokens->tokens[i];
    ResolvedToken& r = out->tokens[i];
    r.kind = token.kind;
    r.index = 0;
    r.position = token.position;
    ScriptValue_InitReal(&r.value, 0);
    switch (token.kind) {
      case kTokenIdentifier:
        if (i + 1 < tokens->count && tokens->tokens[i + 1].kind == kTokenOpen) {
          int32_t index = -1;
          if (!Code_Function_Find(token.text, &index)) {
            r.kind = kResolvedUnknownCall;
            std::string message = std::string("Unknown function or script: ") + token.text;
            Error_Compile(code, token.position, message.c_str());
            out->count = i + 1;
            return false;
          }
          r.kind = kResolvedCall;
          r.index = index;
        } else if (Code_Constant_ResolveName(token.text, &r.value)) {
          r.kind = kResolvedValue;
        } else {
          r.kind = kResolvedVariable;
          r.index = Code_Variable_FindOrAdd(token.text);
        }
        break;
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

void Code_Phase2_FreeResolved(ResolvedTokenList* list) {
  for (int32_t i = 0; i < list->count; ++i) ScriptValue_Free(&list->tokens[i].value);
  MemoryManager_Free(list->tokens);
  *list = ResolvedTokenList{};
}
