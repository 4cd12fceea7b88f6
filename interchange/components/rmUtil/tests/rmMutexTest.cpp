/*
 * Exercises the semaphore, the mutex with its scoped lock, and the error texts and codes. Whether
 * a lock was really released is probed from a second thread, so a lock left held shows up as a
 * test that hangs in join, not as a failed expectation.
 */
#include "interchange/components/rmUtil/rmMutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// Narrows each UTF-16 unit to one char, so the result is only right for ASCII text such as these
// messages.
std::string rmTestNarrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
}  // namespace

TEST(rmSemaphoreTest, TryWaitTakesOnlyWhatWasSignalled) {
  rmSemaphore sem(0);
  EXPECT_FALSE(sem.tryWait());
  EXPECT_FALSE(sem.tryWait());  // still 0: a failed try took nothing
  sem.signal();
  EXPECT_TRUE(sem.tryWait());
  EXPECT_FALSE(sem.tryWait());
  EXPECT_EQ(rmSemaphore::kMaximumCount, 2147483647);
}

TEST(rmMutexLockTest, ReleasesExactlyOnce) {
  rmMutex mutex;
  {
    rmMutexLock lock(mutex, true);
    lock.lock();
    lock.unlock();
    EXPECT_FALSE(lock.held());
  }  // explicit unlock: nothing more is released
  // Leaves the scope by return and by exception with the lock still held, so only the lock's
  // destructor can release the mutex on both paths.
  auto guarded = [&](bool fail) {
    rmMutexLock lock(mutex, true);
    lock.lock();
    if (fail) throw std::runtime_error("x");
    return 1;  // early return while held
  };
  EXPECT_EQ(guarded(false), 1);
  EXPECT_THROW(guarded(true), std::runtime_error);
  // Released: another thread can take it now (a second release would have
  // been undefined and a missing one would block here).
  bool taken = false;
  std::thread other([&] {
    mutex.lock();
    taken = true;
    mutex.unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
  // Recursive for its owner.
  mutex.lock();
  // The owner's second lock must not block, and it takes two unlocks to balance the two locks.
  mutex.lock();
  mutex.unlock();
  mutex.unlock();
}

TEST(rmMutexTest, GuardsACounterAcrossThreads) {
  rmMutex mutex;
  rmSemaphore done(0);
  long counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        rmMutexLock lock(mutex, true);
        lock.lock();
        ++counter;
        lock.unlock();
      }
      done.signal();
    });
  for (int t = 0; t < 4; ++t)
    done.wait();
  // The semaphore only tells that a worker has finished counting, not that its thread has ended.
  // Destroying a std::thread that was not joined terminates the program.
  for (auto& w : workers)
    w.join();
  // 4 workers x 1000 rounds; unguarded increments could overwrite one another and end lower.
  EXPECT_EQ(counter, 4000);
}

TEST(rmMutexTest, ErrorTexts) {
  EXPECT_EQ(rmTestNarrow(rmWin32ErrorText(2)), "No such file or directory");
  // A code without a text of its own is put into the fallback in decimal, sign included.
  EXPECT_EQ(rmTestNarrow(rmWin32ErrorText(-7)), "An unknown WIN32 error occurred: -7");
  EXPECT_EQ(rmTestNarrow(rmWin32ErrorText(123456)), "An unknown WIN32 error occurred: 123456");
  try {
    rmSemaphore bad(-1);
    FAIL() << "a negative count was accepted";
  } catch (const rmUtil::Error& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message(), "Invalid argument");
  }
}
