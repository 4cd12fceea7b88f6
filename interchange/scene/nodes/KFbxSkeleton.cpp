/*
 * Builds, resets and copies skeleton attributes, whose state is split between properties (color,
 * size, limb length) and plain members for the kind and for what has been set explicitly. The kind
 * governs the color: a change of kind updates the flag on the Color property, and SetLimbNodeColor
 * refuses kinds that have none. Code that changes both must therefore set the kind first.
 */
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {
constexpr uint32_t kSkeletonNotSaved = 0x20;
constexpr uint32_t kSkeletonHidden = 0x40;

bool SkeletonKindHasColor(int32_t kind) { return kind == eKFbxSkeletonLimb || kind == eKFbxSkeletonLimbNode; }
}  // namespace

KFbxClassHandle KFbxSkeleton::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSkeleton); }

KFbxSkeleton* KFbxSkeleton::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSkeleton>(ClassId(), manager, name);
}

KFbxSkeleton* KFbxSkeleton::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSkeleton>(ClassId(), container, name);
}

bool KFbxSkeleton::ConstructProperties(bool firstOfClass) {
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  const double size = GetSizeDefault();
  const double length = GetLimbLengthDefault();
  KFbxPropertyNumber::Init(Size, this, "Size", KFbxGetBuiltInDataType(eDTNumber), &size, firstOfClass, 0);
  KFbxPropertyNumber::Init(LimbLength, this, "LimbLength", KFbxGetBuiltInDataType(eDTNumber), &length, firstOfClass,
                           kSkeletonHidden);
  return true;
}

bool KFbxSkeleton::ConstructAttribute(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  ResetSkeleton(from == nullptr);
  return constructed;
}

// Sets the flag for kinds without a color and clears it for limbs and limb nodes, so it has to run
// again after each change of mSkeletonType.
void KFbxSkeleton::MarkColorBySkeletonType() {
  Color.ModifyFlag(kSkeletonNotSaved, !SkeletonKindHasColor(mSkeletonType));
}

// Without resetProperties only the kind and the four markers go back; property values stay as the
// base construction left them.
void KFbxSkeleton::ResetSkeleton(bool resetProperties) {
  mSkeletonType = eKFbxSkeletonRoot;
  if (resetProperties) {
    const double grey[3] = {0.8, 0.8, 0.8};
    Color.SetValue(grey, eKFbxVector);
    MarkColorBySkeletonType();
    const double size = GetSizeDefault();
    const double length = GetLimbLengthDefault();
    Size.SetValue(&size, eKFbxNumber);
    LimbLength.SetValue(&length, eKFbxNumber);
  }
  mLimbLengthIsSet = mCopied = mLimbNodeColorIsSet = mSkeletonTypeIsSet = false;
}

void KFbxSkeleton::SetSkeletonType(int32_t kind) {
  mSkeletonType = kind;
  mSkeletonTypeIsSet = true;
  MarkColorBySkeletonType();
}

bool KFbxSkeleton::SetLimbNodeColor(const KFbxColor& color) {
  if (!SkeletonKindHasColor(mSkeletonType)) return false;
  // Alpha is dropped here, and GetLimbNodeColor always answers 1.0 for it.
  const double rgb[3] = {color.mRed, color.mGreen, color.mBlue};
  Color.SetValue(rgb, eKFbxVector);
  mLimbNodeColorIsSet = true;
  return true;
}

KFbxColor KFbxSkeleton::GetLimbNodeColor() const {
  KFbxVector4 rgb;
  KFbxPropertyVector::Get(rgb, Color);
  KFbxColor color;
  color.Set(rgb[0], rgb[1], rgb[2], 1.0);
  return color;
}

// Goes by the hierarchy, not by mSkeletonType: a limb whose parent node has no skeleton counts as
// a root. Without a node the answer is false, and only the first node is looked at.
bool KFbxSkeleton::IsSkeletonRoot() const {
  const KFbxNode* node = GetNode(0);
  if (!node) return false;
  const KFbxNode* parent = node->GetParent();
  return !parent || !parent->GetSkeleton();
}

void KFbxSkeleton::Copy(const KFbxObject& other) {
  if (&other == this || other.GetClassId() != GetClassId()) return;
  const auto& source = static_cast<const KFbxSkeleton&>(other);
  ResetSkeleton(true);
  KFbxObject::Copy(other);
  mSkeletonType = source.mSkeletonType;
  mSkeletonTypeIsSet = true;
  MarkColorBySkeletonType();
  mCopied = true;
  if (source.mSkeletonType == eKFbxSkeletonLimb) {
    const double length = KFbxPropertyNumber::Get(source.LimbLength);
    LimbLength.SetValue(&length, eKFbxNumber);
    mLimbLengthIsSet = true;
  }
  // Relies on the kind assigned above, since SetLimbNodeColor tests this object's own kind.
  if (SkeletonKindHasColor(source.mSkeletonType)) SetLimbNodeColor(source.GetLimbNodeColor());
  // Taken last because the steps above switch the markers on. For a limb whose length was never
  // set, mLimbLengthIsSet becomes true in the branch above and returns to false here.
  mLimbLengthIsSet = source.mLimbLengthIsSet;
  mCopied = source.mCopied;
  mLimbNodeColorIsSet = source.mLimbNodeColorIsSet;
}

const char* KFbxSkeleton::GetTypeName() const {
  switch (mSkeletonType) {
    case eKFbxSkeletonRoot:
    // Effectors share the name and the flags of a root, so neither tells the two apart.
    case eKFbxSkeletonEffector: return "Root";
    case eKFbxSkeletonLimb: return "Limb";
    case eKFbxSkeletonLimbNode: return "LimbNode";
    default: return "";
  }
}

KStringList KFbxSkeleton::GetTypeFlags() const {
  KStringList flags;
  switch (mSkeletonType) {
    case eKFbxSkeletonRoot:
    case eKFbxSkeletonEffector:
      flags.Add("Null");
      flags.Add("Skeleton");
      flags.Add("Root");
      break;
    case eKFbxSkeletonLimb:
    case eKFbxSkeletonLimbNode: flags.Add("Skeleton"); break;
    // An unlisted kind gives an empty list, as it gives an empty name in GetTypeName.
    default: break;
  }
  return flags;
}
