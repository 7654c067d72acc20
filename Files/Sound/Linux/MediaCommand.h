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
// Music files are decoded with libmpg123 on a thread of their own into one OpenAL source outside the audio
// engine's pool. There is no CD drive: "status cdaudio media present" answers "false" unless a test has
// put in a disc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sends a command. The reply (possibly empty) is written into reply, at most size - 1 characters and a zero;
// the result is 0, or an error code whose text MediaCommand_ErrorText gives.
int32_t MediaCommand_Send(const char* command, char* reply, int32_t size);
const char* MediaCommand_ErrorText(int32_t error);
// Closes every open music file (before the audio device closes).
void MediaCommand_CloseAll();

// A disc in the CD drive, for tests: its tracks' lengths in ms and the position the drive reports in the
// tmsf format ("tt:mm:ss:ff"). Null takes it out.
struct MediaDisc {
  std::vector<int32_t> trackLengths;
  std::string position;
};
void MediaCommand_SetDisc(const MediaDisc* disc);
// Every command sent from now on is appended to log (null: none are kept).
void MediaCommand_SetLog(std::vector<std::string>* log);
