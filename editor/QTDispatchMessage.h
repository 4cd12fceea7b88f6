// QTDispatchMessage: the Qt main-window layer between the framework's
// application base and the editor window. It keeps the view-event routing
// state (the cursor id last applied, the previous and press pointer
// positions, created on first use, and the press flags) and restarts the
// application's idle timer on every mouse release the window sees.
#pragma once

#include "framework/qt/CdnApplication.h"

#include <QtCore/QPoint>

#include <optional>

namespace zp {
inline namespace editor {

class QTDispatchMessage : public CdnApplication {
  Q_OBJECT

public:
  explicit QTDispatchMessage(QWidget* parent = nullptr);
  ~QTDispatchMessage() override;

  int GetCursorIdState() const { return m_cursorId; }
  const std::optional<QPoint>& GetPreviousPosition() const { return m_prevPos; }
  const std::optional<QPoint>& GetPressPosition() const { return m_pressPos; }
  bool IsButtonDown() const { return m_buttonDown; }

protected:
  // Restarts the idle timer on a mouse release; the event goes on to the
  // main window; always true.
  bool event(QEvent* event) override;

  int m_cursorId = -2;
  std::optional<QPoint> m_prevPos;
  std::optional<QPoint> m_pressPos;
  bool m_buttonDown = false;
  bool m_menuPress = false;
  bool m_chordPress = false;
};

}  // namespace editor
}  // namespace zp
