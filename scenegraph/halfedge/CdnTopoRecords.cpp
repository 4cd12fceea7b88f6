/*
 * Implements the vertex, half-edge, edge and face records, their pooled storage and the queries
 * that walk them. A half-edge ends at its `vertex`, and a vertex lists the half-edges that end
 * there. Following next goes around a face, while next->twin goes from one edge to the next around
 * a vertex. An edge creates and deletes its two halves, and a face only links halves that exist,
 * so edges must be made before faces. Deleting a record does not unlink it from its neighbours;
 * that is left to the caller.
 */
#include "scenegraph/halfedge/CdnTopoRecords.h"

#include "geometry/CdnTesselator.h"
#include "scenegraph/halfedge/CdnBlockPool.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {

// The pools live for the whole process (never destroyed, so a mesh destroyed
// during static destruction still finds its pool).
template <class T> CdnBlockPool<sizeof(T)>& PoolOf() {
  static auto* pool = new CdnBlockPool<sizeof(T)>;
  return *pool;
}

template <class T> void* PoolAllocate(std::size_t size) {
  return size == sizeof(T) ? PoolOf<T>().Allocate() : ::operator new(size);
}

// Walks a face's cycle; the guard stops a corrupted cycle from looping forever.
template <class F> void ForCycle(const CdnHalfEdge* first, F&& visit) {
  // The walk reads `next` after the visit, so a visitor must leave the current link intact. A null
  // `next` also ends it, so an open chain is visited up to its break.
  if (!first) return;
  const CdnHalfEdge* h = first;
  std::size_t guard = 0;
  do {
    visit(h);
    h = h->next;
  } while (h && h != first && ++guard < 100000000);
}

constexpr double kRadiansToDegrees = 57.29577951308232;

}  // namespace

// Adds the three triangles between the centroid and each side. For (0,0,0), (3,0,0), (0,3,0) the
// centre is (1,1,0) and each part has area 1.5, giving 4.5. Lengths drop the sign, so the winding
// does not matter.
double CdnTriangleAreaAboutCentre(const CdnTopoVect& a, const CdnTopoVect& b, const CdnTopoVect& c) {
  const CdnTopoVect centre = (a + b + c) / 3.0;
  const CdnTopoVect corners[3] = {a, b, c};
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
    sum += 0.5 * (corners[i] - centre).Cross(corners[(i + 1) % 3] - centre).Length();
  return std::fabs(sum);
}

// Counts cover the whole process, not one mesh. The values are positional: live counts for the
// four types, then block counts in the same type order, so the struct's fields must keep that
// order.
CdnTopoPoolCounts CdnGetTopoPoolCounts() {
  return {PoolOf<CdnVertex>().LiveCount(), PoolOf<CdnHalfEdge>().LiveCount(), PoolOf<CdnEdge>().LiveCount(),
          PoolOf<CdnFace>().LiveCount(),   PoolOf<CdnVertex>().BlockCount(),  PoolOf<CdnHalfEdge>().BlockCount(),
          PoolOf<CdnEdge>().BlockCount(),  PoolOf<CdnFace>().BlockCount()};
}

// ---------------------------------------------------------------------------
// CdnVertex

