// What the debugger reads of the game's state: values, variable lists, the stopped and running state
// records with the script call stack, container pages and edits, and buffer pages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Debug/Debug_LinkState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsGrid.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsPriority.h"
#include "Files/Support/Support_DsSequence.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_Instances.h"
#include "Files/Variable/Variable_List.h"

namespace {

// Writes the game's state into reply buffers for the debugger and carries out its edits.
// VM_WriteValue is the base that the variable lists, the call stack and the container pages share.
// VM_DebugWriteStoppedState describes the running context and uses CallerWalk to recover the state
// of its callers, and Debug_FrameLocals repeats that walk to find one frame's variables.
// Debug_WriteDsPage and Debug_EditDs count positions in a container the same way, so an element
// can be edited at the place where it was shown. A part that is left out still writes a marker, so
// the reader keeps its place.
constexpr int32_t kPageSize = 50;
constexpr int64_t kGridAllColumnsLimit = 400;
constexpr int32_t kBufferPage = 1024;

uint32_t InstanceId(CInstance* instance) {
  return instance != nullptr && g_VariableInstanceAccess.id != nullptr
             ? static_cast<uint32_t>(g_VariableInstanceAccess.id(instance))
             : 0xFFFFFFFFu;
}

// Keeps the low 32 bits of the address and repeats bit 31 above them: 0x80001000 becomes
// 0xFFFFFFFF80001000.
uint64_t SignExtended(const void* pointer) {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer))));
}

// The container of the id in the table its kind hands out; null when there is none.
template <class T>
T* TableEntry(CDS_Base** (*getTable)(int32_t* count), int32_t id) {
  // The cast is unchecked, so T must be the type held by the table that getTable returns. An id
  // out of range gives null, as does an empty slot.
  int32_t count = 0;
  CDS_Base** table = getTable(&count);
  return id >= 0 && id < count ? static_cast<T*>(table[id]) : nullptr;
}

// The page header of a container of total entries from start: the page's first entry and size.
void PageHeader(IBuffer* b, int32_t total, int32_t start, int32_t* first, int32_t* size) {
  // A negative start asks for the whole container, which is given if it fits in one page;
  // otherwise the size is 0 and the total tells the reader to ask page by page. With 120 entries,
  // start -1 gives size 0, start 50 gives 50 and start 100 gives 20.
  if (start < 0) {
    *first = 0;
    *size = total <= kPageSize ? total : 0;
  } else {
    *first = start;
    *size = start >= total ? 0 : std::min(kPageSize, total - start);
  }
  Debug_PutU32(b, static_cast<uint32_t>(total));
  Debug_PutU32(b, static_cast<uint32_t>(*size));
}

void WriteList(IBuffer* b, int32_t id, int32_t start) {
  auto* list = DsList_Get(id);
  if (list == nullptr) {
    // All ones in place of the total marks a missing container, which sets it apart from an empty
    // one with total 0.
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  int32_t first, size;
  PageHeader(b, list->count, start, &first, &size);
  for (int32_t i = 0; i < size; ++i) VM_WriteValue(b, list->Get(first + i));
}

// The stack's values from the top down.
void WriteStack(IBuffer* b, int32_t id, int32_t start) {
  auto* stack = TableEntry<CDS_Stack>(DsStack_GetTable, id);
  if (stack == nullptr) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  int32_t first, size;
  PageHeader(b, stack->count, start, &first, &size);
  // Position 0 is the top: with 5 values, position 1 is slots[3].
  for (int32_t i = 0; i < size; ++i) VM_WriteValue(b, &stack->slots[stack->count - 1 - (first + i)]);
}

void WriteQueue(IBuffer* b, int32_t id, int32_t start) {
  auto* queue = TableEntry<CDS_Queue>(DsQueue_GetTable, id);
  if (queue == nullptr) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  int32_t first, size;
  PageHeader(b, queue->Size(), start, &first, &size);
  // The live entries begin at head, not at the first slot.
  for (int32_t i = 0; i < size; ++i) VM_WriteValue(b, &queue->slots[queue->head + first + i]);
}

void WritePriority(IBuffer* b, int32_t id, int32_t start) {
  auto* priority = TableEntry<CDS_Priority>(DsPriority_GetTable, id);
  if (priority == nullptr) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  int32_t first, size;
  PageHeader(b, priority->count, start, &first, &size);
  for (int32_t i = 0; i < size; ++i) {
    // An entry is two parts, the value and then its priority as a plain number.
    VM_WriteValue(b, &priority->values[first + i]);
    Debug_PutF64(b, ScriptValue_NumberOrZero(&priority->priorities[first + i]));
  }
}

// The node of the map's entry at position in its iteration order; -1 when there is none.
int32_t MapNodeAt(const CDS_Map* map, int32_t position) {
  // Maps have no access by position, so this walks from the first node, and the cost grows with
  // the position.
  if (position < 0) return -1;
  int32_t node = map->FirstNode();
  for (int32_t i = 0; i < position && node >= 0; ++i) node = map->NextNode(node);
  return node;
}

void GetDSMap(IBuffer* b, int32_t id, int32_t start) {
  auto* map = DsMap_Get(id);
  if (map == nullptr) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  int32_t first, size;
  PageHeader(b, map->Size(), start, &first, &size);
  int32_t node = size > 0 ? MapNodeAt(map, first) : -1;
  for (int32_t i = 0; i < size; ++i, node = map->NextNode(node)) {
    // Keeps EntryOf from being given -1 if the walk ends before the map's own size says it should.
    if (node < 0) {
      g_Console->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), first, i);
      return;
    }
    const MapEntry* entry = map->EntryOf(node);
    VM_WriteValue(b, &entry->key);
    VM_WriteValue(b, &entry->value);
  }
}

