// CfcStrokeTool: the lasso selection of the 3D view. While the left button
// is held the stroke's samples are taken on the plane through the scene's
// centre facing the view; on release their window positions make a polygon
// and what of the selectable kinds projects inside it is selected (Shift
// adds, Ctrl removes; undoable). Mesh faces get their selected flag
// directly and only ever gain it. Derives from the polyline tool for its
// snapping. GUI thread only.
#pragma once

#include "tools/CfcPolylineTool.h"

#include <vector>

namespace zp {
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace scenegraph {
class CsgDrawContext;
class CsgMesh;
}  // namespace scenegraph
inline namespace tools {

class CfcStrokeTool : public CfcCreatePolylineTool {
public:
  using CfcCreatePolylineTool::CfcCreatePolylineTool;
  ~CfcStrokeTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  // Escape returns to the stroke tool from now on; the polyline tool's own
  // activation does not run.
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;

  // The snapping plane faces the view through the scene's centre.
  virtual void SetPlaneReference(Cfc3DView* view);
  virtual void UpdateStrokeSnap(CdnToolEvent& event);
  // The samples as polyline points: the first, then each bend sharper than
  // about 25.8 degrees or after a jump longer than one unit; never the last.
  void ConvertStrokeToPolyline();

  // Sets the selected flag of the mesh faces whose centres project inside
  // the polygon (viewport pixels); answers how many are inside.
  static int SelectMeshFacesInPolygon(CsgMesh& mesh, CsgDrawContext* ctx, const std::vector<CdnVect2<double>>& polygon);
  // Even-odd test of a point against a polygon (viewport pixels).
  static bool IsInsidePolygon(const std::vector<CdnVect2<double>>& polygon, const CdnVect2<double>& p);

  const std::vector<Vec>& GetSamples() const { return m_samples; }
  std::vector<Vec>& Samples() { return m_samples; }
  bool IsStrokeOpen() const { return m_strokeOpen; }

private:
  void SelectInStroke(Cfc3DView* view, CdnToolEvent& event);

  std::vector<Vec> m_samples;
  bool m_strokeOpen = false;
};

}  // namespace tools
}  // namespace zp
