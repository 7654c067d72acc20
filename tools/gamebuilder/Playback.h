// Input playback files for the tests: what a game sees of the keyboard and mouse, frame by frame, in the
// file form "-playback" reads (3034 bytes per frame, no header, little-endian):
//
//   u16 last char | 1025 x u16 typed text (zero-terminated) | i32 last key | i32 current key |
//   256 x u8 key held | 256 x u8 key released | 256 x u8 key pressed | 10 x i32 last mouse button |
//   10 x i32 mouse button | 30 x u8 mouse held | 30 x u8 mouse released | 30 x u8 mouse pressed |
//   10 x u8 wheel up | 10 x u8 wheel down | i32 cursor x, y (screen) | i32 mouse x, y (window)
//
// The mouse arrays are indexed device x 3 + button - 1; only device 0 is written here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamebuilder {

struct InputFrame {
  std::vector<int32_t> held;      // key codes held this frame
  std::vector<int32_t> pressed;   // key codes that went down this frame
  std::vector<int32_t> released;  // key codes that went up this frame
  std::u16string typed;           // keyboard_string (at most 1024 units are written)
  uint16_t lastChar = 0;
  int32_t lastKey = 0;
  int32_t currentKey = 0;
  std::vector<int32_t> buttonsHeld, buttonsPressed, buttonsReleased;  // device 0's buttons 1..3
  int32_t mouseButton = 0, lastMouseButton = 0;
  bool wheelUp = false, wheelDown = false;
  int32_t mouseX = 0, mouseY = 0;
};

constexpr size_t kPlaybackFrameSize = 3034;

// The file's bytes for the frames in order.
std::string PlaybackFile(const std::vector<InputFrame>& frames);

// Frames for a key pressed in frame `down` (counted from 0) and released in frame `up`, held between, in a
// file of `count` frames; lastKey and currentKey follow the key as the window would report it.
std::vector<InputFrame> KeyTap(int32_t key, int32_t down, int32_t up, int32_t count);

}  // namespace gamebuilder
