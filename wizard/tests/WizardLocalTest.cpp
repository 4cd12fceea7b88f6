// Local processing with the local batch program: the result path and the
// command line, the status file, and whole runs (success, a failed
// computation, a crash) under an X display.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcKeyPointJob.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <string>

using namespace zp;

namespace {

const QDateTime kLocalNow(QDate(2026, 12, 15), QTime(9, 8, 7));

QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

TEST(WizardLocalNames, ResultPathOfAResubmission) {
  struct Case {
    const char* name;
    const char* path;
    const char* shown;
  };
  const Case cases[] = {
      // A stamp is replaced by the current one.
      {"/data/Capture_2013_05_06_07_08_09", "/data/Capture_2026_12_15_09_08_07.3dp", "Capture_2026_12_15_09_08_07"},
      {"/data/Capture_2013_05_06_07_08_09.3dp", "/data/Capture_2026_12_15_09_08_07.3dp", "Capture_2026_12_15_09_08_07"},
      // Without a stamp the last four characters go (the place of ".3dp").
      {"/data/Bust.3dp", "/data/Bust_2026_12_15_09_08_07.3dp", "Bust_2026_12_15_09_08_07"},
      {"Bust.3dp", "Bust_2026_12_15_09_08_07.3dp", "Bust_2026_12_15_09_08_07"},
      // An incomplete stamp is no stamp.
      {"/data/Vase_2013_05_06.3dp", "/data/Vase_2013_05_06_2026_12_15_09_08_07.3dp",
       "Vase_2013_05_06_2026_12_15_09_08_07"},
  };
  for (const Case& k : cases) {
    QString shown;
    EXPECT_EQ(CdnKVWizard::LocalResultPath(QString::fromUtf8(k.name), kLocalNow, &shown).toStdString(), k.path)
        << k.name;
    EXPECT_EQ(shown.toStdString(), k.shown) << k.name;
  }
}

TEST(WizardLocalNames, CommandLine) {
  // The project saved for the program is read from its working place; the
  // result goes to the result's place.
  EXPECT_EQ(CdnKVWizard::LocalBatchArguments(6000000, QStringLiteral("/d/r.3dp"), QStringLiteral("/t/w.3dp"),
                                             QStringLiteral("/t/s.progress.txt"), false, QStringLiteral("ignored")),
            (QStringList{"--proxy", "6000000", "--output", "/d/r.3dp", "--infile", "/t/w.3dp", "--progress",
                         "/t/s.progress.txt", "--fkp"}));
  EXPECT_EQ(
      CdnKVWizard::LocalBatchArguments(2000000, QStringLiteral("/d/r.3dp"), QStringLiteral("/t/w.3dp"),
                                       QStringLiteral("/t/s"), true, QStringLiteral("/d/Capture_2013_05_06_07_08_09")),
      (QStringList{"--proxy", "2000000", "--output", "/d/r.3dp", "--infile", "/t/w.3dp", "--progress", "/t/s", "--fkp",
                   "--reffile", "/d/Capture_2013_05_06_07_08_09"}));
}

TEST(WizardLocalNames, StatusFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* text;  // null: no file
    bool ended;
    int value;
  };
  const Case cases[] = {
      {"0\n0.5\n3\n", false, 50},  {" 7 \n 0.25 \n 1 \n", false, 5},
      {"x\n1\n99\n", true, 1980},  {"0\n0.999\n99\n", false, 1979},
      {"0\n1\n", false, 0},        {nullptr, false, -20},
      {"0\nhalf\n2\n", false, 20},
  };
  int i = 0;
  for (const Case& k : cases) {
    const QString path = folder.filePath(QStringLiteral("s%1.progress.txt").arg(i++));
    if (k.text) ASSERT_TRUE(WriteText(path, k.text));
    double fraction = -1;
    int step = -1;
    EXPECT_EQ(CdnKVWizard::ReadLocalStatus(path, &fraction, &step), k.ended) << (k.text ? k.text : "(none)");
    EXPECT_EQ(CdnKVWizard::LocalProgressValue(fraction, step), k.value) << (k.text ? k.text : "(none)");
  }
}

