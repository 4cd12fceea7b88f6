// Half-edge triangulation mesh: the operations' cases, random operation
// sequences checked against the mesh invariants after every step, deep copies.
#include "interchange/geometry/tessellation/KFbxTessMesh.h"
#include "interchange/geometry/tessellation/KFbxTreeMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace KFbxTess;

namespace {

// Returns the first broken invariant, or an empty string.
std::string MeshInvariantError(const KFbxTessMesh& m) {
  // Sorted address lists: checked after every step of the random sequences.
  std::vector<const void*> halfEdges, vertices, faces;
  // The lists are gathered first because the later checks look pointers up in them before
  // following them. A count that differs from its list means a record was linked or unlinked
  // without updating the counter.
  for (KFbxTessHalfEdge* h = m.GetFirstHalfEdge(); h; h = h->listNext)
    halfEdges.push_back(h);
  if (int(halfEdges.size()) != m.GetHalfEdgeCount()) return "half-edge count";
  for (KFbxTessVertex* v = m.GetFirstVertex(); v; v = v->listNext)
    vertices.push_back(v);
  if (int(vertices.size()) != m.GetVertexCount()) return "vertex count";
  for (KFbxTessFace* f = m.GetFirstFace(); f; f = f->listNext)
    faces.push_back(f);
  if (int(faces.size()) != m.GetFaceCount()) return "face count";
  // The lookup below halves its range at each step and needs sorted addresses.
  for (auto* list : {&halfEdges, &vertices, &faces})
    std::sort(list->begin(), list->end());
  // A plain loop: test code is built without optimisation.
  const auto has = [](const std::vector<const void*>& list, const void* p) {
    // Finds the first address not less than p. The end is tested before reading, which covers an
    // empty list and an address beyond the last. A null pointer is not in the list, so a null next
    // or prev is reported as dangling.
    const void* const* at = list.data();
    std::size_t n = list.size();
    while (n > 0) {
      const std::size_t half = n / 2;
      if (at[half] < p) {
        at += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return at != list.data() + list.size() && *at == p;
  };
  for (KFbxTessHalfEdge* h = m.GetFirstHalfEdge(); h; h = h->listNext) {
    // Membership comes before the links are followed, so a stale pointer gives a message instead
    // of a crash.
    if (!has(halfEdges, h->next) || !has(halfEdges, h->prev)) return "dangling loop link";
    if (h->next->prev != h || h->prev->next != h) return "next/prev";
    // Comparing neighbours is enough: if each half-edge agrees with its next one, the entire loop
    // has one face.
    if (h->next->face != h->face) return "one face per loop";
    if (!has(faces, h->face) || !has(vertices, h->origin)) return "dangling face or origin";
    // A half-edge without a twin lies on the boundary and is valid. With a twin, the two must name
    // each other and run in opposite directions, so the twin starts where this one ends.
    if (h->twin) {
      if (!has(halfEdges, h->twin) || h->twin->twin != h) return "twin symmetry";
      if (h->twin->origin != h->next->origin) return "twin origin";
    }
  }
  // Adds up the loops reached from the faces. A second loop that names the same face would pass
  // the checks above but leave this total short.
  int loopTotal = 0;
  for (KFbxTessFace* f = m.GetFirstFace(); f; f = f->listNext) {
    if (!f->edge || f->edge->face != f) return "face edge";
    loopTotal += f->Degree();
  }
  if (loopTotal != m.GetHalfEdgeCount()) return "loops do not cover the half-edges";
  // A vertex without an edge is allowed, as after deleting its last face. Otherwise the edge must
  // start at the vertex.
  for (KFbxTessVertex* v = m.GetFirstVertex(); v; v = v->listNext)
    if (v->edge && (!has(halfEdges, v->edge) || v->edge->origin != v)) return "vertex edge";
  return {};
}

// Two triangles sharing the edge b-c: (a, b, c) and (c, b, d).
struct TwoTriangles {
  KFbxTessMesh m;
  KFbxTessVertex *a, *b, *c, *d;
  KFbxTessFace *f1, *f2;
  // The shared edge runs from b to c in the first triangle and from c to b in the second. Twinning
  // needs these opposite directions, so the corner order matters.
  TwoTriangles() {
    a = m.AddVertex(0, 0, 0);
    b = m.AddVertex(1, 0, 0);
    c = m.AddVertex(0, 1, 0);
    d = m.AddVertex(1, 1, 0);
    f1 = m.AddTriangle(a, b, c);
    f2 = m.AddTriangle(c, b, d);
  }
};

}  // namespace

TEST(TessMesh, EmptyAndFirstTriangles) {
  KFbxTessMesh empty;
  EXPECT_EQ(empty.GetVertexCount() + empty.GetFaceCount() + empty.GetHalfEdgeCount(), 0);
  EXPECT_EQ(empty.GetFirstVertex(), nullptr);
  EXPECT_EQ(empty.GetFirstFace(), nullptr);
  EXPECT_EQ(empty.GetFirstHalfEdge(), nullptr);

  TwoTriangles t;
  EXPECT_EQ(t.f1->Degree(), 3);
  KFbxTessHalfEdge* bc = t.m.FindHalfEdge(t.b, t.c);
  KFbxTessHalfEdge* cb = t.m.FindHalfEdge(t.c, t.b);
  ASSERT_TRUE(bc && cb);
  EXPECT_EQ(bc->twin, cb);
  // An outer side has no neighbour and therefore no twin.
  EXPECT_EQ(t.m.FindHalfEdge(t.a, t.b)->twin, nullptr);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  EXPECT_TRUE(t.b->IsOnBoundary());
  // Valence counts outgoing half-edges, not edges. Three edges meet at b, but the one to a runs
  // inwards, which leaves those to c and d.
  EXPECT_EQ(t.b->Valence(), 2);
  EXPECT_EQ(t.a->CommonFace(t.c), t.f1);
  EXPECT_EQ(t.a->CommonFace(t.d), nullptr);
  // The half-edge returned is the one in the calling face's own loop, not its twin.
  EXPECT_EQ(t.f1->FindHalfEdgeToward(t.f2), bc);
  // Twins share both ends, so there is no single common vertex and the answer is null.
  EXPECT_EQ(bc->CommonVertex(cb), nullptr);
  EXPECT_EQ(bc->CommonVertex(t.m.FindHalfEdge(t.a, t.b)), t.b);
  const KFbxGeoVec3 centre = t.f1->Centroid();
  EXPECT_DOUBLE_EQ(centre.x, 1.0 / 3);
}

TEST(TessMesh, SplitFaceAtPointAndRemoveVertexRestore) {
  TwoTriangles t;
  // Remembered because the split must keep f1 as one of the new triangles, still on the same
  // half-edge.
  KFbxTessHalfEdge* first = t.f1->edge;
  KFbxTessVertex* m = t.m.SplitFaceAtPoint(t.f1, {0.25, 0.25, 0});
  // One triangle becomes three, so the faces go from 2 to 4, and three new edges add six
  // half-edges to the former six.
  EXPECT_EQ(t.m.GetFaceCount(), 4);
  EXPECT_EQ(t.m.GetHalfEdgeCount(), 12);
  EXPECT_EQ(t.m.GetVertexCount(), 5);
  EXPECT_EQ(t.f1->edge, first);
  EXPECT_EQ(m->Valence(), 3);
  EXPECT_FALSE(m->IsOnBoundary());
  EXPECT_EQ(MeshInvariantError(t.m), "");
  // Removing the vertex merges its three triangles into one and returns it, which brings the
  // counts back to those before the split.
  KFbxTessFace* tri = t.m.RemoveVertex(m);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(t.m.GetFaceCount(), 2);
  EXPECT_EQ(t.m.GetHalfEdgeCount(), 6);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  // The shared edge is twinned with the neighbour again.
  EXPECT_NE(t.m.FindHalfEdge(t.b, t.c)->twin, nullptr);
}

TEST(TessMesh, SplitEdgeBoundaryAndInterior) {
  TwoTriangles t;
  const int before = t.m.GetHalfEdgeCount();
  // A boundary edge has one half-edge, so splitting it adds one. The interior edge split below
  // adds one on each side, making three in total.
  t.m.SplitEdge(t.m.FindHalfEdge(t.a, t.b), {0.5, 0, 0});
  EXPECT_EQ(t.m.GetHalfEdgeCount(), before + 1);
  KFbxTessVertex* m = t.m.SplitEdge(t.m.FindHalfEdge(t.b, t.c), {0.5, 0.5, 0});
  EXPECT_EQ(t.m.GetHalfEdgeCount(), before + 3);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  // After an interior split both halves need their twins paired again, crosswise, because the two
  // sides run in opposite directions.
  EXPECT_EQ(t.m.FindHalfEdge(t.b, m)->twin, t.m.FindHalfEdge(m, t.b));
  EXPECT_EQ(t.m.FindHalfEdge(m, t.c)->twin, t.m.FindHalfEdge(t.c, m));
}

TEST(TessMesh, FlipTwiceRestoresAndExistingDiagonalRefuses) {
  TwoTriangles t;
  KFbxTessHalfEdge* bc = t.m.FindHalfEdge(t.b, t.c);
  // Flipping replaces b-c by the other diagonal of the square, a-d, and a second flip brings b-c
  // back.
  ASSERT_TRUE(t.m.FlipEdge(bc));
  EXPECT_EQ(t.m.FindHalfEdge(t.b, t.c), nullptr);
  EXPECT_NE(t.m.FindHalfEdge(t.a, t.d), nullptr);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  ASSERT_TRUE(t.m.FlipEdge(t.m.FindHalfEdge(t.a, t.d)));
  EXPECT_NE(t.m.FindHalfEdge(t.b, t.c), nullptr);
  // A third triangle (d, b, a) closes the fan around b: the new diagonal a-d exists.
  t.m.AddTriangle(t.d, t.b, t.a);
  // The flip would create a second edge between a and d, so it returns false and must leave the
  // mesh intact.
  EXPECT_FALSE(t.m.FlipEdge(t.m.FindHalfEdge(t.b, t.c)));
  EXPECT_EQ(MeshInvariantError(t.m), "");
}

TEST(TessMesh, JoinFacesAndDeleteFace) {
  TwoTriangles t;
  // A boundary edge has no second face to join, so the call refuses.
  EXPECT_FALSE(t.m.JoinFaces(t.m.FindHalfEdge(t.a, t.b)));
  ASSERT_TRUE(t.m.JoinFaces(t.m.FindHalfEdge(t.b, t.c)));
  EXPECT_EQ(t.m.GetFaceCount(), 1);
  // The shared edge takes its two half-edges with it, and the remaining four form one quad.
  EXPECT_EQ(t.m.GetHalfEdgeCount(), 4);
  EXPECT_EQ(t.m.GetFirstFace()->Degree(), 4);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  // Deleting the last face around a vertex must clear that vertex's edge, or it would point to a
  // removed half-edge.
  t.m.DeleteFace(t.m.GetFirstFace());
  EXPECT_EQ(t.m.GetHalfEdgeCount(), 0);
  EXPECT_EQ(t.m.GetVertexCount(), 4);  // vertices stay
  EXPECT_EQ(t.a->edge, nullptr);
  EXPECT_EQ(t.a->Valence(), 0);
}

TEST(TessMesh, RingVisitsEachOutgoingHalfEdgeOnce) {
  KFbxTessMesh m;
  KFbxTessVertex* c = m.AddVertex(0, 0, 0);
  std::vector<KFbxTessVertex*> rim;
  // The rim points are one radian apart, so they go round in order and the wider last gap closes
  // the fan. Shared spokes then run in opposite directions and can be twinned.
  for (int i = 0; i < 6; ++i)
    rim.push_back(m.AddVertex(std::cos(i), std::sin(i), 0));
  for (int i = 0; i < 6; ++i)
    m.AddTriangle(c, rim[size_t(i)], rim[size_t((i + 1) % 6)]);
  EXPECT_EQ(c->Valence(), 6);
  EXPECT_FALSE(c->IsOnBoundary());
  // Open the fan: a boundary vertex is visited forwards, then backwards.
  m.DeleteFace(m.GetFirstFace()->listNext->listNext);
  std::set<KFbxTessHalfEdge*> seen;
  // The ring ends when current becomes null. A repeated half-edge shows up as a failed insert, and
  // the size check below catches a skipped one.
  for (KFbxTessVertexRing r(c); r.current; r.Step())
    EXPECT_TRUE(seen.insert(r.current).second);
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_TRUE(c->IsOnBoundary());
  KFbxTessHalfEdge *out, *in;
  // The open fan has two free sides at the centre: one half-edge leaving it and one arriving,
  // neither with a twin.
  KFbxTessMesh::FindBoundaryHalfEdges(c, &out, &in);
  EXPECT_TRUE(out && !out->twin);
  EXPECT_TRUE(in && !in->twin && in->End() == c);
}

TEST(TessMesh, InsertPolylineGivesTheSameChainEitherWay) {
  // With the corners reversed, the face's loop runs from b to a while the points are still given
  // from a to b, so the insertion has to cope with both directions.
  for (bool reversed : {false, true}) {
    KFbxTessMesh m;
    KFbxTessVertex* a = m.AddVertex(0, 0, 0);
    KFbxTessVertex* b = m.AddVertex(3, 0, 0);
    KFbxTessVertex* c = m.AddVertex(1.5, 2, 0);
    KFbxTessFace* f = reversed ? m.AddTriangle(b, a, c) : m.AddTriangle(a, b, c);
    const KFbxGeoVec3 pts[2] = {{1, 0, 0}, {2, 0, 0}};
    KFbxTessFace* far = m.InsertPolyline(f, a, b, pts, 2);
    EXPECT_NE(far, nullptr);
    EXPECT_NE(far, f);
    EXPECT_EQ(MeshInvariantError(m), "") << reversed;
    // Walk a, then the vertex at x = 1, then x = 2, then b.
    KFbxTessVertex* v = a;
    // The chain lies on y = 0 with x rising, so the next vertex can be recognised by position
    // without relying on how the faces were cut.
    std::vector<double> xs{0};
    while (v != b) {
      KFbxTessVertex* nextV = nullptr;
      for (KFbxTessVertexRing r(v); r.current; r.Step())
        if (r.current->End()->y == 0 && r.current->End()->x > v->x) nextV = r.current->End();
      // Besides reporting a broken chain, this ends the test; without it the walk could not go on.
      ASSERT_NE(nextV, nullptr);
      v = nextV;
      xs.push_back(v->x);
    }
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2, 3})) << reversed;
  }
}

