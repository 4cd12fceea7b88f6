// The road of a capture to the service and back, through the wizard against
// the service program zp-service on 127.0.0.1 (its jobs run by the stand-in
// batch program). A member past one of the service's limits: the box says
// the service's own reason where the refused action is reported, nothing
// more is sent once the service refused, and a new mesh refused on the open
// scene leaves the scene open in the editor. A session the service ends
// between the command's check and the new mesh's start is said with the
// service's reason, the scene staying open. A capture's result opens under
// the name typed for it, beside its own photos, whatever the editor opened
// meanwhile; two captures of photos of the same names from folders that
// cannot be written each go into a folder of their own in the folder
// chosen, and one refused leaves no folder behind.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS) && defined(DN_FAKE_BATCH_PROGRAM)

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonArray>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kLimitsEmail = "ann@example.org";
constexpr const char* kLimitsPassword = "service-limits-29";

QByteArray LimitsFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of a folder, hidden ones too.
QStringList LimitsEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class WizardServiceLimits : public WizardServiceFixture {
protected:
  WizardServiceLimits() : WizardServiceFixture("service-limits", kLimitsEmail, kLimitsPassword) {}

  // zp-service with the limits given (see StartServiceAndSignIn); the wizard
  // on the photo page of three photos.
  void StartServiceAndWizard(const QStringList& limits) {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndSignIn(limits, DN_FAKE_BATCH_PROGRAM));
    const QString photos = m_root + QStringLiteral("/photos");
    QDir().mkpath(photos);
    const QStringList files = MakeTestPhotos(photos, QStringLiteral("l"), 3, 64, 48);
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(files));
    m_wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }

  // The tavelores the service made for its members so far.
  int TaveloreCount() const {
    return static_cast<int>(LimitsFileBytes(m_root + QStringLiteral("/data/tavelore-owners")).count('\n'));
  }

  // The capture "Bowl" computed and opened in the editor.
  void OpenBowl() {
    ModalRecorder boxes;
    PressCreateProject(QStringLiteral("Bowl"));
    ASSERT_TRUE(WaitFor(
        [&] {
          return !m_wizard->isVisible() && GetMainWindow()->isVisible() &&
                 GetMainWindow()->GetKernel()->GetDocumentName().ToQString().endsWith(QStringLiteral("Bowl.3dp"));
        },
        60000))
        << "the capture did not open; service: " << (m_service.readOutput(), m_service.output).toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }

  // The next job's batch program waits for the go file; started, it writes
  // batch.pid.
  void HoldTheNextBatch() {
    ASSERT_TRUE(QFile::remove(m_go));
    QFile::remove(m_root + QStringLiteral("/batch.pid"));
  }
  void WaitForTheHeldBatch() {
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(m_root + QStringLiteral("/batch.pid")); }, 30000))
        << (m_service.readOutput(), m_service.output).toStdString();
  }

  // What the editor's Mesh Quality does once its dialogs were answered: the
  // new mesh's dialog answered with the name and Create.
  bool RequestNewMesh(const QString& name) {
    auto answered = AnswerNewMeshDialog(name);
    const bool requested = m_wizard->SubmitMeshRegeneration(name, 8, false, QString());
    EXPECT_EQ(*answered, 1);
    return requested;
  }

  // File > Create Capture in the editor, the photo dialog answered with the
  // photos (made in folder, locked when asked) and, when the wizard asks
  // where the capture goes, the folder chosen. False when the folder cannot
  // be locked here.
  bool CreateCaptureOf(const QString& folder, const QString& prefix, int size, const QString& chosen,
                       std::unique_ptr<WizardLockedFolder>* lock) {
    QDir().mkpath(folder);
    const QStringList photos = MakeTestPhotos(folder, prefix, 3, size, size * 3 / 4);
    EXPECT_EQ(photos.size(), 3);
    if (lock) {
      *lock = std::make_unique<WizardLockedFolder>(folder);
      if ((*lock)->Unlocked()) return false;
    }
    {
      // The save question of the open capture answered No; the photo dialog
      // cancelled (the photos are added as it adds them, below).
      ModalRecorder boxes;
      auto cancelled = AnswerModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || !dialog->isVisible()) return false;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
      });
      GetCommandHandler()->CreateNewCapture();
      EXPECT_EQ(*cancelled, 1);
    }
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_TRUE(GetMainWindow()->GetKernel()->GetDocumentName().IsEmpty());
    ModalRecorder boxes;  // the folder box answered Choose Folder...
    FolderDialogAnswer answer = FolderDialogAnswer::Choosing(chosen);
    answer.Start();
    EXPECT_TRUE(m_wizard->AddPhotos(photos));
    answer.Stop();
    EXPECT_EQ(boxes.boxes.size(), lock ? 1u : 0u);
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    return true;
  }

  // A new mesh asked for after the session ended at the service; the box
  // must say reason.
  void ExpectTheSessionsEndSaid(bool signOut, const char* reason);

  // The photo files the open capture's shots name.
  QStringList ShotFiles() const {
    QStringList files;
    for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
      files << QDir::cleanPath(it.Current()->GetImageFile().ToQString());
    files.sort();
    return files;
  }
};

