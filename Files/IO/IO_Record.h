// Input recording and playback: with "-record" the game-side keyboard and mouse state of every frame is
// written to a file; with "-playback" it is read back from one in place of the live input.
//
// The file is raw frames with no header, kRecordFrameSize bytes each, little-endian, in the order of
// IOGameState: last char (u16), typed text (1025 u16), last key, current key (i32), key held, released and
// pressed (256 bytes each), last mouse button and mouse button of devices 0..9 (i32), mouse held, released
// and pressed (30 bytes each), wheel up and down (10 bytes each), cursor screen x, y, mouse x, y (i32).
#pragma once

#include <cstddef>
#include <cstdint>

struct IOGameState;

constexpr size_t kRecordFrameSize = 3034;

// Opens the file the command line named (to record, a new file beside it; "rb" to play back; playback wins
// when both are asked for), unbuffered, after closing one left open. A file that cannot be opened leaves
// both off.
void IO_OpenRecordFile();
// A recording with every frame written takes the named file's place; one that could not be written whole
// leaves the old file as it was. A failed write is said once on the diagnostics console.
void IO_CloseRecordFile();
bool IO_IsRecording();
bool IO_IsPlayingBack();

// Writes the current game-side state as one frame and flushes it.
void IO_RecordFrame();
// Reads the next frame into the game-side state. At the end of the file (or before a frame cut short) the
// state stays as it is. The input update then moves the mouse to the frame's position, so mouse_x, the
// views and the instance mouse events see what the recorded run saw.
void IO_PlaybackFrame();

// One frame's bytes from a state, and a state from one frame's bytes. Reading keeps the typed text
// terminated whatever the bytes hold.
void IO_EncodeFrame(const IOGameState& state, uint8_t* frame);
void IO_DecodeFrame(const uint8_t* frame, IOGameState* state);
