// Local processing with the local batch program: the result path and the
// command line, the status file, and whole runs (success, a failed
// computation, a crash) under an X display.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "WizardFixture.h"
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
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnDefaultFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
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

// The engine's stand-in of the wizard's tests (tests/data/wizard_colmap.sh)
// while this lives: its feature extraction waits for Release().
class HeldEngine {
public:
  HeldEngine() {
    QFile::remove(m_release);
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/wizard/tests/data/wizard_colmap.sh");
    qputenv("WIZARD_COLMAP_HOLD", QFile::encodeName(m_release));
  }
  ~HeldEngine() {
    Release();
    qunsetenv("WIZARD_COLMAP_HOLD");
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
  }
  void Release() const { WriteText(m_release, "go\n"); }

private:
  QString m_release = TestRoot().path() + QStringLiteral("/engine-release");
};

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
    if (k.text) { ASSERT_TRUE(WriteText(path, k.text)); }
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
    // The user's data folder, where a failed run keeps the engine's logs.
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    m_dataHome = TestRoot().path() + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome));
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
    if (m_savedDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", m_savedDataHome);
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
  QString m_dataHome;
  QByteArray m_savedDataHome;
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
  if (progress) {
    for (const QTimer* timer : progress->findChildren<QTimer*>()) {
      EXPECT_FALSE(timer->isActive()) << "a timer of the hidden progress dialog still runs";
    }
  }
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
  // The name as the project's file, and as the editor's commands give it
  // (Process Capture, Submit for Processing): the project's base name.
  const struct {
    const char* form;
    const char* name;
    bool throughCommands;
  } cases[] = {{"file name", "Bust.3dp", false}, {"base name, by the editor's command", "Bust", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    ResetTestCapture();
    QFile::remove(record);
    AddPhotos();
    // The open project: Bust.3dp in the photo folder.
    const QString bust = folder + QStringLiteral("/Bust.3dp");
    QString output;
    ASSERT_TRUE(wizard->SaveIntermediateProject(bust, &output, 3));
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString(bust));
    const QString before = wizard->Form().m_pLESceneName->text();
    ModalRecorder boxes;
    if (c.throughCommands) {
      CdnKVCommandWizard commands(*wizard);
      commands.SubmitCapture(QString::fromLatin1(c.name), {});
    } else {
      EXPECT_TRUE(wizard->SubmitCapture(nullptr, true, QString::fromLatin1(c.name), nullptr));
    }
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
                        {"stop",
                         "The capture could not be computed: the batch program was stopped from outside this "
                         "program (by a signal) before its end.",
                         "3"},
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
    // The status file as the box that tells the run's end finds it: the
    // run's files go once it is told.
    QStringList status;
    QString failure;
    double fraction = 0;
    int step = 0;
    bool reportedEnd = false;
    boxes.onBox = [&] {
      status = ReadLines(wizard->GetLocalStatusPath());
      failure = CdnKVWizard::ReadLocalFailure(wizard->GetLocalStatusPath());
      reportedEnd = CdnKVWizard::ReadLocalStatus(wizard->GetLocalStatusPath(), &fraction, &step);
    };
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    const QString work = wizard->GetLocalWorkPath();
    EXPECT_TRUE(QFileInfo::exists(work));
    const bool ended = WaitForTheEnd();
    if (savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp);
    ASSERT_TRUE(ended) << EndState();
    // Told, the run leaves neither its status file nor its reserved name.
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalStatusPath()));
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalStatusPath().chopped(13)));
    if (k.status) {
      // The program ends the status file with its exit status and the reason.
      ASSERT_EQ(status.size(), 4);
      EXPECT_EQ(status.mid(0, 3), (QStringList{k.status, "1", "99"}));
      EXPECT_EQ(failure, status[3]);
      EXPECT_TRUE(reportedEnd);
    } else {
      // The program died at step 3: the status file never reports step 99.
      EXPECT_FALSE(reportedEnd);
      EXPECT_EQ(step, 3);
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QLatin1String(k.reason))) << boxes.boxes[0].text.toStdString();
    // Titled as the page's other boxes.
    EXPECT_EQ(boxes.boxes[0].title, CdnApplication::GetProductName().ToQString());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalResultPath()));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(GetMainWindow()->isVisible());
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    EXPECT_EQ(EntitiesNamed("Bowl"), 0);
  }
}

