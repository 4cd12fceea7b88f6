// A Mesh Quality job of a capture opened from My corner, through the wizard
// against the service program zp-service on 127.0.0.1 (its jobs run by the
// stand-in batch program, held while the test says). The capture lies in a
// download folder of the web bridge's private folder, which goes when the
// capture is closed: while a job's result is still to come into it (a job
// followed, or one whose session ended, followed again after the sign-in),
// closing the capture keeps it, and the result opens there with the
// capture's photos; the folder goes once that result is closed. A result
// that cannot be written asks to try again with the reason.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS) && defined(DN_FAKE_BATCH_PROGRAM)

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kCornerJobEmail = "ann@example.org";
constexpr const char* kCornerJobPassword = "my-corner-job-205";

// The download retries' pauses, recorded and not waited.
class CornerJobClock : public CjsWaitClock {
public:
  void Wait(int ms) override { waits.push_back(ms); }
  std::vector<int> waits;
};

}  // namespace

class WizardMyCornerJob : public WizardServiceFixture {
protected:
  WizardMyCornerJob() : WizardServiceFixture("my-corner-job", kCornerJobEmail, kCornerJobPassword) {}

  // The service and the client signed in; the capture "Bowl" of three photos
  // computed, then opened from My corner: its download folder.
  void OpenBowlFromMyCorner() {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndSignIn({}, DN_FAKE_BATCH_PROGRAM));
    const QString photos = m_root + QStringLiteral("/photos");
    QDir().mkpath(photos);
    const QStringList files = MakeTestPhotos(photos, QStringLiteral("b"), 3, 64, 48);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(files));
    m_wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
    CfcApp* window = GetMainWindow();
    {
      ModalRecorder boxes;
      PressCreateProject(QStringLiteral("Bowl"));
      ASSERT_TRUE(WaitFor(
          [&] {
            return !m_wizard->isVisible() &&
                   window->GetKernel()->GetDocumentName().ToQString() == photos + QStringLiteral("/Bowl.3dp");
          },
          60000))
          << "the capture did not open; service: " << (m_service.readOutput(), m_service.output).toStdString();
    }
    const QString asset = TestDatabase()->GetAssetId().ToQString();
    ASSERT_FALSE(asset.isEmpty());
    m_host = std::make_unique<CfcJsInteropHost>(window);
    jsinterop* bridge = ClientBridge();
    m_opened = bridge->GetPrivateFolder() + QLatin1Char('/') + asset;
    ModalRecorder boxes;  // the save question of the computed capture, answered No
    bridge->DownloadMyFile(asset);
    ASSERT_TRUE(WaitFor(
        [&] {
          return QFileInfo(window->GetKernel()->GetDocumentName().ToQString()).absolutePath() == m_opened &&
                 TestDatabase()->GetShotIterator().Count() == 3;
        },
        60000))
        << "the capture did not open from My corner";
    ASSERT_EQ(PhotosThere().size(), 3) << "the photos were not fetched into the download folder";
  }

  // The photos of the open project that lie in the download folder.
  QStringList PhotosThere() const {
    QStringList there;
    for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
      const QFileInfo photo(it.Current()->GetImageFile().ToQString());
      if (photo.absolutePath() == m_opened && photo.isFile()) there << photo.fileName();
    }
    return there;
  }

  // The next job's batch program held until ReleaseTheBatch, then the
  // editor's Mesh Quality under the name, waited for until the service runs it.
  void StartHeldNewMesh(const QString& name) {
    ASSERT_TRUE(QFile::remove(m_go));
    QFile::remove(m_root + QStringLiteral("/batch.pid"));
    ModalRecorder boxes;
    auto answered = AnswerNewMeshDialog(name);
    ASSERT_TRUE(m_wizard->SubmitMeshRegeneration(name, 8, false, QString()));
    EXPECT_EQ(*answered, 1);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(m_root + QStringLiteral("/batch.pid")); }, 30000))
        << (m_service.readOutput(), m_service.output).toStdString();
    ASSERT_TRUE(m_wizard->IsFollowingJob());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }

  // The held job released and waited for until the service has computed it.
  void ReleaseTheBatch() {
    const auto ended = [&] { return (m_service.readOutput(), m_service.output).count(QStringLiteral(": done\n")); };
    const qsizetype before = ended();
    ASSERT_TRUE(WriteFixtureFile(m_go, {}));
    ASSERT_TRUE(WaitFor([&] { return ended() > before; }, 30000)) << m_service.output.toStdString();
  }

  void TearDown() override {
    m_host.reset();
    WizardServiceFixture::TearDown();
  }

  std::unique_ptr<CfcJsInteropHost> m_host;
  QString m_opened;
};

