/*
 * Turns a polygon with holes into index triples by building a half-edge mesh and carving it.
 * Triangulate runs the steps in a fixed order: an enclosing triangle, point insertion with edge
 * flips, forced contour edges, deletion of faces on the outer side of the contours, and collection
 * of what remains. The steps share the mesh, the vertex-to-index map and its inverse array, so
 * each relies on the state left by the one before. The orientation flag must match the contours,
 * as it sets the corner order of the faces and the meaning of every side test.
 * TriangulatePlanarPolygon flattens 3D points and measures that orientation first.
 */
#include "interchange/geometry/tessellation/KFbxPolygonTriangulator.h"

#include "interchange/geometry/tessellation/KFbxGeoLines.h"

#include <cmath>
#include <cstring>

namespace KFbxTess {

namespace {
constexpr double kPtSegmentTolerance = 1e-6;
constexpr double kPtCollinearTolerance = 1e-12;

bool PtVec2Less(const void* a, const void* b) {
  const auto* p = static_cast<const KFbxGeoVec2*>(a);
  const auto* q = static_cast<const KFbxGeoVec2*>(b);
  return p->x < q->x || (p->x == q->x && p->y < q->y);
}
KFbxGeoVec2 PtPos(const KFbxTessVertex* v) { return {v->x, v->y}; }
const KFbxGeoVec2& PtPoint(const KFbxTypedArray& points, int i) { return points.Get<KFbxGeoVec2>(i); }
int PtInt(const KFbxTypedArray& a, int i) { return a.Get<int32_t>(i); }

bool PtGreater(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return a.x > b.x || (a.x == b.x && a.y > b.y); }

// Whether segment v-w properly crosses the edge of h (through its interior).
bool PtSegmentCrossesEdge(const KFbxTessHalfEdge* h, const KFbxGeoVec2& v, const KFbxGeoVec2& w) {
  const KFbxGeoVec2 a = PtPos(h->origin), b = PtPos(h->End());
  if (ClassifySegment(KFbxGeoBox2(a, b), v, w) == 0) return false;
  double s = -1;
  KFbxGeoVec2 point;
  bool found = false;
  if (!IntersectSegments2(a, b, v, w, kPtSegmentTolerance, &s, &point, &found)) return false;
  // Strict bounds leave out a hit at an end of the edge. A segment passing through a vertex
  // therefore crosses neither edge that meets there, and the walk in InsertConstraintEdge gives
  // up.
  return found && s > 0 && s < 1;
}
}  // namespace

// The cross product is taken from the greater endpoint whichever way the edge is given, so both
// directions run the same arithmetic and rounding cannot put p on the same side of an edge and its
// twin. Example: p (0,1), a (0,0), b (1,0) takes the second branch with d = 0 - 1 * (0 - 1) = 1
// and answers 1, left.
int Orient2D(const KFbxGeoVec2& p, const KFbxGeoVec2& a, const KFbxGeoVec2& b) {
  if (PtGreater(a, b)) {
    const double d = (b.y - a.y) * (p.x - a.x) - (p.y - a.y) * (b.x - a.x);
    return d > 0 ? 2 : (d < 0 ? 1 : 0);
  }
  const double d = (a.y - b.y) * (p.x - b.x) - (p.y - b.y) * (a.x - b.x);
  return d > 0 ? 1 : (d < 0 ? 2 : 0);
}

int PointInTriangle(const KFbxGeoVec2& p, const KFbxGeoVec2& t0, const KFbxGeoVec2& t1, const KFbxGeoVec2& t2,
                    bool counterClockwise) {
  const int outside = counterClockwise ? 2 : 1;
  const int o[3] = {Orient2D(p, t0, t1), Orient2D(p, t1, t2), Orient2D(p, t2, t0)};
  // The answer doubles as a direction for LocatePoint: i + 2 names the edge from corner i to the
  // next one, and the first rejecting edge wins even if p is outside two of them.
  for (int i = 0; i < 3; ++i)
    if (o[i] == outside) return i + 2;
  // Three zeros mean that the corners enclose no area, so "inside" has no meaning here.
  if (o[0] == 0 && o[1] == 0 && o[2] == 0) return -1;
  return 1;
}

// The sign assumes a, b, c counterclockwise: (1,0), (0,1), (-1,0) with d at the origin give det =
// 2 and answer 1, inside. With eps 0 the first test cannot succeed, so a det of exactly 0, d on
// the circle, also answers 1.
int InCircle(const KFbxGeoVec2& a, const KFbxGeoVec2& b, const KFbxGeoVec2& c, const KFbxGeoVec2& d, double eps) {
  const KFbxGeoVec2 da = a - d, db = b - d, dc = c - d;
  const double det =
      da.SquaredLength() * Cross2(db, dc) + db.SquaredLength() * Cross2(dc, da) + dc.SquaredLength() * Cross2(da, db);
  if (std::fabs(det) < eps) return 12;
  if (det < eps) return 11;
  return 1;
}

// Flips when the angles at p3 and p4 add up to more than 180 degrees; p3 must lie left of p1-p2
// and p4 right. The dot products carry the signs of the cosines, which settles the cases where
// both angles are obtuse or neither is. Otherwise the last line tests the sign of the sine of the
// sum. Example: p1 (0,0), p2 (4,0), p3 (2,1), p4 (2,-3) give d3 = -3, d4 = 5 and -3 * 12 + 5 * 4 =
// -16, so flip. The corners of a square give 0 and 0 and stay, which keeps ties from flipping back
// and forth.
bool SwapTest(const KFbxGeoVec2& p1, const KFbxGeoVec2& p2, const KFbxGeoVec2& p3, const KFbxGeoVec2& p4) {
  const double d3 = Dot(p1 - p3, p2 - p3);
  const double d4 = Dot(p1 - p4, p2 - p4);
  if (d3 >= 0 && d4 >= 0) return false;
  if (d3 < 0 && d4 < 0) return true;
  return d3 * Cross2(p2 - p4, p1 - p4) + d4 * Cross2(p1 - p3, p2 - p3) < 0;
}

// Fewer than three points, or points that all coincide, count as collinear. The tolerance is an
// absolute distance and does not scale with the size of the polygon.
bool ArePointsCollinear(const KFbxTypedArray& points) {
  const int n = points.Count();
  if (n < 3) return true;
  // The two smallest distinct points in (x, then y) order define the line.
  const KFbxGeoVec2* p0 = &PtPoint(points, 0);
  for (int i = 1; i < n; ++i)
    if (PtVec2Less(&PtPoint(points, i), p0)) p0 = &PtPoint(points, i);
  const KFbxGeoVec2* p1 = nullptr;
  for (int i = 0; i < n; ++i) {
    const KFbxGeoVec2* q = &PtPoint(points, i);
    if (*q != *p0 && (!p1 || PtVec2Less(q, p1))) p1 = q;
  }
  if (!p1) return true;
  const KFbxGeoLine3 line = KFbxGeoLine3::FromPoints({p0->x, p0->y, 0}, {p1->x, p1->y, 0});
  for (int i = 0; i < n; ++i) {
    const KFbxGeoVec2& p = PtPoint(points, i);
    if (DistanceToLine({p.x, p.y, 0}, line) > kPtCollinearTolerance) return false;
  }
  return true;
}

// Example: start 7, n 12 gives 7 to 11, then 0, 5, then 1, 2, 3, 4, 6, then -1 on every further
// call. The tests against n matter when start is not below n: the constructor then begins in phase
// 1, and the two lower passes cover all the points.
int KFbxPointOrder::Next() {
  for (;;) {
    switch (phase) {
      case 0:
        if (next < n) return next++;
        phase = 1;
        next = 0;
        break;
      case 1:
        if (next < start && next < n) {
          const int i = next;
          next += 5;
          return i;
        }
        phase = 2;
        next = 0;
        break;
      case 2:
        // Multiples of 5 were already handed out in phase 1; returning them again would insert the
        // same point twice.
        while (next < start && next < n && next % 5 == 0)
          ++next;
        if (next < start && next < n) return next++;
        phase = 3;
        break;
      default: return -1;
    }
  }
}

KFbxPolygonTriangulator::KFbxPolygonTriangulator()
    : vertexIndex(&kTreeMapPointerToInt32),
      vertices(&kTypedArrayPointer),
      scratch(&kTypedArrayPointer),
      faceMarks(&kTreeMapPointerToBool) {}

KFbxPolygonTriangulator::~KFbxPolygonTriangulator() { delete mesh; }

void KFbxPolygonTriangulator::Reset() {
  // The mesh is emptied in place so that its pools keep their blocks from run to run.
  if (mesh)
    (*mesh)->Clear();
  else
    mesh = new KFbxTessMeshHandle;
  vertexIndex.Clear();
  vertices.Clear();
  skippedConstraints = 0;
}

// Keeps both directions in step: the map is keyed by the vertex pointer, the array by the index.
// The array must already be sized to hold i.
void KFbxPolygonTriangulator::SetIndex(KFbxTessVertex* v, int i) {
  int32_t value = i;
  std::memcpy(vertexIndex.At(&v), &value, 4);
  vertices.Get<KFbxTessVertex*>(i) = v;
}

bool KFbxPolygonTriangulator::Triangulate(const KFbxTypedArray& points, int firstIndex, const KFbxTypedArray& indices,
                                          const KFbxTypedArray& contourLengths, bool ccw, KFbxTypedArray& out) {
  const int n = points.Count();
  pointCount = n;
  counterClockwise = ccw;
  out.Clear();
  // Contours must stay within the index list and name existing points.
  int64_t total = 0;
  for (int k = 0; k < contourLengths.Count(); ++k) {
    if (PtInt(contourLengths, k) < 0) return false;
    total += PtInt(contourLengths, k);
  }
  if (total > indices.Count()) return false;
  for (int i = 0; i < total; ++i)
    if (PtInt(indices, i) < 0 || PtInt(indices, i) >= n) return false;

  // Three points need no search: they form one triangle in input order, whatever the contours or
  // the orientation flag say. This comes before the collinear test, so three points on a line also
  // give a triangle.
  if (n == 3) {
    Reset();
    vertices.Resize(3);
    KFbxTessVertex* v[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = Mesh().AddVertex(PtPoint(points, i).x, PtPoint(points, i).y, 0);
      SetIndex(v[i], i);
    }
    Mesh().AddTriangle(v[0], v[1], v[2]);
    CollectTriangles(out);
    return true;
  }
  // Collinear input is a success with an empty output, so callers must not take true to mean that
  // there are triangles.
  if (ArePointsCollinear(points)) return true;
  if (!CreateSuperTriangle(points) || !InsertPoints(points, firstIndex) ||
      !InsertConstraints(indices, contourLengths) || !RemoveOutsideFaces(indices, contourLengths)) {
    out.Clear();
    return false;
  }
  return CollectTriangles(out);
}

bool KFbxPolygonTriangulator::CreateSuperTriangle(const KFbxTypedArray& points) {
  Reset();
  const int n = points.Count();
  if (n < 1) return false;
  KFbxGeoBox2 box(PtPoint(points, 0));
  for (int i = 1; i < n; ++i)
    box.Extend(PtPoint(points, i));
  const KFbxGeoVec2 c = box.Centre();
  // The circle of radius r about the box centre is inscribed in the triangle, and r is twice the
  // half diagonal, so every point lies well inside. Example: a box from (0,0) to (6,8) has centre
  // (3,4) and half diagonal 5, hence r = 10, top (3,24) and a base at y = -6.
  const double r = 2 * Distance(c, box.Max());
  const double s3 = std::sqrt(3.0);
  const KFbxGeoVec2 top(c.x, c.y + 2 * r), left(c.x - s3 * r, c.y - r), right(c.x + s3 * r, c.y - r);
  const KFbxGeoVec2 corners[3] = {top, counterClockwise ? left : right, counterClockwise ? right : left};
  vertices.Resize(n + 3);
  std::memset(vertices.Data(), 0, sizeof(void*) * size_t(n + 3));
  KFbxTessVertex* v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = Mesh().AddVertex(corners[i].x, corners[i].y, 0);
    // The helper corners take the indices n to n + 2, above all input points; CollectTriangles
    // recognises them by that and drops their faces.
    SetIndex(v[i], n + i);
  }
  Mesh().AddTriangle(v[0], v[1], v[2]);
  return true;
}

