// The editor and the capture window on a desktop with a window manager
// (openbox, on a display of the test's own), the client signed in to the
// service program zp-service, whose jobs the real batch program runs over
// the engine's stand-in, held while a file exists. A capture started from
// the editor whose window is closed by the window manager during its job
// gives the editor back at once, and the computed capture opens there,
// marked changed until the user saves it; opened again from My corner it
// replaces it once the save question is answered, and opens unchanged;
// Ctrl+N typed into the editor on an unsaved project asks whether to save it
// (photos of a capture not submitted, submitted to the service, or that the
// engine on this computer could not join), and Cancel keeps it.
#include "DesktopDisplay.h"
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/CkvMsDNSA.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zp;

namespace {

constexpr const char* kEditorEmail = "eve@example.org";
constexpr const char* kEditorPassword = "editor-road-166";

std::string g_editorDesktopError;

// Answers the next photo dialog with the files of the folder.
std::shared_ptr<int> ChooseEditorPhotos(const QString& folder, const QStringList& names) {
  return AnswerModal([folder, names](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return false;
    QStringList quoted;
    for (const QString& name : names)
      quoted << QLatin1Char('"') + name + QLatin1Char('"');
    edit->setText(quoted.join(QLatin1Char(' ')));
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
  });
}

// Answers every do-not-show-again box (the draft mesh's notice) with its
// first button while it lives, keeping their texts.
class NoticeAnswerer {
public:
  NoticeAnswerer() {
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* notice = dynamic_cast<CkvMsDNSA*>(QApplication::activeModalWidget());
      if (!notice || !notice->isVisible()) return;
      texts << notice->GetTextLabel()->text();
      notice->GetProceedButton()->click();
    });
    m_timer.start();
  }
  QStringList texts;

private:
  QTimer m_timer;
};

bool Managed(QWidget* widget) {
  return WaitFor([&] { return widget->isVisible() && desktop::IsManaged(widget->window()->winId()); }, 15000);
}

