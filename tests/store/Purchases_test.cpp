// In-app purchases: the store states and request deferral, the store results reaching the game as the
// asynchronous event 66, the product and purchase tables, and the records' JSON and ds_map forms. With this
// platform's back end there is no store; a test back end here answers as a store would.
#include <json-c/json.h>

#include <algorithm>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Main.h"
#include "Files/Function/Function_IAP.h"
#include "Files/IAP/IAPProduct_Class.h"
#include "Files/IAP/IAPPurchase_Class.h"
#include "Files/IAP/IAP_Store.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_DsMap.h"
#include "Files/Support/Support_DsSequence.h"
#include "StoreFixture.h"
#include "support/OneReceiver.h"

namespace store {
namespace {

// The back end and the purchase state are process-wide, so each test initialises them in SetUp and
// must drop them again in TearDown. Otherwise a store set by one test would answer the next.
class Purchases : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Function_IAP_Init();
  }
  // Takes down in the reverse order of setup: the test's back end goes first, then the purchase
  // records, and only then the base fixture's state.
  void TearDown() override {
    IAP_SetBackEnd(nullptr);
    IAP_Reset();
    StoreTest::TearDown();
  }

  // A ds_list of product maps, each {"id": id}.
  static int32_t ProductList(const std::vector<std::string>& ids) {
    // The list holds map indices as reals, not the maps themselves, which is how a game script
    // would build it.
    auto* list = new CDS_List;
    for (const std::string& id : ids) {
      // Each pair is a key, a real and a text. A non-null text is the value and the real is then
      // ignored, so the 0.0 here is only a filler.
      int32_t map = DsMap_CreateFromPairs(1, "id", 0.0, id.c_str());
      ScriptValue v;
      ScriptValue_InitReal(&v, map);
      list->Add(&v);
    }
    return Ds_Add(kDsList, list);
  }
  static int32_t NewMap() { return Ds_Add(kDsMap, new CDS_Map); }
  // Walks every index below the table's count and counts those that still resolve to a map,
  // because a freed index stays inside the count. Comparing two results shows whether a call left
  // a map behind.
  static int32_t LiveMaps() {
    int32_t live = 0;
    for (int32_t id = 0; id < g_DsTables[kDsMap].count; ++id) live += DsMap_Get(id) != nullptr ? 1 : 0;
    return live;
  }
  // Hands over the text and clears it, so each check sees only what was printed since the previous
  // call. Calling it without using the result discards output that a later comparison must not
  // contain.
  static std::string Output(test::ConsoleCapture& c) {
    std::string text = c.output.text;
    c.output.text.clear();
    return text;
  }
};

