// The start of a cloud job from the wizard, without a service: the
// development question and the sign-in check come before anything of the
// job, the computed mesh is kept out of the project for the time of the
// launch, and the upload step ends only on the capture's own file; the
// processing client's seams the program installs (the locator test and the
// project copy of a resubmission).
#include "WizardTestSupport.h"

#include "processing/CkvProcessingPorts.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnTempFiles.h"
#include "kernel/application/CfckKernel.h"
#include "preferences/CdnProductionFlag.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "processing/CkvVexholmWebBlackBox.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QSettings>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zp;

// Qt's signal-spy hooks (exported by QtCore, declared in a private header):
// the slot callback runs once for each slot a string-based connection calls.
struct QSignalSpyCallbackSet {
  using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
  using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
  BeginCallback signal_begin_callback, slot_begin_callback;
  EndCallback signal_end_callback, slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet);

namespace {

QString SavedJobId() {
  return OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("KVWizard/uuid1")).toString();
}

// The wizard's slots run per signal of the processing client, counted by name.
std::map<std::string, int>& LaunchSlotRuns() {
  static std::map<std::string, int> runs;
  return runs;
}
QObject* g_launchSpied = nullptr;

void LaunchSlotBegin(QObject* receiver, int method, void**) {
  if (receiver == g_launchSpied) ++LaunchSlotRuns()[receiver->metaObject()->method(method).name().toStdString()];
}

}  // namespace

class WizardLaunch : public ::testing::Test {
protected:
  void SetUp() override {
    // A temporary folder of its own: no session file, nobody signed in.
    const QString temporary = TestRoot().path() + QStringLiteral("/launch-tmp");
    QDir().mkpath(temporary);
    qputenv("TMPDIR", temporary.toLocal8Bit());
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
    jsinterop* bridge = GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr;
    ASSERT_NE(bridge, nullptr);
    ASSERT_FALSE(bridge->IsSignedIn());
    // The test wizard starts without the service, where new captures go to
    // local processing; these tests follow the cloud road.
    wizard->Form().m_pCbLocal->setChecked(false);
    wizard->on_m_pCbLocal_clicked();
    ASSERT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeCloud);
  }
  void TearDown() override { SetProductionVersion(true); }

  // Three photos on the board and the photo page shown.
  void AddThreePhotos() {
    const QString folder = TestRoot().path() + QStringLiteral("/launch");
    QDir().mkpath(folder);
    const QStringList photos = MakeTestPhotos(folder, QStringLiteral("l"), 3, 40, 30);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
  }

  CdnKVWizard* wizard = nullptr;
};

TEST_F(WizardLaunch, QuestionAndSignInComeFirstAndTheMeshKeepsItsSaveFlag) {
  AddThreePhotos();
  auto* mesh = new CsgCompactMesh;
  TestDatabase()->AddEntity(mesh, false);
  const struct {
    const char* name;
    bool production;
    bool meshSaved;
    const char* box;
    bool editorShown;  // problem 15 hands over to the editor
  } cases[] = {
      // No in the development question: the photo page as it was.
      {"DevelopmentNo", false, true, "Development Version", false},
      // Production: no question; nobody signed in is problem 15.
      {"ProductionSignedOut", true, false, "Please sign in.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetProductionVersion(c.production);
    mesh->SetFlag(1, c.meshSaved);
    SetClientSetting(QStringLiteral("ADT_UI"), QStringLiteral("KVWizard/uuid1"), QStringLiteral("earlier job"));
    std::vector<bool> savedWhileAsked;
    ConsoleCapture console;
    {
      ModalRecorder boxes;
      boxes.onBox = [&] { savedWhileAsked.push_back(mesh->TestFlag(1)); };
      EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QStringLiteral("Vase"), nullptr));
      ASSERT_EQ(boxes.boxes.size(), 1u);
      const auto& box = boxes.boxes[0];
      EXPECT_EQ(c.production ? box.text : box.title, QString::fromLatin1(c.box));
    }
    EXPECT_EQ(savedWhileAsked, std::vector<bool>{false});
    EXPECT_EQ(mesh->TestFlag(1), c.meshSaved);
    EXPECT_EQ(console.Text(), "disabling mesh-save\nenabling mesh-save\n");
    // Nothing of a job began: the saved job and the board are as they were.
    EXPECT_EQ(SavedJobId(), QStringLiteral("earlier job"));
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    EXPECT_EQ(GetMainWindow()->isVisible(), c.editorShown);
    if (!c.editorShown) {
      EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
      EXPECT_TRUE(wizard->isVisible());
    }
  }
}

