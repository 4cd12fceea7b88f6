// The "3D Print..." launch: the mesh editor's entry in the settings, the
// export file name, the start of a recording stand-in program and the
// install page when no mesh editor qualifies.
#include "webpanel/CjsMeshEditorRegistry.h"
#include "webpanel/IJsInteropHost.h"
#include "framework/tests/FolderLeavingNoRoom.h"
#include "webpanel/tests/BridgeFixture.h"
#include "webpanel/tests/StubJsInteropHost.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

// Follows a print from the settings entry that names the mesh editor, through the exported OBJ, to
// the started program or the install page. A shell script plays the editor and writes its
// arguments to a file, which the tests wait for because the program runs on its own. This host
// supplies the mesh, a single vertex, so that a print has something to export. The settings paths
// and TMPDIR belong to the whole process, so tests that change them for a case put them back. Each
// change of an entry is followed by a new bridge before the program is looked up.
class MeshOnlyHost : public StubJsInteropHost {
public:
  bool ExportSceneMeshObj(const QString& path) override {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("v 0 0 0\n") > 0;
  }
};

class MeshEditorLaunchTest : public BridgeFixture {
protected:
  // The system scope is moved into a temporary folder, so no test touches the machine's own
  // settings. Both scopes are then emptied, since an entry left by an earlier test would be found
  // by the next one.
  void SetUp() override {
    BridgeFixture::SetUp();
    ASSERT_TRUE(scopes.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, scopes.path() + QStringLiteral("/system"));
    writeEntry(QSettings::SystemScope, {});
    writeEntry(QSettings::UserScope, {});
  }
  // Only the user's entry needs emptying: the system one lies in scopes, which is removed along
  // with the fixture.
  void TearDown() override {
    writeEntry(QSettings::UserScope, {});
    BridgeFixture::TearDown();
  }

  // Replaces the whole entry: values not in the list are gone afterwards, and an empty list leaves
  // none.
  static void writeEntry(QSettings::Scope scope, const std::vector<std::pair<QString, QString>>& values) {
    QSettings s(QSettings::IniFormat, scope, QStringLiteral("Brinmark"), QStringLiteral("Norbeck"));
    s.setFallbacksEnabled(false);
    s.clear();
    for (const auto& [key, value] : values)
      s.setValue(key, value);
    // The values must be in the file before the bridge looks them up through settings of its own.
    s.sync();
  }

  // A program that writes each of its arguments on a line of its own.
  QString recordingProgram() {
    const QString script = folder.path() + QStringLiteral("/norbeck.sh");
    // The shell creates the record file before the loop prints to it, so the file may exist while
    // still empty or half written; readers must wait for the number of lines they expect. The
    // quotes keep a path with spaces in one piece.
    writeFile(script, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") +
                          QFile::encodeName(recordFile()) + "'\n");
    // Without the owner's execute permission the script could not be started.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
  }
  QString recordFile() const { return folder.path() + QStringLiteral("/args.txt"); }
  // Built from the default site host, so the expected page follows a change of that default.
  QString installPage() const { return CjsWebSettings::Defaults(false).siteHost + QStringLiteral("/3dprint-install"); }

  QTemporaryDir scopes;
  MeshOnlyHost host;
};

// The part before the first dot is compared as a number: as text, "9" would come after "10". "12."
// counts as 12, while ".10" has an empty first part and "beta" is no number, so neither qualifies.
TEST(MeshEditorVersion, FirstPartMustBeAtLeastTen) {
  const std::pair<const char*, bool> cases[] = {{"10", true},    {"10.1.3", true}, {"12.", true},  {"9.9", false},
                                                {"beta", false}, {"", false},      {".10", false}, {"9", false}};
  for (const auto& [version, qualifies] : cases)
    EXPECT_EQ(CjsMeshEditorRegistry::VersionQualifies(QString::fromLatin1(version)), qualifies) << version;
}

