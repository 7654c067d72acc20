// The text description of a game that the gamebuild tool reads (format in gamebuild.cpp).
#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tools/gamebuilder/GameBuilder.h"

namespace gamebuilder {

namespace {

// Turns the line-based text description of a game into a filled GameBuilder. The text is first
// split into directives with their words, keys and optional block; one pass over them picks the
// code mode, and a second adds strings, sounds, audio and textures to the builder while other
// resources gather in slot lists. Names become indices after that pass, because objects and rooms
// may refer to ones defined further down. A directive such as "event" or "point" belongs to the
// latest resource of its kind, so the order of lines matters. Errors in the directives are raised
// as Fail, which carries the line number.
struct Fail : std::runtime_error {
  Fail(int line, const std::string& message) : std::runtime_error("line " + std::to_string(line) + ": " + message) {}
};

// Text made of nothing but white space gives an empty string, because the second loop stops where
// the first one ended. A carriage return counts as white space, so a directive line ending in CR
// LF reads like one ending in LF.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Words of a directive line; a double-quoted text (with \" \\ \n \t) is one word, also after "key=".
std::vector<std::string> Words(int line, const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string word;
    // A word ends at white space outside quotes. Quotes may open in the middle of a word and are
    // dropped, so name="My Game" becomes the single word name=My Game.
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
      if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') {
          // The test for a following character keeps a backslash at the very end of the line from
          // reading past the text; it is then taken literally, and the missing quote is reported
          // below.
          if (text[i] == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            word += text[i];
          }
          ++i;
        }
        if (i >= text.size()) throw Fail(line, "unterminated text");
        ++i;
      } else {
        word += text[i++];
      }
    }
    // Pushed even when empty, so that "" counts as a word: the directive string "" adds the empty
    // text instead of failing for a missing word.
    words.push_back(word);
  }
  return words;
}

// One directive line with the block that may follow it. words[0] selects the directive; the later
// words are divided between keys and plain, so a key may stand anywhere in the line without
// shifting the numbering of the positional words.
struct Directive {
  int line = 0;
  std::vector<std::string> words;
  std::map<std::string, std::string> keys;  // key=value words
  std::vector<std::string> plain;           // the other words after the first
  std::string block;                        // text between "<<" and ">>"
  bool hasBlock = false;

  // The index counts positional words after the directive's name: in "instance ball 10 20" the
  // object is word 0, x is 1 and y is 2. The reference points into this directive and lives as
  // long as it does; what only serves the error message.
  const std::string& Word(size_t i, const char* what) const {
    if (i >= plain.size()) throw Fail(line, std::string("missing ") + what);
    return plain[i];
  }
};

// Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10. The whole text
// has to be a number, so "12px" fails, and so does the empty value of "width=".
int64_t Number(int line, const std::string& text) {
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || end == nullptr || *end != '\0') {
    unsigned long long u = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || end == nullptr || *end != '\0') throw Fail(line, "not a number: " + text);
    return static_cast<int64_t>(u);
  }
  return v;
}

// Parsed as a double and then narrowed. As with Number the whole text must be used up: "1e3" gives
// 1000, while "1.5x" and an empty text fail.
float Real(int line, const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0') throw Fail(line, "not a number: " + text);
  return static_cast<float>(v);
}

// Copies a directive's key=value words into fields and remembers which keys were asked for, so
// that a misspelt key becomes an error. A key that is absent leaves its field untouched, which is
// how defaults survive. It keeps a reference to the directive, which must outlive it.
class Keys {
 public:
  explicit Keys(const Directive& d) : m_d(d) {}
  // The check for unknown keys runs when the object leaves its scope, so each key a directive
  // accepts has to be asked for before that point. Destructors are noexcept unless told otherwise,
  // and a throw from one would then end the program, hence noexcept(false).
  ~Keys() noexcept(false) {
    // Throwing while another exception unwinds the stack would call std::terminate. Staying quiet
    // here also lets the first error be the one reported.
    if (std::uncaught_exceptions() > 0) return;
    for (const auto& [key, value] : m_d.keys)
      if (!m_used.count(key)) throw Fail(m_d.line, "unknown key: " + key);
  }
  template <typename T>
  void Int(const char* key, T* out) {
    // The 64-bit number is cast to the field's own type, so 0xFFFFFFFF keeps its bits in a 32-bit
    // field.
    if (const std::string* v = Find(key)) *out = static_cast<T>(Number(m_d.line, *v));
  }
  void Bool(const char* key, bool* out) {
    // Any number other than zero is true; a word such as "yes" fails in Number.
    if (const std::string* v = Find(key)) *out = Number(m_d.line, *v) != 0;
  }
  void Float(const char* key, float* out) {
    if (const std::string* v = Find(key)) *out = Real(m_d.line, *v);
  }
  void Text(const char* key, std::string* out) {
    if (const std::string* v = Find(key)) *out = *v;
  }
  // Marks the key as used and returns its value, or null when it was not given. Directives call it
  // directly where a value needs its own handling, such as a comma-separated list or a setting
  // that must stay unset when absent.
  const std::string* Find(const char* key) {
    auto it = m_d.keys.find(key);
    if (it == m_d.keys.end()) return nullptr;
    m_used.insert(it->first);
    return &it->second;
  }

