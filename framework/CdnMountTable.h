// The mount table, standing in for drive letters, network-drive names and
// volume labels: a network path "//server/share/..." resolves to where that
// share is mounted (cifs/smb), a volume path "//???/LABEL/..." to where the
// file system with that label is mounted.
#pragma once

#include "framework/CdnString.h"

#include <functional>
#include <string>
#include <vector>

struct CdnMountEntry {
  std::string mountPoint;  // where it is mounted
  std::string root;        // the part of the source mounted there ("/" for all)
  std::string fsType;
  std::string source;  // "//server/share" for network shares, a device otherwise
};

// Entries of a /proc/<pid>/mountinfo text (octal escapes decoded).
std::vector<CdnMountEntry> ParseMountInfo(const std::string& text);
// The mount table of this process; empty when it cannot be read.
std::vector<CdnMountEntry> ReadMountTable();
// The device that carries a volume label ("" when none), from /dev/disk/by-label.
std::string DeviceOfVolumeLabel(const std::string& label);

// A network or volume path rewritten onto the mount point that reaches it;
// any other path, or one that no mount reaches, unchanged. Separators may be
// slashes or backslashes; the result uses slashes.
CdnString ResolveWithMounts(const CdnString& nativePath, const std::vector<CdnMountEntry>& mounts,
                            const std::function<std::string(const std::string&)>& deviceOfLabel);
