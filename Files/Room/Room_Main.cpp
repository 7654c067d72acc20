// The room record: defaults, loading from a ROOM entry, copying (the running room is a copy of its
// resource), caption and name, scrolling layers, and the entries a script adds to a room that is not
// running.
#include "Files/Room/Room_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Base_Strings.h"
#include "Files/Code/Code_CCode.h"
#include "Files/Option/Options.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Runner/Runner_GameFile.h"
#include "Files/Support/Support_Convert.h"
#include "Platform/MemoryManager.h"

namespace {

// ROOM entry layout (offsets from the entry; lists are u32 count and count u32 offsets).
constexpr uint32_t kEntryName = 0, kEntryCaption = 4, kEntryWidth = 8, kEntryHeight = 12, kEntrySpeed = 16,
                   kEntryPersistent = 20, kEntryColour = 24, kEntryShowColour = 28, kEntryCreationCode = 32,
                   kEntryFlags = 36, kEntryBackgrounds = 40, kEntryViews = 44, kEntryInstances = 48,
                   kEntryTiles = 52, kEntryPhysics = 56, kEntryGravityX = 76, kEntryGravityY = 80,
                   kEntryPixelsToMetres = 84;
// Each size reaches to the end of the last word Load reads from such an entry: a tile's colour at
// 44 ends at 48. A field read further on needs its size raised too, or List's check no longer
// covers it.
constexpr uint32_t kBackgroundBytes = 40, kViewBytes = 56, kInstanceBytes = 36, kTileBytes = 48;
// Physics settings are stored from this format version of the general settings on.
constexpr uint8_t kPhysicsFromVersion = 6;

// Checked reads of one room entry: the first read that falls outside the image marks the entry damaged,
// and every later read gives 0.
class EntryReader {
 public:
  explicit EntryReader(uint32_t entry) : m_entry(entry) {}
  // Positions count from the start of the file image, not of the entry. After a failure the file
  // is no longer asked, so Load can read straight through and test ok() once at its end.
  int32_t I32(uint64_t at) {
    int32_t v = 0;
    if (m_ok && !m_file.I32(at, &v)) Fail("a word", at);
    return v;
  }
  uint32_t U32(uint64_t at) { return static_cast<uint32_t>(I32(at)); }
  // Copies the four bytes unchanged into a float, with no numeric conversion. A failed read leaves
  // all bits 0, which is 0.0f.
  float F32(uint64_t at) {
    uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // Takes two steps: the word at the position is itself the offset of the text. The result is
  // never null; damage gives an empty string.
  const char* Text(uint64_t at) {
    uint32_t offset = U32(at);
    const char* text = m_ok ? m_file.StringOrEmpty(offset) : "";
    if (text == nullptr) {
      Fail("a string", offset);
      return "";
    }
    return text;
  }
  // The entries of a list at offset, at most limit of them; each must hold bytes bytes.
  std::vector<uint32_t> List(uint32_t offset, uint32_t limit, uint32_t bytes) {
    std::vector<uint32_t> items;
    uint32_t count = U32(offset);
    if (!m_ok) return items;
    // Checks the whole offset table before the loop, so a damaged count cannot drive a long walk.
    // With offset 1000 and count 3 the table is bytes 1004 to 1015. The product is 64-bit because
    // a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
    if (!m_file.Has(static_cast<uint64_t>(offset) + 4, 4ull * count)) {
      Fail("a list", offset);
      return items;
    }
    // Cut down only after the check: a list of 10 layers must have all ten offsets in the file,
    // though just the first 8 are followed.
    if (count > limit) count = limit;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t item = U32(static_cast<uint64_t>(offset) + 4 + 4ull * k);
      if (!m_file.Has(item, bytes)) {
        Fail("a list entry", item);
        // One bad item drops the whole list, so callers get either complete entries or none.
        return {};
      }
      items.push_back(item);
    }
    return items;
  }
  bool ok() const { return m_ok; }

 private:
  void Fail(const char* what, uint64_t at) {
    // Reports the first failure alone; the zeros given afterwards would otherwise set off further
    // messages about the same damage.
    if (!m_ok) return;
    m_ok = false;
    Runner_BadFile("the room entry at %u: the file does not hold %s at %llu", m_entry, what,
                   static_cast<unsigned long long>(at));
  }

