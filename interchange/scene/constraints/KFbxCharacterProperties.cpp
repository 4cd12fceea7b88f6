// The character's solver properties and the legacy parameter table, as data.
#include "interchange/scene/constraints/KFbxCharacter.h"

#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

enum CharacterPropertyKind { kCpObject, kCpInteger, kCpEnum, kCpBool, kCpNumber, kCpVector };

constexpr uint32_t kCpAnimatable = 0x01;
constexpr uint32_t kCpNotSaved = 0x20;
constexpr uint32_t kCpHidden = 0x40;

const char* const kCpPosture[] = {"Biped", "Quadruped", nullptr};
const char* const kCpOffAutoUser[] = {"Off", "Auto", "User", nullptr};
const char* const kCpAutoUser[] = {"Auto", "User", nullptr};
const char* const kCpRollExtraction[] = {"Relative", "Absolute", nullptr};
const char* const kCpFloorPivot[] = {"Auto", "Ankle", "Toes", nullptr};
const char* const kCpHipsTranslation[] = {"World Rigid", "Body Rigid", nullptr};
const char* const kCpFootContactType[] = {"Normal", "Ankle", "ToeBase", "Hoof", nullptr};
const char* const kCpHandContactType[] = {"Normal", "Wrist", "FingerBase", "Hoof", nullptr};
const char* const kCpFingerContactMode[] = {"Sticky", "Spread", "Sticky & Spread", nullptr};
const char* const kCpContactBehaviour[] = {"Never Sync", "Sync On Key", "Always Sync", nullptr};

struct CharacterPropertySpec {
  std::string name;
  CharacterPropertyKind kind;
  double value;
  uint32_t flags;
  const char* const* enumTexts;
  bool noValue;
};

void CpAdd(std::vector<CharacterPropertySpec>& specs, std::initializer_list<const char*> names,
           CharacterPropertyKind kind, double value, uint32_t flags = 0, const char* const* texts = nullptr,
           bool noValue = false) {
  for (const char* name : names)
    specs.push_back({name, kind, value, flags, texts, noValue});
}

