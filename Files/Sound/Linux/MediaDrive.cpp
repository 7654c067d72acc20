// The CD drive over libcdio: finding it, reading its table of contents (again when the drive reports a new
// disc), moving its tray, and reading audio sectors through libcdio's CD-DA layer, which knows the byte order
// and read commands of the drive in hand.
#include "Files/Sound/Linux/MediaDrive.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>

#include "Files/Sound/Linux/MediaStream.h"

namespace {

// Names the drive (a device such as "/dev/sr1") or a disc image (".cue", ".toc", ".nrg") to play from.
constexpr const char* kDriveSetting = "RUNNER_CD_DRIVE";
// A drive not found, and a drive's "was the disc changed" question, are asked again at most this often: a
// game may ask for the CD's state many times a frame.
constexpr auto kRecheck = std::chrono::milliseconds(250);
constexpr int64_t kReadSectors = 16;

using Clock = std::chrono::steady_clock;

struct Drive {
  bool open = false;
  std::string source;  // empty: none found
  Clock::time_point lookedFor;
  CdIo_t* cdio = nullptr;
  bool contentsRead = false;
  DiscContents contents;
  Clock::time_point checked;
};
Drive g_Drive;

// libcdio's warnings (an image's odd pregap, an ioctl a file does not take) would go to standard error.
void Quiet(cdio_log_level_t, const char*) {}

void QuietLog() {
  static std::once_flag quieted;
  std::call_once(quieted, [] { cdio_log_set_handler(Quiet); });
}

// The longest sheet of a disc image read to find the files it names.
constexpr off_t kSheetLimit = 1 << 20;

// A file the CD library may open: a regular file or a device. A FIFO (or a socket) would block its open, and
// the main thread with it, until something wrote there.
bool MayOpen(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode);
}

// The sheet's text, read without blocking from a regular file; false for anything else.
bool ReadSheet(const std::string& path, std::string* text) {
  int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  struct stat info {};
  bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kSheetLimit;
  if (regular) {
    text->resize(static_cast<size_t>(info.st_size));
    regular = read(file, text->data(), text->size()) == static_cast<ssize_t>(text->size());
  }
  close(file);
  return regular;
}

// Whether every file a ".cue" or ".toc" sheet names (FILE, DATAFILE, AUDIOFILE lines, beside the sheet
// unless given with a folder) may be opened. The CD library opens them itself.
bool SheetFilesMayOpen(const std::string& sheet) {
  std::string text;
  if (!ReadSheet(sheet, &text)) return false;
  std::filesystem::path folder = std::filesystem::path(sheet).parent_path();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (strcasecmp(keyword.c_str(), "FILE") != 0 && strcasecmp(keyword.c_str(), "DATAFILE") != 0 &&
        strcasecmp(keyword.c_str(), "AUDIOFILE") != 0)
      continue;
    std::string name;
    words >> std::ws;
    if (words.peek() == '"') {
      words.get();
      std::getline(words, name, '"');
    } else {
      words >> name;
    }
    if (name.empty()) continue;
    std::filesystem::path named = name;
    if (!MayOpen((named.is_absolute() ? named : folder / named).string())) return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const char* ending) {
  size_t length = std::strlen(ending);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

CdIo_t* OpenSource(const std::string& source) {
  if (!MayOpen(source)) return nullptr;
  if ((EndsWith(source, ".cue") || EndsWith(source, ".toc")) && !SheetFilesMayOpen(source)) return nullptr;
  QuietLog();
  return cdio_open(source.c_str(), DRIVER_UNKNOWN);
}

std::string FindSource() {
  const char* named = std::getenv(kDriveSetting);
  if (named != nullptr && named[0] != '\0') return named;
  QuietLog();
  char* device = cdio_get_default_device(nullptr);
  std::string found = device != nullptr ? device : "";
  cdio_free(device);
  return found;
}

bool ReadContents(CdIo_t* cdio, DiscContents* contents) {
  *contents = DiscContents();
  track_t first = cdio_get_first_track_num(cdio);
  track_t count = cdio_get_num_tracks(cdio);
  lsn_t end = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || end == CDIO_INVALID_LSN)
    return false;
  for (int32_t t = first; t < first + count; ++t) {
    lsn_t start = cdio_get_track_lsn(cdio, static_cast<track_t>(t));
    lsn_t next = t + 1 < first + count ? cdio_get_track_lsn(cdio, static_cast<track_t>(t + 1)) : end;
    if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || start < 0 || next < start) {
      *contents = DiscContents();
      return false;
    }
    bool audio = cdio_get_track_format(cdio, static_cast<track_t>(t)) == TRACK_FORMAT_AUDIO;
    contents->tracks.push_back({t, start, next - start, audio});
  }
  contents->endSector = end;
  return true;
}

void Forget() {
  if (g_Drive.cdio != nullptr) cdio_destroy(g_Drive.cdio);
  g_Drive.cdio = nullptr;
  g_Drive.contentsRead = false;
  g_Drive.contents = DiscContents();
}

// Reads a disc's audio through a CD-DA handle of its own. Data tracks give silence.
class DiscReader final : public MediaReader {
 public:
  DiscReader(cdrom_drive_t* drive, const DiscContents& contents)
      : m_drive(drive), m_contents(contents), m_sectors(kReadSectors * kDiscFramesPerSector * 2) {}
  ~DiscReader() override { cdio_cddap_close(m_drive); }  // its libcdio handle with it