CdnVertex::CdnVertex(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
CdnVertex::~CdnVertex() = default;

void* CdnVertex::operator new(std::size_t size) { return PoolAllocate<CdnVertex>(size); }
void CdnVertex::operator delete(void* pointer) { PoolOf<CdnVertex>().Release(pointer); }

void CdnVertex::RemoveHalfEdge(CdnHalfEdge* halfEdge) {
  auto it = std::find(halfEdges.begin(), halfEdges.end(), halfEdge);
  if (it == halfEdges.end()) return;
  halfEdges.erase(it);
  // Keeps firstHalfEdge inside the list, or null when the list is empty; the walks around the
  // vertex start from it.
  if (firstHalfEdge == halfEdge) firstHalfEdge = halfEdges.empty() ? nullptr : halfEdges.front();
}

// An edge has one half ending at each of its ends, so it is reported once. Results are appended,
// and `out` is not cleared.
void CdnVertex::GetEdges(std::vector<CdnEdge*>& out) const {
  for (CdnHalfEdge* h : halfEdges)
    out.push_back(h->edge);
}

void CdnVertex::GetFaces(std::vector<CdnFace*>& out) const {
  for (CdnHalfEdge* h : halfEdges)
    if (h->face) out.push_back(h->face);
}

void CdnVertex::GetFaces(std::vector<const CdnFace*>& out) const {
  for (const CdnHalfEdge* h : halfEdges)
    if (h->face) out.push_back(h->face);
}

void CdnVertex::GetEdgesAround(std::vector<CdnEdge*>& out) const {
  CdnHalfEdge* const first = firstHalfEdge;
  if (!first) return;
  // A fan never holds more half-edges than the vertex lists; the bound keeps a
  // non-manifold or corrupted fan from looping.
  const std::size_t bound = halfEdges.size() + 1;
  // Collected apart from `out`, because an open fan may have to be started again from its border.
  std::vector<CdnEdge*> collected;
  CdnHalfEdge* h = first;
  bool open = false;
  for (std::size_t steps = 0; steps < bound; ++steps) {
    collected.push_back(h->edge);
    if (!h->next) {
      open = true;
      break;
    }
    // h->next leaves this vertex, so its twin ends here again, on the next edge of the fan.
    h = h->next->twin;
    if (h == first) break;
  }
  if (open) {
    // The forward walk hit a border, so edges behind the start may be missing. This steps backward
    // to the other border and collects anew from there. In a fan e0, e1, e2 started at e1, the
    // first pass finds e1, e2 and the second finds all three. With no predecessor the start was
    // already the border and the first pass stands.
    CdnHalfEdge* back = first->twin->prev;
    if (back) {
      h = back;
      for (std::size_t steps = 0; steps < bound && h->face && h->twin->face; ++steps)
        h = h->twin->prev;
      collected.clear();
      for (std::size_t steps = 0; steps < bound; ++steps) {
        collected.push_back(h->edge);
        if (!h->next) break;
        h = h->next->twin;
      }
    }
  }
  out.insert(out.end(), collected.begin(), collected.end());
}

// Each face's unit normal counts equally, whatever its size or corner angle. The result is the
// zero vector without faces or when the normals cancel out.
CdnTopoVect CdnVertex::GetNormal() const {
  std::vector<const CdnFace*> faces;
  GetFaces(faces);
  CdnTopoVect sum;
  for (const CdnFace* f : faces)
    sum += f->GetNormal();
  const double length = sum.Length();
  return length > 0.0 ? sum / length : CdnTopoVect();
}

// ---------------------------------------------------------------------------
// CdnHalfEdge

CdnHalfEdge::CdnHalfEdge(CdnEdge* edge_, CdnVertex* vertex_) : edge(edge_), vertex(vertex_) {
  // Registers itself with the vertex it ends at, so creating an edge is enough to make it appear
  // in both vertices' lists.
  vertex->halfEdges.push_back(this);
  if (!vertex->firstHalfEdge) vertex->firstHalfEdge = this;
}

void* CdnHalfEdge::operator new(std::size_t size) { return PoolAllocate<CdnHalfEdge>(size); }
void CdnHalfEdge::operator delete(void* pointer) { PoolOf<CdnHalfEdge>().Release(pointer); }

// Clears this record's own links only. The vertex's list still names the half-edge, and the
// texture record is neither cleared nor freed.
void CdnHalfEdge::Reset() {
  face = nullptr;
  next = prev = twin = nullptr;
  edge = nullptr;
  vertex = nullptr;
}

// On false `out` is left unchanged.
bool CdnHalfEdge::GetUVValue(CdnTopoVect& out) const {
  if (!uv) return false;
  out = uv->value;
  return true;
}

// ---------------------------------------------------------------------------
// CdnEdge

CdnEdge::CdnEdge(CdnVertex* a, CdnVertex* b) {
  // The half ending at `a` becomes the edge's `halfEdge`, so a face on it runs from b to a, and a
  // face running from a to b uses the twin.
  CdnHalfEdge* ha = new CdnHalfEdge(this, a);
  CdnHalfEdge* hb = new CdnHalfEdge(this, b);
  ha->twin = hb;
  hb->twin = ha;
  halfEdge = ha;
}

CdnEdge::~CdnEdge() {
  if (!halfEdge) return;
  // Read before Reset, which clears the twin pointer. If the vertices outlive the edge, both
  // halves must first be taken out of their lists with RemoveHalfEdge.
  CdnHalfEdge* twin = halfEdge->twin;
  halfEdge->Reset();
  delete halfEdge;
  if (twin) {
    twin->Reset();
    delete twin;
  }
  halfEdge = nullptr;
}

void* CdnEdge::operator new(std::size_t size) { return PoolAllocate<CdnEdge>(size); }
void CdnEdge::operator delete(void* pointer) { PoolOf<CdnEdge>().Release(pointer); }

// Gives the ends in constructor order for a new edge; reversing a region in place swaps them.
void CdnEdge::GetVertices(CdnVertex*& a, CdnVertex*& b) const {
  a = halfEdge->vertex;
  b = halfEdge->twin->vertex;
}

void CdnEdge::GetFaces(CdnFace*& f1, CdnFace*& f2) const {
  f1 = halfEdge->face;
  f2 = halfEdge->twin->face;
}

// Falls back to the twin without a check, so the vertex must be an end of this edge.
// GetHalfEdgeEndingAt returns null instead.
CdnHalfEdge* CdnEdge::GetHalfEdgeAt(const CdnVertex* vertex) const {
  return halfEdge->vertex == vertex ? halfEdge : halfEdge->twin;
}

// Null at a border. The face must lie on this edge: for a foreign face the result is simply the
// face of the first half.
CdnFace* CdnEdge::GetOtherFace(const CdnFace* face) const {
  return halfEdge->face == face ? halfEdge->twin->face : halfEdge->face;
}

// An edge with no face at all counts as boundary too.
bool CdnEdge::IsBoundary() const { return !(halfEdge->face && halfEdge->twin->face); }

CdnTopoVect CdnEdge::GetMidpoint() const {
  return (halfEdge->vertex->GetPosition() + halfEdge->twin->vertex->GetPosition()) * 0.5;
}

CdnTopoVect CdnEdge::GetNormal() const {
  CdnFace *f1 = nullptr, *f2 = nullptr;
  GetFaces(f1, f2);
  if (f1 && f2) {
    const CdnTopoVect sum = f1->GetNormal() + f2->GetNormal();
    const double length = sum.Length();
    return length > 0.0 ? sum / length : CdnTopoVect();
  }
  if (f1) return f1->GetNormal();
  if (f2) return f2->GetNormal();
  return {};
}

void CdnEdge::UpdateSharpness(double thresholdDegrees) {
  CdnFace *f1 = nullptr, *f2 = nullptr;
  GetFaces(f1, f2);
  // Without two faces there is no angle, so the flag keeps its earlier value.
  if (!f1 || !f2) return;
  // Rounding can push the dot product of unit normals just past +-1.
  const double cosine = std::clamp(f1->GetNormal().Dot(f2->GetNormal()), -1.0, 1.0);
  const double angle = std::acos(cosine) * kRadiansToDegrees;
  // An angle equal to the threshold is sharp. At a threshold of 30, two cube sides meet at 90
  // degrees and give 1, coplanar ones at 0 degrees give 0. A NaN from acos would fail this
  // comparison and mark a flat edge sharp, hence the clamp.
  sharp = angle < thresholdDegrees ? 0 : 1;
}

// ---------------------------------------------------------------------------
// CdnFace

CdnFace::CdnFace(const std::vector<CdnEdge*>& edges) : sideCount(static_cast<std::int32_t>(edges.size())) {
  // The edges must come in cycle order with the needed sides free: existing links and faces on
  // those halves are overwritten without a check.
  const std::size_t n = edges.size();
  if (n < 3) return;
  CdnHalfEdge* lastLinked = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    CdnEdge* p = edges[i];
    CdnEdge* r = edges[(i + 1) % n];
    CdnVertex* c = GetSharedVertex(p, r);
    CdnHalfEdge* s = GetHalfEdgeEndingAt(p, c);
    CdnHalfEdge* q = GetHalfEdgeEndingAt(r, c);
    if (!s || !q) continue;  // the caller broke the contract: consecutive edges share no vertex
    // Both halves found end at the shared vertex c. The one on p enters the corner, while on r the
    // twin is needed, because the cycle leaves c there.
    q = q->twin;
    s->next = q;
    q->prev = s;
    s->face = this;
    q->face = this;
    lastLinked = q;
  }
  // The last step pairs the final edge with edges[0], so the first half-edge lies on edges[0]. For
  // AB, BC, CA it is the half running from A to B.
  firstHalfEdge = lastLinked;
}