void WriteGrid(IBuffer* b, int32_t id, int32_t column) {
  auto* grid = TableEntry<CDS_Grid>(DsGrid_GetTable, id);
  // Here the third argument is a column, not a first entry. One past the width is answered like a
  // missing grid.
  if (grid == nullptr || column >= grid->width) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  Debug_PutU32(b, static_cast<uint32_t>(grid->width));
  Debug_PutU32(b, static_cast<uint32_t>(grid->height));
  int32_t from = column, columns = 1;
  if (column < 0) {
    from = 0;
    // All columns are sent for up to 400 cells: a 20 by 20 grid goes whole, a 21 by 20 grid sends
    // just its sizes and zero columns. The product is taken in 64 bits so that large sizes cannot
    // overflow it.
    columns = static_cast<int64_t>(grid->width) * grid->height > kGridAllColumnsLimit ? 0 : grid->width;
  }
  Debug_PutU32(b, static_cast<uint32_t>(columns));
  for (int32_t x = from; x < from + columns; ++x)
    for (int32_t y = 0; y < grid->height; ++y) VM_WriteValue(b, grid->Cell(x, y));
}

void WriteRoomInstances(IBuffer* b, bool include) {
  InstanceSpan span;
  // A list that was not asked for and one that cannot be had both go out as a count of zero.
  if (!include || g_VariableInstanceAccess.roomInstances == nullptr || !g_VariableInstanceAccess.roomInstances(&span)) {
    Debug_PutU32(b, 0);
    return;
  }
  Debug_PutU32(b, static_cast<uint32_t>(span.count));
  for (int32_t i = 0; i < span.count; ++i) {
    Debug_PutU32(b, InstanceId(span.items[i]));
    Debug_PutU32(b, static_cast<uint32_t>(g_VariableInstanceAccess.objectIndex(span.items[i])));
  }
}

void WriteDsCounts(IBuffer* b) {
  // The counts carry no labels, so this order is part of the format; it differs from the kind
  // numbers in Debug_WriteDsPage.
  for (DsKind kind : {kDsList, kDsStack, kDsMap, kDsQueue, kDsPriority, kDsGrid})
    Debug_PutU32(b, static_cast<uint32_t>(g_DsTables[kind].count));
}

// Walks the script frames of a context from the newest, giving each frame's caller as the debugger shows it:
// the record (its code and pc), its argument slots, self, other and locals. The slots are the frame's shift
// below its callee's; self, other and the locals list are the callee's unless the frame is a full one
// (VMFrame), and a caller that is itself a lean frame's callee has no locals of its own.
class CallerWalk {
 public:
  // Starts at the running code, whose state is in the context itself; the first Next() steps to
  // its caller.
  explicit CallerWalk(const VMContext* context)
      : slots(g_Arguments),
        self(context->self),
        other(context->other),
        m_frame(context->framePointer),
        m_depth(context->callDepth),
        m_list(context->locals) {}
  // Steps to the next older frame's caller; false past the oldest.
  bool Next() {
    if (m_depth == 0) return false;
    // Copied out because m_frame is a plain byte pointer, which need not be aligned for a VMFrame.
    std::memcpy(&frame, m_frame, sizeof frame);
    // With the callee's slots beginning at 20 and 4 in use by the caller, the caller's begin at
    // 16.
    slots -= frame.savedCounts.used;
    if ((frame.resultLink & kVMFrameFull) != 0) {
      self = frame.savedSelf;
      other = frame.savedOther;
      m_list = frame.savedLocals;
    }
    const uint8_t* caller = m_frame + frame.savedFrameLink;
    // At depth 1 the caller is the run itself and has no frame, so the depth is tested before
    // caller is read as one. m_list is kept even when locals is null, since an older caller may
    // still need it.
    locals = m_depth > 1 && !VM_FrameIsFull(caller) ? nullptr : m_list;
    m_frame = caller;
    --m_depth;
    return true;
  }

