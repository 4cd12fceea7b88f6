#pragma once
// KFbxSceneCameraSettings: a scene's viewing setup: the default camera's
// name, the default viewing mode, the seven producer cameras (perspective,
// top, bottom, front, back, right, left), each on a node of its own that is
// not part of the scene's node tree, and the scene's camera switcher. Each
// scene owns one; readers copy cameras read from files into the producer
// cameras by node name.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/strings/KString.h"

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxKitManager;
class KFbxNodeAttribute;
class KFbxScene;

class KFbxSceneCameraSettings {
public:
  enum EError { eNullParameter = 0, eUnknownCameraName = 1, eErrorCount };
  enum EProducer { ePerspective, eTop, eBottom, eFront, eBack, eRight, eLeft, eProducerCount };

  // Creates the producer cameras and their nodes through the manager, then
  // the defaults.
  KFbxSceneCameraSettings(KFbxKitManager* manager, KFbxScene* scene);
  // Destroys the producer cameras and the switcher with their nodes.
  ~KFbxSceneCameraSettings();
  KFbxSceneCameraSettings(const KFbxSceneCameraSettings&) = delete;
  KFbxSceneCameraSettings& operator=(const KFbxSceneCameraSettings&) = delete;

  // Default camera "Producer Perspective", viewing mode 0, and every
  // producer camera reset to its place, up vector, projection and planes.
  void RestoreDefaultSettings();
  // The default camera name and viewing mode, and every producer camera's
  // values (not the switcher).
  void Assign(const KFbxSceneCameraSettings& other);

  // A producer node name, "Camera Switcher" or the name of a node of the
  // scene; false with "Null parameter." or "Unknown camera name." otherwise.
  bool SetDefaultCamera(const char* name);
  const char* GetDefaultCamera() const { return mDefaultCamera.Text(); }
  void SetDefaultViewingMode(int mode) { mDefaultViewingMode = mode; }
  int GetDefaultViewingMode() const { return mDefaultViewingMode; }

  KFbxCamera* GetCameraProducerPerspective() const { return mProducers[ePerspective]; }
  KFbxCamera* GetCameraProducerTop() const { return mProducers[eTop]; }
  KFbxCamera* GetCameraProducerBottom() const { return mProducers[eBottom]; }
  KFbxCamera* GetCameraProducerFront() const { return mProducers[eFront]; }
  KFbxCamera* GetCameraProducerBack() const { return mProducers[eBack]; }
  KFbxCamera* GetCameraProducerRight() const { return mProducers[eRight]; }
  KFbxCamera* GetCameraProducerLeft() const { return mProducers[eLeft]; }
  // False for null and for any camera that is not one of the seven.
  bool IsProducerCamera(const KFbxCamera* camera) const;
  // The node name of a producer ("Producer Perspective" ...); null outside the seven.
  static const char* GetProducerNodeName(int producer);

  // The switcher the readers install; null until set. Setting destroys the
  // former switcher's node.
  KFbxCameraSwitcher* GetCameraSwitcher() const { return mCameraSwitcher; }
  void SetCameraSwitcher(KFbxCameraSwitcher* switcher);

  // Copies the camera into the producer camera whose node has that name
  // (exact comparison); false for an empty name, a null camera or no match.
  bool CopyProducerCameras(const char* cameraName, const KFbxCamera* camera);
  // "Position" of the camera and "Lcl Translation" of its node when it has one.
  static void SetCameraPosition(KFbxCamera* camera, double x, double y, double z);

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

private:
  void CreateProducerCameras(KFbxKitManager* manager);
  void DestroyProducerCameras();

  KFbxScene* mScene;  // not owned
  KString mDefaultCamera;
  int mDefaultViewingMode = 0;
  KFbxCamera* mProducers[eProducerCount] = {};
  KFbxCameraSwitcher* mCameraSwitcher = nullptr;
  KFbxError mError;
};
