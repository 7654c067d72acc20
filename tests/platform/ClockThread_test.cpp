// The microsecond clock, the frame wait's accuracy, worker threads and the re-entrant mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "Files/Support/Support_Clock.h"
#include "Files/Support/Support_Thread.h"

TEST(Clock, CountsMicrosecondsFromInit) {
  Clock_Init();
  uint64_t a = Clock_GetMicroseconds();
  Thread_Sleep(2);
  uint64_t b = Clock_GetMicroseconds();
  EXPECT_LT(a, 1000000u);
  EXPECT_GE(b - a, 2000u);
}

TEST(Clock, WaitNeverReturnsEarlyAndRarelyOvershoots) {
  Clock_Init();
  // A machine under load may overshoot often: a wait must never return early, and rounds of twelve go on
  // (for up to a minute) until one's median overshoot is under 4 ms, which a coarse timer or a wait for a
  // whole extra frame never reaches.
  for (int64_t wait : {int64_t{1500}, int64_t{16667}}) {
    uint64_t bestMedian = UINT64_MAX;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (bestMedian >= 4000 && std::chrono::steady_clock::now() < deadline) {
      std::vector<uint64_t> overshoots;
      for (int i = 0; i < 12; ++i) {
        uint64_t start = Clock_GetMicroseconds();
        Clock_Wait(wait);
        uint64_t took = Clock_GetMicroseconds() - start;
        ASSERT_GE(took, static_cast<uint64_t>(wait)) << "returned early from " << wait;
        overshoots.push_back(took - static_cast<uint64_t>(wait));
      }
      std::sort(overshoots.begin(), overshoots.end());
      bestMedian = std::min(bestMedian, overshoots[overshoots.size() / 2]);
    }
    EXPECT_LT(bestMedian, 4000u) << "median overshoot of a " << wait << " us wait";
  }
}

// A wait spins on the hook the run loop installs; a zero or negative one neither sleeps nor spins.
TEST(Clock, AWaitSpinsOnTheHookAndAZeroOrNegativeOneReturnsAtOnce) {
  static int spins;
  spins = 0;
  Clock_SetSpinHook([] { ++spins; });
  Clock_Init();
  for (int64_t wait : {int64_t{0}, int64_t{-5000}}) {
    uint64_t before = Clock_GetMicroseconds();
    uint32_t read = Clock_Wait(wait);
    EXPECT_GE(read, static_cast<uint32_t>(before)) << wait;
    EXPECT_LE(read, static_cast<uint32_t>(Clock_GetMicroseconds())) << wait;
  }
  EXPECT_EQ(spins, 0);
  Clock_Wait(500);
  EXPECT_GT(spins, 0);
  Clock_SetSpinHook(nullptr);
}

TEST(Thread, RoutineRunsAndClearsRunning) {
  CThread thread;
  static std::atomic<int> ran{0};
  ASSERT_TRUE(thread.Start(
      [](CThread* self) -> int32_t {
        ran = *static_cast<int*>(self->UserData());
        return 7;
      },
      new int(42)));
  thread.WaitForExit();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(ran.load(), 42);
  EXPECT_EQ(thread.ExitCode(), 7);
  delete static_cast<int*>(thread.UserData());
  thread.WaitForExit();  // returns at once once the thread has ended
}

TEST(Thread, StopFlagEndsAPollingRoutine) {
  CThread thread;
  ASSERT_TRUE(thread.Start(
      [](CThread* self) -> int32_t {
        while (!self->StopRequested()) Thread_Sleep(1);
        return 0;
      },
      nullptr));
  thread.RequestStop();
  thread.WaitForExit();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(Mutex, IsReentrantAndExclusive) {
  CMutex mutex("TermMutex");
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Lock());  // the holder may lock again
  mutex.Unlock();
  mutex.Unlock();

  int counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      mutex.Lock();
      if (inside.fetch_add(1) != 0) overlapped = true;
      ++counter;
      inside.fetch_sub(1);
      mutex.Unlock();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(counter, 40000);
}
