// CdnView: the OpenGL widget base of the editor's views. It adds a repaint
// operation, the view rectangle, the tool cursor hook and one periodic timer
// whose firings arrive as OnTimer calls with the id given to StartTimer.
//
// Needs a compatibility-profile default surface format (2.1) and
// Qt::AA_ShareOpenGLContexts set before the application object is built.
#pragma once

#include "framework/qt/CdnWinRect.h"

#include <QtOpenGLWidgets/QOpenGLWidget>

#include <cstdint>

class QTimer;

class CdnView : public QOpenGLWidget {
  Q_OBJECT

public:
  // Every view shares one GL context group (Qt::AA_ShareOpenGLContexts), so
  // the share widget needs no handling of its own.
  explicit CdnView(QWidget* parent = nullptr, QWidget* shareWidget = nullptr);
  ~CdnView() override;

  // Schedules a repaint.
  virtual void Redraw();
  // No meaning given; answers -1.
  virtual int Query(int first, int second, int third);
  // (0, 0, width, height) of the widget.
  virtual CdnWinRect& GetViewRect(CdnWinRect& rect) const;
  // Shows the cursor shape of a tool (cursor id of CdnTool::GetCursorId).
  virtual void SetCursorId(int cursorId) = 0;
  virtual void OnTimer(std::int32_t timerId);

  // Stores the id and (re)starts the periodic timer with the interval.
  void StartTimer(std::int32_t timerId, int milliseconds);
  // Stops the timer whatever the id.
  void StopTimer(std::int32_t timerId);
  std::int32_t GetTimerId() const { return m_timerId; }

protected slots:
  void OnTimerOut();

private:
  QTimer* m_timer;
  std::int32_t m_timerId = 0;
};
