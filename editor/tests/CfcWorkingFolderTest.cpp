// The working folder's clean-up: only a folder the program made (marker),
// never the home or root folder, never through a link; the thumbnails stay;
// a reset deletes only the client's settings files; the default folder's
// name taken by another user gives a private folder of the user's beside it,
// and so does a chosen folder that is not the user's (run as "nobody" when
// root); a folder another running copy holds (this program run again) is
// not emptied under it.
#include "editor/CfcWorkingFolder.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <grp.h>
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

// Set in this program run again by a case: the role and its folder.
constexpr const char* kHolderVariable = "ZP_WORKING_FOLDER_HOLDER";
constexpr const char* kChooserVariable = "ZP_WORKING_FOLDER_CHOOSER";

QString TestFilter() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return QStringLiteral("--gtest_filter=") + QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
         QString::fromLatin1(info->name());
}

// This test program started again for the running case, with the variable
// set; as the user (uid, gid) when uid is not -1.
void StartAgain(QProcess& process, const char* variable, const QString& value, uid_t uid = static_cast<uid_t>(-1),
                gid_t gid = 0) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(variable), value);
  env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
  process.setProcessEnvironment(env);
  if (uid != static_cast<uid_t>(-1)) {
    process.setChildProcessModifier([uid, gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        static const char message[] = "cannot become the test's user\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        ::_exit(126);
      }
    });
  }
  process.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {TestFilter()});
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

// A marked folder that is another user's, or lies below another user's
// folder, is never emptied: a record of earlier working folders naming it
// is not believed (when run by root, which can give them away).
TEST_F(CfcWorkingFolderTest, AMarkedFolderOfAnotherUserOrBelowOneIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const QString theirs = Path(QStringLiteral("theirs"));
  const QString below = theirs + QStringLiteral("/work");
  const QString given = Path(QStringLiteral("given"));
  for (const QString& folder : {below, given}) {
    ASSERT_TRUE(CfcWorkingFolder::Prepare(folder));
    TouchFile(folder + QStringLiteral("/f.tmp"));
    EXPECT_TRUE(CfcWorkingFolder::MayClean(folder));
  }
  for (const QString& folder : {theirs, given})
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
  for (const QString& folder : {below, given}) {
    EXPECT_FALSE(CfcWorkingFolder::IsUsersOwn(folder)) << folder.toStdString();
    EXPECT_FALSE(CfcWorkingFolder::Clean(folder, QString())) << folder.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/f.tmp"))) << folder.toStdString();
  }
  EXPECT_TRUE(CfcWorkingFolder::IsUsersOwn(root.path()));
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

// A private folder the program made beside the taken name in an earlier
// run (its marker in it) is taken again rather than a new one each run; one
// open to others is not, and neither is a folder of the user's own that only
// matches the name ("-abc123", mode 0700, no marker): it is left as it was.
TEST_F(CfcWorkingFolderTest, AnEarlierPrivateReplacementIsTakenAgain) {
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const QString shared = Path(QStringLiteral("shared-earlier"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_TRUE(QFile(shared + name).open(QIODevice::WriteOnly));
  const QString open = shared + name + QStringLiteral("-aaaaaa");
  const QString users = shared + name + QStringLiteral("-abc123");
  const QString earlier = shared + name + QStringLiteral("-bbbbbb");
  for (const QString& folder : {open, users, earlier}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    TouchFile(folder + QLatin1Char('/') + QLatin1String(PrivateFolderMarkerName()));
  }
  // The user's own: no marker, a file of the user's in it.
  ASSERT_TRUE(QFile::remove(users + QLatin1Char('/') + QLatin1String(PrivateFolderMarkerName())));
  TouchFile(users + QStringLiteral("/notes.txt"));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(users).constData(), 0700), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0700), 0);
  qputenv("TMPDIR", shared.toLocal8Bit());
  const QString working = CjsDefaultTempFolder();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(working, earlier);
  EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4) << "no new folder";
  ASSERT_TRUE(CfcWorkingFolder::Prepare(working));
  EXPECT_TRUE(CfcWorkingFolder::Clean(working, QString()));
  EXPECT_TRUE(QFileInfo(working + QLatin1Char('/') + QLatin1String(PrivateFolderMarkerName())).isFile())
      << "the clean-up keeps the folder the program's";
  EXPECT_EQ(QDir(users).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("notes.txt")});
}

