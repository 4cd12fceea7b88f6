// The client program as a user without root runs it ("nobody" when the test
// runs as root), start after start, under openbox on a display of the test's
// own, its settings in a fresh home: each start goes through the start page
// to the editor, the user moves, resizes, maximizes and restores the windows
// and drags the tool bar, and the program is left by File > Quit or by the
// window manager's close. Every next start opens the start
// page, the editor (in its state) and the tool bar exactly where they were
// left, read from the X server; the start page shown again during a start
// comes back where it was, and closed it brings back the editor it came
// from; the tool bar of the first editor is over the 3D view, clear of the
// web panel beside it.
#include "DesktopDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace desktop {
// How a failed comparison prints a rectangle.
inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.x << ", " << rect.y << ") " << rect.width << " x " << rect.height;
}
}  // namespace desktop

namespace {

const std::string kWizardTitle = "Brinmark Zelvo Pindle";
const std::string kEditorPrefix = "Brinmark Zelvo Pindle - ";
const std::string kStripTitle = "Form";
// The web panel's dock beside the 3D view (its width when the window opens).
constexpr int kDockWidth = 535;
// The start page's "Create an Empty Project" button, in the wizard's client
// area (its layout is fixed).
constexpr int kEmptyProjectX = 142, kEmptyProjectY = 184;

// Polls the condition until it holds or the time-out; its last answer.
bool Eventually(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

desktop::Rect Position(const desktop::Rect& rect) { return {rect.x, rect.y, 0, 0}; }

bool Inside(const desktop::Rect& inner, const desktop::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The user the program runs as: "nobody" when the test runs as root.
bool StartsUser(uid_t* uid, gid_t* gid) {
  if (::geteuid() != 0) {
    *uid = ::geteuid();
    *gid = ::getegid();
    return true;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return false;
  *uid = nobody->pw_uid;
  *gid = nobody->pw_gid;
  return true;
}

// Gives the tree to the user (the test made it as root).
bool GiveStartsFilesTo(const QString& path, uid_t uid, gid_t gid) {
  if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0) return false;
  QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (::lchown(QFile::encodeName(it.next()).constData(), uid, gid) != 0) return false;
  return true;
}

std::string g_startsDesktopError;

class DesktopStarts : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_startsDesktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() { desktop::StopWindowManager(); }

  void SetUp() override {
    ASSERT_TRUE(g_startsDesktopError.empty()) << "no desktop for the test: " << g_startsDesktopError;
    ASSERT_TRUE(home.isValid());
    config = home.path() + QStringLiteral("/config");
    const QString folder = config + QStringLiteral("/Brinmark/Zelvo Pindle");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The usage-data question answered once, as by a user before.
    QSettings analytics(folder + QStringLiteral("/ADT_ANALYTICS.ini"), QSettings::IniFormat);
    analytics.setValue(QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    analytics.setValue(QStringLiteral("UserSettings/AllowAnalytics"), false);
    // The service out of reach (a closed loopback port): the start page
    // shows without a box.
    QSettings hosts(folder + QStringLiteral("/ADT_CONFIG.ini"), QSettings::IniFormat);
    const QString closed = QStringLiteral("http://127.0.0.1:1");
    for (const char* key : {"SiteHost", "ApiHost", "UploadUrl", "TaveloreApiBase"})
      hosts.setValue(QStringLiteral("WebPanel/Production/") + QLatin1String(key), closed);
    hosts.setValue(QStringLiteral("WebPanel/EventLogUrl"), closed);
    hosts.setValue(QStringLiteral("WebPanel/ClientIpProbe"), QStringLiteral("127.0.0.1:1"));
    hosts.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
    analytics.sync();
    hosts.sync();
    // The home and the display's cookie the user's, as a user without root
    // runs the program.
    ASSERT_TRUE(StartsUser(&uid, &gid)) << "no user \"nobody\"";
    const QString cookie = qEnvironmentVariable("XAUTHORITY");
    if (!cookie.isEmpty()) { ASSERT_TRUE(QFile::copy(cookie, home.path() + QStringLiteral("/.Xauthority"))); }
    ASSERT_TRUE(GiveStartsFilesTo(home.path(), uid, gid));
  }
  void TearDown() override {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }

  // Starts the program without arguments and waits for its start page, alone
  // on the screen (the start-up splash gone).
  void Start() {
    ++starts;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      env.remove(QString::fromLatin1(name));
    if (QFileInfo::exists(home.path() + QStringLiteral("/.Xauthority")))
      env.insert(QStringLiteral("XAUTHORITY"), home.path() + QStringLiteral("/.Xauthority"));
    process.setProcessEnvironment(env);
    if (::geteuid() == 0) {
      const uid_t asUid = uid;
      const gid_t asGid = gid;
      process.setChildProcessModifier([asUid, asGid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(asGid) != 0 || ::setuid(asUid) != 0) {
          static const char message[] = "cannot become the test's user\n";
          [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
          ::_exit(126);
        }
      });
    }
    process.setWorkingDirectory(home.path());
    process.setStandardOutputFile(home.path() + QStringLiteral("/out-%1.log").arg(starts));
    process.setStandardErrorFile(home.path() + QStringLiteral("/err-%1.log").arg(starts));
    process.start(QStringLiteral(DN_CLIENT_PROGRAM), QStringList());
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(Eventually([&] {
      const std::vector<desktop::ClientWindow> windows = Windows();
      return windows.size() == 1 && windows.front().title == kWizardTitle;
    })) << "the start page did not show alone";
    wizard = Find(kWizardTitle);
  }
  std::vector<desktop::ClientWindow> Windows() const {
    return desktop::ProcessWindows(static_cast<long>(process.processId()));
  }
  // The program's viewable window of that title (or title start); 0 without.
  unsigned long Find(const std::string& title, bool prefix = false) const {
    for (const desktop::ClientWindow& window : Windows())
      if (prefix ? window.title.rfind(title, 0) == 0 : window.title == title) return window.id;
    return 0;
  }
  desktop::Rect Area(unsigned long window) const {
    for (const desktop::ClientWindow& shown : Windows())
      if (shown.id == window) return shown.area;
    return {};
  }
  // Waits until the window manager and the client have taken what was sent:
  // the program's windows, their frames and the maximized state of each
  // read the same on five polls in a row, however long the change takes.
  void LetWindowsSettle() const {
    const auto read = [&] {
      std::string state;
      for (const desktop::ClientWindow& shown : Windows()) {
        const desktop::Rect frame = desktop::FrameOf(shown.id);
        state += ::testing::PrintToString(shown.id) + shown.title + ::testing::PrintToString(shown.area) +
                 ::testing::PrintToString(frame) + (desktop::IsMaximized(shown.id) ? "M" : "-") + ";";
      }
      return state;
    };
    std::string last;
    int same = 0;
    EXPECT_TRUE(Eventually([&] {
      const std::string now = read();
      same = now == last ? same + 1 : 0;
      last = now;
      return same >= 4;
    })) << "the windows kept changing: " << last;
  }
  // The start page's Create an Empty Project: the editor and its tool bar.
  void OpenTheEditor() {
    const desktop::Rect area = Area(wizard);
    desktop::Click(area.x + kEmptyProjectX, area.y + kEmptyProjectY);
    ASSERT_TRUE(Eventually([&] { return Find(kEditorPrefix, true) != 0 && Find(kStripTitle) != 0; }))
        << "the editor did not open from the start page";
    editor = Find(kEditorPrefix, true);
    strip = Find(kStripTitle);
  }
  // Drags the window by its title bar until its frame is at the position.
  void MoveFrameTo(unsigned long window, int x, int y) {
    const desktop::Rect target{x, y, 0, 0};
    desktop::Rect frame;
    for (int attempt = 0; attempt < 3 && Position(frame = desktop::FrameOf(window)) != target; ++attempt) {
      const desktop::Rect area = Area(window);
      const int grabX = area.x + 200, grabY = frame.y + (area.y - frame.y) / 2;
      desktop::Drag(grabX, grabY, grabX + x - frame.x, grabY + y - frame.y);
      Eventually([&] { return Position(desktop::FrameOf(window)) == target; }, 3000);
    }
    ASSERT_EQ(Position(desktop::FrameOf(window)), target) << "the window manager did not move the window";
  }
  // File > Quit in the editor's menu bar; the program ends with status 0.
  void QuitFromTheMenu() {
    const std::size_t before = Windows().size();
    const desktop::Rect area = Area(editor);
    desktop::Click(area.x + 20, area.y + 10);
    ASSERT_TRUE(Eventually([&] { return Windows().size() > before; })) << "the File menu did not open";
    desktop::PressKey(desktop::UpKey());  // the last entry: Quit
    desktop::PressKey(desktop::ReturnKey());
    WaitForTheEnd();
  }
  void CloseFromTheFrame(unsigned long window) {
    desktop::CloseFromFrame(window);
    WaitForTheEnd();
  }
  void WaitForTheEnd() {
    ASSERT_TRUE(process.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

public:
  // The fresh home and settings folder of the program, its process, the
  // start's count and its windows.
  QTemporaryDir home;
  QString config;
  QProcess process;
  uid_t uid = 0;
  gid_t gid = 0;
  int starts = 0;
  unsigned long wizard = 0, editor = 0, strip = 0;
};

TEST_F(DesktopStarts, EachWindowOpensWhereItWasLeftByEitherClose) {
  // First start: the start page centred, the editor maximized with its tool
  // bar over the 3D view, left of the web panel, below the menu bar.
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(MoveFrameTo(wizard, 120, 90));
  const desktop::Rect startPage = desktop::FrameOf(wizard);
  ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
  ASSERT_TRUE(Eventually([&] { return desktop::IsMaximized(editor); })) << "the first editor is not maximized";
  LetWindowsSettle();
  {
    const desktop::Rect area = Area(editor), bar = Area(strip);
    const desktop::Rect view{area.x, area.y + 20, area.width - kDockWidth, area.height - 20};
    EXPECT_TRUE(Inside(bar, view)) << "the tool bar " << ::testing::PrintToString(bar)
                                   << " is not over the 3D view beside the web panel, in "
                                   << ::testing::PrintToString(area);
  }

  // The user takes the editor out of its maximized state, moves it to the
  // top left, widens it and drags the tool bar; then File > Quit.
  desktop::SetMaximized(editor, false);
  ASSERT_TRUE(Eventually([&] { return !desktop::IsMaximized(editor) && Area(editor).width == 1024; }));
  LetWindowsSettle();
  ASSERT_NO_FATAL_FAILURE(MoveFrameTo(editor, 30, 20));
  {
    const desktop::Rect area = Area(editor);
    desktop::Drag(area.x + area.width, area.y + 300, area.x + area.width + 150, area.y + 300);
    ASSERT_TRUE(Eventually([&] { return Area(editor).width == 1024 + 150; })) << "the editor was not widened";
  }
  LetWindowsSettle();
  {
    // Widened, the editor gives the web panel its whole width back: the 3D
    // view beside it leaves the centred bar some 20 px on either side.
    const desktop::Rect bar = Area(strip);
    desktop::Drag(bar.x + 40, bar.y + 25, bar.x + 52, bar.y + 65);
    ASSERT_TRUE(Eventually(
        [&] {
          return Position(Area(strip)) == (desktop::Rect{bar.x + 12, bar.y + 40, 0, 0});
        }))
        << "the tool bar was not dragged: " << ::testing::PrintToString(Area(strip)) << ", from "
        << ::testing::PrintToString(bar);
  }
  const desktop::Rect editorFrame = desktop::FrameOf(editor), editorArea = Area(editor), toolBar = Area(strip);
  ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu());

  // Second start: all where they were; the user maximizes the editor, drags
  // the tool bar and closes the editor from its frame.
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(desktop::FrameOf(wizard), startPage);
  ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
  EXPECT_TRUE(Eventually([&] {
    return desktop::FrameOf(editor) == editorFrame && Area(editor) == editorArea && Area(strip) == toolBar;
  })) << "editor "
      << ::testing::PrintToString(desktop::FrameOf(editor)) << ", left " << ::testing::PrintToString(editorFrame)
      << "; tool bar " << ::testing::PrintToString(Area(strip)) << ", left " << ::testing::PrintToString(toolBar);
  LetWindowsSettle();
  EXPECT_FALSE(desktop::IsMaximized(editor));
  EXPECT_EQ(desktop::FrameOf(editor), editorFrame) << "the editor moved once shown";
  EXPECT_EQ(Area(strip), toolBar) << "the tool bar moved once shown";
  desktop::SetMaximized(editor, true);
  ASSERT_TRUE(Eventually([&] { return desktop::IsMaximized(editor) && Area(editor).width > editorArea.width; }));
  LetWindowsSettle();
  {
    const desktop::Rect bar = Area(strip);
    desktop::Drag(bar.x + 40, bar.y + 25, bar.x + 10, bar.y + 45);
    ASSERT_TRUE(Eventually(
        [&] {
          return Position(Area(strip)) == (desktop::Rect{bar.x - 30, bar.y + 20, 0, 0});
        }))
        << "the tool bar was not dragged from " << ::testing::PrintToString(bar) << ": "
        << ::testing::PrintToString(Area(strip)) << " in " << ::testing::PrintToString(Area(editor));
  }
  const desktop::Rect maximizedBar = Area(strip), maximizedArea = Area(editor);
  ASSERT_NO_FATAL_FAILURE(CloseFromTheFrame(editor));

  // Third start: the editor maximized with the tool bar where it was; taken
  // out of that state, the editor is at its place of the first start. The
  // start page shown again from the editor (File > Create Capture, the photo
  // dialog cancelled) is where it was; closed from its frame, it gives back
  // the editor, where it was.
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(desktop::FrameOf(wizard), startPage);
  ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
  EXPECT_TRUE(Eventually([&] {
    return desktop::IsMaximized(editor) && Area(editor) == maximizedArea && Area(strip) == maximizedBar;
  })) << "tool bar "
      << ::testing::PrintToString(Area(strip)) << ", left " << ::testing::PrintToString(maximizedBar);
  desktop::SetMaximized(editor, false);
  EXPECT_TRUE(Eventually([&] { return desktop::FrameOf(editor) == editorFrame && Area(editor) == editorArea; }))
      << ::testing::PrintToString(desktop::FrameOf(editor));
  LetWindowsSettle();
  {
    const std::size_t before = Windows().size();
    const desktop::Rect area = Area(editor);
    desktop::Click(area.x + 20, area.y + 10);
    ASSERT_TRUE(Eventually([&] { return Windows().size() > before; })) << "the File menu did not open";
    desktop::PressKey(desktop::DownKey());  // the first entry: Create Capture
    desktop::PressKey(desktop::ReturnKey());
  }
  ASSERT_TRUE(Eventually([&] { return Find("Select Photos") != 0; })) << "no photo dialog";
  desktop::PressKey(desktop::EscapeKey());
  ASSERT_TRUE(Eventually([&] { return Find(kWizardTitle) != 0 && Find(kEditorPrefix, true) == 0; }))
      << "the start page did not come back";
  wizard = Find(kWizardTitle);
  LetWindowsSettle();
  EXPECT_EQ(desktop::FrameOf(wizard), startPage) << "the start page moved when it showed again";
  desktop::CloseFromFrame(wizard);
  ASSERT_TRUE(Eventually([&] { return Find(kEditorPrefix, true) != 0 && Find(kWizardTitle) == 0; }))
      << "closing the start page left no window";
  editor = Find(kEditorPrefix, true);
  EXPECT_TRUE(Eventually([&] { return desktop::FrameOf(editor) == editorFrame; }))
      << ::testing::PrintToString(desktop::FrameOf(editor)) << ", left " << ::testing::PrintToString(editorFrame);
  ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu());

  // Fourth start: the start page where it was left.
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(desktop::FrameOf(wizard), startPage);
  ASSERT_NO_FATAL_FAILURE(CloseFromTheFrame(wizard));
}

// The tool bar dragged low in the editor, maximized and restored, is where
// it was left relative to the editor's frame after File > Quit and a new
// start, within 2 px, start after start, the editor in the state it was
// left in (the strip is placed once the editor is in the state it is shown
// in, not at its normal place first).
TEST_F(DesktopStarts, TheToolBarDraggedLowComesBackWhereItWasLeft) {
  const auto barOffset = [&] {
    const desktop::Rect bar = Area(strip), frame = desktop::FrameOf(editor);
    return desktop::Rect{bar.x - frame.x, bar.y - frame.y, 0, 0};
  };
  const auto near = [](const desktop::Rect& a, const desktop::Rect& b) {
    return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
  };
  for (const bool maximized : {true, false}) {
    SCOPED_TRACE(maximized ? "maximized" : "restored");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
    // The first start opens maximized, as the first case left it; the
    // second case's user restores it (to the size of the first start).
    ASSERT_TRUE(Eventually([&] { return desktop::IsMaximized(editor); })) << "the editor is not maximized";
    if (!maximized) {
      LetWindowsSettle();
      desktop::SetMaximized(editor, false);
      ASSERT_TRUE(Eventually([&] { return !desktop::IsMaximized(editor) && Area(editor).width == 1024; }))
          << "the editor was not restored: " << ::testing::PrintToString(Area(editor));
    }
    LetWindowsSettle();
    // Down to the lower part of the 3D view, near its left side.
    const desktop::Rect area = Area(editor), bar = Area(strip);
    const int toX = area.x + 60, toY = area.y + area.height * 3 / 5;
    desktop::Drag(bar.x + 40, bar.y + 25, toX + 40, toY + 25);
    ASSERT_TRUE(
        Eventually([&] { return std::abs(Area(strip).y - toY) <= 2 && std::abs(Area(strip).x - toX) <= 2; }))
        << "the tool bar was not dragged: " << ::testing::PrintToString(Area(strip));
    LetWindowsSettle();
    const desktop::Rect left = barOffset(), frame = desktop::FrameOf(editor);
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu());
    for (int again = 0; again < 2; ++again) {
      ASSERT_NO_FATAL_FAILURE(Start());
      ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
      Eventually([&] { return desktop::IsMaximized(editor) == maximized && near(barOffset(), left); });
      LetWindowsSettle();
      EXPECT_EQ(desktop::IsMaximized(editor), maximized) << "start " << starts;
      EXPECT_EQ(desktop::FrameOf(editor), frame) << "start " << starts;
      EXPECT_TRUE(near(barOffset(), left))
          << "start " << starts << ": the tool bar at " << ::testing::PrintToString(barOffset())
          << " of the frame, left at " << ::testing::PrintToString(left);
      ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu());
    }
  }
}

}  // namespace
