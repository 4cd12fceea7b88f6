// CfcWorkingPlaneTool: defines the editor's working plane: one of the three
// planes through the world origin, or a custom plane picked with up to three
// points (mesh vertices, points on edges or faces, locators or free points).
// The definition lives in the working-plane property record (tool type 3),
// shared by every record of that family; the tool's own snapping follows it.
// The controller holds no plain working plane tool: it is the base of the
// object placement tools, which hand it their events while the custom plane
// is being edited. GUI thread only.
#pragma once

#include "geometry/CdnQuaternion.h"
#include "tools/CfcTool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace kernels {
class CfckToolProperties;
}  // namespace kernels
inline namespace scenegraph {
class CsgMesh;
class CsgPlane;
class CsgTransformed;
}  // namespace scenegraph
inline namespace tools {

// A plane a x + b y + c z + d = 0 with (a, b, c) its unit normal.
struct CfcPlane3D {
  double a = 0, b = 0, c = 1, d = 0;
  CdnVect3<double> Normal() const { return {a, b, c}; }
  // Through p with normal n (as given).
  static CfcPlane3D Through(const CdnVect3<double>& p, const CdnVect3<double>& n) { return {n.x, n.y, n.z, -n.Dot(p)}; }
  // The foot of q on the plane.
  CdnVect3<double> Project(const CdnVect3<double>& q) const;
};

// The unit vector of v; v itself when its length is 0.
CdnVect3<double> WpNormalised(const CdnVect3<double>& v);

// Euler angles (x, y, z, radians) of a unit quaternion, the solution with
// the smaller sum of magnitudes.
CdnVect3<double> QuaternionToEulerAngles(const CdnQuaternion& q);

// Turns the node so that its local axis (given in its own frame) points
// along target in world space (shortest arc, applied as a rotation
// increment). Nothing when either direction is zero.
void TurnNodeAxisOnto(CsgTransformed& node, const CdnVect3<double>& localAxis, const CdnVect3<double>& target);

class CfcWorkingPlaneTool : public CfcTool {
public:
  struct VertexReference {
    std::int32_t entityId;
    std::int32_t index;
  };
  using CdnVertexReference = VertexReference;

  CfcWorkingPlaneTool();
  ~CfcWorkingPlaneTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  int GetMessageId() override { return 0; }
  // The tool update notification: the plane follows the property record.
  void OnUpdateTool() override { ApplyWorkingPlane(); }
  void OnUpdateToolValue(int) override { ApplyWorkingPlane(); }

  virtual void ApplyWorkingPlane();
  // ApplyWorkingPlane without clearing: used while the pointer moves.
  void RefreshWorkingPlane();

  void SetPendingNormal(double x, double y, double z);
  Vec GetCentre() const;
  // The first defining point (0, 1, 2) within the snapping tolerance of the
  // point on screen; -1 when none.
  int PickPointIndex(const Vec& point, CsgDrawContext* ctx) const;
  void AddOrMovePoint(const Vec& point);
  void ComputePlane();

  // The property record of the tool's type; null when there is none.
  CfckToolProperties* GetRecord() const;
  CfckToolProperties* GetWorkingPlaneRecord() const;

  // State (read by the tests and the placement tools).
  const Vec* GetPoint(int i) const { return m_points[i].get(); }
  const CfcPlane3D* GetPlane() const { return m_plane.get(); }
  const Vec* GetPendingNormal() const { return m_pendingNormal.get(); }
  int GetPointCount() const { return m_pointCount; }
  int GetHoverIndex() const { return m_hoverIndex; }
  int GetDragIndex() const { return m_dragIndex; }
  bool IsDragging() const { return m_dragging; }
  double GetPlaneSize() const { return m_planeSize; }
  const Vec& GetCandidatePoint() const { return m_candidatePoint; }
  const std::vector<VertexReference>& GetVertexReferences() const { return m_vertexReferences; }
  CsgPlane& GetPlaneNode() { return *m_planeNode; }

protected:
  // The candidate under the pointer (hover when dragIndexCase is false).
  // Returns the snapped element kind (0 when a free point was taken).
  int SearchCandidate(CdnToolEvent& event, Cfc3DView* view, bool dragCase);
  static Cfc3DView* As3DView(CdnToolEvent& event);
  void FreePoints();

  CsgMesh* m_modelMesh = nullptr;
  std::vector<VertexReference> m_vertexReferences;
  std::int32_t m_candidateEntityId = -2;
  std::int32_t m_candidateIndex = -1;
  Vec m_candidatePoint{0, 0, 0};
  bool m_hasCandidate = false;
  bool m_candidateIsReference = false;
  std::array<std::unique_ptr<Vec>, 3> m_points;
  int m_hoverIndex = -1;
  int m_pointCount = 3;
  int m_dragIndex = -1;
  bool m_dragging = false;
  std::unique_ptr<CfcPlane3D> m_plane;
  std::unique_ptr<CsgPlane> m_planeNode;
  std::unique_ptr<Vec> m_pendingNormal;
  double m_planeSize = 20.0;
  CdnView* m_currentView = nullptr;
};

}  // namespace tools
}  // namespace zp
