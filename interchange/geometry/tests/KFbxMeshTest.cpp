// Geometry base and mesh: control points, normal set-up, bounding box and
// pivot; polygon building (with corners checked against the control points),
// queries, the layer-element operations and copying.

#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

#include <vector>

using KitMeshTest = KitGeometryTest;

TEST_F(KitMeshTest, ControlPointsAndNormalSetUp) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  EXPECT_EQ(mesh->ControlPointData(), nullptr);
  // Writing at 5 in an empty mesh grows it to six points, and the skipped points 0 to 4 read as
  // zero.
  mesh->PutControlPoint(KFbxVector4(1, 2, 3, 4), 5);
  ASSERT_EQ(mesh->ControlPointCount(), 6);
  EXPECT_EQ(mesh->ReadControlPoint(0)[0], 0.0);
  EXPECT_EQ(mesh->ReadControlPoint(5)[2], 3.0);
  // Index 6 is one past the end and reads as zeros, w included.
  EXPECT_EQ(mesh->ReadControlPoint(6)[3], 0.0);
  // A negative index is ignored: the mesh neither grows nor changes.
  mesh->PutControlPoint(KFbxVector4(9, 9, 9, 9), -1);
  EXPECT_EQ(mesh->ControlPointCount(), 6);
  mesh->ResizeControlPoints(2);
  EXPECT_EQ(mesh->ControlPointCount(), 2);

  // Without layer 0's normals PutControlPointWithNormal stores nothing.
  mesh->PutControlPointWithNormal(KFbxVector4(7, 7, 7, 1), KFbxVector4(0, 0, 1, 0), 0);
  EXPECT_EQ(mesh->ReadControlPoint(0)[0], 0.0);

  mesh->InitControlPoints(8);
  // An argument of 0 asks for normals by control point, so the eight points set the size.
  mesh->InitNormals(0);
  KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals->GetMappingMode(), KFbxLayerElement::eByControlPoint);
  EXPECT_EQ(normals->GetReferenceMode(), KFbxLayerElement::eDirect);
  EXPECT_EQ(normals->GetDirectArray().GetCount(), 8);
  // A count above 0 switches the same element to by polygon vertex with that many entries; the
  // pointer fetched earlier stays in use.
  mesh->InitNormals(24);
  EXPECT_EQ(normals->GetMappingMode(), KFbxLayerElement::eByPolygonVertex);
  EXPECT_EQ(normals->GetDirectArray().GetCount(), 24);

  // The same normal twice in an index-to-direct element is stored once.
  normals->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  // The 24 entries from InitNormals would hide the effect, so the direct array is emptied before
  // the two normals are stored.
  normals->GetDirectArray().Clear();
  const KFbxVector4 up(0, 1, 0, 0);
  mesh->PutControlPointNormal(up, 3, true);
  mesh->PutControlPointNormal(up, 4, true);
  EXPECT_EQ(normals->GetDirectArray().GetCount(), 1);
  // The index array grows just far enough to reach point 4, hence five entries. Points 3 and 4
  // share the single stored normal.
  ASSERT_EQ(normals->GetIndexArray().GetCount(), 5);
  EXPECT_EQ(normals->GetIndexArray().GetIntAt(3), normals->GetIndexArray().GetIntAt(4));
  KFbxLayerElementArray* indices = nullptr;
  EXPECT_TRUE(mesh->GetNormalIndices(&indices));
  EXPECT_EQ(indices, &normals->GetIndexArray());
  // The layer has no tangents. The failed call also sets the pointer to null, so the array found
  // by the call before is not left in it.
  EXPECT_FALSE(mesh->GetTangentValues(&indices));
  EXPECT_EQ(indices, nullptr);
}

