// Two users of one machine sharing its temporary folder, each submitting
// through the wizard to the service program zp-service on 127.0.0.1 (its jobs
// run by the real batch program over the engine's stand-in). The first is the
// test's own user, in this process; the second is "nobody" when the test runs
// as root (the test program started again as that user), else the same user.
// Each user's working and private folders are its own (mode 700), the second
// user's capture is computed and opened after the first user's, neither user
// can enter the other's folders, and a temporary folder the second user
// cannot write in is named in the box with the system's reason, no asset
// left behind in My corner.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace zp;

namespace {

constexpr const char* kTwoUsersEmail = "ann@example.org";
constexpr const char* kTwoUsersPassword = "two-users-164";

// What the first user's process hands to the second's, in its environment.
constexpr const char* kRoleVariable = "ZP_TWO_USERS_ROLE";
constexpr const char* kWebPortVariable = "ZP_TWO_USERS_WEB_PORT";
constexpr const char* kStoragePortVariable = "ZP_TWO_USERS_STORAGE_PORT";
constexpr const char* kFirstUserVariable = "ZP_TWO_USERS_FIRST_UID";
constexpr const char* kLockedVariable = "ZP_TWO_USERS_LOCKED";

// A folder's mode bits and owner, as the system keeps them.
struct FolderState {
  bool folder = false;
  unsigned mode = 0;
  uid_t owner = 0;
  bool operator==(const FolderState&) const = default;
};

FolderState StateOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {S_ISDIR(info.st_mode), static_cast<unsigned>(info.st_mode & 07777), info.st_uid};
}

// The system's answer when this process opens the folder for reading: 0 when it may.
int OpenFolderError(const QString& path) {
  DIR* folder = ::opendir(QFile::encodeName(path).constData());
  if (!folder) return errno;
  ::closedir(folder);
  return 0;
}

QString UserFolder(const QString& temporary, const char* prefix, uid_t user) {
  return temporary + QLatin1Char('/') + QLatin1String(prefix) + QString::number(user);
}

// The second user: "nobody" when the test runs as root, else the test's own.
bool SecondUser(uid_t* uid, gid_t* gid) {
  if (::geteuid() != 0) {
    *uid = ::geteuid();
    *gid = ::getegid();
    return true;
  }
  const passwd* user = ::getpwnam("nobody");
  if (!user) return false;
  *uid = user->pw_uid;
  *gid = user->pw_gid;
  return true;
}

}  // namespace

class WizardTwoUsers : public ::testing::Test {
protected:
  void TearDown() override { CdnKVWizard::SetCloudClientSetup(nullptr); }

  // The client of this process pointed at the service and signed in, the wizard in cloud mode.
  void StartClient(const service_test::ServiceProcess& service) {
    PointClientAtMember(service, kTwoUsersEmail, QStringLiteral("Ann"));
    UseServiceClient();
    m_wizard = QuietTestWizard();
    ASSERT_NE(m_wizard, nullptr);
    ASSERT_TRUE(SignInTheClient(service, kTwoUsersEmail, kTwoUsersPassword));
  }

