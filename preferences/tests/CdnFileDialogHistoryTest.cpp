/*
 * Tests that the file dialog history ends up readable and writable by its owner only, whether it
 * was missing or open to others, and that a symbolic link in its place is refused. Both tests work
 * on the real path from FileDialogHistoryPath, so they remove the file before and after use.
 */
#include "preferences/CdnFileDialogHistory.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

using namespace zp;

namespace {

// lstat reports on a link itself and not on its target. A failure gives 0, which matches none of
// the modes expected below.
mode_t Mode(const QString& path) {
  struct stat info;
  return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

}  // namespace

// The toolkit writes the history into the private file and keeps it private:
// a missing file is made 600, one left open to others is narrowed.
TEST(FileDialogHistory, MadeAndKeptPrivate) {
  const QString path = FileDialogHistoryPath();
  ASSERT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));  // never the user's own
  QDir().mkpath(QFileInfo(path).path());
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing 644" : "missing");
    QFile::remove(path);
    if (existing) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("[FileDialog]\nlastVisited=file:///home/someone/secret\n");
      file.close();
      // Sets mode 644 explicitly, so the starting point does not depend on the umask.
      ASSERT_TRUE(
          QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    EXPECT_TRUE(MakeFileDialogHistoryPrivate());
    EXPECT_EQ(Mode(path), 0600u);
    {
      // The settings object is destroyed at the end of this scope and writes its file then, so the
      // next check sees the mode after a real save.
      QSettings history(QSettings::UserScope, QStringLiteral("QtProject"));
      history.setValue(QStringLiteral("FileDialog/history"), QStringList{QStringLiteral("file:///home/someone")});
    }
    EXPECT_EQ(Mode(path), 0600u);
    // The entry from before must survive both the narrowing and the toolkit's own save.
    if (existing) {
      QSettings history(QSettings::UserScope, QStringLiteral("QtProject"));
      EXPECT_EQ(history.value(QStringLiteral("FileDialog/lastVisited")).toString(),
                QStringLiteral("file:///home/someone/secret"));
    }
  }
  QFile::remove(path);
}

// A link in the file's place is neither followed nor changed.
TEST(FileDialogHistory, LinkLeftAlone) {
  const QString path = FileDialogHistoryPath();
  QDir().mkpath(QFileInfo(path).path());
  QTemporaryDir elsewhere;
  const QString target = elsewhere.filePath(QStringLiteral("target"));
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Mode 604 differs from 600, so a call that followed the link and narrowed its target would be
  // noticed.
  ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  QFile::remove(path);
  ASSERT_TRUE(QFile::link(target, path));
  EXPECT_FALSE(MakeFileDialogHistoryPrivate());
  EXPECT_EQ(Mode(target), 0604u);
  QFile::remove(path);
}