// More photos than the service takes for one job: the capture's box says the
// service's reason, no photo after the refused one is sent, and the capture
// stays on its photo page with its details kept.
TEST_F(WizardServiceLimits, APhotoRefusedForTheJobsLimitSaysTheServicesReason) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--max-job-files"), QStringLiteral("1")}));
  ModalRecorder boxes;
  PressCreateProject(QStringLiteral("Bowl"));
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.toStdString(),
            QStringLiteral("The service refused the capture: a job may have at most 1 photo at this service, and this "
                           "capture has more.\n\nThe capture was not submitted, and nothing is lost: its photos, name, "
                           "tags and description are kept. Press Create Project to submit it again.")
                .toStdString());
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_TRUE(m_wizard->AreCaptureDetailsKept());
  EXPECT_FALSE(m_wizard->IsFollowingJob());
  // No job was started.
  m_service.readOutput();
  EXPECT_FALSE(m_service.output.contains(QStringLiteral("processing started"))) << m_service.output.toStdString();
}

// A new mesh whose start the service refuses while another job of the
// member is computed: the box says the service's reason, no photo goes up
// again (no second tavelore is made from the photos), and the scene stays
// open in the editor, the project still naming the tavelore it came from.
TEST_F(WizardServiceLimits, ANewMeshRefusedAtItsStartSendsNothingMoreAndKeepsTheScene) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--max-running-jobs"), QStringLiteral("1")}));
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  CfcApp* window = GetMainWindow();
  const QString bowl = window->GetKernel()->GetDocumentName().ToQString();
  const QString reference = TestDatabase()->GetProjectId().ToQString();
  ASSERT_FALSE(reference.isEmpty());

  // A first new mesh is computed (its batch program waits); its window is
  // closed back to the editor, where the job is still followed.
  ASSERT_NO_FATAL_FAILURE(HoldTheNextBatch());
  {
    ModalRecorder boxes;
    ASSERT_TRUE(RequestNewMesh(QStringLiteral("Bowl fine")));
    ASSERT_NO_FATAL_FAILURE(WaitForTheHeldBatch());
    ASSERT_TRUE(m_wizard->IsFollowingJob());
    m_wizard->close();
    ASSERT_TRUE(WaitFor([&] { return window->isVisible() && !m_wizard->isVisible(); }, 10000));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  ASSERT_EQ(window->GetKernel()->GetDocumentName().ToQString(), bowl);
  const QString followed = TestDatabase()->GetProjectId().ToQString();
  const int tavelores = TaveloreCount();

  // A second one: refused at its start.
  ModalRecorder boxes;
  RequestNewMesh(QStringLiteral("Bowl finer"));
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.toStdString(),
            QStringLiteral("The service refused the new computation of this capture: you have 1 job being computed, "
                           "the most a member may have at once at this service: start this one once one has ended."
                           "\n\nNothing was sent and the scene stays open.")
                .toStdString());
  EXPECT_EQ(TaveloreCount(), tavelores + 1) << "the photos were sent again with a tavelore of their own";
  EXPECT_TRUE(WaitFor([&] { return window->isVisible() && !m_wizard->isVisible(); }, 10000));
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), bowl);
  EXPECT_EQ(TestDatabase()->GetProjectId().ToQString(), followed);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  // The first new mesh is still followed, and opens when computed.
  EXPECT_TRUE(m_wizard->IsFollowingJob());
  ASSERT_TRUE(WriteFixtureFile(m_go, {}));
  EXPECT_TRUE(WaitFor(
      [&] { return window->GetKernel()->GetDocumentName().ToQString().endsWith(QStringLiteral("Bowl fine.3dp")); },
      60000))
      << window->GetKernel()->GetDocumentName().ToQString().toStdString();
}

