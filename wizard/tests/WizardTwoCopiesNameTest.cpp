// Two copies of the client (this test program started twice, the wizard in
// each) launch a capture under one name at the same moment, each of its own
// photos from one folder, computed on this computer: one takes the name,
// the other the next free one, and each project holds its own photos.
#include "WizardTestSupport.h"
#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <string>

using namespace zp;

namespace wizard_two_copies_name_test {
namespace {

// The test hands each copy its part through the environment. A non-empty role turns the same test
// body into a copy, and the role also names that copy's photos and signal files: role "a" makes
// a0.jpg to a2.jpg, a.ready and a.result.
constexpr const char* kRoleVariable = "ZP_TWO_COPIES_ROLE";
constexpr const char* kFolderVariable = "ZP_TWO_COPIES_FOLDER";
constexpr const char* kSignalsVariable = "ZP_TWO_COPIES_SIGNALS";

// A fixed moment, so that the copies and the test that started them, three processes in all, work
// out the same name.
QString SharedName() { return CdnKVWizard::CaptureNameAt(QDateTime(QDate(2027, 1, 2), QTime(6, 39, 28))); }

// The photos' file names of the project open in the editor.
QStringList OpenPhotos() {
  QStringList names;
  for (auto shots = TestDatabase()->GetShotIterator(); !shots.IsDone(); shots.Next())
    names << QFileInfo(shots.Current()->GetImageFile().ToQString()).fileName();
  // Sorted, so the comparison with the expected list doesn't hang on the order of the shots.
  names.sort();
  return names;
}

// The text goes to a ".part" file that is then renamed, so a process polling for the final name
// never finds it half written. QFile::rename doesn't replace an existing file, so each signal can
// be given once per emptied folder.
bool WriteSignal(const QString& path, const QByteArray& text) {
  QFile file(path + QStringLiteral(".part"));
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
  // Closing flushes QFile's buffer; the file must be complete before it gets its final name.
  file.close();
  return QFile::rename(path + QStringLiteral(".part"), path);
}

// An unreadable file gives an empty string, which then fails the name checks.
QString ReadSignal(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One copy: its photos added and the shared name set, it says it is ready,
// waits for the word to launch, computes the capture and says where the
// result went.
void RunCopy(const QString& role) {
  CdnKVWizard* wizard = TestWizard();
  // A failed ASSERT only leaves RunCopy; the starting test learns of it from the copy's output or
  // from a signal that never comes.
  ASSERT_NE(wizard, nullptr) << "no X display";
  const QString folder = qEnvironmentVariable(kFolderVariable);
  const QString signalFolder = qEnvironmentVariable(kSignalsVariable);
  ResetTestCapture();
  GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
  wizard->show();
  CdnKVWizard::SetLocalPollInterval(50);
  wizard->Form().m_pCbLocal->setChecked(true);
  // setChecked doesn't emit clicked, so the slot is called by hand.
  wizard->on_m_pCbLocal_clicked();
  const QStringList photos = MakeTestPhotos(folder, role, 3, 64, 48);
  ASSERT_EQ(photos.size(), 3);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->Form().m_pLESceneName->setText(SharedName());
  // Given after the slow preparation, so that little but the launch itself remains once "go"
  // appears.
  ASSERT_TRUE(WriteSignal(signalFolder + QLatin1Char('/') + role + QStringLiteral(".ready"), "ready"));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(signalFolder + QStringLiteral("/go")); }, 120000));
  // Lives until the end of the run: a box is answered instead of blocking the copy, and is
  // reported as a failure below.
  ModalRecorder boxes;
  ASSERT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  const QString result = wizard->GetLocalResultPath();
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && !wizard->IsLocalProgressShown(); }, 120000));
  for (const auto& box : boxes.boxes)
    ADD_FAILURE() << box.text.toStdString();
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), result);
  EXPECT_EQ(OpenPhotos(), (QStringList{role + QStringLiteral("0.jpg"), role + QStringLiteral("1.jpg"),
                                       role + QStringLiteral("2.jpg")}));
  // The EXPECTs above don't stop the run, so the path is reported even when one of them failed.
  ASSERT_TRUE(WriteSignal(signalFolder + QLatin1Char('/') + role + QStringLiteral(".result"), result.toUtf8()));
}

TEST(WizardTwoCopiesName, TwoCopiesLaunchingOneNameAtOnceEachKeepTheirOwnProject) {
  // Must come first: the copies are started with a filter naming this very test, and without this
  // branch each would start two more.
  if (const QString role = qEnvironmentVariable(kRoleVariable); !role.isEmpty()) {
    RunCopy(role);
    return;
  }
  if (!TestWizard()) GTEST_SKIP() << "no X display";
  const QString folder = TestRoot().path() + QStringLiteral("/two-copies");
  const QString signalFolder = TestRoot().path() + QStringLiteral("/two-copies-signals");
  for (const QString& made : {folder, signalFolder}) {
    // A "go" left from an earlier repetition would release the copies too early.
    QDir(made).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(made));
  }
  const QString filter =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
      QLatin1Char('.') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // QProcess kills a program still running when it is destroyed, so an ASSERT that leaves early
  // leaves no copy behind.
  QProcess copies[2];
  const QString roles[2] = {QStringLiteral("a"), QStringLiteral("b")};
  for (int i = 0; i < 2; ++i) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), roles[i]);
    env.insert(QString::fromLatin1(kFolderVariable), folder);
    env.insert(QString::fromLatin1(kSignalsVariable), signalFolder);
    env.insert(QStringLiteral("VEXHOLM_COLMAP"), QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"));
    env.remove(QStringLiteral("VEXHOLM_BATCH_MODE"));
    copies[i].setProcessEnvironment(env);
    copies[i].setProcessChannelMode(QProcess::MergedChannels);
    copies[i].start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(copies[i].waitForStarted(10000));
  }
  const auto ready = [&] {
    for (const QString& role : roles)
      if (!QFileInfo::exists(signalFolder + QLatin1Char('/') + role + QStringLiteral(".ready"))) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(ready, 120000)) << "the copies did not get ready";
  ASSERT_TRUE(WriteSignal(signalFolder + QStringLiteral("/go"), "go"));
  QString results[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(copies[i].waitForFinished(180000)) << "copy " << roles[i].toStdString() << " did not end";
    const QString output = QString::fromLocal8Bit(copies[i].readAll());
    // A copy that skipped the test or matched none reports 0 tests passed, so it fails here too.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    results[i] = ReadSignal(signalFolder + QLatin1Char('/') + roles[i] + QStringLiteral(".result"));
  }
  const QString taken = folder + QLatin1Char('/') + SharedName();
  const QStringList names = {results[0], results[1]};
  // Either copy may win the plain name, so both names are looked for in any order; two equal
  // results fail one of the checks.
  EXPECT_TRUE(names.contains(taken + QStringLiteral(".3dp"))) << names.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(names.contains(taken + QStringLiteral("~.3dp"))) << names.join(QLatin1Char(' ')).toStdString();
  // Each project, opened here once both copies have ended, holds its own photos.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(roles[i].toStdString());
    ASSERT_TRUE(GetCommandHandler()->OpenProject(CdnString(results[i]), true, false));
    EXPECT_EQ(OpenPhotos(), (QStringList{roles[i] + QStringLiteral("0.jpg"), roles[i] + QStringLiteral("1.jpg"),
                                         roles[i] + QStringLiteral("2.jpg")}));
  }
}

}  // namespace
}  // namespace wizard_two_copies_name_test