// Walks from face to face across the edge that has p on its outer side. A degenerate face, a
// border edge or more steps than there are faces ends the walk, and the full scan decides; the
// step limit stops a walk that goes in circles.
KFbxTessFace* KFbxPolygonTriangulator::LocatePoint(const KFbxGeoVec2& p, KFbxTessFace* start) const {
  KFbxTessFace* f = start;
  for (int steps = 0; f && steps <= Mesh().GetFaceCount(); ++steps) {
    KFbxTessHalfEdge* e0 = f->edge;
    const int r =
        PointInTriangle(p, PtPos(e0->origin), PtPos(e0->next->origin), PtPos(e0->next->next->origin), counterClockwise);
    if (r == 1) return f;
    if (r == -1) break;
    KFbxTessHalfEdge* cross = r == 2 ? e0 : (r == 3 ? e0->next : e0->next->next);
    if (!cross->twin) break;
    f = cross->twin->face;
  }
  return LocatePointExhaustive(p);
}

KFbxTessFace* KFbxPolygonTriangulator::LocatePointExhaustive(const KFbxGeoVec2& p) const {
  for (KFbxTessFace* g = Mesh().GetFirstFace(); g; g = g->listNext) {
    KFbxTessHalfEdge* e0 = g->edge;
    if (PointInTriangle(p, PtPos(e0->origin), PtPos(e0->next->origin), PtPos(e0->next->next->origin),
                        counterClockwise) == 1)
      return g;
  }
  return nullptr;
}

