/*
 * Pins down the table of built-in property data types and the handles that point into it. The
 * fixture registers the table before a test body runs and releases it afterwards, then expects an
 * empty table and no live memory blocks. Whatever a test creates beyond the table must therefore
 * be destroyed inside that test. The tests look types up by code, by row and by name, and check
 * that the three routes agree. They also fix the names used in files, including the fallback for
 * types that have no file name of their own.
 */
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
class KFbxDataTypeTest : public ::testing::Test {
protected:
  // A fixture member is constructed before SetUp and destroyed after TearDown, so the counting
  // covers both registration and release.
  KitCountingHooks hooks;
  void SetUp() override { ASSERT_TRUE(KFbxRegisterDataTypes()); }
  void TearDown() override {
    KFbxReleaseDataTypes();
    // The table empties only with the last release, so a test that registers a second time has to
    // release once itself before it gets here.
    EXPECT_EQ(KFbxGetDataTypeCount(), 0);
    EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  }
};

// Indexed by type code, so the order is part of the expectation: index 14 must be Vector and index
// 17 must be Enum.
const char* const kBaseNames[24] = {"",         "Byte",      "UByte",     "Short",   "UShort",   "UInteger",
                                    "LongLong", "ULongLong", "HalfFloat", "Bool",    "Integer",  "Float",
                                    "Number",   "Vector2",   "Vector",    "Vector4", "Matrix",   "Enum",
                                    "KString",  "Time",      "Reference", "Blob",    "Distance", "DateTime"};

TEST_F(KFbxDataTypeTest, EveryTypeCodeHasItsBaseType) {
  for (int code = 0; code < eKFbxTypeCount; ++code) {
    KFbxDataType type = KFbxGetDataTypeOfCode(code);
    EXPECT_STREQ(type.GetName(), kBaseNames[code]);
    EXPECT_EQ(type.GetType(), code);
    EXPECT_EQ(type.IsValid(), code != 0);
  }
  // Equality compares types, not codes. Vector and TimeCode both carry code 14, yet only the type
  // registered as Vector equals the base type of that code.
  EXPECT_TRUE(KFbxGetDataTypeOfCode(14) == KFbxFindDataType("Vector"));
  EXPECT_FALSE(KFbxGetDataTypeOfCode(14) == KFbxFindDataType("TimeCode"));
  // 24 is the first code past the end of kBaseNames and must give an invalid handle.
  EXPECT_FALSE(KFbxGetDataTypeOfCode(24).IsValid());
}

TEST_F(KFbxDataTypeTest, TheBuiltInTypesInRegistrationOrder) {
  ASSERT_EQ(KFbxGetDataTypeCount(), 114);
  // Collects the names so that a duplicate shows up as a set smaller than 114.
  std::set<std::string> names;
  for (int row = 0; row < eDTBuiltInCount; ++row) {
    const KFbxDataType& type = KFbxGetBuiltInDataType(EKFbxBuiltInDataType(row));
    // The enum value doubles as the registration index, so inserting or moving a row shifts the
    // ones after it.
    EXPECT_TRUE(type == KFbxGetDataType(row));
    EXPECT_STREQ(type.GetName(), KFbxGetBuiltInDataTypeName(EKFbxBuiltInDataType(row)));
    EXPECT_EQ(type.GetType(), KFbxGetBuiltInDataTypeCode(EKFbxBuiltInDataType(row)));
    names.insert(type.GetName());
  }
  EXPECT_EQ(names.size(), 114u);
  // Spot checks that tie enum value, name and code together. Several types may share a code, as
  // stringlist and Vazez do with 17, and a named row may have code 0, as event does.
  struct Pairing {
    EKFbxBuiltInDataType row;
    const char* name;
    int code;
  } pairings[] = {
      {eDTByte, "Byte", 1},
      {eDTTimeCode, "TimeCode", 14},
      {eDTStringlist, "stringlist", 17},
      {eDTCharptr, "charptr", 18},
      {eDTAction, "Action", 9},
      {eDTObject, "object", 20},
      {eDTEvent, "event", 0},
      {eDTLayerElementUV, "LayerElementUV", 13},
      {eDTVazez, "Vazez", 17},
      {eDTLclTranslation, "Lcl Translation", 14},
      {eDTConeAngle, "Cone angle", 12},
      {eDTTextLine, "TextLine", 18},
  };
  for (const Pairing& p : pairings) {
    EXPECT_STREQ(KFbxGetBuiltInDataType(p.row).GetName(), p.name);
    EXPECT_EQ(KFbxGetBuiltInDataType(p.row).GetType(), p.code) << p.name;
  }
  // Rows count from 0, so index 113 is the last of the 114.
  EXPECT_EQ(KFbxGetBuiltInDataType(eDTVazez), KFbxGetDataType(113));
  // A second registration does not register again.
  EXPECT_TRUE(KFbxRegisterDataTypes());
  EXPECT_EQ(KFbxGetDataTypeCount(), 114);
  // Registration is counted: after two registrations one release leaves the table in place, and
  // the release in TearDown drops it.
  KFbxReleaseDataTypes();
  EXPECT_EQ(KFbxGetDataTypeCount(), 114);
}

