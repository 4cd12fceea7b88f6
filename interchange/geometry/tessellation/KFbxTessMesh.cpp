/*
 * Edits the connectivity of a polygon mesh built from vertices, faces and half-edges; a half-edge
 * without a twin lies on the boundary. Records come from three pools and are chained in lists for
 * walks over the whole mesh. Walks around a vertex start at its edge pointer and move through prev
 * and twin, so editing code must keep that pointer on a live outgoing half-edge and do its ring
 * walks before it breaks the links they use. Polygons are added with shared edges twinned, then
 * split, flipped, joined, cut or glued in place, and a whole mesh is copied through maps from old
 * to new records.
 */
#include "interchange/geometry/tessellation/KFbxTessMesh.h"

#include "interchange/geometry/tessellation/KFbxTreeMap.h"
#include "interchange/geometry/tessellation/KFbxTypedArray.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace KFbxTess {

// Moves to the next outgoing half-edge of the vertex. It turns one way through prev->twin until it
// is back at vertex->edge or meets a boundary; at a boundary it returns to vertex->edge and turns
// the other way until that side ends too. Faces that touch the vertex without being linked through
// twins to this fan are not visited.
void KFbxTessVertexRing::Step() {
  if (!current) return;
  if (!forward) {
    current = current->twin ? current->twin->next : nullptr;
    return;
  }
  KFbxTessHalfEdge* candidate = current->prev->twin;
  if (candidate && candidate != vertex->edge) {
    current = candidate;
  } else if (candidate) {
    current = nullptr;
  } else {
    forward = 0;
    current = vertex->edge->twin ? vertex->edge->twin->next : nullptr;
  }
}

int KFbxTessVertex::Valence() const {
  int n = 0;
  for (KFbxTessVertexRing r(this); r.current; r.Step())
    ++n;
  return n;
}

// Testing outgoing half-edges is enough: an open fan has an outgoing half-edge without a twin at
// one end and an incoming one at the other.
bool KFbxTessVertex::IsOnBoundary() const {
  for (KFbxTessVertexRing r(this); r.current; r.Step())
    if (!r.current->twin) return true;
  return false;
}

KFbxTessFace* KFbxTessVertex::CommonFace(const KFbxTessVertex* w) const {
  for (KFbxTessVertexRing r(this); r.current; r.Step())
    if (r.current->face && r.current->face->FindHalfEdgeFrom(w)) return r.current->face;
  return nullptr;
}

KFbxTessVertex* KFbxTessHalfEdge::CommonVertex(const KFbxTessHalfEdge* g) const {
  // A half-edge and its twin share both ends, so there is no single common vertex to return.
  if (g == this || g == twin) return nullptr;
  if (g->HasVertex(origin)) return origin;
  if (g->HasVertex(End())) return End();
  return nullptr;
}

int KFbxTessFace::Degree() const {
  if (!edge) return 0;
  int n = 0;
  const KFbxTessHalfEdge* h = edge;
  do {
    ++n;
    h = h->next;
  } while (h != edge);
  return n;
}

KFbxTessHalfEdge* KFbxTessFace::FindHalfEdgeFrom(const KFbxTessVertex* v) const {
  if (!edge) return nullptr;
  KFbxTessHalfEdge* h = edge;
  do {
    if (h->origin == v) return h;
    h = h->next;
  } while (h != edge);
  return nullptr;
}

KFbxTessHalfEdge* KFbxTessFace::FindHalfEdgeToward(const KFbxTessFace* f) const {
  if (!edge) return nullptr;
  KFbxTessHalfEdge* h = edge;
  do {
    if (h->twin && h->twin->face == f) return h;
    h = h->next;
  } while (h != edge);
  return nullptr;
}

KFbxGeoVec3 KFbxTessFace::Centroid() const {
  KFbxTypedArray points(&kTypedArrayVec3);
  const KFbxTessHalfEdge* h = edge;
  do {
    const KFbxGeoVec3 p = h->origin->Position();
    points.PushBack(&p);
    h = h->next;
  } while (h != edge);
  return KFbxTess::Centroid(points.Count(), static_cast<const KFbxGeoVec3*>(points.Data()));
}

KFbxTessMesh::KFbxTessMesh()
    : vertexPool(sizeof(KFbxTessVertex), kBlockSize),
      halfEdgePool(sizeof(KFbxTessHalfEdge), kBlockSize),
      facePool(sizeof(KFbxTessFace), kBlockSize) {}

