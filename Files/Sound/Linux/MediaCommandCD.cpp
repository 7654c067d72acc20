// The CD device of the media command layer: its time formats, the disc's table of contents as the commands
// report it, and play, pause, seek and stop over a media stream reading the drive.
#include "Files/Sound/Linux/MediaCommandCD.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Files/Sound/Linux/MediaCommand.h"
#include "Files/Sound/Linux/MediaDrive.h"
#include "Files/Sound/Linux/MediaStream.h"

namespace {

// All state between CD commands sits in one CdPlayer. MediaCommand_Cd first refreshes the disc
// through Disc, then lets Status, Play or a seek work on it. While a stream exists it alone knows
// the place; the position field counts only without one. Places are absolute sample frames on the
// disc, turned into text or parsed from it only at the edges.
struct CdPlayer {
  bool milliseconds = false;  // else tmsf
  bool doorOpened = false;    // by "set door open", until a disc is seen again
  DiscContents disc;          // as last read
  std::unique_ptr<MediaStream> stream;
  int64_t position = -1;  // the frame while there is no stream; -1: where the first track begins
};

CdPlayer g_Player;

// Needs a disc with at least one track, as front() on an empty list is undefined; MediaCommand_Cd
// turns away discless commands before reaching it.
int64_t FirstFrame() {
  return static_cast<int64_t>(g_Player.disc.tracks.front().firstSector) * kDiscFramesPerSector;
}
int64_t EndFrame() { return static_cast<int64_t>(g_Player.disc.endSector) * kDiscFramesPerSector; }

// The disc now in the drive; a new one (or none) ends what was playing and puts the position at its start.
bool Disc() {
  DiscContents now;
  bool present = MediaDrive_Contents(&now);
  if (present) g_Player.doorOpened = false;
  // Compares the whole table of contents, so a removed disc counts as a change too, its contents
  // being empty. The time format is left alone and outlives the disc.
  if (!(now == g_Player.disc)) {
    g_Player.stream.reset();
    g_Player.position = -1;
    g_Player.disc = now;
  }
  return present;
}

int64_t Position() {
  if (g_Player.stream != nullptr) return g_Player.stream->Position();
  return g_Player.position < 0 ? FirstFrame() : g_Player.position;
}

// Searched by number, not index, since a disc's first track need not be number 1.
const DiscTrack* Track(int32_t number) {
  for (const DiscTrack& t : g_Player.disc.tracks)
    if (t.number == number) return &t;
  return nullptr;
}

// 15010 sectors give 15010 / 4500 = 3 minutes, 200 % 60 = 20 seconds and 15010 % 75 = 10 frames:
// "03:20:10".
std::string Minutes(int64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(sectors / (60 * kDiscSectorsPerSecond)),
                static_cast<long long>(sectors / kDiscSectorsPerSecond % 60),
                static_cast<long long>(sectors % kDiscSectorsPerSecond));
  return text;
}

// Multiplies before dividing to keep the fraction until the end, then rounds down: one sector of
// 588 frames is 13 ms.
int64_t Milliseconds(int64_t frames) { return frames * 1000 / kDiscRate; }

// A length of sectors in the time format.
std::string Length(int64_t sectors) {
  return g_Player.milliseconds ? std::to_string(Milliseconds(sectors * kDiscFramesPerSector)) : Minutes(sectors);
}

std::string PositionText(int64_t frame) {
  if (g_Player.milliseconds) return std::to_string(Milliseconds(frame - FirstFrame()));
  int64_t sector = frame / kDiscFramesPerSector;
  // Tracks are in order, so the last one starting at or before the sector wins. A place in front
  // of the first track stays with that track and is shown as zero by the max below.
  const DiscTrack* track = &g_Player.disc.tracks.front();
  for (const DiscTrack& t : g_Player.disc.tracks)
    if (t.firstSector <= sector) track = &t;
  char number[16];
  std::snprintf(number, sizeof number, "%02d:", track->number);
  return number + Minutes(std::max<int64_t>(sector - track->firstSector, 0));
}