// Three unrelated photos, which the engine cannot join into one model (its
// mapper makes none and fails), computed on this computer: the box says so
// in the user's terms (not joined, too few overlap, none of the three
// placed, what to try), not in the engine's words, and names the folder
// that keeps the engine's logs: in the user's data folder, outside the
// temporary folders that go at the end, still there once the run's files
// went. With the engine itself and with its stand-in failing as it does.
TEST_F(WizardLocal, UnrelatedPhotosAreSaidNotJoinedInTheUsersTerms) {
  const bool engineInstalled = !QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty();
  const QString expected = QStringLiteral(
      "The capture could not be computed: the photos could not be joined into one model, too few of them overlap: "
      "none of the 3 photos could be placed. Take photos that each overlap the next by more than half, going round "
      "the object in small steps, and try again.");
  struct Case {
    const char* name;
    const char* mode;  // of the engine's stand-in; null: the engine itself
  };
  for (const Case& k : {Case{"the engine", nullptr}, Case{"the stand-in", "nomodel"}}) {
    SCOPED_TRACE(k.name);
    if (!k.mode && !engineInstalled) {
      ADD_FAILURE() << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
      continue;
    }
    ResetTestCapture();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QStringList photos = MakeUnrelatedTestPhotos(folder, QStringLiteral("u"), 3);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
    if (k.mode)
      qputenv("VEXHOLM_BATCH_MODE", k.mode);
    else
      qunsetenv("VEXHOLM_COLMAP");
    ModalRecorder boxes;
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    const bool ended = WaitForTheEnd();
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
    qunsetenv("VEXHOLM_BATCH_MODE");
    ASSERT_TRUE(ended) << EndState();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString said = boxes.boxes[0].text;
    const QString named = QStringLiteral(" The engine's logs are kept in ");
    ASSERT_TRUE(said.startsWith(expected + named + m_dataHome + QLatin1Char('/')) && said.endsWith(QLatin1Char('.')))
        << said.toStdString();
    const QString logs = said.mid(expected.size() + named.size()).chopped(1);
    EXPECT_TRUE(logs.contains(QStringLiteral("/engine-logs/Bowl.engine-logs-"))) << logs.toStdString();
    EXPECT_EQ(QFileInfo(logs).fileName().size(), QStringLiteral("Bowl.engine-logs-XXXXXX").size());
    EXPECT_TRUE(QFileInfo(logs).isDir());
    EXPECT_FALSE(QDir(logs).isEmpty()) << logs.toStdString();
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalStatusPath())) << "the run's own files are gone";
    QDir(logs).removeRecursively();
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalResultPath()));
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  }
}

// Photos on which the engine finds too few features (a plain gradient, no
// detail) are said so in the box, with their size, not as photos that
// overlap too little.
TEST_F(WizardLocal, PhotosWithTooFewFeaturesAreSaidSoInTheBox) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  ResetTestCapture();
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("g"), 3, 320, 240);
  ASSERT_EQ(photos.size(), 3);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  qunsetenv("VEXHOLM_COLMAP");
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  const bool ended = WaitForTheEnd();
  qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
  ASSERT_TRUE(ended) << EndState();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const QString said = boxes.boxes[0].text;
  EXPECT_TRUE(said.startsWith(QStringLiteral(
      "The capture could not be computed: the photos could not be joined into one model, too few features were "
      "found on them (0 on the median photo, where a few hundred are needed; the photos are at most 320 x 240 "
      "pixels): none of the 3 photos could be placed.")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("too few of them overlap"))) << said.toStdString();
  const qsizetype kept = said.indexOf(QStringLiteral("The engine's logs are kept in "));
  if (kept >= 0) QDir(said.mid(kept + 30).chopped(1)).removeRecursively();
  EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalResultPath()));
}

