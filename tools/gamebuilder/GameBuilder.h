// The test game builder: writes game data files ("FORM" files) for the tests, the benchmarks, the fuzz
// corpus and the demo game.
//
// A game with one room whose object runs code when it is created:
//
//   gamebuilder::GameBuilder game;                       // bytecode mode: code is assembly text
//   game.header.name = "Demo";
//   gamebuilder::Object player;
//   player.name = "obj_player";
//   player.events.push_back({gamebuilder::kEventCreate, 0,
//                            "push.e 5\n"
//                            "pop.v.i self.hp\n"});
//   int obj = game.AddObject(player);
//   gamebuilder::Room room;
//   room.name = "rm_first";
//   room.instances.push_back({.x = 32, .y = 48, .object = obj});
//   room.creationCode = "push.s \"hello\"\ncall.i show_debug_message 1\npopz.v\n";
//   game.AddRoom(room);                                  // the room order defaults to every room
//   game.WriteFile(path);
//
// With GameBuilder(CodeMode::Text) every code text is script source instead, stored as it is and
// compiled by the runner. The assembly syntax is in Assembler.h; variable and function names used by the
// code get their VARI and FUNC records and fix-up chains automatically, push.s texts their STRG entries.
//
// Every resource kind has an Add* call returning its index, and AddGap leaves an empty slot (entry
// offset 0). Chunks are written in the order of `chunkOrder`; AddChunk adds a chunk of any tag written by
// a callback (resources that later modules load: sprites, sounds, fonts ...), which writes through
// ChunkWriter: little-endian words, string references, offset tables and labels resolved at the end.
// Build() returns the bytes and where every chunk landed, so a test can damage a file at a known place.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamebuilder/Assembler.h"