bool KFbxPolygonTriangulator::SegmentCrossesEdge(const KFbxTessHalfEdge* h, const KFbxGeoVec2& v,
                                                 const KFbxGeoVec2& w) {
  return PtSegmentCrossesEdge(h, v, w);
}

// Border edges never flip. SwapTest wants the left-hand corner first: that is the corner of h's
// own face when faces are counterclockwise, and the twin's corner when they are clockwise.
bool KFbxPolygonTriangulator::NeedsSwap(const KFbxTessHalfEdge* h) const {
  if (!h->twin) return false;
  const KFbxGeoVec2 p1 = PtPos(h->origin), p2 = PtPos(h->End());
  const KFbxGeoVec2 q = PtPos(h->prev->origin), t = PtPos(h->twin->prev->origin);
  return counterClockwise ? SwapTest(p1, p2, q, t) : SwapTest(p1, p2, t, q);
}

// h is the edge opposite v in its face. After a flip the new diagonal ends at v, so both faces
// beside it contain v, and in each the edge following the half-edge out of v is the new opposite
// edge to test.
bool KFbxPolygonTriangulator::LegalizeEdge(KFbxTessHalfEdge* h, KFbxTessVertex* v) {
  if (!NeedsSwap(h)) return true;
  if (!Mesh().FlipEdge(h)) return false;
  KFbxTessHalfEdge* t = h->twin;
  KFbxTessHalfEdge* fromV = h->face->FindHalfEdgeFrom(v);
  LegalizeEdge(fromV->next, v);
  // The face is read from t only now because the first recursion may have flipped edges; those lie
  // opposite v, so t still borders a face at v.
  fromV = t->face->FindHalfEdgeFrom(v);
  return LegalizeEdge(fromV->next, v);
}