TEST(WizardResultFolder, AFolderThatCannotTakeTheResultSaysWhy) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(WriteText(root.filePath(QStringLiteral("plain")), "x"));
  struct Case {
    QString resultPath;
    const char* reason;  // null: the folder takes the result; "": any reason
  };
  const Case cases[] = {
      {root.filePath(QStringLiteral("Vase.3dp")), nullptr},
      {root.filePath(QStringLiteral("missing/Vase.3dp")), "it does not exist"},
      {root.filePath(QStringLiteral("plain/Vase.3dp")), "it is not a folder"},
      // No one writes in these, whoever the user.
      {QStringLiteral("/proc/Vase.3dp"), ""},
      {QStringLiteral("/sys/Vase.3dp"), ""},
  };
  for (const Case& k : cases) {
    const QString problem = CdnKVWizard::ResultFolderProblem(k.resultPath);
    if (!k.reason)
      EXPECT_TRUE(problem.isEmpty()) << k.resultPath.toStdString() << ": " << problem.toStdString();
    else if (*k.reason)
      EXPECT_EQ(problem.toStdString(), k.reason) << k.resultPath.toStdString();
    else
      EXPECT_FALSE(problem.isEmpty()) << k.resultPath.toStdString();
  }
  // The probe leaves nothing behind.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("plain")});
}

