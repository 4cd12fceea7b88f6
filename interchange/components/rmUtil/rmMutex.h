#pragma once
// Locks for the cache code: a recursive mutex (the owner may lock again), a
// counting semaphore without owner, and a scoped lock that releases what it
// still holds when its scope ends. Creation failures throw rmUtil::Error
// with code 1 and the system's error text.

#include <memory>
#include <string>

#include "interchange/components/rmUtil/rmError.h"

struct rmMutexCell;
struct rmSemaphoreCell;

class rmMutex {
public:
  rmMutex();
  ~rmMutex();
  rmMutex(const rmMutex&) = delete;
  rmMutex& operator=(const rmMutex&) = delete;
  void lock();
  void unlock();

private:
  std::unique_ptr<rmMutexCell> mCell;
};

class rmSemaphore {
public:
  static constexpr int kMaximumCount = 2147483647;
  explicit rmSemaphore(int initialCount = 0);
  ~rmSemaphore();
  rmSemaphore(const rmSemaphore&) = delete;
  rmSemaphore& operator=(const rmSemaphore&) = delete;
  void wait();
  // Takes one count when one is there; never blocks.
  bool tryWait();
  void signal();

private:
  std::unique_ptr<rmSemaphoreCell> mCell;
};

// Used by one thread within one function: construct, lock, work, unlock; an
// early exit or an exception while held releases the mutex exactly once.
class rmMutexLock {
public:
  rmMutexLock(rmMutex& mutex, bool enabled) : mMutex(mutex), mEnabled(enabled) {}
  ~rmMutexLock() {
    if (mEnabled && mHeld) mMutex.unlock();
  }
  rmMutexLock(const rmMutexLock&) = delete;
  rmMutexLock& operator=(const rmMutexLock&) = delete;
  void lock() {
    mMutex.lock();
    mHeld = true;
  }
  void unlock() {
    mMutex.unlock();
    mHeld = false;
  }
  bool held() const { return mHeld; }

private:
  rmMutex& mMutex;
  bool mHeld = false;
  bool mEnabled;
};

// The system's text of an error number (errno values here), or "An unknown
// WIN32 error occurred: <code>" cut to 63 characters when it has none.
std::u16string rmWin32ErrorText(int code);
std::u16string rmLastErrorText();