  bool Seek(int64_t frame) override {
    if (frame < 0 || frame > static_cast<int64_t>(m_contents.endSector) * kDiscFramesPerSector) return false;
    m_frame = frame;
    return true;
  }

  int64_t Read(int16_t* out, int64_t frames) override {
    int64_t done = 0;
    while (done < frames) {
      int64_t sector = m_frame / kDiscFramesPerSector;
      int64_t skip = m_frame % kDiscFramesPerSector;
      const DiscTrack* track = TrackOf(sector);
      if (track == nullptr) break;
      int64_t wanted = (skip + frames - done + kDiscFramesPerSector - 1) / kDiscFramesPerSector;
      int64_t count = std::min({wanted, static_cast<int64_t>(track->firstSector) + track->sectors - sector, kReadSectors});
      if (!track->audio) {
        std::fill(m_sectors.begin(), m_sectors.end(), 0);
      } else {
        long got = cdio_cddap_read(m_drive, m_sectors.data(), static_cast<lsn_t>(sector), static_cast<long>(count));
        if (got <= 0) break;  // a read error ends the play
        count = std::min<int64_t>(count, got);
      }
      int64_t take = std::min(count * kDiscFramesPerSector - skip, frames - done);
      std::memcpy(out + done * 2, m_sectors.data() + skip * 2, static_cast<size_t>(take) * 2 * sizeof(int16_t));
      done += take;
      m_frame += take;
    }
    return done;
  }

 private:
  const DiscTrack* TrackOf(int64_t sector) const {
    for (const DiscTrack& t : m_contents.tracks)
      if (sector >= t.firstSector && sector < static_cast<int64_t>(t.firstSector) + t.sectors) return &t;
    return nullptr;
  }

  cdrom_drive_t* m_drive;
  DiscContents m_contents;
  std::vector<int16_t> m_sectors;
  int64_t m_frame = 0;
};

}  // namespace

bool DiscContents::operator==(const DiscContents& other) const {
  if (endSector != other.endSector || tracks.size() != other.tracks.size()) return false;
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].number != other.tracks[i].number || tracks[i].firstSector != other.tracks[i].firstSector ||
        tracks[i].sectors != other.tracks[i].sectors || tracks[i].audio != other.tracks[i].audio)
      return false;
  return true;
}

bool MediaDrive_Open() {
  Clock::time_point now = Clock::now();
  if (g_Drive.open && (!g_Drive.source.empty() || now - g_Drive.lookedFor < kRecheck)) return !g_Drive.source.empty();
  g_Drive.open = true;
  g_Drive.lookedFor = now;
  g_Drive.source = FindSource();
  return !g_Drive.source.empty();
}

void MediaDrive_Close() {
  Forget();
  g_Drive = Drive();
}

bool MediaDrive_Contents(DiscContents* contents) {
  *contents = DiscContents();
  if (!g_Drive.open || g_Drive.source.empty()) return false;
  Clock::time_point now = Clock::now();
  if (!g_Drive.contentsRead || now - g_Drive.checked >= kRecheck) {
    g_Drive.checked = now;
    bool reread = !g_Drive.contentsRead || g_Drive.contents.tracks.empty() || g_Drive.cdio == nullptr ||
                  cdio_get_media_changed(g_Drive.cdio) == 1;
    if (reread) {
      // libcdio keeps the first table of contents it read: a new disc needs a new handle.
      Forget();
      g_Drive.cdio = OpenSource(g_Drive.source);
      g_Drive.contentsRead = true;
      if (g_Drive.cdio != nullptr) ReadContents(g_Drive.cdio, &g_Drive.contents);
    }
  }
  *contents = g_Drive.contents;
  return !contents->tracks.empty();
}

bool MediaDrive_HasTray() {
  return g_Drive.open && !g_Drive.source.empty() && cdio_is_device(g_Drive.source.c_str(), DRIVER_DEVICE);
}

bool MediaDrive_OpenTray() {
  if (!g_Drive.open || g_Drive.source.empty()) return false;
  if (g_Drive.cdio == nullptr) g_Drive.cdio = OpenSource(g_Drive.source);
  if (g_Drive.cdio == nullptr || cdio_eject_media(&g_Drive.cdio) != DRIVER_OP_SUCCESS) return false;
  Forget();  // the handle went with the disc
  return true;
}

bool MediaDrive_CloseTray() {
  if (!g_Drive.open || g_Drive.source.empty()) return false;
  driver_id_t driver = DRIVER_DEVICE;
  if (cdio_close_tray(g_Drive.source.c_str(), &driver) != DRIVER_OP_SUCCESS) return false;
  Forget();
  return true;
}

std::unique_ptr<MediaReader> MediaDrive_OpenReader(const DiscContents& contents) {
  if (!g_Drive.open || g_Drive.source.empty() || contents.tracks.empty()) return nullptr;
  CdIo_t* cdio = OpenSource(g_Drive.source);
  if (cdio == nullptr) return nullptr;
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (drive == nullptr) {
    cdio_destroy(cdio);
    return nullptr;
  }
  if (cdio_cddap_open(drive) != 0) {
    cdio_cddap_close(drive);
    return nullptr;
  }
  return std::make_unique<DiscReader>(drive, contents);
}