const std::vector<CharacterPropertySpec>& CharacterPropertySpecs() {
  static const std::vector<CharacterPropertySpec> specs = [] {
    std::vector<CharacterPropertySpec> s;
    CpAdd(s, {"SourceObject", "DestinationObject", "Actor", "Character", "ControlSet"}, kCpObject, 0.0);
    CpAdd(s, {"PullIterationCount"}, kCpInteger, 10.0);
    CpAdd(s, {"Posture"}, kCpEnum, 0.0, 0, kCpPosture);
    CpAdd(s, {"ForceActorSpace"}, kCpBool, 0.0);
    CpAdd(s, {"ScaleCompensation"}, kCpNumber, 100.0, kCpAnimatable);
    CpAdd(s, {"ScaleCompensationMode"}, kCpEnum, 1.0, 0, kCpOffAutoUser);
    for (const char* name : {"HipsHeightCompensation", "AnkleHeightCompensation", "AnkleProximityCompensation"}) {
      CpAdd(s, {name}, kCpNumber, 0.0, kCpAnimatable);
      s.push_back({std::string(name) + "Mode", kCpEnum, 1.0, 0, kCpOffAutoUser, false});
    }
    CpAdd(s, {"MassCenterCompensation"}, kCpNumber, 80.0, kCpAnimatable);
    CpAdd(s, {"ApplyLimits"}, kCpBool, 0.0);
    CpAdd(s, {"ChestReduction", "CollarReduction", "NeckReduction", "HeadReduction"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"ReachActorLeftAnkle", "ReachActorRightAnkle"}, kCpNumber, 1.0, kCpAnimatable);
    CpAdd(s,
          {"ReachActorLeftKnee", "ReachActorRightKnee", "ReachActorChest", "ReachActorHead", "ReachActorLeftWrist",
           "ReachActorRightWrist", "ReachActorLeftElbow", "ReachActorRightElbow", "ReachActorLeftFingerBase",
           "ReachActorRightFingerBase", "ReachActorLeftToesBase", "ReachActorRightToesBase",
           "ReachActorLeftFingerBaseRotation", "ReachActorRightFingerBaseRotation", "ReachActorLeftToesBaseRotation",
           "ReachActorRightToesBaseRotation"},
          kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"ReachActorLeftAnkleRotation", "ReachActorRightAnkleRotation"}, kCpNumber, 1.0, kCpAnimatable);
    CpAdd(s,
          {"ReachActorHeadRotation", "ReachActorLeftWristRotation", "ReachActorRightWristRotation",
           "ReachActorChestRotation", "ReachActorLowerChestRotation"},
          kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"HipsTOffset", "ChestTOffset"}, kCpVector, 0.0, kCpAnimatable);
    for (const char* name : {"LeftUpLegRoll", "LeftLegRoll", "RightUpLegRoll", "RightLegRoll", "LeftArmRoll",
                             "LeftForeArmRoll", "RightArmRoll", "RightForeArmRoll"}) {
      CpAdd(s, {name}, kCpNumber, 0.6, kCpAnimatable);
      s.push_back({std::string(name) + "Mode", kCpBool, 0.0, 0, nullptr, false});
    }
    CpAdd(s, {"RollExtractionMode"}, kCpEnum, 0.0, 0, kCpRollExtraction);
    CpAdd(s, {"FootFloorContact", "FootAutomaticToes"}, kCpBool, 0.0);
    CpAdd(s, {"FootFloorPivot"}, kCpEnum, 0.0, 0, kCpFloorPivot);
    const double contactDefaults[] = {0.0, 4.5, 13.0, 7.0, 5.0, 5.0, 100.0};
    const char* const footNames[] = {"FootBottomToAnkle", "FootBackToAnkle", "FootMiddleToAnkle", "FootFrontToMiddle",
                                     "FootInToAnkle",     "FootOutToAnkle",  "FootContactSize"};
    for (int i = 0; i < 7; ++i)
      CpAdd(s, {footNames[i]}, kCpNumber, contactDefaults[i]);
    CpAdd(s, {"FootContactStiffness", "FootFingerContactRollStiffness"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"HandFloorContact", "HandAutomaticFingers"}, kCpBool, 0.0);
    CpAdd(s, {"HandFloorPivot"}, kCpEnum, 0.0, 0, kCpFloorPivot);
    const char* const handNames[] = {"HandBottomToWrist", "HandBackToWrist", "HandMiddleToWrist", "HandFrontToMiddle",
                                     "HandInToWrist",     "HandOutToWrist",  "HandContactSize"};
    for (int i = 0; i < 7; ++i)
      CpAdd(s, {handNames[i]}, kCpNumber, contactDefaults[i]);
    CpAdd(s, {"HandContactStiffness", "HandFingerContactRollStiffness"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s,
          {"CtrlPullLeftToeBase", "CtrlPullLeftFoot", "CtrlPullLeftKnee", "CtrlPullRightToeBase", "CtrlPullRightFoot",
           "CtrlPullRightKnee", "CtrlPullLeftFingerBase"},
          kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"CtrlPullLeftHand"}, kCpNumber, 1.0, kCpAnimatable);
    CpAdd(s, {"CtrlPullLeftElbow", "CtrlPullRightFingerBase"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"CtrlPullRightHand"}, kCpNumber, 1.0, kCpAnimatable);
    CpAdd(s,
          {"CtrlPullRightElbow", "CtrlChestPullLeftHand", "CtrlChestPullRightHand", "CtrlPullHead",
           "CtrlResistHipsPosition"},
          kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"CtrlEnforceGravity"}, kCpNumber, 0.6, kCpAnimatable);
    CpAdd(s, {"CtrlResistHipsOrientation", "CtrlResistChestPosition", "CtrlResistChestOrientation"}, kCpNumber, 0.0,
          kCpAnimatable);
    CpAdd(s,
          {"CtrlResistLeftCollar", "CtrlResistRightCollar", "CtrlResistLeftKnee", "CtrlResistMaximumExtensionLeftKnee",
           "CtrlResistCompressionFactorLeftKnee", "CtrlResistRightKnee", "CtrlResistMaximumExtensionRightKnee",
           "CtrlResistCompressionFactorRightKnee", "CtrlResistLeftElbow", "CtrlResistMaximumExtensionLeftElbow",
           "CtrlResistCompressionFactorLeftElbow", "CtrlResistRightElbow", "CtrlResistMaximumExtensionRightElbow",
           "CtrlResistCompressionFactorRightElbow"},
          kCpNumber, 0.5, kCpAnimatable);
    CpAdd(s, {"CtrlSpineStiffness", "CtrlNeckStiffness"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"MirrorMode"}, kCpBool, 0.0);
    CpAdd(s, {"ShoulderCorrection"}, kCpNumber, 0.0, kCpAnimatable);
    CpAdd(s, {"LeftKneeKillPitch", "RightKneeKillPitch", "LeftElbowKillPitch", "RightElbowKillPitch"}, kCpBool, 0.0);
    CpAdd(s, {"HipsTranslationMode"}, kCpEnum, 0.0, 0, kCpHipsTranslation);
    CpAdd(s, {"WriteReference"}, kCpBool, 0.0);
    CpAdd(s, {"SyncMode"}, kCpBool, 0.0, kCpHidden, nullptr, true);
    CpAdd(s, {"Damping"}, kCpNumber, 0.0, kCpAnimatable);
    struct Moded {
      const char* name;
      const char* const* texts;
      double mode;
    };
    const Moded moded[] = {
        {"OrientationDamping", kCpOffAutoUser, 1.0},    {"DisplacementDamping", kCpOffAutoUser, 1.0},
        {"DisplacementMemory", kCpAutoUser, 0.0},       {"HipsDisplacementDamping", kCpAutoUser, 0.0},
        {"AnkleDisplacementDamping", kCpAutoUser, 0.0}, {"WristDisplacementDamping", kCpAutoUser, 0.0},
    };
    auto addModed = [&s](const Moded* list, size_t count) {
      for (const Moded* m = list; m != list + count; ++m) {
        CpAdd(s, {m->name}, kCpNumber, 0.0, kCpAnimatable);
        s.push_back({std::string(m->name) + "Mode", kCpEnum, m->mode, 0, m->texts, false});
      }
    };
    addModed(moded, std::size(moded));
    CpAdd(s, {"Stabilization"}, kCpNumber, 0.0, kCpAnimatable);
    const Moded stabilization[] = {
        {"AnkleStabilizationTime", kCpAutoUser, 0.0},
        {"AnkleStabilizationPerimeter", kCpAutoUser, 0.0},
        {"AnkleStabilizationAngularPerimeter", kCpOffAutoUser, 1.0},
        {"AnkleStabilizationFloorProximity", kCpOffAutoUser, 1.0},
        {"AnkleStabilizationDamping", kCpOffAutoUser, 0.0},
        {"AnkleStabilizationRecoveryTime", kCpOffAutoUser, 1.0},
    };
    addModed(stabilization, std::size(stabilization));
    for (const char* side : {"LeftHand", "RightHand", "LeftFoot", "RightFoot"})
      for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Pinky", "ExtraFinger"})
        s.push_back({std::string(side) + finger + "Tip", kCpNumber, 0.5, 0, nullptr, false});
    CpAdd(s, {"FingerSolving"}, kCpBool, 1.0);
    CpAdd(s, {"FootFingerContact"}, kCpBool, 0.0);
    CpAdd(s, {"FootContactType"}, kCpEnum, 0.0, 0, kCpFootContactType);
    CpAdd(s, {"FootFingerContactMode"}, kCpEnum, 1.0, 0, kCpFingerContactMode);
    CpAdd(s, {"HandFingerContact"}, kCpBool, 0.0);
    CpAdd(s, {"HandContactType"}, kCpEnum, 0.0, 0, kCpHandContactType);
    CpAdd(s, {"HandFingerContactMode"}, kCpEnum, 1.0, 0, kCpFingerContactMode);
    CpAdd(s, {"ContactBehaviour"}, kCpEnum, 0.0, 0, kCpContactBehaviour);
    CpAdd(s, {"ZovVersion"}, kCpNumber, 1.0);
    CpAdd(s, {"Characterize"}, kCpBool, 1.0);
    CpAdd(s, {"LockXForm", "LockPick"}, kCpBool, 0.0, kCpNotSaved);
    return s;
  }();
  return specs;
}

