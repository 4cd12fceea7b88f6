// Polygon removal, degenerate polygons, coincident control points and the
// split of shared control points; the bulk forms are checked against the
// one-at-a-time walks they replace.

#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Point i sits at (i, i * i % 7, 0), so point 4 is at (4, 2, 0); the differing x keeps the points
// apart. The points come before the polygons because corners are checked against them.
KFbxMesh* KitCleanupMesh(KFbxKitManager* manager, int points, const std::vector<std::vector<int>>& polygons) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
  mesh->InitControlPoints(points);
  for (int i = 0; i < points; ++i)
    mesh->SetControlPointAt(KFbxVector4(i, i * i % 7, 0, 1), i);
  for (const auto& polygon : polygons) {
    mesh->BeginPolygon();
    for (int point : polygon)
      mesh->AddPolygon(point);
  }
  return mesh;
}

// Copies the corners into a vector, so that two meshes can be compared as a whole. A mesh without
// corners gives an empty vector.
std::vector<int> KitCorners(const KFbxMesh* mesh) {
  return std::vector<int>(mesh->PolygonVertexData(), mesh->PolygonVertexData() + mesh->GetPolygonVertexCount());
}

// An entry is the corner at which the edge starts, not a control point number; EdgeEnds turns it
// into two control points.
std::vector<int> KitEdges(const KFbxMesh* mesh) {
  return std::vector<int>(mesh->GetEdgeData(), mesh->GetEdgeData() + mesh->GetEdgeCount());
}

// Per-corner integer UV indices and per-polygon group numbers, to follow entries.
void KitTagCorners(KFbxMesh* mesh) {
  // Polygon p is tagged 100 + p and corner c 1000 + c, so the values left after a removal tell
  // which entries went. Dropping the first of two triangles must leave 101 and 1003 to 1005.
  KFbxLayerElementPolygonGroup* groups = mesh->CreateElementPolygonGroup();
  groups->SetMappingMode(KFbxLayerElement::eByPolygon);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    const int32_t value = 100 + p;
    groups->GetDirectArray().Add(&value, 10);
  }
  KFbxLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
  smoothing->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  for (int c = 0; c < mesh->GetPolygonVertexCount(); ++c) {
    const int32_t value = 1000 + c;
    smoothing->GetDirectArray().Add(&value, 10);
  }
}

std::vector<int> KitArray(KFbxLayerElementArray& array) {
  std::vector<int> values;
  for (int i = 0; i < array.GetCount(); ++i)
    values.push_back(array.GetIntAt(i));
  return values;
}

}  // namespace

using KitMeshCleanupTest = KitGeometryTest;

TEST_F(KitMeshCleanupTest, RemovePolygonCases) {
  KFbxMesh* single = KitCleanupMesh(mManager, 3, {{0, 1, 2}});
  // The edges are built first, so that the edge count of 0 at the end shows RemovePolygon clearing
  // them along with the corners.
  single->RebuildEdges();
  EXPECT_EQ(single->RemovePolygon(1), -1);
  EXPECT_EQ(single->RemovePolygon(0), 0);
  EXPECT_EQ(single->GetPolygonCount(), 0);
  EXPECT_EQ(single->GetPolygonVertexCount(), 0);
  EXPECT_EQ(single->EdgeCount(), 0);

  // The corners hold 0, 1, 2, 2, 1, 3 and the edges start at corners 0, 1, 2, 4 and 5. Removing
  // polygon 0 moves the shared edge from corner 1 to corner 3; taking off the three lost corners
  // then turns 3, 4 and 5 into 0, 1 and 2.
  KFbxMesh* pair = KitCleanupMesh(mManager, 4, {{0, 1, 2}, {2, 1, 3}});
  pair->RebuildEdges();
  KitTagCorners(pair);
  ASSERT_EQ(pair->RemovePolygon(0), 0);
  ASSERT_EQ(pair->GetPolygonCount(), 1);
  EXPECT_EQ(pair->PolygonStart(0), 0);
  // The shared side 1-2 now lives at the old second triangle's corner 0
  // (2 -> 1); the two other sides of polygon 0 are gone.
  EXPECT_EQ(KitEdges(pair), (std::vector<int>{0, 1, 2}));
  int s, t;
  // The direction follows the remaining triangle, where the side runs from 2 to 1; in the removed
  // one it ran from 1 to 2.
  pair->EdgeEnds(0, s, t);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(KitArray(pair->GetLayer(0)->GetPolygonGroups()->GetDirectArray()), (std::vector<int>{101}));
  EXPECT_EQ(KitArray(pair->GetLayer(0)->GetSmoothing()->GetDirectArray()), (std::vector<int>{1003, 1004, 1005}));

  // The first polygon names point 1 twice and so counts as degenerate; the second has three
  // different points and must stay.
  KFbxMesh* bad = KitCleanupMesh(mManager, 5, {{0, 1, 1, 2}, {2, 3, 4}});
  EXPECT_TRUE(bad->HasDegeneratePolygons());
  EXPECT_EQ(bad->RemoveBadPolygons(), 1);
  ASSERT_EQ(bad->GetPolygonCount(), 1);
  EXPECT_EQ(KitCorners(bad), (std::vector<int>{2, 3, 4}));
  EXPECT_FALSE(bad->HasDegeneratePolygons());
  // The return value is the number of polygons removed, so a second pass over the cleaned mesh
  // gives 0.
  EXPECT_EQ(bad->RemoveBadPolygons(), 0);
}

