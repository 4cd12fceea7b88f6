// The option tree skeleton as tables, per root its groups and its common
// options, in the order they are added. A row names the path of its parent
// below the root ("" for the root itself). Readers and writers look these
// options up by path, so names, types and defaults are a contract.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The kind picks the data type in SkeletonDataType and, in AddSkeletonRow, how the default text is
// parsed. Group rows go through AddGroup; the other kinds become options, which may still be
// parents of later rows, as the Bool "Animation" is.
enum class SkeletonKind { Group, Bool, Integer, Number, String, Enum, TextLine, Warning, Presets, Statistics };

// Visible, saved, enabled.
constexpr unsigned kOptV = 4, kOptS = 2, kOptE = 1, kOptVSE = kOptV | kOptS | kOptE, kOptSE = kOptS | kOptE;

// AddRoot switches this on for the "Import" and "Export" groups, on top of what AddGroup sets.
constexpr uint32_t kSkeletonRootFlag = 0x0800;
// Reaches the DynamicScaleConversion option of both roots through the flags column of its rows.
constexpr uint32_t kSkeletonDynamicFlag = 0x2000;

// Rows fill these members by position, so a new member belongs at the end; anywhere else it would
// shift the columns of the tables below. Members a row leaves out keep the defaults given here.
// The texts are held as pointers, so they must outlive the row, as string literals do.
struct SkeletonRow {
  const char* parent = "";
  const char* name = "";
  SkeletonKind kind = SkeletonKind::Group;
  const char* label = "";
  // Ignored for groups. Empty and null differ: "" stores an empty string, while null stores
  // nothing and leaves the value the type starts with.
  const char* value = nullptr;  // text of the default; null: none
  // A combination of the kOpt bits. kOptVSE (7) is visible, saved and enabled; kOptSE (3) is
  // hidden but still saved; kOptE (1) is hidden and also left out of saved presets. The default 0
  // switches all three off.
  unsigned vse = 0;
  // Switched on after the vse bits are applied, so a flag here wins over them: a row with kOptVSE
  // and eKFbxUiOff is visible and saved but starts disabled. It can only add flags, not take one
  // away.
  uint32_t flags = 0;
  const char* items = nullptr;  // enum items joined by '|'
  // The two bounds below count only when this is true.
  bool ranged = false;
  double minimum = 0.0, maximum = 0.0;
};

using SK = SkeletonKind;

// The position in the list is the stored index: 0 is Millimeters, 5 is Inches. Inserting a unit in
// the middle would change what the later indexes mean to callers and to stored values.
constexpr const char kSkeletonUnits[] = "Millimeters|Centimeters|Decimeters|Meters|Kilometers|Inches|Feet|Miles|Yards";
// The codes stand in the same order as KFbxIOSettings::ELanguage, so index 2, FRA, matches
// eFrench. Keep the two in step.
constexpr const char kSkeletonLanguages[] = "ENU|DEU|FRA|JPN|KOR|CHS";

