#pragma once
// Stand-in for the system facilities the kit's system services read: the
// performance counter (CLOCK_MONOTONIC, nanoseconds), the per-machine cache of its
// frequency (kept in this process: nothing is written machine-wide), the
// processor clock (/proc/cpuinfo), the process affinity and the memory figures.
// Tests may install another table to play through the calibration rules.

#include <cstdint>

struct KFbxSystemPlatform {
  // Counter reading and its nominal frequency (ticks per second).
  uint64_t (*readCounter)();
  uint64_t (*counterFrequency)();
  // Cached frequency, 0 when none; store ignores failures.
  uint64_t (*readCachedFrequency)();
  void (*writeCachedFrequency)(uint64_t frequency);
  // Processor clock in MHz, 0 when unknown.
  uint64_t (*processorMegahertz)();
  // Process affinity (first 64 processors), 0 on failure.
  uint64_t (*affinityMask)();
  // Available bytes of the page file (memory plus swap) and of the address space.
  uint64_t (*availablePageFile)();
  uint64_t (*availableAddressSpace)();
};

// The table in use; the Linux one unless another was installed.
const KFbxSystemPlatform& KFbxGetSystemPlatform();
// Installs a table (null restores the Linux one). The table must outlive its use.
void KFbxSetSystemPlatform(const KFbxSystemPlatform* platform);
