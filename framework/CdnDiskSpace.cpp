#include "framework/CdnDiskSpace.h"

#include "framework/CdnPath.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::uint64_t GetFreeDiskBytes(const CdnString& path) {
  std::error_code error;
  fs::path probe = fs::absolute(fs::path(CdnFsPath(path)), error);
  if (error) return 0;
  // The path may name a file or folder still to be made: ask the volume of
  // the nearest folder that exists.
  while (!fs::exists(probe, error)) {
    if (!probe.has_relative_path()) return 0;
    probe = probe.parent_path();
  }
  const fs::space_info space = fs::space(probe, error);
  if (error || space.free == static_cast<std::uintmax_t>(-1)) return 0;
  return space.free;
}

bool IsEnoughFreeSpace(std::uint64_t freeBytes, double megabytes) {
  return static_cast<double>(freeBytes / 1000000) >= megabytes;
}

bool HasFreeDiskSpace(const CdnString& path, double megabytes) {
  return IsEnoughFreeSpace(GetFreeDiskBytes(path), megabytes);
}
