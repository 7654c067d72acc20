// Saved games: the game state, the global variables, the kept rooms with their instances and the virtual
// keys written into one typed buffer; a load queued for the start of the next frame, read and checked whole
// before it replaces anything.
#include "Files/Run/Run_SaveGame.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKeys.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_SaveForm.h"
#include "Files/Support/Support_File.h"
#include "Files/Variable/Variable_Access.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kSaveStartSize = 131072;
constexpr int32_t kPathSize = 1024;
// The virtual keys' section: s32 851, s32 count (at most the table's 128), then per record two s16 and ten
// s32.
constexpr uint32_t kVirtualKeyRecordBytes = 2 * 2 + 10 * 4;

// The buffer queued for the next frame's start, and the buffer game_load made for it (deleted once the load
// has been tried). Held by id, not by pointer: the game may delete its buffer before the frame starts.
int32_t g_QueuedLoadId = -1;
int32_t g_GameLoadBufferId = -1;

// A saved game read whole: everything the load will put in place, owned here until it is adopted.
struct SavedGame {
  RunGameState state;
  int32_t roomIndex = -1;
  int32_t newRoom = kNewRoomNone;
  SavedGlobalVariables globals;
  int32_t nextInstanceId = 0;
  int32_t nextTileId = 0;
  std::vector<CRoom*> rooms;
  // The active instances of the room to run in the order the save holds them, which is the order they join
  // their objects' lists in (owned by that room).
  std::vector<CInstance*> joining;

  SavedGame() = default;
  SavedGame(const SavedGame&) = delete;
  SavedGame& operator=(const SavedGame&) = delete;
  ~SavedGame() {
    MemoryManager_Free(state.captionScore);
    MemoryManager_Free(state.captionLives);
    MemoryManager_Free(state.captionHealth);
    Variable_FreeSavedGlobals(&globals);
    for (CRoom* room : rooms) delete room;
  }
};

void ReplaceText(char** holder, char* text) {
  MemoryManager_Free(*holder);
  *holder = text;
}

void WriteGameState(IBuffer* buffer) {
  const RunGameState& s = g_GameState;
  SaveForm_Int(buffer, kSaveGameVersion);
  for (int32_t n : {s.gameId, g_CurrentRoomIndex, g_NewRoom, s.transitionKind, s.score,
                    static_cast<int32_t>(s.showScore), static_cast<int32_t>(s.captionSet)})
    SaveForm_Int(buffer, n);
  buffer->WriteString(s.captionScore);
  SaveForm_Int(buffer, s.lives);
  SaveForm_Int(buffer, s.showLives);
  buffer->WriteString(s.captionLives);
  SaveForm_Real(buffer, s.health);
  SaveForm_Int(buffer, s.showHealth);
  buffer->WriteString(s.captionHealth);
  SaveForm_Int(buffer, s.cursorSprite);
  SaveForm_Int(buffer, s.frameCounter);
  SaveForm_Int(buffer, s.drawingEnabled);
}

void WriteRooms(IBuffer* buffer) {
  SaveForm_Int(buffer, static_cast<int32_t>(g_StoredRooms.size()));
  SaveForm_Int(buffer, g_NextInstanceId);
  SaveForm_Int(buffer, g_NextTileId);
  for (CRoom* room : g_StoredRooms) {
    SaveForm_Int(buffer, room != nullptr ? 1 : 0);
    if (room != nullptr) room->Save(buffer);
  }
}

// Rows after the version, into the record.
bool ReadGameState(SaveFormReader& in, SavedGame* saved) {
  RunGameState& s = saved->state;
  s.gameId = in.Int();
  saved->roomIndex = in.Int();
  saved->newRoom = in.Int();
  s.transitionKind = in.Int();
  s.score = in.Int();
  s.showScore = in.Flag() ? 1 : 0;
  s.captionSet = in.Flag() ? 1 : 0;
  ReplaceText(&s.captionScore, in.Text());
  s.lives = in.Int();
  s.showLives = in.Flag() ? 1 : 0;
  ReplaceText(&s.captionLives, in.Text());
  s.health = in.Real();
  s.showHealth = in.Flag() ? 1 : 0;
  ReplaceText(&s.captionHealth, in.Text());
  s.cursorSprite = in.Int();
  s.frameCounter = in.Int();
  s.drawingEnabled = in.Flag() ? 1 : 0;
  return in.Ok();
}

