#pragma once
// Constrained Delaunay triangulation of a planar polygon with holes. Points
// are 2D; contours are runs of point indices (a closed contour repeats its
// first index at its end; a run of two indices is a lone segment). The output
// holds three input point indices per triangle.
#include "interchange/geometry/tessellation/KFbxGeoValues.h"
#include "interchange/geometry/tessellation/KFbxTessMesh.h"
#include "interchange/geometry/tessellation/KFbxTreeMap.h"
#include "interchange/geometry/tessellation/KFbxTypedArray.h"

namespace KFbxTess {

// 1 when p lies left of the directed line a to b, 2 right, 0 collinear;
// exactly antisymmetric in a and b.
int Orient2D(const KFbxGeoVec2& p, const KFbxGeoVec2& a, const KFbxGeoVec2& b);
// 1 inside or on an edge; 2, 3, 4 for the first edge p lies outside of;
// -1 for a degenerate triangle.
int PointInTriangle(const KFbxGeoVec2& p, const KFbxGeoVec2& t0, const KFbxGeoVec2& t1, const KFbxGeoVec2& t2,
                    bool counterClockwise);
// 12 when |det| < eps, 11 when det < eps, else 1.
int InCircle(const KFbxGeoVec2& a, const KFbxGeoVec2& b, const KFbxGeoVec2& c, const KFbxGeoVec2& d, double eps);
// Whether edge p1-p2 with opposite vertices p3 and p4 should be flipped.
bool SwapTest(const KFbxGeoVec2& p1, const KFbxGeoVec2& p2, const KFbxGeoVec2& p3, const KFbxGeoVec2& p4);
bool ArePointsCollinear(const KFbxTypedArray& points);

// Insertion order: start, start+1, ..., n-1; then 0, 5, 10, ... below start;
// then the rest below start; then -1.
class KFbxPointOrder {
public:
  KFbxPointOrder(int start, int n) : start(start), n(n), next(start < n ? start : 0), phase(start < n ? 0 : 1) {}
  int Next();

private:
  int start, n, next, phase;
};

class KFbxPolygonTriangulator {
public:
  KFbxPolygonTriangulator();
  ~KFbxPolygonTriangulator();
  KFbxPolygonTriangulator(const KFbxPolygonTriangulator&) = delete;
  KFbxPolygonTriangulator& operator=(const KFbxPolygonTriangulator&) = delete;

  // points: KFbxGeoVec2 elements; indices, contourLengths, out: int32.
  // False when a step fails or the contours do not fit the points (out empty).
  bool Triangulate(const KFbxTypedArray& points, int firstIndex, const KFbxTypedArray& indices,
                   const KFbxTypedArray& contourLengths, bool counterClockwise, KFbxTypedArray& out);
  // points3D: KFbxGeoVec3 elements.
  static bool TriangulatePlanarPolygon(const KFbxTypedArray& points3D, const KFbxTypedArray& indices,
                                       const KFbxTypedArray& contourLengths, KFbxTypedArray& out);

  void Reset();
  bool CreateSuperTriangle(const KFbxTypedArray& points);
  bool InsertPoints(const KFbxTypedArray& points, int firstIndex);
  bool InsertConstraints(const KFbxTypedArray& indices, const KFbxTypedArray& contourLengths);
  bool RemoveOutsideFaces(const KFbxTypedArray& indices, const KFbxTypedArray& contourLengths);
  bool CollectTriangles(KFbxTypedArray& out);

  int SkippedConstraints() const { return skippedConstraints; }
  KFbxTessMesh& Mesh() const { return **mesh; }

  static bool AllFacesAreTriangles(const KFbxTessMesh& mesh);
  static int SumCounts(const KFbxTypedArray& counts);
  static bool FindValue(const KFbxTypedArray& values, int from, int to, int value, int* index);
  static bool FanTriangles(const KFbxTypedArray& polygon, KFbxTypedArray& out);

  // Inspection and editing helpers over the current mesh.
  // Each half-edge of the face's loop (pointers) and its origin's (x, y)
  // (KFbxGeoVec2), from the face's first half-edge.
  static void CollectFaceLoop(const KFbxTessFace* face, KFbxTypedArray& halfEdges, KFbxTypedArray& points);
  static void GetTriangleCorners(const KFbxTessFace* face, KFbxGeoVec2& p0, KFbxGeoVec2& p1, KFbxGeoVec2& p2);
  // SplitEdge at the position, then the new vertex joined to the opposite
  // corner of h's triangle and, with a twin, of the twin's triangle.
  KFbxTessVertex* SplitEdgeAndConnect(KFbxTessHalfEdge* h, const KFbxGeoVec2& position);
  bool ContainsVertex(const KFbxTessVertex* v) const;
  // Both diagonals of the quadrilateral around h separate its other corners.
  static bool IsFlippable(const KFbxTessHalfEdge* h);
  static int VertexValence(const KFbxTessVertex* v);
  static void CollectOutgoing(const KFbxTessVertex* v, KFbxTypedArray& out);
  // Whether h joins two input points that follow each other in a contour.
  bool AreContourNeighbours(const KFbxTessHalfEdge* h, const KFbxTypedArray& indices,
                            const KFbxTypedArray& contourLengths) const;
  // Clears the marks of the faces around the listed vertices (pointers).
  void ClearFaceMarks(const KFbxTypedArray& vertexList);
  // The first face of the mesh's list that holds p.
  KFbxTessFace* LocatePointExhaustive(const KFbxGeoVec2& p) const;
  // Whether segment v-w crosses the edge of h through its interior.
  static bool SegmentCrossesEdge(const KFbxTessHalfEdge* h, const KFbxGeoVec2& v, const KFbxGeoVec2& w);
  // Input index of a mesh vertex, -1 for none.
  int IndexOf(const KFbxTessVertex* v) const;

private:
  KFbxTessFace* LocatePoint(const KFbxGeoVec2& p, KFbxTessFace* start) const;
  bool LegalizeEdge(KFbxTessHalfEdge* h, KFbxTessVertex* v);
  bool NeedsSwap(const KFbxTessHalfEdge* h) const;
  bool InsertConstraintEdge(KFbxTessVertex* v, KFbxTessVertex* w);
  void CollectVertexRing(KFbxTessVertex* v);
  bool TriangulateCavity(KFbxTessFace* face, KFbxTessHalfEdge* e);
  void MarkFacesBetween(KFbxTessHalfEdge* start, KFbxTessHalfEdge* stop);
  KFbxTessVertex* VertexAt(int i) const { return vertices.Get<KFbxTessVertex*>(i); }
  void SetIndex(KFbxTessVertex* v, int i);

  int32_t pointCount = 0;
  bool counterClockwise = true;
  int32_t skippedConstraints = 0;
  KFbxTessMeshHandle* mesh = nullptr;
  KFbxTreeMap vertexIndex;
  KFbxTypedArray vertices;
  KFbxTypedArray scratch;
  KFbxTreeMap faceMarks;
};

}  // namespace KFbxTess
