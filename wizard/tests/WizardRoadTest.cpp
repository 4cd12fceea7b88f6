// The capture road against the service's stand-ins on 127.0.0.1: twelve
// photos, the submit dialog, the upload, the service's progress, the
// download into the photo folder and the project opened in the editor; then
// the variants of that road (a failed job, a signed-out user, an outdated
// client, no service, a critical notice, closing during the upload, the
// e-mail choice, a service that leaves a poll unanswered for a while); a new
// mesh and a resubmission of the opened capture.
#include "WizardServiceSupport.h"
#include "WizardTestSupport.h"

#ifdef DN_HAVE_STANDINS

#include "QtTestSupport.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/standin/TaveloreJobs.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "commands/CfcCommandHandler.h"
#include "commands/IfcCommandWizard.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/Analytics.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVPictureGroup.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvConfirmDialog.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

using processing::standin::ProcessingStandIns;

constexpr const char* kRoadEmail = "ann@example.org";
const QString kRoadResult = QStringLiteral("Vase-result.3dp");

// The request kinds of a capture's road, in the order the relays saw them.
std::vector<std::string> RoadRequestKinds(const std::vector<processing::standin::RelayedRequest>& entries) {
  std::vector<std::string> kinds;
  for (const auto& e : entries) {
    const std::string path = QUrl::fromPercentEncoding(QByteArray::fromStdString(e.path)).toStdString();
    const std::string subject = e.service + " " + e.method + " " + path;
    const auto starts = [&](const char* prefix) { return subject.rfind(prefix, 0) == 0; };
    const auto ends = [&](const char* suffix) {
      const std::string s(suffix);
      return subject.size() >= s.size() && subject.compare(subject.size() - s.size(), s.size(), s) == 0;
    };
    if (subject == "web GET /Pindle/v1/CreateAsset")
      kinds.push_back("asset");
    else if (subject == "web POST /3.1/API/tavelore")
      kinds.push_back("tavelore");
    else if (subject == "web GET /3.1/API/service/credentials")
      kinds.push_back("credentials");
    else if (starts("storage PUT /photos/IMAGES/"))
      kinds.push_back("upload");
    else if (subject == "web POST /3.1/API/file")
      kinds.push_back("register");
    else if (starts("web POST /3.1/API/tavelore/"))
      kinds.push_back("process");
    else if (starts("web GET /3.1/API/tavelore/") && ends("/progress"))
      kinds.push_back("progress");
    else if (starts("web GET /3.1/API/tavelore/"))
      kinds.push_back("link");
    else if (starts("web GET /files/"))
      kinds.push_back("download");
  }
  return kinds;
}

// Fills the submit dialog as the user does and presses Create; records the
// state of Create first. Cancels it when create is false.
struct RoadSubmitAnswer {
  bool create = true;
  bool emailMe = false;  // the e-mail choice instead of Create
  bool createEnabled = false;
  bool seen = false;
  // The board visible behind the dialog, with a group for every photo.
  std::size_t boardPhotos = 0;
};

std::shared_ptr<int> AnswerSubmitDialog(RoadSubmitAnswer& answer) {
  return AnswerModal([&answer](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    answer.seen = true;
    if (CdnKVWizard* wizard = GetWizard(); wizard && wizard->Form().m_pWidgetIG->isVisible())
      for (const auto& [id, group] : wizard->GetBoard()->Groups())
        answer.boardPhotos += group->Shots().size();
    auto& form = dialog->Form();
    answer.createEnabled = form.m_pPBWait->isEnabled();
    if (!answer.create || !answer.createEnabled) {
      form.m_pPBCancel->click();
      return true;
    }
    form.m_pLeProjectName->setText(QStringLiteral("Vase"));
    form.m_pLeTags->setText(QStringLiteral("vase, clay"));
    form.m_pTeDescription->setPlainText(QStringLiteral("A clay vase"));
    form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Aircraft")));
    if (!answer.emailMe) {
      form.m_pPBWait->click();
      return true;
    }
    // The form keeps its e-mail button hidden: its slot is called as the button would.
    form.m_pLeEmail->setText(QString::fromLatin1(kRoadEmail));
    QMetaObject::invokeMethod(dialog, "on_m_pPBEmail_clicked");
    return true;
  });
}

// The client's settings that name the stand-ins (ADT_CONFIG, WebPanel).
void WriteRoadWebSettings(const CjsWebSettings& s) {
  const QString p = QStringLiteral("WebPanel/Production/");
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("SiteHost"), s.siteHost);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("ApiHost"), s.apiHost);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("UploadUrl"), s.uploadUrl);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("TaveloreApiBase"), s.taveloreApiBase);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("SiteKey"), s.siteKey);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/ApplicationCode"), s.applicationCode);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/EventLogUrl"), s.eventLogUrl);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/ClientIpProbe"), s.clientIpProbe);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/AllowPlainLoopback"), true);
}

jsinterop* RoadBridge() { return GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr; }

// The bridge's pauses between retries, noted and skipped.
class RoadWaitClock : public CjsWaitClock {
public:
  void Wait(int ms) override {
    waits.push_back(ms);
    if (onWait) onWait();
  }
  std::vector<int> waits;
  std::function<void()> onWait;  // what happens meanwhile
};

int RoadShotCount() {
  CdnDatabase* database = TestDatabase();
  return database ? database->GetShotIterator().Count() : 0;
}

}  // namespace

