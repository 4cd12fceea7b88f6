// Patch, nurb, subdivision and procedural geometries; the weighted map.

#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxContentStream.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

using KitSurfaceGeometryTest = KitGeometryTest;

TEST_F(KitSurfaceGeometryTest, PatchDefaultsAndContent) {
  KFbxPatch* patch = KFbxPatch::Create(mManager, "patch");
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->GetAttributeType(), 6);
  EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eLinear);
  EXPECT_EQ(patch->GetPatchVType(), KFbxPatch::eLinear);
  EXPECT_EQ(patch->GetUCount(), 0);
  EXPECT_EQ(patch->GetSurfaceMode(), 4);
  patch->InitControlPoints(4, KFbxPatch::eBezier, 3, KFbxPatch::eBSpline);
  EXPECT_EQ(patch->ControlPointCount(), 12);
  patch->SetStep(5, 6);
  patch->SetClosed(true, false);
  patch->SetVCapped(false, true);
  patch->SetSurfaceMode(2);
  patch->SetControlPointAt(KFbxVector4(1, 2, 3, 1), 11);

  KitMemoryStream memory;
  ASSERT_TRUE(patch->WriteContent(memory.stream));
  memory.Rewind();
  KFbxPatch* back = KFbxPatch::Create(mManager, "back");
  ASSERT_TRUE(back->ReadContent(memory.stream));
  EXPECT_EQ(back->GetUCount(), 4);
  EXPECT_EQ(back->GetVCount(), 3);
  EXPECT_EQ(back->GetPatchUType(), KFbxPatch::eBezier);
  EXPECT_EQ(back->GetPatchVType(), KFbxPatch::eBSpline);
  EXPECT_EQ(back->GetVStep(), 6);
  EXPECT_TRUE(back->GetUClosed());
  EXPECT_TRUE(back->GetVCappedSecond());
  EXPECT_FALSE(back->GetVCappedFirst());
  EXPECT_EQ(back->GetSurfaceMode(), 2);
  EXPECT_EQ(back->ReadControlPoint(11)[2], 3.0);

  KFbxPatch* copy = KFbxPatch::Create(mManager, "copy");
  copy->Copy(*patch);
  EXPECT_EQ(copy->ControlPointCount(), 12);
  EXPECT_EQ(copy->GetUStep(), 5);

  // A grid the stream cannot hold is refused before anything is sized.
  KitMemoryStream huge;
  const int32_t header[6] = {0, 0, 65536, 65536, 1, 1};
  for (int32_t value : header)
    KFbxWriteInt32(huge.stream, value);
  for (int i = 0; i < 6; ++i)
    KFbxWriteUInt8(huge.stream, 0);
  KFbxWriteInt32(huge.stream, 4);
  KFbxWriteInt32(huge.stream, 0);
  huge.Rewind();
  KFbxPatch* refused = KFbxPatch::Create(mManager, "refused");
  EXPECT_FALSE(refused->ReadContent(huge.stream));
  EXPECT_EQ(refused->ControlPointCount(), 0);
  EXPECT_EQ(refused->GetUCount(), 0);
}

TEST_F(KitSurfaceGeometryTest, NurbKnotsAndSpans) {
  struct Case {
    int type, knots, spans;
  };
  const Case cases[] = {{KFbxNurb::ePeriodic, 13, 6}, {KFbxNurb::eClosed, 11, 4}, {KFbxNurb::eOpen, 10, 3}};
  for (const Case& c : cases) {
    KFbxNurb* nurb = KFbxNurb::Create(mManager, "nurb");
    EXPECT_EQ(nurb->GetUSpanCount(), -1);
    nurb->SetOrder(4, 2);
    nurb->InitControlPoints(6, c.type, 2, KFbxNurb::eOpen);
    EXPECT_EQ(nurb->GetUKnotCount(), c.knots) << c.type;
    EXPECT_EQ(nurb->GetUSpanCount(), c.spans) << c.type;
    EXPECT_EQ(nurb->GetUMultiplicity()[5], 1);
    for (int k = 0; k < c.knots; ++k)
      nurb->GetUKnotVector()[k] = k;
    KFbxNurb* copy = KFbxNurb::Create(mManager, "copy");
    copy->Copy(*nurb);
    EXPECT_EQ(copy->GetUKnotVector()[c.knots - 1], c.knots - 1.0);
    EXPECT_EQ(copy->ControlPointCount(), 12);
    EXPECT_EQ(copy->GetAttributeType(), 5);
  }
}

