// Platform layer of the locks: std::recursive_mutex and
// std::counting_semaphore, error texts from strerror_r.
#include "interchange/components/rmUtil/rmMutex.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <semaphore>
#include <system_error>

struct rmMutexCell {
  std::recursive_mutex mutex;
};
// The standard semaphore requires a count from 0 to kMaximumCount: the rmSemaphore constructor
// refuses negative ones, and callers of signal must not push it past the maximum.
struct rmSemaphoreCell {
  explicit rmSemaphoreCell(int n) : sem(n) {}
  std::counting_semaphore<rmSemaphore::kMaximumCount> sem;
};

namespace {
// Each byte becomes one unit; going through unsigned char keeps 0xE9 at 0x00E9 instead of
// sign-extending it to 0xFFE9.
std::u16string rmAsciiToWide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p)
    out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// The text is taken from errno, so the callers set errno first.
[[noreturn]] void rmThrowLast() { throw rmUtil::Error(1, rmLastErrorText()); }
}  // namespace

rmMutex::rmMutex() {
  try {
    mCell = std::make_unique<rmMutexCell>();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    rmThrowLast();
  } catch (const std::system_error& e) {
    errno = e.code().value();
    rmThrowLast();
  }
}
rmMutex::~rmMutex() = default;
// Each lock by the owning thread needs its own unlock by that thread before another can enter.
void rmMutex::lock() { mCell->mutex.lock(); }
void rmMutex::unlock() { mCell->mutex.unlock(); }

rmSemaphore::rmSemaphore(int initialCount) {
  if (initialCount < 0) {
    errno = EINVAL;
    rmThrowLast();
  }
  try {
    mCell = std::make_unique<rmSemaphoreCell>(initialCount);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    rmThrowLast();
  }
}
rmSemaphore::~rmSemaphore() = default;
void rmSemaphore::wait() { mCell->sem.acquire(); }
bool rmSemaphore::tryWait() { return mCell->sem.try_acquire(); }
void rmSemaphore::signal() { mCell->sem.release(); }

std::u16string rmWin32ErrorText(int code) {
  // glibc answers "Unknown error N" for numbers it has no text for.
  char buf[256];
  // GNU's strerror_r may answer with a text of its own and leave buf untouched, so only the
  // returned pointer is read.
  const char* text = strerror_r(code, buf, sizeof buf);
  if (text && std::strncmp(text, "Unknown error", 13) != 0) return rmAsciiToWide(text);
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "An unknown WIN32 error occurred: %d", code);
  return rmAsciiToWide(fallback);
}

std::u16string rmLastErrorText() { return rmWin32ErrorText(errno); }
