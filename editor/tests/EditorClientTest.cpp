// The client program as a user starts it on a project (xvfb-run): the editor
// window shows the 3D view in the background colour of the preferences
// (stored blue, green, red; an asymmetric colour tells the byte order) with
// the project's cube at the view's centre, read by an X screen grab from
// outside the program.
#include "EditorTestSupport.h"

#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "database/elements/CdnDatabase.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#ifdef DN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace {

#if defined(DN_HAVE_X11) && defined(DN_CLIENT_PROGRAM)

struct ClientWindow {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

long ClientWindowPid(Display* display, Window window) {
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

// The process's viewable window whose title starts with the text; the
// process's other windows (start-up boxes) are closed as a window manager
// would.
ClientWindow FindClientWindow(long pid, const QString& title) {
  ClientWindow found;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return found;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (ClientWindowPid(display, children[i]) != pid) continue;
      char* name = nullptr;
      QString text;
      if (XFetchName(display, children[i], &name) && name) {
        text = QString::fromLatin1(name);
        XFree(name);
      }
      if (text.startsWith(title)) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &rx, &ry, &child);
        found = {children[i], rx, ry, attributes.width, attributes.height};
      } else if (!text.startsWith(QStringLiteral("Brinmark Zelvo Pindle"))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, children[i], False, NoEventMask, &event);
      }
    }
    if (children) XFree(children);
  }
  XFlush(display);
  XCloseDisplay(display);
  return found;
}

// One pixel of the screen, read from the root window.
QColor ScreenPixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  QColor colour;
  if (image) {
    const unsigned long pixel = XGetPixel(image, 0, 0);
    colour = QColor(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return colour;
}

TEST(EditorClient, ProjectOnTheCommandLineShowsTheViewInTheBackgroundColourWithTheCube) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString project = home.path() + QStringLiteral("/box-scene.3dp");
  {
    // The fixture, written by the database writer: a unit cube at the origin.
    PrepareWarmStart();
    CfcApp window;
    window.HideEditor();
    CfcEditorKernel* kernel = window.GetKernel();
    auto* cube = new CsgMesh;
    CdnTopoMeshCreator(&cube->GetTopoMesh()).CreateBox(1.0f, 1, 1, 1);
    kernel->Database()->AddEntity(cube, false);
    ASSERT_TRUE(kernel->Main().SaveAs(CdnString(project), nullptr));
  }
  const QString config = home.path() + QStringLiteral("/config");
  const QString folder = config + QStringLiteral("/Brinmark/Zelvo Pindle");
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    QSettings analytics(folder + QStringLiteral("/ADT_ANALYTICS.ini"), QSettings::IniFormat);
    analytics.setValue(QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    analytics.setValue(QStringLiteral("UserSettings/AllowAnalytics"), false);
    QSettings preferences(folder + QStringLiteral("/ADT_PREF.ini"), QSettings::IniFormat);
    // The sky dome (from the second paint) blends these three colours.
    for (const char* key :
         {"PrefKernel/3DBackgroundColor", "PrefKernel/3DBackgroundColorTop", "PrefKernel/3DBackgroundColorBottom"})
      preferences.setValue(QLatin1String(key), QColor(210, 90, 30));
    preferences.setValue(QStringLiteral("PrefKernel/WorkingDir"), home.path() + QStringLiteral("/work"));
  }

  QProcess client;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  env.insert(QStringLiteral("TMPDIR"), home.path());
  client.setProcessEnvironment(env);
  client.setWorkingDirectory(home.path());
  client.start(QStringLiteral(DN_CLIENT_PROGRAM), {project});
  ASSERT_TRUE(client.waitForStarted(10000));

  const QString title = QStringLiteral("Brinmark Zelvo Pindle - box-scene");
  // Each state below comes however loaded the machine is; only a hang runs
  // out of this bound.
  constexpr qint64 kHang = 600000;
  ClientWindow window;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kHang && client.state() == QProcess::Running) {
    window = FindClientWindow(static_cast<long>(client.processId()), title);
    if (window.id) break;
    QTest::qWait(100);
  }
  ASSERT_NE(window.id, 0u) << "no editor window titled " << title.toStdString();
  // The view fills the window's left part; the web dock (535 wide) the right.
  const int viewWidth = window.width - 535;
  ASSERT_GT(viewWidth, 100);
  const QColor expected(210, 90, 30);
  QColor corner;
  clock.restart();
  while (clock.elapsed() < kHang) {  // until the first paint reached the screen
    corner = ScreenPixel(window.x + 8, window.y + 48);  // below the menu bar
    if (corner == expected) break;
    QTest::qWait(100);
  }
  EXPECT_EQ(corner, expected);
  // The project's view state comes after the first paint: wait for the cube.
  QColor centre;
  clock.restart();
  while (clock.elapsed() < kHang) {
    centre = ScreenPixel(window.x + viewWidth / 2, window.y + window.height / 2);
    if (centre != expected) break;
    QTest::qWait(100);
  }
  EXPECT_NE(centre, expected) << "the cube at the view's centre";

  client.terminate();
  if (!client.waitForFinished(5000)) client.kill();
}

#endif

}  // namespace

// The screen shot of a scene opened for it is written into the current
// folder as a new file: another user's link at its name in a folder anyone
// may write in is not written through, a file of the user's there is not
// replaced; without either the file is a picture of the window.
TEST(EditorClient, TheScreenShotIsNotWrittenThroughAnotherUsersLink) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString shared = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own");
  }
  const QString shot = shared + QStringLiteral("/Ardentine01.png");
  ASSERT_TRUE(QFile::link(victim, shot));
  ASSERT_EQ(::lchown(QFile::encodeName(shot).constData(), 65534, 65534), 0);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(shared));
  // Nor is a file of the user's by that name replaced.
  enum class AtName { OthersLink, UsersFile, Nothing };
  for (const AtName at : {AtName::OthersLink, AtName::UsersFile, AtName::Nothing}) {
    SCOPED_TRACE(at == AtName::OthersLink ? "another user's link" : at == AtName::UsersFile ? "a file" : "nothing");
    if (at == AtName::UsersFile) {
      ASSERT_TRUE(QFile::remove(shot));
      QFile own(shot);
      ASSERT_TRUE(own.open(QIODevice::WriteOnly));
      own.write("the user's picture");
    }
    if (at == AtName::Nothing) {
      ASSERT_TRUE(QFile::remove(shot));
    }
    PrepareWarmStart();
    CfcApp window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 120000));
    window.TakeScreenShot();
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own"));
    if (at == AtName::OthersLink) {
      EXPECT_TRUE(QFileInfo(shot).isSymLink());
    } else if (at == AtName::UsersFile) {
      QFile own(shot);
      ASSERT_TRUE(own.open(QIODevice::ReadOnly));
      EXPECT_EQ(own.readAll(), QByteArray("the user's picture"));
    } else {
      EXPECT_FALSE(QFileInfo(shot).isSymLink());
      EXPECT_FALSE(QImage(shot).isNull());
    }
  }
  QDir::setCurrent(before);
}
