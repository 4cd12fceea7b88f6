#pragma once
// The worker of a threaded import or export: one job on a KThread, whose
// result the caller collects by polling. The job stores its result before it
// clears busy; the caller reads the result only after busy is clear and the
// thread has been waited for.

#include <atomic>
#include <functional>

class KThread;

class KFbxIOWorker {
public:
  KFbxIOWorker() = default;
  KFbxIOWorker(const KFbxIOWorker&) = delete;
  KFbxIOWorker& operator=(const KFbxIOWorker&) = delete;
  // Waits for a running job.
  ~KFbxIOWorker() { Wait(); }

  // Runs job on a new thread (after waiting for an ended one); false when a
  // job still runs or no thread can be started.
  bool Start(std::function<bool()> job);
  bool IsBusy() const { return mBusy.load(); }
  // True while a started job's result has not been collected.
  bool HasWorker() const { return mThread != nullptr; }
  // No worker: false. Otherwise waits for it (without a time limit), closes
  // and frees it, stores its result and answers true.
  bool Collect(bool& result);
  // Waits for and frees the worker, dropping its result.
  void Wait();

private:
  static void Run(void* self);

  KThread* mThread = nullptr;
  std::function<bool()> mJob;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mResult{false};
};
