// Inspection and editing helpers of the polygon triangulator: face loops,
// flippability, rings, contour neighbours, face marks.
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include <cstring>

namespace KFbxTess {

namespace {
KFbxGeoVec2 HelperPos(const KFbxTessVertex* v) { return {v->x, v->y}; }
}  // namespace

// Appends one entry per corner to each array without clearing them. Arrays that start out equally
// long stay parallel, so an index names both a half-edge and its origin's position.
void KFbxPolygonTriangulator::CollectFaceLoop(const KFbxTessFace* face, KFbxTypedArray& halfEdges,
                                              KFbxTypedArray& points) {
  KFbxTessHalfEdge* h = face->edge;
  do {
    halfEdges.PushBack(&h);
    const KFbxGeoVec2 p = HelperPos(h->origin);
    points.PushBack(&p);
    h = h->next;
  } while (h != face->edge);
}

// Expects a triangle; a larger face would yield only its first three corners, counted from
// face->edge.
void KFbxPolygonTriangulator::GetTriangleCorners(const KFbxTessFace* face, KFbxGeoVec2& p0, KFbxGeoVec2& p1,
                                                 KFbxGeoVec2& p2) {
  const KFbxTessHalfEdge* h = face->edge;
  p0 = HelperPos(h->origin);
  p1 = HelperPos(h->next->origin);
  p2 = HelperPos(h->next->next->origin);
}

KFbxTessVertex* KFbxPolygonTriangulator::SplitEdgeAndConnect(KFbxTessHalfEdge* h, const KFbxGeoVec2& position) {
  // The corners opposite h in its triangle and in its twin's, before the split.
  KFbxTessVertex* opposite = h->prev->origin;
  KFbxTessHalfEdge* t = h->twin;
  KFbxTessVertex* across = t ? t->prev->origin : nullptr;
  KFbxTessFace* face = h->face;
  KFbxTessFace* twinFace = t ? t->face : nullptr;
  // Each split triangle now has four corners, so joining m to the old opposite corner makes two
  // triangles of it. An interior edge turns two triangles into four, a boundary edge one into two.
  KFbxTessVertex* m = Mesh().SplitEdge(h, {position.x, position.y, 0});
  Mesh().SplitFaceByEdge(face, m, opposite);
  if (twinFace) Mesh().SplitFaceByEdge(twinFace, m, across);
  return m;
}

// Scans the whole vertex list and compares addresses only, without reading through v.
bool KFbxPolygonTriangulator::ContainsVertex(const KFbxTessVertex* v) const {
  for (const KFbxTessVertex* w = Mesh().GetFirstVertex(); w; w = w->listNext)
    if (w == v) return true;
  return false;
}

// Expects triangles on both sides. The edge a-b and the new diagonal c-d must each separate the
// other's ends. For a (0,0), b (2,0), c (1,1) and d (1,-1) both tests hold; with d at (5,-1), a
// and b lie on the same side of c-d and the flip is refused.
bool KFbxPolygonTriangulator::IsFlippable(const KFbxTessHalfEdge* h) {
  if (!h->twin) return false;
  const KFbxGeoVec2 a = HelperPos(h->origin), b = HelperPos(h->End());
  const KFbxGeoVec2 c = HelperPos(h->prev->origin), d = HelperPos(h->twin->prev->origin);
  // Opposite sides, or one of the two on the line (not both).
  const auto separates = [](int s1, int s2) { return (s1 != 0 || s2 != 0) && s1 != s2; };
  return separates(Orient2D(c, a, b), Orient2D(d, a, b)) && separates(Orient2D(a, c, d), Orient2D(b, c, d));
}

int KFbxPolygonTriangulator::VertexValence(const KFbxTessVertex* v) { return v->Valence(); }

// A vertex without an edge adds nothing, since the ring then starts at null.
void KFbxPolygonTriangulator::CollectOutgoing(const KFbxTessVertex* v, KFbxTypedArray& out) {
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    out.PushBack(&r.current);
}

// The map is keyed by vertex address, hence the address of v as key. Unknown vertices give -1 and
// are not added.
int KFbxPolygonTriangulator::IndexOf(const KFbxTessVertex* v) const {
  KFbxTreeMapNode* node = vertexIndex.Find(&v);
  return node == vertexIndex.End() ? -1 : *static_cast<int32_t*>(vertexIndex.Value(node));
}

// Contours lie one after another in indices, and direction does not matter. With lengths 4 and 3,
// the first tests positions 0-1, 1-2 and 2-3 and the second 4-5 and 5-6, so no pair spans two
// contours.
bool KFbxPolygonTriangulator::AreContourNeighbours(const KFbxTessHalfEdge* h, const KFbxTypedArray& indices,
                                                   const KFbxTypedArray& contourLengths) const {
  const int i = IndexOf(h->origin), j = IndexOf(h->End());
  const int limit = pointCount + 3;
  if (i < 0 || j < 0 || i >= limit || j >= limit || i == j) return false;
  int start = 0;
  for (int c = 0; c < contourLengths.Count(); ++c) {
    const int length = contourLengths.Get<int32_t>(c);
    // A negative length or one running past indices ends the search before anything is read out of
    // range.
    if (length < 0 || start + length > indices.Count()) return false;
    for (int k = start; k + 1 < start + length; ++k) {
      const int x = indices.Get<int32_t>(k), y = indices.Get<int32_t>(k + 1);
      if ((x == i && y == j) || (x == j && y == i)) return true;
    }
    start += length;
  }
  return false;
}

// Resets marks only for faces that already have an entry, so the map does not grow. A face shared
// by several listed vertices is simply reset again.
void KFbxPolygonTriangulator::ClearFaceMarks(const KFbxTypedArray& vertexList) {
  const bool cleared = false;
  for (int i = 0; i < vertexList.Count(); ++i) {
    const KFbxTessVertex* v = vertexList.Get<KFbxTessVertex*>(i);
    for (KFbxTessVertexRing r(v); r.current; r.Step()) {
      KFbxTessFace* f = r.current->face;
      KFbxTreeMapNode* node = faceMarks.Find(&f);
      if (node != faceMarks.End()) std::memcpy(faceMarks.Value(node), &cleared, sizeof cleared);
    }
  }
}

}  // namespace KFbxTess
