// Feeds source text to the compiler as a program and as an expression, for the virtual machine and for
// the tree interpreter. Whatever compiles must pass the check game code passes before it may run: the
// generator never writes code that would misread the operand stack.
//
// The first byte chooses how the rest becomes text: as it is but with every name cut to at most three
// characters, letters from a small alphabet (the variable table lives for the process and must stay
// small), or as a sequence of tokens picked from the language's words, which reaches the grammar faster.
// An empty corpus folder is seeded with small programs and expressions of both kinds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Variable/Variable_Access.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char* const kWords[] = {
    "if",    "then",   "else",   "while", "do",      "for",   "until",     "repeat", "exit", "break",     "continue",
    "with",  "return", "switch", "case",  "default", "var",   "globalvar", "begin",  "end",  "{",         "}",
    "(",     ")",      ";",      ",",     "[",       "]",     ".",         ":",      "=",    ":=",        "+=",
    "-=",    "*=",     "/=",     "|=",    "&=",      "^=",    "&&",        "||",     "^^",   "!",         "<",
    "<=",    "==",     "!=",     ">=",    ">",       "+",     "-",         "*",      "/",    "div",       "mod",
    "|",     "&",      "^",      "~",     "<<",      ">>",    "a",         "b",      "x",    "argument0", "global",
    "other", "self",   "noone",  "all",   "local",   "0",     "1",         "2.5",    "$ff",  "40000",     "3000000000",
    "'s'",   "\"t\"",  "f0(",    "f1(",   "fany(",   "c_red", "-6",        "100005", "1.5",  "%",         "not",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

void Returns(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
bool GetArgument(CInstance*, int32_t, ScriptValue* out) {
  ScriptValue_InitReal(out, 0);
  return true;
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  Code_Constant_Init();
  Variable_InitBuiltIns();
  Variable_AddBuiltIn("argument0", GetArgument, nullptr);
  Variable_PrepareGlobals();
  Code_Function_Add("f0", Returns, 0);
  Code_Function_Add("f1", Returns, 1);
  Code_Function_Add("fany", Returns, -1);
}

std::string Text(const uint8_t* data, size_t size) {
  std::string text;
  if (size == 0) return text;
  bool words = (data[0] & 1) != 0;
  ++data;
  --size;
  if (words) {
    for (size_t i = 0; i < size; ++i) {
      text += kWords[data[i] % kWordCount];
      text += ' ';
    }
    return text;
  }
  // A NUL ends the text, as it does for the runner. Letters become a, b or c, and a name longer than three
  // characters is broken up.
  text.assign(reinterpret_cast<const char*>(data), size);
  int run = 0;
  std::string cut;
  for (char c : std::string(text.c_str())) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool name = letter || c == '_' || (c >= '0' && c <= '9');
    if (letter) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 3);
    run = name ? run + 1 : 0;
    if (run > 3) {
      cut += ' ';
      run = 1;
    }
    cut += c;
  }
  return cut;
}

void CompileBothWays(const std::string& text, bool expression) {
  for (bool bytecode : {true, false}) {
    g_RunOptions.useBytecode = bytecode;
    CCode code(text.c_str(), expression);
    if (code.Compile("fuzz") && code.bytecode != nullptr) {
      VMCodeCheck check = VM_CheckCode(code.bytecode->m_data, static_cast<uint32_t>(code.bytecode->m_size), -1);
      if (!check.ok) __builtin_trap();
    }
  }
  g_RunOptions.useBytecode = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Plain texts (first byte even), then a word sequence (first byte odd; each byte picks a word).
  auto plain = [](const std::string& text) {
    std::vector<uint8_t> seed{0};
    seed.insert(seed.end(), text.begin(), text.end());
    return seed;
  };
  fuzz::SeedEmptyCorpus(*argc, *argv,
                        {plain("a = 1; if (a < 2) { b = a * 3; } else b = f1(a);"),
                         plain("var c; c = 0; while (c < 10) { c += 1; if (c == 5) break; }"),
                         plain("switch (a) { case 1: b = 'x'; break; default: b = fany(1, 2, 3); }"),
                         plain("with (other) { x = argument0 mod 4; } exit;"), plain("a[2, 1] + b div 2"),
                         {1, 0, 66, 30, 73, 24, 1, 75, 52, 74, 2, 9, 3, 19}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  std::string text = Text(data, size);
  CompileBothWays(text, false);
  CompileBothWays(text, true);
  // Literals compiled at run time join the string table; start each input afresh.
  VM_ForgetStringTable();
  return 0;
}
