// Rooms: the room record (size, speed, eight background layers, eight views, creation code, physics
// settings, tiles and its instance lists), the room description a room is made from, the room table with
// its names and the room order, and the running and kept copies of rooms.
//
// A room of the table is a resource: it is never played itself. Entering a room makes a running copy of it
// (CopyFromResource), which holds the instances and tiles; the copy is kept in g_StoredRooms at the room's
// index, and stays there after the room is left when the room is persistent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Support/Support_IdIndex.h"

class CCode;
class CPhysicsWorld;
class IBuffer;
struct GameHeader;

constexpr int32_t kRoomLayers = 8;
constexpr int32_t kRoomViews = 8;

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0, y = 0;
  uint8_t htiled = 1, vtiled = 1;
  float hspeed = 0, vspeed = 0;
  float xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;

  // The saved-game forms of the layer, the view and the tile; Load gives false when the data ends.
  void Save(IBuffer* buffer) const;
  bool Load(IBuffer* buffer);
};

struct RoomView {
  uint8_t visible = 0;
  float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;  // -1: no limit
  int32_t objectFollowed = -1;
  int32_t surfaceId = -1;  // kept by Clear: it belongs to the view, not to the room's settings

  void Save(IBuffer* buffer) const;
  bool Load(IBuffer* buffer);
};

// A tile of the running room.
struct RoomTile {
  float x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;  // the part of the background
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  int32_t blend = 0xFFFFFF;
  float alpha = 1;
  uint8_t visible = 1;

  void Save(IBuffer* buffer) const;
  bool Load(IBuffer* buffer);
};

// An instance the room makes when it is entered.
struct RoomInstanceEntry {
  int32_t x = 0, y = 0;
  int32_t objectIndex = 0;
  int32_t id = 0;
  int32_t creationCode = -1;  // index into the code list, -1 none
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha in the top byte (255 opaque)
  float angle = 0;
};

struct RoomTileEntry {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

// What a room is made from: the instances and tiles to create when it is entered, and its speed. Scripts may
// add entries to a room that is not running; they take effect the next time it is entered. Entries live as
// long as the room table (Room_FreeAll), whatever room is freed before.
struct RoomEntry {
  int32_t speed = 30;
  std::vector<RoomInstanceEntry> instances;
  std::vector<RoomTileEntry> tiles;
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // The defaults: no entry, no caption or creation code, the default settings, layers and views; every
  // instance of both lists is deleted; no creation list, no tiles.
  void Clear();
  // The physics world (freeing its bodies), Clear, and the name too.
  void Free();
  // Fills the room from its ROOM entry at entryOffset of the game file image (checked by the file's first
  // walk; every read is checked again). False, with the file reported as damaged, when it does not fit.
  bool Load(uint32_t entryOffset);
  // Makes this room a copy of source (null: only Clear). With instantiate the instances and tiles of the
  // source's entry are created (the instances' ids go to the creation list; no event runs). The source's
  // own instances are copied in either case.
  void CopyFromResource(const CRoom* source, bool instantiate);
  void SetCaption(const char* text);  // null: no caption
  void SetName(const char* text);
  // The saved-game form: settings, layers, views, tiles, then the active and the deactivated instances.
  // A room using physics cannot be saved meaningfully: that is a fatal error, and the form is still
  // written.
  void Save(IBuffer* buffer);
  // Fills a newly made room from the form. The instances stay out of their objects' lists and the id
  // table (the saved game's loader lets the running room's in once the whole save has been read); joining,
  // when given, receives the active instances in the order the form holds them, the order in which they are
  // to join their objects' lists. False when the data ends or a count cannot fit in what is left; the
  // caller then deletes the room.
  bool LoadSaved(IBuffer* buffer, std::vector<CInstance*>* joining = nullptr);
  // Once per frame: each layer moves by its speed.
  void ScrollBackgrounds();
  // Room start: sizes the drawing area for the room's views (the room drawing's part).
  void SetUpViews();

  // Tiles of the running room.
  int32_t AddTile(const RoomTile& tile);  // the tile gets the next tile id; returns its index
  int32_t FindTile(int32_t id);           // -1 when none
  void IndexTiles();                      // builds m_tileIndex from the array
  void DeleteTile(int32_t index);
  void DeleteTileLayer(float depth);
  void DeleteTileLayerAt(float depth, float x, float y);
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  int32_t FindTileLayerAt(float depth, float x, float y);  // the tile whose box centre is nearest; -1 none
  void SetTileLayerDepth(float depth, float newDepth);
  // Deepest first, equal depths in their order; nothing when already so.
  void SortTiles();

