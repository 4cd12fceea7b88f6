// The mesh container: deletion cascades within a pass, selection
// propagation, lookups, copies and the UV list.
#include "TopoInvariants.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Two quads sharing the edge P1-P2: P0 P1 P2 P3 and P2 P1 P5 P4.
struct TwoQuads {
  CdnTopoMesh mesh;
  std::vector<CdnVertex*> p;
  CdnFace *first = nullptr, *second = nullptr;
  // The vertices are not added to the mesh here; MakeFace lists them as it meets them, in corner
  // order. P5 therefore stands before P4 in the vertex list, which LookupsAndCollections relies
  // on.
  TwoQuads() {
    p = {new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(1, 1, 0),
         new CdnVertex(0, 1, 0), new CdnVertex(2, 1, 0), new CdnVertex(2, 0, 0)};
    CdnTopoMeshAPI api(&mesh);
    first = api.MakeFace(std::vector<CdnVertex*>{p[0], p[1], p[2], p[3]});
    second = api.MakeFace(std::vector<CdnVertex*>{p[2], p[1], p[5], p[4]});
  }
};

}  // namespace

TEST(TopoMesh, DeletingALoneQuadEmptiesTheMesh) {
  CdnTopoMesh mesh;
  CdnTopoMeshAPI(&mesh).MakeFace(std::vector<CdnVertex*>{new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0),
                                                         new CdnVertex(1, 1, 0), new CdnVertex(0, 1, 0)});
  // Raising the stamp opens a new pass. A record that already carries the mesh's stamp counts as
  // handled and would be refused by the deletion.
  ++mesh.stamp;
  EXPECT_TRUE(mesh.DeleteFace(mesh.faces[0]));
  // With its only face gone, each edge is unused, and then each vertex, so the deletion runs down
  // to empty lists.
  EXPECT_TRUE(mesh.vertices.empty() && mesh.edges.empty() && mesh.faces.empty());
}

TEST(TopoMesh, DeletingOneOfTwoQuadsKeepsTheSharedEdge) {
  TwoQuads q;
  // Two quads of four edges with one in common: 4 + 4 - 1 = 7. Deleting the second quad takes the
  // three edges it had to itself and leaves four.
  ASSERT_EQ(q.mesh.edges.size(), 7u);
  CdnEdge* shared = FindEdge(q.p[1], q.p[2]);
  ++q.mesh.stamp;
  EXPECT_TRUE(q.mesh.DeleteFace(q.second));
  EXPECT_EQ(q.mesh.faces, (std::vector<CdnFace*>{q.first}));
  EXPECT_EQ(q.mesh.edges.size(), 4u);
  EXPECT_NE(q.mesh.IndexOfEdge(shared), -1);
  EXPECT_EQ(q.mesh.vertices, (std::vector<CdnVertex*>{q.p[0], q.p[1], q.p[2], q.p[3]}));
  // The edge stays because the first quad still uses one half; the other half has no face any
  // more, which makes it a boundary.
  EXPECT_TRUE(shared->IsBoundary());
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoMesh, DeletingTheCentreOfAFanRemovesTheFan) {
  CdnTopoMesh mesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&mesh).CreateGrid(2.0f, 2, 2));
  ++mesh.stamp;
  // A 2 by 2 grid has 3 by 3 vertices, so index 4 is the centre, where the four faces meet.
  EXPECT_TRUE(mesh.DeleteVertex(mesh.vertices[4]));
  // Every edge lost its only face; every vertex lost its edges.
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_TRUE(mesh.edges.empty());
  EXPECT_TRUE(mesh.vertices.empty());
}

