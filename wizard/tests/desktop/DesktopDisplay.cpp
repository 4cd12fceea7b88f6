#include "DesktopDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace desktop {

namespace {

Display* g_display = nullptr;
pid_t g_windowManager = 0;

// A child that ends with the test process (SIGTERM when its parent goes).
pid_t Spawn(const std::vector<std::string>& command, int keepOpen = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepOpen) close(fd);
  std::vector<char*> argv;
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

bool Run(const std::vector<std::string>& command) {
  const pid_t pid = Spawn(command);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<unsigned long> WindowList(Window owner, const char* property) {
  std::vector<unsigned long> windows;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, owner, XInternAtom(g_display, property, False), 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      windows.assign(ids, ids + count);
    }
    XFree(data);
  }
  return windows;
}

bool WindowManagerAnswers() {
  XSync(g_display, False);
  const std::vector<unsigned long> check = WindowList(DefaultRootWindow(g_display), "_NET_SUPPORTING_WM_CHECK");
  return !check.empty() && !WindowList(check.front(), "_NET_SUPPORTING_WM_CHECK").empty();
}

void SendToRoot(unsigned long window, const char* message, long first, long second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(g_display, message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(g_display, False);
}

}  // namespace

std::string StartDesktop() {
  if (g_display) return std::string();
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/desktop-display.XXXXXX";
  if (!mkdtemp(folder.data())) return "no temporary folder";
  std::random_device random;
  char cookie[33];
  for (int i = 0; i < 16; ++i)
    std::snprintf(cookie + 2 * i, 3, "%02x", static_cast<unsigned>(random() & 0xff));
  const std::string serverAuth = folder + "/server.auth", clientAuth = folder + "/client.auth";
  std::ofstream(serverAuth).close();
  std::ofstream(clientAuth).close();
  if (!Run({"xauth", "-q", "-f", serverAuth, "add", ":0", ".", cookie})) return "xauth failed";

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  // -displayfd: the server picks a free number and writes it once it accepts
  // connections; -noreset keeps it up between clients.
  const pid_t server = Spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-auth", serverAuth, "-screen", "0",
                              "1280x1024x24", "-noreset", "-nolisten", "tcp"},
                             pipeEnds[1]);
  close(pipeEnds[1]);
  if (server <= 0) return "Xvfb could not be started";
  std::string number;
  pollfd wait{pipeEnds[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 30000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(pipeEnds[0]);
  if (number.empty()) return "Xvfb gave no display number (is the xvfb package installed?)";
  const std::string name = ":" + number;
  if (!Run({"xauth", "-q", "-f", clientAuth, "add", name, ".", cookie})) return "xauth failed";
  setenv("DISPLAY", name.c_str(), 1);
  setenv("XAUTHORITY", clientAuth.c_str(), 1);
  g_display = XOpenDisplay(name.c_str());
  if (!g_display) return "the private X server refuses connections";

  // The configuration Debian installs, not the user's.
  g_windowManager = Spawn({"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"});
  if (g_windowManager <= 0) return "openbox could not be started";
  for (int i = 0; i < 300; ++i) {
    if (WindowManagerAnswers()) return std::string();
    int status = 0;
    if (waitpid(g_windowManager, &status, WNOHANG) == g_windowManager) {
      g_windowManager = 0;
      return "openbox ended at once (is the openbox package installed?)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "openbox did not take the display within 30 s";
}

void StopWindowManager() {
  if (g_windowManager <= 0) return;
  kill(g_windowManager, SIGTERM);
  int status = 0;
  waitpid(g_windowManager, &status, 0);
  g_windowManager = 0;
}

unsigned long TransientFor(unsigned long window) {
  Window owner = 0;
  XSync(g_display, False);
  if (!XGetTransientForHint(g_display, window, &owner)) return 0;
  return owner;
}

std::vector<unsigned long> Stacking() {
  XSync(g_display, False);
  return WindowList(DefaultRootWindow(g_display), "_NET_CLIENT_LIST_STACKING");
}

bool IsManaged(unsigned long window) {
  const std::vector<unsigned long> stack = Stacking();
  return std::find(stack.begin(), stack.end(), window) != stack.end();
}

bool IsAbove(unsigned long upper, unsigned long lower) {
  const std::vector<unsigned long> stack = Stacking();
  const auto up = std::find(stack.begin(), stack.end(), upper), low = std::find(stack.begin(), stack.end(), lower);
  return up != stack.end() && low != stack.end() && up > low;
}

unsigned long FocusedWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  return focus;
}

void Click(int x, int y) {
  XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
  XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
  XSync(g_display, False);
}

void TypeKey(unsigned long window, unsigned long keysym) {
  XKeyEvent key{};
  key.display = g_display;
  key.window = window;
  key.root = DefaultRootWindow(g_display);
  key.time = CurrentTime;
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(g_display, keysym);
  for (const int type : {KeyPress, KeyRelease}) {
    key.type = type;
    XSendEvent(g_display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&key));
  }
  XSync(g_display, False);
}

unsigned long EscapeKey() { return XK_Escape; }

void CloseFromFrame(unsigned long window) { SendToRoot(window, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

void Activate(unsigned long window) { SendToRoot(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }

}  // namespace desktop
