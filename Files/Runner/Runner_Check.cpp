// Structural checks of the script, object, room, path and timeline chunks before their loaders run: every
// entry, list, string and action record they read lies inside the image, and every count and event
// sub-type is bounded.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Files/Option/Options.h"
#include "Files/Runner/Runner_GameFile.h"

namespace {

// An action record: the code index at 0x20 (any index: one outside the code table means no code) and the
// source text's offset at 0x3C.
constexpr uint32_t kActionRecordBytes = 0x40;
constexpr uint32_t kActionSourceText = 0x3C;

class Checker {
 public:
  Checker(const uint8_t* chunk, uint32_t length, const char* kind)
      : m_at(static_cast<uint32_t>(chunk - m_reader.image())), m_length(length), m_kind(kind) {}

  // Walks the chunk's table: each entry present must hold entryBytes and begin with its name, which then
  // names it in every report; check(index, entry) checks the rest. count learns the table's length.
  template <typename Check>
  bool Entries(uint64_t entryBytes, Check check, uint32_t* count = nullptr) {
    uint32_t n;
    if (!m_reader.Table(m_at, static_cast<uint64_t>(m_at) + m_length, &n)) {
      Runner_BadFile("the %s table does not fit its chunk of %u bytes", m_kind, m_length);
      return false;
    }
    if (count != nullptr) *count = n;
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t e = GameFile_Get32(m_reader.image() + m_at + 4 + 4 * i);
      if (e == 0) continue;
      m_name.clear();
      const char* name = nullptr;
      if (!Need(e, entryBytes, i, "its entry") || !Text(e, i, "name", &name)) return false;
      m_name = Runner_Printable(name);
      if (!check(i, e)) return false;
    }
    return true;
  }
  uint32_t Word(uint64_t at) const { return GameFile_Get32(m_reader.image() + at); }

  // Each check names the entry: "object 3 (obj_a): ...".
  bool Need(uint64_t at, uint64_t bytes, uint32_t index, const char* what) {
    if (m_reader.Has(at, bytes)) return true;
    return Fail(index, "the file does not hold %s", what);
  }
  bool Text(uint64_t fieldAt, uint32_t index, const char* what, const char** out = nullptr) {
    uint32_t offset = Word(fieldAt);
    const char* text = m_reader.StringOrEmpty(offset);
    if (text == nullptr) return Fail(index, "its %s (offset %u) is not a string inside the file", what, offset);
    if (out != nullptr) *out = text;
    return true;
  }
  // Records of a fixed size after an entry's count of them, the count word at countAt and the records at at.
  bool Records(uint64_t countAt, uint64_t at, uint64_t bytes, uint32_t index, const char* what) {
    return Need(at, bytes * Word(countAt), index, what);
  }
  // A list: u32 count and count u32 offsets.
  bool List(uint64_t at, uint32_t index, const char* what, uint32_t* count) {
    if (!Need(at, 4, index, what)) return false;
    *count = Word(at);
    return Records(at, at + 4, 4, index, what);
  }
  // The action list of an event or a moment: u32 count and, when there is one, the offset of the action
  // record, which holds the code index (bytecode) or the offset of the source text.
  bool ActionList(uint64_t at, uint32_t index) {
    if (!Need(at, 4, index, "an action list")) return false;
    if (Word(at) == 0) return true;
    if (!Need(at + 4, 4, index, "an action list")) return false;
    uint32_t record = Word(at + 4);
    if (!Need(record, kActionRecordBytes, index, "an action record")) return false;
    if (!g_BytecodeMode) return Text(static_cast<uint64_t>(record) + kActionSourceText, index, "action's source text");
    return true;
  }

  bool Fail(uint32_t index, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_name.empty())
      Runner_BadFile("%s %u: %s", m_kind, index, text);
    else
      Runner_BadFile("%s %u (%s): %s", m_kind, index, m_name.c_str(), text);
    return false;
  }

 private:
  GameFileReader m_reader;
  uint32_t m_at;
  uint32_t m_length;
  const char* m_kind;
  std::string m_name;
};

}  // namespace

