// What the format benchmarks share: a temporary folder removed when the
// parent process ends (children leave through _exit), seconds since a time
// point, and one run of work in a child process with its peak RSS.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace formats_bench {

struct TemporaryFolder {
  explicit TemporaryFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path;
};

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The calling process's CPU seconds (user and system, every thread).
inline double ProcessCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// CPU seconds of the timed part of a child's work, set by the work itself
// (through RunClock::Stop) and handed back by RunInChild.
inline double& ChildCpuSeconds() {
  static double seconds = -1;
  return seconds;
}

// A wall-clock and CPU-clock start; Stop() answers the wall seconds since and
// records the CPU seconds since in ChildCpuSeconds().
struct RunClock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = ProcessCpuSeconds();
  double Stop() const {
    ChildCpuSeconds() = ProcessCpuSeconds() - cpu;
    return SecondsSince(wall);
  }
};

// Runs work in a child: its seconds (what work returns), the CPU seconds the
// work put in ChildCpuSeconds() (-1 when it put none) and peak RSS in MB.
inline bool RunInChild(const std::function<double()>& work, double& seconds, double& cpuSeconds, double& peakMB) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    const double result[2] = {work(), ChildCpuSeconds()};
    const ssize_t written = ::write(ends[1], result, sizeof result);
    ::_exit(written == sizeof result && result[0] >= 0 ? 0 : 1);
  }
  ::close(ends[1]);
  double result[2] = {-1, -1};
  const bool got = ::read(ends[0], result, sizeof result) == sizeof result;
  ::close(ends[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) < 0 || !got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  seconds = result[0];
  cpuSeconds = result[1];
  peakMB = usage.ru_maxrss / 1024.0;
  return true;
}

// Runs work in a child; its seconds (what work returns) and peak RSS in MB.
inline bool RunInChild(const std::function<double()>& work, double& seconds, double& peakMB) {
  double cpuSeconds = 0;
  return RunInChild(work, seconds, cpuSeconds, peakMB);
}

}  // namespace formats_bench