// RemoveBadPolygons equals removing every degenerate polygon one at a time,
// highest first.
TEST_F(KitMeshCleanupTest, BulkRemovalMatchesOneAtATime) {
  // The fixed seed gives the same polygons on each run, so a failure can be repeated.
  std::mt19937 random(77);
  std::vector<std::vector<int>> polygons;
  for (int p = 0; p < 400; ++p) {
    std::vector<int> polygon;
    // Sizes run from 3 to 5. With 40 points to draw from, about one polygon in seven repeats a
    // point, which comfortably meets the check for more than ten degenerate ones.
    const int size = 3 + int(random() % 3);
    for (int k = 0; k < size; ++k)
      polygon.push_back(int(random() % 40));
    polygons.push_back(polygon);
  }
  KFbxMesh* bulk = KitCleanupMesh(mManager, 40, polygons);
  KFbxMesh* single = KitCleanupMesh(mManager, 40, polygons);
  for (KFbxMesh* mesh : {bulk, single}) {
    mesh->RebuildEdges();
    KitTagCorners(mesh);
  }
  KFbxGeometryArray<int32_t> degenerate;
  // The list is taken once, before any removal, so its numbers refer to the full mesh.
  ASSERT_TRUE(single->FindDegeneratePolygons(degenerate, false));
  ASSERT_GT(degenerate.GetCount(), 10);
  // Going from the highest number down keeps the rest of the list valid: removing polygon 7
  // renumbers only those from 8 on.
  for (int i = degenerate.GetCount() - 1; i >= 0; --i)
    single->RemovePolygon(degenerate[i]);
  EXPECT_EQ(bulk->RemoveBadPolygons(), degenerate.GetCount());
  EXPECT_EQ(KitCorners(bulk), KitCorners(single));
  // The order of the edges counts here too, so both ways must move a shared side to the same
  // corner and keep the same sequence.
  EXPECT_EQ(KitEdges(bulk), KitEdges(single));
  EXPECT_EQ(KitArray(bulk->GetLayer(0)->GetPolygonGroups()->GetDirectArray()),
            KitArray(single->GetLayer(0)->GetPolygonGroups()->GetDirectArray()));
  EXPECT_EQ(KitArray(bulk->GetLayer(0)->GetSmoothing()->GetDirectArray()),
            KitArray(single->GetLayer(0)->GetSmoothing()->GetDirectArray()));
}

