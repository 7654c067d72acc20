// Compiled code units, the code list and the instruction buffers.
#include "Files/Code/Code_CCode.h"

#include <cstring>
#include <vector>

#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_Phase3.h"
#include "Files/Code/Code_VM.h"
#include "Files/Code/Code_VMExpression.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Platform/MemoryManager.h"

// Units live in two structures: the code list numbers them in load order and deletes them at
// shut-down, while the loaded-code list links those made from CODE entries so that a check can
// reach them. Units are added first, then Code_CheckAll judges the bytecode and writes its verdict
// into the units already made. Entry bytecode is borrowed from the game data; generated code grows
// in a write buffer that owns its block.
CCode* g_LoadedCodeList = nullptr;
int32_t g_LoadedCodeCount = 0;
CCode** g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
int32_t g_CodeListCapacity = 0;

namespace {

// Per CODE entry, once Code_CheckAll has run: 1 when its result may be taken from the top of the stack.
std::vector<uint8_t> g_ResultOnTop;

}  // namespace

void (*g_VMBufferFreed)(const VMBuffer* buffer) = nullptr;

VMBuffer::~VMBuffer() {
  // The hook runs before anything is freed, so it still sees the buffer's addresses and sizes.
  if (g_VMBufferFreed != nullptr) g_VMBufferFreed(this);
  VM_ForgetCallLinks();
  // The allocation starts m_linkBytes below m_data, so that lower address is the one to free.
  if (m_owned) MemoryManager_Free(m_data != nullptr ? m_data - m_linkBytes : nullptr);
  if (m_pristineOwned) MemoryManager_Free(m_pristine);
  MemoryManager_Free(m_slotAt);
  MemoryManager_Free(m_localIds);
  delete m_expressions;
}

VMWriteBuffer::VMWriteBuffer(int32_t capacity) {
  m_owned = true;
  // Zero must not get through: doubling it gives zero again, and the loop in Reserve would not
  // end.
  m_capacity = capacity > 0 ? capacity : 16;
  m_data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(m_capacity), true));
  m_size = 0;
}

// Doubles until the bytes fit: with capacity 16, 12 used and 8 wanted, 4 are free, so it moves to
// 32. The block may move, so keep offsets across a write, not pointers.
void VMWriteBuffer::Reserve(int32_t bytes) {
  while (m_capacity - m_used < bytes) {
    // Doubling anything above 0x3FFFFFFF would overflow the signed 32-bit capacity.
    if (m_capacity > 0x3FFFFFFF) MemoryManager_OutOfMemory();
    int32_t capacity = m_capacity * 2;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(capacity), true));
    std::memcpy(block, m_data, static_cast<size_t>(m_used));
    MemoryManager_Free(m_data);
    m_data = block;
    m_capacity = capacity;
  }
}

void VMWriteBuffer::WriteWord(uint32_t word) {
  Reserve(4);
  std::memcpy(m_data + m_used, &word, 4);
  m_used += 4;
}

void VMWriteBuffer::WriteWords(uint32_t first, uint32_t second) {
  WriteWord(first);
  WriteWord(second);
}

void VMWriteBuffer::WriteDouble(double value) {
  Reserve(8);
  std::memcpy(m_data + m_used, &value, 8);
  m_used += 8;
}

CCode::CCode(const char* sourceText, bool expression) {
  kind = expression ? kCodeExpression : kCodeProgram;
  text = sourceText;
  ScriptValue_InitReal(&constant, 0);
}

CCode* CCode::CCodeFromIndex(int32_t codeIndex, bool expression) {
  auto* code = new CCode();
  code->compiled = 1;
  code->kind = expression ? kCodeExpression : kCodeProgram;
  ScriptValue_InitReal(&code->constant, 0);
  code->codeIndex = codeIndex;
  // Tells the destructor to look for this unit in the loaded-code list.
  code->builtFromText = 0;
  CodeEntryView entry{};
  if (Runner_GetCodeEntry(codeIndex, &entry)) {
    code->name = StringDuplicate(entry.name);
    code->bytecode = new VMBuffer(entry.bytecode, static_cast<int32_t>(entry.length), false);
    // Before Code_CheckAll has run the table is empty and this gives false; the check sets the
    // flag later. A negative index becomes a huge size_t and fails the bound too.
    code->bytecode->m_resultOnTop =
        static_cast<size_t>(codeIndex) < g_ResultOnTop.size() && g_ResultOnTop[static_cast<size_t>(codeIndex)] != 0;
    const uint8_t* words = nullptr;
    uint32_t count = 0;
    if (Runner_GetDebugLines(codeIndex, &words, &count))
      code->debugLines = new VMBuffer(const_cast<uint8_t*>(words), static_cast<int32_t>(count * 4), false);
    code->text = Runner_GetDebugSource(codeIndex);
  } else {
    code->text = "";
  }
  // Borrowed, not copied: m_ownsSource stays false, so the destructor leaves the text alone.
  code->sourceCopy = const_cast<char*>(code->text);
  if (codeIndex >= 0) {
    code->next = g_LoadedCodeList;
    g_LoadedCodeList = code;
    ++g_LoadedCodeCount;
  }
  return code;
}

