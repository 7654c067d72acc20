// The tile built-ins: adding, reading, changing and deleting the running room's tiles one by one by tile
// id, and as layers (every tile of one depth). The tiles and their operations belong to the room.
#include <cmath>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Room/Room_Main.h"

namespace {

// Answers 0 without a running room as well as for a room without tiles. Callers lean on this: once
// the count is above 0, g_RunRoom may be used without another null test.
size_t TileCount() { return g_RunRoom != nullptr ? g_RunRoom->m_tiles.size() : 0; }

// The running room's tile of the id, or null after "Tile does not exist.".
RoomTile* FindTile(int32_t id) {
  // The room's search gives a position in m_tiles, or a negative number when no tile has the id;
  // having no running room is treated the same way.
  int32_t index = g_RunRoom != nullptr ? g_RunRoom->FindTile(id) : -1;
  if (index < 0) {
    Error_Runtime("Tile does not exist.", false);
    return nullptr;
  }
  // Points into the room's own array, so writes through it change the tile itself. Use it at once
  // and do not keep it across a call that adds, deletes or sorts tiles.
  return &g_RunRoom->m_tiles[static_cast<size_t>(index)];
}

// The usual way from argument 0 to a tile: the id is rounded straight from the script's number,
// without the single precision step of the position getters.
RoomTile* TileOf(const BuiltInArgs& a) { return FindTile(a.Round(0)); }

// A getter's field as a real; 0 when there is no such tile.
template <typename Field>
void GetField(ScriptValue* result, RoomTile* tile, Field field) {
  // The caller's small function picks the field, and the value is widened to double. For a null
  // tile nothing is written, since FindTile has already raised the message. A field in single
  // precision shows its rounding: a stored 0.1 comes back as about 0.1000000015.
  if (tile != nullptr) Function_ReturnReal(result, static_cast<double>(field(*tile)));
}

// The position getters round the id through single precision.
void TileGetX(ScriptValue* r, const BuiltInArgs& a) {
  // Single precision holds whole numbers exactly up to 16777216; an id of 16777217 is looked up as
  // 16777216.
  GetField(r, FindTile(Real_RoundInt32(a.Float(0))), [](const RoomTile& t) { return t.x; });
}
void TileGetY(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, FindTile(Real_RoundInt32(a.Float(0))), [](const RoomTile& t) { return t.y; });
}
// From here on the getters go through TileOf, so their ids keep the full precision of the script's
// number.
void TileGetLeft(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.left; });
}
void TileGetTop(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.top; });
}
void TileGetWidth(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.width; });
}
void TileGetHeight(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.height; });
}
void TileGetDepth(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.depth; });
}
// Gives the stored number; after a call of tile_set_visible that is 1 or 0.
void TileGetVisible(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.visible; });
}
void TileGetXScale(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.xscale; });
}
void TileGetYScale(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.yscale; });
}
void TileGetBlend(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.blend; });
}
void TileGetAlpha(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.alpha; });
}
// Answers the background's id as stored, with no test that such a background still exists.
void TileGetBackground(ScriptValue* r, const BuiltInArgs& a) {
  GetField(r, TileOf(a), [](const RoomTile& t) { return t.background; });
}

// As in the other setters, the tile is looked up first; when there is none, FindTile has given the
// message and no field is touched.
void TileSetPosition(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) {
    t->x = a.Float(1);
    t->y = a.Float(2);
  }
}
void TileSetVisible(ScriptValue*, const BuiltInArgs& a) {
  // The flag is brought to exactly 1 or 0 before it is stored.
  if (RoomTile* t = TileOf(a)) t->visible = a.FloatFlag(1) ? 1 : 0;
}
// No test that the background exists: a tile of a missing background draws nothing.
void TileSetBackground(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) t->background = a.Round(1);
}
// Changes which part of the background is shown; the tile's position and scale stay as they are.
// The four numbers pass through single precision before rounding, where TileAdd rounds them
// directly. They are not compared with the background's size.
void TileSetRegion(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) {
    t->left = Real_RoundInt32(a.Float(1));
    t->top = Real_RoundInt32(a.Float(2));
    t->width = Real_RoundInt32(a.Float(3));
    t->height = Real_RoundInt32(a.Float(4));
  }
}
// The room puts the tile in its drawing place when it next sorts its tiles, before drawing.
void TileSetDepth(ScriptValue*, const BuiltInArgs& a) {
  // Kept in single precision, the same precision in which TileGetIdsAtDepth and the layer calls
  // take their depth, so equal script numbers give equal depths.
  if (RoomTile* t = TileOf(a)) t->depth = a.Float(1);
}
void TileSetScale(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) {
    t->xscale = a.Float(1);
    t->yscale = a.Float(2);
  }
}
void TileSetBlend(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) t->blend = a.Round(1);
}
void TileSetAlpha(ScriptValue*, const BuiltInArgs& a) {
  if (RoomTile* t = TileOf(a)) t->alpha = a.Float(1);
}