// The session ends at the service after the command checked it and before
// the new mesh starts (signed out elsewhere, or unused past the service's
// idle time while the dialogs were open): the box says the service's
// reason, the scene stays open in the editor, and the sign-in is asked for.
void WizardServiceLimits::ExpectTheSessionsEndSaid(bool signOut, const char* reason) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard(
      signOut ? QStringList() : QStringList{QStringLiteral("--session-idle"), QStringLiteral("3")}));
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  CfcApp* window = GetMainWindow();
  const QString bowl = window->GetKernel()->GetDocumentName().ToQString();
  jsinterop* bridge = ClientBridge();
  // A sign-in of its own just before the command's check.
  const auto [session, secure] = service_test::SignIn(m_service.webBase(), QString::fromLatin1(kLimitsEmail),
                                                      QString::fromLatin1(kLimitsPassword));
  ASSERT_FALSE(session.isEmpty());
  bridge->SetSessionID(session);
  bridge->SetSecureSessionID(secure);
  ASSERT_TRUE(m_commands->IsSignedIn()) << "the command's check";
  if (signOut) {
    const service_test::HttpReply out = service_test::Fetch(
        "POST", QUrl(m_service.webBase() + QStringLiteral("/TokenAPI/logout.cfm")), {},
        {{"X-AFC", bridge->GetWebSettings().applicationCode.toUtf8()}, {"X-Session", session.toUtf8()}});
    ASSERT_EQ(out.status, 200) << out.body.toStdString();
  } else {
    // Past the idle time.
    ASSERT_TRUE(m_service.expireSessionsAndTokens()) << m_service.output.toStdString();
  }
  const int tavelores = TaveloreCount();

  ModalRecorder boxes;
  RequestNewMesh(QStringLiteral("Bowl fine"));
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Sign In"));
  EXPECT_EQ(boxes.boxes[0].text.toStdString(), std::string("The service ended your sign-in: ") + reason +
                                                   ".\n\nSign in again to go on; the scene stays open.");
  EXPECT_FALSE(bridge->IsSignedIn());
  EXPECT_EQ(TaveloreCount(), tavelores);
  EXPECT_TRUE(WaitFor([&] { return window->isVisible() && !m_wizard->isVisible(); }, 10000));
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), bowl);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_FALSE(m_wizard->IsFollowingJob());
}

TEST_F(WizardServiceLimits, ASessionSignedOutBeforeTheNewMeshStartsIsSaidAndTheSceneKept) {
  ExpectTheSessionsEndSaid(true, "signed out: sign in again");
}

TEST_F(WizardServiceLimits, ASessionExpiredBeforeTheNewMeshStartsIsSaidAndTheSceneKept) {
  ExpectTheSessionsEndSaid(false, "the session expired after 3 seconds without use: sign in again");
}