class DesktopEditor : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_editorDesktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() {
    service.reset();
    desktop::StopWindowManager();
  }

  void SetUp() override {
    ASSERT_TRUE(g_editorDesktopError.empty()) << "no desktop for the test: " << g_editorDesktopError;
    TestApp();
    notices = std::make_unique<NoticeAnswerer>();
    root = TestRoot().path() + QStringLiteral("/desktop-editor");
    hold = root + QStringLiteral("/hold");
    if (!service) { ASSERT_NO_FATAL_FAILURE(StartServiceAndClient()); }
    // The user is in the editor, on an empty project.
    ASSERT_NO_FATAL_FAILURE(ShowTheEditorOnAnEmptyProject(wizard, editor, commands));
    ASSERT_TRUE(Managed(editor));
  }
  void TearDown() override {
    QFile::remove(hold);
    commands.reset();
    notices.reset();
  }

  void StartServiceAndClient() {
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/password"), QByteArray(kEditorPassword) + "\n"));
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/held-batch.sh"), HeldBatchScript("EDITOR"), true));
    service = std::make_unique<service_test::ServiceProcess>();
    ASSERT_TRUE(service->start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--storage-port"), QStringLiteral("0"),
         QStringLiteral("--data"), root + QStringLiteral("/data"), QStringLiteral("--batch"),
         root + QStringLiteral("/held-batch.sh"), QStringLiteral("--member-email"), QString::fromLatin1(kEditorEmail),
         QStringLiteral("--password-file"), root + QStringLiteral("/password")},
        {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"),
         QStringLiteral("EDITOR_BATCH=" DN_LOCAL_BATCH_PROGRAM), QStringLiteral("EDITOR_HOLD=") + hold}))
        << service->errors.toStdString();
    CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(50); });
    SetTestWizardOnline(true);
    PointClientAtMember(*service, kEditorEmail, QStringLiteral("Eve"));
    ASSERT_NE(QuietTestWizard(), nullptr);
    ASSERT_TRUE(SignInTheClient(*service, kEditorEmail, kEditorPassword));
  }

  // File > Create Capture in the editor, three photos chosen in its dialog:
  // the capture window on its photo page, the editor hidden behind it.
  void CreateCaptureFromTheEditor(const QString& name) {
    const QString folder = root + QStringLiteral("/photos-") + name;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(MakeTestPhotos(folder, name, 3, 64, 48).size(), 3);
    CfcCommandHandler* handler = GetCommandHandler();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->IsCommandEnabled(kCmdCreateCapture, -1));
    auto chosen = ChooseEditorPhotos(
        folder, {name + QStringLiteral("0.jpg"), name + QStringLiteral("1.jpg"), name + QStringLiteral("2.jpg")});
    handler->ExecuteCommand(kCmdCreateCapture, -1);
    ASSERT_EQ(*chosen, 1);
    ASSERT_TRUE(Managed(wizard));
    ASSERT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    ASSERT_FALSE(editor->isVisible()) << "the editor did not make way for the capture window";
    wizard->Form().m_pLESceneName->setText(name);
  }
  // Create Project with the submit dialog answered; the capture's asset id.
  QString Submit(const QString& name) {
    auto answered = AnswerSubmitDialog(name);
    wizard->on_m_pBLaunchStitch_clicked();
    EXPECT_EQ(*answered, 1);
    CdnDatabase* database = TestDatabase();
    return database ? database->GetAssetId().ToQString() : QString();
  }
  // The capture window closed from its frame while the service computes the
  // submitted capture: the editor is back.
  void CloseTheCaptureWindowDuringTheJob() {
    ASSERT_TRUE(WaitFor([&] { return wizard->IsFollowingJob(); }, 20000));
    desktop::CloseFromFrame(wizard->winId());
    ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 10000));
    ASSERT_TRUE(Managed(editor));
  }
  // The computed capture of that name open in the editor with its photos and
  // its model.
  bool WaitForTheCapture(const QString& name) {
    return WaitFor(
        [&] {
          CdnDatabase* database = TestDatabase();
          CsgCompactMesh* mesh = editor->GetKernel()->Scene().GetCompactMesh();
          return editor->isVisible() && database && database->GetShotIterator().Count() == 3 &&
                 QFileInfo(editor->GetKernel()->GetDocumentName().ToQString()).completeBaseName() == name && mesh &&
                 mesh->GetTriangleCount() > 0;
        },
        60000);
  }
  // Another program's window, managed, takes the keyboard from the program.
  void FocusOtherProgramsWindow(unsigned long other) {
    ASSERT_TRUE(WaitFor([&] { return desktop::IsManaged(other); }, 10000));
    desktop::Activate(other);
    ASSERT_TRUE(WaitFor(
        [&] { return desktop::FocusedWindow() == other && QGuiApplication::applicationState() != Qt::ApplicationActive; },
        10000))
        << "the other program's window did not get the focus";
  }
  // The editor, come up with a result, asks for attention and leaves the
  // keyboard and the top of the stack to the window in use, also in the
  // moments after the open (the draft mesh's notice among them).
  void ExpectTheWindowInUseKept(unsigned long other) {
    ASSERT_TRUE(WaitFor([&] { return desktop::DemandsAttention(editor->winId()); }, 10000))
        << "the editor did not ask for attention";
    WaitFor([] { return false; }, 3000);
    EXPECT_EQ(desktop::FocusedWindow(), other) << "the editor took the keyboard";
    EXPECT_TRUE(desktop::IsAbove(other, editor->winId())) << "the editor was raised over the window in use";
    EXPECT_TRUE(desktop::IsAbove(other, editor->GetMenuBar()->winId()))
        << "the menu bar was raised over the window in use";
    EXPECT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);
  }
  // The open project marked changed or not, its window title showing it.
  void ExpectChangedMark(const char* where, bool changed) {
    SCOPED_TRACE(where);
    // What the editor does after an open comes with the events that follow it.
    WaitFor([] { return false; }, 500);
    CdnDatabase* database = TestDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->IsModified(), changed);
    EXPECT_EQ(editor->windowTitle().endsWith(QLatin1Char('*')), changed) << editor->windowTitle().toStdString();
  }

