// The compiler tests' helpers: token strings, tree dumps, the disassembler and the compile fixture.
#include "CompilerSupport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Phase1.h"
#include "Files/Code/Code_Phase2.h"
#include "Files/Code/Code_Phase3.h"
#include "Files/Code/Code_Phase4.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Script/Script_Main.h"

namespace test {

// Strips the heading and the quoted source from an error. The search for the position runs from
// the end, because the quoted source comes first and may hold the same word. The first ": " after
// it ends the prefix, so later colons stay: "at position 1: Internal Error: Recompiling compiled
// code." gives "Internal Error: Recompiling compiled code." Text without the marker comes back
// whole, and null gives an empty string.
std::string MessageOf(const char* errorText) {
  std::string text = errorText != nullptr ? errorText : "";
  size_t at = text.rfind("position ");
  if (at == std::string::npos) return text;
  size_t colon = text.find(": ", at);
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

namespace {

// Seventeen significant digits tell any two different doubles apart, at the price of long output
// for some: 2.5 prints as 2.5, but 0.1 as 0.10000000000000001.
std::string Number(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

std::string ValueText(const ScriptValue& v) {
  // The mask drops bits outside the kind proper, so a value carrying extra flags still prints by
  // its kind.
  switch (v.kind & kValueKindMask) {
    case kValueReal:
      return Number(v.real);
    case kValueString:
      return std::string("\"") + (v.text != nullptr ? v.text : "") + "\"";
    default:
      return Describe(v);
  }
}

// Assignment prints as "=" and comparison as "==", so a dump shows how the parser read a single
// "=" in the source. An operator missing from the table gives "?" instead of stopping the dump.
const char* OperatorText(int32_t op) {
  static const std::map<int32_t, const char*> texts = {
      {kTokenAssign, "="},     {kTokenAddAssign, "+="},  {kTokenSubAssign, "-="}, {kTokenMulAssign, "*="},
      {kTokenDivAssign, "/="}, {kTokenOrAssign, "|="},   {kTokenAndAssign, "&="}, {kTokenXorAssign, "^="},
      {kTokenAnd, "&&"},       {kTokenOr, "||"},         {kTokenNot, "!"},        {kTokenLess, "<"},
      {kTokenLessEqual, "<="}, {kTokenEqual, "=="},      {kTokenNotEqual, "!="},  {kTokenGreaterEqual, ">="},
      {kTokenGreater, ">"},    {kTokenPlus, "+"},        {kTokenMinus, "-"},      {kTokenTimes, "*"},
      {kTokenDivide, "/"},     {kTokenDiv, "div"},       {kTokenMod, "mod"},      {kTokenXor, "^^"},
      {kTokenBitOr, "|"},      {kTokenBitAnd, "&"},      {kTokenBitXor, "^"},     {kTokenBitNot, "~"},
      {kTokenShiftLeft, "<<"}, {kTokenShiftRight, ">>"},
  };
  auto found = texts.find(op);
  return found != texts.end() ? found->second : "?";
}

// One number space holds several sorts of callable. Built-in functions are indexed from 0, scripts
// start at kCallableScriptBase and have it subtracted for the lookup, and whatever fits neither
// range prints as its bare number.
std::string CallableName(int32_t index) {
  if (index >= 0 && index < g_BuiltInFunctionCount) return g_BuiltInFunctions[index].name;
  if (index >= kCallableScriptBase && index < kCallableExtensionBase)
    return Script_GetName(index - kCallableScriptBase);
  return "callable" + std::to_string(index);
}

// The value -6 has no name here and falls through to its number, which is why the golden listings
// show variables as "-6.x".
std::string InstanceName(int32_t instance) {
  switch (instance) {
    case -1:
      return "self";
    case -2:
      return "other";
    case -3:
      return "all";
    case -4:
      return "noone";
    case -5:
      return "global";
    case -7:
      return "local";
    default:
      return std::to_string(instance);
  }
}

// Each child gets a leading space, so the result can follow a node's name directly, and a node
// without children adds nothing. Calls back into DumpTree, which makes the dump recursive.
std::string Children(const ParseTreeNode* node, int32_t from) {
  std::string s;
  for (int32_t i = from; i < node->childCount; ++i) s.append(" ").append(DumpTree(&node->children[i]));
  return s;
}

// Null means the kind is not a keyword statement. DumpTree relies on that to fall back to printing
// the kind's number.
const char* StatementName(int32_t kind) {
  switch (kind) {
    case kNodeIf:
      return "if";
    case kNodeWhile:
      return "while";
    case kNodeDo:
      return "do";
    case kNodeFor:
      return "for";
    case kNodeRepeat:
      return "repeat";
    case kNodeExit:
      return "exit";
    case kNodeBreak:
      return "break";
    case kNodeContinue:
      return "continue";
    case kNodeWith:
      return "with";
    case kNodeReturn:
      return "return";
    case kNodeSwitch:
      return "switch";
    case kNodeCase:
      return "case";
    case kNodeDefault:
      return "default";
    case kNodeConstantCase:
      return "ccase";
    default:
      return nullptr;
  }
}

// Hands its first argument back as the result. It reads args[0] without looking at the count, so
// it must be registered with at least one argument.
void TestF1(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
  ScriptValue_Copy(result, &args[0]);
}
// Leaves the result untouched, which lets f0, f2 and fany share it whatever their argument counts.
void TestNothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

}  // namespace

// Writes each token as kind:text@position, leaving out the colon and text when the token has none.
// Tokens found before a failure are still listed, with the error as the last entry, so a test can
// see how far the tokenizer came.
std::vector<std::string> TokenStrings(const std::string& text) {
  CCode code(text.c_str(), false);
  TokenList list;
  bool ok = Code_Phase1_Tokenize(&code, &list);
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.count; ++i) {
    const Token& t = list.tokens[i];
    std::string s = std::to_string(t.kind);
    if (t.text != nullptr) s.append(":").append(t.text);
    s.append("@").append(std::to_string(t.position));
    out.push_back(s);
  }
  if (!ok) out.push_back("error: " + MessageOf(g_ErrorText));
  Code_Phase1_FreeTokens(&list);
  return out;
}

// Turns a tree into nested parentheses, operator or keyword first. An assignment of the constant 1
// to the simple variable x on instance -6 gives "(= x@-6 1)". A simple variable carries its
// instance after the @, while a general variable lists its children instead.
std::string DumpTree(const ParseTreeNode* node) {
  switch (node->kind) {
    case kNodeEmptyProgram:
      return "(program)";
    case kNodeEmpty:
      return "(;)";
    case kNodeConstant:
      return ValueText(node->value);
    case kNodeCall:
      return "(call " + CallableName(node->index) + Children(node, 0) + ")";
    case kNodeVariable:
      return "(var " + std::string(Code_Variable_GetName(node->index)) + Children(node, 0) + ")";
    case kNodeSimpleVariable:
      return std::string(Code_Variable_GetName(node->index)) + "@" + std::to_string(node->instance);
    // Only the names of the declared variables matter, so the children are read by index and not
    // dumped as nodes of their own.
    case kNodeVar:
    case kNodeGlobalVar: {
      std::string s = node->kind == kNodeVar ? "(var-decl" : "(globalvar";
      for (int32_t i = 0; i < node->childCount; ++i)
        s += std::string(" ") + Code_Variable_GetName(node->children[i].index);
      return s + ")";
    }
    case kNodeAssign:
      return "(" + std::string(OperatorText(node->index)) + Children(node, 0) + ")";
    case kNodeBlock:
      // Drops the leading space that Children puts before the first child. An empty block needs
      // its own branch, as substr(1) on an empty string throws.
      return "{" + (node->childCount > 0 ? Children(node, 0).substr(1) : std::string()) + "}";
    case kNodeUnary:
      return std::string("(")
          .append(node->index == kTokenMinus ? "neg" : OperatorText(node->index))
          .append(Children(node, 0))
          .append(")");
    case kNodeBinary:
      return "(" + std::string(OperatorText(node->index)) + Children(node, 0) + ")";
    default:
      if (const char* name = StatementName(node->kind)) return "(" + std::string(name) + Children(node, 0) + ")";
      return std::string("(kind").append(std::to_string(node->kind)).append(Children(node, 0)).append(")");
  }
}

// Works in two passes: the first finds where instructions start and where branches lead, the
// second writes the text. A forward branch needs its label's number before its target is reached,
// so one pass would not do. Null bytecode gives an empty listing.
std::string Disassemble(const VMBuffer* code) {
  if (code == nullptr) return "";
  const uint8_t* data = code->m_data;
  int32_t size = code->m_size;
  auto word = [data](int32_t at) { return VM_Get32(data + at); };
  // Branch targets first, numbered in address order.
  std::set<int32_t> targets;
  std::vector<int32_t> starts;
  for (int32_t at = 0; at + 4 <= size;) {
    starts.push_back(at);
    uint32_t w = word(at);
    uint32_t op = w >> 24;
    bool branch = op == kVMOpB || op == kVMOpBt || op == kVMOpBf || op == kVMOpPushEnv || op == kVMOpPopEnv;
    // The break-out form of popenv has no target. Reading its low bits as an offset would put a
    // false label into the listing.
    if (branch && !(op == kVMOpPopEnv && ((w >> 16) & 0xFF) == kVMPopEnvBreakOut)) {
      // The offset is the low 24 bits, signed, counted in words from the branch itself. Shifting
      // up and back down spreads the sign: 0xFFFFFE becomes -2, so the target lies 8 bytes before
      // the branch.
      int32_t offset = static_cast<int32_t>(w << 8) >> 8;
      targets.insert(at + offset * 4);
    }
    // Bit 0x40 of the opcode says that operand data follows, and the type gives its size. A push
    // of a double therefore steps 12 bytes, 4 for the instruction and 8 for the number.
    at += 4 + ((op & 0x40) != 0 ? static_cast<int32_t>(VM_OperandSize((w >> 16) & 0xF)) : 0);
  }
  std::map<int32_t, int32_t> labels;
  for (int32_t t : targets) labels.emplace(t, static_cast<int32_t>(labels.size()));
  // The lookup would insert label 0 for an unknown address. It works because the first pass has
  // collected the target of each branch printed below, so a new branch opcode has to be added in
  // both places.
  auto labelName = [&labels](int32_t at) { return std::string("L").append(std::to_string(labels[at])); };
  // Indexed by the four-bit type, so it needs all sixteen characters. The immediate type is
  // handled before the lookup and prints as "e".
  static const char kLetters[] = "dfilbvs?????????";
  auto letter = [](uint32_t type) {
    return type == kVMTypeImmediate ? std::string("e") : std::string(1, kLetters[type & 0xF]);
  };

  std::string out;
  for (int32_t at : starts) {
    if (labels.count(at) != 0) out += labelName(at) + ":\n";
    uint32_t w = word(at);
    uint32_t op = w >> 24;
    // For arithmetic the first type belongs to the operand on top of the stack: b + 1 pushes the
    // variable, then the integer, and prints "add.i.v". For a pop the second type is that of the
    // value stored.
    uint32_t t1 = (w >> 16) & 0xF, t2 = (w >> 20) & 0xF;
    uint32_t immediate = w & 0xFFFF;
    int32_t offset = static_cast<int32_t>(w << 8) >> 8;
    std::string line;
    // The instance and the variable come from different words: the instance from the instruction's
    // low 16 bits, the variable's id and flags from the operand. Without the in-word flag the
    // instance is on the stack. With the bias flag kUserVariableBase is added, so an instance such
    // as 100005 fits although it exceeds 16 bits. "[]" marks an access that takes an index from
    // the stack.
    auto variable = [&](uint32_t operand) {
      std::string instance = (operand & kVMVarInstanceInWord) == 0 ? "stacktop"
                             : (operand & kVMVarInstanceIdBias) != 0
                                 ? std::to_string(static_cast<int16_t>(immediate) + kUserVariableBase)
                                 : InstanceName(static_cast<int16_t>(immediate));
      std::string name = Code_Variable_GetName(static_cast<int32_t>(operand & kVMVarIdMask));
      return instance + "." + name + ((operand & kVMVarNoIndex) == 0 ? "[]" : "");
    };
    static const std::map<uint32_t, const char*> twoTypes = {
        {kVMOpConv, "conv"}, {kVMOpMul, "mul"}, {kVMOpDiv, "div"}, {kVMOpRem, "rem"}, {kVMOpMod, "mod"},
        {kVMOpAdd, "add"},   {kVMOpSub, "sub"}, {kVMOpAnd, "and"}, {kVMOpOr, "or"},   {kVMOpXor, "xor"},
        {kVMOpShl, "shl"},   {kVMOpShr, "shr"}, {kVMOpSlt, "slt"}, {kVMOpSle, "sle"}, {kVMOpSeq, "seq"},
        {kVMOpSne, "sne"},   {kVMOpSge, "sge"}, {kVMOpSgt, "sgt"},
    };
    if (auto found = twoTypes.find(op); found != twoTypes.end()) {
      line = std::string(found->second) + "." + letter(t1) + "." + letter(t2);
    } else {
      switch (op) {
        case kVMOpNeg:
          line = "neg." + letter(t1);
          break;
        case kVMOpNot:
          line = "not." + letter(t1);
          break;
        case kVMOpRet:
          line = "ret." + letter(t1);
          break;
        case kVMOpExit:
          line = "exit." + letter(t1);
          break;
        case kVMOpPopz:
          line = "popz." + letter(t1);
          break;
        case kVMOpDup:
          line = "dup." + letter(t1) + (immediate != 0 ? " " + std::to_string(immediate) : "");
          break;
        case kVMOpB:
          line = "b " + labelName(at + offset * 4);
          break;
        case kVMOpBt:
          line = "bt " + labelName(at + offset * 4);
          break;
        case kVMOpBf:
          line = "bf " + labelName(at + offset * 4);
          break;
        case kVMOpPushEnv:
          line = "pushenv " + labelName(at + offset * 4);
          break;
        case kVMOpPopEnv:
          line = ((w >> 16) & 0xFF) == kVMPopEnvBreakOut ? std::string("popenv break")
                                                         : "popenv " + labelName(at + offset * 4);
          break;
        case kVMOpPop:
          line = "pop." + letter(t1) + "." + letter(t2) + " " + variable(word(at + 4));
          break;
        case kVMOpCall:
          // The callable's index is in the operand word and the argument count in the instruction
          // itself, as in "call.i f2 2".
          line = "call." + letter(t1) + " " + CallableName(static_cast<int32_t>(word(at + 4))) + " " +
                 std::to_string(immediate);
          break;
        case kVMOpBreak:
          line = "break " + std::to_string(immediate);
          break;
        case kVMOpPush:
          switch (t1) {
            case kVMTypeImmediate:
              // The cast brings back the sign: the range ends at 32767, so 32768 appears as
              // "push.i" with a full operand word.
              line = "push.e " + std::to_string(static_cast<int16_t>(immediate));
              break;
            case kVMTypeInt:
            case kVMTypeBool:
              line = "push." + letter(t1) + " " + std::to_string(static_cast<int32_t>(word(at + 4)));
              break;
            case kVMTypeLong: {
              // The low word comes first. It stays unsigned, or 3000000000, whose top bit is set,
              // would spread its sign into the upper half. The high word is widened before the
              // shift, since shifting a 32-bit value by 32 is undefined.
              int64_t v = static_cast<int64_t>(word(at + 4) | static_cast<uint64_t>(word(at + 8)) << 32);
              line = "push.l " + std::to_string(v);
              break;
            }
            case kVMTypeDouble: {
              double d;
              // Copied byte by byte because the operand is only known to start on a word, not on
              // the eight bytes a double may need.
              std::memcpy(&d, data + at + 4, 8);
              line = "push.d " + Number(d);
              break;
            }
            case kVMTypeString: {
              const char* text = VM_StringTableText(static_cast<int32_t>(word(at + 4)));
              line = std::string("push.s \"") + (text != nullptr ? text : "") + "\"";
              // Released only after the text has been copied into the line.
              ScriptText_Release(text);
              break;
            }
            case kVMTypeVariable:
              line = "push.v " + variable(word(at + 4));
              break;
            default:
              line = "push." + letter(t1);
              break;
          }
          break;
        default: {
          char buffer[32];
          // An unknown opcode prints as its raw word, so a listing shows it and goes on with the
          // next instruction.
          std::snprintf(buffer, sizeof buffer, ".word 0x%08X", w);
          line = buffer;
          break;
        }
      }
    }
    out += line + "\n";
  }
  // A branch may lead just past the last instruction, as in "if a < 1 b = 1", where the loop has
  // no instruction left to print the label for.
  if (labels.count(size) != 0) out += labelName(size) + ":\n";
  return out;
}

void CompilerTest::SetUp() {
  // The base fixture comes up first and goes down last, so the constants and functions are added
  // on top of a ready machine.
  VMTest::SetUp();
  Code_Constant_Init();
  Code_Function_Add("f0", TestNothing, 0);
  Code_Function_Add("f1", TestF1, 1);
  Code_Function_Add("f2", TestNothing, 2);
  Code_Function_Add("fany", TestNothing, -1);
}

void CompilerTest::TearDown() {
  // The codes go before the texts because each points into its text.
  for (CCode* code : m_codes) delete code;
  m_codes.clear();
  m_texts.clear();
  Code_Constant_Free();
  VMTest::TearDown();
}

// The fixture owns each code made here, failed ones too, until TearDown. Null reports the failure,
// while the object stays reachable as the last entry of m_codes.
CCode* CompilerTest::Compile(const std::string& text, bool expression, bool bytecode) {
  g_RunOptions.useBytecode = bytecode;
  // The code keeps a pointer to its text: a copy lives as long as the code.
  m_texts.push_back(std::make_unique<std::string>(text));
  auto* code = new CCode(m_texts.back()->c_str(), expression);
  m_codes.push_back(code);
  bool ok = code->Compile("test");
  // The option is global, so it is put back before returning, on failure as well. It goes back to
  // true, not to its former value.
  g_RunOptions.useBytecode = true;
  return ok ? code : nullptr;
}

// Gives the whole error with its heading and quoted source, where Message gives only the part
// after the position.
std::string CompilerTest::Error() const { return g_ErrorText != nullptr ? g_ErrorText : ""; }

// Runs the first three phases by hand and dumps the tree as the parser leaves it. A failed phase
// ends the chain, so the resolver never sees the tokens of a failed tokenizer.
std::string CompilerTest::Parse(const std::string& text, bool expression) {
  m_source = text;
  CCode code(m_source.c_str(), expression);
  TokenList tokens;
  ResolvedTokenList resolved;
  std::string out;
  if (!Code_Phase1_Tokenize(&code, &tokens) || !Code_Phase2_Resolve(&code, &tokens, &resolved)) {
    out = "error: " + MessageOf(g_ErrorText);
  } else {
    ParseTreeNode root;
    bool ok = expression ? Code_Phase3_ParseExpression(&code, &resolved, &root)
                         : Code_Phase3_ParseProgram(&code, &resolved, &root);
    out = ok ? DumpTree(&root) : "error: " + MessageOf(g_ErrorText);
    // Cleared after a failed parse too, so nodes built before the error are not left behind.
    ParseTree_Clear(&root);
  }
  // Both lists are freed on every path, even when the resolver never ran, so a freshly made list
  // has to be fit for freeing.
  Code_Phase2_FreeResolved(&resolved);
  Code_Phase1_FreeTokens(&tokens);
  return out;
}

// Goes through CCode::Compile with bytecode off, unlike Parse, which stops after the third phase,
// so the dump shows the tree the code keeps.
std::string CompilerTest::Fold(const std::string& text, bool expression) {
  CCode* code = Compile(text, expression, false);
  if (code == nullptr) return "error: " + MessageOf(g_ErrorText);
  return DumpTree(code->parseTree);
}

// An empty result means that the text compiled.
std::string CompilerTest::Message(const std::string& text, bool expression) {
  return Compile(text, expression) == nullptr ? MessageOf(g_ErrorText) : "";
}

// A code without bytecode, such as the constant expression 1 + 2, gives an empty listing, while a
// failed compile gives a text starting with "error: ".
std::string CompilerTest::Listing(const std::string& text, bool expression) {
  CCode* code = Compile(text, expression, true);
  if (code == nullptr) return "error: " + MessageOf(g_ErrorText);
  return Disassemble(code->bytecode);
}

}  // namespace test
