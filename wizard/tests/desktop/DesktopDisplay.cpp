/*
 * Runs a private X desktop for tests and drives it through one Xlib connection, g_display, which
 * nearly all functions here share. StartDesktop writes the cookies, starts Xvfb, learns its
 * display number over a pipe, connects and then starts openbox; JoinDesktop only connects to a
 * desktop that exists. One of the two must succeed before the functions that query or drive
 * windows are called, since those use g_display unchecked. State is read from window properties
 * and the window tree. Input goes out either as XTest events, which the server treats as real
 * devices, or as messages sent to a window or to the root.
 */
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
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <utility>

namespace desktop {

namespace {

// Null until StartDesktop or JoinDesktop connects. WindowTitlesOn swaps it for the length of a
// call, so these functions must not run on two threads at once.
Display* g_display = nullptr;
// Process id of the openbox started here, 0 when there is none. JoinDesktop leaves it 0, so
// StopWindowManager does nothing in a process that only joined.
pid_t g_windowManager = 0;
// The folder of the server's and the clients' cookies: the server reads its
// cookie when it starts, a client when it connects, so the folder stays until
// the process ends and goes then.
std::string g_cookieFolder;

// Registered with atexit by StartDesktop. The error_code overload is used so that a failed removal
// does not throw while the process exits.
void RemoveCookieFolder() {
  std::error_code ignored;
  if (!g_cookieFolder.empty()) std::filesystem::remove_all(g_cookieFolder, ignored);
}

// A child that ends with the test process (SIGTERM when its parent goes).
pid_t Spawn(const std::vector<std::string>& command, int keepOpen = -1) {
  // The parent returns here with the child's id, or -1 when fork fails; only the child goes on.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Descriptors survive exec, so without this the child would hold the test's X connection and
  // pipe ends open. keepOpen spares the one descriptor the program has to write to.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepOpen) close(fd);
  std::vector<char*> argv;
  for (const std::string& part : command)
    argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when execvp fails. _exit skips the atexit handlers copied by fork; plain exit
  // would run RemoveCookieFolder in the child and delete the folder the parent still uses.
  _exit(127);
}

// Waits for the program and is true only for a normal exit with code 0. A program that is not
// installed ends with 127 from Spawn and so counts as a failure.
bool Run(const std::vector<std::string>& command) {
  const pid_t pid = Spawn(command);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads a window-valued property, at most 4096 ids. A missing property, one of another type or a
// window that is gone gives an empty list.
std::vector<unsigned long> WindowList(Window owner, const char* property) {
  std::vector<unsigned long> windows;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, owner, XInternAtom(g_display, property, False), 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands out format 32 items as an array of long, 8 bytes each on 64-bit Linux, so the
    // data is read as unsigned long and not as 32-bit integers.
    if (format == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      windows.assign(ids, ids + count);
    }
    XFree(data);
  }
  return windows;
}

// The root property names a window of the manager, which must carry the same property itself. The
// second read matters after a restart: a root property left by a stopped manager names a window
// that no longer exists, and that must not pass for an answer.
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
  // The two substructure masks deliver the message to the client that selected them on the root,
  // which is the window manager. The client window itself does not receive it.
  XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(g_display, False);
}

}  // namespace

namespace {
// Declared ahead because StartDesktop calls it before its definition.
std::string StartWindowManager();
}  // namespace

std::string JoinDesktop() {
  if (g_display) return std::string();
  g_display = XOpenDisplay(nullptr);
  return g_display ? std::string() : "the display of DISPLAY cannot be opened";
}