public:
  // The service, shared by the cases, and what each case works with.
  static inline std::unique_ptr<service_test::ServiceProcess> service;
  QString root, hold;
  CdnKVWizard* wizard = nullptr;
  CfcApp* editor = nullptr;
  std::unique_ptr<CdnKVCommandWizard> commands;
  std::unique_ptr<NoticeAnswerer> notices;
};

TEST_F(DesktopEditor, TheCaptureWindowClosedDuringAJobStartedFromTheEditorGivesItBack) {
  ASSERT_TRUE(WriteFixtureFile(hold, "held\n"));
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Pot")));
  const QString asset = Submit(QStringLiteral("Pot"));
  ASSERT_FALSE(asset.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return wizard->IsFollowingJob(); }, 20000));

  // The window manager's close of the capture window: the editor is back at
  // once, without a question, and the job still followed.
  ModalRecorder boxes;
  desktop::CloseFromFrame(wizard->winId());
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 10000)) << "the capture window stayed";
  EXPECT_TRUE(Managed(editor)) << "no window is left";
  EXPECT_TRUE(Managed(editor->GetMenuBar()));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_TRUE(wizard->IsFollowingJob());

  // The job ends on the service: the capture opens in the editor, marked
  // changed (the user has not saved it yet).
  ASSERT_TRUE(QFile::remove(hold));
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Pot"))) << (service->readOutput(), service->output).toStdString();
  EXPECT_FALSE(wizard->isVisible());
  ExpectChangedMark("the service's capture", true);
  for (const ModalRecorder::Box& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();

  // Opened again from My corner: the editor asks once whether to save the
  // capture it replaces, answered No; the capture from My corner is unchanged.
  // One recorder: with two up, either may take the question.
  boxes.boxes.clear();
  CfcJsInteropHost host(editor);
  int declined = 0;
  boxes.onBox = [&] { declined += ClickModalBoxButton(QMessageBox::No) ? 1 : 0; };
  editor->GetJsInterop()->DownloadMyFile(asset);
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Pot")));
  // In a folder of this open's own in the private folder: the asset's, or
  // one beside it when an earlier run's download holds that name.
  const QDir folder = QFileInfo(editor->GetKernel()->GetDocumentName().ToQString()).dir();
  EXPECT_EQ(QFileInfo(folder.absolutePath()).absolutePath(), CjsDefaultPrivateFolder());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(asset) + QStringLiteral("(-.{6})?$"))
                  .match(folder.dirName())
                  .hasMatch())
      << folder.dirName().toStdString();
  ExpectChangedMark("My corner's capture", false);
  ASSERT_NO_FATAL_FAILURE(ExpectTheSaveQuestionDeclinedOnce(boxes, QStringLiteral("Pot.3dp"), declined));
}

