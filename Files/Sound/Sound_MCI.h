// Music files and the CD player driven by command texts (Linux/MediaCommand.h answers them): the alias
// numbering of music files, the command sequences, their error lines and the reading of the CD's replies.
#pragma once

#include <cstdint>

// Music. Each opened file takes the next media id and the alias "MediaFile<id>"; stopping sets the id back
// to 0.
void MP3_Play(const char* path, bool loop);
void MP3_SetVolume(float volume);
bool MP3_IsPlaying();      // playing or paused
bool MP3_ModeIsPlaying();  // playing
void MP3_Stop();
int32_t MP3_MediaId();

// The CD. A query without a disc gives 0 or false.
void CDAudio_Init();
bool CDAudio_IsPresent();
int32_t CDAudio_GetTrackCount();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();
int32_t CDAudio_GetTrack();
int32_t CDAudio_GetLength();
int32_t CDAudio_GetTrackLength(int32_t track);
int32_t CDAudio_GetPosition();
int32_t CDAudio_GetTrackPosition();
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_SetPosition(int32_t milliseconds);
void CDAudio_SetTrackPosition(int32_t milliseconds);
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();