  // A new capture of three photos on the wizard's photo page, in cloud mode.
  void NewCapture(const QString& name) {
    ResetTestCapture();
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    const QString folder = TestRoot().path() + QStringLiteral("/photos-") + name;
    QDir().mkpath(folder);
    const QStringList photos = MakeTestPhotos(folder, name, 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    form.m_pLESceneName->setText(name);
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }

  // Create Project, the submit dialog answered Create; the boxes shown meanwhile.
  std::vector<ModalRecorder::Box> Submit(const QString& name) {
    auto answered = AnswerSubmitDialog(name);
    ModalRecorder boxes;
    m_wizard->on_m_pBLaunchStitch_clicked();
    EXPECT_EQ(*answered, 1);
    return boxes.boxes;
  }

  // The computed capture of that name open in the editor with its photos and
  // model; a box shown meanwhile is answered and fails the test.
  bool WaitForTheOpenedCapture(const QString& name) {
    CfcApp* window = GetMainWindow();
    ModalRecorder boxes;
    boxes.onBox = [&] { ADD_FAILURE() << "box: " << boxes.boxes.back().text.toStdString(); };
    return WaitFor(
        [&] {
          CdnDatabase* database = TestDatabase();
          CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
          return !m_wizard->isVisible() && database && database->GetShotIterator().Count() == 3 &&
                 QFileInfo(window->GetKernel()->GetDocumentName().ToQString()).completeBaseName() == name && mesh &&
                 mesh->GetTriangleCount() > 0;
        },
        60000);
  }

  // The member's assets as My corner lists them.
  QStringList ListedAssets(const service_test::ServiceProcess& service) {
    jsinterop* bridge = ClientBridge();
    const service_test::HttpReply reply =
        service_test::Fetch("GET", QUrl(service.webBase() + QStringLiteral("/Pindle/v1/GetMyAssets?afc=") +
                                        bridge->AFC() + QStringLiteral("&session=") + bridge->SessionID()));
    QStringList listed;
    for (const QJsonValue asset :
         QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSETS")).toArray())
      listed << asset.toObject().value(QStringLiteral("ASSET_ID")).toString();
    return listed;
  }

  void RunFirstUser();
  void RunSecondUser();

  CdnKVWizard* m_wizard = nullptr;
};

TEST_F(WizardTwoUsers, TheSecondUserSubmitsAfterTheFirstAndNeitherEntersTheOthersFolders) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  if (qEnvironmentVariable(kRoleVariable) == QStringLiteral("second"))
    RunSecondUser();
  else
    RunFirstUser();
}

// The test's own user: the machine's shared temporary folder, the service,
// this user's capture, then the second user's process and what it left.
void WizardTwoUsers::RunFirstUser() {
  uid_t secondUid = 0;
  gid_t secondGid = 0;
  ASSERT_TRUE(SecondUser(&secondUid, &secondGid)) << "no user \"nobody\"";
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString root = base.path();
  const QString shared = root + QStringLiteral("/tmp");
  const QString locked = root + QStringLiteral("/locked");
  const QString secondHome = root + QStringLiteral("/second-home");
  for (const QString& folder : {shared, locked, secondHome})
    ASSERT_TRUE(QDir().mkpath(folder));
  // As a machine's temporary folder: every user makes folders there, none
  // removes another's. The folder the second user cannot write in is the
  // first user's; the second's home is its own.
  ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  ASSERT_EQ(::chown(QFile::encodeName(secondHome).constData(), secondUid, secondGid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(secondHome).constData(), 0700), 0);
  // The second user may use the test's display: its cookie, in its home.
  const QString cookie = qEnvironmentVariable("XAUTHORITY");
  const QString secondCookie = secondHome + QStringLiteral("/.Xauthority");
  if (!cookie.isEmpty()) {
    ASSERT_TRUE(QFile::copy(cookie, secondCookie));
    ASSERT_EQ(::chown(QFile::encodeName(secondCookie).constData(), secondUid, secondGid), 0);
  }
  {
    QFile password(root + QStringLiteral("/password"));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write(QByteArray(kTwoUsersPassword) + "\n");
  }

  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start(
      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), root + QStringLiteral("/data"),
       QStringLiteral("--batch"), QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
       QString::fromLatin1(kTwoUsersEmail), QStringLiteral("--password-file"), root + QStringLiteral("/password")},
      {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
      << service.output.toStdString() << service.errors.toStdString();

  // The first user's capture, its photos prepared in its own folder.
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", shared.toLocal8Bit());
  const uid_t first = ::geteuid();
  const FolderState own{true, 0700, first};
  ASSERT_NO_FATAL_FAILURE(StartClient(service));
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Pot")));
  QList<FolderState> uploadFolders;
  const QMetaObject::Connection watch =
      QObject::connect(m_wizard->GetCloudClient(), &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
        if (current != 1) return;
        for (const QString& name : QDir(UserFolder(shared, "ZelvoPindleTemp-", first))
                                       .entryList({QStringLiteral("upload-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
          uploadFolders << StateOf(UserFolder(shared, "ZelvoPindleTemp-", first) + QLatin1Char('/') + name);
      });
  const std::vector<ModalRecorder::Box> firstBoxes = Submit(QStringLiteral("Pot"));
  QObject::disconnect(watch);
  for (const ModalRecorder::Box& box : firstBoxes)
    ADD_FAILURE() << "box: " << box.text.toStdString();
  ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Pot"))) << (service.readOutput(), service.output).toStdString();
  EXPECT_EQ(uploadFolders, QList<FolderState>{own}) << "the upload folder, while the photos went up";
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindleTemp-", first)), own);
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindle-", first)), own);
  qputenv("TMPDIR", savedTemp);

  // The second user's client, in a process of that user's.
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("second"));
  environment.insert(QString::fromLatin1(kWebPortVariable), QString::number(service.webPort));
  environment.insert(QString::fromLatin1(kStoragePortVariable), QString::number(service.storagePort));
  environment.insert(QString::fromLatin1(kFirstUserVariable), QString::number(first));
  environment.insert(QString::fromLatin1(kLockedVariable), locked);
  environment.insert(QStringLiteral("TMPDIR"), shared);
  environment.insert(QStringLiteral("HOME"), secondHome);
  if (!cookie.isEmpty()) environment.insert(QStringLiteral("XAUTHORITY"), secondCookie);
  for (const char* name :
       {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DN_EXTERNAL_CACHE"})
    environment.remove(QString::fromLatin1(name));
  second.setProcessEnvironment(environment);
  second.setWorkingDirectory(secondHome);
  second.setProcessChannelMode(QProcess::MergedChannels);
  if (::geteuid() == 0)
    second.setChildProcessModifier([secondUid, secondGid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(secondGid) != 0 || ::setuid(secondUid) != 0) {
        static const char message[] = "cannot become the second user\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        ::_exit(126);
      }
    });
  const QString filter =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
      QLatin1Char('.') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  ASSERT_TRUE(second.waitForStarted(10000));
  // The event loop runs meanwhile: this user's client stays responsive.
  ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 180000)) << "the second user's run";
  const QString output = QString::fromLocal8Bit(second.readAll());
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();

  // Each user's folders are its own, closed to the other.
  const FolderState secondOwn{true, 0700, secondUid};
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindleTemp-", secondUid)), secondOwn);
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindle-", secondUid)), secondOwn);
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindleTemp-", first)), own);
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindle-", first)), own);
  EXPECT_EQ(service.stop(), 0);
}

// The second user, in a process of its own: the first user's folders are
// closed to it; its capture is computed and opened; a temporary folder it
// cannot write in is named in the box, and the service gets nothing.
void WizardTwoUsers::RunSecondUser() {
  const QString shared = QDir::tempPath();
  const uid_t me = ::geteuid();
  const uid_t first = static_cast<uid_t>(qEnvironmentVariable(kFirstUserVariable).toUInt());
  if (first != me) {
    EXPECT_EQ(OpenFolderError(UserFolder(shared, "ZelvoPindleTemp-", first)), EACCES);
    EXPECT_EQ(OpenFolderError(UserFolder(shared, "ZelvoPindle-", first)), EACCES);
  }

  service_test::ServiceProcess service;
  service.webPort = qEnvironmentVariable(kWebPortVariable).toInt();
  service.storagePort = qEnvironmentVariable(kStoragePortVariable).toInt();
  ASSERT_NO_FATAL_FAILURE(StartClient(service));
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Jug")));
  for (const ModalRecorder::Box& box : Submit(QStringLiteral("Jug")))
    ADD_FAILURE() << "box: " << box.text.toStdString();
  ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Jug"))) << "the second user's capture was not opened";
  const FolderState own{true, 0700, me};
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindleTemp-", me)), own);
  EXPECT_EQ(StateOf(UserFolder(shared, "ZelvoPindle-", me)), own);

  // A temporary folder this user cannot write in.
  const QString locked = qEnvironmentVariable(kLockedVariable);
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Cup")));
  const QStringList assetsBefore = ListedAssets(service);
  ASSERT_FALSE(assetsBefore.isEmpty());
  qputenv("TMPDIR", locked.toLocal8Bit());
  const std::vector<ModalRecorder::Box> boxes = Submit(QStringLiteral("Cup"));
  qputenv("TMPDIR", shared.toLocal8Bit());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("The photos cannot be prepared for sending on this computer.\n\nThe folder ") +
                UserFolder(locked, "ZelvoPindleTemp-", me) + QStringLiteral(" cannot be used: ") +
                QString::fromLocal8Bit(std::strerror(EACCES)) +
                QStringLiteral(".\n\nThe capture was not submitted, and nothing is lost: its photos, name, tags and "
                               "description are kept. Press Create Project to submit it again."));
  EXPECT_EQ(ListedAssets(service), assetsBefore) << "an asset was left behind";
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
}

#endif
