// The Ogg Vorbis stream player: the decode threads with their double-buffered channels, the commands the
// main thread posts to them, and the header reads behind a stream's length.
#include "Files/Sound/Audio_Ogg.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/VCL.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Convert.h"

// The main thread leaves a command byte, a sound and an offset in a source's SOggChannel under the
// owning thread's mutex. OggThread::Pass takes these over for its channels in one locked step,
// then opens, seeks, refills or closes the streams with the mutex free. Samples go from ov_read
// through the thread's decode buffer into the OpenAL buffers queued on the source. When a stream
// ends, the decode thread clears the channel's active flag, and COggAudio::Update then releases
// the voice. Init must run before anything can play, and a decode thread starts when Channel is
// first asked for one of its sources.
COggAudio g_OggAudio;

namespace {

// The result counts bytes, not items as with fread; the two agree when size is 1. With length 100
// and position 90, a request for 4096 bytes copies 10, and the next one returns 0, which the
// decoder takes as the end of the data.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemorySource*>(source);
  size_t left = static_cast<size_t>(m->length - m->position);
  size_t n = std::min(left, size * count);
  if (n == 0) return 0;
  std::memcpy(out, m->data + m->position, n);
  m->position += static_cast<int32_t>(n);
  return n;
}

// A position past the end stops at the end and fails; a position before the start is refused and moves
// nothing (the decoder would otherwise read before its data).
int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<OggMemorySource*>(source);
  int64_t base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = m->position;
      break;
    case SEEK_END:
      base = m->length;
      break;
    default:
      return -1;
  }
  // The sum is tested before it is made, because signed overflow is undefined. With a base of zero
  // or more, a negative offset cannot overflow, so one comparison is enough.
  if (offset > INT64_MAX - base) return -1;
  int64_t position = base + offset;
  if (position < 0) return -1;
  if (position > m->length) {
    m->position = m->length;
    return -1;
  }
  m->position = static_cast<int32_t>(position);
  return 0;
}

// There is nothing to release: the bytes belong to the sound, and ov_clear must leave them alone.
int MemoryClose(void*) { return 0; }

long MemoryTell(void* source) { return static_cast<OggMemorySource*>(source)->position; }

ALenum FormatOf(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Stops the channel's source and takes every buffer off its queue.
void StopAndUnqueue(SOggChannel* c) {
  // OpenAL unqueues processed buffers only, and stopping a source that has played marks its whole
  // queue as processed, so the stop has to come first.
  alSourceStop(c->source);
  ALint queued = 0;
  alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(c->source, 1, &buffer);
  }
}

}  // namespace

// The fields of ov_callbacks fix this order: read, seek, close, tell.
ov_callbacks Ogg_MemoryCallbacks() { return ov_callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell}; }

int Ogg_OpenSound(const AudioSound* sound, OggVorbis_File* decoder, OggMemorySource* memory, bool* fileFailed) {
  *fileFailed = false;
  if (sound->streamed) {
    // A null path takes the same failure branch as a file that does not open. The "e" in the mode
    // asks for close-on-exec, so child processes do not inherit the handle.
    FILE* file = sound->resolvedPath != nullptr ? std::fopen(sound->resolvedPath, "rbe") : nullptr;
    if (file == nullptr) {
      *fileFailed = true;
      return OV_EREAD;
    }
    int error = ov_open(file, decoder, nullptr, 0);
    if (error < 0) std::fclose(file);  // on success the decoder owns the file
    return error;
  }
  memory->data = sound->data;
  // Null data gets length 0, so the decoder meets an empty source instead of reading through a
  // null pointer.
  memory->length = sound->data != nullptr ? sound->dataLength : 0;
  memory->position = 0;
  return ov_open_callbacks(memory, decoder, nullptr, 0, Ogg_MemoryCallbacks());
}

// ---------------------------------------------------------------------------------------------------------
// The decode thread.

