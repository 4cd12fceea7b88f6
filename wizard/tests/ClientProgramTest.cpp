// The client program as a user starts it, under the test's X display: its
// first window, a project given on the command line, and the close a window
// manager sends (WM_DELETE_WINDOW).
#include "QtTestSupport.h"
#include "WizardTestSupport.h"
#include "editor/CfcEditorKernel.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#ifdef DN_HAVE_STANDINS
#include "webpanel/standin/WebStandIn.h"
#endif

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#ifdef DN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <map>
#include <utility>

using namespace zp;

namespace {

#ifdef DN_HAVE_X11
// The process id a client stored on its window (_NET_WM_PID), or 0.
long WindowProcess(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

// Titles of the viewable top-level windows of one process, with their ids.
std::map<QString, unsigned long> ViewableWindows(long pid) {
  std::map<QString, unsigned long> windows;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return windows;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (WindowProcess(display, children[i]) != pid) continue;
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        windows[QString::fromLatin1(name)] = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return windows;
}

// What a window manager sends when the user closes a window.
void SendDeleteWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

// A key pressed with modifiers in a window, as a user types it there: the
// window is given the input focus first (what a window manager does on a
// click), then the key goes to it. False when the window does not take the
// focus.
bool SendKey(unsigned long window, KeySym symbol, unsigned int modifiers) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window focus = 0;
  int revert = 0;
  for (int attempt = 0; attempt < 50 && focus != window; ++attempt) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    QThread::msleep(100);
    XGetInputFocus(display, &focus, &revert);
  }
  if (focus != window) {
    XCloseDisplay(display);
    return false;
  }
  // The program takes the focus change before the key.
  QThread::msleep(300);
  XKeyEvent key{};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display, symbol);
  key.state = modifiers;
  key.type = KeyPress;
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XFlush(display);
  XCloseDisplay(display);
  return true;
}
#endif

// The text of a project file as an independent reader sees it (gzip, then
// UTF-16); empty when it cannot be read.
QString ProjectText(const QString& path) {
  QProcess gzip;
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
  if (!gzip.waitForFinished(10000) || gzip.exitCode() != 0) return QString();
  const QByteArray bytes = gzip.readAllStandardOutput();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Elements of a tag in the scene, outside the document preferences (whose
// view state holds the view's own camera once the project is saved).
int ElementCount(const QString& text, const QString& tag) {
  QString scene = text;
  scene.remove(QRegularExpression(
      QStringLiteral("<PREFS[ >].*</PREFS>"),
      QRegularExpression::DotMatchesEverythingOption | QRegularExpression::InvertedGreedinessOption));
  return static_cast<int>(scene.count(QRegularExpression(QLatin1Char('<') + tag + QStringLiteral("[ >/]"))));
}

const QString kWizardTitle = QStringLiteral("Brinmark Zelvo Pindle");

class ClientProgram : public ::testing::Test {
protected:
  void SetUp() override {
#ifndef DN_HAVE_X11
    GTEST_SKIP() << "built without Xlib";
#endif
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    config = home.path() + QStringLiteral("/config");
    const QString folder = config + QStringLiteral("/Brinmark/Zelvo Pindle");
    QDir().mkpath(folder);
    QFile analytics(folder + QStringLiteral("/ADT_ANALYTICS.ini"));
    ASSERT_TRUE(analytics.open(QIODevice::WriteOnly));
    analytics.write("[UserSettings]\nAllowAnalytics=false\n");
  }

  // Starts the client with the arguments and waits for a viewable window
  // whose title starts with the given text.
  bool Start(const QStringList& arguments, const QString& title) {
    Launch(arguments);
    if (!process.waitForStarted(10000)) return false;
    return WaitFor(
        [&] {
          DismissBoxes();
          return FindWindow(title) != 0;
        },
        20000);
  }

  // Starts the client in the test's home, settings and temporary folder.
  void Launch(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), home.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(DN_CLIENT_PROGRAM), arguments);
  }

  // Answers the start-up boxes (here: the server notices' offline box) as
  // the user would close them; the client's own windows stay.
  void DismissBoxes() {
#ifdef DN_HAVE_X11
    for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId())))
      if (!name.startsWith(kWizardTitle)) SendDeleteWindow(id);
#endif
  }

  unsigned long FindWindow(const QString& title) {
#ifdef DN_HAVE_X11
    for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId())))
      if (name == title) return id;
