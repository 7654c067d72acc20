// The product record: JSON and ds_map forms.
#include "Files/IAP/IAPProduct_Class.h"

#include <json-c/json.h>
#include <strings.h>

#include <cstdio>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/IAP/IAP_Map.h"
#include "Files/Support/Support_DsMap.h"

namespace {

// The text of a map value that holds one.
bool TextOf(const ScriptValue* v, std::optional<std::string>* out) {
  // Any other case leaves *out as it was and answers false, which lets ReadFromMap keep an earlier
  // text or try a second key.
  if (v == nullptr || ScriptValue_Kind(v) != kValueString) return false;
  *out = v->text != nullptr ? v->text : "";
  return true;
}

// An unset text adds no key, while a set but empty one is still added.
void AddIfSet(CDS_Map* map, const char* key, const std::optional<std::string>& text) {
  if (text) map->AddPair(key, 0.0, text->c_str());
}

}  // namespace

void CIAPProduct::CopyFrom(const CIAPProduct& other) {
  // Assigning an unset text clears the one held here, so no older text survives beside the new
  // ones.
  id = other.id;
  title = other.title;
  description = other.description;
  price = other.price;
  type = other.type;
}

void CIAPProduct::ReadFromJson(json_object* object) {
  json_object_object_foreach(object, name, value) {
    // A JSON null arrives as a null pointer, which json-c does not count as a string, so it is
    // skipped too.
    if (!json_object_is_type(value, json_type_string)) continue;
    const char* text = json_object_get_string(value);
    if (strcasecmp(name, "productId") == 0)
      id = text;
    else if (strcasecmp(name, "title") == 0)
      title = text;
    else if (strcasecmp(name, "price") == 0)
      price = text;
    else if (strcasecmp(name, "description") == 0)
      description = text;
    else if (strcasecmp(name, "type") == 0)
      type = text;
  }
}

void CIAPProduct::ReadFromMap(int32_t mapId) {
  CDS_Map* map = DsMap_Get(mapId);
  if (map == nullptr) {
    Ds_ReportMissing();
    return;
  }
  TextOf(IAP_MapValue(map, "id"), &id);
  TextOf(IAP_MapValue(map, "title"), &title);
  TextOf(IAP_MapValue(map, "description"), &description);
  const ScriptValue* p = IAP_MapValue(map, "price");
  if (p != nullptr && ScriptValue_Kind(p) == kValueReal) {
    char text[64];
    // A real 4.5 becomes "4.50"; snprintf cuts a result too long for the buffer at 63 characters.
    std::snprintf(text, sizeof text, "%.2f", p->real);
    price = text;
  } else {
    // p may still be null here, which TextOf turns down, leaving the price alone.
    TextOf(p, &price);
  }
  // "itemType" is looked up only when "type" holds no text; an empty "type" text counts as found.
  if (!TextOf(IAP_MapValue(map, "type"), &type)) TextOf(IAP_MapValue(map, "itemType"), &type);
}

void CIAPProduct::WriteToMap(int32_t mapId) const {
  CDS_Map* map = IAP_ClearedMap(mapId);
  if (map == nullptr) return;
  map->AddPair("id", 0.0, id ? id->c_str() : "");
  AddIfSet(map, "title", title);
  AddIfSet(map, "description", description);
  AddIfSet(map, "price", price);
  AddIfSet(map, "type", type);
  map->AddPair("verified", verified ? 1.0 : 0.0, nullptr);
}
