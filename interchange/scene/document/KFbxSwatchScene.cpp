/*
 * Creates environments, swatch scenes and exposure controls through their class handles, and
 * decides which assets a swatch scene serves. ConstructProperties fills a swatch scene's property
 * handles, so it has to run before MatchAsset, which reads two of them. An environment has no such
 * handle and looks its lighting property up by name on each call.
 */
#include "interchange/scene/document/KFbxSwatchScene.h"

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"

#include <cstring>
#include <string>

KFbxClassHandle KFbxEnvironment::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxEnvironment); }

KFbxEnvironment* KFbxEnvironment::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxEnvironment>(ClassId(), manager, name);
}

KFbxEnvironment* KFbxEnvironment::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxEnvironment>(ClassId(), container, name);
}

bool KFbxEnvironment::ProvidesLighting() const {
  const KFbxProperty lighting = FindPropertyByName("ProvidesLighting");
  return lighting.IsValid() && lighting.GetBool();
}

KFbxClassHandle KFbxSwatchScene::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSwatchScene); }

KFbxSwatchScene* KFbxSwatchScene::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSwatchScene>(ClassId(), manager, name);
}

KFbxSwatchScene* KFbxSwatchScene::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSwatchScene>(ClassId(), container, name);
}

bool KFbxSwatchScene::ConstructProperties(bool firstOfClass) {
  const KFbxDataType& url = KFbxGetBuiltInDataType(eDTXRefUrl);
  const KFbxDataType& text = KFbxGetBuiltInDataType(eDTKString);
  Scene = KFbxCreateStringProperty(RootProperty(), "Scene", url, "", firstOfClass);
  Settings = KFbxCreateStringProperty(RootProperty(), "Settings", url, "", firstOfClass);
  description = KFbxCreateStringProperty(RootProperty(), "description", text, "", firstOfClass);
  asset_type = KFbxCreateStringProperty(RootProperty(), "asset_type", text, "", firstOfClass);
  asset_render = KFbxCreateStringProperty(RootProperty(), "asset_render", text, "", firstOfClass);
  return KFbxObject::ConstructProperties(firstOfClass);
}

int KFbxSwatchScene::MatchAsset(const KFbxObject* object) const {
  if (!object) return 0;
  // An instance is judged by the object at the end of its source chain: the type and the name
  // compared below are that object's, not the instance's.
  while (const KFbxObject* source = object->GetInstanceSource())
    object = source;
  const KFbxProperty internalType = object->FindPropertyByName("InternalType");
  if (!internalType.IsValid()) return 0;
  const KString type = asset_type.GetString();
  if (!type.IsEmpty() && !(type == internalType.GetString())) return 0;
  const std::string names = asset_render.GetString().Text();
  if (names.empty()) return 1;
  const char* name = object->GetName();
  // Names are compared whole, with case and spaces significant. For "red:blue" and an object named
  // "blue", the first pass compares "red" (start 0, end 3) and the second "blue" (start 4, no
  // colon left), giving 1; an object named "green" gives 2. After a trailing colon start equals
  // the string's length, which compare still accepts, as an empty name.
  for (size_t start = 0;;) {
    const size_t end = names.find(':', start);
    if (names.compare(start, end == std::string::npos ? std::string::npos : end - start, name) == 0) return 1;
    if (end == std::string::npos) return 2;
    start = end + 1;
  }
}

KFbxClassHandle KFbxExposureControl::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxExposureControl); }

KFbxExposureControl* KFbxExposureControl::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxExposureControl>(ClassId(), manager, name);
}

KFbxExposureControl* KFbxExposureControl::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxExposureControl>(ClassId(), container, name);
}