CdnFace::~CdnFace() { Clear(); }

void* CdnFace::operator new(std::size_t size) { return PoolAllocate<CdnFace>(size); }
void CdnFace::operator delete(void* pointer) { PoolOf<CdnFace>().Release(pointer); }

// The half-edges keep their face and cycle links, so removing a face from a mesh that stays in use
// needs them unlinked separately.
void CdnFace::Clear() {
  firstHalfEdge = nullptr;
  cornerUVs.clear();
  cornerUVs.shrink_to_fit();
}

// The mean of the corners, not the centroid of the area: extra corners along one side pull it that
// way.
CdnTopoVect CdnFace::GetCenter() const {
  CdnTopoVect sum;
  int count = 0;
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
    sum += h->vertex->GetPosition();
    ++count;
  });
  return count ? sum / static_cast<double>(count) : CdnTopoVect();
}

// Newell's method: sums over all sides, so concave and slightly bent faces still give a usable
// normal. The unit square (0,0), (1,0), (1,1), (0,1) in z = 0 sums to nz = 2, hence +z; the
// reversed order gives -z. A face without extent yields the zero vector instead of a division by
// zero.
CdnTopoVect CdnFace::GetNormal() const {
  double nx = 0, ny = 0, nz = 0;
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
    const CdnVertex* q = h->vertex;
    const CdnVertex* r = h->next->vertex;
    nx += (q->y - r->y) * (q->z + r->z);
    ny += (q->z - r->z) * (q->x + r->x);
    nz += (q->x - r->x) * (q->y + r->y);
  });
  if (nx == 0.0 && ny == 0.0 && nz == 0.0) return {};
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  return {nx / length, ny / length, nz / length};
}

