/*
 * Builds a scene's seven producer cameras and resets, copies and looks them up, all from one table
 * whose row number is the EProducer value. Construction makes a camera and a node per row and then
 * applies the table's values; a later reset applies the same values again. The nodes are not
 * stored: they are reached from the camera through GetNode(0), so a camera must be attached to its
 * node before anything here can move or delete that node. A slot may be null, and the code that
 * uses the slots allows for it.
 */
#include "interchange/scene/document/KFbxSceneCameraSettings.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cstring>

namespace {

// Indexed by EError, so the texts must stay in that enum's order.
const char* const kCameraSettingsErrors[] = {"Null parameter.", "Unknown camera name."};
const char kCameraSwitcherName[] = "Camera Switcher";

// One row per producer camera. Top and Bottom sit on the Y axis at 4000 and -4000, so their up
// vector is -Z: Y would be parallel to a view toward the origin.
struct ProducerDefaults {
  const char* nodeName;
  int projection;
  double nearPlane, farPlane;
  double position[3];
  double upVector[3];
  bool hidden;  // the node's "Show" is turned off
};
// In KFbxSceneCameraSettings::EProducer order.
const ProducerDefaults kProducerDefaults[KFbxSceneCameraSettings::eProducerCount] = {
    {"Producer Perspective", eKFbxProjectionPerspective, 10, 4000, {0, 71.3, 287.5}, {0, 1, 0}, true},
    {"Producer Top", eKFbxProjectionOrthogonal, 1, 30000, {0, 4000, 0}, {0, 0, -1}, true},
    {"Producer Bottom", eKFbxProjectionOrthogonal, 1, 30000, {0, -4000, 0}, {0, 0, -1}, true},
    {"Producer Front", eKFbxProjectionOrthogonal, 1, 30000, {0, 0, 4000}, {0, 1, 0}, true},
    {"Producer Back", eKFbxProjectionOrthogonal, 1, 30000, {0, 0, -4000}, {0, 1, 0}, false},
    {"Producer Right", eKFbxProjectionOrthogonal, 1, 30000, {4000, 0, 0}, {0, 1, 0}, false},
    {"Producer Left", eKFbxProjectionOrthogonal, 1, 30000, {-4000, 0, 0}, {0, 1, 0}, false},
};

}  // namespace

KFbxSceneCameraSettings::KFbxSceneCameraSettings(KFbxKitManager* manager, KFbxScene* scene)
    : mScene(scene), mError(kCameraSettingsErrors, eErrorCount) {
  CreateProducerCameras(manager);
}

KFbxSceneCameraSettings::~KFbxSceneCameraSettings() { DestroyProducerCameras(); }

// The range check comes before the table is indexed. The result is static text that the caller
// must not free.
const char* KFbxSceneCameraSettings::GetProducerNodeName(int producer) {
  return producer >= 0 && producer < eProducerCount ? kProducerDefaults[producer].nodeName : nullptr;
}

// A null manager makes no cameras, yet the default name and viewing mode are still set by the call
// at the end.
void KFbxSceneCameraSettings::CreateProducerCameras(KFbxKitManager* manager) {
  for (int i = 0; i < eProducerCount && manager; ++i) {
    mProducers[i] = KFbxCamera::Create(manager, "");
    KFbxNode* node = KFbxNode::Create(manager, kProducerDefaults[i].nodeName);
    if (!node) continue;
    node->SetNodeAttribute(mProducers[i]);
    // Visibility and "Show" are separate switches. Visibility goes off for all seven nodes, "Show"
    // only for Perspective, Top, Bottom and Front.
    node->SetVisibility(false);
    if (kProducerDefaults[i].hidden) {
      const bool no = false;
      node->Show.SetValue(&no, eKFbxBool);
    }
  }
  // Runs after the cameras are attached, because placing the orthogonal ones also writes their
  // nodes' translation.
  RestoreDefaultSettings();
}

void KFbxSceneCameraSettings::DestroyProducerCameras() {
  // The settings made each producer camera for its node alone, so the camera
  // goes with the node. It is taken off the node first: whether a node's
  // destruction also destroys its sole attribute is the manager's choice.
  for (KFbxCamera*& camera : mProducers) {
    KFbxNode* node = camera ? camera->GetNode(0) : nullptr;
    if (!node) continue;
    node->RemoveNodeAttribute(camera);
    node->Delete();
    camera->Delete();
    // The loop variable is a reference, so this clears the member slot itself and not a copy.
    camera = nullptr;
  }
  if (KFbxNode* node = mCameraSwitcher ? mCameraSwitcher->GetNode(0) : nullptr) {
    node->Delete();
    mCameraSwitcher = nullptr;
  }
}

