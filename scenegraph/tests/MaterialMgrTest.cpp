// The material manager over a real project database.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

class MaterialMgrTest : public ::testing::Test {
protected:
  MaterialMgrTest() : db(false), mgr(&db) {
    mesh.SetName("Box");
    other.SetName("Roof");
    db.AddEntity(&mesh, false);
    db.AddEntity(&other, false);
    db.AddMaterial(&red, false);
    db.AddMaterial(&blue, false);
  }
  ~MaterialMgrTest() override {
    // The fixture owns the nodes and materials, the database the groups.
    db.RemoveEntity(mesh.GetId(), false);
    db.RemoveEntity(other.GetId(), false);
    db.RemoveMaterial(red.GetId(), false);
    db.RemoveMaterial(blue.GetId(), false);
  }
  CdnDatabase db;
  CsgMaterialMgr mgr;
  CsgGroup mesh, other;
  CdnMaterial red, blue;
};

TEST_F(MaterialMgrTest, CreationNamesTheGroupAndStoresIds) {
  const std::int32_t a = mgr.CreateMappingGroup(&mesh, &red, CdnString());
  const std::int32_t b = mgr.CreateMappingGroup(&mesh, nullptr, CdnString("Roof"));
  EXPECT_EQ(ElementKindOf(a), KindMappingGroup);
  EXPECT_EQ(mgr.GetMappingGroup(a)->GetName(), CdnString("Box_MG"));
  EXPECT_EQ(mgr.GetMappingGroup(b)->GetName(), CdnString("Roof"));
  EXPECT_EQ(mgr.GetMaterialOfMappingGroup(a), red.GetId());
  EXPECT_EQ(mgr.GetMaterialOfMappingGroup(b), -1);
  EXPECT_EQ(mgr.GetMaterialOfMappingGroup(-1), -1);
  EXPECT_EQ(mgr.GetMappingGroup(a)->GetMeshId(), mesh.GetId());
  const CsgMappingGroup fresh(red.GetId(), mesh.GetId());
  EXPECT_EQ(fresh.GetMode(), 0);
  EXPECT_EQ(fresh.GetVScale(), 1.0f);
  EXPECT_EQ(fresh.GetUVRatio(), 1.0f);
  EXPECT_TRUE(fresh.GetName().IsEmpty());
  mgr.RenameMappingGroup(a, CdnString("Walls"));
  EXPECT_EQ(mgr.GetMappingGroup(a)->GetName(), CdnString("Walls"));
  mgr.RenameMappingGroup(MakeElementId(KindMappingGroup, 99), CdnString("x"));  // nothing
}

TEST_F(MaterialMgrTest, FindPrefersFullMatchThenLastOfTheMesh) {
  EXPECT_EQ(mgr.FindMappingGroup(red.GetId(), mesh.GetId()), nullptr);
  const std::int32_t first = mgr.CreateMappingGroup(&mesh, &blue, CdnString());
  EXPECT_EQ(mgr.FindMappingGroup(red.GetId(), mesh.GetId())->GetId(), first);
  const std::int32_t second = mgr.CreateMappingGroup(&mesh, &red, CdnString());
  mgr.CreateMappingGroup(&mesh, &blue, CdnString("late"));
  EXPECT_EQ(mgr.FindMappingGroup(red.GetId(), mesh.GetId())->GetId(), second);
  EXPECT_EQ(mgr.FindMappingGroup(red.GetId(), other.GetId()), nullptr);
  EXPECT_EQ(mgr.GetMappingGroupsOfMesh(mesh.GetId()).Count(), 3);
  EXPECT_EQ(mgr.GetMappingGroupsOfMaterial(blue.GetId()).Count(), 2);
  std::vector<std::int32_t> ids;
  EXPECT_EQ(mgr.CollectMappingGroupIdsOfMaterial(&red, ids), 1);
  EXPECT_EQ(mgr.CollectMappingGroupIdsOfMaterial(&red, ids), 1);  // appended, not cleared
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(MaterialMgrTest, RestoreUnderAUsedIdFailsAndDeleteTwiceIsFalse) {
  const std::int32_t id = mgr.CreateMappingGroup(&mesh, &red, CdnString());
  auto* copy = new CsgMappingGroup(*mgr.GetMappingGroup(id));
  EXPECT_EQ(copy->GetId(), id);
  EXPECT_FALSE(mgr.RestoreMappingGroup(copy, id));
  EXPECT_EQ(mgr.GetMappingGroups().Count(), 1);
  const std::int32_t added = mgr.AddMappingGroup(copy);  // same data, new id
  EXPECT_NE(added, id);
  EXPECT_EQ(mgr.GetMappingGroup(added)->GetMaterialId(), red.GetId());
  EXPECT_TRUE(mgr.DeleteMappingGroup(id));
  EXPECT_FALSE(mgr.DeleteMappingGroup(id));
  auto* back = new CsgMappingGroup(red.GetId(), mesh.GetId());
  EXPECT_TRUE(mgr.RestoreMappingGroup(back, id));
  EXPECT_EQ(mgr.GetMappingGroup(id), back);
}

TEST_F(MaterialMgrTest, SelectionBitsAreMostSignificantFirst) {
  std::int32_t ids[3];
  for (auto& id : ids)
    id = mgr.CreateMappingGroup(&mesh, &red, CdnString());
  EXPECT_FALSE(mgr.HasSelectedMappingGroup());
  mgr.GetMappingGroup(ids[0])->SetSelected(true);
  mgr.GetMappingGroup(ids[2])->SetSelected(true);
  EXPECT_TRUE(mgr.HasSelectedMappingGroup());
  CdnBitVector bits(40);
  bits.Set(39, true);
  mgr.GetMappingGroupSelection(bits);
  ASSERT_EQ(bits.GetSize(), 3);
  EXPECT_EQ(bits.Words()[0], 0xA0000000u);
  EXPECT_EQ(mgr.GetSelectedMappingGroups().Count(), 2);
  db.AddToSelection(ids[0]);
  mgr.ClearMappingGroupSelection();
  EXPECT_FALSE(mgr.HasSelectedMappingGroup());
  EXPECT_FALSE(db.HasSelection(KindMappingGroup));
}

TEST_F(MaterialMgrTest, FacesOwnedByTheGroupsOfAMaterial) {
  CdnFace f1(std::vector<CdnEdge*>{}), f2(std::vector<CdnEdge*>{});
  const std::int32_t id = mgr.CreateMappingGroupForFaces(&mesh, &red, {&f1}, CdnString());
  EXPECT_EQ(f1.GetOwner(), id);
  EXPECT_TRUE(mgr.IsFaceOfMaterial(&red, &f1));
  EXPECT_FALSE(mgr.IsFaceOfMaterial(&blue, &f1));
  EXPECT_FALSE(mgr.IsFaceOfMaterial(&red, &f2));
}

}  // namespace
