// Property value cells of every type code, the shared blob and the date-time text.

#include "interchange/base/documents/KFbxEntryView.h"
#include "interchange/base/properties/KFbxValueConversion.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/time/KTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>

namespace {

TEST(KitValueCell, EveryCodeHasItsInitialValue) {
  for (int code : {0, 24, 25, -1})
    EXPECT_EQ(NewValueCell(code), nullptr) << code;
  EXPECT_FALSE(FreeValueCell(0, nullptr));
  EXPECT_FALSE(FreeValueCell(24, nullptr));
  for (int code = 1; code <= 23; ++code) {
    SCOPED_TRACE(code);
    void* cell = NewValueCell(code);
    ASSERT_NE(cell, nullptr);
    switch (code) {
      case eKFbxString: EXPECT_STREQ(static_cast<KString*>(cell)->Text(), ""); break;
      case eKFbxTime: EXPECT_EQ(static_cast<KTime*>(cell)->Get(), 0); break;
      case eKFbxBlob:
        EXPECT_EQ(static_cast<KFbxBlobValue*>(cell)->GetSize(), 0);
        EXPECT_EQ(static_cast<KFbxBlobValue*>(cell)->GetBytes(), nullptr);
        break;
      case eKFbxDistance: {
        const KFbxDistance* d = static_cast<KFbxDistance*>(cell);
        EXPECT_EQ(d->value, 0.0f);
        EXPECT_EQ(d->unit.scaleFactor, 1.0);
        EXPECT_EQ(d->unit.multiplier, 1.0);
        break;
      }
      case eKFbxDateTime: EXPECT_EQ(*static_cast<KFbxDateTime*>(cell), KFbxDateTime()); break;
      default: {
        // Numbers, vectors and the matrix (not the identity): all bytes zero.
        const int size = KFbxTypeSize(code);
        const unsigned char* bytes = static_cast<unsigned char*>(cell);
        for (int i = 0; i < size; ++i)
          ASSERT_EQ(bytes[i], 0) << i;
        if (code == eKFbxMatrix) EXPECT_GE(size, 128);
      }
    }
    EXPECT_TRUE(FreeValueCell(code, cell));
  }
}

TEST(KitValueCell, SharedBlobsCopyOnWrite) {
  const char bytes[] = "abcdef";
  KFbxBlobValue first;
  ASSERT_TRUE(first.SetBytes(bytes, 6));
  KFbxBlobValue second;
  second = first;
  EXPECT_EQ(first.GetShareCount(), 2);
  EXPECT_EQ(second.GetBytes(), first.GetBytes());
  uint8_t* own = second.WritableBytes();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, first.GetBytes());
  EXPECT_EQ(std::memcmp(own, bytes, 6), 0);
  EXPECT_EQ(first.GetShareCount(), 1);
  EXPECT_EQ(second.GetShareCount(), 1);

  const struct {
    const char* label;
    int size;
  } empties[] = {{"zero bytes", 0}, {"negative size", -5}};
  for (const auto& c : empties) {
    SCOPED_TRACE(c.label);
    KFbxBlobValue made(c.size);
    EXPECT_EQ(made.GetSize(), 0);
    EXPECT_EQ(made.GetBytes(), nullptr);
    KFbxBlobValue assigned;
    assigned.SetBytes(bytes, c.size);
    EXPECT_EQ(assigned.GetSize(), 0);
    EXPECT_EQ(assigned.GetBytes(), nullptr);
    EXPECT_EQ(assigned.WritableBytes(), nullptr);
  }
}

TEST(KitValueCell, DateTimeTextAndNow) {
  KFbxDateTime when;
  when.Set(5, 3, 2011, 14, 7, 9, 45);
  EXPECT_STREQ(when.ToText().Text(), "05/03/2011 14:07:09.045");
  KFbxDateTime back;
  ASSERT_TRUE(back.Parse("05/03/2011 14:07:09.045"));
  EXPECT_EQ(back, when);
  when.month = 0;
  EXPECT_STREQ(when.ToText().Text(), "");

  const std::time_t before = std::time(nullptr);
  KFbxDateTime now;
  now.SetToNow();
  ASSERT_TRUE(now.IsValid());
  std::tm utc{};
  gmtime_r(&before, &utc);
  EXPECT_EQ(now.year, utc.tm_year + 1900);
  EXPECT_LE(now.millisecond, 999);
}