class WizardLocal : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(QFileInfo::exists(CdnKVWizard::LocalBatchProgram())) << CdnKVWizard::LocalBatchProgram().toStdString();
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    wizard->show();
    folder = TestRoot().path() + QStringLiteral("/local");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    record = TestRoot().path() + QStringLiteral("/batch-arguments.txt");
    QFile::remove(record);
    qputenv("VEXHOLM_BATCH_RECORD", record.toLocal8Bit());
    qunsetenv("VEXHOLM_BATCH_MODE");
    // The batch program runs the engine's stand-in (a fixed small model and mesh).
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
    CdnKVWizard::SetLocalPollInterval(50);
    wizard->Form().m_pCbLocal->setChecked(true);
    wizard->on_m_pCbLocal_clicked();
    ASSERT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeLocal);
  }
  void TearDown() override {
    if (!wizard) return;
    qunsetenv("VEXHOLM_BATCH_RECORD");
    qunsetenv("VEXHOLM_BATCH_MODE");
    qunsetenv("VEXHOLM_COLMAP");
    CdnKVWizard::SetLocalPollInterval(5000);
    wizard->Form().m_pCbLocal->setChecked(false);
    wizard->on_m_pCbLocal_clicked();
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->SetProjectPath(CdnString());
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
  }

  void AddPhotos() {
    const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  }

  bool WaitForTheEnd() {
    return WaitFor([&] { return !wizard->isVisible() && !wizard->IsLocalProgressShown(); }, 60000);
  }
  // What WaitForTheEnd waits for, for its failure message.
  std::string EndState() const {
    return std::string("wizard ") + (wizard->isVisible() ? "shown" : "hidden") + ", progress " +
           (wizard->IsLocalProgressShown() ? "shown" : "hidden");
  }
  // The computation's progress dialog, while it is up.
  QProgressDialog* LocalProgress() const {
    for (QProgressDialog* dialog : wizard->findChildren<QProgressDialog*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

  int EntitiesNamed(const char* name) {
    int n = 0;
    CdnDatabase* database = TestDatabase();
    for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetName().ToQString() == QLatin1String(name)) ++n;
    return n;
  }

  CdnKVWizard* wizard = nullptr;
  QString folder;
  QString record;
};

