// The working folder's clean-up: only a folder the program made (marker),
// never the home or root folder, never through a link; the thumbnails stay;
// a reset deletes only the client's settings files; the default folder's
// name taken by another user gives a private folder of the user's beside it.
#include "editor/CfcWorkingFolder.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace {

void TouchFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

class CfcWorkingFolderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }
  QString Path(const QString& relative) const { return root.path() + QLatin1Char('/') + relative; }
  QTemporaryDir root;
};

TEST_F(CfcWorkingFolderTest, PreparedFolderIsEmptiedExceptMarkerAndThumbnails) {
  const QString work = Path(QStringLiteral("work"));
  ASSERT_TRUE(CfcWorkingFolder::Prepare(work));
  const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QFile::Permissions others =
      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFileInfo(work).permissions() & (owner | others), owner)
      << "a folder the program makes is the user's alone";
  TouchFile(work + QStringLiteral("/a.tmp"));
  TouchFile(work + QStringLiteral("/sub/deep/b.tmp"));
  TouchFile(work + QStringLiteral("/thumbnails/t.png"));
  TouchFile(Path(QStringLiteral("outside/keep.txt")));
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), work + QStringLiteral("/link")));

  EXPECT_TRUE(CfcWorkingFolder::Clean(work, work + QStringLiteral("/thumbnails")));
  EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/a.tmp")));
  EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/sub")));
  EXPECT_FALSE(QFileInfo(work + QStringLiteral("/link")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/thumbnails/t.png")));
  EXPECT_TRUE(QFileInfo::exists(work + QLatin1Char('/') + CfcWorkingFolder::MarkerName()));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("outside/keep.txt")))) << "a link is never followed";
}

TEST_F(CfcWorkingFolderTest, FoldersTheProgramDidNotMakeAreRefused) {
  // A folder the user chose that already held files: no marker.
  const QString chosen = Path(QStringLiteral("documents"));
  TouchFile(chosen + QStringLiteral("/thesis.txt"));
  EXPECT_TRUE(CfcWorkingFolder::Prepare(chosen));
  EXPECT_FALSE(CfcWorkingFolder::Clean(chosen, QString()));
  EXPECT_TRUE(QFileInfo::exists(chosen + QStringLiteral("/thesis.txt")));

  // A marked folder reached through a link.
  const QString made = Path(QStringLiteral("made"));
  ASSERT_TRUE(CfcWorkingFolder::Prepare(made));
  TouchFile(made + QStringLiteral("/f.tmp"));
  ASSERT_TRUE(QFile::link(made, Path(QStringLiteral("alias"))));
  EXPECT_FALSE(CfcWorkingFolder::Clean(Path(QStringLiteral("alias")), QString()));
  EXPECT_TRUE(QFileInfo::exists(made + QStringLiteral("/f.tmp")));

  const struct {
    QString folder;
    const char* why;
  } refused[] = {{QString(), "empty"},
                 {QStringLiteral("relative/work"), "relative"},
                 {QStringLiteral("/"), "root"},
                 {QDir::homePath(), "home"},
                 {Path(QStringLiteral("missing")), "missing"}};
  for (const auto& c : refused)
    EXPECT_FALSE(CfcWorkingFolder::MayClean(c.folder)) << c.why;
}

TEST_F(CfcWorkingFolderTest, HomeIsRefusedEvenWithAMarker) {
  const QByteArray savedHome = qgetenv("HOME");
  const QString home = Path(QStringLiteral("home"));
  ASSERT_TRUE(CfcWorkingFolder::Prepare(home));
  qputenv("HOME", home.toUtf8());
  EXPECT_FALSE(CfcWorkingFolder::MayClean(home));
  qputenv("HOME", savedHome);
  EXPECT_TRUE(CfcWorkingFolder::MayClean(home));
}

// The default working folder's name, in a temporary folder every user
// writes in, taken in advance by another user (a folder open to all) or by
// a file: the editor's working files go to a private folder of the user's
// beside it, which the program made and so may empty; the taken name is
// refused and left as it was.
TEST_F(CfcWorkingFolderTest, TheDefaultFolderTakenInAdvanceIsReplacedByAPrivateOne) {
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const passwd* nobody = ::getpwnam("nobody");
  const struct {
    const char* name;
    bool needsRoot;
    std::function<bool(const QString&)> take;
  } cases[] = {
      {"another user's folder", true,
       [&](const QString& taken) {
         return nobody && QDir().mkpath(taken) &&
                ::chown(QFile::encodeName(taken).constData(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                ::chmod(QFile::encodeName(taken).constData(), 0777) == 0;
       }},
      {"a file", false, [](const QString& taken) { return QFile(taken).open(QIODevice::WriteOnly); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder to another user
    const QString shared = Path(QStringLiteral("shared-") + QString::number(&c - cases));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_TRUE(c.take(shared + name));
    qputenv("TMPDIR", shared.toLocal8Bit());
    const QString working = CjsDefaultTempFolder();
    const QString again = CjsDefaultTempFolder();
    qputenv("TMPDIR", savedTemp);
    EXPECT_TRUE(working.startsWith(shared + name + QLatin1Char('-'))) << working.toStdString();
    EXPECT_EQ(again, working) << "one folder for the process";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(working).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_FALSE(CfcWorkingFolder::Prepare(shared + name)) << "the taken name is refused";
    ASSERT_TRUE(CfcWorkingFolder::Prepare(working));
    EXPECT_TRUE(QFileInfo(working + QLatin1Char('/') + CfcWorkingFolder::MarkerName()).isFile());
    TouchFile(working + QStringLiteral("/a.tmp"));
    EXPECT_TRUE(CfcWorkingFolder::Clean(working, QString()));
    EXPECT_FALSE(QFileInfo::exists(working + QStringLiteral("/a.tmp")));
    const QFileInfo taken(shared + name);
    if (taken.isDir())
      EXPECT_TRUE(QDir(shared + name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    else
      EXPECT_EQ(taken.size(), 0);
  }
}

// A private folder of the user's made beside the taken name in an earlier
// run is taken again rather than a new one each run; one open to others is not.
TEST_F(CfcWorkingFolderTest, AnEarlierPrivateReplacementIsTakenAgain) {
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const QString shared = Path(QStringLiteral("shared-earlier"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QFile(shared + name).open(QIODevice::WriteOnly));
  const QString open = shared + name + QStringLiteral("-aaaaaa");
  const QString earlier = shared + name + QStringLiteral("-bbbbbb");
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_TRUE(QDir().mkpath(earlier));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0700), 0);
  qputenv("TMPDIR", shared.toLocal8Bit());
  const QString working = CjsDefaultTempFolder();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(working, earlier);
  EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3) << "no new folder";
}

TEST_F(CfcWorkingFolderTest, ResetDeletesOnlyTheClientSettingsFiles) {
  for (const char* name : {"ADT_PREF.ini", "ADT_UI.ini", "ADT_SHORTCUT.ini", "other.ini", "ADT_notes.txt"})
    TouchFile(Path(QString::fromLatin1(name)));
  QStringList deleted = CfcWorkingFolder::DeleteSettingsFiles(root.path());
  deleted.sort();
  EXPECT_EQ(deleted, (QStringList{QStringLiteral("ADT_PREF.ini"), QStringLiteral("ADT_SHORTCUT.ini"),
                                  QStringLiteral("ADT_UI.ini")}));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("other.ini"))));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("ADT_notes.txt"))));
}

}  // namespace
