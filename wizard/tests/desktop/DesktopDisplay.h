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
// process's QApplication is made; both programs end with the process. The
// error, empty when the window manager runs.
std::string StartDesktop();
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

}  // namespace desktop
