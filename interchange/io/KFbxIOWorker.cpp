#include "interchange/io/KFbxIOWorker.h"

#include <system_error>

namespace {

// The worker whose job runs on this thread: its job may reset its owner, and a
// thread can neither join itself nor look at its own std::thread object, which
// the starting thread may still be assigning.
thread_local const KFbxIOWorker* tCurrentWorker = nullptr;

}  // namespace

bool KFbxIOWorker::Start(std::function<bool()> job) {
  if (mBusy.load()) return false;
  Wait();
  mBusy = true;
  mResult = false;
  try {
    mThread = std::thread([this, job = std::move(job)] {
      tCurrentWorker = this;
      mResult = job();
      mBusy = false;
    });
  } catch (const std::system_error&) {
    mBusy = false;
    return false;
  }
  return true;
}

bool KFbxIOWorker::Collect(bool& result) {
  if (tCurrentWorker == this || !mThread.joinable()) return false;
  mThread.join();
  result = mResult.load();
  return true;
}

void KFbxIOWorker::Wait() {
  if (tCurrentWorker != this && mThread.joinable()) mThread.join();
}