// Follows the status through a failed activation: -2 before anything is asked, 0 while the answer
// is pending, and -1 once the asynchronous pass has delivered the failure.
TEST_F(Purchases, WithoutAStoreActivationFailsInTheNextFrame) {
  EXPECT_EQ(Call("iap_status", {}).Real(), -2);
  Call("iap_activate", {ProductList({"coins", "sword"})});
  EXPECT_EQ(Call("iap_status", {}).Real(), 0);
  EXPECT_EQ(Call("iap_store_status", {}).Real(), 0);
  std::vector<RaisedEvent> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subType, 66);
  // Type 0 marks an activation result, and its status of -1 is the same value iap_status gives
  // from then on.
  EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"type", "real 0"}, {"status", "real -1"}}));
  // The purchase data map stays allocated after the event, while g_AsyncLoad is valid only during
  // it and is back at -1.
  EXPECT_GE(g_IAPData, 0);
  EXPECT_EQ(g_AsyncLoad, -1);
  EXPECT_EQ(Call("iap_status", {}).Real(), -1);
  // Requests are ignored, yet a purchase still gets its slot.
  EXPECT_EQ(Call("iap_acquire", {"coins", "payload"}).Real(), 0);
  // The second request for the same product gets slot 1, not slot 0 again: an ignored purchase
  // still occupies its slot.
  EXPECT_EQ(Call("iap_acquire", {"coins", "payload"}).Real(), 1);
  EXPECT_EQ(Call("iap_consume", {"coins"}).Real(), 0);
  Call("iap_restore_all", {});
  // One line for each of the four requests above: two purchases, one consume and one restore.
  EXPECT_EQ(Output(consoles), "BILLING: Request ignored; Store is not available\n"
                              "BILLING: Request ignored; Store is not available\n"
                              "BILLING: Request ignored; Store is not available\n"
                              "BILLING: Request ignored; Store is not available\n");
  EXPECT_EQ(Call("iap_is_purchased", {"coins"}).Real(), 0);
  int32_t details = NewMap();
  EXPECT_EQ(Call("iap_purchase_details", {1, details}).Real(), 1);
  // The record of an ignored purchase is readable, but its status remains at -2 because no store
  // ever answered it.
  EXPECT_EQ(test::MapReal(DsMap_Get(details), "status"), -2);
  // Slots 0 and 1 are taken, so index 2 is the first one out of range and gives 0.
  EXPECT_EQ(Call("iap_purchase_details", {2, details}).Real(), 0);
  // Activating again is tried again.
  Call("iap_activate", {-1});
  EXPECT_EQ(Call("iap_status", {}).Real(), 0);
  EXPECT_EQ(AsyncPass().size(), 1u);
  EXPECT_EQ(Call("iap_status", {}).Real(), -1);
}

// Runs with the activation still pending, since no asynchronous pass is made. Argument and product
// checks must therefore come before any question of whether the store can take the request.
TEST_F(Purchases, ArgumentsAndUnknownProductsAreReported) {
  Call("iap_activate", {ProductList({"coins"})});
  Output(consoles);
  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* report;
  } cases[] = {
      {"iap_acquire", {"coins"}, "Illegal argument count"},
      {"iap_acquire", {0, "p"}, "Illegal argument to iap_acquire() - product_id must be a string"},
      {"iap_acquire", {"gold", "p"}, "BILLING(R): Error, product gold does not exist\n"},
      {"iap_consume", {0}, "Illegal argument to iap_consume() - product_id must be a string"},
      {"iap_consume", {"gold"}, "BILLING(R): Error, product gold does not exist\n"},
      {"iap_consume", {}, "Illegal argument count"},
      {"iap_is_purchased", {"a", "b"}, "Illegal argument count"},
      {"iap_enumerate_products", {}, "Illegal argument count"},
      {"iap_enumerate_products", {99}, "Data structure with index does not exist."},
      {"iap_product_details", {"coins"}, "Illegal argument count"},
      {"iap_purchase_details", {0}, "Illegal argument count"},
  };
  // The report must occur exactly once, but other text around it is allowed, so the whole output
  // is added to the failure message.
  for (const Case& c : cases) {
    Value result = Call(c.name, c.args);
    std::string output = Output(consoles);
    EXPECT_EQ(Count(output, c.report), 1) << c.name << ": " << output;
    // Only iap_acquire has a result that could be mistaken for a slot index, so a refused purchase
    // has to give -1 and not 0.
    if (std::string(c.name) == "iap_acquire") {
      EXPECT_EQ(result.Real(), -1) << output;
    }
  }
  // No refused purchase may leave a record behind, otherwise the next valid one would start at a
  // later slot.
  EXPECT_EQ(IAP_PurchaseSlotCount(), 0);
}

