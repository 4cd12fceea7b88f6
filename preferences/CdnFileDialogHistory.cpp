/*
 * Finds the settings file in which the Qt file dialog keeps its history and makes it accessible to
 * its owner only. The path comes from QSettings, so it follows wherever Qt places user settings.
 * The folder is checked first, then the file is opened or created, and later checks and the mode
 * change go through that one descriptor, so they act on the same file even if the name is changed
 * meanwhile.
 */
#include "preferences/CdnFileDialogHistory.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp {
inline namespace preferences {

// The temporary QSettings serves only to work out the name; asking for it does not create the
// file. With an organisation and no application name, this is the organisation-wide settings file,
// QtProject.conf on Linux.
QString FileDialogHistoryPath() { return QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(); }

bool MakeFileDialogHistoryPrivate() {
  const QByteArray path = QFile::encodeName(FileDialogHistoryPath());
  // The folder is whatever precedes the last slash of the file's path. It is never created here,
  // so a missing one ends in false.
  const QByteArray folder = QFile::encodeName(QFileInfo(FileDialogHistoryPath()).path());
  struct stat info;
  // lstat does not follow a link, so a folder that is itself a link fails S_ISDIR and is refused,
  // as is a folder of another user.
  if (lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a pipe that
  // has no writer. The mode 0600 matters only when O_CREAT makes the file; an existing one keeps
  // its mode until the fchmod below.
  const int fd = open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  // The && order matters: info still describes the folder until fstat succeeds, so its fields may
  // be read only after that.
  const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
  // Masking with 0700 keeps the owner's bits and drops the rest: 0644 becomes 0600 and 0755
  // becomes 0700. A file with no group or other bits, such as a newly created one, needs no change
  // and counts as success.
  const bool narrowed = ours && ((info.st_mode & 077) == 0 || fchmod(fd, info.st_mode & 0700) == 0);
  close(fd);
  return narrowed;
}

}  // namespace preferences
}  // namespace zp