// A capture the service computes while the user types in another program's
// window: the editor comes up with the capture without taking the keyboard
// and asks for attention instead; the draft mesh's notice waits for the
// user to come back.
TEST_F(DesktopEditor, AFinishedCloudJobLeavesTheKeyboardWhereTheUserTypes) {
  ASSERT_TRUE(WriteFixtureFile(hold, "held\n"));
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Jar")));
  ASSERT_FALSE(Submit(QStringLiteral("Jar")).isEmpty());
  ASSERT_TRUE(WaitFor([&] { return wizard->IsFollowingJob(); }, 20000));
  const unsigned long other = desktop::OpenOtherProgramsWindow();
  const auto closeOther = qScopeGuard([other] { desktop::CloseOtherProgramsWindow(other); });
  ASSERT_NO_FATAL_FAILURE(FocusOtherProgramsWindow(other));

  ModalRecorder boxes;
  ASSERT_TRUE(QFile::remove(hold));
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Jar"))) << (service->readOutput(), service->output).toStdString();
  ASSERT_NO_FATAL_FAILURE(ExpectTheWindowInUseKept(other));
  EXPECT_TRUE(notices->texts.isEmpty()) << notices->texts.join(QLatin1Char('|')).toStdString();
  for (const ModalRecorder::Box& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();

  // The user comes back: the editor has the focus, and the draft mesh's
  // notice comes then.
  desktop::Activate(editor->winId());
  EXPECT_TRUE(WaitFor([&] { return desktop::FocusedWindow() == editor->winId() || !notices->texts.isEmpty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return !notices->texts.isEmpty(); }, 10000)) << "the draft mesh's notice did not come";
}

// A new mesh (Mesh Quality) computed by the service while the user types in
// another program's window: its result opens in the editor without taking
// the keyboard or going over that window, and the editor asks for
// attention, as a new capture's result does.
TEST_F(DesktopEditor, AFinishedNewMeshLeavesTheKeyboardWhereTheUserTypes) {
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Mug")));
  ASSERT_FALSE(Submit(QStringLiteral("Mug")).isEmpty());
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Mug"))) << (service->readOutput(), service->output).toStdString();
  desktop::Activate(editor->winId());
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }, 10000));

  // Mesh Quality asked in the editor, its dialog answered with a new name.
  ASSERT_TRUE(WriteFixtureFile(hold, "held\n"));
  auto answered = AnswerNewMeshDialog(QStringLiteral("Mug fine"));
  ASSERT_TRUE(commands->SubmitMeshRegeneration(QStringLiteral("Mug"), 8, false, QString()));
  ASSERT_EQ(*answered, 1);
  ASSERT_TRUE(WaitFor([&] { return wizard->IsFollowingJob(); }, 20000));
  const unsigned long other = desktop::OpenOtherProgramsWindow();
  const auto closeOther = qScopeGuard([other] { desktop::CloseOtherProgramsWindow(other); });
  ASSERT_NO_FATAL_FAILURE(FocusOtherProgramsWindow(other));

  ModalRecorder boxes;
  ASSERT_TRUE(QFile::remove(hold));
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Mug fine"))) << (service->readOutput(), service->output).toStdString();
  ASSERT_NO_FATAL_FAILURE(ExpectTheWindowInUseKept(other));
  for (const ModalRecorder::Box& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();

  // Back in the editor, it has the focus (or the draft mesh's notice, which
  // waited for the user).
  desktop::Activate(editor->winId());
  EXPECT_TRUE(WaitFor([&] { return desktop::FocusedWindow() == editor->winId() || !notices->texts.isEmpty(); }, 10000));
}

// Ctrl+N typed into the editor, the question answered Cancel: its text,
// empty when nothing was asked (the photo dialog of a new capture that comes
// then is cancelled).
QString CtrlNAnsweredCancel(CfcApp* editor) {
  QString question;
  bool answered = false;
  QTimer answerer;
  answerer.setInterval(10);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Cancel)) {
      question = box->text();
      box->button(QMessageBox::Cancel)->click();
      answered = true;
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      dialog->reject();
      answered = true;
    }
  });
  answerer.start();
  desktop::Activate(editor->winId());
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }, 10000));
  desktop::PressKey(desktop::KeyOf('n'), true);
  WaitFor([&] { return answered; }, 5000);
  WaitFor([] { return false; }, 500);
  return question;
}