// While the batch program runs its progress window stays: Esc, its Stop
// button, closing it, its window frame's close request and a close of the
// wizard each ask whether to stop the computation, and Continue (the
// question's default) leaves the run going; the launch button is off and a
// second run is refused; the run then ends as finished.
TEST_F(WizardLocal, TheProgressWindowStaysAndNoSecondRunStartsUntilTheEnd) {
  AddPhotos();
  ASSERT_TRUE(wizard->Form().m_pBLaunchStitch->isEnabled());
  // The engine holds the run until the test lets it go on.
  const HeldEngine held;
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  const QString status = wizard->GetLocalStatusPath();
  const QString work = wizard->GetLocalWorkPath();
  QPointer<QProgressDialog> progress = LocalProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(wizard->IsLocalRunActive());
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  EXPECT_FALSE(progress->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(wizard->Form().m_pBLaunchStitch->isEnabled());

  // Each way asks the stop question once; Continue keeps everything going.
  const auto askedToStop = [&](const char* way, const std::function<void()>& ask) {
    SCOPED_TRACE(way);
    const std::size_t before = boxes.boxes.size();
    ask();
    ASSERT_TRUE(WaitFor([&] { return boxes.boxes.size() > before; }, 10000)) << "no question";
    QTest::qWait(50);
    ASSERT_EQ(boxes.boxes.size(), before + 1);
    EXPECT_TRUE(boxes.boxes.back().text.endsWith(QStringLiteral("Stop the computation?")))
        << boxes.boxes.back().text.toStdString();
    EXPECT_TRUE(progress && progress->isVisible()) << "the progress window went";
    EXPECT_TRUE(wizard->IsLocalRunActive());
    EXPECT_TRUE(wizard->isVisible());
  };
  askedToStop("Esc", [&] { QTest::keyClick(progress, Qt::Key_Escape); });
  auto* stop = progress->findChild<QPushButton*>(QStringLiteral("m_pPbStopComputation"));
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(stop->isVisible());
  askedToStop("Stop", [&] { stop->click(); });
  askedToStop("close", [&] { EXPECT_FALSE(progress->close()); });
  ASSERT_NE(progress->windowHandle(), nullptr);
  askedToStop("window frame", [&] { EXPECT_FALSE(progress->windowHandle()->close()); });
  askedToStop("reject", [&] { progress->reject(); });
  // Nor does the wizard behind it close.
  ASSERT_NE(wizard->windowHandle(), nullptr);
  askedToStop("wizard's frame", [&] { EXPECT_FALSE(wizard->windowHandle()->close()); });
  askedToStop("wizard", [&] { EXPECT_FALSE(wizard->close()); });
  const std::size_t questions = boxes.boxes.size();
  ASSERT_EQ(questions, 7u);

  // Create Project does nothing; a second run asked for is refused.
  wizard->Form().m_pBLaunchStitch->click();
  EXPECT_EQ(boxes.boxes.size(), questions);
  EXPECT_FALSE(wizard->RunLocalProcessing(nullptr, false, QString()));
  ASSERT_EQ(boxes.boxes.size(), questions + 1);
  EXPECT_TRUE(boxes.boxes.back().text.startsWith(QStringLiteral("A capture is being computed on this computer")))
      << boxes.boxes.back().text.toStdString();
  EXPECT_EQ(wizard->GetLocalStatusPath(), status);
  EXPECT_EQ(wizard->GetLocalWorkPath(), work);
  EXPECT_TRUE(progress->isVisible());

  held.Release();
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_EQ(boxes.boxes.size(), questions + 1) << boxes.boxes.back().text.toStdString();
  EXPECT_FALSE(wizard->IsLocalRunActive());
  EXPECT_TRUE(wizard->Form().m_pBLaunchStitch->isEnabled());
  // Finished: the result is the editor's project; the run's status file
  // and reserved name are gone with it.
  EXPECT_FALSE(QFileInfo::exists(status));
  EXPECT_FALSE(QFileInfo::exists(status.chopped(13)));
  EXPECT_TRUE(GetMainWindow()->isVisible());
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_EQ(EntitiesNamed("Bowl"), 1);
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Bowl.3dp")));
}

// A result folder that cannot be written is refused with its name and the
// reason before anything is saved, started or sent; the photos stay.
TEST_F(WizardLocal, AnUnwritableResultFolderIsRefusedBeforeAnyComputation) {
  struct Case {
    const char* name;
    bool local;
    bool lockPhotos;    // the photos' folder made unwritable
    const char* shown;  // the folder the box names
  };
  const Case cases[] = {
      {"a local resubmission beside a project in /proc", true, false, "/proc"},
      {"a cloud submission of a project in /proc", false, false, "/proc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    AddPhotos();
    wizard->Form().m_pCbLocal->setChecked(k.local);
    wizard->on_m_pCbLocal_clicked();
    std::unique_ptr<WizardLockedFolder> lock;
    if (k.lockPhotos) {
      lock = std::make_unique<WizardLockedFolder>(folder);
      if (lock->Unlocked()) {
        std::cout << "[ skipped ] " << k.name << ": no folder can be made unwritable here" << std::endl;
        continue;
      }
    } else if (!k.local) {
      GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString(QStringLiteral("/proc/Vase.3dp")));
    }
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    ModalRecorder boxes;
    if (k.local && !k.lockPhotos)
      EXPECT_FALSE(wizard->RunLocalProcessing(nullptr, true, QStringLiteral("/proc/Vase.3dp")));
    else
      wizard->SubmitCapture(nullptr, false, k.local ? QString() : QStringLiteral("Vase"), nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString text = boxes.boxes[0].text;
    const QString shown = k.shown ? QString::fromLatin1(k.shown) : folder;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The capture cannot be computed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1Char('\n') + shown + QLatin1Char('\n'))) << text.toStdString();
    const QString reason = CdnKVWizard::ResultFolderProblem(shown + QStringLiteral("/Vase.3dp"));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(text.contains(QLatin1Char('(') + reason + QLatin1Char(')'))) << text.toStdString();
    // Nothing was started: no batch program, no progress, no upload page.
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(wizard->IsLocalRunActive());
    EXPECT_FALSE(wizard->IsLocalProgressShown());
    EXPECT_NE(wizard->Form().m_pMainStackedWidget->currentIndex(), 2);
    EXPECT_TRUE(wizard->isVisible() || GetMainWindow()->isVisible());
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  }
}

