// Polylines the line tools draw, with what each point was snapped to.
// CsgLine keeps its points as the vertices of its own half-edge mesh (in
// drawing order) and its segments as edges from each point to the next; next
// to them one CsgIntersectionElement per point records the snap, so that the
// point can be recomputed and the record saved with the project. Points are
// never removed one by one: SetElements rebuilds everything.
//
// Geometry and elements in CsgLine.cpp (GL-free); drawing and picking in
// CsgLineGL.cpp.
#pragma once

#include "imaging/model/CdnPixel.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {

class CsgIntersectionElement {
public:
  using Vec = CdnVect3<double>;

  CsgIntersectionElement() = default;
  explicit CsgIntersectionElement(const Vec& point) : point(point) {}
  // A snapped point: 1 vertex, 2 edge, 4 face, 8 the tools' further kind.
  CsgIntersectionElement(const Vec& point, std::int32_t entityId, std::int32_t kind, std::int32_t subIndex)
      : point(point), entityId(entityId), subIndex(subIndex), kind(kind) {}
  CsgIntersectionElement(const CsgIntersectionElement&) = default;
  CsgIntersectionElement& operator=(const CsgIntersectionElement&) = default;
  virtual ~CsgIntersectionElement() = default;

  void Set(const Vec& p, std::int32_t entity, std::int32_t snapKind, std::int32_t sub);
  // Forgets the snap target; the point and the observations stay.
  void Reset();
  // Reset, then the image point of shot shotId.
  void AddObservation(CdnDatabase* db, std::int32_t shotId, const CdnVect2<double>& imagePoint);
  // The same after emptying the observations.
  void SetObservation(CdnDatabase* db, std::int32_t shotId, const CdnVect2<double>& imagePoint);
  void SetSingleObservation(CdnDatabase* db, std::int32_t shotId, const CdnVect2<double>& imagePoint) {
    SetObservation(db, shotId, imagePoint);
  }
  void ClearObservations() { observations.clear(); }
  // The point of the first shot's pixel ray nearest to the second shot's
  // (first frames of both cameras). False, with (0, 0, 0), without a
  // database, for a shot it does not hold, a camera without a valid record,
  // or parallel rays.
  bool TriangulateFromShots(std::int32_t shotId1, std::int32_t shotId2, const CdnVect2<double>& imagePoint1,
                            const CdnVect2<double>& imagePoint2, Vec* result) const;

  Vec point{0, 0, 0};          // world coordinates
  std::int32_t entityId = -1;  // node snapped to, -1 none
  std::int32_t subIndex = -1;  // vertex, edge or face index on it, -1 none
  std::int32_t kind = 0;       // 0 free point
  std::int32_t state = 1;      // kept for the snapping tools
  std::int32_t extra = 0;      // kept for the snapping tools
  CdnDatabase* database = nullptr;
  std::map<std::int32_t, CdnVect2<double>> observations;  // pixel per shot id
};

class CsgLine : public CsgGroup {
public:
  CsgLine();
  ~CsgLine() override;

  void Invalidate(std::int32_t) override {}
  CdnEntity* Clone() const override { return nullptr; }
  // Nothing unless the context's DrawUserLines is set: a strip through the
  // points, then each point as a coloured dot in a black ring.
  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  // With at least two points: the strip and large dots, translucent.
  void DrawOverlay(CsgDrawContext* ctx) override;
  void DrawHighlight(CsgDrawContext*) override {}
  // True at the first point whose viewport pixel lies inside rect.
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override;
  // Kind 5 segments, 6 points, 1 and 2 nothing, 8 refused, others the whole line.
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  bool IsLine() const override { return true; }
  bool IsPickable() const override { return true; }

  const std::vector<CdnVertex*>& GetVertices() const { return points.vertices; }
  const std::vector<CdnEdge*>& GetEdges() const { return points.edges; }
  CdnVertex* GetVertex(int index) const { return points.GetVertex(index); }
  CdnEdge* GetEdge(int index) const { return points.GetEdge(index); }
  const std::vector<CsgIntersectionElement>& GetElements() const { return snapElements; }
  // The points' positions in node coordinates, in order.
  std::vector<Vec> GetPointPositions() const;
  // Mean of the points in world coordinates; (0, 0, 0) for none.
  Vec GetWorldCenter() const;

  bool AddPoint(const Vec& point);
  bool AddSnappedPoint(const Vec& point);
  bool AddElement(const CsgIntersectionElement& element);
  void SetElements(const std::vector<CsgIntersectionElement>& elements);
  // Replaces the point stored in the element (the mesh vertex stays); false
  // out of range.
  bool SetElementPoint(int index, const Vec& point);

  // Colours of the line and of its dots, three bytes in blue, green, red
  // order; the program sets them from the preferences.
  static void SetLineColor(const CdnColor& c) { s_lineColour = c; }
  static void SetPointColor(const CdnColor& c) { s_pointColour = c; }
  static CdnColor GetLineColor() { return s_lineColour; }
  static CdnColor GetPointColor() { return s_pointColour; }

private:
  // GL_SELECT (or the CPU picker, as CsgMesh::GetPickMethod says) over the
  // pick square; single nearest (farthest) name, false when nothing is hit.
  bool PickName(CsgDrawContext* ctx, const CdnVect2<int>& point, int kind, std::uint32_t& name);
  void DrawPickGeometry(int kind);

  CdnTopoMesh points;
  std::vector<CsgIntersectionElement> snapElements;
  static CdnColor s_lineColour, s_pointColour;
};

}  // namespace scenegraph
}  // namespace zp
