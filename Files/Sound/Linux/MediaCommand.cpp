// The media command layer: the parser, the music files open under their aliases (each an mpg123 decoder
// feeding queued OpenAL buffers from a thread of its own) and the CD drive, which holds a disc only in tests.
#include "Files/Sound/Linux/MediaCommand.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

enum Error : int32_t {
  kDone = 0,
  kUnknownCommand = 1,
  kBadParameter,
  kNotOpen,
  kAliasInUse,
  kCannotOpen,
  kNoMedia,
};

constexpr int32_t kQueued = 4;
constexpr size_t kChunkBytes = 32768;

// One music file: the decoder, its source and buffers, and the thread that keeps the queue full.
class MusicFile {
 public:
  static std::unique_ptr<MusicFile> Open(const std::string& path);
  ~MusicFile();

  void Play(bool loop);
  void Pause();
  void Stop();
  void SeekToStart();
  void SetGain(float gain);
  const char* Mode();

 private:
  MusicFile() = default;
  void Run();
  // Decodes the next stretch into the buffer; false at the end of the file (when not looping) or on an
  // error.
  bool Fill(ALuint buffer);
  void Unqueue();
  void QueueAndPlay();

  std::mutex m_lock;
  std::thread m_thread;
  bool m_quit = false, m_playing = false, m_paused = false, m_loop = false, m_atEnd = false;
  mpg123_handle* m_decoder = nullptr;
  long m_rate = 0;
  int m_channels = 0;
  ALuint m_source = 0;
  ALuint m_buffers[kQueued] = {};
  unsigned char m_pcm[kChunkBytes];
};

std::unique_ptr<MusicFile> MusicFile::Open(const std::string& path) {
  if (alcGetCurrentContext() == nullptr) return nullptr;
  std::unique_ptr<MusicFile> file(new MusicFile);
  int error = MPG123_OK;
  file->m_decoder = mpg123_new(nullptr, &error);
  if (file->m_decoder == nullptr) return nullptr;
  int encoding = 0;
  if (mpg123_open(file->m_decoder, path.c_str()) != MPG123_OK ||
      mpg123_getformat(file->m_decoder, &file->m_rate, &file->m_channels, &encoding) != MPG123_OK ||
      file->m_channels < 1 || file->m_channels > 2)
    return nullptr;
  mpg123_format_none(file->m_decoder);
  mpg123_format(file->m_decoder, file->m_rate, file->m_channels, MPG123_ENC_SIGNED_16);
  alGetError();
  alGenSources(1, &file->m_source);
  alGenBuffers(kQueued, file->m_buffers);
  if (alGetError() != AL_NO_ERROR) return nullptr;
  file->m_thread = std::thread(&MusicFile::Run, file.get());
  return file;
}

MusicFile::~MusicFile() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_quit = true;
  }
  if (m_thread.joinable()) m_thread.join();
  if (m_source != 0) {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(kQueued, m_buffers);
  }
  if (m_decoder != nullptr) mpg123_delete(m_decoder);
}

bool MusicFile::Fill(ALuint buffer) {
  size_t total = 0;
  bool rewound = false;
  while (total < kChunkBytes) {
    size_t got = 0;
    int r = mpg123_read(m_decoder, m_pcm + total, kChunkBytes - total, &got);
    total += got;
    if (got > 0) rewound = false;
    if (r == MPG123_DONE && m_loop && !rewound) {
      // The next stretch starts with the file's first samples: the loop has no gap.
      mpg123_seek(m_decoder, 0, SEEK_SET);
      rewound = true;
      continue;
    }
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
      m_atEnd = true;
      break;
    }
  }
  if (total == 0) return false;
  alBufferData(buffer, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_pcm, static_cast<ALsizei>(total),
               static_cast<ALsizei>(m_rate));
  return true;
}

void MusicFile::Unqueue() {
  alSourceStop(m_source);
  alSourcei(m_source, AL_BUFFER, 0);
}

void MusicFile::QueueAndPlay() {
  for (ALuint buffer : m_buffers) {
    if (m_atEnd || !Fill(buffer)) break;
    alSourceQueueBuffers(m_source, 1, &buffer);
  }
  alSourcePlay(m_source);
}

void MusicFile::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_quit) return;
      if (m_playing && !m_paused) {
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
          ALuint buffer = 0;
          alSourceUnqueueBuffers(m_source, 1, &buffer);
          if (!m_atEnd && Fill(buffer)) alSourceQueueBuffers(m_source, 1, &buffer);
        }
        ALint state = 0, queued = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
        if (state != AL_PLAYING && queued > 0) alSourcePlay(m_source);  // the decoder fell behind
        if (state != AL_PLAYING && queued == 0) m_playing = false;      // played to its end
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void MusicFile::Play(bool loop) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_loop = loop;
  if (m_paused) {
    m_paused = false;
    alSourcePlay(m_source);
    return;
  }
  if (m_playing) return;
  Unqueue();
  m_playing = true;
  QueueAndPlay();
}

void MusicFile::Pause() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_playing) return;
  m_paused = true;
  alSourcePause(m_source);
}

