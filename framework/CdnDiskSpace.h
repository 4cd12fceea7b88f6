// Free disk space, in place of the volume query of the original platform.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <optional>

// Free bytes (all of them, not only the caller's quota) of the file system
// holding the path, asked of its nearest existing folder (the path itself,
// else its parents); nothing when no folder of the path exists or the
// system cannot tell.
std::optional<std::uint64_t> FreeDiskBytes(const CdnString& path);

// Whether the free bytes of the path's file system, divided by 1,000,000
// (integer division), are at least megabytes; a failed query counts as 0.
bool HasFreeDiskSpace(const CdnString& path, double megabytes);
