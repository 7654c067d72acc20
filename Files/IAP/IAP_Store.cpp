// The store module: tables, state, request submission and deferral, the locked queue of store results and
// the pump that hands each result to the game.
#include "Files/IAP/IAP_Store.h"

#include <json-c/json.h>
#include <strings.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Files/Base/VCL.h"
#include "Files/Function/Function_Json.h"
#include "Files/IAP/IAPProduct_Class.h"
#include "Files/IAP/IAPPurchase_Class.h"
#include "Files/IAP/IAP_Map.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Convert.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"

namespace {

// Results are numbered differently from requests: a purchase goes out as 1 and is answered by
// result type 2, a consume goes out as 2 and comes back as 3, product details go out as 3 and come
// back as 1.
enum RequestType : int32_t { kActivate = 0, kPurchase = 1, kConsume = 2, kProductDetails = 3, kRestore = 4 };

struct Request {
  int32_t type;
  std::string product, payload;
  // The slot IAP_Acquire reserved, handed on to the back end; the other requests leave it at -1.
  int32_t purchaseIndex = -1;
};

struct JsonRelease {
  // Gives up the reference that parsing handed out, so a reply is freed together with its Result.
  void operator()(json_object* object) const { json_object_put(object); }
};
using JsonObject = std::unique_ptr<json_object, JsonRelease>;

// A store result: its type, the status (type 0) or result (type 4), and the parsed reply (types 1 to 3).
struct Result {
  int32_t type;
  double value = 0.0;
  JsonObject json;
};

const IAPStoreBackEnd* g_BackEnd = nullptr;
int32_t g_State = kIAPStoreNotActivated;
// Held by pointer, so an address from IAP_GetProduct stays good while the vector grows; IAP_Reset
// ends it.
std::vector<std::unique_ptr<CIAPProduct>> g_Products;
// A removed purchase leaves its slot null instead of being erased, because slot numbers are held
// by the game and the back end and the later ones must not shift.
std::vector<std::unique_ptr<CIAPPurchase>> g_Purchases;  // null: an empty slot
std::deque<Request> g_Deferred;
// Guards g_Events alone. The state, the tables and the deferred requests are used without a lock,
// so they must stay on the thread that dispatches.
std::mutex g_EventsLock;  // "comsiapevents": the back end may post from its own thread
std::deque<Result> g_Events;

const IAPStoreBackEnd& BackEnd() { return g_BackEnd != nullptr ? *g_BackEnd : IAP_PlatformBackEnd(); }

void Billing(const char* format, const char* text = nullptr) { g_OutputConsole->Output(format, text); }

void Post(Result result) {
  std::lock_guard<std::mutex> lock(g_EventsLock);
  g_Events.push_back(std::move(result));
}

void PostJson(int32_t type, const char* json, const char* malformed) {
  json_object* object = json != nullptr ? json_tokener_parse(json) : nullptr;
  // Valid JSON that is no object, such as [1], is refused as well, because the readers walk object
  // members.
  if (object == nullptr || !json_object_is_type(object, json_type_object)) {
    // object is null when parsing failed, which json_object_put accepts.
    json_object_put(object);
    g_OutputConsole->Output(malformed, json != nullptr ? json : "");
    return;
  }
  Post({type, 0.0, JsonObject(object)});
}

int32_t ReservePurchaseSlot() {
  // The lowest empty slot is used again: with slots 0 to 2 and slot 1 null the answer is 1, with
  // none null it is 3. The fresh record marks the slot as taken at once.
  for (size_t i = 0; i < g_Purchases.size(); ++i) {
    if (g_Purchases[i] == nullptr) {
      g_Purchases[i] = std::make_unique<CIAPPurchase>();
      return static_cast<int32_t>(i);
    }
  }
  g_Purchases.push_back(std::make_unique<CIAPPurchase>());
  return static_cast<int32_t>(g_Purchases.size() - 1);
}

int32_t AppendProduct() {
  g_Products.push_back(std::make_unique<CIAPProduct>());
  return static_cast<int32_t>(g_Products.size() - 1);
}

int32_t ProductById(const std::string& id) {
  for (size_t i = 0; i < g_Products.size(); ++i)
    if (g_Products[i]->id == id) return static_cast<int32_t>(i);
  return -1;
}

// The state is set before the back end is called. A result posted during that call only joins the
// queue, so the state holds until a dispatch processes it.
void Execute(const Request& r) {
  const IAPStoreBackEnd& store = BackEnd();
  switch (r.type) {
    case kActivate:
      g_State = kIAPStoreActivating;
      store.activate();
      break;
    case kPurchase:
      g_State = kIAPStoreBusy;
      store.purchase(r.product.c_str(), r.payload.c_str(), r.purchaseIndex);
      break;
    case kConsume:
      g_State = kIAPStoreBusy;
      store.consume(r.product.c_str());
      break;
    case kProductDetails:
      g_State = kIAPStoreBusy;
      store.productDetails(r.product.c_str());
      break;
    case kRestore:
      g_State = kIAPStoreRestoring;
      store.restore();
      break;
    default:
      g_State = kIAPStoreReady;
      break;
  }
}

void Submit(Request r) {
  bool activate = r.type == kActivate;
  switch (g_State) {
    case kIAPStoreNotActivated:
    case kIAPStoreUnavailable:
      if (activate)
        Execute(r);
      else
        Billing("BILLING: Request ignored; Store is not available\n");
      break;
    case kIAPStoreActivating:
    case kIAPStoreBusy:
      Billing("BILLING: Request deferred, store isn't available right now\n");
      // Deferred requests wait for Ready, which takes them in the order they were made.
      g_Deferred.push_back(std::move(r));
      break;
    case kIAPStoreReady:
      if (activate)
        Billing("BILLING: Activate request ignored; Store has already loaded\n");
      else
        Execute(r);
      break;
    default:  // restoring: dropped
      break;
  }
}

// The store can take a request again: the oldest deferred one goes.
void Ready() {
  g_State = kIAPStoreReady;
  if (g_Deferred.empty()) return;
  Request r = std::move(g_Deferred.front());
  // One request goes per call, since Execute makes the store busy again. With purchases A and B
  // deferred during activation, status 0 sends A, and the reply to A sends B.
  g_Deferred.pop_front();
  g_OutputConsole->Output("BILLING: Executing deferred request=%d\n", r.type);
  Execute(r);
}

void ReadProductData(CDS_Map* map, json_object* json) {
  CIAPProduct reply;
  reply.ReadFromJson(json);
  int32_t index = -1;
  if (reply.id) {
    // A reply for an id not in the table adds a product, so the store can report products the game
    // never loaded.
    index = ProductById(*reply.id);
    if (index < 0) index = AppendProduct();
    g_Products[index]->CopyFrom(reply);
    g_Products[index]->verified = true;
  }
  map->AddPair("product", 0.0, reply.id ? reply.id->c_str() : nullptr);
  map->AddPair("index", index, nullptr);
}

bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b, bool ignoreCase) {
  // Unset texts match nothing, not even each other; otherwise a reply without an order id would
  // land on the first purchase that has none.
  if (!a || !b) return false;
  return ignoreCase ? strcasecmp(a->c_str(), b->c_str()) == 0 : *a == *b;
}

