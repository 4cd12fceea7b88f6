// The sign-in window on a desktop with a window manager (openbox, on a
// display of the test's own), the client signed in to the service program
// zp-service: the service ended the session, the user asks for Mesh Quality
// in the maximised editor, answers the box that says so with a click, and
// the sign-in window that follows comes above the editor with the focus, as
// the window manager stacks and focuses it, read from the X server.
#include "DesktopDisplay.h"
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace zp;

namespace {

constexpr const char* kSignInEmail = "sol@example.org";
constexpr const char* kSignInPassword = "sign-in-front-205";

std::string g_signInDesktopError;

// The running sign-in program this process started; 0 while there is none.
long SignInProgramOfThisProcess() {
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool number = false;
    const long pid = entry.toLong(&number);
    if (!number) continue;
    std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
    const std::size_t close = line.rfind(')');
    const std::size_t open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "CobaltineSignIn") return pid;
  }
  return 0;
}

// What the observer read of the sign-in window once the window manager had
// settled it.
struct SeenSignIn {
  bool found = false;
  bool settled = false;
  bool aboveEditor = false;
  bool focused = false;
  std::string stacking;
};

class DesktopSignIn : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_signInDesktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() {
    service.reset();
    desktop::StopWindowManager();
  }

  void SetUp() override {
    ASSERT_TRUE(g_signInDesktopError.empty()) << "no desktop for the test: " << g_signInDesktopError;
    TestApp();
    root = TestRoot().path() + QStringLiteral("/desktop-sign-in");
    if (!service) {
      ASSERT_NO_FATAL_FAILURE(StartServiceAndClient());
    }
    ASSERT_NO_FATAL_FAILURE(ShowTheEditorOnAnEmptyProject(wizard, editor, commands));
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible() && desktop::IsManaged(editor->winId()); }, 15000));
  }
  void TearDown() override { commands.reset(); }

  void StartServiceAndClient() {
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/password"), QByteArray(kSignInPassword) + "\n"));
    service = std::make_unique<service_test::ServiceProcess>();
    ASSERT_TRUE(service->start(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--storage-port"), QStringLiteral("0"),
         QStringLiteral("--data"), root + QStringLiteral("/data"), QStringLiteral("--member-email"),
         QString::fromLatin1(kSignInEmail), QStringLiteral("--password-file"), root + QStringLiteral("/password")},
        {}))
        << service->errors.toStdString();
    SetTestWizardOnline(true);
    PointClientAtMember(*service, kSignInEmail, QStringLiteral("Sol"));
    ASSERT_NE(QuietTestWizard(), nullptr);
    ASSERT_NO_FATAL_FAILURE(SignIn());
  }
  // The bridge signed in with a fresh session of the member's.
  static void SignIn() {
    ASSERT_TRUE(SignInTheClient(*service, kSignInEmail, kSignInPassword));
  }

  static std::unique_ptr<service_test::ServiceProcess> service;
  QString root;
  CdnKVWizard* wizard = nullptr;
  CfcApp* editor = nullptr;
  std::unique_ptr<CdnKVCommandWizard> commands;
};

std::unique_ptr<service_test::ServiceProcess> DesktopSignIn::service;