// The session expires at the service while it computes a new capture, then
// a new mesh of it: the box says the service's reason and that the capture
// is followed again after a sign-in, nothing being submitted again; the job
// ends at the service meanwhile, and once the user signs in again the
// client follows the same job and opens its result where it would have.
TEST_F(WizardServiceLimits, ASessionExpiredDuringAJobIsFollowedAgainAfterTheSignIn) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--session-idle"), QStringLiteral("3")}));
  int signInOpened = 0;
  CdnKVWizard::SetSignInOpener([&] { ++signInOpened; });
  auto resetOpener = qScopeGuard([] { CdnKVWizard::SetSignInOpener(nullptr); });
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = ClientBridge();
  const QString photos = m_root + QStringLiteral("/photos");
  const auto ended = [&] { return (m_service.readOutput(), m_service.output).count(QStringLiteral(": done\n")); };
  for (const bool newMesh : {false, true}) {
    SCOPED_TRACE(newMesh ? "Mesh Quality" : "new capture");
    const QString name = newMesh ? QStringLiteral("Bowl fine") : QStringLiteral("Bowl");
    const QString expected = photos + QLatin1Char('/') + name + QStringLiteral(".3dp");
    ASSERT_NO_FATAL_FAILURE(HoldTheNextBatch());
    {
      ModalRecorder boxes;
      if (newMesh)
        ASSERT_TRUE(RequestNewMesh(name));
      else
        PressCreateProject(name);
      ASSERT_NO_FATAL_FAILURE(WaitForTheHeldBatch());
      EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    }
    ASSERT_TRUE(m_wizard->IsFollowingJob());
    const int tavelores = TaveloreCount();
    const int openedBefore = signInOpened;

    ModalRecorder boxes;
    ASSERT_TRUE(m_service.expireSessionsAndTokens()) << m_service.output.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
              QStringLiteral("The service ended your sign-in: the session expired after 3 seconds without use: sign "
                             "in again. The capture \"%1\" is not followed until you sign in again. The service may "
                             "still be computing it, or have finished it.\n\nNothing is lost: the capture's photos "
                             "are kept. Sign in again: the capture is then followed again and its result opens here.")
                  .arg(name)
                  .toStdString());
    EXPECT_FALSE(bridge->IsSignedIn());
    EXPECT_FALSE(m_wizard->IsFollowingJob());
    EXPECT_TRUE(m_wizard->IsJobAwaitingSignIn());
    EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    // The photo page offers no sign-in: the sign-in window opens after the box.
    EXPECT_TRUE(WaitFor([&] { return signInOpened == openedBefore + 1; }, 10000)) << signInOpened;

    // The job ends at the service while nobody is signed in.
    const qsizetype endedBefore = ended();
    ASSERT_TRUE(WriteFixtureFile(m_go, {}));
    ASSERT_TRUE(WaitFor([&] { return ended() > endedBefore; }, 30000)) << m_service.output.toStdString();
    // Nothing of the result is written meanwhile: its name is held by the
    // empty file taken at its launch.
    EXPECT_TRUE(QFileInfo(expected).isFile()) << "the name is not held";
    EXPECT_EQ(QFileInfo(expected).size(), 0) << "the name is not held, or the result was written";

    // Signed in again: the same job is followed and its result opens.
    ASSERT_TRUE(SignInTheClient(m_service, kLimitsEmail, kLimitsPassword));
    emit bridge->signalSignedIn();
    EXPECT_TRUE(WaitFor([&] { return window->GetKernel()->GetDocumentName().ToQString() == expected; }, 60000))
        << window->GetKernel()->GetDocumentName().ToQString().toStdString()
        << "; service: " << (m_service.readOutput(), m_service.output).toStdString();
    EXPECT_TRUE(QFileInfo(expected).isFile());
    EXPECT_FALSE(m_wizard->IsJobAwaitingSignIn());
    EXPECT_EQ(TaveloreCount(), tavelores) << "the capture was submitted again";
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();
  }
}

