/*
 * Tracks a total, a current amount and a status text, and turns them into a percentage for pollers
 * or for the callback. Reset must set the total first, since it also fixes the step that Advance
 * has to exceed before it reports again.
 */
#include "interchange/base/objects/KFbxProgress.h"

#include <cmath>
#include <thread>

KFbxProgress::Guard::Guard(const KFbxProgress& progress) : mProgress(progress), mLocked(!progress.callback) {
  if (mLocked)
    while (mProgress.mLock.exchange(1, std::memory_order_acquire) != 0)
      std::this_thread::yield();
}

KFbxProgress::Guard::~Guard() {
  if (mLocked) mProgress.mLock.store(0, std::memory_order_release);
}

void KFbxProgress::Reset(float total) {
  Guard guard(*this);
  mTotal = total;
  mCurrent = 0.0f;
  mLastReported = 0.0f;
  // With a total of 200 the step is 1, so Advance calls back once the amount has grown by more
  // than 1 since the last report.
  mStep = total * 0.5f / 100.0f;
  mStatus = "";
}

void KFbxProgress::Restart() {
  Guard guard(*this);
  mCurrent = 0.0f;
  mStatus = "";
}

void KFbxProgress::Advance(float amount, const char* status) {
  {
    Guard guard(*this);
    mCurrent += amount;
    mStatus = status;
  }
  if (!callback) return;
  if (mCurrent - mLastReported > mStep) {
    mLastReported = mCurrent;
    if (!callback(GetPercent(), mStatus)) cancelled = true;
  }
}

void KFbxProgress::Complete(const char* status) {
  {
    Guard guard(*this);
    mCurrent = mTotal;
    mStatus = status;
  }
  if (callback) callback(100.0f, mStatus);
}

float KFbxProgress::GetPercent() const {
  float percent = mCurrent * 100.0f / mTotal;
  // A zero total divides to NaN or infinity, which is answered as 0.
  if (!std::isfinite(percent)) return 0.0f;
  return percent > 100.0f ? 100.0f : percent;
}

float KFbxProgress::GetProgress(KString* status) const {
  Guard guard(*this);
  if (status) *status = mStatus;
  return GetPercent();
}