// The second activation adds to the products of the first instead of replacing them. A JSON
// member's key serves as the product's id unless its value is an object with an id of its own: "e"
// becomes "E", while "d" keeps its key although its value is just -1.
TEST_F(Purchases, ProductsLoadFromAListOrJsonAndEnumerateInOrder) {
  Call("iap_activate", {ProductList({"a", "b"})});
  // Counted after the first activation, whose list maps remain, so that a difference later can
  // come only from maps made while decoding the JSON.
  int32_t maps = LiveMaps();
  Call("iap_activate", {R"({"c": {"title": "Sea", "price": 2}, "d": -1, "e": {"id": "E"}})"});
  EXPECT_EQ(LiveMaps(), maps);  // the decoded JSON is gone
  auto* list = new CDS_List;
  int32_t listId = Ds_Add(kDsList, list);
  Call("iap_enumerate_products", {listId});
  std::vector<std::string> ids;
  for (int32_t i = 0; i < list->Size(); ++i) ids.push_back(list->Get(i)->text);
  // Leaves the first two ids alone, as their list order is part of the check. Upper case sorts
  // before lower case, hence E, c, d.
  std::sort(ids.begin() + 2, ids.end());  // the JSON members come in the map's order
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "E", "c", "d"}));
  Value name("c");
  CIAPProduct* c = IAP_GetProduct(IAP_FindProduct(&name.v));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->title, "Sea");
  // A numeric price is turned into text with two decimals, so 2 is kept as "2.00".
  EXPECT_EQ(c->price, "2.00");
}

// A store in this process: it records what it is asked, and the test answers through the entry points.
std::vector<std::string> g_Asked;
// The functions are matched by position: activate, purchase, consume, product details, restore.
// None of them answers; they just log the request, so the test decides when a reply is posted and
// what it says.
const IAPStoreBackEnd kTestStore = {
    [] { g_Asked.push_back("activate"); },
    [](const char* product, const char* payload, int32_t index) {
      g_Asked.push_back("purchase " + std::string(product) + " " + payload + " " + std::to_string(index));
    },
    [](const char* product) { g_Asked.push_back("consume " + std::string(product)); },
    [](const char* product) { g_Asked.push_back("details " + std::string(product)); },
    [] { g_Asked.push_back("restore"); },
};

class WithAStore : public Purchases {
 protected:
  // The back end has to be set before iap_activate, or the request would not reach the test store.
  // The test then starts with the activation unanswered and "activate" as the single entry of the
  // log.
  void SetUp() override {
    Purchases::SetUp();
    g_Asked.clear();
    IAP_SetBackEnd(&kTestStore);
    Call("iap_activate", {ProductList({"coins", "sword"})});
  }
  // Ready: the store answered the activation.
  void Activated() {
    // A posted status takes effect in the asynchronous pass, not at once. Both logs are cleared
    // afterwards, so tests compare only their own requests and messages.
    IAP_PostStatus(0);
    AsyncPass();
    g_Asked.clear();
    Output(consoles);
  }
  // Only posts the reply; the record changes in the next asynchronous pass. The index must be the
  // slot iap_acquire returned, or -1 for a purchase the game did not request. State 0 means
  // purchased, and the response of 7 is there to be recognised when it is passed on.
  static void Purchased(const std::string& product, const std::string& order, const std::string& token, int index) {
    IAP_PostPurchaseData(("{\"productId\": \"" + product + "\", \"orderId\": \"" + order + "\", \"purchaseToken\": \"" +
                          token + "\", \"purchaseState\": 0, \"response\": 7, \"purchaseIndex\": " +
                          std::to_string(index) + "}")
                             .c_str());
  }
};

