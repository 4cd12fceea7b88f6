/*
 * Checks how the task manager hands queued tasks to worker threads, and what happens when no
 * thread starts, a task fails, or the manager is cancelled or destroyed midway. Start returns the
 * number of workers it got, and the tasks run on the caller when it gets none. Tasks record on the
 * worker what the test reads later, so their counters are atomic. Gates hold a task at a known
 * point, which lets the cancel and destroy tests act before it has finished.
 */
#include "framework/CdnTaskManager.h"
#include "framework/CdnThreadCreator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A latch that opens once and stays open, so Wait returns at once if Open came first and the two
// may run in either order.
class Gate {
public:
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    // Notified with the mutex still held: a waiter cannot return, and perhaps destroy the gate,
    // before this call is over.
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

class Task : public IdnTaskIdentifier {
public:
  explicit Task(bool succeed = true, Gate* gate = nullptr, Gate* started = nullptr)
      : m_succeed(succeed), m_gate(gate), m_started(started) {}
  bool Execute() override {
    // Opened before waiting on the other gate; the other way round, a test that waits for started
    // before it releases the task would hang.
    if (m_started) m_started->Open();
    if (m_gate) m_gate->Wait();
    ++executed;
    return m_succeed;
  }
  void OnFinished(int code) override { finished = code; }
  std::atomic<int> executed{0};
  std::atomic<int> finished{0};

private:
  bool m_succeed;
  Gate* m_gate;
  Gate* m_started;
};

// Handed to the manager with new and not deleted by the tests; destroyed shows that the manager
// does it. The counters are references, so they must outlive the object.
class Completion : public IdnTaskCompletion {
public:
  Completion(std::atomic<int>& calls, std::atomic<int>& destroyed) : m_calls(calls), m_destroyed(destroyed) {}
  ~Completion() override { ++m_destroyed; }
  void OnTasksDone() override { ++m_calls; }

private:
  std::atomic<int>& m_calls;
  std::atomic<int>& m_destroyed;
};

// A service that can start no thread, or that reports a given processor count.
class FakeService : public CdnThreadCreator {
public:
  int processors = 4;
  bool refuseThreads = false;
  std::atomic<int> startedThreads{0};
  std::atomic<int> endedThreads{0};
  bool StartThread(IdnClientTask* task, bool low) override {
    if (refuseThreads) return false;
    const bool ok = CdnThreadCreator::StartThread(task, low);
    if (ok) ++startedThreads;
    return ok;
  }
  bool ThreadEnded(int arg) override {
    ++endedThreads;
    return CdnThreadCreator::ThreadEnded(arg);
  }
  int GetProcessorCount() override { return processors; }
};

}  // namespace

TEST(CdnTaskManager, StartWithoutTasksRunsInlineAndIsDoneAtOnce) {
  FakeService service;
  CdnTaskManager manager(&service);
  EXPECT_TRUE(manager.IsDone());
  EXPECT_EQ(manager.Start(nullptr, -1, true), 0);
  EXPECT_TRUE(manager.IsDone());
  EXPECT_EQ(service.startedThreads.load(), 0);
  manager.WaitUntilDone();
}

TEST(CdnTaskManager, OneTaskStartsOneWorkerAndCompletes) {
  FakeService service;
  std::atomic<int> calls{0}, destroyed{0};
  Task task;
  {
    CdnTaskManager manager(&service);
    manager.AddTask(&task);
    EXPECT_EQ(manager.Start(new Completion(calls, destroyed), -1, true), 1);
    manager.WaitUntilDone();
    EXPECT_TRUE(manager.IsDone());
    EXPECT_FALSE(manager.IsAborted());
    EXPECT_EQ(manager.GetFinishedTasks(), std::vector<IdnTaskIdentifier*>{&task});
  }
  EXPECT_EQ(service.startedThreads.load(), 1);
  EXPECT_EQ(task.executed.load(), 1);
  // 2 is the code a task that succeeded receives.
  EXPECT_EQ(task.finished.load(), 2);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(CdnTaskManager, WithoutThreadsTheTasksRunOnTheCaller) {
  FakeService service;
  service.refuseThreads = true;
  std::vector<std::unique_ptr<Task>> tasks;
  CdnTaskManager manager(&service);
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(std::make_unique<Task>());
    manager.AddTask(tasks.back().get());
  }
  std::atomic<int> calls{0}, destroyed{0};
  // Three threads are asked for and none started, so all five tasks have run by the time Start
  // returns, with no WaitUntilDone.
  EXPECT_EQ(manager.Start(new Completion(calls, destroyed), 3, false), 0);
  EXPECT_TRUE(manager.IsDone());
  for (auto& t : tasks)
    EXPECT_EQ(t->executed.load(), 1);
  EXPECT_EQ(manager.GetFinishedTasks().size(), 5u);
  EXPECT_EQ(calls.load(), 1);
}

