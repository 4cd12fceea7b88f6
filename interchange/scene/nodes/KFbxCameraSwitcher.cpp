/*
 * Keeps a camera index as an animatable property and the camera names in a plain list beside it.
 * Neither is checked against the other, so callers have to keep the index and the names in step.
 */
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

KFbxClassHandle KFbxCameraSwitcher::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCameraSwitcher); }

KFbxCameraSwitcher* KFbxCameraSwitcher::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCameraSwitcher>(ClassId(), manager, name);
}

KFbxCameraSwitcher* KFbxCameraSwitcher::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCameraSwitcher>(ClassId(), container, name);
}

bool KFbxCameraSwitcher::ConstructProperties(bool firstOfClass) {
  KFbxNodeAttribute::ConstructProperties(firstOfClass);
  // The default index is 1, whereas GetCameraName counts from 0.
  const int32_t first = 1;
  KFbxPropertyInteger::Init(CameraIndex, this, "Camera Index", KFbxGetBuiltInDataType(eDTInteger), &first, firstOfClass,
                            0x01);
  return true;
}

int KFbxCameraSwitcher::GetDefaultCameraIndex() const { return KFbxPropertyInteger::Get(CameraIndex); }

void KFbxCameraSwitcher::SetDefaultCameraIndex(int index) {
  const int32_t value = index;
  CameraIndex.SetValue(&value, eKFbxInteger);
}

// A null name is stored as an empty one, so it still takes a position and later names keep theirs.
void KFbxCameraSwitcher::AddCameraName(const char* name) { mCameraNames.emplace_back(name ? name : ""); }

const char* KFbxCameraSwitcher::GetCameraName(int index) const {
  if (index < 0 || index >= GetCameraNameCount()) return nullptr;
  return mCameraNames[size_t(index)].Text();
}

void KFbxCameraSwitcher::ClearCameraNames() {
  while (!mCameraNames.empty())
    mCameraNames.pop_back();
  mCameraNames.shrink_to_fit();
}

void KFbxCameraSwitcher::Copy(const KFbxObject& other) {
  // The self test must come before the clearing, which would otherwise empty the very list to be
  // copied. The class test makes the cast below valid.
  if (&other == this || other.GetClassId() != GetClassId()) return;
  ClearCameraNames();
  KFbxObject::Copy(other);
  for (const KString& name : static_cast<const KFbxCameraSwitcher&>(other).mCameraNames)
    mCameraNames.push_back(name);
}