TEST_F(KitMeshTest, BoundingBoxAndPivot) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  // Without control points the box is written as zeros.
  mesh->UpdateBoundingBox();
  EXPECT_EQ(mesh->BBoxMax.Get<KFbxVector4>(eKFbxVector)[0], 0.0);
  mesh->PutControlPoint(KFbxVector4(1, 2, 3, 1), 0);
  mesh->PutControlPoint(KFbxVector4(-1, 5, 0, 1), 1);
  // The box is taken axis by axis: the lowest x comes from the second point and the lowest y from
  // the first. Its corners (-1, 2, 0) and (1, 5, 3) are therefore not control points themselves.
  mesh->UpdateBoundingBox();
  double low[3], high[3];
  ASSERT_TRUE(mesh->BBoxMin.GetValue(low, eKFbxVector));
  ASSERT_TRUE(mesh->BBoxMax.GetValue(high, eKFbxVector));
  EXPECT_EQ(low[0], -1.0);
  EXPECT_EQ(low[1], 2.0);
  EXPECT_EQ(low[2], 0.0);
  EXPECT_EQ(high[0], 1.0);
  EXPECT_EQ(high[1], 5.0);
  EXPECT_EQ(high[2], 3.0);

  KFbxMesh* other = KFbxMesh::Create(mManager, "other");
  // The source has no pivot yet, so the copy must not acquire one either.
  other->CopyPivot(*mesh);
  EXPECT_FALSE(other->HasPivot());
  KFbxAffineMat44 shift;
  shift.SetTranslation(KFbxVector4(10, 0, 0));
  mesh->SetPivotMatrix(shift);
  other->CopyPivot(*mesh);
  EXPECT_TRUE(other->HasPivot());
  // Baking applies the pivot matrix to the points themselves, so x goes from 1 to 1 + 10 = 11
  // while w stays 1.
  mesh->BakePivot();
  EXPECT_EQ(mesh->ReadControlPoint(0)[0], 11.0);
  EXPECT_EQ(mesh->ReadControlPoint(0)[3], 1.0);

  // Deformer queries without deformers.
  EXPECT_EQ(mesh->GetDeformerCount(), 0);
  EXPECT_EQ(mesh->GetDeformer(0), nullptr);
  // A failed query leaves its reason behind, so the error is read straight after the null result.
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eParameterOutOfRange);
  EXPECT_STREQ(mesh->GetLastErrorText(), "Parameter out of range.");
  EXPECT_EQ(mesh->AttachDeformer(nullptr), -1);
}