TEST(CdnTaskManager, AFailedTaskCancelsThoseBehindIt) {
  FakeService service;
  Task first, failing(false), after1, after2;
  CdnTaskManager manager(&service);
  for (Task* t : {&first, &failing, &after1, &after2})
    manager.AddTask(t);
  // One worker takes the tasks in order; with more, after1 could run before failing has failed.
  EXPECT_EQ(manager.Start(nullptr, 1, true), 1);
  manager.WaitUntilDone();
  EXPECT_TRUE(manager.IsAborted());
  EXPECT_EQ(first.executed.load(), 1);
  EXPECT_EQ(first.finished.load(), 2);
  EXPECT_EQ(failing.executed.load(), 1);
  EXPECT_EQ(failing.finished.load(), 0);
  EXPECT_EQ(after1.executed.load() + after2.executed.load(), 0);
  // The failed task is counted along with the first, though its finished code stayed 0.
  EXPECT_EQ(manager.GetFinishedTasks().size(), 2u);
  // The manager can run again after it became idle.
  Task again;
  manager.AddTask(&again);
  manager.Start(nullptr, 2, true);
  manager.WaitUntilDone();
  EXPECT_EQ(again.executed.load(), 1);
  // A new Start clears the abort, and the tasks dropped earlier stay dropped.
  EXPECT_FALSE(manager.IsAborted());
  EXPECT_EQ(after1.executed.load() + after2.executed.load(), 0);
}

TEST(CdnTaskManager, CancelPendingDropsQueuedTasksWhileOneRuns) {
  FakeService service;
  Gate release, started;
  Task blocking(true, &release, &started), queued1, queued2;
  CdnTaskManager manager(&service);
  for (Task* t : {&blocking, &queued1, &queued2})
    manager.AddTask(t);
  EXPECT_EQ(manager.Start(nullptr, 1, true), 1);
  // Without this wait the blocking task could still be queued, and CancelPending would drop it
  // too.
  started.Wait();
  manager.CancelPending();
  EXPECT_FALSE(manager.IsDone());
  release.Open();
  manager.WaitUntilDone();
  EXPECT_EQ(blocking.executed.load(), 1);
  EXPECT_EQ(queued1.executed.load() + queued2.executed.load(), 0);
  EXPECT_FALSE(manager.IsAborted());
}

TEST(CdnTaskManager, DestroyingARunningManagerWaitsForItsWorkers) {
  FakeService service;
  Gate release, started;
  Task blocking(true, &release, &started);
  auto manager = std::make_unique<CdnTaskManager>(&service);
  manager->AddTask(&blocking);
  manager->Start(nullptr, 1, true);
  started.Wait();
  // The destructor blocks until the worker ends, so the gate is opened from another thread while
  // reset may already be waiting.
  std::thread opener([&] { release.Open(); });
  manager.reset();
  // The worker has ended before the destructor returned.
  EXPECT_EQ(blocking.executed.load(), 1);
  EXPECT_EQ(service.endedThreads.load(), 1);
  opener.join();
}

TEST(CdnTaskManager, ThreadCountIsCutToTheTasksAndDefaultsToTheProcessors) {
  struct Case {
    int processors, tasks, requested, expectedWorkers;
  } cases[] = {{4, 1, -1, 1}, {4, 10, -1, 4}, {2, 10, 6, 6}, {8, 3, 8, 3}};
  // With -1 the processor count is the limit, and the task count caps either: 4 processors and 1
  // task give 1, 4 and 10 give 4. An explicit number may exceed the processors, so 6 on 2 stays 6,
  // but 8 for 3 tasks is cut to 3.
  for (const Case& c : cases) {
    FakeService service;
    service.processors = c.processors;
    std::vector<std::unique_ptr<Task>> tasks;
    CdnTaskManager manager(&service);
    for (int i = 0; i < c.tasks; ++i) {
      tasks.push_back(std::make_unique<Task>());
      manager.AddTask(tasks.back().get());
    }
    EXPECT_EQ(manager.Start(nullptr, c.requested, true), c.expectedWorkers);
    manager.WaitUntilDone();
    EXPECT_EQ(service.startedThreads.load(), c.expectedWorkers);
    for (auto& t : tasks)
      EXPECT_EQ(t->executed.load(), 1);
  }
}

TEST(CdnThreadCreator, ServiceBasics) {
  CdnThreadCreator service;
  EXPECT_FALSE(service.StartThread(nullptr, false));
  EXPECT_GE(service.GetProcessorCount(), 1);
  EXPECT_TRUE(service.Lock());
  EXPECT_TRUE(service.Lock());  // re-entrant
  service.Unlock();
  service.Unlock();
  EXPECT_TRUE(service.ThreadEnded(0));
  EXPECT_FALSE(service.BindCurrentThread(-1));
}
