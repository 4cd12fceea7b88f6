/*
 * Builds and copies the null attribute, whose state here is a display size and a look.
 * ConstructProperties creates both properties with their defaults, and Reset writes the same
 * defaults again for construction without a source and ahead of a copy.
 */
#include "interchange/scene/nodes/KFbxNull.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {
// Indexed by ELook, so "Cross" has to stay at position 1 to match eCross.
const char* const kNullLooks[] = {"None", "Cross", nullptr};
}  // namespace

KFbxClassHandle KFbxNull::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxNull); }

KFbxNull* KFbxNull::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNull>(ClassId(), manager, name);
}

KFbxNull* KFbxNull::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNull>(ClassId(), container, name);
}

bool KFbxNull::ConstructProperties(bool firstOfClass) {
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  const double size = GetDefaultSize();
  const int32_t cross = eCross;
  KFbxPropertyNumber::Init(Size, this, "Size", KFbxGetBuiltInDataType(eDTNumber), &size, firstOfClass, 0);
  KFbxInitProperty(Look, this, "Look", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &cross, firstOfClass, 0, kNullLooks);
  return true;
}

bool KFbxNull::ConstructAttribute(const KFbxObject* from) {
  const bool constructed = KFbxObject::Construct(from);
  if (!from) Reset();
  return constructed;
}

void KFbxNull::Reset() {
  const double size = GetDefaultSize();
  const int32_t cross = eCross;
  Size.SetValue(&size, eKFbxNumber);
  Look.SetValue(&cross, eKFbxEnum);
}

void KFbxNull::Copy(const KFbxObject& other) {
  // Reset overwrites Size and Look, so copying an object onto itself would lose its values before
  // they were read. A source of another class leaves this object unchanged.
  if (&other == this || other.GetClassId() != GetClassId()) return;
  Reset();
  KFbxObject::Copy(other);
}

KStringList KFbxNull::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Null");
  return flags;
}