  // Entries of a room that is not running (they take effect when it is next entered).
  int32_t AddInstanceEntry(float x, float y, int32_t objectIndex);  // returns the new instance id
  int32_t AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       float depth, float xscale, float yscale, uint32_t colour);  // returns the new tile id
  void ClearTileEntries();
  // Leaves the instance entries as they are: room_instance_clear has never emptied them.
  void ClearInstanceEntries() {}
  // A private entry of speed 30 with no instances or tiles (room_add).
  void CreateEntry();

  // Instances (the room's part of the instance module).
  // A new instance of object at (x, y) with the next instance id: inserted by depth into the active list
  // and into the id table. No event runs.
  CInstance* AddInstance(float x, float y, int32_t objectIndex);
  // Deletes every marked instance of the active list (deactivated ones stay until activated again).
  void RemoveMarkedInstances();
  // Takes the instance out of the id table and its list, cleans it up and frees it.
  void DeleteInstance(CInstance* instance);
  void DeleteActiveInstances();
  void DeleteDeactivatedInstances();
  // Moves instances whose deactivated byte changed during the pass between the two lists.
  void ApplyActivation();

  int32_t m_lastFoundTile = -1;
  // Tile id to index in m_tiles, so that finding a tile by id is not a walk of the array. Anything that
  // moves tiles around without keeping it sets m_tileIndexStale; the next search builds it again. Ids come
  // from saved games too.
  IdIndex m_tileIndex;
  bool m_tileIndexStale = true;
  size_t m_tileIndexedCount = 0;  // the number of tiles m_tileIndex was built over
  char* m_caption = nullptr;  // tracked block
  int32_t m_speed = 30;
  int32_t m_width = 640, m_height = 480;
  uint8_t m_persistent = 0;
  int32_t m_colour = 0xC0C0C0;
  uint8_t m_showColour = 1;
  RoomBackground m_backgrounds[kRoomLayers];
  uint8_t m_enableViews = 0;
  uint8_t m_clearViewBackground = 0;
  uint8_t m_clearDisplay = 0;
  RoomView m_views[kRoomViews];
  char* m_creationCodeText = nullptr;  // tracked block; empty in a bytecode game
  CCode* m_creationCode = nullptr;     // shared by the copies of the room; owned by the room table
  uint8_t m_physics = 0;
  int32_t m_gravityX = 0, m_gravityY = 0;
  float m_pixelsToMetres = 0;
  CPhysicsWorld* m_physicsWorld = nullptr;  // owned; bodies of the room's instances live in it
  InstanceList m_Active;
  InstanceList m_Deactivated;
  // The ids of the instances made from the entries, in entry order; the room start runs their create events
  // and creation codes, then empties it.
  std::vector<int32_t> m_creationList;
  RoomEntry* m_entry = nullptr;  // shared with the room it was copied from, or private (m_ownsEntry)
  std::vector<RoomTile> m_tiles;
  char* m_name = nullptr;  // tracked block
  uint8_t m_ownsEntry = 0;
};

// The running room, or null.
extern CRoom* g_RunRoom;

// The room table: rooms by index (a slot may be empty), their names, and the room order.
extern std::vector<CRoom*> g_Rooms;
extern std::vector<std::string> g_RoomNames;
extern std::vector<int32_t> g_RoomOrder;
// The running copy of each room while it is played, kept afterwards for persistent rooms; by room index.
extern std::vector<CRoom*> g_StoredRooms;
// The last tile id given; a new tile takes the next one (set from the general settings).
extern int32_t g_NextTileId;

// The ROOM chunk: (chunk data, data length, file image).
bool Room_LoadChunk(uint8_t* chunk, uint32_t length, uint8_t* image);
// Reads the room order and the last instance and tile ids from the general settings.
void Room_LoadOrder(const GameHeader* header);
// Start of the file's second walk: the table, the names, the order and the entries are emptied.
void Room_ResetTable();
// Compiles the rooms' creation codes and their instances' creation codes (a game given as source text).
bool Room_Prepare();
// Shut-down: the running room is forgotten; the table, the kept rooms, the order, the names and the entries
// are freed; the frame counter restarts.
void Room_FreeAll();

int32_t Room_GetCount();
CRoom* Room_Get(int32_t index);  // null outside the table
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);  // "<undefined>" when the room does not exist
int32_t Room_FindByName(const char* name);  // -1 when none

// The room order. First and last give -1 for an empty order; next and previous give -1 when the order
// holds fewer than two rooms or the room has no neighbour there.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);

// Rooms added at run time (named "__newroom<index>", not in the room order).
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);  // -1 when the room does not exist
bool Room_Assign(int32_t target, int32_t source);

// A new entry, and a room's creation code handed over: both owned by the table until Room_FreeAll, so that
// every copy of a room may be freed whenever it goes.
RoomEntry* Room_NewEntry();
CCode* Room_AdoptCode(CCode* code);

// Every instance of the running room (active or deactivated) showing the sprite recomputes its bounding box
// on next use: the sprite's frames or masks changed under it.
void Room_MarkSpriteBoxes(int32_t sprite);