bool OggThread::Create(int32_t channelCount) {
  if (m_created) return true;
  // Init has rounded channelCount up to a multiple of kOggThreads, so the division leaves no
  // remainder.
  int32_t count = channelCount / kOggThreads;
  m_half = 0;
  m_snapshot.assign(static_cast<size_t>(count), 0);
  m_stopRequest = false;
  for (int32_t i = 0; i < count; ++i) {
    auto* c = new SOggChannel;
    c->sourceIndex = m_index + kOggThreads * i;
    // The rounding can make more channels than there are sources; the surplus ones get source 0.
    c->source = c->sourceIndex < static_cast<int32_t>(g_AudioSources.size()) ? g_AudioSources[c->sourceIndex] : 0;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, c->buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    m_channels.push_back(c);
  }
  // The channels are complete before the thread starts, and the list stays as it is until the
  // thread has ended, so Pass can walk it without the lock. After a failed start m_created is
  // still false, and the next call to Channel tries again.
  if (!m_thread.Start(Run, this)) {
    g_Console->Output("Error %d creating ogg thread\n", m_thread.LastError());
    FreeChannels();
    return false;
  }
  m_created = true;
  return true;
}

void OggThread::Stop() {
  if (!m_created) return;
  m_mutex.Lock();
  m_stopRequest = true;
  // The mutex has to be free before the wait, since Pass takes it to see the request. The channels
  // are freed after the thread's exit because it uses them until then.
  m_mutex.Unlock();
  m_thread.WaitForExit();
  FreeChannels();
  m_created = false;
}

void OggThread::FreeChannels() {
  // Called when no decode thread is running: after a failed start, or once Stop has waited for the
  // exit.
  for (SOggChannel* c : m_channels) {
    alDeleteBuffers(2, c->buffers);
    delete c;
  }
  m_channels.clear();
  m_snapshot.clear();
}

void OggThread::QueueStart(SOggChannel* c, AudioSound* sound, bool loop, float offset) {
  m_mutex.Lock();
  // Assigned rather than added, so a stop or seek that no pass has taken yet is dropped. A looping
  // start at 2.5 s gives 0x01 | 0x02 | 0x10 = 0x13, and Pass turns the offset into 2500 ms.
  c->command = loop ? (kOggStart | kOggLoop) : kOggStart;
  if (offset > 0) {
    c->command |= kOggSeek;
    c->startOffset = offset;
  } else {
    c->startOffset = 0;
  }
  c->pendingSound = sound;
  // Set when the start is posted, not when the stream opens; otherwise Update could release the
  // voice before a pass had seen the start.
  c->active = true;
  c->held = false;
  c->buffersCompleted = 0;
  m_mutex.Unlock();
}

void OggThread::Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Formatting happens before the lock is taken, and a message is cut at 255 characters.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_mutex.Lock();
  // The log holds at most 2047 characters between two calls of TakeLog. With 2000 already there,
  // 47 more fit and the rest of the message is dropped.
  size_t room = m_log.size() < 2047 ? 2047 - m_log.size() : 0;
  m_log.append(line, std::min(room, std::strlen(line)));
  m_hasText = true;
  m_mutex.Unlock();
}

std::string OggThread::TakeLog() {
  m_mutex.Lock();
  std::string text;
  // The swap moves the text out without copying it, which keeps the lock short; the caller prints
  // after it is released.
  if (m_hasText) text.swap(m_log);
  m_log.clear();
  m_hasText = false;
  m_mutex.Unlock();
  return text;
}

int32_t OggThread::Run(CThread* thread) {
  auto* self = static_cast<OggThread*>(thread->UserData());
  while (true) {
    uint64_t start = Clock_GetMicroseconds();
    if (!self->Pass()) break;
    // A pass that took 5 ms is followed by a sleep of 11; one that took 16 ms or more is followed
    // by the next at once.
    auto spent = static_cast<int32_t>((Clock_GetMicroseconds() - start) / 1000);
    if (16 - spent > 0) Thread_Sleep(16 - spent);
  }
  // Open streams are closed here so that their buffers come off the sources before Stop deletes
  // them.
  for (SOggChannel* c : self->m_channels) {
    if (c->openState != kOggClosed) self->Close(c);
    self->m_mutex.Lock();
    c->active = false;
    self->m_mutex.Unlock();
  }
  return 0;
}