TEST_F(WizardLocal, TheBatchResultOpensInTheEditor) {
  AddPhotos();
  // Two locators: one found by matching, one made by the user.
  CfcEditorKernel* kernel = GetMainWindow()->GetKernel();
  CdnDatabase* database = TestDatabase();
  auto shots = database->GetShotIterator();
  shots.First();
  const int shot = shots.Current()->GetId();
  const std::int32_t automatic = kernel->Kernel().Locator().AddLocator(CdnMarker(1, 2, 0, 1), shot, true);
  const std::int32_t manual = kernel->Kernel().Locator().AddLocator(CdnMarker(3, 4, 0, 1), shot, true);
  auto* autoNode = dynamic_cast<CsgLocator*>(database->GetEntity(automatic));
  auto* manualNode = dynamic_cast<CsgLocator*>(database->GetEntity(manual));
  ASSERT_TRUE(autoNode && manualNode && autoNode->GetLocator() && manualNode->GetLocator());
  autoNode->GetLocator()->origin = CdnLocator::AutoMatched;
  manualNode->GetLocator()->origin = CdnLocator::UserMade;
  // The step local processing begins with: one undo step, manual locators stay.
  const int steps = kernel->Main().CanUndo();
  EXPECT_EQ(CdnKVWizard::DeleteAutomaticLocators(), 1);
  EXPECT_EQ(database->GetEntity(automatic), nullptr);
  EXPECT_NE(database->GetEntity(manual), nullptr);
  EXPECT_EQ(kernel->Main().CanUndo(), steps + 1);
  kernel->Main().UndoSteps(1);
  ASSERT_NE(database->GetEntity(automatic), nullptr);
  EXPECT_EQ(kernel->Main().CanUndo(), steps);

  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  // Before the program's end: the automatic locator is gone.
  EXPECT_EQ(database->GetEntity(automatic), nullptr);
  EXPECT_NE(database->GetEntity(manual), nullptr);
  const QString result = folder + QStringLiteral("/Bowl.3dp");
  EXPECT_EQ(wizard->GetLocalResultPath(), result);
  EXPECT_TRUE(wizard->GetLocalStatusPath().endsWith(QStringLiteral(".progress.txt")));
  EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  // A poll that reads the first step at 0 sets the dialog to its minimum,
  // which arms the dialog's own show timer: done here, so that every run
  // has it armed.
  QPointer<QProgressDialog> progress = LocalProgress();
  ASSERT_NE(progress, nullptr);
  progress->setMaximum(100);
  progress->setValue(progress->minimum());

  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  // Nothing shows the finished dialog again later.
  if (progress)
    for (const QTimer* timer : progress->findChildren<QTimer*>())
      EXPECT_FALSE(timer->isActive()) << "a timer of the hidden progress dialog still runs";
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_TRUE(GetMainWindow()->isVisible());
  // The result, with the batch program's mesh, is the editor's project.
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_EQ(EntitiesNamed("Bowl"), 1);
  EXPECT_EQ(GetCommandHandler()->GetProjectPath().ToQString(), QString());
  const QString work = wizard->GetLocalWorkPath();
  EXPECT_NE(QFileInfo(work).absolutePath(), folder);
  EXPECT_EQ(ReadLines(record), (QStringList{"--proxy", QString::number(wizard->GetMaxPhotoSize()), "--output", result,
                                            "--infile", work, "--progress", wizard->GetLocalStatusPath(), "--fkp"}));
  EXPECT_FALSE(QFileInfo::exists(result + QStringLiteral(".partial")));
  EXPECT_FALSE(QFileInfo::exists(work));
  // The photos read back from the result in the photos' folder.
  auto opened = TestDatabase()->GetShotIterator();
  for (opened.First(); !opened.IsDone(); opened.Next()) {
    const QString image = opened.Current()->GetImageFile().ToQString();
    EXPECT_TRUE(QFileInfo(QDir(folder).absoluteFilePath(image)).isFile()) << image.toStdString();
  }
}

TEST_F(WizardLocal, AResubmissionLiesBesideTheOpenProject) {
  AddPhotos();
  // The open project: Bust.3dp in the photo folder.
  const QString bust = folder + QStringLiteral("/Bust.3dp");
  QString output;
  ASSERT_TRUE(wizard->SaveIntermediateProject(bust, &output, 3));
  GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString(bust));
  const QString before = wizard->Form().m_pLESceneName->text();
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, true, QStringLiteral("Bust.3dp"), nullptr));
  const QString result = wizard->GetLocalResultPath();
  EXPECT_TRUE(result.startsWith(folder + QStringLiteral("/Bust_"))) << result.toStdString();
  EXPECT_TRUE(result.endsWith(QStringLiteral(".3dp")));
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QFileInfo(result).completeBaseName());
  EXPECT_NE(wizard->Form().m_pLESceneName->text(), before);
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_TRUE(boxes.boxes.empty());
  const QStringList arguments = ReadLines(record);
  ASSERT_EQ(arguments.size(), 11);
  EXPECT_EQ(arguments[9], QStringLiteral("--reffile"));
  EXPECT_EQ(arguments[10], bust);
  EXPECT_EQ(EntitiesNamed(QFileInfo(result).completeBaseName().toUtf8().constData()), 1);
}