class WizardRoad : public ::testing::Test {
protected:
  // Starts the stand-ins and builds the client against them. appInfo:
  // the service's notices; up: false stops the services first.
  // signedIn: the session the sign-in program left, read when the bridge is built.
  void Build(const std::string& appInfo = "# notices\nLEVEL<=>0\n", bool up = true, bool signedIn = true) {
    // The bridge's private folder (session file, log) lies in the test's own temporary folder.
    const QString temporary = TestRoot().path() + QStringLiteral("/tmp");
    QDir().mkpath(temporary + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid()));
    qputenv("TMPDIR", temporary.toLocal8Bit());
    if (signedIn) {
      QFile session(temporary + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid()) +
                    QStringLiteral("/PindleSession.txt"));
      ASSERT_TRUE(session.open(QIODevice::WriteOnly));
      session.write(QByteArray(processing::standin::kSession) + ' ' + processing::standin::kSecureSession + '\n');
    }
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(services.start());
    WriteRoadWebSettings(services.webSettings());
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(kRoadEmail));
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
    services.web.setAppInfo(appInfo);
    services.web.setSceneLink(services.webRelay.base() + "/files/" + kRoadResult.toStdString());
    if (!up) services.stop();
    CdnKVWizard::SetCloudClientSetup([this](CkvVexholmWebBlackBox& client) {
      client.SetStorageConnectionSettings(services.storageSettings());
      client.SetPollInterval(1);
      clients.push_back(&client);
    });
    SetTestWizardOnline(true);
    {
      ModalRecorder startBoxes;
      wizard = TestWizard();
      constructionBoxes = startBoxes.boxes;
    }
    ASSERT_NE(wizard, nullptr);
    if (jsinterop* bridge = RoadBridge()) bridge->SetWaitClock(clock);
    ResetTestCapture();
    folder = TestRoot().path() + QStringLiteral("/road");
    QDir().mkpath(folder);
  }

  void ExpectSignedIn() {
    jsinterop* bridge = RoadBridge();
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(bridge->IsSignedIn());
  }

  // The twelve photos, and the service's result: the project of those photos.
  void PreparePhotosAndResult() {
    photos = MakeTwelvePhotos(folder);
    ASSERT_EQ(photos.size(), 12);
    ASSERT_TRUE(wizard->AddPhotos(photos));
    ASSERT_EQ(RoadShotCount(), 12);
    const QString resultPath = TestRoot().path() + QStringLiteral("/") + kRoadResult;
    QString output;
    ASSERT_TRUE(wizard->SaveIntermediateProject(resultPath, &output, 3));
    QFile result(resultPath);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    services.web.putFile(kRoadResult.toStdString(), result.readAll().toStdString());
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->SetProjectPath(CdnString());
    ResetTestCapture();
    services.log->clear();
  }

  // The photos given as the program's arguments, the dialogs answered.
  void SubmitPhotos(RoadSubmitAnswer& answer) {
    auto answered = AnswerSubmitDialog(answer);
    wizard->AddCommandLinePhotos(photos);
  }

  bool WaitForEditor() {
    return WaitFor([&] { return !wizard->isVisible() && GetMainWindow()->isVisible(); }, 60000);
  }

  void TearDown() override {
    CdnKVWizard::SetCloudClientSetup(nullptr);
    CdnKVWizard::SetServiceSilenceLimit(0);
    if (jsinterop* bridge = RoadBridge()) bridge->SetWaitClock(nullptr);
  }

  ProcessingStandIns services;
  std::shared_ptr<RoadWaitClock> clock = std::make_shared<RoadWaitClock>();
  CdnKVWizard* wizard = nullptr;
  std::vector<CkvVexholmWebBlackBox*> clients;
  std::vector<ModalRecorder::Box> constructionBoxes;
  QString folder;
  QStringList photos;
};

TEST_F(WizardRoad, TwelvePhotosBecomeAVaseOpenedInTheEditor) {
  Build();
  ExpectSignedIn();
  EXPECT_TRUE(constructionBoxes.empty());
  EXPECT_TRUE(wizard->Form().m_pBCreateScene->isEnabled());
  PreparePhotosAndResult();
  services.web.setProgressScript({{"PREPARING", "0"}, {"PROCESSING", "50"}, {"DONE", "100"}});

  std::vector<int> creation;
  QObject::connect(wizard->Form().m_pProgressCreation, &QProgressBar::valueChanged, [&](int value) {
    if (creation.empty() || creation.back() != value) creation.push_back(value);
    if (value == 50) {
      EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 2);
      wizard->grab().save(TestOutputFolder() + QStringLiteral("/wizard-processing-page.png"));
    }
  });
  QtAnalytics::GetInstance()->BuildJson();
  RoadSubmitAnswer answer;
  ModalRecorder boxes;
  std::string console;
  {
    ConsoleCapture capture;
    SubmitPhotos(answer);
    ASSERT_TRUE(answer.seen);
    EXPECT_TRUE(answer.createEnabled);
    EXPECT_EQ(answer.boardPhotos, 12u) << "the photos given to the program are on the board";
    ASSERT_TRUE(WaitForEditor()) << "page " << wizard->Form().m_pMainStackedWidget->currentIndex();
    console = capture.Text();
  }
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  // The received result's statistics line, once; a new capture has no mesh.
  EXPECT_EQ(console, "STATISTICS .............\n");

  // The capture details and the processing page's three steps.
  EXPECT_EQ(wizard->GetCaptureDetails().name, QStringLiteral("Vase"));
  EXPECT_EQ(wizard->GetCaptureDetails().tags, QStringLiteral("vase, clay"));
  EXPECT_EQ(wizard->GetCaptureDetails().categoryId, 920258);
  EXPECT_FALSE(wizard->IsEmailMeChosen());
  EXPECT_EQ(wizard->Form().m_pLaUpload->text(), QStringLiteral("Complete!"));
  EXPECT_EQ(wizard->Form().m_pLaCreate->text(), QStringLiteral("Complete!"));
  // The launch sets the bar to 0; the service says PREPARING, PROCESSING 50, DONE.
  EXPECT_EQ(creation, (std::vector<int>{0, 1, 50, 100}));
  EXPECT_EQ(wizard->Form().m_pProgressDownload->value(), 100);

  // The result beside the photos, opened in the editor with its twelve shots.
  const QString vase = folder + QStringLiteral("/Vase.3dp");
  EXPECT_TRUE(QFileInfo::exists(vase));
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), vase);
  EXPECT_EQ(RoadShotCount(), 12);
  EXPECT_EQ(GetCommandHandler()->GetProjectPath().ToQString(), vase);
  GetMainWindow()->grab().save(TestOutputFolder() + QStringLiteral("/editor-with-vase.png"));

  // The requests in the order the client sent them.
  std::vector<std::string> expected{"asset", "tavelore", "credentials"};
  for (int i = 0; i < 12; ++i) {
    expected.push_back("upload");
    expected.push_back("register");
  }
  // Opening the result asks the key-value database whether it was loaded
  // before, through a connection made with new credentials.
  expected.insert(expected.end(), {"process", "progress", "progress", "progress", "link", "download", "credentials"});
  EXPECT_EQ(RoadRequestKinds(services.log->entries()), expected);
  // The end of the upload asked the program's locator test.
  EXPECT_EQ(CdnMissingHookReports(kProcessingLocatorHook), 0);
  // Usage data were not allowed: nothing was recorded or posted.
  EXPECT_EQ(QtAnalytics::GetInstance()->QueuedEvents(), 0u) << QtAnalytics::GetInstance()->BuildJson();
  EXPECT_TRUE(services.web.eventPosts().empty());

  // Again, with Vase.3dp in place: the new result goes to Vase~.3dp.
  const QByteArray first = [&] {
    QFile f(vase);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  services.web.setProgressScript({{"DONE", "100"}});
  ResetTestCapture();
  wizard->show();
  RoadSubmitAnswer again;
  SubmitPhotos(again);
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Vase~.3dp")));
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QStringLiteral("Vase~"));
  QFile kept(vase);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), first);
}

