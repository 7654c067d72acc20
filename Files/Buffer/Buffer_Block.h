// The copy engine under the buffers' whole-block operations (load, copy, Base64 decoding, asynchronous
// loads) and what networking, the debugger, the profiler and vertex buffers copy through: a run of bytes
// from a source block to a destination offset, either side wrapping round its end when asked.
//
// The rules, on both functions:
// - Nothing is copied, result -1, for a missing source or destination, or a source of length 0 or less.
// - A negative count means the whole source.
// - Source: a wrapping source reduces the offset into it and may be read round its end as often as the
//   count asks; otherwise the offset is clamped into the source and the count clipped at its end.
// - Destination: growing, the offset is taken as at least 0 and the buffer is resized to exactly
//   offset + count when that passes its end (not doubled). Otherwise a destination of size 0 takes nothing
//   (-1); a wrapping one reduces the offset into it and continues at 0; any other clips the count at its end
//   and takes nothing (-1) at an offset past it.
// - The result is the destination offset after the last byte copied (reduced into the destination when it
//   wraps).
#pragma once

#include <cstdint>

class IBuffer;

// Copies into a buffer, keeping its used size. The source must not lie in the buffer's own block when the
// buffer may grow (growth replaces the block).
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool grow, bool wrapDestination,
                              bool wrapSource);

// The same between two plain blocks, without growth.
int32_t Buffer_CopyBetweenBlocks(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                                 int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool wrapDestination,
                                 bool wrapSource);

// The file under every buffer load, shared with the asynchronous requests (saves go through
// LoadSave_SaveFile): the whole file of the name, from the save area when it is there, else from the
// game's folder; null when neither has it. The caller frees the block. A stop, when given, is asked as the
// file is read (see LoadSave_ReadWholeFile): null, with errno ECANCELED, once it said yes.
uint8_t* Buffer_ReadGameFile(const char* name, int32_t* size, bool (*stop)() = nullptr);
