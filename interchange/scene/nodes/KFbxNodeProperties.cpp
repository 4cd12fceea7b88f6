// The node's property table and its construction, in the order in which the
// properties are created (the member order of the handles differs).

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// Selects the branch of InitRow that turns a row's doubles into a value of the right C++ type. It
// is separate from the data type because several of those share one value form: eDTVector and
// eDTLclRotation both go through eVector.
enum EKind { eVector, eNumber, eBool, eInteger, eEnum, eObject };

// A null entry closes each text list, since the rows carry no length. An enum value is a position
// in its list, so inserting or reordering texts changes what a number selects: here 0 is "OFF" and
// 3 is "Slerp".
const char* const kQuaternionModes[] = {"OFF", "Classic", "Auto", "Slerp", "Squad", nullptr};
const char* const kRotationOrders[] = {"Euler XYZ", "Euler XZY", "Euler YZX",   "Euler YXZ",
                                       "Euler ZXY", "Euler ZYX", "Spheric XYZ", nullptr};
const char* const kInheritTypes[] = {"RrSs", "RSrs", "Rrs", nullptr};

struct PropertyRow {
  const char* name;
  EKFbxBuiltInDataType type;
  EKind kind;
  double x, y, z;  // default (x alone for scalars)
  // Zero in the rows built by the macros; the three "Lcl" rows and "Visibility" pass eKFbxKeyable.
  uint32_t flags;
  const char* const* enumTexts;
  // A pointer to member, so that one constant table serves every node; InitRow applies it to the
  // node at hand.
  KFbxProperty KFbxNode::*member;
};

#define VEC(name, member, x, y, z) \
  { name, eDTVector, eVector, x, y, z, 0, nullptr, &KFbxNode::member }
#define NUM(name, member, v) \
  { name, eDTNumber, eNumber, v, 0, 0, 0, nullptr, &KFbxNode::member }
#define BOOL(name, member, v) \
  { name, eDTBool, eBool, v, 0, 0, 0, nullptr, &KFbxNode::member }
#define ENUM(name, member, texts) \
  { name, eDTEnum, eEnum, 0, 0, 0, 0, texts, &KFbxNode::member }