TEST_F(KitSurfaceGeometryTest, SubdivisionLevels) {
  KFbxSubdiv* subdiv = KFbxSubdiv::Create(mManager, "subdiv");
  KFbxMesh* base = KFbxMesh::Create(mManager, "base");
  KFbxMesh* fine = KFbxMesh::Create(mManager, "fine");
  EXPECT_EQ(subdiv->GetAttributeType(), 19);
  // No level at all: nothing is read before the first entry.
  subdiv->InitLevels(0, 1, 2);
  EXPECT_EQ(subdiv->GetLevelCount(), 0);
  EXPECT_EQ(subdiv->GetBaseMesh(), nullptr);
  EXPECT_EQ(subdiv->GetFinestMesh(), nullptr);
  EXPECT_EQ(subdiv->GetMostRefinedMesh(), nullptr);
  subdiv->InitLevels(3, 1, 2);
  EXPECT_TRUE(subdiv->SetBaseMesh(base));
  EXPECT_EQ(subdiv->GetLevelMesh(0), nullptr);
  EXPECT_EQ(subdiv->GetBaseMesh(), base);
  EXPECT_EQ(subdiv->GetMostRefinedMesh(), base);
  subdiv->SetLevelMesh(5, fine);
  subdiv->SetLevelMesh(1, fine);
  EXPECT_EQ(subdiv->GetCurrentLevel(), 1);
  EXPECT_EQ(subdiv->GetLevelMesh(1), fine);
  EXPECT_TRUE(subdiv->SetFinestMesh(fine));
  EXPECT_EQ(subdiv->GetMostRefinedMesh(), fine);
  EXPECT_EQ(subdiv->GetLevelMesh(3), nullptr);

  KFbxProceduralGeometry* procedural = KFbxProceduralGeometry::Create(mManager, "procedural");
  ASSERT_NE(procedural, nullptr);
  EXPECT_EQ(procedural->GetAttributeType(), 0);
}

TEST_F(KitSurfaceGeometryTest, WeightedMap) {
  KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(mManager, "map");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetValues(), nullptr);
  EXPECT_EQ(map->GetSourceGeometry(), nullptr);
  EXPECT_EQ(map->GetDestinationGeometry(), nullptr);
  EXPECT_STREQ(map->GetNamePrefix(), "GeometryWeightedMap::");
  auto* a = KFbxNew<KFbxIndexWeightTable>(2, 3);
  auto* b = KFbxNew<KFbxIndexWeightTable>(2, 3);
  a->AddLink(0, 2, 0.25);
  a->AddLink(1, 0, 0.75);
  EXPECT_EQ(map->SetValues(a), nullptr);
  EXPECT_EQ(map->SetValues(b), a);
  EXPECT_EQ(map->SetValues(a), b);
  KFbxDelete(b);

  KFbxMesh* from = KFbxMesh::Create(mManager, "from");
  KFbxMesh* to = KFbxMesh::Create(mManager, "to");
  map->ConnectSrcObject(from);
  map->ConnectDstObject(to);
  EXPECT_EQ(map->GetSourceGeometry(), from);
  EXPECT_EQ(map->GetDestinationGeometry(), to);
  EXPECT_EQ(from->CountDestinationWeightedMaps(), 1);

  // A copy into a map without a table gets a table of its own.
  KFbxGeometryWeightedMap* copy = KFbxGeometryWeightedMap::Create(mManager, "copy");
  copy->Copy(*map);
  ASSERT_NE(copy->GetValues(), nullptr);
  EXPECT_NE(copy->GetValues(), a);
  EXPECT_EQ(copy->GetValues()->GetCount(KFbxIndexWeightTable::eDestination), 3);
  EXPECT_EQ(copy->GetValues()->GetLinkCount(KFbxIndexWeightTable::eDestination, 2), 1);
  EXPECT_EQ(copy->GetValues()->GetLink(KFbxIndexWeightTable::eSource, 1, 0)->mWeight, 0.75);
  copy->Delete();
  map->Delete();
}

TEST_F(KitSurfaceGeometryTest, ContentStreamsThroughTheObjectsSlots) {
  KFbxPatch* patch = KFbxPatch::Create(mManager, "patch");
  patch->InitControlPoints(2, KFbxPatch::eLinear, 2, KFbxPatch::eBezier);
  patch->SetControlPointAt(KFbxVector4(4, 5, 6, 1), 3);
  KFbxObject* asObject = patch;
  KitMemoryStream memory;
  ASSERT_TRUE(asObject->ContentWriteTo(memory.stream));
  memory.Rewind();
  KFbxObject* back = KFbxPatch::Create(mManager, "back");
  ASSERT_TRUE(back->ContentReadFrom(memory.stream));
  EXPECT_EQ(static_cast<KFbxPatch*>(back)->GetPatchVType(), KFbxPatch::eBezier);
  EXPECT_EQ(static_cast<KFbxPatch*>(back)->ReadControlPoint(3)[1], 5.0);
  // An object without content writes and reads nothing.
  KFbxObject* plain = KFbxObject::Create(mManager, "plain");
  memory.Rewind();
  EXPECT_FALSE(plain->ContentWriteTo(memory.stream));
  EXPECT_FALSE(plain->ContentReadFrom(memory.stream));
}