// Forgets all records but keeps the pool blocks for reuse. Pointers to earlier vertices, faces and
// half-edges must not be used afterwards, since their memory will be handed out again.
void KFbxTessMesh::Clear() {
  vertexPool.Rewind();
  halfEdgePool.Rewind();
  facePool.Rewind();
  firstVertex = lastVertex = nullptr;
  firstFace = lastFace = nullptr;
  firstHalfEdge = lastHalfEdge = nullptr;
  vertexCount = faceCount = halfEdgeCount = 0;
}

template <class R> void KFbxTessMesh::Append(R* r, R*& first, R*& last) {
  r->listNext = nullptr;
  r->listPrev = last;
  if (last)
    last->listNext = r;
  else
    first = r;
  last = r;
}

template <class R> void KFbxTessMesh::Unlink(R* r, R*& first, R*& last) {
  if (r->listPrev)
    r->listPrev->listNext = r->listNext;
  else
    first = r->listNext;
  if (r->listNext)
    r->listNext->listPrev = r->listPrev;
  else
    last = r->listPrev;
}

KFbxTessVertex* KFbxTessMesh::AddVertex(double x, double y, double z) {
  auto* v = static_cast<KFbxTessVertex*>(vertexPool.Allocate());
  v->x = x;
  v->y = y;
  v->z = z;
  // The vertex stays isolated, with an empty ring, until a face or a split gives it an outgoing
  // half-edge.
  v->edge = nullptr;
  Append(v, firstVertex, lastVertex);
  ++vertexCount;
  return v;
}

KFbxTessHalfEdge* KFbxTessMesh::NewHalfEdge() {
  auto* h = static_cast<KFbxTessHalfEdge*>(halfEdgePool.Allocate());
  // Pool memory still holds old contents, so the record is cleared to give null links. This has to
  // come before Append, whose list pointers it would wipe.
  std::memset(static_cast<void*>(h), 0, sizeof *h);
  Append(h, firstHalfEdge, lastHalfEdge);
  ++halfEdgeCount;
  return h;
}

KFbxTessFace* KFbxTessMesh::NewFace() {
  auto* f = static_cast<KFbxTessFace*>(facePool.Allocate());
  f->edge = nullptr;
  Append(f, firstFace, lastFace);
  ++faceCount;
  return f;
}

// Removes only the record. Callers must first have redirected the next, prev, twin, vertex and
// face pointers that lead to it.
void KFbxTessMesh::DeleteHalfEdge(KFbxTessHalfEdge* h) {
  Unlink(h, firstHalfEdge, lastHalfEdge);
  halfEdgePool.Free(h);
  --halfEdgeCount;
}

void KFbxTessMesh::DeleteFaceRecord(KFbxTessFace* f) {
  Unlink(f, firstFace, lastFace);
  facePool.Free(f);
  --faceCount;
}

void KFbxTessMesh::DeleteVertex(KFbxTessVertex* v) {
  Unlink(v, firstVertex, lastVertex);
  vertexPool.Free(v);
  --vertexCount;
}

// Finds the half-edge running from v to w, not the opposite one. The end is read as next->origin,
// so the loops around v must be closed.
KFbxTessHalfEdge* KFbxTessMesh::FindHalfEdge(const KFbxTessVertex* v, const KFbxTessVertex* w) const {
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    if (r.current->next->origin == w) return r.current;
  return nullptr;
}

KFbxTessFace* KFbxTessMesh::AddTriangle(KFbxTessVertex* a, KFbxTessVertex* b, KFbxTessVertex* c) {
  KFbxTessVertex* v[3] = {a, b, c};
  return AddPolygon(v, 3);
}

KFbxTessFace* KFbxTessMesh::AddQuad(KFbxTessVertex* a, KFbxTessVertex* b, KFbxTessVertex* c, KFbxTessVertex* d) {
  KFbxTessVertex* v[4] = {a, b, c, d};
  return AddPolygon(v, 4);
}