 private:
  const Directive& m_d;
  std::set<std::string> m_used;
};

int32_t EventType(int line, const std::string& name) {
  static const std::map<std::string, int32_t> types = {
      {"create", kEventCreate},     {"destroy", kEventDestroy},       {"alarm", kEventAlarm},
      {"step", kEventStep},         {"collision", kEventCollision},   {"keyboard", kEventKeyboard},
      {"mouse", kEventMouse},       {"other", kEventOther},           {"draw", kEventDraw},
      {"keypress", kEventKeyPress}, {"keyrelease", kEventKeyRelease},
  };
  auto it = types.find(name);
  // A type without a name in the table can be given as a number. A misspelt name therefore ends in
  // the "not a number" error.
  return it != types.end() ? it->second : static_cast<int32_t>(Number(line, name));
}

// A resource named by the description, added to the builder once every line is read so that names may be
// used before their definition (an object's parent, a room's instances, the room order).
struct PendingObject {
  Object object;
  // An object name or a number, as written. Empty means that no parent was given and the object's
  // own default stays.
  std::string parent;
  std::vector<std::string> collisionWith;  // per event: the other object's name, or empty
  int line = 0;
};
// The object stays text until every object is known, and the line is kept so that a name that
// turns out to be unknown can still be reported where it was used.
struct PendingInstance {
  RoomInstance instance;
  std::string object;
  int line = 0;
};
struct PendingRoom {
  Room room;
  std::vector<PendingInstance> instances;
};

}  // namespace

