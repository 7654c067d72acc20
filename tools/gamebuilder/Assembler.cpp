// The bytecode assembler: parses the instruction text and encodes the words, labels and name uses.
#include "tools/gamebuilder/Assembler.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace gamebuilder {

namespace {

// Turns instruction text into 32-bit bytecode words in one pass over the lines. Each line loses
// its comment and labels, then its mnemonic selects a form, and the form decides which types and
// operands are required and how they are packed. Branches are emitted with an empty offset and
// filled in once all labels are known. Variable and function names are not resolved here: they are
// listed with the index of their instruction word. Bad input ends the assembly with an
// AssemblyError that gives the source line.
enum class Form {
  TwoTypes,  // word: op, second type in bits 20-23, first type in bits 16-19
  OneType,   // word: op, type in bits 16-19
  Branch,    // word: op, signed 24-bit offset in words
  Push,      // one type and the operand of that type
  Pop,       // two types and a variable reference (or the swap form's immediate)
  Dup,       // one type and a count
  Call,      // type i32, function name and argument count
  Break,     // a 16-bit code
};

// The op goes into the top 8 bits of the instruction word; the form picks the case in Assemble
// that encodes the rest.
struct Mnemonic {
  uint32_t op;
  Form form;
};

// The table is built on the first call and never changes, so Assemble can hold a reference to an
// entry.
const std::map<std::string, Mnemonic>& Mnemonics() {
  static const std::map<std::string, Mnemonic> table = {
      {"conv", {kOpConv, Form::TwoTypes}},
      {"mul", {kOpMul, Form::TwoTypes}},
      {"div", {kOpDiv, Form::TwoTypes}},
      {"rem", {kOpRem, Form::TwoTypes}},
      {"mod", {kOpMod, Form::TwoTypes}},
      {"add", {kOpAdd, Form::TwoTypes}},
      {"sub", {kOpSub, Form::TwoTypes}},
      {"and", {kOpAnd, Form::TwoTypes}},
      {"or", {kOpOr, Form::TwoTypes}},
      {"xor", {kOpXor, Form::TwoTypes}},
      {"neg", {kOpNeg, Form::OneType}},
      {"not", {kOpNot, Form::OneType}},
      {"shl", {kOpShl, Form::TwoTypes}},
      {"shr", {kOpShr, Form::TwoTypes}},
      {"slt", {kOpSlt, Form::TwoTypes}},
      {"sle", {kOpSle, Form::TwoTypes}},
      {"seq", {kOpSeq, Form::TwoTypes}},
      {"sne", {kOpSne, Form::TwoTypes}},
      {"sge", {kOpSge, Form::TwoTypes}},
      {"sgt", {kOpSgt, Form::TwoTypes}},
      {"pop", {kOpPop, Form::Pop}},
      {"dup", {kOpDup, Form::Dup}},
      {"ret", {kOpRet, Form::OneType}},
      {"exit", {kOpExit, Form::OneType}},
      {"popz", {kOpPopz, Form::OneType}},
      {"b", {kOpB, Form::Branch}},
      {"bt", {kOpBt, Form::Branch}},
      {"bf", {kOpBf, Form::Branch}},
      {"pushenv", {kOpPushEnv, Form::Branch}},
      {"popenv", {kOpPopEnv, Form::Branch}},
      {"push", {kOpPush, Form::Push}},
      {"call", {kOpCall, Form::Call}},
      {"break", {kOpBreak, Form::Break}},
  };
  return table;
}

struct Line {
  int number;
  std::string text;
};

// Never returns, so callers go on as if their check had passed; TypeCode, for example,
// dereferences its iterator right after it.
[[noreturn]] void Fail(int line, const std::string& message) {
  throw AssemblyError("line " + std::to_string(line) + ": " + message);
}

// Narrows the range [a, b) from both ends; a text of blanks only gives an empty one. The casts
// matter because isspace is undefined for negative char values.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Cuts a ';' comment that is not inside a double-quoted text.
std::string StripComment(const std::string& s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Skips the escaped character, so the quote in \" does not end the text and a later ';' still
    // belongs to it.
    if (quoted && s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && s[i] == ';') {
      return s.substr(0, i);
    }
  }
  return s;
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Blanks at the end of the text leave an empty range, which must not become a part.
    if (i > start) parts.push_back(s.substr(start, i - start));
  }
  return parts;
}