// While the download of the result fails and waits to try again, the empty
// file that holds the result's name is replaced by a project (another
// user's, in a folder anyone may write in without the sticky bit): it is not
// taken for the result, nor removed. The capture says it cannot be had and
// is not named after that file.
TEST_F(WizardRoad, AFileThatAppearsAtTheResultsNameWhileTheDownloadFailsIsNotOpened) {
  Build();
  ExpectSignedIn();
  PreparePhotosAndResult();
  services.web.setSceneLink(services.webRelay.base() + "/files/no-such-result.3dp");
  services.web.setProgressScript({{"DONE", "100"}});
  const QString vase = folder + QStringLiteral("/Vase.3dp");
  const QString planted = TestRoot().path() + QStringLiteral("/") + kRoadResult;
  clock->onWait = [&] {
    if (QFileInfo(vase).size() == 0 && QFile::remove(vase)) QFile::copy(planted, vase);
  };
  RoadSubmitAnswer answer;
  ModalRecorder boxes;
  SubmitPhotos(answer);
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 60000));
  clock->onWait = nullptr;
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot get the Tave Lore."));
  EXPECT_TRUE(QFileInfo::exists(vase));
  EXPECT_NE(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), vase);
  EXPECT_NE(GetCommandHandler()->GetProjectPath().ToQString(), vase);
}

// The photos lie in a folder anyone may write in, where another user has put
// a link to nothing at the names the result would take: the download goes to
// the first name nothing has, and nothing is written through the links.
TEST_F(WizardRoad, TheResultIsNotWrittenThroughALinkAtItsName) {
  Build();
  ExpectSignedIn();
  PreparePhotosAndResult();
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
  const QString elsewhere = TestRoot().path() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QStringList names{QStringLiteral("Vase.3dp"), QStringLiteral("Vase~.3dp")};
  for (const QString& name : names) {
    const QByteArray link = QFile::encodeName(folder + QLatin1Char('/') + name);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + QLatin1Char('/') + name).constData(), link.constData()), 0);
    // Another user's link, where the test may give it away.
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
    }
  }
  services.web.setProgressScript({{"DONE", "100"}});
  RoadSubmitAnswer answer;
  ModalRecorder boxes;
  SubmitPhotos(answer);
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  const QString opened = folder + QStringLiteral("/Vase~~.3dp");
  EXPECT_TRUE(QFileInfo(opened).isFile() && !QFileInfo(opened).isSymLink());
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), opened);
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QStringLiteral("Vase~~"));
  EXPECT_EQ(RoadShotCount(), 12);
  for (const QString& name : names) {
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + name).isSymLink()) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QLatin1Char('/') + name)) << name.toStdString();
  }
  ::chmod(QFile::encodeName(folder).constData(), 0755);
}

namespace {

enum class RoadVariant {
  failedJob,
  signedOut,
  signInFromTheStartPage,
  outdatedClient,
  noService,
  criticalNotice,
  keepUploading,
  cancelUpload,
  emailMe,
  serviceSilent
};

struct RoadVariantCase {
  const char* name;
  RoadVariant variant;
};

// gtest names the cases by their names, not by their bytes.
void PrintTo(const RoadVariantCase& c, std::ostream* out) { *out << c.name; }

const RoadVariantCase kRoadVariants[] = {
    {"FailedJob", RoadVariant::failedJob},
    {"SignedOut", RoadVariant::signedOut},
    {"SignInFromTheStartPage", RoadVariant::signInFromTheStartPage},
    {"OutdatedClient", RoadVariant::outdatedClient},
    {"NoService", RoadVariant::noService},
    {"CriticalNotice", RoadVariant::criticalNotice},
    {"CloseAndReturnToApplication", RoadVariant::keepUploading},
    {"CloseAndCancelUpload", RoadVariant::cancelUpload},
    {"EmailMe", RoadVariant::emailMe},
    {"ServiceSilentThenBack", RoadVariant::serviceSilent},
};

}  // namespace

class WizardRoadVariant : public WizardRoad, public ::testing::WithParamInterface<RoadVariantCase> {};

