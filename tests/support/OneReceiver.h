// A stand-in for the object and instance modules where asynchronous events are raised: one object with one
// instance receives every event, through a function of the caller's. Header-only, for the tests, the fuzz
// targets and the benchmarks alike.
#pragma once

#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_DsMap.h"

namespace test {

using PerformEvent = void (*)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subType);

inline void InstallOneReceiver(PerformEvent perform) {
  AsyncEventAccess& a = g_AsyncEventAccess;
  a = AsyncEventAccess{};
  a.objectList = [](int32_t, int32_t, const int32_t** objects, int32_t* count) {
    static const int32_t kObjects[] = {0};
    *objects = kObjects;
    *count = 1;
    return true;
  };
  a.objectInstances = [](int32_t, InstanceSpan* out) {
    static CInstance* instances[] = {reinterpret_cast<CInstance*>(0x1000)};
    out->items = instances;
    out->count = 1;
    return true;
  };
  a.performEvent = perform;
}

// The value under a text key; null when the map has no such key.
inline const ScriptValue* MapValue(CDS_Map* map, const char* key) {
  ScriptValue k;
  ScriptValue_InitString(&k, key);
  MapEntry* entry = map->Find(&k);
  ScriptValue_Free(&k);
  return entry != nullptr ? &entry->value : nullptr;
}

// A real under a text key; -1000 when the key is missing or holds something else.
inline double MapReal(CDS_Map* map, const char* key) {
  const ScriptValue* v = MapValue(map, key);
  return v != nullptr && ScriptValue_Kind(v) == kValueReal ? v->real : -1000;
}

}  // namespace test
