// Helpers of the sound tests: OpenAL pointed at a configuration of the test's own (the wave driver writing
// what would be heard into a WAV file, or the null driver), the WAV read back and measured, games with
// sounds built by the test game builder and started in process as a run prepares them, built-in calls by
// name, and the asynchronous events the engine posted.
//
// OpenAL reads its configuration once per process, at its first call: every test of the process has the
// wave driver, writing into a file that each start of the engine begins again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "support/GameFixture.h"
#include "support/TestSupport.h"
#include "tools/gamebuilder/GameBuilder.h"

namespace sound {

// The two channels of a 16-bit stereo WAV file as the wave driver writes it.
struct Wav {
  int32_t rate = 0;
  std::vector<double> left, right;

  const std::vector<double>& Channel(int c) const { return c == 0 ? left : right; }
  double Seconds() const { return rate > 0 ? static_cast<double>(left.size()) / rate : 0; }
  // Root mean square over [from, to) seconds, in sample units (full scale 32768).
  double Rms(int channel, double from, double to) const;
  // The amplitude of the frequency over [from, to) by a Goertzel filter (a full-scale sine gives 32768).
  double Tone(int channel, double frequency, double from, double to) const;
  // The first time a window of 5 ms has an RMS above the threshold, -1 when none.
  double Onset(double threshold, double from = 0) const;
  // The first time from then on a window of 5 ms has an RMS at or below the threshold, -1 when none.
  double Silence(double threshold, double from) const;
  // The end of the last window of 5 ms with an RMS above the threshold, -1 when none.
  double Last(double threshold) const;
  // The longest stretch in [from, to) whose 5 ms windows all stay below the threshold, in seconds.
  double LongestQuiet(double threshold, double from, double to) const;
};
// Reads the file; an empty Wav when it is missing or not 16-bit stereo.
Wav ReadWav(const std::string& path);
double Decibels(double ratio);

// A WAV image of a sine tone (16-bit mono at 44100 Hz unless said).
std::vector<uint8_t> ToneWav(double frequency, double seconds, double amplitude = 0.5, int32_t channels = 1);
// The bytes of a committed fixture of tests/fixtures/sound.
std::vector<uint8_t> Fixture(const std::string& name);
std::string FixturePath(const std::string& name);
// The path of the configuration that gives OpenAL the wave driver writing into file.
std::string WriteWaveConfig(const test::TempDir& dir, const std::string& file);

// A posted asynchronous event: its sub-type and its map's entries (reals and texts as text).
struct PostedEvent {
  int32_t type = 0;
  std::map<std::string, std::string> values;
};

class AudioTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the engine plays from the next Start to the next Stop is read back by wav(); call before Start.
  void Listen();
  // The game's options select the new audio engine.
  static void UseNewEngine(gamebuilder::GameBuilder& game);
  // Loads the game as a run does (both walks), then starts the audio as preparation does. The game folder
  // is folder() (for streamed files and group files).
  void Start(gamebuilder::GameBuilder& game, bool noAudio = false);
  // Ends the audio as the end of a run does, and frees what was read from the file (the WAV is complete
  // afterwards).
  void Stop();

  // One frame's audio.
  static void Tick(int frames = 1);
  // Frames at 60 per second of the audio the device mixes (of real time when no device is open): on a
  // loaded machine the mixer may fall behind the clock, and what it mixed is what a test listens to.
  static void Run(double seconds);
  // Frames at 60 per second until done() holds (checked after each); false when it has not within a minute.
  static bool RunUntil(const std::function<bool()>& done);

  // Built-in calls by name; the arguments are freed afterwards.
  static ScriptValue Call(const char* name, std::vector<ScriptValue> args);
  static double Real(const char* name, std::vector<ScriptValue> args = {});
  static std::string Text(const char* name, std::vector<ScriptValue> args = {});

  // What the diagnostics console and the game's output received since the last call.
  std::string TakeLog();
  std::string TakeOutput();
  // The events posted since the last call, oldest first; they are delivered to no one and freed.
  static std::vector<PostedEvent> TakeEvents();

  const std::string& folder() const { return m_dir.path(); }
  Wav wav() const { return ReadWav(m_wavPath); }

  test::TempDir m_dir;
  std::string m_wavPath;
  test::TextConsole m_console, m_output;

 private:
  test::ConsolesAndOptions m_settings{&m_output, &m_console};
};

ScriptValue R(double x);
ScriptValue S(const char* text);
ScriptValue I32(int32_t x);

}  // namespace sound