// A session expired during a Mesh Quality job: the start page offers the
// sign-in; reached through Create a New Capture, whose photo dialog is
// cancelled after it, the sign-in follows the same job again and its result
// opens beside the photos it was asked for, with them.
TEST_F(WizardServiceLimits, AJobFollowedAgainThroughANewCapturesSignInOpensBesideItsPhotos) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--session-idle"), QStringLiteral("3")}));
  int signInOpened = 0;
  CdnKVWizard::SetSignInOpener([&] { ++signInOpened; });
  auto resetOpener = qScopeGuard([] { CdnKVWizard::SetSignInOpener(nullptr); });
  CfcApp* window = GetMainWindow();
  jsinterop* bridge = ClientBridge();
  const QString photos = m_root + QStringLiteral("/photos");
  const QString expected = photos + QStringLiteral("/Bowl fine.3dp");
  const auto ended = [&] { return (m_service.readOutput(), m_service.output).count(QStringLiteral(": done\n")); };
  // Signed in, the start page offers no sign-in.
  emit bridge->signalSignedIn();
  ASSERT_FALSE(m_wizard->Form().m_pLaService->text().contains(QStringLiteral("href=\"signin\"")))
      << m_wizard->Form().m_pLaService->text().toStdString();
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  ASSERT_NO_FATAL_FAILURE(HoldTheNextBatch());
  {
    ModalRecorder boxes;
    ASSERT_TRUE(RequestNewMesh(QStringLiteral("Bowl fine")));
    ASSERT_NO_FATAL_FAILURE(WaitForTheHeldBatch());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  const int tavelores = TaveloreCount();
  ModalRecorder boxes;
  ASSERT_TRUE(m_service.expireSessionsAndTokens()) << m_service.output.toStdString();
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  ASSERT_TRUE(m_wizard->IsJobAwaitingSignIn());
  // The box's sign-in is offered at once: the photo page has none.
  EXPECT_TRUE(WaitFor([&] { return signInOpened == 1; }, 10000)) << signInOpened;

  // Back on the start page, its line offers the sign-in.
  m_wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
  EXPECT_TRUE(m_wizard->Form().m_pOnlineF->isVisibleTo(m_wizard));
  EXPECT_TRUE(m_wizard->Form().m_pLaService->text().contains(QStringLiteral("href=\"signin\"")))
      << m_wizard->Form().m_pLaService->text().toStdString();

  EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();

  // Create a New Capture (its save question answered No) empties the
  // project and asks for the sign-in first.
  {
    ModalRecorder saveQuestion;
    GetCommandHandler()->CreateNewCapture();
  }
  EXPECT_EQ(signInOpened, 2);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 0);
  const qsizetype endedBefore = ended();
  ASSERT_TRUE(WriteFixtureFile(m_go, {}));
  ASSERT_TRUE(WaitFor([&] { return ended() > endedBefore; }, 30000)) << m_service.output.toStdString();

  // Signed in, the photo dialog that follows is cancelled.
  ModalRecorder later;
  ASSERT_TRUE(SignInTheClient(m_service, kLimitsEmail, kLimitsPassword));
  auto cancelled = AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    return true;
  });
  emit bridge->signalSignedIn();
  EXPECT_EQ(*cancelled, 1);
  EXPECT_TRUE(WaitFor([&] { return window->GetKernel()->GetDocumentName().ToQString() == expected; }, 60000))
      << window->GetKernel()->GetDocumentName().ToQString().toStdString()
      << "; service: " << (m_service.readOutput(), m_service.output).toStdString();
  EXPECT_TRUE(QFileInfo(expected).isFile());
  EXPECT_EQ(ShotFiles(), (QStringList{photos + QStringLiteral("/l0.jpg"), photos + QStringLiteral("/l1.jpg"),
                                      photos + QStringLiteral("/l2.jpg")}));
  EXPECT_EQ(TaveloreCount(), tavelores) << "the capture was submitted again";
  EXPECT_TRUE(later.boxes.empty()) << later.boxes.front().text.toStdString();
}

// A Mesh Quality on a capture saved in a folder that cannot be written, its
// photos in one that can: the capture is saved before it is sent, so the
// refusal comes before any photo goes up, naming that folder, and Create
// Project is offered.
TEST_F(WizardServiceLimits, ANewMeshOfACaptureInAnUnwritableFolderIsRefusedBeforeAnythingIsSent) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({}));
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  const QString folder = m_root + QStringLiteral("/readonly");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString bowl = folder + QStringLiteral("/Bowl.3dp");
  ASSERT_TRUE(GetCommandHandler()->SaveProject(false, bowl, 0));
  ASSERT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), bowl);
  const int tavelores = TaveloreCount();
  WizardLockedFolder lock(folder);
  if (lock.Unlocked()) GTEST_SKIP() << "no folder can be made unwritable here";
  ModalRecorder boxes;
  EXPECT_FALSE(RequestNewMesh(QStringLiteral("Bowl fine")));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("it is saved first in its file in the folder\n") + folder))
      << boxes.boxes[0].text.toStdString();
  EXPECT_FALSE(boxes.boxes[0].text.contains(QStringLiteral("choose another folder")));
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1) << "no page with a way on";
  EXPECT_TRUE(m_wizard->Form().m_pBLaunchStitch->isVisible());
  EXPECT_FALSE(m_wizard->IsFollowingJob());
  EXPECT_EQ(TaveloreCount(), tavelores) << "something was sent";
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), bowl);
}