// Photos in a folder the user cannot write are said as they are added: the
// user chooses the folder the capture goes into (remembered, as Save As's
// folder is), and the computed capture goes there, the photos' folder left
// as it was.
TEST_F(WizardLocal, PhotosInAnUnwritableFolderAreSaidAtOnceAndTheCaptureGoesWhereTheUserChose) {
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 3, 64, 48);
  ASSERT_EQ(photos.size(), 3);
  const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  WizardLockedFolder lock(folder);
  if (lock.Unlocked()) GTEST_SKIP() << "no folder can be made unwritable here";
  const QString chosen = TestRoot().path() + QStringLiteral("/chosen");
  QDir(chosen).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(chosen));
  const QString reason = CdnKVWizard::ResultFolderProblem(folder + QStringLiteral("/Bowl.3dp"));
  ASSERT_FALSE(reason.isEmpty());

  ModalRecorder boxes;
  // The folder dialog, once it is up, answered with the chosen folder.
  int dialogs = 0;
  FolderDialogAnswer answer([&](QFileDialog& dialog) {
    ++dialogs;
    dialog.setDirectory(chosen);
    return true;
  });
  answer.Start();
  ASSERT_TRUE(wizard->AddPhotos(photos));
  answer.Stop();
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The folder\n%1\ncannot be written (%2): the computed capture cannot "
                                                "go beside these photos.\n\nChoose the folder the capture goes into.")
                                     .arg(folder, reason));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(QDir::cleanPath(GetDefaultFolder(QStringLiteral("Captures"))), chosen);

  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  // In a folder of its own inside the chosen one.
  const QString result = chosen + QStringLiteral("/Bowl/Bowl.3dp");
  EXPECT_EQ(wizard->GetLocalResultPath(), result);
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();
  EXPECT_TRUE(QFileInfo::exists(result));
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);

  // A second capture of other photos of the same names, from another folder
  // that cannot be written, into the same chosen folder: a folder of its own
  // again, the first capture's left as it was, and it computes and shows its
  // own photos.
  const QByteArray firstResult = [&] {
    QFile f(result);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  const QString others = TestRoot().path() + QStringLiteral("/others");
  QDir(others).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(others));
  const QStringList otherPhotos = MakeTestPhotos(others, QStringLiteral("p"), 3, 72, 54);
  ASSERT_EQ(otherPhotos.size(), 3);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(QFileInfo(otherPhotos[i]).fileName(), QFileInfo(photos[i]).fileName());
  WizardLockedFolder otherLock(others);
  ResetTestCapture();
  GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
  answer.Start();
  ASSERT_TRUE(wizard->AddPhotos(otherPhotos));
  answer.Stop();
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  const QString second = chosen + QStringLiteral("/Bowl 2/Bowl.3dp");
  EXPECT_EQ(wizard->GetLocalResultPath(), second);
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_TRUE(QFileInfo::exists(second));
  {
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), firstResult);
  }
  ASSERT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
    EXPECT_TRUE(QDir::cleanPath(it.Current()->GetImageFile().ToQString()).startsWith(others + QLatin1Char('/')))
        << it.Current()->GetImageFile().ToQString().toStdString();

  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  settings->remove(QStringLiteral("captureFolders"));
  SetDefaultFolder(QStringLiteral("Captures"), QString());
}