bool OggThread::Pass() {
  m_mutex.Lock();
  bool stop = m_stopRequest;
  for (size_t i = 0; i < m_channels.size(); ++i) {
    SOggChannel* c = m_channels[i];
    m_snapshot[i] = c->command;
    c->sound = c->pendingSound;
    c->seekTarget = Real_TruncInt32(c->startOffset * 1000.0f);
    // Clearing the byte in the same locked step as the copy means that a command posted during the
    // pass waits for the next one, and lets Deactivate recognise a newer start.
    c->command = 0;
  }
  m_mutex.Unlock();
  if (stop) return false;

  for (size_t i = 0; i < m_channels.size(); ++i) {
    SOggChannel* c = m_channels[i];
    uint8_t command = m_snapshot[i];
    if (command == 0 && c->openState == kOggClosed) continue;
    // The old stream must be closed before the decoder and the source are used for the new one.
    if ((command & kOggStart) != 0) Close(c);
    // A stream that never opened has its voice let go as well.
    if (command == kOggStop) CloseAndDeactivate(c);
    // Together with a start, the seek bit just sets where the stream begins (0x11); alone (0x10)
    // it moves a stream that is already open.
    if ((command & kOggStart) != 0)
      StartStream(c, (command & kOggLoop) != 0, (command & kOggSeek) != 0 ? c->seekTarget : 0);
    else if ((command & kOggSeek) != 0)
      SeekStream(c, c->seekTarget);
    if (c->openState != kOggClosed) Service(c);
  }
  return true;
}

int32_t OggThread::Decode(SOggChannel* c, bool loop, const uint8_t** bytes) {
  uint8_t* out = m_decode.data() + m_half * kOggBufferBytes;
  int32_t count = 0;
  int32_t sinceWrap = 0;  // a stream that gives nothing between two wraps would wrap for ever
  while (count < kOggBufferBytes) {
    int bitstream = 0;
    // ov_read may return fewer bytes than asked for, so the loop goes on until the half is full or
    // the stream gives no more.
    long got = ov_read(&c->decoder, reinterpret_cast<char*>(out + count), kOggBufferBytes - count, &bitstream);
    if (got > 0) {
      count += static_cast<int32_t>(got);
      sinceWrap += static_cast<int32_t>(got);
    } else if (got < 0) {
      // An error discards what this fill had decoded so far. The callers see a count of 0, the
      // same as at the end of the stream.
      Log("ov_read error: %d\n", static_cast<int>(got));
      m_half ^= 1;
      return 0;
    } else {
      if (!loop || sinceWrap == 0) break;
      // The wrap happens within one buffer, so the loop has no gap. A stream of 10000 bytes, read
      // from its start, fills 32768 bytes as three whole runs and 2768 bytes of a fourth.
      int error = ov_raw_seek(&c->decoder, 0);
      if (error != 0) {
        // Unlike a read error, a failed wrap still hands over the bytes decoded before it.
        Log("ov_raw_seek error %d\n", error);
        break;
      }
      sinceWrap = 0;
    }
  }
  *bytes = out;
  m_half ^= 1;
  return count;
}

int32_t OggThread::Fill(SOggChannel* c, uint32_t buffer, bool loop) {
  const uint8_t* bytes = nullptr;
  int32_t count = Decode(c, loop, &bytes);
  // alBufferData copies the samples, so the decode half may be overwritten as soon as it returns.
  // With a count of 0 the buffer is left as it was, and the caller must not queue it.
  if (count > 0) alBufferData(buffer, FormatOf(c->channels), bytes, count, c->rate);
  return count;
}

