// Input playback files for the tests.
#include "tools/gamebuilder/Playback.h"

#include <algorithm>

namespace gamebuilder {

namespace {

// Turns simulated keyboard and mouse input into fixed-size binary frames. KeyTap fills InputFrame
// records, and PlaybackFile walks such records in order, appending each field through Writer to
// one string. Fields carry no tag or length, so the order and width of the writes must add up to
// kPlaybackFrameSize.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}
  void U8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void I32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(u >> (8 * i)));
  }
  // n flags, 1 at each listed index inside the range.
  void Flags(size_t n, const std::vector<int32_t>& set, int32_t base = 0) {
    // Out-of-range codes are dropped and duplicates set the same byte, so exactly n bytes go out.
    std::vector<uint8_t> bytes(n, 0);
    for (int32_t code : set)
      if (code - base >= 0 && static_cast<size_t>(code - base) < n) bytes[static_cast<size_t>(code - base)] = 1;
    for (uint8_t b : bytes) U8(b);
  }

 private:
  std::string& m_out;
};

}  // namespace

std::string PlaybackFile(const std::vector<InputFrame>& frames) {
  std::string out;
  out.reserve(frames.size() * kPlaybackFrameSize);
  Writer w(out);
  for (const InputFrame& f : frames) {
    w.U16(f.lastChar);
    // Unit 1024 is forced to zero, so longer text is cut but still terminated.
    for (size_t i = 0; i < 1025; ++i) w.U16(i < f.typed.size() && i < 1024 ? f.typed[i] : 0);
    w.I32(f.lastKey);
    w.I32(f.currentKey);
    w.Flags(256, f.held);
    w.Flags(256, f.released);
    w.Flags(256, f.pressed);
    for (int device = 0; device < 10; ++device) w.I32(device == 0 ? f.lastMouseButton : 0);
    for (int device = 0; device < 10; ++device) w.I32(device == 0 ? f.mouseButton : 0);
    // Base 1 puts button 1 at index 0; a code of 4 would land on device 1.
    w.Flags(30, f.buttonsHeld, 1);
    w.Flags(30, f.buttonsReleased, 1);
    w.Flags(30, f.buttonsPressed, 1);
    w.Flags(10, f.wheelUp ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    w.Flags(10, f.wheelDown ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    w.I32(f.mouseX);  // the cursor's screen position: the window's here
    w.I32(f.mouseY);
    w.I32(f.mouseX);
    w.I32(f.mouseY);
  }
  return out;
}

std::vector<InputFrame> KeyTap(int32_t key, int32_t down, int32_t up, int32_t count) {
  std::vector<InputFrame> frames(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    InputFrame& f = frames[static_cast<size_t>(i)];
    if (i >= down) f.lastKey = key;
    if (i == down) f.pressed.push_back(key);
    // With down 2 and up 4, the key is held in frames 2 and 3 and released in 4.
    if (i >= down && i < up) {
      f.held.push_back(key);
      f.currentKey = key;
    }
    if (i == up) f.released.push_back(key);
  }
  return frames;
}

}  // namespace gamebuilder