// A parent has to stand above its children, since AddSkeletonRow skips a row whose parent it can't
// find. Spellings such as "EmbededMediaFolder" and "FBXExtentionsSDK" are parts of paths, so
// correcting them would break lookups. MergeMode starts at index 1, "Add and update animation".
// The FirstTimeRunNotice group has the saved bit, yet it carries the not-saved flag, because its
// flags column holds eKFbxSkipOnWrite.
const SkeletonRow kImportGroups[] = {
    {"", "FirstTimeRunNotice", SK::Group, "Welcome!", nullptr, kOptVSE, eKFbxSkipOnWrite | eKFbxUiX},
    {"FirstTimeRunNotice", "FirstTimeRunNotice", SK::Warning, "FirstTimeRunNotice", "*** Welcome! ***", kOptVSE},
    {"", "PlugInGrp", SK::Group, "Plugin Information", nullptr, kOptSE},
    {"", "PresetsGrp", SK::Group, "Presets", nullptr, kOptVSE, eKFbxUiP},
    {"PresetsGrp", "Presets", SK::Presets, "Current Preset", nullptr, kOptVSE},
    {"", "StatisticsGrp", SK::Group, "Statistics", nullptr, kOptVSE, eKFbxUiX},
    {"StatisticsGrp", "Statistics", SK::Statistics, "Statistics", nullptr, kOptVSE},
    {"", "IncludeGrp", SK::Group, "Include", nullptr, kOptVSE, eKFbxUiX},
    {"IncludeGrp", "MergeMode", SK::Enum, "File content", "1", kOptVSE, 0,
     "Add|Add and update animation|Update animation"},
    {"IncludeGrp", "MergeModeDescription", SK::TextLine, "MergeModeDescription", "---", kOptV | kOptE},
    {"IncludeGrp", "OneClickMerge", SK::Bool, "One Click Merge", "0", kOptE},
    {"IncludeGrp", "OneClickMergeTexture", SK::Bool, "One Click Merge for Texture only", "0", kOptE},
    {"IncludeGrp", "Geometry", SK::Group, "Geometry", nullptr, kOptVSE},
    {"IncludeGrp", "Animation", SK::Bool, "Animation", "1", kOptVSE, eKFbxUiBG},
    {"IncludeGrp|Animation", "ExtraGrp", SK::Group, "Extra Options", nullptr, kOptVSE},
    {"IncludeGrp", "CameraGrp", SK::Group, "Cameras", nullptr, kOptVSE},
    {"IncludeGrp", "LightGrp", SK::Group, "Lights", nullptr, kOptVSE},
    {"IncludeGrp", "EmbedTexture", SK::Group, "Embed Media", nullptr, kOptE},
    {"IncludeGrp|EmbedTexture", "EmbededMediaFolder", SK::String, "Embedded Media Folder", "", kOptVSE},
    {"IncludeGrp|Animation", "Deformation", SK::Bool, "Deformations", "1", kOptVSE, eKFbxUiBG},
    {"", "AdvOptGrp", SK::Group, "Advanced Options", nullptr, kOptVSE},
    {"AdvOptGrp", "ExtractFolder", SK::String, "Extract Folder", "", kOptE},
    {"", "FBXExtentionsSDK", SK::Group, "FBX Extensions SDK", nullptr, kOptSE},
    {"FBXExtentionsSDK", "FBXExtentionsSDKWarning", SK::Warning, "FBX Extensions SDK Warning",
     "Add your custom properties here.", kOptVSE},
    {"AdvOptGrp", "UnitsGrp", SK::Group, "Units", nullptr, kOptVSE},
    {"AdvOptGrp", "AxisConvGrp", SK::Group, "Axis Conversion", nullptr, kOptE},
    {"AdvOptGrp", "UI", SK::Group, "UI", nullptr, kOptVSE},
    {"AdvOptGrp", "Cache", SK::Group, "Cache", nullptr, kOptE},
};