void OggThread::StartStream(SOggChannel* c, bool loop, int32_t seekMs) {
  if (c->sound == nullptr) return;
  bool fileFailed = false;
  int error = Ogg_OpenSound(c->sound, &c->decoder, &c->memory, &fileFailed);
  if (error < 0) {
    if (fileFailed)
      Log("Could not open Ogg file %s\n", c->sound->resolvedPath != nullptr ? c->sound->resolvedPath : "");
    else if (c->sound->streamed)
      Log("ov_open error %d\n", error);
    else
      Log("ov_open_callbacks error %d\n", error);
    return;  // the channel stays closed but active: its voice is silent until stopped
  }
  // Set once the open has succeeded, so that Close calls ov_clear only on a decoder that was
  // really opened.
  c->openState = loop ? kOggOpenLooping : kOggOpen;
  vorbis_info* info = ov_info(&c->decoder, -1);
  c->channels = info != nullptr ? info->channels : 1;
  c->rate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
  c->buffersCompleted = 0;
  // Detaching clears whatever the source still had attached, so that it can take a fresh queue.
  // OpenAL refuses this on a playing or paused source; the Close earlier in the pass has stopped
  // it.
  alSourcei(c->source, AL_BUFFER, 0);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) Log("AL Error %x detaching buffer", e);
  // A looping source does not count its buffers as processed, so Service would find nothing to
  // refill. Looping is done in Decode instead.
  alSourcei(c->source, AL_LOOPING, AL_FALSE);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) Log("AL Error %x set looping to false", e);
  // Tremor's ov_time_seek takes milliseconds, where the call of the same name in libvorbisfile
  // takes seconds.
  if (seekMs > 0) ov_time_seek(&c->decoder, seekMs);
  PrimeAndPlay(c, loop);
}

bool OggThread::PrimeAndPlay(SOggChannel* c, bool loop) {
  m_half = 0;
  if (Fill(c, c->buffers[0], loop) == 0) {
    CloseAndDeactivate(c);
    return false;
  }
  // A stream that fits in the first buffer leaves the second without data, and then just one is
  // queued.
  int queued = Fill(c, c->buffers[1], loop) > 0 ? 2 : 1;
  m_mutex.Lock();
  alSourceQueueBuffers(c->source, queued, c->buffers);
  // A pause that arrives while the stream is being opened finds no start left in the command byte
  // and sets held instead; the test here keeps such a stream silent.
  if (!c->held) alSourcePlay(c->source);
  m_mutex.Unlock();
  return true;
}

// The main thread pauses and resumes under the mutex too, so a pause or resume posted while the source is
// refilled is neither lost nor heard late.
void OggThread::SeekStream(SOggChannel* c, int32_t seekMs) {
  if (c->openState == kOggClosed) return;
  m_mutex.Lock();
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  // The stop and rewind below wipe out the paused state, so held carries it over to PrimeAndPlay.
  if (state == AL_PAUSED) c->held = true;
  StopAndUnqueue(c);
  alSourceRewind(c->source);  // initial: none of the new buffers counts as played
  m_mutex.Unlock();
  c->buffersCompleted = 0;
  // The decoder belongs to this thread alone, so the seek and the decoding after it run with the
  // mutex free and do not block the main thread.
  ov_time_seek(&c->decoder, seekMs);
  PrimeAndPlay(c, c->openState == kOggOpenLooping);
}

void OggThread::Service(SOggChannel* c) {
  bool loop = c->openState == kOggOpenLooping;
  ALint processed = 0;
  // A full buffer of 16-bit stereo at 44100 Hz holds 32768 / 4 = 8192 frames, about 0.19 s. With
  // two of them queued, passes may come some 0.37 s late before the source runs dry.
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(c->source, 1, &buffer);
    ++c->buffersCompleted;
    // The end is just noted here, as the other buffer may still be playing. The stream is closed
    // below once the source has stopped.
    if (Fill(c, buffer, loop) == 0)
      c->openState = kOggEnded;
    else
      alSourceQueueBuffers(c->source, 1, &buffer);
  }
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  if (state != AL_STOPPED) return;
  if (c->openState == kOggEnded) {
    CloseAndDeactivate(c);
    return;
  }
  // It ran dry before the refill: play on, unless it was paused meanwhile (then it waits, rewound so that
  // the refilled buffers do not count as played).
  m_mutex.Lock();
  if (c->held)
    alSourceRewind(c->source);
  else
    alSourcePlay(c->source);
  m_mutex.Unlock();
}

