// Axis conventions, predefined units with their names, distances from unit
// names and FBX file type names.

#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/conversion/KFbxUnits.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A convention with its expected fields. Axes count from 0 for X to 2 for Z and signs are 1 or -1,
// unlike the signed codes given to Build, which start at 1.
struct AxisCase {
  const char* what;
  KFbxAxisConvention system;
  int up, upSign, front, frontSign, coord, coordSign;
};

// Uses EXPECT because GoogleTest's fatal assertions need a function returning void. A refused code
// is therefore reported, and the convention is still returned.
KFbxAxisConvention Built(int up, int front, int coordinateSystem) {
  KFbxAxisConvention system;
  EXPECT_TRUE(system.Build(up, front, coordinateSystem));
  return system;
}

// The front code picks the first or second axis left once up is taken, in X, Y, Z order. The third
// axis is up cross front, negated for coordinate system 1. Build(2, 1, 0) has up Y and front X,
// and Y cross X is -Z, hence axis 2 with sign -1. Build(1, -2, 1) has up X and front -Z, whose
// product is +Y, turned to -Y by the 1. Predefined numbers outside 0 to 6 give the same convention
// as number 1.
TEST(KitAxisConvention, BuildCodesAndPredefinedSystems) {
  const AxisCase cases[] = {
      {"Build(1, 1, 0)", Built(1, 1, 0), 0, 1, 1, 1, 2, 1},
      {"Build(2, 1, 0)", Built(2, 1, 0), 1, 1, 0, 1, 2, -1},
      {"Build(3, 1, 0)", Built(3, 1, 0), 2, 1, 0, 1, 1, 1},
      {"Build(1, -2, 1)", Built(1, -2, 1), 0, 1, 2, -1, 1, -1},
      {"Build(2, 2, 0)", Built(2, 2, 0), 1, 1, 2, 1, 0, 1},
      {"Build(2, 2, 1)", Built(2, 2, 1), 1, 1, 2, 1, 0, -1},
      {"Build(-3, -2, 0)", Built(-3, -2, 0), 2, -1, 1, -1, 0, -1},
      {"predefined 0", KFbxAxisConvention(0), 2, 1, 1, -1, 0, 1},
      {"predefined 1", KFbxAxisConvention(1), 1, 1, 2, 1, 0, 1},
      {"predefined 2", KFbxAxisConvention(2), 2, 1, 1, -1, 0, 1},
      {"predefined 3", KFbxAxisConvention(3), 1, 1, 2, 1, 0, 1},
      {"predefined 4", KFbxAxisConvention(4), 1, 1, 2, 1, 0, 1},
      {"predefined 5", KFbxAxisConvention(5), 1, 1, 2, 1, 0, -1},
      {"predefined 6", KFbxAxisConvention(6), 1, 1, 2, 1, 0, -1},
      {"predefined 7 (unknown)", KFbxAxisConvention(7), 1, 1, 2, 1, 0, 1},
      {"predefined -1 (unknown)", KFbxAxisConvention(-1), 1, 1, 2, 1, 0, 1},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.system.upAxis, c.up);
    EXPECT_EQ(c.system.upSign, c.upSign);
    EXPECT_EQ(c.system.frontAxis, c.front);
    EXPECT_EQ(c.system.frontSign, c.frontSign);
    EXPECT_EQ(c.system.coordAxis, c.coord);
    EXPECT_EQ(c.system.coordSign, c.coordSign);
  }
  // Equality goes by content, not by the number used to build it; 3 and 5 differ just in the sign
  // of the third axis.
  EXPECT_EQ(KFbxAxisConvention(3), KFbxAxisConvention(4));
  EXPECT_NE(KFbxAxisConvention(3), KFbxAxisConvention(5));
}

TEST(KitAxisConvention, BuildRefusesCodesOutsideItsTables) {
  // Up codes run from 1 to 3 and front codes from 1 to 2, with either sign; zero is refused for
  // both.
  const int bad[][2] = {{0, 1}, {4, 1}, {-4, 1}, {2, 0}, {2, 3}, {2, -3}};
  for (const auto& codes : bad) {
    SCOPED_TRACE(std::to_string(codes[0]) + ", " + std::to_string(codes[1]));
    // Starts from a known convention so that the comparison below shows a refused Build leaving it
    // unchanged.
    KFbxAxisConvention system(1);
    EXPECT_FALSE(system.Build(codes[0], codes[1], 0));
    EXPECT_EQ(system, KFbxAxisConvention(1));
  }
}

TEST(KitAxisConvention, UpAndFrontVectorCodes) {
  int sign = 0;
  EXPECT_EQ(Built(1, 1, 0).GetFrontVector(sign), 1);  // up X, front Y
  EXPECT_EQ(sign, 1);
  // The front axis is Y, stored as index 1, but the code returned is 2 because Y is the second
  // axis left beside Z. The getter thus gives back Build's code, not the axis index.
  EXPECT_EQ(Built(3, 2, 0).GetFrontVector(sign), 2);   // up Z, front Y
  EXPECT_EQ(Built(2, -1, 0).GetFrontVector(sign), 1);  // up Y, front X
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(Built(-3, 1, 0).GetUpVector(sign), 3);
  EXPECT_EQ(sign, -1);
  EXPECT_EQ(Built(1, 1, 0).GetUpVector(sign), 1);
  EXPECT_EQ(Built(2, 1, 0).GetUpVector(sign), 2);
  int index = 0;
  bool negative = false;
  // Takes one from the magnitude and splits off the sign, so -3 becomes index 2 and negative.
  KFbxAxisConvention::SplitAxisCode(-3, index, negative);
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(negative);
}

