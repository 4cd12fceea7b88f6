// The wizard's problem messages (box, title, text, page and flags), the
// network-problem dialog, the server notices (version comparison, the
// boxes and the answer) and the intermediate project's save.
#include "WizardTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcProjectFiles.h"
#include "preferences/CdnPreferences.h"
#include "framework/qt/CdnApplication.h"
#include "imaging/model/CdnRenderData.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcPrefDialog.h"
#include "editor/CkvMsDNSA.h"
#include "editor/IfcDocumentCommands.h"
#include "kernel/main/tests/AsUnprivilegedUser.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#if defined(DN_HAVE_STANDINS)
#include "cloud/standin/CloudStandIn.h"
#endif
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvWarnProxyDialog.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace zp;

namespace {

class WizardProblems : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
  }
  int Page() const { return wizard->Form().m_pMainStackedWidget->currentIndex(); }
  // A folder of the test with its one photo on the board; the folder.
  QString OnePhotoIn(const char* name) {
    const QString folder = TestRoot().path() + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QStringLiteral("/p.jpg");
    EXPECT_TRUE(MakeTestPhoto(photo, 40, 30));
    EXPECT_TRUE(wizard->AddPhotos({photo}));
    wizard->GetBoard()->UnwatchPhotoFiles();
    return folder;
  }
  CdnKVWizard* wizard = nullptr;
};

// Gives the folder and everything under it to the user.
bool ChownTree(const QString& folder, uid_t uid, gid_t gid) {
  bool ok = ::chown(QFile::encodeName(folder).constData(), uid, gid) == 0;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
  return ok;
}

const QString kNoServer = QStringLiteral(
    "The application is unable to access the remote server.\nPlease check your connection and try again later.");
const QString kNotUploaded =
    QStringLiteral("One or more images could not be uploaded. The upload process will continue.");

}  // namespace

TEST_F(WizardProblems, EachProblemItsBoxAndPage) {
  const struct {
    int problem;
    QMessageBox::Icon icon;
    QString text;  // empty: no box
    int page;      // the page after the problem, started on the processing page
  } cases[] = {
      {1, QMessageBox::Critical,
       QStringLiteral("The application cannot find the project on the remote server.\nPlease check your connection "
                      "and try again later."),
       1},
      {2, QMessageBox::Critical, kNoServer, 1},
      {3, QMessageBox::Warning, kNotUploaded, 2},
      {4, QMessageBox::Critical,
       QStringLiteral("The application cannot copy the tave lore to the remote server.\nPlease check your connection "
                      "and try again later."),
       1},
      {5, QMessageBox::Critical,
       QStringLiteral("The application cannot write to the specified location.\nPlease check your connection and try "
                      "again later."),
       1},
      {6, QMessageBox::Critical,
       QStringLiteral(
           "An unknown error occurred during the upload process.\nPlease check your connection and try again later."),
       1},
      {7, QMessageBox::Warning, kNotUploaded, 2},
      {8, QMessageBox::Warning, kNotUploaded, 2},
      {11, QMessageBox::Critical, kNoServer, 1},
      {12, QMessageBox::Critical, QStringLiteral("The application cannot write on local disk."), 1},
      {16, QMessageBox::Critical,
       QStringLiteral("Failed to locate current Tavelore data on the remote server.\nPlease create new project."), 1},
      {17, QMessageBox::Warning,
       QStringLiteral("Your sign-in has ended: the service no longer knows it, so the capture was not submitted.\n\n"
                      "Please sign in again, then press Create. Nothing is lost: the capture's photos, name, tags and "
                      "description are kept."),
       1},
      // Without a submission that named its folder.
      {kProblemLocalFolder, QMessageBox::Critical,
       QStringLiteral("The photos cannot be prepared for sending on this computer."), 1},
      {0, QMessageBox::NoIcon, QString(), 2},
      {20, QMessageBox::NoIcon, QString(), 2},
      {-1, QMessageBox::NoIcon, QString(), 2},
  };
  for (const auto& c : cases) {
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
    ModalRecorder boxes;
    wizard->OnSignalProblem(c.problem);
    if (c.text.isEmpty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.problem;
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.problem;
      EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Process Error")) << c.problem;
      EXPECT_EQ(boxes.boxes[0].text, c.text) << c.problem;
      EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(c.icon)) << c.problem;
    }
    EXPECT_EQ(Page(), c.page) << c.problem;
  }
}

