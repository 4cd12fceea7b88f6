// The object placement tools: a new primitive is built from points placed
// one after the other in the 3D view, each snapped and constrained so that
// the primitive comes out square. CfcObjectPlacementTool keeps the point
// sequence, keys, validation and the preview's drawing;
// CfcPlanarBaseObjectPlacement remembers on which side of its base the
// preview lies; CfcCubicObjectPlacementTool places a box (first corner,
// length, width, height). While the custom working plane is being edited
// the events go to the working plane tool instead. The created box is added,
// selected and given a UV projection in one undo group. GUI thread only.
#pragma once

#include "catalog/generated/CatalogIds.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/nodes/CsgTransformParams.h"
#include "tools/CfcWorkingPlaneTool.h"

#include <array>
#include <cstdint>

namespace zp {
inline namespace scenegraph {
class Csg3DPrimitive;
class CsgMesh;
}  // namespace scenegraph
inline namespace tools {

class CfcObjectPlacementTool : public CfcWorkingPlaneTool {
public:
  CfcObjectPlacementTool();
  ~CfcObjectPlacementTool() override;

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
  int GetMessageId() override { return kMsgPrimitiveCreationToolHelp; }
  bool GetSnappedPoint(Vec& out) override;
  void ApplyWorkingPlane() override;
  void Reset() override {}

  virtual void StartPlacement(int mode);
  virtual Csg3DPrimitive* CreatePrimitive(Csg3DPrimitive* preview, const Vec& point, bool previewOnly, Cfc3DView* view);
  virtual Vec GetPointPosition(int index);
  virtual void OnPreviewFitted(const CsgTransformParams& params, const Vec& pivot);

  void ResetPlacement();
  void Finish(CdnToolEvent& event);

  int GetStep() const { return m_step; }
  int GetSubdivisions() const { return m_subdivisions; }
  Csg3DPrimitive* GetPreview() const { return m_preview; }
  const Vec& GetPlacedPoint(int i) const { return m_placedPoints[i].point; }
  const Vec& GetCurrentPoint() const { return m_currentPoint; }
  bool IsAccepting() const { return m_accepting; }

protected:
  // Mode 4 and the record is editing: the working plane tool has the events.
  bool EditingCustomPlane() const;
  CfckToolProperties* PlacementRecord() const { return GetRecord(); }
  // The preview is un-mirrored when its scale product is negative.
  void Unmirror();

  Csg3DPrimitive* m_preview = nullptr;
  int m_step = -1;
  int m_maxPoints = 0;
  std::array<CsgIntersectionElement, 4> m_placedPoints;
  Vec m_currentPoint{0, 0, 0};
  Vec m_pivotOffset{0, 0, 0};
  Vec m_faceNormal{0, 0, 0};
  Vec m_baseNormal{0, 0, 0};
  CsgMesh* m_snappedMesh = nullptr;
  bool m_accepting = true;
  int m_pointerX = 0, m_pointerY = 0;
  bool m_onReference = false;
  int m_subdivisions = 1;
  Vec m_lastSnapped{0, 0, 0};
  Vec m_locked{0, 0, 0};
  std::int32_t m_snappedKind = 0;
};

class CfcPlanarBaseObjectPlacement : public CfcObjectPlacementTool {
public:
  CfcPlanarBaseObjectPlacement();

protected:
  bool m_widthNegative = false;
  bool m_sideFlip = false;
  bool m_appliedSideFlip = false;
};

class CfcCubicObjectPlacementTool : public CfcPlanarBaseObjectPlacement {
public:
  CfcCubicObjectPlacementTool();

  void StartPlacement(int mode) override;
  Csg3DPrimitive* CreatePrimitive(Csg3DPrimitive* preview, const Vec& point, bool previewOnly,
                                  Cfc3DView* view) override;
  Vec GetPointPosition(int index) override;

  // Reverses the primitive's faces when the camera lies inside it.
  static void OrientFacesTowardsCamera(Csg3DPrimitive* primitive, Cfc3DView* view);

private:
  void FitPreview(Csg3DPrimitive* preview, const Vec& point);
  void AddBoxToScene();
};

}  // namespace tools
}  // namespace zp