// These rows need the groups of kImportGroups in place. SamplingPanel is a group made here, ahead
// of the two options that sit below it. Take is an enumeration with no items and index -1, so
// GetEnumText answers its default text until items and a selection are set. UnitsSelector starts
// disabled through its flags column, while DynamicScaleConversion starts switched on.
const SkeletonRow kImportCommonOptions[] = {
    {"PlugInGrp", "PlugInUIWidth", SK::Integer, "Plugin UI Width", "500", kOptSE},
    {"PlugInGrp", "PlugInUIHeight", SK::Integer, "Plugin UI Height", "500", kOptSE},
    {"PlugInGrp", "PlugInUIXpos", SK::Integer, "Plugin UI X Position", "100", kOptSE},
    {"PlugInGrp", "PlugInUIYpos", SK::Integer, "Plugin UI Y Position", "100", kOptSE},
    {"PlugInGrp", "PresetSelected", SK::String, "Preset Selected", "", kOptSE},
    {"PlugInGrp", "UILIndex", SK::Enum, "UI language", "0", kOptSE, 0, kSkeletonLanguages},
    {"PlugInGrp", "PluginProductFamily", SK::String, "Plugin product family", "", kOptVSE},
    {"AdvOptGrp|UnitsGrp", "ScaleConversion", SK::Bool, "Use Scale Conversion", "1", kOptE},
    {"AdvOptGrp|UnitsGrp", "TotalUnitsScale", SK::TextLine, "Total Units Scale", nullptr, kOptVSE},
    {"AdvOptGrp|UnitsGrp", "DynamicScaleConversion", SK::Bool, "Automatic", "1", kOptVSE, kSkeletonDynamicFlag},
    {"AdvOptGrp|UnitsGrp", "UnitsSelector", SK::Enum, "File units converted to", "0", kOptVSE, eKFbxUiOff,
     kSkeletonUnits},
    {"AdvOptGrp|UnitsGrp", "MasterScale", SK::Number, "Additional Scale Factor", "1", kOptE},
    {"AdvOptGrp|UnitsGrp", "UnitsScale", SK::Number, "Units Conversion Factor", "1", kOptE},
    {"IncludeGrp|Animation", "CurveFilter", SK::Bool, "Curve Filters", "0", kOptSE, eKFbxUiBG},
    {"IncludeGrp|Animation", "SamplingPanel", SK::Group, "Resampling Frame Rate", nullptr, kOptE, eKFbxUiP},
    {"IncludeGrp|Animation|SamplingPanel", "SamplingRateSelector", SK::Enum, "Use frame rate from", "0", kOptVSE, 0,
     "Scene|File|Custom"},
    {"IncludeGrp|Animation|SamplingPanel", "CurveFilterSamplingRate", SK::Number, "Convert Animation Curves At: (fps)",
     "30", kOptVSE},
    {"IncludeGrp|Animation", "KeepFrameRate", SK::Bool, "Keep Frame Rate", "0", kOptE},
    {"IncludeGrp|Animation|ExtraGrp", "Take", SK::Enum, "Animation Take", "-1", kOptVSE},
    {"IncludeGrp|Animation|ExtraGrp", "TimeLine", SK::Bool, "Fill Timeline", "0", kOptVSE},
    {"IncludeGrp|Animation|ExtraGrp", "TimeLineSpan", SK::Bool, "Fill Timeline Span", "0", kOptE},
    {"IncludeGrp|Animation|ExtraGrp", "BakeAnimationLayers", SK::Bool, "Bake Animation Layers", "1", kOptVSE},
    {"IncludeGrp|Animation|ExtraGrp", "Markers", SK::Bool, "Optical Markers", "0", kOptVSE},
    {"IncludeGrp|CameraGrp", "Camera", SK::Bool, "Cameras", "1", kOptVSE},
    {"IncludeGrp|LightGrp", "Light", SK::Bool, "Lights", "1", kOptVSE},
    {"AdvOptGrp|UI", "ShowWarningsManager", SK::Bool, "Show Warning Manager", "1", kOptVSE},
    {"AdvOptGrp|UI", "GenerateLogData", SK::Bool, "Generate Log Data", "1", kOptVSE},
    // Nothing fetches it: left empty.
    {"AdvOptGrp|UI", "PluginVersionsURL", SK::String, "Plugin Versions URL", "", kOptSE},
    {"AdvOptGrp|UI", "ShowUIMode", SK::Bool, "Show UI", "1", kOptE},
    {"IncludeGrp|Animation|Deformation", "Skins", SK::Bool, "Skins", "1", kOptVSE},
    {"IncludeGrp|Animation|Deformation", "UseMatrixFromPose", SK::Bool, "Use Matrix From Pose", "0", kOptE},
    {"AdvOptGrp|AxisConvGrp", "AxisConversion", SK::Bool, "Axis Conversion", "1", kOptVSE},
    {"AdvOptGrp|AxisConvGrp", "AutoAxis", SK::Bool, "Auto Axis Conversion", "1", kOptE},
    {"AdvOptGrp|Cache", "CacheSize", SK::Integer, "Cache size", "8", kOptE},
};