// Letters are matched whole, so a doubled or trailing dot in a mnemonic, which yields an empty
// letter, fails here.
uint32_t TypeCode(int line, const std::string& letter) {
  static const std::map<std::string, uint32_t> types = {
      {"d", kTypeDouble}, {"f", kTypeFloat},    {"i", kTypeInt},    {"l", kTypeLong},
      {"b", kTypeBool},   {"v", kTypeVariable}, {"s", kTypeString}, {"e", kTypeImmediate},
  };
  auto it = types.find(letter);
  if (it == types.end()) Fail(line, "unknown type letter '" + letter + "'");
  return it->second;
}

bool ParseInteger(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes decimal, 0x hexadecimal and, with a leading 0, octal: "010" is 8.
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno == 0 && end != nullptr && *end == '\0') {
    *value = v;
    return true;
  }
  // Large unsigned words such as 0xffffffff.
  errno = 0;
  // Reached when the signed parse fails, which includes values above INT64_MAX. These keep their
  // bits and come back negative: 0xffffffffffffffff becomes -1.
  unsigned long long u = std::strtoull(text.c_str(), &end, 0);
  // strtoull accepts a minus sign and wraps the value around, so negative texts that were too
  // small for the signed parse are refused here.
  if (errno != 0 || end == nullptr || *end != '\0' || text[0] == '-') return false;
  *value = static_cast<int64_t>(u);
  return true;
}

// Both bounds are inclusive. Callers rely on this check before they cut the value down to 16 or 32
// bits.
int64_t Integer(int line, const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  if (!ParseInteger(text, &value)) Fail(line, "not a number: " + text);
  if (value < low || value > high) Fail(line, "number out of range: " + text);
  return value;
}

std::string Unquote(int line, const std::string& text) {
  // The size check keeps a single quote character from counting as both the opening and the
  // closing one.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') Fail(line, "expected a quoted text");
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    // The bound keeps the closing quote from being taken as the escaped character.
    if (c == '\\' && i + 2 < text.size()) {
      char e = text[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
    } else {
      out += c;
    }
  }
  return out;
}

struct VariableOperand {
  uint32_t instanceWord = 0;  // the low 16 bits of the instruction word
  uint32_t flags = 0;         // bits 29-31 of the operand
  std::string name;
};

// For "self.x" the code -1 becomes the instance word 0xFFFF with both kVarNoIndex and
// kVarInstanceInWord set. A trailing "[]" on the name, as in "self.x[]", clears kVarNoIndex.
VariableOperand ParseVariable(int line, const std::string& text) {
  static const std::map<std::string, int32_t> instances = {
      {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
  };
  // Splits at the last dot; an empty instance or an empty name is refused.
  size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) Fail(line, "expected instance.name");
  std::string instance = text.substr(0, dot);
  std::string name = text.substr(dot + 1);
  VariableOperand v;
  v.flags = kVarNoIndex;
  // Needs at least one character before the brackets; a bare "[]" stays as it is and fails the
  // character check below.
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
    name.resize(name.size() - 2);
    v.flags = 0;
  }
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) Fail(line, "bad variable name: " + name);
  v.name = name;
  // Here the instance is not in the word: it stays 0 and kVarInstanceInWord stays clear.
  if (instance == "stacktop") return v;
  int64_t code = 0;
  auto it = instances.find(instance);
  if (it != instances.end()) {
    code = it->second;
  } else if (!ParseInteger(instance, &code) || code < -32768) {
    Fail(line, "bad instance: " + instance);
  }
  v.flags |= kVarInstanceInWord;
  // Large ids do not fit 16 bits, so they are stored less 100000 and flagged: 100005 is stored as
  // 5. Ids from 65536 to 99999 have no encoding and fail below, as do those above 165535.
  if (code >= 100000) {
    code -= 100000;
    v.flags |= kVarInstanceIdBias;
  }
  if (code > 65535) Fail(line, "instance out of range: " + instance);
  // Negative codes keep their two's complement low half, so "global" (-5) is stored as 0xFFFB.
  v.instanceWord = static_cast<uint32_t>(code) & 0xFFFF;
  return v;
}