void OggThread::Close(SOggChannel* c) {
  m_mutex.Lock();
  // Cleared even when the channel is closed already, so that an old pause does not silence the
  // next start.
  c->held = false;
  m_mutex.Unlock();
  if (c->openState == kOggClosed) return;
  StopAndUnqueue(c);
  // For a streamed sound this also closes the file, which the decoder took over when it opened.
  ov_clear(&c->decoder);
  c->openState = kOggClosed;
  c->buffersCompleted = 0;
}

void OggThread::Deactivate(SOggChannel* c) {
  m_mutex.Lock();
  // Pass cleared the command byte when it began, so a start bit seen now is a newer request.
  // Clearing active regardless would make Update release the voice of the stream about to start.
  if ((c->command & kOggStart) == 0) c->active = false;
  m_mutex.Unlock();
}

void OggThread::CloseAndDeactivate(SOggChannel* c) {
  Close(c);
  Deactivate(c);
}

// ---------------------------------------------------------------------------------------------------------
// The main thread's side.

void COggAudio::Init(int32_t threadCount, int32_t channelCount) {
  Release();
  // Rounds up to a multiple of four: 30 channels become 4 * (33 / 4) = 32, eight for each thread.
  m_totalChannels = kOggThreads * ((channelCount + kOggThreads - 1) / kOggThreads);
  for (int32_t t = 0; t < threadCount; ++t) m_threads.push_back(new OggThread(t));
}

SOggChannel* COggAudio::Channel(int32_t sourceIndex, OggThread** thread) {
  if (sourceIndex < 0 || m_threads.empty()) return nullptr;
  // With four threads, source 9 falls to thread 1 and its channel 9 / 4 = 2, which Create gave the
  // source index 1 + 4 * 2 = 9.
  OggThread* t = m_threads[static_cast<size_t>(sourceIndex) % m_threads.size()];
  if (!t->Created() && !t->Create(m_totalChannels)) return nullptr;
  *thread = t;
  return t->Channel(sourceIndex / kOggThreads);
}

SOggChannel* COggAudio::GetChannel(int32_t sourceIndex) {
  if (sourceIndex < 0 || m_threads.empty()) return nullptr;
  OggThread* t = m_threads[static_cast<size_t>(sourceIndex) % m_threads.size()];
  return t->Created() ? t->Channel(sourceIndex / kOggThreads) : nullptr;
}

bool COggAudio::PlaySound(int32_t sourceIndex, AudioSound* sound, bool loop, float startOffset) {
  if (sound->streamed && (sound->resolvedPath == nullptr || sound->resolvedPath[0] == '\0')) {
    g_Console->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                      sound->fileName != nullptr ? sound->fileName : "");
    return false;
  }
  OggThread* thread = nullptr;
  SOggChannel* c = Channel(sourceIndex, &thread);
  if (c == nullptr) return false;
  // True means that the start was posted, not that the stream opened; a failure to open shows up
  // later in the log. The channel keeps the sound by pointer, and a compressed sound is decoded
  // straight from its data, so the sound must outlive its stream.
  thread->QueueStart(c, sound, loop, startOffset);
  return true;
}

void COggAudio::Stop(int32_t sourceIndex) {
  OggThread* thread = nullptr;
  if (SOggChannel* c = Channel(sourceIndex, &thread)) {
    thread->Mutex().Lock();
    // Replaces the whole byte, so a start that is still waiting is cancelled. The voice stays
    // active until the pass has closed the stream.
    c->command = kOggStop;
    thread->Mutex().Unlock();
  }
}

void COggAudio::Seek(int32_t sourceIndex, float seconds) {
  OggThread* thread = nullptr;
  if (SOggChannel* c = Channel(sourceIndex, &thread)) {
    thread->Mutex().Lock();
    // Added to the byte, so a waiting start survives and begins at the new offset.
    c->command |= kOggSeek;
    c->startOffset = seconds;
    thread->Mutex().Unlock();
  }
}

void COggAudio::Pause(int32_t sourceIndex) { PauseOrResume(sourceIndex, true); }

void COggAudio::Resume(int32_t sourceIndex) { PauseOrResume(sourceIndex, false); }

