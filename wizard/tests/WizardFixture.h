// What the fixtures of the wizard's and the desktop tests share: a private
// temporary folder, files of the test, a folder nobody may write in, the
// folder dialog answered, and the client signed in to the service program
// zp-service.
#pragma once

#include "WizardServiceSupport.h"
#include "WizardTestSupport.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <memory>

// TMPDIR pointed at <root>/tmp, the client's private folder made in it; the
// value TMPDIR had (null when it was unset), for RestoreTemporaryFolder.
inline QByteArray UseTemporaryFolderIn(const QString& root) {
  const QString temporary = root + QStringLiteral("/tmp");
  QDir().mkpath(temporary + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid()));
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", temporary.toLocal8Bit());
  return saved;
}

inline void RestoreTemporaryFolder(const QByteArray& saved) {
  if (saved.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", saved);
}

// A file of the test written whole (made executable when asked): false when
// it could not be.
inline bool WriteFixtureFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  file.close();
  return !executable || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A batch program for the service that holds (at half of its first step)
// while the file named by $<prefix>_HOLD exists, then runs $<prefix>_BATCH.
inline QByteArray HeldBatchScript(const QByteArray& prefix) {
  QByteArray script =
      "#!/bin/sh\n"
      "progress=\"\"; previous=\"\"\n"
      "for a in \"$@\"; do [ \"$previous\" = --progress ] && progress=\"$a\"; "
      "previous=\"$a\"; done\n"
      "if [ -e \"$@HOLD\" ]; then\n"
      "  printf '5\\n0.5\\n1\\n' > \"$progress\"\n"
      "  while [ -e \"$@HOLD\" ]; do sleep 0.1; done\n"
      "fi\n"
      "exec \"$@BATCH\" \"$@\"\n";
  return script.replace("@HOLD", prefix + "_HOLD").replace("@BATCH", prefix + "_BATCH");
}

// A folder nobody may write in while this lives, the superuser included: a
// plain user loses the write permission, the superuser meets the file
// system's immutable flag. Unlocked() when neither can be had here.
class WizardLockedFolder {
public:
  explicit WizardLockedFolder(const QString& path) : m_path(path) {
    m_locked = ::geteuid() != 0 ? QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner)
                                : SetImmutable(true);
    // Only a write that really fails counts.
    if (m_locked && QFile(QDir(path).filePath(QStringLiteral(".probe"))).open(QIODevice::WriteOnly)) {
      QFile::remove(QDir(path).filePath(QStringLiteral(".probe")));
      Unlock();
    }
  }
  ~WizardLockedFolder() { Unlock(); }
  WizardLockedFolder(const WizardLockedFolder&) = delete;
  WizardLockedFolder& operator=(const WizardLockedFolder&) = delete;
  bool Unlocked() const { return !m_locked; }

private:
  bool SetImmutable(bool on) {
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  void Unlock() {
    if (!m_locked) return;
    m_locked = false;
    if (::geteuid() != 0)
      QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    else
      SetImmutable(false);
  }

  QString m_path;
  bool m_locked = false;
};

// Each folder dialog that comes up modal while this runs (from Start() to
// Stop()) handed once to answer, then accepted when it returns true, else
// rejected (queued, as a user's click); a Start() answers again the dialog
// answered last.
class FolderDialogAnswer {
public:
  explicit FolderDialogAnswer(std::function<bool(QFileDialog&)> answer) : m_answer(std::move(answer)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog == m_answered) return;
      m_answered = dialog;
      QMetaObject::invokeMethod(dialog, m_answer(*dialog) ? "accept" : "reject", Qt::QueuedConnection);
    });
  }
  // The dialog answered with the folder.
  static FolderDialogAnswer Choosing(const QString& folder) {
    return FolderDialogAnswer([folder](QFileDialog& dialog) {
      dialog.setDirectory(folder);
      return true;
    });
  }
  void Start() {
    m_answered = nullptr;
    m_timer.start(10);
  }
  void Stop() { m_timer.stop(); }