bool KFbxPolygonTriangulator::InsertPoints(const KFbxTypedArray& points, int firstIndex) {
  // Needs the mesh exactly as CreateSuperTriangle leaves it, with one face.
  if (Mesh().GetFaceCount() != 1) return false;
  KFbxPointOrder order(firstIndex, pointCount);
  KFbxTessVertex* previous = nullptr;
  for (int i = order.Next(); i >= 0; i = order.Next()) {
    const KFbxGeoVec2& p = PtPoint(points, i);
    // The search starts beside the last inserted vertex, which keeps the walk short when
    // successive points are near each other.
    KFbxTessFace* face = previous ? LocatePoint(p, previous->edge->face) : Mesh().GetFirstFace();
    if (!face) return false;
    // A point on an edge counts as inside, so the split may leave a flat triangle. Its angle at v
    // is 180 degrees, so SwapTest asks for that edge to be flipped away.
    KFbxTessVertex* v = Mesh().SplitFaceAtPoint(face, {p.x, p.y, 0});
    SetIndex(v, i);
    scratch.Clear();
    // The ring is copied before any flip, since flips add edges at v and would change the ring
    // while it is being stepped through.
    for (KFbxTessVertexRing r(v); r.current; r.Step())
      scratch.PushBack(&r.current);
    bool ok = true;
    for (int k = 0; k < scratch.Count(); ++k)
      ok = LegalizeEdge(scratch.Get<KFbxTessHalfEdge*>(k)->next, v);
    if (!ok) return false;
    previous = v;
  }
  return true;
}

