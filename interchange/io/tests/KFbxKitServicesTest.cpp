// The kit utilities (half floats, affine matrix operations, array growth,
// name prefixes, the file format version) as one table each, and the manager
// services the IO framework relies on: objects by class name and by FBX type,
// nested removal batches, two managers in one process.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxKitUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(KFbxKitUtilities, HalfFloats) {
  struct Case {
    float value;
    uint16_t half;
  } toHalf[] = {
      {1.0f, 0x3C00},
      {-1.0f, 0xBC00},
      {65504.5f, 0x7BFF},
      {65536.0f, 0x7C00},
      {-65536.0f, 0xFC00},
      {std::ldexp(1.0f, -15), 0x0200},
      {std::ldexp(1.0f, -25), 0x0000},
      {-0.0f, 0x8000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {std::ldexp(1.0f, -14), 0x0400},
      {1.0009765625f, 0x3C01},
      {1.00097f, 0x3C00},  // truncated
  };
  for (const Case& c : toHalf)
    EXPECT_EQ(HalfFromFloat(c.value), c.half) << c.value;
  EXPECT_EQ(HalfFromFloat(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
  EXPECT_NE(HalfFromFloat(std::numeric_limits<float>::quiet_NaN()) & 0x03FF, 0);

  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7C01)));
  EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
  for (uint32_t half = 0; half < 0x7C00; ++half)  // every finite half comes back
    ASSERT_EQ(HalfFromFloat(HalfToFloat(uint16_t(half))), half);
}

KFbxAffineMat44 Matrix(std::initializer_list<double> values) {
  KFbxAffineMat44 m;
  int i = 0;
  for (double v : values) {
    m.SetElement(i / 4, i % 4, v);
    ++i;
  }
  return m;
}

TEST(KFbxKitUtilities, AffineOperations) {
  // Row-vector convention: p' = p x M; rows 0-2 linear part, row 3 translation.
  const KFbxAffineMat44 scale = Matrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
  const KFbxAffineMat44 rotate = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
  KFbxAffineMat44 inverse;
  KFbxAffineMat44::InverseOrthogonal(inverse, scale);
  KFbxAffineMat44 product;
  KFbxAffineMat44::Multiply(product, scale, inverse);  // inverse first, then scale
  const KFbxAffineMat44 identity = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_EQ(KFbxAffineMat44::Compare(product, identity, 1e-12), 0);
  EXPECT_EQ(inverse.Get(3, 0), -0.5);
  EXPECT_EQ(inverse.Get(3, 2), -3.0 / 8.0);

  // b first, then a: the point (1, 0, 0) scaled then rotated.
  KFbxAffineMat44::Multiply(product, rotate, scale);
  EXPECT_EQ(product.Get(0, 1), 2.0);  // x -> 2x -> rotated to y
  EXPECT_EQ(product.Get(3, 0), 5.0 - 2.0);
  EXPECT_EQ(product.Get(3, 1), 1.0);
  // The result may be either operand.
  KFbxAffineMat44 inPlace = rotate;
  KFbxAffineMat44::Multiply(inPlace, inPlace, scale);
  EXPECT_EQ(KFbxAffineMat44::Compare(inPlace, product, 1e-12), 0);
  inPlace = scale;
  KFbxAffineMat44::Multiply(inPlace, rotate, inPlace);
  EXPECT_EQ(KFbxAffineMat44::Compare(inPlace, product, 1e-12), 0);
  KFbxAffineMat44 self = rotate;
  KFbxAffineMat44::InverseOrthogonal(self, self);
  KFbxAffineMat44::Multiply(product, rotate, self);
  EXPECT_EQ(KFbxAffineMat44::Compare(product, identity, 1e-12), 0);

  // Column 3 and [3][3] are never compared with a tolerance; [3][3] not
  // even byte-wise (15 doubles).
  KFbxAffineMat44 other = scale;
  other.SetElement(0, 3, 7.0);
  other.SetElement(3, 3, 9.0);
  EXPECT_EQ(KFbxAffineMat44::Compare(scale, other, 0.5), 0);
  other = scale;
  other.SetElement(3, 3, 9.0);
  EXPECT_EQ(KFbxAffineMat44::Compare(scale, other, 0.0), 0);
  other.SetElement(2, 2, 8.6);
  EXPECT_EQ(KFbxAffineMat44::Compare(scale, other, 0.5), 1);
  EXPECT_NE(KFbxAffineMat44::Compare(scale, other, 0.0), 0);

  KFbxAffineMat44 copy = identity;
  copy.SetElement(0, 3, 42.0);
  KFbxAffineMat44::CopyAffine(copy, scale);
  EXPECT_EQ(copy.Get(2, 2), 8.0);
  EXPECT_EQ(copy.Get(3, 2), 3.0);
  EXPECT_EQ(copy.Get(0, 3), 42.0);  // column 3 of rows 0-2 untouched
}

