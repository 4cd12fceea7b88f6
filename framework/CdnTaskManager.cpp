#include "framework/CdnTaskManager.h"

#include <algorithm>

CdnTaskManager::CdnTaskManager(IdnClientThreadAPI* service) : m_service(service) {}

CdnTaskManager::~CdnTaskManager() {
  if (!IsDone()) {
    m_stopRequested.store(true);
    WaitUntilDone();
  }
}

void CdnTaskManager::LockService() {
  while (!m_service->Lock()) {}
}

void CdnTaskManager::AddTask(IdnTaskIdentifier* task) {
  LockService();
  m_pending.push_back(task);
  m_service->Unlock();
}

int CdnTaskManager::Start(IdnTaskCompletion* completion, int threadCount, bool lowPriority) {
  // Workers started here block on the service lock until Start has finished
  // its bookkeeping, so the counters never see a worker end before it was
  // counted.
  LockService();
  {
    std::lock_guard done(m_doneMutex);
    m_done = false;
    ++m_generation;
  }
  m_completion.reset(completion);
  m_aborted.store(false);
  m_stopRequested.store(false);
  if (threadCount < 0) threadCount = m_service->GetProcessorCount();
  threadCount = std::min(threadCount, m_dispatchCounter + static_cast<int>(m_pending.size()));
  for (int i = m_dispatchCounter; i < threadCount; ++i)
    if (m_service->StartThread(this, lowPriority)) ++m_runningCount;
  const bool runInline = m_runningCount == 0;
  if (runInline) m_runningCount = 1;
  if (!runInline) m_dispatchCounter = m_runningCount;
  const int started = m_runningCount;
  m_service->Unlock();
  if (!runInline) return started;

  Run(0);
  LockService();
  m_dispatchCounter = m_runningCount;
  const int result = m_dispatchCounter;
  m_service->Unlock();
  return result;
}

void CdnTaskManager::WaitUntilDone() {
  std::unique_lock lock(m_doneMutex);
  m_doneChanged.wait(lock, [this] { return m_done; });
}

void CdnTaskManager::CancelPending() {
  LockService();
  m_pending.clear();
  m_service->Unlock();
}

bool CdnTaskManager::IsDone() const {
  std::lock_guard lock(m_doneMutex);
  return m_done;
}

std::vector<IdnTaskIdentifier*> CdnTaskManager::GetFinishedTasks() const {
  auto* self = const_cast<CdnTaskManager*>(this);
  self->LockService();
  std::vector<IdnTaskIdentifier*> finished = m_finished;
  m_service->Unlock();
  return finished;
}

void CdnTaskManager::Run(int arg) {
  for (;;) {
    LockService();
    if (m_pending.empty()) break;
    IdnTaskIdentifier* task = m_pending.front();
    m_pending.pop_front();
    // Workers are not bound to processors: the numbers this counter gives
    // run negative with more tasks than workers, and a shared machine is
    // better served by the scheduler.
    --m_dispatchCounter;
    m_service->Unlock();

    const bool ok = task->Execute();
    if (!ok || m_stopRequested.load()) {
      m_aborted.store(true);
      CancelPending();
    } else {
      task->OnFinished(2);
    }
    LockService();
    m_finished.push_back(task);
    m_service->Unlock();
  }
  m_service->Unlock();
  m_service->ThreadEnded(arg);

  LockService();
  const bool last = --m_runningCount == 0;
  std::unique_ptr<IdnTaskCompletion> completion;
  std::uint64_t generation = 0;
  if (last) {
    completion = std::move(m_completion);
    std::lock_guard done(m_doneMutex);
    generation = m_generation;
  }
  m_service->Unlock();
  if (!last) return;

  if (completion) completion->OnTasksDone();
  completion.reset();
  // Set done only when no other run has started meanwhile (that run's last
  // worker sets it). Nothing of the manager or the service is touched after
  // this: the waiter may destroy both at once.
  std::lock_guard done(m_doneMutex);
  if (m_generation == generation) {
    m_done = true;
    m_doneChanged.notify_all();
  }
}
