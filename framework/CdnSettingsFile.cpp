#include "framework/CdnSettingsFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

// The user's settings file: made private once written.
class PrivateSettings : public QSettings {
public:
  using QSettings::QSettings;
  ~PrivateSettings() override {
    sync();
    MakeSettingsFilePrivate(fileName());
  }
};

// A name no file can have (below a device): settings there are never
// written.
QString UnwrittenPath(const QString& name) { return QStringLiteral("/dev/null/") + name + QStringLiteral(".ini"); }

void SayOnce(const QString& path, const char* what) {
  static std::mutex mutex;
  static QSet<QString> said;
  const std::lock_guard<std::mutex> lock(mutex);
  if (said.contains(path)) return;
  said.insert(path);
  std::fprintf(stderr, "The settings file %s %s\n", QFile::encodeName(path).constData(), what);
}

// Narrows a real folder or file of the user's (no link) to mode.
void Narrow(const QString& path, mode_t mode) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != geteuid()) return;
  if ((info.st_mode & 0777) != mode) chmod(name.constData(), mode);
}

}  // namespace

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
  // Another user may replace any name in a folder of theirs.
  struct stat folder;
  if (stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) == 0 && folder.st_uid != geteuid() &&
      folder.st_uid != 0)
    return true;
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

QString UserSettingsPath(const QString& organization, const QString& name) {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, organization, name).fileName();
}

void MakeSettingsFilePrivate(const QString& path) {
  const QString folder = QFileInfo(path).path();
  const QByteArray folderName = QFile::encodeName(folder);
  if (access(folderName.constData(), F_OK) != 0) {
    // Made private from the start; the folders above it as the settings
    // library makes them.
    const QString parent = QFileInfo(folder).path();
    QDir().mkpath(parent);
    mkdir(folderName.constData(), 0700);
  }
  Narrow(folder, 0700);
  Narrow(path, 0600);
}

std::unique_ptr<QSettings> OpenUserSettings(const QString& organization, const QString& name) {
  const QString path = UserSettingsPath(organization, name);
  if (IsSettingsFileOthers(path)) {
    SayOnce(path,
            "may hold what another user wrote (another user's file or folder, or a link another user could have "
            "placed): it is neither read nor written");
    return std::make_unique<QSettings>(UnwrittenPath(name), QSettings::IniFormat);
  }
  MakeSettingsFilePrivate(path);
  if (IsSettingsFileDamaged(path)) {
    SayOnce(path, "is damaged: it is read as far as it can be and left unchanged");
    auto kept = std::make_unique<QSettings>(UnwrittenPath(name), QSettings::IniFormat);
    const QSettings file(path, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
      kept->setValue(key, file.value(key));
    return kept;
  }
  return std::make_unique<PrivateSettings>(QSettings::IniFormat, QSettings::UserScope, organization, name);
}