namespace gamebuilder {

enum class CodeMode { Bytecode, Text };

enum : int32_t {
  kEventCreate = 0,
  kEventDestroy = 1,
  kEventAlarm = 2,
  kEventStep = 3,
  kEventCollision = 4,
  kEventKeyboard = 5,
  kEventMouse = 6,
  kEventOther = 7,
  kEventDraw = 8,
  kEventKeyPress = 9,
  kEventKeyRelease = 10,
};

// The general settings (GEN8). Fields that a format version does not carry are not written.
struct Header {
  std::string tag = "GEN8";   // "GEN7" and "GENL" are the older tags
  uint8_t debugDisabled = 1;  // 0 would make the runner start its debugger server
  uint8_t version = 14;
  std::string configName = "Default";
  std::optional<int32_t> lastInstanceId;  // default: the highest room instance id
  std::optional<int32_t> lastTileId;      // default: the highest room tile id
  int32_t gameId = 0;
  uint32_t words18[4] = {0, 0, 0, 0};
  std::string name = "Game";
  int32_t windowWidth = 640;
  int32_t windowHeight = 480;
  uint32_t flags = 0x2 | 0x20;  // vertical sync, arrow cursor
  uint32_t words48[6] = {0, 0, 0, 0, 0, 0};
  std::string displayName = "Game";               // version 10 and up
  uint64_t value68 = 0;                           // version 11 and up
  uint64_t featureFlags = 0xFFFFFFFFFFFFFFFFull;  // version 12 and up
  int32_t steamAppId = 0;                         // version 13 and up
  int32_t debuggerPort = 6502;                    // version 14 and up
  std::optional<std::vector<int32_t>> roomOrder;  // default: every room in index order
};

// Where the room order's count lies in a GEN8 record of a format version.
uint32_t RoomOrderOffset(uint8_t version);

// The options (OPTN), new layout unless oldLayout is set.
struct Options {
  bool oldLayout = false;
  int32_t layoutVersion = 2;
  // New layout bits: 0x1 fullscreen, 0x4 new audio engine, 0x10 show cursor, 0x80 set display mode,
  // 0x200 Alt+Enter, 0x8000 freeze when inactive, 0x200000 errors fatal, 0x400000 unset variables are
  // errors. The old layout writes the same settings one word each.
  uint64_t flags = 0x10 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
  int32_t optionA = 100;
  int32_t windowColour = 0xFFFFFF;
  int32_t colourDepth = 0;
  int32_t resolution = 0;
  int32_t frequency = 0;
  int32_t optionB = 0;
  int32_t optionC = 0;
  int32_t optionD = 1;
  std::string optionText;
  std::vector<std::pair<std::string, std::string>> constants;
};

struct Event {
  int32_t type = kEventCreate;
  int32_t subtype = 0;
  std::string code;
};

struct Object {
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shape = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> shapePoints;
  std::vector<Event> events;
};

struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  bool htiled = true, vtiled = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomView {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
  int32_t follow = -1;
};

struct RoomInstance {
  int32_t x = 0, y = 0;
  int32_t object = 0;
  int32_t id = 0;  // 0: the next id from 100001 up
  std::string creationCode;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0;
};

struct RoomTile {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 16, height = 16;
  int32_t depth = 1000000;
  int32_t id = 0;  // 0: the next id from 10000001 up
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

struct Room {
  std::string name;
  std::string caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  std::string creationCode;
  bool viewsEnabled = false;
  bool clearViewBackground = false;
  bool clearDisplay = true;
  std::vector<RoomBackground> backgrounds;  // at most 8 are read
  std::vector<RoomView> views;              // at most 8 are read
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  bool physics = false;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

struct PathPoint {
  float x = 0, y = 0, speed = 100;
};

struct Path {
  std::string name;
  int32_t kind = 0;  // 1 smooth
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};

struct Moment {
  int32_t time = 0;
  std::string code;
};

struct Timeline {
  std::string name;
  std::vector<Moment> moments;  // written in the order given (the runner expects ascending times)
};

// Extension packages (EXTN). An empty text is written as offset 0 (no text).
struct ExtensionFunction {
  std::string name;
  int32_t id = 0;
  int32_t kind = 12;       // the declared calling convention (12: C)
  int32_t returnType = 2;  // 1 text, 2 real
  std::string externalName;
  std::vector<int32_t> argKinds;  // 1 text, 2 real; the count is the argument count
};

struct ExtensionFile {
  std::string fileName;
  std::string finalFunction;
  std::string initFunction;
  int32_t kind = 1;  // 1 native library, 2 script file, 4 native file of another platform
  std::vector<ExtensionFunction> functions;
};

struct ExtensionPackage {
  std::string folder;
  std::string name;
  std::string thirdText;
  std::vector<ExtensionFile> files;
};

// The block of a skeletal sprite (the SPRT entry's extended form, kind 2): the skeleton and atlas texts,
// written scrambled, and the atlas page's PNG bytes with the page size the runner reports for it.
struct SkeletonBlock {
  std::string skeleton, atlas;
  std::vector<uint8_t> pageImage;
  int32_t pageWidth = 0, pageHeight = 0;
};

// A sprite (SPRT entry): each frame is a texture page entry (a TPAG index; -1 writes offset 0, no entry);
// masks are rows of '#' (solid) and '.', one mask per frame or one for all. The bounding box is given as
// left, top, right, bottom (the file stores left, right, bottom, top).
struct Sprite {
  std::string name = "spr";
  int32_t width = 32, height = 32;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t bboxMode = 2;  // 0 automatic, 1 full image, 2 manual
  int32_t left = 0, top = 0, right = 31, bottom = 31;
  bool transparent = true, smooth = false, preload = true, precise = false;
  std::vector<int32_t> frames;
  std::vector<std::vector<std::string>> masks;
  // Not empty: a vector sprite (the extended form, kind 1) holding this vector data (WriteVectorData)
  // in place of frames and masks.
  std::vector<uint8_t> vectorData;
  std::optional<SkeletonBlock> skeleton;  // set: a skeletal sprite (frames and masks are not written)
};

// A background (BGND entry) drawn from a texture page entry (a TPAG index; -1: none).
struct Background {
  std::string name = "bg";
  bool transparent = false, smooth = false, preload = true;
  int32_t page = -1;
};

// A sound (SOND entry): nine words. The new audio engine reads kind (100 an Ogg file of its own, 101 a WAV
// image, 102 Ogg data decoded while playing, 103 Ogg data decoded at load), the file name, the volume, the
// audio group and the AUDO index; the legacy system reads the same words as kind, extension, file name,
// effects, volume, pan, preload and the AUDO index.
struct Sound {
  std::string name;
  int32_t kind = 101;
  std::string extension = ".wav";
  std::string fileName;
  int32_t effects = 0;
  float volume = 1.0f;
  float pitch = 0.0f;  // the legacy pan
  int32_t group = 0;   // the legacy preload flag
  int32_t audio = -1;  // AUDO index
};

// A texture page entry (TPAG item); texture is the TXTR entry index. Other chunks point at entry i through
// the label PageEntryLabel(i) (ChunkWriter::Offset).
struct TexturePageEntry {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
  int16_t untrimmedWidth = 0, untrimmedHeight = 0;
  int16_t texture = 0;
};

// A font of the FONT chunk: its glyphs lie on texture page entry `pageEntry` (-1 none) and are written in
// the order given (the runner expects ascending codes). The chunk ends with the 256-entry code table.
struct FontGlyph {
  uint16_t code = 0;
  int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0;
};

struct Font {
  std::string name;
  std::string faceName = "Arial";  // empty: offset 0 (none)
  int32_t size = 12;
  bool bold = false, italic = false;
  uint32_t range = 32;  // bits 0-15 first code, 16-23 charset, 24-31 antialias + 1
  int32_t last = 127;
  int32_t pageEntry = -1;
  float scaleX = 1, scaleY = 1;
  std::vector<FontGlyph> glyphs;
};

// A shader (SHDR entry). texts holds the vertex and fragment texts of source pairs 1..4: pair 1 GLSL ES,
// pair 2 desktop GLSL, pair 3 Direct3D 9 style HLSL (the pair the runner compiles), pair 4 unused; an empty
// text is written as offset 0.
// version -1 writes no version word (bit 31 of the kind clear); 1 adds blobs 1..4 (offset and size), 2 also
// blobs 5 and 6 (offsets; a word between them is written as 0xFFFFFFFF, which the runner does not read).
struct Shader {
  std::string name = "sh";
  int32_t kind = 1;
  std::string texts[8];
  std::vector<std::string> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  int32_t version = -1;
  std::vector<uint8_t> blobs[6];
  // Sets a pair's two texts (pair 1..4).
  Shader& Pair(int pair, const std::string& vertex, const std::string& fragment) {
    texts[2 * (pair - 1)] = vertex;
    texts[2 * (pair - 1) + 1] = fragment;
    return *this;
  }
};

// A vertex program of source pair 3: the position through the runner's matrices (vn_Matrices), the vertex
// colour and texture coordinate passed on as COLOR0 and TEXCOORD0, where a pixel program reads them.
extern const char* const kPassThroughVertexHLSL;

// Writes one chunk's data. Offsets written by reference are file offsets, fixed when the file is laid out.
class ChunkWriter;
// Writes an SPRT entry's extended form for a skeletal sprite, from its frame-count word on.
void WriteSkeletonBlock(ChunkWriter& w, const SkeletonBlock& block);

class ChunkWriter {
 public:
  uint32_t Position() const;  // file offset of the next byte
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v);
  void F32(float v);
  void F64(double v);
  void Bytes(const void* data, size_t size);
  void Align(uint32_t to);
  // The file offset of a text's characters in the string table (interned); "" gets an entry too.
  void String(const std::string& text);
  // 0 for an empty text, else as String.
  void StringOrZero(const std::string& text);
  // Labels: a name bound to a file offset, referenced before or after it is bound.
  void Bind(const std::string& label);
  void Offset(const std::string& label, int64_t addend = 0);
  // u32 count, then count offsets, then each entry written by write(i) (an entry that writes nothing,
  // because write returns false, gets offset 0).
  void Table(size_t count, const std::function<bool(size_t)>& write);
  uint32_t StringIndex(const std::string& text);

