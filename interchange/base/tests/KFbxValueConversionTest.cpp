/*
 * Checks typed-value conversion against a fixed table of allowed pairs and against worked samples.
 * Sample fills a buffer for a type code, KFbxConvertValue turns it into another code, and Read and
 * ReadText wrap that call for single values. Other tests copy values through reference-counted
 * cells, share byte blocks until one is written, and parse text into the base types. Three of the
 * tests declare a KitCountingHooks first and expect no live blocks at their end, so their buffers
 * must be freed under the code they were allocated with.
 */
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/properties/KFbxValueConversion.h"
#include "interchange/base/tests/KitCountingHooks.h"
#include "interchange/base/time/KTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {
// Which conversions the table allows: row = source code, column = destination
// code ('x' converts, '.' refuses).
//                                  0         1         2
//                                  012345678901234567890123
const char* const kExpected[24] = {"........................",   // 0
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 1 Byte
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 2 UByte
                                   "...xxxxxxxxxxxx..xx..x..",   // 3 Short
                                   "....xxxxxxxxxxx..xx..x..",   // 4 UShort
                                   ".....xxxxxxxxxx..xx..x..",   // 5 UInteger
                                   ".....xxxxxx.xxx..xx..x..",   // 6 LongLong
                                   ".....xxxxxx.xxx..xx..x..",   // 7 ULongLong
                                   "........x..xxxx...x..x..",   // 8 HalfFloat
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 9 Bool
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 10 Integer
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 11 Float
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 12 Number
                                   "............xx....x..x..",   // 13 Vector2
                                   "............x.xx..x..x..",   // 14 Vector
                                   "............x.xx..x..x..",   // 15 Vector4
                                   "............x...x.x..x..",   // 16 Matrix
                                   ".xxxxxxxxxxxxxx..xx..x..",   // 17 Enum
                                   ".xxxxxxx.xx.x....xx..x.x",   // 18 KString
                                   "............x.....xx.x..",   // 19 Time
                                   "........................",   // 20 Reference
                                   "..................x..x..",   // 21 Blob
                                   "........x..xx.....x...x.",   // 22 Distance
                                   "..................x....x"};  // 23 DateTime

// A sample value of a code in a buffer of that code.
void* Sample(int code) {
  // Null comes back when the code gets no buffer. Callers hand it on unchecked, both to the
  // conversion and to KFbxFreeValue.
  void* value = KFbxAllocateValue(code);
  if (!value) return nullptr;
  switch (code) {
    case eKFbxString:
      *static_cast<KString*>(value) = "05/03/2011 14:07:09.250";  // also a valid date text
      break;
    case eKFbxDateTime: static_cast<KFbxDateRecord*>(value)->Set(5, 3, 2011, 14, 7, 9, 250); break;
    case eKFbxDistance: static_cast<KFbxDistance*>(value)->value = 2.54f; break;
    case eKFbxBlob: static_cast<KFbxByteBlock*>(value)->SetBytes("abc", 3); break;
    case eKFbxTime: *static_cast<KTime*>(value) = KTime(KTime::kOneSecond); break;
    default:
      // Setting each byte to 1 gives a nonzero value at every width: two bytes read as 0x0101 =
      // 257, four as 0x01010101. A raw fill must not reach the types that have their own case
      // above, and a Reference keeps its buffer as allocated.
      if (code != eKFbxReference) std::memset(value, 1, size_t(KFbxTypeSize(code)));
      break;
  }
  return value;
}

