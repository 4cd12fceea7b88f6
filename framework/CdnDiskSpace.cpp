#include "preferences/CdnDiskSpace.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/statvfs.h>

std::optional<std::uint64_t> FreeDiskBytes(const CdnString& path) {
  QString folder = QFileInfo(path.ToQString()).absoluteFilePath();
  // Each step drops one path component, so the walk ends at the root.
  for (int guard = 0; guard < 4096 && !folder.isEmpty(); ++guard) {
    struct statvfs info {};
    if (QFileInfo(folder).isDir() && ::statvfs(QFile::encodeName(folder).constData(), &info) == 0)
      return static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) break;
    folder = parent;
  }
  return std::nullopt;
}

bool HasFreeDiskSpace(const CdnString& path, double megabytes) {
  const std::uint64_t megas = FreeDiskBytes(path).value_or(0) / 1000000u;
  return static_cast<double>(megas) >= megabytes;
}