// Builds a tile from the arguments, lets the room store it and answers the id of the stored tile.
void TileAdd(ScriptValue* r, const BuiltInArgs& a) {
  // Set first, so that each early return below leaves -1 as the answer.
  Function_ReturnReal(r, -1);
  int32_t background = a.Round(0);
  // Tested before the room, so a bad background gives its message even when no room is running.
  if (!Background_Exists(background)) {
    Error_Runtime("Background does not exist.", false);
    return;
  }
  if (g_RunRoom == nullptr) return;
  // Only the background, region, position and depth are filled in; scale, blend, alpha and
  // visibility keep the starting values of RoomTile. Scripts change those later through the
  // setters.
  RoomTile tile;
  tile.background = background;
  tile.left = a.Round(1);
  tile.top = a.Round(2);
  tile.width = a.Round(3);
  tile.height = a.Round(4);
  tile.x = a.Float(5);
  tile.y = a.Float(6);
  tile.depth = a.Float(7);
  // AddTile answers a position in the array, not an id. The position is checked against both ends
  // before the id is read there; if it is out of range, the -1 set at the start stands.
  int32_t index = g_RunRoom->AddTile(tile);
  if (index >= 0 && static_cast<size_t>(index) < g_RunRoom->m_tiles.size())
    Function_ReturnReal(r, g_RunRoom->m_tiles[static_cast<size_t>(index)].id);
}

// Searches the room itself instead of calling the FindTile above, because DeleteTile wants the
// position and not a pointer. The message for an unknown id is the same.
void TileDelete(ScriptValue*, const BuiltInArgs& a) {
  int32_t index = g_RunRoom != nullptr ? g_RunRoom->FindTile(a.Round(0)) : -1;
  if (index < 0)
    Error_Runtime("Tile does not exist.", false);
  else
    g_RunRoom->DeleteTile(index);
}

// Raises no message: an unknown id, or having no running room, simply answers 0.
void TileExists(ScriptValue* r, const BuiltInArgs& a) {
  Function_ReturnReal(r, g_RunRoom != nullptr && g_RunRoom->FindTile(a.Round(0)) >= 0 ? 1 : 0);
}

void TileGetCount(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, static_cast<double>(TileCount())); }

// Turns a position in the tile array into an id, so a script can walk from 0 to tile_get_count -
// 1. Deleting tiles during such a walk can change which tile a position means.
void TileGetId(ScriptValue* r, const BuiltInArgs& a) {
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Runtime("Incorrect argument type", false);
    return;
  }
  // The fraction is cut off: 2.9 reads position 2, and -0.5 reads position 0.
  double index = std::trunc(a.Real(0));
  // The range is tested in double, so a huge number is refused before the cast to an index. With
  // no running room the count is 0, the test fails and g_RunRoom is not touched.
  Function_ReturnReal(r, index >= 0 && index < static_cast<double>(TileCount())
                             ? g_RunRoom->m_tiles[static_cast<size_t>(index)].id
                             : -1);
}

// A one-row array of the ids, in tile-array order.
void ReturnIds(ScriptValue* r, const std::vector<int32_t>& ids) {
  // The result must already be an array value before the loop, because ScriptValue_ArraySet stores
  // each element through it.
  r->kind = kValueArray;
  r->arr = ScriptArray_Create(nullptr);
  // The test compares and then counts down, so three ids are written at 2, 1, 0, and an empty list
  // skips the loop without the unsigned counter wrapping round.
  for (size_t i = ids.size(); i-- > 0;) {  // the last first: the row is grown once
    ScriptValue element;
    ScriptValue_InitReal(&element, ids[i]);
    ScriptValue_ArraySet(r, &element, static_cast<int32_t>(i));
  }
}

// In a room without tiles both answer the real 0 whatever the arguments.
void TileGetIds(ScriptValue* r, const BuiltInArgs& a) {
  // Besides giving the early answer, this covers the missing room: below it g_RunRoom is known to
  // be set.
  if (TileCount() == 0) return;
  if (a.Count() != 0) {
    Error_Runtime("Incorrect argument count", false);
    return;
  }
  std::vector<int32_t> ids;
  ids.reserve(TileCount());
  for (const RoomTile& t : g_RunRoom->m_tiles) ids.push_back(t.id);
  ReturnIds(r, ids);
}

void TileGetIdsAtDepth(ScriptValue* r, const BuiltInArgs& a) {
  if (TileCount() == 0) return;
  if (a.Count() != 1 || !a.IsReal(0)) {
    Error_Runtime("Incorrect arguments", false);
    return;
  }
  // The comparison is exact, with no tolerance. The argument is first brought to single precision
  // like the stored depths; as a double, 0.1 would not equal a stored 0.1.
  float depth = a.Float(0);
  std::vector<int32_t> ids;
  for (const RoomTile& t : g_RunRoom->m_tiles)
    if (t.depth == depth) ids.push_back(t.id);
  // When no tile has this depth the script gets an array holding the single number 0, not an empty
  // array, so a loop over the result must expect a 0 that stands for no match.
  if (ids.empty()) ids.push_back(0);
  ReturnIds(r, ids);
}