void MusicFile::Stop() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_playing = m_paused = false;
  Unqueue();
}

void MusicFile::SeekToStart() {
  std::lock_guard<std::mutex> lock(m_lock);
  mpg123_seek(m_decoder, 0, SEEK_SET);
  m_atEnd = false;
  if (!m_playing) return;
  Unqueue();
  QueueAndPlay();
  if (m_paused) alSourcePause(m_source);
}

void MusicFile::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(m_lock);
  alSourcef(m_source, AL_GAIN, gain);
}

const char* MusicFile::Mode() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_paused ? "paused" : m_playing ? "playing" : "stopped";
}

// ---------------------------------------------------------------------------------------------------------
// The CD drive.

struct Drive {
  const MediaDisc* disc = nullptr;
  bool milliseconds = false;  // else tmsf
  const char* mode = "stopped";
  std::string position;  // as last sought or played from; the disc's own when empty
};

std::map<std::string, std::unique_ptr<MusicFile>> g_Files;
Drive g_Drive;
std::vector<std::string>* g_Log = nullptr;

// Words split at spaces; a quoted word runs to the next quote and keeps its spaces.
bool Split(const char* text, std::vector<std::string>* words) {
  const char* p = text;
  while (*p != '\0') {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    std::string word;
    if (*p == '"') {
      const char* end = std::strchr(p + 1, '"');
      if (end == nullptr) return false;
      word.assign(p + 1, end);
      p = end + 1;
    } else {
      while (*p != '\0' && *p != ' ' && *p != '\t') word += *p++;
    }
    words->push_back(word);
  }
  return true;
}

bool Is(const std::vector<std::string>& w, size_t from, std::initializer_list<const char*> expected) {
  if (w.size() != from + expected.size()) return false;
  size_t i = from;
  for (const char* e : expected)
    if (strcasecmp(w[i++].c_str(), e) != 0) return false;
  return true;
}

bool ParseInt(const std::string& text, int32_t* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stoi(text);
  return true;
}

