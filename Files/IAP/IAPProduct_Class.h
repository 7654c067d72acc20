// CIAPProduct: a product the game offers in a store, filled from the store's JSON reply or from a game's
// ds_map, and written out into a ds_map for the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

class CIAPProduct {
 public:
  // Copies the five texts; the verified flag stays.
  void CopyFrom(const CIAPProduct& other);
  // The string members "productId", "title", "price", "description" and "type" (names in any case); other
  // members, and members whose value is not a JSON string, change nothing.
  void ReadFromJson(json_object* object);
  // The map's "id", "title", "description" (texts), "price" (a text as it is, a real as "%.2f") and "type"
  // (else "itemType"); a key that is missing or of another kind changes nothing.
  void ReadFromMap(int32_t mapId);
  // Empties the map, then adds "id" (always), "title", "description", "price" and "type" (when set) and
  // "verified" (1 or 0).
  void WriteToMap(int32_t mapId) const;

  std::optional<std::string> id, title, description, price, type;
  bool verified = false;  // the store's details for it have arrived
};
