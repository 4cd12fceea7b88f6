#pragma once
// KFbxProgress: how far a long operation has come, with a status text, told to
// an optional callback that can ask for cancellation. Without a callback the
// fields are guarded by a spin lock so other threads may poll; with a callback
// no lock is taken and the callback runs on the advancing thread.

#include "interchange/base/strings/KString.h"

#include <atomic>

class KFbxProgress {
public:
  // (percent, status) -> false asks to cancel.
  using Callback = bool (*)(float percent, KString status);

  KFbxProgress() = default;
  KFbxProgress(const KFbxProgress&) = delete;
  KFbxProgress& operator=(const KFbxProgress&) = delete;

  // The report step becomes 0.5 % of total.
  void Reset(float total);
  void Restart();
  void Advance(float amount, const char* status);
  void Complete(const char* status);
  // current x 100 / total; 0 when not finite, at most 100.
  float GetPercent() const;
  float GetProgress(KString* status) const;

  Callback callback = nullptr;
  bool cancelled = false;

private:
  class Guard {
  public:
    explicit Guard(const KFbxProgress& progress);
    ~Guard();

  private:
    const KFbxProgress& mProgress;
    bool mLocked;
  };

  mutable std::atomic<int> mLock{0};
  float mTotal = 1.0f;
  float mCurrent = 0.0f;
  KString mStatus;
  float mStep = 0.0f;
  float mLastReported = 0.0f;
};
