// Patch and NURBS conversions, swapped copies and surface tessellation into meshes.

#include "interchange/geometry/convert/tests/KitConvertTestMeshes.h"
#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class KitSurfaceConversionTest : public KitGeometryConversionFixture {
protected:
  // Point i of the grid at (i, i * i, -i), so positions show the order.
  static void NumberPoints(KFbxGeometryBase* g) {
    for (int i = 0; i < g->GetControlPointsCount(); ++i)
      g->SetControlPointAt(KFbxVector4(i, i * i, -i, 1), i);
  }

  KFbxPatch* MakePatch(int typeU, int typeV, int countU, int countV, bool closedU = false, bool closedV = false) {
    KFbxPatch* patch = KFbxPatch::Create(mManager, "patch");
    patch->InitControlPoints(countU, typeU, countV, typeV);
    patch->SetStep(4, 4);
    patch->SetClosed(closedU, closedV);
    // A wavy sheet, so normals and positions are not degenerate.
    for (int v = 0; v < countV; ++v)
      for (int u = 0; u < countU; ++u)
        patch->SetControlPointAt(KFbxVector4(u, v, 0.1 * ((u * 7 + v * 3) % 5), 1), v * countU + u);
    return patch;
  }

  // Open cubic NURBS of 4 x 4 points, knots 0,0,0,0,1,1,1,1, steps 4.
  KFbxNurb* MakeNurb() {
    KFbxNurb* nurb = KFbxNurb::Create(mManager, "nurb");
    nurb->SetOrder(4, 4);
    nurb->InitControlPoints(4, KFbxNurb::eOpen, 4, KFbxNurb::eOpen);
    nurb->SetStep(4, 4);
    for (double* knots : {nurb->GetUKnotVector(), nurb->GetVKnotVector()})
      for (int i = 0; i < 8; ++i)
        knots[i] = i < 4 ? 0 : 1;
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u)
        nurb->SetControlPointAt(KFbxVector4(u, v, (u - 1.5) * (v - 1.5), 1), v * 4 + u);
    return nurb;
  }

  KFbxSkin* AddSkin(KFbxGeometry* g, const std::vector<int>& indices, double weight) {
    KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
    KFbxCluster* cluster = KFbxCluster::Create(mManager, "cluster");
    cluster->SetLinkMode(KFbxCluster::eNormalize);
    for (int i : indices)
      cluster->AddControlPointIndex(i, weight);
    skin->AddCluster(cluster);
    g->AttachDeformer(skin);
    return skin;
  }

  KFbxShape* AddShape(KFbxGeometry* g, double lift) {
    KFbxShape* shape = KFbxShape::Create(mManager, "target");
    shape->InitControlPoints(g->GetControlPointsCount());
    for (int i = 0; i < g->GetControlPointsCount(); ++i) {
      KFbxVector4 p = g->GetControlPoints()[i];
      p[2] += lift;
      shape->SetControlPointAt(p, i);
    }
    EXPECT_GE(g->AttachShape(shape, "lift"), 0);
    return shape;
  }

  static std::vector<double> Knots(const double* knots, int count) { return std::vector<double>(knots, knots + count); }

  static int UVCount(KFbxMesh* mesh) {
    KFbxLayerElement* uvs = mesh->GetLayer(0)->ElementAt(KFbxLayerElement::eDiffuseTextures, true);
    return uvs ? uvs->GetDirectArray().GetCount() : -1;
  }
};

struct PatchKnotCase {
  const char* name;
  int typeU, typeV, countU, countV;
  bool closedU, closedV;
  int orderU, nurbTypeU, nurbTypeV;
  std::vector<double> knotsU, knotsV;
};

