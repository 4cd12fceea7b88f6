// CfcViewMenu: builder of the 3D view's context menus. The menus themselves
// come later; Popup records the mode it was asked for (0 the view menu, 3
// the thumbnail strip's) so that the routing can be followed.
#pragma once

#include <cstdint>

class QMouseEvent;

class CfcViewMenu {
public:
  void Popup(QMouseEvent* event, std::int32_t mode, std::int32_t item);

  std::int32_t GetLastMode() const { return m_lastMode; }
  std::int32_t GetLastItem() const { return m_lastItem; }
  int GetPopupCount() const { return m_popups; }

private:
  std::int32_t m_lastMode = -1;
  std::int32_t m_lastItem = -1;
  int m_popups = 0;
};