#endif
    (void)title;
    return 0;
  }

  // Closes the window as a window manager would; the exit code, -1 when the
  // program did not end.
  // Opens the project given on the command line and saves it twice (see
  // its definition).
  void SaveTwiceInPlace(const QString& project, const QStringList& expected);

  int CloseAndWait(unsigned long window) {
#ifdef DN_HAVE_X11
    SendDeleteWindow(window);
#endif
    if (!process.waitForFinished(20000)) {
      process.kill();
      process.waitForFinished(5000);
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // Points the service's hosts at a closed loopback port: the client starts
  // offline.
  void CloseServiceHosts() {
    QSettings settings(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_CONFIG.ini"), QSettings::IniFormat);
    const QString closed = QStringLiteral("http://127.0.0.1:1");
    for (const char* key : {"SiteHost", "ApiHost", "UploadUrl", "TaveloreApiBase"})
      settings.setValue(QStringLiteral("WebPanel/Production/") + QLatin1String(key), closed);
    settings.setValue(QStringLiteral("WebPanel/EventLogUrl"), closed);
    settings.setValue(QStringLiteral("WebPanel/ClientIpProbe"), QStringLiteral("127.0.0.1:1"));
    settings.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  }

  QVariant Setting(const QString& file, const QString& key) {
    QSettings settings(config + QStringLiteral("/Brinmark/Zelvo Pindle/") + file + QStringLiteral(".ini"),
                       QSettings::IniFormat);
    return settings.value(key);
  }

  QTemporaryDir home;
  QString config;
  QProcess process;
};

}  // namespace

TEST_F(ClientProgram, WithoutArgumentsOnlyTheWizardShows) {
  QFile preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"));
  ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
  preferences.write("[General]\nShowConsole=true\n");
  preferences.close();
  ASSERT_TRUE(Start({}, kWizardTitle)) << process.readAllStandardError().toStdString();
  QThread::msleep(300);
  int viewable = 0;
  for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId())))
    if (name.startsWith(kWizardTitle)) ++viewable;
  EXPECT_EQ(viewable, 1);
  EXPECT_EQ(CloseAndWait(FindWindow(kWizardTitle)), 0);
  EXPECT_EQ(process.state(), QProcess::NotRunning);
  EXPECT_TRUE(Setting(QStringLiteral("ADT_UI"), QStringLiteral("KVWizard/pos")).isValid());
  // The "ShowConsole" banner, on the error stream.
  EXPECT_TRUE(process.readAllStandardError().contains(
      "Application stderr output window\nDO NOT CLOSE THIS WINDOW, it will terminate your application!\n"));
}

#ifdef DN_HAVE_X11
// Without the service (its hosts on a closed loopback port) the client
// starts offline: after the first start's usage-data question, the wizard
// and no error box.
TEST_F(ClientProgram, OfflineStartShowsTheWizardWithoutABox) {
  CloseServiceHosts();
  Launch({});
  ASSERT_TRUE(process.waitForStarted(10000));
  QStringList others;
  const bool shown = WaitFor(
      [&] {
        bool wizard = false;
        for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId()))) {
          if (name == kWizardTitle) {
            wizard = true;
          } else if (name.startsWith(kWizardTitle) || name.isEmpty()) {
            continue;  // the program's own windows
          } else {
            // The usage-data question of the first start is answered; any
            // other window is a box.
            if (name != QLatin1String("Analytics")) others << name;
            SendDeleteWindow(id);
          }
        }
        return wizard;
      },
      20000);
  ASSERT_TRUE(shown) << others.join(QStringLiteral(", ")).toStdString() << "\n"
                     << process.readAllStandardError().toStdString();
  EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(CloseAndWait(FindWindow(kWizardTitle)), 0);
}
#endif

// Every hook the lower layers leave to the program is installed when its
// start-up check runs: a batch script of one "exit" line passes the check and
// ends the program with status 0, and nothing reports a missing hook.
TEST_F(ClientProgram, StartsWithEveryHookItUsesInstalled) {
  CloseServiceHosts();
  const QString script = home.path() + QStringLiteral("/exit.scp");
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("exit\n");
  }
  Launch({script});
  ASSERT_TRUE(process.waitForStarted(10000));
  const bool ended = WaitFor(
      [&] {
        DismissBoxes();
        return process.state() == QProcess::NotRunning;
      },
      30000);
  const QByteArray errors = process.readAllStandardError();
  ASSERT_TRUE(ended) << errors.toStdString();
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
  EXPECT_FALSE(errors.contains("not installed")) << errors.toStdString();
}