TEST(TessMesh, RandomOperationSequencesKeepTheInvariants) {
  // The seeds are fixed and the generator's sequence is set by the standard, so the seed and step
  // in a message are enough to repeat a failure.
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    KFbxTessMesh m;
    KFbxTessVertex* a = m.AddVertex(0, 0, 0);
    KFbxTessVertex* b = m.AddVertex(1, 0, 0);
    KFbxTessVertex* c = m.AddVertex(0, 1, 0);
    m.AddTriangle(a, b, c);
    auto pickHalfEdge = [&]() {
      // The count must not be zero, or the remainder is undefined. That holds because the mesh
      // starts with a triangle and no operation here deletes the last face.
      int k = int(rng() % unsigned(m.GetHalfEdgeCount()));
      KFbxTessHalfEdge* h = m.GetFirstHalfEdge();
      while (k-- > 0)
        h = h->listNext;
      return h;
    };
    auto pickFace = [&]() {
      int k = int(rng() % unsigned(m.GetFaceCount()));
      KFbxTessFace* f = m.GetFirstFace();
      while (k-- > 0)
        f = f->listNext;
      return f;
    };
    for (int step = 0; step < 10000; ++step) {
      // Growth stops at a few hundred half-edges so that the full check stays cheap.
      int op = int(rng() % 8);
      // A large mesh trades its growth steps for joining, splitting a face by an edge or removing
      // a vertex, that is for 3, 4 or 5.
      if (m.GetHalfEdgeCount() > 400 && (op == 0 || op == 1)) op = 3 + int(rng() % 3);
      // Below four faces the step grows the mesh whatever was drawn, so the other operations have
      // something to work on.
      if (op == 0 || m.GetFaceCount() < 4) {
        // The positions are arbitrary and may fall outside the face. The invariants concern links
        // and not geometry, so this does no harm.
        m.SplitFaceAtPoint(pickFace(), {double(rng() % 1000), double(rng() % 1000), 0});
      } else if (op == 1) {
        m.SplitEdge(pickHalfEdge(), {double(rng() % 1000), 0, 0});
      } else if (op == 2) {
        KFbxTessHalfEdge* h = pickHalfEdge();
        // Flipping is tried just between two triangles. The result is ignored because a refusal,
        // when the other diagonal exists, is a valid outcome.
        if (h->twin && h->face->Degree() == 3 && h->twin->face->Degree() == 3) m.FlipEdge(h);
      } else if (op == 3) {
        KFbxTessHalfEdge* h = pickHalfEdge();
        // Joining keeps simple loops only when the two faces share just this edge.
        if (h->twin && h->face != h->twin->face && h->face->Degree() + h->twin->face->Degree() < 12) {
          // Looks for another edge between the same two faces. Joining across one of them would
          // leave the other with the joined face on both sides.
          bool shared = false;
          for (KFbxTessHalfEdge* e = h->next; e != h; e = e->next)
            shared |= e->twin && e->twin->face == h->twin->face;
          // Looks for a vertex that the joined loop would pass twice, such as one where the two
          // faces also touch at a point.
          bool repeated = false;
          std::set<KFbxTessVertex*> seen;
          for (KFbxTessHalfEdge* e = h->next; e != h; e = e->next)
            repeated |= !seen.insert(e->origin).second;
          // The ends of the shared edge belong to both loops and must not count as repeats. The
          // walk therefore looks at the vertex after each half-edge and skips the last one, which
          // leads back to the start of the twin.
          for (KFbxTessHalfEdge* e = h->twin->next; e != h->twin; e = e->next)
            if (e->next != h->twin) repeated |= !seen.insert(e->next->origin).second;
          if (!shared && !repeated) m.JoinFaces(h);
        }
      } else if (op == 4) {
        KFbxTessFace* f = pickFace();
        std::set<KFbxTessVertex*> corners;
        // The split names its ends by vertex, so a loop that visits a vertex twice would not say
        // which corner is meant.
        bool distinct = true;
        KFbxTessHalfEdge* e = f->edge;
        do {
          distinct &= corners.insert(e->origin).second;
          e = e->next;
        } while (e != f->edge);
        // Two steps along a triangle reach the corner just before the start, which already shares
        // an edge with it. From four corners on, the two are not neighbours.
        if (f->Degree() > 3 && distinct) {
          KFbxTessHalfEdge* p = f->edge;
          KFbxTessHalfEdge* q = p->next->next;
          m.SplitFaceByEdge(f, p->origin, q->origin);
        }
      } else if (op == 6) {
        // Cut an interior edge open between two boundary vertices (an
        // interior end would keep one fan: a caller error), check, and glue
        // it back.
        KFbxTessHalfEdge* h = pickHalfEdge();
        // Kept in a variable because cutting clears h->twin, and gluing needs both sides.
        KFbxTessHalfEdge* t = h->twin;
        // Two distinct ends whose outgoing half-edges form one fan with one
        // open side each.
        auto oneOpenFan = [&m](const KFbxTessVertex* v) {
          // Here ring counts the outgoing half-edges reached by turning round the vertex and all
          // counts those in the whole mesh. If they differ, separate fans meet at the vertex. One
          // open side marks a boundary fan, and none marks an interior vertex.
          int ring = 0, open = 0, all = 0;
          for (KFbxTessVertexRing r(v); r.current; r.Step()) {
            ++ring;
            open += r.current->twin == nullptr;
          }
          for (KFbxTessHalfEdge* e = m.GetFirstHalfEdge(); e; e = e->listNext)
            all += e->origin == v;
          return open == 1 && ring == all;
        };
        if (t && h->origin != h->End() && oneOpenFan(h->origin) && oneOpenFan(h->End())) {
          const int vertices = m.GetVertexCount();
          m.CutEdge(h);
          ASSERT_EQ(MeshInvariantError(m), "") << "seed " << seed << " step " << step << " cut";
          // Cutting gives one side its own copies of the two ends, and gluing must merge them
          // again, so the vertex count returns to its former value.
          m.GlueEdges(h, t);
          ASSERT_EQ(m.GetVertexCount(), vertices);
          ASSERT_EQ(h->twin, t);
        }
      } else if (op == 7) {
        // A split edge's new vertex is redundant: merged away again.
        const int halfEdges = m.GetHalfEdgeCount();
        KFbxTessVertex* v = m.SplitEdge(pickHalfEdge(), {double(rng() % 1000), 1, 0});
        ASSERT_EQ(MeshInvariantError(m), "") << "seed " << seed << " step " << step << " split";
        m.RemoveVertexIfRedundant(v);
        // The split adds one half-edge on the boundary and two inside, and the merge has to take
        // back the same number.
        ASSERT_EQ(m.GetHalfEdgeCount(), halfEdges);
      } else {
        KFbxTessHalfEdge* h = pickHalfEdge();
        KFbxTessVertex* v = h->origin;
        // Three triangles round an interior vertex can become one triangle. On the boundary the
        // outline would not be closed.
        if (v->Valence() == 3 && !v->IsOnBoundary()) {
          // A fan of three triangles whose outer edges join distinct vertex pairs once.
          bool triangles = true;
          auto edgesBetween = [](KFbxTessVertex* x, KFbxTessVertex* y) {
            int n = 0;
            for (KFbxTessVertexRing r(x); r.current; r.Step())
              n += r.current->End() == y;
            return n;
          };
          for (KFbxTessVertexRing r(v); r.current; r.Step()) {
            triangles &= r.current->face->Degree() == 3;
            // In a triangle (v, x, y) the half-edge after the one leaving v is the outer side from
            // x to y.
            KFbxTessHalfEdge* o = r.current->next;
            // The outer side must be the sole half-edge in its direction, with at most one running
            // back, which would be its twin. A further edge between the same two vertices would
            // make the pairing ambiguous once the vertex is gone.
            triangles &= edgesBetween(o->origin, o->End()) == 1 && edgesBetween(o->End(), o->origin) <= 1;
          }
          if (triangles) m.RemoveVertex(v);
        }
      }
      const std::string error = MeshInvariantError(m);
      // When the mesh has fewer than four faces, the step was a face split even if op names
      // something else.
      ASSERT_EQ(error, "") << "seed " << seed << " step " << step << " op " << op;
    }
  }
}