  VMFrame frame{};
  const ScriptValue* slots;
  CInstance* self;
  CInstance* other;
  const CVariableList* locals = nullptr;

 private:
  const uint8_t* m_frame;
  int32_t m_depth;
  const CVariableList* m_list;
};

// The script frames of the running context, newest first: each record holds its caller's state.
void WriteCallStack(IBuffer* b, const VMContext* context, bool include) {
  if (!include) {
    Debug_PutU32(b, 0xFFFFFFFFu);
    return;
  }
  // The running code's own arguments come first; those of its callers follow in their frame
  // records.
  Debug_PutU32(b, static_cast<uint32_t>(g_ArgumentCounts.count));
  for (int32_t i = 0; i < g_ArgumentCounts.count && i < kArgumentSlots; ++i) VM_WriteValue(b, &g_Arguments[i]);
  // The walk may stop before the oldest frame, so the number of frames is patched in afterwards.
  int32_t countAt = b->m_position;
  Debug_PutU32(b, 0);
  uint32_t frames = 0;
  for (CallerWalk walk(context); walk.Next();) {
    // The caller's code: its script's, or the run's own when it called from there.
    const VMBuffer* caller = walk.frame.savedBuffer;
    // A frame without a saved buffer has no code to show, and the list ends there.
    if (caller == nullptr) break;
    Debug_PutCodeReference(b, Debug_BufferAddress(caller, 0));
    Debug_PutU32(b, static_cast<uint32_t>(walk.frame.savedPc));
    Debug_PutU32(b, InstanceId(walk.self));
    Debug_PutU32(b, InstanceId(walk.other));
    int32_t count = walk.frame.savedCounts.count;
    Debug_PutU32(b, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count && i < kArgumentSlots; ++i) VM_WriteValue(b, &walk.slots[i]);
    VM_WriteVariables(b, walk.locals, true);
    ++frames;
  }
  Debug_PatchU32(b, countAt, frames);
}

// The running context the stopped-state record describes.
VMContext* DescribedContext() { return Debug_StoppedContext() != nullptr ? Debug_StoppedContext() : g_VMContext; }

// Disabled and empty both give a single zero. Otherwise the count is followed by the application
// surface's id, the count again and then the ids.
void WriteSurfaceList(IBuffer* b, bool enabled) {
  if (!enabled) {
    Debug_PutU32(b, 0);
    return;
  }
  std::vector<int32_t> ids;
  GR_Surface_ListIds(&ids);
  b->WriteNumber(kBufferS32, static_cast<int32_t>(ids.size()));
  if (ids.empty()) return;
  b->WriteNumber(kBufferS32, g_ApplicationSurface);
  Debug_PutU32(b, static_cast<uint32_t>(ids.size()));
  for (int32_t id : ids) Debug_PutU32(b, static_cast<uint32_t>(id));
}

}  // namespace

void VM_WriteValue(IBuffer* b, const ScriptValue* value) {
  // The kind goes out whole, while the choice below ignores its top 4 bits.
  Debug_PutU32(b, value->kind);
  switch (value->kind & 0x0FFFFFFFu) {
    case kValueReal:
      Debug_PutF64(b, value->real);
      break;
    case kValueString:
      Debug_WriteString(b, value->text);
      break;
    case kValueArray:
      // Arrays, like pointers, are sent as an address and not by content.
      Debug_PutU64(b, SignExtended(value->arr));
      break;
    case kValueInt64:
      Debug_PutU64(b, static_cast<uint64_t>(value->i64));
      break;
    case kValueInt32:
      b->WriteNumber(kBufferS32, value->i32);
      break;
    case kValuePointer:
      Debug_PutU64(b, SignExtended(value->ptr));
      break;
    // Other kinds have no payload: the reader gets the kind word alone.
    default:
      break;
  }
}

