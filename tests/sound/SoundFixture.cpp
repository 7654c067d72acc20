// The sound tests' shared helpers.
#include "SoundFixture.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "Files/Base/VCL.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/LoadSave_Async.h"
#include "Files/Option/Options.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_DsMap.h"

namespace sound {

namespace {

constexpr double kWindow = 0.005;

// OpenAL reads its configuration once per process, at its first call, so every sound test of a process
// shares one: the wave driver writing what would be heard into one file of the process's, which each device
// the engine opens starts again and a listening test reads once it has stopped the engine.
const test::TempDir& ProcessFolder() {
  static const test::TempDir folder;
  return folder;
}

std::string ProcessWavPath() { return ProcessFolder() / "heard.wav"; }

const std::string& ProcessConfig() {
  static const std::string path = WriteWaveConfig(ProcessFolder(), ProcessWavPath());
  return path;
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The seconds of audio the current context's device has mixed, -1 when there is none to ask.
double MixedSeconds() {
  static const auto clock = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(nullptr, "alcGetInteger64vSOFT"));
  ALCcontext* context = alcGetCurrentContext();
  ALCdevice* device = context != nullptr ? alcGetContextsDevice(context) : nullptr;
  if (clock == nullptr || device == nullptr || alcIsExtensionPresent(device, "ALC_SOFT_device_clock") != ALC_TRUE)
    return -1;
  ALCint64SOFT nanoseconds = 0;
  clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
  return static_cast<double>(nanoseconds) / 1e9;
}

std::string ValueText(const ScriptValue& v) {
  if ((v.kind & kValueKindMask) == kValueString) return v.text != nullptr ? v.text : "";
  char text[64];
  std::snprintf(text, sizeof text, "%g", ScriptValue_NumberOrZero(&v));
  return text;
}

}  // namespace

double Wav::Rms(int channel, double from, double to) const {
  const std::vector<double>& s = Channel(channel);
  auto a = static_cast<size_t>(std::max(0.0, from) * rate);
  auto b = std::min(s.size(), static_cast<size_t>(std::max(0.0, to) * rate));
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(b - a));
}

