// CfcViewSplitter: the central widget of the editor window: a horizontal
// splitter holding the viewport frame of the 3D view and knowing which
// viewport is current. Every part of the editor that needs the current view
// asks it. It defers repaints of the main viewport through a 10 ms single
// shot (timer 0), re-armed while the current view has not finished painting.
// One process-wide instance, built by the editor window. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "framework/CdnTimersOwner.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QSplitter>

#include <vector>

class QVBoxLayout;

namespace zp {
inline namespace editor {

class Cfc3DView;

// A frame holding one view.
class CfcViewport : public QFrame {
  Q_OBJECT

public:
  explicit CfcViewport(QWidget* parent = nullptr);

  // Replaces the held view (the previous one is taken out of the layout and
  // hidden).
  void SetView(QWidget* view);
  QWidget* GetView() const { return m_view; }

private:
  QWidget* m_view = nullptr;
  QVBoxLayout* m_layout;
};

class CfcViewSplitter : public QSplitter, public CdnTimersOwner {
  Q_OBJECT

public:
  // editor: the window the splitter's views work for.
  explicit CfcViewSplitter(QWidget* parent = nullptr, const CfcEditorContext& editor = CfcEditorContext());
  ~CfcViewSplitter() override;

  QWidget* GetActiveView() const;
  QWidget* GetMainView() const;
  Cfc3DView* GetActive3DView() const;
  Cfc3DView* Get3DView() const { return m_3dView; }
  CfcViewport* GetMainViewport() const { return m_mainViewport; }
  CfcViewport* GetCurrentViewport() const { return m_currentViewport; }
  bool IsMainViewportVisible() const;
  // Answered true (the command handler's layout query).
  bool IsLayoutAvailable() const { return true; }
  int GetInitialHandleWidth() const { return m_handleWidth; }

  // Refreshes the current view now and schedules the main viewport.
  void RefreshViews();
  // Arms timer 0 when the main viewport exists and is visible.
  void ScheduleRepaint();
  // Arms timer 0 when the view is the main viewport's and that is visible.
  void ScheduleRepaintFor(QWidget* view);
  void OnViewEnter(QWidget* view);
  void SetSplitMode(bool split);
  void ShowMainViewport();
  void RestoreSplitLayout();
  void ToggleSplitLayout();
  // Empties the vector, puts the main viewport's view into it; true.
  bool CollectViews(std::vector<QWidget*>& views) const;

  void OnTimer(std::int32_t id) override;

private:
  void StartRepaintTimer();
  bool CurrentViewPainted() const;

  Cfc3DView* m_3dView = nullptr;
  CfcViewport* m_mainViewport = nullptr;
  CfcViewport* m_currentViewport = nullptr;
  int m_handleWidth = 0;
};

// The process-wide splitter (null before the editor window builds it), for
// code that holds no editor context (CfcEditorContext::Splitter).
CfcViewSplitter* GetViewSplitter();
// RefreshViews of the process-wide splitter, when there is one.
void RefreshViews();

}  // namespace editor
}  // namespace zp
