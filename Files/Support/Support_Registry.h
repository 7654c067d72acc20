// The registry-like store of the registry built-ins: named texts kept in memory for the life of the
// process (they survive game restarts) and written nowhere. Names are matched without regard to case.
#pragma once

// Sets the value of the name, adding it at the end when it is new.
void Registry_Write(const char* name, const char* value);
// The value of the name (owned by the store, valid until the name is written again), or null.
const char* Registry_Read(const char* name);
