// The media command layer: the parser, and the music files open under their aliases (each an mpg123 decoder
// feeding a media stream); the CD device's commands are MediaCommandCD.cpp's.
#include "Files/Sound/Linux/MediaCommand.h"

#include <fcntl.h>
#include <mpg123.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Files/Sound/Linux/MediaCommandCD.h"
#include "Files/Sound/Linux/MediaStream.h"

namespace {

// A music file's decoder as the reader of its stream.
class Mp3Reader final : public MediaReader {
 public:
  // The reader owns the decoder and the file it reads, which the decoder does not close.
  Mp3Reader(mpg123_handle* decoder, int file, int32_t channels)
      : m_decoder(decoder), m_file(file), m_channels(channels) {}
  // The decoder goes first, as it works on the file until it is deleted.
  ~Mp3Reader() override {
    mpg123_delete(m_decoder);
    close(m_file);
  }

  // Frames are counted per channel group, as mpg123 counts its sample offsets, so no scaling by
  // channels is needed.
  bool Seek(int64_t frame) override { return mpg123_seek(m_decoder, static_cast<off_t>(frame), SEEK_SET) >= 0; }

  // Fills the output as far as possible and returns the whole frames written; fewer than asked
  // means the end or damaged data. 1024 stereo frames ask for 1024 * 2 * 2 = 4096 bytes.
  int64_t Read(int16_t* out, int64_t frames) override {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    size_t wanted = static_cast<size_t>(frames * m_channels) * sizeof(int16_t);
    size_t total = 0;
    while (total < wanted) {
      size_t got = 0;
      int r = mpg123_read(m_decoder, bytes + total, wanted - total, &got);
      // Added before the result is looked at, since the call that reports the end may still have
      // delivered bytes.
      total += got;
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;  // the end, or damaged data
    }
    return static_cast<int64_t>(total / (sizeof(int16_t) * static_cast<size_t>(m_channels)));
  }

 private:
  mpg123_handle* m_decoder;
  int m_file;
  int32_t m_channels;
};

// One music file: the stream its decoder feeds.
class MusicFile {
 public:
  static std::unique_ptr<MusicFile> Open(const std::string& path);

  void Play(bool loop);
  void Pause() { m_stream->Pause(); }
  void Stop() { m_stream->Stop(); }
  void SeekToStart() { m_stream->Seek(0); }
  void SetGain(float gain) { m_stream->SetGain(gain); }
  const char* Mode();

