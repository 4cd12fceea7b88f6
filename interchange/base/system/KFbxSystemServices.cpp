#include "interchange/base/system/KFbxSystemServices.h"

#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/base/system/KFbxSystemPlatform.h"
#include "interchange/base/system/KFbxThread.h"

#include <bit>
#include <cstdlib>
#include <ctime>

namespace {
int gStarted = 0;
uint64_t gMultiplier = 1;
uint64_t gDivisor = 1;
uint64_t gReferenceCounter = 0;
uint64_t gReferenceSystemTime = 0;
uint64_t gAffinityMask = 0;
int gProcessorCount = 0;
KFbxThread* gAdoptedThread = nullptr;

// System time in 100-nanosecond units.
uint64_t ReadSystemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return uint64_t(now.tv_sec) * 10000000u + uint64_t(now.tv_nsec) / 100u;
}
}  // namespace

uint64_t KFbxGreatestCommonDivisor(uint64_t a, uint64_t b) {
  while (b != 0) {
    uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

uint64_t KFbxReadCounter() { return KFbxGetSystemPlatform().readCounter(); }

int KFbxSystemServicesStart(int flags) {
  const KFbxSystemPlatform& platform = KFbxGetSystemPlatform();
  if ((flags & eKFbxServiceCounter) && !(gStarted & eKFbxServiceCounter)) {
    uint64_t frequency = KFbxGetCounterFrequency();
    if (frequency == 0) frequency = platform.counterFrequency();
    if (frequency == 0) frequency = 1000000;  // a dead counter must not divide by zero later
    uint64_t g = KFbxGreatestCommonDivisor(1000000, frequency);
    gMultiplier = 1000000 / g;
    gDivisor = frequency / g;
    platform.readCounter();
    ReadSystemTime();
    gReferenceSystemTime = ReadSystemTime();
    gReferenceCounter = platform.readCounter();
    gStarted |= eKFbxServiceCounter;
  }
  if ((flags & eKFbxServiceAffinity) && !(gStarted & eKFbxServiceAffinity)) {
    gAffinityMask = platform.affinityMask();
    gProcessorCount = std::popcount(gAffinityMask);
    if (gProcessorCount == 0) return gStarted;
    gAdoptedThread = KFbxThread::AdoptCurrent();
    gStarted |= eKFbxServiceAffinity;
  }
  return gStarted;
}

void KFbxSystemServicesStop(int flags) {
  if ((flags & eKFbxServiceAffinity) && (gStarted & eKFbxServiceAffinity)) {
    KFbxThread::Release(gAdoptedThread);
    gAdoptedThread = nullptr;
    gStarted &= ~eKFbxServiceAffinity;
  }
  if (flags & eKFbxServiceCounter) gStarted &= ~eKFbxServiceCounter;
}

int KFbxGetStartedSystemServices() { return gStarted; }

uint64_t KFbxGetCounterFrequency() {
  uint64_t cached = KFbxReadCachedCounterFrequency();
  if (cached != 0) {
    uint64_t clock = KFbxReadProcessorClock();
    uint64_t difference = clock > cached ? clock - cached : cached - clock;
    if (double(difference) <= 0.05 * double(cached)) return cached;
  }
  uint64_t measured = KFbxMeasureCounterFrequency();
  KFbxWriteCachedCounterFrequency(measured);
  return measured;
}

uint64_t KFbxMeasureCounterFrequency() {
  const KFbxSystemPlatform& platform = KFbxGetSystemPlatform();
  uint64_t frequency = platform.counterFrequency();
  uint64_t t0 = platform.readCounter();
  uint64_t t1 = platform.readCounter();
  uint64_t t2 = platform.readCounter();
  if (!(t0 <= t1 && t1 <= t2)) {
    // Readings out of order: count what one nominal second really spans.
    uint64_t reading = platform.readCounter();
    while (reading < t1 + frequency)
      reading = platform.readCounter();
    uint64_t elapsed = reading - t2;
    frequency = (elapsed + 5000) / 10000 * 10000;
  }
  if (const char* text = std::getenv("K_SPEED_OVERRIDE")) {
    uint64_t value = 0;
    if (KFbxParseUInt64(text, value)) frequency = value;
  }
  return frequency;
}

uint64_t KFbxReadCachedCounterFrequency() { return KFbxGetSystemPlatform().readCachedFrequency(); }

void KFbxWriteCachedCounterFrequency(uint64_t frequency) { KFbxGetSystemPlatform().writeCachedFrequency(frequency); }

uint64_t KFbxReadProcessorClock() { return KFbxGetSystemPlatform().processorMegahertz() * 1000000u; }

uint64_t KFbxParseProcessorMask(const char* text, uint64_t defaultMask) {
  if (!text) return defaultMask ? defaultMask : 1;
  if (KFbxCompareIgnoreCase(text, "All") == 0) return gAffinityMask ? gAffinityMask : 1;
  uint64_t mask = 0;
  for (int i = 0; text[i] && i < 64; ++i)
    if (text[i] == '1') mask |= uint64_t(1) << i;
  return mask ? mask : 1;
}

uint32_t KFbxGetAvailableMemory() {
  const KFbxSystemPlatform& platform = KFbxGetSystemPlatform();
  uint64_t pageFile = platform.availablePageFile();
  uint64_t addressSpace = platform.availableAddressSpace();
  uint64_t available = pageFile < addressSpace ? pageFile : addressSpace;
  return available >= (uint64_t(1) << 32) ? 0xFFFFFFFFu : uint32_t(available);
}

uint64_t KFbxGetMicrosecondMultiplier() { return gMultiplier; }
uint64_t KFbxGetCounterDivisor() { return gDivisor; }
uint64_t KFbxGetReferenceCounter() { return gReferenceCounter; }
uint64_t KFbxGetProcessAffinityMask() { return gAffinityMask; }
int KFbxGetUsableProcessorCount() { return gProcessorCount; }
KFbxThread* KFbxGetAdoptedThread() { return gAdoptedThread; }