// The slot a purchase reply goes into: the slot it names when that holds the same product, else the
// purchase with its order id, else a purchased one of its product, else a new slot.
int32_t SlotForPurchase(const CIAPPurchase& reply, int32_t named) {
  auto slots = static_cast<int32_t>(g_Purchases.size());
  // The number comes from the reply, so its range and the slot are checked before use. A record
  // fresh from IAP_Acquire has a product but no order id yet, so the order search below could not
  // find it.
  if (named >= 0 && named < slots && g_Purchases[named] != nullptr &&
      SameText(g_Purchases[named]->product, reply.product, true))
    return named;
  for (int32_t i = 0; i < slots; ++i)
    if (g_Purchases[i] != nullptr && SameText(g_Purchases[i]->order, reply.order, false)) return i;
  // Requiring the purchased state keeps a record that still waits for its own reply from being
  // taken over by another purchase of the same product.
  for (int32_t i = 0; i < slots; ++i)
    if (g_Purchases[i] != nullptr && g_Purchases[i]->state == kIAPStatePurchased &&
        SameText(g_Purchases[i]->product, reply.product, false))
      return i;
  return ReservePurchaseSlot();
}

void ReadPurchaseData(CDS_Map* map, json_object* json) {
  CIAPPurchase reply;
  int32_t index = reply.ReadFromJson(json);
  // Without a product nothing is stored, and the event carries the index the reply named, or -1.
  if (reply.product) {
    index = SlotForPurchase(reply, index);
    g_Purchases[index]->CopyFrom(reply);
  }
  map->AddPair("index", index, nullptr);
  map->AddPair("response", reply.response, nullptr);
}

