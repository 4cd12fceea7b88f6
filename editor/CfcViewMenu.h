// CfcViewMenu: builder of the views' context menus: mode 0 the 3D view's
// menu (depends on the tool the user selected), mode 3 the thumbnail strip's
// (photo or key-frame menu), mode 5 the menu of the menu-bar strip's create
// button. Every entry is a command-bound action; the menu runs modally and
// does not act on the choice itself. Stateless apart from what it records
// for the routing's checks. GUI thread only.
#pragma once

#include <QtCore/QPoint>

#include <cstdint>
#include <functional>

class QMenu;
class QMouseEvent;

namespace zp {
inline namespace editor {

class CfcApp;

// What the context menus need to know of the tools, which live above the
// editor (filled by the tool controller, IfcEditorTools).
struct CfcViewMenuToolState {
  enum Tool {
    kOtherTool,
    kMarkerTool,
    kPolylineTool,
    kStrokeTool,
    kSnapWSTool,
    kReferenceDistanceTool,
    kRulerTool,
    kSelectTool,
    kAnimationPathTool
  };
  // The active tool is the marker tool with its point-placement window open.
  bool markerWindowOpen = false;
  // The controller is in its modal state (7).
  bool modal = false;
  Tool selected = kOtherTool;
  bool hasThumbnailTool = false;
  // The thumbnail tool reports the pointer outside the key-frame band.
  bool outsideAnimationBar = true;
};

class CfcViewMenu {
public:
  // The menus of the window's views, their entries targeting its commands.
  explicit CfcViewMenu(CfcApp* window) : m_window(window) {}

  // Runs the menu of the mode (0, 3 or 5; others show nothing) at the
  // event's global position (mode 5: below the strip's create button, whose
  // global bottom-left corner the event carries).
  void Popup(QMouseEvent* event, std::int32_t mode, std::int32_t item);

  // Called with the filled menu instead of QMenu::exec when set (tests read
  // the menu there); the menu is destroyed afterwards.
  using ExecHook = std::function<void(QMenu* menu, const QPoint& at)>;
  static void SetExecHook(ExecHook hook);

  std::int32_t GetLastMode() const { return m_lastMode; }
  std::int32_t GetLastItem() const { return m_lastItem; }
  int GetPopupCount() const { return m_popups; }

private:
  void FillViewMenu(QMenu* menu, const CfcViewMenuToolState& state);
  void FillStripMenu(QMenu* menu, const CfcViewMenuToolState& state);
  void FillCreateMenu(QMenu* menu);

  CfcApp* m_window = nullptr;
  std::int32_t m_lastMode = -1;
  std::int32_t m_lastItem = -1;
  int m_popups = 0;
};

}  // namespace editor
}  // namespace zp
