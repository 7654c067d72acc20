// Runs a program of the benchmarks (a peer, or the runner on a game) and keeps its standard output and its
// peak memory; the frame rate it printed, and medians and bests of figures.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Smoke.h"

extern char** environ;

namespace bench {

// Runs arguments[0] with the arguments (no shell) in this process's environment, each "NAME=value" of
// settings put in place of the variable of that name; its standard output goes into out, and when peakMiB is
// given, the largest resident size the process reached (the system's own accounting). False when it could
// not start or did not end with status 0.
inline bool Capture(std::vector<std::string> arguments, std::vector<std::string> settings, std::string* out,
                    double* peakMiB = nullptr) {
  int pipes[2];
  if (pipe(pipes) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipes[0]);
  std::vector<std::string> environment = settings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& s : settings) replaced |= entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipes[1]);
  char buffer[4096];
  ssize_t n;
  while (started && (n = read(pipes[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(pipes[0]);
  if (!started) return false;
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (peakMiB != nullptr) *peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The figure after the last "fps " in a program's output; 0 when there is none.
inline double Fps(const std::string& output) {
  size_t at = output.rfind("fps ");
  return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 4);
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Keeps in best the shorter of it and seconds (a best of 0: none kept yet).
inline void KeepFastest(double* best, double seconds) {
  if (*best == 0 || seconds < *best) *best = seconds;
}

// The frame rates of runs of the runner and of its twin in turn, and their ratios (runner / twin).
struct PairedRates {
  std::vector<double> runner, love, ratio;
};

// Runs the runner, then the twin (not in a smoke run), each printing "fps F", with the settings; keeps the
// figures. The runner's rate, 0 when it did not run or print one (the twin's figures are then not taken).
inline double RunPair(const std::vector<std::string>& runner, const std::vector<std::string>& twin,
                      const std::vector<std::string>& settings, PairedRates* rates) {
  std::string runnerOut, twinOut;
  double runnerFps = Capture(runner, settings, &runnerOut) ? Fps(runnerOut) : 0;
  if (runnerFps <= 0) return 0;
  rates->runner.push_back(runnerFps);
  if (Smoke()) return runnerFps;
  double twinFps = Capture(twin, settings, &twinOut) ? Fps(twinOut) : 0;
  if (twinFps > 0) {
    rates->love.push_back(twinFps);
    rates->ratio.push_back(runnerFps / twinFps);
  }
  return runnerFps;
}

}  // namespace bench
