// The skeleton and common options of a new option tree: every path with its
// type and default, and the flags the readers, writers and preset files use.

#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <gtest/gtest.h>

#include <string>

#include "KitIOTestFormats.h"

namespace {

using KFbxIOSettingsSkeletonTest = KitIOTest;

// One expected option of the tree. A row pairs a full path, its parts joined by "|", with a type
// name and the default in the spelling that DefaultText produces. With a null value just the
// existence and the type of the option are checked.
struct OptionRow {
  const char* path;
  const char* type;   // data type name
  const char* value;  // default as text; null: not compared
};

// The rows are matched against a tree straight from Create, so a default changed in the option
// tree has to be changed here too. A path may run through an option as well as through a group:
// "Import|IncludeGrp|Animation" is a Bool row and also the parent of "CurveFilter". Paths are
// looked up as they stand, so odd spellings such as "EmbededMediaFolder" have to stay. The import
// and export rows are not mirror images: "MergeMode", for one, is listed for import alone.
const OptionRow kSkeletonOptions[] = {
    {"Import|FirstTimeRunNotice|FirstTimeRunNotice", "Warning", "*** Welcome! ***"},
    {"Import|PresetsGrp|Presets", "Presets", nullptr},
    {"Import|StatisticsGrp|Statistics", "Statistics", nullptr},
    {"Import|IncludeGrp|MergeMode", "Enum", "1"},
    {"Import|IncludeGrp|MergeModeDescription", "TextLine", "---"},
    {"Import|IncludeGrp|OneClickMerge", "Bool", "0"},
    {"Import|IncludeGrp|OneClickMergeTexture", "Bool", "0"},
    {"Import|IncludeGrp|Animation", "Bool", "1"},
    {"Import|IncludeGrp|Animation|Deformation", "Bool", "1"},
    {"Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", "KString", ""},
    {"Import|AdvOptGrp|ExtractFolder", "KString", ""},
    {"Import|FBXExtentionsSDK|FBXExtentionsSDKWarning", "Warning", "Add your custom properties here."},
    {"Import|PlugInGrp|PlugInUIWidth", "Integer", "500"},
    {"Import|PlugInGrp|PlugInUIHeight", "Integer", "500"},
    {"Import|PlugInGrp|PlugInUIXpos", "Integer", "100"},
    {"Import|PlugInGrp|PlugInUIYpos", "Integer", "100"},
    {"Import|PlugInGrp|PresetSelected", "KString", ""},
    {"Import|PlugInGrp|UILIndex", "Enum", "0"},
    {"Import|PlugInGrp|PluginProductFamily", "KString", ""},
    {"Import|AdvOptGrp|UnitsGrp|ScaleConversion", "Bool", "1"},
    {"Import|AdvOptGrp|UnitsGrp|TotalUnitsScale", "TextLine", nullptr},
    {"Import|AdvOptGrp|UnitsGrp|DynamicScaleConversion", "Bool", "1"},
    {"Import|AdvOptGrp|UnitsGrp|UnitsSelector", "Enum", "0"},
    {"Import|AdvOptGrp|UnitsGrp|MasterScale", "Number", "1"},
    {"Import|AdvOptGrp|UnitsGrp|UnitsScale", "Number", "1"},
    {"Import|IncludeGrp|Animation|CurveFilter", "Bool", "0"},
    {"Import|IncludeGrp|Animation|SamplingPanel|SamplingRateSelector", "Enum", "0"},
    {"Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate", "Number", "30"},
    {"Import|IncludeGrp|Animation|KeepFrameRate", "Bool", "0"},
    {"Import|IncludeGrp|Animation|ExtraGrp|Take", "Enum", "-1"},
    {"Import|IncludeGrp|Animation|ExtraGrp|TimeLine", "Bool", "0"},
    {"Import|IncludeGrp|Animation|ExtraGrp|TimeLineSpan", "Bool", "0"},
    {"Import|IncludeGrp|Animation|ExtraGrp|BakeAnimationLayers", "Bool", "1"},
    {"Import|IncludeGrp|Animation|ExtraGrp|Markers", "Bool", "0"},
    {"Import|IncludeGrp|CameraGrp|Camera", "Bool", "1"},
    {"Import|IncludeGrp|LightGrp|Light", "Bool", "1"},
    {"Import|AdvOptGrp|UI|ShowWarningsManager", "Bool", "1"},
    {"Import|AdvOptGrp|UI|GenerateLogData", "Bool", "1"},
    {"Import|AdvOptGrp|UI|PluginVersionsURL", "KString", ""},
    {"Import|AdvOptGrp|UI|ShowUIMode", "Bool", "1"},
    {"Import|IncludeGrp|Animation|Deformation|Skins", "Bool", "1"},
    {"Import|IncludeGrp|Animation|Deformation|UseMatrixFromPose", "Bool", "0"},
    {"Import|AdvOptGrp|AxisConvGrp|AxisConversion", "Bool", "1"},
    {"Import|AdvOptGrp|AxisConvGrp|AutoAxis", "Bool", "1"},
    {"Import|AdvOptGrp|Cache|CacheSize", "Integer", "8"},
    {"Export|FirstTimeRunNotice|FirstTimeRunNotice", "Warning", "*** Welcome! ***"},
    {"Export|PresetsGrp|Presets", "Presets", nullptr},
    {"Export|StatisticsGrp|Statistics", "Statistics", nullptr},
    {"Export|IncludeGrp|Animation", "Bool", "1"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation", "Bool", "0"},
    {"Export|IncludeGrp|Animation|Deformation", "Bool", "1"},
    {"Export|FBXExtentionsSDK|FBXExtentionsSDKWarning", "Warning", "Add your custom properties here."},
    {"Export|PlugInGrp|PlugInUIWidth", "Integer", "500"},
    {"Export|PlugInGrp|PlugInUIHeight", "Integer", "500"},
    {"Export|PlugInGrp|PlugInUIXpos", "Integer", "100"},
    {"Export|PlugInGrp|PlugInUIYpos", "Integer", "100"},
    {"Export|PlugInGrp|UILIndex", "Enum", "0"},
    {"Export|PlugInGrp|PluginProductFamily", "KString", ""},
    {"Export|PlugInGrp|PresetSelected", "KString", ""},
    {"Export|PlugInGrp|UseTmpFilePeripheral", "Bool", "0"},
    {"Export|AdvOptGrp|UnitsGrp|TotalUnitsScale", "TextLine", nullptr},
    {"Export|AdvOptGrp|UnitsGrp|DynamicScaleConversion", "Bool", "1"},
    {"Export|AdvOptGrp|UnitsGrp|UnitsSelector", "Enum", "0"},
    {"Export|AdvOptGrp|UnitsGrp|UnitsScale", "Number", "1"},
    {"Export|AdvOptGrp|UnitsGrp|MasterScale", "Number", "1"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStart", "Integer", "1"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", "Integer", "200"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStep", "Integer", "1"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|ResampleAnimationCurves", "Bool", "0"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStartNoReset", "Bool", "0"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEndNoReset", "Bool", "0"},
    {"Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameStepNoReset", "Bool", "0"},
    {"Export|IncludeGrp|Animation|CurveFilter", "Bool", "0"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "Bool", "0"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterSamplingRate", "Number", "30"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec", "Number", "9e-05"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec", "Number", "0.009"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedSPrec", "Number", "0.004"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedOPrec", "Number", "0.009"},
    {"Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|AutoTangentsOnly", "Bool", "1"},
    {"Export|IncludeGrp|Animation|ExtraGrp|UseSceneName", "Bool", "0"},
    {"Export|IncludeGrp|Animation|ExtraGrp|RemoveSingleKey", "Bool", "0"},
    {"Export|IncludeGrp|BindPose", "Bool", "1"},
    {"Export|IncludeGrp|PivotToNulls", "Bool", "0"},
    {"Export|IncludeGrp|EmbedTextureGrp|EmbedTexture", "Bool", "0"},
    {"Export|IncludeGrp|CameraGrp|Camera", "Bool", "1"},
    {"Export|IncludeGrp|LightGrp|Light", "Bool", "1"},
    {"Export|IncludeGrp|Animation|Deformation|Skins", "Bool", "1"},
    {"Export|AdvOptGrp|UI|ShowWarningsManager", "Bool", "1"},
    {"Export|AdvOptGrp|UI|GenerateLogData", "Bool", "1"},
    {"Export|AdvOptGrp|UI|PluginVersionsURL", "KString", ""},
    {"Export|AdvOptGrp|UI|ShowUIMode", "Bool", "1"},
    {"Export|AdvOptGrp|Cache|CacheSize", "Integer", "8"},
};

// Reads an option through the getter of its type and turns the result into the text used in the
// table. The fallbacks are meant to stand out: -99 and "(missing)" occur in no row, while -1 would
// not do, being the listed default of "ExtraGrp|Take". A missing Bool would read as "0" just like
// a real one, so the caller has to check first that the option exists. The type is a std::string
// so that == compares characters, not pointers.
std::string DefaultText(const KFbxIOSettings& settings, const char* path, const std::string& type) {
  if (type == "Bool") return settings.GetBoolOption(path, false) ? "1" : "0";
  if (type == "Integer") return std::to_string(settings.GetIntOption(path, -99));
  // An enum is compared by index, not by item text: "1" for "MergeMode" means its second item.
  // This works for an enum without items too, such as the export "UnitsSelector", listed with "0".
  if (type == "Enum") return std::to_string(settings.GetEnumIndex(path, -99));
  if (type == "Number") {
    char text[32];
    // %g drops trailing zeros and switches to an exponent below 0.0001, so 30.0 becomes "30" and
    // 0.00009 becomes "9e-05", as the table has them. std::to_string would give "30.000000" and
    // "0.000090". Six significant digits fit easily into 32 characters.
    std::snprintf(text, sizeof(text), "%g", settings.GetDoubleOption(path, -99.0));
    return text;
  }
  // KString, Warning and TextLine rows end up here. Presets and Statistics rows do not, because
  // their value is null and the caller then skips the comparison.
  return settings.GetStringOption(path, "(missing)").Text();
}

// Walks the table over one new tree with nothing set beforehand, so the values read are the
// defaults themselves.
TEST_F(KFbxIOSettingsSkeletonTest, EveryCommonOptionHasItsTypeAndDefault) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "options");
  ASSERT_NE(settings, nullptr);
  for (const OptionRow& row : kSkeletonOptions) {
    // Adds the path to the message of a failure inside the loop; without it a failed check would
    // not tell which row it came from.
    SCOPED_TRACE(row.path);
    KFbxProperty option = settings->FindOption(row.path);
    // Ends the test at the first missing option, so the rows after it are not looked at. It has to
    // come before the value check, where the fallback of a missing Bool could pass for a default
    // of "0".
    ASSERT_TRUE(option.IsValid());
    EXPECT_STREQ(option.GetDataType().GetName(), row.type);
    if (row.value) {
      EXPECT_EQ(DefaultText(*settings, row.path, row.type), row.value);
    }
  }
  settings->Delete();
}

// Covers what the table above cannot express: the items of enums, the limits of a number and the
// flags of groups and options.
TEST_F(KFbxIOSettingsSkeletonTest, GroupsItemsRangesAndFlags) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "options");
  ASSERT_NE(settings, nullptr);
  KFbxProperty importUnits = settings->FindOption("Import|AdvOptGrp|UnitsGrp|UnitsSelector");
  // The count is asserted, not just expected, because the items at index 0 and index 8 are read
  // next and 8 is valid only with at least nine items.
  ASSERT_EQ(importUnits.GetEnumCount(), 9);
  EXPECT_STREQ(importUnits.GetEnumValue(0), "Millimeters");
  EXPECT_STREQ(importUnits.GetEnumValue(8), "Yards");
  KFbxProperty exportUnits = settings->FindOption("Export|AdvOptGrp|UnitsGrp|UnitsSelector");
  // The export selector exists but has no items, unlike its import twin with nine; code that fills
  // a list from it cannot count on an item at index 0.
  EXPECT_EQ(exportUnits.GetEnumCount(), 0);
  EXPECT_TRUE(importUnits.HasFlag(eKFbxUiOff) && exportUnits.HasFlag(eKFbxUiOff));
  KFbxProperty merge = settings->FindOption("Import|IncludeGrp|MergeMode");
  // Index 1 is the default listed for this option in the table, so this ties that default to its
  // text. The item at index 1 is asked for only if there are two or more; with a shorter list
  // index 0 is used.
  EXPECT_STREQ(merge.GetEnumValue(merge.GetEnumCount() > 1 ? 1 : 0), "Add and update animation");
  EXPECT_EQ(settings->FindOption("Import|PlugInGrp|UILIndex").GetEnumCount(), 6);

  KFbxProperty precision = settings->FindOption(
      "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec");
  // That a minimum is set is checked apart from its value, since a lower limit of 0.0 alone could
  // also be the answer for a property without one.
  EXPECT_TRUE(precision.HasMinLimit());
  EXPECT_EQ(precision.GetMinLimit(), 0.0);
  EXPECT_EQ(precision.GetMaxLimit(), 1.0);

  // Bits that have to be on and bits that have to be off for one path; zero means nothing to check
  // on that side. Bits in neither mask are left open, so a row does not pin down the whole flag
  // word. The two sides of the tree differ on purpose in the table: "StatisticsGrp" has eKFbxUiH
  // off for import and on for export.
  struct FlagRow {
    const char* path;
    uint32_t set;
    uint32_t clear;
  } flags[] = {
      {"Import", 0x0800 | eKFbxUiG, 0},
      {"Export", 0x0800 | eKFbxUiG, 0},
      {"Import|FirstTimeRunNotice", eKFbxSkipOnWrite | eKFbxUiX | eKFbxUiG, 0},
      {"Export|FirstTimeRunNotice", eKFbxSkipOnWrite | eKFbxUiX, 0},
      {"Import|StatisticsGrp", eKFbxUiX, eKFbxUiH},
      {"Export|StatisticsGrp", eKFbxUiX | eKFbxUiH, 0},
      {"Import|PresetsGrp", eKFbxUiP, 0},
      {"Import|IncludeGrp", eKFbxUiX, 0},
      {"Import|IncludeGrp|Animation", eKFbxUiBG, 0},
      {"Export|IncludeGrp|Animation|BakeComplexAnimation", eKFbxUiBG, 0},
      {"Import|AdvOptGrp|AxisConvGrp", eKFbxUiH | eKFbxSkipOnWrite, 0},
      {"Export|AdvOptGrp|AxisConvGrp", 0, eKFbxUiH | eKFbxSkipOnWrite},
      {"Import|AdvOptGrp|UnitsGrp|DynamicScaleConversion", 0x2000, 0},
      {"Import|IncludeGrp|Animation|SamplingPanel", eKFbxUiP | eKFbxUiH | eKFbxSkipOnWrite, 0},
      {"Import|PlugInGrp|PlugInUIWidth", eKFbxUiH, eKFbxSkipOnWrite},
      {"Import|AdvOptGrp|FileFormat", eKFbxUiH | eKFbxSkipOnWrite | eKFbxUiG, eKFbxUiOff},
      {"Export|AdvOptGrp|FileFormat", eKFbxUiH | eKFbxSkipOnWrite | eKFbxUiG, eKFbxUiOff},
  };
  for (const FlagRow& row : flags) {
    SCOPED_TRACE(row.path);
    KFbxProperty property = settings->FindOption(row.path);
    ASSERT_TRUE(property.IsValid());
    // Tests the wanted bits one at a time, so a failure prints the very bit that is absent, in
    // decimal: 0x0800 shows as 2048. The loop ends with 0x4000; a row that wants a higher bit
    // needs a higher bound, or that bit goes unchecked.
    for (uint32_t bit = 1; bit <= 0x4000; bit <<= 1)
      if (row.set & bit) {
        EXPECT_TRUE(property.HasFlag(bit)) << bit;
      }
    // A zero mask is skipped, as it names no flag that could be off.
    if (row.clear) {
      EXPECT_FALSE(property.HasFlag(row.clear));
    }
  }
  settings->Delete();
}