bool Runner_CheckScripts(const uint8_t* chunk, uint32_t length) {
  Checker c(chunk, length, "script");
  return c.Entries(8, [&](uint32_t i, uint64_t e) { return g_BytecodeMode || c.Text(e + 4, i, "source text"); });
}

bool Runner_CheckObjects(const uint8_t* chunk, uint32_t length) {
  Checker c(chunk, length, "object");
  uint8_t version = g_GameHeader.version;
  uint32_t count = 0;
  return c.Entries(
      0x20,
      [&](uint32_t i, uint64_t e) {
        uint64_t at = e + 0x20;
        if (version >= 6) {
          uint64_t physics = version >= 9 ? 0x30 : 0x24;
          if (!c.Need(at, physics, i, "its physics settings")) return false;
          if (!c.Records(e + 0x40, at + physics, 8, i, "its shape points")) return false;
          at += physics + 8ull * c.Word(e + 0x40);
        }
        uint32_t types;
        if (!c.List(at, i, "its event section", &types)) return false;
        if (types > kObjectEventTypes) return c.Fail(i, "%u event types (at most %u)", types, kObjectEventTypes);
        for (uint32_t t = 0; t < types; ++t) {
          uint32_t list = c.Word(at + 4 + 4 * t);
          uint32_t events;
          if (!c.List(list, i, "an event list", &events)) return false;
          for (uint32_t k = 0; k < events; ++k) {
            uint32_t event = c.Word(static_cast<uint64_t>(list) + 4 + 4ull * k);
            if (!c.Need(event, 4, i, "an event entry")) return false;
            uint32_t subtype = c.Word(event);
            // A collision event names another object; the other types have sub-types up to 255.
            uint32_t limit = t == 4 ? (count > 0 ? count - 1 : 0) : kEventSubtypeLimit;
            if (subtype > limit) return c.Fail(i, "event type %u has the sub-type %u (at most %u)", t, subtype, limit);
            if (!c.ActionList(static_cast<uint64_t>(event) + 4, i)) return false;
          }
        }
        return true;
      },
      &count);
}

bool Runner_CheckRooms(const uint8_t* chunk, uint32_t length) {
  Checker c(chunk, length, "room");
  uint32_t entryBytes = g_GameHeader.version >= 6 ? 88 : 56;
  return c.Entries(entryBytes, [&](uint32_t i, uint64_t e) {
    if (!c.Text(e + 4, i, "caption")) return false;
    if (!g_BytecodeMode && !c.Text(e + 32, i, "creation code")) return false;
    // Background and view lists: only the first eight entries are read.
    static const struct {
      uint32_t field;
      const char* what;
      uint32_t bytes;
      bool capped;
    } kLists[] = {{40, "its background list", 40, true},
                  {44, "its view list", 56, true},
                  {48, "its instance list", 36, false},
                  {52, "its tile list", 48, false}};
    for (const auto& l : kLists) {
      uint32_t list = c.Word(e + l.field);
      uint32_t n;
      if (!c.List(list, i, l.what, &n)) return false;
      if (l.capped && n > 8) n = 8;
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t item = c.Word(static_cast<uint64_t>(list) + 4 + 4ull * k);
        if (!c.Need(item, l.bytes, i, l.what)) return false;
        if (l.field == 48 && !g_BytecodeMode && !c.Text(item + 16ull, i, "instance creation code")) return false;
      }
    }
    return true;
  });
}

bool Runner_CheckPaths(const uint8_t* chunk, uint32_t length) {
  Checker c(chunk, length, "path");
  return c.Entries(20, [&](uint32_t i, uint64_t e) { return c.Records(e + 16, e + 20, 12, i, "its points"); });
}

bool Runner_CheckTimelines(const uint8_t* chunk, uint32_t length) {
  Checker c(chunk, length, "timeline");
  return c.Entries(8, [&](uint32_t i, uint64_t e) {
    uint32_t moments = c.Word(e + 4);
    if (!c.Records(e + 4, e + 8, 8, i, "its moments")) return false;
    for (uint32_t k = 0; k < moments; ++k)
      if (!c.ActionList(c.Word(e + 8 + 8ull * k + 4), i)) return false;
    return true;
  });
}
