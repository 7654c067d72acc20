// Raw PCM through byte buffers: buffer sounds with their checks and lengths, play queues handing their
// stretches back by asynchronous events, and recording where no capture device exists.
#include "Files/Buffer/IBuffer.h"
#include "Files/Run/Run_Async.h"
#include "Files/Sound/Audio_Main.h"
#include "SoundFixture.h"

namespace sound {
namespace {

using gamebuilder::GameBuilder;

class Queues : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    GameBuilder game(gamebuilder::CodeMode::Text);
    UseNewEngine(game);
    Start(game);
    TakeLog();
  }
  void TearDown() override {
    AudioTest::TearDown();
    Buffer_FreeAll();
  }
  // A buffer whose first used bytes are a quiet ramp.
  static int32_t MakeBuffer(int32_t size, int32_t used) {
    int32_t id = Buffer_Create(size, kBufferFixed, 1);
    IBuffer* b = Buffer_Get(id);
    for (int32_t i = 0; i < used; ++i) b->m_data[i] = static_cast<uint8_t>(128 + i % 8);
    b->m_usedSize = used;
    return id;
  }
  static double BufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                            int32_t channels) {
    return Real("audio_create_buffer_sound", {R(buffer), R(type), R(rate), R(offset), R(length), R(channels)});
  }
};

TEST_F(Queues, BufferSoundsCheckTheirArgumentsAndKnowTheirLength) {
  int32_t thousand = MakeBuffer(1000, 1000);
  int32_t big = MakeBuffer(48000, 48000);
  int32_t stereo = MakeBuffer(4000, 4000);
  int32_t empty = MakeBuffer(64, 0);
  struct Case {
    const char* name;
    int32_t buffer, type, rate, offset, length, channels;
    bool made;
    double seconds;
    const char* line;   // on the diagnostics console (made == false)
    const char* error;  // reported as a run-time error
  } cases[] = {
      {"the rest from an offset", thousand, kBufferU8, 1000, 100, 0, 0, true, 0.9, nullptr, nullptr},
      {"16-bit stereo", stereo, kBufferS16, 1000, 0, 4000, 1, true, 1.0, nullptr, nullptr},
      {"a rate of 500 is 1000", thousand, kBufferU8, 500, 0, 0, 0, true, 1.0, nullptr, nullptr},
      {"a rate of 96000 is 48000", big, kBufferU8, 96000, 0, 0, 2, true, 1.0, nullptr, nullptr},
      {"past the data", thousand, kBufferU8, 1000, 900, 200, 0, false, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200", nullptr},
      {"a negative length", thousand, kBufferU8, 1000, 0, -10, 0, false, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -10", nullptr},
      {"no such buffer", 77, kBufferU8, 1000, 0, 0, 0, false, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n",
       nullptr},
      {"an empty buffer", empty, kBufferU8, 1000, 0, 0, 0, false, 0,
       "audio_create_buffer_sound: not queueing data, buffer 3 is empty\n", nullptr},
      {"a format other than u8 and s16", thousand, kBufferS32, 1000, 0, 0, 0, false, 0, nullptr,
       "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
      {"three channels", thousand, kBufferU8, 1000, 0, 0, 3, false, 0, nullptr,
       "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double id = BufferSound(c.buffer, c.type, c.rate, c.offset, c.length, c.channels);
    std::string log = TakeLog(), output = TakeOutput();
    if (!c.made) {
      EXPECT_EQ(id, -1);
      if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
      }
      if (c.error != nullptr) {
        EXPECT_NE(output.find(c.error), std::string::npos) << output;
      }
      continue;
    }
    EXPECT_GE(id, 100000);
    EXPECT_FLOAT_EQ(static_cast<float>(Real("audio_sound_length", {R(id)})), static_cast<float>(c.seconds));
    EXPECT_EQ(Buffer_Get(c.buffer)->m_inUse, 1);
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(id)}), 1);
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(id)}), 0);
    EXPECT_EQ(Buffer_Get(c.buffer)->m_inUse, 0);
  }
  // A freed slot is taken again.
  EXPECT_EQ(BufferSound(thousand, kBufferU8, 1000, 0, 0, 0), 100000);
  EXPECT_EQ(BufferSound(thousand, kBufferU8, 1000, 0, 0, 0), 100001);
}

