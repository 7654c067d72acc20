// The purchase records' ds_map access.
#include "Files/IAP/IAP_Map.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"

CDS_Map* IAP_ClearedMap(int32_t mapId) {
  CDS_Map* map = DsMap_Get(mapId);
  if (map == nullptr) {
    Ds_ReportMissing();
    return nullptr;
  }
  map->DestroyNested();
  return map;
}

const ScriptValue* IAP_MapValue(CDS_Map* map, const char* key) {
  ScriptValue k;
  ScriptValue_InitString(&k, key);
  MapEntry* entry = map->Find(&k);
  // The key served the lookup alone, so it is freed before either outcome returns.
  ScriptValue_Free(&k);
  // Points into the map's own entry, so read it before the map changes.
  return entry != nullptr ? &entry->value : nullptr;
}
