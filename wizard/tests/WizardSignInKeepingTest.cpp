// A temporary folder where the sign-in cannot be kept (TMPDIR a folder whose
// path leaves no room for the private folder's name, or a folder the user
// cannot write in) while the service answers and the user is signed out: the
// start page says so, naming the folder and the system's reason; Create a New
// Capture and the submit dialog's Sign In (its Create off) say it in a box
// instead of opening the sign-in window; a submission says why its photos
// cannot be prepared. A TMPDIR naming a file is replaced by /tmp, where the
// sign-in can be kept.
#include "WizardTestSupport.h"
#include "framework/tests/FolderLeavingNoRoom.h"

#if defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "kernel/main/tests/AsUnprivilegedUser.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

using namespace zp;

namespace {

using processing::standin::ProcessingStandIns;

constexpr const char* kKeepingText = "Signing in cannot be kept on this computer, so the sign-in window is not opened.";

jsinterop* KeepingBridge() { return GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr; }

class WizardSignInKeeping : public ::testing::Test {
protected:
  // The stand-ins up, the client built signed out under the temporary folder.
  void Build(const QString& temporary) {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(services.start());
    const CjsWebSettings s = services.webSettings();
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
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"),
                     QStringLiteral("ann@example.org"));
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
    services.web.setAppInfo("# notices\nLEVEL<=>0\n");
    CdnKVWizard::SetCloudClientSetup([this](CkvVexholmWebBlackBox& client) {
      client.SetStorageConnectionSettings(services.storageSettings());
      client.SetPollInterval(1);
    });
    SetTestWizardOnline(true);
    saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.toLocal8Bit());
    {
      ModalRecorder startBoxes;
      wizard = TestWizard();
      for (const ModalRecorder::Box& box : startBoxes.boxes)
        ADD_FAILURE() << "box: " << box.text.toStdString();
    }
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(KeepingBridge(), nullptr);
    ASSERT_FALSE(KeepingBridge()->IsSignedIn());
    ASSERT_TRUE(wizard->IsSignInNeeded());
    ResetTestCapture();
    const QString folder = TestRoot().path() + QStringLiteral("/keeping-photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    photos = MakeTestPhotos(folder, QStringLiteral("k"), 3, 40, 30);
    ASSERT_EQ(photos.size(), 3);
  }
  void TearDown() override {
    if (!saved.isNull()) qputenv("TMPDIR", saved);
    CdnKVWizard::SetCloudClientSetup(nullptr);
  }

  // The start page, Create a New Capture and the submit dialog's Sign In,
  // the private folder of the sign-in named with the reason.
  void ExpectEveryRoadToTheSignInSaysWhy(const QString& folder, const QString& reason) {
    auto& form = wizard->Form();
    const QString line = form.m_pLaService->text();
    EXPECT_TRUE(line.contains(QStringLiteral("a sign-in cannot be kept on this computer"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be used: ") + reason))
        << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("href=\"signin\""))) << "a sign-in that cannot work is not offered";
    const QString boxText = QString::fromLatin1(kKeepingText) + QStringLiteral("\n\nThe folder ") + folder +
                            QStringLiteral(" cannot be used: ") + reason + QLatin1Char('.');

    // Create a New Capture, twice: each time the box, never the sign-in window.
    for (int press = 0; press < 2; ++press) {
      ModalRecorder boxes;
      form.m_pBCreateScene->click();
      ASSERT_EQ(boxes.boxes.size(), 1u) << press;
      EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Sign In"));
      EXPECT_EQ(boxes.boxes[0].text, boxText);
      EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
      EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 0);
      EXPECT_FALSE(KeepingBridge()->IsSignedIn());
    }

    // The submit dialog: Create stays off, Sign In says why.
    CdnKvStopWaitConfirmDlg dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.Form().m_pPBWait->isEnabled());
    EXPECT_TRUE(dialog.Form().m_pPBSignIn->isVisible());
    ModalRecorder boxes;
    dialog.Form().m_pPBSignIn->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, boxText);
    EXPECT_FALSE(KeepingBridge()->IsSignedIn());
  }

  ProcessingStandIns services;
  CdnKVWizard* wizard = nullptr;
  QStringList photos;
  QByteArray saved;
};

}  // namespace