TEST_F(KitMeshCleanupTest, CoincidentControlPoints) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(3);
  mesh->SetControlPointAt(KFbxVector4(0, 0, 0, 1), 0);
  // Points 0 and 1 are 0.00005 apart, half the 0.0001 that the pairwise walk below uses as its
  // limit.
  mesh->SetControlPointAt(KFbxVector4(0.00005, 0, 0, 1), 1);
  mesh->SetControlPointAt(KFbxVector4(1, 0, 0, 1), 2);
  KFbxGeometryArray<int32_t> map;
  // With true the same pair is not matched, so the flag asks for a stricter comparison than the
  // default.
  EXPECT_FALSE(mesh->FindCoincidentControlPoints(map, true));
  ASSERT_TRUE(mesh->FindCoincidentControlPoints(map));
  ASSERT_EQ(map.GetCount(), 3);
  // The map has one entry per control point: the point it is merged into, or its own number when
  // it stands alone.
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[2], 2);

  // Clustered random points against the pairwise walk.
  std::mt19937 random(5);
  // Two points around one centre can differ by up to 0.00012 along an axis, so some pairs fall
  // inside the 0.0001 limit and others outside it. Centres are 0.01 apart, so different clusters
  // cannot meet.
  std::uniform_real_distribution<double> jitter(-0.00006, 0.00006);
  const int count = 600;
  KFbxMesh* cloud = KFbxMesh::Create(mManager, "cloud");
  cloud->InitControlPoints(count);
  for (int i = 0; i < count; ++i) {
    const int centre = int(random() % 150);
    cloud->SetControlPointAt(KFbxVector4(centre * 0.01 + jitter(random), jitter(random), jitter(random), 1), i);
  }
  std::vector<int> expected(size_t(count), -1);
  bool any = false;
  const KFbxVector4* p = cloud->ControlPointData();
  for (int i = 0; i < count; ++i) {
    // A point that no earlier point has claimed stands for itself; -1 marks it as unclaimed until
    // then.
    if (expected[size_t(i)] == -1) expected[size_t(i)] = i;
    for (int j = i + 1; j < count; ++j) {
      const double d = std::sqrt((p[i][0] - p[j][0]) * (p[i][0] - p[j][0]) + (p[i][1] - p[j][1]) * (p[i][1] - p[j][1]) +
                                 (p[i][2] - p[j][2]) * (p[i][2] - p[j][2]));
      if (d < 0.0001) {
        // The later point takes the entry of point i, not i itself, so chains carry on: if 0 is
        // near 1 and 1 near 2, point 2 gets 0 even when 0 and 2 are too far apart. An entry set
        // earlier is overwritten, so the order of the walk matters and the mesh must reproduce it.
        expected[size_t(j)] = expected[size_t(i)];
        any = true;
      }
    }
  }
  EXPECT_EQ(cloud->FindCoincidentControlPoints(map), any);
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(map[i], expected[size_t(i)]) << i;
}