int32_t TotalLength(const MediaDisc& disc) {
  int64_t total = 0;
  for (int32_t t : disc.trackLengths) total += t;
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// A tmsf position ("t:m:s:f", fields of up to 9 digits) as ms from the start of the disc.
int32_t PositionMs(const MediaDisc& disc, const std::string& tmsf) {
  int64_t field[3] = {};
  size_t at = 0;
  for (int64_t& f : field) {
    size_t digits = 0;
    for (; at < tmsf.size() && tmsf[at] >= '0' && tmsf[at] <= '9' && digits < 9; ++at, ++digits)
      f = f * 10 + (tmsf[at] - '0');
    if (at >= tmsf.size() || tmsf[at] != ':') break;
    ++at;
  }
  int64_t ms = field[1] * 60000 + field[2] * 1000;
  for (int64_t i = 0; i < field[0] - 1 && static_cast<size_t>(i) < disc.trackLengths.size(); ++i)
    ms += disc.trackLengths[i];
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

int32_t CdCommand(const std::string& verb, const std::vector<std::string>& w, std::string* reply) {
  if (verb == "open" || verb == "close") return w.size() == 2 ? kDone : kBadParameter;
  if (verb == "set" && (Is(w, 2, {"door", "open"}) || Is(w, 2, {"door", "closed"}))) return kDone;
  if (verb == "set" && w.size() == 5 && Is(w, 2, {"time", "format", w[4].c_str()})) {
    if (strcasecmp(w[4].c_str(), "tmsf") == 0)
      g_Drive.milliseconds = false;
    else if (strcasecmp(w[4].c_str(), "milliseconds") == 0 || strcasecmp(w[4].c_str(), "ms") == 0)
      g_Drive.milliseconds = true;
    else
      return kBadParameter;
    return kDone;
  }
  if (verb == "status" && Is(w, 2, {"media", "present"})) {
    *reply = g_Drive.disc != nullptr ? "true" : "false";
    return kDone;
  }
  if (verb != "status" && verb != "play" && verb != "seek" && verb != "stop" && verb != "pause") return kUnknownCommand;
  const MediaDisc* disc = g_Drive.disc;
  if (disc == nullptr) return kNoMedia;
  if (verb == "status") {
    if (Is(w, 2, {"number", "of", "tracks"})) {
      *reply = std::to_string(disc->trackLengths.size());
    } else if (Is(w, 2, {"mode"})) {
      *reply = g_Drive.mode;
    } else if (Is(w, 2, {"position"})) {
      const std::string& tmsf = g_Drive.position.empty() ? disc->position : g_Drive.position;
      *reply = g_Drive.milliseconds ? std::to_string(PositionMs(*disc, tmsf)) : tmsf;
    } else if (Is(w, 2, {"length"})) {
      *reply = std::to_string(TotalLength(*disc));
    } else if (w.size() == 5 && Is(w, 2, {"length", "track", w[4].c_str()})) {
      int32_t track = 0;
      if (!ParseInt(w[4], &track) || track < 1 || static_cast<size_t>(track) > disc->trackLengths.size())
        return kBadParameter;
      *reply = std::to_string(disc->trackLengths[track - 1]);
    } else {
      return kBadParameter;
    }
    return kDone;
  }
  if (verb == "play") {
    if (w.size() != 2 && !(w.size() == 4 && strcasecmp(w[2].c_str(), "from") == 0) &&
        !(w.size() == 6 && strcasecmp(w[2].c_str(), "from") == 0 && strcasecmp(w[4].c_str(), "to") == 0))
      return kBadParameter;
    if (w.size() >= 4) g_Drive.position = w[3];
    g_Drive.mode = "playing";
    return kDone;
  }
  if (verb == "seek") {
    if (w.size() != 4 || strcasecmp(w[2].c_str(), "to") != 0) return kBadParameter;
    g_Drive.position = w[3];
    g_Drive.mode = "stopped";
    return kDone;
  }
  if (w.size() != 2) return kBadParameter;
  g_Drive.mode = verb == "stop" ? "stopped" : "paused";
  return kDone;
}

int32_t MusicCommand(const std::string& verb, const std::vector<std::string>& w, std::string* reply) {
  if (verb == "open") {
    // open "path" type mpegvideo alias NAME
    if (w.size() != 6 || !Is(w, 2, {"type", "mpegvideo", "alias", w[5].c_str()})) return kBadParameter;
    if (g_Files.count(w[5]) != 0) return kAliasInUse;
    std::unique_ptr<MusicFile> file = MusicFile::Open(w[1]);
    if (file == nullptr) return kCannotOpen;
    g_Files[w[5]] = std::move(file);
    return kDone;
  }
  auto found = g_Files.find(w[1]);
  if (found == g_Files.end()) return kNotOpen;
  MusicFile& file = *found->second;
  if (verb == "close" && w.size() == 2) {
    g_Files.erase(found);
  } else if (verb == "set" && (Is(w, 2, {"time", "format", "milliseconds"}) || Is(w, 2, {"time", "format", "ms"}) ||
                               Is(w, 2, {"seek", "exactly", "on"}) || Is(w, 2, {"seek", "exactly", "off"}))) {
    // Music positions are only ever asked for in milliseconds, and every seek is exact.
  } else if (verb == "play" && (w.size() == 2 || Is(w, 2, {"repeat"}))) {
    file.Play(w.size() == 3);
  } else if (verb == "pause" && w.size() == 2) {
    file.Pause();
  } else if (verb == "stop" && w.size() == 2) {
    file.Stop();
  } else if (verb == "seek" && Is(w, 2, {"to", "start"})) {
    file.SeekToStart();
  } else if (verb == "status" && Is(w, 2, {"mode"})) {
    *reply = file.Mode();
  } else if (verb == "setaudio" && w.size() == 5 && Is(w, 2, {"volume", "to", w[4].c_str()})) {
    int32_t volume = 0;
    if (!ParseInt(w[4], &volume) || volume > 1000) return kBadParameter;
    file.SetGain(static_cast<float>(volume) / 1000.0f);
  } else {
    return kBadParameter;
  }
  return kDone;
}

}  // namespace

int32_t MediaCommand_Send(const char* command, char* reply, int32_t size) {
  if (reply != nullptr && size > 0) reply[0] = '\0';
  if (command == nullptr) return kUnknownCommand;
  if (g_Log != nullptr) g_Log->push_back(command);
  std::vector<std::string> w;
  if (!Split(command, &w) || w.size() < 2) return kUnknownCommand;
  if (w.size() > 2 && strcasecmp(w.back().c_str(), "wait") == 0) w.pop_back();
  std::string verb = w[0];
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const kVerbs[] = {"open", "close", "set", "setaudio", "status", "play", "pause", "stop", "seek"};
  if (std::none_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }))
    return kUnknownCommand;
  std::string answer;
  int32_t error = strcasecmp(w[1].c_str(), "cdaudio") == 0 && verb != "setaudio" ? CdCommand(verb, w, &answer)
                                                                                 : MusicCommand(verb, w, &answer);
  if (error == kDone && reply != nullptr && size > 0)
    std::snprintf(reply, static_cast<size_t>(size), "%s", answer.c_str());
  return error;
}

const char* MediaCommand_ErrorText(int32_t error) {
  switch (error) {
    case kDone:
      return "The command was carried out.";
    case kUnknownCommand:
      return "The command is not recognised.";
    case kBadParameter:
      return "The command has a missing or wrong parameter.";
    case kNotOpen:
      return "No device or file is open under that name.";
    case kAliasInUse:
      return "The alias is already in use.";
    case kCannotOpen:
      return "The file cannot be opened as music.";
    case kNoMedia:
      return "There is no disc in the drive.";
    default:
      return "Unknown error.";
  }
}

void MediaCommand_CloseAll() { g_Files.clear(); }

void MediaCommand_SetDisc(const MediaDisc* disc) {
  g_Drive = Drive{};
  g_Drive.disc = disc;
}

void MediaCommand_SetLog(std::vector<std::string>* log) { g_Log = log; }