// Builds one face with its corners in the given order and joins it to neighbours already present.
// Adjacent faces have to run in the same sense, because a shared edge is recognised by an existing
// half-edge in the opposite direction.
KFbxTessFace* KFbxTessMesh::AddPolygon(KFbxTessVertex* const* verts, int n) {
  assert(n >= 3);
  KFbxTessFace* f = NewFace();
  // Up to eight corners use the stack array; only larger polygons need the heap.
  KFbxTessHalfEdge* small[8] = {};
  std::vector<KFbxTessHalfEdge*> large;
  if (n > 8) large.resize(size_t(n));
  KFbxTessHalfEdge** h = n > 8 ? large.data() : small;
  for (int i = 0; i < n; ++i) {
    h[size_t(i)] = NewHalfEdge();
    h[size_t(i)]->origin = verts[i];
    h[size_t(i)]->face = f;
  }
  for (int i = 0; i < n; ++i) {
    h[size_t(i)]->next = h[size_t((i + 1) % n)];
    h[size_t(i)]->prev = h[size_t((i - 1 + n) % n)];
    // A vertex already in use keeps its edge, so its ring reaches the new face only once the twins
    // are linked.
    if (!verts[i]->edge) verts[i]->edge = h[size_t(i)];
  }
  f->edge = h[0];
  // Runs after the loop is closed, since the ring walks in FindHalfEdge follow next and prev and
  // may pass through the new half-edges.
  for (int i = 0; i < n; ++i)
    if (KFbxTessHalfEdge* t = FindHalfEdge(verts[(i + 1) % n], verts[i])) LinkTwins(h[size_t(i)], t);
  return f;
}

// Moves the vertex off h before h is deleted, or sets its edge to null when its ring holds nothing
// else. The links around h must still be intact. Null is also returned when the vertex did not
// point at h and nothing had to change.
KFbxTessHalfEdge* KFbxTessMesh::ReleaseVertexEdge(KFbxTessHalfEdge* h) {
  KFbxTessVertex* v = h->origin;
  if (v->edge != h) return nullptr;
  KFbxTessHalfEdge* other = nullptr;
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    if (r.current != h) {
      other = r.current;
      break;
    }
  v->edge = other;
  return other;
}

// The corner vertices survive, possibly isolated, and neighbouring half-edges become boundary.
// Their edge pointers are moved first, in a separate pass, because that search needs the closed
// loop and the twins.
void KFbxTessMesh::DeleteFace(KFbxTessFace* f) {
  KFbxTessHalfEdge* h = f->edge;
  do {
    ReleaseVertexEdge(h);
    h = h->next;
  } while (h != f->edge);
  h = f->edge;
  h->prev->next = nullptr;  // open the loop so the walk below ends
  while (h) {
    // Read before the deletion, because freeing writes the pool's link into the record.
    KFbxTessHalfEdge* next = h->next;
    if (h->twin) h->twin->twin = nullptr;
    DeleteHalfEdge(h);
    h = next;
  }
  DeleteFaceRecord(f);
}

// h keeps its origin a and now ends at m, with a new half-edge m to b after it; the twin, if there
// is one, is divided the same way. Both faces gain a corner. Callers can continue the chain from
// h->next.
KFbxTessVertex* KFbxTessMesh::SplitEdge(KFbxTessHalfEdge* h, const KFbxGeoVec3& position) {
  KFbxTessVertex* m = AddVertex(position);
  KFbxTessHalfEdge* t = h->twin;
  auto insertAfter = [this, m](KFbxTessHalfEdge* e) {
    KFbxTessHalfEdge* n = NewHalfEdge();
    n->origin = m;
    n->face = e->face;
    n->next = e->next;
    n->prev = e;
    e->next->prev = n;
    e->next = n;
    e->twin = nullptr;
    return n;
  };
  KFbxTessHalfEdge* h1 = insertAfter(h);
  m->edge = h1;
  if (t) {
    KFbxTessHalfEdge* t1 = insertAfter(t);
    // The halves pair crosswise: h is a to m and t1 is m to a, while h1 is m to b and t is b to m.
    LinkTwins(h, t1);
    LinkTwins(h1, t);
  }
  return m;
}

// Turns the face into a fan of triangles around the new vertex, one per original edge, with f
// reused for the first. A quad becomes four triangles, using three new faces and eight new
// half-edges.
KFbxTessVertex* KFbxTessMesh::SplitFaceAtPoint(KFbxTessFace* f, const KFbxGeoVec3& position) {
  KFbxTessVertex* m = AddVertex(position);
  const size_t k = size_t(f->Degree());
  KFbxTessHalfEdge* small[8] = {};
  std::vector<KFbxTessHalfEdge*> large;
  if (k > 8) large.resize(k);
  KFbxTessHalfEdge** loop = k > 8 ? large.data() : small;
  // The original loop is saved first because the fan building overwrites its next and prev
  // pointers.
  KFbxTessHalfEdge* h = f->edge;
  for (size_t i = 0; i < k; ++i, h = h->next)
    loop[i] = h;
  KFbxTessHalfEdge* firstW = nullptr;
  KFbxTessHalfEdge* prevU = nullptr;
  for (size_t i = 0; i < k; ++i) {
    KFbxTessHalfEdge* s = loop[i];
    KFbxTessFace* face = i == 0 ? f : NewFace();
    KFbxTessHalfEdge* u = NewHalfEdge();
    KFbxTessHalfEdge* w = NewHalfEdge();
    u->origin = loop[(i + 1) % k]->origin;
    w->origin = m;
    s->next = u;
    u->prev = s;
    u->next = w;
    w->prev = u;
    w->next = s;
    s->prev = w;
    s->face = u->face = w->face = face;
    face->edge = s;
    if (i == 0) {
      m->edge = w;
      firstW = w;
    } else {
      // w runs from m to the corner that the previous triangle's u comes from, so these two are
      // the sides of one spoke. The last spoke closes after the loop.
      LinkTwins(w, prevU);
    }
    prevU = u;
  }
  LinkTwins(firstW, prevU);
  return m;
}