TEST_F(ClientProgram, OneProjectOpensTheEditorWithAStyleOption) {
  // A project written by the database: two photos of one device.
  const QString project = home.path() + QStringLiteral("/house.3dp");
  {
    CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const char* name : {"p1.jpg", "p2.jpg"}) {
      const QString photo = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
      ASSERT_TRUE(MakeTestPhoto(photo, 40, 30));
      ASSERT_GE(kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0), 0);
    }
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
  }
  const QString editorTitle = kWizardTitle + QStringLiteral(" - house");
  ASSERT_TRUE(Start({QStringLiteral("-style"), QStringLiteral("Fusion"), project}, editorTitle))
      << process.readAllStandardError().toStdString();
  QThread::msleep(300);
  EXPECT_EQ(FindWindow(kWizardTitle), 0u);  // the wizard never appears
  EXPECT_EQ(CloseAndWait(FindWindow(editorTitle)), 0);
  EXPECT_EQ(process.state(), QProcess::NotRunning);
  EXPECT_TRUE(Setting(QStringLiteral("ADT_UI"), QStringLiteral("KVWizard/pos")).isValid());
}

#ifdef DN_HAVE_X11
// A project named relative to the folder the client starts in opens, and its
// photos, named relative to the project's folder, are found: no box asks
// for them.
TEST_F(ClientProgram, ARelativeProjectPathOpensWithItsPhotos) {
  // Written in another folder, which is then renamed: only the names
  // relative to the project's folder still lead to the photos.
  const QString folder = home.path() + QStringLiteral("/captures/before");
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const char* name : {"p1.jpg", "p2.jpg"}) {
      const QString photo = folder + QLatin1Char('/') + QString::fromLatin1(name);
      ASSERT_TRUE(MakeTestPhoto(photo, 40, 30));
      ASSERT_GE(kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0), 0);
    }
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(folder + QStringLiteral("/house.3dp")), nullptr));
  }
  ASSERT_TRUE(QDir().rename(folder, home.path() + QStringLiteral("/captures/house")));
  const QString editorTitle = kWizardTitle + QStringLiteral(" - house");
  Launch({QStringLiteral("captures/house/house.3dp")});
  ASSERT_TRUE(process.waitForStarted(10000));
  QStringList others;
  const bool shown = WaitFor(
      [&] {
        bool editor = false;
        for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId()))) {
          // The program's own windows; the photos found elsewhere than
          // written mark the project changed ("*").
          editor = editor || name == editorTitle || name == editorTitle + QLatin1Char('*');
          if (name.startsWith(kWizardTitle) || name.isEmpty() || name == QLatin1String("Form")) continue;
          // The usage-data question of the first start is answered; any
          // other window is a box.
          if (name != QLatin1String("Analytics") && !others.contains(name)) others << name;
          SendDeleteWindow(id);
        }
        return editor;
      },
      20000);
  ASSERT_TRUE(shown) << others.join(QStringLiteral(", ")).toStdString() << "\n"
                     << process.readAllStandardError().toStdString();
  QThread::msleep(300);
  EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
  // Closing the changed project asks whether to save it: the process is ended.
  process.kill();
  process.waitForFinished(5000);
}
#endif

