// The user variable name table: every script variable name the game data file or the compiler meets,
// with the id 100000 + its index, the same id for an instance variable, a global and a local. Names are
// only appended and the table lives for the whole process, so an id keeps its name once given.
#pragma once

#include <cstdint>

constexpr int32_t kUserVariableBase = 100000;

// 100000 + index of the name (exact, case-sensitive), or -1; built-in names are not searched.
int32_t Code_Variable_Find(const char* name);
// The built-in variable's id when the name is one, else Code_Variable_FindOrAddUser.
int32_t Code_Variable_FindOrAdd(const char* name);
// The id of the name, appending it when new; a null name appends an empty slot each time.
int32_t Code_Variable_FindOrAddUser(const char* name);
// The name of an id: a built-in's name below 100000 ("<unknown built-in variable>" for a bad one), a user
// name from 100000 ("<unknown variable>" past the table; "" for an empty slot).
const char* Code_Variable_GetName(int32_t id);
int32_t Code_Variable_Count();
// Shut-down hook of the table: it releases nothing, as the names outlive the run.
void Code_Variable_Free();
