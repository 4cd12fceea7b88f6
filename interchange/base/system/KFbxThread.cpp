#include "interchange/base/system/KFbxThread.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {
thread_local KFbxThread* tCurrentThread = nullptr;
}

KFbxThread* KFbxThread::AdoptCurrent() {
  auto* thread = KFbxNew<KFbxThread>();
  if (!thread) return nullptr;
  thread->mThreadId = uint64_t(syscall(SYS_gettid));
  tCurrentThread = thread;
  return thread;
}

void KFbxThread::Release(KFbxThread* thread) {
  if (!thread) return;
  if (tCurrentThread == thread) tCurrentThread = nullptr;
  KFbxDelete(thread);
}

KFbxThread* KFbxThread::GetCurrent() { return tCurrentThread; }
