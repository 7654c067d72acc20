// The debugger's collector of console text, fed while a debugger is attached, from whichever thread writes
// to a console (the game's, a group loader, the debugger's service thread).
#pragma once

#include <cstdint>

class IBuffer;

// The collector keeps at most this much text between two reads.
constexpr int32_t kDebugConsoleBlock = 32768;

// Appends the text whole, or drops it when the collected text would pass kDebugConsoleBlock - 2 bytes.
void Debug_AppendConsoleText(const char* text);
// Writes the text collected since the last read (u32 length + 1, the text, its zero byte) and empties it.
void Debug_WriteConsoleText(IBuffer* reply);
// The collector's block counted in the debugger's own memory: 0 until the first text, then its size.
uint32_t Debug_ConsoleBlockBytes();
// Drops the collected text and the block (the debugger server stops).
void Debug_FreeConsoleText();