bool ReadRooms(SaveFormReader& in, SavedGame* saved) {
  // Every entry takes at least its 4-byte flag.
  int32_t count = in.Count(4);
  saved->nextInstanceId = in.Int();
  saved->nextTileId = in.Int();
  if (!in.Ok()) return false;
  saved->rooms.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (!in.Flag()) {
      if (!in.Ok()) return false;
      continue;
    }
    auto* room = new CRoom();
    saved->rooms[static_cast<size_t>(i)] = room;
    if (!room->LoadSaved(in.Buffer(), i == saved->roomIndex ? &saved->joining : nullptr)) return false;
  }
  return true;
}

// The virtual keys' section is read by the input module once the load is sure; here only its shape is
// checked, and the position is left where it was.
bool VirtualKeysFit(IBuffer* buffer) {
  int32_t start = buffer->m_position;
  int32_t version = 0, count = 0;
  bool ok = buffer->ReadS32(&version) && version == kSaveGameVersion && buffer->ReadS32(&count) && count >= 0 &&
            count <= kVirtualKeyCount && static_cast<uint32_t>(count) <= buffer->Remaining() / kVirtualKeyRecordBytes;
  buffer->m_position = start;
  return ok;
}

bool IsRoomChange(int32_t code) {
  switch (code) {
    case kNewRoomNone:
    case kNewRoomEndGame:
    case kNewRoomRestart:
    case kNewRoomLoadGame:
    case kNewRoomQuit:
      return true;
    default:
      return Room_Exists(code);
  }
}

// What the running game needs of the save: rooms only where the game has them, and a room to run.
bool FitsTheGame(const SavedGame& saved) {
  if (static_cast<int64_t>(saved.rooms.size()) > Room_GetCount()) return false;
  for (size_t i = 0; i < saved.rooms.size(); ++i)
    if (saved.rooms[i] != nullptr && !Room_Exists(static_cast<int32_t>(i))) return false;
  if (saved.roomIndex < 0 || static_cast<size_t>(saved.roomIndex) >= saved.rooms.size() ||
      saved.rooms[static_cast<size_t>(saved.roomIndex)] == nullptr)
    return false;
  return IsRoomChange(saved.newRoom);
}

// The running game gives way to the saved one: every kept room (the running one among them) goes with its
// instances, and the saved rooms take their places; the running room's active instances join their
// objects' lists in the order the save holds them (not the room's order by depth) and, with the deactivated
// ones, the id table.
void Adopt(SavedGame* saved) {
  g_RunRoom = nullptr;
  for (CRoom*& room : g_StoredRooms) {
    delete room;
    room = nullptr;
  }
  Object_ClearInstanceLists();
  g_InstanceIdTable.Clear(0);

  RunGameState& s = g_GameState;
  RunGameState& from = saved->state;
  s.gameId = from.gameId;
  s.transitionKind = from.transitionKind;
  s.score = from.score;
  s.showScore = from.showScore;
  s.captionSet = from.captionSet;
  s.lives = from.lives;
  s.showLives = from.showLives;
  s.health = from.health;
  s.showHealth = from.showHealth;
  s.cursorSprite = from.cursorSprite;
  s.frameCounter = from.frameCounter;
  s.drawingEnabled = from.drawingEnabled;
  for (auto caption : {&RunGameState::captionScore, &RunGameState::captionLives, &RunGameState::captionHealth}) {
    ReplaceText(&(s.*caption), from.*caption);
    from.*caption = nullptr;
  }
  g_CurrentRoomIndex = saved->roomIndex;
  g_NewRoom = saved->newRoom;
  Variable_AdoptGlobals(&saved->globals);

  g_StoredRooms.swap(saved->rooms);  // the record frees the emptied old table
  g_NextInstanceId = saved->nextInstanceId;
  g_NextTileId = saved->nextTileId;

  CRoom* room = g_StoredRooms[static_cast<size_t>(g_CurrentRoomIndex)];
  for (CInstance* instance : saved->joining) instance->JoinObjectLists(instance->i_object);
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next)
    g_InstanceIdTable.Insert(instance->i_id, instance);
  for (CInstance* instance = room->m_Deactivated.first; instance != nullptr; instance = instance->i_next)
    g_InstanceIdTable.Insert(instance->i_id, instance);
  g_RunRoom = room;
  room->SetUpViews();
}

}  // namespace