TEST(KFbxValueConversionTest, TheTwentyFourByTwentyFourTable) {
  KitCountingHooks hooks;
  for (int source = 0; source < eKFbxTypeCount; ++source) {
    for (int destination = 0; destination < eKFbxTypeCount; ++destination) {
      void* from = Sample(source);
      void* to = KFbxAllocateValue(destination);
      const bool expected = kExpected[source][destination] == 'x';
      // A destination code without a buffer borrows the source pointer so that the call can still
      // be made. The check below then counts such a pair as refused whatever the call returns,
      // which is why its table entry must be '.'.
      const bool converted = KFbxConvertValue(to ? to : from, destination, from, source);
      EXPECT_EQ(converted && to, expected) << source << " -> " << destination;
      KFbxFreeValue(source, from);
      KFbxFreeValue(destination, to);
    }
  }
  // Every pair allocates and frees its own two buffers, so one missed free in any of the 24 x 24
  // rounds shows up here.
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

// T must have the layout of code, because the conversion writes through an untyped pointer. The
// value starts at zero, so only ok can tell a refused conversion from a real zero.
template <typename T> T Read(const void* source, int sourceCode, int code, bool* ok = nullptr) {
  T value{};
  bool converted = KFbxConvertValue(&value, code, source, sourceCode);
  if (ok) *ok = converted;
  return value;
}

// A refused conversion is recorded with EXPECT_TRUE and the text still returned: the fatal ASSERT
// macros need a function that returns void.
KString ReadText(const void* source, int sourceCode) {
  KString text;
  EXPECT_TRUE(KFbxConvertValue(&text, eKFbxString, source, sourceCode));
  return text;
}

TEST(KFbxValueConversionTest, ConversionSamples) {
  KFbxMat44 identity;
  // A matrix turns into text by its first four numbers alone, not all sixteen.
  EXPECT_STREQ(ReadText(identity.Data(), eKFbxMatrix).Text(), "1.000000,0.000000,0.000000,0.000000");

  KFbxDistance inch{2.54f, KFbxUnitScale{1.0, 1.0}};
  // A Distance becomes a Number in inches, 2.54 / 2.54 = 1, while its text keeps the stored value
  // and unit.
  EXPECT_NEAR(Read<double>(&inch, eKFbxDistance, eKFbxNumber), 1.0, 1e-6);
  EXPECT_STREQ(ReadText(&inch, eKFbxDistance).Text(), "2.540000 cm");
  // In inches: the unit's scale over the inch's, a zero scale as -2^-52.
  EXPECT_EQ((KFbxDistance{1.0f, KFbxUnitScale{2.54, 7.0}}.ValueInInches()), 1.0f);
  EXPECT_EQ((KFbxDistance{1.0f, KFbxUnitScale{0.0, 1.0}}.ValueInInches()), float(-std::ldexp(1.0, -52) / 2.54));

  KFbxDateRecord date;
  date.Set(5, 3, 2011, 14, 7, 9, 250);
  EXPECT_STREQ(ReadText(&date, eKFbxDateTime).Text(), "05/03/2011 14:07:09.250");
  // A record that was never set still converts with success, but to an empty text.
  KFbxDateRecord zero;
  EXPECT_STREQ(ReadText(&zero, eKFbxDateTime).Text(), "");
  KString dateText("05/03/2011 14:07:09.250");
  KFbxDateRecord parsed;
  EXPECT_TRUE(KFbxConvertValue(&parsed, eKFbxDateTime, &dateText, eKFbxString));
  EXPECT_TRUE(parsed == date);
  // 31/13 is no date whichever of the two numbers is the month. The refusal must leave the earlier
  // content of parsed alone, which the second check confirms.
  KString badDate("31/13/2011 00:00:00.000");
  EXPECT_FALSE(KFbxConvertValue(&parsed, eKFbxDateTime, &badDate, eKFbxString));
  EXPECT_TRUE(parsed == date);

  // 2^40 has only zeros in its low 32 bits, so formatting through a 32-bit integer would print 0.
  // Likewise 4294967295 would print as -1 if it were taken as signed.
  const int64_t big = int64_t(1) << 40;
  EXPECT_STREQ(ReadText(&big, eKFbxLongLong).Text(), "1099511627776");
  const uint32_t largest = 4294967295u;
  EXPECT_STREQ(ReadText(&largest, eKFbxUInteger).Text(), "4294967295");

  // Letter case matters for Bool: "True" reads as 0 and "true" as 1.
  KString capital("True"), lower("true"), number("2.5");
  EXPECT_EQ(Read<uint8_t>(&capital, eKFbxString, eKFbxBool), 0);
  EXPECT_EQ(Read<uint8_t>(&lower, eKFbxString, eKFbxBool), 1);
  bool ok = true;
  // Row 18 of the table refuses column 11 (Float) and accepts column 12 (Number), so the same text
  // fails as a float and reads as a double.
  Read<float>(&number, eKFbxString, eKFbxFloat, &ok);
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(Read<double>(&number, eKFbxString, eKFbxNumber), 2.5);

  // A Bool is a byte that keeps its exact value: 2 reaches a UByte as 2 and prints as "true", yet
  // is not equal to a Bool of 1. Code that compares Bools must not expect every true value to
  // match.
  const uint8_t two = 2, one = 1;
  EXPECT_EQ(Read<uint8_t>(&two, eKFbxBool, eKFbxUByte), 2);
  EXPECT_STREQ(ReadText(&two, eKFbxBool).Text(), "true");
  EXPECT_FALSE(KFbxValuesEqual(&two, &one, eKFbxBool));

  const double vector[3] = {1, 2, 3};
  double vector4[4] = {9, 9, 9, 9};
  EXPECT_TRUE(KFbxConvertValue(vector4, eKFbxVector4, vector, eKFbxVector));
  EXPECT_EQ(vector4[2], 3.0);
  EXPECT_EQ(vector4[3], 9.0);  // the fourth keeps its value
  // Row 14 accepts Vector4 but not Vector2: three components may go into four, never into two.
  double vector2[2] = {0, 0};
  EXPECT_FALSE(KFbxConvertValue(vector2, eKFbxVector2, vector, eKFbxVector));

  // Conversion to an integer drops the fraction toward zero; rounding or flooring would give -8
  // here.
  const double negative = -7.9;
  EXPECT_EQ(Read<int32_t>(&negative, eKFbxNumber, eKFbxInteger), -7);
  // NaN counts as true because it is not zero. Equality goes by value rather than by bytes, so
  // even the same NaN differs from itself.
  const float nan = std::nanf("");
  EXPECT_EQ(Read<uint8_t>(&nan, eKFbxFloat, eKFbxBool), 1);
  EXPECT_FALSE(KFbxValuesEqual(&nan, &nan, eKFbxFloat));
  const uint16_t half = HalfFromFloat(1.5f);
  EXPECT_EQ(Read<float>(&half, eKFbxHalfFloat, eKFbxFloat), 1.5f);
  // The largest finite half is 65504, so 65536 has to become infinity and not wrap into another
  // exponent.
  EXPECT_EQ(HalfToFloat(HalfFromFloat(65536.0f)), std::numeric_limits<float>::infinity());
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));  // subnormal
  // NaNs: every fraction bit set on both sides, the sign kept.
  EXPECT_EQ(HalfFromFloat(std::nanf("")), 0x7FFF);
  EXPECT_EQ(HalfFromFloat(-std::nanf("")), 0xFFFF);
  // 0xFC01 has the sign set, all exponent bits set and a fraction of 1, so it is a negative NaN.
  // Its bits are copied out for the check because a NaN never compares equal as a float.
  const float fromHalf = HalfToFloat(0xFC01);
  uint32_t bits;
  std::memcpy(&bits, &fromHalf, 4);
  EXPECT_EQ(bits, 0xFFFFFFFFu);
}

