// The microsecond clock, the frame wait's accuracy, worker threads and the re-entrant mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
  // A machine under load may overshoot now and then: a wait must never return early, and in one of a few
  // rounds of twelve the median overshoot must stay under 4 ms (a coarse timer or a wait for a whole extra
  // frame overshoots far more).
  for (int64_t wait : {int64_t{1500}, int64_t{16667}}) {
    uint64_t bestMedian = UINT64_MAX;
    for (int round = 0; round < 6 && bestMedian >= 4000; ++round) {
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

TEST(Clock, ZeroOrNegativeWaitReturnsAtOnce) {
  Clock_Init();
  uint64_t start = Clock_GetMicroseconds();
  Clock_Wait(0);
  Clock_Wait(-5000);
  EXPECT_LT(Clock_GetMicroseconds() - start, 1000u);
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