TEST_P(WizardRoadVariant, EndsAsDesigned) {
  const RoadVariant variant = GetParam().variant;
  switch (variant) {
    case RoadVariant::outdatedClient: {
      Build("ClientValidVersion<=>3.0.1\n");
      ASSERT_EQ(constructionBoxes.size(), 1u);
      EXPECT_TRUE(constructionBoxes[0].text.contains(QStringLiteral("must be updated")));
      EXPECT_TRUE(constructionBoxes[0].text.contains(QStringLiteral("3.0.1")));
      EXPECT_FALSE(wizard->Form().m_pBCreateScene->isEnabled());
      EXPECT_FALSE(wizard->IsCreationAllowed());
      return;
    }
    case RoadVariant::noService: {
      // Offline: no box; creation goes to local processing when it is
      // installed, and is off otherwise, the start page saying why.
      Build("LEVEL<=>0\n", false);
      EXPECT_TRUE(constructionBoxes.empty());
      EXPECT_TRUE(wizard->IsOffline());
      EXPECT_FALSE(wizard->Form().m_pLaService->text().isEmpty());
      EXPECT_FALSE(wizard->Form().m_pOnlineF->isHidden());
      // The photos page says where the photos go: not to an upload.
      const auto* selected =
          wizard->Form().page_2->findChild<QLabel*>(QStringLiteral("label"), Qt::FindDirectChildrenOnly);
      ASSERT_NE(selected, nullptr);
      if (QFileInfo::exists(CdnKVWizard::LocalBatchProgram())) {
        EXPECT_TRUE(wizard->Form().m_pBCreateScene->isEnabled());
        EXPECT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeLocal);
        EXPECT_FALSE(wizard->Form().m_pCbLocal->isEnabled());
        EXPECT_EQ(selected->text(), QStringLiteral("<html>selected to compute on this computer</html>"));
        // The box unticked (the service's processing): uploaded.
        wizard->Form().m_pCbLocal->setChecked(false);
        EXPECT_EQ(selected->text(), QStringLiteral("<html>selected for upload</html>"));
      } else {
        EXPECT_FALSE(wizard->Form().m_pBCreateScene->isEnabled());
        EXPECT_FALSE(wizard->Form().m_pBCreateScene->toolTip().isEmpty());
      }
      return;
    }
    case RoadVariant::signInFromTheStartPage: {
      // Signed out while the service answers: the start page says that
      // signing in is needed and offers it; Create opens the sign-in window
      // and, once signed in, the photo dialog.
      Build("# notices\nLEVEL<=>0\n", true, false);
      auto& form = wizard->Form();
      EXPECT_TRUE(constructionBoxes.empty());
      EXPECT_FALSE(wizard->IsOffline());
      EXPECT_TRUE(wizard->IsSignInNeeded());
      EXPECT_FALSE(form.m_pOnlineF->isHidden());
      EXPECT_TRUE(form.m_pLaService->text().contains(QStringLiteral("Signing in is needed")))
          << form.m_pLaService->text().toStdString();
      EXPECT_TRUE(form.m_pLaService->text().contains(QStringLiteral("href=\"signin\"")));
      EXPECT_TRUE(form.m_pBCreateScene->isEnabled());
      int opened = 0;
      CdnKVWizard::SetSignInOpener([&] { ++opened; });
      emit form.m_pLaService->linkActivated(QStringLiteral("signin"));
      EXPECT_EQ(opened, 1);
      // The sign-in window leaves the session; the bridge says so.
      CdnKVWizard::SetSignInOpener([&] {
        ++opened;
        jsinterop* bridge = GetMainWindow()->GetJsInterop();
        bridge->SetSessionID(QString::fromLatin1(processing::standin::kSession));
        bridge->SetSecureSessionID(QString::fromLatin1(processing::standin::kSecureSession));
        ASSERT_TRUE(bridge->DoQueryMemberInfo());
        emit bridge->signalSignedIn();
      });
      int dialogs = 0;
      auto chosen = AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !dialog->isVisible()) return false;
        ++dialogs;
        dialog->reject();
        return true;
      });
      form.m_pBCreateScene->click();
      CdnKVWizard::SetSignInOpener(nullptr);
      EXPECT_EQ(opened, 2);
      EXPECT_EQ(*chosen, 1);
      EXPECT_EQ(dialogs, 1);
      EXPECT_FALSE(wizard->IsSignInNeeded());
      EXPECT_TRUE(form.m_pOnlineF->isHidden());
      EXPECT_TRUE(form.m_pBCreateScene->isEnabled());
      return;
    }
    case RoadVariant::criticalNotice: {
      Build("SystemMsg<=>The service is closed.\nSystemLevel<=>3\n");
      ASSERT_EQ(constructionBoxes.size(), 1u);
      EXPECT_EQ(constructionBoxes[0].text, QStringLiteral("The service is closed."));
      EXPECT_EQ(constructionBoxes[0].icon, static_cast<int>(QMessageBox::Critical));
      // main returns 0 as soon as it sees the request (ClientProgram shows the status).
      EXPECT_TRUE(wizard->QuitRequested());
      return;
    }
    default: break;
  }
  Build("# notices\nLEVEL<=>0\n", true, variant != RoadVariant::signedOut);
  PreparePhotosAndResult();

  if (variant == RoadVariant::signedOut) {
    RoadSubmitAnswer answer;
    SubmitPhotos(answer);
    ASSERT_TRUE(answer.seen);
    EXPECT_FALSE(answer.createEnabled);
    ModalRecorder boxes;
    EXPECT_TRUE(wizard->SubmitCapture(nullptr, false, QStringLiteral("Vase"), nullptr));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please sign in."));
    EXPECT_TRUE(GetMainWindow()->isVisible());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(services.web.requestsTo("/3.1/API/tavelore").empty());
    return;
  }

  if (variant == RoadVariant::failedJob) {
    services.web.setProgressScript({{"PREPARING", "0"}, {"ERROR", "0"}});
    RoadSubmitAnswer answer;
    ModalRecorder boxes;
    SubmitPhotos(answer);
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 60000));
    // The box says that the service's computation failed, and that the photos are kept.
    const QString& text = boxes.boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The service could not compute the capture \"")) &&
                text.contains(QStringLiteral("\": it reports that the computation failed.\n\nNothing is lost: the "
                                             "capture's photos are kept.")))
        << text.toStdString();
    EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(RoadShotCount(), 12);
    EXPECT_GT(static_cast<int>(wizard->GetBoard()->Groups().size()), 0);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Vase.3dp")));
    return;
  }

  if (variant == RoadVariant::serviceSilent) {
    // The first progress poll gets no answer until the test lets it go: the
    // page says that the service does not answer, then follows the job again.
    CdnKVWizard::SetServiceSilenceLimit(300);
    services.web.setProgressScript({{"PROCESSING", "50"}, {"DONE", "100"}});
    webpanel::standin::WebFault hold;
    hold.kind = webpanel::standin::WebFault::Kind::HoldUntil;
    hold.match = "/progress";
    hold.holdFor = "GET /let-go";
    services.web.inject(hold);
    auto& form = wizard->Form();
    QString silentState, note, stateAt50;
    bool noteShownAt50 = true;
    // The held poll keeps the window in the request's event loop: the test
    // looks and lets go from a timer.
    QNetworkAccessManager network;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!note.isEmpty() || !wizard->IsServiceSilent()) return;
      silentState = form.m_pLaCreate->text();
      note = form.m_pLaJobNote->isHidden() ? QStringLiteral("(hidden)") : form.m_pLaJobNote->text();
      network.get(QNetworkRequest(QUrl(QString::fromStdString(services.webRelay.base()) + QStringLiteral("/let-go"))));
    });
    QObject::connect(form.m_pProgressCreation, &QProgressBar::valueChanged, [&](int value) {
      if (value != 50) return;
      stateAt50 = form.m_pLaCreate->text();
      noteShownAt50 = !form.m_pLaJobNote->isHidden();
    });
    watch.start(10);
    RoadSubmitAnswer answer;
    ModalRecorder boxes;
    SubmitPhotos(answer);
    ASSERT_TRUE(WaitForEditor());
    watch.stop();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_EQ(silentState, QStringLiteral("No Answer from the Service"));
    EXPECT_TRUE(note.startsWith(QStringLiteral("The service has not answered since "))) << note.toStdString();
    EXPECT_EQ(stateAt50, QStringLiteral("In Progress"));
    EXPECT_FALSE(noteShownAt50);
    EXPECT_FALSE(wizard->IsFollowingJob());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Vase.3dp")));
    return;
  }

  if (variant == RoadVariant::emailMe) {
    // Nothing finishes while the wizard is followed: the job stays in progress.
    services.web.setProgressScript({{"PROCESSING", "10"}});
    RoadSubmitAnswer answer;
    answer.emailMe = true;
    ModalRecorder boxes;
    SubmitPhotos(answer);
    ASSERT_TRUE(answer.seen);
    // The upload ends, the project is registered for the e-mail and the
    // wizard closes without the question of a running job.
    ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }, 60000));
    EXPECT_TRUE(wizard->IsEmailMeChosen());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_EQ(wizard->Form().m_pLaUpload->text(), QStringLiteral("Complete!"));
    // The user waits for the e-mail: no window takes over.
    EXPECT_FALSE(GetMainWindow()->isVisible());
    return;
  }

  // Closing the wizard while the third photo goes up.
  const bool keep = variant == RoadVariant::keepUploading;
  services.web.setProgressScript({{"DONE", "100"}});
  const QString project = folder + QStringLiteral("/Kept.3dp");
  QString output;
  ASSERT_TRUE(wizard->SaveIntermediateProject(project, &output, 3));
  QString confirmTitle;
  bool closedOnce = false;
  std::shared_ptr<int> answered;
  wizard->SetCloudClientSetup([&](CkvVexholmWebBlackBox& client) {
    client.SetStorageConnectionSettings(services.storageSettings());
    client.SetPollInterval(1);
    QObject::connect(&client, &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
      if (current != 3 || closedOnce) return;
      closedOnce = true;
      answered = AnswerModal([&](QWidget* modal) {
        auto* confirm = qobject_cast<CdnKvConfirmDialog*>(modal);
        if (!confirm || !confirm->isVisible()) return false;
        confirmTitle = confirm->windowTitle();
        // Cancelled while the storage no longer answers: the upload's own
        // failure comes after the cancel.
        if (!keep) services.cloud.stop();
        (keep ? confirm->Form().m_pPbContinue : confirm->Form().m_pPbCancel)->click();
        return true;
      });
      wizard->close();
    });
  });
  RoadSubmitAnswer answer;
  ModalRecorder boxes;
  SubmitPhotos(answer);
  ASSERT_TRUE(closedOnce);
  EXPECT_EQ(confirmTitle, QStringLiteral("Continue Uploading"));
  // A cancelled upload says nothing more: its end is the user's.
  if (!keep)
    for (const ModalRecorder::Box& box : boxes.boxes)
      ADD_FAILURE() << "box after the cancel: " << box.title.toStdString() << ": " << box.text.toStdString();
  if (keep) {
    ASSERT_TRUE(WaitForEditor());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Vase.3dp")));
    return;
  }
  EXPECT_FALSE(wizard->isVisible());
  const QString working = GetMainWindow()->GetWorkingFolder();
  EXPECT_FALSE(QFileInfo::exists(project));
  EXPECT_TRUE(QFileInfo::exists(working + QStringLiteral("/Kept.3dp")));
  EXPECT_TRUE(GetCommandHandler()->GetProjectPath().IsEmpty());
  // The abandoned job is not followed to its result.
  QApplication::processEvents();
  WaitFor([] { return false; }, 500);
  EXPECT_TRUE(services.web.requestsTo("/files/").empty());
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Vase.3dp")));
}