TEST(KFbxKitUtilities, ArrayGrowth) {
  KPtrArray<int32_t> inserted;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inserted.InsertAt(0, i), 0);
    EXPECT_EQ(inserted.GetCapacityWord(), i < 4 ? 1 : 2) << i;
  }
  EXPECT_EQ(inserted.InsertAt(99, 7), 5);  // clipped to the count
  EXPECT_EQ(inserted.GetAt(5), 7);
  EXPECT_EQ(inserted.GetAt(0), 4);

  KPtrArray<int32_t> grown;
  EXPECT_EQ(grown.Grow(0), 0);
  EXPECT_EQ(grown.GetArray(), nullptr);
  EXPECT_EQ(grown.Grow(5), 5);
  EXPECT_EQ(grown.GetCapacityWord(), 2);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(grown.GetArray()[i], 0) << i;
  grown.SetAt(6, 99);  // beyond the count, inside the block
  EXPECT_EQ(grown.Grow(2), 7);
  EXPECT_EQ(grown.GetArray()[6], 0);  // zeroed again as it joins the count
}

TEST(KFbxKitUtilities, NamePrefixAndFileVersion) {
  struct Case {
    const char* prefix;
    const char* name;
    const char* expected;
  } cases[] = {
      {"Model::", "Geometry::Cube", "Model::Cube"},
      {"Model::", "Cube", "Model::Cube"},
      {"", "Geometry::Cube", "Cube"},
      {nullptr, "A::B::C", "B::C"},
      {"Model::", "Geometry::", ""},
      {"Model::", nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(KFbxReplaceNamePrefix(c.prefix, c.name).Text(), c.expected) << (c.name ? c.name : "(null)");
  int major = 0, minor = 0, revision = 0;
  EXPECT_EQ(KFbxGetFileFormatVersion(major, minor, revision), 7200);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(revision, 0);
}

TEST(KFbxKitManagerServices, ObjectsByNameByTypeAndRemovalBatches) {
  // Two managers side by side, then both destroyed (the leak checker of the
  // sanitizer build watches the teardown).
  KFbxKitManager* first = KFbxKitManager::Create();
  KFbxKitManager* second = KFbxKitManager::Create();
  ASSERT_TRUE(first && second);
  for (KFbxKitManager* manager : {first, second}) {
    const KFbxClassHandle byName = KFbxKitManager::FindClass("KFbxIOSettings");
    ASSERT_TRUE(byName.IsValid());
    KFbxObject* settings = manager->CreateObject(byName, "byName");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->Is(KFbxIOSettings::ClassId()));
    EXPECT_FALSE(KFbxKitManager::FindClass("NoSuchClass").IsValid());
    // Every manager finds the classes by FBX type, not only the first.
    const KFbxClassHandle document = manager->FindClassByFbxType("Document", nullptr);
    ASSERT_TRUE(document.IsValid());
    KFbxObject* byType = manager->CreateObject(document, "byType");
    ASSERT_NE(byType, nullptr);
    EXPECT_TRUE(byType->Is(document));

    // Nested removal batches: the lists change only when the outer one ends.
    const int objects = manager->GetObjectCount();
    const int documents = KFbxKitManager::GetDocumentCount(manager);
    std::vector<KFbxObject*> made;
    for (int i = 0; i < 6; ++i)
      made.push_back(manager->CreateObject(byName, "batch"));
    EXPECT_EQ(manager->GetObjectCount(), objects + 6);
    manager->BeginObjectRemovalBatch();
    made[0]->Delete();
    manager->BeginObjectRemovalBatch();
    made[3]->Delete();
    byType->Delete();
    manager->EndObjectRemovalBatch();
    EXPECT_EQ(manager->GetObjectRemovalBatchDepth(), 1);
    made[5]->Delete();
    manager->EndObjectRemovalBatch();
    EXPECT_EQ(manager->GetObjectRemovalBatchDepth(), 0);
    // The document takes its information object with it.
    EXPECT_EQ(manager->GetObjectCount(), objects + 6 - 5);
    EXPECT_EQ(KFbxKitManager::GetDocumentCount(manager), documents - 1);
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
      KFbxObject* object = manager->GetObject(i);
      EXPECT_TRUE(object != made[0] && object != made[3] && object != made[5] && object != byType);
    }
    settings->Delete();
  }
  first->Destroy();
  second->Destroy();
}

}  // namespace
