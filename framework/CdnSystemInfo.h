// Machine facts the framework asks the system for.
#pragma once

#include <cstdint>

// Total physical memory in bytes (sysconf); 0 when the system cannot tell.
std::uint64_t CdnPhysicalMemoryBytes();

// Number of processors available to this process; at least 1.
int CdnProcessorCount();
