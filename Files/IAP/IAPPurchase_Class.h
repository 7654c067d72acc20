// CIAPPurchase: a purchase as the store reported it, filled from the store's JSON reply and written out
// into a ds_map for the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

// A purchase counts as bought only in this state; a new record has kIAPStateNew.
constexpr int32_t kIAPStatePurchased = 0;
constexpr int32_t kIAPStateNew = -2;

class CIAPPurchase {
 public:
  // Becomes a copy of other, every field.
  void CopyFrom(const CIAPPurchase& other);
  // The members "orderId", "productId", "purchaseState", "purchaseTime" (truncated), "purchaseToken",
  // "response", "developerPayload" and "receipt" (names in any case; null values skipped). Returns the
  // member "purchaseIndex", -1 without one.
  int32_t ReadFromJson(json_object* object);
  // Empties the map, then adds "product", "order", "receipt", "payload", "token" (texts, empty when not
  // set), "status" (the state), "time" and "response".
  void WriteToMap(int32_t mapId) const;

  std::optional<std::string> order, product, receipt, token, payload;
  int32_t response = 0;
  int32_t time = 0;
  int32_t state = kIAPStateNew;
};