// ---- legacy parameter table ----

struct CharacterParameterRow {
  std::string legacy, mode, value;
  int component, kind;
};

const std::vector<CharacterParameterRow>& CharacterParameterRows() {
  static const std::vector<CharacterParameterRow> rows = [] {
    std::vector<CharacterParameterRow> r;
    // value = legacy name, no mode, component 0.
    auto plain = [&](std::initializer_list<const char*> names, int kind) {
      for (const char* n : names)
        r.push_back({n, "", n, 0, kind});
    };
    // mode = legacy name + "Mode", value = legacy name.
    auto moded = [&](std::initializer_list<const char*> names, int kind) {
      for (const char* n : names)
        r.push_back({n, std::string(n) + "Mode", n, 0, kind});
    };
    // mode = legacy name, no value.
    auto modeOnly = [&](std::initializer_list<const char*> names, int kind) {
      for (const char* n : names)
        r.push_back({n, n, "", 0, kind});
    };
    auto row = [&](const char* legacy, const char* mode, const char* value, int component, int kind) {
      r.push_back({legacy, mode, value, component, kind});
    };
    // "Param" rows: value is the name without the prefix.
    auto param = [&](std::initializer_list<const char*> names) {
      for (const char* n : names)
        r.push_back({n, "", n + 5, 0, 1});
    };
    plain({"PullIterationCount"}, 6);
    plain({"Posture"}, 5);
    modeOnly({"ForceActorSpace"}, 0);
    moded({"ScaleCompensation"}, 6);
    moded({"HipsHeightCompensation", "AnkleHeightCompensation", "AnkleProximityCompensation"}, 3);
    plain({"MassCenterCompensation"}, 6);
    modeOnly({"ApplyLimits"}, 0);
    plain({"ChestReduction", "CollarReduction", "NeckReduction", "HeadReduction"}, 1);
    param({"ParamFootContactStiffness", "ParamHandContactStiffness", "ParamFootFingerContactRollStiffness",
           "ParamHandFingerContactRollStiffness"});
    plain({"ReachActorLeftAnkle", "ReachActorRightAnkle", "ReachActorLeftKnee", "ReachActorRightKnee",
           "ReachActorChest", "ReachActorHead", "ReachActorLeftWrist", "ReachActorRightWrist", "ReachActorLeftElbow",
           "ReachActorRightElbow", "ReachActorRightFingerBase", "ReachActorLeftFingerBase", "ReachActorRightToesBase",
           "ReachActorLeftToesBase", "ReachActorRightFingerBaseRotation", "ReachActorLeftFingerBaseRotation",
           "ReachActorRightToesBaseRotation", "ReachActorLeftToesBaseRotation"},
          1);
    row("ReachActorLeftAnkleRotationRotation", "", "ReachActorLeftAnkleRotation", 0, 1);
    plain({"ReachActorRightAnkleRotation", "ReachActorHeadRotation", "ReachActorLeftWristRotation",
           "ReachActorRightWristRotation", "ReachActorChestRotation", "ReachActorLowerChestRotation"},
          1);
    for (const char* base : {"HipsTOffset", "ChestTOffset"})
      for (int c = 0; c < 3; ++c)
        r.push_back({std::string(base) + char('X' + c), "", base, c, 3});
    moded({"LeftUpLegRoll", "LeftLegRoll", "RightUpLegRoll", "RightLegRoll", "LeftArmRoll", "LeftForeArmRoll",
           "RightArmRoll", "RightForeArmRoll"},
          1);
    row("FloorContact", "FootFloorContact", "FootFloorContact", 0, 0);
    row("AutomaticToes", "FootAutomaticToes", "", 0, 0);
    plain({"RollExtractionMode"}, 5);
    row("FloorPivot", "", "FootFloorPivot", 0, 5);
    plain({"FootBottomToAnkle", "FootBackToAnkle", "FootMiddleToAnkle", "FootFrontToMiddle", "FootInToAnkle",
           "FootOutToAnkle"},
          3);
    row("ContactSize", "", "FootContactSize", 0, 6);
    row("HandFloorContact", "HandFloorContact", "HandFloorContact", 0, 0);
    row("AutomaticFingers", "HandAutomaticFingers", "", 0, 0);
    plain({"HandFloorPivot"}, 5);
    plain({"HandBottomToWrist", "HandBackToWrist", "HandMiddleToWrist", "HandFrontToMiddle", "HandInToWrist",
           "HandOutToWrist", "HandContactSize"},
          3);
    for (const char* side : {"LeftHand", "RightHand", "LeftFoot", "RightFoot"})
      for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Pinky", "ExtraFinger"}) {
        const std::string name = std::string(side) + finger + "Tip";
        r.push_back({name, "", name, 0, 3});
      }
    modeOnly({"FingerSolving"}, 0);
    row("FootFingerContact", "FootFingerContact", "FootFingerContact", 0, 0);
    plain({"FootContactType", "FootFingerContactMode"}, 5);
    row("HandFingerContact", "HandFingerContact", "HandFingerContact", 0, 0);
    plain({"HandContactType", "HandFingerContactMode"}, 5);
    plain({"CtrlPullLeftToeBase",
           "CtrlPullLeftFoot",
           "CtrlPullLeftKnee",
           "CtrlPullRightToeBase",
           "CtrlPullRightFoot",
           "CtrlPullRightKnee",
           "CtrlPullLeftFingerBase",
           "CtrlPullLeftHand",
           "CtrlPullLeftElbow",
           "CtrlPullRightFingerBase",
           "CtrlPullRightHand",
           "CtrlPullRightElbow",
           "CtrlChestPullLeftHand",
           "CtrlChestPullRightHand",
           "CtrlPullHead",
           "CtrlResistHipsPosition",
           "CtrlEnforceGravity",
           "CtrlResistHipsOrientation",
           "CtrlResistChestPosition",
           "CtrlResistChestOrientation",
           "CtrlResistLeftCollar",
           "CtrlResistRightCollar",
           "CtrlResistLeftKnee",
           "CtrlResistMaximumExtensionLeftKnee",
           "CtrlResistCompressionFactorLeftKnee",
           "CtrlResistRightKnee",
           "CtrlResistMaximumExtensionRightKnee",
           "CtrlResistCompressionFactorRightKnee",
           "CtrlResistLeftElbow",
           "CtrlResistMaximumExtensionLeftElbow",
           "CtrlResistCompressionFactorLeftElbow",
           "CtrlResistRightElbow",
           "CtrlResistMaximumExtensionRightElbow",
           "CtrlResistCompressionFactorRightElbow"},
          1);
    param({"ParamCtrlSpineStiffness", "ParamCtrlNeckStiffness"});
    row("Mirror", "MirrorMode", "", 0, 0);
    plain({"ShoulderCorrection"}, 1);
    modeOnly({"LeftKneeKillPitch", "RightKneeKillPitch", "LeftElbowKillPitch", "RightElbowKillPitch"}, 0);
    plain({"HipsTranslationMode"}, 5);
    modeOnly({"WriteReference", "SyncMode"}, 0);
    plain({"Damping"}, 6);
    row("Orientation", "OrientationDampingMode", "OrientationDamping", 0, 2);
    row("Displacement", "DisplacementDampingMode", "DisplacementDamping", 0, 6);
    moded({"DisplacementMemory"}, 2);
    moded({"HipsDisplacementDamping", "AnkleDisplacementDamping", "WristDisplacementDamping"}, 6);
    plain({"Stabilization"}, 6);
    moded({"AnkleStabilizationTime"}, 2);
    moded({"AnkleStabilizationPerimeter"}, 3);
    moded({"AnkleStabilizationAngularPerimeter"}, 4);
    moded({"AnkleStabilizationFloorProximity"}, 3);
    moded({"AnkleStabilizationDamping", "AnkleStabilizationRecoveryTime"}, 2);
    plain({"ContactBehaviour"}, 0);
    return r;
  }();
  return rows;
}