TEST_F(KitMeshTest, PolygonBuildingEdgeCases) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  EXPECT_EQ(mesh->GetAttributeType(), eKFbxMesh);
  EXPECT_EQ(mesh->GetPolygonCount(), 0);
  EXPECT_EQ(mesh->CountPolygonVertices(), 0);
  // With no polygons, none breaks the rule, so the answer is true.
  EXPECT_TRUE(mesh->IsAllTriangles());
  EXPECT_EQ(mesh->PolygonVertexData(), nullptr);

  // Corners before any BeginPolygon are ignored.
  mesh->InitControlPoints(4);
  mesh->AddPolygon(0);
  EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);

  // A material index on the first polygon creates the element, records nothing.
  mesh->BeginPolygon(2);
  KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->GetIndexArray().GetCount(), 0);
  EXPECT_STREQ(materials->GetName(), "");
  // The polygon before this one never received a corner and stays as an empty polygon 0. This one
  // has no material and belongs to group 7.
  mesh->BeginPolygon(-1, -1, 7);
  for (int i : {0, 1, 2})
    mesh->AddPolygon(i);
  EXPECT_EQ(mesh->PolygonSize(0), 0);
  EXPECT_EQ(mesh->PolygonSize(1), 3);
  // The empty polygon takes up no corners, so polygon 1 also starts at 0.
  EXPECT_EQ(mesh->PolygonStart(1), 0);
  EXPECT_EQ(mesh->PolygonGroupOf(1), 7);
  // There is no polygon 2 yet; a number out of range gives -1.
  EXPECT_EQ(mesh->PolygonGroupOf(2), -1);
  EXPECT_EQ(mesh->PolygonVertexAt(1, 3), -1);
  EXPECT_EQ(mesh->PolygonVertexAt(1, 2), 2);
  // Polygon 1 is a triangle, but the empty polygon 0 has no corners and makes the answer false.
  EXPECT_FALSE(mesh->IsAllTriangles());
  EXPECT_FALSE(mesh->PolygonRepeatsControlPoint(1));
  mesh->BeginPolygon();
  // Point 0 appears at the first and last corner, so the test for repeats has to look beyond pairs
  // that follow each other in the list.
  for (int i : {0, 3, 0})
    mesh->AddPolygon(i);
  EXPECT_TRUE(mesh->PolygonRepeatsControlPoint(2));

  // A negative level is raised to 0 and not refused.
  mesh->SetPreviewDivisionLevels(-3);
  EXPECT_EQ(mesh->GetPreviewDivisionLevels(), 0);
  mesh->SetSmoothness(2);

  // Copying into another class changes nothing; a mesh copy takes everything.
  KFbxGeometry* geometry = KFbxGeometry::Create(mManager, "geometry");
  // The source holds four control points, so a count of 0 afterwards shows that nothing was taken
  // over.
  geometry->Copy(*mesh);
  EXPECT_EQ(geometry->ControlPointCount(), 0);
  KFbxMesh* copy = KFbxMesh::Create(mManager, "copy");
  copy->Copy(*mesh);
  EXPECT_EQ(copy->GetPolygonCount(), 3);
  EXPECT_EQ(copy->PolygonVertexAt(2, 1), 3);
  EXPECT_EQ(copy->GetSmoothness(), 2);
  EXPECT_EQ(copy->ControlPointCount(), 4);
  EXPECT_EQ(copy->GetLayerCount(), 1);

  // A reset takes away the layers as well as the points and polygons, and the smoothness set to 2
  // above goes back to 0.
  mesh->ResetMesh();
  EXPECT_EQ(mesh->GetLayerCount(), 0);
  EXPECT_EQ(mesh->ControlPointCount(), 0);
  EXPECT_EQ(mesh->GetPolygonCount(), 0);
  EXPECT_EQ(mesh->GetSmoothness(), 0);
}

TEST_F(KitMeshTest, CornerOutsideTheControlPointsDropsItsPolygon) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(4);
  mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  mesh->AddUVElement("uv");
  mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, 14);
  struct Polygon {
    int material;
    std::vector<int> corners;
  };
  // Four control points allow corners 0 to 3, so 4 and -1 spoil the second and third polygons.
  // Each material number equals the polygon's place in the list, which shows later which ones
  // stayed.
  const Polygon polygons[] = {{0, {0, 1, 2}}, {1, {0, 4, 2}}, {2, {1, -1, 3}}, {3, {1, 2, 3}}};
  for (const Polygon& polygon : polygons) {
    mesh->BeginPolygon(polygon.material);
    // The UV index is the corner plus 10, so it can be traced back to its corner.
    for (int c : polygon.corners)
      mesh->AddPolygon(c, c + 10);
    mesh->FinishPolygon();
  }
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(mesh->GetPolygonVertexCount(), 6);
  // The second polygon kept starts right after the first, at corner 3; the dropped ones leave no
  // gap.
  EXPECT_EQ(mesh->PolygonStart(1), 3);
  EXPECT_EQ(mesh->PolygonVertexAt(1, 0), 1);
  KFbxLayerElementArray* materials = nullptr;
  ASSERT_TRUE(mesh->GetMaterialIndexArray(&materials));
  ASSERT_EQ(materials->GetCount(), 2);
  // Material 3 in second place shows that the entries of the dropped polygons went with them.
  EXPECT_EQ(materials->GetIntAt(1), 3);
  EXPECT_EQ(mesh->GetLayer(0)->GetUVs(14)->GetIndexArray().GetCount(), 6);
  // The last corner of the polygon kept is point 3, so its UV index is 3 + 10 = 13.
  EXPECT_EQ(mesh->GetChannelUVIndex(1, 2, 14), 13);
}

