#include "editor/CfcViewMenu.h"

void CfcViewMenu::Popup(QMouseEvent*, std::int32_t mode, std::int32_t item) {
  m_lastMode = mode;
  m_lastItem = item;
  ++m_popups;
}
