// The iap_* built-ins: argument checks, then the store module.
#include "Files/Function/Function_IAP.h"

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IAP/IAPProduct_Class.h"
#include "Files/IAP/IAPPurchase_Class.h"
#include "Files/IAP/IAP_Store.h"
#include "Files/Support/Support_DsSequence.h"

namespace {

// The count must match exactly: too many arguments are refused just like too few. Callers return
// at once on false, so this test comes before any direct indexing into a.Values(), which would
// otherwise reach for arguments that were not passed.
bool CountIs(const BuiltInArgs& a, int32_t n) {
  if (a.Count() == n) return true;
  Error_Runtime("Illegal argument count", false);
  return false;
}

// The product a purchase or consume names: a text id of a known product, else -1 after the report.
int32_t NamedProduct(const BuiltInArgs& a, const char* notText) {
  // The message comes from the caller so that the report names the built-in that was called.
  if (!a.IsString(0)) {
    Error_Runtime(notText, false);
    return -1;
  }
  int32_t product = IAP_FindProduct(&a.Values()[0]);
  // An unknown product only gets a console line, not the run-time error a non-text id raises. The
  // negative index goes back as it is, and both callers skip the store call on it.
  if (product < 0) g_OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", a.Text(0));
  return product;
}

void Activate(ScriptValue*, const BuiltInArgs& a) {
  // The product list is handed over before the store is activated. A call without an argument
  // passes null in place of a list.
  IAP_LoadProducts(a.Has(0) ? &a.Values()[0] : nullptr);
  IAP_Activate();
}

void Status(ScriptValue* r, const BuiltInArgs&) { Function_ReturnReal(r, IAP_GetState()); }

void Acquire(ScriptValue* r, const BuiltInArgs& a) {
  // The result is set first, so a wrong count, a non-text id or an unknown product all give -1.
  // Only a known product replaces it with what IAP_Acquire returns.
  Function_ReturnReal(r, -1.0);
  if (!CountIs(a, 2)) return;
  int32_t product = NamedProduct(a, "Illegal argument to iap_acquire() - product_id must be a string");
  if (product >= 0) Function_ReturnReal(r, IAP_Acquire(product, a.Text(1)));
}

void Consume(ScriptValue*, const BuiltInArgs& a) {
  if (!CountIs(a, 1)) return;
  int32_t product = NamedProduct(a, "Illegal argument to iap_consume() - product_id must be a string");
  if (product >= 0) IAP_Consume(product);
}

void IsPurchased(ScriptValue* r, const BuiltInArgs& a) {
  // The result is written only when the count is right and there is a text. Otherwise this body
  // leaves it as it was on entry.
  if (CountIs(a, 1) && a.Text(0) != nullptr) Function_ReturnReal(r, IAP_IsPurchased(a.Text(0)) ? 1.0 : 0.0);
}

void EnumerateProducts(ScriptValue*, const BuiltInArgs& a) {
  if (!CountIs(a, 1)) return;
  CDS_List* list = DsList_Get(a.Round(0));
  if (list == nullptr) {
    Ds_ReportMissing();
    return;
  }
  for (int32_t i = 0; i < IAP_ProductCount(); ++i) {
    ScriptValue id;
    // A product without an id is added as an empty text rather than skipped, so each call appends
    // exactly IAP_ProductCount() entries, in index order, after whatever the list already holds.
    const std::optional<std::string>& text = IAP_GetProduct(i)->id;
    ScriptValue_InitString(&id, text ? text->c_str() : "");
    list->Add(&id);
    ScriptValue_Free(&id);
  }
}

void RestoreAll(ScriptValue*, const BuiltInArgs&) { IAP_RestoreAll(); }

void ProductDetails(ScriptValue* r, const BuiltInArgs& a) {
  if (!CountIs(a, 2)) return;
  int32_t product = IAP_FindProduct(&a.Values()[0]);
  // An unknown product is passed over without a report. The script can tell by the result, which
  // becomes 1 only after the details call.
  if (product < 0) return;
  IAP_ProductDetails(product, a.Round(1));
  Function_ReturnReal(r, 1.0);
}

void PurchaseDetails(ScriptValue* r, const BuiltInArgs& a) {
  if (!CountIs(a, 2)) return;
  // The purchase is looked up from the raw argument value, with no check for text here. A negative
  // slot must stop the call before IAP_GetPurchase uses it as an index.
  int32_t slot = IAP_FindPurchase(&a.Values()[0]);
  if (slot < 0) return;
  IAP_GetPurchase(slot)->WriteToMap(a.Round(1));
  Function_ReturnReal(r, 1.0);
}

void Deprecated(ScriptValue*, const BuiltInArgs&) { Error_Show("IAP routine has been deprecated", true); }

// The number in each row agrees with the count the body checks through CountIs, so the two must
// change together. Two names share Status, and five old names share Deprecated, which reports an
// error and sets no result.
const BuiltInRegistration kIAPBuiltIns[] = {
    {"iap_activate", Function_Bind<Activate>, 1},
    {"iap_status", Function_Bind<Status>, 0},
    {"iap_acquire", Function_Bind<Acquire>, 2},
    {"iap_consume", Function_Bind<Consume>, 1},
    {"iap_is_purchased", Function_Bind<IsPurchased>, 1},
    {"iap_enumerate_products", Function_Bind<EnumerateProducts>, 1},
    {"iap_restore_all", Function_Bind<RestoreAll>, 0},
    {"iap_product_details", Function_Bind<ProductDetails>, 2},
    {"iap_purchase_details", Function_Bind<PurchaseDetails>, 2},
    {"iap_store_status", Function_Bind<Status>, 0},
    {"iap_event_queue", Function_Bind<Deprecated>, 0},
    {"iap_product_status", Function_Bind<Deprecated>, 1},
    {"iap_is_downloaded", Function_Bind<Deprecated>, 1},
    {"iap_product_files", Function_Bind<Deprecated>, 2},
    {"iap_files_purchased", Function_Bind<Deprecated>, 0},
};

}  // namespace

void Function_IAP_Init() {
  IAP_Reset();
  Function_RegisterTable(kIAPBuiltIns);
}