 private:
  friend class GameBuilder;
  friend struct Layout;
  struct Layout* m_layout = nullptr;
};

struct ChunkSpan {
  uint32_t offset = 0;  // of the tag
  uint32_t length = 0;  // of the data
  uint32_t data() const { return offset + 8; }
};

struct BuiltGame {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<std::string, ChunkSpan>> chunks;  // in file order
  std::map<std::string, uint32_t> labels;
  // The first chunk with that tag; throws when there is none.
  const ChunkSpan& Chunk(const std::string& tag) const;
  uint32_t U32At(uint32_t offset) const;
  void PutU32(uint32_t offset, uint32_t value);
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

class GameBuilder {
 public:
  explicit GameBuilder(CodeMode mode = CodeMode::Bytecode);
  ~GameBuilder();
  GameBuilder(const GameBuilder&) = delete;
  GameBuilder& operator=(const GameBuilder&) = delete;

  CodeMode mode() const { return m_mode; }

  Header header;
  Options options;
  // The tags written, in order; a tag without content of its own (a standard chunk never filled, or a
  // custom chunk never added) is skipped. Standard chunks: GEN8 OPTN EXTN SOND AGRP SPRT BGND PATH SCPT
  // SHDR FONT TMLN OBJT ROOM DAFL TPAG CODE VARI FUNC STRG TXTR AUDO; EXTN ... AUDO other than PATH, SCPT,
  // TMLN, OBJT, ROOM, TPAG, CODE, VARI, FUNC, STRG and TXTR appear only when added with AddChunk (EXTN also
  // once AddExtension was called, FONT once AddFont was, SHDR once AddShader was). CODE, VARI and FUNC are written only in bytecode
  // mode.
  std::vector<std::string> chunkOrder;
  // Overrides the FORM length word (a damaged file).
  std::optional<uint32_t> formLength;

