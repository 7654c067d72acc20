// In-app purchases: the product and purchase tables, the store's state, the requests that wait until the
// store can take them, and the store's results, which reach the game as the asynchronous event 66.
//
// A store back end does the talking to a store: the module calls its five operations, and it answers only
// through the result entry points below, from any thread (the event queue is locked). This platform's back
// end has no store: activating answers at once that the store is unavailable.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

class CIAPProduct;
class CIAPPurchase;

// Store states.
constexpr int32_t kIAPStoreNotActivated = -2;
constexpr int32_t kIAPStoreUnavailable = -1;
constexpr int32_t kIAPStoreActivating = 0;
constexpr int32_t kIAPStoreReady = 1;
constexpr int32_t kIAPStoreBusy = 2;  // a purchase, consume or details request is with the store
constexpr int32_t kIAPStoreRestoring = 3;

struct IAPStoreBackEnd {
  void (*activate)();
  void (*purchase)(const char* product, const char* payload, int32_t purchaseIndex);
  void (*consume)(const char* product);
  void (*productDetails)(const char* product);
  void (*restore)();
};
// This platform's back end.
const IAPStoreBackEnd& IAP_PlatformBackEnd();
// Puts another back end in place (tests); null goes back to the platform's.
void IAP_SetBackEnd(const IAPStoreBackEnd* backEnd);

// Result entry points. A JSON text that does not parse into an object posts nothing and is reported on the
// game's output console.
void IAP_PostStatus(int32_t status);
void IAP_PostProductData(const char* json);
void IAP_PostPurchaseData(const char* json);
void IAP_PostConsumeData(const char* json);
void IAP_PostRestoreResult(int32_t result);

// A new run: the store not activated, no products, purchases, requests or results.
void IAP_Reset();
int32_t IAP_GetState();

// The products: by index or id (a real is rounded and must name one; a text must equal an id, case
// counting); -1 for none.
int32_t IAP_FindProduct(const ScriptValue* product);
int32_t IAP_ProductCount();
CIAPProduct* IAP_GetProduct(int32_t index);
// The purchases: by slot (a real rounded, naming a filled slot) or order id; -1 for none.
int32_t IAP_FindPurchase(const ScriptValue* purchase);
int32_t IAP_PurchaseSlotCount();
CIAPPurchase* IAP_GetPurchase(int32_t slot);  // null for an empty slot

// What the built-ins ask of the store.
// Appends products: a real names a ds_list of ds_map ids, a text is JSON whose members are the products.
void IAP_LoadProducts(const ScriptValue* products);
void IAP_Activate();
// Reserves a purchase slot for the product and asks the store for it; the slot.
int32_t IAP_Acquire(int32_t product, const char* payload);
void IAP_Consume(int32_t product);
void IAP_RestoreAll();
// True when a purchase of exactly that product id is in the purchased state.
bool IAP_IsPurchased(const char* productId);
// Writes the product into the map, asking the store for its details first while they have not arrived.
void IAP_ProductDetails(int32_t product, int32_t mapId);

// The asynchronous pass's first step: every result posted so far becomes async_load (and iap_data) for the
// event 66, after the module has taken it in.
void IAP_DispatchAsyncEvents();