TEST_F(KitMeshCleanupTest, SplitCubeWithSkinAndShape) {
  KFbxMesh* cube = MakeCube();
  cube->RebuildEdges();
  // This element stays empty; it is here only to show that the split drops by-edge smoothing.
  cube->CreateElementSmoothing()->SetMappingMode(KFbxLayerElement::eByEdge);
  KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
  skin->SetGeometry(cube);
  KFbxCluster* cluster = KFbxCluster::Create(skin, "cluster");
  // Different weights on points 0 and 7 tell from which of them an added pair was copied.
  cluster->AddControlPointIndex(0, 0.5);
  cluster->AddControlPointIndex(7, 1.0);
  // Shape point i has x = i, so a copied shape point shows its source by its x.
  KFbxShape* shape = KFbxShape::Create(mManager, "shape");
  shape->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    shape->SetControlPointAt(KFbxVector4(i, 0, 0, 1), i);
  ASSERT_EQ(cube->AttachShape(shape, "shape"), 0);

  ASSERT_TRUE(cube->SplitSharedControlPoints(KFbxLayerElement::eDiffuseTextures));
  EXPECT_EQ(cube->ControlPointCount(), 24);
  // One control point per corner.
  std::vector<int> corners = KitCorners(cube);
  // Which corner gets which control point is left open; after sorting, each number from 0 to 23
  // must appear exactly once.
  std::sort(corners.begin(), corners.end());
  for (int c = 0; c < 24; ++c)
    EXPECT_EQ(corners[size_t(c)], c);
  // Each cube corner is used by three quads: two more pairs per listed point.
  ASSERT_EQ(cluster->GetControlPointIndexCount(), 6);
  // Entries 0 and 1 are the original pairs, so 2 and 3 are the copies made for point 0. They keep
  // its weight and position.
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(cluster->GetControlPointWeights()[i], 0.5);
    EXPECT_TRUE(cube->ReadControlPoint(cluster->GetControlPointIndices()[i]).Equal(cube->ReadControlPoint(0)));
  }
  // Normals and UVs now one per control point.
  KFbxLayer* layer = cube->GetLayer(0);
  EXPECT_EQ(layer->GetNormals()->GetMappingMode(), KFbxLayerElement::eByControlPoint);
  EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 24);
  EXPECT_EQ(layer->GetUVs()->GetMappingMode(), KFbxLayerElement::eByControlPoint);
  EXPECT_EQ(layer->GetUVs()->GetReferenceMode(), KFbxLayerElement::eDirect);
  EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), 24);
  for (int p = 0; p < 6; ++p)
    for (int k = 0; k < 4; ++k) {
      // The UVs are now direct and by control point, so the corner's control point number is
      // itself the index into the array.
      const KFbxVector2 uv = layer->GetUVs()->GetDirectArray().GetVector2Copy(cube->PolygonVertexAt(p, k));
      EXPECT_EQ(uv[0], k == 1 || k == 2 ? 1.0 : 0.0);
    }
  // Every side has an edge of its own; by-edge smoothing is gone.
  EXPECT_EQ(cube->EdgeCount(), 24);
  EXPECT_EQ(layer->GetSmoothing(), nullptr);
  // The target shape follows.
  ASSERT_EQ(shape->ControlPointCount(), 24);
  EXPECT_EQ(shape->ReadControlPoint(cluster->GetControlPointIndices()[2])[0], 0.0);

  KFbxMesh* bare = KFbxMesh::Create(mManager, "bare");
  // A mesh without polygons has nothing to split, and the call reports that with false.
  EXPECT_FALSE(bare->SplitSharedControlPoints());
}

// Corners naming control points that no longer exist (the points were cut
// after the polygons were built) are never followed into the points or the
// per-point tables; the sanitized twin checks the reads.
TEST_F(KitMeshCleanupTest, CornersOutsideThePointsAreSkipped) {
  KFbxMesh* mesh = KitCleanupMesh(mManager, 6, {{0, 1, 2}, {2, 1, 5}, {3, 4, 5, 0}});
  mesh->ResizeControlPoints(3);
  mesh->RebuildEdges();
  // Only 0-1, 1-2 and 2-0 have both ends among the three remaining points. Side 2-1 of the second
  // polygon is the same edge as 1-2, and the other sides touch point 3, 4 or 5.
  EXPECT_EQ(mesh->EdgeCount(), 3);
  mesh->ComputeControlPointNormals(false);
  EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 3);
  EXPECT_TRUE(mesh->NormalsAgreeWithWinding());
  mesh->OpenEdgeEditing();
  // Side 1-2 already has an edge; without the check a second one is added and its number, 3, is
  // returned.
  EXPECT_EQ(mesh->AppendEdge(1, 2, false), 3);  // no existence check asked
  mesh->CloseEdgeEditing();
  KFbxGeometryArray<int32_t> map;
  EXPECT_FALSE(mesh->FindCoincidentControlPoints(map));
  KFbxGeometryArray<int32_t> degenerate;
  EXPECT_FALSE(mesh->FindDegeneratePolygons(degenerate, false));
  EXPECT_EQ(mesh->RemovePolygon(2), 2);
  EXPECT_TRUE(mesh->SplitSharedControlPoints());
  // The two triangles keep all six corners, including the one that names the missing point 5: the
  // split skips such a corner but does not remove it.
  EXPECT_EQ(mesh->GetPolygonVertexCount(), 6);
}