// A local run that fails for a capture whose photos' folder cannot be
// written: the folder made for it in the chosen folder goes with the run,
// the chosen folder keeping what the user had there.
TEST_F(WizardLocal, AFailedRunLeavesNoFolderItMadeInTheChosenFolder) {
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 3, 64, 48);
  ASSERT_EQ(photos.size(), 3);
  WizardLockedFolder lock(folder);
  if (lock.Unlocked()) GTEST_SKIP() << "no folder can be made unwritable here";
  const QString chosen = TestRoot().path() + QStringLiteral("/chosen-failed");
  QDir(chosen).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(chosen));
  ASSERT_TRUE(WriteText(chosen + QStringLiteral("/notes.txt"), "mine"));
  ModalRecorder boxes;
  FolderDialogAnswer answer = FolderDialogAnswer::Choosing(chosen);
  answer.Start();
  ASSERT_TRUE(wizard->AddPhotos(photos));
  answer.Stop();
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  qputenv("VEXHOLM_BATCH_MODE", "fail");
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  EXPECT_EQ(wizard->GetLocalResultPath(), chosen + QStringLiteral("/Bowl/Bowl.3dp"));
  EXPECT_TRUE(QFileInfo(chosen + QStringLiteral("/Bowl")).isDir());
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  qunsetenv("VEXHOLM_BATCH_MODE");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("The capture could not be computed: ")))
      << boxes.boxes[1].text.toStdString();
  EXPECT_EQ(QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("notes.txt")});
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);

  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  settings->remove(QStringLiteral("captureFolders"));
  SetDefaultFolder(QStringLiteral("Captures"), QString());
}

// Photos in a folder the user cannot write, offline and online alike: the
// folder chooser starts in the folder where the user's captures go, not in
// the photos' folder; Cancel leaves the photos page up with nothing computed
// or sent, no folder chosen for these photos before takes the capture
// quietly, and Create Project offers the choice again.
TEST_F(WizardLocal, ACancelledFolderChoiceReturnsToThePhotosPageAndComesAgainOnlineAndOffline) {
  const QString captures = TestRoot().path() + QStringLiteral("/captures");
  const QString earlier = TestRoot().path() + QStringLiteral("/earlier");
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "offline" : "online");
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    QDir(folder).removeRecursively();
    QDir(earlier).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(captures) && QDir().mkpath(earlier));
    wizard->Form().m_pCbLocal->setChecked(local);
    wizard->on_m_pCbLocal_clicked();
    // Offline with a folder chosen for captures before; online with none:
    // the user's documents folder (else home), the projects folder being the
    // photos' own.
    SetDefaultFolder(QStringLiteral("Captures"), local ? captures : QString());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString start = local                                                         ? captures
                          : QFileInfo(documents).isDir() && QFileInfo(documents).isWritable() ? documents
                                                                                        : QDir::homePath();
    {
      // A folder chosen for these photos in an earlier run.
      auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
      settings->beginGroup(QStringLiteral("KVWizard"));
      settings->setValue(QStringLiteral("captureFolders"), QVariantMap{{QDir::cleanPath(folder), earlier}});
    }
    const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    // The photo dialog remembered the photos' folder, which the projects
    // folder follows.
    SetDefaultFolder(QStringLiteral("Images"), folder);
    WizardLockedFolder lock(folder);
    if (lock.Unlocked()) GTEST_SKIP() << "no folder can be made unwritable here";

    // Each box is answered Choose Folder..., each folder chooser Cancel.
    ModalRecorder boxes;
    QStringList startedIn;
    FolderDialogAnswer answer([&](QFileDialog& dialog) {
      startedIn << QDir::cleanPath(dialog.directory().absolutePath());
      return false;
    });
    answer.Start();
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(startedIn, QStringList{QDir::cleanPath(start)});
    EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);

    // Create Project: the choice again, cancelled again; back on the photos page.
    wizard->SubmitCapture(nullptr, false, QString(), nullptr);
    answer.Stop();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const ModalRecorder::Box& box : boxes.boxes)
      EXPECT_TRUE(box.text.startsWith(QStringLiteral("The folder\n") + folder + QStringLiteral("\ncannot be written")))
          << box.text.toStdString();
    EXPECT_EQ(startedIn, (QStringList{QDir::cleanPath(start), QDir::cleanPath(start)}));
    EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(wizard->IsLocalRunActive());
    EXPECT_TRUE(QDir(earlier).isEmpty()) << "the capture went into the folder chosen before";
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  }
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("KVWizard"));
  settings->remove(QStringLiteral("captureFolders"));
  SetDefaultFolder(QStringLiteral("Captures"), QString());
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
    // The copy saved nothing of the user's: opening another project asks
    // first (answered No).
    ModalRecorder boxes;
    GetSceneManager()->OpenProjectFile(CdnString(project));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Do you want to save the changes to Untitled.3dp?"));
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