// A position in the time format as a frame on the disc: false when it is no place on it.
bool ParsePosition(const std::string& text, int64_t* frame) {
  if (g_Player.milliseconds) {
    int32_t ms = 0;
    if (!MediaCommand_ParseCount(text, &ms)) return false;
    *frame = FirstFrame() + static_cast<int64_t>(ms) * kDiscRate / 1000;
    return *frame <= EndFrame();
  }
  // Fields left out stay 0, so "3" means the start of track 3.
  int32_t fields[4] = {};
  size_t count = 0;
  for (size_t at = 0;;) {
    size_t colon = text.find(':', at);
    std::string field = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // The count is tested first, so a fifth field fails before anything is written past the array.
    if (count == 4 || !MediaCommand_ParseCount(field, &fields[count++])) return false;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  const DiscTrack* track = Track(fields[0]);
  if (track == nullptr) return false;
  // "2:1:30:15" is (1 * 60 + 30) * 75 + 15 = 6765 sectors into track 2. Fields have no upper limit
  // of their own: "2:0:90" equals "2:1:30", and an offset may run on into later tracks.
  int64_t sectors = (static_cast<int64_t>(fields[1]) * 60 + fields[2]) * kDiscSectorsPerSecond + fields[3];
  *frame = (track->firstSector + sectors) * kDiscFramesPerSector;
  // The end itself is accepted, so a play may run up to the lead-out.
  return *frame <= EndFrame();
}

int32_t Play(int64_t from, int64_t to) {
  // Equal places pass: the stream then finds nothing to read and stops by itself.
  if (to < from) return kMediaBadParameter;
  // The stream is made at the first play and reused until the disc changes, the tray opens or the
  // device closes. A failed open leaves it null, so the next play tries again.
  if (g_Player.stream == nullptr)
    g_Player.stream = MediaStream::Open(MediaDrive_OpenReader(g_Player.disc), kDiscRate, 2);
  if (g_Player.stream == nullptr) return kMediaCannotPlay;
  g_Player.stream->Play(from, to, false);
  return kMediaDone;
}

int32_t Status(const std::vector<std::string>& w, std::string* reply) {
  const std::vector<DiscTrack>& tracks = g_Player.disc.tracks;
  if (MediaCommand_WordsAre(w, 2, {"number", "of", "tracks"})) {
    *reply = std::to_string(tracks.size());
  } else if (MediaCommand_WordsAre(w, 2, {"mode"})) {
    MediaStream::Mode mode = g_Player.stream != nullptr ? g_Player.stream->GetMode() : MediaStream::Mode::Stopped;
    *reply = mode == MediaStream::Mode::Playing ? "playing" : mode == MediaStream::Mode::Paused ? "paused" : "stopped";
  } else if (MediaCommand_WordsAre(w, 2, {"position"})) {
    *reply = PositionText(Position());
  } else if (MediaCommand_WordsAre(w, 2, {"length"})) {
    *reply = Length(g_Player.disc.endSector - tracks.front().firstSector);
  } else if (w.size() == 5 && MediaCommand_WordsAre(w, 2, {"length", "track", w[4].c_str()})) {
    int32_t number = 0;
    const DiscTrack* track = MediaCommand_ParseCount(w[4], &number) ? Track(number) : nullptr;
    if (track == nullptr) return kMediaBadParameter;
    *reply = Length(track->sectors);
  } else {
    return kMediaBadParameter;
  }
  return kMediaDone;
}

}  // namespace

