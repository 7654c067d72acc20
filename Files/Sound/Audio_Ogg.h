// The Ogg Vorbis stream player: sounds streamed from their own file or kept compressed in memory are decoded
// on up to four decode threads, each serving every fourth source; a source's channel is double-buffered
// with two OpenAL buffers of at most 32768 bytes of 16-bit PCM, refilled every 16 ms. The main thread posts
// commands (start, loop, seek, stop) into the channel and learns about the end of a stream in its frame
// update; it never decodes a stream. The same decoder reads a stream's header for its length and rate.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Support/Support_Thread.h"

struct AudioSound;
struct AudioVoice;

constexpr int32_t kOggThreads = 4;
constexpr int32_t kOggBufferBytes = 32768;

// Channel commands.
constexpr uint8_t kOggStart = 0x01;
constexpr uint8_t kOggLoop = 0x02;
constexpr uint8_t kOggPause = 0x04;  // carried only: the decode pass starts the stream all the same
constexpr uint8_t kOggStop = 0x08;   // the whole byte
constexpr uint8_t kOggSeek = 0x10;

// Open states.
constexpr int32_t kOggClosed = 0;
constexpr int32_t kOggOpen = 1;
constexpr int32_t kOggOpenLooping = 2;
constexpr int32_t kOggEnded = 3;

// Ogg data in memory as the decoder reads it: the read, seek, close and tell functions below work on it.
struct OggMemorySource {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t position = 0;
};
ov_callbacks Ogg_MemoryCallbacks();
// Opens a decoder over the sound's file (streamed) or memory (compressed); the memory source must outlive
// the decoder. The decoder's error code, or OV_EREAD (with *fileFailed set) when the file does not open.
int Ogg_OpenSound(const AudioSound* sound, OggVorbis_File* decoder, OggMemorySource* memory, bool* fileFailed);

struct SOggChannel {
  OggVorbis_File decoder{};
  int32_t channels = 0;
  int32_t rate = 0;
  uint32_t buffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t sourceIndex = 0;
  AudioSound* sound = nullptr;  // taken from the pending sound at each pass
  OggMemorySource memory;       // compressed sounds: the read position lives here
  int32_t openState = kOggClosed;
  int32_t seekTarget = 0;  // ms
  std::atomic<int32_t> buffersCompleted{0};
  // Shared with the main thread, under the thread's "OggMutex".
  bool active = false;
  uint8_t command = 0;
  AudioSound* pendingSound = nullptr;
  float startOffset = 0.0f;  // seconds: where the stream started or was last sought to
  // A paused stream whose source was refilled (sought, or run dry) waits with its source stopped rather
  // than played and paused again, which the mixer could hear in between; its resume plays it.
  bool held = false;
};

class OggThread {
 public:
  explicit OggThread(int32_t index) : m_index(index), m_decode(2 * kOggBufferBytes), m_mutex("OggMutex") {}
  ~OggThread() { Stop(); }
  OggThread(const OggThread&) = delete;
  OggThread& operator=(const OggThread&) = delete;

  // Makes the channels of the sources index, index + 4, ... below channelCount, their buffers, and starts the
  // thread; false (everything freed again) when the thread cannot start.
  bool Create(int32_t channelCount);
  // Asks the thread to end, waits for it and frees the channels.
  void Stop();
  bool Created() const { return m_created; }
  int32_t Index() const { return m_index; }

  void QueueStart(SOggChannel* channel, AudioSound* sound, bool loop, float offset);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The messages collected since the last call (and the flag cleared), under the mutex.
  std::string TakeLog();
  SOggChannel* Channel(int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(m_channels.size()) ? m_channels[i] : nullptr;
  }
  int32_t ChannelCount() const { return static_cast<int32_t>(m_channels.size()); }
  CMutex& Mutex() { return m_mutex; }

  // One pass of the decode loop (the thread calls it every 16 ms); false once the stop request is seen.
  bool Pass();
  // Decodes the next buffer's worth into the next half of the decode buffer: the byte count (0 at the end,
  // or after a decoder error). With loop the stream wraps to its start inside the fill.
  int32_t Decode(SOggChannel* c, bool loop, const uint8_t** bytes);

 private:
  static int32_t Run(CThread* thread);
  void StartStream(SOggChannel* c, bool loop, int32_t seekMs);
  void SeekStream(SOggChannel* c, int32_t seekMs);
  // Fills and queues the first two buffers from the decoder's position and plays them; false, the channel
  // closed, when nothing decodes. A held stream is primed but not played.
  bool PrimeAndPlay(SOggChannel* c, bool loop);
  void Service(SOggChannel* c);
  void Close(SOggChannel* c);
  // The channel lets its voice go, unless a start was posted for it since this pass began.
  void Deactivate(SOggChannel* c);
  void CloseAndDeactivate(SOggChannel* c);
  int32_t Fill(SOggChannel* c, uint32_t buffer, bool loop);
  void FreeChannels();

  int32_t m_index;
  bool m_created = false;
  bool m_stopRequest = false;
  std::string m_log;
  bool m_hasText = false;
  std::vector<SOggChannel*> m_channels;
  std::vector<uint8_t> m_decode;  // two halves of kOggBufferBytes
  int32_t m_half = 0;
  std::vector<uint8_t> m_snapshot;  // each channel's command at the start of a pass
  CMutex m_mutex;
  CThread m_thread;
};

class COggAudio {
 public:
  ~COggAudio() { Release(); }
  void Init(int32_t threadCount, int32_t channelCount);
  bool PlaySound(int32_t sourceIndex, AudioSound* sound, bool loop, float startOffset);
  void Stop(int32_t sourceIndex);
  void Seek(int32_t sourceIndex, float seconds);
  void Pause(int32_t sourceIndex);
  void Resume(int32_t sourceIndex);
  // The source's stream is paused while held (its OpenAL source is then stopped, not paused).
  bool Held(int32_t sourceIndex);
  // The frame update: the threads' messages to the console, and the streamed voices whose stream ended are
  // released.
  void Update(std::vector<AudioVoice*>& voices);
  void Release();
  // Reads the stream's header into the sound: length, rate, channels and sample frames.
  void GetSoundInfo(AudioSound* sound);
  // The channel of the source when its thread is made, else null.
  SOggChannel* GetChannel(int32_t sourceIndex);
  // The channel of the source, making its thread first; null when it cannot be made.
  SOggChannel* Channel(int32_t sourceIndex, OggThread** thread);
  int32_t TotalChannels() const { return m_totalChannels; }

 private:
  void PauseOrResume(int32_t sourceIndex, bool pause);

  std::vector<OggThread*> m_threads;
  int32_t m_totalChannels = 0;
};

extern COggAudio g_OggAudio;
