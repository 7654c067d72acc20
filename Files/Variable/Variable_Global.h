// The built-in global variables (ids 84 on, after the instance variables): the running script's arguments,
// the room and its background layers and views, score, lives and health, input state, folders, time and
// date, the event being performed and the last error. Their getters and setters ignore self. Also the
// working directory, the game data file's folder.
#pragma once

// The game data file's folder with its last separator ("" for a bare file name), or null before a game is
// read; freed at the end of the run.
extern char* g_WorkingDirectory;

// Registers ids 84 to 199 in order, then the platform-services module's six (200 to 205).
void Variable_RegisterGlobalVariables();
// The variables of the argument slots, argument0..argument15 then argument_count, as the registration above
// makes them (and the test fixtures whose stand-in instances have no instance variables).
void Variable_RegisterArgumentVariables();
// Sets g_WorkingDirectory from the game path once it is known (nothing when it is already set).
void Variable_InitWorkingDirectory();
