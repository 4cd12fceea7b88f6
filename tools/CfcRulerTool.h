// CfcRulerTool: measures in the 3D view with the scene's ruler nodes. It
// builds distance rulers (a temporary ruler owned by the tool while its two
// ends are placed, then a copy added to the scene as one undoable action)
// and edits the distance and angle rulers the scene holds: it picks one,
// shows its measure and drags its points, every point following the snap.
// The measure goes to the ruler's tool properties (type 12) and is drawn
// beside the ruler in the user's unit. GUI thread only.
#pragma once

#include "catalog/generated/CatalogIds.h"
#include "framework/CdnString.h"
#include "tools/CfcTool.h"

#include <QtCore/QString>

class CdnView;

namespace zp {
inline namespace scenegraph {
class CsgAngleRuler;
class CsgDistanceRuler;
class CsgDrawContext;
class CsgRuler;
}  // namespace scenegraph
inline namespace tools {

class CfcRulerTool : public CfcTool {
public:
  CfcRulerTool();
  ~CfcRulerTool() override;

  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  // The help text: "RULER TOOL: Allows measurement of distances and angles."
  int GetMessageId() override { return kMsgRulerToolHelp; }
  // Takes up the first selected, shown ruler for editing.
  void ResetAndRefresh() override;
  void OnUpdateTool() override;
  // Only the locators are snapped while a point is dragged.
  void OnShiftKey(CdnToolEvent& event) override;
  // What Return starts: 0 nothing (edit scene rulers), 1 a new distance
  // ruler (made at once when a 3D view is active).
  virtual void SetRulerKind(int kind);

  // flag false: the rulers are scene rulers picked for editing.
  void SetEditExistingMode(bool flag) { m_editingSceneRuler = !flag; }
  // Frees the rulers the tool owns and forgets both.
  void ClearRulers();
  // The current ruler's point under the pointer into m_pointIndex; true
  // when one was found.
  bool PickRulerPoint(CdnToolEvent& event);
  // The first scene ruler under the pointer; null when none.
  CsgRuler* PickSceneRuler(CdnToolEvent& event);
  // After a scene entity was removed: back to editing scene rulers.
  void RefreshMeasureDisplay() { SetEditExistingMode(false); }

  // The value in the user's distance or angle unit with the measurement
  // decimals, without a unit name.
  static CdnString FormatDistance(CsgDrawContext* ctx, double metres);
  static CdnString FormatAngle(CsgDrawContext* ctx, double radians);

  CsgDistanceRuler* GetDistanceRuler() const { return m_distanceRuler; }
  CsgAngleRuler* GetAngleRuler() const { return m_angleRuler; }
  int GetPointIndex() const { return m_pointIndex; }
  bool IsCreating() const { return m_creating; }
  bool IsEditingSceneRuler() const { return m_editingSceneRuler; }
  bool IsAligningToObjectAxes() const { return m_alignToObjectAxes; }
  int GetRulerKind() const { return m_rulerKind; }
  CdnView* GetWorkingView() const { return m_workingView; }
  // What the tool last told the user (an end refused over empty space).
  const QString& GetLastNotice() const { return m_lastNotice; }
  static QString EmptySpaceNotice();

protected:
  // Shows text on the active view's strip and keeps it as the last notice.
  void ShowNotice(const QString& text);
  // Hands the measure (kind 0 none, 1 distance, 2 angle) to the ruler's
  // tool properties and refreshes their widgets.
  void SetMeasure(double value, int kind);
  void RefreshToolProperties();
  // A new temporary distance ruler 40 pixels long at the origin of the
  // active view; false without an active 3D view.
  bool StartTemporaryRuler();
  // Makes a scene ruler the current one, for editing.
  void TakeUpRuler(CsgRuler* ruler);
  void DrawDistanceRuler(CdnView* view, CsgDrawContext* ctx);
  // A dimension line with filled arrow heads at both ends, and a label at
  // the middle point moved 10 pixels off the line d; shared with the
  // reference distance tool.
  static void DrawDimensionLine(CsgDrawContext* ctx, const Vec& a, const Vec& b);
  static void DrawMeasureLabel(CdnView* view, CsgDrawContext* ctx, const Vec& at, const Vec& d, const CdnString& text);
  // The tool colour of the tool's preferences.
  void SetToolColour(double alpha) const;
  void DrawAngleRuler(CdnView* view, CsgDrawContext* ctx);

  CsgDistanceRuler* m_distanceRuler = nullptr;
  CsgAngleRuler* m_angleRuler = nullptr;
  bool m_followCursor = true;
  bool m_alignToObjectAxes = true;
  int m_pointIndex = 0;
  bool m_editingSceneRuler = false;
  bool m_creating = false;
  int m_rulerKind = 0;
  // While building: the second end under the pointer lies off every surface.
  bool m_endOffSurface = false;
  CdnView* m_workingView = nullptr;
  QString m_lastNotice;
};

}  // namespace tools
}  // namespace zp
