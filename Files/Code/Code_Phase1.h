// The compiler's first phase: the lexer, which turns a code unit's whole source text into a list of tokens.
// The token kinds are shared by the later phases: keyword kinds double as statement node kinds, and the
// operator kinds are stored in expression and assignment nodes.
#pragma once

#include <cstdint>

class CCode;

enum : int32_t {
  kTokenEnd = -2,      // the end of the text
  kTokenUnknown = -1,  // a character no token starts with
  kTokenIdentifier = 0,
  kTokenNumber = 1,
  kTokenString = 2,
  // Keywords.
  kTokenBegin = 11,   // "begin" or "{"
  kTokenFinish = 12,  // "end" or "}"
  kTokenIf = 13,
  kTokenThen = 14,
  kTokenElse = 15,
  kTokenWhile = 16,
  kTokenDo = 17,
  kTokenFor = 18,
  kTokenUntil = 19,
  kTokenRepeat = 20,
  kTokenExit = 21,
  kTokenBreak = 22,
  kTokenContinue = 23,
  kTokenWith = 24,
  kTokenReturn = 25,
  kTokenSwitch = 26,
  kTokenCase = 27,
  kTokenDefault = 28,
  kTokenVar = 29,
  kTokenGlobalVar = 30,
  // Assignments and punctuation.
  kTokenAssign = 101,  // "=" or ":="; also a comparison inside expressions
  kTokenAddAssign = 102,
  kTokenSubAssign = 103,
  kTokenMulAssign = 104,
  kTokenDivAssign = 105,
  kTokenOpen = 106,
  kTokenClose = 107,
  kTokenSemicolon = 108,
  kTokenComma = 109,
  kTokenOpenBracket = 110,
  kTokenCloseBracket = 111,
  kTokenDot = 112,
  kTokenColon = 113,
  kTokenOrAssign = 114,
  kTokenAndAssign = 115,
  kTokenXorAssign = 116,
  // Operators.
  kTokenAnd = 201,  // "&&" or "and"
  kTokenOr = 202,   // "||" or "or"
  kTokenNot = 203,  // "!" or "not"
  kTokenLess = 204,
  kTokenLessEqual = 205,
  kTokenEqual = 206,
  kTokenNotEqual = 207,  // "!=" or "<>"
  kTokenGreaterEqual = 208,
  kTokenGreater = 209,
  kTokenPlus = 210,
  kTokenMinus = 211,
  kTokenTimes = 212,
  kTokenDivide = 213,
  kTokenDiv = 214,
  kTokenMod = 215,  // "%" or "mod"
  kTokenXor = 216,  // "^^" or "xor"
  kTokenBitOr = 217,
  kTokenBitAnd = 218,
  kTokenBitXor = 219,
  kTokenBitNot = 220,
  kTokenShiftLeft = 221,
  kTokenShiftRight = 222,
};

struct Token {
  int32_t kind;
  // The characters the token was read from, NUL-terminated (a string literal: what lies between its quotes;
  // a number keeps its "$"); null for the end token and an unknown character. Owned by the list.
  char* text;
  // Byte offset in the source text; for a string literal the offset just after the opening quote.
  int32_t position;
  int32_t length;  // bytes of text
};

// Ends with one end token once complete. The texts of all tokens live in one block the list owns.
struct TokenList {
  int32_t count = 0;
  int32_t capacity = 0;
  Token* tokens = nullptr;
  char* texts = nullptr;
  int32_t textsUsed = 0;
};

// Reads the code's whole source text into list (which must be empty). A code without text gives just the
// end token. Clears g_ErrorRaised first; "Unexpected symbol." at an unknown character and false.
bool Code_Phase1_Tokenize(CCode* code, TokenList* list);
// Reads the token at the scan cursor of the current tokenization and advances the cursor.
void Code_Phase1_NextToken(Token* out);
void Code_Phase1_FreeTokens(TokenList* list);
// Shut-down: the work buffer kept between compilations.
void Code_Phase1_Free();