// The folder is put in front of the relative names of texture and skeleton files; with an empty
// folder, or a name that starts with '/', the name is used as it stands.
std::unique_ptr<GameBuilder> ParseDescription(const std::string& text, const std::string& folder) {
  std::vector<Directive> directives;
  {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      std::string line = Trim(raw);
      // Blank lines and '#' lines are skipped here, between directives. Inside a block the inner
      // loop below takes each line as it is, so a '#' there stays part of the code or mask.
      if (line.empty() || line[0] == '#') continue;
      Directive d;
      d.line = number;
      // The length test comes first because size() - 2 would wrap around for a shorter line.
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "<<") == 0) {
        d.hasBlock = true;
        line = Trim(line.substr(0, line.size() - 2));
        // number moves on while the block is read; the saved value lets an unclosed block be
        // reported at the line that opened it.
        int start = number;
        bool closed = false;
        while (std::getline(in, raw)) {
          ++number;
          // The end mark must stand alone on its line, so code with ">>" inside a longer line
          // stays in the block.
          if (Trim(raw) == ">>") {
            closed = true;
            break;
          }
          // The untrimmed line is kept, with its indentation, and gets back the newline that
          // getline removed. A block that is closed at once leaves the text empty while hasBlock
          // is true.
          d.block += raw + "\n";
        }
        if (!closed) throw Fail(start, "block without \">>\"");
      }
      d.words = Words(d.line, line);
      for (size_t i = 1; i < d.words.size(); ++i) {
        // The split is at the first '=', so text=a=b gives the key text with the value a=b. A word
        // that begins with '=' has no key name and stays positional. When a key is repeated, the
        // last value wins.
        size_t eq = d.words[i].find('=');
        if (eq != std::string::npos && eq > 0)
          d.keys[d.words[i].substr(0, eq)] = d.words[i].substr(eq + 1);
        else
          d.plain.push_back(d.words[i]);
      }
      directives.push_back(std::move(d));
    }
  }

  // The mode has a pass of its own because the builder takes it in its constructor; the "mode"
  // line may therefore stand anywhere. With several such lines the last one counts, and with none
  // the game uses bytecode.
  CodeMode mode = CodeMode::Bytecode;
  for (const Directive& d : directives) {
    if (d.words[0] != "mode") continue;
    const std::string& m = d.Word(0, "mode");
    if (m == "text")
      mode = CodeMode::Text;
    else if (m != "bytecode")
      throw Fail(d.line, "mode is bytecode or text");
  }
  auto game = std::make_unique<GameBuilder>(mode);

  // The kind of resource opened last, to which "event", "point", "moment" and similar directives
  // attach. Directives for sounds, textures or scripts leave it alone, so they may stand between
  // an object and its events.
  enum class Current { None, Object, Room, Path, Timeline, Extension, Sprite };
  Current current = Current::None;
  // In these lists a slot's position is the resource's index in the finished game, and an empty
  // slot is a gap that uses up an index.
  std::vector<std::optional<PendingRoom>> rooms;
  std::vector<std::optional<Path>> paths;
  std::vector<std::optional<Timeline>> timelines;
  std::vector<std::optional<ExtensionPackage>> extensions;
  std::vector<std::optional<Sprite>> sprites;
  std::vector<std::optional<Background>> backgrounds;
  std::vector<std::optional<std::pair<std::string, std::string>>> scripts;
  std::vector<std::pair<std::string, std::string>> codes;
  std::string roomOrder;
  int roomOrderLine = 0;
  std::vector<std::optional<PendingObject>> objectSlots;

  for (const Directive& d : directives) {
    const std::string& what = d.words[0];
    auto needBlock = [&](bool want) {
      if (d.hasBlock != want) throw Fail(d.line, what + (want ? " needs a <<...>> block" : " takes no block"));
    };
    // The value was already taken by the pass above; this branch keeps the line from being
    // reported as an unknown directive.
    if (what == "mode") {
      needBlock(false);
    } else if (what == "header") {
      needBlock(false);
      Keys k(d);
      Header& h = game->header;
      k.Text("tag", &h.tag);
      k.Text("name", &h.name);
      k.Text("display", &h.displayName);
      k.Text("config", &h.configName);
      k.Int("version", &h.version);
      k.Int("width", &h.windowWidth);
      k.Int("height", &h.windowHeight);
      k.Int("flags", &h.flags);
      k.Int("debug-disabled", &h.debugDisabled);
      k.Int("game-id", &h.gameId);
      k.Int("steam", &h.steamAppId);
      k.Int("port", &h.debuggerPort);
      k.Int("features", &h.featureFlags);
      // The two "last" values are stored only when given, since the builder otherwise derives them
      // from the ids in use.
      if (const std::string* v = k.Find("last-instance")) h.lastInstanceId = static_cast<int32_t>(Number(d.line, *v));
      if (const std::string* v = k.Find("last-tile")) h.lastTileId = static_cast<int32_t>(Number(d.line, *v));
      if (const std::string* v = k.Find("order")) {
        // Kept as text until the rooms are known. Line numbers start at 1, so a nonzero
        // roomOrderLine also records that an order was given at all, even an empty one.
        roomOrder = *v;
        roomOrderLine = d.line;
      }
    } else if (what == "options") {
      needBlock(false);
      Keys k(d);
      Options& o = game->options;
      if (const std::string* v = k.Find("layout")) {
        if (*v != "old" && *v != "new") throw Fail(d.line, "layout is old or new");
        o.oldLayout = *v == "old";
      }
      k.Int("version", &o.layoutVersion);
      k.Int("flags", &o.flags);
      k.Int("colour", &o.windowColour);
      k.Int("depth", &o.colourDepth);
      k.Int("resolution", &o.resolution);
      k.Int("frequency", &o.frequency);
      k.Text("text", &o.optionText);
    } else if (what == "constant") {
      needBlock(false);
      game->options.constants.emplace_back(d.Word(0, "name"), d.Word(1, "value"));
    } else if (what == "string") {
      needBlock(false);
      // Added at once, while code is assembled after this loop. These texts therefore take the
      // lowest string indices in the order written, and a push.s of the same text later reuses
      // that index.
      game->AddString(d.Word(0, "text"));
    } else if (what == "variable") {
      game->DeclareVariable(d.Word(0, "name"));
    } else if (what == "function") {
      game->DeclareFunction(d.Word(0, "name"));
    } else if (what == "code") {
      needBlock(true);
      codes.emplace_back(d.Word(0, "name"), d.block);
    } else if (what == "script") {
      needBlock(true);
      scripts.emplace_back(std::make_pair(d.Word(0, "name"), d.block));
    } else if (what == "gap") {
      needBlock(false);
      // A gap uses up the next index of its kind without defining anything. Sounds and audio go
      // straight to the builder because their real entries do too. The kind "background" means the
      // resource defined by "background-image", not the room layer of the "background" directive.
      const std::string& kind = d.Word(0, "kind");
      if (kind == "script")
        scripts.emplace_back();
      else if (kind == "object")
        objectSlots.emplace_back();
      else if (kind == "room")
        rooms.emplace_back();
      else if (kind == "path")
        paths.emplace_back();
      else if (kind == "timeline")
        timelines.emplace_back();
      else if (kind == "extension")
        extensions.emplace_back();
      else if (kind == "sprite")
        sprites.emplace_back();
      else if (kind == "background")
        backgrounds.emplace_back();
      else if (kind == "sound")
        game->AddGap(GameBuilder::Kind::Sound);
      else if (kind == "audio")
        game->AddGap(GameBuilder::Kind::Audio);
      else
        throw Fail(d.line, "unknown kind: " + kind);
    } else if (what == "object") {
      needBlock(false);
      PendingObject p;
      p.line = d.line;
      p.object.name = d.Word(0, "name");
      Keys k(d);
      k.Int("sprite", &p.object.sprite);
      k.Bool("visible", &p.object.visible);
      k.Bool("solid", &p.object.solid);
      k.Int("depth", &p.object.depth);
      k.Bool("persistent", &p.object.persistent);
      k.Int("mask", &p.object.mask);
      k.Text("parent", &p.parent);
      k.Bool("physics", &p.object.usesPhysics);
      objectSlots.emplace_back(std::move(p));
      current = Current::Object;
    } else if (what == "event") {
      needBlock(true);
      // The second test is needed after a "gap object": current still says Object, but the last
      // slot is empty.
      if (current != Current::Object || !objectSlots.back()) throw Fail(d.line, "event outside an object");
      PendingObject& p = *objectSlots.back();
      Event e;
      e.type = EventType(d.line, d.Word(0, "event type"));
      std::string other;
      if (d.plain.size() > 1) {
        // In "event collision wall" the name is kept to be resolved later, while "event collision
        // 3" stores subtype 3 directly. A text such as "-1" also goes the first way, and the
        // resolver turns it into a number.
        if (e.type == kEventCollision && !std::isdigit(static_cast<unsigned char>(d.plain[1][0])))
          other = d.plain[1];
        else
          e.subtype = static_cast<int32_t>(Number(d.line, d.plain[1]));
      }
      e.code = d.block;
      p.object.events.push_back(e);
      // Pushed for each event, empty or not, so that collisionWith and events match index for
      // index when the names are resolved.
      p.collisionWith.push_back(other);
    } else if (what == "room") {
      needBlock(false);
      PendingRoom r;
      r.room.name = d.Word(0, "name");
      Keys k(d);
      k.Text("caption", &r.room.caption);
      k.Int("width", &r.room.width);
      k.Int("height", &r.room.height);
      k.Int("speed", &r.room.speed);
      k.Bool("persistent", &r.room.persistent);
      k.Int("colour", &r.room.colour);
      k.Bool("show-colour", &r.room.showColour);
      k.Bool("views", &r.room.viewsEnabled);
      k.Bool("clear-view-background", &r.room.clearViewBackground);
      k.Bool("clear-display", &r.room.clearDisplay);
      k.Bool("physics", &r.room.physics);
      k.Float("gravity-x", &r.room.gravityX);
      k.Float("gravity-y", &r.room.gravityY);
      k.Float("pixels-to-metres", &r.room.pixelsToMetres);
      rooms.emplace_back(std::move(r));
      current = Current::Room;
    } else if (what == "instance" || what == "creation" || what == "background" || what == "view" || what == "tile") {
      if (current != Current::Room || !rooms.back()) throw Fail(d.line, what + " outside a room");
      PendingRoom& r = *rooms.back();
      // One Keys serves all five directives, and each branch asks for its own keys. "creation"
      // asks for none, so any key on that line is rejected.
      Keys k(d);
      if (what == "creation") {
        needBlock(true);
        r.room.creationCode = d.block;
      } else if (what == "instance") {
        PendingInstance p;
        p.line = d.line;
        p.object = d.Word(0, "object");
        p.instance.x = static_cast<int32_t>(Number(d.line, d.Word(1, "x")));
        p.instance.y = static_cast<int32_t>(Number(d.line, d.Word(2, "y")));
        k.Int("id", &p.instance.id);
        k.Float("xscale", &p.instance.xscale);
        k.Float("yscale", &p.instance.yscale);
        k.Int("colour", &p.instance.colour);
        k.Float("angle", &p.instance.angle);
        // This branch makes no block check, because creation code is optional for an instance;
        // without a block the text is empty.
        p.instance.creationCode = d.block;
        r.instances.push_back(std::move(p));
      } else if (what == "background") {
        needBlock(false);
        RoomBackground b;
        k.Bool("visible", &b.visible);
        k.Bool("foreground", &b.foreground);
        k.Int("index", &b.index);
        k.Int("x", &b.x);
        k.Int("y", &b.y);
        k.Bool("htiled", &b.htiled);
        k.Bool("vtiled", &b.vtiled);
        k.Int("hspeed", &b.hspeed);
        k.Int("vspeed", &b.vspeed);
        k.Bool("stretch", &b.stretch);
        r.room.backgrounds.push_back(b);
      } else if (what == "view") {
        needBlock(false);
        RoomView v;
        k.Bool("visible", &v.visible);
        k.Int("x", &v.viewX);
        k.Int("y", &v.viewY);
        k.Int("width", &v.viewWidth);
        k.Int("height", &v.viewHeight);
        k.Int("port-x", &v.portX);
        k.Int("port-y", &v.portY);
        k.Int("port-width", &v.portWidth);
        k.Int("port-height", &v.portHeight);
        k.Int("hborder", &v.hborder);
        k.Int("vborder", &v.vborder);
        k.Int("hspeed", &v.hspeed);
        k.Int("vspeed", &v.vspeed);
        k.Int("follow", &v.follow);
        r.room.views.push_back(v);
      } else {
        needBlock(false);
        RoomTile t;
        k.Int("x", &t.x);
        k.Int("y", &t.y);
        k.Int("background", &t.background);
        k.Int("left", &t.left);
        k.Int("top", &t.top);
        k.Int("width", &t.width);
        k.Int("height", &t.height);
        k.Int("depth", &t.depth);
        k.Int("id", &t.id);
        k.Float("xscale", &t.xscale);
        k.Float("yscale", &t.yscale);
        k.Int("colour", &t.colour);
        r.room.tiles.push_back(t);
      }
    } else if (what == "sound") {
      needBlock(false);
      Sound sound;
      sound.name = d.Word(0, "name");
      Keys k(d);
      k.Int("kind", &sound.kind);
      k.Text("ext", &sound.extension);
      k.Text("file", &sound.fileName);
      k.Int("effects", &sound.effects);
      k.Float("volume", &sound.volume);
      k.Float("pitch", &sound.pitch);
      k.Int("group", &sound.group);
      k.Int("audio", &sound.audio);
      game->AddSound(sound);
    } else if (what == "audio") {
      needBlock(false);
      Keys k(d);
      std::string file;
      k.Text("file", &file);
      // With a file the tone keys are never asked for, so a line that gives both fails with an
      // unknown key. "texture" treats a path together with width, height or colour in the same
      // way.
      if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw Fail(d.line, "cannot read " + file);
        game->AddAudio(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
      } else {
        // With no keys at all this gives one second of a mono 440 Hz tone at 44100 samples per
        // second and half amplitude.
        float tone = 440, seconds = 1, amplitude = 0.5f;
        int32_t rate = 44100, channels = 1;
        k.Float("tone", &tone);
        k.Float("seconds", &seconds);
        k.Float("amplitude", &amplitude);
        k.Int("rate", &rate);
        k.Int("channels", &channels);
        // Checked before the samples are made, because SineSamples divides by the rate and casts
        // the frame count to an unsigned size.
        if (rate < 1 || channels < 1 || channels > 2 || seconds < 0 || seconds > 60)
          throw Fail(d.line, "a tone needs a rate, 1 or 2 channels and at most 60 seconds");
        game->AddAudio(MakeWav(rate, channels, SineSamples(tone, seconds, rate, channels, amplitude)));
      }
    } else if (what == "audiogroup") {
      needBlock(false);
      game->AddAudioGroup(d.Word(0, "name"));
    } else if (what == "path") {
      needBlock(false);
      Path p;
      p.name = d.Word(0, "name");
      Keys k(d);
      k.Int("kind", &p.kind);
      k.Bool("closed", &p.closed);
      k.Int("precision", &p.precision);
      paths.emplace_back(std::move(p));
      current = Current::Path;
    } else if (what == "point") {
      needBlock(false);
      if (current != Current::Path || !paths.back()) throw Fail(d.line, "point outside a path");
      PathPoint pt;
      pt.x = Real(d.line, d.Word(0, "x"));
      pt.y = Real(d.line, d.Word(1, "y"));
      if (d.plain.size() > 2) pt.speed = Real(d.line, d.plain[2]);
      paths.back()->points.push_back(pt);
    } else if (what == "texture") {
      needBlock(false);
      Keys k(d);
      bool flag = false;
      k.Bool("flag", &flag);
      std::vector<uint8_t> bytes;
      if (!d.plain.empty()) {
        std::string path = folder.empty() || d.plain[0][0] == '/' ? d.plain[0] : folder + "/" + d.plain[0];
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Fail(d.line, "cannot read " + path);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else {
        int32_t width = 1, height = 1;
        uint32_t colour = 0xFFFFFFFF;
        k.Int("width", &width);
        k.Int("height", &height);
        k.Int("colour", &colour);
        // The limits cap a generated image at 4096 x 4096, or 16777216 pixels.
        if (width < 1 || height < 1 || width > 4096 || height > 4096) throw Fail(d.line, "texture size out of range");
        bytes = EncodePng(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour));
      }
      game->AddTexture(bytes, flag);
    } else if (what == "page") {
      needBlock(false);
      Keys k(d);
      TexturePageEntry e;
      k.Int("x", &e.x);
      k.Int("y", &e.y);
      k.Int("width", &e.width);
      k.Int("height", &e.height);
      k.Int("target-x", &e.targetX);
      k.Int("target-y", &e.targetY);
      // The order of these reads matters, because each size defaults to the one read before it.
      // With width=32 and target-width=16, the untrimmed width becomes 16 unless it is given too.
      e.targetWidth = e.width;
      e.targetHeight = e.height;
      k.Int("target-width", &e.targetWidth);
      k.Int("target-height", &e.targetHeight);
      e.untrimmedWidth = e.targetWidth;
      e.untrimmedHeight = e.targetHeight;
      k.Int("untrimmed-width", &e.untrimmedWidth);
      k.Int("untrimmed-height", &e.untrimmedHeight);
      k.Int("texture", &e.texture);
      game->AddTexturePageEntry(e);
    } else if (what == "sprite") {
      needBlock(false);
      Sprite sprite;
      sprite.name = d.Word(0, "name");
      Keys k(d);
      k.Int("width", &sprite.width);
      k.Int("height", &sprite.height);
      // The bounding box defaults to the whole sprite with inclusive edges: a width of 16 gives
      // right 15. It must be set after width and height are read and before the box keys, which
      // may override it.
      sprite.right = sprite.width - 1;
      sprite.bottom = sprite.height - 1;
      k.Int("x-origin", &sprite.xOrigin);
      k.Int("y-origin", &sprite.yOrigin);
      k.Int("bbox-mode", &sprite.bboxMode);
      k.Int("left", &sprite.left);
      k.Int("top", &sprite.top);
      k.Int("right", &sprite.right);
      k.Int("bottom", &sprite.bottom);
      k.Bool("transparent", &sprite.transparent);
      k.Bool("smooth", &sprite.smooth);
      k.Bool("preload", &sprite.preload);
      k.Bool("precise", &sprite.precise);
      if (const std::string* v = k.Find("pages")) {
        std::stringstream list(*v);
        std::string item;
        // Blank items are skipped, so "0,,2" gives the frames 0 and 2. A list with spaces after
        // its commas has to be quoted to stay one word.
        while (std::getline(list, item, ','))
          if (!Trim(item).empty()) sprite.frames.push_back(static_cast<int32_t>(Number(d.line, Trim(item))));
      }
      sprites.emplace_back(std::move(sprite));
      current = Current::Sprite;
    } else if (what == "mask") {
      needBlock(true);
      if (current != Current::Sprite || !sprites.back()) throw Fail(d.line, "mask outside a sprite");
      std::vector<std::string> rows;
      std::stringstream lines(d.block);
      std::string row;
      // Rows are trimmed and blank ones dropped, so a mask may be indented freely, but an empty
      // row has to be spelled out with characters other than '#'. Each "mask" directive adds one
      // more mask to the sprite.
      while (std::getline(lines, row))
        if (!Trim(row).empty()) rows.push_back(Trim(row));
      sprites.back()->masks.push_back(std::move(rows));
    } else if (what == "skeleton") {
      needBlock(false);
      if (current != Current::Sprite || !sprites.back()) throw Fail(d.line, "skeleton outside a sprite");
      Keys k(d);
      SkeletonBlock block;
      // All three files are required: a key left out gives an empty path, which cannot be opened
      // and fails here.
      auto read = [&](const char* key) {
        std::string name;
        k.Text(key, &name);
        std::string path = folder.empty() || name.empty() || name[0] == '/' ? name : folder + "/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Fail(d.line, "cannot read " + path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      };
      block.skeleton = read("json");
      block.atlas = read("atlas");
      std::string page = read("page");
      block.pageImage.assign(page.begin(), page.end());
      k.Int("page-width", &block.pageWidth);
      k.Int("page-height", &block.pageHeight);
      sprites.back()->skeleton = std::move(block);
    } else if (what == "background-image") {
      needBlock(false);
      Background background;
      background.name = d.Word(0, "name");
      Keys k(d);
      k.Bool("transparent", &background.transparent);
      k.Bool("smooth", &background.smooth);
      k.Bool("preload", &background.preload);
      k.Int("page", &background.page);
      backgrounds.emplace_back(std::move(background));
    } else if (what == "timeline") {
      needBlock(false);
      Timeline t;
      t.name = d.Word(0, "name");
      timelines.emplace_back(std::move(t));
      current = Current::Timeline;
    } else if (what == "moment") {
      needBlock(true);
      if (current != Current::Timeline || !timelines.back()) throw Fail(d.line, "moment outside a timeline");
      timelines.back()->moments.push_back({static_cast<int32_t>(Number(d.line, d.Word(0, "time"))), d.block});
    } else if (what == "extension") {
      needBlock(false);
      ExtensionPackage p;
      p.name = d.Word(0, "name");
      Keys k(d);
      k.Text("folder", &p.folder);
      k.Text("third", &p.thirdText);
      extensions.emplace_back(std::move(p));
      current = Current::Extension;
    } else if (what == "file") {
      needBlock(false);
      if (current != Current::Extension || !extensions.back()) throw Fail(d.line, "file outside an extension");
      ExtensionFile f;
      f.fileName = d.Word(0, "name");
      Keys k(d);
      k.Int("kind", &f.kind);
      k.Text("init", &f.initFunction);
      k.Text("final", &f.finalFunction);
      extensions.back()->files.push_back(std::move(f));
    } else if (what == "ext-function") {
      needBlock(false);
      // The order of the tests matters: back() needs a non-empty list, and files can be looked at
      // only once the slot is known to be filled. The function joins the file named last.
      if (current != Current::Extension || !extensions.back() || extensions.back()->files.empty())
        throw Fail(d.line, "ext-function outside an extension file");
      ExtensionFunction f;
      f.name = d.Word(0, "name");
      // The external name defaults to the function's own name; the "external" key read below
      // replaces it.
      f.externalName = f.name;
      Keys k(d);
      k.Int("id", &f.id);
      k.Int("kind", &f.kind);
      k.Int("return", &f.returnType);
      k.Text("external", &f.externalName);
      if (const std::string* v = k.Find("args")) {
        std::stringstream list(*v);
        std::string item;
        while (std::getline(list, item, ','))
          if (!Trim(item).empty()) f.argKinds.push_back(static_cast<int32_t>(Number(d.line, Trim(item))));
      }
      extensions.back()->files.back().functions.push_back(std::move(f));
    } else {
      throw Fail(d.line, "unknown directive: " + what);
    }
  }

  // Names to indices, now that every resource is known.
  std::map<std::string, int32_t> objectIndex, roomIndex;
  // Gaps get no name but still count, so the indices agree with the slots. emplace keeps the first
  // entry when two resources share a name.
  for (size_t i = 0; i < objectSlots.size(); ++i)
    if (objectSlots[i]) objectIndex.emplace(objectSlots[i]->object.name, static_cast<int32_t>(i));
  for (size_t i = 0; i < rooms.size(); ++i)
    if (rooms[i]) roomIndex.emplace(rooms[i]->room.name, static_cast<int32_t>(i));
  // A known name wins over a number, so an object called "3" is found by name first. Otherwise
  // text starting with a digit or '-' is parsed as an index, and anything else is an unknown name.
  auto resolve = [](const std::map<std::string, int32_t>& names, const std::string& name, int line) {
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    if (!name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '-'))
      return static_cast<int32_t>(Number(line, name));
    throw Fail(line, "unknown name: " + name);
  };

  // The adding order fixes the indices of code entries: "code" blocks come first, then scripts,
  // object events, rooms and timelines. In text mode AddCode throws, so such a description cannot
  // contain "code" blocks.
  for (const auto& [name, block] : codes) game->AddCode(name, block);
  for (auto& slot : sprites) {
    if (slot)
      game->AddSprite(*slot);
    else
      game->AddGap(GameBuilder::Kind::Sprite);
  }
  for (auto& slot : backgrounds) {
    if (slot)
      game->AddBackground(*slot);
    else
      game->AddGap(GameBuilder::Kind::Background);
  }
  for (const auto& s : scripts) {
    if (s)
      game->AddScript(s->first, s->second);
    else
      game->AddGap(GameBuilder::Kind::Script);
  }
  for (auto& slot : objectSlots) {
    if (!slot) {
      game->AddGap(GameBuilder::Kind::Object);
      continue;
    }
    // Without a parent the resolver must not run, because an empty name is an error there.
    if (!slot->parent.empty()) slot->object.parent = resolve(objectIndex, slot->parent, slot->line);
    for (size_t e = 0; e < slot->object.events.size(); ++e)
      if (!slot->collisionWith[e].empty())
        slot->object.events[e].subtype = resolve(objectIndex, slot->collisionWith[e], slot->line);
    game->AddObject(slot->object);
  }
  for (auto& slot : rooms) {
    if (!slot) {
      game->AddGap(GameBuilder::Kind::Room);
      continue;
    }
    for (PendingInstance& p : slot->instances) {
      p.instance.object = resolve(objectIndex, p.object, p.line);
      // The instances are copied into the room only now, because AddRoom takes them with their
      // object indices already final.
      slot->room.instances.push_back(p.instance);
    }
    game->AddRoom(slot->room);
  }
  for (auto& slot : paths) {
    if (slot)
      game->AddPath(*slot);
    else
      game->AddGap(GameBuilder::Kind::Path);
  }
  for (auto& slot : timelines) {
    if (slot)
      game->AddTimeline(*slot);
    else
      game->AddGap(GameBuilder::Kind::Timeline);
  }
  for (auto& slot : extensions) {
    if (slot)
      game->AddExtension(*slot);
    else
      game->AddGap(GameBuilder::Kind::Extension);
  }
  // Without an "order" key the header's room order stays unset, and the builder lists the rooms by
  // index. With the key, just the rooms named are listed, in that order.
  if (roomOrderLine != 0) {
    std::vector<int32_t> order;
    std::stringstream list(roomOrder);
    std::string item;
    while (std::getline(list, item, ','))
      if (!Trim(item).empty()) order.push_back(resolve(roomIndex, Trim(item), roomOrderLine));
    game->header.roomOrder = order;
  }
  return game;
}

}  // namespace gamebuilder
