// The font and path resource built-ins, registered by the resource family's registrar at their places.
#pragma once

void Function_Resource_InitFonts();
void Function_Resource_InitPaths();
