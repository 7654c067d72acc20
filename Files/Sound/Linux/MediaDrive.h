// The CD drive behind the media command layer, over libcdio: the drive or disc image that RUNNER_CD_DRIVE
// names, else the first drive the system has; the table of contents of its disc; its tray; and a reader of
// the disc's audio, read digitally, for a media stream.
//
// Sectors are libcdio's logical sector numbers (0 is where the first track of a standard disc begins); a
// sector holds 588 sample frames of 16-bit stereo at 44100 Hz, a seventy-fifth of a second.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class MediaReader;

constexpr int32_t kDiscFramesPerSector = 588;
constexpr int32_t kDiscSectorsPerSecond = 75;
constexpr int32_t kDiscRate = 44100;

struct DiscTrack {
  int32_t number = 0;
  int32_t firstSector = 0;
  int32_t sectors = 0;
  bool audio = true;  // else a data track, which plays as silence
};

struct DiscContents {
  std::vector<DiscTrack> tracks;  // in order
  int32_t endSector = 0;          // the lead-out
  bool operator==(const DiscContents& other) const;
};

// Opens the drive when none is open; a drive that was looked for and not found stays missing until
// MediaDrive_Close. False when there is none.
bool MediaDrive_Open();
void MediaDrive_Close();
// The disc in the open drive, its contents read again when the drive says it was changed. False (contents
// emptied) without a drive or a readable disc.
bool MediaDrive_Contents(DiscContents* contents);
// The tray, where the drive can move it: a disc image has none, and a drive without a motor fails.
bool MediaDrive_HasTray();
bool MediaDrive_OpenTray();
bool MediaDrive_CloseTray();
// A reader of the disc's audio from a handle of its own (frame f is sample frame f % 588 of sector f / 588);
// null without a disc whose audio can be read.
std::unique_ptr<MediaReader> MediaDrive_OpenReader(const DiscContents& contents);