void ReadConsumeData(CDS_Map* map, json_object* json) {
  std::optional<std::string> product, token;
  bool consumed = false;
  json_object_object_foreach(json, name, value) {
    // The strcasecmp on "consumed" needs a text, so nulls are skipped; json-c writes a JSON true
    // out as "true", so it counts like the string.
    if (value == nullptr) continue;
    if (strcasecmp(name, "productId") == 0)
      product = json_object_get_string(value);
    else if (strcasecmp(name, "token") == 0)
      token = json_object_get_string(value);
    else if (strcasecmp(name, "consumed") == 0)
      consumed = strcasecmp(json_object_get_string(value), "true") == 0;
  }
  if (product && consumed) {
    g_OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product->c_str());
    for (size_t i = 0; i < g_Purchases.size(); ++i) {
      CIAPPurchase* p = g_Purchases[i].get();
      // The token tells several purchases of one product apart; two unset tokens compare equal.
      if (p != nullptr && p->product == product && p->token == token) {
        g_OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
        g_Purchases[i].reset();
      }
    }
  }
  map->AddPair("product", 0.0, product ? product->c_str() : nullptr);
  map->AddPair("consumed", consumed ? 1.0 : 0.0, nullptr);
}

// Takes a result in: tables and state, the keys its event carries, and the next deferred request.
void ProcessResult(CDS_Map* map, const Result& r) {
  switch (r.type) {
    case 0:
      // A non-zero status returns before Ready, so no deferred request is sent to a store that
      // failed to start.
      if (r.value != 0.0) {
        g_State = kIAPStoreUnavailable;
        return;
      }
      break;
    case 1:
      ReadProductData(map, r.json.get());
      // Product replies may come in while the store is still activating; only the status may end
      // that phase.
      if (g_State == kIAPStoreActivating) return;
      break;
    case 2:
      ReadPurchaseData(map, r.json.get());
      // A restore can bring many purchase replies. They fill the table but leave the state alone
      // until the restore result, type 4, reaches Ready.
      if (g_State == kIAPStoreActivating || g_State == kIAPStoreRestoring) return;
      break;
    case 3:
      ReadConsumeData(map, r.json.get());
      break;
    case 4:
      break;
    default:
      return;
  }
  Ready();
}

}  // namespace

void IAP_SetBackEnd(const IAPStoreBackEnd* backEnd) { g_BackEnd = backEnd; }

void IAP_PostStatus(int32_t status) { Post({0, static_cast<double>(status), nullptr}); }
void IAP_PostProductData(const char* json) {
  PostJson(1, json, "BILLING: FATAL ERROR Product details data malformed %s\n");
}
void IAP_PostPurchaseData(const char* json) { PostJson(2, json, "BILLING: FATAL ERROR Purchase data malformed %s\n"); }
void IAP_PostConsumeData(const char* json) { PostJson(3, json, "BILLING: FATAL ERROR Consume data malformed %s\n"); }
void IAP_PostRestoreResult(int32_t result) { Post({4, static_cast<double>(result), nullptr}); }

void IAP_Reset() {
  g_State = kIAPStoreNotActivated;
  g_Products.clear();
  g_Purchases.clear();
  g_Deferred.clear();
  // Results still waiting are dropped too, so they cannot refill the emptied tables at the next
  // dispatch.
  std::lock_guard<std::mutex> lock(g_EventsLock);
  g_Events.clear();
}

int32_t IAP_GetState() { return g_State; }

int32_t IAP_FindProduct(const ScriptValue* product) {
  if (ScriptValue_Kind(product) == kValueString) return product->text != nullptr ? ProductById(product->text) : -1;
  // Anything but a text is taken as a number and rounded to an index.
  int32_t index = Real_RoundInt32(ScriptValue_NumberOrZero(product));
  return index >= 0 && index < IAP_ProductCount() ? index : -1;
}

int32_t IAP_ProductCount() { return static_cast<int32_t>(g_Products.size()); }
CIAPProduct* IAP_GetProduct(int32_t index) {
  return index >= 0 && index < IAP_ProductCount() ? g_Products[index].get() : nullptr;
}

