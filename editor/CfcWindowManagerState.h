#pragma once

#include <functional>
#include <optional>

#include <QtCore/QPoint>

class QWidget;

// The maximized state a window manager records for a shown top-level window
// (its _NET_WM_STATE under X), none where no such record can be read. The
// toolkit's own state can stay maximized when the window manager maximized
// the window and the user restored it before the toolkit read the first
// change: both changes are then read as "restored", the state it already
// had reported, and it reports neither.
std::optional<bool> WindowManagerMaximized(const QWidget& window);

// Where the window manager's frame of a shown top-level window lies on the
// screen, none when the window has no frame of its own. The toolkit works its
// frame out from the frame's sizes as it read them once, which can be from
// before the window manager had finished framing the window.
std::optional<QPoint> WindowManagerFramePosition(const QWidget& window);

// Calls onClose, from the event loop, for each request of the window
// manager to close the window (WM_DELETE_WINDOW under X) that comes while
// take() is true: the request then goes no further. The toolkit drops such
// a request for a window a modal window blocks, so that no close event
// would tell the window. The watch lasts as long as the window; nothing is
// watched where no such request can be read.
void WatchWindowManagerClose(QWidget& window, std::function<bool()> take, std::function<void()> onClose);