// The progress window names the batch program's step under its text while
// the program runs.
TEST_F(WizardLocal, TheProgressWindowNamesTheProgramsStep) {
  AddPhotos();
  // A second a step: each step is seen by several polls.
  qputenv("VEXHOLM_BATCH_MODE", "slow");
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  QPointer<QProgressDialog> progress = LocalProgress();
  ASSERT_NE(progress, nullptr);
  const QString text = QStringLiteral("Tavelore Computation ... Please wait ...");
  for (const char* stage : {"Finding features", "Placing cameras"})
    EXPECT_TRUE(WaitFor([&] { return progress && progress->labelText() == text + QLatin1Char('\n') + stage; }, 30000))
        << stage << "; the window reads: " << (progress ? progress->labelText().toStdString() : "(gone)");
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(EntitiesNamed("Bowl"), 1);
}

// The stop question left up while the run comes to its end goes by itself
// (nothing is left to stop), and the result opens as after any run.
TEST_F(WizardLocal, TheStopQuestionGoesWhenTheRunEnds) {
  AddPhotos();
  const HeldEngine held;
  ModalRecorder boxes;
  bool wentByItself = false;
  boxes.onBox = [&] {
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->text().endsWith(QStringLiteral("Stop the computation?"))) return;
    // The run ends while the question is up, unanswered.
    held.Release();
    wentByItself = WaitFor([&] { return !box || !box->isVisible(); }, 60000);
  };
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  QPointer<QProgressDialog> progress = LocalProgress();
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(wizard->GetLocalStatusPath()); }, 30000));
  QTest::keyClick(progress, Qt::Key_Escape);
  ASSERT_TRUE(WaitForTheEnd()) << EndState();
  EXPECT_TRUE(boxes.boxes.size() >= 1u);
  EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("Stop the computation?")));
  for (std::size_t i = 1; i < boxes.boxes.size(); ++i)
    EXPECT_FALSE(boxes.boxes[i].text.startsWith(QStringLiteral("The computation was stopped")))
        << boxes.boxes[i].text.toStdString();
  EXPECT_TRUE(wentByItself);
  EXPECT_EQ(EntitiesNamed("Bowl"), 1);
}

