// The media stream: the queue of OpenAL buffers its thread keeps full from the reader, and the position
// heard, counted from the frames of the buffers played and the source's offset into the rest.
#include "Files/Sound/Linux/MediaStream.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>

namespace {

// A sixth of a second at 44100 Hz, a whole number of CD sectors (588 frames each).
constexpr int64_t kChunkFrames = 14 * 588;
constexpr auto kIdleWait = std::chrono::milliseconds(5);

}  // namespace

std::unique_ptr<MediaStream> MediaStream::Open(std::unique_ptr<MediaReader> reader, int32_t rate, int32_t channels) {
  if (alcGetCurrentContext() == nullptr || reader == nullptr || (channels != 1 && channels != 2) || rate <= 0)
    return nullptr;
  std::unique_ptr<MediaStream> stream(new MediaStream);
  stream->m_reader = std::move(reader);
  stream->m_rate = rate;
  stream->m_channels = channels;
  alGetError();
  alGenSources(1, &stream->m_source);
  if (alGetError() != AL_NO_ERROR) return nullptr;
  alGenBuffers(kQueued, stream->m_buffers);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(1, &stream->m_source);
    stream->m_source = 0;
    return nullptr;
  }
  stream->m_free.assign(std::begin(stream->m_buffers), std::end(stream->m_buffers));
  stream->m_thread = std::thread(&MediaStream::Run, stream.get());
  return stream;
}

MediaStream::~MediaStream() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_source != 0) {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(kQueued, m_buffers);
  }
}

void MediaStream::Service() {
  // The state first: a source that stops after it was read has every buffer it played counted below.
  ALint state = 0, processed = 0, queued = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(m_source, 1, &buffer);
    for (int32_t b = 0; b < kQueued; ++b)
      if (m_buffers[b] == buffer) m_playedFrames += m_bufferFrames[b];
    m_free.push_back(buffer);
  }
  // A source that ran dry would count every buffer queued to it as played at once: back to its initial
  // state, where buffers wait to be played.
  if (state == AL_STOPPED) {
    alSourceRewind(m_source);
    state = AL_INITIAL;
  }
  if (m_mode != Mode::Playing) return;
  alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
  if (queued == 0 && m_readerDone) {  // played to its end
    m_stoppedAt = m_startFrame + m_playedFrames;
    m_mode = Mode::Stopped;
  } else if (state != AL_PLAYING && queued > 0) {  // the start, or the reader fell behind
    alSourcePlay(m_source);
  }
}

void MediaStream::Run() {
  std::vector<int16_t> pcm(static_cast<size_t>(kChunkFrames * m_channels));
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_quit) {
    Service();
    if (m_mode == Mode::Stopped || m_readerDone || m_free.empty()) {
      // Playing, the source needs watching; otherwise nothing happens until the game's thread asks.
      if (m_mode == Mode::Playing)
        m_wake.wait_for(lock, kIdleWait);
      else
        m_wake.wait(lock);
      continue;
    }
    uint64_t generation = m_generation;
    bool seek = m_seekPending;
    m_seekPending = false;
    int64_t from = m_readFrame;
    int64_t end = m_endFrame;
    bool loop = m_loop;

    // The reader works without the lock: the game's thread may change the place meanwhile, which drops this
    // stretch.
    lock.unlock();
    int64_t wanted = end < 0 ? kChunkFrames : std::clamp<int64_t>(end - from, 0, kChunkFrames);
    int64_t got = 0;
    if ((!seek || m_reader->Seek(from)) && wanted > 0) got = m_reader->Read(pcm.data(), wanted);
    if (got == 0 && loop && end < 0 && m_reader->Seek(0)) {
      from = 0;
      got = m_reader->Read(pcm.data(), kChunkFrames);
    }
    lock.lock();

    if (generation != m_generation) continue;
    if (got <= 0) {
      m_readerDone = true;
      continue;
    }
    ALuint buffer = m_free.back();
    m_free.pop_back();
    for (int32_t b = 0; b < kQueued; ++b)
      if (m_buffers[b] == buffer) m_bufferFrames[b] = got;
    alBufferData(buffer, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(got * m_channels * static_cast<int64_t>(sizeof(int16_t))), m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_readFrame = from + got;
  }
}

void MediaStream::Restart(int64_t frame) {
  alSourceRewind(m_source);
  alSourcei(m_source, AL_BUFFER, 0);
  m_free.assign(std::begin(m_buffers), std::end(m_buffers));
  ++m_generation;
  m_seekPending = true;
  m_readerDone = false;
  m_readFrame = frame;
  m_startFrame = frame;
  m_playedFrames = 0;
  m_stoppedAt = frame;
}

int64_t MediaStream::HeardLocked() {
  if (m_mode == Mode::Stopped) return m_stoppedAt;
  ALint state = 0, offset = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
  if (state != AL_STOPPED) return m_startFrame + m_playedFrames + offset;
  // Ran dry: everything still queued was heard, and the offset reads 0.
  int64_t heard = m_startFrame + m_playedFrames;
  for (int32_t b = 0; b < kQueued; ++b)
    if (std::find(m_free.begin(), m_free.end(), m_buffers[b]) == m_free.end()) heard += m_bufferFrames[b];
  return heard;
}

void MediaStream::Play(int64_t from, int64_t to, bool loop) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    Restart(from);
    m_endFrame = to;
    m_loop = loop;
    m_mode = Mode::Playing;
  }
  m_wake.notify_all();
}

void MediaStream::Seek(int64_t frame) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    Restart(frame);  // playing or paused, the mode stays; the source starts when the reader has given
  }
  m_wake.notify_all();
}

void MediaStream::Pause() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_mode != Mode::Playing) return;
  m_mode = Mode::Paused;
  alSourcePause(m_source);
}

void MediaStream::Resume() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_mode != Mode::Paused) return;
    m_mode = Mode::Playing;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(m_source);
  }
  m_wake.notify_all();
}

void MediaStream::Stop() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_mode == Mode::Stopped) return;
  int64_t heard = HeardLocked();
  m_mode = Mode::Stopped;
  Restart(heard);
}

void MediaStream::SetLoop(bool loop) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_loop = loop;
}

void MediaStream::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(m_lock);
  alSourcef(m_source, AL_GAIN, gain);
}

MediaStream::Mode MediaStream::GetMode() {
  std::lock_guard<std::mutex> lock(m_lock);
  Service();
  return m_mode;
}

int64_t MediaStream::Position() {
  std::lock_guard<std::mutex> lock(m_lock);
  Service();
  return HeardLocked();
}