TEST_F(KitMeshTest, LayerElementSetUpAndLookups) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  // Materials cannot be mapped by control point: the element is still created, but with mode eNone
  // and no indices.
  mesh->SetupMaterialIndices(KFbxLayerElement::eByControlPoint);
  KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
  EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eNone);
  EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  EXPECT_EQ(materials->GetIndexArray().GetCount(), 0);
  mesh->SetupMaterialIndices(7);
  EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eAllSame);
  // One index serves the whole mesh in this mode, so the array has a single entry whatever the
  // number of polygons.
  EXPECT_EQ(materials->GetIndexArray().GetCount(), 1);

  mesh->InitControlPoints(3);
  mesh->BeginPolygon();
  for (int i : {0, 1, 2})
    mesh->AddPolygon(i);
  mesh->InitNormals();
  // The reads per corner do not accept normals mapped as eAllSame, so both calls below return
  // false.
  mesh->GetLayer(0)->GetNormals()->SetMappingMode(KFbxLayerElement::eAllSame);
  KFbxVector4 normal;
  EXPECT_FALSE(mesh->GetPolygonVertexNormal(0, 0, normal));
  KFbxVector4Array all;
  // The array starts with an entry, so its count of 0 shows that it is emptied even when the call
  // fails.
  all.Add(1, 1, 1, 1);
  EXPECT_FALSE(mesh->GetAllPolygonVertexNormals(all));
  EXPECT_EQ(all.GetCount(), 0);

  // SetChannelUVIndex grows a fresh index array to the corner count.
  mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, 20);
  // The arguments are polygon 0, corner 1, value 5 and channel 20. One value makes the array grow
  // to all three corners, so later writes find their place.
  mesh->SetChannelUVIndex(0, 1, 5, 20);
  KFbxLayerElementArray& uvIndices = mesh->GetLayer(0)->GetUVs(20)->GetIndexArray();
  EXPECT_EQ(uvIndices.GetCount(), 3);
  EXPECT_EQ(mesh->GetChannelUVIndex(0, 1, 20), 5);
  // The triangle has corners 0 to 2, so corner 3 gives -1 and not the entry of some other polygon.
  EXPECT_EQ(mesh->GetChannelUVIndex(0, 3, 20), -1);
  mesh->SetupChannelUVMapping(KFbxLayerElement::eByControlPoint, 14);
  KPtrArray<int32_t> channels;
  // The channels come back in rising order although 20 was set up before 14.
  mesh->ListUVChannels(channels, 0);
  ASSERT_EQ(channels.GetCount(), 2);
  EXPECT_EQ(channels[0], 14);
  EXPECT_EQ(channels[1], 20);
  // Layer 3 does not exist, and the list is emptied so that it does not keep the channels from the
  // call before.
  mesh->ListUVChannels(channels, 3);
  EXPECT_EQ(channels.GetCount(), 0);
  // Layers are counted, not channels: both channels lie on layer 0.
  EXPECT_EQ(mesh->CountUVLayers(), 1);
  mesh->ResizeChannelUVs(3, 14);
  EXPECT_EQ(mesh->CountChannelUVs(14), 3);
  KFbxGeometryArray<KFbxVector2> uvs;
  EXPECT_FALSE(mesh->GetAllPolygonVertexUVs("nothing", uvs));
  EXPECT_EQ(uvs.GetCount(), 0);

  // By-polygon indices re-expressed per corner.
  mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  int32_t four = 4;
  materials->GetIndexArray().SetAt(0, &four, 10);
  // Each corner takes over the index of its polygon, so the single entry 4 becomes 4, 4, 4, and
  // the element's mapping mode changes with it.
  EXPECT_EQ(RemapIndexArray(materials, KFbxLayerElement::eByPolygonVertex, &materials->GetIndexArray()), 1);
  EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eByPolygonVertex);
  ASSERT_EQ(materials->GetIndexArray().GetCount(), 3);
  EXPECT_EQ(materials->GetIndexArray().GetIntAt(2), 4);
  // The way back is refused with -1, since the corners of a polygon could hold different indices.
  EXPECT_EQ(RemapIndexArray(materials, KFbxLayerElement::eByPolygon, &materials->GetIndexArray()), -1);
  EXPECT_EQ(RemapIndexArray(nullptr, 2, nullptr), 0);
}

