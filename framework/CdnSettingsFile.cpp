#include "framework/CdnSettingsFile.h"

#include "framework/CdnNameWalk.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

// The user's settings file: made private once written. A file reached
// through the user's links is read and written at the name the links were
// checked to lead to.
class PrivateSettings : public QSettings {
public:
  PrivateSettings(QSettings::Scope scope, const QString& organization, const QString& name)
      : QSettings(QSettings::IniFormat, scope, organization, name), m_path(fileName()) {}
  PrivateSettings(const QString& path, const QString& target) : QSettings(target, QSettings::IniFormat), m_path(path) {}
  ~PrivateSettings() override;

private:
  QString m_path;  // the settings folder's name for the file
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

// Narrows a real folder or file of the user's (no link) to mode; a sticky
// folder, one shared on purpose (a link of the user's may lead into it), is
// left as it is.
void Narrow(const QString& path, mode_t mode) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != geteuid()) return;
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) return;
  if ((info.st_mode & 0777) != mode) chmod(name.constData(), mode);
}

// The file the settings path names, reached link by link from its folder
// (every link on the way and at the name the user's or root's); empty when
// what is reached may hold what another user wrote: a link of theirs, a
// folder of theirs holding the file, a folder others may replace the file in
// (not sticky) reached through a link, or a file of theirs. A name not
// there yet is the path itself.
QString TrustedSettingsTarget(const QString& path) {
  const std::string name = QFile::encodeName(path).toStdString();
  CdnNameWalk walk;
  if (!walk.Walk(name, CdnNameWalk::LastLink::Follow)) return walk.Refused().empty() ? path : QString();
  struct stat folder {};
  if (fstat(walk.Folder(), &folder) != 0) return QString();
  // Another user may replace any name in a folder of theirs.
  if (!IsTrustedOwner(folder.st_uid)) return QString();
  const bool throughLink = walk.Path() != name;
  if (throughLink && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0) return QString();
  struct stat file {};
  if (walk.Stat(file) && !IsTrustedOwner(file.st_uid)) return QString();
  return throughLink ? QFile::decodeName(QByteArray::fromStdString(walk.Path())) : path;
}

PrivateSettings::~PrivateSettings() {
  sync();
  MakeSettingsFilePrivate(m_path);
  if (fileName() != m_path) Narrow(fileName(), 0600);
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
  return IsSettingsLinkOthersCouldPlace(path) || TrustedSettingsTarget(path).isEmpty();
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
  const QString target = IsSettingsLinkOthersCouldPlace(path) ? QString() : TrustedSettingsTarget(path);
  if (target.isEmpty()) {
    SayOnce(path,
            "may hold what another user wrote (another user's file or folder, or a link another user could have "
            "placed): it is neither read nor written");
    return std::make_unique<QSettings>(UnwrittenPath(name), QSettings::IniFormat);
  }
  MakeSettingsFilePrivate(path);
  if (target != path) Narrow(target, 0600);
  if (IsSettingsFileDamaged(target)) {
    SayOnce(path, "is damaged: it is read as far as it can be and left unchanged");
    auto kept = std::make_unique<QSettings>(UnwrittenPath(name), QSettings::IniFormat);
    const QSettings file(target, QSettings::IniFormat);
    for (const QString& key : file.allKeys())
      kept->setValue(key, file.value(key));
    return kept;
  }
  if (target != path) return std::make_unique<PrivateSettings>(path, target);
  return std::make_unique<PrivateSettings>(QSettings::UserScope, organization, name);
}
