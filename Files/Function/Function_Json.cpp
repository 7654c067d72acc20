// JSON text to and from ds_maps through json-c.
#include "Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_VM.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "Platform/MemoryManager.h"

namespace {

// Structures nested deeper than this, and a structure met again inside itself, are written as null.
constexpr size_t kNestingLimit = 512;

struct Encoder {
  std::vector<const void*> path;  // the maps, lists and arrays being written, outermost first

  bool Enter(const void* p) {
    if (path.size() >= kNestingLimit || std::find(path.begin(), path.end(), p) != path.end()) return false;
    path.push_back(p);
    return true;
  }

  json_object* Real(double x) {
    char text[400];  // "%f" of the largest double takes 317 characters
    std::snprintf(text, sizeof text, "%f", x);
    return json_object_new_double_s(x, text);
  }

  void AppendArray(json_object* out, const ScriptValue* v) {
    ScriptArray* record = v->arr;
    if (record == nullptr || !Enter(record)) return;
    for (int32_t r = 0; r < record->rowCount; ++r)
      for (int32_t c = 0; c < record->rows[r].length; ++c)
        json_object_array_add(out, Value(&record->rows[r].elements[c]));
    path.pop_back();
  }

  json_object* Value(const ScriptValue* v) {
    if (Ds_IsNestedMark(v)) {
      DsKind kind;
      CDS_Base* target = Ds_NestedTarget(v, &kind);
      if (target == nullptr) return nullptr;  // marks no live structure
      return kind == kDsMap ? Map(static_cast<CDS_Map*>(target)) : List(static_cast<CDS_List*>(target));
    }
    switch (v->kind & kValueKindMask) {
      case kValueReal: return Real(v->real);
      case kValueString: return json_object_new_string(v->text != nullptr ? v->text : "");
      case kValueArray: {
        json_object* out = json_object_new_array();
        AppendArray(out, v);
        return out;
      }
      default: return nullptr;
    }
  }

  json_object* List(CDS_List* list) {
    if (!Enter(list)) return nullptr;
    json_object* out = json_object_new_array();
    for (int32_t i = 0; i < list->count; ++i) json_object_array_add(out, Value(&list->slots[i]));
    path.pop_back();
    return out;
  }

  json_object* Map(CDS_Map* map) {
    if (!Enter(map)) return nullptr;
    json_object* out = json_object_new_object();
    MapHashIterator it(map);
    while (MapEntry* e = it.Next()) {
      std::string key;
      if (e->key.kind == kValueString) {
        key = e->key.text != nullptr ? e->key.text : "";
      } else if ((e->key.kind & kValueKindMask) == kValueReal) {
        key = std::to_string(Real_TruncInt32(e->key.real));
      } else {
        // Keys of other kinds are named by their printed form.
        char* buffer = nullptr;
        char* cursor = nullptr;
        int32_t capacity = 0;
        ScriptValue_AppendText(&cursor, &buffer, &capacity, &e->key);
        key.assign(buffer != nullptr ? buffer : "", static_cast<size_t>(cursor - buffer));
        MemoryManager_Free(buffer);
      }
      json_object_object_add(out, key.c_str(), Value(&e->value));  // a later equal key replaces the earlier
    }
    path.pop_back();
    return out;
  }
};

// JSON text the parser takes between two looks at the shut-down signal, and members made into values.
constexpr size_t kParsePiece = 1 << 20;
constexpr uint32_t kMembersPerLook = 1u << 14;

// Makes maps and lists of a parsed tree. Once the shut-down signal came, no more members are added: the
// run is ending, and what was made so far is what it gets.
struct Decoder {
  VMLongLoop loop{kMembersPerLook};
  bool cut = false;

  bool Stopped() {
    if (!cut && loop.Ending()) cut = true;
    return cut;
  }

  // A member or element as a value (raw storage); nested objects and arrays become owned structures.
  void Value(json_object* j, ScriptValue* out) {
    switch (json_object_get_type(j)) {
      case json_type_boolean: ScriptValue_InitReal(out, json_object_get_boolean(j) ? 1 : 0); return;
      case json_type_double: ScriptValue_InitReal(out, json_object_get_double(j)); return;
      case json_type_int:
        ScriptValue_InitReal(out, static_cast<double>(json_object_get_int64(j)));
        return;
      case json_type_string:
        ScriptValue_InitText(
            out, ScriptText_CreateN(json_object_get_string(j), static_cast<uint32_t>(json_object_get_string_len(j))));
        return;
      case json_type_object:
        ScriptValue_InitReal(out, Map(j));
        Ds_SetNestedMark(out, true);
        return;
      case json_type_array:
        ScriptValue_InitReal(out, List(j));
        Ds_SetNestedMark(out, false);
        return;
      default: ScriptValue_InitReal(out, 0); return;
    }
  }