namespace {
// Splits the loop holding q (from a) and r (from b) by a new edge a-b.
// Returns e (a to b, kept in q's old face with r onwards) and sets *gOut.
KFbxTessHalfEdge* TmSplitLoop(KFbxTessMesh& mesh, KFbxTessHalfEdge* q, KFbxTessHalfEdge* r, KFbxTessHalfEdge** gOut,
                              KFbxTessFace** newFace) {
  KFbxTessFace* f = q->face;
  KFbxTessHalfEdge* e = mesh.NewHalfEdge();
  KFbxTessHalfEdge* g = mesh.NewHalfEdge();
  KFbxTessFace* f2 = mesh.NewFace();
  e->origin = q->origin;
  g->origin = r->origin;
  // Both predecessors are read before any link changes. In a hexagon with q at corner 0 and r at
  // corner 3, the old face keeps 0 3 4 5 and the new one gets 0 1 2 3. Neighbouring corners would
  // leave one loop with only two half-edges.
  KFbxTessHalfEdge* qp = q->prev;
  KFbxTessHalfEdge* rp = r->prev;
  qp->next = e;
  e->prev = qp;
  e->next = r;
  r->prev = e;
  rp->next = g;
  g->prev = rp;
  g->next = q;
  q->prev = g;
  KFbxTessMesh::LinkTwins(e, g);
  KFbxTessHalfEdge* h = e;
  do {
    h->face = f;
    h = h->next;
  } while (h != e);
  f->edge = e;
  h = g;
  do {
    h->face = f2;
    h = h->next;
  } while (h != g);
  f2->edge = g;
  *gOut = g;
  *newFace = f2;
  return e;
}
}  // namespace

// Both vertices must be corners of f. The result runs from a to b and stays in f; the new face is
// the one of its twin.
KFbxTessHalfEdge* KFbxTessMesh::SplitFaceByEdge(KFbxTessFace* f, KFbxTessVertex* a, KFbxTessVertex* b) {
  assert(a != b);
  KFbxTessHalfEdge* q = f->FindHalfEdgeFrom(a);
  KFbxTessHalfEdge* r = f->FindHalfEdgeFrom(b);
  assert(q && r);
  KFbxTessHalfEdge* g;
  KFbxTessFace* f2;
  return TmSplitLoop(*this, q, r, &g, &f2);
}

// The corners are given as half-edges rather than vertices, so the cut is unambiguous even when a
// vertex occurs twice in the loop. The returned face holds p up to the half-edge before q.
KFbxTessFace* KFbxTessMesh::SplitFaceAtHalfEdges(KFbxTessHalfEdge* p, KFbxTessHalfEdge* q) {
  assert(p->face == q->face && p != q);
  KFbxTessHalfEdge* r;
  KFbxTessFace* f2;
  // s (from p's origin, before q) stays in the old face; r (before p) opens the new one.
  TmSplitLoop(*this, p, q, &r, &f2);
  return f2;
}