double Wav::Tone(int channel, double frequency, double from, double to) const {
  const std::vector<double>& s = Channel(channel);
  auto a = static_cast<size_t>(std::max(0.0, from) * rate);
  auto b = std::min(s.size(), static_cast<size_t>(std::max(0.0, to) * rate));
  if (b <= a) return 0;
  double w = 2 * M_PI * frequency / rate, coefficient = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = a; i < b; ++i) {
    double s0 = s[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(b - a);
}

double Wav::Onset(double threshold, double from) const {
  for (double t = from; t + kWindow <= Seconds(); t += kWindow)
    if (std::max(Rms(0, t, t + kWindow), Rms(1, t, t + kWindow)) > threshold) return t;
  return -1;
}

double Wav::Silence(double threshold, double from) const {
  for (double t = from; t + kWindow <= Seconds(); t += kWindow)
    if (std::max(Rms(0, t, t + kWindow), Rms(1, t, t + kWindow)) <= threshold) return t;
  return -1;
}

double Wav::Last(double threshold) const {
  double last = -1;
  for (double t = 0; t + kWindow <= Seconds(); t += kWindow)
    if (std::max(Rms(0, t, t + kWindow), Rms(1, t, t + kWindow)) > threshold) last = t + kWindow;
  return last;
}

double Wav::LongestQuiet(double threshold, double from, double to) const {
  double longest = 0, run = 0;
  for (double t = from; t + kWindow <= to; t += kWindow) {
    bool quiet = std::max(Rms(0, t, t + kWindow), Rms(1, t, t + kWindow)) < threshold;
    run = quiet ? run + kWindow : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

Wav ReadWav(const std::string& path) {
  Wav wav;
  std::string b = test::ReadFile(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return wav;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string tag = b.substr(at, 4);
    size_t size = Le32(b, at + 4);
    size_t body = at + 8;
    if (tag == "fmt " && body + 16 <= b.size()) {
      channels = Le16(b, body + 2);
      wav.rate = static_cast<int32_t>(Le32(b, body + 4));
      bits = Le16(b, body + 14);
    } else if (tag == "data") {
      if (channels != 2 || bits != 16) return Wav{};
      // The writer fills in the sizes when the device closes; a file still open runs to its end.
      size_t end = size == 0 || body + size > b.size() ? b.size() : body + size;
      for (size_t i = body; i + 4 <= end; i += 4) {
        wav.left.push_back(static_cast<int16_t>(Le16(b, i)));
        wav.right.push_back(static_cast<int16_t>(Le16(b, i + 2)));
      }
      return wav;
    }
    at = body + size + (size & 1);
  }
  return Wav{};
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

std::vector<uint8_t> ToneWav(double frequency, double seconds, double amplitude, int32_t channels) {
  return gamebuilder::MakeWav(44100, channels,
                              gamebuilder::SineSamples(frequency, seconds, 44100, channels, amplitude));
}

std::string FixturePath(const std::string& name) {
  return std::string(RUNNER_SOURCE_DIR) + "/tests/fixtures/sound/" + name;
}

std::vector<uint8_t> Fixture(const std::string& name) {
  std::string bytes = test::ReadFile(FixturePath(name));
  EXPECT_FALSE(bytes.empty()) << name;
  return {bytes.begin(), bytes.end()};
}

std::string WriteWaveConfig(const test::TempDir& dir, const std::string& file) {
  std::string path = dir / "alsoft.conf";
  test::WriteFile(
      path,
      "drivers = wave\nchannels = stereo\nfrequency = 44100\nperiod_size = 1024\nsample-type = int16\nhrtf = false\n"
      "[wave]\nfile = " +
          file + "\n");
  return path;
}

ScriptValue R(double x) {
  ScriptValue v;
  ScriptValue_InitReal(&v, x);
  return v;
}

ScriptValue S(const char* text) {
  ScriptValue v;
  ScriptValue_InitString(&v, text);
  return v;
}

ScriptValue I32(int32_t x) {
  ScriptValue v;
  ScriptValue_InitInt32(&v, x);
  return v;
}

void AudioTest::SetUp() {
  g_RunOptions.gamePath = folder() + "/game.win";
  Run_ForgetGameDirectory();
  // No sound card is needed or used.
  setenv("ALSOFT_CONF", ProcessConfig().c_str(), 1);
}

void AudioTest::TearDown() {
  Stop();
  // What the engine keeps for the whole process (the listener and its master gain, the listener mask)
  // starts the next test as a new process would.
  if (g_AudioListener != nullptr) *g_AudioListener = AudioListener{};
  Audio_SetListenerMask(1);
  // OpenAL refusing a call the engine made is a fault wherever it happens.
  for (const char* line : {"OpenAL error", "AL Error", "Error setting", "Error stopping"})
    EXPECT_EQ(m_console.text.find(line), std::string::npos) << m_console.text;
  Async_FreeAll();
  test::FreeScriptEngine();
  Ds_FreeAll();
  g_AudioEngineOn = false;
  Run_ForgetGameDirectory();
}

void AudioTest::Listen() { m_wavPath = ProcessWavPath(); }

void AudioTest::UseNewEngine(gamebuilder::GameBuilder& game) {
  game.header.name = "Sound";
  game.options.flags |= 0x4;
}

void AudioTest::Start(gamebuilder::GameBuilder& game, bool noAudio) {
  ASSERT_TRUE(test::LoadGameBytes(game.Bytes())) << m_console.text;
  g_RunOptions.audioDisabled = noAudio;
  Sound_CreateHardware();
  Sound_PrepareAll();
  Audio_Prepare();
}

void AudioTest::Stop() {
  Sound_Quit();
  Sound_FreeAll();
}

void AudioTest::Tick(int frames) {
  for (int i = 0; i < frames; ++i) Sound_Tick();
}

void AudioTest::Run(double seconds) {
  auto frames = static_cast<int>(seconds * 60 + 0.5);
  double start = MixedSeconds();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 1; i <= frames; ++i) {
    if (start < 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(16667));
    } else {
      while (MixedSeconds() < start + i / 60.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Sound_Tick();
  }
}

bool AudioTest::RunUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
    Sound_Tick();
  }
  return true;
}

ScriptValue AudioTest::Call(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result;
  test::CallBuiltIn(name, &result, args);
  for (ScriptValue& a : args) ScriptValue_Free(&a);
  return result;
}

double AudioTest::Real(const char* name, std::vector<ScriptValue> args) {
  ScriptValue r = Call(name, std::move(args));
  EXPECT_EQ(r.kind & kValueKindMask, kValueReal) << name;
  double x = ScriptValue_NumberOrZero(&r);
  ScriptValue_Free(&r);
  return x;
}

std::string AudioTest::Text(const char* name, std::vector<ScriptValue> args) {
  ScriptValue r = Call(name, std::move(args));
  std::string text = ValueText(r);
  ScriptValue_Free(&r);
  return text;
}

std::string AudioTest::TakeLog() {
  std::string text;
  text.swap(m_console.text);
  return text;
}

std::string AudioTest::TakeOutput() {
  std::string text;
  text.swap(m_output.text);
  return text;
}

std::vector<PostedEvent> AudioTest::TakeEvents() {
  std::vector<PostedEvent> events;
  for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r != nullptr; r = r->next) {
    if (r->process != Async_ProcessPosted) continue;
    auto* data = static_cast<AsyncPostedData*>(r->userData);
    PostedEvent e;
    e.type = data->eventType;
    if (CDS_Map* map = DsMap_Get(data->mapId)) {
      for (MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key))
        e.values[ValueText(entry->key)] = ValueText(entry->value);
    }
    events.insert(events.begin(), e);
  }
  Async_FreeAll();
  return events;
}

}  // namespace sound
