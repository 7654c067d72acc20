// The purchase record: JSON and ds_map forms.
#include "Files/IAP/IAPPurchase_Class.h"

#include <json-c/json.h>
#include <strings.h>

#include "Files/IAP/IAP_Map.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_DsMap.h"

void CIAPPurchase::CopyFrom(const CIAPPurchase& other) { *this = other; }

int32_t CIAPPurchase::ReadFromJson(json_object* object) {
  // The index is a hint for the caller about the slot, not a field of the record, so it is
  // returned instead of stored.
  int32_t index = -1;
  json_object_object_foreach(object, name, value) {
    // json-c gives a null text for a null value, and a std::string cannot be built from a null
    // pointer.
    if (value == nullptr) continue;
    // Unlike the product reader, this one demands no string type: json-c writes other values out
    // as text, so a numeric orderId 12 is stored as "12".
    if (strcasecmp(name, "orderId") == 0)
      order = json_object_get_string(value);
    else if (strcasecmp(name, "productId") == 0)
      product = json_object_get_string(value);
    else if (strcasecmp(name, "purchaseState") == 0)
      state = json_object_get_int(value);
    else if (strcasecmp(name, "purchaseTime") == 0)
      time = Real_TruncInt32(json_object_get_double(value));
    else if (strcasecmp(name, "purchaseToken") == 0)
      token = json_object_get_string(value);
    else if (strcasecmp(name, "response") == 0)
      response = json_object_get_int(value);
    else if (strcasecmp(name, "developerPayload") == 0)
      payload = json_object_get_string(value);
    else if (strcasecmp(name, "receipt") == 0)
      receipt = json_object_get_string(value);
    else if (strcasecmp(name, "purchaseIndex") == 0)
      index = json_object_get_int(value);
  }
  return index;
}

void CIAPPurchase::WriteToMap(int32_t mapId) const {
  CDS_Map* map = IAP_ClearedMap(mapId);
  if (map == nullptr) return;
  // The pairs carry pointers to the fields, so the loop copies no texts.
  for (const auto& [key, text] : {std::pair{"product", &product}, std::pair{"order", &order},
                                  std::pair{"receipt", &receipt}, std::pair{"payload", &payload},
                                  std::pair{"token", &token}})
    map->AddPair(key, 0.0, *text ? (*text)->c_str() : "");
  map->AddPair("status", state, nullptr);
  map->AddPair("time", time, nullptr);
  map->AddPair("response", response, nullptr);
}