// Splits the operand text of a line: a quoted text stays one token.
std::vector<std::string> Operands(int line, const std::string& text) {
  std::string t = Trim(text);
  if (!t.empty() && t.front() == '"') {
    size_t end = 1;
    while (end < t.size() && t[end] != '"') end += t[end] == '\\' ? 2 : 1;
    // A backslash as the last character moves end past the size, so it also counts as
    // unterminated.
    if (end >= t.size()) Fail(line, "unterminated text");
    // The quotes stay on the token, because Unquote checks for them and removes them.
    std::vector<std::string> parts = {t.substr(0, end + 1)};
    std::vector<std::string> rest = SplitBlanks(t.substr(end + 1));
    parts.insert(parts.end(), rest.begin(), rest.end());
    return parts;
  }
  return SplitBlanks(t);
}

// Also used for function names. Refusing a leading digit, blanks and dots lets Assemble tell a
// label from other text before a colon.
bool IsLabelName(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

// Bytes that follow the instruction word for a type. Immediates give 0 because their value sits in
// the word itself. Only the low 4 bits of the argument count.
uint32_t OperandSize(uint32_t type) {
  switch (type & 0xF) {
    case kTypeDouble:
    case kTypeLong:
      return 8;
    case kTypeFloat:
    case kTypeInt:
    case kTypeBool:
    case kTypeVariable:
    case kTypeString:
      return 4;
    default:
      return 0;
  }
}

// Labels map to word indexes, not line numbers, so a label before an instruction that takes three
// words still points at its first word. internString is called once for each pushed text, in
// source order, and its result becomes the operand.
AssembledCode Assemble(const std::string& text, const std::function<uint32_t(const std::string&)>& internString) {
  AssembledCode out;
  std::map<std::string, size_t> labels;
  struct PendingBranch {
    size_t word;
    std::string label;
    int line;
  };
  std::vector<PendingBranch> branches;

  int number = 0;
  size_t start = 0;
  // The last line need not end in a line break: end is then the text size, start moves one past it
  // and the loop stops. An empty text makes one pass and gives no words.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(StripComment(text.substr(start, end - start)));
    ++number;
    start = end + 1;

    // Labels: "name:" at the start of a line, possibly followed by an instruction.
    size_t colon = line.find(':');
    // A colon inside a quoted text is no label: in push.s "a:b" the part before it holds a dot, a
    // blank and a quote. Several labels may stand on one line and share an index.
    while (colon != std::string::npos && IsLabelName(line.substr(0, colon))) {
      std::string name = line.substr(0, colon);
      // A label after the last instruction gets the index one past the end, which a branch may
      // still target.
      if (!labels.emplace(name, out.words.size()).second) Fail(number, "label defined twice: " + name);
      line = Trim(line.substr(colon + 1));
      colon = line.find(':');
    }
    if (line.empty()) continue;

    size_t blank = line.find_first_of(" \t");
    std::string head = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank);
    std::vector<std::string> operands = Operands(number, rest);

    // Handled before the mnemonic is split at its dots, since the leading dot would give an empty
    // name. The range takes both -1 and 0xffffffff, which store the same bits.
    if (head == ".word") {
      if (operands.empty()) Fail(number, ".word needs a value");
      for (const std::string& w : operands)
        out.words.push_back(static_cast<uint32_t>(Integer(number, w, INT32_MIN, UINT32_MAX)));
      continue;
    }

    std::vector<std::string> parts;
    // "pop.v.i" gives "pop", "v" and "i". The loop also runs for p equal to the size, so a
    // trailing dot yields an empty part instead of passing unnoticed.
    for (size_t p = 0, q; p <= head.size(); p = q + 1) {
      q = head.find('.', p);
      if (q == std::string::npos) q = head.size();
      parts.push_back(head.substr(p, q - p));
    }
    auto found = Mnemonics().find(parts[0]);
    if (found == Mnemonics().end()) Fail(number, "unknown instruction: " + parts[0]);
    const Mnemonic& m = found->second;
    std::vector<uint32_t> types;
    for (size_t i = 1; i < parts.size(); ++i) types.push_back(TypeCode(number, parts[i]));
    auto wantTypes = [&](size_t n) {
      if (types.size() != n) Fail(number, head + ": expected " + std::to_string(n) + " type letter(s)");
    };
    auto wantOperands = [&](size_t low, size_t high) {
      if (operands.size() < low || operands.size() > high) Fail(number, head + ": wrong number of operands");
    };
    uint32_t word = m.op << 24;

    switch (m.form) {
      case Form::TwoTypes:
        wantTypes(2);
        wantOperands(0, 0);
        out.words.push_back(word | types[1] << 20 | types[0] << 16);
        break;
      case Form::OneType:
        wantTypes(1);
        wantOperands(0, 0);
        out.words.push_back(word | types[0] << 16);
        break;
      case Form::Dup:
        wantTypes(1);
        wantOperands(0, 1);
        // Without an operand the count is 0.
        out.words.push_back(word | types[0] << 16 |
                            (operands.empty() ? 0 : static_cast<uint32_t>(Integer(number, operands[0], 0, 0xFFFF))));
        break;
      case Form::Break:
        wantTypes(0);
        wantOperands(1, 1);
        // The range covers signed and unsigned spelling, so -1 and 65535 give the same code.
        out.words.push_back(word | kTypeImmediate << 16 |
                            static_cast<uint32_t>(Integer(number, operands[0], -32768, 0xFFFF) & 0xFFFF));
        break;
      case Form::Branch:
        wantTypes(0);
        wantOperands(1, 1);
        // "break" is reserved after popenv: a label of that name cannot be its target.
        if (m.op == kOpPopEnv && operands[0] == "break") {
          out.words.push_back(word | 0xF0u << 16);  // leaves a with: no branch
          break;
        }
        if (!IsLabelName(operands[0])) Fail(number, "expected a label: " + operands[0]);
        // The label may come later in the text, so only the position is kept, along with the line
        // number for errors found after the pass.
        branches.push_back({out.words.size(), operands[0], number});
        out.words.push_back(word);
        break;
      case Form::Push: {
        wantTypes(1);
        wantOperands(1, 1);
        const std::string& o = operands[0];
        uint32_t t = types[0];
        switch (t) {
          case kTypeImmediate:
            // The value shares the instruction word, so the mask must keep a negative one out of
            // the type and op bits.
            out.words.push_back(word | t << 16 | static_cast<uint32_t>(Integer(number, o, -32768, 32767) & 0xFFFF));
            break;
          case kTypeInt:
          case kTypeBool:
            out.words.push_back(word | t << 16);
            out.words.push_back(static_cast<uint32_t>(Integer(number, o, INT32_MIN, INT32_MAX)));
            break;
          case kTypeLong: {
            uint64_t v = static_cast<uint64_t>(Integer(number, o, INT64_MIN, INT64_MAX));
            out.words.push_back(word | t << 16);
            // 64-bit operands are stored low word first; the double below follows the same order.
            out.words.push_back(static_cast<uint32_t>(v));
            out.words.push_back(static_cast<uint32_t>(v >> 32));
            break;
          }
          case kTypeDouble:
          case kTypeFloat: {
            char* end = nullptr;
            double d = std::strtod(o.c_str(), &end);
            if (end == nullptr || *end != '\0') Fail(number, "not a number: " + o);
            out.words.push_back(word | t << 16);
            if (t == kTypeDouble) {
              uint64_t bits;
              // Copies the bit pattern; a cast would convert the number instead.
              std::memcpy(&bits, &d, 8);
              out.words.push_back(static_cast<uint32_t>(bits));
              out.words.push_back(static_cast<uint32_t>(bits >> 32));
            } else {
              float f = static_cast<float>(d);
              uint32_t bits;
              std::memcpy(&bits, &f, 4);
              out.words.push_back(bits);
            }
            break;
          }
          case kTypeString:
            out.words.push_back(word | t << 16);
            out.words.push_back(internString(Unquote(number, o)));
            break;
          case kTypeVariable: {
            VariableOperand v = ParseVariable(number, o);
            // Recorded before the push, so the index is that of the instruction word and the
            // operand is the word after it.
            out.variables.push_back({out.words.size(), v.name});
            out.words.push_back(word | t << 16 | v.instanceWord);
            // The operand holds only the flag bits here; the name travels in out.variables.
            out.words.push_back(v.flags);
            break;
          }
          default:
            Fail(number, "push cannot take this type");
        }
        break;
      }
      case Form::Pop: {
        wantTypes(2);
        wantOperands(1, 1);
        // This form takes a number in the low 16 bits and has neither a variable nor an operand
        // word.
        if (types[0] == kTypeImmediate) {  // the swap form
          out.words.push_back(word | types[1] << 20 | types[0] << 16 |
                              static_cast<uint32_t>(Integer(number, operands[0], 0, 0xFFFF)));
          break;
        }
        // One operand word follows in this form, so the first type must be one with a 4-byte
        // operand.
        if (OperandSize(types[0]) != 4) Fail(number, "pop needs a variable or the .e swap form");
        VariableOperand v = ParseVariable(number, operands[0]);
        out.variables.push_back({out.words.size(), v.name});
        out.words.push_back(word | types[1] << 20 | types[0] << 16 | v.instanceWord);
        out.words.push_back(v.flags);
        break;
      }
      case Form::Call: {
        wantTypes(1);
        wantOperands(1, 2);
        if (types[0] != kTypeInt) Fail(number, "call takes the type .i");
        // The argument count is optional and defaults to 0.
        uint32_t count = operands.size() > 1 ? static_cast<uint32_t>(Integer(number, operands[1], 0, 0xFFFF)) : 0;
        if (!IsLabelName(operands[0])) Fail(number, "bad function name: " + operands[0]);
        out.functions.push_back({out.words.size(), operands[0]});
        out.words.push_back(word | kTypeInt << 16 | count);
        // Placeholder operand, which keeps the call two words long so that later label indexes are
        // right; the name is in out.functions.
        out.words.push_back(0);
        break;
      }
    }
  }

  for (const PendingBranch& b : branches) {
    auto it = labels.find(b.label);
    if (it == labels.end()) Fail(b.line, "undefined label: " + b.label);
    // Counted in words from the branch word itself: a branch at word 5 to a label at word 2 gives
    // -3, stored as 0xFFFFFD.
    int64_t offset = static_cast<int64_t>(it->second) - static_cast<int64_t>(b.word);
    // The signed 24-bit range runs from -8388608 to 8388607 words.
    if (offset < -(1 << 23) || offset >= (1 << 23)) Fail(b.line, "branch too far: " + b.label);
    // The mask keeps the sign bits of a backward branch out of the op byte. OR is enough because
    // the offset bits were emitted as 0.
    out.words[b.word] |= static_cast<uint32_t>(offset) & 0xFFFFFF;
  }
  return out;
}

}  // namespace gamebuilder
