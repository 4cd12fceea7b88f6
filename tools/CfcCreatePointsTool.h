// CfcCreatePointsTool: an ordered list of 3D points placed and dragged in
// the 3D view, each taken from the snapping engine (vertex, edge, face,
// locator or the snapping plane) and drawn as large dots while the view
// shows the animation path. The list lives in the tool only: nothing goes to
// the project. The animation path tool fills the same list with its key
// frames' positions. GUI thread only.
#pragma once

#include "scenegraph/meshes/CsgLine.h"
#include "tools/CfcTool.h"

#include <cstdint>
#include <vector>

class CdnView;

namespace zp {
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace tools {

class CfcCreatePointsTool : public CfcTool {
public:
  CfcCreatePointsTool();
  ~CfcCreatePointsTool() override;

  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;

  // Appends a point at the element's position (kind free, no markers) and
  // makes it the edited point.
  virtual void AddPoint(const CsgIntersectionElement& element);
  // Makes the snapping plane face the view through the reference: the
  // remembered point with no point, the first point with 1 to 3, the last
  // with 4 or more.
  virtual void SetPlaneReference(Cfc3DView* view);

  // The first point within the pick radius of the window point (x, y), -1
  // when none.
  int FindPointAt(Cfc3DView* view, int x, int y) const { return FindPointIn(points, view, x, y); }
  // The same over any point list (the line tool's too).
  static int FindPointIn(const std::vector<CsgIntersectionElement>& list, Cfc3DView* view, int x, int y);
  void UpdateHover(CdnToolEvent& event);
  void AddAnchor(int index, bool replace);
  void UpdateSnap(CdnToolEvent& event);

  const std::vector<CsgIntersectionElement>& GetPoints() const { return points; }
  std::uint32_t GetEditIndex() const { return editIndex; }
  int GetHoverIndex() const { return hoverIndex; }
  int GetSelectedIndex() const { return selectedIndex; }
  void SetSelectedIndex(int index) { selectedIndex = index; }
  const Vec& GetCurrentPoint() const { return currentPoint; }
  // The reference position SetPlaneReference uses for the current list.
  Vec GetPlaneReference() const;

protected:
  bool IsEditing() const { return editIndex < points.size(); }

  std::vector<CsgIntersectionElement> points;
  std::uint32_t editIndex = 0;
  std::int32_t hoverIndex = -1;
  std::int32_t selectedIndex = -1;
  bool dragging = false;
  Vec currentPoint{0, 0, 0};
};

}  // namespace tools
}  // namespace zp