// A capture computed while the user works on another project in the
// editor: its result opens under the name typed for it, beside its own
// photos, not as a tilde copy of the project open then.
TEST_F(WizardServiceLimits, ACaptureComputedWhileAnotherProjectIsOpenOpensUnderItsTypedName) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({}));
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  CfcApp* window = GetMainWindow();
  const QString bowl = window->GetKernel()->GetDocumentName().ToQString();

  // File > Create Capture, Garden's photos; its job waits.
  ASSERT_NO_FATAL_FAILURE(HoldTheNextBatch());
  const QString garden = m_root + QStringLiteral("/garden");
  ASSERT_TRUE(CreateCaptureOf(garden, QStringLiteral("g"), 72, QString(), nullptr));
  {
    ModalRecorder boxes;
    PressCreateProject(QStringLiteral("Garden"));
    ASSERT_NO_FATAL_FAILURE(WaitForTheHeldBatch());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  // Back to the editor while the job is computed, and Bowl opened there.
  ASSERT_TRUE(m_wizard->IsFollowingJob());
  m_wizard->close();
  ASSERT_TRUE(WaitFor([&] { return window->isVisible() && !m_wizard->isVisible(); }, 10000));
  ASSERT_TRUE(m_wizard->IsFollowingJob());
  {
    ModalRecorder boxes;
    GetSceneManager()->OpenProjectFile(CdnString(bowl));
  }
  ASSERT_EQ(window->GetKernel()->GetDocumentName().ToQString(), bowl);

  // The job ends: Garden opens as Garden, beside its photos.
  ModalRecorder boxes;
  ASSERT_TRUE(WriteFixtureFile(m_go, {}));
  const QString expected = garden + QStringLiteral("/Garden.3dp");
  EXPECT_TRUE(WaitFor([&] { return window->GetKernel()->GetDocumentName().ToQString() == expected; }, 60000))
      << window->GetKernel()->GetDocumentName().ToQString().toStdString();
  EXPECT_TRUE(QFileInfo(expected).isFile());
  EXPECT_FALSE(QFileInfo::exists(CdnKVWizard::FreeResultPath(bowl)));
  EXPECT_EQ(ShotFiles(), (QStringList{garden + QStringLiteral("/g0.jpg"), garden + QStringLiteral("/g1.jpg"),
                                      garden + QStringLiteral("/g2.jpg")}));
}

// Two captures of other photos of the same names, each from a folder that
// cannot be written, into one chosen folder through the service: each goes
// into a folder of its own there, computed from and showing its own photos,
// the first one's folder left as it was.
TEST_F(WizardServiceLimits, TwoCapturesOfPhotosOfTheSameNamesIntoOneFolderEachKeepTheirOwn) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({}));
  const QString chosen = m_root + QStringLiteral("/chosen");
  ASSERT_TRUE(QDir().mkpath(chosen));
  CfcApp* window = GetMainWindow();
  struct Capture {
    QString photos, folder;
    int size;
  };
  const Capture captures[] = {{m_root + QStringLiteral("/first"), chosen + QStringLiteral("/Pot"), 64},
                              {m_root + QStringLiteral("/second"), chosen + QStringLiteral("/Pot 2"), 80}};
  std::vector<std::unique_ptr<WizardLockedFolder>> locks;
  QStringList firstFolder;
  for (const Capture& capture : captures) {
    SCOPED_TRACE(capture.folder.toStdString());
    locks.emplace_back();
    if (!CreateCaptureOf(capture.photos, QStringLiteral("p"), capture.size, chosen, &locks.back()))
      GTEST_SKIP() << "no folder can be made unwritable here";
    ModalRecorder boxes;
    PressCreateProject(QStringLiteral("Pot"));
    const QString expected = capture.folder + QStringLiteral("/Pot.3dp");
    ASSERT_TRUE(WaitFor(
        [&] { return !m_wizard->isVisible() && window->GetKernel()->GetDocumentName().ToQString() == expected; },
        60000))
        << window->GetKernel()->GetDocumentName().ToQString().toStdString()
        << "; service: " << (m_service.readOutput(), m_service.output).toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    // Its shots name its own photos, fetched into its folder with their bytes.
    const QStringList shots = ShotFiles();
    ASSERT_EQ(shots.size(), 3);
    for (const QString& shot : shots) {
      EXPECT_EQ(QFileInfo(shot).absolutePath(), capture.folder) << shot.toStdString();
      EXPECT_EQ(LimitsFileBytes(shot), LimitsFileBytes(capture.photos + QLatin1Char('/') + QFileInfo(shot).fileName()))
          << shot.toStdString();
    }
    if (firstFolder.isEmpty()) {
      firstFolder = LimitsEntries(captures[0].folder);
    } else {
      EXPECT_EQ(LimitsEntries(captures[0].folder), firstFolder) << "the first capture's folder changed";
      EXPECT_EQ(LimitsFileBytes(captures[0].folder + QStringLiteral("/p0.jpg")),
                LimitsFileBytes(captures[0].photos + QStringLiteral("/p0.jpg")));
    }
  }
  EXPECT_EQ(LimitsEntries(chosen), (QStringList{QStringLiteral("Pot"), QStringLiteral("Pot 2")}));
}