TEST_F(MeshEditorLaunchTest, StartsTheMeshEditorWithPrintAndTheExportedObj) {
  writeEntry(QSettings::SystemScope, {{"Version", "10.2"}, {"ExecPath", recordingProgram()}});
  makeBridge();
  bridge->SetHost(&host);
  bridge->Print3D();
  // Print3D does not wait for the program, so its record is polled every 50 ms for up to 20
  // seconds.
  const QDeadlineTimer deadline(20000);
  QStringList lines;
  while (!deadline.hasExpired()) {
    lines = QString::fromUtf8(readFile(recordFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line may mean that the script is still writing; both arguments are there only with the
    // second.
    if (lines.size() >= 2) break;
    QThread::msleep(50);
  }
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("--print"));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(".obj")));
  // The OBJ has to outlive Print3D, since the editor opens it after the call has returned.
  EXPECT_TRUE(QFileInfo::exists(lines[1]));
  EXPECT_TRUE(panel.opened.isEmpty());
}

// Entries that leave the install page as the only way.
struct InstallCase {
  const char* name;
  const char* version;  // nullptr: no value
  // execExists says whether the program is on disk, execValue whether the entry names it; the two
  // fail separately.
  bool execExists;
  bool execValue;
  QSettings::Scope scope;
  bool starts;
};

class MeshEditorEntryTest : public MeshEditorLaunchTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(MeshEditorEntryTest, FindsTheProgramOrOpensTheInstallPage) {
  const InstallCase& c = GetParam();
  const QString program = recordingProgram();
  // The script is made first and then deleted, so that ExecPath can name a path that was once
  // valid.
  if (!c.execExists) QFile::remove(program);
  std::vector<std::pair<QString, QString>> values;
  if (c.version) values.emplace_back(QStringLiteral("Version"), QString::fromLatin1(c.version));
  if (c.execValue) values.emplace_back(QStringLiteral("ExecPath"), program);
  // With neither value set nothing is written, and the scopes stay empty as SetUp left them.
  if (!values.empty()) writeEntry(c.scope, values);
  makeBridge();
  EXPECT_EQ(bridge->FindMeshEditor(), c.starts ? program : QString());
  if (c.starts) return;  // the start itself: StartsTheMeshEditorWithPrintAndTheExportedObj
  bridge->PrintWithMeshEditor(folder.path() + QStringLiteral("/m.obj"));
  // The list must hold exactly this one page: it is opened once, and nothing else with it.
  EXPECT_EQ(panel.opened, QList<QUrl>{QUrl(installPage())});
}

