// Input recording and playback over one unbuffered file per run. A recording is written beside the file
// it replaces and put in its place when the run ends with every frame written, so a full disk never costs
// the recording that was there.
#include "Files/IO/IO_Record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Run/Run_CommandLine.h"

namespace {

// Turns the game-side input state into fixed-size frames and back over one stream that either
// records or plays back. Opening picks the mode from the run options; closing finishes a recording
// or simply closes a playback. In between, each call moves one frame between g_IOState and the
// stream. These steps share the stream and the mode flags, of which at most one is set once
// opening returns.
std::FILE* g_RecordFile = nullptr;
bool g_Recording = false;
bool g_PlayingBack = false;
std::string g_RecordTarget;     // the file the recording goes to
std::string g_RecordTemporary;  // the new recording beside it while it is written
bool g_RecordFailed = false;    // a frame could not be written: said once, and the old file stays

// errno is read here, so this has to run straight after the failing call, before another library
// call can change it.
void RecordFailed() {
  if (g_RecordFailed) return;
  g_RecordFailed = true;
  g_Console->Output("-record: cannot write %s: %s\n", g_RecordTarget.c_str(), std::strerror(errno));
}

// The buffer belongs to the caller and is not bounds-checked, so it must have room for everything
// written.
class FrameWriter {
 public:
  explicit FrameWriter(uint8_t* out) : m_out(out) {}
  void U16(uint16_t v) {
    m_out[m_at++] = static_cast<uint8_t>(v);
    m_out[m_at++] = static_cast<uint8_t>(v >> 8);
  }
  void I32(int32_t v) {
    // Shifting an unsigned copy keeps negative values exact: -2 is stored as FE FF FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_out[m_at++] = static_cast<uint8_t>(u >> (8 * i));
  }
  void Bytes(const uint8_t* bytes, size_t n) {
    std::memcpy(m_out + m_at, bytes, n);
    m_at += n;
  }
  size_t Size() const { return m_at; }

 private:
  uint8_t* m_out;
  size_t m_at = 0;
};

class FrameReader {
 public:
  explicit FrameReader(const uint8_t* in) : m_in(in) {}
  uint16_t U16() {
    uint16_t v = static_cast<uint16_t>(m_in[m_at] | (m_in[m_at + 1] << 8));
    m_at += 2;
    return v;
  }
  int32_t I32() {
    uint32_t u = 0;
    // Each byte is widened to unsigned before the shift, so the top one never lands in the sign
    // bit of an int.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(m_in[m_at++]) << (8 * i);
    return static_cast<int32_t>(u);
  }
  void Bytes(uint8_t* bytes, size_t n) {
    std::memcpy(bytes, m_in + m_at, n);
    m_at += n;
  }
  size_t Size() const { return m_at; }

 private:
  const uint8_t* m_in;
  size_t m_at = 0;
};

}  // namespace

// Fields are written one by one because a copy of the struct would carry the host's byte order and
// its alignment padding: the arrays end at byte 3018, which is not a multiple of 4, while the four
// closing integers follow directly in the file, giving 3018 + 16 = 3034. IO_DecodeFrame must keep
// the same order.
void IO_EncodeFrame(const IOGameState& s, uint8_t* frame) {
  FrameWriter w(frame);
  w.U16(s.lastChar);
  for (uint16_t unit : s.typedText) w.U16(unit);
  w.I32(s.lastKey);
  w.I32(s.currentKey);
  w.Bytes(s.keyDown, sizeof s.keyDown);
  w.Bytes(s.keyReleased, sizeof s.keyReleased);
  w.Bytes(s.keyPressed, sizeof s.keyPressed);
  for (int32_t v : s.lastMouseButton) w.I32(v);
  for (int32_t v : s.mouseButton) w.I32(v);
  w.Bytes(s.mouseDown, sizeof s.mouseDown);
  w.Bytes(s.mouseReleased, sizeof s.mouseReleased);
  w.Bytes(s.mousePressed, sizeof s.mousePressed);
  w.Bytes(s.wheelUp, sizeof s.wheelUp);
  w.Bytes(s.wheelDown, sizeof s.wheelDown);
  w.I32(s.cursorScreenX);
  w.I32(s.cursorScreenY);
  w.I32(s.mouseX);
  w.I32(s.mouseY);
}

