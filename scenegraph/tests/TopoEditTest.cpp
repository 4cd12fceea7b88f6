// Editing: welding and splitting texture coordinates, reversing faces, and
// connected parts of face sets.
#include "TopoInvariants.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zp;

namespace {

// The value depends on x and y alone, so corners at one position get exactly equal coordinates: P1
// at (1, 0, 0) gives (0.5, 0, 0) from either quad. That equality is what lets MergeUVs weld them.
CdnTopoVect PlanarUV(const CdnVertex* v) { return {v->x * 0.5, v->y * 0.25, 0}; }

// Two quads sharing P1-P2, each corner with a record of its own whose value
// follows the corner's position (so shared corners carry equal values).
struct EditQuads {
  CdnTopoMesh mesh;
  std::vector<CdnVertex*> p;
  CdnFace *first = nullptr, *second = nullptr;
  explicit EditQuads(CdnTopoVect offset = {}) {
    for (const CdnTopoVect& q : {CdnTopoVect(0, 0, 0), CdnTopoVect(1, 0, 0), CdnTopoVect(1, 1, 0), CdnTopoVect(0, 1, 0),
                                 CdnTopoVect(2, 1, 0), CdnTopoVect(2, 0, 0)})
      p.push_back(new CdnVertex(q.x + offset.x, q.y + offset.y, q.z + offset.z));
    first = Add({p[0], p[1], p[2], p[3]});
    // This quad runs P2 to P1 while the first runs P1 to P2, so the two faces take opposite halves
    // of the shared edge.
    second = Add({p[2], p[1], p[5], p[4]});
  }
  // Makes one new record per corner and lists it in the mesh before the face is built. Two quads
  // therefore start with eight records for six vertices, with P1 and P2 holding two each.
  CdnFace* Add(const std::vector<CdnVertex*>& corners) {
    std::vector<CdnUV*> uvs;
    for (CdnVertex* v : corners) {
      uvs.push_back(new CdnUV(PlanarUV(v)));
      mesh.uvs.push_back(uvs.back());
    }
    return CdnTopoMeshAPI(&mesh).MakeFace(corners, uvs);
  }
};

// The texture coordinate each corner shows, by (face index, vertex index).
std::vector<std::pair<std::pair<int, int>, CdnTopoVect>> CornerTable(const CdnTopoMesh& mesh) {
  std::vector<std::pair<std::pair<int, int>, CdnTopoVect>> out;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    std::vector<CdnHalfEdge*> corners;
    mesh.faces[f]->CollectHalfEdges(corners);
    // A corner without a record shows (-9, -9, -9), a value the tests here never assign, so a
    // missing record cannot pass for a real coordinate such as (0, 0, 0).
    for (const CdnHalfEdge* h : corners)
      out.push_back(
          {{static_cast<int>(f), mesh.IndexOfVertex(h->vertex)}, h->uv ? h->uv->value : CdnTopoVect(-9, -9, -9)});
  }
  // Sorting by face and vertex index removes the effect of cycle direction and starting corner, so
  // tables taken before and after a flip can be compared directly. The value need not take part,
  // because a face visits a vertex only once.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

TEST(TopoEdit, MergeWeldsEqualRecordsAtSharedCorners) {
  EditQuads q;
  CdnHalfEdge *a1 = q.first->GetHalfEdgeAt(q.p[1]), *b1 = q.second->GetHalfEdgeAt(q.p[1]);
  // The old pointers are kept only to look for their addresses in the list later; they are not
  // followed after the merge.
  CdnUV *oldA = a1->uv, *oldB = b1->uv;
  ASSERT_NE(oldA, oldB);
  ASSERT_EQ(q.mesh.uvs.size(), 8u);
  EXPECT_EQ(CdnTopoMeshEditor(&q.mesh).MergeUVs({q.first, q.second}), 0);
  EXPECT_EQ(a1->uv, b1->uv);
  EXPECT_EQ(q.first->GetHalfEdgeAt(q.p[2])->uv, q.second->GetHalfEdgeAt(q.p[2])->uv);
  // P1 and P2 each give up two records for a single new one: 8 - 4 + 2 = 6. Neither old record
  // survives at P1, as the two counts below require.
  EXPECT_EQ(q.mesh.uvs.size(), 6u);
  EXPECT_EQ(std::count(q.mesh.uvs.begin(), q.mesh.uvs.end(), oldA), 0);
  EXPECT_EQ(std::count(q.mesh.uvs.begin(), q.mesh.uvs.end(), oldB), 0);
  // Both faces must end up marked with the mesh's current stamp.
  EXPECT_EQ(q.first->stamp, q.mesh.stamp);
  EXPECT_EQ(q.second->stamp, q.mesh.stamp);
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoEdit, MergeToleranceIsOneE10PerCoordinate) {
  struct Case {
    double shift;
    // The limit itself still welds and holds in both directions: a difference of 1e-10 is
    // accepted, one of 2e-10 is not.
    bool welded;
  } cases[] = {{0.0, true}, {1e-10, true}, {2e-10, false}, {-1e-10, true}, {-2e-10, false}};
  for (const Case& c : cases) {
    EditQuads q;
    // Put both corners at P1 at u = 0 exactly, then shift one of them.
    q.first->GetHalfEdgeAt(q.p[1])->uv->value = {0, 0, 0};
    // Starting from zero keeps the difference exactly equal to the shift. Added to a value such as
    // 0.5, 1e-10 would be rounded and the case on the limit could fall on either side.
    q.second->GetHalfEdgeAt(q.p[1])->uv->value = {0, c.shift, 0};
    // The values were written straight into the records, so the faces' own copies in cornerUVs are
    // stale until they are rebuilt.
    q.first->RebuildCornerUVs();
    q.second->RebuildCornerUVs();
    CdnTopoMeshEditor(&q.mesh).MergeUVs(q.mesh.faces);
    EXPECT_EQ(q.first->GetHalfEdgeAt(q.p[1])->uv == q.second->GetHalfEdgeAt(q.p[1])->uv, c.welded) << c.shift;
    EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
  }
}

TEST(TopoEdit, ReplaceUVKeepsARecordOtherVerticesStillUse) {
  // A document may give one texture index to corners at different vertices.
  EditQuads q;
  CdnHalfEdge* atP0 = q.first->GetHalfEdgeAt(q.p[0]);
  CdnHalfEdge* atP5 = q.second->GetHalfEdgeAt(q.p[5]);
  CdnUV* shared = atP0->uv;
  CdnUV* orphan = atP5->uv;
  // Corners at P0 and P5 now use one record. CheckTopoInvariants reports such sharing between
  // vertices, so it is called only at the end, when both corners have moved on.
  atP5->uv = shared;
  // The record must leave the list before it is deleted, or the mesh would keep a dangling
  // pointer.
  q.mesh.uvs.erase(std::find(q.mesh.uvs.begin(), q.mesh.uvs.end(), orphan));
  delete orphan;

  CdnUV* replacement = new CdnUV({7, 7, 7});
  // The test lists the new record itself before handing it to ReplaceUV, since the checker demands
  // that a corner's record be in the mesh's list.
  q.mesh.uvs.push_back(replacement);
  CdnTopoMeshEditor editor(&q.mesh);
  editor.ReplaceUV(atP0, replacement);
  EXPECT_EQ(atP0->uv, replacement);
  // This must hold before the next line may read through the pointer; P5 is the remaining user
  // that keeps the record alive.
  ASSERT_EQ(atP5->uv, shared);
  EXPECT_EQ(atP5->uv->value, PlanarUV(q.p[0]));  // still alive
  EXPECT_EQ(std::count(q.mesh.uvs.begin(), q.mesh.uvs.end(), shared), 1);

  // Once its last user moves on, the record goes.
  CdnUV* last = new CdnUV({8, 8, 8});
  q.mesh.uvs.push_back(last);
  editor.ReplaceUV(atP5, last);
  EXPECT_EQ(std::count(q.mesh.uvs.begin(), q.mesh.uvs.end(), shared), 0);
  // The corners now show other records than when the faces were built, so their copies are
  // refreshed before the check compares them.
  q.first->RebuildCornerUVs();
  q.second->RebuildCornerUVs();
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoEdit, SplitGivesTheSetsCornersRecordsOfTheirOwn) {
  EditQuads q;
  CdnTopoMeshEditor editor(&q.mesh);
  // Welding first gives the quads common records at P1 and P2; without it each corner would
  // already have its own and the split would have nothing to separate.
  editor.MergeUVs(q.mesh.faces);
  CdnUV* sharedAtP1 = q.second->GetHalfEdgeAt(q.p[1])->uv;
  ASSERT_EQ(sharedAtP1, q.first->GetHalfEdgeAt(q.p[1])->uv);
  // A corner without a record gets (0, 0, 0).
  CdnHalfEdge* bare = q.first->GetHalfEdgeAt(q.p[3]);
  // P3 belongs to the first quad alone, so no other corner uses this record and it can be deleted
  // once it is unlinked and unlisted.
  CdnUV* dropped = bare->uv;
  bare->uv = nullptr;
  q.mesh.uvs.erase(std::find(q.mesh.uvs.begin(), q.mesh.uvs.end(), dropped));
  delete dropped;

  const auto before = CornerTable(q.mesh);
  EXPECT_EQ(editor.SplitUVs({q.first}), 0);
  EXPECT_EQ(q.second->GetHalfEdgeAt(q.p[1])->uv, sharedAtP1);  // the other quad keeps its records
  CdnUV* own = q.first->GetHalfEdgeAt(q.p[1])->uv;
  EXPECT_NE(own, sharedAtP1);
  EXPECT_EQ(own->value, sharedAtP1->value);
  EXPECT_EQ(bare->uv->value, CdnTopoVect(0, 0, 0));
  auto after = CornerTable(q.mesh);
  // Corners showing zero are skipped. That covers the bare corner at P3, which went from (-9, -9,
  // -9) to zero, and also P0, whose planar value is zero anyway.
  for (std::size_t i = 0; i < after.size(); ++i)
    if (!(after[i].second == CdnTopoVect(0, 0, 0))) {
      EXPECT_EQ(after[i], before[i]);
    }
  EXPECT_EQ(CheckTopoInvariants(q.mesh), "");
}

TEST(TopoEdit, FlipAllFacesReversesAndKeepsCorners) {
  CdnTopoMesh mesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&mesh).CreateGrid(2.0f, 3, 2));
  CdnTopoMeshEditor editor(&mesh);
  // An empty set stands for the whole mesh here, so each corner gets a record of its own to number
  // below.
  editor.SplitUVs({});
  int k = 0;
  // Distinct numbers make a swap visible: if a flip gave a corner its neighbour's record, the
  // corner tables would differ.
  for (CdnUV* uv : mesh.uvs)
    uv->value = {static_cast<double>(k++), 0, 0};
  for (CdnFace* f : mesh.faces)
    f->RebuildCornerUVs();
  // Sharpness and owner must survive the flip at the same list positions, while the selection made
  // here must be gone afterwards.
  mesh.edges[2]->sharp = 1;
  mesh.faces[3]->SetOwner(5);
  mesh.SelectFace(1, 1);
  const auto corners = CornerTable(mesh);
  std::vector<CdnTopoVect> positions;
  for (const CdnVertex* v : mesh.vertices)
    positions.push_back(v->GetPosition());
  const std::size_t edgeCount = mesh.edges.size(), uvCount = mesh.uvs.size();

  EXPECT_EQ(editor.FlipAllFaces(), 0);
  EXPECT_EQ(CheckTopoInvariants(mesh), "");
  for (const CdnFace* f : mesh.faces)
    EXPECT_EQ(f->GetNormal(), CdnTopoVect(0, 0, -1));
  std::vector<CdnTopoVect> now;
  for (const CdnVertex* v : mesh.vertices)
    now.push_back(v->GetPosition());
  EXPECT_EQ(now, positions);
  EXPECT_EQ(mesh.edges.size(), edgeCount);
  EXPECT_EQ(mesh.uvs.size(), uvCount);
  // The table is keyed by vertex, so it matches although each cycle now runs the other way round.
  EXPECT_EQ(CornerTable(mesh), corners);
  EXPECT_EQ(mesh.edges[2]->sharp, 1);
  EXPECT_EQ(mesh.faces[3]->owner, 5);
  std::vector<CdnFace*> selected;
  mesh.GetSelectedFaces(selected);
  EXPECT_TRUE(selected.empty());
}