// A stream that plays is paused through its source (one that is paused, resumed); before it has started
// the pause bit of a pending start is set or cleared; one whose source is being refilled or ran dry is
// held, and its resume plays a source that was refilled (the decode pass plays on one that ran dry).
void COggAudio::PauseOrResume(int32_t sourceIndex, bool pause) {
  OggThread* thread = nullptr;
  SOggChannel* c = Channel(sourceIndex, &thread);
  if (c == nullptr) return;
  thread->Mutex().Lock();
  ALint state = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &state);
  ALint from = pause ? AL_PLAYING : AL_PAUSED, to = pause ? AL_PAUSED : AL_PLAYING;
  if (state == from) {
    if (pause)
      alSourcePause(c->source);
    else
      alSourcePlay(c->source);
  } else if (state != to) {
    if ((c->command & kOggStart) != 0) {
      c->command = pause ? (c->command | kOggPause) : static_cast<uint8_t>(c->command & ~kOggPause);
    } else if (c->active) {
      if (!pause && c->held && state == AL_INITIAL) alSourcePlay(c->source);
      // Stored last, because the test above needs the value from before this call.
      c->held = pause;
    }
  }
  thread->Mutex().Unlock();
}

bool COggAudio::Held(int32_t sourceIndex) {
  SOggChannel* c = GetChannel(sourceIndex);
  if (c == nullptr) return false;
  // A channel was found, so m_threads is not empty and the modulo has a divisor.
  OggThread* thread = m_threads[static_cast<size_t>(sourceIndex) % m_threads.size()];
  thread->Mutex().Lock();
  bool held = c->held;
  thread->Mutex().Unlock();
  return held;
}

void COggAudio::Update(std::vector<AudioVoice*>& voices) {
  for (OggThread* t : m_threads) {
    if (!t->Created()) continue;
    std::string text = t->TakeLog();
    if (!text.empty()) {
      g_Console->Output("(%d): ", t->Index());
      // Printed through "%s", so a percent sign in a message, for instance from a file path, is
      // not read as a format.
      g_Console->Output("%s", text.c_str());
    }
    for (int32_t i = 0; i < t->ChannelCount(); ++i) {
      SOggChannel* c = t->Channel(i);
      // Source indices rise by four along a thread's channels, so the ones after this are out of
      // range too.
      if (c->sourceIndex >= static_cast<int32_t>(voices.size())) break;
      AudioVoice* voice = voices[static_cast<size_t>(c->sourceIndex)];
      if (!voice->active || !voice->streamed) continue;
      t->Mutex().Lock();
      bool active = c->active;
      t->Mutex().Unlock();
      if (!active) Audio_ReleaseVoice(voice);
    }
  }
}

void COggAudio::Release() {
  for (OggThread* t : m_threads) {
    // Joins the decode thread and frees its channels; the destructor's own Stop then finds
    // m_created false and does nothing.
    t->Stop();
    delete t;
  }
  m_threads.clear();
}

void COggAudio::GetSoundInfo(AudioSound* sound) {
  if (sound->streamed && (sound->resolvedPath == nullptr || sound->resolvedPath[0] == '\0'))
    Audio_ResolveStreamPath(sound);
  OggVorbis_File decoder{};
  OggMemorySource memory;
  bool fileFailed = false;
  // On failure the sound keeps its earlier length, rate, channels and frame count.
  if (Ogg_OpenSound(sound, &decoder, &memory, &fileFailed) < 0) return;
  vorbis_info* info = ov_info(&decoder, -1);
  ogg_int64_t frames = ov_pcm_total(&decoder, -1);
  sound->sampleRate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
  sound->channels = info != nullptr ? info->channels : 1;
  sound->sampleFrames = frames > 0 ? frames : 0;
  // 441000 frames at 44100 Hz give 10 s. The division is done in double because a float cannot
  // hold large frame counts exactly, and a rate of 0 gives length 0 instead of a division by zero.
  sound->length =
      frames > 0 && sound->sampleRate > 0 ? static_cast<float>(static_cast<double>(frames) / sound->sampleRate) : 0.0f;
  ov_clear(&decoder);
}
