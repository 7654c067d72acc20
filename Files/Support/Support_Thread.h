// Worker threads with a stop flag guarded by their "TermMutex", and the re-entrant named mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CMutex {
 public:
  explicit CMutex(const char* name = "") : m_name(name != nullptr ? name : "") {}
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  bool Lock() {
    m_lock.lock();
    return true;
  }
  void Unlock() { m_lock.unlock(); }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  std::recursive_mutex m_lock;
};

class CThread {
 public:
  using Routine = int32_t (*)(CThread* thread);

  CThread() : m_termMutex("TermMutex") {}
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  bool Start(Routine routine, void* userData);
  void WaitForExit();

  // Owner side: asks the routine to stop (under "TermMutex"); the routine polls StopRequested.
  void RequestStop();
  bool StopRequested();

  bool IsRunning() const { return m_running.load(); }
  void* UserData() const { return m_userData; }
  int32_t LastError() const { return m_lastError; }
  int32_t ExitCode() const { return m_exitCode.load(); }
  CMutex& TermMutex() { return m_termMutex; }

 private:
  std::thread m_thread;
  int32_t m_lastError = 0;
  bool m_stopRequested = false;
  std::atomic<bool> m_running{false};
  std::atomic<int32_t> m_exitCode{0};
  void* m_userData = nullptr;
  Routine m_routine = nullptr;
  CMutex m_termMutex;
};

void Thread_Sleep(int32_t milliseconds);