// The session ends at the service during the job, and the capture is closed
// (Back on the photo page) before the sign-in: its folder stays; signed in
// again, the same job is followed and its result opens in that folder with
// the capture's photos. Closing the result removes the folder.
TEST_F(WizardMyCornerJob, ANewMeshAwaitingTheSignInOpensInTheCapturesFolderClosedMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(OpenBowlFromMyCorner());
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = ClientBridge();
  ASSERT_NO_FATAL_FAILURE(StartHeldNewMesh(QStringLiteral("Bowl fine")));

  ModalRecorder boxes;
  ASSERT_TRUE(m_service.expireSessionsAndTokens()) << m_service.output.toStdString();
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("The service ended your sign-in: ")))
      << boxes.boxes[0].text.toStdString();
  ASSERT_TRUE(m_wizard->IsJobAwaitingSignIn());
  ASSERT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);

  // Back to the start page: the capture is closed, its folder kept for the
  // result to come.
  m_wizard->on_m_pTbBack_clicked();
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 0);
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 0);
  ASSERT_TRUE(QFileInfo(m_opened).isDir()) << "the folder the result comes into was removed";
  EXPECT_EQ(QDir(m_opened).entryList(QDir::Files).filter(QStringLiteral(".jpg")).size(), 3);
  ASSERT_NO_FATAL_FAILURE(ReleaseTheBatch());

  // Signed in again: the job is followed and its result opens beside the photos.
  ASSERT_TRUE(SignInTheClient(m_service, kCornerJobEmail, kCornerJobPassword));
  emit bridge->signalSignedIn();
  ASSERT_TRUE(WaitFor(
      [&] {
        const QFileInfo document(window->GetKernel()->GetDocumentName().ToQString());
        return document.absolutePath() == m_opened &&
               document.completeBaseName().startsWith(QStringLiteral("Bowl fine"));
      },
      60000))
      << window->GetKernel()->GetDocumentName().ToQString().toStdString()
      << "; service: " << (m_service.readOutput(), m_service.output).toStdString();
  EXPECT_TRUE(QFileInfo(window->GetKernel()->GetDocumentName().ToQString()).isFile());
  EXPECT_EQ(PhotosThere().size(), 3);
  EXPECT_FALSE(m_wizard->IsJobAwaitingSignIn());
  for (size_t i = 1; i < boxes.boxes.size(); ++i)
    ADD_FAILURE() << "box: " << boxes.boxes[i].title.toStdString() << ": " << boxes.boxes[i].text.toStdString();

  // Its true end: the result closed, the folder goes.
  ASSERT_TRUE(GetCommandHandler()->NewProject(false));
  EXPECT_FALSE(QFileInfo::exists(m_opened));
}

// A new mesh whose result cannot be written in the capture's folder: the
// question to try again says why the download failed; No goes to the start
// page.
TEST_F(WizardMyCornerJob, ANewMeshWhoseResultCannotBeWrittenSaysWhy) {
  ASSERT_NO_FATAL_FAILURE(OpenBowlFromMyCorner());
  auto clock = std::make_shared<CornerJobClock>();
  jsinterop* bridge = ClientBridge();
  bridge->SetWaitClock(clock);
  auto resetClock = qScopeGuard([bridge] { bridge->SetWaitClock(nullptr); });
  ASSERT_NO_FATAL_FAILURE(StartHeldNewMesh(QStringLiteral("Bowl locked")));
  WizardLockedFolder lock(m_opened);
  if (lock.Unlocked()) GTEST_SKIP() << "no folder can be locked here";

  QStringList informative;
  ModalRecorder boxes;
  boxes.onBox = [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      informative << box->informativeText();
  };
  ASSERT_NO_FATAL_FAILURE(ReleaseTheBatch());
  ASSERT_TRUE(WaitFor(
      [&] { return !boxes.boxes.empty() && m_wizard->Form().m_pMainStackedWidget->currentIndex() == 0; }, 60000));
  ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Loading Error"));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Failed to download Tavelore data file. Do you want to try again?"));
  ASSERT_EQ(informative.size(), 1);
  const QString result = m_opened + QStringLiteral("/Bowl locked");
  EXPECT_TRUE(informative[0].startsWith(QStringLiteral("The download failed: it could not be written: ") + result))
      << informative[0].toStdString();
  EXPECT_EQ(clock->waits, (std::vector<int>{5000, 10000, 20000, 40000}));
}

#endif
