// The lexer: keywords, operators, numbers, string literals and the two comment forms of script text.
#include "Files/Code/Code_Phase1.h"

#include <cstring>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

// The text is scanned in a copy followed by three blanks, so every look-ahead of one or two characters
// stays inside the buffer. The buffer is kept for the next compilation.
constexpr int32_t kTrailingBlanks = 3;
char* g_Buffer = nullptr;
int32_t g_BufferCapacity = 0;
int32_t g_ScanLength = 0;
int32_t g_Cursor = 0;
TokenList* g_List = nullptr;  // where the token texts of the running tokenization go

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int32_t KeywordKind(const char* s, int32_t n) {
  auto is = [s, n](const char* word, int32_t length) { return n == length && std::memcmp(s, word, length) == 0; };
  switch (s[0]) {
    case 'a':
      if (is("and", 3)) return kTokenAnd;
      break;
    case 'b':
      if (is("begin", 5)) return kTokenBegin;
      if (is("break", 5)) return kTokenBreak;
      break;
    case 'c':
      if (is("case", 4)) return kTokenCase;
      if (is("continue", 8)) return kTokenContinue;
      break;
    case 'd':
      if (is("do", 2)) return kTokenDo;
      if (is("div", 3)) return kTokenDiv;
      if (is("default", 7)) return kTokenDefault;
      break;
    case 'e':
      if (is("end", 3)) return kTokenFinish;
      if (is("else", 4)) return kTokenElse;
      if (is("exit", 4)) return kTokenExit;
      break;
    case 'f':
      if (is("for", 3)) return kTokenFor;
      break;
    case 'g':
      if (is("globalvar", 9)) return kTokenGlobalVar;
      break;
    case 'i':
      if (is("if", 2)) return kTokenIf;
      break;
    case 'm':
      if (is("mod", 3)) return kTokenMod;
      break;
    case 'n':
      if (is("not", 3)) return kTokenNot;
      break;
    case 'o':
      if (is("or", 2)) return kTokenOr;
      break;
    case 'r':
      if (is("repeat", 6)) return kTokenRepeat;
      if (is("return", 6)) return kTokenReturn;
      break;
    case 's':
      if (is("switch", 6)) return kTokenSwitch;
      break;
    case 't':
      if (is("then", 4)) return kTokenThen;
      break;
    case 'u':
      if (is("until", 5)) return kTokenUntil;
      break;
    case 'v':
      if (is("var", 3)) return kTokenVar;
      break;
    case 'w':
      if (is("while", 5)) return kTokenWhile;
      if (is("with", 4)) return kTokenWith;
      break;
    case 'x':
      if (is("xor", 3)) return kTokenXor;
      break;
    default:
      break;
  }
  return kTokenIdentifier;
}

int32_t TwoCharacterOperator(char a, char b) {
  switch (a) {
    case ':':
      return b == '=' ? kTokenAssign : 0;
    case '+':
      return b == '=' ? kTokenAddAssign : 0;
    case '-':
      return b == '=' ? kTokenSubAssign : 0;
    case '*':
      return b == '=' ? kTokenMulAssign : 0;
    case '/':
      return b == '=' ? kTokenDivAssign : 0;
    case '|':
      return b == '=' ? kTokenOrAssign : b == '|' ? kTokenOr : 0;
    case '&':
      return b == '=' ? kTokenAndAssign : b == '&' ? kTokenAnd : 0;
    case '^':
      return b == '=' ? kTokenXorAssign : b == '^' ? kTokenXor : 0;
    case '<':
      return b == '=' ? kTokenLessEqual : b == '>' ? kTokenNotEqual : b == '<' ? kTokenShiftLeft : 0;
    case '>':
      return b == '=' ? kTokenGreaterEqual : b == '>' ? kTokenShiftRight : 0;
    case '=':
      return b == '=' ? kTokenEqual : 0;
    case '!':
      return b == '=' ? kTokenNotEqual : 0;
    default:
      return 0;
  }
}

int32_t OneCharacterOperator(char c) {
  switch (c) {
    case '{':
      return kTokenBegin;
    case '}':
      return kTokenFinish;
    case '=':
      return kTokenAssign;
    case '(':
      return kTokenOpen;
    case ')':
      return kTokenClose;
    case ';':
      return kTokenSemicolon;
    case ',':
      return kTokenComma;
    case '[':
      return kTokenOpenBracket;
    case ']':
      return kTokenCloseBracket;
    case '.':
      return kTokenDot;
    case ':':
      return kTokenColon;
    case '!':
      return kTokenNot;
    case '<':
      return kTokenLess;
    case '>':
      return kTokenGreater;
    case '+':
      return kTokenPlus;
    case '-':
      return kTokenMinus;
    case '*':
      return kTokenTimes;
    case '/':
      return kTokenDivide;
    case '%':
      return kTokenMod;
    case '|':
      return kTokenBitOr;
    case '&':
      return kTokenBitAnd;
    case '^':
      return kTokenBitXor;
    case '~':
      return kTokenBitNot;
    default:
      return 0;
  }
}

// Copies the scanned characters [start, end) into the list's text block. The block was sized for the whole
// text: every token's characters come from its own part of the scan, plus one NUL each.
void SetText(Token* token, int32_t start, int32_t end) {
  int32_t length = end - start;
  char* text = g_List->texts + g_List->textsUsed;
  std::memcpy(text, g_Buffer + start, static_cast<size_t>(length));
  text[length] = '\0';
  g_List->textsUsed += length + 1;
  token->text = text;
  token->length = length;
}

