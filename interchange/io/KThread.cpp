/*
 * Runs an entry function on a new thread behind a start gate, or describes a thread that already
 * runs. StartWith creates the thread, which enters Run, publishes its id and waits on mGate until
 * Resume sets mReleased. Both sides of this handshake share mLock, which also guards the exit
 * code. A null mEntry marks an adopted thread, which Resume and Wait refuse.
 */
#include "interchange/io/KThread.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace {

// The thread-local slot, and the object GetCurrent made for this thread.
thread_local KThread* tKThreadSlot = nullptr;

// Its destructor runs at thread exit and frees the object that GetCurrent made; objects bound by
// calling AdoptCurrent directly are not stored here.
struct KThreadAdopted {
  KThread* object = nullptr;
  ~KThreadAdopted() { KFbxDelete(object); }
};
thread_local KThreadAdopted tKThreadAdopted;

uint32_t KThreadSystemId() { return uint32_t(syscall(SYS_gettid)); }

}  // namespace

KThread::~KThread() { Close(); }

void KThread::Run(KThread* self) {
  {
    std::unique_lock<std::mutex> lock(self->mLock);
    self->mId = KThreadSystemId();
    self->mGate.notify_all();
    self->mGate.wait(lock, [self] { return self->mReleased; });
  }
  // Set before the entry runs, so GetCurrent inside it finds this object. The entry itself runs
  // without mLock, so other threads can query or bind meanwhile.
  tKThreadSlot = self;
  self->mEntry(self->mArgument);
  std::lock_guard<std::mutex> lock(self->mLock);
  self->mExitCode = eEnded;
}

bool KThread::Start(Entry entry, void* argument, bool staySuspended) {
  return StartWith(entry, argument, mPriority, ~uint64_t(0), staySuspended);
}

bool KThread::StartWith(Entry entry, void* argument, int priority, uint64_t affinity, bool staySuspended) {
  // Wait joins but leaves mHasHandle set, so Close must come before the object can be started
  // again.
  if (mHasHandle || !entry) return false;
  mEntry = entry;
  mArgument = argument;
  mReleased = false;
  mExitCode = eRunning;
  mId = 0;
  try {
    mThread = std::thread(&KThread::Run, this);
  } catch (const std::system_error&) {
    mExitCode = eNoThread;
    return false;
  }
  mNative = mThread.native_handle();
  mHasHandle = true;
  if (priority >= -3 && priority <= 3) mPriority = priority;
  // A mask of all ones means no change. The new thread is still held at the gate, so the binding
  // precedes the entry function.
  if (affinity != ~uint64_t(0)) SetAffinity(affinity);
  std::unique_lock<std::mutex> lock(mLock);
  // The id is known once the thread has begun.
  mGate.wait(lock, [this] { return mId != 0; });
  lock.unlock();
  if (!staySuspended) Resume();
  return true;
}

void KThread::AdoptCurrent() {
  if (mEntry && mHasHandle) return;  // a started thread is not re-bound
  mEntry = nullptr;
  mArgument = nullptr;
  tKThreadSlot = this;
  mId = KThreadSystemId();
  mNative = pthread_self();
  mHasHandle = true;
  mReleased = true;
  mExitCode = eRunning;
}

KThread* KThread::GetCurrent() {
  if (tKThreadSlot) return tKThreadSlot;
  KThread* thread = KFbxNew<KThread>();
  if (!thread) return nullptr;
  thread->AdoptCurrent();
  tKThreadAdopted.object = thread;
  return thread;
}

bool KThread::SetPriority(int level) {
  if (!mHasHandle || level < -3 || level > 3) return false;
  mPriority = level;
  return true;
}

bool KThread::GetPriority(int& level) const {
  if (!mHasHandle) return false;
  level = mPriority;
  return true;
}

bool KThread::SetAffinityOf(std::thread::native_handle_type handle, uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (mask == 0) {
    // Every processor the process may use.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return false;
  } else {
    // Bit n selects processor n: mask 5 picks processors 0 and 2.
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
      if (mask & (uint64_t(1) << cpu)) CPU_SET(cpu, &set);
  }
  return pthread_setaffinity_np(handle, sizeof(set), &set) == 0;
}

bool KThread::SetAffinity(uint64_t mask) {
  if (!mHasHandle) return false;
  // The stored handle of an adopted thread may outlive that thread, so only the thread itself may
  // use it.
  if (!mEntry && !pthread_equal(mNative, pthread_self())) return false;
  // Held through the system call: Run needs this lock to record its end, so the thread cannot
  // finish in between.
  std::lock_guard<std::mutex> lock(mLock);
  // A started thread that has ended has no handle to bind any more.
  if (mEntry && mExitCode != eRunning) return false;
  return SetAffinityOf(mNative, mask);
}

int KThread::GetExitCode() const {
  if (!mHasHandle) return eNoThread;
  std::lock_guard<std::mutex> lock(mLock);
  return mExitCode;
}

bool KThread::Suspend() { return false; }

bool KThread::Resume() {
  if (!mHasHandle || !mEntry) return false;
  std::lock_guard<std::mutex> lock(mLock);
  if (mReleased) return false;
  mReleased = true;
  mGate.notify_all();
  return true;
}

bool KThread::Wait() {
  if (!mHasHandle || !mEntry || !mThread.joinable()) return false;
  // A thread that joined itself would wait for its own end.
  if (mThread.get_id() == std::this_thread::get_id()) return false;
  mThread.join();
  return true;
}

bool KThread::Close() {
  if (!mHasHandle) return false;
  if (mEntry) {
    // A thread left suspended must run to end before it can be joined.
    Resume();
    if (mThread.joinable()) {
      if (mThread.get_id() == std::this_thread::get_id())
        mThread.detach();
      else
        mThread.join();
    }
  } else if (tKThreadSlot == this && pthread_equal(mNative, pthread_self())) {
    // Otherwise GetCurrent would keep answering with a closed object.
    tKThreadSlot = nullptr;
  }
  mHasHandle = false;
  return true;
}