// Gathers the half-edges leaving v in turning order; prev ends at v, so its twin is the next one
// out. A border or a face that is not a triangle empties the list, which callers see as no ring at
// all.
void KFbxPolygonTriangulator::CollectVertexRing(KFbxTessVertex* v) {
  scratch.Clear();
  KFbxTessHalfEdge* h = v->edge;
  if (!h) return;
  do {
    if (h->face->Degree() != 3 || !h->prev->twin) {
      scratch.Clear();
      return;
    }
    scratch.PushBack(&h);
    h = h->prev->twin;
  } while (h != v->edge);
}

bool KFbxPolygonTriangulator::InsertConstraints(const KFbxTypedArray& indices, const KFbxTypedArray& contourLengths) {
  int pos = 0;
  for (int k = 0; k < contourLengths.Count(); ++k) {
    const int len = PtInt(contourLengths, k);
    for (int j = 0; j + 1 < len; ++j) {
      const int a = PtInt(indices, pos + j), b = PtInt(indices, pos + j + 1);
      // Repeated indices have no edge to force, and neighbours that are already joined need no
      // work.
      if (a == b || Mesh().FindHalfEdge(VertexAt(a), VertexAt(b))) continue;
      // A run of two indices is a lone segment that bounds no area, so failing to force it does
      // not fail the whole run.
      if (!InsertConstraintEdge(VertexAt(a), VertexAt(b)) && len != 2) return false;
    }
    pos += len;
  }
  return true;
}