TEST(KitUnits, NamesAndLabelsWithinTheTolerance) {
  struct Case {
    KFbxUnitScale unit;
    const char* name;
    const char* abbreviation;
    const char* label;
  };
  // A unit is named by its scale in centimeters, within a small tolerance: 100.0000005 still
  // counts as a meter, while 100.00001 does not. A multiplier other than 1 makes it custom even
  // when the scale matches.
  const Case cases[] = {
      {{0.1, 1}, "millimeter", "mm", "Millimeters"},
      {{1, 1}, "centimeter", "cm", "Centimeters"},
      {{10, 1}, "decimeter", "dm", "Decimeters"},
      {{100, 1}, "meter", "m", "Meters"},
      {{100.0000005, 1}, "meter", "m", "Meters"},
      {{100000, 1}, "kilometer", "km", "Kilometers"},
      {{2.54, 1}, "inch", "in", "Inches"},
      {{30.48, 1}, "foot", "ft", "Feet"},
      {{91.44, 1}, "yard", "yd", "Yards"},
      {{160934.4, 1}, "mile", "mi", "Miles"},
      {{100, 2}, "custom unit", "custom unit", "Custom unit"},
      {{100.00001, 1}, "custom unit", "custom unit", "Custom unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(KFbxGetUnitName(c.unit, false).Text(), c.name);
    EXPECT_STREQ(KFbxGetUnitName(c.unit, true).Text(), c.abbreviation);
    EXPECT_STREQ(KFbxGetUnitLabel(c.unit).Text(), c.label);
  }
  for (int i = 0; i < kKFbxPredefinedUnitCount; ++i)
    EXPECT_EQ(KFbxPredefinedUnit(i).multiplier, 1.0);
  EXPECT_EQ(KFbxPredefinedUnit(eKFbxMile).scaleFactor, 160934.4);
}

TEST(KitUnits, ConversionFactors) {
  const KFbxUnitScale m{100, 1}, cm{1, 1}, zero{0, 1};
  EXPECT_DOUBLE_EQ(m.GetConversionFactorTo(cm), 100.0);
  EXPECT_DOUBLE_EQ(KFbxGetConversionFactorFrom(cm, m), 100.0);
  // A zero scale gives the negated double epsilon instead of 0, so the opposite conversion below
  // is a division with a finite result of about -4.5e15.
  EXPECT_EQ(zero.GetConversionFactorTo(cm), -2.220446049250313e-16);
  EXPECT_EQ(KFbxGetConversionFactorFrom(zero, cm), 1.0 / -2.220446049250313e-16);
}

TEST(KitUnits, DistanceUnitNames) {
  struct Case {
    const char* name;
    double scale;
  };
  // Case is ignored, and singular, plural, abbreviated and quote-mark forms are accepted. Unknown,
  // empty and null names fall back to centimeters.
  const Case cases[] = {{"CM", 1},      {"Millimetres", 0.1}, {"dm", 10},       {"m", 100},   {"METERS", 100},
                        {"km", 100000}, {"\"", 2.54},         {"inches", 2.54}, {"'", 30.48}, {"Feet", 30.48},
                        {"yd", 91.44},  {"miles", 160934.4},  {"furlong", 1},   {"", 1},      {nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    const KFbxDistance distance = KFbxDistance(2.5f, c.name);
    // The name selects the unit without converting the number. 2.5 is exact in binary, so an exact
    // comparison works.
    EXPECT_EQ(distance.value, 2.5f);
    EXPECT_EQ(distance.unit.scaleFactor, c.scale);
    EXPECT_EQ(distance.unit.multiplier, 1.0);
  }
}

using KitFileTypeNames = KitSceneTest;  // the built-in types are registered with a manager

TEST_F(KitFileTypeNames, FileTypeNamesIgnoreCase) {
  // Stops the test early if the types are not registered; otherwise two invalid types might be
  // compared below.
  ASSERT_TRUE(KFbxGetBuiltInDataType(eDTVector).IsValid());
  EXPECT_EQ(KFbxDataType::FindByFileName("vector3d"), KFbxGetBuiltInDataType(eDTVector));
  // The file name resolves to the plain vector type, not to the type whose identifier resembles
  // it.
  EXPECT_NE(KFbxDataType::FindByFileName("VECTOR3D"), KFbxGetBuiltInDataType(eDTVector3D));
  EXPECT_EQ(KFbxDataType::FindByFileName("COLORRGB"), KFbxGetBuiltInDataType(eDTColor));
  EXPECT_EQ(KFbxDataType::FindByFileName("Matrix4x4"), KFbxGetBuiltInDataType(eDTMatrix));
  EXPECT_EQ(KFbxDataType::FindByFileName("visibility inheritance"), KFbxGetBuiltInDataType(eDTVisibilityInheritance));
  // Names that are not known file type names, and null, give an invalid type rather than a default
  // one.
  EXPECT_FALSE(KFbxDataType::FindByFileName("Number").IsValid());
  EXPECT_FALSE(KFbxDataType::FindByFileName(nullptr).IsValid());
}

}  // namespace
