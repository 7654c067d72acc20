// Compiled code: a unit of script code (an event, a moment, a creation code, a script, a watch) made from a
// CODE entry of the game data file or from source text; the code list that numbers the units; and the
// byte buffers that hold bytecode.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

struct ParseTreeNode;
struct VMExpressions;

// A block of instruction words. A buffer made from a CODE entry points into the game file image and owns
// nothing; any other owns its block.
class VMBuffer {
 public:
  VMBuffer() = default;
  VMBuffer(uint8_t* data, int32_t size, bool owned) : m_size(size), m_data(data), m_owned(owned) {}
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  int32_t m_size = 0;  // bytes
  uint8_t* m_data = nullptr;
  bool m_owned = true;
  // Set for code that passed VM_CheckCode with its result on top, and for generated code: the value on
  // top of the stack when a run falls off the end is a whole value.
  bool m_resultOnTop = true;
  // Once the machine has run the code, m_data holds its words translated (VM_FuseCode: common instruction
  // sequences fused, an end word behind the last) and m_pristine the words as they were; the offsets of
  // every instruction are the same.
  bool m_fused = false;
  uint8_t* m_pristine = nullptr;
  int32_t m_linkBytes = 0;  // the translated words' block begins this far below them (its calls' links)
  bool m_pristineOwned = false;
  // Also from the translation: for each word, the slot of the local variable its instruction names with
  // the instance in the word, or -2 - N for a push of argumentN (argument slot N), -1 for neither; and the
  // variable id of each local slot. A run keeps the variable node of each local slot once it is found (see
  // VMContext::localBase). Null when no word has a slot.
  int16_t* m_slotAt = nullptr;  // tracked block, one entry per word
  int32_t* m_localIds = nullptr;     // tracked block
  int32_t m_localCount = 0;
  // The code has a with statement (pushenv or popenv): only then can a call of it change self and other.
  bool m_changesSelf = false;
  // The code names a variable of the locals (-7 or -8) or of an instance it takes from the stack: only
  // then can a call of it make a locals list.
  bool m_usesLocals = false;
  VMExpressions* m_expressions = nullptr;  // the fused expressions' programs (Code_VMExpression.h), or null
};

// Called with every buffer that is freed, while set (the debugger forgets the addresses it handed out).
extern void (*g_VMBufferFreed)(const VMBuffer* buffer);

// The generator's output: a buffer with a write cursor that doubles its block when full.
class VMWriteBuffer final : public VMBuffer {
 public:
  explicit VMWriteBuffer(int32_t capacity);
  void Reserve(int32_t bytes);
  void WriteWord(uint32_t word);
  void WriteWords(uint32_t first, uint32_t second);
  void WriteDouble(double value);  // the 8 bytes of the value as an f64
  int32_t Position() const { return m_used; }
  // Fixes the size at what was written (the generator's finish).
  void Finish() { m_size = m_used; }

 private:
  int32_t m_used = 0;
  int32_t m_capacity = 0;
};

// Kinds of a code unit.
constexpr int32_t kCodeProgram = 1;
constexpr int32_t kCodeExpression = 2;
constexpr int32_t kCodeConstant = 3;  // an expression that folded to one value

class CCode {
 public:
  // A unit of source text (not owned) to be compiled; not linked into the loaded-code list.
  CCode(const char* sourceText, bool expression);
  // A unit made from CODE entry codeIndex; one outside the table has no bytecode and an empty source.
  static CCode* CCodeFromIndex(int32_t codeIndex, bool expression);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  // Compiles the source under name (white space in it becomes "_"); false after a compile error, and false
  // with nothing reported once the shut-down signal came (the compile gives up on it: the run is ending).
  bool Compile(const char* codeName);
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;  // loaded-code list
  int32_t kind = kCodeProgram;
  uint8_t compiled = 0;
  const char* text = nullptr;          // source to compile (not owned)
  ParseTreeNode* parseTree = nullptr;  // the compiler's folded tree (owned); null for bytecode units
  ScriptValue constant{};              // the value of a constant code (owned)
  VMBuffer* bytecode = nullptr;
  VMBuffer* debugLines = nullptr;  // pairs {code offset, text offset}
  char* sourceCopy = nullptr;      // tracked block, or the debug file's text when made from an entry
  char* name = nullptr;            // tracked block
  int32_t codeIndex = -1;
  uint8_t builtFromText = 1;

 private:
  CCode() = default;
  bool m_ownsSource = false;
};

// Every unit made from a CODE entry, newest first.
extern CCode* g_LoadedCodeList;
extern int32_t g_LoadedCodeCount;

// The code list: units numbered in the order the loaders add them; entries may be null.
extern CCode** g_CodeList;
extern int32_t g_CodeListCount;
extern int32_t g_CodeListCapacity;

// Adds a unit: in a bytecode game a CODE entry index (-1 adds a null entry), otherwise a file offset of
// source text (0: none). Returns the new entry's index.
int32_t Code_Add(int32_t indexOrOffset, bool expression);
// The code list's entry, null outside it.
CCode* Code_Get(int32_t index);

// Checks every CODE entry of the loaded file with VM_CheckCode; a fault is reported as a damaged file.
// Run after the second walk, once the function references are patched.
bool Code_CheckAll();
// Shut-down: the code list and the units in it.
void Code_FreeList();