// A capture refused by the service whose photos' folder cannot be written:
// the folder made for it in the chosen one goes again, the chosen folder
// holding what it held; a file the user puts into such a folder keeps it.
TEST_F(WizardServiceLimits, ARefusedCaptureLeavesNoFolderItMadeForItself) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--max-job-files"), QStringLiteral("1")}));
  const QString chosen = m_root + QStringLiteral("/chosen");
  ASSERT_TRUE(QDir().mkpath(chosen));
  {
    QFile mine(chosen + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  }
  std::unique_ptr<WizardLockedFolder> lock;
  if (!CreateCaptureOf(m_root + QStringLiteral("/locked"), QStringLiteral("p"), 64, chosen, &lock))
    GTEST_SKIP() << "no folder can be made unwritable here";
  for (const bool userFile : {false, true}) {
    SCOPED_TRACE(userFile ? "a file of the user's in the folder" : "an empty folder");
    ModalRecorder boxes;
    if (userFile) {
      // The user's file is put into the capture's folder while it is made.
      boxes.onBox = [&] {
        QFile theirs(chosen + QStringLiteral("/Pot/theirs.txt"));
        if (!theirs.exists() && QFileInfo(chosen + QStringLiteral("/Pot")).isDir()) theirs.open(QIODevice::WriteOnly);
      };
    }
    PressCreateProject(QStringLiteral("Pot"));
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("The service refused the capture: ")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    if (userFile)
      EXPECT_EQ(LimitsEntries(chosen + QStringLiteral("/Pot")), QStringList{QStringLiteral("theirs.txt")});
    else
      EXPECT_EQ(LimitsEntries(chosen), QStringList{QStringLiteral("notes.txt")});
  }
}

// A new mesh or a resubmission asked from the editor of a capture whose
// folder cannot be written: the refusal comes before anything is sent, and
// after it the window is on the photo page with Create Project, never on a
// processing page without a job; there Create Project asks for the new mesh
// again, which, the folder writable again, is computed and opens.
TEST_F(WizardServiceLimits, ARequestRefusedForAnUnwritableFolderLeavesCreateProject) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({}));
  ASSERT_NO_FATAL_FAILURE(OpenBowl());
  for (const bool newMesh : {true, false}) {
    SCOPED_TRACE(newMesh ? "Mesh Quality" : "resubmission");
    const QString bowl = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
    const int tavelores = TaveloreCount();
    {
      WizardLockedFolder lock(QFileInfo(bowl).absolutePath());
      if (lock.Unlocked()) GTEST_SKIP() << "no folder can be made unwritable here";
      ModalRecorder boxes;
      if (newMesh) {
        EXPECT_FALSE(RequestNewMesh(QStringLiteral("Bowl fine")));
      } else {
        // The editor's Submit for Processing, its confirmation answered.
        GetMainWindow()->HideEditor();
        m_commands->SubmitCapture(QFileInfo(bowl).completeBaseName(), QStringList());
      }
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("that folder cannot be written")))
          << boxes.boxes[0].text.toStdString();
      EXPECT_TRUE(m_wizard->isVisible());
      EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1) << "no page with a way on";
      EXPECT_TRUE(m_wizard->Form().m_pBLaunchStitch->isVisible());
      EXPECT_TRUE(m_wizard->Form().m_pBLaunchStitch->isEnabled());
      EXPECT_FALSE(m_wizard->IsFollowingJob());
      EXPECT_EQ(TaveloreCount(), tavelores) << "something was sent";
      EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), bowl);
    }
    if (!newMesh) break;
    // Create Project on that page asks for the refused new mesh again.
    ModalRecorder boxes;
    PressCreateProject(QStringLiteral("Bowl fine"));
    const QString expected = QFileInfo(bowl).absolutePath() + QStringLiteral("/Bowl fine.3dp");
    ASSERT_TRUE(WaitFor([&] { return GetMainWindow()->GetKernel()->GetDocumentName().ToQString() == expected; }, 60000))
        << GetMainWindow()->GetKernel()->GetDocumentName().ToQString().toStdString()
        << "; service: " << (m_service.readOutput(), m_service.output).toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_EQ(TaveloreCount(), tavelores + 1);
  }
}

