// Tasks run on worker threads: a CdnTaskManager takes tasks from one shared
// list on as many workers as asked until the list is empty. Threads come from
// a thread service (IdnClientThreadAPI, see CdnThreadCreator.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// A unit of work. The manager does not own tasks.
class IdnTaskIdentifier {
public:
  virtual ~IdnTaskIdentifier() = default;
  // Runs on a worker thread; false means the task failed, which cancels the
  // tasks still pending. Tasks guard any data they share themselves.
  virtual bool Execute() = 0;
  // Called on the worker after a successful Execute (with 2) unless a stop
  // was requested.
  virtual void OnFinished(int /*code*/) {}
};

// Opaque identity of a system thread.
using CdnThreadHandle = std::uint64_t;

// The body of a thread started by a thread service.
class IdnClientTask {
public:
  // Runs on the new thread with 0.
  virtual void Run(int arg) = 0;
  virtual void SetThreadHandle(CdnThreadHandle handle) = 0;
  virtual CdnThreadHandle GetThreadHandle() const = 0;
  virtual ~IdnClientTask() = default;
  virtual void OnIdle() {}
};

// The thread service.
class IdnClientThreadAPI {
public:
  virtual ~IdnClientThreadAPI() = default;
  // Starts a thread that calls task->Run(0) and stores its handle in the task;
  // false for a null task or when no thread could be created. The thread runs
  // detached: the task must not be destroyed before its Run has returned.
  virtual bool StartThread(IdnClientTask* task, bool lowPriority) = 0;
  // Called by a worker just before it ends; true.
  virtual bool ThreadEnded(int arg) = 0;
  virtual int GetProcessorCount() = 0;
  // The service's re-entrant lock.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  // Restricts the calling thread to one processor; false when it cannot.
  virtual bool BindCurrentThread(int processor) = 0;
};

// Told once when the last worker of a run has ended; owned by the manager
// once given, deleted after the call.
class IdnTaskCompletion {
public:
  virtual ~IdnTaskCompletion() = default;
  virtual void OnTasksDone() = 0;
};

class CdnTaskManager : public IdnClientTask {
public:
  // The service is not owned and must outlive the manager.
  explicit CdnTaskManager(IdnClientThreadAPI* service);
  // Asks running workers to stop after their current task and waits for them.
  ~CdnTaskManager() override;
  CdnTaskManager(const CdnTaskManager&) = delete;
  CdnTaskManager& operator=(const CdnTaskManager&) = delete;

  // Appends a task; running workers pick it up too.
  void AddTask(IdnTaskIdentifier* task);
  // Starts up to threadCount workers (negative: one per processor), never
  // more than there are tasks to take. When no thread can be started, the
  // tasks run on the calling thread before Start returns. Returns the number
  // of workers started (0 after running inline).
  int Start(IdnTaskCompletion* completion, int threadCount, bool lowPriority);
  // Blocks until the last worker has ended and let go of the manager.
  void WaitUntilDone();
  // Drops every pending task without running it.
  void CancelPending();

  bool IsDone() const;
  // True when a task failed or a stop was requested during the last run.
  bool IsAborted() const { return m_aborted.load(); }
  // Tasks in the order their workers finished them.
  std::vector<IdnTaskIdentifier*> GetFinishedTasks() const;

  // The worker body.
  void Run(int arg) override;
  void SetThreadHandle(CdnThreadHandle handle) override { m_threadHandle.store(handle); }
  CdnThreadHandle GetThreadHandle() const override { return m_threadHandle.load(); }

private:
  void LockService();

  std::atomic<CdnThreadHandle> m_threadHandle{0};
  IdnClientThreadAPI* m_service;
  // Under the service's lock:
  std::list<IdnTaskIdentifier*> m_pending;
  std::vector<IdnTaskIdentifier*> m_finished;
  int m_runningCount = 0;
  int m_dispatchCounter = 0;
  std::unique_ptr<IdnTaskCompletion> m_completion;
  // Flags shared between the workers and the controlling thread:
  std::atomic<bool> m_aborted{false};
  std::atomic<bool> m_stopRequested{false};
  mutable std::mutex m_doneMutex;
  std::condition_variable m_doneChanged;
  bool m_done = true;              // under m_doneMutex
  std::uint64_t m_generation = 0;  // under m_doneMutex; one more per Start
};