TEST(TopoMesh, ARecordIsHandledOncePerPass) {
  TwoQuads q;
  ++q.mesh.stamp;
  // Giving the face the current stamp by hand marks it as already handled, so DeleteFace must
  // return false and leave it in place.
  q.first->stamp = q.mesh.stamp;
  EXPECT_FALSE(q.mesh.DeleteFace(q.first));
  EXPECT_EQ(q.mesh.faces.size(), 2u);
  EXPECT_FALSE(q.mesh.DeleteFace(nullptr));
  EXPECT_FALSE(q.mesh.DeleteEdge(nullptr));
  EXPECT_FALSE(q.mesh.DeleteVertex(nullptr));
  // A marked vertex survives without faces.
  q.p[0]->stamp = q.mesh.stamp;
  // Any stamp other than the mesh's makes the face deletable again within the same pass.
  q.first->stamp = -1;
  EXPECT_TRUE(q.mesh.DeleteFace(q.first));
  EXPECT_NE(q.mesh.IndexOfVertex(q.p[0]), -1);
  // P0 stays in the list without half-edges, which the checker accepts for a lone vertex. P3 had
  // no mark and goes with the face, while P1 and P2 are still held by the second quad.
  EXPECT_TRUE(q.p[0]->halfEdges.empty());
  EXPECT_EQ(q.mesh.IndexOfVertex(q.p[3]), -1);
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoMesh, DeletingAVertexAlsoDeletesItsBareEdges) {
  // A quad plus a face-less edge from P0 to a lone vertex (as a line would have).
  TwoQuads q;
  CdnVertex* tip = new CdnVertex(-1, -1, 0);
  q.mesh.vertices.push_back(tip);
  // The edge's halves are in the lists of both vertices once it is constructed, but the edge
  // itself has to be added to the mesh. The check before the deletion confirms that this hand-made
  // state is valid.
  CdnEdge* bare = new CdnEdge(q.p[0], tip);
  q.mesh.edges.push_back(bare);
  ASSERT_EQ(CheckTopoInvariants(q.mesh), "");
  ++q.mesh.stamp;
  EXPECT_TRUE(q.mesh.DeleteVertex(q.p[0]));
  EXPECT_EQ(q.mesh.IndexOfVertex(tip), -1);  // left without edges
  // P0 was a corner of the first quad alone, so the second quad must remain.
  EXPECT_EQ(q.mesh.faces, (std::vector<CdnFace*>{q.second}));
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoMesh, DeletingAnEdgeTakesItsFaces) {
  TwoQuads q;
  ++q.mesh.stamp;
  // Both quads use this edge, so both go, and nothing is left to hold the other edges and
  // vertices.
  EXPECT_TRUE(q.mesh.DeleteEdge(FindEdge(q.p[1], q.p[2])));
  EXPECT_TRUE(q.mesh.faces.empty());
  EXPECT_TRUE(q.mesh.edges.empty());
  EXPECT_TRUE(q.mesh.vertices.empty());
}

TEST(TopoMesh, OnePassDeletionMatchesOneByOne) {
  // The same deletions through DeleteFaces and through DeleteFace leave the
  // same lists in the same order.
  CdnTopoMesh a, b;
  ASSERT_TRUE(CdnTopoMeshCreator(&a).CreateGrid(2.0f, 7, 5));
  ASSERT_TRUE(CdnTopoMeshCreator(&b).CreateGrid(2.0f, 7, 5));
  std::vector<CdnFace*> fa, fb;
  // Of the 35 faces of a 7 by 5 grid every third is taken, indices 0 to 33, which makes 12.
  for (std::size_t i = 0; i < a.faces.size(); i += 3) {
    fa.push_back(a.faces[i]);
    fb.push_back(b.faces[i]);
  }
  fa.push_back(fa.front());  // already handled in this pass
  ++a.stamp;
  ++b.stamp;
  // The list has 13 entries because the first face is repeated; the result counts the 12 faces
  // deleted, not the entries.
  EXPECT_EQ(a.DeleteFaces(fa), static_cast<int>(fb.size()));
  // The stamp is not raised between these calls, so they form one pass, just as the single call on
  // the other mesh does.
  for (CdnFace* f : fb)
    b.DeleteFace(f);
  EXPECT_EQ(CheckTopoInvariants(a), "");
  // Records of the two meshes have different addresses, so they are compared by position, in list
  // order. A different removal order that shuffled a list would show up here.
  auto positions = [](const CdnTopoMesh& m) {
    std::vector<CdnTopoVect> out;
    for (const CdnVertex* v : m.vertices)
      out.push_back(v->GetPosition());
    for (const CdnEdge* e : m.edges)
      out.push_back(e->GetMidpoint());
    for (const CdnFace* f : m.faces)
      out.push_back(f->GetCenter());
    return out;
  };
  EXPECT_EQ(positions(a), positions(b));

  ++a.stamp;
  // The pointers are copied out first, because the deletion changes the list they come from.
  std::vector<CdnVertex*> some(a.vertices.begin(), a.vertices.begin() + 5);
  EXPECT_EQ(a.DeleteVertices(some), 5);
  // Taken only after the vertices are gone, so these edges are known to be still in the mesh.
  std::vector<CdnEdge*> edges(a.edges.begin(), a.edges.begin() + 4);
  ++a.stamp;
  a.DeleteEdges(edges);
  EXPECT_EQ(CheckTopoInvariants(a), "");
}

