#pragma once
// KFbxCameraStereo: a stereo rig: a camera of its own, the stereo settings
// and the left and right eye cameras (sources of "LeftCamera" and
// "RightCamera"); derives the eyes' film offsets and offset transforms.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/scene/nodes/KFbxCamera.h"

enum KFbxStereoMode { eKFbxStereoNone = 0, eKFbxStereoConverged = 1, eKFbxStereoOffAxis = 2, eKFbxStereoParallel = 3 };

class KFbxCameraStereo : public KFbxCamera {
public:
  static KFbxClassHandle ClassId();
  static KFbxCameraStereo* Create(KFbxKitManager* manager, const char* name);
  static KFbxCameraStereo* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // "CameraStereo".
  KStringList GetTypeFlags() const override;
  // The ten stereo properties, then the camera's.
  bool ConstructProperties(bool firstOfClass) override;
  int GetAttributeType() const override { return eKFbxCameraStereo; }
  // Every stereo and camera default again.
  void ResetProperties() { ConstructProperties(true); }

  KFbxCamera* GetLeftCamera() const;
  KFbxCamera* GetRightCamera() const;
  // Connects the camera as a source; a camera set before stays first.
  bool SetLeftCamera(KFbxCamera* camera);
  bool SetRightCamera(KFbxCamera* camera);
  // With both eyes set, makes the rig's lens and film properties sources of
  // the eyes' ones; false otherwise.
  bool ConnectProperties();

  // A "ZeroParallax" of 0 gives the values of the parallel mode.
  double ComputeLeftFilmOffsetX() const;
  double ComputeRightFilmOffsetX() const;
  KFbxAffineMat44 ComputeLeftCameraOffset() const;
  KFbxAffineMat44 ComputeRightCameraOffset() const;
  // The first node's global transform times the eye's offset; identity without node.
  KFbxAffineMat44 EvaluateLeftCameraGlobalMatrix() const;
  KFbxAffineMat44 EvaluateRightCameraGlobalMatrix() const;

  KFbxProperty Stereo, InteraxialSeparation, ZeroParallax, ToeInAdjust, FilmOffsetRightCam, FilmOffsetLeftCam,
      RightCamera, LeftCamera, PrecompFileName, RelativePrecompFileName;

  KFbxCameraStereo(KFbxKitManager* manager, const char* name) : KFbxCamera(manager, name) {}

private:
  // The mode the computations use: parallel when the parallax is 0.
  int EffectiveStereoMode() const;
  // side -1 left, +1 right.
  double ComputeFilmOffsetX(int side) const;
  KFbxAffineMat44 ComputeCameraOffset(int side) const;
  KFbxAffineMat44 EvaluateEyeGlobalMatrix(int side) const;
};