  GameFileReader m_file;
  uint32_t m_entry;
  bool m_ok = true;
};

// The copy is made before the old block is freed, so text may be the very string the holder has
// now. Null leaves the holder null.
void ReplaceText(char** holder, const char* text) {
  char* copy = text != nullptr ? StringDuplicate(text) : nullptr;
  MemoryManager_Free(*holder);
  *holder = copy;
}

// Compares rather than casts: a word of 256 gives 1, where a cast to uint8_t would give 0.
inline uint8_t Flag(int32_t word) { return word != 0 ? 1 : 0; }

}  // namespace

// Clear frees the old texts and walks both instance lists, so it relies on the member initialisers
// having run first.
CRoom::CRoom() { Clear(); }

CRoom::~CRoom() { Free(); }

// Leaves the name, the physics world and m_ownsEntry as they are. Free removes the first two,
// while m_ownsEntry still steers the next CopyFromResource.
void CRoom::Clear() {
  // The entry and the creation code are just forgotten, not deleted: the room table owns both, and
  // other copies of the room may still point to them.
  m_entry = nullptr;
  ReplaceText(&m_caption, nullptr);
  ReplaceText(&m_creationCodeText, nullptr);
  m_creationCode = nullptr;
  m_speed = 30;
  m_width = 640;
  m_height = 480;
  m_persistent = 0;
  m_colour = 0xC0C0C0;
  m_showColour = 1;
  for (RoomBackground& layer : m_backgrounds) layer = RoomBackground();
  m_enableViews = 0;
  m_clearViewBackground = 0;
  m_clearDisplay = 0;
  for (RoomView& view : m_views) {
    // Assigning a default view would set the surface id to -1 and lose the surface, so it is
    // carried across.
    int32_t surface = view.surfaceId;
    view = RoomView();
    view.surfaceId = surface;
  }
  m_physics = 0;
  m_gravityX = m_gravityY = 0;
  m_pixelsToMetres = 0;
  DeleteActiveInstances();
  DeleteDeactivatedInstances();
  m_creationList.clear();
  m_tiles.clear();
  // clear() alone keeps the capacity, so a room that once held many tiles would hold on to that
  // memory.
  m_tiles.shrink_to_fit();
  m_lastFoundTile = -1;
  // The index still maps the ids of the tiles just dropped; marking it stale makes the next search
  // rebuild it over whatever m_tiles holds by then.
  m_tileIndexStale = true;
}

void CRoom::Free() {
  delete m_physicsWorld;
  // Set to null before Clear, so that nothing run while the instances are deleted finds a pointer
  // to the freed world.
  m_physicsWorld = nullptr;
  Clear();
  ReplaceText(&m_name, nullptr);
}