TEST_F(KitSurfaceConversionTest, PatchToNurbKnotVectors) {
  std::vector<double> up8, up11;
  for (int i = 0; i < 8; ++i)
    up8.push_back(i);
  for (int i = 0; i < 11; ++i)
    up11.push_back(i);
  const PatchKnotCase cases[] = {
      {"Bezier4x4", 0, 0, 4, 4, false, false, 4, 2, 2, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"Bezier7", 0, 0, 7, 4, false, false, 4, 2, 2, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"BSplineClosedU", 3, 3, 4, 4, true, false, 4, 0, 2, up11, up8},
      {"LinearClosed3x3", 4, 4, 3, 3, true, true, 2, 1, 1, {0, 0, 1, 2, 3, 3}, {0, 0, 1, 2, 3, 3}},
  };
  for (const PatchKnotCase& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxPatch* patch = MakePatch(c.typeU, c.typeV, c.countU, c.countV, c.closedU, c.closedV);
    KFbxNurb* nurb = mConverter->ConvertPatchToNurb(patch);
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetUOrder(), c.orderU);
    EXPECT_EQ(nurb->GetNurbUType(), c.nurbTypeU);
    EXPECT_EQ(nurb->GetNurbVType(), c.nurbTypeV);
    EXPECT_EQ(Knots(nurb->GetUKnotVector(), nurb->GetUKnotCount()), c.knotsU);
    EXPECT_EQ(Knots(nurb->GetVKnotVector(), nurb->GetVKnotCount()), c.knotsV);
    EXPECT_EQ(nurb->GetControlPointsCount(), c.countU * c.countV);
    EXPECT_EQ(nurb->GetControlPoints()[1][0], patch->GetControlPoints()[1][0]);
    EXPECT_EQ(nurb->GetControlPoints()[1][3], 1.0);
    KFbxNurbsSurface* surface = mConverter->ConvertPatchToNurbsSurface(patch);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(int(surface->GetUType()), c.nurbTypeU);
    EXPECT_EQ(Knots(surface->GetUKnotVector(), surface->GetUKnotCount()), c.knotsU);
  }
}

TEST_F(KitSurfaceConversionTest, CardinalAndQuadricPatchesAreRefused) {
  for (int type : {1, 2}) {
    KFbxPatch* patch = MakePatch(type, 3, 4, 4);
    KFbxNode* node = KFbxNode::Create(mManager, "node");
    node->SetNodeAttribute(patch);
    EXPECT_EQ(mConverter->BuildNurbFromPatch(patch), nullptr);
    EXPECT_EQ(mConverter->BuildNurbsSurfaceFromPatch(patch), nullptr);
    EXPECT_FALSE(mConverter->ReplacePatchByNurb(node));
    EXPECT_FALSE(mConverter->ReplacePatchByNurbsSurface(node));
    EXPECT_EQ(node->GetNodeAttribute(), patch);
  }
}