void Run_WriteSaveGame(IBuffer* buffer) {
  WriteGameState(buffer);
  Variable_SaveGlobals(buffer);
  WriteRooms(buffer);
  IO_SaveVirtualKeys(buffer);
}

bool Run_LoadFromBuffer(IBuffer* buffer) {
  SaveFormReader in(buffer);
  int32_t version = in.Int();
  if (!in.Ok() || version != kSaveGameVersion) {
    g_Console->Output("WARNING: Game load failed, the saved game is not of version %d\n", kSaveGameVersion);
    return false;
  }
  SavedGame saved;
  bool ok = ReadGameState(in, &saved) && Variable_ReadGlobals(buffer, &saved.globals) && ReadRooms(in, &saved) &&
            VirtualKeysFit(buffer) && FitsTheGame(saved);
  if (!ok) {
    g_Console->Output("WARNING: Game load failed, the saved game is damaged or does not fit this game\n");
    return false;
  }
  Adopt(&saved);
  IO_LoadVirtualKeys(buffer);
  return true;
}

void Run_SaveGame(const char* name) {
  IBuffer* buffer = Buffer_New(kSaveStartSize, kBufferGrow, 1);
  Run_WriteSaveGame(buffer);
  char path[kPathSize];
  if (buffer->WriteFailures() > 0) {
    g_Console->Output("ERROR: game_save failed: the saved game does not fit in a buffer\n");
  } else if (LoadSave_GetSavePath(path, kPathSize, name) && path[0] != '\0') {
    // The game's save folder (and any folder the name gives) is made on the first write.
    File_CreateDirectoriesFor(path);
    if (!LoadSave_ReplaceFile(path, buffer->m_data, buffer->m_position))
      g_Console->Output("ERROR: game_save failed to write %s: %s\n", path, std::strerror(errno));
  }
  delete buffer;
}

bool Run_SaveToBuffer(int32_t bufferId) {
  IBuffer* buffer = Buffer_Get(bufferId);
  if (buffer == nullptr) return false;
  int32_t failures = buffer->WriteFailures();
  Run_WriteSaveGame(buffer);
  return buffer->WriteFailures() == failures;
}

void Run_LoadGame(const char* name) {
  char path[kPathSize];
  path[0] = '\0';
  if (LoadSave_SaveFileExists(name))
    LoadSave_GetSavePath(path, kPathSize, name);
  else if (LoadSave_BundleFileExists(name))
    LoadSave_GetBundlePath(path, kPathSize, name);
  int32_t size = 0;
  uint8_t* bytes = path[0] != '\0' ? LoadSave_ReadWholeFile(path, &size) : nullptr;
  if (bytes == nullptr) {
    g_Console->Output("WARNING: Game load failed, %s not found\n", path[0] != '\0' ? path : name);
    return;
  }
  if (g_GameLoadBufferId != -1) {
    MemoryManager_Free(bytes);
    g_Console->Output("WARNING: Load game being ignored due to load game already queued\n");
    return;
  }
  int32_t id = Buffer_Create(size, kBufferGrow, 1);
  IBuffer* buffer = Buffer_Get(id);
  if (size > 0) std::memcpy(buffer->m_data, bytes, static_cast<size_t>(size));
  MemoryManager_Free(bytes);
  g_GameLoadBufferId = id;
  g_QueuedLoadId = id;
}

bool Run_QueueLoadBuffer(int32_t bufferId) {
  if (g_GameLoadBufferId != -1) {
    g_Console->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  if (Buffer_Get(bufferId) == nullptr) {
    g_Console->Output("WARNING: No buffer available for %d\n", bufferId);
    return false;
  }
  g_QueuedLoadId = bufferId;
  return true;
}

bool Run_ApplyQueuedLoad() {
  if (g_QueuedLoadId == -1) return false;
  IBuffer* buffer = Buffer_Get(g_QueuedLoadId);
  g_QueuedLoadId = -1;
  bool ok = buffer != nullptr && Run_LoadFromBuffer(buffer);
  if (g_GameLoadBufferId != -1) Buffer_Delete(g_GameLoadBufferId);
  g_GameLoadBufferId = -1;
  return ok;
}

void Run_LoadGameNow() {
  g_NewRoom = kNewRoomNone;
  IO_Clear();
}

void Run_ForgetQueuedLoad() {
  if (g_GameLoadBufferId != -1) Buffer_Delete(g_GameLoadBufferId);
  g_GameLoadBufferId = -1;
  g_QueuedLoadId = -1;
}