// Two purchases made during activation are queued, and each is sent to the store in the order the
// game asked.
TEST_F(WithAStore, RequestsWaitWhileTheStoreIsBusyAndRunInTheirOrder) {
  EXPECT_EQ(g_Asked, (std::vector<std::string>{"activate"}));
  // The slot is given out at once, although the store has not seen the request yet, so the game
  // can already refer to the purchase.
  EXPECT_EQ(Call("iap_acquire", {"coins", "first"}).Real(), 0);
  EXPECT_EQ(Call("iap_acquire", {"sword", "second"}).Real(), 1);
  EXPECT_EQ(Output(consoles), "BILLING: Request deferred, store isn't available right now\n"
                              "BILLING: Request deferred, store isn't available right now\n");
  IAP_PostStatus(0);
  std::vector<RaisedEvent> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "real 0");
  // Status 2 means a request is being processed. Becoming ready released just one of the two
  // deferred requests, which is why a single line is printed below.
  EXPECT_EQ(Call("iap_status", {}).Real(), 2);
  EXPECT_EQ(Output(consoles), "BILLING: Executing deferred request=1\n");
  Purchased("coins", "o1", "t1", 0);
  events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values,
            (std::map<std::string, std::string>{{"type", "real 2"}, {"index", "real 0"}, {"response", "real 7"}}));
  // Ownership follows the purchase state of 0; the nonzero response does not prevent it.
  EXPECT_EQ(Call("iap_is_purchased", {"coins"}).Real(), 1);
  EXPECT_EQ(Call("iap_is_purchased", {"sword"}).Real(), 0);  // its record is still new
  Purchased("sword", "o2", "t2", 1);
  AsyncPass();
  // The payloads and slots were kept with the deferred requests: "first" still goes with slot 0
  // and "second" with slot 1.
  EXPECT_EQ(g_Asked, (std::vector<std::string>{"activate", "purchase coins first 0", "purchase sword second 1"}));
  // With both replies in and the queue empty, the store is ready again.
  EXPECT_EQ(Call("iap_status", {}).Real(), 1);
  // Ready: a second activation is refused.
  Call("iap_activate", {-1});
  EXPECT_TRUE(LinesInOrder(Output(consoles), {"BILLING: Activate request ignored; Store has already loaded\n"}));
  int32_t map = NewMap();
  // A purchase can be looked up by its order id as well as by its slot; "o2" finds the record in
  // slot 1.
  EXPECT_EQ(Call("iap_purchase_details", {"o2", map}).Real(), 1);
  EXPECT_EQ(test::MapReal(DsMap_Get(map), "status"), 0);
  EXPECT_EQ(test::MapReal(DsMap_Get(map), "response"), 7);
}

// Asking for an unverified product's details returns what is known and also sends a request to the
// store. Once the reply has been stored, the same call is answered locally.
TEST_F(WithAStore, DetailsAreAskedForUntilTheyArrive) {
  Activated();
  int32_t map = NewMap();
  // The result is 1 because the product exists, even though its details are still missing.
  EXPECT_EQ(Call("iap_product_details", {"sword", map}).Real(), 1);
  EXPECT_EQ(test::MapReal(DsMap_Get(map), "verified"), 0);
  EXPECT_EQ(g_Asked, (std::vector<std::string>{"details sword"}));
  IAP_PostProductData(R"({"productId": "sword", "title": "Sword", "price": "$1.99", "price_currency_code": "USD"})");
  std::vector<RaisedEvent> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{
                                  {"type", "real 1"}, {"product", "sword"}, {"index", "real 1"}}));
  // A number selects the product by its position; sword came second in the list, so it is 1.
  EXPECT_EQ(Call("iap_product_details", {1, map}).Real(), 1);
  EXPECT_EQ(test::MapReal(DsMap_Get(map), "verified"), 1);
  // Still the one request from the first call, since a verified product is not asked for again.
  EXPECT_EQ(g_Asked.size(), 1u);
  CDS_Map* written = DsMap_Get(map);
  EXPECT_EQ(std::string(test::MapValue(written, "price")->text), "$1.99");
  EXPECT_EQ(std::string(test::MapValue(written, "title")->text), "Sword");
  EXPECT_EQ(Call("iap_product_details", {"shield", map}).Real(), 0);
}