INSTANTIATE_TEST_SUITE_P(Variants, WizardRoadVariant, ::testing::ValuesIn(kRoadVariants),
                         [](const ::testing::TestParamInfo<RoadVariantCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- a new mesh of an opened capture ----

class WizardNewMesh : public WizardRoad {
protected:
  // The road up to Vase.3dp opened in the editor.
  void OpenVase() {
    Build();
    ExpectSignedIn();
    PreparePhotosAndResult();
    services.web.setProgressScript({{"DONE", "100"}});
    RoadSubmitAnswer answer;
    {
      ModalRecorder boxes;
      SubmitPhotos(answer);
      ASSERT_TRUE(WaitForEditor());
    }
    vase = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
    ASSERT_TRUE(vase.endsWith(QStringLiteral(".3dp"))) << vase.toStdString();
    services.log->clear();
  }
  // What the editor's new-mesh command does before asking.
  bool RequestNewMesh() {
    wizard->show();
    GetMainWindow()->hide();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
    return wizard->RequestMeshRegeneration(QFileInfo(vase).completeBaseName(), 2, false, QString());
  }
  QString vase;
};

TEST_F(WizardNewMesh, TheNewProjectLandsBesideTheOldOneAndOpens) {
  OpenVase();
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  ASSERT_NE(expected, vase);
  ModalRecorder boxes;
  EXPECT_TRUE(RequestNewMesh());
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_TRUE(QFileInfo::exists(expected));
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_EQ(GetCommandHandler()->GetProjectPath().ToQString(), expected);
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QFileInfo(expected).completeBaseName());
  EXPECT_EQ(wizard->Form().m_pLaCreate->text(), QStringLiteral("Complete!"));
  const std::vector<std::string> kinds = RoadRequestKinds(services.log->entries());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "download"), kinds.end());
  // The open project was saved before the request, through the program's seam.
  EXPECT_EQ(CdnMissingHookReports(kProcessingSaveHook), 0);

  // A second finished signal changes nothing: the slot let go of it.
  const QString next = CdnKVWizard::FreeResultPath(expected);
  ASSERT_FALSE(clients.empty());
  QMetaObject::invokeMethod(clients.back(), "signalJobFinished", Qt::DirectConnection,
                            Q_ARG(RequestReturnedMap, RequestReturnedMap()));
  QApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(next));
  EXPECT_FALSE(wizard->isVisible());
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A new mesh beside its capture is not saved by the user yet: it opens
// marked changed, and closing the editor asks to save it; Yes keeps it at
// its own name.
TEST_F(WizardNewMesh, TheNewMeshOpensChangedAndClosingAsksToSaveIt) {
  OpenVase();
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  {
    ModalRecorder boxes;
    ASSERT_TRUE(RequestNewMesh());
    ASSERT_TRUE(WaitForEditor());
  }
  CfcApp* window = GetMainWindow();
  ASSERT_EQ(window->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_TRUE(window->GetKernel()->Database()->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << window->windowTitle().toStdString();
  QFile::remove(expected);
  QString question;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->button(QMessageBox::Yes)) return false;
    question = box->text();
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  EXPECT_FALSE(GetCommandHandler()->AskSaveChanges());
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(question, QStringLiteral("Do you want to save the changes to %1?").arg(QFileInfo(expected).fileName()));
  EXPECT_TRUE(QFileInfo(expected).isFile()) << "not saved at its name";
  EXPECT_FALSE(window->GetKernel()->Database()->IsModified());
}

// Mesh Quality from the editor's command after a capture was computed and
// opened: while the service computes the new mesh, the processing page shows
// the creation step alone, "In Progress" with the service's percentage; the
// earlier job's download step (its bar at 0 %) does not stay on the page.
TEST_F(WizardNewMesh, TheProgressPageShowsTheCreationStepWithItsOwnPercentage) {
  OpenVase();
  ASSERT_FALSE(wizard->Form().m_pWidgetDownload->isHidden()) << "the first job ends on its download step";
  services.web.setProgressScript({{"PROCESSING", "60"}, {"DONE", "100"}});
  auto& form = wizard->Form();
  QStringList atSixty;
  const auto page = [&] {
    QStringList shown;
    const std::pair<QWidget*, QLabel*> steps[] = {{form.m_pWidgetUpload, form.m_pLaUpload},
                                                  {form.m_pWidgetCreate, form.m_pLaCreate},
                                                  {form.m_pWidgetDownload, form.m_pLaDownload}};
    for (const auto& [bar, state] : steps)
      shown << state->text() + (bar->isHidden() ? QString() : QStringLiteral(" [bar]"));
    return shown;
  };
  QObject::connect(form.m_pProgressCreation, &QProgressBar::valueChanged, wizard, [&](int value) {
    if (value == 60 && atSixty.isEmpty()) atSixty = page();
  });
  auto answered = AnswerNewMeshDialog();
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitMeshRegeneration(QFileInfo(vase).completeBaseName(), 8, false, QString()));
  EXPECT_EQ(*answered, 1);
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(atSixty.join(QStringLiteral(" | ")).toStdString(), "Complete! | In Progress [bar] |  ");
  EXPECT_NE(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), vase) << "the new mesh did not open";
}

