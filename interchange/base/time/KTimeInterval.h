#pragma once
// KTimeInterval (a start and a stop time, possibly running backwards), the exact
// unit converter KTimeScale and the kit's clock.

#include "interchange/base/time/KTime.h"

#include <cstdint>

class KTimeInterval {
public:
  KTimeInterval() = default;
  KTimeInterval(KTime start, KTime stop) : mStart(start), mStop(stop) {}

  KTime GetStart() const { return mStart; }
  KTime GetStop() const { return mStop; }
  void SetStart(KTime start) { mStart = start; }
  void SetStop(KTime stop) { mStop = stop; }
  void Set(KTime start, KTime stop) {
    mStart = start;
    mStop = stop;
  }
  KTime GetDuration() const { return mStop - mStart; }
  // From minus infinite (the smallest 64-bit value plus one) to infinite: the
  // span-reset of the animation classes.
  void SetInfinite() {
    mStart = KTime(KTime::kMinusInfinite + 1);
    mStop = KTime(KTime::kInfinite);
  }

  // Both ends included, whichever is the larger.
  bool Contains(KTime time) const;
  // The overlap of two intervals of the same direction; the all-zero interval
  // when the directions differ or nothing overlaps.
  KTimeInterval Intersect(const KTimeInterval& other) const;
  // Earlier start, later stop (whatever the directions).
  void Merge(const KTimeInterval& other);
  bool operator==(const KTimeInterval& other) const { return mStart == other.mStart && mStop == other.mStop; }
  bool operator!=(const KTimeInterval& other) const { return !(*this == other); }

private:
  KTime mStart;
  KTime mStop;
};

// Exact conversion from one counting unit to another: whole steps go through
// integers, only the part below one step through the ratio.
class KTimeScale {
public:
  // targetPerSecond target units for sourceScale x 1,000,000 source units.
  void Set(int64_t targetPerSecond, int64_t sourceScale);
  int64_t Convert(int64_t source) const;

  int64_t GetNumerator() const { return mNumerator; }
  int64_t GetDenominator() const { return mDenominator; }
  double GetRatio() const { return mRatio; }
  void SetOrigins(int64_t source, int64_t target) {
    mSourceOrigin = source;
    mTargetOrigin = target;
  }

private:
  int64_t mSourceOrigin = 0;
  int64_t mTargetOrigin = 0;
  int64_t mNumerator = 1;
  int64_t mDenominator = 1;
  double mRatio = 1.0;
};

// The performance counter in microseconds (exact integer arithmetic).
uint64_t KFbxGetMicroseconds();
// Starts the timing services on the first call (system services 7); counted.
void KTimeSystemInitialize();
// Stops them when the last user releases.
void KTimeSystemRelease();
int KTimeSystemUseCount();