bool KFbxPolygonTriangulator::InsertConstraintEdge(KFbxTessVertex* v, KFbxTessVertex* w) {
  const KFbxGeoVec2 pv = PtPos(v), pw = PtPos(w);
  CollectVertexRing(v);
  const int m = scratch.Count();
  KFbxTessHalfEdge* crossed = nullptr;
  const int first = counterClockwise ? 1 : 2, second = counterClockwise ? 2 : 1;
  for (int k = 0; k < m && !crossed; ++k) {
    KFbxTessHalfEdge* h0 = scratch.Get<KFbxTessHalfEdge*>(k);
    KFbxTessHalfEdge* h1 = scratch.Get<KFbxTessHalfEdge*>((k + 1) % m);
    // Looks for the triangle at v whose wedge strictly contains the direction to w; its edge
    // opposite v is the first one crossed.
    if (Orient2D(pw, pv, PtPos(h0->End())) == first && Orient2D(pw, pv, PtPos(h1->End())) == second) crossed = h0->next;
  }
  // No wedge fits when the ring is empty or w lies exactly along an edge from v. The edge is then
  // counted and left out while the run goes on, so a true result does not prove that every contour
  // edge is in the mesh.
  if (!crossed) {
    ++skippedConstraints;
    return true;
  }
  if (!crossed->face->FindHalfEdgeFrom(v) || crossed->face->FindHalfEdgeFrom(w)) return false;

  scratch.Clear();
  // Collects all crossed edges before changing anything: in an intact triangle the segment can
  // only leave through one of the two other edges. The walk ends at the triangle that has w as a
  // corner.
  for (KFbxTessHalfEdge* e = crossed;;) {
    scratch.PushBack(&e);
    if (scratch.Count() > Mesh().GetHalfEdgeCount()) return false;
    KFbxTessHalfEdge* t = e->twin;
    if (!t) return false;
    if (t->face->FindHalfEdgeFrom(w)) break;
    if (PtSegmentCrossesEdge(t->next, pv, pw))
      e = t->next;
    else if (PtSegmentCrossesEdge(t->prev, pv, pw))
      e = t->prev;
    else
      return false;
  }

  // With one crossed edge, v and w are the opposite corners of its two triangles, so the flip
  // itself creates v-w. With more, the crossed triangles are merged into one polygon, cut along
  // v-w, and each side is triangulated anew.
  if (scratch.Count() == 1) {
    Mesh().FlipEdge(scratch.Get<KFbxTessHalfEdge*>(0));
  } else {
    KFbxTessFace* face = scratch.Get<KFbxTessHalfEdge*>(0)->face;
    for (int k = 0; k < scratch.Count(); ++k)
      Mesh().JoinFaces(scratch.Get<KFbxTessHalfEdge*>(k));
    KFbxTessHalfEdge* e = Mesh().SplitFaceByEdge(face, v, w);
    KFbxTessHalfEdge* g = e->twin;
    const bool left = TriangulateCavity(e->face, e);
    const bool right = TriangulateCavity(g->face, g);
    if (!left || !right) return false;
  }
  return Mesh().FindHalfEdge(v, w) != nullptr;
}

// Picks a corner c for the base a-b, cuts off what lies beyond b-c and c-a, and repeats on those
// parts with the cut as the new base. Example: in the loop a, b, p, q, r with c = q, the cuts b-q
// and q-a leave the triangles a b q, b p q and q r a.
bool KFbxPolygonTriangulator::TriangulateCavity(KFbxTessFace* face, KFbxTessHalfEdge* e) {
  if (face->Degree() == 3) return true;
  KFbxTessVertex* a = e->origin;
  KFbxTessVertex* b = e->End();
  KFbxTessVertex* c = e->next->next->origin;
  for (KFbxTessHalfEdge* h = e->next->next->next; h != e; h = h->next)
    if (InCircle(PtPos(a), PtPos(b), PtPos(c), PtPos(h->origin), 0) == 1) c = h->origin;
  KFbxTessFace* parts[2] = {nullptr, nullptr};
  KFbxTessHalfEdge* partEdges[2] = {nullptr, nullptr};
  // When c directly follows b there is nothing beyond that side to cut off; the same holds below
  // for c and a.
  if (face->FindHalfEdgeFrom(b)->End() != c) {
    KFbxTessHalfEdge* bc = Mesh().SplitFaceByEdge(face, b, c);
    partEdges[0] = bc->twin;
    parts[0] = bc->twin->face;
  }
  if (face->FindHalfEdgeFrom(c)->End() != a) {
    KFbxTessHalfEdge* ca = Mesh().SplitFaceByEdge(face, c, a);
    partEdges[1] = ca->twin;
    parts[1] = ca->twin->face;
  }
  if (face->Degree() != 3) return false;
  bool ok = true;
  for (int i = 0; i < 2; ++i)
    if (parts[i] && !TriangulateCavity(parts[i], partEdges[i])) ok = false;
  return ok;
}