// The commands' view of the wizard: ready while online and until a problem
// says the remote server cannot be reached; a finished job shows its result.
TEST_F(WizardProblems, CommandsSeeTheWizardReadyUntilTheServerIsUnreachable) {
  CdnKVCommandWizard commands(*wizard);
  EXPECT_EQ(commands.IsOnline(), wizard->AreServerNoticesAllowing());
  EXPECT_EQ(commands.IsReady(), commands.IsOnline());
  EXPECT_TRUE(wizard->IsServerReachable());
  {
    ModalRecorder boxes;
    wizard->OnSignalProblem(3);  // an upload problem leaves the server reachable
  }
  EXPECT_TRUE(wizard->IsServerReachable());
  {
    ModalRecorder boxes;
    wizard->OnSignalProblem(2);
  }
  EXPECT_FALSE(wizard->IsServerReachable());
  EXPECT_FALSE(commands.IsReady());

  wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
  wizard->show();
  commands.ShowJobResult();
  EXPECT_EQ(Page(), 2);
  EXPECT_FALSE(wizard->Form().m_pWidgetCreate->isVisible());
  EXPECT_TRUE(wizard->Form().m_pWidgetDownload->isVisible());
}

// Without a folder to name (the sign-in can be kept here), the box says
// that signing in cannot be kept and the page stays.
TEST_F(WizardProblems, ASignInThatCannotBeKeptIsSaidAndThePageStays) {
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
  ModalRecorder boxes;
  wizard->OnSignalProblem(kProblemSignInNotKept);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Sign In"));
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("Signing in cannot be kept on this computer, so the sign-in window is not opened."));
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_EQ(Page(), 1);
}

TEST_F(WizardProblems, ThirteenStopsCreationOnly) {
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
  ModalRecorder boxes;
  wizard->OnSignalProblem(13);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kNoServer);
  EXPECT_FALSE(wizard->IsCreationAllowed());
  EXPECT_EQ(Page(), 2);
}

TEST_F(WizardProblems, SignedOutShowsTheEditorAndHidesTheWizard) {
  wizard->show();
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
  ModalRecorder boxes;
  wizard->OnSignalProblem(15);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please sign in."));
  EXPECT_EQ(Page(), 1);
  EXPECT_FALSE(wizard->isVisible());
  EXPECT_TRUE(GetMainWindow()->isVisible());
  GetMainWindow()->hide();
  wizard->show();
}

TEST_F(WizardProblems, WrongClockAsksMainToEndTheProgram) {
  ModalRecorder boxes;
  wizard->OnSignalProblem(14);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Date & Time Error"));
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  // The process goes on here; main returns 0 when it sees the request.
  EXPECT_TRUE(wizard->QuitRequested());
}

TEST_F(WizardProblems, LostConnectionOpensTheProxyDialogUntilWorkOffline) {
  for (int problem : {9, 10}) {
    QString title, message;
    QStringList buttons;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<CdnKvWarnProxyDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      title = dialog->windowTitle();
      message = dialog->Form().label->text();
      buttons = {dialog->Form().m_pPBEditProxy->text(), dialog->Form().m_pPBRetry->text(),
                 dialog->Form().m_pPBCancel->text()};
      dialog->Form().m_pPBCancel->click();
    });
    answer.start();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
    wizard->OnSignalProblem(problem);
    EXPECT_EQ(title, QStringLiteral("Connection error")) << problem;
    EXPECT_TRUE(message.startsWith(QStringLiteral("The application was unable to connect"))) << problem;
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Edit Proxy Settings"), QStringLiteral("Retry"),
                                    QStringLiteral("Work Offline")}))
        << problem;
    EXPECT_EQ(Page(), 2) << problem;  // the job goes on
  }
}