private:
  std::function<bool(QFileDialog&)> m_answer;
  QPointer<QFileDialog> m_answered;
  QTimer m_timer;
};

// The boxes asked one question, whether to save the changes to the project
// (its file name), and it was declined.
inline void ExpectTheSaveQuestionDeclinedOnce(const ModalRecorder& boxes, const QString& project, int declined) {
  QString asked;
  for (const ModalRecorder::Box& box : boxes.boxes)
    asked += QStringLiteral("\n") + box.title + QStringLiteral(": ") + box.text;
  ASSERT_EQ(boxes.boxes.size(), 1u) << "the save question was not asked once:" << asked.toStdString();
  EXPECT_EQ(boxes.boxes.front().text, QStringLiteral("Do you want to save the changes to %1?").arg(project));
  EXPECT_EQ(declined, 1) << "the question had no No";
}

// The client of this process pointed at the service as the member (its
// e-mail address and user name in the settings).
inline void PointClientAtMember(const service_test::ServiceProcess& service, const char* email,
                                const QString& userName) {
  PointClientAtService(service);
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(email));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), userName);
}

// The client's jobs followed every 50 ms, the wizard online, the production
// version.
inline void UseServiceClient() {
  zp::CdnKVWizard::SetCloudClientSetup([](zp::CkvVexholmWebBlackBox& client) { client.SetPollInterval(50); });
  SetTestWizardOnline(true);
  zp::SetProductionVersion(true);
}

// The wizard's captures computed by the service, as the user leaves local
// processing unticked.
inline ::testing::AssertionResult ChooseCloudProcessing(zp::CdnKVWizard& wizard) {
  wizard.Form().m_pCbLocal->setChecked(false);
  wizard.on_m_pCbLocal_clicked();
  if (wizard.GetProcessingMode() != zp::CdnKVWizard::kModeCloud)
    return ::testing::AssertionFailure() << "the wizard is not in cloud mode";
  return ::testing::AssertionSuccess();
}

// The test's wizard in cloud mode, reached by the commands as the program's
// main installs it, hidden behind the editor window shown on an empty
// project.
inline void ShowTheEditorOnAnEmptyProject(zp::CdnKVWizard*& wizard, zp::CfcApp*& editor,
                                          std::unique_ptr<zp::CdnKVCommandWizard>& commands) {
  wizard = TestWizard();
  ASSERT_NE(wizard, nullptr);
  commands = std::make_unique<zp::CdnKVCommandWizard>(*wizard);
  editor = zp::GetMainWindow();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(ChooseCloudProcessing(*wizard));
  ResetTestCapture();
  wizard->hide();
  editor->ShowEditor(true);
}

// The test's wizard, the boxes its construction shows recorded away.
inline zp::CdnKVWizard* QuietTestWizard() {
  ModalRecorder constructionBoxes;
  return TestWizard();
}

// The editor window's bridge to the service (null before the window).
inline zp::jsinterop* ClientBridge() { return zp::GetMainWindow() ? zp::GetMainWindow()->GetJsInterop() : nullptr; }

// The editor window's bridge signed in as the member through the service's
// sign-in page.
inline ::testing::AssertionResult SignInTheClient(const service_test::ServiceProcess& service, const char* email,
                                                  const char* password) {
  zp::jsinterop* bridge = ClientBridge();
  if (!bridge) return ::testing::AssertionFailure() << "no bridge";
  const auto [session, secure] =
      service_test::SignIn(service.webBase(), QString::fromLatin1(email), QString::fromLatin1(password));
  if (session.isEmpty()) return ::testing::AssertionFailure() << "the service refused the sign-in";
  bridge->SetSessionID(session);
  bridge->SetSecureSessionID(secure);
  if (!bridge->DoQueryMemberInfo() || !bridge->IsSignedIn())
    return ::testing::AssertionFailure() << "the bridge is not signed in";
  return ::testing::AssertionSuccess();
}