// The name typed in the new mesh's dialog names its result, beside the
// capture; a "~" is added only when a file has that name.
TEST_F(WizardNewMesh, TheNameTypedForTheNewMeshNamesItsResult) {
  OpenVase();
  const QString folder = QFileInfo(vase).absolutePath();
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    const QString typed = taken ? QStringLiteral("Taken vase") : QStringLiteral("Fine vase");
    if (taken) {
      QFile file(folder + QLatin1Char('/') + typed + QStringLiteral(".3dp"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString expected = folder + QLatin1Char('/') + typed + (taken ? QStringLiteral("~") : QString()) + ".3dp";
    auto answered = AnswerNewMeshDialog(typed);
    ModalRecorder boxes;
    const QString before = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
    ASSERT_TRUE(wizard->SubmitMeshRegeneration(QFileInfo(before).completeBaseName(), 8, false, QString()));
    EXPECT_EQ(*answered, 1);
    ASSERT_TRUE(WaitForEditor());
    EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
  }
}

// A new mesh's name is taken as it is requested: its file is there, empty,
// before the service has computed anything. A
// second request while the first is followed takes the next free name; the
// first's name goes back once the second replaces its job, and the
// second's result opens at its own, the capture's file staying beside it.
TEST_F(WizardNewMesh, TwoNewMeshesRequestedCloseTogetherTakeTwoNames) {
  OpenVase();
  const QString first = folder + QStringLiteral("/Vase~.3dp");
  const QString second = folder + QStringLiteral("/Vase~~.3dp");
  services.web.setProgressScript({{"PROCESSING", "10"}});
  ModalRecorder boxes;
  ASSERT_TRUE(RequestNewMesh());
  EXPECT_TRUE(QFileInfo(first).isFile());
  EXPECT_EQ(QFileInfo(first).size(), 0);
  ASSERT_TRUE(wizard->IsFollowingJob());
  ASSERT_TRUE(RequestNewMesh());
  EXPECT_TRUE(QFileInfo(second).isFile());
  EXPECT_FALSE(QFileInfo::exists(first)) << "the replaced job's name was not given back";
  services.web.setProgressScript({{"DONE", "100"}});
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), second);
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QStringLiteral("Vase~~"));
  EXPECT_GT(QFileInfo(second).size(), 0);
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_TRUE(QFileInfo(vase).isFile());
}

// A new mesh that ends without its result gives its name back: the job
// failed at the service, or its download failed and the retry was declined.
TEST_F(WizardNewMesh, ANewMeshWithoutAResultGivesItsNameBack) {
  OpenVase();
  const QString taken = CdnKVWizard::FreeResultPath(vase);
  for (const bool jobFails : {true, false}) {
    SCOPED_TRACE(jobFails ? "the job failed" : "the download failed");
    if (jobFails) {
      services.web.setProgressScript({{"ERROR", "0"}});
    } else {
      services.web.setProgressScript({{"DONE", "100"}});
      services.web.setSceneLink(services.webRelay.base() + "/files/no-such-result.3dp");
    }
    ModalRecorder boxes;  // answers the retry question with its default, No
    ASSERT_TRUE(RequestNewMesh());
    EXPECT_TRUE(QFileInfo(taken).isFile());
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty() && !wizard->IsFollowingJob(); }, 60000));
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(taken); }, 10000)) << taken.toStdString();
    EXPECT_NE(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), taken);
  }
}

// The publish form of a new mesh of a capture whose file names no asset
// (reopened from a file) takes the details of the asset made for it (its
// record's category, no description nor tags), not those given at the
// submission of the capture computed before.
TEST_F(WizardNewMesh, ThePublishFormOfANewMeshHoldsNoEarlierSubmissionsDetails) {
  OpenVase();
  wizard::InstallCaptureNameSource();
  jsinterop* bridge = GetMainWindow()->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(bridge->CaptureDetailsJson().toStdString(),
            R"({"category":"920258","description":"A clay vase","tags":"vase, clay"})");
  GetMainWindow()->GetKernel()->Database()->SetAssetId(CdnString());
  auto answered = AnswerNewMeshDialog();
  ModalRecorder boxes;
  ASSERT_TRUE(wizard->SubmitMeshRegeneration(QFileInfo(vase).completeBaseName(), 8, false, QString()));
  EXPECT_EQ(*answered, 1);
  ASSERT_TRUE(WaitForEditor());
  ASSERT_NE(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), vase);
  EXPECT_FALSE(GetMainWindow()->GetKernel()->Database()->GetAssetId().ToQString().isEmpty());
  EXPECT_EQ(bridge->CaptureDetailsJson().toStdString(), R"({"category":"920258","description":"","tags":""})");
}