void KFbxSceneCameraSettings::RestoreDefaultSettings() {
  mDefaultCamera = kProducerDefaults[ePerspective].nodeName;
  mDefaultViewingMode = 0;
  for (int i = 0; i < eProducerCount; ++i) {
    KFbxCamera* camera = mProducers[i];
    if (!camera) continue;
    const ProducerDefaults& defaults = kProducerDefaults[i];
    // The reset must come first; after the assignments below it would wipe them.
    camera->ResetProperties();
    // The focal length is derived from the same 40 degrees, so the two properties agree.
    const double fieldOfView = 40.0, focalLength = camera->ComputeFocalLength(40.0);
    camera->FieldOfView.SetValue(&fieldOfView, eKFbxNumber);
    camera->FocalLength.SetValue(&focalLength, eKFbxNumber);
    const int32_t projection = defaults.projection;
    camera->ProjectionType.SetValue(&projection, eKFbxEnum);
    camera->SetNearPlane(defaults.nearPlane);
    camera->SetFarPlane(defaults.farPlane);
    // Perspective gets only the camera's Position. The other six also move their node: for Top
    // both become (0, 4000, 0).
    if (i == ePerspective)
      camera->Position.SetValue(defaults.position, eKFbxVector);
    else
      SetCameraPosition(camera, defaults.position[0], defaults.position[1], defaults.position[2]);
    camera->UpVector.SetValue(defaults.upVector, eKFbxVector);
  }
}

void KFbxSceneCameraSettings::SetCameraPosition(KFbxCamera* camera, double x, double y, double z) {
  if (!camera) return;
  const double position[3] = {x, y, z};
  camera->Position.SetValue(position, eKFbxVector);
  if (KFbxNode* node = camera->GetNode(0)) node->LclTranslation.SetValue(position, eKFbxVector);
}

// Only slots filled on both sides are copied.
void KFbxSceneCameraSettings::Assign(const KFbxSceneCameraSettings& other) {
  if (&other == this) return;
  mDefaultCamera = other.mDefaultCamera;
  mDefaultViewingMode = other.mDefaultViewingMode;
  for (int i = 0; i < eProducerCount; ++i)
    if (mProducers[i] && other.mProducers[i]) mProducers[i]->Copy(*other.mProducers[i]);
}

// The fixed names are tried first because producer nodes are not in the scene's tree: "Producer
// Top" passes even without a scene, while any other name needs a scene node. That node is not
// checked for a camera. A failure keeps the former default, and a success leaves the last error as
// it was.
bool KFbxSceneCameraSettings::SetDefaultCamera(const char* name) {
  if (!name) {
    mError.SetLastError(eNullParameter);
    return false;
  }
  bool known = std::strcmp(name, kCameraSwitcherName) == 0;
  for (const ProducerDefaults& defaults : kProducerDefaults)
    known = known || std::strcmp(name, defaults.nodeName) == 0;
  if (!known) {
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    if (!mScene || !mScene->FindSourceObjectByName(&nodeClass, name, 0)) {
      mError.SetLastError(eUnknownCameraName);
      return false;
    }
  }
  mDefaultCamera = name;
  return true;
}

bool KFbxSceneCameraSettings::IsProducerCamera(const KFbxCamera* camera) const {
  if (!camera) return false;
  for (const KFbxCamera* producer : mProducers)
    if (producer == camera) return true;
  return false;
}

// The former node is reached through the former switcher, so it is deleted before the pointer is
// replaced.
void KFbxSceneCameraSettings::SetCameraSwitcher(KFbxCameraSwitcher* switcher) {
  if (mCameraSwitcher)
    if (KFbxNode* node = mCameraSwitcher->GetNode(0)) node->Delete();
  mCameraSwitcher = switcher;
}

// Names are compared with the table, not with the live nodes, so renaming a producer node does not
// change which name selects it.
bool KFbxSceneCameraSettings::CopyProducerCameras(const char* cameraName, const KFbxCamera* camera) {
  if (!cameraName || !*cameraName || !camera) return false;
  for (int i = 0; i < eProducerCount; ++i)
    if (std::strcmp(cameraName, kProducerDefaults[i].nodeName) == 0) {
      if (!mProducers[i]) return false;
      mProducers[i]->Copy(*camera);
      return true;
    }
  return false;
}