double CdnFace::GetArea() const {
  if (!firstHalfEdge) return 0.0;
  std::vector<CdnVertex*> corners;
  CollectVertices(corners);
  if (sideCount == 3) {
    const CdnTopoVect c = GetCenter();
    double sum = 0.0;
    // GetVertices may give a side's ends against the cycle direction. That only flips the cross
    // product, whose length is used.
    ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
      CdnVertex *a = nullptr, *b = nullptr;
      h->edge->GetVertices(a, b);
      sum += 0.5 * (a->GetPosition() - c).Cross(b->GetPosition() - c).Length();
    });
    return std::fabs(sum);
  }
  // Other faces are cut into triangles, which also covers concave outlines. The vertex stored as
  // user data leads from a triangle's index back to its position. A failed triangulation returns
  // 0, the same as a face without a cycle.
  CdnTesselator2 tesselator;
  tesselator.Reserve(100);
  for (CdnVertex* v : corners) {
    const int index = tesselator.AddVertex(v->GetPosition());
    tesselator.SetVertexUserData(index, v);
  }
  if (!tesselator.Triangulate()) return 0.0;
  double area = 0.0;
  const std::vector<std::int32_t>& t = tesselator.triangles;
  // Counting down by three with i >= 3 keeps the unsigned index from wrapping: six indices are
  // read as 3 to 5, then 0 to 2.
  for (std::size_t i = t.size(); i >= 3; i -= 3) {
    const auto* a = static_cast<const CdnVertex*>(tesselator.GetVertexUserData(t[i - 3]));
    const auto* b = static_cast<const CdnVertex*>(tesselator.GetVertexUserData(t[i - 2]));
    const auto* c = static_cast<const CdnVertex*>(tesselator.GetVertexUserData(t[i - 1]));
    area += CdnTriangleAreaAboutCentre(a->GetPosition(), b->GetPosition(), c->GetPosition());
  }
  return area;
}

