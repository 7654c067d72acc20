// The test game builder: lays out the chunks of a game data file and resolves its offsets and fix-up chains.
#include "tools/gamebuilder/GameBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace gamebuilder {

// One layout pass over the chunks: the bytes, the labels and the references still to resolve.
struct Layout {
  // The file from its first byte on, so an index into it is a file offset. Positions, labels and
  // stored offsets all use that same scale.
  std::vector<uint8_t> bytes;
  // Name to file offset. Build hands this map out in its result.
  std::map<std::string, uint32_t> labels;
  struct LabelFix {
    uint32_t position;
    std::string label;
    // Added to the label's offset when the reference is resolved, so that it can point past the
    // label.
    int64_t addend;
  };
  std::vector<LabelFix> labelFixes;
  // A reference keeps the index of its text and not an offset, because the place of the text is
  // unknown until the string chunk has been written.
  struct StringFix {
    uint32_t position;
    uint32_t index;
  };
  std::vector<StringFix> stringFixes;
  std::vector<uint32_t> stringOffsets;  // characters of each string table entry, once STRG is written
  // Returns the index of a text, adding it to the string table if needed. Build connects it to
  // AddString, so chunk writers can name texts without registering them first.
  std::function<uint32_t(const std::string&)> intern;

  // Overwrites four bytes that were already written, low byte first. It does not grow the buffer,
  // so a placeholder word has to stand at that position.
  void Put32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t Get32(uint32_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
  }
};

namespace {

// The starting value of chunkOrder, which callers can rearrange. References across chunks are
// resolved after all of them are written, so a chunk may point at one that comes later.
const std::vector<std::string> kStandardOrder = {
    "GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT",
    "TMLN", "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO",
};

// All three tags select the same record writer in Build.
bool IsHeaderTag(const std::string& tag) { return tag == "GEN8" || tag == "GEN7" || tag == "GENL"; }

}  // namespace

// From version 10 on, fields are added in front of the room order: a 4-byte text offset moves it
// from 0x64 to 0x68, two 8-byte values to 0x70 and 0x78, and two 4-byte values to 0x7C and 0x80.
// Build compares its own layout with this table, so both have to change together.
uint32_t RoomOrderOffset(uint8_t version) {
  if (version < 8) return 0x24;
  switch (version) {
    case 8:
    case 9:
      return 0x64;
    case 10:
      return 0x68;
    case 11:
      return 0x70;
    case 12:
      return 0x78;
    case 13:
      return 0x7C;
    case 14:
      return 0x80;
    default:
      return 0x64;
  }
}

// ---------------------------------------------------------------------------------------------------
// ChunkWriter

uint32_t ChunkWriter::Position() const { return static_cast<uint32_t>(m_layout->bytes.size()); }
void ChunkWriter::U8(uint8_t v) { m_layout->bytes.push_back(v); }
// Multi-byte values are put together from shifts, low byte first, so the file comes out the same
// on any host byte order.
void ChunkWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}
void ChunkWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}
void ChunkWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}
// The bits are copied with memcpy, because reading a float through an integer pointer is undefined
// behaviour.
void ChunkWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}
void ChunkWriter::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U64(bits);
}
void ChunkWriter::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_layout->bytes.insert(m_layout->bytes.end(), p, p + size);
}
// Pads with zero bytes up to a multiple measured from the start of the file, not of the chunk.
void ChunkWriter::Align(uint32_t to) {
  while (Position() % to != 0) U8(0);
}
uint32_t ChunkWriter::StringIndex(const std::string& text) { return m_layout->intern(text); }
// Writes a zero word and records where it stands. Build later replaces it with the file offset of
// the text's characters.
void ChunkWriter::String(const std::string& text) {
  m_layout->stringFixes.push_back({Position(), StringIndex(text)});
  U32(0);
}
// Here an empty text becomes a plain zero, whereas String would add an empty entry to the table
// and point at it.
void ChunkWriter::StringOrZero(const std::string& text) {
  if (text.empty())
    U32(0);
  else
    String(text);
}
// Labels share one name space over the whole file, so those for items inside tables need a prefix
// with the item's index, such as "room2.tiles".
void ChunkWriter::Bind(const std::string& label) {
  if (!m_layout->labels.emplace(label, Position()).second) throw std::runtime_error("label bound twice: " + label);
}
// The label may be bound before or after this call, since all offsets are filled in at the end.
// One that is never bound makes Build throw.
void ChunkWriter::Offset(const std::string& label, int64_t addend) {
  m_layout->labelFixes.push_back({Position(), label, addend});
  U32(0);
}
// Writes the count, one offset word per item, then the items themselves. The callback writes item
// i and returns true, or returns false to leave that offset zero, which is how gaps appear in the
// file. Callbacks may write nested tables, since these simply land inside the item.
void ChunkWriter::Table(size_t count, const std::function<bool(size_t)>& write) {
  U32(static_cast<uint32_t>(count));
  // Kept as an offset and not as a pointer, because the buffer may move while the items are
  // appended.
  uint32_t table = Position();
  for (size_t i = 0; i < count; ++i) U32(0);
  for (size_t i = 0; i < count; ++i) {
    // Taken before the callback runs, so the offset points at the item's first byte.
    uint32_t at = Position();
    if (write(i)) m_layout->Put32(table + static_cast<uint32_t>(4 * i), at);
  }
}

// ---------------------------------------------------------------------------------------------------
// BuiltGame

const ChunkSpan& BuiltGame::Chunk(const std::string& tag) const {
  for (const auto& [t, span] : chunks)
    if (t == tag) return span;
  throw std::runtime_error("no chunk " + tag);
}

// Reads low byte first at a file offset. The at() calls throw std::out_of_range when the word does
// not lie fully inside the file.
uint32_t BuiltGame::U32At(uint32_t offset) const {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return v;
}

