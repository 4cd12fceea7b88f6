/*
 * Runs tasks on detached threads and offers a lock, a processor count and processor binding.
 * StartThread passes the task pointer into the thread, so the task must stay alive until Run
 * returns. Failure to start or bind is reported through the bool result.
 */
#include "framework/CdnThreadCreator.h"

#include "framework/CdnSystemInfo.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace {

// One nice step down for the calling thread only (Linux applies the nice
// value of a thread id to that thread).
void LowerCurrentThreadPriority() {
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  // -1 is a legal nice value as well as the error answer, so errno, cleared first, tells them
  // apart.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, tid, current + 1);
}

}  // namespace

bool CdnThreadCreator::StartThread(IdnClientTask* task, bool lowPriority) {
  if (!task) return false;
  try {
    std::thread thread([task, lowPriority] {
      if (lowPriority) LowerCurrentThreadPriority();
      task->Run(0);
    });
    task->SetThreadHandle(static_cast<CdnThreadHandle>(thread.native_handle()));
    // Must follow native_handle, which no longer names the thread once it is detached.
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool CdnThreadCreator::ThreadEnded(int) { return true; }

int CdnThreadCreator::GetProcessorCount() { return CdnProcessorCount(); }

bool CdnThreadCreator::Lock() {
  m_lock.lock();
  return true;
}

void CdnThreadCreator::Unlock() { m_lock.unlock(); }

bool CdnThreadCreator::BindCurrentThread(int processor) {
  if (processor < 0) return false;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  // Processor 33 gives cpu 1, which is refused if the current affinity mask excludes it.
  const int cpu = processor % 32;
  if (!CPU_ISSET(cpu, &allowed)) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
}