std::string StartDesktop() {
  if (g_display) return StartWindowManager();
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/desktop-display.XXXXXX";
  // mkdtemp replaces the X characters inside the string itself, so folder holds the real path from
  // here on.
  if (!mkdtemp(folder.data())) return "no temporary folder";
  g_cookieFolder = folder;
  std::atexit(RemoveCookieFolder);
  std::random_device random;
  char cookie[33];
  // Sixteen random bytes become 32 hex digits. Each call writes two digits and a terminator, which
  // the next call overwrites: byte 0 fills places 0 to 2, byte 1 places 2 to 4, and the last
  // terminator lands at place 32, hence the 33 characters.
  for (int i = 0; i < 16; ++i)
    std::snprintf(cookie + 2 * i, 3, "%02x", static_cast<unsigned>(random() & 0xff));
  const std::string serverAuth = folder + "/server.auth", clientAuth = folder + "/client.auth";
  std::ofstream(serverAuth).close();
  std::ofstream(clientAuth).close();
  // The display number is not known yet, so the server's entry is written for :0. The client's
  // file gets the same cookie below, under the number the server reports.
  if (!Run({"xauth", "-q", "-f", serverAuth, "add", ":0", ".", cookie})) return "xauth failed";

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  // -displayfd: the server picks a free number and writes it once it accepts
  // connections; -noreset keeps it up between clients.
  const pid_t server = Spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-auth", serverAuth, "-screen", "0",
                              "1280x1024x24", "-noreset", "-nolisten", "tcp"},
                             pipeEnds[1]);
  // The parent's copy of the write end has to go: if Xvfb dies, read then returns end of file and
  // the loop stops, instead of waiting out the poll timeout.
  close(pipeEnds[1]);
  if (server <= 0) return "Xvfb could not be started";
  std::string number;
  pollfd wait{pipeEnds[0], POLLIN, 0};
  char c = 0;
  // Collects digits up to the newline: the bytes 9, 9, newline give "99" and the display name
  // ":99". The 30 s limit applies to each byte, not to the whole number.
  while (poll(&wait, 1, 30000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(pipeEnds[0]);
  if (number.empty()) return "Xvfb gave no display number (is the xvfb package installed?)";
  const std::string name = ":" + number;
  if (!Run({"xauth", "-q", "-f", clientAuth, "add", name, ".", cookie})) return "xauth failed";
  // Set before openbox is spawned, since it inherits both variables and finds the server and its
  // cookie through them.
  setenv("DISPLAY", name.c_str(), 1);
  setenv("XAUTHORITY", clientAuth.c_str(), 1);
  g_display = XOpenDisplay(name.c_str());
  if (!g_display) return "the private X server refuses connections";
  // A window that went meanwhile (a client's, a stopped window manager's)
  // reads as none instead of ending the process.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Comes after the error handler is set, because the wait for openbox may query a window that is
  // already gone.
  return StartWindowManager();
}

namespace {

// openbox on the server, unless it runs already.
std::string StartWindowManager() {
  if (g_windowManager > 0) return std::string();
  // The configuration Debian installs, not the user's.
  g_windowManager = Spawn({"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"});
  if (g_windowManager <= 0) return "openbox could not be started";
  // Up to 300 tries 100 ms apart, about 30 s. Each try also checks without blocking whether
  // openbox has exited, so a missing program is reported early.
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

}  // namespace

void StopWindowManager() {
  if (g_windowManager <= 0) return;
  kill(g_windowManager, SIGTERM);
  int status = 0;
  // Waiting reaps the child and ensures it has ended; the id is then cleared so that StartDesktop
  // can start a new one.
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
  // The list runs from bottom to top, so a later position is higher: with the stack {5, 9},
  // IsAbove(9, 5) compares places 1 and 0 and is true. A window compared with itself is false.
  return up != stack.end() && low != stack.end() && up > low;
}

// With no window focused, X reports None (0) or PointerRoot (1) here instead of a window id.
unsigned long FocusedWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(g_display, &focus, &revert);
  return focus;
}

void Click(int x, int y) {
  // Screen -1 means the screen the pointer is on. The motion comes first because the button events
  // carry no position of their own.
  XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
  XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
  XSync(g_display, False);
}

// Sends synthetic events straight to the given window, whatever has the focus, with no modifiers
// set. PressKey instead goes through the server's own focus and grab handling.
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

// The two messages order their fields differently: closing takes the time and then the source,
// activating the source and then the time. Source 2 marks a request made by the user through a
// pager or similar tool.
void CloseFromFrame(unsigned long window) { SendToRoot(window, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

void Activate(unsigned long window) { SendToRoot(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime); }

namespace {

// The first value of the property, or 0 when it cannot be read. ProcessWindows compares the result
// with a pid, so a pid of 0 would match windows that have none.
long CardinalProperty(Window window, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = 0;
  if (XGetWindowProperty(g_display, window, XInternAtom(g_display, property, False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (count == 1 && format == 32) value = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return value;
}

std::vector<Window> Children(Window window) {
  std::vector<Window> children;
  Window root = 0, parent = 0, *list = nullptr;
  unsigned int count = 0;
  if (XQueryTree(g_display, window, &root, &parent, &list, &count)) {
    children.assign(list, list + count);
    if (list) XFree(list);
  }
  return children;
}

Rect OnScreen(Window window) {
  XWindowAttributes attributes;
  Rect rect;
  if (!XGetWindowAttributes(g_display, window, &attributes)) return rect;
  Window child = 0;
  // The attributes give a position relative to the parent, which is the frame for a managed
  // window. Translating the window's origin gives root coordinates: a client at (4, 24) in a
  // borderless frame at (100, 100) yields (104, 124).
  XTranslateCoordinates(g_display, window, DefaultRootWindow(g_display), 0, 0, &rect.x, &rect.y, &child);
  rect.width = attributes.width;
  rect.height = attributes.height;
  return rect;
}

// Action 1 adds the states and 0 removes them. Both atoms travel in one message, so the window
// manager handles the two directions as one request.
void SendState(unsigned long window, long action, const char* first, const char* second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(g_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(g_display, first, False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(g_display, second, False));
  event.xclient.data.l[3] = 2;  // a pager's or a user's request
  XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(g_display, False);
}

}  // namespace

std::vector<ClientWindow> ProcessWindows(long pid) {
  std::vector<ClientWindow> windows;
  XSync(g_display, False);
  for (const Window top : Children(DefaultRootWindow(g_display))) {
    // A frame holds the client window; a window without one is its own.
    std::vector<Window> candidates = Children(top);
    candidates.insert(candidates.begin(), top);
    for (const Window window : candidates) {
      XWindowAttributes attributes;
      // A window can vanish between the tree query and this one, in which case it is skipped.
      // IsViewable also demands that its ancestors are mapped, so a client in a hidden frame is
      // left out.
      if (!XGetWindowAttributes(g_display, window, &attributes) || attributes.map_state != IsViewable) continue;
      if (CardinalProperty(window, "_NET_WM_PID") != pid) continue;
      char* name = nullptr;
      std::string title;
      if (XFetchName(g_display, window, &name) && name) {
        title = name;
        XFree(name);
      }
      windows.push_back({window, title, OnScreen(window)});
    }
  }
  return windows;
}

std::vector<std::string> WindowTitlesOn(const std::string& display, long pid) {
  Display* other = XOpenDisplay(display.c_str());
  if (!other) return {};
  // ProcessWindows and its helpers read g_display, so the other connection takes its place for the
  // call. The shared one is put back before the other is closed.
  Display* shared = std::exchange(g_display, other);
  std::vector<std::string> titles;
  for (const ClientWindow& window : ProcessWindows(pid))
    titles.push_back(window.title);
  g_display = shared;
  XCloseDisplay(other);
  return titles;
}

Rect FrameOf(unsigned long window) {
  XSync(g_display, False);
  Window current = window;
  // Climbs until the parent is the root: for client 7 in frame 3, the first query moves current to
  // 3 and the second stops there. A window directly under the root stops at once, and one that is
  // gone ends in an empty rectangle.
  for (;;) {
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(g_display, current, &root, &parent, &list, &count)) break;
    if (list) XFree(list);
    if (parent == root || parent == 0) break;
    current = parent;
  }
  return OnScreen(current);
}

bool IsMaximized(unsigned long window) {
  XSync(g_display, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool vertical = false, horizontal = false;
  if (XGetWindowProperty(g_display, window, XInternAtom(g_display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      vertical |= atoms[i] == XInternAtom(g_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
      horizontal |= atoms[i] == XInternAtom(g_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    }
    XFree(data);
  }
  // The two directions are separate states, so a window stretched only vertically does not count
  // as maximized.
  return vertical && horizontal;
}

bool DemandsAttention(unsigned long window) {
  XSync(g_display, False);
  bool demands = false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_display, window, XInternAtom(g_display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      demands |= atoms[i] == XInternAtom(g_display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
    XFree(data);
  }
  // Urgency can also be set through the older WM_HINTS, so either source is enough.
  if (XWMHints* hints = XGetWMHints(g_display, window)) {
    demands |= (hints->flags & XUrgencyHint) != 0;
    XFree(hints);
  }
  return demands;
}

unsigned long OpenOtherProgramsWindow() {
  const int screen = DefaultScreen(g_display);
  const Window window = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 40, 40, 300, 200, 0,
                                            BlackPixel(g_display, screen), WhitePixel(g_display, screen));
  XStoreName(g_display, window, "another program");
  XWMHints hints{};
  // The input hint tells the window manager that this window takes the keyboard. No _NET_WM_PID is
  // set, so ProcessWindows does not list it among this process's windows.
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(g_display, window, &hints);
  XMapRaised(g_display, window);
  XSync(g_display, False);
  return window;
}

void CloseOtherProgramsWindow(unsigned long window) {
  XDestroyWindow(g_display, window);
  XSync(g_display, False);
}

void SetMaximized(unsigned long window, bool maximized) {
  SendState(window, maximized ? 1 : 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void Drag(int fromX, int fromY, int toX, int toY) {
  // The window manager and the client take each step before the next.
  const auto pause = [] {
    XSync(g_display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  XTestFakeMotionEvent(g_display, -1, fromX, fromY, CurrentTime);
  pause();
  XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
  pause();
  constexpr int kSteps = 12;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from 0 to
    // 5, step 3 gives 15 / 12 = 1 and step 12 gives 5, whereas 5 / 12 first would stay at 0. With
    // its 15 pauses a drag takes at least 0.9 s.
    XTestFakeMotionEvent(g_display, -1, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps,
                         CurrentTime);
    pause();
  }
  XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
  pause();
}

void PressKey(unsigned long keysym, bool withControl) {
  const KeyCode code = XKeysymToKeycode(g_display, keysym);
  const KeyCode control = XKeysymToKeycode(g_display, XK_Control_L);
  // Control goes down before the key and up after it, so it is held for both key events. Without
  // the release it would stay pressed for later input.
  if (withControl) XTestFakeKeyEvent(g_display, control, True, CurrentTime);
  XTestFakeKeyEvent(g_display, code, True, CurrentTime);
  XTestFakeKeyEvent(g_display, code, False, CurrentTime);
  if (withControl) XTestFakeKeyEvent(g_display, control, False, CurrentTime);
  XSync(g_display, False);
}

// Works because a letter's or digit's keysym name is the character itself. Punctuation has
// spelled-out names such as "comma", so ',' gives NoSymbol (0).
unsigned long KeyOf(char key) {
  const char name[2] = {key, '\0'};
  return XStringToKeysym(name);
}

unsigned long UpKey() { return XK_Up; }

unsigned long DownKey() { return XK_Down; }

unsigned long RightKey() { return XK_Right; }

unsigned long ReturnKey() { return XK_Return; }

}  // namespace desktop
