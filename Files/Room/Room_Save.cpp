// The room's save form: its settings, background layers, views, tiles and both instance lists as a fixed
// sequence of typed values, and the reading that checks the whole form before the room is used.
#include <initializer_list>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_SaveForm.h"
#include "Platform/MemoryManager.h"

namespace {

// The fewest bytes a tile's form and an instance's form (its fields and an empty variable list) take, so
// that a count the data cannot hold is refused before anything is made for it.
constexpr uint32_t kTileFormBytes = 14 * 4;
constexpr uint32_t kInstanceFormBytes = 63 * 4 + 4;

uint8_t AsFlag(bool value) { return value ? 1 : 0; }

// Truncation toward zero of a float that may lie outside the 32-bit range (or be a NaN) without undefined
// behaviour: saturated at the ends, a NaN as 0.
int32_t Truncated(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

void ReplaceTracked(char** holder, char* text) {
  MemoryManager_Free(*holder);
  *holder = text;
}

// An instance read from the form, or null (and the reading failed) when it is damaged (it is deleted).
CInstance* LoadInstance(SaveFormReader& in) {
  auto* instance = new CInstance(0, 0, 0, 0, false);
  if (instance->Load(in.Buffer(), false)) return instance;
  delete instance;
  in.Fail();
  return nullptr;
}

// Both instance lists, as the room holds them once the event pass the save was taken in has ended. A save
// taken in the step that deactivated, activated or destroyed instances finds them where they were, their
// flags already changed: the pass's end would have moved the deactivated to the end of the deactivated
// list, put the activated into the active list by depth and removed the destroyed (marked) ones that stay
// active. The reading does the same, so the loaded game counts and finds what the saving game did after
// that step; a save of any other step holds no such instance.
// Active instances go in by depth all at once: a save whose depths come in descending order would otherwise
// cost a walk of the list per instance. The order they were read in, the saved active list and then the
// activated of the deactivated list, goes to joining when asked for: it is the order in which they join
// their objects' lists, which the depth order loses where the step changed a depth or activated instances.
bool LoadInstances(SaveFormReader& in, CRoom* room, std::vector<CInstance*>* joining) {
  std::vector<CInstance*> active, deactivatedInThePass;
  int32_t count = in.Count(kInstanceFormBytes);
  for (int32_t i = 0; in.Ok() && i < count; ++i) {
    CInstance* instance = LoadInstance(in);
    if (instance == nullptr) break;
    if (instance->i_deactivated != 0)
      deactivatedInThePass.push_back(instance);
    else if (instance->i_marked != 0)
      delete instance;
    else
      active.push_back(instance);
  }
  count = in.Ok() ? in.Count(kInstanceFormBytes) : 0;
  for (int32_t i = 0; in.Ok() && i < count; ++i) {
    CInstance* instance = LoadInstance(in);
    if (instance == nullptr) break;
    if (instance->i_deactivated != 0)
      room->m_Deactivated.Append(instance);
    else if (instance->i_marked != 0)
      delete instance;
    else
      active.push_back(instance);  // after the active of equal depth, as activation inserts it
  }
  for (CInstance* instance : deactivatedInThePass) room->m_Deactivated.Append(instance);
  if (joining != nullptr) *joining = active;
  room->m_Active.InsertAllByDepth(&active);
  return in.Ok();
}

}  // namespace

void RoomBackground::Save(IBuffer* buffer) const {
  SaveForm_Int(buffer, visible);
  SaveForm_Int(buffer, foreground);
  SaveForm_Int(buffer, index);
  SaveForm_Float(buffer, x);
  SaveForm_Float(buffer, y);
  SaveForm_Int(buffer, htiled);
  SaveForm_Int(buffer, vtiled);
  for (float f : {hspeed, vspeed, xscale, yscale}) SaveForm_Float(buffer, f);
  SaveForm_Int(buffer, blend);
  SaveForm_Float(buffer, alpha);
}

bool RoomBackground::Load(IBuffer* buffer) {
  SaveFormReader in(buffer);
  visible = AsFlag(in.Flag());
  foreground = AsFlag(in.Flag());
  index = in.Int();
  x = in.Float();
  y = in.Float();
  htiled = AsFlag(in.Flag());
  vtiled = AsFlag(in.Flag());
  for (float* f : {&hspeed, &vspeed, &xscale, &yscale}) *f = in.Float();
  blend = in.Int();
  alpha = in.Float();
  return in.Ok();
}

// The view's area is kept as whole numbers: a view at x 10.75 comes back at 10.
void RoomView::Save(IBuffer* buffer) const {
  SaveForm_Int(buffer, visible);
  for (float f : {viewX, viewY, viewWidth, viewHeight}) SaveForm_Int(buffer, Truncated(f));
  for (int32_t n : {portX, portY, portWidth, portHeight}) SaveForm_Int(buffer, n);
  SaveForm_Float(buffer, angle);
  for (int32_t n : {hborder, vborder, hspeed, vspeed, objectFollowed, surfaceId}) SaveForm_Int(buffer, n);
}

bool RoomView::Load(IBuffer* buffer) {
  SaveFormReader in(buffer);
  visible = AsFlag(in.Flag());
  for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight}) *f = static_cast<float>(in.Int());
  for (int32_t* n : {&portX, &portY, &portWidth, &portHeight}) *n = in.Int();
  angle = in.Float();
  for (int32_t* n : {&hborder, &vborder, &hspeed, &vspeed, &objectFollowed, &surfaceId}) *n = in.Int();
  return in.Ok();
}