TEST(KFbxValueConversionTest, CopiesKeepEveryTypeCode) {
  KitCountingHooks hooks;
  for (int code = 0; code < eKFbxTypeCount; ++code) {
    void* sample = Sample(code);
    KFbxValueCell* cell = KFbxValueCell::Create(sample, code);
    ASSERT_NE(cell, nullptr) << code;
    cell->AddReference();
    KFbxValueCell* copy = KFbxValueCell::Copy(cell);
    ASSERT_NE(copy, nullptr) << code;
    copy->AddReference();
    EXPECT_EQ(copy->GetTypeCode(), code);
    // Codes of size zero must yield a cell without a buffer, and all others a cell with one.
    EXPECT_EQ(copy->GetBuffer() != nullptr, KFbxTypeSize(code) > 0) << code;
    if (code != eKFbxReference && code != eKFbxUndefined) {
      EXPECT_TRUE(KFbxValuesEqual(copy->GetBuffer(), sample, code)) << code;
    }
    copy->RemoveReference();
    cell->RemoveReference();
    // The sample is freed separately after both cells have dropped their reference: Create leaves
    // its ownership with the caller.
    KFbxFreeValue(code, sample);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KFbxValueConversionTest, ByteBlocksShareUntilWritten) {
  KitCountingHooks hooks;
  {
    // The inner scope destroys the blocks before the live count is read below.
    KFbxByteBlock a;
    a.SetBytes("xyz", 3);
    KFbxByteBlock b(a);
    EXPECT_EQ(a.GetShareCount(), 2);
    EXPECT_EQ(a.GetBytes(), b.GetBytes());
    // Asking for writable bytes gives b its own storage first, so the write leaves a's 'x' alone.
    // Before that both return the same pointer with a share count of 2.
    b.WritableBytes()[0] = 'q';
    EXPECT_NE(a.GetBytes(), b.GetBytes());
    EXPECT_EQ(a.GetBytes()[0], 'x');
    EXPECT_FALSE(a == b);
    KFbxByteBlock empty(0);
    EXPECT_EQ(empty.GetSize(), 0);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace

namespace {

// Text read as each base type's value: integers narrowed to their width,
// the 64-bit codes widened from 32-bit conversions, "true" alone true, a
// text that is no number 0; other codes and null arguments refused.
TEST(KFbxValueConversionTest, ValuesFromText) {
  const struct {
    const char* text;
    int code;
    uint64_t bits;  // the value's bytes, zero-extended
  } cases[] = {{"300", eKFbxByte, 300 & 0xFF},
               {"-1", eKFbxUShort, 0xFFFF},
               {"4294967295", eKFbxUInteger, 0xFFFFFFFFu},
               {"-2", eKFbxLongLong, uint64_t(int64_t(-2))},
               {"4294967295", eKFbxULongLong, 0xFFFFFFFFu},
               {"true", eKFbxBool, 1},
               {"TRUE", eKFbxBool, 0},
               {"-7", eKFbxInteger, uint32_t(-7)},
               {"3", eKFbxEnum, 3},
               {"abc", eKFbxInteger, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.code));
    // The value lands at the start of a zeroed buffer and all eight bytes are compared as one
    // little-endian integer, so a write beyond the type's width fails too. For example, "-1" as
    // UShort must give FF FF and six zero bytes, and "300" as Byte keeps 300 - 256 = 44.
    unsigned char buffer[8] = {};
    ASSERT_TRUE(KFbxValueFromText(c.text, buffer, c.code));
    uint64_t bits = 0;
    std::memcpy(&bits, buffer, sizeof bits);
    EXPECT_EQ(bits, c.bits);
  }
  double number = 1.0;
  ASSERT_TRUE(KFbxValueFromText("2.5e-1", &number, eKFbxNumber));
  // 0.25 is a power of two and has an exact double, so plain equality is enough.
  EXPECT_EQ(number, 0.25);
  float unused = 0.0f;
  EXPECT_FALSE(KFbxValueFromText("1", &unused, eKFbxFloat));
  EXPECT_FALSE(KFbxValueFromText(nullptr, &number, eKFbxNumber));
  EXPECT_FALSE(KFbxValueFromText("1", nullptr, eKFbxNumber));
}

}  // namespace