TEST_F(Queues, PlayedStretchesComeBackInOrderAndAFreedQueueHandsBackTheRest) {
  int32_t queue = static_cast<int32_t>(Real("audio_create_play_queue", {R(kBufferS16), R(44100), R(0)}));
  ASSERT_EQ(queue, 200000);
  std::vector<int32_t> buffers;
  double voice = -1;
  for (int i = 0; i < 3; ++i) {
    buffers.push_back(MakeBuffer(882, 882));  // 10 ms each
    voice = Real("audio_queue_sound", {R(queue), R(buffers.back()), R(0), R(0)});
    EXPECT_GT(voice, 300000);
  }
  Real("buffer_delete", {R(buffers[0])});  // a queued buffer is held
  EXPECT_NE(TakeOutput().find("Cannot delete buffer, it's in use"), std::string::npos);
  EXPECT_NE(Buffer_Get(buffers[0]), nullptr);
  double played = Real("audio_play_sound", {R(queue), R(1), R(0)});
  EXPECT_GT(played, voice);
  EXPECT_EQ(Real("audio_play_sound", {R(queue), R(1), R(0)}), -1);  // already playing
  // Frames hand the stretches back as their playing ends.
  std::vector<PostedEvent> events;
  RunUntil([&] {
    for (PostedEvent& e : TakeEvents()) events.push_back(e);
    return events.size() >= 3;
  });
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].type, kAsyncAudioPlayback);
    EXPECT_EQ(events[i].values["queue_id"], "200000");
    EXPECT_EQ(events[i].values["buffer_id"], std::to_string(buffers[i]));
    EXPECT_EQ(events[i].values["queue_shutdown"], "0");
    EXPECT_EQ(Buffer_Get(buffers[i])->m_inUse, 0);
  }

  // A queue that ran dry keeps a stretch queued next until it is started again.
  int32_t later = MakeBuffer(882, 882);
  Real("audio_queue_sound", {R(queue), R(later), R(0), R(0)});
  Tick();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_GT(Real("audio_play_sound", {R(queue), R(1), R(0)}), played);
  events.clear();
  RunUntil([&] {
    events = TakeEvents();
    return !events.empty();
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values["buffer_id"], std::to_string(later));

  // Two stretches that never played come back when their queue goes.
  int32_t other = static_cast<int32_t>(Real("audio_create_play_queue", {R(kBufferU8), R(8000), R(1)}));
  ASSERT_EQ(other, 200001);
  int32_t fourth = MakeBuffer(882, 882), fifth = MakeBuffer(882, 882);
  Real("audio_queue_sound", {R(other), R(fourth), R(0), R(0)});
  Real("audio_queue_sound", {R(other), R(fifth), R(0), R(0)});
  Tick();
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(Real("audio_free_play_queue", {R(other)}), 1);
  EXPECT_EQ(Real("audio_free_play_queue", {R(other)}), 0);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].values["buffer_id"], std::to_string(fourth));
  EXPECT_EQ(events[1].values["buffer_id"], std::to_string(fifth));
  for (PostedEvent& e : events) {
    EXPECT_EQ(e.values["queue_id"], "200001");
    EXPECT_EQ(e.values["queue_shutdown"], "1");
  }
  EXPECT_EQ(Buffer_Get(fourth)->m_inUse, 0);
  EXPECT_EQ(Real("audio_create_play_queue", {R(kBufferU8), R(8000), R(1)}), 200001);  // the slot again
}

TEST_F(Queues, QueuesCheckTheirArguments) {
  const struct {
    double format, rate, channels;
    const char* error;
  } cases[] = {
      {kBufferU8, 8000, 3, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3D"},
      {kBufferF32, 8000, 0, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real("audio_create_play_queue", {R(c.format), R(c.rate), R(c.channels)}), -1);
    EXPECT_NE(TakeOutput().find(c.error), std::string::npos) << c.error;
  }
  EXPECT_EQ(Real("audio_queue_sound", {R(200005), R(0), R(0), R(0)}), -1);
  EXPECT_NE(TakeLog().find("audio_queue_buffer_sound : Invalid queue id: 200005\n"), std::string::npos);
  double queue = Real("audio_create_play_queue", {R(kBufferU8), R(500), R(0)});
  EXPECT_EQ(Real("audio_queue_sound", {R(queue), R(40), R(0), R(0)}), -1);
  std::string log = TakeLog();
  EXPECT_NE(log.find("audio_create_buffer_sound: Invalid buffer id: 40\n"), std::string::npos) << log;
  EXPECT_NE(log.find("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"), std::string::npos) << log;
  EXPECT_EQ(Real("audio_sound_set_track_position", {R(queue), R(1)}), 0);
  EXPECT_NE(TakeLog().find("Error: audio_sound_set_track_position not supported on sound queues.\n"),
            std::string::npos);
}

TEST_F(Queues, WithoutACaptureDeviceRecordingRefusesEachRequest) {
  EXPECT_EQ(Real("audio_get_recorder_info", {R(0)}), -1);  // before any count
  EXPECT_EQ(Real("audio_get_recorder_count"), 0);
  EXPECT_EQ(Real("audio_get_recorder_info", {R(0)}), -1);
  EXPECT_EQ(Real("audio_get_recorder_info", {R(1)}), -1);
  EXPECT_EQ(Real("audio_start_recording", {R(0)}), -1);
  EXPECT_EQ(Real("audio_start_recording", {R(-1)}), -1);
  EXPECT_EQ(Real("audio_stop_recording", {R(0)}), -1);
  Tick();
  EXPECT_EQ(TakeLog(),
            "audio_get_recorder_info: device 0 no longer attached\n"
            "audio_get_recorder_info: device 0 no longer attached\n"
            "audio_get_recorder_info: device 1 not available\n"
            "audio_start_recording: device 0 not available\n"
            "audio_start_recording: device -1 out of range\n"
            "audio_stop_recording : recorder 0 is not currently recording\n");
}

}  // namespace
}  // namespace sound