void RoomTile::Save(IBuffer* buffer) const {
  SaveForm_Float(buffer, x);
  SaveForm_Float(buffer, y);
  for (int32_t n : {background, left, top, width, height}) SaveForm_Int(buffer, n);
  SaveForm_Float(buffer, depth);
  SaveForm_Int(buffer, id);
  SaveForm_Float(buffer, xscale);
  SaveForm_Float(buffer, yscale);
  SaveForm_Int(buffer, blend);
  SaveForm_Float(buffer, alpha);
  SaveForm_Int(buffer, visible);
}

bool RoomTile::Load(IBuffer* buffer) {
  SaveFormReader in(buffer);
  x = in.Float();
  y = in.Float();
  for (int32_t* n : {&background, &left, &top, &width, &height}) *n = in.Int();
  depth = in.Float();
  id = in.Int();
  xscale = in.Float();
  yscale = in.Float();
  blend = in.Int();
  alpha = in.Float();
  visible = AsFlag(in.Flag());
  return in.Ok();
}

void CRoom::Save(IBuffer* buffer) {
  if (m_physics != 0) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  buffer->WriteString(m_caption);
  for (int32_t n : {m_width, m_height, m_speed, static_cast<int32_t>(m_persistent)}) SaveForm_Int(buffer, n);
  SaveForm_Colour(buffer, static_cast<uint32_t>(m_colour));
  SaveForm_Int(buffer, m_showColour);
  buffer->WriteString(m_creationCodeText);
  for (const RoomBackground& layer : m_backgrounds) layer.Save(buffer);
  SaveForm_Int(buffer, m_enableViews);
  for (const RoomView& view : m_views) view.Save(buffer);
  SaveForm_Int(buffer, static_cast<int32_t>(m_tiles.size()));
  for (const RoomTile& tile : m_tiles) tile.Save(buffer);
  for (InstanceList* list : {&m_Active, &m_Deactivated}) {
    SaveForm_Int(buffer, list->count);
    for (CInstance* instance = list->first; instance != nullptr; instance = instance->i_next) instance->Save(buffer);
  }
}

bool CRoom::LoadSaved(IBuffer* buffer, std::vector<CInstance*>* joining) {
  SaveFormReader in(buffer);
  ReplaceTracked(&m_caption, in.Text());
  m_width = in.Int();
  m_height = in.Int();
  m_speed = in.Int();
  m_persistent = AsFlag(in.Flag());
  m_colour = static_cast<int32_t>(in.Colour());
  m_showColour = AsFlag(in.Flag());
  ReplaceTracked(&m_creationCodeText, in.Text());
  for (RoomBackground& layer : m_backgrounds)
    if (in.Ok() && !layer.Load(buffer)) in.Fail();
  m_enableViews = AsFlag(in.Flag());
  for (RoomView& view : m_views)
    if (in.Ok() && !view.Load(buffer)) in.Fail();

  // The tiles keep their stored ids; the tile id counter is the saved game's to restore.
  int32_t tiles = in.Count(kTileFormBytes);
  m_tiles.reserve(static_cast<size_t>(tiles));
  for (int32_t i = 0; in.Ok() && i < tiles; ++i) {
    RoomTile tile;
    if (tile.Load(buffer))
      m_tiles.push_back(tile);
    else
      in.Fail();
  }
  return in.Ok() && LoadInstances(in, this, joining);
}