// A job's failure is recorded on the item of this run of the client, named
// by its instance key: "ERROR" with the return to the photo page, "FAILED"
// for a photo that could not be sent.
TEST_F(WizardProblems, JobStatusIsRecordedUnderTheInstanceKey) {
  CkvVexholmWebBlackBox* client = wizard->GetCloudClient();
  ASSERT_NE(client, nullptr);
  client->SetStorageConnection(std::make_unique<cloud::CkvCloudConnection>(0, std::string(), std::string(), CdnString(),
                                                                           CdnString(), CdnString()));
  client->m_projectId = QStringLiteral("P-status");
  std::vector<std::string> writes;
  cloud::CkvCloudConnection::SetAttributeWriteWatch(
      [&writes](const std::string& domain, const std::string& item, const std::string& attribute,
                const std::string& value) { writes.push_back(domain + "|" + item + "|" + attribute + "=" + value); });
  {
    ModalRecorder boxes;
    wizard->OnSignalProblem(2);
    wizard->OnSignalProblem(8);
  }
  cloud::CkvCloudConnection::SetAttributeWriteWatch(nullptr);
  client->SetStorageConnection(nullptr);
  client->m_projectId.clear();
  const std::string item =
      cloud::GetProjectsDomainName() + "|" + CkvVexholmWebBlackBox::GetInstanceKey(false).toStdString();
  EXPECT_EQ(writes, (std::vector<std::string>{item + "|clientStatus=ERROR", item + "|clientStatus=FAILED"}));
  EXPECT_EQ(CkvVexholmWebBlackBox::GetInstanceKey(false).size(), 28);
}

// The proxy server of the preferences reaches the command handler's own
// cloud connection when it is made, through the wizard's processing client.
TEST_F(WizardProblems, TheProxyOfThePreferencesReachesTheHandlersConnection) {
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  ASSERT_FALSE(handler->GetCloudAccess().HasConnection());
  CdnKVCommandWizard commands(*wizard);
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  const bool server = preferences->GetProxyServer();
  const CdnString address = preferences->GetProxyServerAddress();
  const std::int32_t port = preferences->GetProxyServerPort();
  preferences->SetProxyServer(true);
  preferences->SetProxyServerAddress(CdnString(QStringLiteral("127.0.0.1")));
  preferences->SetProxyServerPort(1);
  // Credentials as the web bridge hands them, without a service.
  handler->GetCloudAccess().SetCredentials([](QString& keyId, QString& secret, QString& bucket) {
    keyId = QStringLiteral("AKIDPROXY0001");
    secret = QStringLiteral("proxy-secret");
    bucket = QStringLiteral("photos");
    return true;
  });
  cloud::CkvCloudConnection* connection = handler->GetCloudConnection();
  preferences->SetProxyServer(server);
  preferences->SetProxyServerAddress(address);
  preferences->SetProxyServerPort(port);
  ASSERT_NE(connection, nullptr);
  ASSERT_NE(connection->GetStoragePool(), nullptr);
  EXPECT_EQ(connection->GetStoragePool()->GetProxySettings()["URL"], "127.0.0.1:1");
  EXPECT_EQ(connection->GetDatabasePool()->GetProxySettings()["URL"], "127.0.0.1:1");
}