  // Bytecode mode: a CODE entry of its own (not attached to a resource); returns the code index.
  int32_t AddCode(const std::string& name, const std::string& assembly);
  // The same for code made by a program (a benchmark's generated code): push.s operands must already be
  // indices from AddString.
  int32_t AddAssembledCode(const std::string& name, AssembledCode code);
  int32_t AddString(const std::string& text);     // STRG index
  void DeclareVariable(const std::string& name);  // a VARI record even without uses
  void DeclareFunction(const std::string& name);  // a FUNC record even without uses

  int32_t AddScript(const std::string& name, const std::string& code);
  int32_t AddObject(const Object& object);
  int32_t AddRoom(const Room& room);
  int32_t AddPath(const Path& path);
  int32_t AddTimeline(const Timeline& timeline);
  int32_t AddExtension(const ExtensionPackage& package);  // EXTN is written once one is added
  int32_t AddSprite(const Sprite& sprite);
  int32_t AddBackground(const Background& background);
  int32_t AddTexture(const std::vector<uint8_t>& png, bool flag = false);
  int32_t AddTexturePageEntry(const TexturePageEntry& entry);
  int32_t AddSound(const Sound& sound);
  // An AUDO entry: a WAV file image or Ogg Vorbis data. AUDO is written once one is added.
  int32_t AddAudio(const std::vector<uint8_t>& bytes);
  // An audio group (AGRP entry: the offset of its name). AGRP is written once one is added.
  int32_t AddAudioGroup(const std::string& name);

  // FONT is written once a font (or a font gap) is added.
  int32_t AddFont(const Font& font);
  // The FONT chunk's character-code table: entry i for code i (default: the code itself).
  std::vector<uint16_t> fontCodeTable;

  // SHDR is written once a shader (or a shader gap) is added.
  int32_t AddShader(const Shader& shader);