// Either scope can supply the program. Each row that fails lacks one condition: a version, a
// version of at least 10, an ExecPath, or the file it names; NoEntry lacks the entry as a whole.
INSTANTIATE_TEST_SUITE_P(
    Entries, MeshEditorEntryTest,
    ::testing::Values(InstallCase{"SystemScope", "10", true, true, QSettings::SystemScope, true},
                      InstallCase{"UserScope", "11.0", true, true, QSettings::UserScope, true},
                      InstallCase{"NoEntry", nullptr, true, false, QSettings::SystemScope, false},
                      InstallCase{"OldVersion", "9.9", true, true, QSettings::SystemScope, false},
                      InstallCase{"NoVersion", nullptr, true, true, QSettings::SystemScope, false},
                      InstallCase{"MissingExecPath", "10", true, false, QSettings::SystemScope, false},
                      InstallCase{"DeletedProgram", "10", false, true, QSettings::SystemScope, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The system entry has version 9 and no program, while the user's would qualify on its own. The
// result is still empty: once the system scope has an entry, the user's is not consulted as a
// second choice.
TEST_F(MeshEditorLaunchTest, SystemScopeEntryHidesTheUserScopeOne) {
  writeEntry(QSettings::SystemScope, {{"Version", "9"}});
  writeEntry(QSettings::UserScope, {{"Version", "10"}, {"ExecPath", recordingProgram()}});
  makeBridge();
  EXPECT_TRUE(bridge->FindMeshEditor().isEmpty());
}

// The user's entry names a program to run: when another user may have
// written it (the user's own link in a folder the group may write in;
// another user's link, when run by root) the program it names is not found.
TEST_F(MeshEditorLaunchTest, AUserEntryAnotherUserMayHaveWrittenIsNotTaken) {
  // The settings object is made only to ask for the file name, so the link is placed exactly where
  // the bridge will read.
  const QString entry =
      QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark"), QStringLiteral("Norbeck"))
          .fileName();
  const QString planted = folder.path() + QStringLiteral("/planted.ini");
  // The content would qualify, with version 10 and an existing program, so a refusal can come only
  // from who may have written it.
  writeFile(planted, QByteArray("Version=10\nExecPath=") + QFile::encodeName(recordingProgram()) + "\n");
  const QString entryFolder = QFileInfo(entry).path();
  ASSERT_TRUE(QDir().mkpath(entryFolder));
  // Kept because the folder is widened for one case, while the other cases need it as it was.
  const QFileDevice::Permissions held = QFile::permissions(entryFolder);
  for (const bool othersLink : {false, true}) {
    // Only root can give a link to another user.
    if (othersLink && ::geteuid() != 0) continue;
    SCOPED_TRACE(othersLink ? "another user's link" : "a link in a folder the group may write in");
    QFile::remove(entry);
    ASSERT_TRUE(QFile::link(planted, entry));
    if (othersLink) {
      // The folder has its own permissions again in this round, so the owner of the link is the
      // one thing that differs from the accepted case below.
      ASSERT_EQ(::lchown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
    } else {
      ASSERT_TRUE(QFile::setPermissions(entryFolder, held | QFileDevice::WriteGroup | QFileDevice::ExeGroup));
    }
    makeBridge();
    EXPECT_TRUE(bridge->FindMeshEditor().isEmpty());
    QFile::setPermissions(entryFolder, held);
  }
  // The user's own link in the user's folder is taken.
  QFile::remove(entry);
  // The same file through the same kind of link is accepted here, which shows that links as such
  // are not refused.
  ASSERT_TRUE(QFile::link(planted, entry));
  makeBridge();
  EXPECT_EQ(bridge->FindMeshEditor(), recordingProgram());
  // Removed so that the emptying in TearDown does not meet a link.
  QFile::remove(entry);
}

// The user's entry a link into a shared sticky folder: the user's own file
// there is read at the name the link was checked to lead to; through a link
// another user placed there, the file it names is neither read nor written
// (its bytes and mode kept) and the refusal is said.
TEST_F(MeshEditorLaunchTest, AUserEntryBehindAnotherUsersLinkInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const QString heldEntry =
      QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark"), QStringLiteral("Norbeck"))
          .fileName();
  // The entry lies at scope/Brinmark/Norbeck.ini, so going up two levels from the file gives the
  // path that setPath needs to restore the scope.
  const QString heldScope = QFileInfo(QFileInfo(heldEntry).path()).path();
  const QString scope = folder.path() + QStringLiteral("/config");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scope);
  const QString entry = scope + QStringLiteral("/Brinmark/Norbeck.ini");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
  const QString sticky = folder.path() + QStringLiteral("/sticky");
  ASSERT_TRUE(QDir().mkpath(sticky));
  // mkpath cannot set the sticky bit, so the mode is given here.
  ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
  const QByteArray entryBytes = QByteArray("Version=10\nExecPath=") + QFile::encodeName(recordingProgram()) + "\n";
  const QString own = sticky + QStringLiteral("/own.ini");
  writeFile(own, entryBytes);
  // First the accepted case: one link, with both the link and the file in the sticky folder
  // belonging to the user.
  ASSERT_TRUE(QFile::link(own, entry));
  makeBridge();
  EXPECT_EQ(bridge->FindMeshEditor(), recordingProgram());

  const QString victim = folder.path() + QStringLiteral("/victim.ini");
  writeFile(victim, entryBytes);
  ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
  const QString planted = sticky + QStringLiteral("/planted.ini");
  ASSERT_TRUE(QFile::link(victim, planted));
  ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), 12345, 12345), 0);
  QFile::remove(entry);
  // Now there are two links in a row: the user's entry leads to planted.ini in the sticky folder,
  // and that leads to victim.ini. The first belongs to the user and only the second to someone
  // else, so checking the entry alone would not be enough.
  ASSERT_TRUE(QFile::link(planted, entry));
  ::testing::internal::CaptureStderr();
  // Both the making of the bridge and the search lie inside the capture, so the message is caught
  // whichever of them prints it.
  makeBridge();
  const QString found = bridge->FindMeshEditor();
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Restored before the checks, because a failing ASSERT leaves the test at once and later tests
  // would then use this folder.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, heldScope);
  EXPECT_TRUE(found.isEmpty()) << found.toStdString();
  EXPECT_NE(said.find("The settings file " + entry.toStdString() + " may hold what another user wrote"),
            std::string::npos)
      << said;
  EXPECT_EQ(readFile(victim), entryBytes);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &info), 0);
  // The mask drops the file type bits and keeps the permissions together with the sticky and
  // set-id bits.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  // lstat looks at the link itself, where stat above followed it: the link must not have been
  // replaced or taken over.
  EXPECT_EQ(::lstat(QFile::encodeName(planted).constData(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(info.st_uid, 12345u);
}

TEST_F(MeshEditorLaunchTest, TakenExportNameGrowsATilde) {
  makeBridge();
  const QDateTime at(QDate(2026, 12, 15), QTime(13, 4, 5));
  const QString first = bridge->MakePrintExportPath(at, 17, 4242);
  EXPECT_EQ(first, privateFolder() + QStringLiteral("/2026-12-15-13-04-05_4242_17.obj"));
  // MakePrintExportPath only chooses a name. Writing the file is what makes the name taken, so the
  // next call has to add a tilde, and the one after that a second.
  writeFile(first, "x");
  const QString second = bridge->MakePrintExportPath(at, 17, 4242);
  EXPECT_EQ(second, privateFolder() + QStringLiteral("/2026-12-15-13-04-05_4242_17~.obj"));
  writeFile(second, "x");
  EXPECT_TRUE(bridge->MakePrintExportPath(at, 17, 4242).endsWith(QStringLiteral("_17~~.obj")));
}

// Without the bridge's private folder (its name taken by a file), the OBJ
// goes to the user's private temporary folder; when that cannot be made
// either (no room for its name), nothing is exported or started and the
// user is told which folder and why.
TEST_F(MeshEditorLaunchTest, WithoutAPrivateFolderTheExportGoesToAnotherOrIsRefused) {
  writeEntry(QSettings::SystemScope, {{"Version", "10.2"}, {"ExecPath", recordingProgram()}});
  // A file under the private folder's name keeps the folder from being made.
  writeFile(privateFolder(), "");
  // The fallback folder carries the effective user id in its name, so each user has one of their
  // own.
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const QString usable = folder.path() + QStringLiteral("/tmp");
  ASSERT_TRUE(QDir().mkpath(usable));
  const QString deep = FolderLeavingNoRoomFor(folder.path(), name);
  ASSERT_FALSE(deep.isEmpty());
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const struct {
    const char* name;
    QString temporary;
    bool exported;
  } cases[] = {{"a private temporary folder", usable, true}, {"none", deep, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the record of the round before would pass for a start in this one.
    QFile::remove(recordFile());
    panel.opened.clear();
    qputenv("TMPDIR", QFile::encodeName(c.temporary));
    makeBridge();
    bridge->SetHost(&host);
    QString problem;
    const bool printed = bridge->Print3D(&problem);
    // Put back right after the print, before a failing ASSERT can leave the changed value to later
    // tests.
    qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(printed, c.exported);
    // A missing folder is no reason for the install page: the editor itself was found in both
    // cases.
    EXPECT_TRUE(panel.opened.isEmpty());
    if (c.exported) {
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
      QStringList lines;
      // The detached program's record, once written.
      const QDeadlineTimer deadline(20000);
      while (!deadline.hasExpired()) {
        lines = QString::fromUtf8(readFile(recordFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() >= 2) break;
        QThread::msleep(50);
      }
      ASSERT_EQ(lines.size(), 2) << "the mesh editor was not started";
      EXPECT_EQ(QFileInfo(lines[1]).absolutePath(), c.temporary + name);
      EXPECT_EQ(readFile(lines[1]), QByteArray("v 0 0 0\n"));
      struct stat info {};
      // lstat, so that a link to a suitable folder would not pass: the folder itself must have
      // mode 0700, open to its owner alone.
      ASSERT_EQ(::lstat(QFile::encodeName(c.temporary + name).constData(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0700u);
    } else {
      // The message gives the full path of the folder and the system's own text for a name that is
      // too long.
      EXPECT_EQ(problem, QStringLiteral("The mesh cannot be sent to the mesh editor: the folder ") + deep + name +
                             QStringLiteral(" cannot be used: ") + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) +
                             QStringLiteral("."));
      EXPECT_FALSE(QFileInfo::exists(deep + name));
      EXPECT_FALSE(QFileInfo::exists(recordFile())) << "the mesh editor was started";
    }
  }
  // The file that took the folder's name is still there: it is worked around, not replaced.
  EXPECT_TRUE(QFileInfo(privateFolder()).isFile());
}

}  // namespace
}  // namespace zp::webpanel::test