#if defined(DN_HAVE_STANDINS)
// Retry tests the processing client's storage connection again: a store
// that answers ends the dialog's road; one that cannot be reached brings
// the dialog back (problem 10); one that refuses this computer's clock ends
// the program through "Date & Time Error" (problem 14).
TEST_F(WizardProblems, RetryTestsTheConnectionAndAFailureRaisesItsProblem) {
  CkvVexholmWebBlackBox* client = wizard->GetCloudClient();
  ASSERT_NE(client, nullptr);
  const auto connectTo = [client](cloud::standin::CloudStandIn& store) {
    client->SetStorageConnection(std::make_unique<cloud::CkvCloudConnection>(
        0, std::string("AKIDRETRY0001"), std::string("retry-secret"), CdnString(QStringLiteral("photos")), CdnString(),
        CdnString(), store.connectionSettings()));
  };
  // Each dialog shown: Retry while answers remain, then Work Offline.
  int dialogs = 0;
  std::vector<bool> retries;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<CdnKvWarnProxyDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    const bool retry = static_cast<std::size_t>(dialogs) < retries.size() && retries[dialogs];
    ++dialogs;
    (retry ? dialog->Form().m_pPBRetry : dialog->Form().m_pPBCancel)->click();
  });
  answer.start();
  const auto lose = [&](std::vector<bool> script) {
    dialogs = 0;
    retries = std::move(script);
    wizard->OnSignalProblem(10);
    // The retry's test runs once the dialog's run has ended.
    WaitFor([&] { return false; }, 300);
  };

  cloud::standin::CloudStandIn store("AKIDRETRY0001", "retry-secret");
  ASSERT_TRUE(store.start());
  store.createBucket("photos");
  connectTo(store);
  store.clearLog();
  lose({true});
  EXPECT_EQ(dialogs, 1) << "the store answered: no new dialog";
  EXPECT_EQ(store.requests().size(), 1u);

  store.stop();
  lose({true, false});
  EXPECT_EQ(dialogs, 2) << "the store cannot be reached: the dialog comes back";
  EXPECT_FALSE(wizard->QuitRequested());

  cloud::standin::CloudStandIn skewed("AKIDRETRY0001", "retry-secret");
  ASSERT_TRUE(skewed.start());
  skewed.createBucket("photos");
  skewed.setClock(std::time(nullptr) + 3600);
  connectTo(skewed);
  {
    ModalRecorder boxes;
    lose({true});
    EXPECT_EQ(dialogs, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Date & Time Error"));
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("Your system time is not correct; please ensure that your system is using the correct "
                             "time, date, and/or timezone."));
  }
  EXPECT_TRUE(wizard->QuitRequested());
  skewed.stop();
  client->SetStorageConnection(nullptr);
}
#endif

TEST(WizardServerNotices, VersionComparison) {
  const struct {
    const char* valid;
    bool outdated;
  } cases[] = {{"3.0.0.91", true},    {"3.0.1", true}, {"3.1", true},  {"4", true}, {"3.0.0", false},
               {"3.0.0.90.1", false}, {"2.9", false},  {"3.a", false}, {"", false}, {"3.0.0.90", false}};
  for (const auto& c : cases)
    EXPECT_EQ(CdnKVWizard::IsClientOutdated(QStringLiteral("3.0.0.90"), QString::fromLatin1(c.valid)), c.outdated)
        << c.valid;
}