// The layer operations do nothing without a running room.
void TileLayerHide(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->HideTileLayer(a.Float(0));
}
void TileLayerShow(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->ShowTileLayer(a.Float(0));
}
void TileLayerDelete(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->DeleteTileLayer(a.Float(0));
}
void TileLayerShift(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->ShiftTileLayer(a.Float(0), a.Float(1), a.Float(2));
}
// The room answers a position in its array, which is turned into the tile's id. Finding nothing
// gives -1 without a message, unlike the getters that take an id.
void TileLayerFind(ScriptValue* r, const BuiltInArgs& a) {
  int32_t index = g_RunRoom != nullptr ? g_RunRoom->FindTileLayerAt(a.Float(0), a.Float(1), a.Float(2)) : -1;
  Function_ReturnReal(r, index >= 0 ? g_RunRoom->m_tiles[static_cast<size_t>(index)].id : -1);
}
void TileLayerDeleteAt(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->DeleteTileLayerAt(a.Float(0), a.Float(1), a.Float(2));
}
// Argument 0 is the depth the layer has now and argument 1 the one it is to get, both in single
// precision.
void TileLayerDepth(ScriptValue*, const BuiltInArgs& a) {
  if (g_RunRoom != nullptr) g_RunRoom->SetTileLayerDepth(a.Float(0), a.Float(1));
}

// The last number is the argument count and fits the indexes the functions read: TileAdd reads
// arguments 0 to 7 and has 8. TileGetId, TileGetIds and TileGetIdsAtDepth also test the count
// themselves, so for them a change must be made in both places.
const BuiltInRegistration kTileBuiltIns[] = {
    {"tile_add", Function_Bind<TileAdd>, 8},
    {"tile_delete", Function_Bind<TileDelete>, 1},
    {"tile_exists", Function_Bind<TileExists>, 1},
    {"tile_get_x", Function_Bind<TileGetX>, 1},
    {"tile_get_y", Function_Bind<TileGetY>, 1},
    {"tile_get_left", Function_Bind<TileGetLeft>, 1},
    {"tile_get_top", Function_Bind<TileGetTop>, 1},
    {"tile_get_width", Function_Bind<TileGetWidth>, 1},
    {"tile_get_height", Function_Bind<TileGetHeight>, 1},
    {"tile_get_depth", Function_Bind<TileGetDepth>, 1},
    {"tile_get_visible", Function_Bind<TileGetVisible>, 1},
    {"tile_get_xscale", Function_Bind<TileGetXScale>, 1},
    {"tile_get_yscale", Function_Bind<TileGetYScale>, 1},
    {"tile_get_blend", Function_Bind<TileGetBlend>, 1},
    {"tile_get_alpha", Function_Bind<TileGetAlpha>, 1},
    {"tile_get_background", Function_Bind<TileGetBackground>, 1},
    {"tile_set_position", Function_Bind<TileSetPosition>, 3},
    {"tile_set_visible", Function_Bind<TileSetVisible>, 2},
    {"tile_set_background", Function_Bind<TileSetBackground>, 2},
    {"tile_set_region", Function_Bind<TileSetRegion>, 5},
    {"tile_set_depth", Function_Bind<TileSetDepth>, 2},
    {"tile_set_scale", Function_Bind<TileSetScale>, 3},
    {"tile_set_blend", Function_Bind<TileSetBlend>, 2},
    {"tile_set_alpha", Function_Bind<TileSetAlpha>, 2},
    {"tile_get_count", Function_Bind<TileGetCount>, 0},
    {"tile_get_id", Function_Bind<TileGetId>, 1},
    {"tile_get_ids", Function_Bind<TileGetIds>, 0},
    {"tile_get_ids_at_depth", Function_Bind<TileGetIdsAtDepth>, 1},
    {"tile_layer_hide", Function_Bind<TileLayerHide>, 1},
    {"tile_layer_show", Function_Bind<TileLayerShow>, 1},
    {"tile_layer_delete", Function_Bind<TileLayerDelete>, 1},
    {"tile_layer_shift", Function_Bind<TileLayerShift>, 3},
    {"tile_layer_find", Function_Bind<TileLayerFind>, 3},
    {"tile_layer_delete_at", Function_Bind<TileLayerDeleteAt>, 3},
    {"tile_layer_depth", Function_Bind<TileLayerDepth>, 2},
};

}  // namespace

// Hands all the tile rows over in one call. The functions look up g_RunRoom each time they run, so
// registering them needs no room.
void Function_GraphicsTile_Init() { Function_RegisterTable(kTileBuiltIns); }