void IO_DecodeFrame(const uint8_t* frame, IOGameState* state) {
  IOGameState& s = *state;
  FrameReader r(frame);
  s.lastChar = r.U16();
  for (uint16_t& unit : s.typedText) unit = r.U16();
  // Overwrites the last unit only after all 1025 have been read, so the reader stays in step with
  // the fields that follow.
  s.typedText[kTypedTextUnits - 1] = 0;
  s.lastKey = r.I32();
  s.currentKey = r.I32();
  r.Bytes(s.keyDown, sizeof s.keyDown);
  r.Bytes(s.keyReleased, sizeof s.keyReleased);
  r.Bytes(s.keyPressed, sizeof s.keyPressed);
  for (int32_t& v : s.lastMouseButton) v = r.I32();
  for (int32_t& v : s.mouseButton) v = r.I32();
  r.Bytes(s.mouseDown, sizeof s.mouseDown);
  r.Bytes(s.mouseReleased, sizeof s.mouseReleased);
  r.Bytes(s.mousePressed, sizeof s.mousePressed);
  r.Bytes(s.wheelUp, sizeof s.wheelUp);
  r.Bytes(s.wheelDown, sizeof s.wheelDown);
  s.cursorScreenX = r.I32();
  s.cursorScreenY = r.I32();
  s.mouseX = r.I32();
  s.mouseY = r.I32();
}

void IO_OpenRecordFile() {
  // Must come before the mode flags change: closing looks at g_Recording to choose between
  // finishing a recording and a plain close.
  IO_CloseRecordFile();
  g_Recording = g_RunOptions.record;
  g_PlayingBack = g_RunOptions.playback;
  if (g_PlayingBack) g_Recording = false;
  const std::string& name = g_RunOptions.recordPlaybackFile;
  if ((!g_Recording && !g_PlayingBack) || name.empty()) {
    g_Recording = g_PlayingBack = false;
    return;
  }
  g_RecordFailed = false;
  g_RecordTarget = name;
  g_RecordFile =
      g_PlayingBack ? std::fopen(name.c_str(), "rbe") : LoadSave_OpenBeside(name.c_str(), &g_RecordTemporary);
  if (g_RecordFile == nullptr) {
    g_Console->Output("%s: cannot open %s: %s\n", g_PlayingBack ? "-playback" : "-record", name.c_str(),
                      std::strerror(errno));
    g_Recording = g_PlayingBack = false;
    return;
  }
  // setvbuf has to precede any read or write on the stream.
  std::setvbuf(g_RecordFile, nullptr, _IONBF, 0);
}

void IO_CloseRecordFile() {
  if (g_RecordFile != nullptr && g_Recording) {
    // An earlier failed write is passed on here so that the incomplete recording does not replace
    // the target.
    if (!LoadSave_FinishBeside(g_RecordFile, g_RecordTemporary, g_RecordTarget.c_str(), !g_RecordFailed))
      RecordFailed();
  } else if (g_RecordFile != nullptr) {
    std::fclose(g_RecordFile);
  }
  g_RecordFile = nullptr;
  g_RecordTemporary.clear();
  g_Recording = g_PlayingBack = false;
}

bool IO_IsRecording() { return g_Recording && g_RecordFile != nullptr; }
bool IO_IsPlayingBack() { return g_PlayingBack && g_RecordFile != nullptr; }

// Checks only that a file is open, not which mode it is in, so it is meant for a recording stream.
void IO_RecordFrame() {
  if (g_RecordFile == nullptr) return;
  uint8_t frame[kRecordFrameSize];
  IO_EncodeFrame(g_IOState, frame);
  if (std::fwrite(frame, 1, sizeof frame, g_RecordFile) != sizeof frame || std::fflush(g_RecordFile) != 0)
    RecordFailed();
}

void IO_PlaybackFrame() {
  if (g_RecordFile == nullptr) return;
  uint8_t frame[kRecordFrameSize];
  // A frame cut short at the end of the file is not applied: the state of the last whole frame stays.
  if (std::fread(frame, 1, sizeof frame, g_RecordFile) != sizeof frame) return;
  IO_DecodeFrame(frame, &g_IOState);
}
