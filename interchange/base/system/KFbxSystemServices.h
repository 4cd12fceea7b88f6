#pragma once
// System services of the kit: performance-counter calibration (microsecond
// multiplier and divisor), the recorded processor affinity and the adopted
// starting thread, plus small queries. Plain process-wide state without a lock:
// started and stopped by the kit manager on one thread.

#include <cstdint>

class KFbxThread;

enum EKFbxSystemService {
  eKFbxServiceCounter = 1,   // performance-counter calibration
  eKFbxServiceAffinity = 2,  // processor affinity and the adopted thread
};

// Starts each requested service not started yet; answers the started flags.
int KFbxSystemServicesStart(int flags);
void KFbxSystemServicesStop(int flags);
int KFbxGetStartedSystemServices();

// Cached frequency when it agrees with the processor clock within 5 %, else a
// fresh measurement (which is cached).
uint64_t KFbxGetCounterFrequency();
// The counter's frequency, measured when its readings are out of order, and
// replaced by the decimal text of K_SPEED_OVERRIDE when that parses.
uint64_t KFbxMeasureCounterFrequency();
uint64_t KFbxReadCachedCounterFrequency();
void KFbxWriteCachedCounterFrequency(uint64_t frequency);
// Processor clock in Hz; 0 when unknown.
uint64_t KFbxReadProcessorClock();

// "1" at position i sets bit i; "All" (any case) is the process mask; null gives
// the default (1 for 0); an empty text or an all-clear result gives 1.
uint64_t KFbxParseProcessorMask(const char* text, uint64_t defaultMask);
// The smaller of the available page-file and address-space bytes;
// 0xFFFFFFFF when that is 4 GiB or more.
uint32_t KFbxGetAvailableMemory();

// Calibration results (valid while the counter service is started).
uint64_t KFbxGetMicrosecondMultiplier();
uint64_t KFbxGetCounterDivisor();
uint64_t KFbxGetReferenceCounter();
uint64_t KFbxGetProcessAffinityMask();
int KFbxGetUsableProcessorCount();
KFbxThread* KFbxGetAdoptedThread();
// The current performance-counter reading.
uint64_t KFbxReadCounter();
// Greatest common divisor (Euclid on 64-bit remainders).
uint64_t KFbxGreatestCommonDivisor(uint64_t a, uint64_t b);