TEST(TessMesh, DeepCopyMatchesAndHoldsNoPointerIntoItsSource) {
  KFbxTessMeshHandle source;
  KFbxTessVertex* a = source->AddVertex(0, 0, 0);
  KFbxTessVertex* b = source->AddVertex(4, 0, 0);
  KFbxTessVertex* c = source->AddVertex(0, 4, 0);
  KFbxTessFace* f = source->AddTriangle(a, b, c);
  // These splits give the source an interior vertex and a divided boundary edge, so the copy has
  // to deal with both null and set twins.
  source->SplitFaceAtPoint(f, {1, 1, 0});
  source->SplitEdge(source->FindHalfEdge(a, b), {2, 0, 0});

  // Collects the address of each source record, so that a pointer in a copy that still leads back
  // to the source can be recognised.
  std::set<const void*> sourceRecords;
  for (auto* h = source->GetFirstHalfEdge(); h; h = h->listNext)
    sourceRecords.insert(h);
  for (auto* v = source->GetFirstVertex(); v; v = v->listNext)
    sourceRecords.insert(v);
  for (auto* g = source->GetFirstFace(); g; g = g->listNext)
    sourceRecords.insert(g);

  KFbxTessMeshHandle copy(source);
  KFbxTessMeshHandle assigned;
  assigned = source;
  {
    const auto& same = assigned;  // self-assignment, past the compiler's check
    assigned = same;
  }  // self-assignment is safe
  for (const KFbxTessMeshHandle* h : {&copy, &assigned}) {
    const KFbxTessMesh& m = **h;
    EXPECT_EQ(MeshInvariantError(m), "");
    EXPECT_EQ(m.GetVertexCount(), source->GetVertexCount());
    EXPECT_EQ(m.GetFaceCount(), source->GetFaceCount());
    EXPECT_EQ(m.GetHalfEdgeCount(), source->GetHalfEdgeCount());
    // Every link of every half-edge is looked up among the source addresses. A null twin is not
    // among them and passes.
    for (auto* e = m.GetFirstHalfEdge(); e; e = e->listNext)
      for (const void* p : {(const void*)e, (const void*)e->next, (const void*)e->prev, (const void*)e->twin,
                            (const void*)e->face, (const void*)e->origin})
        EXPECT_EQ(sourceRecords.count(p), 0u);
    // Same list order: positions match vertex by vertex.
    auto* sv = source->GetFirstVertex();
    // Both lists advance together, which relies on the equal counts checked above.
    for (auto* v = m.GetFirstVertex(); v; v = v->listNext, sv = sv->listNext)
      EXPECT_EQ(v->Position(), sv->Position());
  }
  // The maps go from a source record's address to that of its copy, so a caller can carry its own
  // pointers over to the new mesh.
  KFbxTreeMap hm(&kTreeMapPointerToPointer), vm(&kTreeMapPointerToPointer), fm(&kTreeMapPointerToPointer);
  KFbxTessMeshHandle mapped;
  mapped.CopyWithMaps(source, hm, vm, fm);
  EXPECT_EQ(hm.Size(), source->GetHalfEdgeCount());
  EXPECT_EQ(vm.Size(), source->GetVertexCount());
  KFbxTessVertex* image;
  // The map takes the address of a key and gives the address of a stored value, so the pointer is
  // read out as bytes.
  std::memcpy(&image, vm.Value(vm.Find(&a)), sizeof image);
  EXPECT_EQ(image->Position(), a->Position());
}