TEST_F(KitMeshTest, CreasesAndHoles) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(3);
  mesh->BeginPolygon();
  for (int i : {0, 1, 2})
    mesh->AddPolygon(i);
  // No crease element exists yet, and the setter does not create one.
  EXPECT_FALSE(mesh->SetVertexCrease(0, 0.5));
  KFbxLayerElementCrease* crease = mesh->CreateElementVertexCrease();
  crease->SetMappingMode(KFbxLayerElement::eByControlPoint);
  EXPECT_FALSE(mesh->SetVertexCrease(0, 0.5));  // empty direct array
  crease->GetDirectArray().SetCount(3);
  EXPECT_TRUE(mesh->SetVertexCrease(1, 0.5));
  EXPECT_EQ(mesh->GetVertexCrease(1), 0.5);
  // Points 0 to 2 exist; writing to 3 is refused, and reading it gives 0.0, the same as no crease.
  EXPECT_FALSE(mesh->SetVertexCrease(3, 0.5));
  EXPECT_EQ(mesh->GetVertexCrease(3), 0.0);
  // SetVertexCreases gets a bare pointer and no length, so the caller must supply as many values
  // as the element has entries, here three.
  const double all[3] = {0.1, 0.2, 0.3};
  EXPECT_TRUE(mesh->SetVertexCreases(all));
  EXPECT_EQ(mesh->GetVertexCrease(2), 0.3);
  EXPECT_FALSE(mesh->SetVertexCreases(nullptr));

  KFbxLayerElementHole* holes = mesh->CreateElementHole();
  holes->SetMappingMode(KFbxLayerElement::eByPolygon);
  // The array is sized by hand before the flag is set, one entry for the one polygon.
  holes->GetDirectArray().SetCount(1);
  EXPECT_TRUE(mesh->SetPolygonHole(0, true));
  EXPECT_TRUE(mesh->GetPolygonHole(0));
  // A polygon number out of range reads as no hole.
  EXPECT_FALSE(mesh->GetPolygonHole(1));
  EXPECT_EQ(mesh->GetEdgeCrease(0), 0.0);  // no edges
}

