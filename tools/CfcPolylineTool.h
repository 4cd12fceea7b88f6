// CfcCreatePolylineTool: draws 3D polylines over the photos of the project
// and edits existing ones. It works while a 3D view looks through a photo:
// each vertex is clicked on the photo, takes its 3D position from the
// snapping engine or from the photos that observe it, and remembers where it
// was seen in each photo (CsgIntersectionElement observations). A finished
// polyline becomes a CsgLine added through the scene-graph kernel (one undo
// step); clicking a scene line loads it back for editing.
//
// Files: CfcPolylineTool.cpp (events and point list), CfcPolylineConstraints
// .cpp (axis and plane constraints, snapping preparation), CfcPolylineDraw
// .cpp (overlays), CfcPolylinePhoto.cpp (positions from photos). The stroke
// tool derives from this class. GUI thread only.
#pragma once

#include "editor/IfcMagnifierOwner.h"
#include "geometry/camera/CdnCamParam.h"
#include "tools/CfcTool.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <vector>

namespace zp {
inline namespace database {
class CdnCamera;
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace editor {
class Cfc3DView;
class CfcMagnifier;
}  // namespace editor
inline namespace scenegraph {
class CsgLine;
}  // namespace scenegraph
inline namespace tools {

class CfcCreatePolylineTool : public CfcTool, public IfcMagnifierOwner {
public:
  using Element = CsgIntersectionElement;

  // Mode of a vertex whose position was solved from its photos.
  static constexpr std::int32_t kSolvedMode = 32;
  // Snap kind of a vertex placed while the snap was locked or followed axes.
  static constexpr std::int32_t kConstrainedKind = 16;

  // The editor context gives the preferences the tool reads from the start
  // (its colour); the controller sets it again when the tool is added.
  explicit CfcCreatePolylineTool(const CfcEditorContext& editor = CfcEditorContext());
  ~CfcCreatePolylineTool() override;

  // ---- CdnTool / CfcTool.
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  // The "Reset" entry: forgets the observations of the hovered vertex (all
  // vertices when none is hovered) and the constraint.
  virtual void OnResetCommand();
  // Thumbnail overlay: the polyline projected into the shot's photo.
  void DrawOnPhoto(double x, double y, double width, double height, double, double, CdnShot* shot) override;
  void OnValidate() override;
  bool GetSnappedPoint(Vec& out) override;
  bool GetSelectionAnchor(Vec& out) override;
  void OnUpdateTool() override;

  // ---- Point list (virtual so that derived tools can react).
  virtual void AppendPoint(const Element& element);
  virtual void InsertPoint(int index, const Element& element);
  virtual void ReplacePoint(int index, const Element& element);
  virtual void SetPointPosition(int index, const Vec& position);
  virtual bool CanRemovePoint(int) { return true; }
  virtual void OnPointAdded(int) {}
  virtual void OnPointChanged(int) {}
  virtual void UpdateWorkingPlane(Cfc3DView* view);
  virtual void UpdateSnapping(CdnToolEvent& event);

  void RemovePointAt(int index);
  void ClearPoints();
  int NearestPointIndex(CsgDrawContext* ctx, int x, int y) const;
  CsgLine* PickLine(CdnToolEvent& event);
  // The locator under the pointer (the scene's locator pick) becomes the
  // snap target at its world position; false when there is none.
  bool SnapToLocatorAtCursor(CdnToolEvent& event, Cfc3DView* view);
  static constexpr int kLocatorPickFilter = 9;
  // Creates or updates the scene line; null with fewer than two vertices.
  CsgLine* CommitLine();
  void LoadLine(CsgLine* line);
  void ResetState();

  // ---- Constraints (CfcPolylineConstraints.cpp).
  // Kinds 0-2 axes, 3-5 planes, 6 none, 7 cycle, 8 lock on the target, 9
  // axis snapping.
  void ApplyConstraint(int kind, bool fromMenu);
  void SetConstraint(int kind, bool fromMenu) { ApplyConstraint(kind, fromMenu); }
  int NextConstraintInCycle(int position) const;
  void ToggleAxisSnapping();
  void AddSnapPoint(int index, bool replace);
  // The notice shown for the last constraint ("Constrain to: " and the name).
  const QString& GetLastNotice() const { return m_lastNotice; }
  const QString& GetLastNoticeDetail() const { return m_lastNoticeDetail; }
  // A listener of the notices besides the editor window's strip.
  using NoticeSink = std::function<void(const QString& text, const QString& detail)>;
  static void SetNoticeSink(NoticeSink sink);

  // ---- Positions from photos (CfcPolylinePhoto.cpp).
  bool TriangulatePoint(Vec& out, int index);
  bool TryLocatePoint(int index);
  bool SolvePointOnPlane(CdnToolEvent& event, int index);
  void SolvePhotoPoints();
  // The shot index in which SolvePhotoPoints solves: the one observing most
  // photo-only vertices (lowest index among equals); -1 when none.
  int ChooseSolveShot() const;
  bool IsPointFixed(int index) const;
  int CountFixedPoints() const;
  void HideMagnifier();
  // Opens the magnifier over the view's photo at the pointer, with the
  // visible epipolar segments of the current vertex's other photos.
  void OpenMagnifier(CdnToolEvent& event);
  CfcMagnifier* GetMagnifier() const;
  // A drag with the magnifier open: the magnifier takes the motion (with
  // `move`), the vertex its point, snapped to nothing, as a new observation
  // checked against its other photos (triangulated while they agree).
  void FollowMagnifier(CdnToolEvent& event, bool move);
  // The magnifier's photo point; the pointer's without a magnifier.
  CdnVect2<double> MagnifierPoint() const;
  // IfcMagnifierOwner: Escape in the magnifier.
  void OnMagnifierEscape() override { HideMagnifier(); }

  // Least-squares plane (a, b, c, d) with unit normal; false when the points
  // are not planar enough (fewer than two eigenvalues above 1e-10, or the
  // smallest not ten times below the middle one).
  static bool FitPlaneToPoints(const std::vector<Vec>& points, double plane[4]);
  // Least-squares intersection of the pixel rays; false with fewer than two
  // rays or when no two rays differ in direction by more than minAngle
  // degrees.
  static bool TriangulateRays(const std::vector<CdnCamParam>& cameras, const std::vector<CdnVect2<double>>& pixels,
                              Vec& out, double minAngleDegrees);
  // The first frame's record of a database camera; false when it has none.
  static bool CameraToCamParam(CdnCamera& camera, CdnCamParam& record);

  // ---- State.
  const std::vector<Element>& GetPoints() const { return m_points; }
  std::vector<Element>& Points() { return m_points; }
  int GetCurrentIndex() const { return m_currentIndex; }
  int GetHoverIndex() const { return m_hoverIndex; }
  bool IsDrawing() const { return m_rubberBand; }
  CsgLine* GetCurrentLine() const { return m_currentLine; }
  int GetCycleIndex() const { return m_cycleIndex; }
  int GetRememberedAxis() const { return m_rememberedAxis; }
  bool GetAxisSnapping() const { return m_axisSnapping; }
  bool GetAutoSolve() const { return m_autoSolve; }
  void SetAutoSolve(bool on) { m_autoSolve = on; }
  bool GetSnapToModel() const { return m_snapToModel; }
  void SetSnapToModel(bool on) { m_snapToModel = on; }
  bool IsCursorInImage() const { return m_cursorInImage; }
  // The dragged vertex left its other photos' epipolar lines (or has none).
  bool IsMultiViewFallback() const { return m_multiViewFallback; }
  // The colour segments are drawn in (the preference ToolColor).
  const CfcBgr& GetToolColour() const { return m_toolColour; }

  // Drawing state read by Draw; the stroke tool sets it on activation.
  bool segmentsHidden = false;
  // Segments Draw drew last (from, to, dashed), for the overlay's checks.
  struct DrawnSegment {
    int from, to;
    bool dashed;
  };
  const std::vector<DrawnSegment>& GetLastDrawnSegments() const { return m_drawnSegments; }
  // Vertices Draw drew as dots last.
  int GetLastDrawnDots() const { return m_drawnDots; }
  // Strip vertices the thumbnail overlay drew last (strip coordinates).
  const std::vector<CdnVect2<double>>& GetLastThumbnailStrip() const { return m_thumbnailStrip; }

protected:
  // The event's view when it is a 3D view looking through a photo.
  static Cfc3DView* ShotView(CdnToolEvent& event);
  // The view's camera stands on its shot's viewpoint.
  static bool IsCameraOnShot(Cfc3DView* view);
  static CdnDatabase* Database();
  // Shot id the view shows (-1 none) and that shot.
  static std::int32_t ViewShotId(Cfc3DView* view);
  static CdnShot* ViewShot(Cfc3DView* view);
  // The cursor's image point of the view's photo.
  static CdnVect2<double> CursorImagePoint(Cfc3DView* view, int x, int y);
  void UpdateCursorInImage(Cfc3DView* view, int x, int y);
  // Snap at the event's cursor, excluding the current line.
  bool SnapAtCursor(CdnToolEvent& event);
  // Snap at the magnifier's photo point with the snap kinds at 0 (snapping
  // to nothing), excluding the current line.
  bool SnapAtMagnifier(Cfc3DView* view);
  void TrackCurrentPoint(CdnToolEvent& event);
  bool IsNothingSnapped() const;
  void Refresh(CdnToolEvent& event);
  void ShowNotice(const QString& text, const QString& detail);
  // Epipolar distance of the new image point from the vertex's other
  // observations; the first above the pick radius (-1 when none).
  double FirstEpipolarOutlier(Cfc3DView* view, int index, const CdnVect2<double>& point) const;
  void DrawPhotoOverlay(Cfc3DView* view);
  // The tool colour from the preferences; kept as it is without them.
  void ReadToolColour();

  std::vector<Element> m_points;
  int m_currentIndex = 0;
  int m_hoverIndex = -1;
  int m_lastSetIndex = -1;
  bool m_rubberBand = false;
  CsgLine* m_currentLine = nullptr;
  CsgLine* m_hoveredLine = nullptr;
  bool m_cursorInImage = true;
  bool m_behindCamera = false;
  bool m_dragging = false;
  bool m_multiViewFallback = false;
  bool m_autoSolve = true;
  bool m_axisSnapping = false;
  int m_cycleIndex = 0;
  int m_rememberedAxis = -1;
  bool m_magnifierEnabled = false;
  QPointer<CfcMagnifier> m_magnifier;
  Vec m_lastSnappedVertex{0, 0, 0};
  // Snapping to the model (the tool property read by UpdateSnapping).
  bool m_snapToModel = true;
  // The O key: axis lines along the snapped object's frame (on) or the world.
  bool m_axesOnObjectsToggle = true;
  CfcBgr m_toolColour = CfcBgr::Rgb(0, 0, 127);
  CfcBgr m_secondColour = CfcBgr::Rgb(255, 255, 255);
  CdnVect2<double> m_cursorImagePoint{0, 0};
  QString m_lastNotice, m_lastNoticeDetail;
  std::vector<DrawnSegment> m_drawnSegments;
  int m_drawnDots = 0;
  std::vector<CdnVect2<double>> m_thumbnailStrip;
};

}  // namespace tools
}  // namespace zp