TEST(TopoEdit, FlipSelectedRegionsReversesConnectedFacesOnly) {
  CdnTopoMesh mesh;
  CdnTopoMeshCreator creator(&mesh);
  ASSERT_TRUE(creator.CreateBox(2.0f, 1, 1, 1));
  // The sizes taken between the two calls mark where the second box begins in the lists. The
  // vertex count selects what to move, the face count tells which normals should turn.
  const std::size_t firstBox = mesh.faces.size(), firstBoxVertices = mesh.vertices.size();
  ASSERT_TRUE(creator.CreateBox(2.0f, 2, 1, 1));
  // Shifting the second box by 10 in x sets it apart from the first and leaves its normals as they
  // were, since a translation does not turn a face.
  for (std::size_t i = firstBoxVertices; i < mesh.vertices.size(); ++i)
    mesh.vertices[i]->x += 10.0;
  CdnTopoMeshEditor editor(&mesh);
  editor.SplitUVs({});
  int k = 0;
  for (CdnUV* uv : mesh.uvs)
    uv->value = {static_cast<double>(k++), 1, 0};
  for (CdnFace* f : mesh.faces)
    f->RebuildCornerUVs();
  std::vector<CdnTopoVect> normals;
  for (const CdnFace* f : mesh.faces)
    normals.push_back(f->GetNormal());
  const auto corners = CornerTable(mesh);

  // One face of the first box is selected, yet the whole box is expected to turn, because the flip
  // spreads to connected faces.
  mesh.SelectFace(2, 1);
  EXPECT_EQ(editor.FlipSelectedRegions(), 0);
  EXPECT_EQ(CheckTopoInvariants(mesh), "");
  for (std::size_t i = 0; i < mesh.faces.size(); ++i)
    EXPECT_EQ(mesh.faces[i]->GetNormal(), i < firstBox ? normals[i] * -1.0 : normals[i]) << i;
  EXPECT_EQ(CornerTable(mesh), corners);

  // Nothing selected: nothing changes.
  mesh.ClearSelection();
  // A second flip of the first box would bring normals[0] back, so finding it still negated shows
  // that the call did nothing.
  editor.FlipSelectedRegions();
  EXPECT_EQ(mesh.faces[0]->GetNormal(), normals[0] * -1.0);
  EXPECT_EQ(CheckTopoInvariants(mesh), "");
}

