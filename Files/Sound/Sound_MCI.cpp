// Music files and the CD player through the media command layer: the command texts in the order they are
// sent, their error lines, and the reading of the CD's replies.
#include "Files/Sound/Sound_MCI.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Base/VCL.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Sound/Linux/MediaCommand.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Support/Support_Convert.h"

namespace {

constexpr int32_t kPathLimit = 1024;
// Counts the terminator. A position such as "03:02:15:40" needs 12 characters.
constexpr int32_t kCdReply = 20;
constexpr int32_t kMusicReply = 1024;

// The number in the current file's alias, "MediaFile1" and so on. At 0 there is no file to
// address, and MP3_SetVolume and MP3_Stop send nothing.
int32_t g_MediaId = 0;

// Measures first, then prints into a string of just that size; the extra character is the
// terminator, which lands on the string's own. A format error gives an empty string. Values go
// through C varargs, so pass numbers and char pointers, not std::string.
template <typename... T>
std::string Format(const char* format, T... values) {
  int n = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// Sends a music command; a failure logs its line with the layer's error text (a "%s" for it, after the
// given values) and the sequence goes on.
template <typename... T>
bool Music(const std::string& command, const char* errorFormat, T... values) {
  int32_t error = MediaCommand_Send(command.c_str(), nullptr, 0);
  if (error != 0) g_Console->Output(errorFormat, values..., MediaCommand_ErrorText(error));
  return error == 0;
}

// The empty string returned on an error matches no mode, so callers take a failed query as not
// playing.
std::string MusicMode() {
  char reply[kMusicReply];
  int32_t error = MediaCommand_Send(Format("status MediaFile%d mode", g_MediaId).c_str(), reply, kMusicReply);
  if (error != 0) {
    g_Console->Output("error getting mp3 status - %s\n", MediaCommand_ErrorText(error));
    return "";
  }
  return reply;
}

// A CD command into the shared 20-character reply; failures are not checked.
std::string Cd(const std::string& command) {
  char reply[kCdReply];
  MediaCommand_Send(command.c_str(), reply, kCdReply);
  return reply;
}

// Reads up to the first character that is not a digit, so "03:02" gives 3; text without a number
// gives 0.
int32_t Integer(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// The integer in the two characters at from, 0 when the text is too short to hold them.
int32_t TwoDigits(const std::string& text, size_t from) {
  return from + 2 <= text.size() ? Integer(text.substr(from, 2)) : 0;
}

bool Present() { return CDAudio_IsPresent(); }

// A query answered in ms: the time format set to ms, the status read when the CD is present, then the
// format set back to tmsf.
int32_t MillisecondQuery(const char* setFormat, const std::string& status) {
  Cd(setFormat);
  int32_t value = Present() ? Integer(Cd(status)) : 0;
  // Sent even without a CD, so the device never keeps the ms format after a query.
  Cd("set cdaudio time format tmsf wait");
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Music.

void MP3_Play(const char* path, bool loop) {
  // A path with a leading slash is used as it is; another is looked up in the bundle and falls
  // back to the name as given. The previous file must be stopped before this call, as
  // SoundHardware::PlayMP3 does, because the new number replaces the only record of the old alias.
  std::string full;
  if (path[0] == '\\' || path[0] == '/') {
    full = path;
  } else {
    char mapped[kPathLimit];
    full = LoadSave_GetBundlePath(mapped, kPathLimit, path) ? mapped : path;
  }
  ++g_MediaId;
  const char* p = full.c_str();
  // Open comes first because it creates the alias the later commands use. The quotes keep a path
  // with spaces in one piece, and p points into full, which therefore has to live until the last
  // command.
  Music(Format("open \"%s\" type mpegvideo alias MediaFile%d", p, g_MediaId), "error opening mp3 file %s - %s\n", p);
  Music(Format("set MediaFile%d time format milliseconds", g_MediaId),
        "error opening set file time format for %s - %s\n", p);
  Music(Format("set MediaFile%d seek exactly on", g_MediaId), "error opening set file seek exactly for %s - %s\n", p);
  Music(Format(loop ? "play MediaFile%d repeat" : "play MediaFile%d", g_MediaId), "error playing file for %s - %s\n",
        p);
  // The new alias has had no volume command yet, so the current music volume is passed on to it.
  MP3_SetVolume(g_MusicVolume);
}

// The command takes thousandths: 0.25 is sent as 250. Tick calls this on each frame of a music
// fade, and the early return keeps those calls from logging errors while no file is open.
void MP3_SetVolume(float volume) {
  if (g_MediaId == 0) return;
  int32_t level = Real_TruncInt32(volume * 1000.0f);
  Music(Format("setaudio MediaFile%d volume to %d", g_MediaId, level), "error setting mp3 volume to %g(%d) - %s\n",
        static_cast<double>(volume), level);
}

// Paused counts as playing here because MP3_Stop relies on it: a paused file still has to be
// closed. MP3_ModeIsPlaying is the strict test.
bool MP3_IsPlaying() {
  std::string mode = MusicMode();
  return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool MP3_ModeIsPlaying() { return strcasecmp(MusicMode().c_str(), "playing") == 0; }

// Close goes last, since the alias is gone after it, and the number is cleared only when all three
// commands have been built from it.
void MP3_Stop() {
  if (g_MediaId == 0 || !MP3_IsPlaying()) return;
  Music(Format("seek MediaFile%d to start", g_MediaId), "error stopping mp3 file seeking - %s\n");
  Music(Format("stop MediaFile%d", g_MediaId), "error stopping mp3 - %s\n");
  Music(Format("close MediaFile%d", g_MediaId), "error closing mp3 - %s\n");
  g_MediaId = 0;
}

int32_t MP3_MediaId() { return g_MediaId; }

// ---------------------------------------------------------------------------------------------------------
// The CD.

void CDAudio_Init() {
  // Closes whatever was open so that the device starts afresh; with nothing open the command's
  // failure is ignored.
  Cd("close cdaudio");
  Cd("open cdaudio");
}

// Opens the device itself, so functions that begin with Present() need no open of their own.
bool CDAudio_IsPresent() {
  Cd("open cdaudio");
  return Cd("status cdaudio media present") == "true";
}

int32_t CDAudio_GetTrackCount() {
  Cd("open cdaudio");
  return Present() ? Integer(Cd("status cdaudio number of tracks")) : 0;
}

bool CDAudio_IsPlaying() {
  Cd("open cdaudio");
  return Present() && Cd("status cdaudio mode") == "playing";
}

// "stopped" counts too, so a true result does not tell a paused CD from a stopped one.
bool CDAudio_IsPaused() {
  Cd("open cdaudio");
  if (!Present()) return false;
  std::string mode = Cd("status cdaudio mode");
  return mode == "paused" || mode == "stopped";
}

// A tmsf position starts with the track: "03:02:15:40" gives 3. Without a CD the result is 0,
// which CDAudio_SetTrackPosition takes as no track.
int32_t CDAudio_GetTrack() {
  Cd("open cdaudio");
  Cd("set cdaudio time format tmsf wait");
  if (!Present()) return 0;
  std::string position = Cd("status cdaudio position");
  return Integer(position.substr(0, 2));
}

int32_t CDAudio_GetLength() {
  Cd("open cdaudio");
  return MillisecondQuery("set cdaudio time format ms wait", "status cdaudio length wait");
}

// Tracks count from 1. Without a CD the track count is 0, so any track is refused here.
int32_t CDAudio_GetTrackLength(int32_t track) {
  Cd("open cdaudio");
  if (track < 1 || track > CDAudio_GetTrackCount()) return 0;
  return MillisecondQuery("set cdaudio time format milliseconds wait", Format("status cdaudio length track %d", track));
}

int32_t CDAudio_GetPosition() {
  Cd("open cdaudio");
  return MillisecondQuery("set cdaudio time format milliseconds wait", "status cdaudio position");
}

// From "03:02:15:40" it takes the 02 and the 15 after the first two colons: 2 x 60000 + 15 x 1000
// = 135000. The last field is dropped, so the result moves in whole seconds.
int32_t CDAudio_GetTrackPosition() {
  Cd("open cdaudio");
  Cd("set cdaudio time format tmsf wait");
  if (!Present()) return 0;
  std::string position = Cd("status cdaudio position");
  size_t first = position.find(':');
  size_t second = first == std::string::npos ? std::string::npos : position.find(':', first + 1);
  int32_t minutes = first != std::string::npos ? TwoDigits(position, first + 1) : 0;
  int32_t seconds = second != std::string::npos ? TwoDigits(position, second + 1) : 0;
  return minutes * 60000 + seconds * 1000;
}

// In tmsf a bare number is the start of a track, so playing through track 4 means "to 5". When
// last is the final track or beyond, there is no next track to name and the CD plays to its end.
void CDAudio_Play(int32_t first, int32_t last) {
  if (!Present()) return;
  Cd("set cdaudio time format tmsf wait");
  if (last < first) return;
  first = first <= 0 ? 1 : first;
  if (last < CDAudio_GetTrackCount())
    Cd(Format("play cdaudio from %d to %d", first, last + 1));
  else
    Cd(Format("play cdaudio from %d", first));
}

void CDAudio_Stop() {
  if (Present()) Cd("stop cdaudio");
}
void CDAudio_Pause() {
  if (Present()) Cd("pause cdaudio");
}
// Play without a position goes on from where the CD stands.
void CDAudio_Resume() {
  if (Present()) Cd("play cdaudio");
}

void CDAudio_SetPosition(int32_t milliseconds) {
  if (!Present()) return;
  Cd("set cdaudio time format milliseconds wait");
  // A playing CD is sent "play from" so that it keeps sounding, any other only seeks.
  // CDAudio_IsPlaying leaves the time format alone, so the number is still read as milliseconds.
  Cd(Format(CDAudio_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", milliseconds));
  Cd("set cdaudio time format tmsf");
}

void CDAudio_SetTrackPosition(int32_t milliseconds) {
  if (!Present()) return;
  int32_t track = CDAudio_GetTrack();
  if (track <= 0) return;
  // 135000 ms in track 3 becomes "3:2:15": whole minutes, then the seconds left over; the rest
  // below a second is cut off.
  std::string at = Format("%d:%d:%d", track, milliseconds / 60000, (milliseconds % 60000) / 1000);
  Cd("set cdaudio time format tmsf wait");
  Cd((CDAudio_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ") + at);
  Cd("set cdaudio time format tmsf");
}

// Does not ask for a CD first, as the door has to work with an empty drive too.
void CDAudio_OpenDoor() {
  Cd("open cdaudio");
  Cd("set cdaudio door open");
}

void CDAudio_CloseDoor() {
  Cd("open cdaudio");
  Cd("set cdaudio door closed");
}