TEST_F(WizardLaunch, WithoutAMeshNothingIsWrittenToTheConsole) {
  AddThreePhotos();
  SetProductionVersion(false);
  ConsoleCapture console;
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QStringLiteral("Vase"), nullptr));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(console.Text(), "");
}

TEST_F(WizardLaunch, TheUploadStepEndsOnTheCaptureFileOnly) {
  // The upload runs while the wizard shows its processing page (an earlier
  // test's "Please sign in." handed the user over to the editor).
  wizard->show();
  auto& form = wizard->Form();
  form.m_pMainStackedWidget->setCurrentIndex(2);
  form.m_pWidgetUpload->show();
  form.m_pWidgetCreate->hide();
  form.m_pLaUpload->setText(QStringLiteral("In Progress"));
  form.m_pProgressUpload->setValue(40);
  // A file that begins uploading changes nothing; other file types neither.
  wizard->OnFileBeginUploaded(3, 0);
  for (int fileType : {0, 1, 2, 4}) {
    wizard->OnFileEndUploaded(fileType, 0);
    EXPECT_EQ(form.m_pProgressUpload->value(), 40) << fileType;
    EXPECT_EQ(form.m_pLaUpload->text(), QStringLiteral("In Progress")) << fileType;
    EXPECT_FALSE(form.m_pWidgetUpload->isHidden()) << fileType;
    EXPECT_TRUE(form.m_pWidgetCreate->isHidden()) << fileType;
  }
  // The capture's file: the step is complete and, without the e-mail
  // choice, the wizard stays to follow the job.
  ASSERT_FALSE(wizard->IsEmailMeChosen());
  ModalRecorder boxes;
  wizard->OnFileEndUploaded(3, 0);
  EXPECT_EQ(form.m_pProgressUpload->value(), 100);
  EXPECT_EQ(form.m_pLaUpload->text(), QStringLiteral("Complete!"));
  EXPECT_TRUE(form.m_pWidgetUpload->isHidden());
  EXPECT_FALSE(form.m_pWidgetCreate->isHidden());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 2);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardLaunch, TheProcessingClientsLocatorTestKnowsAHandPlacedPoint) {
  AddThreePhotos();
  const auto& isManual = GetProcessingPorts().isManualLocator;
  ASSERT_TRUE(isManual);
  CfcEditorKernel* kernel = GetMainWindow()->GetKernel();
  CdnDatabase* database = TestDatabase();
  auto shots = database->GetShotIterator();
  shots.First();
  const std::int32_t id = kernel->Kernel().Locator().AddLocator(CdnMarker(1, 2, 0, 1), shots.Current()->GetId(), true);
  auto* node = dynamic_cast<CsgLocator*>(database->GetEntity(id));
  ASSERT_TRUE(node && node->GetLocator());
  const struct {
    std::int32_t type, origin;
    bool manual;
  } cases[] = {
      {1, CdnLocator::UserMade, true},     {3, CdnLocator::FromOldDocument, true}, {1, CdnLocator::AutoMatched, false},
      {3, CdnLocator::AutoMatched, false}, {0, CdnLocator::UserMade, false},       {2, CdnLocator::UserMade, false},
  };
  for (const auto& c : cases) {
    node->GetLocator()->type = c.type;
    node->GetLocator()->origin = c.origin;
    EXPECT_EQ(isManual(node), c.manual) << c.type << " " << c.origin;
  }
  CsgCompactMesh mesh;
  EXPECT_FALSE(isManual(&mesh));
  EXPECT_FALSE(isManual(nullptr));
}