int32_t IAP_FindPurchase(const ScriptValue* purchase) {
  if (ScriptValue_Kind(purchase) == kValueString) {
    if (purchase->text == nullptr) return -1;
    for (size_t i = 0; i < g_Purchases.size(); ++i)
      if (g_Purchases[i] != nullptr && g_Purchases[i]->order == purchase->text) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t slot = Real_RoundInt32(ScriptValue_NumberOrZero(purchase));
  // IAP_GetPurchase answers null both out of range and for an empty slot, so either gives -1.
  return IAP_GetPurchase(slot) != nullptr ? slot : -1;
}

int32_t IAP_PurchaseSlotCount() { return static_cast<int32_t>(g_Purchases.size()); }
CIAPPurchase* IAP_GetPurchase(int32_t slot) {
  return slot >= 0 && slot < IAP_PurchaseSlotCount() ? g_Purchases[slot].get() : nullptr;
}

void IAP_LoadProducts(const ScriptValue* products) {
  if (products == nullptr) return;
  if (ScriptValue_Kind(products) == kValueReal) {
    CDS_List* list = DsList_Get(Real_RoundInt32(products->real));
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
      // A negative entry names no map and adds no product.
      double map = ScriptValue_NumberOrZero(list->Get(i));
      if (map >= 0) g_Products[AppendProduct()]->ReadFromMap(Real_RoundInt32(map));
    }
  } else if (ScriptValue_Kind(products) == kValueString && products->text != nullptr) {
    // The text decodes into a temporary map whose keys are product ids and whose values are the
    // ids of nested maps with the details.
    int32_t decoded = Json_DecodeText(products->text);
    CDS_Map* map = DsMap_Get(decoded);
    if (map == nullptr) return;
    MapHashIterator entries(map);
    while (MapEntry* e = entries.Next()) {
      CIAPProduct& product = *g_Products[AppendProduct()];
      // Set before the nested map is read, so the key remains the id unless that map has an "id"
      // text of its own.
      if (ScriptValue_Kind(&e->key) == kValueString) product.id = e->key.text != nullptr ? e->key.text : "";
      if (ScriptValue_Kind(&e->value) == kValueReal && e->value.real >= 0)
        product.ReadFromMap(Real_RoundInt32(e->value.real));
    }
    // The products hold their own copies of the texts, so the decoded maps can go: the nested ones
    // first, while the outer map still lists them.
    map->DestroyNested();
    Ds_Destroy(kDsMap, decoded);
  }
}

void IAP_Activate() { Submit({kActivate}); }

int32_t IAP_Acquire(int32_t product, const char* payload) {
  // Reserved before submitting, because the request carries the slot number. The product index
  // must be a valid one, as it is not checked here.
  int32_t slot = ReservePurchaseSlot();
  const std::optional<std::string>& id = g_Products[product]->id;
  g_Purchases[slot]->product = id;
  Submit({kPurchase, id.value_or(""), payload != nullptr ? payload : "", slot});
  return slot;
}

void IAP_Consume(int32_t product) { Submit({kConsume, g_Products[product]->id.value_or("")}); }

void IAP_RestoreAll() { Submit({kRestore}); }

bool IAP_IsPurchased(const char* productId) {
  for (const auto& p : g_Purchases)
    if (p != nullptr && p->state == kIAPStatePurchased && p->product == productId) return true;
  return false;
}

void IAP_ProductDetails(int32_t product, int32_t mapId) {
  CIAPProduct& p = *g_Products[product];
  // The reply is taken in by a later dispatch, so the map written below holds what is known now,
  // with "verified" 0.
  if (!p.verified) Submit({kProductDetails, p.id.value_or("")});
  p.WriteToMap(mapId);
}

void IAP_DispatchAsyncEvents() {
  std::deque<Result> taken;
  {
    std::lock_guard<std::mutex> lock(g_EventsLock);
    // Swapping keeps the lock short: events run without it, so a back end can post meanwhile, and
    // what it posts waits for the next call.
    taken.swap(g_Events);
  }
  for (const Result& r : taken) {
    auto* map = new CDS_Map;
    map->AddPair("type", r.type, nullptr);
    if (r.type == 0) map->AddPair("status", r.value, nullptr);
    if (r.type == 4) map->AddPair("result", r.value, nullptr);
    const int32_t id = DsMap_NewSlot();
    Ds_Store(kDsMap, id, map);
    // Read before the event runs, since the game's code may destroy the map and leave this pointer
    // dangling.
    uint32_t serial = map->serial;
    // Done before the event is raised, so the game's handler already sees the updated tables and
    // state.
    ProcessResult(map, r);
    g_AsyncLoad = id;
    g_IAPData = id;
    Run_RaiseAsyncEvent(kAsyncIap);
    // The serial guards against the id having passed to another map during the event; that one
    // must survive.
    DsMap_DestroyIfSame(id, serial);
    g_AsyncLoad = -1;
  }
}