const char* CpNameOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

void KFbxCharacter::ConstructSolverProperties(bool force) {
  const std::vector<CharacterPropertySpec>& specs = CharacterPropertySpecs();
  mSolverProperties.assign(specs.size(), KFbxProperty());
  for (size_t i = 0; i < specs.size(); ++i) {
    const CharacterPropertySpec& spec = specs[i];
    KFbxProperty& handle = mSolverProperties[i];
    const char* name = spec.name.c_str();
    switch (spec.kind) {
      case kCpObject:
        KFbxInitProperty(handle, this, name, KFbxGetBuiltInDataType(eDTObject), eKFbxReference, nullptr, force,
                         spec.flags);
        break;
      case kCpInteger: {
        const int32_t value = int32_t(spec.value);
        KFbxPropertyInteger::Init(handle, this, name, KFbxGetBuiltInDataType(eDTInteger), &value, force, spec.flags);
        break;
      }
      case kCpEnum: {
        const int32_t value = int32_t(spec.value);
        // Enumeration texts are shared with the class page: add them once.
        KFbxInitProperty(handle, this, name, KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, nullptr, force, spec.flags);
        if (handle.IsValid() && handle.GetEnumCount() == 0)
          for (const char* const* text = spec.enumTexts; text && *text; ++text)
            handle.AddEnumValue(*text);
        if (handle.IsValid() && force) handle.SetValue(&value, eKFbxEnum, false);
        break;
      }
      case kCpBool: {
        const bool value = spec.value != 0.0;
        if (spec.noValue)
          KFbxInitProperty(handle, this, name, KFbxGetBuiltInDataType(eDTBool), eKFbxBool, nullptr, force, 0);
        else
          KFbxPropertyBool::Init(handle, this, name, KFbxGetBuiltInDataType(eDTBool), &value, force, spec.flags);
        if (spec.noValue) handle.ModifyFlag(spec.flags, true);
        break;
      }
      case kCpNumber:
        KFbxPropertyNumber::Init(handle, this, name, KFbxGetBuiltInDataType(eDTNumber), &spec.value, force, spec.flags);
        break;
      case kCpVector: {
        const KFbxVector4 value(spec.value, spec.value, spec.value, 0.0);
        KFbxPropertyVector::Init(handle, this, name, KFbxGetBuiltInDataType(eDTVector), &value, force, spec.flags);
        break;
      }
    }
  }
}

