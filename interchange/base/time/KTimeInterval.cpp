/*
 * Implements interval tests, a rational unit converter and the clock time built on it.
 * GetClockTime turns the system counter into microseconds and passes them through one shared
 * KTimeScale to get ticks. KTimeSystemInitialize and KTimeSystemRelease count users: the first
 * starts the system services and the last release stops them.
 */
#include "interchange/base/time/KTimeInterval.h"

#include "interchange/base/system/KFbxSystemServices.h"

#include <cmath>

namespace {
int gTimeSystemUsers = 0;

int64_t SignedGcd(int64_t a, int64_t b) {
  while (b != 0) {
    int64_t r = a % b;
    a = b;
    b = r;
  }
  return a < 0 ? -a : a;
}
}  // namespace

bool KTimeInterval::Contains(KTime time) const {
  KTime low = mStart < mStop ? mStart : mStop;
  KTime high = mStart < mStop ? mStop : mStart;
  return low <= time && time <= high;
}

// Only intervals running the same way intersect; otherwise a default interval is returned. For
// backward ones the lower start and higher stop win: 10 to 2 with 8 to 0 gives 8 to 2.
KTimeInterval KTimeInterval::Intersect(const KTimeInterval& other) const {
  const bool backwards = mStop < mStart;
  const bool otherBackwards = other.mStop < other.mStart;
  if (backwards != otherBackwards) return KTimeInterval();
  if (!backwards) {
    KTime start = mStart > other.mStart ? mStart : other.mStart;
    KTime stop = mStop < other.mStop ? mStop : other.mStop;
    return start > stop ? KTimeInterval() : KTimeInterval(start, stop);
  }
  KTime start = mStart < other.mStart ? mStart : other.mStart;
  KTime stop = mStop > other.mStop ? mStop : other.mStop;
  return stop > start ? KTimeInterval() : KTimeInterval(start, stop);
}

void KTimeInterval::Merge(const KTimeInterval& other) {
  if (other.mStart < mStart) mStart = other.mStart;
  if (other.mStop > mStop) mStop = other.mStop;
}

void KTimeScale::Set(int64_t targetPerSecond, int64_t sourceScale) {
  int64_t s = sourceScale * 1000000;
  int64_t g = SignedGcd(targetPerSecond, s);
  if (g == 0 || s == 0) return;  // no conversion of zero units
  // Reducing keeps the products in Convert small. For the clock, 46,186,158,000 / 1,000,000
  // becomes 23,093,079 / 500.
  mNumerator = targetPerSecond / g;
  mDenominator = s / g;
  mRatio = double(targetPerSecond) / double(s);
}

int64_t KTimeScale::Convert(int64_t source) const {
  int64_t d = source - mSourceOrigin;
  // Whole multiples of the denominator convert exactly; only the rest uses floating point, so the
  // error does not grow with the time. On the clock's scale with zero origins, 750 gives
  // 23,093,079 + floor(250 x 46,186.158) = 34,639,618.
  int64_t q = d / mDenominator;
  int64_t r = d - q * mDenominator;
  long double fraction = std::floor(static_cast<long double>(r) * static_cast<long double>(mRatio));
  return mTargetOrigin + q * mNumerator + int64_t(fraction);
}

uint64_t KFbxGetMicroseconds() {
  // 128-bit product: the multiplier may be large for odd counter frequencies.
  unsigned __int128 product = static_cast<unsigned __int128>(KFbxReadCounter()) * KFbxGetMicrosecondMultiplier();
  uint64_t divisor = KFbxGetCounterDivisor();
  return uint64_t(product / (divisor ? divisor : 1));
}

KTime KTime::GetClockTime() {
  static const KTimeScale scale = [] {
    KTimeScale s;
    s.Set(KTime::kOneSecond, 1);
    return s;
  }();
  return KTime(scale.Convert(int64_t(KFbxGetMicroseconds())));
}

void KTimeSystemInitialize() {
  if (gTimeSystemUsers == 0) KFbxSystemServicesStart(7);
  ++gTimeSystemUsers;
}

void KTimeSystemRelease() {
  // A surplus release is ignored, which keeps the count from going negative.
  if (gTimeSystemUsers <= 0) return;
  if (--gTimeSystemUsers == 0) KFbxSystemServicesStop(7);
}

int KTimeSystemUseCount() { return gTimeSystemUsers; }