// Slots 0 and 1 share a token and slot 2 has another, so consuming by token must clear two records
// and keep the third, although all are for the same product.
TEST_F(WithAStore, AConsumeRemovesEveryPurchaseWithItsToken) {
  Activated();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("iap_acquire", {"coins", ""}).Real(), i);
  Purchased("coins", "o1", "same", 0);
  Purchased("coins", "o2", "same", 1);
  Purchased("coins", "o3", "other", 2);
  // All three posted replies are handled in this single pass.
  AsyncPass();
  ASSERT_EQ(IAP_PurchaseSlotCount(), 3);
  Output(consoles);
  g_Asked.clear();
  Call("iap_consume", {"coins"});
  EXPECT_EQ(g_Asked, (std::vector<std::string>{"consume coins"}));
  // The key is in upper case and the flag is a text on purpose: keys match in any case, and "True"
  // reaches the game as the real 1.
  IAP_PostConsumeData(R"({"productId": "coins", "TOKEN": "same", "consumed": "True"})");
  std::vector<RaisedEvent> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{
                                  {"type", "real 3"}, {"product", "coins"}, {"consumed", "real 1"}}));
  EXPECT_EQ(Output(consoles), "BILLING(R): Product coins has been consumed\nBILLING(R): Invalidating purchase 0\n"
                              "BILLING(R): Invalidating purchase 1\n");
  EXPECT_EQ(IAP_GetPurchase(0), nullptr);
  EXPECT_EQ(IAP_GetPurchase(1), nullptr);
  ASSERT_NE(IAP_GetPurchase(2), nullptr);
  EXPECT_EQ(Call("iap_acquire", {"sword", ""}).Real(), 0);  // the first free slot
}

// Three kinds of bad reply: text that does not parse, valid JSON that is not an object, and a null
// pointer, which is printed as an empty text.
TEST_F(WithAStore, MalformedRepliesPostNothing) {
  Activated();
  IAP_PostProductData("{oops");
  IAP_PostPurchaseData("[1, 2]");
  IAP_PostConsumeData(nullptr);
  EXPECT_EQ(Output(consoles), "BILLING: FATAL ERROR Product details data malformed {oops\n"
                              "BILLING: FATAL ERROR Purchase data malformed [1, 2]\n"
                              "BILLING: FATAL ERROR Consume data malformed \n");
  EXPECT_TRUE(AsyncPass().empty());
}

// During a restore, status 3, a purchase request is dropped, not deferred as it would be during
// activation. The log at the end still holds only "restore", even though the store is ready again
// by then.
TEST_F(WithAStore, RestoringDropsRequestsUntilItsResult) {
  Activated();
  Call("iap_restore_all", {});
  EXPECT_EQ(Call("iap_status", {}).Real(), 3);
  Call("iap_acquire", {"coins", ""});
  // Index -1 belongs to no slot the game asked for, so the purchase gets a record of its own.
  Purchased("coins", "o1", "t", -1);
  AsyncPass();
  EXPECT_EQ(Call("iap_status", {}).Real(), 3);  // a restored purchase does not end the restore
  IAP_PostRestoreResult(1);
  std::vector<RaisedEvent> events = AsyncPass();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"type", "real 4"}, {"result", "real 1"}}));
  EXPECT_EQ(Call("iap_status", {}).Real(), 1);
  EXPECT_EQ(g_Asked, (std::vector<std::string>{"restore"}));
  EXPECT_EQ(Call("iap_is_purchased", {"coins"}).Real(), 1);
}

TEST_F(Purchases, DeprecatedBuiltInsEndTheGame) {
  for (const char* name : {"iap_event_queue", "iap_product_status", "iap_is_downloaded", "iap_product_files",
                           "iap_files_purchased"}) {
    // Reset for each name, so that every built-in has to request the end of the game itself and
    // cannot pass on the value left by the one before.
    g_NewRoom = -1;
    Call(name, {});
    EXPECT_EQ(g_NewRoom, -400) << name;
    EXPECT_EQ(Output(consoles), "ERROR!!! :: IAP routine has been deprecated\n") << name;
    Error_Free();
  }
  // The variable is global; leaving -400 in it would make later tests see a game that is ending.
  g_NewRoom = -1;
}