TEST(KitValueCell, DateAndTimeSetSeparatelyAndReadFromText) {
  KFbxDateTime when;
  when.SetDate(31, 12, 2010);
  when.SetTime(23, 59, 59, 999);
  KFbxDateTime whole;
  whole.Set(31, 12, 2010, 23, 59, 59, 999);
  EXPECT_EQ(when, whole);
  KFbxDateTime read;
  ASSERT_TRUE(read.FromString("31/12/2010 23:59:59.999"));
  EXPECT_EQ(read, whole);
  // Month 31 and a text without milliseconds are refused; the value stays.
  EXPECT_FALSE(read.FromString("12/31/2010 23:59:59.999"));
  EXPECT_FALSE(read.FromString("31/12/2010 23:59:59"));
  EXPECT_FALSE(read.FromString(nullptr));
  EXPECT_EQ(read, whole);
  when.SetTime(1, 2, 3, 4);
  EXPECT_EQ(when.day, 31);
  EXPECT_EQ(when.hour, 1);
  EXPECT_EQ(when.millisecond, 4);
}

TEST(KitValueCell, UnitScaleNamesFactorsAndPredefinedUnits) {
  struct Case {
    KFbxUnitScale unit;
    const char* name;
    const char* abbreviation;
    const char* label;
  };
  const Case cases[] = {
      {{100, 1}, "meter", "m", "Meters"},
      {{100.0000005, 1}, "meter", "m", "Meters"},
      {{10, 1}, "decimeter", "dm", "Decimeters"},
      {{30.48, 1}, "foot", "ft", "Feet"},
      {{100, 2}, "custom unit", "custom unit", "Custom unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.unit.GetUnitName().Text(), c.name);
    EXPECT_STREQ(c.unit.GetUnitName(true).Text(), c.abbreviation);
    EXPECT_STREQ(c.unit.GetUnitLabel().Text(), c.label);
  }
  const double scales[] = {0.1, 1, 10, 100, 100000, 2.54, 30.48, 91.44, 160934.4};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(KFbxUnitScale::PredefinedUnits[i].GetScaleFactor(), scales[i]) << i;
    EXPECT_EQ(KFbxUnitScale::PredefinedUnits[i].GetMultiplier(), 1.0) << i;
  }
  const KFbxUnitScale m{100, 1}, cm{1, 1}, zero{0, 1};
  EXPECT_DOUBLE_EQ(cm.GetConversionFactorFrom(m), 100.0);
  EXPECT_DOUBLE_EQ(m.GetConversionFactorFrom(cm), 0.01);
  // The scale converted from is guarded as the numerator of GetConversionFactorTo.
  EXPECT_EQ(cm.GetConversionFactorFrom(zero), -2.220446049250313e-16);
  EXPECT_EQ(zero.GetConversionFactorFrom(cm), 1.0 / -2.220446049250313e-16);
}

TEST(KitValueCell, TextToHalfFloatIgnoresTheUserLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // A decimal-comma locale when the machine has one; the C reading either way.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(HalfToFloat(KFbxHalfFloatFromText(KString("1.5"))), 1.5f);
  EXPECT_EQ(HalfToFloat(KFbxHalfFloatFromText(KString("-2.25e1"))), -22.5f);
  EXPECT_EQ(KFbxHalfFloatFromText(KString("abc")), 0);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(KitBindingEntry, NewEntriesAndTypedViews) {
  KFbxBindingTableEntry entry;
  EXPECT_STREQ(entry.GetEntryType(true).Text(), "FbxUnknownEntry");
  EXPECT_STREQ(entry.GetEntryType(false).Text(), "FbxUnknownEntry");
  EXPECT_EQ(entry.GetUserData(), 0);
  entry.SetSource("Diffuse");
  entry.SetDestination("color");

  KFbxConstantEntry constant(&entry, true, false);
  EXPECT_FALSE(constant.IsValid());
  EXPECT_STREQ(constant.GetValue().Text(), "");
  constant.SetValue("changed");
  EXPECT_STREQ(entry.GetSource(), "Diffuse");

  KFbxPropertyEntry property(&entry, true, true);
  EXPECT_TRUE(property.IsValid());
  EXPECT_STREQ(entry.GetEntryType(true).Text(), "KFbxPropertyEntry");
  EXPECT_STREQ(entry.GetEntryType(false).Text(), "FbxUnknownEntry");
  EXPECT_STREQ(property.GetValue().Text(), "Diffuse");
  property.SetValue("Specular");
  EXPECT_STREQ(entry.GetSource(), "Specular");

  KFbxOperatorEntry op(&entry, false, true);
  EXPECT_STREQ(op.GetEntryType(), "KFbxOperatorEntry");
  EXPECT_STREQ(op.GetValue().Text(), "color");
  EXPECT_STREQ(entry.GetEntryType(true).Text(), "KFbxPropertyEntry");

  KFbxBindingTableEntry copy = entry;
  EXPECT_STREQ(copy.GetEntryType(false).Text(), "KFbxOperatorEntry");
  EXPECT_STREQ(copy.GetSource(), "Specular");
}

}  // namespace