TEST(TopoEdit, ConnectedPartsOfAFaceSet) {
  EditQuads joined;
  CdnTopoMesh separate;
  CdnTopoMeshAPI api(&separate);
  api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(0, 0, 0), new CdnVertex(1, 0, 0), new CdnVertex(1, 1, 0)});
  api.MakeFace(std::vector<CdnVertex*>{new CdnVertex(5, 0, 0), new CdnVertex(6, 0, 0), new CdnVertex(6, 1, 0)});

  CdnTopoMeshEditor byEdge(&joined.mesh);
  std::vector<std::vector<CdnFace*>> sets;
  EXPECT_TRUE(byEdge.GetConnectedFaceSets(joined.mesh.faces, sets));
  EXPECT_EQ(sets, (std::vector<std::vector<CdnFace*>>{{joined.first, joined.second}}));
  sets.clear();
  // The first quad touches this one but is not in the set, so it must not appear in the part.
  byEdge.GetConnectedFaceSets({joined.second}, sets);
  EXPECT_EQ(sets, (std::vector<std::vector<CdnFace*>>{{joined.second}}));
  // A face left out of the set still has to carry the mesh's current stamp after the call.
  EXPECT_EQ(joined.first->stamp, joined.mesh.stamp);

  CdnTopoMeshEditor byNothing(&separate);
  sets.clear();
  byNothing.GetConnectedFaceSets(separate.faces, sets);
  // The two triangles have no vertex in common, so each forms a part of its own.
  EXPECT_EQ(sets, (std::vector<std::vector<CdnFace*>>{{separate.faces[0]}, {separate.faces[1]}}));

  // A strip of three where the middle face is outside the set: two parts.
  CdnTopoMesh strip;
  CdnTopoMeshCreator(&strip).CreateGrid(3.0f, 3, 1);
  sets.clear();
  CdnTopoMeshEditor(&strip).GetConnectedFaceSets({strip.faces[0], strip.faces[2]}, sets);
  EXPECT_EQ(sets.size(), 2u);
}

