// This platform's store back end: there is no store. Activating answers at once that it is unavailable;
// the other operations have nobody to ask.
#include "Files/IAP/IAP_Store.h"

namespace {

void IAP_StoreActivate() { IAP_PostStatus(-1); }
void IAP_StorePurchase(const char*, const char*, int32_t) {}
void IAP_StoreConsume(const char*) {}
void IAP_StoreProductDetails(const char*) {}
void IAP_StoreRestore() {}

const IAPStoreBackEnd kNoStore = {IAP_StoreActivate, IAP_StorePurchase, IAP_StoreConsume, IAP_StoreProductDetails,
                                  IAP_StoreRestore};

}  // namespace

const IAPStoreBackEnd& IAP_PlatformBackEnd() { return kNoStore; }
