// Control-point normals from the corners, the winding check, and tangents.

#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

#include <vector>

namespace {

// The caller gives the positions, since normals depend on them. The order of a polygon's corners
// decides to which side its normal points.
KFbxMesh* KitNormalsMesh(KFbxKitManager* manager, const std::vector<KFbxVector4>& points,
                         const std::vector<std::vector<int>>& polygons) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
  mesh->InitControlPoints(int(points.size()));
  for (size_t i = 0; i < points.size(); ++i)
    mesh->SetControlPointAt(points[i], int(i));
  for (const auto& polygon : polygons) {
    mesh->BeginPolygon();
    for (int point : polygon)
      mesh->AddPolygon(point);
  }
  return mesh;
}

// The control point number is used directly as the array index, which holds only for normals that
// are direct and by control point. Layer 0 must already have normals.
KFbxVector4 KitNormalAt(KFbxMesh* mesh, int point) {
  return mesh->GetLayer(0)->GetNormals()->GetDirectArray().GetVector4Copy(point);
}

// One triangle with normals (0, 0, 1) and UVs by polygon vertex.
KFbxMesh* KitUVTriangle(KFbxKitManager* manager, const double uvs[3][2]) {
  // The sides from point 0 run along x and y, and (1, 0, 0) x (0, 1, 0) gives the normal (0, 0,
  // 1).
  KFbxMesh* mesh = KitNormalsMesh(manager, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
  mesh->ComputeControlPointNormals(false);
  KFbxLayerElementUV* uv = mesh->AddUVElement("map1");
  uv->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  for (int i = 0; i < 3; ++i) {
    const KFbxVector2 value(uvs[i][0], uvs[i][1]);
    uv->GetDirectArray().Add(&value, 13);
  }
  return mesh;
}

}  // namespace

using KitMeshNormalsTest = KitGeometryTest;

TEST_F(KitMeshNormalsTest, WindingAndLean) {
  // Point 3 belongs to no polygon, yet the normals are by control point and so it needs an entry
  // too.
  KFbxMesh* triangle = KitNormalsMesh(mManager, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {5, 5, 5, 1}}, {{0, 1, 2}});
  triangle->ComputeControlPointNormals(false);
  KFbxLayerElementNormal* normals = triangle->GetLayer(0)->GetNormals();
  EXPECT_EQ(normals->GetMappingMode(), KFbxLayerElement::eByControlPoint);
  EXPECT_EQ(normals->GetDirectArray().GetCount(), 4);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(KitNormalAt(triangle, i).Equal(KFbxVector4(0, 0, 1)));
  // An unused point.
  EXPECT_TRUE(KFbxVector4::Equal(KitNormalAt(triangle, 3), KFbxVector4(0, 0, 0, 1)));
  EXPECT_TRUE(triangle->NormalsAgreeWithWinding());
  triangle->ComputeControlPointNormals(true);
  EXPECT_TRUE(KitNormalAt(triangle, 0).Equal(KFbxVector4(0, 0, -1)));
  // The unused point's (0, 0, 0, 1) still agrees with itself.
  EXPECT_TRUE(triangle->NormalsAgreeWithWinding());
  // The same triangle without the spare point: the check is false before there are normals, and
  // false again once they are all reversed. One agreeing point was enough to make it true above.
  KFbxMesh* alone = KitNormalsMesh(mManager, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
  EXPECT_FALSE(alone->NormalsAgreeWithWinding());
  alone->ComputeControlPointNormals(true);
  EXPECT_FALSE(alone->NormalsAgreeWithWinding());

  // Point 0 is shared by a large triangle in z = 0 and a small one in x = 0:
  // the unnormalised sum leans towards the large one.
  KFbxMesh* shared = KitNormalsMesh(mManager, {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}},
                                    {{0, 1, 2}, {0, 3, 4}});
  shared->ComputeControlPointNormals(false);
  // The cross products are (0, 0, 100) for the large triangle and (-1, 0, 0) for the small one.
  // Their sum, normalised, is about (-0.01, 0, 1). Normalising each one first would give x near
  // -0.71 and fail the last check.
  const KFbxVector4 lean = KitNormalAt(shared, 0);
  EXPECT_GT(lean[2], 0.9);
  EXPECT_LT(lean[0], 0.0);
  EXPECT_GT(lean[0], -0.1);
}

