// Free disk space of the volume holding a path.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

// Free bytes (all of them, not only the caller's quota) of the volume holding
// the nearest existing folder of the path (the path itself, else its
// parents); 0 when no folder of the path exists or the system cannot tell.
std::uint64_t GetFreeDiskBytes(const CdnString& path);
// The free-space decision alone: free / 1000000 (integer) >= megabytes.
bool IsEnoughFreeSpace(std::uint64_t freeBytes, double megabytes);
// Whether the volume holding the path has at least `megabytes` free; a
// volume that cannot be asked counts as having nothing free.
bool HasFreeDiskSpace(const CdnString& path, double megabytes);
