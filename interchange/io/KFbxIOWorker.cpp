/*
 * Runs one job at a time on its own KThread. Start launches Run, which executes the job; Wait
 * joins and frees the thread, and Collect waits before it reads the result. A thread-local pointer
 * lets the job itself call these without waiting for its own thread.
 */
#include "interchange/io/KFbxIOWorker.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/io/KThread.h"

namespace {

// The worker whose job runs on this thread: its job may reset its owner, and
// a thread cannot wait for itself.
thread_local const KFbxIOWorker* tCurrentIOWorker = nullptr;

}  // namespace

void KFbxIOWorker::Run(void* self) {
  auto* worker = static_cast<KFbxIOWorker*>(self);
  tCurrentIOWorker = worker;
  worker->mResult = worker->mJob();
  worker->mBusy = false;
  tCurrentIOWorker = nullptr;
}

bool KFbxIOWorker::Start(std::function<bool()> job) {
  if (mBusy.load() || tCurrentIOWorker == this) return false;
  Wait();
  mThread = KFbxNew<KThread>();
  if (!mThread) return false;
  mJob = std::move(job);
  // Set before the thread starts: a quick job could otherwise clear mBusy first, and it would then
  // stay true.
  mBusy = true;
  mResult = false;
  if (!mThread->Start(&KFbxIOWorker::Run, this)) {
    mBusy = false;
    KFbxDelete(mThread);
    mThread = nullptr;
    return false;
  }
  return true;
}

bool KFbxIOWorker::Collect(bool& result) {
  if (tCurrentIOWorker == this || !mThread) return false;
  Wait();
  result = mResult.load();
  return true;
}

void KFbxIOWorker::Wait() {
  if (tCurrentIOWorker == this || !mThread) return;
  mThread->Wait();
  mThread->Close();
  KFbxDelete(mThread);
  mThread = nullptr;
  mJob = nullptr;
}