int KFbxCharacter::GetSolverPropertyCount() { return int(CharacterPropertySpecs().size()); }

const char* KFbxCharacter::GetSolverPropertyName(int index) {
  if (index < 0 || index >= GetSolverPropertyCount()) return nullptr;
  return CharacterPropertySpecs()[size_t(index)].name.c_str();
}

KFbxProperty KFbxCharacter::GetSolverProperty(int index) const {
  if (index < 0 || size_t(index) >= mSolverProperties.size()) return KFbxProperty();
  return mSolverProperties[size_t(index)];
}

bool KFbxCharacter::GetParameter(int index, const char*& legacyName, const char*& valueProperty,
                                 const char*& modeProperty, int& unitKind, int& component) {
  const std::vector<CharacterParameterRow>& rows = CharacterParameterRows();
  if (index < 0 || size_t(index) >= rows.size()) return false;
  const CharacterParameterRow& row = rows[size_t(index)];
  legacyName = row.legacy.c_str();
  valueProperty = CpNameOrNull(row.value);
  modeProperty = CpNameOrNull(row.mode);
  unitKind = row.kind;
  component = row.component;
  return true;
}

bool KFbxCharacter::FindParameter(const char* legacyName, const char*& valueProperty, const char*& modeProperty,
                                  int& unitKind, int& component) {
  if (!legacyName) return false;
  for (const CharacterParameterRow& row : CharacterParameterRows())
    if (row.legacy == legacyName) {
      valueProperty = CpNameOrNull(row.value);
      modeProperty = CpNameOrNull(row.mode);
      unitKind = row.kind;
      component = row.component;
      return true;
    }
  return false;
}

bool KFbxCharacter::FindParameterByPropertyName(const char* propertyName, const char*& legacyName, int& unitKind) {
  if (!propertyName) return false;
  for (const CharacterParameterRow& row : CharacterParameterRows())
    if (!row.value.empty() && row.value == propertyName) {
      legacyName = row.legacy.c_str();
      unitKind = row.kind;
      return true;
    }
  return false;
}