// Expands to three rows by joining literals and pasting tokens: XYZ_BOOL("RotationMin",
// RotationMin) gives "RotationMinX" with the handle RotationMinX, then Y and Z. The vector row
// "RotationMin" is a property of its own beside them.
#define XYZ_BOOL(prefix, member) \
  BOOL(prefix "X", member##X, 0), BOOL(prefix "Y", member##Y, 0), BOOL(prefix "Z", member##Z, 0)
#define XYZ_NUM(prefix, member) \
  NUM(prefix "X", member##X, 0), NUM(prefix "Y", member##Y, 0), NUM(prefix "Z", member##Z, 0)

// Row order is creation order, so the place of a new row matters as well as its presence. The
// vector limits default to (0, 0, 0) except "ScalingMax" at (1, 1, 1), and ENUM rows start at 0,
// the first text of their list.
const PropertyRow kRows[] = {
    ENUM("QuaternionInterpolate", QuaternionInterpolate, kQuaternionModes),
    VEC("RotationOffset", RotationOffset, 0, 0, 0),
    VEC("RotationPivot", RotationPivot, 0, 0, 0),
    VEC("ScalingOffset", ScalingOffset, 0, 0, 0),
    VEC("ScalingPivot", ScalingPivot, 0, 0, 0),
    BOOL("TranslationActive", TranslationActive, 0),
    VEC("TranslationMin", TranslationMin, 0, 0, 0),
    VEC("TranslationMax", TranslationMax, 0, 0, 0),
    XYZ_BOOL("TranslationMin", TranslationMin),
    XYZ_BOOL("TranslationMax", TranslationMax),
    ENUM("RotationOrder", RotationOrder, kRotationOrders),
    BOOL("RotationSpaceForLimitOnly", RotationSpaceForLimitOnly, 0),
    XYZ_NUM("RotationStiffness", RotationStiffness),
    NUM("AxisLen", AxisLen, 10.0),
    VEC("PreRotation", PreRotation, 0, 0, 0),
    VEC("PostRotation", PostRotation, 0, 0, 0),
    BOOL("RotationActive", RotationActive, 0),
    VEC("RotationMin", RotationMin, 0, 0, 0),
    VEC("RotationMax", RotationMax, 0, 0, 0),
    XYZ_BOOL("RotationMin", RotationMin),
    XYZ_BOOL("RotationMax", RotationMax),
    ENUM("InheritType", InheritType, kInheritTypes),
    BOOL("ScalingActive", ScalingActive, 0),
    VEC("ScalingMin", ScalingMin, 0, 0, 0),
    VEC("ScalingMax", ScalingMax, 1, 1, 1),
    XYZ_BOOL("ScalingMin", ScalingMin),
    XYZ_BOOL("ScalingMax", ScalingMax),
    VEC("GeometricTranslation", GeometricTranslation, 0, 0, 0),
    VEC("GeometricRotation", GeometricRotation, 0, 0, 0),
    VEC("GeometricScaling", GeometricScaling, 1, 1, 1),
    XYZ_NUM("MinDampRange", MinDampRange),
    XYZ_NUM("MaxDampRange", MaxDampRange),
    XYZ_NUM("MinDampStrength", MinDampStrength),
    XYZ_NUM("MaxDampStrength", MaxDampStrength),
    XYZ_NUM("PreferedAngle", PreferedAngle),
    {"LookAtProperty", eDTObject, eObject, 0, 0, 0, 0, nullptr, &KFbxNode::LookAtProperty},
    {"UpVectorProperty", eDTObject, eObject, 0, 0, 0, 0, nullptr, &KFbxNode::UpVectorProperty},
    BOOL("Show", Show, 1),
    BOOL("NegativePercentShapeSupport", NegativePercentShapeSupport, 1),
    {"DefaultAttributeIndex", eDTInteger, eInteger, -1, 0, 0, 0, nullptr, &KFbxNode::DefaultAttributeIndex},
    BOOL("Freeze", Freeze, 0),
    BOOL("LODBox", LODBox, 0),
    {"Lcl Translation", eDTLclTranslation, eVector, 0, 0, 0, eKFbxKeyable, nullptr, &KFbxNode::LclTranslation},
    {"Lcl Rotation", eDTLclRotation, eVector, 0, 0, 0, eKFbxKeyable, nullptr, &KFbxNode::LclRotation},
    {"Lcl Scaling", eDTLclScaling, eVector, 1, 1, 1, eKFbxKeyable, nullptr, &KFbxNode::LclScaling},
    {"Visibility", eDTVisibility, eNumber, 1.0, 0, 0, eKFbxKeyable, nullptr, &KFbxNode::Visibility},
    {"Visibility Inheritance", eDTVisibilityInheritance, eBool, 1, 0, 0, 0, nullptr, &KFbxNode::VisibilityInheritance},
};

#undef VEC
#undef NUM
#undef BOOL
#undef ENUM
#undef XYZ_BOOL
#undef XYZ_NUM

// Counts rows after macro expansion, where an XYZ line gives three, and stops the build when a row
// is added or dropped without changing the number.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 71, "the node creates 71 properties");

void InitRow(KFbxNode& node, const PropertyRow& row, bool force) {
  KFbxProperty& handle = node.*row.member;
  const KFbxDataType& type = KFbxGetBuiltInDataType(row.type);
  switch (row.kind) {
    case eVector: {
      const KFbxVector4 value(row.x, row.y, row.z);
      KFbxPropertyVector::Init(handle, &node, row.name, type, &value, force, row.flags);
      break;
    }
    case eNumber: {
      const double value = row.x;
      KFbxPropertyNumber::Init(handle, &node, row.name, type, &value, force, row.flags);
      break;
    }
    case eBool: {
      const bool value = row.x != 0.0;
      KFbxPropertyBool::Init(handle, &node, row.name, type, &value, force, row.flags);
      break;
    }
    case eInteger:
    case eEnum: {
      // Exact for the whole numbers in the table, such as -1.0 to -1 for "DefaultAttributeIndex".
      // That row has null enumTexts, which lets one call serve plain integers and enums alike.
      const int32_t value = int32_t(row.x);
      KFbxInitProperty(handle, &node, row.name, type, eKFbxInteger, &value, force, row.flags, row.enumTexts);
      break;
    }
    // Object rows have no default to offer, so a null value pointer is passed and the row's x, y
    // and z stay unread.
    case eObject: KFbxInitProperty(handle, &node, row.name, type, eKFbxReference, nullptr, force, row.flags); break;
  }
}

}  // namespace

bool KFbxNode::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  KFbxProperty root = RootProperty();
  // The begin and end calls bracket the whole loop and nothing returns between them; a new early
  // exit there would leave the name index open.
  root.GetRef().BeginNameIndex();
  for (const PropertyRow& row : kRows)
    InitRow(*this, row, firstOfClass);
  root.GetRef().EndNameIndex();
  return true;
}