// The records' forms.
TEST(PurchaseRecords, ProductsFromMaps) {
  // An unset price or type means the product must leave that field empty. A "type" text wins over
  // "itemType", but a numeric "type" is passed over and "itemType" is used: 3 with "Consumable"
  // gives "Consumable".
  struct Case {
    std::vector<DsMapPair> pairs;
    std::optional<std::string> price, type;
  } cases[] = {
      {{{"id", 0, "a"}, {"price", 1.5, nullptr}}, "1.50", std::nullopt},
      {{{"id", 0, "a"}, {"price", 0, "1,50 EUR"}}, "1,50 EUR", std::nullopt},
      {{{"id", 0, "a"}, {"itemType", 0, "Consumable"}}, std::nullopt, "Consumable"},
      {{{"id", 0, "a"}, {"type", 0, "Durable"}, {"itemType", 0, "Consumable"}}, std::nullopt, "Durable"},
      {{{"id", 0, "a"}, {"type", 3, nullptr}, {"itemType", 0, "Consumable"}}, std::nullopt, "Consumable"},
  };
  for (const Case& c : cases) {
    int32_t map = DsMap_CreateFromPairArray(static_cast<int32_t>(c.pairs.size()), c.pairs.data());
    CIAPProduct product;
    product.ReadFromMap(map);
    EXPECT_EQ(product.id, "a");
    EXPECT_EQ(product.price, c.price);
    EXPECT_EQ(product.type, c.type);
  }
  // These tests have no fixture to clean up after them, so the maps are freed here.
  Ds_FreeAll();
}

TEST(PurchaseRecords, ProductsFromJsonTakeOnlyStrings) {
  CIAPProduct product;
  // Set beforehand to show that the numeric price in the reply is skipped and does not clear the
  // old value. This differs from reading a map, where a number is formatted.
  product.price = "kept";
  json_object* reply = json_tokener_parse(R"({"PRODUCTID": "p", "price": 1.5, "Title": "T", "other": "x"})");
  product.ReadFromJson(reply);
  json_object_put(reply);
  EXPECT_EQ(product.id, "p");
  EXPECT_EQ(product.title, "T");
  EXPECT_EQ(product.price, "kept");
}

TEST(PurchaseRecords, AProductWithOnlyAnIdWritesTwoKeys) {
  int32_t map = Ds_Add(kDsMap, new CDS_Map);
  // An unrelated key, which must be gone afterwards: WriteToMap empties the map before it writes.
  DsMap_Get(map)->AddPair("old", 1, nullptr);
  CIAPProduct product;
  product.id = "only";
  product.WriteToMap(map);
  CDS_Map* m = DsMap_Get(map);
  // Unset fields write no key at all, which leaves only the id and the verified flag.
  EXPECT_EQ(m->Size(), 2);
  EXPECT_EQ(std::string(test::MapValue(m, "id")->text), "only");
  EXPECT_EQ(test::MapReal(m, "verified"), 0);
  Ds_FreeAll();
}

TEST(PurchaseRecords, PurchasesFromJsonInAnyCase) {
  json_object* reply = json_tokener_parse(
      R"({"ORDERID": "o", "productid": "p", "purchaseTime": 1234.9, "purchaseState": 0, "receipt": null,
          "developerPayload": "d", "purchaseIndex": 3})");
  CIAPPurchase purchase;
  // The result is the reply's purchaseIndex, which tells the caller the slot to fill.
  EXPECT_EQ(purchase.ReadFromJson(reply), 3);
  json_object_put(reply);
  EXPECT_EQ(purchase.order, "o");
  EXPECT_EQ(purchase.product, "p");
  // A fractional time is cut, not rounded: 1234.9 becomes 1234.
  EXPECT_EQ(purchase.time, 1234);
  EXPECT_EQ(purchase.state, 0);
  // A JSON null counts as absent and leaves the field unset.
  EXPECT_EQ(purchase.receipt, std::nullopt);
  EXPECT_EQ(purchase.payload, "d");
  CIAPPurchase none;
  json_object* empty = json_tokener_parse("{}");
  // Without a purchaseIndex the result is -1, and the record keeps its initial state.
  EXPECT_EQ(none.ReadFromJson(empty), -1);
  json_object_put(empty);
  EXPECT_EQ(none.state, kIAPStateNew);
}

}  // namespace
}  // namespace store