// Close to the import groups, but a path can't always be carried over by swapping the root name:
// the embedding group is "EmbedTextureGrp" here and "EmbedTexture" for import. StatisticsGrp has
// the visible bit but is hidden by eKFbxUiH in its flags. BakeComplexAnimation is a Bool that
// serves as a parent in the next table. Deformation may stand far below Animation, since only
// parent before child matters.
const SkeletonRow kExportGroups[] = {
    {"", "FirstTimeRunNotice", SK::Group, "Welcome!", nullptr, kOptVSE, eKFbxSkipOnWrite | eKFbxUiX},
    {"FirstTimeRunNotice", "FirstTimeRunNotice", SK::Warning, "FirstTimeRunNotice", "*** Welcome! ***", kOptVSE},
    {"", "PlugInGrp", SK::Group, "Plugin Information", nullptr, kOptSE},
    {"", "PresetsGrp", SK::Group, "Presets", nullptr, kOptVSE, eKFbxUiP},
    {"PresetsGrp", "Presets", SK::Presets, "Current Preset", nullptr, kOptVSE},
    {"", "StatisticsGrp", SK::Group, "Statistics", nullptr, kOptVSE, eKFbxUiX | eKFbxUiH},
    {"StatisticsGrp", "Statistics", SK::Statistics, "Statistics", nullptr, kOptVSE},
    {"", "IncludeGrp", SK::Group, "Include", nullptr, kOptVSE, eKFbxUiX},
    {"IncludeGrp", "Geometry", SK::Group, "Geometry", nullptr, kOptVSE},
    {"IncludeGrp", "Animation", SK::Bool, "Animation", "1", kOptVSE, eKFbxUiBG},
    {"IncludeGrp|Animation", "ExtraGrp", SK::Group, "Extra Options", nullptr, kOptVSE},
    {"IncludeGrp", "CameraGrp", SK::Group, "Cameras", nullptr, kOptVSE},
    {"IncludeGrp", "LightGrp", SK::Group, "Lights", nullptr, kOptVSE},
    {"IncludeGrp", "EmbedTextureGrp", SK::Group, "Embed Media", nullptr, kOptVSE},
    {"IncludeGrp|Animation", "BakeComplexAnimation", SK::Bool, "Bake Animation", "0", kOptVSE, eKFbxUiBG},
    {"", "AdvOptGrp", SK::Group, "Advanced Options", nullptr, kOptVSE},
    {"", "FBXExtentionsSDK", SK::Group, "FBX Extensions SDK", nullptr, kOptSE},
    {"FBXExtentionsSDK", "FBXExtentionsSDKWarning", SK::Warning, "FBX Extensions SDK Warning",
     "Add your custom properties here.", kOptVSE},
    {"AdvOptGrp", "UnitsGrp", SK::Group, "Units", nullptr, kOptVSE},
    {"AdvOptGrp", "AxisConvGrp", SK::Group, "Axis Conversion", nullptr, kOptVSE},
    {"AdvOptGrp", "UI", SK::Group, "UI", nullptr, kOptVSE},
    {"IncludeGrp|Animation", "Deformation", SK::Bool, "Deformations", "1", kOptVSE, eKFbxUiBG},
    {"AdvOptGrp", "Cache", SK::Group, "Cache", nullptr, kOptE},
};

