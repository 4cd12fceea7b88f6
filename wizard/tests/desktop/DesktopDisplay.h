// A desktop of the test's own: a private X server with the openbox window
// manager on it, and what the tests read of it through Xlib (the window
// manager's stacking order and the owners the client gave its windows) and
// send to it (clicks through XTest, as a user's, which the window manager
// sees; keys to the focused window). The shared test display has no window
// manager, and one
// started there would reparent the windows of every other test.
//
// Window ids are X window ids (QWidget::winId of a top-level window). GUI
// thread only; Xlib's names stay in the .cpp.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// Starts the server (a free display number, a cookie of its own) and
// openbox, and points DISPLAY and XAUTHORITY at the server, before the
// process's QApplication is made; both programs end with the process, and
// the folder of its cookies (in TMPDIR) goes when the process ends. Once
// the server runs, only openbox is started again when it was stopped. The
// error, empty when the window manager runs.
std::string StartDesktop();
// The desktop of the process that started this one (a test program run
// again as another user, DISPLAY and XAUTHORITY given): what the functions
// below read and send goes to it. The error, empty when connected.
std::string JoinDesktop();
// Ends openbox (the server keeps running until the process ends: the
// client's windows are still connected to it).
void StopWindowManager();

// WM_TRANSIENT_FOR of the window; 0 when it has none.
unsigned long TransientFor(unsigned long window);
// The windows the window manager manages, bottom to top
// (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> Stacking();
bool IsManaged(unsigned long window);
// Both managed, and upper above lower in the window manager's stacking order.
bool IsAbove(unsigned long upper, unsigned long lower);
// The window that has the keyboard focus.
unsigned long FocusedWindow();

// A left click at a screen position, through the server.
void Click(int x, int y);
// A key typed (X keysym) into the window, as the server sends it to the
// window that has the focus.
void TypeKey(unsigned long window, unsigned long keysym);
// The Escape key's keysym.
unsigned long EscapeKey();
// What a frame's close button does: asks the window manager to close the
// window (_NET_CLOSE_WINDOW), which asks the client (WM_DELETE_WINDOW).
void CloseFromFrame(unsigned long window);
// Asks the window manager to activate (focus and raise) the window.
void Activate(unsigned long window);

// A rectangle on the screen.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
  bool operator!=(const Rect& other) const { return !(*this == other); }
};
// A viewable top-level window of a client: its id, title (WM_NAME) and
// client area on the screen.
struct ClientWindow {
  unsigned long id = 0;
  std::string title;
  Rect area;
};
// The viewable windows of the process (_NET_WM_PID), framed by the window
// manager or not; the title is empty for a window without one.
std::vector<ClientWindow> ProcessWindows(long pid);
// The titles of the process's viewable windows on another display (one a
// case started itself), read through a connection of this call's own; none
// when the display cannot be opened.
std::vector<std::string> WindowTitlesOn(const std::string& display, long pid);
// The window manager's frame around the window on the screen (the window's
// own area when it has none).
Rect FrameOf(unsigned long window);
// The window manager's maximized state of the window (_NET_WM_STATE), and
// the request a frame's maximize button sends.
bool IsMaximized(unsigned long window);
void SetMaximized(unsigned long window, bool maximized);
// The window manager's urgency of the window: _NET_WM_STATE_DEMANDS_ATTENTION
// or the urgency hint of WM_HINTS.
bool DemandsAttention(unsigned long window);
// A window of another X client (the test's own connection), mapped for the
// window manager to manage and focus, as another program's; and its end.
unsigned long OpenOtherProgramsWindow();
void CloseOtherProgramsWindow(unsigned long window);

// A left-button drag through the server, in steps, as a user's hand.
void Drag(int fromX, int fromY, int toX, int toY);
// A key pressed and released through the server (XTest), Ctrl held when
// asked: it goes where the server sends keys (the focused window, or a
// pop-up menu that grabbed them).
void PressKey(unsigned long keysym, bool withControl = false);
// The keysym of a letter or digit key.
unsigned long KeyOf(char key);
unsigned long UpKey();
unsigned long DownKey();
unsigned long RightKey();
unsigned long ReturnKey();

}  // namespace desktop