TEST(TessMesh, MergeEdgesAtAChainVertexAndRefusalsNextToTriangles) {
  // Two quads side by side; the shared edge b-c split at m makes m a chain
  // vertex of valence 2 between a pentagon and a pentagon.
  KFbxTessMesh m;
  KFbxTessVertex* a = m.AddVertex(0, 0, 0);
  KFbxTessVertex* b = m.AddVertex(1, 0, 0);
  KFbxTessVertex* c = m.AddVertex(1, 1, 0);
  KFbxTessVertex* d = m.AddVertex(0, 1, 0);
  KFbxTessVertex* e = m.AddVertex(2, 0, 0);
  KFbxTessVertex* f = m.AddVertex(2, 1, 0);
  // The quads run along b-c in opposite directions and so become neighbours.
  m.AddQuad(a, b, c, d);
  m.AddQuad(b, e, f, c);
  KFbxTessVertex* mid = m.SplitEdge(m.FindHalfEdge(b, c), {1, 0.5, 0});
  ASSERT_EQ(mid->Valence(), 2);
  m.RemoveVertexIfRedundant(mid);
  EXPECT_EQ(MeshInvariantError(m), "");
  EXPECT_EQ(m.GetVertexCount(), 6);
  // Two quads have eight half-edges. The split made ten, and merging at the middle vertex takes
  // one from each side.
  EXPECT_EQ(m.GetHalfEdgeCount(), 8);
  for (KFbxTessFace* face = m.GetFirstFace(); face; face = face->listNext)
    EXPECT_EQ(face->Degree(), 4);
  ASSERT_NE(m.FindHalfEdge(b, c), nullptr);
  EXPECT_EQ(m.FindHalfEdge(b, c)->twin, m.FindHalfEdge(c, b));

  // A boundary vertex of valence 1 on a quad's side goes too.
  KFbxTessVertex* side = m.SplitEdge(m.FindHalfEdge(a, b), {0.5, 0, 0});
  ASSERT_TRUE(side->IsOnBoundary());
  m.RemoveVertexIfRedundant(side);
  EXPECT_EQ(MeshInvariantError(m), "");
  EXPECT_EQ(m.GetVertexCount(), 6);
  EXPECT_NE(m.FindHalfEdge(a, b), nullptr);

  // Next to a triangle nothing changes.
  TwoTriangles t;
  // Merging two sides of a triangle would leave a face with two sides, so both calls must quietly
  // do nothing. The unchanged counts are the sole sign of it.
  const int halfEdges = t.m.GetHalfEdgeCount();
  t.m.MergeEdgesAtVertex(t.a);
  t.m.RemoveVertexIfRedundant(t.d);
  EXPECT_EQ(t.m.GetHalfEdgeCount(), halfEdges);
  EXPECT_EQ(t.m.GetVertexCount(), 4);
  EXPECT_EQ(MeshInvariantError(t.m), "");
}