// Replaces h in f's border by the two edges a to m and m to b, and moves h itself into a new
// triangle a b m. h keeps its twin, so the neighbour across it is not affected.
KFbxTessVertex* KFbxTessMesh::SplitEdgeIntoFace(KFbxTessFace* f, KFbxTessHalfEdge* h, const KFbxGeoVec3& position) {
  assert(h->face == f);
  KFbxTessVertex* a = h->origin;
  KFbxTessVertex* b = h->End();
  KFbxTessVertex* m = AddVertex(position);
  KFbxTessHalfEdge* hp = h->prev;
  KFbxTessHalfEdge* hn = h->next;
  KFbxTessHalfEdge* am = NewHalfEdge();
  KFbxTessHalfEdge* mb = NewHalfEdge();
  KFbxTessHalfEdge* bm = NewHalfEdge();
  KFbxTessHalfEdge* ma = NewHalfEdge();
  am->origin = a;
  mb->origin = m;
  bm->origin = b;
  ma->origin = m;
  hp->next = am;
  am->prev = hp;
  am->next = mb;
  mb->prev = am;
  mb->next = hn;
  hn->prev = mb;
  am->face = mb->face = f;
  // h leaves f, so f must point at a half-edge that stays.
  f->edge = hn;
  KFbxTessFace* tri = NewFace();
  h->next = bm;
  bm->prev = h;
  bm->next = ma;
  ma->prev = bm;
  ma->next = h;
  h->prev = ma;
  h->face = bm->face = ma->face = tri;
  tri->edge = h;
  LinkTwins(am, ma);
  LinkTwins(mb, bm);
  a->edge = h;
  b->edge = hn;
  // InsertPolyline depends on this choice: it continues the path from m->edge, which lies in f and
  // leads to the far end of h.
  m->edge = mb;
  return m;
}

// Lays a path from a to b through the given inner points, cutting f in two, and returns the face
// on the other side from f. If a and b are already neighbours in f, the first point is pulled in
// from their edge; otherwise a straight edge is inserted and then divided. With n = 0 it is just
// that edge.
KFbxTessFace* KFbxTessMesh::InsertPolyline(KFbxTessFace* f, KFbxTessVertex* a, KFbxTessVertex* b,
                                           const KFbxGeoVec3* positions, int n) {
  KFbxTessHalfEdge* cur = nullptr;
  KFbxTessHalfEdge* ab = FindHalfEdge(a, b);
  KFbxTessHalfEdge* ba = FindHalfEdge(b, a);
  auto chainFrom = [&](KFbxTessVertex* m, int first, int step) {
    cur = m->edge;  // the new half-edge from m toward the far end, in f
    for (int i = first, k = 1; k < n; ++k, i += step) {
      SplitEdge(cur, positions[i]);
      cur = cur->next;
    }
  };
  if (n > 0 && ab && ab->face == f) {
    KFbxTessVertex* m = SplitEdgeIntoFace(f, ab, positions[0]);
    chainFrom(m, 1, 1);
  } else if (n > 0 && ba && ba->face == f) {
    KFbxTessVertex* m = SplitEdgeIntoFace(f, ba, positions[n - 1]);
    // Here m->edge leads from m to a, so the points are placed from the last to the first: for n =
    // 3 the order is 2, 1, 0.
    chainFrom(m, n - 2, -1);
  } else {
    cur = SplitFaceByEdge(f, a, b);
    for (int i = 0; i < n; ++i) {
      SplitEdge(cur, positions[i]);
      cur = cur->next;
    }
  }
  return cur->twin ? cur->twin->face : nullptr;
}

// Replaces the diagonal a-b of two triangles by c-d, reusing the same half-edges and faces. Only
// connectivity is examined, so whether the new triangles are well shaped is up to the caller.
bool KFbxTessMesh::FlipEdge(KFbxTessHalfEdge* h) {
  KFbxTessHalfEdge* t = h->twin;
  assert(t && h->face->Degree() == 3 && t->face->Degree() == 3);
  KFbxTessHalfEdge* hn = h->next;
  KFbxTessHalfEdge* hp = h->prev;
  KFbxTessHalfEdge* tn = t->next;
  KFbxTessHalfEdge* tp = t->prev;
  KFbxTessVertex* a = h->origin;
  KFbxTessVertex* b = t->origin;
  KFbxTessVertex* c = hp->origin;
  KFbxTessVertex* d = tp->origin;
  // The mesh would otherwise have two edges between the same pair of vertices, which FindHalfEdge
  // could not tell apart.
  if (FindHalfEdge(c, d) || FindHalfEdge(d, c)) return false;
  KFbxTessFace* f1 = h->face;
  KFbxTessFace* f2 = t->face;
  h->origin = c;
  t->origin = d;
  h->next = tp;
  tp->prev = h;
  tp->next = hn;
  hn->prev = tp;
  hn->next = h;
  h->prev = hn;
  t->next = hp;
  hp->prev = t;
  hp->next = tn;
  tn->prev = hp;
  tn->next = t;
  t->prev = tn;
  tp->face = f1;
  hp->face = f2;
  f1->edge = h;
  f2->edge = t;
  // a and b may have pointed at h and t, which no longer start there, so they are moved to edges
  // that still do.
  a->edge = tn;
  b->edge = hn;
  c->edge = h;
  d->edge = t;
  return true;
}

