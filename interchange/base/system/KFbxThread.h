#pragma once
// The kit's thread object, as far as the system services need it: adopting the
// calling thread (recorded in the kit's thread-local slot) and releasing it.

#include <cstdint>

class KFbxThread {
public:
  // A thread object for the calling thread, made with the kit's allocation hook
  // and recorded in the thread-local slot; null when the allocation fails.
  static KFbxThread* AdoptCurrent();
  // Clears the thread-local slot when it names this thread object, then frees it.
  static void Release(KFbxThread* thread);
  // The thread object recorded for the calling thread, or null.
  static KFbxThread* GetCurrent();

  uint64_t GetThreadId() const { return mThreadId; }

private:
  uint64_t mThreadId = 0;
};