#ifdef DN_HAVE_X11
// A capture given on the command line is saved in place by File > Save
// (Ctrl+S), no file dialog asked; saved twice without an edit, it holds the
// same objects as before and the second file is the first. Windows named in
// expected (notices the project brings) are answered and must come.
void ClientProgram::SaveTwiceInPlace(const QString& project, const QStringList& expected) {
  const QString title = QFileInfo(project).completeBaseName();
  const QString before = ProjectText(project);
  const QString editorTitle = kWizardTitle + QStringLiteral(" - ") + title;
  Launch({project});
  ASSERT_TRUE(process.waitForStarted(10000));
  QStringList others;
  // Answers the usage-data question; any other window is a box.
  auto closeBoxes = [&] {
    for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId()))) {
      if (name.startsWith(kWizardTitle) || name.isEmpty() || name == QLatin1String("Form")) continue;
      if (name != QLatin1String("Analytics") && !others.contains(name)) others << name;
      SendDeleteWindow(id);
    }
  };
  // The editor's window, its title with or without the changed mark.
  auto editor = [&]() -> unsigned long {
    for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId())))
      if (name == editorTitle || name == editorTitle + QLatin1Char('*')) return id;
    return 0;
  };
  // Shown, and its windows settled (the start-up splash closed).
  QStringList shown;
  QElapsedTimer steady;
  steady.start();
  ASSERT_TRUE(WaitFor(
      [&] {
        closeBoxes();
        QStringList now;
        for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId())))
          now << name;
        if (now != shown) steady.restart();
        shown = now;
        QThread::msleep(50);
        // The project's notices come once it is open, however late.
        bool noticesCame = true;
        for (const QString& notice : expected)
          noticesCame = noticesCame && others.contains(notice);
        return editor() != 0 && noticesCame && steady.elapsed() > 1500;
      },
      30000))
      << shown.join(QStringLiteral(", ")).toStdString() << "\n"
      << process.readAllStandardError().toStdString();

  // Each save is seen as a new file in the project's place (the project
  // replaces its file whole) or a new modification time; the file itself is
  // not touched, the program watches it.
  const auto fileStamp = [&]() -> std::pair<ino_t, std::int64_t> {
    struct stat info {};
    if (::stat(QFile::encodeName(project).constData(), &info) != 0) return {0, 0};
    return {info.st_ino, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  };
  const auto saveAndWait = [&]() -> bool {
    const auto before = fileStamp();
    if (!SendKey(editor(), XK_s, ControlMask)) return false;
    return WaitFor(
        [&] {
          closeBoxes();
          return fileStamp() != before;
        },
        15000);
  };
  ASSERT_TRUE(saveAndWait()) << "not saved in place; windows: " << others.join(QStringLiteral(", ")).toStdString();
  const QString first = ProjectText(project);
  ASSERT_TRUE(saveAndWait()) << others.join(QStringLiteral(", ")).toStdString();
  const QString second = ProjectText(project);
  EXPECT_EQ(others, expected) << "no dialog (\"Saving...\") or box but the project's notices";
  for (const QString& tag : {QStringLiteral("SOBJ"), QStringLiteral("T"), QStringLiteral("R"), QStringLiteral("SHOT"),
                             QStringLiteral("MESH"), QStringLiteral("CMESH"), QStringLiteral("XREF")})
    EXPECT_EQ(ElementCount(first, tag), ElementCount(before, tag)) << tag.toStdString();
  EXPECT_EQ(second, first);
  EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral(".3dp")));
  // Saved: the window closes without asking.
  EXPECT_EQ(CloseAndWait(editor()), 0);
}

TEST_F(ClientProgram, SaveWritesAProjectOpenedFromTheCommandLineInPlace) {
  CloseServiceHosts();
  const QString project = home.path() + QStringLiteral("/house.3dp");
  {
    CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
      const QString photo = home.path() + QLatin1Char('/') + QString::fromLatin1(name);
      ASSERT_TRUE(MakeTestPhoto(photo, 40, 30));
      ASSERT_GE(kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Cam"), 50.0), 0);
    }
    auto* mesh = new CsgMesh;
    ASSERT_TRUE(CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateBox(1.0f, 1, 1, 1));
    mesh->SetName(CdnString(u"house"));
    kernel.Database()->AddEntity(mesh, false);
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(project), nullptr));
  }
  ASSERT_EQ(ElementCount(ProjectText(project), QStringLiteral("SOBJ")), 4) << "three cameras and the mesh";
  SaveTwiceInPlace(project, {});
}

// The same with a capture the local batch program computed (over the
// engine's stand-in): its compact mesh keeps its package in the data folder,
// carried over by each save under the same key; the draft mesh's notice
// comes when the project opens.
TEST_F(ClientProgram, SaveWritesAComputedCaptureInPlaceWithItsMeshPackage) {
  CloseServiceHosts();
  const QString project = home.path() + QStringLiteral("/Bowl.3dp");
  ASSERT_EQ(ComputeSmallCapture(project, QStringLiteral("b")), "");
  const QString text = ProjectText(project);
  ASSERT_EQ(ElementCount(text, QStringLiteral("CMESH")), 1);
  ASSERT_EQ(ElementCount(text, QStringLiteral("MESH")), 0);
  const QDir data(home.path() + QStringLiteral("/Bowl"));
  const QStringList keyFilter{QStringLiteral("????????????????????????????????????????")};
  const QStringList packages = data.entryList(keyFilter, QDir::Files);
  ASSERT_EQ(packages.size(), 1);
  SaveTwiceInPlace(project, {QStringLiteral("Draft Mesh")});
  EXPECT_EQ(data.entryList(keyFilter, QDir::Files), packages) << "the package is kept under its key";
}
#endif