// Fills the room in one pass and does not stop at damage: reads after the first failure give 0 and
// lists come back empty. A false result therefore leaves a partly filled room.
bool CRoom::Load(uint32_t at) {
  Clear();
  EntryReader r(at);
  m_entry = Room_NewEntry();
  SetName(r.Text(at + kEntryName));
  SetCaption(r.Text(at + kEntryCaption));
  m_width = r.I32(at + kEntryWidth);
  m_height = r.I32(at + kEntryHeight);
  m_speed = r.I32(at + kEntrySpeed);
  m_entry->speed = m_speed;
  m_persistent = Flag(r.I32(at + kEntryPersistent));
  m_colour = r.I32(at + kEntryColour);
  m_showColour = Flag(r.I32(at + kEntryShowColour));

  int32_t code = r.I32(at + kEntryCreationCode);
  // The same word has two meanings: in a bytecode game it is a code index, where a negative value
  // means none; otherwise it is a text offset, where 0 means none.
  if (g_BytecodeMode) {
    ReplaceText(&m_creationCodeText, "");
    if (code >= 0) m_creationCode = Room_AdoptCode(CCode::CCodeFromIndex(code, false));
  } else {
    // The code compiles the text in the file image, which outlives every copy of the room.
    const char* text = r.Text(at + kEntryCreationCode);
    ReplaceText(&m_creationCodeText, text);
    if (code != 0) m_creationCode = Room_AdoptCode(new CCode(text, false));
  }

  uint32_t flags = r.U32(at + kEntryFlags);
  m_enableViews = (flags & 1) != 0 ? 1 : 0;
  m_clearViewBackground = (flags & 2) != 0 ? 1 : 0;
  // This bit works the other way round from the two above: set means do not clear. Flags of 5 give
  // views on, view background 0 and display clearing 0; flags of 0 turn display clearing on,
  // although Clear's default is 0.
  m_clearDisplay = (flags & 4) != 0 ? 0 : 1;

  if (g_GameHeader.version >= kPhysicsFromVersion) {
    m_physics = Flag(r.I32(at + kEntryPhysics));
    // Gravity is kept in whole numbers, so a fraction in the file is lost, and the world below
    // gets the reduced values too.
    m_gravityX = Real_TruncInt32(r.F32(at + kEntryGravityX));
    m_gravityY = Real_TruncInt32(r.F32(at + kEntryGravityY));
    m_pixelsToMetres = r.F32(at + kEntryPixelsToMetres);
    if (m_physics != 0) {
      // Clear does not touch the world, so one left from an earlier load has to go here; deleting
      // null does nothing.
      delete m_physicsWorld;
      m_physicsWorld = new CPhysicsWorld(m_pixelsToMetres, m_speed);
      m_physicsWorld->SetGravity(static_cast<float>(m_gravityX), static_cast<float>(m_gravityY));
    }
  }

  // The limit equals the size of m_backgrounds, which keeps the index below in range. Layers the
  // file does not list keep the defaults set by Clear; the views further down work the same way.
  std::vector<uint32_t> layers = r.List(r.U32(at + kEntryBackgrounds), kRoomLayers, kBackgroundBytes);
  for (size_t i = 0; i < layers.size(); ++i) {
    uint32_t e = layers[i];
    RoomBackground& b = m_backgrounds[i];
    b.visible = Flag(r.I32(e));
    b.foreground = Flag(r.I32(e + 4));
    b.index = r.I32(e + 8);
    b.x = static_cast<float>(r.I32(e + 12));
    b.y = static_cast<float>(r.I32(e + 16));
    b.htiled = Flag(r.I32(e + 20));
    b.vtiled = Flag(r.I32(e + 24));
    b.hspeed = static_cast<float>(r.I32(e + 28));
    b.vspeed = static_cast<float>(r.I32(e + 32));
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    // A stretched layer (word 36) is scaled to cover the room; a background of no size keeps scale 1.
    const CBackground* background = r.I32(e + 36) != 0 ? Background_Get(b.index) : nullptr;
    // A room 640 wide with a background 128 wide gets scale 5. This needs m_width read already and
    // the backgrounds loaded before the rooms; if none is found the scale stays 1.
    if (background != nullptr && background->GetWidth() > 0)
      b.xscale = static_cast<float>(m_width) / static_cast<float>(background->GetWidth());
    if (background != nullptr && background->GetHeight() > 0)
      b.yscale = static_cast<float>(m_height) / static_cast<float>(background->GetHeight());
  }

  std::vector<uint32_t> views = r.List(r.U32(at + kEntryViews), kRoomViews, kViewBytes);
  for (size_t i = 0; i < views.size(); ++i) {
    uint32_t e = views[i];
    RoomView& v = m_views[i];
    v.visible = Flag(r.I32(e));
    v.viewX = static_cast<float>(r.I32(e + 4));
    v.viewY = static_cast<float>(r.I32(e + 8));
    v.viewWidth = static_cast<float>(r.I32(e + 12));
    v.viewHeight = static_cast<float>(r.I32(e + 16));
    v.portX = r.I32(e + 20);
    v.portY = r.I32(e + 24);
    v.portWidth = r.I32(e + 28);
    v.portHeight = r.I32(e + 32);
    v.angle = 0;
    v.hborder = r.I32(e + 36);
    v.vborder = r.I32(e + 40);
    v.hspeed = r.I32(e + 44);
    v.vspeed = r.I32(e + 48);
    v.objectFollowed = r.I32(e + 52);
  }

  // No limit of its own is set here: the number of entries is bounded by List's check that the
  // offset table fits in the file.
  for (uint32_t e : r.List(r.U32(at + kEntryInstances), UINT32_MAX, kInstanceBytes)) {
    RoomInstanceEntry entry;
    entry.x = r.I32(e);
    entry.y = r.I32(e + 4);
    entry.objectIndex = r.I32(e + 8);
    entry.id = r.I32(e + 12);
    int32_t instanceCode = r.I32(e + 16);
    // -1 (bytecode) or a text offset of 0 means no creation code.
    if (g_BytecodeMode ? instanceCode >= 0 : instanceCode != 0) entry.creationCode = Code_Add(instanceCode, false);
    entry.xscale = r.F32(e + 20);
    entry.yscale = r.F32(e + 24);
    entry.colour = r.U32(e + 28);
    entry.angle = r.F32(e + 32);
    m_entry->instances.push_back(entry);
  }

  for (uint32_t e : r.List(r.U32(at + kEntryTiles), UINT32_MAX, kTileBytes)) {
    RoomTileEntry tile;
    tile.x = r.I32(e);
    tile.y = r.I32(e + 4);
    tile.background = r.I32(e + 8);
    tile.left = r.I32(e + 12);
    tile.top = r.I32(e + 16);
    tile.width = r.I32(e + 20);
    tile.height = r.I32(e + 24);
    tile.depth = r.I32(e + 28);
    tile.id = r.I32(e + 32);
    tile.xscale = r.F32(e + 36);
    tile.yscale = r.F32(e + 40);
    tile.colour = r.U32(e + 44);
    m_entry->tiles.push_back(tile);
  }
  return r.ok();
}

