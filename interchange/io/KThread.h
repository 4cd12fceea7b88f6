#pragma once
// KThread: the kit's thread object. The exporter and the importer run a
// transfer on one (Start), let the caller poll for its end, then Wait, Close
// and collect the result. Any thread, also one the kit did not start, gets the
// KThread that describes it from GetCurrent.
//
// Built on std::thread: a thread started suspended waits on a latch that
// Resume opens; a thread already running cannot be suspended. Priority levels
// (-3 idle to 3 time critical) are checked and stored, not applied: an
// unprivileged process cannot raise them here. No thread is ever killed:
// Close waits for a started thread to end.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class KThread {
public:
  using Entry = void (*)(void* argument);
  // Exit codes: the entry function returned / no thread or unknown.
  enum EExitCode { eRunning = 0, eEnded = 2, eTerminated = 3, eNoThread = 4 };

  KThread() = default;
  KThread(const KThread&) = delete;
  KThread& operator=(const KThread&) = delete;
  // Close.
  ~KThread();

  // Runs entry(argument) on a new thread (argument not owned). With
  // staySuspended the thread waits until Resume. False when a thread is
  // attached already or none can be created (then no handle).
  bool Start(Entry entry, void* argument, bool staySuspended = false);
  // As Start; the priority and the affinity are set before the thread runs
  // (the thread still starts when they cannot be set).
  bool StartWith(Entry entry, void* argument, int priority, uint64_t affinity, bool staySuspended = false);
  // Describes the calling thread (no entry); its slot points here.
  void AdoptCurrent();
  // The calling thread's KThread; a thread without one gets a new object that
  // adopts it, freed when that thread ends.
  static KThread* GetCurrent();

  // False for a level outside -3..3 or without a thread.
  bool SetPriority(int level);
  // The stored level; false without a thread.
  bool GetPriority(int& level) const;
  // A non-zero mask binds the thread to those processors, zero to every
  // processor the process may use; false without a thread or when the
  // system refuses (an adopted thread can be bound only from itself).
  bool SetAffinity(uint64_t mask);
  // 0 while running, 2 once the entry returned, 4 without a thread.
  int GetExitCode() const;
  // Suspending a running thread is not possible here: false. Resume starts a
  // thread that stays suspended; false otherwise.
  bool Suspend();
  bool Resume();
  // Waits without time limit for a started thread; false without one, for an
  // adopted thread and when called from the thread itself.
  bool Wait();
  // Waits for a started thread to end, then forgets the handle; false
  // without one.
  bool Close();

  uint32_t GetId() const { return mId; }
  bool HasHandle() const { return mHasHandle; }

private:
  static void Run(KThread* self);
  bool SetAffinityOf(std::thread::native_handle_type handle, uint64_t mask);

  uint32_t mId = 0;
  bool mHasHandle = false;
  Entry mEntry = nullptr;
  void* mArgument = nullptr;
  std::thread mThread;
  std::thread::native_handle_type mNative{};
  int mPriority = 0;
  mutable std::mutex mLock;
  std::condition_variable mGate;
  bool mReleased = false;  // the latch of a suspended start
  int mExitCode = eNoThread;
};