  int32_t Map(json_object* object) {
    auto* map = new CDS_Map();
    json_object_object_foreach(object, key, member) {
      if (Stopped()) break;
      if (member == nullptr || json_object_get_type(member) == json_type_null) continue;
      ScriptValue k, v;
      ScriptValue_InitString(&k, key);
      Value(member, &v);
      if (!map->Add(&k, &v)) Ds_DestroyNested(&v);  // a repeated key keeps its first value
      ScriptValue_Free(&k);
      ScriptValue_Free(&v);
    }
    const int32_t id = DsMap_NewSlot();  // after its nested structures took theirs
    Ds_Store(kDsMap, id, map);
    return id;
  }

  int32_t List(json_object* array) {
    auto* list = new CDS_List();
    for (size_t i = 0, n = json_object_array_length(array); i < n && !Stopped(); ++i) {
      ScriptValue v;
      Value(json_object_array_get_idx(array, i), &v);  // a null element is real 0
      list->Add(&v);
      ScriptValue_Free(&v);
    }
    const int32_t id = DsList_NewSlot();
    Ds_Store(kDsList, id, list);
    return id;
  }
};

// The parse of the value that begins the text, fed to the parser in pieces (it keeps its place from one to
// the next) with a look at the shut-down signal between two. Null when it does not parse, when the signal
// came (the run is ending), or, when whole, when anything but blanks follows the value.
json_object* ParseInPieces(const std::string& text, bool whole) {
  json_tokener* tokener = json_tokener_new();
  VMLongLoop loop(1);
  json_object* root = nullptr;
  json_tokener_error error = json_tokener_continue;
  size_t end = 0;
  for (size_t at = 0; error == json_tokener_continue && at < text.size();) {
    if (at != 0 && loop.Ending()) break;
    size_t piece = std::min(kParsePiece, text.size() - at);
    root = json_tokener_parse_ex(tokener, text.data() + at, static_cast<int>(piece));
    error = json_tokener_get_error(tokener);
    end = at + json_tokener_get_parse_end(tokener);
    at += piece;
  }
  bool parsed = error == json_tokener_success;
  for (size_t at = end; parsed && whole && at < text.size(); ++at)
    parsed = std::isspace(static_cast<unsigned char>(text[at])) != 0;
  json_tokener_free(tokener);
  if (!parsed && root != nullptr) {
    json_object_put(root);
    root = nullptr;
  }
  return root;
}

int32_t MapFromRoot(json_object* root) {
  if (root == nullptr) return -1;
  int32_t id = json_object_get_type(root) == json_type_object ? Decoder().Map(root) : -1;
  json_object_put(root);
  return id;
}

}  // namespace

bool Json_MapToText(int32_t mapId, std::string* out) {
  out->clear();
  CDS_Map* map = DsMap_Get(mapId);
  if (map == nullptr) return false;
  Encoder encoder;
  json_object* object = encoder.Map(map);
  *out = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
  json_object_put(object);
  return true;
}

int32_t Json_TextToMap(const char* text, int32_t target) {
  (void)target;
  if (text == nullptr) return -1;
  return MapFromRoot(ParseInPieces(text, false));
}

namespace {

// A wrapped text counts only when it gives the one member it was wrapped into: a text cannot bring in
// members of its own by closing the wrapper's quotes.
json_object* ParseWrapped(const std::string& text) {
  json_object* root = ParseInPieces(text, true);
  if (root == nullptr) return nullptr;
  if (json_object_get_type(root) == json_type_object && json_object_object_length(root) == 1 &&
      json_object_object_get_ex(root, "default", nullptr))
    return root;
  json_object_put(root);
  return nullptr;
}

}  // namespace

int32_t Json_DecodeText(const char* text) {
  std::string plain = text != nullptr ? text : "";
  size_t first = 0, last = plain.size();
  while (first < last && std::isspace(static_cast<unsigned char>(plain[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(plain[last - 1]))) --last;
  bool object = last > first && plain[first] == '{' && plain[last - 1] == '}';
  bool array = last > first && plain[first] == '[' && plain[last - 1] == ']';
  json_object* root = nullptr;
  uint32_t cuts = Run_Cuts();
  if (object)
    root = ParseInPieces(plain, false);
  else if (array)
    root = ParseWrapped("{ \"default\" : " + plain + " }");
  else
    root = ParseWrapped("{ \"default\" : \"" + plain + "\" }");
  // What does not parse becomes the text itself, when the text can stand inside quotes (a parse the
  // shut-down signal cut short is not tried again: the run is ending).
  if (root == nullptr && Run_Cuts() == cuts) root = ParseWrapped("{ \"default\" : \"" + plain + "\" }");
  return MapFromRoot(root);
}

int32_t Json_DecodeReal(double value) {
  char text[400];  // "%.2f" of the largest double
  std::snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", value);
  return MapFromRoot(json_tokener_parse(text));
}