  enum class Kind { Script, Object, Room, Path, Timeline, Extension, Sprite, Background, Sound, Audio, Font, Shader };
  int32_t AddGap(Kind kind);  // an empty slot (entry offset 0); returns its index

  // A chunk written by a callback, at the place of its tag in chunkOrder (appended to the order when the
  // tag is not there). Adding the same tag again replaces the writer.
  void AddChunk(const std::string& tag, std::function<void(ChunkWriter&)> write);

  BuiltGame Build();
  std::vector<uint8_t> Bytes() { return Build().bytes; }
  void WriteFile(const std::string& path);

 private:
  struct CodeEntry {
    std::string name;
    AssembledCode code;
  };
  // A code reference inside a resource: a code index (bytecode) or a source text (text mode).
  struct CodeRef {
    int32_t index = -1;
    std::string text;
    bool present = false;
  };
  CodeRef MakeCode(const std::string& name, const std::string& code);
  void WriteActionList(ChunkWriter& w, const CodeRef& code);
  void WriteCodeChunk(ChunkWriter& w);
  void WriteReferenceChunk(ChunkWriter& w, bool functions);

  CodeMode m_mode;
  std::vector<std::string> m_strings;
  std::map<std::string, uint32_t> m_stringIndex;
  std::vector<CodeEntry> m_code;
  std::vector<std::string> m_declaredVariables;
  std::vector<std::string> m_declaredFunctions;
  std::vector<std::optional<std::pair<std::string, CodeRef>>> m_scripts;
  std::vector<std::optional<std::pair<Object, std::vector<CodeRef>>>> m_objects;
  std::vector<std::optional<Room>> m_rooms;
  std::vector<CodeRef> m_roomCode;
  std::vector<std::vector<CodeRef>> m_instanceCode;
  std::vector<std::optional<Path>> m_paths;
  std::vector<std::optional<std::pair<Timeline, std::vector<CodeRef>>>> m_timelines;
  std::vector<std::optional<ExtensionPackage>> m_extensions;
  std::vector<std::optional<Sprite>> m_sprites;
  std::vector<std::optional<Background>> m_backgrounds;
  std::vector<std::pair<std::vector<uint8_t>, bool>> m_textures;
  std::vector<TexturePageEntry> m_pageEntries;
  std::vector<std::optional<Sound>> m_sounds;
  std::vector<std::optional<std::vector<uint8_t>>> m_audio;
  std::vector<std::string> m_audioGroups;
  std::vector<std::optional<Font>> m_fonts;
  std::vector<std::optional<Shader>> m_shaders;
  std::map<std::string, std::function<void(ChunkWriter&)>> m_custom;
  int32_t m_nextInstanceId = 100001;
  int32_t m_nextTileId = 10000001;
};

std::string PageEntryLabel(size_t index);

// A PNG file (8-bit RGBA, not interlaced) of width x height pixels 0xAARRGGBB, rows top to bottom: the
// texture pages of AddTexture.
std::vector<uint8_t> EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// An audio group file ("audiogroup<N>.dat"): "FORM", its length, then one AUDO chunk holding the entries
// (offsets counted from the file's first byte).
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// A WAV file image of 16-bit PCM (frames x channels samples, interleaved) or of 8-bit PCM.
std::vector<uint8_t> MakeWav(int32_t rate, int32_t channels, const std::vector<int16_t>& samples);
std::vector<uint8_t> MakeWav8(int32_t rate, int32_t channels, const std::vector<uint8_t>& samples);
// A sine tone as 16-bit samples: seconds x rate frames, the same on every channel.
std::vector<int16_t> SineSamples(double frequency, double seconds, int32_t rate, int32_t channels, double amplitude);

// The builder's text description of a game, read by the gamebuild tool; see gamebuild.cpp for the format.
// Files the description names are read relative to folder. Throws std::runtime_error with the line number
// on a mistake.
std::unique_ptr<GameBuilder> ParseDescription(const std::string& text, const std::string& folder = "");

}  // namespace gamebuilder
