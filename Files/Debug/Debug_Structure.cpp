// The game-structure packet the debugger reads once after connecting: the format version, the codes with
// their bytecode as the file has it, the objects with their events, the scripts, the names (built-in
// functions and variables, user variables, strings), the rooms with their creation codes and the timelines.
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Variable/Variable_Access.h"

namespace {

// Builds one packet in a buffer: a header with the magic, the packet's size and its kind, then the
// tagged sections in a fixed order. Debug_WriteGameStructure calls the section writers in turn,
// and each appends at the buffer's current position, so the order of the calls is the layout the
// reader must follow. Where entries may be skipped, a writer puts a zero count first and patches
// it once the number is known. Code is mostly named by its index together with a reference, and an
// index of -1 goes out as 0xFFFFFFFF.
constexpr uint32_t kFormatVersion = 4;
constexpr uint32_t kOSCode = 0;
constexpr int32_t kObjectEventTypes = 11;

// The section tags, as the words whose bytes read "_REV", "EDOC" and so on in the stream.
enum : uint32_t {
  kTagVersion = 0x5645525F,
  kTagCodes = 0x434F4445,
  kTagObjects = 0x4F424A5F,
  kTagScripts = 0x53435254,
  kTagNames = 0x46554E43,
  kTagRooms = 0x43434F44,
  kTagTimelines = 0x544D4C4E,
};

int32_t CodeIndexOf(const CCode* code) { return code != nullptr ? code->codeIndex : -1; }

// For code known by its index alone; PutUnit serves where the CCode itself is at hand.
void PutReference(IBuffer* b, int32_t codeIndex) { Debug_PutCodeReference(b, Debug_CodeAddress(codeIndex)); }

// A handler's code index and reference: a unit compiled from source text has no index (-1) but an address
// of its own, so the debugger can set breakpoints in it.
void PutUnit(IBuffer* b, const CCode* code) {
  Debug_PutU32(b, static_cast<uint32_t>(CodeIndexOf(code)));
  Debug_PutCodeReference(b, Debug_UnitAddress(code));
}


void WriteCodes(IBuffer* b) {
  Debug_PutU32(b, kTagCodes);
  int32_t n = Runner_GetCodeCount();
  Debug_PutU32(b, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // Zeroed first, so a lookup that fills in nothing still yields a record, with no name and an
    // empty block, and the count already sent stays right.
    CodeEntryView entry{};
    Runner_GetCodeEntry(i, &entry);
    Debug_PutU32(b, static_cast<uint32_t>(i));
    Debug_WriteString(b, entry.name);
    Debug_WriteBlock(b, entry.bytecode, entry.bytecode != nullptr ? entry.length : 0);
  }
}

void WriteObjects(IBuffer* b) {
  Debug_PutU32(b, kTagObjects);
  // The number of objects is known only after the walk, so its place is kept and patched at the
  // end.
  int32_t countAt = b->m_position;
  Debug_PutU32(b, 0);
  uint32_t count = 0;
  Object_Walk([b, &count](CObject* object) {
    Debug_PutU32(b, static_cast<uint32_t>(object->index));
    // Just these three flags are sent; the object's other bits stay out of the packet.
    Debug_PutU32(b, object->flags & (kObjectSolid | kObjectVisible | kObjectPersistent));
    Debug_PutU32(b, static_cast<uint32_t>(object->spriteIndex));
    Debug_PutU32(b, static_cast<uint32_t>(object->maskIndex));
    Debug_PutU32(b, static_cast<uint32_t>(object->depth));
    Debug_PutU32(b, static_cast<uint32_t>(object->parentIndex));
    Debug_WriteString(b, object->name);
    // A handler count goes out for each event type, even when it is zero, because the type itself
    // is not written: the reader knows it by its place.
    for (int32_t type = 0; type < kObjectEventTypes; ++type) {
      const ObjectEventList& list = object->events[type];
      int32_t handlersAt = b->m_position;
      Debug_PutU32(b, 0);
      uint32_t handlers = 0;
      for (int32_t sub = 0; sub < list.count; ++sub) {
        const CEvent* event = list.events[sub];
        // Empty slots are skipped, which is why each handler carries its sub-event number.
        if (event == nullptr || event->code == nullptr) continue;
        Debug_PutU32(b, static_cast<uint32_t>(sub));
        PutUnit(b, event->code);
        Debug_WriteString(b, event->code->name);
        ++handlers;
      }
      Debug_PatchU32(b, handlersAt, handlers);
    }
    ++count;
  });
  Debug_PatchU32(b, countAt, count);
}

void WriteScripts(IBuffer* b) {
  Debug_PutU32(b, kTagScripts);
  int32_t countAt = b->m_position;
  Debug_PutU32(b, 0);
  uint32_t count = 0;
  for (int32_t i = 0; i < g_ScriptCount; ++i) {
    const CScript* script = g_Scripts[i];
    // The code attached to the script decides when there is one, even if its index is -1; the
    // script's own codeIndex serves otherwise. What goes out is this code index, not the script's
    // position in g_Scripts.
    int32_t index = script != nullptr ? (script->code != nullptr ? script->code->codeIndex : script->codeIndex) : -1;
    // A script without a code index is left out, so the count is patched afterwards.
    if (index < 0) continue;
    Debug_PutU32(b, static_cast<uint32_t>(index));
    PutReference(b, index);
    Debug_WriteString(b, script->name);
    ++count;
  }
  Debug_PatchU32(b, countAt, count);
}

void WriteNames(IBuffer* b) {
  Debug_PutU32(b, kTagNames);
  Debug_PutU32(b, static_cast<uint32_t>(g_BuiltInFunctionCount));
  for (int32_t i = 0; i < g_BuiltInFunctionCount; ++i) Debug_WriteString(b, g_BuiltInFunctions[i].name);
  // Counts up to the first entry without a name; the table may be longer than its named part.
  int32_t named = 0;
  while (named < g_BuiltInVariableCount && g_BuiltInVariables[named].name != nullptr) ++named;
  Debug_PutU32(b, static_cast<uint32_t>(named));
  for (int32_t i = 0; i < named; ++i) Debug_WriteString(b, g_BuiltInVariables[i].name);
  int32_t users = Code_Variable_Count();
  Debug_PutU32(b, static_cast<uint32_t>(users));
  for (int32_t i = 0; i < users; ++i) {
    // User variables are sent with their ids, which start at kUserVariableBase, while the built-in
    // names above go by their position.
    Debug_PutU32(b, static_cast<uint32_t>(kUserVariableBase + i));
    Debug_WriteString(b, Code_Variable_GetName(kUserVariableBase + i));
  }
  // The string table has no address of its own in this runner's code space.
  Debug_PutU64(b, 0);
  int32_t strings = Runner_GetStringCount();
  Debug_PutU32(b, static_cast<uint32_t>(strings));
  for (int32_t i = 0; i < strings; ++i) {
    const char* text = Runner_GetString(i);
    // An empty string is written the same way as a missing one.
    Debug_WriteString(b, text != nullptr && text[0] != '\0' ? text : nullptr);
  }
}

// The debug file's instance names: a table of offsets, each of a zero-ended text inside the debug file.
// A record that does not lie whole inside the file names nothing.
class InstanceNames {
 public:
  // The calls that find the table and the file also fill in m_count, m_bytes and m_size.
  InstanceNames() : m_table(Runner_GetDebugInstances(&m_count, &m_bytes)), m_file(Runner_GetDebugFile(&m_size)) {}
  const char* Next() {
    // Moves on even when the record turns out to be unusable, so one bad record does not shift the
    // names after it.
    uint32_t i = m_next++;
    // The whole 4-byte record must fit: with 10 bytes, records 0 and 1 do, but record 2 would need
    // 12. The sum is done in 64 bits so that a large index cannot wrap.
    if (m_table == nullptr || m_file == nullptr || i >= m_count || (static_cast<uint64_t>(i) + 1) * 4 > m_bytes)
      return nullptr;
    uint32_t offset = GameFile_Get32(m_table + 4 * i);
    // The offset is checked first, which keeps the length given to memchr above zero; the text
    // must then end inside the file.
    if (offset >= m_size || std::memchr(m_file + offset, 0, m_size - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(m_file + offset);
  }

 private:
  // These must stay declared before m_table and m_file. Members are initialized in the order of
  // declaration, so otherwise the zeros here would overwrite what the constructor's calls had
  // stored.
  uint32_t m_count = 0, m_bytes = 0, m_size = 0, m_next = 0;
  const uint8_t* m_table;
  const uint8_t* m_file;
};

void WriteRooms(IBuffer* b) {
  Debug_PutU32(b, kTagRooms);
  int32_t n = Room_GetCount();
  Debug_PutU32(b, static_cast<uint32_t>(n));
  // One reader for all the rooms: names are taken in turn across them, not from the start again
  // for each room.
  InstanceNames names;
  for (int32_t i = 0; i < n; ++i) {
    const CRoom* room = Room_Get(i);
    Debug_WriteString(b, room != nullptr ? room->m_name : nullptr);
    int32_t creation = room != nullptr ? CodeIndexOf(room->m_creationCode) : -1;
    // Without creation code just the index word -1 is written and no reference follows, unlike in
    // PutUnit; the reader has to test the index first.
    if (creation >= 0) {
      Debug_PutU32(b, static_cast<uint32_t>(creation));
      PutReference(b, creation);
    } else {
      Debug_PutU32(b, 0xFFFFFFFFu);
    }
    int32_t countAt = b->m_position;
    Debug_PutU32(b, 0);
    uint32_t count = 0;
    if (room != nullptr && room->m_entry != nullptr)
      for (const RoomInstanceEntry& placed : room->m_entry->instances) {
        int32_t index = placed.creationCode >= 0 ? CodeIndexOf(Code_Get(placed.creationCode)) : -1;
        // Skipped before names.Next() is called, so the names are matched with the written
        // instances alone, in the order they are written.
        if (placed.id < 0 || index < 0) continue;
        Debug_PutU32(b, static_cast<uint32_t>(index));
        PutReference(b, index);
        Debug_WriteString(b, names.Next());
        Debug_PutU32(b, static_cast<uint32_t>(placed.id));
        ++count;
      }
    Debug_PatchU32(b, countAt, count);
  }
}

void WriteTimelines(IBuffer* b) {
  Debug_PutU32(b, kTagTimelines);
  int32_t n = TimeLine_GetCount();
  Debug_PutU32(b, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const CTimeLine* timeline = TimeLine_Get(i);
    Debug_WriteString(b, TimeLine_Exists(i) ? TimeLine_GetName(i) : nullptr);
    // An empty slot in the timeline table still gets its record, with a moment count of zero.
    int32_t moments = timeline != nullptr ? timeline->GetCount() : 0;
    Debug_PutU32(b, static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      uintptr_t entry = timeline->GetEvent(m);
      // A moment holds its event, or a script index tagged with bit 0.
      Debug_PutU32(b, static_cast<uint32_t>(timeline->GetTime(m)));
      if ((entry & 1) != 0) {
        // The shift drops the tag bit: an entry of 7 is script 3.
        const CScript* script = Script_Get(static_cast<int32_t>(entry >> 1));
        if (script != nullptr && script->code != nullptr) {
          PutUnit(b, script->code);
          continue;
        }
        // A script without attached code is given by its stored index; a missing script gives -1.
        int32_t index = script != nullptr ? script->codeIndex : -1;
        Debug_PutU32(b, static_cast<uint32_t>(index));
        PutReference(b, index);
      } else {
        PutUnit(b, entry != 0 ? reinterpret_cast<const CEvent*>(entry)->code : nullptr);
      }
    }
  }
}

}  // namespace

int32_t Debug_WriteGameStructure(IBuffer* b) {
  // Starts again at the front, because the size is patched at byte 4 and the final position is
  // taken as the packet's length.
  b->Seek(0, 0);
  Debug_PutU32(b, kDebugMagic);
  // Place for the size, patched below with the length of the whole packet, header included.
  Debug_PutU32(b, 0);
  Debug_PutU32(b, kDebugStructure);
  Debug_PutU32(b, kTagVersion);
  Debug_PutU32(b, kFormatVersion);
  Debug_PutU32(b, kOSCode);
  WriteCodes(b);
  WriteObjects(b);
  WriteScripts(b);
  WriteNames(b);
  WriteRooms(b);
  WriteTimelines(b);
  Debug_PatchU32(b, 4, static_cast<uint32_t>(b->m_position));
  g_Console->Output("Debug_SendGameStructure: packet size %d\n", b->m_position);
  return b->m_position;
}

// The packet is built even without a connection; it is just not sent then.
void Debug_SendGameStructure(kkSocket* connection, IBuffer* b) {
  int32_t size = Debug_WriteGameStructure(b);
  if (connection != nullptr) connection->SendRaw(b->m_data, size);
}
