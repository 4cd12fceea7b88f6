#pragma once
// KFbxCameraSwitcher: the attribute of a node that switches between cameras:
// the index of the camera shown ("Camera Index") and the cameras' names.

#include "interchange/scene/nodes/KFbxNodeAttribute.h"

#include <vector>

class KFbxCameraSwitcher : public KFbxNodeAttribute {
public:
  static KFbxClassHandle ClassId();
  static KFbxCameraSwitcher* Create(KFbxKitManager* manager, const char* name);
  static KFbxCameraSwitcher* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Same class only: the names are replaced by copies of the source's.
  void Copy(const KFbxObject& other) override;
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxCameraSwitcher; }

  int GetDefaultCameraIndex() const;
  void SetDefaultCameraIndex(int index);

  void AddCameraName(const char* name);
  int GetCameraNameCount() const { return int(mCameraNames.size()); }
  // Null outside [0, count).
  const char* GetCameraName(int index) const;
  void ClearCameraNames();

  KFbxProperty CameraIndex;

  KFbxCameraSwitcher(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  std::vector<KString> mCameraNames;
};