TEST_F(DesktopSignIn, TheSignInWindowOfMeshQualityComesAboveTheMaximisedEditorWithTheFocus) {
  const unsigned long editorWindow = editor->winId();
  desktop::SetMaximized(editorWindow, true);
  ASSERT_TRUE(WaitFor([&] { return desktop::IsMaximized(editorWindow); }, 15000)) << "the editor is not maximised";

  // Signed out, then signed in with a session the service ended meanwhile:
  // each asks its box, then opens the sign-in window.
  const struct {
    const char* name;
    bool signedOut;
    const char* box;
  } cases[] = {{"signed out", true, "Please sign in."},
               {"a session the service ended", false, "The service ended your sign-in"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The user works in the editor: a click in it.
    const desktop::Rect area = desktop::FrameOf(editorWindow);
    desktop::Click(area.x + area.width / 2, area.y + area.height / 2);
    ASSERT_TRUE(WaitFor([&] { return desktop::FocusedWindow() == editorWindow; }, 15000)) << "the editor has no focus";
    jsinterop* bridge = editor->GetJsInterop();
    ASSERT_NE(bridge, nullptr);
    if (c.signedOut) {
      bridge->DoLogout();
      ASSERT_FALSE(bridge->IsSignedIn());
    } else {
      ASSERT_NO_FATAL_FAILURE(SignIn());
      // The service ends the session meanwhile (it no longer knows it).
      bridge->SetSessionID(QStringLiteral("sess-the-service-ended"));
    }

    // The box saying so is answered by the user's click on its button, where
    // the window manager placed it (clicked again should a click have gone
    // astray); the X connection is the observer's once the box has gone
    // (the client's thread then waits for the sign-in program).
    struct BoxAnswer {
      QString text;
      std::atomic<bool> answered{false};
      bool finished = false;
      QPointer<QWidget> clicked;
      int sinceClick = 0;
    };
    const auto box = std::make_shared<BoxAnswer>();
    AnswerModal([box](QWidget* modal) {
      if (box->finished) return true;
      auto* shownBox = qobject_cast<QMessageBox*>(modal);
      if (!shownBox || !shownBox->isVisible() || !desktop::IsManaged(shownBox->winId())) return false;
      if (box->clicked == shownBox && ++box->sinceClick < 100) return false;
      QAbstractButton* button = shownBox->button(QMessageBox::Yes);
      if (!button) button = shownBox->defaultButton();
      if (!button && !shownBox->buttons().isEmpty()) button = shownBox->buttons().first();
      desktop::Rect area;
      for (const desktop::ClientWindow& shown : desktop::ProcessWindows(QCoreApplication::applicationPid()))
        if (shown.id == shownBox->winId()) area = shown.area;
      if (!button || area.width == 0) return false;
      box->text = shownBox->text();
      const QPoint at = button->mapTo(shownBox, button->rect().center());
      box->clicked = shownBox;
      box->sinceClick = 0;
      if (!shownBox->button(QMessageBox::Yes)) box->answered = true;
      desktop::Click(area.x + at.x(), area.y + at.y());
      return false;
    });
    SeenSignIn seen;
    std::atomic<bool> done{false};
    std::thread observer([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      const auto waiting = [&] { return !done && std::chrono::steady_clock::now() < end; };
      while (waiting() && !box->answered)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      long program = 0;
      while (waiting() && !(program = SignInProgramOfThisProcess()))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      unsigned long window = 0;
      while (waiting() && program && !window) {
        for (const desktop::ClientWindow& shown : desktop::ProcessWindows(program))
          if (shown.title == "Zelvo Pindle" && desktop::IsManaged(shown.id)) window = shown.id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      seen.found = window != 0;
      if (!window) {
        seen.stacking = "program " + std::to_string(program) + ", its windows:";
        for (const desktop::ClientWindow& shown : desktop::ProcessWindows(program))
          seen.stacking += " \"" + shown.title + "\"";
      }
      // Read once the stacking and the focus read the same on five polls in a row.
      std::string last;
      for (int same = 0; window && waiting() && same < 5;) {
        std::string now;
        for (const unsigned long stacked : desktop::Stacking())
          now += std::to_string(stacked) + ",";
        now += "|" + std::to_string(desktop::FocusedWindow());
        same = now == last ? same + 1 : 0;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (window) {
        seen.settled = waiting();
        seen.stacking = last;
        seen.aboveEditor = desktop::IsAbove(window, editorWindow);
        const unsigned long focus = desktop::FocusedWindow();
        for (const desktop::ClientWindow& shown : desktop::ProcessWindows(program))
          seen.focused = seen.focused || shown.id == focus;
      }
      // The user closes the sign-in window: the client goes on (also after a
      // wait that found nothing, should the program have come late).
      if (!program) program = SignInProgramOfThisProcess();
      if (program) ::kill(static_cast<pid_t>(program), SIGTERM);
    });

    // The sign-in program reads the client's settings (the service's address)
    // where this process keeps them.
    const QString settings = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Brinmark/Zelvo Pindle"), QStringLiteral("ADT_CONFIG"))
                                 .fileName();
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir::cleanPath(QFileInfo(settings).absolutePath() + "/../..")));
    GetCommandHandler()->RequestNewMesh();
    if (configHome.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", configHome);
    done = true;
    box->finished = true;
    observer.join();
    EXPECT_TRUE(box->text.contains(QLatin1String(c.box))) << box->text.toStdString();
    ASSERT_TRUE(seen.found) << "no sign-in window; " << seen.stacking;
    EXPECT_TRUE(seen.settled) << "the windows kept changing: " << seen.stacking;
    EXPECT_TRUE(seen.aboveEditor) << "the sign-in window is behind the editor: " << seen.stacking;
    EXPECT_TRUE(seen.focused) << "the sign-in window has no focus: " << seen.stacking;
    EXPECT_TRUE(editor->isVisible()) << "the scene stays open";
  }
}

}  // namespace

#endif
