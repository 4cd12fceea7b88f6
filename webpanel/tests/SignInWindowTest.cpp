// The sign-in program's window as the user sees it on an X display: it opens
// centred on the screen, not in the screen's top-left corner.
#include "webpanel/jsinterop.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#if defined(DN_SIGNIN_PROGRAM) && defined(DN_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// One look's result: FindShownWindow fills it and the test polls until `found` is true. Position
// and size are in pixels and mean nothing before that.
struct ShownWindow {
  bool found = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// Gives 0 when the window carries no process id, which matches no started program, so such a
// window is passed over.
long WindowPid(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands over format 32 items as an array of `long`, 8 bytes each on 64-bit Linux, so the
    // cast has to be to `long` and not to a 32-bit type.
    if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

// Other programs' windows on the shared display come and go while the tree
// is read: a request about one already gone fails, and is passed over.
int IgnoreGoneWindow(Display*, XErrorEvent*) { return 0; }

// The process's mapped top-level window, in root coordinates.
ShownWindow FindShownWindow(Display* display, long pid) {
  ShownWindow shown;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  // This lists the root's direct children, so the window is found as long as no window manager has
  // put it inside a frame.
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return shown;
  for (unsigned int i = 0; i < count && !shown.found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (WindowPid(display, children[i]) != pid) continue;
    Window child = 0;
    // The attributes give a position relative to the parent; translating the window's own corner
    // (0, 0) gives it relative to the root.
    XTranslateCoordinates(display, children[i], root, 0, 0, &shown.x, &shown.y, &child);
    shown.width = attributes.width;
    shown.height = attributes.height;
    shown.found = true;
  }
  if (children) XFree(children);
  return shown;
}

TEST(SignInWindow, OpensCentredOnTheScreen) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "needs an X display (run under scripts/with-display.sh)";
  // Xlib's default handler ends the process on an error, so this one must be in place before the
  // tree is first read.
  XSetErrorHandler(IgnoreGoneWindow);
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  environment.insert(QStringLiteral("TMPDIR"), home.path());
  environment.insert(QString::fromLatin1(zp::kSignInFolderVariable), home.path() + QStringLiteral("/session"));
  QProcess program;
  program.setProcessEnvironment(environment);
  // A page nothing answers: the window shows all the same.
  program.start(
      QStringLiteral(DN_SIGNIN_PROGRAM),
      {QStringLiteral("Zelvo Pindle"), QStringLiteral("https://127.0.0.1:9/TokenAPI/login.cfm"), QStringLiteral("0"),
       QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("80"), QString(), QString()});
  program.closeWriteChannel();
  ASSERT_TRUE(program.waitForStarted(10000));
  ShownWindow shown;
  QElapsedTimer clock;
  clock.start();
  while (!shown.found && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
    QThread::msleep(100);
    shown = FindShownWindow(display, static_cast<long>(program.processId()));
  }
  // The size is read before XCloseDisplay, which frees the structure these macros look into.
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  // The program is stopped before the checks, as a failed ASSERT leaves the test at once.
  program.terminate();
  if (!program.waitForFinished(10000)) program.kill();
  ASSERT_TRUE(shown.found) << "no sign-in window; " << program.readAllStandardError().toStdString();
  EXPECT_EQ(shown.width, 480);
  EXPECT_EQ(shown.height, 640);
  // On a 1280x1024 screen the corner is expected at (400, 192), from (1280 - 480) / 2 and (1024 -
  // 640) / 2. One pixel is left for rounding.
  EXPECT_NEAR(shown.x, (screenWidth - shown.width) / 2, 1);
  EXPECT_NEAR(shown.y, (screenHeight - shown.height) / 2, 1);
}

}  // namespace

#endif
