// The debugger's collector of console text, fed while a debugger is attached.
#pragma once

void Debug_AppendConsoleText(const char* text);