TEST_F(KitSurfaceConversionTest, SwappedCopies) {
  KFbxNurb* nurb = KFbxNurb::Create(mManager, "grid");
  nurb->SetOrder(3, 2);
  nurb->InitControlPoints(3, KFbxNurb::eOpen, 2, KFbxNurb::eOpen);
  for (int i = 0; i < 6; ++i)
    nurb->GetUKnotVector()[i] = i;
  for (int i = 0; i < 4; ++i)
    nurb->GetVKnotVector()[i] = 10 + i;
  nurb->SetStep(5, 7);
  NumberPoints(nurb);
  AddSkin(nurb, {0, 1, 2, 3, 4, 5}, 1.0);
  AddShape(nurb, 1.0);

  KFbxNurb* uv = mConverter->CopyNurbSwapped(nurb, true, false);
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->GetUCount(), 2);
  EXPECT_EQ(uv->GetVCount(), 3);
  EXPECT_EQ(uv->GetUOrder(), 2);
  EXPECT_EQ(uv->GetVOrder(), 3);
  EXPECT_EQ(uv->GetUStep(), 7);
  EXPECT_EQ(Knots(uv->GetUKnotVector(), 4), (std::vector<double>{10, 11, 12, 13}));
  std::vector<int> order;
  for (int i = 0; i < 6; ++i)
    order.push_back(int(uv->GetControlPoints()[i][0]));
  EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 4, 2, 5}));

  // Links only: cluster indices remapped and the shape transposed, the
  // surface's own grid kept.
  KFbxNurb* links = mConverter->CopyNurbSwapped(nurb, false, true);
  ASSERT_NE(links, nullptr);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(links->GetControlPoints()[i][0], i);
  KFbxSkin* skin = dynamic_cast<KFbxSkin*>(links->GetDeformer(0, 1));
  ASSERT_NE(skin, nullptr);
  KFbxCluster* cluster = skin->GetCluster(0);
  ASSERT_NE(cluster, nullptr);
  std::vector<int> remapped(cluster->GetControlPointIndices(), cluster->GetControlPointIndices() + 6);
  EXPECT_EQ(remapped, (std::vector<int>{0, 2, 4, 1, 3, 5}));
  // The original skin is untouched.
  KFbxCluster* original = dynamic_cast<KFbxSkin*>(nurb->GetDeformer(0, 1))->GetCluster(0);
  EXPECT_EQ(original->GetControlPointIndices()[1], 1);
  ASSERT_EQ(links->CountShapes(), 1);
  std::vector<int> shapeOrder;
  for (int i = 0; i < 6; ++i)
    shapeOrder.push_back(int(links->ShapeAt(0)->GetControlPoints()[i][0]));
  EXPECT_EQ(shapeOrder, (std::vector<int>{0, 2, 4, 1, 3, 5}));
}

TEST_F(KitSurfaceConversionTest, NurbsSurfaceToNurbKeepsOrTransposes) {
  for (bool flip : {true, false}) {
    SCOPED_TRACE(flip);
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, "surface");
    surface->SetOrder(3, 2);
    surface->SetStep(4, 4);
    surface->InitControlPoints(3, KFbxNurbsSurface::eOpen, 2, KFbxNurbsSurface::eOpen);
    for (int i = 0; i < 6; ++i)
      surface->GetUKnotVector()[i] = i;
    for (int i = 0; i < 4; ++i)
      surface->GetVKnotVector()[i] = i;
    NumberPoints(surface);
    surface->SetFlipNormals(flip);
    KFbxNurb* nurb = mConverter->ConvertNurbsSurfaceToNurb(surface);
    ASSERT_NE(nurb, nullptr);
    EXPECT_STREQ(nurb->GetName(), "surface");
    EXPECT_EQ(nurb->GetUCount(), flip ? 3 : 2);
    EXPECT_EQ(int(nurb->GetControlPoints()[1][0]), flip ? 1 : 3);
    // And back: the NURBS form becomes a transposed surface.
    KFbxNurbsSurface* back = mConverter->ConvertNurbToNurbsSurface(nurb);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetUCount(), flip ? 2 : 3);
  }
  EXPECT_EQ(mConverter->ConvertNurbToNurbsSurface(nullptr), nullptr);
  EXPECT_EQ(mConverter->CopyNurbSwapped(nullptr, true, true), nullptr);
}

TEST_F(KitSurfaceConversionTest, PatchToMeshCounts) {
  struct Case {
    bool closedU;
    int points, triangles;
  };
  for (const Case& c : {Case{false, 25, 32}, Case{true, 80, 128}}) {
    SCOPED_TRACE(c.closedU);
    KFbxPatch* patch = MakePatch(KFbxPatch::eBSpline, KFbxPatch::eBSpline, 4, 4, c.closedU);
    KFbxMesh* mesh = mConverter->PatchToMesh(patch);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), c.points);
    EXPECT_EQ(mesh->GetPolygonCount(), c.triangles);
    EXPECT_EQ(UVCount(mesh), 6 * c.triangles / 2);
    KFbxLayerElement* uvs = mesh->GetLayer(0)->ElementAt(KFbxLayerElement::eDiffuseTextures, true);
    double maxU = 0;
    for (int i = 0; i < uvs->GetDirectArray().GetCount(); ++i)
      maxU = std::max(maxU, uvs->GetDirectArray().GetVector2Copy(i)[0]);
    EXPECT_DOUBLE_EQ(maxU, 1.0);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 3 * c.triangles);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
      ASSERT_EQ(mesh->PolygonSize(p), 3);
    EXPECT_EQ(mesh->GetControlPoints()[3][3], 1.0);
  }
}