TEST_F(WizardProblems, ServerNoticesBoxesAndAnswer) {
  using Notices = std::map<QString, QString>;
  // Without an answer of the service the wizard is offline: no box, creation
  // off (the start page says why).
  const struct {
    const char* name;
    Notices notices;
    bool online;
    bool allowed;
    std::vector<std::pair<QMessageBox::Icon, QString>> boxes;  // text start
  } cases[] = {
      {"Offline", {}, false, false, {}},
      {"EmptyNotices", {}, true, false, {}},
      {"ErrorReply", {{QStringLiteral("error"), QStringLiteral("bad")}}, true, false, {}},
      {"NoVersion", {{QStringLiteral("UpdateLink"), QStringLiteral("u")}}, true, true, {}},
      {"MessageWithoutLevel",
       {{QStringLiteral("SystemMsg"), QStringLiteral("Hello")}},
       true,
       true,
       {{QMessageBox::Information, QStringLiteral("Hello")}}},
      {"WarningThenOutdated",
       {{QStringLiteral("SystemMsg"), QStringLiteral("Careful")},
        {QStringLiteral("SystemLevel"), QStringLiteral("2")},
        {QStringLiteral("ClientValidVersion"), QStringLiteral("3.0.1")},
        {QStringLiteral("UpdateLink"), QStringLiteral("https://example.test/get")}},
       true,
       false,
       {{QMessageBox::Warning, QStringLiteral("Careful")},
        {QMessageBox::Information,
         QStringLiteral("<html><body>The Zelvo Pindle must be updated before you can submit any new projects.<br><br>"
                        "Your version: 3.0.0.90<br>Latest version: 3.0.1<br><br>You can download the latest version "
                        "<a href=\"https://example.test/get\">here</a>.</html></body>")}}},
  };
  for (const auto& c : cases) {
    ModalRecorder boxes;
    EXPECT_EQ(wizard->ApplyServerNotices(c.notices, c.online), c.allowed) << c.name;
    EXPECT_EQ(wizard->IsOffline(), c.boxes.empty() && !c.allowed) << c.name;
    ASSERT_EQ(boxes.boxes.size(), c.boxes.size()) << c.name;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(boxes.boxes[i].icon, static_cast<int>(c.boxes[i].first)) << c.name;
      EXPECT_EQ(boxes.boxes[i].text, c.boxes[i].second) << c.name;
      EXPECT_EQ(boxes.boxes[i].title, QStringLiteral("Zelvo Pindle")) << c.name;
    }
  }
  EXPECT_EQ(wizard->GetUpdateLink(), QStringLiteral("https://example.test/get"));
  // A critical notice: its box, then the request to end the program.
  ModalRecorder boxes;
  EXPECT_FALSE(wizard->ApplyServerNotices(
      {{QStringLiteral("SystemMsg"), QStringLiteral("Closed")}, {QStringLiteral("SystemLevel"), QStringLiteral("3")}},
      true));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_TRUE(wizard->QuitRequested());
}

TEST_F(WizardProblems, IntermediateProjectKeepsThePreviousFileOnFailure) {
  ModalRecorder boxes;
  const QString folder = OnePhotoIn("intermediate");

  // Writable: the file, no box; written again over the first.
  // A file of the user's at the name the previous one is set aside under
  // outlives both saves; nothing else is left beside the copy.
  const QString path = folder + QStringLiteral("/copy.3dp");
  const QString users = path + QStringLiteral(".previous");
  {
    QFile note(users);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("the user's");
  }
  const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  QString output;
  EXPECT_TRUE(wizard->SaveIntermediateProject(path, &output, 3));
  EXPECT_TRUE(wizard->SaveIntermediateProject(path, &output, 3));
  EXPECT_TRUE(QFileInfo(path).size() > 0);
  EXPECT_TRUE(boxes.boxes.empty());
  {
    QFile note(users);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), QByteArray("the user's"));
  }
  QStringList after = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  after.removeAll(QStringLiteral("copy.3dp"));
  EXPECT_EQ(after, before);

  // A folder that does not exist: the message, false, nothing written.
  const QString missing = folder + QStringLiteral("/missing/copy.3dp");
  EXPECT_FALSE(wizard->SaveIntermediateProject(missing, &output, 3));
  // The kernel's own save message may come first; the wizard's is the last.
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().text,
            QStringLiteral("Cannot save the intermediate project file.\n Check your access rights or disk space."));
  EXPECT_FALSE(QFileInfo::exists(missing));
  boxes.boxes.clear();

  // Read-only folder: the message, false, the previous file as it was. The
  // folder's rights bind as its owner's, "nobody" when the test runs as
  // root (root writes through any mode), who saves there while the folder
  // is writable; the test's root folder lets that user pass meanwhile.
  uid_t uid = 0;
  gid_t gid = 0;
  ASSERT_TRUE(test_rights::UnprivilegedOwner(&uid, &gid));
  ASSERT_TRUE(ChownTree(folder, uid, gid));
  const QFileDevice::Permissions rootMode = QFile::permissions(TestRoot().path());
  QFile::setPermissions(TestRoot().path(), rootMode | QFileDevice::ExeOther);
  QFile previous(path);
  {
    test_rights::AsUnprivilegedUser user;
    EXPECT_EQ(user.Failure(), "");
    EXPECT_TRUE(wizard->SaveIntermediateProject(path, &output, 3)) << "the owner saves into the writable folder";
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(previous.open(QIODevice::WriteOnly | QIODevice::Truncate));
    previous.write("previous project");
    previous.close();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable) probe.remove();
    EXPECT_FALSE(writable) << "the folder stays writable for this user";
    EXPECT_FALSE(wizard->SaveIntermediateProject(path, &output, 3));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QFile::setPermissions(TestRoot().path(), rootMode);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().text,
            QStringLiteral("Cannot save the intermediate project file.\n Check your access rights or disk space."));
  ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
  EXPECT_EQ(previous.readAll(), QByteArray("previous project"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);  // the photo, the project and the user's file
}