CCode::~CCode() {
  VM_ForgetCallLinks();
  if (!builtFromText) {
    // Walking the links rather than the units lets the head be removed the same way as any later
    // unit.
    for (CCode** link = &g_LoadedCodeList; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        --g_LoadedCodeCount;
        break;
      }
    }
  }
  ParseTree_Free(parseTree, true);
  ScriptValue_Free(&constant);
  delete bytecode;
  delete debugLines;
  if (m_ownsSource) MemoryManager_Free(sourceCopy);
  MemoryManager_Free(name);
}

int32_t Code_Add(int32_t indexOrOffset, bool expression) {
  if (g_CodeListCount == g_CodeListCapacity) {
    // Starts at the CODE entry count, then grows by half, rounded up: 5 becomes 8. A count of 0 is
    // raised to 1 below.
    int32_t capacity = g_CodeListCapacity == 0 ? Runner_GetCodeCount() : (g_CodeListCapacity * 3 + 1) / 2;
    if (capacity <= g_CodeListCount) capacity = g_CodeListCount + 1;
    g_CodeList = static_cast<CCode**>(
        MEM_REALLOC(g_CodeList, static_cast<uint32_t>(capacity) * static_cast<uint32_t>(sizeof(CCode*))));
    if (g_CodeList == nullptr) return 0;
    g_CodeListCapacity = capacity;
  }
  CCode* code;
  if (g_BytecodeMode) {
    // The null still takes a number, so the indices of later units do not shift.
    code = indexOrOffset == -1 ? nullptr : CCode::CCodeFromIndex(indexOrOffset, expression);
  } else {
    GameFileReader reader;
    const char* source = indexOrOffset != 0 && reader.image() != nullptr
                             ? reader.StringOrEmpty(static_cast<uint32_t>(indexOrOffset))
                             : nullptr;
    code = new CCode(source != nullptr ? source : "", expression);
  }
  g_CodeList[g_CodeListCount] = code;
  return g_CodeListCount++;
}

CCode* Code_Get(int32_t index) {
  if (index < 0 || index >= g_CodeListCount) return nullptr;
  return g_CodeList[index];
}

bool Code_CheckAll() {
  int32_t count = Runner_GetCodeCount();
  // Entries start at 0, so one that cannot be fetched keeps the cautious answer.
  g_ResultOnTop.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
  for (int32_t i = 0; i < count; ++i) {
    CodeEntryView entry{};
    if (!Runner_GetCodeEntry(i, &entry)) continue;
    VMCodeCheck check = VM_CheckCode(entry.bytecode, entry.length, Runner_GetStringCount());
    if (!check.ok) {
      Runner_BadFile("code entry %d (%s): %s", i, Runner_Printable(entry.name).c_str(), check.message);
      return false;
    }
    g_ResultOnTop[static_cast<size_t>(i)] = check.resultOnTop ? 1 : 0;
  }
  // Units made before the check hold false, so they are brought up to date here; a failed check
  // returns before this.
  for (CCode* code = g_LoadedCodeList; code != nullptr; code = code->next)
    if (code->bytecode != nullptr && static_cast<size_t>(code->codeIndex) < g_ResultOnTop.size())
      code->bytecode->m_resultOnTop = g_ResultOnTop[static_cast<size_t>(code->codeIndex)] != 0;
  return true;
}

void Code_FreeList() {
  // Each destructor also unlinks its unit from the loaded-code list; null entries are harmless to
  // delete.
  for (int32_t i = 0; i < g_CodeListCount; ++i) delete g_CodeList[i];
  MemoryManager_Free(g_CodeList);
  g_CodeList = nullptr;
  g_CodeListCount = 0;
  g_CodeListCapacity = 0;
  g_ResultOnTop.clear();
  g_ResultOnTop.shrink_to_fit();
}