// Sums the normals of the faces around the vertex that are reachable from this face without
// crossing a sharp edge. The sum is not normalised: a cube corner gives (1,1,1) with soft edges,
// and just this face's own normal with sharp ones.
CdnTopoVect CdnFace::GetCornerNormal(const CdnVertex* vertex) const {
  if (!firstHalfEdge) return {};
  CdnHalfEdge* const s = GetHalfEdgeAt(vertex);
  if (!s) return {};
  // A fan holds at most as many faces as the vertex has half-edges.
  const std::size_t bound = vertex->halfEdges.size() + 1;
  CdnTopoVect sum;
  CdnHalfEdge* h = s;
  int steps = 0;
  for (std::size_t guard = 0; h->face && guard < bound; ++guard) {
    sum += h->face->GetNormal();
    if (!h->next) break;
    h = h->next->twin;
    if (h->edge->sharp) break;
    ++steps;
    if (h == s) break;
  }
  // A full turn has already counted every face of the fan; walking back as well would count them
  // twice.
  if (h == s && steps > 0) return sum;
  h = s;
  // The forward walk was stopped by a sharp edge or a border, so the faces on the other side of
  // the start are added by walking backward to the next such stop.
  for (std::size_t guard = 0; !h->edge->sharp && guard < bound; ++guard) {
    h = h->twin->prev;
    if (!h || !h->face) break;
    sum += h->face->GetNormal();
    if (h == s) break;
  }
  return sum;
}

// Tests the projection along one axis, so distance from the face's plane is not considered. Points
// on the outline count as outside.
bool CdnFace::ContainsPoint(const CdnTopoVect& point) const {
  if (!firstHalfEdge) return false;
  const CdnTopoVect n = GetNormal();
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int keep0 = 0, keep1 = 1;  // drop z
  if (ax > ay && ax > az) {
    keep0 = 1;
    keep1 = 2;
  } else if (ay > ax && ay > az) {
    keep0 = 0;
    keep1 = 2;
  }
  std::vector<CdnVertex*> corners;
  CollectVertices(corners);
  const std::size_t count = corners.size();
  std::vector<double> px(count), py(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CdnTopoVect p = corners[i]->GetPosition();
    // Moves the point to the origin, so the tests below need only signs.
    px[i] = p[keep0] - point[keep0];
    py[i] = p[keep1] - point[keep1];
  }
  int right = 0, left = 0;
  for (std::size_t i = 0, previous = count - 1; i < count; previous = i++) {
    const double x0 = px[previous], y0 = py[previous];
    const double x1 = px[i], y1 = py[i];
    // A point on a corner lies on the boundary.
    if (x1 == 0.0 && y1 == 0.0) return false;
    // Crossings are counted on a ray to each side. The two tests treat a corner at height zero
    // differently, which lets the counts disagree when the point lies on a side.
    const bool positive = (y1 > 0) != (y0 > 0);
    const bool negative = (y1 < 0) != (y0 < 0);
    if ((positive || negative) && y0 != y1) {
      const double x = (y0 * x1 - y1 * x0) / (y0 - y1);
      if (positive && x > 0) ++right;
      if (negative && x < 0) ++left;
    }
  }
  // Inside a square each ray crosses once, so the parities agree. With the point on the middle of
  // the right side, the crossing at x = 0 counts for neither ray: right is 0, left is 1, and the
  // point is on the outline.
  if ((right % 2) != (left % 2)) return false;
  return right % 2 == 1;
}