 private:
  // Not null in any file that Open returns, so the methods use it unchecked. It owns the reader,
  // and through it the decoder and the file.
  std::unique_ptr<MediaStream> m_stream;
};

// Returns null if the file cannot be opened, is not music that mpg123 can read, or gets no stream.
std::unique_ptr<MusicFile> MusicFile::Open(const std::string& path) {
  int error = MPG123_OK;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (decoder == nullptr) return nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  // Opened here rather than by the decoder, which would leave it open to every program started meanwhile.
  int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // mpg123_getformat has to read into the file, so unsuitable data is found out here. Up to this
  // point nothing owns the decoder or the file, so both are released by hand; once the Mp3Reader
  // exists, it releases them.
  if (input < 0 || mpg123_open_fd(decoder, input) != MPG123_OK ||
      mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2) {
    mpg123_delete(decoder);
    if (input >= 0) close(input);
    return nullptr;
  }
  // Clears the accepted formats and allows just one: the file's own rate and channels with 16-bit
  // samples. Mp3Reader::Read relies on that when it turns bytes into frames.
  mpg123_format_none(decoder);
  mpg123_format(decoder, rate, channels, MPG123_ENC_SIGNED_16);
  std::unique_ptr<MusicFile> file(new MusicFile);
  file->m_stream =
      MediaStream::Open(std::make_unique<Mp3Reader>(decoder, input, channels), static_cast<int32_t>(rate), channels);
  if (file->m_stream == nullptr) return nullptr;
  return file;
}

// A paused file goes on where it was, a playing one only takes the new loop setting, and a stopped
// one starts from the stream's current position, so playing from the beginning after a stop
// depends on that position.
void MusicFile::Play(bool loop) {
  switch (m_stream->GetMode()) {
    case MediaStream::Mode::Paused:
      m_stream->SetLoop(loop);
      m_stream->Resume();
      break;
    case MediaStream::Mode::Playing:
      m_stream->SetLoop(loop);
      break;
    case MediaStream::Mode::Stopped:
      m_stream->Play(m_stream->Position(), -1, loop);
      break;
  }
}

// The words are the reply to the status command's mode query.
const char* MusicFile::Mode() {
  switch (m_stream->GetMode()) {
    case MediaStream::Mode::Paused:
      return "paused";
    case MediaStream::Mode::Playing:
      return "playing";
    default:
      return "stopped";
  }
}

// Aliases are compared exactly, case included, although the command words around them are not.
// Erasing an entry destroys its file.
std::map<std::string, std::unique_ptr<MusicFile>> g_Files;
// Belongs to whoever called MediaCommand_SetLog; null means that nothing is logged.
std::vector<std::string>* g_Log = nullptr;

// Words split at spaces; a quoted word runs to the next quote and keeps its spaces.
bool Split(const char* text, std::vector<std::string>* words) {
  const char* p = text;
  while (*p != '\0') {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    // A quote counts only at the start of a word: "a b" in quotes is one word, while x"a b" splits
    // into x"a and b". An empty pair of quotes gives an empty word.
    std::string word;
    if (*p == '"') {
      const char* end = std::strchr(p + 1, '"');
      // A quote left open makes the whole text invalid, and MediaCommand_Send reports it as an
      // unknown command.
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

// Expects at least two words and a lower-case verb, both of which MediaCommand_Send sees to. w
// still holds the verb at 0, and the alias, or the path for open, at 1.
int32_t MusicCommand(const std::string& verb, const std::vector<std::string>& w, std::string* reply) {
  // The count is tested first because w[5] is read to build the expected list. Passing w[5] as its
  // own match lets the alias be any word.
  if (verb == "open") {
    // open "path" type mpegvideo alias NAME
    if (w.size() != 6 || !MediaCommand_WordsAre(w, 2, {"type", "mpegvideo", "alias", w[5].c_str()})) return kMediaBadParameter;
    // Checked before the file is opened, so a file already playing under the alias is undisturbed.
    if (g_Files.count(w[5]) != 0) return kMediaAliasInUse;
    std::unique_ptr<MusicFile> file = MusicFile::Open(w[1]);
    if (file == nullptr) return kMediaCannotOpen;
    g_Files[w[5]] = std::move(file);
    return kMediaDone;
  }
  auto found = g_Files.find(w[1]);
  if (found == g_Files.end()) return kMediaNotOpen;
  MusicFile& file = *found->second;
  if (verb == "close" && w.size() == 2) {
    // The reference file is dead after this, and nothing below uses it.
    g_Files.erase(found);
  } else if (verb == "set" && (MediaCommand_WordsAre(w, 2, {"time", "format", "milliseconds"}) || MediaCommand_WordsAre(w, 2, {"time", "format", "ms"}) ||
                               MediaCommand_WordsAre(w, 2, {"seek", "exactly", "on"}) || MediaCommand_WordsAre(w, 2, {"seek", "exactly", "off"}))) {
    // Music positions are only ever asked for in milliseconds, and every seek is exact.
  } else if (verb == "play" && (w.size() == 2 || MediaCommand_WordsAre(w, 2, {"repeat"}))) {
    // Three words can only mean that repeat was given, as the condition allows no other third
    // word.
    file.Play(w.size() == 3);
  } else if (verb == "pause" && w.size() == 2) {
    file.Pause();
  } else if (verb == "stop" && w.size() == 2) {
    file.Stop();
  } else if (verb == "seek" && MediaCommand_WordsAre(w, 2, {"to", "start"})) {
    file.SeekToStart();
  } else if (verb == "status" && MediaCommand_WordsAre(w, 2, {"mode"})) {
    *reply = file.Mode();
  } else if (verb == "setaudio" && w.size() == 5 && MediaCommand_WordsAre(w, 2, {"volume", "to", w[4].c_str()})) {
    int32_t volume = 0;
    // Only the upper limit needs a test, since MediaCommand_ParseCount takes no minus sign. The
    // range 0 to 1000 becomes a gain of 0 to 1: 250 gives 0.25.
    if (!MediaCommand_ParseCount(w[4], &volume) || volume > 1000) return kMediaBadParameter;
    file.SetGain(static_cast<float>(volume) / 1000.0f);
  } else {
    return kMediaBadParameter;
  }
  return kMediaDone;
}

}  // namespace

// Compares the words from index from onwards, ignoring case. The count must match exactly, so a
// surplus word at the end fails the match and the index stays in range.
bool MediaCommand_WordsAre(const std::vector<std::string>& w, size_t from, std::initializer_list<const char*> expected) {
  if (w.size() != from + expected.size()) return false;
  size_t i = from;
  for (const char* e : expected)
    if (strcasecmp(w[i++].c_str(), e) != 0) return false;
  return true;
}

bool MediaCommand_ParseCount(const std::string& text, int32_t* out) {
  // Nine digits reach 999999999 at most, which fits an int32_t, so std::stoi cannot throw. On
  // failure the output is left unchanged.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *out = std::stoi(text);
  return true;
}

// Splits the command, settles the verb and hands the words to the CD or the music commands. The
// reply is emptied at the start and filled only on success, so after an error the caller reads an
// empty string.
int32_t MediaCommand_Send(const char* command, char* reply, int32_t size) {
  if (reply != nullptr && size > 0) reply[0] = '\0';
  if (command == nullptr) return kMediaUnknownCommand;
  // Logged as received and before any checking, so refused commands appear in the log too.
  if (g_Log != nullptr) g_Log->push_back(command);
  std::vector<std::string> w;
  if (!Split(command, &w) || w.size() < 2) return kMediaUnknownCommand;
  // A closing wait is dropped only when more than two words are present, so "play wait" still
  // plays a file whose alias is wait.
  if (w.size() > 2 && strcasecmp(w.back().c_str(), "wait") == 0) w.pop_back();
  std::string verb = w[0];
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold.
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const kVerbs[] = {"open", "close", "set", "setaudio", "status", "play", "pause", "stop", "seek"};
  // Tested before any alias is looked up, so an unknown verb is reported as such and not as a name
  // that is not open.
  if (std::none_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }))
    return kMediaUnknownCommand;
  std::string answer;
  // setaudio is kept from the CD commands even for cdaudio, and so looks for a music file with
  // that alias.
  int32_t error = strcasecmp(w[1].c_str(), "cdaudio") == 0 && verb != "setaudio" ? MediaCommand_Cd(verb, w, &answer)
                                                                                 : MusicCommand(verb, w, &answer);
  // snprintf cuts a long answer to the given size and still ends it with a zero.
  if (error == kMediaDone && reply != nullptr && size > 0)
    std::snprintf(reply, static_cast<size_t>(size), "%s", answer.c_str());
  return error;
}

// Returns fixed texts that the caller must not free; a code outside the list gets a general one.
const char* MediaCommand_ErrorText(int32_t error) {
  switch (error) {
    case kMediaDone:
      return "The command was carried out.";
    case kMediaUnknownCommand:
      return "The command is not recognised.";
    case kMediaBadParameter:
      return "The command has a missing or wrong parameter.";
    case kMediaNotOpen:
      return "No device or file is open under that name.";
    case kMediaAliasInUse:
      return "The alias is already in use.";
    case kMediaCannotOpen:
      return "The file cannot be opened as music.";
    case kMediaNoDisc:
      return "There is no disc in the drive.";
    case kMediaCannotPlay:
      return "The disc's audio cannot be played (no sound device, or the drive does not read it).";
    case kMediaNoDoor:
      return "The drive cannot open or close its door.";
    default:
      return "Unknown error.";
  }
}

// Clearing the map destroys each music file along with its stream and decoder.
void MediaCommand_CloseAll() {
  g_Files.clear();
  MediaCommand_CdClose();
}

// The log is only borrowed, so it must stay alive until another call replaces it or passes null to
// end logging.
void MediaCommand_SetLog(std::vector<std::string>* log) { g_Log = log; }