TEST_F(KitSurfaceConversionTest, SkinAndBlendShapeReachTheMesh) {
  KFbxNurb* nurb = MakeNurb();
  std::vector<int> all(16);
  for (int i = 0; i < 16; ++i)
    all[size_t(i)] = i;
  AddSkin(nurb, all, 1.0);
  KFbxMesh* mesh = mConverter->NurbToMesh(nurb);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetControlPointsCount(), 25);
  KFbxSkin* skin = dynamic_cast<KFbxSkin*>(mesh->GetDeformer(0, 1));
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->GetClusterCount(), 1);
  KFbxCluster* cluster = skin->GetCluster(0);
  ASSERT_EQ(cluster->GetControlPointIndexCount(), 25);
  EXPECT_EQ(cluster->GetLinkMode(), 2);
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(cluster->GetControlPointIndices()[k], k);
    EXPECT_NEAR(cluster->GetControlPointWeights()[k], 1.0, 1e-12);
  }

  KFbxPatch* patch = MakePatch(KFbxPatch::eBSpline, KFbxPatch::eBSpline, 4, 4);
  AddShape(patch, 2.0);
  KFbxMesh* shaped = mConverter->PatchToMesh(patch);
  ASSERT_EQ(shaped->CountShapes(), 1);
  const KFbxShape* target = shaped->ShapeAt(0);
  ASSERT_EQ(target->GetControlPointsCount(), 25);
  // Lifting every control point lifts every surface point alike.
  for (int i = 0; i < 25; ++i)
    EXPECT_NEAR(target->GetControlPoints()[i][2] - shaped->GetControlPoints()[i][2], 2.0, 1e-12);
}

TEST_F(KitSurfaceConversionTest, AddTessellatedMeshLinksAWeightedMap) {
  KFbxNurb* nurb = MakeNurb();
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->SetNodeAttribute(nurb);
  EXPECT_FALSE(mConverter->AddTessellatedMesh(node, 0));
  EXPECT_FALSE(mConverter->AddTessellatedMesh(nullptr, 2));
  EXPECT_EQ(node->GetNodeAttributeCount(), 1);
  ASSERT_TRUE(mConverter->AddTessellatedMesh(node, 2));
  ASSERT_EQ(node->GetNodeAttributeCount(), 2);
  KFbxMesh* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttributeByIndex(1));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetControlPointsCount(), 81);
  EXPECT_EQ(mesh->GetPolygonCount(), 128);
  auto* map = dynamic_cast<KFbxGeometryWeightedMap*>(mesh->GetSourceWeightedMap());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetSourceGeometry(), nurb);
  ASSERT_NE(map->GetValues(), nullptr);
  EXPECT_EQ(map->GetValues()->GetCount(KFbxWeightedIndexMap::eDestination), 81);
  EXPECT_EQ(map->GetValues()->GetCount(KFbxWeightedIndexMap::eSource), 16);

  // A camera-less node with a mesh is not a surface.
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  other->SetNodeAttribute(KFbxMesh::Create(mManager, "m"));
  EXPECT_FALSE(mConverter->AddTessellatedMesh(other, 1));
}