// Only the user's own folders beside the wanted name (no marker): a fresh
// folder is made and marked; none of the user's is adopted nor changed.
TEST_F(CfcWorkingFolderTest, AUsersFolderMatchingTheNameBesideIsNeverAdopted) {
  const QString wanted = Path(QStringLiteral("wanted"));
  ASSERT_TRUE(QFile(wanted).open(QIODevice::WriteOnly));  // the name is taken
  const QString users = wanted + QStringLiteral("-abc123");
  TouchFile(users + QStringLiteral("/holiday.jpg"));
  ASSERT_EQ(::chmod(QFile::encodeName(users).constData(), 0700), 0);
  const QString beside = MakePrivateFolderBeside(CdnString(wanted)).ToQString();
  EXPECT_NE(beside, users);
  EXPECT_TRUE(beside.startsWith(wanted + QLatin1Char('-'))) << beside.toStdString();
  EXPECT_TRUE(QFileInfo(beside + QLatin1Char('/') + QLatin1String(PrivateFolderMarkerName())).isFile());
  EXPECT_EQ(QDir(users).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("holiday.jpg")});
}

// A working folder below a folder another user may write in, two or more
// levels up, is refused with that folder named, and nothing is made below
// it; a sticky folder of root's on the way (/tmp) is safe. What was refused
// is told (Refusals), with the folder used instead.
TEST_F(CfcWorkingFolderTest, AWorkingFolderBelowAnOpenAncestorIsRefused) {
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0700), 0);
  const QString open = Path(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/mine/deeper")));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  const struct {
    const char* name;
    QString folder;
  } cases[] = {
      {"two levels below", open + QStringLiteral("/mine/work")},
      {"three levels below", open + QStringLiteral("/mine/deeper/work")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CdnString why;
    EXPECT_FALSE(IsUsableWorkingFolder(CdnString(c.folder), &why));
    EXPECT_EQ(why.ToQString(), QStringLiteral("other users can write in the folder ") + open);
    QString refusal;
    const QString working = CfcWorkingFolder::Choose(c.folder, &refusal);
    EXPECT_FALSE(working.startsWith(open + QLatin1Char('/'))) << working.toStdString();
    EXPECT_EQ(refusal, QStringLiteral("other users can write in the folder ") + open);
    EXPECT_FALSE(QFileInfo::exists(c.folder));
    bool told = false;
    for (const QString& text : CfcWorkingFolder::Refusals())
      told = told || (text.contains(c.folder) && text.contains(open) && text.contains(working));
    EXPECT_TRUE(told) << CfcWorkingFolder::Refusals().join(QLatin1Char('\n')).toStdString();
  }
  // A link on the way is judged where it leads.
  ASSERT_TRUE(QFile::link(open + QStringLiteral("/mine"), Path(QStringLiteral("link"))));
  CdnString why;
  EXPECT_FALSE(IsUsableWorkingFolder(CdnString(Path(QStringLiteral("link/work"))), &why));
  EXPECT_EQ(why.ToQString(), QStringLiteral("other users can write in the folder ") + open);
  // Below /tmp (sticky, root's) and a folder of the user's: usable.
  QTemporaryDir underTmp(QStringLiteral("/tmp/working-XXXXXX"));
  ASSERT_TRUE(underTmp.isValid());
  EXPECT_TRUE(IsUsableWorkingFolder(CdnString(underTmp.path() + QStringLiteral("/a/work")), nullptr));
}