// Copies settings first, then the entry, then what is made from the entry, and last the source's
// live instances. The source must be a different room, because Clear runs first and would empty
// it. The name is not copied.
void CRoom::CopyFromResource(const CRoom* source, bool instantiate) {
  Clear();
  if (source == nullptr) return;
  SetCaption(source->m_caption);
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  ReplaceText(&m_creationCodeText, source->m_creationCodeText);
  m_creationCode = source->m_creationCode;
  m_physics = source->m_physics;
  m_gravityX = source->m_gravityX;
  m_gravityY = source->m_gravityY;
  m_pixelsToMetres = source->m_pixelsToMetres;
  // The instances that had bodies in a world this room held went with Clear.
  delete m_physicsWorld;
  m_physicsWorld = source->m_physicsWorld != nullptr ? CPhysicsWorld::CreateFrom(*source->m_physicsWorld) : nullptr;
  for (int32_t i = 0; i < kRoomLayers; ++i) m_backgrounds[i] = source->m_backgrounds[i];
  m_enableViews = source->m_enableViews;
  m_clearViewBackground = source->m_clearViewBackground;
  m_clearDisplay = source->m_clearDisplay;
  for (int32_t i = 0; i < kRoomViews; ++i) m_views[i] = source->m_views[i];

  // A room with a private entry gets its own duplicate, so entries added to it later do not show
  // in the source. Otherwise both rooms point to one entry and see each other's additions.
  if (m_ownsEntry != 0) {
    m_entry = Room_NewEntry();
    if (source->m_entry != nullptr) *m_entry = *source->m_entry;
  } else {
    m_entry = source->m_entry;
  }

  if (instantiate && m_entry != nullptr) {
    for (const RoomInstanceEntry& entry : m_entry->instances) {
      // An entry without an object makes no instance and adds no id to the creation list, but it
      // stays in the entry.
      if (entry.objectIndex < 0) continue;
      // The id comes from the entry, not from the running counter as in AddInstance, so an
      // instance has the same id each time the room is made.
      auto* instance =
          new CInstance(static_cast<float>(entry.x), static_cast<float>(entry.y), entry.id, entry.objectIndex, true);
      instance->i_creationcode = Code_Get(entry.creationCode);
      instance->SetImageXScale(entry.xscale);
      instance->SetImageYScale(entry.yscale);
      instance->SetImageAngle(entry.angle);
      instance->i_imageblend = static_cast<int32_t>(entry.colour & 0xFFFFFF);
      // The colour word is split in two: 0x80FF0000 gives blend 0xFF0000 and alpha 128 / 255,
      // about 0.5.
      instance->i_imagealpha = static_cast<float>(entry.colour >> 24) / 255.0f;
      // Comes after the world has been copied and the scale and angle set, so the body is made
      // from the finished instance.
      instance->CreatePhysicsBody(this);
      m_Active.InsertByDepth(instance);
      g_InstanceIdTable.Insert(instance->i_id, instance);
      m_creationList.push_back(instance->i_id);
    }
    m_tiles.clear();
    m_tiles.reserve(m_entry->tiles.size());
    for (const RoomTileEntry& entry : m_entry->tiles) {
      RoomTile tile;
      tile.x = static_cast<float>(entry.x);
      tile.y = static_cast<float>(entry.y);
      tile.background = entry.background;
      tile.left = entry.left;
      tile.top = entry.top;
      tile.width = entry.width;
      tile.height = entry.height;
      tile.depth = static_cast<float>(entry.depth);
      tile.id = entry.id;
      tile.xscale = entry.xscale;
      tile.yscale = entry.yscale;
      tile.blend = static_cast<int32_t>(entry.colour & 0xFFFFFF);
      tile.alpha = static_cast<float>(entry.colour >> 24) / 255.0f;
      tile.visible = 1;
      m_tiles.push_back(tile);
    }
  }
  // Without instantiation the tiles are taken as they now stand in the source, including changes
  // made since they were created, rather than rebuilt from the entry.
  if (!instantiate && m_ownsEntry == 0) m_tiles = source->m_tiles;

  for (CInstance* from = source->m_Active.first; from != nullptr; from = from->i_next) {
    auto* instance = new CInstance(0, 0, 0, 0, false);
    // The instance is built blank with id 0, so it must take its state before it is placed by
    // depth and entered under its id.
    instance->CopyFrom(from, true);
    m_Active.InsertByDepth(instance);
    g_InstanceIdTable.Insert(instance->i_id, instance);
  }
  for (CInstance* from = source->m_Deactivated.first; from != nullptr; from = from->i_next) {
    auto* instance = new CInstance(0, 0, 0, 0, false);
    instance->CopyFrom(from, false);
    // Appended rather than placed by depth: ApplyActivation finds the place by depth when an
    // instance returns to the active list.
    m_Deactivated.Append(instance);
    g_InstanceIdTable.Insert(instance->i_id, instance);
  }
}