// TMPDIR a folder of the user's so deep that the private folders' names in it
// pass the longest path (mkdir: too long, as root too); then TMPDIR a file,
// replaced by /tmp, where a sign-in can be kept; then a folder the user cannot
// write in, as a user without root (root writes in any folder): "nobody" when
// the test runs as root, last, since the settings that user could not read
// stay unread.
TEST_F(WizardSignInKeeping, ATemporaryFolderWhereNoSignInCanBeKeptIsNamedOnEveryRoadToItAndBySubmitting) {
  const QString privateName = QStringLiteral("/ZelvoPindle-") + QString::number(::geteuid());
  const QString deep = FolderLeavingNoRoomFor(TestRoot().path(), privateName);
  ASSERT_FALSE(deep.isEmpty());
  ASSERT_NO_FATAL_FAILURE(Build(deep));
  const QString tooLong = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
  {
    SCOPED_TRACE("TMPDIR leaving no room for the private folder's name");
    ExpectEveryRoadToTheSignInSaysWhy(deep + privateName, tooLong);
  }

  // A member signed in by other means: the submission says why its photos
  // cannot be prepared, and nothing reaches the service's storage.
  jsinterop* bridge = KeepingBridge();
  bridge->SetSessionID(QString::fromLatin1(processing::standin::kSession));
  bridge->SetSecureSessionID(QString::fromLatin1(processing::standin::kSecureSession));
  ASSERT_TRUE(bridge->DoQueryMemberInfo());
  services.log->clear();
  auto answered = AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    dialog->Form().m_pLeProjectName->setText(QStringLiteral("Jar"));
    dialog->Form().m_pLeTags->setText(QStringLiteral("clay"));
    dialog->Form().m_pTeDescription->setPlainText(QStringLiteral("A jar"));
    dialog->Form().m_pPBWait->click();
    return true;
  });
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
  std::vector<ModalRecorder::Box> shown;
  {
    ModalRecorder boxes;
    wizard->on_m_pBLaunchStitch_clicked();
    shown = boxes.boxes;
  }
  EXPECT_EQ(*answered, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.startsWith(
      QStringLiteral("The photos cannot be prepared for sending on this computer.\n\nThe folder ") + deep +
      QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid()) + QStringLiteral(" cannot be used: ") +
      tooLong + QLatin1Char('.')))
      << shown[0].text.toStdString();
  for (const auto& entry : services.log->entries())
    EXPECT_NE(entry.service, "storage") << entry.method << " " << entry.path;
  bridge->DoLogout();
  ResetTestCapture();
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);

  {
    SCOPED_TRACE("TMPDIR a file");
    // Replaced by /tmp: the sign-in can be kept there, and is offered.
    const QString file = TestRoot().path() + QStringLiteral("/not-a-folder");
    {
      QFile plain(file);
      ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QString inTmp = QStringLiteral("/tmp") + privateName;
    const bool tmpHadIt = QFileInfo::exists(inTmp) || QFileInfo(inTmp).isSymLink();
    qputenv("TMPDIR", file.toLocal8Bit());
    wizard->ShowCreationState();
    const QString line = wizard->Form().m_pLaService->text();
    EXPECT_FALSE(line.contains(QStringLiteral("a sign-in cannot be kept on this computer"))) << line.toStdString();
    EXPECT_FALSE(line.contains(file)) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"signin\""))) << line.toStdString();
    QString where;
    EXPECT_TRUE(bridge->CanKeepSignIn(&where, nullptr));
    EXPECT_TRUE(where == QStringLiteral("/tmp") + privateName ||
                where.startsWith(QStringLiteral("/tmp") + privateName + QLatin1Char('-')))
        << where.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    // What the test made in /tmp goes with it: the folder and its lock file.
    if (!tmpHadIt && where == inTmp) {
      QFile::remove(where + QLatin1Char('/') + QString::fromLatin1(TempFolderLockName()));
      ::rmdir(QFile::encodeName(where).constData());
    }
  }

  {
    SCOPED_TRACE("TMPDIR a folder the user cannot write in");
    uid_t uid = 0;
    gid_t gid = 0;
    ASSERT_TRUE(test_rights::UnprivilegedOwner(&uid, &gid)) << "no user \"nobody\"";
    const QString open = TestRoot().path() + QStringLiteral("/open");
    const QString locked = open + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // The way to the locked folder is open to the user; the folder is not writable.
    for (QString up = open; up.startsWith(TestRoot().path()); up = QFileInfo(up).path())
      ASSERT_EQ(::chmod(QFile::encodeName(up).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    qputenv("TMPDIR", locked.toLocal8Bit());
    test_rights::AsUnprivilegedUser user;
    ASSERT_TRUE(user.Failure().empty()) << user.Failure();
    wizard->ShowCreationState();
    ExpectEveryRoadToTheSignInSaysWhy(locked + QStringLiteral("/ZelvoPindle-") + QString::number(user.Uid()),
                                      QString::fromLocal8Bit(std::strerror(EACCES)));
  }
}

#endif
