// A stream of 16-bit sound that a reader makes on demand, played through one OpenAL source outside the
// audio engine's pool of voices: the music files and the CD of the media command layer. A thread of its own
// keeps a few buffers queued, so a slow reader (a CD drive spinning up) never holds up the game's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What a stream plays. Both calls come from the stream's thread only.
class MediaReader {
 public:
  virtual ~MediaReader() = default;
  // Moves to the sample frame; false when there is no such place.
  virtual bool Seek(int64_t frame) = 0;
  // Up to frames sample frames (frames x channels samples) into out: how many were read, 0 at the end or on an
  // error.
  virtual int64_t Read(int16_t* out, int64_t frames) = 0;
};

class MediaStream {
 public:
  enum class Mode { Stopped, Playing, Paused };

  // Null without an OpenAL context (no sound device, or "-noaudio") or when OpenAL gives no source.
  static std::unique_ptr<MediaStream> Open(std::unique_ptr<MediaReader> reader, int32_t rate, int32_t channels);
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // Plays from the frame up to the end frame (-1: the reader's end); with loop the reader's end goes on at
  // its start, without a gap. Replaces whatever was playing or paused.
  void Play(int64_t from, int64_t to, bool loop);
  // Playing: goes on from the frame to the same end (paused: stays paused there). Stopped: the next Play
  // from Position() starts there.
  void Seek(int64_t frame);
  void Pause();
  void Resume();  // after a pause; nothing otherwise
  void Stop();    // where it is heard now, which stays the position
  void SetLoop(bool loop);
  void SetGain(float gain);
  Mode GetMode();
  // The frame heard now; once played to its end, the end. Not kept up through the turns of a loop.
  int64_t Position();

 private:
  static constexpr int32_t kQueued = 4;

  MediaStream() = default;
  void Run();
  // With the lock held: takes back the buffers played, restarts a source that ran dry while more is coming,
  // and notices the end.
  void Service();
  // With the lock held: empties the queue and starts reading again at the frame.
  void Restart(int64_t frame);
  int64_t HeardLocked();

  std::unique_ptr<MediaReader> m_reader;
  int32_t m_rate = 0;
  int32_t m_channels = 0;
  uint32_t m_source = 0;
  uint32_t m_buffers[kQueued] = {};
  int64_t m_bufferFrames[kQueued] = {};  // what each queued buffer holds

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::thread m_thread;
  // Guarded by m_lock.
  bool m_quit = false;
  Mode m_mode = Mode::Stopped;
  uint64_t m_generation = 0;  // a new place to read from: what the thread read before it is dropped
  bool m_seekPending = false;
  bool m_readerDone = false;  // the reader (or the end frame) has nothing more
  bool m_loop = false;
  int64_t m_readFrame = 0;    // the next frame the reader gives
  int64_t m_endFrame = -1;
  int64_t m_startFrame = 0;   // the frame the queue began with
  int64_t m_playedFrames = 0; // in the buffers played and taken back since then
  int64_t m_stoppedAt = 0;    // the position while stopped
  std::vector<uint32_t> m_free;  // buffers not queued
};