void KFbxPolygonTriangulator::MarkFacesBetween(KFbxTessHalfEdge* start, KFbxTessHalfEdge* stop) {
  bool mark = true;
  int guard = Mesh().GetHalfEdgeCount();
  // Turns about the origin of start, marking each face passed before stop. The walk ends early at
  // a border, and the counter bounds it if stop is never met.
  for (KFbxTessHalfEdge* h = start; h && h != stop && guard-- > 0; h = h->prev->twin) {
    KFbxTessFace* f = h->face;
    faceMarks.InsertUnique(&f, &mark);
  }
}

// At each corner p2 the faces turned over from p2-p1 to p2-p3 lie on the outer side. A hole must
// therefore run opposite to the outer contour, so that its outer side is the hole itself.
bool KFbxPolygonTriangulator::RemoveOutsideFaces(const KFbxTypedArray& indices, const KFbxTypedArray& contourLengths) {
  faceMarks.Clear();
  int pos = 0;
  for (int k = 0; k < contourLengths.Count(); ++k) {
    const int len = PtInt(contourLengths, k);
    // Only closed contours enclose anything: 0, 1, 2, 0 has length 4 and three corners, and the
    // repeated last index is not visited as a corner.
    if (len > 3 && PtInt(indices, pos) == PtInt(indices, pos + len - 1)) {
      const int corners = len - 1;
      for (int j = 0; j < corners; ++j) {
        KFbxTessVertex* p1 = VertexAt(PtInt(indices, pos + (j + corners - 1) % corners));
        KFbxTessVertex* p2 = VertexAt(PtInt(indices, pos + j));
        KFbxTessVertex* p3 = VertexAt(PtInt(indices, pos + (j + 1) % corners));
        KFbxTessHalfEdge* in = Mesh().FindHalfEdge(p1, p2);
        KFbxTessHalfEdge* out = Mesh().FindHalfEdge(p2, p3);
        // A corner with a missing contour edge marks nothing, as the turn would have no proper
        // start or end.
        if (in && out) MarkFacesBetween(in->twin, out);
      }
    }
    pos += len;
  }
  // Deletion waits until all corners are done because the turning walks need the twins of every
  // face. The marks hold each face once even if several corners reached it, so none is deleted
  // twice.
  for (KFbxTreeMapNode* n = faceMarks.Begin(); n != faceMarks.End(); n = faceMarks.Next(n)) {
    KFbxTessFace* f;
    std::memcpy(&f, faceMarks.Key(n), sizeof f);
    Mesh().DeleteFace(f);
  }
  faceMarks.Clear();
  return true;
}

bool KFbxPolygonTriangulator::CollectTriangles(KFbxTypedArray& out) {
  out.Reserve(out.Count() + 3 * Mesh().GetFaceCount());
  int written = 0;
  for (KFbxTessFace* f = Mesh().GetFirstFace(); f; f = f->listNext) {
    if (f->Degree() != 3) continue;
    int32_t idx[3];
    bool keep = true;
    KFbxTessHalfEdge* h = f->edge;
    for (int i = 0; i < 3; ++i, h = h->next) {
      KFbxTessVertex* v = h->origin;
      KFbxTreeMapNode* node = vertexIndex.Find(&v);
      idx[i] = node == vertexIndex.End() ? -1 : *static_cast<int32_t*>(vertexIndex.Value(node));
      if (idx[i] < 0 || idx[i] >= pointCount) keep = false;
    }
    if (!keep) continue;
    for (int32_t i : idx)
      out.PushBackWord(uint32_t(i));
    ++written;
  }
  // False when nothing survived, which makes Triangulate fail for a polygon whose faces were all
  // removed.
  return written > 0;
}

