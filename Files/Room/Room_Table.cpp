// The room table: loading the ROOM chunk and the room order, compiling the creation codes of a game given as
// source text, lookups by index and name, the navigation of the room order, the rooms added at run time,
// and freeing it all.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Base/Base_Resources.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lookup.h"
#include "Files/Option/Options.h"
#include "Files/Room/Room_DrawSurface.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_GameFile.h"

std::vector<CRoom*> g_Rooms;
std::vector<std::string> g_RoomNames;
std::vector<int32_t> g_RoomOrder;
std::vector<CRoom*> g_StoredRooms;

namespace {

std::vector<std::unique_ptr<RoomEntry>> g_Entries;
std::vector<CCode*> g_Codes;

void FreeRooms(std::vector<CRoom*>* rooms) {
  for (CRoom* room : *rooms) delete room;
  rooms->clear();
  rooms->shrink_to_fit();
}

void FreeTable() {
  FreeRooms(&g_Rooms);
  g_RoomNames.clear();
  g_RoomNames.shrink_to_fit();
  g_RoomOrder.clear();
  g_RoomOrder.shrink_to_fit();
  g_Entries.clear();
  for (CCode* code : g_Codes) delete code;
  g_Codes.clear();
}

std::string NewRoomName(size_t index) { return "__newroom" + std::to_string(index); }

// Appends a room made at run time under its "__newroom" name.
int32_t AppendRoom(CRoom* room) {
  size_t index = g_Rooms.size();
  g_RoomNames.resize(index);
  g_RoomNames.push_back(NewRoomName(index));
  room->SetName(g_RoomNames.back().c_str());
  g_Rooms.push_back(room);
  return static_cast<int32_t>(index);
}

bool CompileCode(CCode* code, const char* name) {
  if (code->Compile(name)) return true;
  if (Run_TerminationRequested()) return false;  // the compile gave up: nothing to report
  // Not cut to a buffer: the error already quotes a long line as a window, so where and why stay whole.
  std::string message = std::string("COMPILATION ERROR in room script\n") + (g_ErrorText != nullptr ? g_ErrorText : "");
  Error_Show(message.c_str(), false);
  return false;
}

// The name of an existing room; null for none.
const char* NameOf(int32_t index) {
  return Room_Exists(index) && static_cast<size_t>(index) < g_RoomNames.size()
             ? g_RoomNames[static_cast<size_t>(index)].c_str()
             : nullptr;
}

}  // namespace

RoomEntry* Room_NewEntry() {
  g_Entries.push_back(std::make_unique<RoomEntry>());
  return g_Entries.back().get();
}

CCode* Room_AdoptCode(CCode* code) {
  g_Codes.push_back(code);
  return code;
}

bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image) {
  GameFileReader file;
  uint64_t at = static_cast<uint64_t>(chunk - image);
  uint32_t count = 0;
  if (!file.Table(at, at + length, &count)) {
    Runner_BadFile("the room table does not fit its chunk of %u bytes", length);
    return false;
  }
  FreeRooms(&g_Rooms);
  g_CodeLookups.assetFind[kAssetRoom] = Room_FindByName;
  g_Rooms.assign(count, nullptr);
  g_RoomNames.assign(count, std::string());
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = GameFile_Get32(chunk + 4 + 4 * i);
    if (entry == 0) continue;
    auto* room = new CRoom();
    g_Rooms[i] = room;
    if (!room->Load(entry)) return false;
    g_RoomNames[i] = room->m_name != nullptr ? room->m_name : "";
  }
  return true;
}

void Room_LoadOrder(const GameHeader* header) {
  g_RoomOrder.clear();
  for (uint32_t i = 0; i < header->roomOrderCount; ++i)
    g_RoomOrder.push_back(static_cast<int32_t>(GameFile_Get32(header->roomOrder + 4 * i)));
  g_NextInstanceId = header->lastInstanceId;
  g_NextTileId = header->lastTileId;
}

void Room_ResetTable() {
  FreeTable();
  // The GUI layer's settings belong to the game that set them; a restart keeps them, the next game does not.
  Room_ResetGuiSettings();
}

bool Room_Prepare() {
  if (g_BytecodeMode) return true;
  // Every room is compiled even after a failure, so that each error is reported once; the game does not
  // start when any failed.
  bool result = true;
  for (size_t index = 0; index < g_Rooms.size(); ++index) {
    CRoom* room = g_Rooms[index];
    if (room == nullptr) continue;
    const char* name = room->m_name != nullptr ? room->m_name : "";
    char codeName[512];
    if (room->m_creationCode != nullptr && room->m_creationCodeText != nullptr && room->m_creationCodeText[0] != 0) {
      std::snprintf(codeName, sizeof codeName, "Room.%s", name);
      if (!CompileCode(room->m_creationCode, codeName)) return false;
    }
    if (room->m_entry == nullptr) continue;
    for (size_t i = 0; i < room->m_entry->instances.size(); ++i) {
      CCode* code = Code_Get(room->m_entry->instances[i].creationCode);
      if (code == nullptr) continue;
      std::snprintf(codeName, sizeof codeName, "Instance.%s.%zu", name, i);
      if (!CompileCode(code, codeName)) {
        result = false;
        break;
      }
    }
  }
  return result;
}

void Room_FreeAll() {
  g_RunRoom = nullptr;
  g_CodeLookups.assetFind[kAssetRoom] = nullptr;
  FreeRooms(&g_StoredRooms);
  FreeTable();
  g_GameState.frameCounter = 0;
}

int32_t Room_GetCount() { return static_cast<int32_t>(g_Rooms.size()); }

CRoom* Room_Get(int32_t index) {
  if (index < 0 || index >= Room_GetCount()) return nullptr;
  return g_Rooms[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index) { return Resource_NameOr(NameOf(index)); }

int32_t Room_FindByName(const char* name) { return Resource_FindByName(name, Room_GetCount(), NameOf); }

int32_t Room_First() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.front(); }

int32_t Room_Last() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.back(); }

int32_t Room_Next(int32_t room) {
  // The last occurrence before the end counts: positions are searched from the second-to-last down.
  size_t n = g_RoomOrder.size();
  if (n < 2) return -1;
  for (size_t pos = n - 1; pos-- > 0;)
    if (g_RoomOrder[pos] == room) return g_RoomOrder[pos + 1];
  return -1;
}

int32_t Room_Previous(int32_t room) {
  size_t n = g_RoomOrder.size();
  if (n < 2) return -1;
  for (size_t pos = 1; pos < n; ++pos)
    if (g_RoomOrder[pos] == room) return g_RoomOrder[pos - 1];
  return -1;
}

int32_t Room_Add() {
  auto* room = new CRoom();
  room->CreateEntry();
  return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
  CRoom* source = Room_Get(index);
  if (source == nullptr) return -1;
  auto* room = new CRoom();
  room->m_ownsEntry = 1;
  room->CopyFromResource(source, false);
  return AppendRoom(room);
}

bool Room_Assign(int32_t target, int32_t source) {
  if (!Room_Exists(target) || !Room_Exists(source)) return false;
  // The new room is a resource like any other: its instances are made from the entries when it is entered.
  // Made here they would be live instances outside every running room. It takes entries of its own, so
  // that instances added to one of the two rooms later do not appear in the other.
  auto* room = new CRoom();
  room->m_ownsEntry = 1;
  room->CopyFromResource(Room_Get(source), false);
  room->SetName(g_RoomNames[static_cast<size_t>(target)].c_str());
  delete g_Rooms[static_cast<size_t>(target)];
  g_Rooms[static_cast<size_t>(target)] = room;
  return true;
}