// Changes a word of the finished file in place; lengths and offsets stored elsewhere are not
// recomputed.
void BuiltGame::PutU32(uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------------------------------------------
// GameBuilder

GameBuilder::GameBuilder(CodeMode mode) : chunkOrder(kStandardOrder), m_mode(mode) {}
GameBuilder::~GameBuilder() = default;

// Each distinct text is stored once: adding a text again returns its first index. An index stays
// valid because entries are never removed or reordered here.
int32_t GameBuilder::AddString(const std::string& text) {
  auto it = m_stringIndex.find(text);
  if (it != m_stringIndex.end()) return static_cast<int32_t>(it->second);
  uint32_t index = static_cast<uint32_t>(m_strings.size());
  m_strings.push_back(text);
  m_stringIndex.emplace(text, index);
  return static_cast<int32_t>(index);
}

int32_t GameBuilder::AddCode(const std::string& name, const std::string& assembly) {
  if (m_mode != CodeMode::Bytecode) throw std::runtime_error("AddCode needs bytecode mode");
  CodeEntry entry;
  entry.name = name;
  // The assembler gets its string indices from this table, so the number placed in a push.s
  // instruction matches the entry's place in the STRG chunk.
  entry.code = Assemble(assembly, [this](const std::string& s) { return static_cast<uint32_t>(AddString(s)); });
  m_code.push_back(std::move(entry));
  return static_cast<int32_t>(m_code.size() - 1);
}

// Takes finished words as they are. String indices inside them must already come from AddString,
// since nothing is interned here.
int32_t GameBuilder::AddAssembledCode(const std::string& name, AssembledCode code) {
  if (m_mode != CodeMode::Bytecode) throw std::runtime_error("AddAssembledCode needs bytecode mode");
  m_code.push_back({name, std::move(code)});
  return static_cast<int32_t>(m_code.size() - 1);
}

// A declared name gets an entry in the reference chunk even if no code uses it.
void GameBuilder::DeclareVariable(const std::string& name) { m_declaredVariables.push_back(name); }
void GameBuilder::DeclareFunction(const std::string& name) { m_declaredFunctions.push_back(name); }

// Turns source text into what the chunks store: the index of a new code entry in bytecode mode,
// the text itself in text mode. Empty text returns a default reference and adds no code entry.
GameBuilder::CodeRef GameBuilder::MakeCode(const std::string& name, const std::string& code) {
  CodeRef ref;
  if (code.empty()) return ref;
  ref.present = true;
  if (m_mode == CodeMode::Bytecode) {
    try {
      ref.index = AddCode(name, code);
    } catch (const AssemblyError& e) {
      // The assembler's message knows just the line inside the block; the entry's name is put in
      // front to tell which script or event failed.
      throw AssemblyError(name + ": " + e.what());
    }
  } else {
    ref.text = code;
  }
  return ref;
}

int32_t GameBuilder::AddScript(const std::string& name, const std::string& code) {
  CodeRef ref = MakeCode("Script_" + name, code);
  if (m_mode == CodeMode::Text && !ref.present) ref.present = true;  // an empty script text
  m_scripts.emplace_back(std::make_pair(name, ref));
  return static_cast<int32_t>(m_scripts.size() - 1);
}

int32_t GameBuilder::AddObject(const Object& object) {
  std::vector<CodeRef> codes;
  // One reference is stored per event, empty or not, so that codes and events can be read with the
  // same index in Build.
  for (const Event& e : object.events)
    codes.push_back(
        MakeCode("Object_" + object.name + "_" + std::to_string(e.type) + "_" + std::to_string(e.subtype), e.code));
  m_objects.emplace_back(std::make_pair(object, std::move(codes)));
  return static_cast<int32_t>(m_objects.size() - 1);
}

int32_t GameBuilder::AddRoom(const Room& room) {
  // A copy, because the ids given out below are stored in the room while the caller's own object
  // stays unchanged.
  Room r = room;
  std::vector<CodeRef> instanceCode;
  for (size_t i = 0; i < r.instances.size(); ++i) {
    RoomInstance& inst = r.instances[i];
    // Id 0 asks for the next free number.
    if (inst.id == 0) inst.id = m_nextInstanceId++;
    // An explicit id moves the counter past itself: after 100050 the next automatic id is at least
    // 100051. The counter runs on from room to room, and tiles below work the same way with their
    // own.
    m_nextInstanceId = std::max(m_nextInstanceId, inst.id + 1);
    instanceCode.push_back(MakeCode("Room_" + r.name + "_Instance_" + std::to_string(i), inst.creationCode));
  }
  for (RoomTile& tile : r.tiles) {
    if (tile.id == 0) tile.id = m_nextTileId++;
    m_nextTileId = std::max(m_nextTileId, tile.id + 1);
  }
  // m_roomCode, m_instanceCode and m_rooms grow together and are read with the same index. Leaving
  // one out here or in AddGap would attach creation code to the wrong room.
  m_roomCode.push_back(MakeCode("Room_" + r.name + "_Create", r.creationCode));
  m_instanceCode.push_back(std::move(instanceCode));
  m_rooms.emplace_back(std::move(r));
  return static_cast<int32_t>(m_rooms.size() - 1);
}

int32_t GameBuilder::AddPath(const Path& path) {
  m_paths.emplace_back(path);
  return static_cast<int32_t>(m_paths.size() - 1);
}

int32_t GameBuilder::AddTimeline(const Timeline& timeline) {
  std::vector<CodeRef> codes;
  for (const Moment& m : timeline.moments)
    codes.push_back(MakeCode("Timeline_" + timeline.name + "_" + std::to_string(m.time), m.code));
  m_timelines.emplace_back(std::make_pair(timeline, std::move(codes)));
  return static_cast<int32_t>(m_timelines.size() - 1);
}

int32_t GameBuilder::AddExtension(const ExtensionPackage& package) {
  m_extensions.emplace_back(package);
  return static_cast<int32_t>(m_extensions.size() - 1);
}

int32_t GameBuilder::AddSprite(const Sprite& sprite) {
  m_sprites.emplace_back(sprite);
  return static_cast<int32_t>(m_sprites.size() - 1);
}

int32_t GameBuilder::AddBackground(const Background& background) {
  m_backgrounds.emplace_back(background);
  return static_cast<int32_t>(m_backgrounds.size() - 1);
}

int32_t GameBuilder::AddTexture(const std::vector<uint8_t>& png, bool flag) {
  m_textures.emplace_back(png, flag);
  return static_cast<int32_t>(m_textures.size() - 1);
}

// The shared spelling of a page entry's label: TPAG binds it, and sprites, backgrounds and fonts
// refer to it.
std::string PageEntryLabel(size_t index) { return "tpag" + std::to_string(index); }

int32_t GameBuilder::AddTexturePageEntry(const TexturePageEntry& entry) {
  m_pageEntries.push_back(entry);
  return static_cast<int32_t>(m_pageEntries.size() - 1);
}

int32_t GameBuilder::AddSound(const Sound& sound) {
  m_sounds.emplace_back(sound);
  return static_cast<int32_t>(m_sounds.size() - 1);
}

int32_t GameBuilder::AddAudio(const std::vector<uint8_t>& bytes) {
  m_audio.emplace_back(bytes);
  return static_cast<int32_t>(m_audio.size() - 1);
}

int32_t GameBuilder::AddAudioGroup(const std::string& name) {
  m_audioGroups.push_back(name);
  return static_cast<int32_t>(m_audioGroups.size() - 1);
}

int32_t GameBuilder::AddFont(const Font& font) {
  m_fonts.emplace_back(font);
  return static_cast<int32_t>(m_fonts.size() - 1);
}

// The position is transformed by the matrix at index 4; the colour and the texture coordinates are
// handed on unchanged.
const char* const kPassThroughVertexHLSL = R"(
float4x4 vn_Matrices[5];
struct VSIn { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VSOut main(VSIn i) {
  VSOut o;
  o.pos = mul(vn_Matrices[4], i.pos);
  o.col = i.col;
  o.uv = i.uv;
  return o;
}
)";

int32_t GameBuilder::AddShader(const Shader& shader) {
  m_shaders.emplace_back(shader);
  return static_cast<int32_t>(m_shaders.size() - 1);
}

// Adds an empty slot and returns its index, so later resources of that kind keep the numbers a
// caller expects. In the file a gap is a zero word in the chunk's offset table.
int32_t GameBuilder::AddGap(Kind kind) {
  switch (kind) {
    case Kind::Script:
      m_scripts.emplace_back();
      return static_cast<int32_t>(m_scripts.size() - 1);
    case Kind::Object:
      m_objects.emplace_back();
      return static_cast<int32_t>(m_objects.size() - 1);
    // A room takes three lists, so all three need the empty slot to stay in step.
    case Kind::Room:
      m_rooms.emplace_back();
      m_roomCode.emplace_back();
      m_instanceCode.emplace_back();
      return static_cast<int32_t>(m_rooms.size() - 1);
    case Kind::Path:
      m_paths.emplace_back();
      return static_cast<int32_t>(m_paths.size() - 1);
    case Kind::Timeline:
      m_timelines.emplace_back();
      return static_cast<int32_t>(m_timelines.size() - 1);
    case Kind::Extension:
      m_extensions.emplace_back();
      return static_cast<int32_t>(m_extensions.size() - 1);
    case Kind::Sprite:
      m_sprites.emplace_back();
      return static_cast<int32_t>(m_sprites.size() - 1);
    case Kind::Background:
      m_backgrounds.emplace_back();
      return static_cast<int32_t>(m_backgrounds.size() - 1);
    case Kind::Sound:
      m_sounds.emplace_back();
      return static_cast<int32_t>(m_sounds.size() - 1);
    case Kind::Audio:
      m_audio.emplace_back();
      return static_cast<int32_t>(m_audio.size() - 1);
    case Kind::Font:
      m_fonts.emplace_back();
      return static_cast<int32_t>(m_fonts.size() - 1);
    case Kind::Shader:
      m_shaders.emplace_back();
      return static_cast<int32_t>(m_shaders.size() - 1);
  }
  return -1;
}

void GameBuilder::AddChunk(const std::string& tag, std::function<void(ChunkWriter&)> write) {
  if (tag.size() != 4) throw std::runtime_error("a chunk tag has four characters: " + tag);
  // A tag that is not yet in the order is put last. One already there keeps its place, and the
  // writer takes over from the built-in content of that tag.
  if (std::find(chunkOrder.begin(), chunkOrder.end(), tag) == chunkOrder.end()) chunkOrder.push_back(tag);
  // The writer runs once in each of Build's two passes, so it has to produce the same output both
  // times. Adding the same tag again replaces the earlier writer.
  m_custom[tag] = std::move(write);
}

// The action list an event or moment points at: count 1 and the offset of a 0x40-byte action record
// that holds the code index at 0x20 (bytecode) or the source text offset at 0x3C (text).
void GameBuilder::WriteActionList(ChunkWriter& w, const CodeRef& code) {
  w.U32(1);
  // The record follows this word directly. The position is read before the word is written: a word
  // at 0x200 gets the value 0x204.
  w.U32(w.Position() + 4);
  for (int word = 0; word < 16; ++word) {
    // The loop writes 16 words of 4 bytes, so byte 0x20 is word 8 and byte 0x3C is word 15. In
    // text mode the index word holds -1.
    if (word == 0x20 / 4)
      w.I32(m_mode == CodeMode::Bytecode ? code.index : -1);
    else if (word == 0x3C / 4 && m_mode == CodeMode::Text && code.present)
      w.String(code.text);
    else
      w.U32(0);
  }
}

void GameBuilder::WriteCodeChunk(ChunkWriter& w) {
  // Needed to read back and patch words that are already written, which the writer's own methods
  // do not offer.
  Layout& layout = *w.m_layout;
  std::map<std::string, std::vector<std::pair<uint32_t, bool>>> uses;  // name -> (instruction offset, is function)
  std::vector<std::string> variableOrder, functionOrder;
  w.Table(m_code.size(), [&](size_t i) {
    const CodeEntry& entry = m_code[i];
    w.String(entry.name);
    w.U32(static_cast<uint32_t>(entry.code.words.size() * 4));
    // The file offset of the entry's first instruction word. A use at word 3 of this code lies at
    // base + 12.
    uint32_t base = w.Position();
    for (uint32_t word : entry.code.words) w.U32(word);
    for (const NameUse& use : entry.code.variables) {
      // The prefix keeps a variable and a function of the same name in separate chains.
      auto& list = uses["v:" + use.name];
      if (list.empty()) variableOrder.push_back(use.name);
      list.push_back({base + static_cast<uint32_t>(use.word * 4), false});
    }
    for (const NameUse& use : entry.code.functions) {
      auto& list = uses["f:" + use.name];
      if (list.empty()) functionOrder.push_back(use.name);
      list.push_back({base + static_cast<uint32_t>(use.word * 4), true});
    }
    return true;
  });
  // The chains: each use's operand word holds the distance in bytes to the next use's instruction
  // (a variable keeps its three flag bits above the 29-bit distance).
  for (auto& [key, list] : uses) {
    for (size_t k = 0; k < list.size(); ++k) {
      uint32_t at = list[k].first;
      // For uses at 0x100, 0x120 and 0x150 the operands get 0x20, 0x30 and 0, the zero ending the
      // chain. This relies on the uses being listed by rising offset; entries are written one
      // after another, so a later entry's uses lie further on.
      uint32_t distance = k + 1 < list.size() ? list[k + 1].first - at : 0;
      // The operand is the word after the instruction. The assembler left a variable's flags
      // there, so it has to be read before the distance is stored.
      uint32_t operand = layout.Get32(at + 4);
      if (list[k].second)
        layout.Put32(at + 4, distance);
      else
        layout.Put32(at + 4, (operand & 0xE0000000u) | (distance & 0x1FFFFFFFu));
    }
    // The head of the chain. WriteReferenceChunk refers to it by this label, which works even when
    // VARI or FUNC is placed ahead of CODE.
    layout.labels["use:" + key] = list.front().first;
  }
}

void GameBuilder::WriteReferenceChunk(ChunkWriter& w, bool functions) {
  // The names in order of first use, since the map of counts would give them sorted.
  std::vector<std::string> names;
  std::map<std::string, uint32_t> counts;
  auto note = [&](const std::string& name) {
    if (counts.emplace(name, 0).second) names.push_back(name);
  };
  for (const CodeEntry& entry : m_code)
    for (const NameUse& use : functions ? entry.code.functions : entry.code.variables) {
      note(use.name);
      ++counts[use.name];
    }
  // Declared names come after the used ones; a name that is also used has been noted already and
  // keeps its place and count.
  for (const std::string& name : functions ? m_declaredFunctions : m_declaredVariables) note(name);
  for (const std::string& name : names) {
    // Each entry takes 12 bytes: the name, the number of uses and the offset of the first use. No
    // count precedes the entries, so their number follows from the chunk's length.
    w.String(name);
    w.U32(counts[name]);
    // An unused name has no label to refer to; an Offset here would make the build fail.
    if (counts[name] == 0)
      w.U32(0);
    else
      w.Offset(std::string("use:") + (functions ? "f:" : "v:") + name);
  }
}

BuiltGame GameBuilder::Build() {
  // Two passes: the first only gathers every text the chunks refer to, so that the string table is
  // complete wherever STRG falls in the order; the second writes the file.
  BuiltGame result;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass starts with an empty layout. Texts are the exception: they are added to the
    // builder's own table, and that is what the first pass leaves behind for the second.
    Layout layout;
    layout.intern = [this](const std::string& s) { return static_cast<uint32_t>(AddString(s)); };
    ChunkWriter w;
    w.m_layout = &layout;
    std::vector<std::pair<std::string, ChunkSpan>> spans;

    w.Bytes("FORM", 4);
    // Placeholder for the file length, filled in at offset 4 once everything is written.
    w.U32(0);
    int32_t roomCount = static_cast<int32_t>(m_rooms.size());

    for (const std::string& tag : chunkOrder) {
      std::function<void()> body;
      auto custom = m_custom.find(tag);
      // Tested first, so a custom writer also replaces the built-in content of a standard tag.
      if (custom != m_custom.end()) {
        body = [&] { custom->second(w); };
      } else if (IsHeaderTag(tag)) {
        body = [&] {
          const Header& h = this->header;
          uint32_t start = w.Position();
          w.U8(h.debugDisabled);
          w.U8(h.version);
          for (int i = 0; i < 6; ++i) w.U8(0);
          w.String(h.configName);
          // Without an explicit value this is one below the next free id, and so not below any id
          // used in a room.
          w.I32(h.lastInstanceId.value_or(m_nextInstanceId - 1));
          w.I32(h.lastTileId.value_or(m_nextTileId - 1));
          w.I32(h.gameId);
          for (uint32_t v : h.words18) w.U32(v);
          std::vector<int32_t> order;
          // Without an explicit order the rooms come by index with gaps left out: rooms 0 and 2
          // around a gap give 0, 2.
          if (h.roomOrder) {
            order = *h.roomOrder;
          } else {
            for (int32_t i = 0; i < roomCount; ++i)
              if (m_rooms[i]) order.push_back(i);
          }
          auto writeOrder = [&] {
            w.U32(static_cast<uint32_t>(order.size()));
            for (int32_t r : order) w.I32(r);
          };
          if (h.version < 8) {  // the old record: the order follows the four words
            writeOrder();
            return;
          }
          w.String(h.name);
          for (int i = 0; i < 4; ++i) w.U32(0);
          w.I32(h.windowWidth);
          w.I32(h.windowHeight);
          w.U32(h.flags);
          for (uint32_t v : h.words48) w.U32(v);
          w.U32(0);
          if (h.version >= 10) w.String(h.displayName);
          if (h.version >= 11) w.U64(h.value68);
          if (h.version >= 12) w.U64(h.featureFlags);
          if (h.version >= 13) w.I32(h.steamAppId);
          if (h.version >= 14) w.I32(h.debuggerPort);
          // Stops the build when the fields written above no longer match RoomOrderOffset for the
          // version, so that a change to one of the two cannot go unnoticed.
          if (h.version <= 14 && w.Position() - start != RoomOrderOffset(h.version))
            throw std::runtime_error("general settings laid out wrongly");
          writeOrder();
        };
      } else if (tag == "OPTN") {
        body = [&] {
          const Options& o = options;
          // The new layout starts with 0x80000000 and keeps the flags as one 64-bit value. The old
          // one spreads them out as single words, so its first word is 0 or 1.
          if (!o.oldLayout) {
            w.U32(0x80000000u);
            w.I32(o.layoutVersion);
            w.U64(o.flags);
            w.I32(o.optionA);
            w.I32(o.windowColour);
            w.I32(o.colourDepth);
            w.I32(o.resolution);
            w.I32(o.frequency);
            w.I32(o.optionB);
            w.I32(o.optionC);
            w.U64(0);
            w.StringOrZero(o.optionText);
            w.I32(o.optionD);
          } else {
            // Writes one flag as a full word: with flags 0x10 the fifth word is 1 and the four
            // before it are 0.
            auto bit = [&](uint64_t b) { w.U32((o.flags & b) != 0 ? 1 : 0); };
            bit(0x1);
            bit(0x2);
            bit(0x4);
            bit(0x8);
            bit(0x10);
            w.I32(o.optionA);
            bit(0x20);
            bit(0x40);
            w.I32(o.windowColour);
            bit(0x80);
            w.I32(o.colourDepth);
            w.I32(o.resolution);
            w.I32(o.frequency);
            bit(0x100);
            w.I32(o.optionB);
            bit(0x200);
            bit(0x400);
            bit(0x800);
            bit(0x1000);
            bit(0x2000);
            bit(0x4000);
            w.I32(o.optionC);
            bit(0x8000);
            bit(0x10000);
            w.U64(0);
            w.StringOrZero(o.optionText);
            bit(0x20000);
            w.I32(o.optionD);
            bit(0x40000);
            w.U32(0);
            bit(0x100000);
            bit(0x200000);
            bit(0x400000);
            bit(0x800000);
          }
          w.U32(static_cast<uint32_t>(o.constants.size()));
          for (const auto& [name, value] : o.constants) {
            w.String(name);
            w.String(value);
          }
        };
      } else if (tag == "SCPT") {
        body = [&] {
          w.Table(m_scripts.size(), [&](size_t i) {
            // Returning false before anything is written leaves a zero in the table and no stray
            // bytes. The other chunks treat their gaps the same way.
            if (!m_scripts[i]) return false;
            const auto& [name, code] = *m_scripts[i];
            w.String(name);
            if (m_mode == CodeMode::Bytecode)
              w.I32(code.index);
            else
              w.String(code.text);
            return true;
          });
        };
      } else if (tag == "OBJT") {
        body = [&] {
          w.Table(m_objects.size(), [&](size_t i) {
            if (!m_objects[i]) return false;
            const Object& o = m_objects[i]->first;
            const std::vector<CodeRef>& codes = m_objects[i]->second;
            w.String(o.name);
            w.I32(o.sprite);
            w.U32(o.visible);
            w.U32(o.solid);
            w.I32(o.depth);
            w.U32(o.persistent);
            w.I32(o.parent);
            w.I32(o.mask);
            if (header.version >= 6) {
              w.U32(o.usesPhysics);
              w.U32(o.sensor);
              w.I32(o.shape);
              w.F32(o.density);
              w.F32(o.restitution);
              w.I32(o.group);
              w.F32(o.linearDamping);
              w.F32(o.angularDamping);
              // The number of shape points goes ahead of the fields that version 9 adds, and the
              // points themselves follow after those fields.
              w.U32(static_cast<uint32_t>(o.shapePoints.size()));
              if (header.version >= 9) {
                w.F32(o.friction);
                w.U32(o.awake);
                w.U32(o.kinematic);
              }
              for (const auto& [x, y] : o.shapePoints) {
                w.F32(x);
                w.F32(y);
              }
            }
            // The outer table is indexed by event type, so it reaches up to the highest type in
            // use. Events of types 0 and 3 give four inner tables, those for 1 and 2 being empty;
            // an object without events gets an outer table with count 0.
            int32_t types = 0;
            for (const Event& e : o.events) types = std::max(types, e.type + 1);
            w.Table(static_cast<size_t>(types), [&](size_t type) {
              std::vector<size_t> events;
              // Gathers indices and not copies, since the same index also finds the event's code
              // in codes.
              for (size_t e = 0; e < o.events.size(); ++e)
                if (o.events[e].type == static_cast<int32_t>(type)) events.push_back(e);
              w.Table(events.size(), [&](size_t k) {
                w.I32(o.events[events[k]].subtype);
                WriteActionList(w, codes[events[k]]);
                return true;
              });
              return true;
            });
            return true;
          });
        };
      } else if (tag == "ROOM") {
        body = [&] {
          w.Table(m_rooms.size(), [&](size_t i) {
            if (!m_rooms[i]) return false;
            const Room& r = *m_rooms[i];
            // The room's index makes the labels below unique, as a label cannot be bound twice in
            // a file.
            std::string prefix = "room" + std::to_string(i) + ".";
            w.String(r.name);
            w.String(r.caption);
            w.I32(r.width);
            w.I32(r.height);
            w.I32(r.speed);
            w.U32(r.persistent);
            w.U32(r.colour);
            w.U32(r.showColour);
            const CodeRef& code = m_roomCode[i];
            if (m_mode == CodeMode::Bytecode)
              w.I32(code.index);
            else
              w.StringOrZero(code.text);
            // The third flag is stored inverted: bit 4 is set when the display is not cleared.
            // With views on and both clear options on the word is 1 + 2 = 3; with all three off it
            // is 4.
            w.U32((r.viewsEnabled ? 1u : 0u) | (r.clearViewBackground ? 2u : 0u) | (r.clearDisplay ? 0u : 4u));
            // The four lists come after the fixed part of the record, whose size depends on the
            // version, so labels are used in place of computed distances.
            w.Offset(prefix + "backgrounds");
            w.Offset(prefix + "views");
            w.Offset(prefix + "instances");
            w.Offset(prefix + "tiles");
            if (header.version >= 6) {
              w.U32(r.physics);
              for (int k = 0; k < 4; ++k) w.U32(0);
              w.F32(r.gravityX);
              w.F32(r.gravityY);
              w.F32(r.pixelsToMetres);
            }
            w.Bind(prefix + "backgrounds");
            w.Table(r.backgrounds.size(), [&](size_t k) {
              const RoomBackground& b = r.backgrounds[k];
              for (int32_t v : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y, int32_t(b.htiled),
                                int32_t(b.vtiled), b.hspeed, b.vspeed, int32_t(b.stretch)})
                w.I32(v);
              return true;
            });
            w.Bind(prefix + "views");
            w.Table(r.views.size(), [&](size_t k) {
              const RoomView& v = r.views[k];
              for (int32_t x : {int32_t(v.visible), v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY,
                                v.portWidth, v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
                w.I32(x);
              return true;
            });
            w.Bind(prefix + "instances");
            w.Table(r.instances.size(), [&](size_t k) {
              const RoomInstance& inst = r.instances[k];
              // The instance code was made in AddRoom with the same two indices, the room's and
              // the instance's.
              const CodeRef& c = m_instanceCode[i][k];
              w.I32(inst.x);
              w.I32(inst.y);
              w.I32(inst.object);
              w.I32(inst.id);
              if (m_mode == CodeMode::Bytecode)
                w.I32(c.index);
              else
                w.StringOrZero(c.text);
              w.F32(inst.xscale);
              w.F32(inst.yscale);
              w.U32(inst.colour);
              w.F32(inst.angle);
              return true;
            });
            w.Bind(prefix + "tiles");
            w.Table(r.tiles.size(), [&](size_t k) {
              const RoomTile& t = r.tiles[k];
              for (int32_t v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) w.I32(v);
              w.F32(t.xscale);
              w.F32(t.yscale);
              w.U32(t.colour);
              return true;
            });
            return true;
          });
        };
      } else if (tag == "EXTN") {
        // Without extensions the chunk is left out altogether, tag included. Chunks such as SCPT,
        // OBJT and ROOM are written even when empty, with a count of 0.
        if (m_extensions.empty()) continue;
        body = [&] {
          w.Table(m_extensions.size(), [&](size_t i) {
            if (!m_extensions[i]) return false;
            const ExtensionPackage& p = *m_extensions[i];
            w.StringOrZero(p.folder);
            w.StringOrZero(p.name);
            w.StringOrZero(p.thirdText);
            w.Table(p.files.size(), [&](size_t j) {
              const ExtensionFile& f = p.files[j];
              w.StringOrZero(f.fileName);
              // The final function goes ahead of the init function in the record.
              w.StringOrZero(f.finalFunction);
              w.StringOrZero(f.initFunction);
              w.I32(f.kind);
              w.Table(f.functions.size(), [&](size_t k) {
                const ExtensionFunction& fn = f.functions[k];
                w.StringOrZero(fn.name);
                w.I32(fn.id);
                w.I32(fn.kind);
                w.I32(fn.returnType);
                w.StringOrZero(fn.externalName);
                w.U32(static_cast<uint32_t>(fn.argKinds.size()));
                for (int32_t kind : fn.argKinds) w.I32(kind);
                return true;
              });
              return true;
            });
            return true;
          });
        };
      } else if (tag == "SPRT") {
        if (m_sprites.empty()) continue;
        body = [&] {
          w.Table(m_sprites.size(), [&](size_t i) {
            if (!m_sprites[i]) return false;
            const Sprite& s = *m_sprites[i];
            w.String(s.name);
            // The box is stored as left, right, bottom, top.
            for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top}) w.I32(v);
            w.I32(s.transparent ? 1 : 0);
            w.I32(s.smooth ? 1 : 0);
            w.I32(s.preload ? 1 : 0);
            w.I32(s.bboxMode);
            w.I32(s.precise ? 1 : 0);
            w.I32(s.xOrigin);
            w.I32(s.yOrigin);
            // Vector data comes first, then a skeleton; a sprite that has either one gets none of
            // its frames or masks written.
            if (!s.vectorData.empty()) {
              for (int32_t v : {-1, 0, 1, 0}) w.I32(v);  // the extended form, kind 1
              w.Bytes(s.vectorData.data(), s.vectorData.size());
              return true;
            }
            if (s.skeleton) {
              WriteSkeletonBlock(w, *s.skeleton);
              return true;
            }
            w.I32(static_cast<int32_t>(s.frames.size()));
            for (int32_t page : s.frames) {
              // A negative page stands for a frame without an image and is stored as zero. Any
              // other number needs a page entry with that index, or the label stays undefined and
              // Build throws.
              if (page >= 0)
                w.Offset(PageEntryLabel(static_cast<size_t>(page)));
              else
                w.U32(0);
            }
            w.I32(static_cast<int32_t>(s.masks.size()));
            for (const std::vector<std::string>& mask : s.masks)
              for (const std::string& row : mask) {
                // Each row starts on a new byte, the leftmost pixel in the most significant bit.
                std::vector<uint8_t> bits((row.size() + 7) / 8, 0);
                // A row of ten characters takes two bytes: "#..#.....#" gives 0x90 and 0x40.
                // Characters other than '#' leave their bit clear.
                for (size_t u = 0; u < row.size(); ++u)
                  if (row[u] == '#') bits[u >> 3] |= static_cast<uint8_t>(0x80 >> (u & 7));
                w.Bytes(bits.data(), bits.size());
              }
            // Mask rows are packed without padding, so the next sprite's record would otherwise
            // start at an odd place.
            w.Align(4);
            return true;
          });
        };
      } else if (tag == "BGND") {
        if (m_backgrounds.empty()) continue;
        body = [&] {
          w.Table(m_backgrounds.size(), [&](size_t i) {
            if (!m_backgrounds[i]) return false;
            const Background& b = *m_backgrounds[i];
            w.String(b.name);
            w.I32(b.transparent ? 1 : 0);
            w.I32(b.smooth ? 1 : 0);
            w.I32(b.preload ? 1 : 0);
            if (b.page >= 0)
              w.Offset(PageEntryLabel(static_cast<size_t>(b.page)));
            else
              w.U32(0);
            return true;
          });
        };
      } else if (tag == "FONT") {
        if (m_fonts.empty()) continue;
        body = [&] {
          w.Table(m_fonts.size(), [&](size_t i) {
            if (!m_fonts[i]) return false;
            const Font& f = *m_fonts[i];
            std::string prefix = "font" + std::to_string(i) + ".glyph";
            w.String(f.name);
            w.StringOrZero(f.faceName);
            w.I32(f.size);
            w.U32(f.bold);
            w.U32(f.italic);
            w.U32(f.range);
            w.I32(f.last);
            if (f.pageEntry >= 0)
              w.Offset(PageEntryLabel(static_cast<size_t>(f.pageEntry)));
            else
              w.U32(0);
            w.F32(f.scaleX);
            w.F32(f.scaleY);
            w.U32(static_cast<uint32_t>(f.glyphs.size()));
            // A hand-written offset list: the count just above and these words form the same shape
            // as Table, with labels that hold the font's and the glyph's index.
            for (size_t k = 0; k < f.glyphs.size(); ++k) w.Offset(prefix + std::to_string(k));
            for (size_t k = 0; k < f.glyphs.size(); ++k) {
              const FontGlyph& g = f.glyphs[k];
              w.Bind(prefix + std::to_string(k));
              w.U16(g.code);
              // With the code this makes seven 16-bit values, 14 bytes, so a glyph that starts on
              // a multiple of 4 takes 16 with its padding.
              for (int16_t v : {g.x, g.y, g.w, g.h, g.shift, g.offset}) w.U16(static_cast<uint16_t>(v));
              w.Align(4);
            }
            return true;
          });
          // The table follows the fonts and has 256 entries of 16 bits whatever the size of
          // fontCodeTable. Codes beyond its end map to themselves.
          for (size_t code = 0; code < 256; ++code)
            w.U16(code < fontCodeTable.size() ? fontCodeTable[code] : static_cast<uint16_t>(code));
        };
      } else if (tag == "SHDR") {
        if (m_shaders.empty()) continue;
        body = [&] {
          w.Table(m_shaders.size(), [&](size_t i) {
            if (!m_shaders[i]) return false;
            const Shader& sh = *m_shaders[i];
            std::string prefix = "shader" + std::to_string(i) + ".blob";
            w.String(sh.name);
            // The top bit is set when a version word follows the attributes; a negative version
            // means there is none.
            w.U32(static_cast<uint32_t>(sh.kind) | (sh.version >= 0 ? 0x80000000u : 0u));
            for (const std::string& text : sh.texts) w.StringOrZero(text);
            w.U32(static_cast<uint32_t>(sh.attributes.size()));
            for (const std::string& attribute : sh.attributes) w.StringOrZero(attribute);
            if (sh.version < 0) return true;
            w.I32(sh.version);
            auto blob = [&](size_t b) {
              // An empty blob gets a zero and no label, in step with the loop below that skips it.
              if (sh.blobs[b].empty())
                w.U32(0);
              else
                w.Offset(prefix + std::to_string(b));
            };
            if (sh.version >= 1)
              for (size_t b = 0; b < 4; ++b) {
                blob(b);
                w.U32(static_cast<uint32_t>(sh.blobs[b].size()));
              }
            if (sh.version >= 2) {
              blob(4);
              w.U32(0xFFFFFFFFu);
              blob(5);
            }
            for (size_t b = 0; b < 6; ++b) {
              // Writes just the blobs the fields above point at: the first four from version 1 on,
              // the last two from version 2 on.
              if (sh.blobs[b].empty() || (b >= 4 ? sh.version < 2 : sh.version < 1)) continue;
              w.Bind(prefix + std::to_string(b));
              w.Bytes(sh.blobs[b].data(), sh.blobs[b].size());
              w.Align(4);
            }
            return true;
          });
        };
      } else if (tag == "PATH") {
        body = [&] {
          w.Table(m_paths.size(), [&](size_t i) {
            if (!m_paths[i]) return false;
            const Path& p = *m_paths[i];
            w.String(p.name);
            w.I32(p.kind);
            w.U32(p.closed);
            w.I32(p.precision);
            w.U32(static_cast<uint32_t>(p.points.size()));
            for (const PathPoint& pt : p.points) {
              w.F32(pt.x);
              w.F32(pt.y);
              w.F32(pt.speed);
            }
            return true;
          });
        };
      } else if (tag == "TMLN") {
        body = [&] {
          w.Table(m_timelines.size(), [&](size_t i) {
            if (!m_timelines[i]) return false;
            const Timeline& t = m_timelines[i]->first;
            const std::vector<CodeRef>& codes = m_timelines[i]->second;
            std::string prefix = "timeline" + std::to_string(i) + ".moment";
            w.String(t.name);
            w.U32(static_cast<uint32_t>(t.moments.size()));
            // The times and offsets of all moments come first and the action lists after them, so
            // the lists have to be referred to by label.
            for (size_t k = 0; k < t.moments.size(); ++k) {
              w.I32(t.moments[k].time);
              w.Offset(prefix + std::to_string(k));
            }
            for (size_t k = 0; k < t.moments.size(); ++k) {
              w.Bind(prefix + std::to_string(k));
              WriteActionList(w, codes[k]);
            }
            return true;
          });
        };
      } else if (tag == "SOND") {
        if (m_sounds.empty()) continue;
        body = [&] {
          w.Table(m_sounds.size(), [&](size_t i) {
            if (!m_sounds[i]) return false;
            const Sound& s = *m_sounds[i];
            w.String(s.name);
            w.I32(s.kind);
            w.StringOrZero(s.extension);
            w.StringOrZero(s.fileName);
            w.I32(s.effects);
            w.F32(s.volume);
            w.F32(s.pitch);
            w.I32(s.group);
            w.I32(s.audio);
            return true;
          });
        };
      } else if (tag == "AGRP") {
        if (m_audioGroups.empty()) continue;
        body = [&] {
          w.Table(m_audioGroups.size(), [&](size_t i) {
            w.String(m_audioGroups[i]);
            return true;
          });
        };
      } else if (tag == "AUDO") {
        if (m_audio.empty()) continue;
        body = [&] {
          w.Table(m_audio.size(), [&](size_t i) {
            if (!m_audio[i]) return false;
            // The size is the true number of bytes; the padding that follows is not counted in it.
            w.U32(static_cast<uint32_t>(m_audio[i]->size()));
            w.Bytes(m_audio[i]->data(), m_audio[i]->size());
            w.Align(4);
            return true;
          });
        };
      } else if (tag == "TPAG") {
        if (m_pageEntries.empty()) continue;
        body = [&] {
          w.Table(m_pageEntries.size(), [&](size_t i) {
            const TexturePageEntry& e = m_pageEntries[i];
            // Sprites, backgrounds and fonts point here. The label is bound at the start of the
            // item, before its values.
            w.Bind(PageEntryLabel(i));
            // Eleven 16-bit values make 22 bytes, which Align brings to 24.
            for (int16_t v : {e.x, e.y, e.width, e.height, e.targetX, e.targetY, e.targetWidth, e.targetHeight,
                              e.untrimmedWidth, e.untrimmedHeight, e.texture})
              w.U16(static_cast<uint16_t>(v));
            w.Align(4);
            return true;
          });
        };
      } else if (tag == "TXTR") {
        if (m_textures.empty()) continue;
        body = [&] {
          w.Table(m_textures.size(), [&](size_t i) {
            w.U32(m_textures[i].second ? 1 : 0);
            // The table items hold just a flag and an offset; the images follow after the whole
            // table, each padded to 4 bytes.
            w.Offset("texture" + std::to_string(i));
            return true;
          });
          for (size_t i = 0; i < m_textures.size(); ++i) {
            w.Bind("texture" + std::to_string(i));
            w.Bytes(m_textures[i].first.data(), m_textures[i].first.size());
            w.Align(4);
          }
        };
      } else if (tag == "CODE") {
        // In text mode the source stands in the records themselves, so there are no code entries
        // and no names to chain.
        if (m_mode != CodeMode::Bytecode) continue;
        body = [&] { WriteCodeChunk(w); };
      } else if (tag == "VARI" || tag == "FUNC") {
        if (m_mode != CodeMode::Bytecode) continue;
        body = [&] { WriteReferenceChunk(w, tag == "FUNC"); };
      } else if (tag == "STRG") {
        body = [&] {
          // Every text of the file, in index order: u32 count, offsets of the length words, then each
          // entry as u32 length, the characters and a NUL.
          layout.stringOffsets.assign(m_strings.size(), 0);
          w.Table(m_strings.size(), [&](size_t i) {
            w.U32(static_cast<uint32_t>(m_strings[i].size()));
            // Recorded after the length word, because references elsewhere point at the characters
            // while this chunk's own table points at the length.
            layout.stringOffsets[i] = w.Position();
            w.Bytes(m_strings[i].data(), m_strings[i].size());
            w.U8(0);
            w.Align(4);
            return true;
          });
        };
      } else {
        continue;  // a standard chunk this builder has no content for
      }
      // The header chunk is written under the tag chosen in the header, whichever header tag
      // stands in the order.
      std::string written = IsHeaderTag(tag) ? this->header.tag : tag;
      if (written.size() != 4) throw std::runtime_error("a chunk tag has four characters: " + written);
      uint32_t start = w.Position();
      w.Bytes(written.data(), 4);
      w.U32(0);
      body();
      // The length leaves out the 8 bytes of tag and length word.
      uint32_t length = w.Position() - start - 8;
      layout.Put32(start + 4, length);
      // The start is the offset of the tag, so the chunk's content begins 8 bytes further on.
      spans.push_back({written, {start, length}});
    }

    // The first pass ends here: a STRG chunk placed early was written before later chunks had
    // added their texts, so its offsets are of no use.
    if (pass == 0) continue;
    for (const Layout::StringFix& f : layout.stringFixes) {
      // Without STRG in the order the offset list stays empty, so the first test catches it. Zero
      // cannot be a real offset, since the file begins with the FORM header.
      if (f.index >= layout.stringOffsets.size() || layout.stringOffsets[f.index] == 0)
        throw std::runtime_error("a text is referenced but no STRG chunk is written");
      layout.Put32(f.position, layout.stringOffsets[f.index]);
    }
    for (const Layout::LabelFix& f : layout.labelFixes) {
      auto it = layout.labels.find(f.label);
      if (it == layout.labels.end()) throw std::runtime_error("undefined label: " + f.label);
      layout.Put32(f.position, static_cast<uint32_t>(it->second + f.addend));
    }
    // By default the length covers all that follows the first 8 bytes. Setting formLength stores
    // another number without changing the contents.
    layout.Put32(4, formLength.value_or(static_cast<uint32_t>(layout.bytes.size() - 8)));
    result.bytes = std::move(layout.bytes);
    result.chunks = std::move(spans);
    result.labels = std::move(layout.labels);
  }
  return result;
}

