// User-data layer elements (columns, copy, footprint) and the two-component
// vector with its array.

#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/KFbxVector2Array.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

#include <cmath>
#include <limits>

using KitUserDataTest = KitGeometryTest;

TEST_F(KitUserDataTest, ColumnsCopyAndFootprint) {
  KFbxMesh* mesh = KFbxMesh::Create(mManager, "mesh");
  KFbxLayerElementUserData* empty = KFbxLayerElementUserData::Create(mesh, "empty", 1, 0, nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->MemoryFootprint(), 4u);

  const KFbxDataType types[3] = {KFbxGetBuiltInDataType(eDTBool), KFbxGetBuiltInDataType(eDTInteger),
                                 KFbxGetBuiltInDataType(eDTKString)};
  const char* names[3] = {"flag", "count", "label"};
  KFbxLayerElementUserData* user = KFbxLayerElementUserData::Create(mesh, "user", 42, 3, types, names);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetColumnCount(), 3);
  EXPECT_STREQ(user->GetColumnName(2), "label");
  EXPECT_EQ(user->GetColumn(2), nullptr);  // a string column has no values
  EXPECT_EQ(user->GetColumn(3), nullptr);
  EXPECT_FALSE(user->GetColumnType(5).IsValid());
  for (int i = 0; i < 4; ++i) {
    const bool flag = i % 2 == 1;
    const int32_t count = 10 * i;
    user->GetColumn(0)->Add(&flag, 9);
    user->GetColumn(1)->Add(&count, 10);
  }
  user->SetMappingMode(KFbxLayerElement::eByPolygon);
  user->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int32_t indices[3] = {3, 0, 3};
  for (int32_t index : indices)
    user->GetIndexArray().Add(&index, 10);
  EXPECT_EQ(user->MemoryFootprint(), size_t(4 * 3 + 4 * 3 + 4 + 8 * 3 + 4 * 3));

  KFbxLayerElementUserData* copy = KFbxLayerElementUserData::Clone(mesh, *user);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "");
  EXPECT_EQ(copy->GetId(), 42);
  EXPECT_EQ(copy->GetMappingMode(), KFbxLayerElement::eByPolygon);
  EXPECT_EQ(copy->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  EXPECT_EQ(copy->GetColumn(2), nullptr);
  ASSERT_EQ(copy->GetColumn(1)->GetCount(), 4);
  EXPECT_NE(copy->GetColumn(1), user->GetColumn(1));
  EXPECT_TRUE(copy->GetBool(0, 3));
  EXPECT_EQ(copy->GetInt(1, 2), 20);
  EXPECT_EQ(copy->GetIndexArray().GetCount(), 3);
  EXPECT_EQ(copy->GetIndexArray().GetIntAt(2), 3);

  // A layer copy clones the user-data element under the source's name.
  KFbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
  layer->SetUserData(user);
  KFbxMesh* other = KFbxMesh::Create(mManager, "other");
  other->Copy(*mesh);
  auto* cloned = static_cast<KFbxLayerElementUserData*>(other->GetLayer(0)->GetUserData());
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, user);
  EXPECT_STREQ(cloned->GetName(), "user");
  EXPECT_EQ(cloned->GetInt(1, 3), 30);

  user->ResizeColumns(2);
  EXPECT_EQ(user->GetColumn(0)->GetCount(), 2);
  EXPECT_TRUE(user->Clear());
  EXPECT_EQ(user->GetColumnCount(), 0);
}

TEST(KitVector2Test, ValuesAndArrayGrowth) {
  KFbxVector2 v(3, 4);
  EXPECT_EQ(v.Length(), 5.0);
  EXPECT_EQ(v.SquareLength(), 25.0);
  v.Normalize();
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_DOUBLE_EQ(v[1], 0.8);
  EXPECT_EQ(KFbxVector2(1, 2).Dot(KFbxVector2(3, 4)), 11.0);
  EXPECT_EQ(KFbxVector2(1, 1).Distance(KFbxVector2(4, 5)), 5.0);
  EXPECT_TRUE(KFbxVector2(1, 2) + 1.0 == KFbxVector2(2, 3));
  EXPECT_TRUE(KFbxVector2(1, 2) * KFbxVector2(2, 3) == KFbxVector2(2, 6));
  EXPECT_TRUE(-KFbxVector2(1, -2) == KFbxVector2(-1, 2));
  EXPECT_TRUE(KFbxVector2(1, 2) != KFbxVector2(1, 3));
  KFbxVector2 nan(std::numeric_limits<double>::quiet_NaN(), 1);
  nan.ZeroInvalidComponents();
  EXPECT_TRUE(nan == KFbxVector2(0, 1));
  KFbxVector2 infinite(std::numeric_limits<double>::infinity(), -2);
  infinite.ZeroInvalidComponents();
  EXPECT_TRUE(infinite == KFbxVector2(0, -2));

  KFbxVector2Array array;
  EXPECT_EQ(array.GetArray(), nullptr);
  ASSERT_TRUE(array.Grow(1));
  EXPECT_EQ(array.GetCount(), 1);
  EXPECT_EQ(array.GetCapacityGroups(), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(array.GetArray()[i][0], 0.0);
    EXPECT_EQ(array.GetArray()[i][1], 0.0);
  }
  array.SetAt(0, 7, 8);
  ASSERT_TRUE(array.Grow(4));
  EXPECT_EQ(array.GetCount(), 5);
  EXPECT_EQ(array.GetCapacityGroups(), 2);
  KFbxVector2 out;
  array.GetAt(out, 0);
  EXPECT_TRUE(out == KFbxVector2(7, 8));
  array.GetAt(out, 4);
  EXPECT_TRUE(out == KFbxVector2());
  EXPECT_TRUE(array.Grow(0));
  EXPECT_EQ(array.GetCount(), 5);
}