TEST(TessMesh, CollapseIntoNextMovesTheRingToTheSurvivor) {
  // Triangles (v, w, x), (v, x, y) and (x, w, z): collapsing v into w
  // leaves (w, x, y) and (x, w, z) twinned along w-x.
  KFbxTessMesh m;
  KFbxTessVertex* v = m.AddVertex(0, 0, 0);
  KFbxTessVertex* w = m.AddVertex(1, 0, 0);
  KFbxTessVertex* x = m.AddVertex(0.5, 1, 0);
  KFbxTessVertex* y = m.AddVertex(-0.5, 1, 0);
  KFbxTessVertex* z = m.AddVertex(1.5, 1, 0);
  m.AddTriangle(v, w, x);
  m.AddTriangle(v, x, y);
  m.AddTriangle(x, w, z);
  // The vertex at the end of the half-edge survives. The triangle on the collapsed edge
  // disappears, which takes the faces from 3 to 2 and the vertices from 5 to 4.
  KFbxTessVertex* survivor = m.CollapseIntoNext(m.FindHalfEdge(v, w));
  EXPECT_EQ(survivor, w);
  EXPECT_EQ(MeshInvariantError(m), "");
  EXPECT_EQ(m.GetVertexCount(), 4);
  EXPECT_EQ(m.GetFaceCount(), 2);
  // The side from v to x now starts at w and meets the one from x to w. They were not twins
  // before, so the collapse has to pair them.
  KFbxTessHalfEdge* wx = m.FindHalfEdge(w, x);
  ASSERT_NE(wx, nullptr);
  EXPECT_EQ(wx->twin, m.FindHalfEdge(x, w));
  // The side that ran from y to v must now end at the survivor.
  EXPECT_NE(m.FindHalfEdge(y, w), nullptr);
}