// The session expires at the service while a new capture's photos are sent:
// the box says the service's reason, and the asset made for the capture,
// which the ended session could not delete, goes once the member has signed
// in again, so that My corner lists no capture being computed for good.
TEST_F(WizardServiceLimits, ASessionExpiredDuringTheUploadSaysWhyAndLeavesNoAsset) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--session-idle"), QStringLiteral("3")}));
  jsinterop* bridge = ClientBridge();
  const auto assets = [&] {
    const service_test::HttpReply reply =
        service_test::Fetch("GET", QUrl(m_service.webBase() + QStringLiteral("/Pindle/v1/GetMyAssets?afc=") +
                                        bridge->AFC() + QStringLiteral("&session=") + bridge->SessionID()));
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSETS")).toArray().size();
  };
  ASSERT_EQ(assets(), 0);
  // The sessions expire once the first photo is sent.
  CkvVexholmWebBlackBox* client = m_wizard->GetCloudClient();
  ASSERT_NE(client, nullptr);
  bool expired = false;
  const QMetaObject::Connection expiry =
      QObject::connect(client, &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
        if (current == 1 && !expired) expired = m_service.expireSessionsAndTokens();
      });
  auto disconnect = qScopeGuard([&] { QObject::disconnect(expiry); });
  // The submit dialog answered Create, then, signed out (offering Sign In),
  // Cancel.
  int dialogs = 0;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto& form = dialog->Form();
    if (!form.m_pPBSignIn->isHidden()) {
      ++dialogs;
      form.m_pPBCancel->click();
      return true;
    }
    if (dialogs == 0) {
      ++dialogs;
      form.m_pLeProjectName->setText(QStringLiteral("Bowl"));
      form.m_pLeTags->setText(QStringLiteral("clay"));
      form.m_pTeDescription->setPlainText(QStringLiteral("A clay bowl"));
      form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Aircraft")));
      form.m_pPBWait->click();
    }
    return false;
  });
  {
    ModalRecorder boxes;
    m_wizard->on_m_pBLaunchStitch_clicked();
    ASSERT_TRUE(expired) << (m_service.readOutput(), m_service.output).toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
              "The service ended your sign-in: the session expired after 3 seconds without use: sign in again.\n\n"
              "The capture was not submitted. Please sign in again, then press Create. Nothing is lost: the "
              "capture's photos, name, tags and description are kept.");
  }
  EXPECT_EQ(dialogs, 2);
  EXPECT_FALSE(bridge->IsSignedIn());
  EXPECT_FALSE(m_wizard->IsFollowingJob());
  ASSERT_TRUE(SignInTheClient(m_service, kLimitsEmail, kLimitsPassword));
  EXPECT_EQ(assets(), 0) << "the asset made for the capture stayed";
}

// A photo the storage refuses for the member's share of the photos being
// received: the capture's box says the storage's reason, no job is started
// and the capture stays on its photo page with its photos.
TEST_F(WizardServiceLimits, APhotoTheStorageRefusesForTheMembersShareSaysTheReason) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard({QStringLiteral("--max-photos-receiving"), QStringLiteral("1")}));
  // A photo of noise, whose file is larger than the share.
  const QString large = m_root + QStringLiteral("/photos/noise.jpg");
  const std::string command =
      "convert -size 1400x1050 xc:gray +noise Random -quality 100 '" + large.toStdString() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_GT(QFileInfo(large).size(), 1 << 20);
  ASSERT_TRUE(m_wizard->AddPhotos({large}));
  ASSERT_EQ(TestDatabase()->GetShotIterator().Count(), 4);
  ModalRecorder boxes;
  PressCreateProject(QStringLiteral("Bowl"));
  ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 30000));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const QString text = boxes.boxes[0].text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("The service refused the capture: the requests you are sending announce "
                                     "more body bytes at once than the 1048576 one sender may be sending at "
                                     "this service")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Press Create Project to submit it again."))) << text.toStdString();
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 4);
  EXPECT_FALSE(m_wizard->IsFollowingJob());
  m_service.readOutput();
  EXPECT_FALSE(m_service.output.contains(QStringLiteral("processing started"))) << m_service.output.toStdString();
}

#endif
