#pragma once
// A folder of the caller's below base ("base/deep/ddd..."), so deep that
// `name` (given with its leading slash) inside it makes a path of exactly
// PATH_MAX characters: mkdir refuses that name as too long, as root too.
// Empty when the folder cannot be made.

#include <QtCore/QDir>
#include <QtCore/QString>

#include <algorithm>
#include <climits>

inline QString FolderLeavingNoRoomFor(const QString& base, const QString& name) {
  QString deep = base + QStringLiteral("/deep");
  const int wanted = PATH_MAX - static_cast<int>(name.size());
  while (deep.size() < wanted) {
    const int part = std::min(200, static_cast<int>(wanted - deep.size()) - 1);
    deep += part > 0 ? QLatin1Char('/') + QString(part, QLatin1Char('d')) : QStringLiteral("d");
  }
  if (!QDir().mkpath(deep) || (deep + name).size() != PATH_MAX) return QString();
  return deep;
}
