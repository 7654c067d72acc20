// CThread over std::thread; the routine's return value is kept as the thread's exit code.
#include "Files/Support/Support_Thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>

// Runs a plain function on a std::thread and keeps its return value; starting again, waiting and
// destroying all join the previous run first, so each blocks until that routine returns.
CThread::~CThread() {
  if (m_thread.joinable()) m_thread.join();
}

bool CThread::Start(Routine routine, void* userData) {
  if (m_thread.joinable()) m_thread.join();
  m_routine = routine;
  m_userData = userData;
  m_running = true;
  try {
    // The exit code is stored before the running flag drops, so an owner that sees IsRunning turn
    // false reads the final code.
    m_thread = std::thread([this] {
      m_exitCode = m_routine(this);
      m_running = false;
    });
  } catch (const std::system_error& error) {
    m_lastError = error.code().value();
    m_running = false;
    return false;
  }
  return true;
}

void CThread::WaitForExit() {
  if (m_thread.joinable()) m_thread.join();
}

void CThread::RequestStop() {
  m_termMutex.Lock();
  m_stopRequested = true;
  m_termMutex.Unlock();
}

bool CThread::StopRequested() {
  m_termMutex.Lock();
  bool stop = m_stopRequested;
  m_termMutex.Unlock();
  return stop;
}

void Thread_Sleep(int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