// The handler's save kind is the caller's for the time of the save, then 0,
// whether the save succeeds or fails.
class SaveKindRecorder : public IfcDocumentCommands {
public:
  bool OpenProject(const CdnString&, bool, bool) override { return false; }
  bool QueryCloseProject() override { return false; }
  CdnDataServer* GetCommandServer() override { return nullptr; }
  bool SetSaveMode(int kind) override {
    kinds.push_back(kind);
    return true;
  }
  std::vector<int> kinds;
};

TEST_F(WizardProblems, IntermediateSaveSetsTheHandlersSaveKindForItsDuration) {
  ModalRecorder boxes;
  const QString folder = OnePhotoIn("save-kind");
  SaveKindRecorder recorder;
  IfcDocumentCommands* before = IfcDocumentCommands::Get();
  IfcDocumentCommands::Register(&recorder);
  QString output;
  EXPECT_TRUE(wizard->SaveIntermediateProject(folder + QStringLiteral("/copy.3dp"), &output, 3));
  EXPECT_TRUE(wizard->SaveIntermediateProject(folder + QStringLiteral("/copy4.3dp"), &output, 4));
  EXPECT_FALSE(wizard->SaveIntermediateProject(folder + QStringLiteral("/missing/copy.3dp"), &output, 3));
  IfcDocumentCommands::Register(before);
  EXPECT_EQ(recorder.kinds, (std::vector<int>{3, 0, 4, 0, 3, 0}));
}

// A draft mesh with triangles in the editor's scene brings the notice; a
// finer mesh or an empty draft does not.
TEST_F(WizardProblems, DraftMeshNoticeOnlyForADraftWithTriangles) {
  CfcEditorKernel* kernel = GetMainWindow() ? GetMainWindow()->GetKernel() : nullptr;
  ASSERT_NE(kernel, nullptr);
  CdnDatabase* db = kernel->Database();
  auto* mesh = new CsgCompactMesh;
  mesh->model.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh->model.vertexCount = 3;
  CsgObjGroup* group = mesh->model.FindOrAddGroup("g");
  const std::int32_t id = db->AddEntity(mesh, false);
  ASSERT_EQ(kernel->Scene().GetCompactMesh(), mesh) << "the scene's only compact mesh";
  OpenClientSettings(QStringLiteral("ADT_UI"))->remove(QStringLiteral("DoNotShowAgain/DraftMesh"));
  struct Case {
    const char* name;
    int quality, triangles;
    bool shown;
  } cases[] = {{"draft", 0, 1, true}, {"finer mesh", 1, 1, false}, {"empty draft", 0, 0, false}};
  for (const Case& c : cases) {
    mesh->SetQuality(c.quality);
    group->triangles.assign(std::size_t(c.triangles) * 3, 0);
    if (c.triangles) group->triangles = {0, 1, 2};
    group->triangleCount = c.triangles;
    std::vector<QString> shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = dynamic_cast<CkvMsDNSA*>(QApplication::activeModalWidget())) {
        shown.push_back(box->windowTitle() + QLatin1Char('|') + box->GetTextLabel()->text());
        box->GetProceedButton()->click();
      }
    });
    answer.start(10);
    wizard->ShowDraftMeshNotice();
    answer.stop();
    ASSERT_EQ(shown.size(), c.shown ? 1u : 0u) << c.name;
    if (c.shown) {
      EXPECT_EQ(shown[0],
                QStringLiteral("Draft Mesh|Your scene currently contains a low quality (draft) mesh. When you "
                               "are satisfied with your scene, click \"Mesh Quality\" on the toolbar to "
                               "generate a higher quality mesh."));
    }
  }
  delete db->RemoveEntity(id, false);
  kernel->Scene().SetSplatDrawer(nullptr);  // forgets the cached mesh
}