// Rebuilds the export side step by step to show which call adds what and that the order matters:
// groups first, then the options and the file format group that hang below them.
TEST_F(KFbxIOSettingsSkeletonTest, GroupsCommonOptionsAndTheFileFormatGroupAreAddedApartEachIntoWhatExists) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "options");
  ASSERT_NE(settings, nullptr);
  // Create has already filled the tree, so the export side is taken out with all that lies below
  // it. Were it still there, the checks for existing options further down would pass without the
  // calls under test doing anything.
  settings->FindOption("Export").DestroyRecursive();
  ASSERT_FALSE(settings->FindOption("Export").IsValid());
  // Neither call creates the missing "Export" root for itself; run before AddExportGroups they
  // leave that side absent.
  manager->AddExportCommonOptions(*settings);
  manager->AddExportFileFormatGroup(*settings);
  EXPECT_FALSE(settings->FindOption("Export").IsValid());
  manager->AddExportGroups(*settings);
  EXPECT_TRUE(settings->FindOption("Export|IncludeGrp|CameraGrp").IsValid());
  // "BakeComplexAnimation" is a Bool option, yet it comes with the groups, because other options
  // such as "BakeFrameStart" sit below it and need it as their parent.
  EXPECT_TRUE(settings->FindOption("Export|IncludeGrp|Animation|BakeComplexAnimation").IsValid());
  // The groups are in place but still empty of plain options: the "CameraGrp" group is found, its
  // "Camera" option is not.
  EXPECT_FALSE(settings->FindOption("Export|IncludeGrp|CameraGrp|Camera").IsValid());
  EXPECT_FALSE(settings->FindOption("Export|AdvOptGrp|FileFormat").IsValid());
  manager->AddExportCommonOptions(*settings);
  // The same call that had no effect above now finds its parents. The fallback -1 tells a missing
  // option from the default of 500.
  EXPECT_EQ(settings->GetIntOption("Export|PlugInGrp|PlugInUIWidth", -1), 500);
  EXPECT_FALSE(settings->FindOption("Export|AdvOptGrp|FileFormat").IsValid());
  manager->AddExportFileFormatGroup(*settings);
  EXPECT_TRUE(settings->FindOption("Export|AdvOptGrp|FileFormat").IsValid());
  // A second pass leaves what is there as it is.
  settings->SetIntOption("Export|PlugInGrp|PlugInUIWidth", 900);
  // The value was moved from 500 to 900 beforehand, so a pass that created the option anew or
  // reset it would show as 500.
  manager->AddIOSettingsGroups(*settings, false);
  EXPECT_EQ(settings->GetIntOption("Export|PlugInGrp|PlugInUIWidth", -1), 900);
  EXPECT_TRUE(settings->FindOption("Import|PlugInGrp|PlugInUIWidth").IsValid());
  settings->Delete();
}

}  // namespace