// TMPDIR naming a file, or a folder another user may write in (not
// sticky): the temporary folders are made in /tmp, and the notice names
// TMPDIR, why and the folder used.
TEST_F(CfcWorkingFolderTest, AnUnusableTmpdirIsToldAndReplaced) {
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString file = Path(QStringLiteral("a-file"));
  TouchFile(file);
  const QString open = Path(QStringLiteral("open-tmp"));
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  const struct {
    QString tmpdir;
    const char* why;
  } cases[] = {{file, "it is not a folder"}, {open, "other users can write in the folder "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.toStdString());
    qputenv("TMPDIR", QFile::encodeName(c.tmpdir));
    const QString notice = GetUnusableTempFolderNotice().ToQString();
    const QString named = GetNamedSystemTempFolder().ToQString();
    const QString bridge = CjsDefaultPrivateFolder();
    qputenv("TMPDIR", savedTemp);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("TMPDIR names ") + c.tmpdir)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QLatin1String(c.why))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral(" the temporary files go to /tmp/"))) << notice.toStdString();
    EXPECT_EQ(named, QStringLiteral("/tmp"));
    EXPECT_TRUE(bridge.startsWith(QStringLiteral("/tmp/"))) << bridge.toStdString();
  }
  EXPECT_TRUE(QDir(open).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  qputenv("TMPDIR", QFile::encodeName(root.path()));
  EXPECT_TRUE(GetUnusableTempFolderNotice().IsEmpty());
  qputenv("TMPDIR", savedTemp);
}

// Two running copies of the program share the working folder: the one that
// closes first empties nothing of it (the other's files, the thumbnails
// and its own stay for the other), the last one empties it.
TEST_F(CfcWorkingFolderTest, AFolderAnotherRunningCopyHoldsIsNotEmptiedUnderIt) {
  if (qEnvironmentVariableIsSet(kHolderVariable)) {
    // The other copy: works in the folder until its input ends.
    const QString folder = qEnvironmentVariable(kHolderVariable);
    ASSERT_TRUE(CfcWorkingFolder::Prepare(folder));
    TouchFile(folder + QStringLiteral("/other/tex.obj"));
    std::puts("holding");
    std::fflush(stdout);
    char byte = 0;
    while (::read(0, &byte, 1) > 0) {}
    return;
  }
  const QString work = Path(QStringLiteral("work"));
  ASSERT_TRUE(CfcWorkingFolder::Prepare(work));
  TouchFile(work + QStringLiteral("/mine.tmp"));
  TouchFile(work + QStringLiteral("/thumbnails/t.png"));
  QProcess other;
  StartAgain(other, kHolderVariable, work);
  ASSERT_TRUE(other.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("holding\n") && other.waitForReadyRead(30000))
    said += other.readAllStandardOutput();
  ASSERT_TRUE(said.contains("holding\n")) << said.toStdString() << other.readAllStandardError().toStdString();

  EXPECT_FALSE(CfcWorkingFolder::Clean(work, QString())) << "the other copy still works there";
  EXPECT_FALSE(TakeTempFolderAlone(CdnString(work)));
  for (const char* file : {"/mine.tmp", "/thumbnails/t.png", "/other/tex.obj"})
    EXPECT_TRUE(QFileInfo::exists(work + QLatin1String(file))) << file;

  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(30000));
  EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardOutput().toStdString();
  EXPECT_TRUE(CfcWorkingFolder::Clean(work, QString())) << "the last copy empties it";
  for (const char* file : {"/mine.tmp", "/thumbnails", "/other"})
    EXPECT_FALSE(QFileInfo::exists(work + QLatin1String(file))) << file;
  // Held again after the clean-up: a copy started now waits for nothing, and
  // a third copy's hold keeps it from being emptied again.
  ASSERT_TRUE(TakeTempFolderAlone(CdnString(work)));
  ShareTempFolder(CdnString(work));
}

// What a chosen folder's name is taken by, and the reason given.
struct TakenFolder {
  const char* name;
  const char* why;
};
const TakenFolder kTakenFolders[] = {
    {"theirs", "it belongs to another user"}, {"link", "it is a symbolic link"}, {"file", "it is not a folder"}};

