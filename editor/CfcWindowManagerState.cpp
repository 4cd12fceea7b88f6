/*
 * Asks the X server what the window manager has done with a window, and can take over its requests
 * to close one. Both queries use Qt's own X connection and wait for the server's replies. An empty
 * result means the state is unknown, which callers must keep apart from false or a position of (0,
 * 0). Without DN_HAVE_XCB the queries return empty and the close watch does nothing.
 */
#include "editor/CfcWindowManagerState.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <utility>

#if defined(DN_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace {

#if defined(DN_HAVE_XCB)
// The 0 lets the server create a missing name, so XCB_ATOM_NONE here means the request failed. The
// reply is allocated by xcb and must be freed by the caller.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// The requests of the window manager to close one window (a client message
// WM_PROTOCOLS carrying WM_DELETE_WINDOW), taken while take() says so.
class CloseRequestFilter : public QObject, public QAbstractNativeEventFilter {
public:
  // The window is the QObject parent, so the filter is deleted with it. It is installed for the
  // whole application and therefore sees the events of other windows too.
  CloseRequestFilter(QWidget& window, xcb_connection_t* connection, std::function<bool()> take,
                     std::function<void()> onClose)
      : QObject(&window),
        m_window(&window),
        m_protocols(Atom(connection, "WM_PROTOCOLS")),
        m_delete(Atom(connection, "WM_DELETE_WINDOW")),
        m_take(std::move(take)),
        m_onClose(std::move(onClose)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~CloseRequestFilter() override {
    // The window may be destroyed after the application object, hence the test.
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
  }
  CloseRequestFilter(const CloseRequestFilter&) = delete;
  CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    // The message is an xcb event only for this event type, so the test must come before the cast.
    if (eventType != "xcb_generic_event_t" || !m_window || !m_window->windowHandle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window manager messages are: 161 & 0x7f
    // gives 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // m_take stands last, so it is asked only about a real close request for this very window.
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_delete ||
        client->window != static_cast<xcb_window_t>(m_window->windowHandle()->winId()) || !m_take())
      return false;
    // The callback waits for the event loop, because it may delete the window and with it this
    // filter, which is still running. With the window as context, the call is dropped if the
    // window goes first.
    QTimer::singleShot(0, m_window, m_onClose);
    // True ends the handling here, so Qt does not close the window for this message.
    return true;
  }

private:
  QPointer<QWidget> m_window;
  const xcb_atom_t m_protocols, m_delete;
  std::function<bool()> m_take;
  std::function<void()> m_onClose;
};

// The X connection of a shown window, none when it is not shown on X.
xcb_connection_t* ShownOnX(const QWidget& window) {
  if (!window.isVisible() || !window.windowHandle()) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}
#endif

}  // namespace

std::optional<bool> WindowManagerMaximized(const QWidget& window) {
#if defined(DN_HAVE_XCB)
  xcb_connection_t* connection = ShownOnX(window);
  if (!connection) return std::nullopt;
  // Atoms keep their value while the X server runs, so each is fetched only once.
  static const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
  static const xcb_atom_t vertical = Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
  static const xcb_atom_t horizontal = Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
  if (state == XCB_ATOM_NONE) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
  // Reads without deleting the property. The length counts 32-bit units, so at most 64 atoms are
  // returned.
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (!reply) return std::nullopt;
  // No record: the window manager has not taken the window (or there is none).
  if (reply->type != XCB_ATOM_ATOM || reply->format != 32) {
    std::free(reply);
    return std::nullopt;
  }
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  // The length is in bytes: 12 bytes make 3 atoms.
  const int count = xcb_get_property_value_length(reply) / 4;
  bool v = false, h = false;
  for (int i = 0; i < count; ++i) {
    v = v || atoms[i] == vertical;
    h = h || atoms[i] == horizontal;
  }
  std::free(reply);
  // Both directions are required; a window maximized only in height gives false.
  return v && h;
#else
  (void)window;
  return std::nullopt;
#endif
}

std::optional<QPoint> WindowManagerFramePosition(const QWidget& window) {
#if defined(DN_HAVE_XCB)
  xcb_connection_t* connection = ShownOnX(window);
  if (!connection) return std::nullopt;
  // Up to the root's child that holds the window: the frame.
  xcb_window_t current = static_cast<xcb_window_t>(window.windowHandle()->winId());
  const xcb_window_t own = current;
  // With one frame, the first pass moves from the window to the frame, and the second finds the
  // root as parent and stops. The limit of 16 bounds the number of server round trips.
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent, root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) break;
    current = parent;
  }
  // The window sits directly under the root, so there is no frame to report.
  if (current == own) return std::nullopt;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, current), nullptr);
  if (!geometry) return std::nullopt;
  // X gives the position relative to the parent, which for a frame directly under the root means
  // root coordinates.
  const QPoint place(geometry->x, geometry->y);
  std::free(geometry);
  return place;
#else
  (void)window;
  return std::nullopt;
#endif
}

void WatchWindowManagerClose(QWidget& window, std::function<bool()> take, std::function<void()> onClose) {
#if defined(DN_HAVE_XCB)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // The window owns the new filter, so the pointer is not kept. The window need not be shown yet,
  // since the filter looks up its handle at each event.
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
    new CloseRequestFilter(window, connection, std::move(take), std::move(onClose));
#else
  (void)window;
  (void)take;
  (void)onClose;
#endif
}
