// The iap_* built-ins over the in-app purchase store (Files/IAP).
#pragma once

// A new run's store, then the 15 iap_* built-ins (run by the platform-services registrar).
void Function_IAP_Init();