#if defined(DN_HAVE_STANDINS) && defined(DN_HAVE_X11)
TEST_F(ClientProgram, ACriticalNoticeEndsTheProgramWithStatusZero) {
  webpanel::standin::WebStandIn web("CLIENTKEY01", "ZPD3AC");
  ASSERT_TRUE(web.start());
  web.addMember({"sess-level3", "secure-level3", "Ann", "ann@example.org", "M1", "[]"});
  web.setAppInfo("SystemMsg<=>Closed for maintenance.\nSystemLevel<=>3\n");
  {
    QSettings settings(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_CONFIG.ini"), QSettings::IniFormat);
    const QString base = QString::fromStdString(web.base());
    settings.setValue(QStringLiteral("WebPanel/Production/SiteHost"), base);
    settings.setValue(QStringLiteral("WebPanel/Production/ApiHost"), base);
    settings.setValue(QStringLiteral("WebPanel/Production/TaveloreApiBase"), base + QStringLiteral("/3.1/API"));
    settings.setValue(QStringLiteral("WebPanel/Production/SiteKey"), QStringLiteral("CLIENTKEY01"));
    settings.setValue(QStringLiteral("WebPanel/ApplicationCode"), QStringLiteral("ZPD3AC"));
    settings.setValue(QStringLiteral("WebPanel/EventLogUrl"), base + QStringLiteral("/Event/v1/Log"));
    settings.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  }
  // The session the sign-in program left: the service's requests are signed with it.
  const QString privateFolder = home.path() + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid());
  QDir().mkpath(privateFolder);
  QFile session(privateFolder + QStringLiteral("/PindleSession.txt"));
  ASSERT_TRUE(session.open(QIODevice::WriteOnly));
  session.write("sess-level3 secure-level3\n");
  session.close();

  Launch(QStringList());
  ASSERT_TRUE(process.waitForStarted(10000));
  bool boxSeen = false;
  const bool ended = WaitFor(
      [&] {
        for (const auto& [name, id] : ViewableWindows(static_cast<long>(process.processId()))) {
          // The wizard never shows; the notice's box is closed as the user does.
          EXPECT_NE(name, kWizardTitle);
          boxSeen = true;
          SendDeleteWindow(id);
        }
        return process.state() == QProcess::NotRunning;
      },
      30000);
  ASSERT_TRUE(ended) << process.readAllStandardError().toStdString();
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_FALSE(web.requestsTo("/service/appinfo").empty());
}
#endif

#ifdef DN_HAVE_X11
// An event log that takes the connection and never answers: the usage
// event posted at the start hangs. Closing the wizard (true: a stop signal
// instead) still ends the client, within the post's time-out.
class ClientProgramHangingEventLog : public ClientProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientProgramHangingEventLog, TheEndWaitsNoLongerThanThePostsTimeOut) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  CloseServiceHosts();
  {
    QSettings settings(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_CONFIG.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("WebPanel/EventLogUrl"),
                      QStringLiteral("http://127.0.0.1:%1/Event/v1/Log").arg(ntohs(address.sin_port)));
    QSettings analytics(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_ANALYTICS.ini"), QSettings::IniFormat);
    analytics.setValue(QStringLiteral("UserSettings/AllowAnalytics"), true);
    analytics.setValue(QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
  }
  ASSERT_TRUE(Start({}, kWizardTitle)) << process.readAllStandardError().toStdString();
  // The start's usage event has reached the event log, which says nothing.
  ASSERT_TRUE(WaitFor(
      [&] {
        pollfd pending{listener, POLLIN, 0};
        return ::poll(&pending, 1, 0) > 0;
      },
      60000));
  if (GetParam())
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  else
    SendDeleteWindow(FindWindow(kWizardTitle));
  // A hang guard only: the post's time-out is 30 s.
  const bool ended = process.waitForFinished(120000);
  if (!ended) {
    process.kill();
    process.waitForFinished(5000);
  }
  ::close(listener);
  ASSERT_TRUE(ended) << "the client stayed after its end";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, ClientProgramHangingEventLog, ::testing::Values(false, true));
#endif
