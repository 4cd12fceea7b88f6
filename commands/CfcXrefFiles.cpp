#include "commands/CfcXrefFiles.h"

#include "commands/CfcProjectFiles.h"
#include "commands/CkvNoElementPopup.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnNameWalk.h"
#include "scenegraph/meshes/CsgMeshPackage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zp {
inline namespace commands {

bool IsPlainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void PointXreferencesAt(CdnDatabase& database, std::int32_t kind, const QString& url, const QString& key) {
  CsgPointXreferencesAt(database, kind, url, key, true);
}

namespace {
QString XrefUrl(const QString& serviceVersion, const QString& key) {
  return serviceVersion + QStringLiteral("/XREF/") + key;
}
}  // namespace

namespace {
void SetFailure(QString* failure, const QString& text) {
  if (failure) *failure = text;
}

// Copies source to target through a temporary file beside it, renamed only
// once everything is written, never through another user's link on the
// way; false (nothing at target) with the reason.
bool CopyKeyedFile(const QString& source, const QString& target, QString* failure) {
  std::string reason;
  if (CopyFileContents(CdnString(source), CdnString(target), &reason)) return true;
  SetFailure(failure, QString::fromStdString(reason));
  return false;
}

// Whether the entry name of the walked folder is a file of the user's whose
// bytes give key: another user's bytes, or a file changed since, are not
// the content the key names.
bool HoldsKeyedContent(const CdnNameWalk& walk, const QString& key) {
  const int fd = walk.Open(O_RDONLY);
  if (fd < 0) return false;
  struct stat info {};
  QFile file;
  const bool own = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
  if (!own || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  QCryptographicHash hash(QCryptographicHash::Sha1);
  return hash.addData(&file) && QString::fromLatin1(hash.result().toHex()) == key;
}

// Moves (or, across file systems, copies) source to target, a file named by
// its content key: a file of the user's already there that holds those
// bytes is kept, anything else there (another user's file, other bytes, a
// link of the user's) is replaced by the rename. Nothing goes through
// another user's link at target or on the way. On failure nothing new is at
// target and failure says why.
bool PlaceKeyedFile(const QString& source, const QString& target, QString* failure, bool* created) {
  if (created) *created = false;
  const std::string native = QFile::encodeName(target).toStdString();
  if (const std::string refusal = CdnOthersLinkFailure(native); !refusal.empty()) {
    SetFailure(failure, QString::fromStdString(refusal));
    return false;
  }
  CdnNameWalk walk;
  if (!walk.Walk(native) || walk.Name().empty()) {
    SetFailure(failure, walk.Failure().empty() ? target + QStringLiteral(": not a file name")
                                               : QString::fromStdString(walk.Failure()));
    return false;
  }
  if (HoldsKeyedContent(walk, QFileInfo(target).fileName())) return true;
  CdnNameWalk from;
  if (from.Walk(QFile::encodeName(source).toStdString()) && !from.Name().empty() &&
      ::renameat(from.Folder(), from.Name().c_str(), walk.Folder(), walk.Name().c_str()) == 0) {
    if (created) *created = true;
    return true;
  }
  const int error = errno;
  if (error != EXDEV) {
    SetFailure(failure, target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    return false;
  }
  // Across file systems: a copy, renamed over the name only when whole.
  if (!CopyKeyedFile(source, target, failure)) return false;
  if (created) *created = true;
  return true;
}
// A new empty file of this call's own for the compressed copy of path:
// "<path>zil", or "<path>zil.<pid>.<n>" when something (a file or folder of
// the user's) has that name already. Empty when none can be made.
QString MakeCopyName(const QString& path) {
  const QByteArray base = QFile::encodeName(path + QStringLiteral("zil"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name =
        attempt == 0 ? base : base + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
    // Exclusive creation: never a file that is there, never through a link.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return QFile::decodeName(name);
    }
    if (errno != EEXIST) break;
  }
  return QString();
}
}  // namespace

bool StoreSetAsideFile(CdnDatabase& database, const QString& path, std::int32_t kind, const QString& serviceVersion,
                       QString* failure, QString* created) {
  if (created) created->clear();
  const QString copy = MakeCopyName(path);
  if (copy.isEmpty()) {
    SetFailure(failure, path + QStringLiteral("zil: the compressed copy could not be written"));
    return false;
  }
  if (!GzipCompressFile(CdnString(path), CdnString(copy)) || !QFileInfo::exists(copy)) {
    QFile::remove(copy);
    SetFailure(failure, copy + QStringLiteral(": the compressed copy could not be written"));
    return false;
  }
  const QString key = MakeContentKey(copy);
  if (key.isEmpty()) {
    QFile::remove(copy);
    SetFailure(failure, copy + QStringLiteral(": the compressed copy could not be read back"));
    return false;
  }
  const QString target = QFileInfo(path).absolutePath() + QLatin1Char('/') + key;
  bool made = false;
  const bool placed = PlaceKeyedFile(copy, target, failure, &made);
  QFile::remove(copy);
  if (!placed) return false;
  if (made && created) *created = target;
  QFile::remove(path);
  PointXreferencesAt(database, kind, XrefUrl(serviceVersion, key), key);
  return true;
}

bool StoreMeshPackage(CdnDatabase& database, const QString& packagePath, const QString& dataFolder,
                      const QString& serviceVersion, QString* failure, QString* created, bool* refused) {
  if (created) created->clear();
  if (refused) *refused = false;
  const QString key = MakeContentKey(packagePath);
  if (key.isEmpty()) {
    SetFailure(failure, packagePath + QStringLiteral(": the mesh package could not be read"));
    return false;
  }
  // The data folder is made, or taken when it is the user's own: another
  // user's folder there is theirs to read and replace.
  {
    const QString parent = QFileInfo(QDir::cleanPath(dataFolder)).path();
    std::string reason;
    if (!CreateDirectories(CdnString(parent))) {
      SetFailure(failure, dataFolder + QStringLiteral(": the data folder could not be made"));
      return false;
    }
    const int fd = CdnMakeFolder(QFile::encodeName(QDir::cleanPath(dataFolder)).toStdString(), 0777,
                                 CdnFolderUse::Shared, nullptr, &reason);
    if (fd < 0) {
      SetFailure(failure, QString::fromStdString(reason));
      const std::string folder = QFile::encodeName(QDir::cleanPath(dataFolder)).toStdString();
      if (refused) *refused = !CdnFolderToEnterRefusal(folder, CdnFolderUse::Shared).empty();
      return false;
    }
    ::close(fd);
  }
  const QString target = dataFolder + QLatin1Char('/') + key;
  if (QFileInfo(target).absoluteFilePath() != QFileInfo(packagePath).absoluteFilePath()) {
    bool made = false;
    if (!PlaceKeyedFile(packagePath, target, failure, &made)) {
      if (refused) *refused = !CdnOthersLinkFailure(QFile::encodeName(target).toStdString()).empty();
      return false;
    }
    if (made && created) *created = target;
  }
  PointXreferencesAt(database, 4, XrefUrl(serviceVersion, key), key);
  return true;
}

void CfcMissingFiles::Handle(CfcMissingFileRequest& request) {
  if (request.mode == 0) {
    for (const auto& [key, path] : request.files)
      request.result = Fetch(key, path);
    return;
  }
  for (const auto& [key, path] : request.files) {
    switch (request.kind) {
      case 1:
        if (missingImagesChoice != 0) {
          request.answer = missingImagesChoice;
        } else if (Available(key)) {
          request.answer = 1;
        } else {
          QApplication::restoreOverrideCursor();
          request.answer = RunNoElementPopup(
              parent, QCoreApplication::translate("FCUI", "Missing source images"),
              QCoreApplication::translate("FCUI",
                                          "One or more source images cannot be found. You can locate them on "
                                          "your machine or continue without images."),
              QString(), QCoreApplication::translate("FCUI", "Locate on disk"),
              QCoreApplication::translate("FCUI", "Continue"));
          QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        missingImagesChoice = request.answer >= 1 && request.answer <= 3 ? request.answer : 0;
        break;
      case 2:
        if (Available(key) || request.force) {
          request.answer = 1;
        } else {
          QApplication::restoreOverrideCursor();
          const int choice = RunNoElementPopup(
              parent, QCoreApplication::translate("FCUI", "Missing mesh"),
              QCoreApplication::translate(
                  "FCUI", "The mesh for this project cannot be found. You will need to recalculate the mesh"),
              QString(), QCoreApplication::translate("FCUI", "Continue"),
              QCoreApplication::translate("FCUI", "Cancel"));
          QApplication::setOverrideCursor(Qt::WaitCursor);
          request.answer = choice == 2 || choice == 3 ? 3 : 0;
          if (choice == 3) {
            if (stopLoading) stopLoading();
            loadAborted = true;
          }
        }
        break;
      case 3: request.answer = 1; break;
      default: break;
    }
    if (autoDownload || request.force || request.answer == 1) {
      request.result = Fetch(key, path);
      request.answer = 1;
    }
  }
}

}  // namespace commands
}  // namespace zp