bool KFbxPolygonTriangulator::TriangulatePlanarPolygon(const KFbxTypedArray& points3D, const KFbxTypedArray& indices,
                                                       const KFbxTypedArray& contourLengths, KFbxTypedArray& out) {
  out.Clear();
  const int n = points3D.Count();
  if (n <= 2 || contourLengths.Count() == 0) return false;
  const int len = PtInt(contourLengths, 0);
  if (len < 1 || len > indices.Count()) return false;
  for (int k = 0; k < len; ++k)
    if (PtInt(indices, k) < 0 || PtInt(indices, k) >= n) return false;
  // The modulo closes the loop. If the contour already repeats its first index, the extra edge has
  // zero length and adds nothing to the sums.
  auto pt = [&](int k) { return points3D.Get<KFbxGeoVec3>(PtInt(indices, k % len)); };
  KFbxGeoVec3 nrm;
  for (int k = 0; k < len; ++k) {
    const KFbxGeoVec3 &P = pt(k), &Q = pt(k + 1);
    // Sums over all edges instead of using three corners, so collinear or concave corners do no
    // harm. The length is twice the enclosed area; the unit square run counterclockwise in x, y
    // gives z = -2, so the vector points against the right-hand rule.
    nrm.x += (P.z + Q.z) * (Q.y - P.y);
    nrm.y += (Q.z - P.z) * (P.x + Q.x);
    nrm.z += (P.y + Q.y) * (Q.x - P.x);
  }
  const KFbxGeoDir3 normal(nrm);
  if (!normal.valid) return false;
  const KFbxGeoVec3 u = Perpendicular(normal.Vec());
  const KFbxGeoVec3 v = Cross(normal, u);
  KFbxGeoFrame frame;
  frame.InitFromAxes({0, 0, 0}, u, v, false);
  KFbxTypedArray points2D(&kTypedArrayVec2);
  points2D.Reserve(n);
  // Every point is projected, not just those of the first contour, so the indices keep their
  // meaning in 2D.
  for (int i = 0; i < n; ++i) {
    const KFbxGeoVec2 q = FrameCoordinates(points3D.Get<KFbxGeoVec3>(i), frame);
    points2D.PushBack(&q);
  }
  // The sign of the shoelace sum gives the winding as seen in this frame, so the direction chosen
  // for the normal does not matter. Only the first contour is measured, so it has to be the outer
  // one.
  double area = 0;
  for (int k = 0; k < len; ++k) {
    const KFbxGeoVec2& P = PtPoint(points2D, PtInt(indices, k));
    const KFbxGeoVec2& Q = PtPoint(points2D, PtInt(indices, (k + 1) % len));
    area += Cross2(P, Q);
  }
  KFbxPolygonTriangulator triangulator;
  return triangulator.Triangulate(points2D, 0, indices, contourLengths, area / 2 > 0, out);
}

bool KFbxPolygonTriangulator::AllFacesAreTriangles(const KFbxTessMesh& mesh) {
  for (KFbxTessFace* f = mesh.GetFirstFace(); f; f = f->listNext)
    if (f->Degree() != 3) return false;
  return true;
}

int KFbxPolygonTriangulator::SumCounts(const KFbxTypedArray& counts) {
  int s = 0;
  for (int i = 0; i < counts.Count(); ++i)
    s += PtInt(counts, i);
  return s;
}

// Searches from up to but not including to; an empty range gives false and index -1.
bool KFbxPolygonTriangulator::FindValue(const KFbxTypedArray& values, int from, int to, int value, int* index) {
  for (int i = from; i < to; ++i)
    if (PtInt(values, i) == value) {
      *index = i;
      return true;
    }
  *index = -1;
  return false;
}

// Appends n - 2 triangles sharing the first corner, without clearing out: 10, 11, 12, 13 gives 10
// 11 12 and 10 12 13. No geometry is checked, so the fan covers the polygon properly only if it is
// convex or at least wholly visible from that corner.
bool KFbxPolygonTriangulator::FanTriangles(const KFbxTypedArray& polygon, KFbxTypedArray& out) {
  const int n = polygon.Count();
  if (n < 3) return false;
  for (int k = 2; k < n; ++k) {
    out.PushBackWord(uint32_t(PtInt(polygon, 0)));
    out.PushBackWord(uint32_t(PtInt(polygon, k - 1)));
    out.PushBackWord(uint32_t(PtInt(polygon, k)));
  }
  return true;
}

}  // namespace KFbxTess
