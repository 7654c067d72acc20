// The ds_map entries the skeleton layer writes and reads for scripts: text and real values under text
// keys, added with the map's add operation (an existing key is kept).
#pragma once

#include <initializer_list>
#include <utility>

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_DsMap.h"

inline void SkeletonMap_AddText(CDS_Map* map, const char* key, const char* text) {
  ScriptValue k, v;
  ScriptValue_InitString(&k, key);
  ScriptValue_InitString(&v, text);
  map->Add(&k, &v);
  ScriptValue_Free(&k);
  ScriptValue_Free(&v);
}

inline void SkeletonMap_AddReals(CDS_Map* map, std::initializer_list<std::pair<const char*, double>> entries) {
  for (const auto& [key, value] : entries) {
    ScriptValue k, v;
    ScriptValue_InitString(&k, key);
    ScriptValue_InitReal(&v, value);
    map->Add(&k, &v);
    ScriptValue_Free(&k);
  }
}

// Each real the map holds under a key is written where the key's pointer points; missing keys are left.
inline void SkeletonMap_ReadReals(CDS_Map* map, std::initializer_list<std::pair<const char*, float*>> entries) {
  for (const auto& [key, out] : entries) {
    ScriptValue k;
    ScriptValue_InitString(&k, key);
    if (const MapEntry* entry = map->Find(&k)) *out = static_cast<float>(ScriptValue_NumberOrZero(&entry->value));
    ScriptValue_Free(&k);
  }
}
