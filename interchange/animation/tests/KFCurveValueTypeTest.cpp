// Curve value types: registry lookups, text forms of the base types and the
// registry's name order.
#include "interchange/base/animation/KFCurveValueType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Comparing addresses shows that the alias "Trigger" leads to the very object registered as
// "Action", not to a second type that looks alike. The lookup respects case and accepts null,
// answering null both for null and for a name it doesn't know.
TEST(KFCurveValueTypeTest, FindIsExactWithTheTriggerAlias) {
  const KFCurveValueType* action = KFCurveValueTypeRegistry::Find("Action");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(KFCurveValueTypeRegistry::Find("Trigger"), action);
  EXPECT_EQ(KFCurveValueTypeRegistry::Find("lcl translation"), nullptr);
  EXPECT_EQ(KFCurveValueTypeRegistry::Find(nullptr), nullptr);
  const KFCurveValueType* translation = KFCurveValueTypeRegistry::Find("Lcl Translation");
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->GetParent(), KFCurveValueTypeRegistry::Find("Vector"));
  // Three components of eight bytes each, the layout of a double[3].
  EXPECT_EQ(translation->GetSize(), 24);
  EXPECT_EQ(action->GetParent()->GetParent(), action->GetParent());  // a base type is its own parent
  EXPECT_STREQ(KFCurveValueTypeRegistry::Find("Color")->GetComponentName(1), "g");
  // An index past the named components gives "?", while a type without component names gives null,
  // so callers must be ready for both answers.
  EXPECT_STREQ(KFCurveValueTypeRegistry::Find("Color")->GetComponentName(3), "?");
  EXPECT_EQ(KFCurveValueTypeRegistry::Find("Number")->GetComponentName(0), nullptr);
}

struct VectorTextCase {
  const char* name;
  const char* text;
  bool ok;
};

class VectorFromText : public ::testing::TestWithParam<VectorTextCase> {};

TEST_P(VectorFromText, ReadsExactlyThreeNumbersInBraces) {
  const VectorTextCase& c = GetParam();
  const KFCurveValueType* vector = KFCurveValueTypeRegistry::Find("Vector");
  // The fourth element is a guard. It has to keep its -7 in every case, so a parser that stored
  // the surplus number of "{1,2,3,4}" would be caught. After a failed parse the first three
  // elements are left unchecked, because they may already be partly written.
  double value[4] = {-7, -7, -7, -7};
  EXPECT_EQ(vector->FromText(c.text, value), c.ok);
  if (c.ok) {
    EXPECT_EQ(value[0], 1.0);
    EXPECT_EQ(value[1], 2.0);
    EXPECT_EQ(value[2], 3.0);
  }
  EXPECT_EQ(value[3], -7.0);
}

INSTANTIATE_TEST_SUITE_P(Texts, VectorFromText,
                         ::testing::Values(VectorTextCase{"Plain", "{1,2,3}", true},
                                           VectorTextCase{"TwoNumbers", "{1,2}", false},
                                           VectorTextCase{"FourNumbers", "{1,2,3,4}", false},
                                           VectorTextCase{"LeadingBlanks", "{ 1, 2, 3}", true},
                                           VectorTextCase{"NoBrace", "1,2,3}", false},
                                           VectorTextCase{"NotANumber", "{1,x,3}", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KFCurveValueTypeTest, NumberTextHasTwoDecimalsAndIsCut) {
  const KFCurveValueType* number = KFCurveValueTypeRegistry::Find("Number");
  double value = 3.14159;
  char text[32];
  EXPECT_TRUE(number->ToText(text, sizeof text, &value));
  EXPECT_STREQ(text, "3.14");
  // The size counts the terminator: with 3 bytes, "3.14" is cut to "3." plus the null, and the
  // call still reports success.
  EXPECT_TRUE(number->ToText(text, 3, &value));
  EXPECT_STREQ(text, "3.");
  double back = 0;
  EXPECT_TRUE(number->FromText("2.5", &back));
  EXPECT_EQ(back, 2.5);
}

TEST(KFCurveValueTypeTest, MatrixIdentityRoundTrip) {
  const KFCurveValueType* matrix = KFCurveValueTypeRegistry::Find("Matrix Transformation");
  ASSERT_NE(matrix, nullptr);
  double identity[16] = {};
  // Steps of 5 walk the diagonal of a 4 by 4 matrix: elements 0, 5, 10 and 15.
  for (int i = 0; i < 4; ++i)
    identity[i * 5] = 1.0;
  char text[256];
  ASSERT_TRUE(matrix->ToText(text, sizeof text, identity));
  EXPECT_STREQ(text, "{1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,0.00,1.00}");
  double back[16];
  ASSERT_TRUE(matrix->InitValue(back));
  // Zeros and ones survive the two-decimal text unchanged, which is why the comparison below can
  // be exact; a value such as 3.14159 would come back as 3.14.
  ASSERT_TRUE(matrix->FromText(text, back));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(back[i], identity[i]) << i;
}

// Neighbours may compare equal and the count is only a lower bound, because entries can be added
// at run time and two of them may share a name.
TEST(KFCurveValueTypeTest, RegistryIsInByteOrderAndBoundsChecked) {
  int count = KFCurveValueTypeRegistry::GetCount();
  EXPECT_GE(count, 43);
  for (int i = 1; i < count; ++i)
    EXPECT_LE(
        std::strcmp(KFCurveValueTypeRegistry::GetAt(i - 1)->GetName(), KFCurveValueTypeRegistry::GetAt(i)->GetName()),
        0)
        << i;
  // Byte order: upper case before lower case, "Lcl Quaternion" before "Look at".
  EXPECT_STREQ(KFCurveValueTypeRegistry::GetAt(0)->GetName(), "Action");
  EXPECT_EQ(KFCurveValueTypeRegistry::GetAt(-1), nullptr);
  EXPECT_EQ(KFCurveValueTypeRegistry::GetAt(count), nullptr);
}

TEST(KFCurveValueTypeTest, RegisteringANameTwiceKeepsBoth) {
  // Static, so that the object outlives the test: nothing here takes it out of the registry again.
  static KFCurveValueType extra("Intensity", false);
  int count = KFCurveValueTypeRegistry::GetCount();
  // Register hands back the entry that already held the name, not the new one.
  const KFCurveValueType* previous = KFCurveValueTypeRegistry::Register(&extra);
  ASSERT_NE(previous, nullptr);
  EXPECT_NE(previous, &extra);
  EXPECT_EQ(KFCurveValueTypeRegistry::GetCount(), count + 1);
  double value = 0;
  EXPECT_FALSE(extra.InitValue(&value));  // the base class reads and writes nothing
  EXPECT_EQ(extra.GetSize(), 0);
}

}  // namespace