// Skips blanks and comments; false once the scan length is reached.
bool SkipBlanksAndComments() {
  const char* b = g_Buffer;
  int32_t p = g_Cursor;
  for (;;) {
    // Bytes from 128 up are negative as signed characters: outside literals they separate like blanks.
    while (p < g_ScanLength && static_cast<signed char>(b[p]) <= 32) ++p;
    if (p >= g_ScanLength - 1 || b[p] != '/') break;
    if (b[p + 1] == '/') {
      while (p < g_ScanLength && b[p] != '\r' && b[p] != '\n') ++p;
      if (p < g_ScanLength) ++p;
    } else if (b[p + 1] == '*') {
      // The search for the closing pair starts at the opening slash itself, so "/*/" is a whole comment.
      int32_t q = p;
      while (q < g_ScanLength - 1 && !(b[q] == '*' && b[q + 1] == '/')) ++q;
      p = q < g_ScanLength - 1 ? q + 2 : g_ScanLength;
    } else {
      break;
    }
  }
  g_Cursor = p;
  return p < g_ScanLength;
}

void AppendToken(TokenList* list, const Token& token) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity < 16 ? 16 : list->capacity * 2;
    list->tokens = static_cast<Token*>(
        MEM_REALLOC(list->tokens, static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(Token))));
    list->capacity = capacity;
  }
  list->tokens[list->count++] = token;
}

}  // namespace

void Code_Phase1_NextToken(Token* out) {
  out->text = nullptr;
  out->length = 0;
  if (!SkipBlanksAndComments()) {
    out->kind = kTokenEnd;
    out->position = g_Cursor;
    return;
  }
  const char* b = g_Buffer;
  int32_t start = g_Cursor;
  int32_t p = start;
  char c = b[p];
  out->position = start;

  if (c == '$') {
    ++p;
    while (IsHexDigit(b[p])) ++p;
    out->kind = kTokenNumber;
    SetText(out, start, p);
  } else if (IsDigit(c) || (c == '.' && IsDigit(b[p + 1]))) {
    // Digits with at most one point: a second point ends the number ("1.2.3" is "1.2" then ".3").
    bool point = false;
    while (IsDigit(b[p]) || (b[p] == '.' && !point)) {
      if (b[p] == '.') point = true;
      ++p;
    }
    out->kind = kTokenNumber;
    SetText(out, start, p);
  } else if (IsLetter(c)) {
    ++p;
    while (IsLetter(b[p]) || IsDigit(b[p])) ++p;
    out->kind = KeywordKind(b + start, p - start);
    SetText(out, start, p);
  } else if (c == '"' || c == '\'') {
    // No escapes: the literal ends at the next quote of the same kind. One that never closes runs to the
    // end of the scan and keeps two of the trailing blanks.
    int32_t first = start + 1;
    p = first;
    while (p < g_ScanLength - 1 && b[p] != c) ++p;
    out->kind = kTokenString;
    out->position = first;
    SetText(out, first, p);
    ++p;
  } else {
    int32_t kind = p + 1 < g_ScanLength ? TwoCharacterOperator(c, b[p + 1]) : 0;
    if (kind != 0) {
      p += 2;
    } else {
      kind = OneCharacterOperator(c);
      if (kind != 0) ++p;
    }
    if (kind == 0) {
      out->kind = kTokenUnknown;
      return;
    }
    out->kind = kind;
    SetText(out, start, p);
  }
  g_Cursor = p;
}

bool Code_Phase1_Tokenize(CCode* code, TokenList* list) {
  g_ErrorRaised = 0;
  const char* text = code != nullptr && code->text != nullptr ? code->text : "";
  size_t length = std::strlen(text);
  // The scan length and positions are 32-bit; a text that long cannot be compiled.
  if (length > 0x3FFFFFF0u) {
    Error_Compile(code, 0, "Unexpected symbol.");
    return false;
  }
  int32_t scanLength = static_cast<int32_t>(length) + kTrailingBlanks;
  if (scanLength + 1 > g_BufferCapacity) {
    MemoryManager_Free(g_Buffer);
    g_BufferCapacity = scanLength + 1;
    g_Buffer = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(g_BufferCapacity), false));
  }
  std::memcpy(g_Buffer, text, length);
  std::memset(g_Buffer + length, ' ', kTrailingBlanks);
  g_Buffer[scanLength] = '\0';
  g_ScanLength = scanLength;
  g_Cursor = 0;

  // Every token's text is at most the characters it was read from, plus a NUL; tokens never overlap.
  list->texts = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(scanLength) * 2u + 2u, false));
  list->textsUsed = 0;
  // Script text averages about three characters a token; the block is only touched as far as it is used,
  // so a generous start saves growing a large list.
  int32_t expected = scanLength / 2 + 16;
  if (list->capacity < expected) {
    list->tokens = static_cast<Token*>(
        MEM_REALLOC(list->tokens, static_cast<uint32_t>(expected) * static_cast<uint32_t>(sizeof(Token))));
    list->capacity = expected;
  }
  g_List = list;
  for (;;) {
    Token token;
    Code_Phase1_NextToken(&token);
    AppendToken(list, token);
    if (token.kind == kTokenUnknown) {
      g_List = nullptr;
      Error_Compile(code, token.position, "Unexpected symbol.");
      return false;
    }
    if (token.kind == kTokenEnd) break;
  }
  g_List = nullptr;
  return true;
}

void Code_Phase1_FreeTokens(TokenList* list) {
  MemoryManager_Free(list->tokens);
  MemoryManager_Free(list->texts);
  *list = TokenList{};
}

void Code_Phase1_Free() {
  MemoryManager_Free(g_Buffer);
  g_Buffer = nullptr;
  g_BufferCapacity = 0;
}