TEST_F(KFbxDataTypeTest, FileTypeNamesAndFallbacks) {
  struct Row {
    const char* type;
    const char* file;
  } rows[] = {{"Byte", "Byte"},
              {"UByte", "UByte"},
              {"Short", "Short"},
              {"UShort", "UShort"},
              {"UInteger", "UInteger"},
              {"LongLong", "LongLong"},
              {"ULongLong", "ULongLong"},
              {"HalfFloat", "HalfFloat"},
              {"Action", "Action"},
              {"Bool", "bool"},
              {"Integer", "int"},
              {"Color", "ColorRGB"},
              {"ColorAndAlpha", "ColorRGBA"},
              {"Time", "KTime"},
              {"TimeCode", "KTimeCode"},
              {"Enum", "enum"},
              {"Number", "double"},
              {"Vector2", "Vector2D"},
              {"Vector", "Vector3D"},
              {"Vector4", "Vector4D"},
              {"ReferenceProperty", "ReferenceProperty"},
              {"KString", "KString"},
              {"object", "object"},
              {"event", "event"},
              {"stringlist", "stringlist"},
              {"Float", "float"},
              {"charptr", "charptr"},
              {"Blob", "Blob"},
              {"Matrix", "matrix4x4"},
              {"Compound", "Compound"},
              {"Distance", "Distance"},
              {"Presets", "Presets"},
              {"Statistics", "Statistics"},
              {"Units", "Units"},
              {"Warning", "Warning"},
              {"DateTime", "DateTime"},
              {"Web", "Web"},
              {"TextLine", "TextLine"},
              {"Vazez", "Vazez"},
              {"Visibility Inheritance", "Visibility Inheritance"}};
  EXPECT_EQ(sizeof(rows) / sizeof(rows[0]), 40u);
  for (const Row& row : rows)
    EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType(row.type)), row.file) << row.type;

  // A type without a row above gets the file name of the first row that shares its code. Lcl
  // Translation has code 14, as do Color, TimeCode and Vector; Color comes first, so the answer is
  // ColorRGB and not Vector3D.
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType("Real")), "double");
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType("LayerElementHole")), "Action");
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType("Lcl Translation")), "ColorRGB");
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType("Quaternion")), "ColorRGBA");
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxFindDataType("Reference")), "ReferenceProperty");
  EXPECT_STREQ(KFbxGetFileTypeName(KFbxDataType()), "event");
  // No row has code 99, so the fallback finds nothing and the name is unknown. The type is
  // destroyed here because TearDown expects no live blocks.
  KFbxDataType orphan = KFbxDataType::Create("Orphan", 99);
  EXPECT_STREQ(KFbxGetFileTypeName(orphan), "unknown");
  orphan.Destroy();

  // Sharing a code, and even a file name, does not make two types equal.
  EXPECT_FALSE(KFbxFindDataType("Real") == KFbxFindDataType("Number"));
  EXPECT_EQ(KFbxFindDataType("Real").GetType(), KFbxFindDataType("Number").GetType());
  KFbxDataType undefined;
  EXPECT_FALSE(undefined.IsValid());
  EXPECT_STREQ(undefined.GetName(), "");
  EXPECT_EQ(undefined.GetType(), 0);
  EXPECT_FALSE(KFbxFindDataType("No such type").IsValid());
}

TEST_F(KFbxDataTypeTest, DerivedTypesAndPropertiesReadTheirCodeThroughThePage) {
  KFbxPropertyStore* page = KFbxPropertyStore::CreateType("KFbxNode", 0);
  // The property is given the page of its data type instead of a code, and the store must still
  // report the vector code.
  const int id = page->AddTypedProperty(0, "Lcl Translation", KFbxFindDataType("Lcl Translation").GetPage());
  EXPECT_EQ(page->GetTypeCode(id), eKFbxVector);
  // Only a name and a base type are passed, so the vector code of the new type has to come from
  // Color.
  KFbxDataType derived = KFbxDataType::CreateDerived("MyColor", KFbxFindDataType("Color"));
  EXPECT_EQ(derived.GetType(), eKFbxVector);
  EXPECT_STREQ(derived.GetName(), "MyColor");
  derived.Destroy();
  EXPECT_FALSE(derived.IsValid());
  page->Release();
}
}  // namespace