// Merges the face across h into h's own face and deletes the shared edge; two triangles become a
// quad. A boundary edge has nothing to merge and gives false.
bool KFbxTessMesh::JoinFaces(KFbxTessHalfEdge* h) {
  KFbxTessHalfEdge* t = h->twin;
  if (!t) return false;
  KFbxTessFace* f = h->face;
  KFbxTessFace* g = t->face;
  assert(f != g);
  // The absorbed face is relabelled while its loop is still closed.
  KFbxTessHalfEdge* e = t;
  do {
    e->face = f;
    e = e->next;
  } while (e != t);
  if (f->edge == h) f->edge = h->next;
  // Done before the relinking below, because the search for a replacement walks prev and twin
  // around both ends.
  ReleaseVertexEdge(h);
  ReleaseVertexEdge(t);
  h->prev->next = t->next;
  t->next->prev = h->prev;
  t->prev->next = h->next;
  h->next->prev = t->prev;
  DeleteHalfEdge(h);
  DeleteHalfEdge(t);
  g->edge = nullptr;
  DeleteFaceRecord(g);
  return true;
}

// Handles two cases. A corner of a single face disappears with that face and yields null; a vertex
// surrounded by three triangles is replaced by one triangle over its three neighbours.
KFbxTessFace* KFbxTessMesh::RemoveVertex(KFbxTessVertex* v) {
  std::vector<KFbxTessHalfEdge*> ring;
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    ring.push_back(r.current);
  if (ring.size() == 1) {
    DeleteFace(ring[0]->face);
    DeleteVertex(v);
    return nullptr;
  }
  assert(ring.size() == 3);
  KFbxTessFace* faces[3];
  KFbxTessVertex* ends[3];
  KFbxTessHalfEdge* opposite[3];
  for (int i = 0; i < 3; ++i) {
    faces[i] = ring[size_t(i)]->face;
    ends[i] = ring[size_t(i)]->End();
    // For a triangle, next is the side facing v. Its outer twin is remembered now because deleting
    // the faces clears the link.
    opposite[i] = ring[size_t(i)]->next->twin;
  }
  for (KFbxTessFace* f : faces)
    DeleteFace(f);
  // The ring advances in the winding of the faces, so the ends in this order give the same
  // orientation and side i of the triangle matches opposite[i].
  KFbxTessFace* tri = AddTriangle(ends[0], ends[1], ends[2]);
  KFbxTessHalfEdge* h = tri->edge;
  for (int i = 0; i < 3; ++i, h = h->next)
    if (opposite[i] && !opposite[i]->twin) LinkTwins(h, opposite[i]);
  DeleteVertex(v);
  return tri;
}

// Starts at the first outgoing half-edge without a twin, or leaves the cursor empty when the fan
// has none.
void KFbxTessBoundaryCursor::BeginAtBoundary(const KFbxTessVertex* v, int callerFlag) {
  flag = callerFlag;
  start = current = nullptr;
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    if (!r.current->twin) {
      start = current = r.current;
      return;
    }
}

void KFbxTessMesh::RemoveVertexIfRedundant(KFbxTessVertex* v) {
  const int valence = v->Valence();
  if (valence == 2 || (valence == 1 && v->IsOnBoundary())) MergeEdgesAtVertex(v);
}

// v lies between the incoming r (from u) and the outgoing p (to w); s is r's
// twin and p's twin runs from w to v before s in s's loop.
void KFbxTessMesh::MergeEdgesAtVertex(KFbxTessVertex* v) {
  KFbxTessHalfEdge* p = v->edge;
  if (!p) return;
  KFbxTessHalfEdge* r = p->prev;
  KFbxTessHalfEdge* s = r->twin;
  // Losing a corner would leave a triangle with only two sides, so neither adjoining face may be
  // one.
  if (p->face->Degree() == 3) return;
  if (s && s->face->Degree() == 3) return;
  // Only a plain chain vertex can go: with a twin on one side only, or a
  // twin of p that does not close the ring through s, v joins more edges.
  if ((s == nullptr) != (p->twin == nullptr)) return;
  if (s && s->prev != p->twin) return;
  // r now runs straight from u to w. Only p and s started at v, so the edge pointers of u and w
  // stay valid.
  r->next = p->next;
  p->next->prev = r;
  if (p->face->edge == p) p->face->edge = r;
  DeleteHalfEdge(p);
  if (s) {
    // The earlier test made sure this is p's old twin, which now runs from w to u and becomes the
    // twin of r.
    KFbxTessHalfEdge* q = s->prev;
    q->next = s->next;
    s->next->prev = q;
    if (s->face->edge == s) s->face->edge = q;
    DeleteHalfEdge(s);
    LinkTwins(r, q);
  }
  DeleteVertex(v);
}