TEST_F(WizardLaunch, TheResubmittedCopyNamesThePhotosSentAndLeavesTheProjectAlone) {
  AddThreePhotos();
  const auto& save = GetProcessingPorts().saveProjectForUpload;
  ASSERT_TRUE(save);
  ASSERT_TRUE(GetProcessingPorts().saveProject);
  const QString folder = TestRoot().path() + QStringLiteral("/launch");
  const QString document = folder + QStringLiteral("/Cup.3dp");
  CfcEditorKernel* kernel = GetMainWindow()->GetKernel();
  kernel->Main().SetDocumentName(CdnString(document));
  auto shots = TestDatabase()->GetShotIterator();
  shots.First();
  CdnShot* sent = shots.Current();
  const QString photo = sent->GetImageFile().ToQString();
  const int width = sent->GetWidth(), height = sent->GetHeight();

  QStringList saved;
  ModalRecorder boxes;
  const QString copy = save(&saved, {{sent, CkvUploadName{QStringLiteral("sent-1.jpg"), 640, 480}}});
  EXPECT_TRUE(boxes.boxes.empty());
  // Beside the document with a tilde, and unpacked into a folder of the
  // temporary folder under the document's own name.
  const QString temporary = copy;
  EXPECT_TRUE(temporary.startsWith(GetTempDirectory(false).ToQString())) << temporary.toStdString();
  EXPECT_EQ(QFileInfo(temporary).fileName(), QStringLiteral("Cup.3dp"));
  EXPECT_EQ(saved, (QStringList{folder + QStringLiteral("/Cup~.3dp"), temporary}));
  QFile file(copy);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  if (text.startsWith(QChar(0xfeff))) text.remove(0, 1);
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml"))) << text.left(20).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("sent-1.jpg")));
  EXPECT_FALSE(text.contains(photo));
  EXPECT_TRUE(text.contains(QStringLiteral("640")));
  // It names itself by the file name it is sent as, none of the user's folders.
  EXPECT_TRUE(text.contains(QStringLiteral("path=\"Cup.3dp\""))) << text.left(300).toStdString();
  EXPECT_FALSE(text.contains(folder + QLatin1Char('/')));
  // The open project keeps its photo, its size and its document.
  EXPECT_EQ(sent->GetImageFile().ToQString(), photo);
  EXPECT_EQ(sent->GetWidth(), width);
  EXPECT_EQ(sent->GetHeight(), height);
  EXPECT_EQ(kernel->GetDocumentName().ToQString(), document);

  // A second copy lies beside the first, both given back once sent.
  saved.clear();
  const QString second = save(&saved, {});
  EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Cup.3dp"));
  EXPECT_NE(second, temporary);
  ASSERT_TRUE(GetProcessingPorts().releaseUploadCopy);
  GetProcessingPorts().releaseUploadCopy();
  for (const QString& gone : {temporary, second, folder + QStringLiteral("/Cup~.3dp"), saved.value(0)})
    EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(temporary).path()));
}

// The copy sent is given back once its upload has ended: the copy beside
// the document and what its save added to its data folder, only while each
// is still the file written; the user's files in that folder (the
// project's reference files) and a file put at the copy's name since stay.
TEST_F(WizardLaunch, TheResubmittedCopyGoesOnceSentButNothingOfTheUsers) {
  AddThreePhotos();
  const auto& ports = GetProcessingPorts();
  ASSERT_TRUE(ports.saveProjectForUpload && ports.releaseUploadCopy);
  const QString folder = TestRoot().path() + QStringLiteral("/launch-release");
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Cup~")));
  const QString reference = folder + QStringLiteral("/Cup~/wall.dwg");
  {
    QFile file(reference);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's reference") > 0);
  }
  GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString(folder + QStringLiteral("/Cup.3dp")));
  const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  const struct {
    const char* name;
    bool replaced;  // the user puts another file at the copy's name before the end
  } cases[] = {{"as written", false}, {"replaced since", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList saved;
    const QString temporary = ports.saveProjectForUpload(&saved, {});
    ASSERT_EQ(saved.size(), 2);
    const QString copy = saved[0];
    ASSERT_TRUE(QFileInfo(copy).isFile() && QFileInfo(temporary).isFile());
    if (c.replaced) {
      ASSERT_TRUE(QFile::remove(copy));
      QFile file(copy);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's own") > 0);
    }
    ports.releaseUploadCopy();
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(QFileInfo::exists(copy), c.replaced);
    QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (c.replaced) after.removeOne(QFileInfo(copy).fileName());
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(folder + QStringLiteral("/Cup~")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("wall.dwg")});
    if (c.replaced) QFile::remove(copy);
  }
}