TEST_F(KitSurfaceConversionTest, NodeToTrianglesTessellatesSurfaces) {
  KFbxNode* patchNode = KFbxNode::Create(mManager, "patch");
  patchNode->SetNodeAttribute(MakePatch(KFbxPatch::eBSpline, KFbxPatch::eBSpline, 4, 4));
  ASSERT_TRUE(mConverter->ConvertNodeToTriangles(patchNode));
  EXPECT_EQ(patchNode->GetNodeAttribute()->GetAttributeType(), 4);

  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, "surface");
  surface->SetOrder(4, 4);
  surface->SetStep(4, 4);
  surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 4, KFbxNurbsSurface::eOpen);
  for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
    for (int i = 0; i < 8; ++i)
      knots[i] = i < 4 ? 0 : 1;
  NumberPoints(surface);
  KFbxNode* surfaceNode = KFbxNode::Create(mManager, "surface");
  surfaceNode->SetNodeAttribute(surface);
  ASSERT_TRUE(mConverter->ConvertNodeToTriangles(surfaceNode));
  KFbxMesh* mesh = dynamic_cast<KFbxMesh*>(surfaceNode->GetNodeAttribute());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetControlPointsCount(), 25);
  EXPECT_EQ(mesh->GetPolygonCount(), 32);
}

TEST_F(KitSurfaceConversionTest, SurfaceCorrespondenceWeightsAreBasisProducts) {
  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, "surface");
  surface->SetOrder(4, 4);
  surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 4, KFbxNurbsSurface::eOpen);
  for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
    for (int i = 0; i < 8; ++i)
      knots[i] = i < 4 ? 0 : 1;
  NumberPoints(surface);
  // One triangle whose corners carry UVs (0.5, 0.5), (1, 1) and (0, 0.5).
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(3);
  mesh->CreateLayer();
  KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(mesh, "");
  mesh->GetLayer(0)->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
  uvs->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  uvs->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  for (const KFbxVector2& uv : {KFbxVector2(0.5, 0.5), KFbxVector2(1, 1), KFbxVector2(0, 0.5)})
    uvs->GetDirectArray().Add(&uv, 13);
  mesh->BeginPolygon();
  for (int k = 0; k < 3; ++k)
    mesh->AddPolygon(k, k);
  mesh->FinishPolygon();

  KFbxWeightedIndexMap table(16, 3);
  ASSERT_TRUE(mConverter->ComputeSurfaceCorrespondence(surface, mesh, &table, false, false));
  const double b[4] = {1.0 / 8, 3.0 / 8, 3.0 / 8, 1.0 / 8};
  ASSERT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 0), 16);
  for (int k = 0; k < 16; ++k) {
    const auto* link = table.GetLink(KFbxWeightedIndexMap::eDestination, 0, k);
    EXPECT_NEAR(link->mWeight, b[link->mIndex / 4] * b[link->mIndex % 4], 1e-15) << link->mIndex;
  }
  // u = v = 1 falls into the last span: the corner control point alone.
  ASSERT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 1), 1);
  EXPECT_EQ(table.GetLink(KFbxWeightedIndexMap::eDestination, 1, 0)->mIndex, 15);
  EXPECT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 2), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(table.GetLink(KFbxWeightedIndexMap::eDestination, 2, k)->mIndex % 4, 0);

  // A patch goes through its NURBS surface; a mesh without UVs is refused.
  KFbxWeightedIndexMap patchTable(16, 3);
  EXPECT_TRUE(mConverter->ComputePatchCorrespondence(MakePatch(KFbxPatch::eBezier, KFbxPatch::eBezier, 4, 4), mesh,
                                                     &patchTable, false));
  EXPECT_EQ(patchTable.GetLinkCount(KFbxWeightedIndexMap::eDestination, 0), 16);
  KFbxMesh* bare = KFbxMesh::Create(mManager, "bare");
  bare->InitControlPoints(3);
  EXPECT_FALSE(mConverter->ComputeSurfaceCorrespondence(surface, bare, &table, false, false));
  EXPECT_FALSE(mConverter->ComputePatchCorrespondence(MakePatch(2, 2, 4, 4), mesh, &patchTable, false));
}

}  // namespace