// Removes the triangle holding h and merges h's origin v into its end w. The outer neighbours of
// the other two sides are then joined, since both now connect w with the third corner.
KFbxTessVertex* KFbxTessMesh::CollapseIntoNext(KFbxTessHalfEdge* h) {
  KFbxTessVertex* v = h->origin;
  KFbxTessVertex* w = h->End();
  // Taken before DeleteFace, after which the half-edges leading to them are gone.
  KFbxTessHalfEdge* s = h->prev->twin;
  KFbxTessHalfEdge* q = h->next->twin;
  DeleteFace(h->face);
  if (s) {
    for (KFbxTessVertexRing r(v); r.current; r.Step())
      r.current->origin = w;
    w->edge = s;
    if (q) LinkTwins(s, q);
  }
  DeleteVertex(v);
  return w;
}

// Opens the edge so that both sides become boundary. h's side keeps a and b, and the copies a2 and
// b2 take over the fans reached from t's face. An edge already on the boundary is left alone.
void KFbxTessMesh::CutEdge(KFbxTessHalfEdge* h) {
  KFbxTessHalfEdge* t = h->twin;
  if (!t) return;
  h->twin = t->twin = nullptr;
  KFbxTessVertex* a = h->origin;
  KFbxTessVertex* b = t->origin;
  KFbxTessVertex* a2 = AddVertex(a->x, a->y, a->z);
  KFbxTessVertex* b2 = AddVertex(b->x, b->y, b->z);
  a->edge = h;
  b->edge = h->next;
  a2->edge = t->next;
  b2->edge = t;
  SetRingOrigin(a2);
  SetRingOrigin(b2);
}

// Opens h, which must start at v, and gives the fan beyond it to a new vertex at the same place.
// Returns null without changes if h is already boundary.
KFbxTessVertex* KFbxTessMesh::SplitVertexAtEdge(KFbxTessVertex* v, KFbxTessHalfEdge* h) {
  KFbxTessHalfEdge* t = h->twin;
  if (!t) return nullptr;
  h->twin = t->twin = nullptr;
  KFbxTessVertex* u = AddVertex(v->x, v->y, v->z);
  v->edge = h;
  u->edge = t->next;
  SetRingOrigin(u);
  return u;
}

KFbxTessVertex* KFbxTessMesh::SplitVertexAlongEdges(KFbxTessHalfEdge* g, KFbxTessHalfEdge* h) {
  // Saved first, since the loop below clears g->twin and the new vertex's fan starts from this
  // half-edge.
  KFbxTessHalfEdge* gt = g->twin;
  for (KFbxTessHalfEdge* e : {g, h})
    if (e->twin) e->twin = e->twin->twin = nullptr;
  KFbxTessVertex* o = h->origin;
  KFbxTessVertex* n = AddVertex(o->x, o->y, o->z);
  n->edge = gt;
  o->edge = h;
  // Goes round from gt until it meets an edge without a twin, such as the cut at h, so only the
  // half-edges between the two cuts move to n.
  for (KFbxTessHalfEdge* e = gt; e; e = e->prev->twin) {
    e->origin = n;
    if (e->prev->twin == gt) break;  // a closed ring: once around
  }
  return n;
}

// Joins two boundary half-edges that run in opposite directions. p's end vertices survive and q's
// are deleted, except where an end is already shared.
void KFbxTessMesh::GlueEdges(KFbxTessHalfEdge* p, KFbxTessHalfEdge* q) {
  KFbxTessVertex* pEnd = p->End();
  KFbxTessVertex* pOrigin = p->origin;
  KFbxTessVertex* qOrigin = q->origin;
  KFbxTessVertex* qEnd = q->End();
  // Linked before the origins are rewritten, so that the ring walks from p's vertices cross the
  // seam into q's faces.
  LinkTwins(p, q);
  if (qOrigin != pEnd) {
    SetRingOrigin(pEnd);
    DeleteVertex(qOrigin);
  }
  if (qEnd != pOrigin) {
    SetRingOrigin(pOrigin);
    DeleteVertex(qEnd);
  }
}

