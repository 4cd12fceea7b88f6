// The thread service over std::thread: detached threads, a re-entrant lock,
// below-normal priority through the thread's nice value, binding through the
// affinity mask.
#pragma once

#include "framework/CdnTaskManager.h"

#include <mutex>

class CdnThreadCreator : public IdnClientThreadAPI {
public:
  bool StartThread(IdnClientTask* task, bool lowPriority) override;
  bool ThreadEnded(int arg) override;
  int GetProcessorCount() override;
  bool Lock() override;
  void Unlock() override;
  // Binds to processor (processor mod 32); false for a negative number or a
  // processor this process may not use.
  bool BindCurrentThread(int processor) override;

private:
  std::recursive_mutex m_lock;
};

// The name under which callers know the thread service.
using CdnWin32ThreadCreator = CdnThreadCreator;