TEST_F(KitMeshTest, MillionQuadsGrowTheArraysGeometrically) {
  constexpr int kQuads = 1000000;
  // A row of 1000 quads needs 1001 points, because neighbours share a side.
  constexpr int kSide = 1001;
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "grid");
  mesh->InitControlPoints(kSide * kSide);
  mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  mesh->AddUVElement("uv");
  mesh->SetupChannelUVMapping(KFbxLayerElement::eByPolygonVertex, 14);
  for (int q = 0; q < kQuads; ++q) {
    // A row of points is one longer than a row of quads, so quad 1000, the first of row 1, starts
    // at point 1001 and not at 1000.
    const int row = q / 1000, column = q % 1000, corner = row * kSide + column;
    mesh->BeginPolygon(q % 4);
    mesh->AddPolygon(corner, 0);
    mesh->AddPolygon(corner + 1, 1);
    mesh->AddPolygon(corner + kSide + 1, 2);
    mesh->AddPolygon(corner + kSide, 3);
  }
  ASSERT_EQ(mesh->GetPolygonCount(), kQuads);
  ASSERT_EQ(mesh->GetPolygonVertexCount(), 4 * kQuads);
  KFbxLayerElementArray* materials = nullptr;
  ASSERT_TRUE(mesh->GetMaterialIndexArray(&materials));
  EXPECT_EQ(materials->GetCount(), kQuads);
  // The last quad is number 999999, and 999999 % 4 is 3.
  EXPECT_EQ(materials->GetIntAt(kQuads - 1), 3);
  KFbxLayerElementArray& uvs = mesh->GetLayer(0)->GetUVs(14)->GetIndexArray();
  EXPECT_EQ(uvs.GetCount(), 4 * kQuads);
  EXPECT_EQ(mesh->GetChannelUVIndex(kQuads - 1, 3, 14), 3);
  // Doubling keeps the capacity within twice the count (in groups of four).
  EXPECT_LE(int64_t(uvs.GetStorage()->GetCapacityGroups()) * 4, 2 * int64_t(uvs.GetCount()));
  // Capacity is counted in groups of four entries: the million indices need 250,000 groups and may
  // have at most 500,000. Growing by a fixed step would copy the whole array again and again.
  EXPECT_LE(int64_t(materials->GetStorage()->GetCapacityGroups()) * 4, 2 * int64_t(materials->GetCount()));
  // The last quad lies in row 999 and column 999, so its third corner is in point row 1000, column
  // 1000. That is 1,002,000, the last point of the grid.
  EXPECT_EQ(mesh->PolygonVertexAt(kQuads - 1, 2), 1000 * kSide + 1000);
}

// A reader that knows its sizes reserves once: the polygons already there stay
// and the corners are written into the same block.
TEST_F(KitMeshTest, ReservedPolygonsBuildInPlace) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(4);
  mesh->BeginPolygon();
  for (int i : {0, 1, 2})
    mesh->AddPolygon(i);
  // The numbers are totals, not additions: three polygons and nine corners include the triangle
  // already there.
  ASSERT_TRUE(mesh->ReservePolygons(3, 9));
  EXPECT_TRUE(mesh->ReservePolygons(1, 1));  // below the count: nothing changes
  EXPECT_FALSE(mesh->ReservePolygons(-1, 0));
  // The pointer is taken after the reservation, which may itself move the corners. From here on,
  // up to nine corners must fit without another move.
  const int* block = mesh->PolygonVertexData();
  for (const auto& triangle : {std::vector<int>{0, 2, 3}, std::vector<int>{1, 2, 3}}) {
    mesh->BeginPolygon();
    for (int i : triangle)
      mesh->AddPolygon(i);
  }
  EXPECT_EQ(mesh->PolygonVertexData(), block);
  ASSERT_EQ(mesh->GetPolygonCount(), 3);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 2), 2);
  EXPECT_EQ(mesh->PolygonStart(2), 6);
  EXPECT_EQ(mesh->PolygonVertexAt(2, 0), 1);
}