// Parts come in the order of their first face in the set, each part's faces
// in set order, whatever order the flood meets them in.
TEST(TopoEdit, ConnectedPartsKeepSetOrder) {
  CdnTopoMesh strip;  // faces 0-1-2-3 in a row
  CdnTopoMeshCreator(&strip).CreateGrid(4.0f, 4, 1);
  ASSERT_EQ(strip.faces.size(), 4u);
  CdnFace* const* f = strip.faces.data();
  // In the set 1, 3, 0, face 1 reaches 0, but the missing face 2 cuts off 3, giving {1, 0} and
  // {3}. The last case lists face 0 twice and expects both entries back in their places: {0, 1, 0}
  // and {3}.
  struct Case {
    std::vector<CdnFace*> set;
    std::vector<std::vector<CdnFace*>> parts;
  } cases[] = {
      {{f[3], f[0], f[2], f[1]}, {{f[3], f[0], f[2], f[1]}}},
      {{f[1], f[3], f[0]}, {{f[1], f[0]}, {f[3]}}},
      {{f[3], f[1], f[0]}, {{f[3]}, {f[1], f[0]}}},
      {{f[0], f[3], f[1], f[0]}, {{f[0], f[1], f[0]}, {f[3]}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<CdnFace*>> sets;
    EXPECT_TRUE(CdnTopoMeshEditor(&strip).GetConnectedFaceSets(c.set, sets));
    EXPECT_EQ(sets, c.parts);
    // The loop covers the whole strip, so faces outside the set, such as face 2 in the second
    // case, must be stamped as well.
    for (const CdnFace* face : strip.faces)
      EXPECT_EQ(face->stamp, strip.stamp);
  }
}