TEST_F(WizardLocal, TheButtonOfAKnownUserSubmitsWithoutTheDialogs) {
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QStringLiteral("ann@example.org"));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  AddPhotos();
  // Any dialog of the submission but the computation's progress is noted and cancelled.
  QStringList dialogs;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QProgressDialog*>(dialog) || !dialog->isVisible())
      return;
    dialogs << QString::fromLatin1(dialog->metaObject()->className());
    dialog->reject();
  });
  watch.start(10);
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  // An empty capture name: the project path, no reference.
  EXPECT_EQ(wizard->GetLocalResultPath(), folder + QStringLiteral("/Bowl.3dp"));
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QStringLiteral("Bowl"));
  EXPECT_EQ(ReadLines(record).size(), 9);
  EXPECT_FALSE(wizard->IsEmailMeChosen());
}

TEST_F(WizardLocal, NoPhotosGivesTheBoxAndStartsNothing) {
  ModalRecorder boxes;
  // SubmitCapture stops earlier on too few photos: the local road itself.
  EXPECT_FALSE(wizard->RunLocalProcessing(nullptr, false, QString()));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral(" "));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("There is no Source Photo loaded."));
  EXPECT_FALSE(wizard->IsLocalProgressShown());
  EXPECT_FALSE(QFileInfo::exists(record));
}

// A run that fails, is asked to stop (SIGTERM) or is killed before its end
// leaves the photos' folder as it was (no project, no _TX folder) and removes
// the project saved for it; the reason is shown and the editor keeps the
// photos.
TEST_F(WizardLocal, ARunThatFailsLeavesThePhotoFolderAsItWasAndSaysWhy) {
  struct Case {
    const char* mode;
    const char* reason;  // in the box
    const char* status;  // the exit status the program reports; null: it reports no end
  };
  const Case cases[] = {{"fail", "failed", "1"},
                        {"stop", "The capture could not be computed: the computation was cancelled", "3"},
                        {"crash", "stopped before the end", nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    ResetTestCapture();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    AddPhotos();
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    qputenv("VEXHOLM_BATCH_MODE", k.mode);
    // A program killed outright cannot remove its work folder: it makes it
    // in a temporary folder of the test's own, removed with the test's files.
    const QString temp = TestRoot().path() + QStringLiteral("/tmp-") + QLatin1String(k.mode);
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    ModalRecorder boxes;
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    const QString work = wizard->GetLocalWorkPath();
    EXPECT_TRUE(QFileInfo::exists(work));
    const bool ended = WaitForTheEnd();
    if (savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp);
    ASSERT_TRUE(ended) << EndState();
    double fraction = 0;
    int step = 0;
    const bool reportedEnd = CdnKVWizard::ReadLocalStatus(wizard->GetLocalStatusPath(), &fraction, &step);
    if (k.status) {
      // The program ends the status file with its exit status and the reason.
      const QStringList status = ReadLines(wizard->GetLocalStatusPath());
      ASSERT_EQ(status.size(), 4);
      EXPECT_EQ(status.mid(0, 3), (QStringList{k.status, "1", "99"}));
      EXPECT_EQ(CdnKVWizard::ReadLocalFailure(wizard->GetLocalStatusPath()), status[3]);
      EXPECT_TRUE(reportedEnd);
    } else {
      // The program died at step 2: the status file never reports step 99.
      EXPECT_FALSE(reportedEnd);
      EXPECT_EQ(step, 2);
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String(k.reason))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalResultPath()));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(GetMainWindow()->isVisible());
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    EXPECT_EQ(EntitiesNamed("Bowl"), 0);
  }
}

