#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"
#include "interchange/scene/geometry/KFbxVector4Array.h"
#include "interchange/scene/geometry/KFbxVectorFunctions.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cmath>
#include <limits>

namespace {

TEST(KitColorTest, SettersClampAndTheCopyConstructorDoesNot) {
  KFbxColor white;
  EXPECT_TRUE(white == KFbxColor(1, 1, 1, 1));
  KFbxColor colour;
  colour.Set(1.5, -0.2, 0.5, 2);
  EXPECT_TRUE(colour == KFbxColor(1, 0, 0.5, 1));
  EXPECT_TRUE(colour.IsValid());

  KFbxColor raw;
  raw.mRed = 1.5;
  EXPECT_FALSE(raw.IsValid());
  KFbxColor copy(raw);
  EXPECT_EQ(copy.mRed, 1.5);
  KFbxColor assigned;
  assigned = raw;
  EXPECT_EQ(assigned.mRed, 1.0);
  raw.mRed = std::nan("");
  EXPECT_FALSE(raw.IsValid());
  EXPECT_FALSE(raw == raw);
  *colour.At(2) = 0.25;
  EXPECT_EQ(colour.mBlue, 0.25);
}

TEST(KitVectorFunctionsTest, ComparisonNormalisationAndRepair) {
  EXPECT_TRUE(KFbxVector4Equal(KFbxVector4(0, 0, 0, 0), KFbxVector4(0, 0, 0.0000009, 7)));
  EXPECT_FALSE(KFbxVector4Equal(KFbxVector4(0, 0, 0, 0), KFbxVector4(0, 0, 0.000002, 0)));

  KFbxVector4 zero(0, 0, 0, 5);
  zero.Normalize();
  EXPECT_EQ(zero[0], 0.0);
  EXPECT_EQ(zero[3], 5.0);
  KFbxVector4 v(3, 0, 4, 9);
  v.Normalize();
  EXPECT_DOUBLE_EQ(v[2], 0.8);
  EXPECT_EQ(v[3], 9.0);

  const double inf = std::numeric_limits<double>::infinity();
  KFbxVector4 broken(std::nan(""), inf, 3, std::nan(""));
  KFbxVector4FixIncorrectValue(broken);
  EXPECT_EQ(broken[0], 0.0);
  EXPECT_EQ(broken[1], 0.0);
  EXPECT_EQ(broken[2], 3.0);
  EXPECT_TRUE(std::isnan(broken[3]));

  KFbxVector4 cross = KFbxVector4CrossProduct(KFbxVector4(1, 0, 0, 7), KFbxVector4(0, 1, 0, 7));
  EXPECT_EQ(cross[2], 1.0);
  EXPECT_EQ(cross[3], 1.0);
  EXPECT_DOUBLE_EQ(KFbxVector4Distance(KFbxVector4(1, 1, 1), KFbxVector4(4, 5, 1)), 5.0);
}

TEST(KitVectorFunctionsTest, AlignmentEuler) {
  const KFbxVector4 a(1, 1, 1);
  KFbxVector4 out(9, 9, 9, 9);
  EXPECT_TRUE(KFbxAlignmentEuler(a, KFbxVector4(2, 1, 1), KFbxVector4(5, 1, 1), out));
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  EXPECT_EQ(out[3], 9.0);
  EXPECT_TRUE(KFbxAlignmentEuler(a, KFbxVector4(2, 1, 1), KFbxVector4(-3, 1, 1), out));
  EXPECT_EQ(out[0], 180.0);
  // x onto y: a quarter turn about z.
  EXPECT_TRUE(KFbxAlignmentEuler(a, KFbxVector4(2, 1, 1), KFbxVector4(1, 3, 1), out));
  EXPECT_NEAR(out[0], 0.0, 1e-9);
  EXPECT_NEAR(out[1], 0.0, 1e-9);
  EXPECT_NEAR(out[2], 90.0, 1e-9);
}

// Member arithmetic of KFbxVector4: every operation touches all four
// components, the in-place forms answer the vector itself.
TEST(KitVector4Test, ArithmeticOnAllFourComponents) {
  const KFbxVector4 a(1, 2, 3, 4);
  const KFbxVector4 b(2, 4, 8, 16);
  const struct {
    const char* name;
    KFbxVector4 result;
    KFbxVector4 expected;
  } cases[] = {
      {"AddScalar", a.AddScalar(1), {2, 3, 4, 5}},
      {"SubtractScalar", a.SubtractScalar(1), {0, 1, 2, 3}},
      {"MultiplyScalar", a.MultiplyScalar(2), {2, 4, 6, 8}},
      {"DivideScalar", a.DivideScalar(2), {0.5, 1, 1.5, 2}},
      {"Negate", a.Negate(), {-1, -2, -3, -4}},
      {"Add", a.Add(b), {3, 6, 11, 20}},
      {"Subtract", a.Subtract(b), {-1, -2, -5, -12}},
      {"Multiply", a.Multiply(b), {2, 8, 24, 64}},
      {"Divide", a.Divide(b), {0.5, 0.5, 0.375, 0.25}},
      {"AddScalarAssign", KFbxVector4(a).AddScalarAssign(1), {2, 3, 4, 5}},
      {"SubtractScalarAssign", KFbxVector4(a).SubtractScalarAssign(1), {0, 1, 2, 3}},
      {"MultiplyScalarAssign", KFbxVector4(a).MultiplyScalarAssign(2), {2, 4, 6, 8}},
      {"DivideScalarAssign", KFbxVector4(a).DivideScalarAssign(2), {0.5, 1, 1.5, 2}},
      {"AddAssign", KFbxVector4(a).AddAssign(b), {3, 6, 11, 20}},
      {"SubtractAssign", KFbxVector4(a).SubtractAssign(b), {-1, -2, -5, -12}},
      {"MultiplyAssign", KFbxVector4(a).MultiplyAssign(b), {2, 8, 24, 64}},
      {"DivideAssign", KFbxVector4(a).DivideAssign(b), {0.5, 0.5, 0.375, 0.25}},
      {"CrossProduct", KFbxVector4(1, 0, 0, 7).CrossProduct(KFbxVector4(0, 1, 0, 7)), {0, 0, 1, 1}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(KFbxVector4::Equal(c.result, c.expected))
        << c.name << ": " << c.result[0] << " " << c.result[1] << " " << c.result[2] << " " << c.result[3];

  KFbxVector4 v(9, 9, 9, 9);
  KFbxVector4& self = v.MultiplyScalarAssign(2);
  EXPECT_EQ(&self, &v);
  EXPECT_EQ(&v.AddAssign(b), &v);
  EXPECT_EQ(a.DotProduct(b), 2 + 8 + 24.0);
  EXPECT_EQ(KFbxVector4(3, 4, 12, 100).SquareLength(), 169.0);
  EXPECT_EQ(KFbxVector4(3, 4, 12, 100).Length(), 13.0);
  EXPECT_EQ(KFbxVector4(1, 1, 1, 5).Distance(KFbxVector4(4, 5, 1, -5)), 5.0);
}

TEST(KitVector4Test, SettersAccessorsAndComparison) {
  KFbxVector4 v;
  v.Set(-1, 2, 1e300, -7);  // no clamping
  EXPECT_TRUE(KFbxVector4::Equal(v, KFbxVector4(-1, 2, 1e300, -7)));
  const double xyz[3] = {5, 6, 7};
  EXPECT_EQ(&v.AssignXYZ(xyz), &v);
  EXPECT_TRUE(KFbxVector4::Equal(v, KFbxVector4(5, 6, 7, 1)));
  KFbxVector4 copy;
  copy.Assign(KFbxVector4(1, 2, 3, 4));
  EXPECT_TRUE(KFbxVector4::Equal(copy, KFbxVector4(1, 2, 3, 4)));

  EXPECT_EQ(copy.SetAt(3, 8), 3);
  EXPECT_EQ(copy.GetAt(3), 8.0);
  *copy.At(0) = 10;
  EXPECT_EQ(*copy.ConstAt(0), 10.0);
  EXPECT_EQ(copy.Buffer(), copy.mData);

  // Member Equal: x, y, z within 1e-6, w ignored; NaN is never within.
  const struct {
    KFbxVector4 a, b;
    bool equal;
  } comparisons[] = {
      {{0, 0, 0, 0}, {0, 0, 0.0000009, 7}, true},
      {{0, 0, 0, 0}, {0, 0, 0.000002, 0}, false},
      {{1, 2, 3, 0}, {1, 2 - 1e-7, 3, 0}, true},
      {{std::nan(""), 0, 0, 0}, {std::nan(""), 0, 0, 0}, false},
  };
  for (const auto& c : comparisons) {
    EXPECT_EQ(c.a.Equal(c.b), c.equal) << c.b[1] << " " << c.b[2];
    EXPECT_EQ(c.a.NotEqual(c.b), !c.equal);
  }
  // The static comparison stays exact on all four components.
  EXPECT_FALSE(KFbxVector4::Equal(KFbxVector4(0, 0, 0, 0), KFbxVector4(0, 0, 0.0000009, 7)));

  const double inf = std::numeric_limits<double>::infinity();
  KFbxVector4 broken(-inf, std::nan(""), 3, inf);
  broken.FixIncorrectValue();
  EXPECT_EQ(broken[0], 0.0);
  EXPECT_EQ(broken[1], 0.0);
  EXPECT_EQ(broken[2], 3.0);
  EXPECT_EQ(broken[3], inf);

  // A quarter turn about z; w of the target untouched.
  KFbxVector4 angles(0, 0, 0, 5);
  angles.SetFromQuaternion(KFbxVector4(0, 0, std::sqrt(0.5), std::sqrt(0.5)));
  EXPECT_NEAR(angles[0], 0.0, 1e-9);
  EXPECT_NEAR(angles[1], 0.0, 1e-9);
  EXPECT_NEAR(angles[2], 90.0, 1e-9);
  EXPECT_EQ(angles[3], 5.0);
  angles.SetFromQuaternion(KFbxVector4(0, 0, 0, 0));  // zero quaternion: identity
  EXPECT_EQ(angles[2], 0.0);
}

// The item at an index known to be valid.
KFbxVector4 ItemOf(const KFbxVector4Array& array, int index) {
  KFbxVector4 item(-1, -1, -1, -1);
  EXPECT_TRUE(array.GetAt(index, item)) << index;
  return item;
}

TEST(KitVector4ArrayTest, InsertionsDoubleAndBulkAdditionsSizeExactly) {
  KFbxVector4Array array;
  const struct {
    int inserts;
    int groups;
  } growth[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 4}};
  int done = 0;
  for (const auto& step : growth) {
    for (; done < step.inserts; ++done)
      EXPECT_EQ(array.Add(done, 0, 0, 1), done);
    EXPECT_EQ(array.GetCapacityGroups(), step.groups) << step.inserts;
  }
  KFbxVector4Array bulk;
  EXPECT_EQ(bulk.AddZeroed(0), 0);
  EXPECT_EQ(bulk.GetCapacityGroups(), 0);
  EXPECT_EQ(bulk.AddZeroed(5), 5);
  EXPECT_EQ(bulk.GetCapacityGroups(), 2);
  EXPECT_EQ(ItemOf(bulk, 4)[3], 0.0);

  // A copy is rebuilt through insertions: power-of-two capacity.
  KFbxVector4Array copy(bulk);
  EXPECT_EQ(copy.GetCount(), 5);
  EXPECT_EQ(copy.GetCapacityGroups(), 2);
  {
    const auto& same = copy;  // self-assignment, past the compiler's check
    copy = same;
  }
  EXPECT_EQ(copy.GetCount(), 5);
}

TEST(KitVector4ArrayTest, InsertRemoveAndFind) {
  KFbxVector4Array array;
  array.Add(1, 0, 0, 0);
  array.Add(2, 0, 0, 0);
  array.Add(1, 0, 0, 0);
  EXPECT_EQ(array.InsertAt(100, KFbxVector4(4, 0, 0)), 3);
  EXPECT_EQ(ItemOf(array, 3)[0], 4.0);
  EXPECT_EQ(array.InsertAt(0, KFbxVector4(0, 0, 0)), 0);
  EXPECT_EQ(array.Find(1, 0, 0, 0), 1);
  EXPECT_EQ(array.Find(1, KFbxVector4(1, 0, 0)), 3);  // never the start itself
  EXPECT_EQ(array.Find(3, KFbxVector4(1, 0, 0)), -1);
  EXPECT_EQ(array.Find(1.0000005, 0, 0, 9), 1);
  KFbxVector4 removed;
  EXPECT_TRUE(array.RemoveAt(1, &removed));
  EXPECT_EQ(removed[0], 1.0);
  EXPECT_EQ(array.GetCount(), 4);
  EXPECT_EQ(ItemOf(array, 1)[0], 2.0);
  EXPECT_TRUE(array.SetAt(0, 7, 7, 7, 7));
  EXPECT_EQ(ItemOf(array, 0)[3], 7.0);
}

// Indices outside the items are refused without touching memory (run under
// AddressSanitizer too), and the array is left as it was.
TEST(KitVector4ArrayTest, IndicesOutsideTheItemsAreRefused) {
  KFbxVector4Array empty;
  KFbxVector4 item(9, 9, 9, 9);
  EXPECT_FALSE(empty.GetAt(0, item));
  EXPECT_FALSE(empty.SetAt(0, 1, 1, 1, 1));
  EXPECT_FALSE(empty.RemoveAt(0, &item));
  EXPECT_EQ(item[0], 9.0);

  KFbxVector4Array array;
  array.Add(1, 0, 0, 1);
  array.Add(2, 0, 0, 1);
  const int bad[] = {-1, 2, 5, -1000000, 1 << 30};
  for (int index : bad) {
    EXPECT_FALSE(array.GetAt(index, item)) << index;
    EXPECT_FALSE(array.SetAt(index, 7, 7, 7, 7)) << index;
    EXPECT_FALSE(array.RemoveAt(index)) << index;
  }
  EXPECT_EQ(array.InsertAt(-1, KFbxVector4(5, 0, 0)), -1);
  EXPECT_EQ(array.InsertAt(-1000, KFbxVector4(5, 0, 0)), -1);
  ASSERT_EQ(array.GetCount(), 2);
  EXPECT_EQ(ItemOf(array, 0)[0], 1.0);
  EXPECT_EQ(ItemOf(array, 1)[0], 2.0);
  EXPECT_TRUE(array.RemoveAt(1));
  EXPECT_FALSE(array.GetAt(1, item));
}

using KitTypedPropertyTest = KitSceneTest;

TEST_F(KitTypedPropertyTest, InitialisersWriteOnlyNewOrForcedProperties) {
  KFbxObject* object = KFbxObject::Create(mManager, "object");
  const KFbxDataType& number = KFbxGetBuiltInDataType(eDTNumber);
  KFbxProperty handle;
  const double first = 2.5, second = 7.0;
  KFbxPropertyNumber::Init(handle, object, "Gain", number, &first, false, 0);
  ASSERT_TRUE(handle.IsValid());
  EXPECT_EQ(KFbxPropertyNumber::Get(handle), 2.5);
  const double between = 3.0;
  handle.SetValue(&between, eKFbxNumber);
  KFbxProperty again;
  KFbxPropertyNumber::Init(again, object, "Gain", number, &second, false, 1);
  EXPECT_EQ(again, handle);
  EXPECT_EQ(KFbxPropertyNumber::Get(again), 3.0);
  EXPECT_FALSE(again.HasFlag(1));
  KFbxPropertyNumber::Init(again, object, "Gain", number, &second, true, 1);
  EXPECT_EQ(KFbxPropertyNumber::Get(again), 7.0);
  EXPECT_TRUE(again.HasFlag(1));
}

TEST_F(KitTypedPropertyTest, ReadersOfInvalidHandlesAnswerZero) {
  KFbxProperty invalid;
  KFbxVector4 v(5, 5, 5, 5);
  KFbxPropertyVector::Get(v, invalid);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v[3], 5.0);
  EXPECT_EQ(KFbxPropertyNumber::Get(invalid), 0.0);
  EXPECT_FALSE(KFbxPropertyBool::Get(invalid));
  EXPECT_EQ(KFbxPropertyEnum::Get(invalid), 0);
}

TEST_F(KitTypedPropertyTest, IteratorsWalkPropertiesAndASnapshotOfSources) {
  KFbxObject* owner = KFbxObject::Create(mManager, "owner");
  KFbxProperty a, b;
  const bool yes = true;
  KFbxPropertyBool::Init(a, owner, "A", KFbxGetBuiltInDataType(eDTBool), &yes, false, 0);
  KFbxPropertyBool::Init(b, owner, "B", KFbxGetBuiltInDataType(eDTBool), &yes, false, 0);
  int properties = 0;
  KFbxPropertyIterator it(owner);
  for (it.First(); !it.AtEnd(); it.Next())
    ++properties;
  EXPECT_EQ(properties, 2);

  const KFbxClassHandle any = KFbxObject::ClassId();
  owner->ConnectSrcObject(KFbxObject::Create(mManager, "first"));
  KFbxSrcObjectIterator sources(owner, any);
  owner->ConnectSrcObject(KFbxObject::Create(mManager, "late"));
  int seen = 0;
  while (sources.Next()) {
    ASSERT_NE(sources.Current(), nullptr);
    EXPECT_STREQ(sources.Current()->GetName(), "first");
    ++seen;
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(KFbxNodeAttributeCast(owner), nullptr);
  EXPECT_EQ(KFbxNodeAttributeCast(nullptr), nullptr);
  KFbxObject* attribute = KFbxNull::Create(mManager, "null");
  EXPECT_EQ(KFbxNodeAttributeCast(attribute), attribute);
  EXPECT_EQ(KFbxMeshCast(attribute), nullptr);
  EXPECT_EQ(KFbxMeshCast(nullptr), nullptr);
}

}  // namespace