// The curve filter rows form a chain, CurveFilter, then CurveFilterApplyCstKeyRed below it, then
// the precisions below that, so they must keep this order. The four precision options are the only
// ranged rows, each limited to 0 through 1. CurveFilterSamplingRate has another path than on
// import, where it sits in SamplingPanel. The bake range starts as 1 to 200 in steps of 1.
const SkeletonRow kExportCommonOptions[] = {
    {"PlugInGrp", "PlugInUIWidth", SK::Integer, "Plugin UI Width", "500", kOptSE},
    {"PlugInGrp", "PlugInUIHeight", SK::Integer, "Plugin UI Height", "500", kOptSE},
    {"PlugInGrp", "PlugInUIXpos", SK::Integer, "Plugin UI X Position", "100", kOptSE},
    {"PlugInGrp", "PlugInUIYpos", SK::Integer, "Plugin UI Y Position", "100", kOptSE},
    {"PlugInGrp", "UILIndex", SK::Enum, "UI language", "0", kOptSE, 0, kSkeletonLanguages},
    {"PlugInGrp", "PluginProductFamily", SK::String, "Plugin product family", "", kOptVSE},
    {"PlugInGrp", "PresetSelected", SK::String, "Preset Selected", "", kOptSE},
    {"PlugInGrp", "UseTmpFilePeripheral", SK::Bool, "Use Offload Peripheral", "0", kOptE},
    {"AdvOptGrp|UnitsGrp", "TotalUnitsScale", SK::TextLine, "Total Units Scale", nullptr, kOptVSE},
    {"AdvOptGrp|UnitsGrp", "DynamicScaleConversion", SK::Bool, "Automatic", "1", kOptVSE, kSkeletonDynamicFlag},
    {"AdvOptGrp|UnitsGrp", "UnitsSelector", SK::Enum, "Scene units converted to", "0", kOptVSE, eKFbxUiOff},
    {"AdvOptGrp|UnitsGrp", "UnitsScale", SK::Number, "Unit Scale Factor", "1", kOptE},
    {"AdvOptGrp|UnitsGrp", "MasterScale", SK::Number, "Additional Scale Factor", "1", kOptE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStart", SK::Integer, "Start", "1", kOptVSE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameEnd", SK::Integer, "End", "200", kOptVSE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStep", SK::Integer, "Step", "1", kOptVSE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "ResampleAnimationCurves", SK::Bool, "Resample All", "0", kOptVSE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStartNoReset", SK::Bool, "Bake Frame Start No Reset", "0",
     kOptE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameEndNoReset", SK::Bool, "Bake Frame End No Reset", "0",
     kOptE},
    {"IncludeGrp|Animation|BakeComplexAnimation", "BakeFrameStepNoReset", SK::Bool, "Bake Frame Step No Reset", "0",
     kOptE},
    {"IncludeGrp|Animation", "CurveFilter", SK::Bool, "Curve Filters", "0", kOptVSE, eKFbxUiBG},
    {"IncludeGrp|Animation|CurveFilter", "CurveFilterApplyCstKeyRed", SK::Bool, "Constant Key Reducer", "0", kOptVSE,
     eKFbxUiBG},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterSamplingRate", SK::Number,
     "Resampling Rate (fps)", "30", kOptE},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedTPrec", SK::Number,
     "Translation Precision", "0.00009", kOptVSE, 0, nullptr, true, 0.0, 1.0},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedRPrec", SK::Number,
     "Rotation Precision", "0.009", kOptVSE, 0, nullptr, true, 0.0, 1.0},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedSPrec", SK::Number,
     "Scaling Precision", "0.004", kOptVSE, 0, nullptr, true, 0.0, 1.0},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "CurveFilterCstKeyRedOPrec", SK::Number,
     "Other Precision", "0.009", kOptVSE, 0, nullptr, true, 0.0, 1.0},
    {"IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "AutoTangentsOnly", SK::Bool, "Auto tangents only",
     "1", kOptVSE},
    {"IncludeGrp|Animation|ExtraGrp", "UseSceneName", SK::Bool, "Use scene name", "0", kOptVSE},
    {"IncludeGrp|Animation|ExtraGrp", "RemoveSingleKey", SK::Bool, "Remove single key", "0", kOptVSE},
    {"IncludeGrp", "BindPose", SK::Bool, "Bind Pose", "1", kOptSE},
    {"IncludeGrp", "PivotToNulls", SK::Bool, "Pivot To Null", "0", kOptSE},
    {"IncludeGrp|EmbedTextureGrp", "EmbedTexture", SK::Bool, "Embed Media", "0", kOptVSE},
    {"IncludeGrp|CameraGrp", "Camera", SK::Bool, "Cameras", "1", kOptVSE},
    {"IncludeGrp|LightGrp", "Light", SK::Bool, "Lights", "1", kOptVSE},
    {"IncludeGrp|Animation|Deformation", "Skins", SK::Bool, "Skins", "1", kOptVSE},
    {"AdvOptGrp|UI", "ShowWarningsManager", SK::Bool, "Show Warning Manager", "1", kOptVSE},
    {"AdvOptGrp|UI", "GenerateLogData", SK::Bool, "Generate Log Data", "1", kOptVSE},
    {"AdvOptGrp|UI", "PluginVersionsURL", SK::String, "Plugin Versions URL", "", kOptSE},
    {"AdvOptGrp|UI", "ShowUIMode", SK::Bool, "Show UI", "1", kOptE},
    {"AdvOptGrp|Cache", "CacheSize", SK::Integer, "Cache size", "8", kOptE},
};