TEST(TessMesh, CutAndGlueAreInverse) {
  TwoTriangles t;
  KFbxTessHalfEdge* h = t.m.FindHalfEdge(t.b, t.c);
  KFbxTessHalfEdge* twin = h->twin;
  t.m.CutEdge(h);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  EXPECT_EQ(t.m.GetVertexCount(), 6);
  EXPECT_EQ(h->twin, nullptr);
  // The half-edge passed in keeps the original vertices. The other side gets new ones at the same
  // positions, so the shape stays the same while the triangles come apart.
  EXPECT_NE(twin->origin, t.c);
  EXPECT_NE(twin->End(), t.b);
  EXPECT_EQ(twin->origin->Position(), t.c->Position());
  EXPECT_EQ(t.b->Valence(), 1);
  EXPECT_EQ(t.c->Valence(), 1);
  for (KFbxTessVertex* v = t.m.GetFirstVertex(); v; v = v->listNext)
    EXPECT_TRUE(v->IsOnBoundary());
  t.m.GlueEdges(h, twin);
  EXPECT_EQ(MeshInvariantError(t.m), "");
  EXPECT_EQ(t.m.GetVertexCount(), 4);
  EXPECT_EQ(h->twin, twin);
  // Gluing keeps the vertices of its first argument, so pointers to b and c are still good
  // afterwards.
  EXPECT_EQ(twin->origin, t.c);
  EXPECT_EQ(t.b->Valence(), 2);
  EXPECT_EQ(t.c->Valence(), 2);
}