TEST_F(WizardNewMesh, AFailingLinkAsksToRetryAndNoLeavesTheStartPage) {
  OpenVase();
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  SetClientSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), QStringList{expected, vase});
  services.web.setSceneLink(services.webRelay.base() + "/files/no-such-result.3dp");
  ModalRecorder boxes;  // answers the question with its default, No
  EXPECT_TRUE(RequestNewMesh());
  ASSERT_TRUE(
      WaitFor([&] { return !boxes.boxes.empty() && wizard->Form().m_pMainStackedWidget->currentIndex() == 0; }, 60000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Loading Error"));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Failed to download Tavelore data file. Do you want to try again?"));
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_FALSE(GetMainWindow()->isVisible());
  EXPECT_FALSE(QFileInfo::exists(expected));
  // The link was tried four times, with doubling pauses between.
  EXPECT_EQ(clock->waits, (std::vector<int>{5000, 10000, 20000, 40000}));
  EXPECT_EQ(services.web.requestsTo("/files/no-such-result.3dp").size(), 4u);
  const QStringList files =
      OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("recentFileList")).toStringList();
  EXPECT_EQ(files, QStringList{vase});
}

// Mesh Quality of a capture the service's processing computed: the new
// tavelore sends no photos, the service computes the capture's photos again,
// and the new project opens in the editor beside the old one, its photos
// found beside it.
// A project that appears at the new mesh's name while its download fails is
// not taken for it: the retry question comes, and No leaves the start page.
TEST_F(WizardNewMesh, AFileThatAppearsAtTheNewMeshsNameIsNotOpened) {
  OpenVase();
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  services.web.setSceneLink(services.webRelay.base() + "/files/no-such-result.3dp");
  // Another's file put at the name in place of the empty one taken for it.
  clock->onWait = [&] {
    if (QFileInfo(expected).size() > 0) return;
    QFile::remove(expected);
    QFile::copy(vase, expected);
  };
  ModalRecorder boxes;  // answers the question with its default, No
  EXPECT_TRUE(RequestNewMesh());
  ASSERT_TRUE(
      WaitFor([&] { return !boxes.boxes.empty() && wizard->Form().m_pMainStackedWidget->currentIndex() == 0; }, 60000));
  clock->onWait = nullptr;
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Loading Error"));
  EXPECT_TRUE(QFileInfo::exists(expected));
  EXPECT_NE(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_FALSE(GetMainWindow()->isVisible());
}

TEST_F(WizardNewMesh, TheServiceComputesTheCapturesPhotosAgainAndTheNewMeshOpens) {
  Build();
  ExpectSignedIn();
  PreparePhotosAndResult();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
  processing::standin::TaveloreJobSettings settings;
  settings.dataFolder = data.path().toStdString();
  settings.batchProgram = DN_LOCAL_BATCH_PROGRAM;
  settings.bucket = processing::standin::kBucket;
  processing::standin::TaveloreJobs jobs(services.cloud, settings);
  services.web.setProcessor(&jobs);
  services.web.setSceneLink(std::string());
  // The editor fetches the computed mesh packages from the service's store.
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("Storage/Endpoint"),
                   QString::fromStdString(services.storageRelay.base()));
  {
    RoadSubmitAnswer answer;
    ModalRecorder boxes;
    SubmitPhotos(answer);
    ASSERT_TRUE(WaitForEditor());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  vase = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
  const QString computed = TestDatabase()->GetProjectId().ToQString();
  ASSERT_FALSE(computed.isEmpty());
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  ASSERT_NE(expected, vase);

  ModalRecorder boxes;
  EXPECT_TRUE(RequestNewMesh());
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  const QString again = TestDatabase()->GetProjectId().ToQString();
  EXPECT_NE(again, computed);
  EXPECT_TRUE(jobs.failureReason(again.toStdString()).empty()) << jobs.failureReason(again.toStdString());
  EXPECT_EQ(RoadShotCount(), 12);
  for (auto shots = TestDatabase()->GetShotIterator(); !shots.IsDone(); shots.Next())
    EXPECT_TRUE(shots.Current()->IsImagePresent()) << shots.Current()->GetImageFile().ToUtf8();
  services.web.setProcessor(nullptr);
  qunsetenv("VEXHOLM_COLMAP");
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("Storage/Endpoint"), QString());
}

TEST_F(WizardNewMesh, AResubmissionSendsTheProjectCopyAndOpensTheNewProject) {
  OpenVase();
  services.web.setProgressScript({{"DONE", "100"}});
  wizard->show();
  GetMainWindow()->hide();
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, true, QFileInfo(vase).completeBaseName(), nullptr));
  // The new result's name is taken at the launch, the first free "~" one
  // beside the project; the copy sent lies beside the project under the
  // next one.
  const QString opened = folder + QStringLiteral("/Vase~.3dp");
  EXPECT_TRUE(QFileInfo(opened).isFile());
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(CdnMissingHookReports(kProcessingUploadSaveHook), 0);
  // The copy sent went up as the source and went again once sent.
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Vase~~.3dp")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Vase~~")));
  // So did its unpacked copy in the temporary folder.
  QDirIterator unpacked(GetTempDirectory(false).ToQString(), {QStringLiteral("Vase.3dp")}, QDir::Files,
                        QDirIterator::Subdirectories);
  EXPECT_FALSE(unpacked.hasNext()) << unpacked.next().toStdString();
  EXPECT_GT(QFileInfo(opened).size(), 0);
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), opened);
  EXPECT_EQ(wizard->Form().m_pLESceneName->text(), QStringLiteral("Vase~"));
  EXPECT_EQ(RoadShotCount(), 12);
  const auto& entries = services.log->entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const auto& e) {
                            const QString path = QUrl::fromPercentEncoding(QByteArray::fromStdString(e.path));
                            return e.service == "storage" && e.method == "PUT" && path.contains("/3.0.0/IN/");
                          }),
            1);
  // The copy the storage received names itself by its file name only, none
  // of the user's folders.
  std::string sent;
  for (const std::string& key : services.cloud.objectKeys(processing::standin::kBucket)) {
    cloud::standin::StoredObject object;
    if (key.find("3.0.0/IN/") != std::string::npos &&
        services.cloud.getObject(processing::standin::kBucket, key, object))
      sent = object.data;
  }
  ASSERT_FALSE(sent.empty());
  QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(sent.data()), static_cast<qsizetype>(sent.size() / 2));
  if (text.startsWith(QChar(0xfeff))) text.remove(0, 1);
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml"))) << text.left(20).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("path=\"Vase.3dp\""))) << text.left(300).toStdString();
  for (const QString& local : {folder, QDir::tempPath(), QDir::homePath()})
    EXPECT_FALSE(text.contains(local + QLatin1Char('/'))) << local.toStdString();
}