// String shares the default case with Group, which AddSkeletonRow handles before it would ask for
// a type. A new kind without a case of its own would therefore become a KString option.
KFbxDataType SkeletonDataType(const KFbxIOSettings& settings, SkeletonKind kind) {
  switch (kind) {
    case SK::Bool: return KFbxGetBuiltInDataType(eDTBool);
    case SK::Integer: return KFbxGetBuiltInDataType(eDTInteger);
    case SK::Number: return KFbxGetBuiltInDataType(eDTNumber);
    case SK::Enum: return KFbxGetBuiltInDataType(eDTEnum);
    case SK::TextLine: return KFbxGetBuiltInDataType(eDTTextLine);
    case SK::Warning:
    case SK::Presets:
    case SK::Statistics: {
      // Registered types, looked up by name; the null type when missing.
      const char* name = kind == SK::Warning ? "Warning" : kind == SK::Presets ? "Presets" : "Statistics";
      // Settings without a manager get the null type here as well.
      KFbxKitManager* manager = settings.GetManager();
      return manager ? manager->FindDataType(name) : KFbxDataType();
    }
    default: return KFbxGetBuiltInDataType(eDTKString);
  }
}

// Adds one row below the named root. When the entry is already there, a group only has its extra
// flags switched on again and an option is left untouched, so a second run doesn't reset values.
void AddSkeletonRow(KFbxIOSettings& settings, const char* rootName, const SkeletonRow& row) {
  // Each test masks one bit: for kOptSE, which is 3, the test with 4 gives false and those with 2
  // and 1 give true.
  const bool visible = row.vse & kOptV, saved = row.vse & kOptS, enabled = row.vse & kOptE;
  // Root "Import" with parent "IncludeGrp|Animation" gives "Import|IncludeGrp|Animation". An empty
  // parent gives plain "Import"; a bar at the end would make FindOption look for one more, empty
  // name.
  const std::string path = *row.parent ? std::string(rootName) + "|" + row.parent : std::string(rootName);
  KFbxProperty parent = settings.FindOption(path.c_str());
  // The row is dropped without a sign, and later rows that name it as their parent are then
  // dropped too. A mistyped parent shows up only as missing options.
  if (!parent.IsValid()) return;
  if (row.kind == SK::Group) {
    KFbxProperty group = settings.AddGroup(parent, row.name, row.label, visible, saved, enabled);
    if (group.IsValid() && row.flags) group.ModifyFlag(row.flags, true);
    return;
  }
  // Without this test AddOption would answer the existing option, and the items, limits and flags
  // further down would be applied to it again.
  if (parent.FindChild(row.name).IsValid()) return;
  KFbxProperty option;
  if (!row.value) {
    // The type code 0 has no effect, because AddOption uses the code only with a non-null value.
    option = settings.AddOption(parent, row.name, SkeletonDataType(settings, row.kind), row.label, nullptr, 0, visible,
                                saved, enabled);
  } else if (row.kind == SK::Bool) {
    // Only the first character counts: "1" gives true, any other text false.
    const bool value = row.value[0] == '1';
    option = settings.AddOption(parent, row.name, SkeletonDataType(settings, row.kind), row.label, &value, eKFbxBool,
                                visible, saved, enabled);
  } else if (row.kind == SK::Integer || row.kind == SK::Enum) {
    // The width is fixed because AddOption receives just an address and a code, so the variable
    // must match that code. The Take row's "-1" gives -1, meaning no selection.
    const int32_t value = int32_t(std::strtol(row.value, nullptr, 10));
    option = settings.AddOption(parent, row.name, SkeletonDataType(settings, row.kind), row.label, &value,
                                row.kind == SK::Enum ? eKFbxEnum : eKFbxInteger, visible, saved, enabled);
  } else if (row.kind == SK::Number) {
    const double value = KFbxParseDouble(row.value);
    option = settings.AddOption(parent, row.name, SkeletonDataType(settings, row.kind), row.label, &value, eKFbxNumber,
                                visible, saved, enabled);
  } else {
    // Reached by String, TextLine and Warning rows that have a default. The address passed is that
    // of a KString, not of its characters, which is also what GetStringOption reads with this
    // code.
    const KString value(row.value);
    option = settings.AddOption(parent, row.name, SkeletonDataType(settings, row.kind), row.label, &value, eKFbxString,
                                visible, saved, enabled);
  }
  if (!option.IsValid()) return;
  // The default index was stored before this point, so MergeMode holds index 1 while its list is
  // still empty. Nothing here checks that the index fits the items; the table has to get that
  // right.
  if (row.items) {
    const std::string items = row.items;
    // For "Scene|File|Custom", 17 characters long, from runs 0, 6, 11 and then 18, which ends the
    // loop after three items. The test allows from to equal the size, so a text ending in a bar
    // would add an empty last item.
    for (size_t from = 0; from <= items.size();) {
      size_t bar = items.find('|', from);
      if (bar == std::string::npos) bar = items.size();
      option.AddEnumValue(items.substr(from, bar - from).c_str());
      from = bar + 1;
    }
  }
  // Comes after the default was stored, as in AddRangedOption, but always sets both bounds.
  if (row.ranged) option.SetLimits(row.minimum, row.maximum);
  if (row.flags) option.ModifyFlag(row.flags, true);
}

