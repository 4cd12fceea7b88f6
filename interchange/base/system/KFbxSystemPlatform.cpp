#include "interchange/base/system/KFbxSystemPlatform.h"

#include "interchange/base/strings/KTextNumbers.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace {
uint64_t gCachedFrequency = 0;

uint64_t ReadMonotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t MonotonicFrequency() { return 1000000000u; }

uint64_t ReadCache() { return gCachedFrequency; }

void WriteCache(uint64_t frequency) { gCachedFrequency = frequency; }

uint64_t ReadCpuMegahertz() {
  FILE* file = std::fopen("/proc/cpuinfo", "r");
  if (!file) return 0;
  char line[256];
  uint64_t megahertz = 0;
  while (std::fgets(line, sizeof(line), file)) {
    if (std::strncmp(line, "cpu MHz", 7) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) megahertz = uint64_t(KFbxParseInt64(colon + 1));
      break;
    }
  }
  std::fclose(file);
  return megahertz;
}

uint64_t ReadAffinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (CPU_ISSET(i, &set)) mask |= uint64_t(1) << i;
  return mask;
}

uint64_t ReadPageFile() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (uint64_t(info.freeram) + uint64_t(info.bufferram) + uint64_t(info.freeswap)) * info.mem_unit;
}

uint64_t ReadAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return uint64_t(limit.rlim_cur);
}

const KFbxSystemPlatform kLinux = {&ReadMonotonic,    &MonotonicFrequency, &ReadCache,    &WriteCache,
                                   &ReadCpuMegahertz, &ReadAffinity,       &ReadPageFile, &ReadAddressSpace};
const KFbxSystemPlatform* gPlatform = &kLinux;
}  // namespace

const KFbxSystemPlatform& KFbxGetSystemPlatform() { return *gPlatform; }

void KFbxSetSystemPlatform(const KFbxSystemPlatform* platform) { gPlatform = platform ? platform : &kLinux; }
