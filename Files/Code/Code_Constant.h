// Named constants: the engine's built-in constants, the platform constants, the game's and the
// extensions' constants, in one table that is only appended to. Every lookup takes the newest entry of a
// name, so a later definition hides an earlier one.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Value.h"

// Appends name (null gives an entry no lookup finds) with a copy of value.
void Code_Constant_Add(const char* name, const ScriptValue* value);
void Code_Constant_AddReal(const char* name, double number);
// A letter or "_" first, then letters, digits or "_"; false for an empty text.
bool Code_Constant_IsValidName(const char* text);
// Defines a game or extension constant from its name and value texts: the name is trimmed of bytes 32 and
// below; an invalid one shows "Constant name <name>  is not valid." and gives false. The value text is
// evaluated; a value that does not compile or run still defines the constant (real 0, or "ERROR").
bool Code_Constant_Define(const char* nameText, const char* valueText);
// Compiles the value text as an expression (named "Constant.<n>", n counting the run's constant codes) and
// runs it with a default instance as self and other, into out (raw storage). False with real 0 when the
// text does not compile, false with "ERROR" when the run fails.
bool Code_Constant_Evaluate(const char* valueText, ScriptValue* out);
// Defines the game's own constants (the options chunk's names and value texts) in order; false at the
// first refused name.
bool Code_Constant_Prepare();
// The value of a name for the compiler and asset_get_index: the index (as a real) of the first object,
// sprite, sound, audio sound, background, path, font, timeline, script or room of exactly that name, else
// a copy of the newest constant of exactly that name. out is raw storage; false when nothing matches.
bool Code_Constant_ResolveName(const char* name, ScriptValue* out);
// The newest constant whose name equals the text ignoring ASCII case, or null; valid until the next Add.
const ScriptValue* Code_Constant_FindNoCase(const char* name);
// The newest constant of exactly that name, or null; valid until the next Add.
const ScriptValue* Code_Constant_Find(const char* name);
int32_t Code_Constant_Count();
// Per run: the built-in constants, then the platform constants.
void Code_Constant_Init();
void Code_Constant_Free();