// A run stopped from the windows (the progress window's Stop button, Esc,
// a close of the wizard), the stop question answered with Stop Computation:
// the batch program ends, nothing the run made is left (no result, no
// project saved for it, no status file, no work folder of the program; the
// run's temporary names gone already while the stop is told), the
// photos' folder and the capture's photos stay as they were, and one box
// says so. The photos page comes back with Create Project, or the wizard
// closes as its close asked.
TEST_F(WizardLocal, AStoppedRunLeavesNothingItMadeAndSaysSo) {
  struct Case {
    const char* way;
    bool closes;  // the wizard closes once the run has ended
  };
  const Case cases[] = {{"Stop button", false}, {"Esc", false}, {"the wizard's close", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.way);
    ResetTestCapture();
    wizard->show();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    AddPhotos();
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The program's work folder goes in a temporary folder of the test's own.
    const QString temp = TestRoot().path() + QStringLiteral("/tmp-stop");
    QDir(temp).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const HeldEngine held;
    ModalRecorder boxes;
    int questions = 0;
    QString work, status;
    // The run's names in the temporary folder, left while the stop is told.
    QStringList leftAtTheBox;
    boxes.onBox = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box && box->text().startsWith(QStringLiteral("The computation was stopped"))) {
        for (const QString& name : {work, status, status.chopped(13)})
          if (QFileInfo::exists(name)) leftAtTheBox << name;
        return;
      }
      if (!box || !box->text().endsWith(QStringLiteral("Stop the computation?"))) return;
      ++questions;
      for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Stop Computation")) button->click();
    };
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    work = wizard->GetLocalWorkPath();
    status = wizard->GetLocalStatusPath();
    QPointer<QProgressDialog> progress = LocalProgress();
    ASSERT_NE(progress, nullptr);
    // The program runs (its status file is there) before it is stopped.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(status); }, 30000));
    if (k.closes)
      EXPECT_FALSE(wizard->close());
    else if (QLatin1String(k.way) == QLatin1String("Esc"))
      QTest::keyClick(progress, Qt::Key_Escape);
    else
      progress->findChild<QPushButton*>(QStringLiteral("m_pPbStopComputation"))->click();
    const bool ended = WaitFor([&] { return !wizard->IsLocalRunActive() && !wizard->IsLocalProgressShown(); }, 60000);
    if (savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemp);
    ASSERT_TRUE(ended) << EndState();
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("The computation was stopped: nothing of it was kept.")))
        << boxes.boxes[1].text.toStdString();
    EXPECT_EQ(boxes.boxes[1].title, CdnApplication::GetProductName().ToQString());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalResultPath()));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(status));
    EXPECT_FALSE(QFileInfo::exists(status.chopped(13)));
    EXPECT_EQ(leftAtTheBox, QStringList()) << "gone only after the stop was told";
    // The program's work folder went with it (the client's own private
    // folder there goes at the client's end).
    EXPECT_EQ(QDir(temp).entryList({QStringLiteral("vexholmbatch*")}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    EXPECT_EQ(EntitiesNamed("Bowl"), 0);
    EXPECT_EQ(wizard->isVisible(), !k.closes);
    if (!k.closes) {
      EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
      EXPECT_TRUE(wizard->Form().m_pBLaunchStitch->isEnabled());
    }
  }
}

// A run that places fewer photos than it got says how many it left out, in
// one line, once the result is open; their clocks in the strip mark them.
// A run that places every photo says nothing of it.
TEST_F(WizardLocal, PhotosARunLeftOutAreSaidAtTheResult) {
  struct Case {
    const char* leftOut;  // the engine's names of the photos it leaves unplaced (by index); null: none
    QStringList pending;
    const char* text;  // null: no box
  };
  const Case cases[] = {
      {"p0000[4][.]jpg$",
       {"p4.jpg"},
       "1 of the 5 photos could not be placed and is left out of the mesh; a clock marks it in the photo strip."},
      {"p0000[34][.]jpg$",
       {"p3.jpg", "p4.jpg"},
       "2 of the 5 photos could not be placed and are left out of the mesh; a clock marks each of them in the "
       "photo strip."},
      {nullptr, {}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.leftOut ? k.leftOut : "none");
    ResetTestCapture();
    wizard->show();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QStringList photos = MakeTestPhotos(folder, QStringLiteral("p"), 5, 64, 48);
    ASSERT_EQ(photos.size(), 5);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/wizard/tests/data/wizard_colmap.sh");
    if (k.leftOut) qputenv("WIZARD_COLMAP_LEAVE_OUT", k.leftOut);
    ModalRecorder boxes;
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    const bool ended = WaitForTheEnd();
    qunsetenv("WIZARD_COLMAP_LEAVE_OUT");
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
    ASSERT_TRUE(ended) << EndState();
    EXPECT_EQ(EntitiesNamed("Bowl"), 1);
    // A notice waits for the user to be in the program: a window of its
    // own taking the focus brings it back.
    QWidget back;
    back.show();
    back.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&back));
    if (k.text) {
      EXPECT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
      QTest::qWait(50);
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Photos Left Out"));
      EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(k.text));
    } else {
      EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    }
    // The photos left out are those the strip marks.
    QStringList pending;
    for (auto shots = TestDatabase()->GetShotIterator(); !shots.IsDone(); shots.Next())
      if (shots.Current()->IsPending()) pending << QFileInfo(shots.Current()->GetImageFile().ToQString()).fileName();
    pending.sort();
    EXPECT_EQ(pending, k.pending);
  }
}
