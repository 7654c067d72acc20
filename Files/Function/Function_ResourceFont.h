// The font, path, script, timeline, object, room and asset built-ins, registered by the resource family's
// registrar at their places.
#pragma once

void Function_Resource_InitFonts();
void Function_Resource_InitPaths();
void Function_Resource_InitScripts();
// Timelines, objects and rooms, then "asset_get_index" and "asset_get_type", which end the family.
void Function_Resource_InitTimeLinesObjectsRooms();