TEST(TopoMesh, DeselectionKeepsWhatOtherSelectionsHold) {
  TwoQuads q;
  q.mesh.SelectFace(0, 1);
  q.mesh.SelectFace(1, 1);
  q.mesh.SelectFace(0, 0);
  CdnEdge* shared = FindEdge(q.p[1], q.p[2]);
  // The second face is still selected and holds the shared edge with both its ends; P0 and the
  // edge P0-P1 belonged only to the deselected face.
  EXPECT_EQ(shared->selected, 1);
  EXPECT_EQ(q.p[1]->selected, 1);
  EXPECT_EQ(q.p[2]->selected, 1);
  EXPECT_EQ(q.p[0]->selected, 0);
  EXPECT_EQ(FindEdge(q.p[0], q.p[1])->selected, 0);

  q.mesh.ClearSelection();
  // SelectEdge takes list indices, so the edges are looked up by their end vertices and converted.
  const int e01 = q.mesh.IndexOfEdge(FindEdge(q.p[0], q.p[1]));
  const int e12 = q.mesh.IndexOfEdge(shared);
  q.mesh.SelectEdge(e01, 1);
  q.mesh.SelectEdge(e12, 1);
  q.mesh.SelectEdge(e01, 0);
  EXPECT_EQ(q.p[1]->selected, 1);  // the other selected edge meets it there
  EXPECT_EQ(q.p[0]->selected, 0);
  q.mesh.SelectEdge(-1, 1);  // no record: nothing happens
  std::vector<CdnEdge*> selected;
  q.mesh.GetSelectedEdges(selected);
  EXPECT_EQ(selected, (std::vector<CdnEdge*>{shared}));
}

TEST(TopoMesh, LookupsAndCollections) {
  TwoQuads q;
  EXPECT_EQ(q.mesh.GetFace(-1), nullptr);
  EXPECT_EQ(q.mesh.GetFace(2), nullptr);
  EXPECT_EQ(q.mesh.GetFace(1), q.second);
  EXPECT_EQ(q.mesh.IndexOfFace(q.second), 1);
  EXPECT_EQ(q.mesh.GetVertex(6), nullptr);
  std::vector<CdnVertex*> vs;
  q.mesh.GetVerticesOfFaces({q.second}, vs);
  // The corner order of this face would be P2, P1, P5, P4; the expected result follows the mesh's
  // vertex list instead.
  EXPECT_EQ(vs, (std::vector<CdnVertex*>{q.p[1], q.p[2], q.p[5], q.p[4]}));  // list order
  std::vector<CdnEdge*> es;
  q.mesh.GetEdgesOfFaces({q.first, q.second}, es);
  // The edge shared by both faces must appear once, giving 7 entries and not 8.
  EXPECT_EQ(es, q.mesh.edges);
  q.second->SetOwner(12);
  std::vector<CdnFace*> owned;
  q.mesh.GetFacesOfOwner(12, owned);
  EXPECT_EQ(owned, (std::vector<CdnFace*>{q.second}));
  // Ownership is released only for the owner that holds it: 3 is refused and leaves 12 in place
  // for the next call.
  EXPECT_FALSE(q.second->ReleaseOwner(3));
  EXPECT_TRUE(q.second->ReleaseOwner(12));
  EXPECT_TRUE(q.second->HasNoOwner());
  q.mesh.ResetStamps();
  EXPECT_EQ(q.mesh.stamp, 0);
  EXPECT_EQ(q.first->stamp, 0);
}

