// JSON text to and from ds_maps through json-c.
#include "Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

int32_t MapFromJson(json_object* object);
int32_t ListFromJson(json_object* array);

// A member or element as a value (raw storage); nested objects and arrays become owned structures.
void ValueFromJson(json_object* j, ScriptValue* out) {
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
      ScriptValue_InitReal(out, MapFromJson(j));
      Ds_SetNestedMark(out, true);
      return;
    case json_type_array:
      ScriptValue_InitReal(out, ListFromJson(j));
      Ds_SetNestedMark(out, false);
      return;
    default: ScriptValue_InitReal(out, 0); return;
  }
}

int32_t MapFromJson(json_object* object) {
  auto* map = new CDS_Map();
  json_object_object_foreach(object, key, member) {
    if (member == nullptr || json_object_get_type(member) == json_type_null) continue;
    ScriptValue k, v;
    ScriptValue_InitString(&k, key);
    ValueFromJson(member, &v);
    if (!map->Add(&k, &v)) Ds_DestroyNested(&v);  // a repeated key keeps its first value
    ScriptValue_Free(&k);
    ScriptValue_Free(&v);
  }
  const int32_t id = DsMap_NewSlot();  // after its nested structures took theirs
  Ds_Store(kDsMap, id, map);
  return id;
}

int32_t ListFromJson(json_object* array) {
  auto* list = new CDS_List();
  for (size_t i = 0, n = json_object_array_length(array); i < n; ++i) {
    ScriptValue v;
    ValueFromJson(json_object_array_get_idx(array, i), &v);  // a null element is real 0
    list->Add(&v);
    ScriptValue_Free(&v);
  }
  const int32_t id = DsList_NewSlot();
  Ds_Store(kDsList, id, list);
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
  json_object* root = json_tokener_parse(text);
  if (root == nullptr) return -1;
  int32_t id = json_object_get_type(root) == json_type_object ? MapFromJson(root) : -1;
  json_object_put(root);
  return id;
}

namespace {

// The parse of a whole text; null when it does not parse, or when it holds anything but blanks after
// the value.
json_object* ParseWhole(const std::string& text) {
  json_tokener* tokener = json_tokener_new();
  json_object* root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
  bool whole = json_tokener_get_error(tokener) == json_tokener_success;
  for (size_t at = json_tokener_get_parse_end(tokener); whole && at < text.size(); ++at)
    whole = std::isspace(static_cast<unsigned char>(text[at])) != 0;
  json_tokener_free(tokener);
  if (!whole && root != nullptr) {
    json_object_put(root);
    root = nullptr;
  }
  return root;
}

// A wrapped text counts only when it gives the one member it was wrapped into: a text cannot bring in
// members of its own by closing the wrapper's quotes.
json_object* ParseWrapped(const std::string& text) {
  json_object* root = ParseWhole(text);
  if (root == nullptr) return nullptr;
  if (json_object_get_type(root) == json_type_object && json_object_object_length(root) == 1 &&
      json_object_object_get_ex(root, "default", nullptr))
    return root;
  json_object_put(root);
  return nullptr;
}

int32_t MapFromRoot(json_object* root) {
  if (root == nullptr) return -1;
  int32_t id = json_object_get_type(root) == json_type_object ? MapFromJson(root) : -1;
  json_object_put(root);
  return id;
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
  if (object)
    root = json_tokener_parse(plain.c_str());
  else if (array)
    root = ParseWrapped("{ \"default\" : " + plain + " }");
  else
    root = ParseWrapped("{ \"default\" : \"" + plain + "\" }");
  // What does not parse becomes the text itself, when the text can stand inside quotes.
  if (root == nullptr) root = ParseWrapped("{ \"default\" : \"" + plain + "\" }");
  return MapFromRoot(root);
}

int32_t Json_DecodeReal(double value) {
  char text[400];  // "%.2f" of the largest double
  std::snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", value);
  return MapFromRoot(json_tokener_parse(text));
}
