// What the purchase records need of ds_maps: the map of an id emptied with the missing-structure report,
// and a value by text key.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

class CDS_Map;

// The map of the id emptied as ds_map_clear empties it; null, after the missing-structure report, when
// there is none.
CDS_Map* IAP_ClearedMap(int32_t mapId);
// The value under a text key; null when the map lacks it.
const ScriptValue* IAP_MapValue(CDS_Map* map, const char* key);