TEST_F(DesktopEditor, CtrlNOnAnUnsavedProjectAsksWhetherToSaveIt) {
  const QString question = QStringLiteral("Do you want to save the changes to Untitled.3dp?");
  CdnDatabase* database = TestDatabase();
  ASSERT_NE(database, nullptr);

  // Three photos of a capture not submitted: the capture window closed on
  // its photo page gives the editor back with them, unsaved.
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Jug")));
  desktop::CloseFromFrame(wizard->winId());
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 10000));
  ASSERT_TRUE(Managed(editor));
  ASSERT_EQ(database->GetShotIterator().Count(), 3);
  EXPECT_TRUE(editor->windowTitle().endsWith(QStringLiteral("Untitled*"))) << editor->windowTitle().toStdString();
  EXPECT_EQ(CtrlNAnsweredCancel(editor), question);
  EXPECT_EQ(database->GetShotIterator().Count(), 3) << "Cancel dropped the project";
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(wizard->isVisible());

  // Other photos submitted (the service computes a copy of the project),
  // their window closed during the job: the project is as unsaved as before.
  ResetTestCapture();
  ASSERT_TRUE(WriteFixtureFile(hold, "held\n"));
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Cup")));
  ASSERT_FALSE(Submit(QStringLiteral("Cup")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(CloseTheCaptureWindowDuringTheJob());
  EXPECT_TRUE(database->IsModified());
  EXPECT_EQ(CtrlNAnsweredCancel(editor), question);
  EXPECT_EQ(database->GetShotIterator().Count(), 3) << "Cancel dropped the project";
  EXPECT_FALSE(wizard->isVisible());

  // The job ends: its capture opens.
  ASSERT_TRUE(QFile::remove(hold));
  EXPECT_TRUE(WaitForTheCapture(QStringLiteral("Cup")));

  // Photos computed on this computer that the engine cannot join: the box
  // says so and the editor has the photos back, unsaved (the copy written
  // for the batch program saved nothing of the user's).
  ResetTestCapture();
  qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
  qputenv("VEXHOLM_BATCH_MODE", "nomodel");
  wizard->Form().m_pCbLocal->setChecked(true);
  wizard->on_m_pCbLocal_clicked();
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Box")));
  {
    ModalRecorder boxes;
    ASSERT_TRUE(wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    ASSERT_TRUE(WaitFor([&] { return !wizard->IsLocalRunActive() && !boxes.boxes.empty(); }, 60000));
    EXPECT_TRUE(boxes.boxes.front().text.contains(QStringLiteral("could not be joined")))
        << boxes.boxes.front().text.toStdString();
  }
  qunsetenv("VEXHOLM_BATCH_MODE");
  qunsetenv("VEXHOLM_COLMAP");
  if (wizard->isVisible()) desktop::CloseFromFrame(wizard->winId());
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 10000));
  ASSERT_TRUE(Managed(editor));
  ASSERT_EQ(database->GetShotIterator().Count(), 3);
  EXPECT_TRUE(database->IsModified());
  EXPECT_EQ(CtrlNAnsweredCancel(editor), question);
  EXPECT_EQ(database->GetShotIterator().Count(), 3) << "Cancel dropped the project";
}

// A capture computed while the user opened another project in the editor
// (File > Open Capture): its result opens under the name typed for it,
// beside its own photos, not as a tilde copy of the project open when it
// arrived.
TEST_F(DesktopEditor, ACaptureComputedWhileAnotherProjectIsOpenOpensUnderItsTypedName) {
  ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Vase")));
  ASSERT_FALSE(Submit(QStringLiteral("Vase")).isEmpty());
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Vase"))) << (service->readOutput(), service->output).toStdString();
  const QString vase = editor->GetKernel()->GetDocumentName().ToQString();

  // Urn's photos submitted from the editor (Vase's save question answered
  // No), its window closed during the job.
  ASSERT_TRUE(WriteFixtureFile(hold, "held\n"));
  {
    ModalRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(CreateCaptureFromTheEditor(QStringLiteral("Urn")));
  }
  ASSERT_FALSE(Submit(QStringLiteral("Urn")).isEmpty());
  ASSERT_NO_FATAL_FAILURE(CloseTheCaptureWindowDuringTheJob());
  ASSERT_TRUE(wizard->IsFollowingJob());

  // Vase opened in the editor meanwhile.
  {
    ModalRecorder boxes;
    auto opened = AnswerFileDialog(vase);
    GetCommandHandler()->ExecuteCommand(kCmdOpenCapture, -1);
    ASSERT_EQ(opened->answered, 1) << opened->problem;
  }
  ASSERT_EQ(editor->GetKernel()->GetDocumentName().ToQString(), vase);

  // The job ends: Urn opens as Urn beside its photos.
  ModalRecorder boxes;
  ASSERT_TRUE(QFile::remove(hold));
  ASSERT_TRUE(WaitForTheCapture(QStringLiteral("Urn")))
      << editor->GetKernel()->GetDocumentName().ToQString().toStdString();
  EXPECT_EQ(editor->GetKernel()->GetDocumentName().ToQString(), root + QStringLiteral("/photos-Urn/Urn.3dp"));
  EXPECT_FALSE(QFileInfo::exists(CdnKVWizard::FreeResultPath(vase)));
}

}  // namespace

#endif
