// CfcCreateLineTool: builds a straight 3D line (CsgLine) from two points in
// photo-locked 3D views. Each click places a point: its marker is the
// clicked photo pixel and its position the snap's; markers of one point in
// two or more photos triangulate it. A corner detector can pull the pointer
// onto the nearest photo corner (live preview) and refine matched ends.
// Return validates (matching into the neighbouring photos first, when the
// marker tool's line matching is on), Delete removes an edited line,
// Backspace a point, F3 to F5 tune the detector. Existing lines can be
// picked and edited. Trace lines go to the standard output. GUI thread only.
#pragma once

#include "imaging/model/CdnForstnerCorner.h"
#include "scenegraph/meshes/CsgLine.h"
#include "tools/CfcTool.h"

#include <map>
#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace tools {

class CfcCreateLineTool : public CfcTool {
public:
  using Element = CsgIntersectionElement;

  CfcCreateLineTool();
  ~CfcCreateLineTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent&) override { return m_hoveredLine ? -1 : 15; }
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  void DrawOnPhoto(double x0, double y0, double sx, double sy, double ux, double uy, CdnShot* shot) override;
  void OnValidate() override;
  // The highlighted point, else the edited one, else the points' average.
  bool GetSnappedPoint(Vec& out) override;

  virtual void ClearMarkers();
  virtual void ApplyProperties();
  virtual void AddPoint(const Element& element);
  virtual void InsertPoint(const Element& element, int index);
  // Replaces the point but keeps its flag byte.
  virtual void SetPoint(int index, const Element& element);
  virtual void SetPointPosition(int index, const Vec& position);
  virtual bool CanRemovePoint(int) { return true; }
  virtual void SetPlaneReference(Cfc3DView* view);
  virtual void OnPointAdded(int) {}
  virtual void OnPointMoved(int) {}

  void RemovePoint(int index);
  // The single-segment line under the pointer (edges only), or null.
  CsgLine* PickLine(CdnToolEvent& event);
  // Two points make a new line (one undo step); an edited line takes the
  // points; three or more points make nothing.
  void CommitLine();
  void Clear();
  // Return's end: CommitLine, then Clear unless the points made no line.
  void CommitAndClear();
  // The "Reset" command: drops the points and their photo markers.
  int CancelOperation() override;
  void EditLine(CsgLine* line);
  // Matches the segment a-b of the shot into its neighbours; on success the
  // 3D line's ends go to `ends`.
  bool MatchLineInPhotos(const CdnVect2<double>& a, const CdnVect2<double>& b, std::int32_t shotId, Vec ends[2]);

  // The window proposal for a photo of w x h pixels (at least 3).
  static int ProposeWindowSize(int width, int height);

  const std::vector<Element>& GetPoints() const { return m_points; }
  int GetEditIndex() const { return m_editIndex; }
  int GetHighlightIndex() const { return m_highlightIndex; }
  bool IsFixedSnap() const { return m_fixedSnap; }
  int GetWindowSize() const { return m_windowSize; }
  int GetCornerAlgorithm() const { return m_cornerAlgorithm; }
  bool IsCornerShift() const { return m_cornerShift; }
  bool IsCornerFound() const { return m_cornerFound; }
  CdnVect2<double> GetCornerPosition() const { return m_cornerPosition; }
  CsgLine* GetEditedLine() const { return m_editedLine; }
  const CdnForstnerCorner& GetDetector() const { return m_cornerDetector; }

private:
  // Over a photo: the markers' glyphs and the edited point's guiding rays.
  void DrawPhotoOverlay(Cfc3DView* view);
  void UpdateSnap(CdnToolEvent& event);
  void HoverOrSnap(CdnToolEvent& event);
  void CornerPreview(CdnToolEvent& event);
  void MovePointToPointer(CdnToolEvent& event);
  void Retriangulate();
  void ReprojectOthers();
  bool SnapHeld() const;
  CdnShot* ViewShot(Cfc3DView* view) const;

  std::vector<Element> m_points;
  int m_editIndex = 0;
  int m_highlightIndex = -1;
  int m_lastMovedIndex = -1;
  CdnColor m_toolColour;
  CdnColor m_pointColour{255, 255, 255};
  bool m_dragging = false;
  bool m_fixedSnap = false;
  std::map<int, Vec> m_triangulated;
  CsgLine* m_hoveredLine = nullptr;
  CsgLine* m_editedLine = nullptr;
  bool m_cornerFound = false;
  CdnVect2<double> m_cornerPosition{0, 0};
  int m_windowSize = 10;
  int m_cornerAlgorithm = 0;
  bool m_cornerShift = false;
  CdnForstnerCorner m_cornerDetector;
};

}  // namespace tools
}  // namespace zp