TEST(TopoMesh, CopyHasTheSameStructureWithNewRecords) {
  CdnTopoMesh source;
  ASSERT_TRUE(CdnTopoMeshCreator(&source).CreateGrid(2.0f, 3, 2));
  CdnTopoMeshEditor(&source).SplitUVs({});            // every corner gets a record
  // Any corner that had no record was given (0, 0, 0) by the split, so such corners at one vertex
  // are equal and can be welded. The 3 by 2 grid ends with 4 * 3 = 12 records, one per vertex.
  CdnTopoMeshEditor(&source).MergeUVs(source.faces);  // ... shared at each vertex
  source.SelectFace(2, 1);
  source.edges[3]->sharp = 1;
  source.faces[4]->SetOwner(9);
  CdnTopoMesh copy;
  // The copy is declared first and filled here, so this goes through assignment and not copy
  // construction.
  copy = source;
  EXPECT_EQ(CheckTopoInvariants(copy), "");
  ASSERT_EQ(copy.vertices.size(), source.vertices.size());
  ASSERT_EQ(copy.edges.size(), source.edges.size());
  ASSERT_EQ(copy.faces.size(), source.faces.size());
  EXPECT_EQ(copy.uvs.size(), source.uvs.size());
  EXPECT_EQ(copy.uvs.size(), source.vertices.size());  // one shared record per vertex
  for (std::size_t i = 0; i < copy.vertices.size(); ++i) {
    // The new mesh must have records of its own at the same list positions, so addresses differ
    // while positions and flags agree.
    EXPECT_NE(copy.vertices[i], source.vertices[i]);
    EXPECT_EQ(copy.vertices[i]->GetPosition(), source.vertices[i]->GetPosition());
    EXPECT_EQ(copy.vertices[i]->selected, source.vertices[i]->selected);
  }
  for (std::size_t i = 0; i < copy.edges.size(); ++i)
    EXPECT_EQ(copy.edges[i]->sharp, source.edges[i]->sharp);
  for (std::size_t i = 0; i < copy.faces.size(); ++i) {
    // The positions start at each face's first half-edge, so this also fails if a copied cycle
    // begins at another corner.
    EXPECT_EQ(CornerPositions(copy.faces[i]), CornerPositions(source.faces[i]));
    EXPECT_EQ(copy.faces[i]->owner, source.faces[i]->owner);
    EXPECT_EQ(copy.faces[i]->selected, source.faces[i]->selected);
  }
  // An assignment that emptied the target before reading the source would lose the mesh here.
  copy = copy;  // self-assignment changes nothing
  EXPECT_EQ(copy.faces.size(), source.faces.size());
}

TEST(TopoMesh, RebuildUVListDropsReplacedRecords) {
  TwoQuads q;
  CdnUV *a = new CdnUV({1, 0, 0}), *b = new CdnUV({2, 0, 0}), *c = new CdnUV({3, 0, 0});
  q.first->firstHalfEdge->uv = a;
  q.second->firstHalfEdge->uv = c;
  // The list is deliberately filled against vertex order, so that the rebuild has something to
  // reorder.
  q.mesh.uvs = {c, a};
  q.mesh.RebuildUVList();
  EXPECT_EQ(q.mesh.uvs, (std::vector<CdnUV*>{a, c}));  // vertex order
  // Replaced as an undo does: the new record is not listed yet, the old one
  // is no longer used and goes (the leak check of the sanitized run sees it).
  q.first->firstHalfEdge->uv = b;
  q.mesh.RebuildUVList();
  // The new record takes the first place because it sits on the same corner as the one it
  // replaced. Only the list is compared; the faces' corner copies were not refreshed after the
  // records were set by hand.
  EXPECT_EQ(q.mesh.uvs, (std::vector<CdnUV*>{b, c}));
}
