#include "preferences/CdnSettingsFileCheck.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zp {
inline namespace preferences {

bool IsSettingsLinkOthersCouldPlace(const QString& path) {
  const QByteArray file = QFile::encodeName(path);
  struct stat link;
  if (lstat(file.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (link.st_uid != geteuid()) return true;
  struct stat folder;
  const QByteArray folderName = QFile::encodeName(QFileInfo(path).path());
  return stat(folderName.constData(), &folder) != 0 || folder.st_uid != geteuid() ||
         (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool IsSettingsFileOthers(const QString& path) {
  if (IsSettingsLinkOthersCouldPlace(path)) return true;
  struct stat file;
  return stat(QFile::encodeName(path).constData(), &file) == 0 && file.st_uid != geteuid() && file.st_uid != 0;
}

bool IsSettingsFileDamaged(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray text = file.readAll();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);  // a UTF-8 byte order mark
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return true;
  for (QByteArray line : text.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') ? !line.endsWith(']') : !line.contains('=')) return true;
  }
  return false;
}

}  // namespace preferences
}  // namespace zp
