// The bytecode generator: one recursive walk over a folded parse tree that writes the virtual machine's
// instruction words. A compile-time stack of value types mirrors the operand stack, so every instruction
// carries the types of its operands; branches go through labels with forward fix-ups.
#pragma once

#include <cstdint>
#include <vector>

struct ParseTreeNode;
class VMBuffer;
class VMWriteBuffer;

// A branch target. Branches to a label not yet placed are recorded and patched when it is placed.
struct CodeLabel {
  CodeLabel* link = nullptr;     // the enclosing label of the same kind (break or continue)
  const char* name = "";         // for diagnostics
  int32_t position = 0;          // byte offset in the code, once placed
  std::vector<int32_t> waiting;  // byte offsets of branches not yet patched
  bool placed = false;
  int32_t uses = 0;  // "break" statements that jumped here
  // Switch values on the operand stack when this label became the continue target: a continue from
  // inside a switch drops the values of the switches it leaves.
  int32_t switchDepth = 0;
};

struct CodeGenerator {
  CodeGenerator();
  ~CodeGenerator();
  CodeGenerator(const CodeGenerator&) = delete;
  CodeGenerator& operator=(const CodeGenerator&) = delete;

  VMWriteBuffer* code;
  VMWriteBuffer* debugLines;   // the line table, left empty: code compiled from text maps to no line
  std::vector<uint8_t> types;  // the type stack; it grows with the expression, so nesting never overflows it
  CodeLabel* breakTarget = nullptr;
  CodeLabel* continueTarget = nullptr;
  std::vector<uint8_t> switchTypes;  // the types of the switch values on the operand stack, innermost last
  // Items the code keeps on the operand stack across statements (repeat counters, switch values, with
  // records); an exit among them ends a run with them still there.
  int32_t stackItems = 0;
  bool exitWithItems = false;
  bool branchOutOfRange = false;  // code longer than a 24-bit word offset reaches
};

// A program: the statements of a block root, in order; the empty program writes nothing.
void CodeGen_CompileProgram(CodeGenerator* generator, const ParseTreeNode* root);
// An expression whose value is left on the operand stack as a whole value.
void CodeGen_CompileExpressionCode(CodeGenerator* generator, const ParseTreeNode* root);
// Fixes both buffers' sizes and hands them over (the generator no longer owns them). The code buffer is
// marked as leaving its result on top unless an exit can end a run with loop or switch items still there.
void CodeGen_Finish(CodeGenerator* generator, VMBuffer** code, VMBuffer** debugLines);