TEST_F(KitMeshNormalsTest, Tangents) {
  // With equal UVs no direction can be derived from the mapping, so the corners get the fixed pair
  // (-1, 0, 0) and (0, -1, 0), and the call still succeeds.
  const double equal[3][2] = {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}};
  KFbxMesh* flat = KitUVTriangle(mManager, equal);
  ASSERT_TRUE(flat->GenerateTangentsForUVSet("map1"));
  KFbxLayer* layer = flat->GetLayer(0);
  ASSERT_NE(layer->GetTangents(), nullptr);
  // The tangent element takes the name of its UV set, which links the two.
  EXPECT_STREQ(layer->GetTangents()->GetName(), "map1");
  EXPECT_EQ(layer->GetTangents()->GetDirectArray().GetCount(), 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(layer->GetTangents()->GetDirectArray().GetVector4Copy(c).Equal(KFbxVector4(-1, 0, 0)));
    EXPECT_TRUE(layer->GetBinormals()->GetDirectArray().GetVector4Copy(c).Equal(KFbxVector4(0, -1, 0)));
  }

  const double plain[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  // U falls along x here, so it grows towards -x, and the tangent must point that way.
  const double mirrored[3][2] = {{0, 0}, {-1, 0}, {0, 1}};
  KFbxMesh* a = KitUVTriangle(mManager, plain);
  KFbxMesh* b = KitUVTriangle(mManager, mirrored);
  ASSERT_TRUE(a->GenerateTangentsForLayer(0));
  ASSERT_TRUE(b->GenerateTangentsForLayer(0));
  const KFbxVector4 ta = a->GetLayer(0)->GetTangents()->GetDirectArray().GetVector4Copy(0);
  const KFbxVector4 ba = a->GetLayer(0)->GetBinormals()->GetDirectArray().GetVector4Copy(0);
  const KFbxVector4 tb = b->GetLayer(0)->GetTangents()->GetDirectArray().GetVector4Copy(0);
  const KFbxVector4 bb = b->GetLayer(0)->GetBinormals()->GetDirectArray().GetVector4Copy(0);
  EXPECT_TRUE(ta.Equal(KFbxVector4(1, 0, 0)));
  EXPECT_TRUE(ba.Equal(KFbxVector4(0, 1, 0)));
  // The mirrored mapping turns the tangent; the binormal keeps V's direction
  // because h flips it.
  EXPECT_TRUE(tb.Equal(KFbxVector4(-1, 0, 0)));
  // Normal x tangent is (0, 0, 1) x (-1, 0, 0) = (0, -1, 0); the sign flip turns it into (0, 1,
  // 0), the direction in which V grows.
  EXPECT_TRUE(bb.Equal(KFbxVector4(0, 1, 0)));

  // A quad is refused and gets no tangent element.
  KFbxMesh* quad = KitNormalsMesh(mManager, {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2, 3}});
  quad->ComputeControlPointNormals(false);
  KFbxLayerElementUV* uv = quad->AddUVElement("map1");
  EXPECT_FALSE(quad->GenerateTangents(uv, 0));
  // The refusal comes before anything is added, so a failed call leaves no empty tangent element
  // on the layer.
  EXPECT_EQ(quad->GetLayer(0)->GetTangents(), nullptr);
  // No UV set has this name, so the lookup itself fails, whatever the polygons are.
  EXPECT_FALSE(quad->GenerateTangentsForUVSet("none"));
  EXPECT_FALSE(quad->GenerateAllTangents());
}