// The bulk path gives the same polygons as BeginPolygon / AddPolygon after
// those already there, and refuses a bad list whole.
TEST_F(KitMeshTest, AppendedPolygonsMatchThoseBuiltOneByOne) {
  KFbxMesh* built = KFbxMesh::Create(mManager, "built");
  KFbxMesh* appended = KFbxMesh::Create(mManager, "appended");
  const std::vector<std::vector<int>> polygons = {{0, 1, 2}, {2, 1, 3, 4}, {4, 0, 3}};
  for (KFbxMesh* mesh : {built, appended}) {
    // Both meshes start with one triangle, so the bulk path has to continue from corner 3 and
    // cannot pass by writing from the beginning.
    mesh->InitControlPoints(5);
    mesh->BeginPolygon();
    for (int i : {4, 3, 2})
      mesh->AddPolygon(i);
  }
  for (const auto& polygon : polygons) {
    built->BeginPolygon();
    for (int i : polygon)
      built->AddPolygon(i);
  }
  // Corners as a reader holds them: file numbers past an offset.
  const uint32_t ends[] = {3, 7, 10};
  // Taking off the offset 10 gives 0, 1, 2, then 2, 1, 3, 4, then 4, 0, 3, the same polygons as in
  // the list above.
  const int32_t corners[] = {10, 11, 12, 12, 11, 13, 14, 14, 10, 13};
  ASSERT_TRUE(appended->AppendPolygons(ends, 3, corners, 10));
  ASSERT_EQ(appended->GetPolygonCount(), built->GetPolygonCount());
  ASSERT_EQ(appended->GetPolygonVertexCount(), built->GetPolygonVertexCount());
  for (int p = 0; p < built->GetPolygonCount(); ++p) {
    EXPECT_EQ(appended->PolygonStart(p), built->PolygonStart(p));
    EXPECT_EQ(appended->PolygonGroupOf(p), built->PolygonGroupOf(p));
    ASSERT_EQ(appended->PolygonSize(p), built->PolygonSize(p));
    for (int k = 0; k < built->PolygonSize(p); ++k)
      EXPECT_EQ(appended->PolygonVertexAt(p, k), built->PolygonVertexAt(p, k)) << p << ' ' << k;
  }

  struct Case {
    const char* what;
    std::vector<uint32_t> ends;
    std::vector<int32_t> corners;
    int32_t offset;
  };
  // The mesh has points 0 to 4, so 5 is too high; in the second case 3 less the offset 4 is -1.
  // Ends of 3 and then 2 would give the second polygon a negative size.
  const Case refused[] = {
      {"a corner past the control points", {3}, {0, 1, 5}, 0},
      {"a corner before them", {3}, {3, 4, 5}, 4},
      {"ends that decrease", {3, 2}, {0, 1, 2}, 0},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(appended->AppendPolygons(c.ends.data(), int(c.ends.size()), c.corners.data(), c.offset)) << c.what;
    // The first triangle and the three appended polygons remain, with 3 + 10 = 13 corners, so
    // nothing of a refused list stays behind.
    EXPECT_EQ(appended->GetPolygonCount(), 4) << c.what;
    EXPECT_EQ(appended->GetPolygonVertexCount(), 13) << c.what;
  }
  // An empty list is not an error, and the null pointers are accepted with it.
  EXPECT_TRUE(appended->AppendPolygons(nullptr, 0, nullptr, 0));
  EXPECT_EQ(appended->GetPolygonCount(), 4);
}

TEST_F(KitMeshTest, PolygonIndicesForEveryTextureChannel) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  mesh->InitControlPoints(3);
  // The array is indexed by the channel number itself, and -1 means that the polygon has no
  // texture in that channel.
  int channels[31];
  for (int& c : channels)
    c = -1;
  channels[20] = 5;
  // The first polygon creates the channel's texture element; it records once
  // the element is set up by polygon.
  mesh->BeginPolygonAllChannels(-1, channels);
  KFbxLayerElementTexture* specular = mesh->GetLayer(0)->GetTextures(20);
  ASSERT_NE(specular, nullptr);
  // Channel 14 was left at -1, so no element is made for it.
  EXPECT_EQ(mesh->GetLayer(0)->GetTextures(14), nullptr);
  mesh->SetupChannelTextureIndices(KFbxLayerElement::eByPolygon, 20);
  // The set-up sizes the array for the polygon already there, so the next polygon's index lands at
  // entry 1.
  EXPECT_EQ(specular->GetIndexArray().GetCount(), 1);
  channels[20] = 7;
  mesh->BeginPolygonAllChannels(-1, channels);
  KFbxLayerElementArray* indices = nullptr;
  ASSERT_TRUE(mesh->GetChannelTextureIndexArray(&indices, 20));
  ASSERT_EQ(indices->GetCount(), 2);
  EXPECT_EQ(indices->GetIntAt(1), 7);
}