void KFbxTessMesh::SetRingOrigin(KFbxTessVertex* v) {
  // Changing origins during the walk is harmless, as the ring steps by edge, prev and twin only.
  for (KFbxTessVertexRing r(v); r.current; r.Step())
    r.current->origin = v;
}

// Finds the two ends of an open fan; both results stay null when the fan is closed.
void KFbxTessMesh::FindBoundaryHalfEdges(const KFbxTessVertex* v, KFbxTessHalfEdge** outgoing,
                                         KFbxTessHalfEdge** incoming) {
  *outgoing = *incoming = nullptr;
  for (KFbxTessVertexRing r(v); r.current; r.Step()) {
    if (!r.current->twin) *outgoing = r.current;
    if (!r.current->prev->twin) *incoming = r.current->prev;
  }
}

// Adds a copy of source to this mesh and leaves the old-to-new pairs in the maps for the caller.
// Half-edges are created first because vertices and faces refer to them, and their own links are
// filled in last, when each target has its copy.
void KFbxTessMesh::CopyFrom(const KFbxTessMesh& source, KFbxTreeMap& halfEdges, KFbxTreeMap& vertices,
                            KFbxTreeMap& faces) {
  auto image = [](KFbxTreeMap& map, const void* key) {
    void* v;
    std::memcpy(&v, map.At(&key), sizeof v);
    return v;
  };
  auto enter = [](KFbxTreeMap& map, const void* key, void* value) { map.InsertUnique(&key, &value); };
  for (KFbxTessHalfEdge* h = source.firstHalfEdge; h; h = h->listNext)
    enter(halfEdges, h, NewHalfEdge());
  for (KFbxTessVertex* v = source.firstVertex; v; v = v->listNext) {
    KFbxTessVertex* n = AddVertex(v->x, v->y, v->z);
    enter(vertices, v, n);
    n->edge = v->edge ? static_cast<KFbxTessHalfEdge*>(image(halfEdges, v->edge)) : nullptr;
  }
  for (KFbxTessFace* f = source.firstFace; f; f = f->listNext) {
    KFbxTessFace* n = NewFace();
    enter(faces, f, n);
    n->edge = f->edge ? static_cast<KFbxTessHalfEdge*>(image(halfEdges, f->edge)) : nullptr;
  }
  for (KFbxTreeMapNode* node = halfEdges.Begin(); node != halfEdges.End(); node = halfEdges.Next(node)) {
    KFbxTessHalfEdge *src, *dst;
    std::memcpy(&src, halfEdges.Key(node), sizeof src);
    std::memcpy(&dst, halfEdges.Value(node), sizeof dst);
    // Null links, such as the twin of a boundary half-edge, stay null instead of being looked up.
    auto map = [&](KFbxTreeMap& m, const void* p) { return p ? image(m, p) : nullptr; };
    dst->origin = static_cast<KFbxTessVertex*>(map(vertices, src->origin));
    dst->next = static_cast<KFbxTessHalfEdge*>(map(halfEdges, src->next));
    dst->prev = static_cast<KFbxTessHalfEdge*>(map(halfEdges, src->prev));
    dst->twin = static_cast<KFbxTessHalfEdge*>(map(halfEdges, src->twin));
    dst->face = static_cast<KFbxTessFace*>(map(faces, src->face));
  }
}

KFbxTessMeshHandle::KFbxTessMeshHandle(const KFbxTessMeshHandle& other) : mesh(new KFbxTessMesh) {
  KFbxTreeMap h(&kTreeMapPointerToPointer), v(&kTreeMapPointerToPointer), f(&kTreeMapPointerToPointer);
  mesh->CopyFrom(*other.mesh, h, v, f);
}

KFbxTessMeshHandle& KFbxTessMeshHandle::operator=(const KFbxTessMeshHandle& other) {
  KFbxTreeMap h(&kTreeMapPointerToPointer), v(&kTreeMapPointerToPointer), f(&kTreeMapPointerToPointer);
  CopyWithMaps(other, h, v, f);
  return *this;
}

void KFbxTessMeshHandle::CopyWithMaps(const KFbxTessMeshHandle& source, KFbxTreeMap& halfEdges, KFbxTreeMap& vertices,
                                      KFbxTreeMap& faces) {
  auto* copy = new KFbxTessMesh;
  // The copy is finished before the old mesh is deleted, so assigning a handle to itself works and
  // an exception while copying leaves the old mesh in place.
  copy->CopyFrom(*source.mesh, halfEdges, vertices, faces);
  delete mesh;
  mesh = copy;
}

}  // namespace KFbxTess