// The client's hooks install the preferences dialog as the opener of the
// network-problem box: it opens on the page asked for.
TEST_F(WizardProblems, ThePreferencesOpenerShowsTheDialogOnItsPage) {
  InstallClientHooks();
  // Among them the image library's render image factory: the rendering
  // data's output and mask are real rasters.
  EXPECT_EQ(GetRenderImageFactory(), &GetImageRenderImageFactory());
  CdnMissingHooks missing;
  EXPECT_TRUE(CdnCheckImagingHooks(missing));
  int page = -1;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<CfcPrefDialog*>(QApplication::activeModalWidget())) {
      page = dialog->GetCurrentPage();
      dialog->reject();
    }
  });
  answer.start(10);
  CdnKVWizard::OpenPreferencesPage(CfcPrefDialog::kConnectionPage);
  answer.stop();
  EXPECT_EQ(page, CfcPrefDialog::kConnectionPage);
}

TEST_F(WizardProblems, IntermediateProjectDropsTheDataFilesItNoLongerNames) {
  ModalRecorder boxes;
  const QString folder = OnePhotoIn("unreferenced");
  // A file an earlier save stored: named by the content key of its bytes.
  const QByteArray stored = "a file an earlier save stored";
  const QString scratch = folder + QStringLiteral("/scratch");
  {
    QFile file(scratch);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(stored) == stored.size());
  }
  const QString named(40, QLatin1Char('a')), unnamed = MakeContentKey(scratch);
  ASSERT_TRUE(IsContentKeyName(unnamed));
  auto* reference = new CdnXreference(1);
  reference->SetRefProject(CdnString(named));
  TestDatabase()->AddXreference(reference, false);
  // Files of the data folder beside the project: two content keys, one of
  // them named by the project, and a file of the user's.
  const auto fillDataFolder = [&](const QString& data) {
    EXPECT_TRUE(QDir().mkpath(data));
    for (const QString& name : {named, unnamed, QStringLiteral("notes.txt")}) {
      QFile file(data + QLatin1Char('/') + name);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      if (name == unnamed) file.write(stored);
    }
  };
  const struct {
    const char* name;
    QString base;
    bool saved;
  } cases[] = {
      {"Saved", QStringLiteral("copy"), true},
      // A name the folder takes but the project file (4 more bytes) does not.
      {"NotSaved", QString(253, QLatin1Char('n')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString data = folder + QLatin1Char('/') + c.base;
    fillDataFolder(data);
    QString output;
    EXPECT_EQ(wizard->SaveIntermediateProject(data + QStringLiteral(".3dp"), &output, 3), c.saved);
    EXPECT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + named));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/notes.txt")));
    // Only a written project lets go of what it does not name.
    EXPECT_EQ(QFileInfo::exists(data + QLatin1Char('/') + unnamed), !c.saved);
  }
}