void VM_WriteVariables(IBuffer* b, const CVariableList* list, bool include) {
  int32_t countAt = b->m_position;
  Debug_PutU32(b, 0);
  // The zero already written stands as the count, so a list left out reads like an empty one.
  if (!include || list == nullptr) return;
  uint32_t count = 0;
  list->ForEachInOrder([b, &count](const VariableNode* node) {
    Debug_PutU32(b, static_cast<uint32_t>(node->id));
    VM_WriteValue(b, &node->value);
    ++count;
  });
  Debug_PatchU32(b, countAt, count);
}

// The flags choose the costly parts: 0x01 room instances, 0x02 render state, 0x04 surfaces, 0x08
// globals, 0x10 locals, 0x20 the self instance and 0x40 the call stack. A part not chosen still
// leaves its marker, so the order of the record is fixed.
void VM_DebugWriteStoppedState(IBuffer* b, int32_t flags) {
  VMContext* context = DescribedContext();
  if (context != nullptr) {
    Debug_PutCodeReference(b, Debug_BufferAddress(context->codeBuffer, 0));
    Debug_PutU32(b, static_cast<uint32_t>(context->pc));
    Debug_PutU32(b, InstanceId(context->self));
    Debug_PutU32(b, InstanceId(context->other));
    VM_WriteVariables(b, VM_RunningLocals(context), (flags & 0x10) != 0);
    if ((flags & 0x20) != 0 && context->self != nullptr) {
      // This word says whether an instance record follows.
      Debug_PutU32(b, 1);
      VM_DebugWriteInstance(b, context->self);
    } else {
      Debug_PutU32(b, 0);
    }
    WriteCallStack(b, context, (flags & 0x40) != 0);
  } else {
    // Without a context, this one value stands in place of everything from the code reference to
    // the call stack; the global parts below still follow.
    Debug_PutU64(b, 0xFFFFFFFFFFFFFFFFull);
  }
  VM_WriteVariables(b, g_GlobalVariables, (flags & 0x08) != 0);
  Debug_WriteConsoleText(b);
  WriteDsCounts(b);
  WriteRoomInstances(b, (flags & 0x01) != 0);
  VM_WriteRenderState(b, (flags & 0x02) != 0);
  WriteSurfaceList(b, (flags & 0x04) != 0);
  Debug_WritePendingMessage(b);
}

// Finds the locals of the newest frame that runs the referenced code, so with recursion the
// innermost call is the one found. A true result may still give null locals, for a lean frame that
// has none.
bool Debug_FrameLocals(uint64_t reference, const CVariableList** locals) {
  const VMContext* context = DescribedContext();
  // The low 32 bits are the code's address; the test below rebuilds the full reference from it and
  // demands an exact match.
  auto address = static_cast<uint32_t>(reference);
  // Only the reference of a code names a frame; anything else is refused before any frame is looked at.
  if (!g_DebugLink.inWait || context == nullptr || address == kDebugNoCode || reference != Debug_CodeReference(address))
    return false;
  if (Debug_BufferAddress(context->codeBuffer, 0) == address) {
    *locals = VM_RunningLocals(context);
    return true;
  }
  // The callers from the newest, as far as the call stack lists them.
  for (CallerWalk walk(context); walk.Next();) {
    // Stops where WriteCallStack stops, so a frame that was not listed cannot be named.
    if (walk.frame.savedBuffer == nullptr) break;
    if (Debug_BufferAddress(walk.frame.savedBuffer, 0) != address) continue;
    *locals = walk.locals;
    return true;
  }
  return false;
}

// The parts that need no stopped context, chosen by the same flag bits as in the stopped-state
// record.
void VM_DebugWriteGlobalState(IBuffer* b, int32_t flags) {
  VM_WriteVariables(b, g_GlobalVariables, (flags & 0x08) != 0);
  WriteDsCounts(b);
  WriteRoomInstances(b, (flags & 0x01) != 0);
}

void Debug_WriteDsPage(IBuffer* b, uint32_t kind, int32_t id, int32_t start) {
  switch (kind) {
    case 0:
      WriteList(b, id, start);
      break;
    case 1:
      GetDSMap(b, id, start);
      break;
    case 2:
      WriteStack(b, id, start);
      break;
    case 3:
      WriteQueue(b, id, start);
      break;
    case 4:
      WritePriority(b, id, start);
      break;
    case 5:
      // For a grid, start is the column to send, or negative for all of them.
      WriteGrid(b, id, start);
      break;
    default:
      break;
  }
}