// Beside the project lies a file at the first "~" name (the result of an
// earlier new mesh lands there): the result and the copy sent take the next
// names nothing has, and that file stays as it was.
TEST_F(WizardNewMesh, AResubmissionKeepsTheFileAtTheCopysName) {
  OpenVase();
  const QString earlier = folder + QStringLiteral("/Vase~.3dp");
  const QByteArray kept = "the capture computed again earlier";
  {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size());
  }
  services.web.setProgressScript({{"DONE", "100"}});
  wizard->show();
  GetMainWindow()->hide();
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->SubmitCapture(nullptr, true, QFileInfo(vase).completeBaseName(), nullptr));
  ASSERT_TRUE(WaitForEditor());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  QFile file(earlier);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kept);
  // The result took the next free name at its launch, the copy the one
  // after, given back once sent.
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Vase~~~.3dp")));
  const QString opened = folder + QStringLiteral("/Vase~~.3dp");
  EXPECT_TRUE(QFileInfo::exists(opened));
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), opened);
  EXPECT_EQ(RoadShotCount(), 12);
}

// A Mesh Quality job that ends without a result, submitted again with
// Create Project: the same regeneration, at the quality chosen and under the
// capture's name, refining the capture (not the job that failed), and its
// result opens beside the capture.
TEST_F(WizardNewMesh, AJobWithoutAResultSubmittedAgainRepeatsTheSameRegeneration) {
  OpenVase();
  // The service's id of the computed capture, which the new mesh refines.
  const QString reference = QStringLiteral("vase-computed-1");
  TestDatabase()->SetProjectId(CdnString(reference));
  const auto creations = [&] {
    std::vector<webpanel::standin::WebRequest> posts;
    for (const auto& request : services.web.requestsTo("/3.1/API/tavelore"))
      if (request.method == "POST" && request.path == "/3.1/API/tavelore") posts.push_back(request);
    return posts;
  };
  const std::size_t earlier = creations().size();  // the capture's own
  services.web.setProgressScript({{"ERROR", "0"}});
  {
    ModalRecorder boxes;
    wizard->show();
    GetMainWindow()->hide();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
    ASSERT_TRUE(
        wizard->RequestMeshRegeneration(QFileInfo(vase).completeBaseName(), 5, true, QStringLiteral("-1,-1,-1,1,1,1")));
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty() && !wizard->IsFollowingJob(); }, 60000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("Press Create Project to submit it again.")))
        << boxes.boxes[0].text.toStdString();
  }
  EXPECT_TRUE(wizard->IsRegenerationToRepeat());
  EXPECT_EQ(TestDatabase()->GetProjectId().ToQString(), reference) << "the project refines the capture again";
  ASSERT_EQ(creations().size(), earlier + 1);

  services.web.setProgressScript({{"DONE", "100"}});
  const QString expected = CdnKVWizard::FreeResultPath(vase);
  QString proposed;
  auto answered = AnswerNewMeshDialog(QString(), &proposed);
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_TRUE(WaitForEditor());
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(proposed, QStringLiteral("Vase"));
  const auto posts = creations();
  ASSERT_EQ(posts.size(), earlier + 2);
  // The request's fields, in its query or its form body.
  const auto field = [](const webpanel::standin::WebRequest& request, const char* key) {
    const std::string inQuery = request.param(key);
    if (!inQuery.empty()) return QString::fromStdString(inQuery);
    return QUrlQuery(QString::fromStdString(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
        .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  };
  const auto& first = posts[earlier];
  const auto& again = posts[earlier + 1];
  for (const char* key : {"scenename", "meshquality", "meshbbox", "refPID"})
    EXPECT_EQ(field(again, key), field(first, key)) << key;
  EXPECT_EQ(field(again, "scenename"), QStringLiteral("Vase"));
  EXPECT_EQ(field(again, "meshquality"), QStringLiteral("5"));
  EXPECT_EQ(field(again, "meshbbox"), QStringLiteral("-1,-1,-1,1,1,1"));
  EXPECT_EQ(field(again, "refPID"), reference);
  const std::vector<std::string> kinds = RoadRequestKinds(services.log->entries());
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "upload"), 0) << "no photo went up again";
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_FALSE(wizard->IsRegenerationToRepeat());
}

// Mesh Quality with the service gone (every connection refused): the problem
// says that the remote server cannot be accessed, not that the project is
// lost; the cloud commands wait until the service's address answers again.
TEST_F(WizardNewMesh, AServiceGoneIsSaidOutOfReachAndTheCommandsWaitForItsReturn) {
  OpenVase();
  std::unique_ptr<CdnKVCommandWizard> installed;
  if (!IfcCommandWizard::Get()) installed = std::make_unique<CdnKVCommandWizard>(*wizard);
  IfcCommandWizard* commands = IfcCommandWizard::Get();
  ASSERT_TRUE(commands->IsReady());
  const QUrl api(RoadBridge()->GetWebSettings().apiHost);
  services.stop();
  {
    ModalRecorder boxes;
    EXPECT_TRUE(RequestNewMesh());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Process Error"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The application is unable to access the remote server.\nPlease "
                                                  "check your connection and try again later.\n\nThe new mesh was "
                                                  "not requested. Press Create Project to request it again."));
  }
  EXPECT_EQ(wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_TRUE(wizard->IsRegenerationToRepeat());
  EXPECT_FALSE(commands->IsReady());
  QTcpServer back;
  ASSERT_TRUE(back.listen(QHostAddress(api.host()), static_cast<quint16>(api.port())));
  EXPECT_TRUE(WaitFor([&] { return commands->IsReady(); }, 10000));
}

TEST_F(WizardRoad, ANewMeshWhenSignedOutIsProblemFifteen) {
  Build("# notices\nLEVEL<=>0\n", true, false);
  ModalRecorder boxes;
  EXPECT_FALSE(wizard->RequestMeshRegeneration(QStringLiteral("Vase"), 2, true, QStringLiteral("0,0,0,1,1,1")));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please sign in."));
  EXPECT_TRUE(RoadRequestKinds(services.log->entries()).empty());
}

#endif  // DN_HAVE_STANDINS