void CRoom::SetCaption(const char* text) { ReplaceText(&m_caption, text); }

void CRoom::SetName(const char* text) { ReplaceText(&m_name, text); }

// Hidden layers move as well, and positions are not wrapped here: x 10 with hspeed -4 is -2 after
// three calls.
void CRoom::ScrollBackgrounds() {
  for (RoomBackground& layer : m_backgrounds) {
    layer.x += layer.hspeed;
    layer.y += layer.vspeed;
  }
}

// Writes only to the entry and makes no live instance. Fields not set here keep their defaults: no
// creation code, scale 1, angle 0, opaque white. A shared entry shows the addition to every room
// that points to it.
int32_t CRoom::AddInstanceEntry(float x, float y, int32_t objectIndex) {
  if (m_entry == nullptr) CreateEntry();
  RoomInstanceEntry entry;
  entry.x = Real_TruncInt32(x);
  entry.y = Real_TruncInt32(y);
  entry.objectIndex = objectIndex;
  // The counter holds the last id given, so it is raised first. AddInstance draws on the same
  // counter, which keeps the two from handing out the same id.
  entry.id = ++g_NextInstanceId;
  m_entry->instances.push_back(entry);
  return entry.id;
}

int32_t CRoom::AddTileEntry(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                            float y, float depth, float xscale, float yscale, uint32_t colour) {
  if (m_entry == nullptr) CreateEntry();
  RoomTileEntry tile;
  tile.x = Real_TruncInt32(x);
  tile.y = Real_TruncInt32(y);
  tile.background = background;
  tile.left = left;
  tile.top = top;
  tile.width = width;
  tile.height = height;
  // Entries hold whole numbers, so a fraction in the position or depth is lost before the tile is
  // ever made.
  tile.depth = Real_TruncInt32(depth);
  tile.id = ++g_NextTileId;
  tile.xscale = xscale;
  tile.yscale = yscale;
  tile.colour = colour;
  m_entry->tiles.push_back(tile);
  return tile.id;
}

void CRoom::ClearTileEntries() {
  if (m_entry != nullptr) m_entry->tiles.clear();
}

void CRoom::CreateEntry() {
  m_entry = Room_NewEntry();
  m_entry->speed = 30;
  // From here on CopyFromResource gives this room its own duplicate of a source's entry. Clear
  // does not reset this, so it holds for the room's whole life.
  m_ownsEntry = 1;
}