// A Mesh Quality launch saves the capture first: one saved at its name and
// unchanged since is not written again; a changed one is saved.
TEST_F(WizardLaunch, TheLaunchSaveWritesOnlyAChangedCapture) {
  AddThreePhotos();
  const auto& save = GetProcessingPorts().saveProject;
  ASSERT_TRUE(save);
  const QString folder = TestRoot().path() + QStringLiteral("/launch-save");
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString document = folder + QStringLiteral("/Cup.3dp");
  CfcEditorKernel* kernel = GetMainWindow()->GetKernel();
  kernel->Main().SetDocumentName(CdnString(document));
  ASSERT_TRUE(GetCommandHandler()->SaveProject(false, document, 0));
  ASSERT_FALSE(TestDatabase()->IsModified());
  // Marked as a file the save did not write: a save replaces it.
  const QByteArray mark = "not written by a save";
  const auto markFile = [&] {
    QFile file(document);
    return file.open(QIODevice::WriteOnly) && file.write(mark) == mark.size();
  };
  const auto contents = [&] {
    QFile file(document);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  ASSERT_TRUE(markFile());
  save();
  EXPECT_EQ(contents(), mark) << "an unchanged capture was written again";
  TestDatabase()->NotifyChanged(true);
  save();
  EXPECT_NE(contents(), mark);
  EXPECT_FALSE(TestDatabase()->IsModified());
}

TEST_F(WizardLaunch, TheCommandHandlerReachesTheWizardThroughItsSeam) {
  CdnKVCommandWizard commands(*wizard);
  IfcCommandWizard* seam = IfcCommandWizard::Get();
  ASSERT_EQ(seam, &commands);
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
  EXPECT_EQ(seam->GetCaptureName(), QStringLiteral("Bowl"));
  // A failed open goes back to the wizard's first page.
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
  wizard->hide();
  EXPECT_TRUE(seam->ShowFirstPage());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 0);
}

// Two launches wire the client's signals again: each signal still runs its
// slot once.
TEST_F(WizardLaunch, TwoLaunchesLeaveOneConnectionPerSignal) {
  wizard->EnsureCloudClient();  // the client is made even when no storage answers
  CkvVexholmWebBlackBox* client = wizard->GetCloudClient();
  ASSERT_NE(client, nullptr);
  wizard->ConnectUploadSignals();
  wizard->ConnectUploadSignals();
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);  // where the upload shows
  LaunchSlotRuns().clear();
  g_launchSpied = wizard;
  QSignalSpyCallbackSet spy{nullptr, LaunchSlotBegin, nullptr, nullptr};
  qt_register_signal_spy_callbacks(&spy);
  // The signals whose slots leave no box or download behind.
  emit client->signalFileToUpload(0, 0);
  emit client->signalFileUploaded(0, 0);
  emit client->signalJobState(RequestReturnedMap());
  emit client->signalInitUpload();
  emit client->signalBeginUpload();
  emit client->signalProgress(1, 2);
  qt_register_signal_spy_callbacks(nullptr);
  g_launchSpied = nullptr;
  EXPECT_EQ(LaunchSlotRuns(), (std::map<std::string, int>{{"OnFileBeginUploaded", 1},
                                                          {"OnFileEndUploaded", 1},
                                                          {"OnStitchProcessUpdate", 1},
                                                          {"OnInitUpload", 1},
                                                          {"OnBeginUpload", 1},
                                                          {"OnSignalProgress", 1}}));
}