void CdnFace::CollectVertices(std::vector<CdnVertex*>& out) const {
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) { out.push_back(h->vertex); });
}

void CdnFace::CollectEdges(std::vector<CdnEdge*>& out) const {
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) { out.push_back(h->edge); });
}

void CdnFace::CollectHalfEdges(std::vector<CdnHalfEdge*>& out) const {
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) { out.push_back(const_cast<CdnHalfEdge*>(h)); });
}

// Reports one entry per side, so a face sharing two sides with this one appears twice. Border
// sides add nothing.
void CdnFace::CollectNeighbours(std::vector<CdnFace*>& out) const {
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
    CdnFace* other = h->face != this ? h->face : h->twin->face;
    if (other) out.push_back(other);
  });
}

// Returns the half-edge of this face that enters the vertex, or null when the vertex is not one of
// its corners.
CdnHalfEdge* CdnFace::GetHalfEdgeAt(const CdnVertex* vertex) const {
  CdnHalfEdge* found = nullptr;
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
    if (!found && h->vertex == vertex) found = const_cast<CdnHalfEdge*>(h);
  });
  return found;
}

// cornerUVs holds copies, so this must follow any change to a corner's record or its value.
// Corners without a record are skipped, not padded: in a quad whose second corner has none, the
// third corner's value sits at index 1.
void CdnFace::RebuildCornerUVs() {
  cornerUVs.clear();
  ForCycle(firstHalfEdge, [&](const CdnHalfEdge* h) {
    CdnTopoVect value;
    if (h->GetUVValue(value)) cornerUVs.push_back(value);
  });
}

// Only the current owner's id releases the face; -1 stands for no owner.
bool CdnFace::ReleaseOwner(std::int32_t id) {
  if (owner != id) return false;
  owner = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Free functions

CdnVertex* GetSharedVertex(const CdnEdge* e1, const CdnEdge* e2) {
  if (!e1 || !e2) return nullptr;
  CdnVertex *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  e1->GetVertices(a, b);
  e2->GetVertices(c, d);
  // If the edges share both ends, the first end of e1 is returned.
  if (a == c || a == d) return a;
  if (b == c || b == d) return b;
  return nullptr;
}

CdnHalfEdge* GetHalfEdgeEndingAt(const CdnEdge* edge, const CdnVertex* vertex) {
  if (!edge || !vertex) return nullptr;
  if (edge->halfEdge->vertex == vertex) return edge->halfEdge;
  if (edge->halfEdge->twin->vertex == vertex) return edge->halfEdge->twin;
  return nullptr;
}

// Every edge in a's list already has `a` as one end, so finding `b` at either end is enough. The
// two vertices must differ, or the first listed edge would match.
CdnEdge* FindEdge(const CdnVertex* a, const CdnVertex* b) {
  for (const CdnHalfEdge* h : a->halfEdges) {
    CdnVertex *p = nullptr, *q = nullptr;
    h->edge->GetVertices(p, q);
    if (p == b || q == b) return h->edge;
  }
  return nullptr;
}

CdnFace* FindFaceOfEdges(const std::vector<CdnEdge*>& edges) {
  if (edges.size() < 2) return nullptr;
  CdnFace* common = nullptr;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    CdnFace *p1 = nullptr, *p2 = nullptr, *c1 = nullptr, *c2 = nullptr;
    edges[i - 1]->GetFaces(p1, p2);
    edges[i]->GetFaces(c1, c2);
    // Past this check each edge carries at most one face, so agreement between neighbours in the
    // list carries through to a single face on all of them. An edge with faces on both sides ends
    // the search with null.
    if ((p1 && p2) || (c1 && c2)) return nullptr;
    if (c1 && (c1 == p1 || c1 == p2))
      common = c1;
    else if (c2 && (c2 == p1 || c2 == p2))
      common = c2;
    else
      return nullptr;
  }
  return common;
}

}  // namespace scenegraph
}  // namespace zp