TEST(TessMesh, SplittingVerticesOpensTheFan) {
  {
    // At one edge: b keeps the first triangle, the new vertex the second.
    TwoTriangles t;
    // Just b is doubled, so the triangles still meet at c and there are 5 vertices, against 6
    // after cutting the whole edge.
    KFbxTessVertex* u = t.m.SplitVertexAtEdge(t.b, t.m.FindHalfEdge(t.b, t.c));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(MeshInvariantError(t.m), "");
    EXPECT_EQ(t.m.GetVertexCount(), 5);
    EXPECT_EQ(u->Position(), t.b->Position());
    // The half-edge to d now leaves the new vertex and no longer b, which shows that the second
    // triangle was moved over.
    EXPECT_NE(t.m.FindHalfEdge(u, t.d), nullptr);
    EXPECT_EQ(t.m.FindHalfEdge(t.b, t.d), nullptr);
    EXPECT_NE(t.m.FindHalfEdge(t.b, t.c), nullptr);
  }
  {
    // Along two edges through an interior vertex of valence 4: two halves.
    KFbxTessMesh m;
    KFbxTessVertex* p[4] = {m.AddVertex(0, 0, 0), m.AddVertex(2, 0, 0), m.AddVertex(2, 2, 0), m.AddVertex(0, 2, 0)};
    KFbxTessFace* quad = m.AddQuad(p[0], p[1], p[2], p[3]);
    KFbxTessVertex* centre = m.SplitFaceAtPoint(quad, {1, 1, 0});
    ASSERT_EQ(centre->Valence(), 4);
    ASSERT_FALSE(centre->IsOnBoundary());
    // The path enters the centre from one corner and leaves towards the opposite one, so two
    // triangles lie on either side of it.
    KFbxTessVertex* n = m.SplitVertexAlongEdges(m.FindHalfEdge(p[0], centre), m.FindHalfEdge(centre, p[2]));
    EXPECT_EQ(MeshInvariantError(m), "");
    EXPECT_EQ(n->Position(), centre->Position());
    EXPECT_TRUE(centre->IsOnBoundary());
    EXPECT_TRUE(n->IsOnBoundary());
    // The four outgoing half-edges are shared out between the two vertices; none is added or lost.
    EXPECT_EQ(centre->Valence() + n->Valence(), 4);
    EXPECT_GT(centre->Valence(), 0);
    EXPECT_GT(n->Valence(), 0);
    // A half-edge leaving the new vertex must have a twin that ends there, so both sides of each
    // moved edge were updated. On the open side there is no twin and the comparison holds
    // trivially.
    for (KFbxTessHalfEdge* h = m.GetFirstHalfEdge(); h; h = h->listNext)
      if (h->origin == n) EXPECT_EQ(h->twin ? h->twin->End() : n, n);
  }
}

TEST(TessMesh, BoundaryCursorFindsTheOpenSide) {
  TwoTriangles t;
  KFbxTessBoundaryCursor cursor;
  // Of the half-edges leaving b, the one to c has a twin and the one to d has none, so the cursor
  // starts at the latter. The flag is stored as given.
  cursor.BeginAtBoundary(t.b, 7);
  ASSERT_NE(cursor.start, nullptr);
  EXPECT_EQ(cursor.current, cursor.start);
  EXPECT_EQ(cursor.start->origin, t.b);
  EXPECT_EQ(cursor.start->twin, nullptr);
  EXPECT_EQ(cursor.flag, 7);
  // The new vertex is surrounded by triangles and has no open side. Reusing the cursor shows that
  // both pointers are reset to null and the earlier start does not linger.
  KFbxTessVertex* centre = t.m.SplitFaceAtPoint(t.f1, {0.3, 0.3, 0});
  cursor.BeginAtBoundary(centre, 0);
  EXPECT_EQ(cursor.start, nullptr);
  EXPECT_EQ(cursor.current, nullptr);
}