#if defined(DN_LOCAL_BATCH_PROGRAM)
// zp-service's arguments for the member on the data folder given (the
// password in <root>/password), its jobs run by the batch program beside the
// client.
inline QStringList BatchProgramServiceArguments(const QString& data, const QString& root, const char* email) {
  return {QStringLiteral("--port"),          QStringLiteral("0"),
          QStringLiteral("--data"),          data,
          QStringLiteral("--batch"),         QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
          QStringLiteral("--member-email"),  QString::fromLatin1(email),
          QStringLiteral("--password-file"), root + QStringLiteral("/password")};
}
#endif

// A test of the wizard against zp-service in a folder of its own below the
// test root (TMPDIR inside it), as the member with the e-mail address and
// password given; the service stopped and TMPDIR given back at its end.
class WizardServiceFixture : public ::testing::Test {
protected:
  WizardServiceFixture(const char* folder, const char* email, const char* password)
      : m_folder(QString::fromLatin1(folder)), m_email(email), m_password(password) {}

  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    m_root = TestRoot().path() + QLatin1Char('/') + m_folder;
    QDir(m_root).removeRecursively();
    m_savedTemp = UseTemporaryFolderIn(m_root);
  }
  void TearDown() override {
    m_commands.reset();
    zp::CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_started) m_service.stop();
    RestoreTemporaryFolder(m_savedTemp);
  }

  // zp-service with the limits given, its jobs run by the stand-in batch
  // program, which waits for the file <root>/batch.pid.go (made here: the
  // jobs end at once until it is removed); the client signed in, the wizard
  // (reached by the commands as main installs it) in cloud mode on an empty
  // capture.
  void StartServiceAndSignIn(const QStringList& limits, const char* batchProgram) {
    const QString password = m_root + QStringLiteral("/password");
    ASSERT_TRUE(WriteFixtureFile(password, QByteArray(m_password) + "\n"));
    m_go = m_root + QStringLiteral("/batch.pid.go");
    ASSERT_TRUE(WriteFixtureFile(m_go, {}));
    QStringList arguments{QStringLiteral("--port"),          QStringLiteral("0"),
                          QStringLiteral("--data"),          m_root + QStringLiteral("/data"),
                          QStringLiteral("--batch"),         QString::fromLocal8Bit(batchProgram),
                          QStringLiteral("--member-email"),  QString::fromLatin1(m_email),
                          QStringLiteral("--password-file"), password};
    arguments << limits;
    ASSERT_TRUE(m_service.start(arguments, {QStringLiteral("FAKE_BATCH_MODE=wait"),
                                            QStringLiteral("FAKE_BATCH_PID=") + m_root + QStringLiteral("/batch.pid")}))
        << m_service.output.toStdString() << m_service.errors.toStdString();
    m_started = true;
    PointClientAtMember(m_service, m_email, QStringLiteral("Ann"));
    UseServiceClient();
    m_wizard = QuietTestWizard();
    ASSERT_NE(m_wizard, nullptr);
    m_commands = std::make_unique<zp::CdnKVCommandWizard>(*m_wizard);
    ASSERT_TRUE(SignInTheClient(m_service, m_email, m_password))
        << (m_service.readOutput(), m_service.output).toStdString() << m_service.errors.toStdString();
    ResetTestCapture();
    zp::GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
  }

  // Create Project, the submit dialog answered with the name and Create.
  void PressCreateProject(const QString& name) {
    auto answered = AnswerSubmitDialog(name);
    m_wizard->on_m_pBLaunchStitch_clicked();
    EXPECT_EQ(*answered, 1);
  }

  const QString m_folder;
  const char* const m_email;
  const char* const m_password;
  service_test::ServiceProcess m_service;
  bool m_started = false;
  QByteArray m_savedTemp;
  QString m_root, m_go;
  zp::CdnKVWizard* m_wizard = nullptr;
  std::unique_ptr<zp::CdnKVCommandWizard> m_commands;
};