// Builds a file that holds one AUDO chunk, with the same item form as in Build: size, bytes,
// padding to 4. The table's offsets count from the start of this file.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> file;
  auto put32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto set32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file.insert(file.end(), {'F', 'O', 'R', 'M'});
  put32(0);
  file.insert(file.end(), {'A', 'U', 'D', 'O'});
  put32(0);
  put32(static_cast<uint32_t>(entries.size()));
  size_t table = file.size();
  for (size_t i = 0; i < entries.size(); ++i) put32(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Set just before the entry is written, when the file's size is the entry's offset.
    set32(table + 4 * i, static_cast<uint32_t>(file.size()));
    put32(static_cast<uint32_t>(entries[i].size()));
    file.insert(file.end(), entries[i].begin(), entries[i].end());
    while (file.size() % 4 != 0) file.push_back(0);
  }
  set32(4, static_cast<uint32_t>(file.size() - 8));
  // The AUDO content starts at 16, after two 8-byte headers. One entry of 5 bytes begins at 24,
  // ends at 33 and is padded to 36, so the lengths are 28 for FORM and 20 for AUDO.
  set32(12, static_cast<uint32_t>(file.size() - 16));
  return file;
}

namespace {

// Puts the usual 44-byte header in front of samples that are already in byte form; size counts
// bytes, not samples.
std::vector<uint8_t> WavImage(int32_t rate, int32_t channels, int32_t bits, const uint8_t* data, size_t size) {
  std::vector<uint8_t> wav;
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header, plus the
  // samples.
  put(static_cast<uint32_t>(36 + size), 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(static_cast<uint32_t>(channels), 2);
  put(static_cast<uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame: 44100 Hz in stereo with 16 bits gives 176400 and 4.
  put(static_cast<uint32_t>(rate * channels * bits / 8), 4);
  put(static_cast<uint32_t>(channels * bits / 8), 2);
  put(static_cast<uint32_t>(bits), 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  put(static_cast<uint32_t>(size), 4);
  wav.insert(wav.end(), data, data + size);
  return wav;
}

}  // namespace

// Samples are interleaved by channel and stored low byte first, so -2 becomes FE FF.
std::vector<uint8_t> MakeWav(int32_t rate, int32_t channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return WavImage(rate, channels, 16, bytes.data(), bytes.size());
}

std::vector<uint8_t> MakeWav8(int32_t rate, int32_t channels, const std::vector<uint8_t>& samples) {
  return WavImage(rate, channels, 8, samples.data(), samples.size());
}

// The same sine goes to each channel, starting at 0. The amplitude is a share of full scale and
// has to stay within 1 for the result to fit 16 bits; 0.5 peaks at 16384.
std::vector<int16_t> SineSamples(double frequency, double seconds, int32_t rate, int32_t channels, double amplitude) {
  // Adding 0.5 before the cast rounds to the nearest frame: half a second at 44100 gives 22050
  // frames.
  auto frames = static_cast<size_t>(seconds * rate + 0.5);
  std::vector<int16_t> samples;
  samples.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * static_cast<double>(i) / rate);
    for (int32_t c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(std::lround(v * 32767.0)));
  }
  return samples;
}

// Builds the game anew and replaces an existing file. Build runs before the file is opened, so a
// failed build leaves the old file as it was.
void GameBuilder::WriteFile(const std::string& path) {
  BuiltGame game = Build();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(game.bytes.data()), static_cast<std::streamsize>(game.bytes.size()));
  // One test covers both a file that could not be opened and a write that failed, since either
  // leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace gamebuilder
