// The media command layer: command texts for music files and the CD player, answered in place of the
// platform's own command interface. It understands only the forms the sound system sends:
//   open "path" type mpegvideo alias NAME      close NAME          play NAME [repeat]
//   set NAME time format milliseconds|ms|tmsf  set NAME seek exactly on|off
//   setaudio NAME volume to N                  status NAME mode    seek NAME to start
//   stop NAME                                  pause NAME
// and, for the device "cdaudio": open, close, set time format, set door open|closed, status media present
// | number of tracks | mode | position | length [track N], play [from X [to Y]], seek to X, stop, pause;
// any of them may end in "wait". Anything else is an error with a text of this layer's own. No command
// writes, records or starts anything; a quoted path is only ever opened as a music file.
//
// Music files are decoded with libmpg123 and the CD's audio sectors read through libcdio, each into a media
// stream of its own (MediaStream.h). The CD drive is MediaDrive.h's. CD positions are "t[:m[:s[:f]]]"
// (track, then minutes, seconds and frames of 1/75 s into it; replied as "tt:mm:ss:ff", lengths as
// "mm:ss:ff") in the tmsf time format, and ms from the start of the first track in the milliseconds one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sends a command. The reply (possibly empty) is written into reply, at most size - 1 characters and a zero;
// the result is 0, or an error code whose text MediaCommand_ErrorText gives.
int32_t MediaCommand_Send(const char* command, char* reply, int32_t size);

enum MediaCommandError : int32_t {
  kMediaDone = 0,
  kMediaUnknownCommand,
  kMediaBadParameter,
  kMediaNotOpen,
  kMediaAliasInUse,
  kMediaCannotOpen,
  kMediaNoDisc,
  kMediaCannotPlay,
  kMediaNoDoor,
};
const char* MediaCommand_ErrorText(int32_t error);
// Closes every open music file and the CD device (before the audio device closes).
void MediaCommand_CloseAll();

// Every command sent from now on is appended to log (null: none are kept).
void MediaCommand_SetLog(std::vector<std::string>* log);