// The wizard as the command handler sees it, and the key-point run of the
// batch program on the project the editor saved for it.
TEST_F(WizardLocal, TheCommandWizardSavesTheProjectTheKeyPointRunRecomputes) {
  {
    CdnKVCommandWizard commands(*wizard);
    ASSERT_EQ(IfcCommandWizard::Get(), &commands);
    EXPECT_TRUE(commands.IsLocalMode());
    EXPECT_EQ(commands.GetLocalProgram(), CdnKVWizard::LocalBatchProgram());
    commands.ShowJobProgress(CfcJobProgress{4, 1, QStringLiteral("Computing mesh")});
    EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 2);
    EXPECT_EQ(wizard->Form().m_pProgressCreation->value(), 25);
    EXPECT_EQ(wizard->Form().m_pLaCreate->text(), QStringLiteral("Computing mesh"));
    commands.ShowJobProgress(CfcJobProgress{0, 0, QString()});
    EXPECT_EQ(wizard->Form().m_pProgressCreation->value(), 0);

    AddPhotos();
    const QString project = folder + QStringLiteral("/Bowl~.3dp");
    ASSERT_TRUE(commands.SaveIntermediateProject(project));
    const QString progress = folder + QStringLiteral("/kp.progressKP.txt");
    QProcess program;
    program.start(CdnKVWizard::LocalBatchProgram(),
                  KeyPointArguments(project, QStringLiteral("8"), QStringLiteral("-1,-1,-1,1,1,1"), progress));
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const CfcJobProgress end = ReadJobProgress(progress);
    EXPECT_TRUE(end.IsFinished());
    EXPECT_TRUE(end.message.startsWith(QStringLiteral("Done"))) << end.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral(".partial")));
    GetSceneManager()->OpenProjectFile(CdnString(project));
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    EXPECT_EQ(EntitiesNamed("Bowl~"), 1);
  }
  EXPECT_EQ(IfcCommandWizard::Get(), nullptr);
}

TEST(WizardLocalProgram, KeyPointRunRefusesBadCommandLinesAndEndsBelowTheLastStageOnFailure) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString progress = folder.filePath(QStringLiteral("kp.progressKP.txt"));
  const QString missing = folder.filePath(QStringLiteral("missing~.3dp"));
  struct Case {
    QStringList arguments;
    int exitCode;
  };
  const Case cases[] = {
      {{"--runkp", missing, "--kpquality", "8", "--progress", progress}, 2},
      {{"--runkp", missing, "--kpquality", "0", "--kpbbox", "", "--progress", progress}, 2},
      {{"--runkp", missing, "--kpquality", "8", "--kpbbox", "1,2,3", "--progress", progress}, 2},
      {{"--runkp", missing, "--kpquality", "8", "--kpbbox", "", "--progress", progress, "--fkp"}, 2},
      {{"--runkp", missing, "--kpquality", "8", "--kpbbox", "", "--progress", progress}, 1},
  };
  for (const Case& k : cases) {
    QFile::remove(progress);
    QProcess program;
    program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), k.arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), k.exitCode) << k.arguments.join(' ').toStdString();
    EXPECT_FALSE(ReadJobProgress(progress).IsFinished()) << k.arguments.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
  }
}

TEST(WizardLocalProgram, RejectsABadCommandLineAndStillReportsTheEnd) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString status = folder.filePath(QStringLiteral("s.progress.txt"));
  struct Case {
    QStringList arguments;
    int exitCode;
  };
  const QString missing = folder.filePath(QStringLiteral("missing.3dp"));
  const Case cases[] = {
      {{"--proxy", "6000000", "--progress", status, "--fkp"}, 2},
      {{"--proxy", "lots", "--output", missing, "--infile", missing, "--progress", status, "--fkp"}, 2},
      {{"--proxy", "6000000", "--output", missing, "--infile", missing, "--progress", status, "--fkp", "--bogus"}, 2},
      {{"--proxy", "6000000", "--output", missing, "--infile", missing, "--progress", status, "--fkp"}, 1},
  };
  for (const Case& k : cases) {
    QFile::remove(status);
    QProcess program;
    program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), k.arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), k.exitCode) << k.arguments.join(' ').toStdString();
    double fraction = 0;
    int step = 0;
    EXPECT_TRUE(CdnKVWizard::ReadLocalStatus(status, &fraction, &step)) << k.arguments.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
  }
}