namespace {

// The slot holding the element at position of the container (the value, never a key or priority); null
// for a container or position that does not exist.
ScriptValue* DsSlot(uint32_t kind, int32_t id, int32_t position) {
  switch (kind) {
    case 0: {
      auto* list = DsList_Get(id);
      return list != nullptr ? list->Get(position) : nullptr;
    }
    case 1: {
      auto* map = DsMap_Get(id);
      // A missing map and a position past its end both come out as node -1.
      int32_t node = map != nullptr ? MapNodeAt(map, position) : -1;
      return node >= 0 ? &map->EntryOf(node)->value : nullptr;
    }
    case 2: {
      auto* stack = TableEntry<CDS_Stack>(DsStack_GetTable, id);
      if (stack == nullptr || position < 0 || position >= stack->count) return nullptr;
      // Counted from the top as in WriteStack, so the position shown is the position edited.
      return &stack->slots[stack->count - 1 - position];
    }
    case 3: {
      auto* queue = TableEntry<CDS_Queue>(DsQueue_GetTable, id);
      if (queue == nullptr || position < 0 || position >= queue->Size()) return nullptr;
      // The position is relative to head, as in WriteQueue.
      return &queue->slots[queue->head + position];
    }
    case 4: {
      auto* priority = TableEntry<CDS_Priority>(DsPriority_GetTable, id);
      if (priority == nullptr || position < 0 || position >= priority->count) return nullptr;
      return &priority->values[position];
    }
    // Grids end up here too: they need two coordinates, and Debug_EditDs deals with them before it
    // asks for a slot.
    default:
      return nullptr;
  }
}

}  // namespace

bool Debug_EditDs(uint32_t kind, int32_t id, int32_t position, int32_t y, const ScriptValue* value) {
  if (kind == 5) {
    auto* grid = TableEntry<CDS_Grid>(DsGrid_GetTable, id);
    // For a grid, position is the column and y the row; the other kinds ignore y.
    if (grid == nullptr || position < 0 || position >= grid->width || y < 0 || y >= grid->height) return false;
    grid->SetCell(position, y, value);
    return true;
  }
  ScriptValue* slot = DsSlot(kind, id, position);
  if (slot == nullptr) return false;
  // The old value is released before the slot is overwritten, so value must not point at the slot
  // itself.
  ScriptValue_Free(slot);
  ScriptValue_Copy(slot, value);
  return true;
}

void Debug_AnswerBuffers(DebugRequest& in, IBuffer* out) {
  int32_t count;
  if (!in.S32(&count)) return;
  Debug_AnswerEntries(out, count, [&in, out] {
    int32_t id;
    uint32_t page;
    // A request that ends early makes the callback return false.
    if (!in.S32(&id) || !in.U32(&page)) return false;
    // With no reply buffer the entry is still read, so that the request moves on to what comes
    // after it.
    if (out == nullptr) return true;
    Debug_PutU32(out, static_cast<uint32_t>(id));
    IBuffer* buffer = Buffer_Get(id);
    // The reply buffer itself is refused like a missing one, because writing its page would change
    // it while it is being read.
    if (buffer == nullptr || buffer == out) {
      Debug_PutU32(out, 0xFFFFFFFFu);
      return true;
    }
    int64_t size = buffer->m_size;
    // Done in 64 bits, since a large page number times 1024 would not fit in 32.
    int64_t offset = static_cast<int64_t>(page) * kBufferPage;
    // A page past the end becomes the last page: with 2500 bytes, page 9 turns into offset 2048
    // and a length of 452. An empty buffer gives offset 0 and length 0.
    if (offset >= size) offset = size > 0 ? (size - 1) / kBufferPage * kBufferPage : 0;
    int32_t length = static_cast<int32_t>(std::clamp<int64_t>(size - offset, 0, kBufferPage));
    Debug_PutU32(out, static_cast<uint32_t>(size));
    Debug_PutU32(out, static_cast<uint32_t>(buffer->m_kind));
    Debug_PutU32(out, static_cast<uint32_t>(buffer->m_alignment));
    Debug_PutU32(out, static_cast<uint32_t>(buffer->m_position));
    // The offset actually used is sent, so the debugger can tell that its page was moved back.
    Debug_PutU32(out, static_cast<uint32_t>(offset));
    Debug_PutU32(out, static_cast<uint32_t>(length));
    out->WriteBytes(buffer->m_data + offset, 1, length);
    return true;
  });
}