// The user's side: each taken name of the shared folder gives a private
// folder beside it that the program may empty; the user's own folder is
// taken as it is.
void ChooseEachTakenFolder(const QString& shared, const QString& own, bool withTheirs) {
  for (const TakenFolder& c : kTakenFolders) {
    if (!withTheirs && QLatin1String(c.name) == QLatin1String("theirs")) continue;
    SCOPED_TRACE(c.name);
    const QString taken = shared + QLatin1Char('/') + QLatin1String(c.name);
    QString refusal;
    const QString working = CfcWorkingFolder::Choose(taken, &refusal);
    EXPECT_TRUE(working.startsWith(taken + QLatin1Char('-'))) << working.toStdString();
    EXPECT_EQ(refusal.toStdString(), c.why);
    QString again;
    EXPECT_EQ(CfcWorkingFolder::Choose(taken, &again), working) << "one folder for the process";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(working).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    TouchFile(working + QStringLiteral("/thumbnails/t.png"));
    TouchFile(working + QStringLiteral("/a.tmp"));
    EXPECT_TRUE(CfcWorkingFolder::Clean(working, working + QStringLiteral("/thumbnails"))) << "the program's own";
    EXPECT_FALSE(QFileInfo::exists(working + QStringLiteral("/a.tmp")));
  }
  ASSERT_TRUE(QDir().mkpath(own));
  QString refusal = QStringLiteral("unset");
  EXPECT_EQ(CfcWorkingFolder::Choose(own, &refusal), own);
  EXPECT_TRUE(refusal.isEmpty());
}

// A working folder chosen by the user (WorkingDir) that is not the user's:
// another user's folder open to all, a link to a folder, a file. None is
// used nor changed: the working files go to a private folder of the user's
// beside it, the same for the process, which the program made and so may
// empty; the reason is given. Run as "nobody" when root (the program run
// again), in a folder every user writes in.
TEST_F(CfcWorkingFolderTest, AChosenFolderNotTheUsersIsReplacedByAPrivateOneBesideIt) {
  if (qEnvironmentVariableIsSet(kChooserVariable)) {
    ChooseEachTakenFolder(qEnvironmentVariable(kChooserVariable), Path(QStringLiteral("own")), true);
    return;
  }
  const bool asRoot = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  if (asRoot) {
    ASSERT_NE(nobody, nullptr) << "no user \"nobody\"";
  }
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
  const QString shared = Path(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/theirs")));
  ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/target")));
  ASSERT_TRUE(QFile::link(shared + QStringLiteral("/target"), shared + QStringLiteral("/link")));
  ASSERT_TRUE(QFile(shared + QStringLiteral("/file")).open(QIODevice::WriteOnly));
  for (const char* folder : {"", "/theirs", "/target"})
    ASSERT_EQ(::chmod(QFile::encodeName(shared + QLatin1String(folder)).constData(), 01777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared + QStringLiteral("/file")).constData(), 0666), 0);
  if (asRoot) {
    QProcess user;
    StartAgain(user, kChooserVariable, shared, nobody->pw_uid, nobody->pw_gid);
    ASSERT_TRUE(user.waitForStarted(10000));
    ASSERT_TRUE(user.waitForFinished(60000));
    const QByteArray said = user.readAllStandardOutput();
    EXPECT_EQ(user.exitCode(), 0) << said.toStdString() << user.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << "the user's run ran the case: " << said.toStdString();
  } else {
    // Only root can give a folder to another user: "theirs" is the user's own here.
    ChooseEachTakenFolder(shared, Path(QStringLiteral("own")), false);
  }
  // Nothing was put in or changed on what was refused.
  for (const char* folder : {"/theirs", "/target"}) {
    EXPECT_TRUE(QDir(shared + QLatin1String(folder)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << folder;
    EXPECT_EQ(QFileInfo(shared + QLatin1String(folder)).permissions() & QFile::WriteOther, QFile::WriteOther) << folder;
  }
  EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/link")).isSymLink());
  EXPECT_EQ(QFileInfo(shared + QStringLiteral("/file")).size(), 0);
}

// A chosen folder in a folder every user may write in (not sticky): another
// user could put a folder of theirs in its place, or beside it, at any time.
// Neither it nor a folder beside it is used, but the program's default one.
TEST_F(CfcWorkingFolderTest, AChosenFolderAnotherUserCouldReplaceIsNotUsed) {
  const QString open = Path(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  QString refusal;
  const QString working = CfcWorkingFolder::Choose(open + QStringLiteral("/work"), &refusal);
  EXPECT_FALSE(working.startsWith(open + QLatin1Char('/'))) << working.toStdString();
  EXPECT_EQ(refusal, QStringLiteral("other users can write in the folder ") + open);
  EXPECT_TRUE(QDir(open).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(QFileInfo(working).isDir()) << working.toStdString();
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