int32_t MediaCommand_Cd(const std::string& verb, const std::vector<std::string>& w, std::string* reply) {
  // Handled before MediaDrive_Open, so that closing never opens the drive.
  if (verb == "close") {
    if (w.size() != 2) return kMediaBadParameter;
    MediaCommand_CdClose();
    return kMediaDone;
  }
  // The result is ignored: "open" succeeds without a drive, and later commands report no disc. A
  // drive not found is looked for again, at most every 250 ms.
  MediaDrive_Open();
  if (verb == "open") return w.size() == 2 ? kMediaDone : kMediaBadParameter;
  if (verb == "set" && (MediaCommand_WordsAre(w, 2, {"door", "open"}) || MediaCommand_WordsAre(w, 2, {"door", "closed"}))) {
    bool open = strcasecmp(w[3].c_str(), "open") == 0;
    if (!MediaDrive_HasTray()) return kMediaNoDoor;
    if (open) g_Player.stream.reset();  // the drive is not read while its tray moves
    if (!(open ? MediaDrive_OpenTray() : MediaDrive_CloseTray())) return kMediaNoDoor;
    g_Player.doorOpened = open;
    return kMediaDone;
  }
  if (verb == "set" && w.size() == 5 && MediaCommand_WordsAre(w, 2, {"time", "format", w[4].c_str()})) {
    if (strcasecmp(w[4].c_str(), "tmsf") == 0)
      g_Player.milliseconds = false;
    else if (strcasecmp(w[4].c_str(), "milliseconds") == 0 || strcasecmp(w[4].c_str(), "ms") == 0)
      g_Player.milliseconds = true;
    else
      return kMediaBadParameter;
    return kMediaDone;
  }
  // Must come before anything that uses the track list or stream, since it drops what belonged to
  // an earlier disc.
  bool present = Disc();
  if (verb == "status" && MediaCommand_WordsAre(w, 2, {"media", "present"})) {
    *reply = present ? "true" : "false";
    return kMediaDone;
  }
  if (verb != "status" && verb != "play" && verb != "seek" && verb != "stop" && verb != "pause")
    return kMediaUnknownCommand;
  if (!present) {
    if (verb == "status" && MediaCommand_WordsAre(w, 2, {"mode"})) {
      *reply = g_Player.doorOpened ? "open" : "not ready";
      return kMediaDone;
    }
    return kMediaNoDisc;
  }
  if (verb == "status") return Status(w, reply);
  if (verb == "play") {
    int64_t from = 0, to = EndFrame();
    if (w.size() == 2) {  // on from where it is: after a pause to the end it had, else to the disc's end
      if (g_Player.stream != nullptr && g_Player.stream->GetMode() == MediaStream::Mode::Paused) {
        g_Player.stream->Resume();
        return kMediaDone;
      }
      // Also restarts a CD already playing from the place now heard, with the disc's end as its
      // new end.
      return Play(Position(), to);
    }
    if (!(w.size() == 4 && strcasecmp(w[2].c_str(), "from") == 0) &&
        !(w.size() == 6 && strcasecmp(w[2].c_str(), "from") == 0 && strcasecmp(w[4].c_str(), "to") == 0))
      return kMediaBadParameter;
    // With four words the end stays the disc's. In tmsf "from 2 to 3" plays just track 2, as "3"
    // is where track 3 begins.
    if (!ParsePosition(w[3], &from) || (w.size() == 6 && !ParsePosition(w[5], &to))) return kMediaBadParameter;
    return Play(from, to);
  }
  if (verb == "seek") {  // stops there
    int64_t to = 0;
    if (w.size() != 4 || strcasecmp(w[2].c_str(), "to") != 0 || !ParsePosition(w[3], &to)) return kMediaBadParameter;
    if (g_Player.stream != nullptr) {
      // Seek keeps the stream's mode, so without the Stop a playing CD would play on from the new
      // place.
      g_Player.stream->Stop();
      g_Player.stream->Seek(to);
    }
    g_Player.position = to;
    return kMediaDone;
  }
  if (w.size() != 2) return kMediaBadParameter;
  // Only stop and pause get here, and without a stream both succeed with nothing to do. Stop keeps
  // the place heard, so a plain play goes on from there.
  if (g_Player.stream != nullptr) {
    if (verb == "stop")
      g_Player.stream->Stop();
    else
      g_Player.stream->Pause();
  }
  return kMediaDone;
}

void MediaCommand_CdClose() {
  // Replacing the player destroys the stream, which joins its thread and closes its reader, and
  // returns the time format to tmsf.
  g_Player = CdPlayer();
  MediaDrive_Close();
}
