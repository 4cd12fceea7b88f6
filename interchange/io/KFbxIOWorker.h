#pragma once
// The worker of a threaded import: one job on its own thread, whose result the
// caller collects by polling. Busy is cleared only after the result is stored.

#include <atomic>
#include <functional>
#include <thread>

class KFbxIOWorker {
public:
  KFbxIOWorker() = default;
  KFbxIOWorker(const KFbxIOWorker&) = delete;
  KFbxIOWorker& operator=(const KFbxIOWorker&) = delete;
  // Waits for a running job.
  ~KFbxIOWorker() { Wait(); }

  // Runs job on a new thread (after joining an ended one); false when a job
  // still runs or no thread can be started.
  bool Start(std::function<bool()> job);
  bool IsBusy() const { return mBusy.load(); }
  // No worker: false. Otherwise joins it (without a time limit), forgets it,
  // stores its result and answers true.
  bool Collect(bool& result);
  // Joins and forgets the worker, dropping its result.
  void Wait();

private:
  std::thread mThread;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mResult{false};
};