// Taking the array by reference lets N come from the table itself, so a row can be added without a
// count to update. Rows go in from top to bottom, which the parent-first order of the tables
// relies on.
template <size_t N> void AddSkeletonRows(KFbxIOSettings& settings, const char* rootName, const SkeletonRow (&rows)[N]) {
  for (const SkeletonRow& row : rows)
    AddSkeletonRow(settings, rootName, row);
}

// The name serves as the label too. This has to run before any row of that root, since the rows'
// paths begin with it.
void AddRoot(KFbxIOSettings& settings, const char* rootName) {
  KFbxProperty root = settings.AddRootGroup(rootName, rootName);
  if (root.IsValid()) root.ModifyFlag(kSkeletonRootFlag, true);
}

// One row for both roots, giving "Import|AdvOptGrp|FileFormat" and "Export|AdvOptGrp|FileFormat".
// It depends on the AdvOptGrp row of the group tables, and kOptE makes it hidden and not saved.
const SkeletonRow kFileFormatGroup = {"AdvOptGrp", "FileFormat", SK::Group, "File Format", nullptr, kOptE};

}  // namespace

// Adds the skeleton of one root; ConstructProperties calls it for import, then for export. The
// order of the three steps matters: the common options and the file format group name parents that
// the first step creates, and would be skipped if they came earlier.
void KFbxKitManager::AddIOSettingsGroups(KFbxIOSettings& settings, bool import) {
  if (import) {
    AddImportGroups(settings);
    AddImportCommonOptions(settings);
    AddImportFileFormatGroup(settings);
  } else {
    AddExportGroups(settings);
    AddExportCommonOptions(settings);
    AddExportFileFormatGroup(settings);
  }
}

// The root goes first: without it FindOption("Import") answers an invalid property and every row
// of the table is skipped.
void KFbxKitManager::AddImportGroups(KFbxIOSettings& settings) {
  AddRoot(settings, "Import");
  AddSkeletonRows(settings, "Import", kImportGroups);
}

// Also creates the options BakeComplexAnimation and Deformation, which AddExportCommonOptions
// needs as parents.
void KFbxKitManager::AddExportGroups(KFbxIOSettings& settings) {
  AddRoot(settings, "Export");
  AddSkeletonRows(settings, "Export", kExportGroups);
}

// Each parent named in this table comes from AddImportGroups or from an earlier row, so on a tree
// without those groups this adds nothing.
void KFbxKitManager::AddImportCommonOptions(KFbxIOSettings& settings) {
  AddSkeletonRows(settings, "Import", kImportCommonOptions);
}

// Relies on AddExportGroups in the same way; the curve filter options also rely on rows higher up
// in their own table.
void KFbxKitManager::AddExportCommonOptions(KFbxIOSettings& settings) {
  AddSkeletonRows(settings, "Export", kExportCommonOptions);
}

void KFbxKitManager::AddImportFileFormatGroup(KFbxIOSettings& settings) {
  AddSkeletonRow(settings, "Import", kFileFormatGroup);
}

void KFbxKitManager::AddExportFileFormatGroup(KFbxIOSettings& settings) {
  AddSkeletonRow(settings, "Export", kFileFormatGroup);
}

// Without a registry the tree keeps just the skeleton, and lookups of format options then give the
// callers' defaults.
void KFbxKitManager::FillReaderIOSettings(KFbxIOSettings* settings) {
  if (mIOFormatRegistry) mIOFormatRegistry->FillReaderIOSettings(settings);
}

// In ConstructProperties this is the last step, so both skeletons and whatever the readers added
// are there by now.
void KFbxKitManager::FillWriterIOSettings(KFbxIOSettings* settings) {
  if (mIOFormatRegistry) mIOFormatRegistry->FillWriterIOSettings(settings);
}
