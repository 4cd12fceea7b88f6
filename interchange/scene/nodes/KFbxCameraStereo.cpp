/*
 * Sets up a stereo camera's properties and derives from them where the left and right eye sit, how
 * they turn and how far their film is shifted. The eyes are separate cameras, found as the first
 * sources of two reference properties, and can be linked to the rig's lens and film settings. Left
 * and right share one computation, told apart by a side of -1 or +1. Film offsets and transforms
 * both take their mode from EffectiveStereoMode, which keeps a zero parallax out of the divisions.
 */
#include "interchange/scene/nodes/KFbxCameraStereo.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cmath>

namespace {
constexpr uint32_t kStereoAnimatable = 0x01;
// Same order as KFbxStereoMode, whose values index this list: 2 is "Off-axis".
const char* const kStereoModeTexts[] = {"None", "Converged", "Off-axis", "Parallel", nullptr};
// A focal length in millimetres against a film offset in inches, doubled.
constexpr double kStereoFilmScale = 50.8;
// Degrees per radian, 180 / pi: std::atan returns radians, while the toe-in is added in degrees.
constexpr double kStereoDegrees = 57.29577951308232;
// Looked up by name on the rig and on each eye, so an entry must match the property name exactly;
// one that is not found is skipped silently.
const char* const kStereoLinkedProperties[] = {"FocalLength", "FarPlane",   "NearPlane",
                                               "FilmWidth",   "FilmHeight", "FilmSqueezeRatio"};
}  // namespace

KFbxClassHandle KFbxCameraStereo::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCameraStereo); }

KFbxCameraStereo* KFbxCameraStereo::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCameraStereo>(ClassId(), manager, name);
}

KFbxCameraStereo* KFbxCameraStereo::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCameraStereo>(ClassId(), container, name);
}

KStringList KFbxCameraStereo::GetTypeFlags() const {
  KStringList flags;
  flags.Add("CameraStereo");
  return flags;
}

// The stereo properties are set up before the camera's, so on a new object they come first in the
// order of children.
bool KFbxCameraStereo::ConstructProperties(bool force) {
  const int32_t none = eKFbxStereoNone;
  const double zero = 0.0;
  const KString empty;
  const KFbxDataType number = KFbxGetBuiltInDataType(eDTNumber);
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  const KFbxDataType object = KFbxGetBuiltInDataType(eDTObject);
  KFbxInitProperty(Stereo, this, "Stereo", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, &none, force, 0,
                   kStereoModeTexts);
  KFbxPropertyNumber::Init(InteraxialSeparation, this, "InteraxialSeparation", number, &zero, force, kStereoAnimatable);
  KFbxPropertyNumber::Init(ZeroParallax, this, "ZeroParallax", number, &zero, force, kStereoAnimatable);
  KFbxPropertyNumber::Init(ToeInAdjust, this, "ToeInAdjust", number, &zero, force, kStereoAnimatable);
  KFbxPropertyNumber::Init(FilmOffsetRightCam, this, "FilmOffsetRightCam", number, &zero, force, kStereoAnimatable);
  KFbxPropertyNumber::Init(FilmOffsetLeftCam, this, "FilmOffsetLeftCam", number, &zero, force, kStereoAnimatable);
  // The eye properties start without a value; an eye is attached later by connecting a camera as
  // source.
  KFbxInitProperty(RightCamera, this, "RightCamera", object, eKFbxReference, nullptr, force, 0);
  KFbxInitProperty(LeftCamera, this, "LeftCamera", object, eKFbxReference, nullptr, force, 0);
  KFbxInitProperty(PrecompFileName, this, "PrecompFileName", text, eKFbxString, &empty, force, 0);
  KFbxInitProperty(RelativePrecompFileName, this, "RelativePrecompFileName", text, eKFbxString, &empty, force, 0);
  return KFbxCamera::ConstructProperties(force);
}

namespace {
// The first source of an eye property when it is a camera.
KFbxCamera* StereoEyeCamera(const KFbxProperty& eye) {
  // Only source 0 is considered: if it is not a camera the result is null, even when a later
  // source is one.
  KFbxObject* source = eye.GetSourceObject(nullptr, 0);
  return source && source->Is(KFbxCamera::ClassId()) ? static_cast<KFbxCamera*>(source) : nullptr;
}
}  // namespace

KFbxCamera* KFbxCameraStereo::GetLeftCamera() const { return StereoEyeCamera(LeftCamera); }

KFbxCamera* KFbxCameraStereo::GetRightCamera() const { return StereoEyeCamera(RightCamera); }

bool KFbxCameraStereo::SetLeftCamera(KFbxCamera* camera) { return LeftCamera.ConnectSourceObject(camera); }

bool KFbxCameraStereo::SetRightCamera(KFbxCamera* camera) { return RightCamera.ConnectSourceObject(camera); }

bool KFbxCameraStereo::ConnectProperties() {
  KFbxCamera* eyes[2] = {GetLeftCamera(), GetRightCamera()};
  // Checked before anything is connected, so a rig with one eye is left untouched instead of half
  // linked.
  if (!eyes[0] || !eyes[1]) return false;
  for (KFbxCamera* eye : eyes)
    for (const char* name : kStereoLinkedProperties) {
      KFbxProperty target = eye->FindPropertyByName(name, true);
      const KFbxProperty source = FindPropertyByName(name, true);
      if (target.IsValid() && source.IsValid()) target.ConnectSrcProperty(source);
    }
  // Also true when some names were not found; it tells only that both eyes were present.
  return true;
}

int KFbxCameraStereo::EffectiveStereoMode() const {
  const int mode = KFbxPropertyEnum::Get(Stereo);
  // A zero parallax has no convergence distance: the eyes stay parallel
  // instead of taking infinite offsets or angles.
  if ((mode == eKFbxStereoConverged || mode == eKFbxStereoOffAxis) && KFbxPropertyNumber::Get(ZeroParallax) == 0.0)
    return eKFbxStereoParallel;
  return mode;
}

// Without an eye camera the offset is 0, whatever the mode.
double KFbxCameraStereo::ComputeFilmOffsetX(int side) const {
  const KFbxCamera* eye = side < 0 ? GetLeftCamera() : GetRightCamera();
  if (!eye) return 0.0;
  const double own = KFbxPropertyNumber::Get(side < 0 ? FilmOffsetLeftCam : FilmOffsetRightCam);
  switch (EffectiveStereoMode()) {
    case eKFbxStereoNone:
    case eKFbxStereoParallel: return 0.0;
    case eKFbxStereoConverged: return own;
    case eKFbxStereoOffAxis: {
      // With a focal length of 50.8, a separation of 6 and a parallax of 100, the shift is 50.8 *
      // 6 / (100 * 50.8) = 0.06: the left eye gets its own offset plus 0.06, the right its own
      // minus 0.06. The divisor is not zero through the parallax, since EffectiveStereoMode has
      // already turned that case into parallel.
      const double shift = KFbxPropertyNumber::Get(FocalLength) * KFbxPropertyNumber::Get(InteraxialSeparation) /
                           (KFbxPropertyNumber::Get(ZeroParallax) * kStereoFilmScale);
      return side < 0 ? shift + own : own - shift;
    }
    // Reached for a stored mode outside the four known ones; the eye camera's own offset is then
    // used.
    default: return KFbxPropertyNumber::Get(eye->FilmOffsetX);
  }
}

double KFbxCameraStereo::ComputeLeftFilmOffsetX() const { return ComputeFilmOffsetX(-1); }
double KFbxCameraStereo::ComputeRightFilmOffsetX() const { return ComputeFilmOffsetX(+1); }

KFbxAffineMat44 KFbxCameraStereo::ComputeCameraOffset(int side) const {
  KFbxVector4 translation(0, 0, 0, 1), rotation(0, 0, 0, 1), scaling(1, 1, 1, 1);
  const int mode = EffectiveStereoMode();
  const double interaxial = KFbxPropertyNumber::Get(InteraxialSeparation);
  const double toeIn = KFbxPropertyNumber::Get(ToeInAdjust);
  // Each eye moves half the separation along x: 6 gives -3 on the left and +3 on the right.
  if (mode != eKFbxStereoNone) translation[0] = side * 0.5 * interaxial;
  if (mode == eKFbxStereoOffAxis) rotation[1] = side * toeIn;
  if (mode == eKFbxStereoConverged) {
    // Half the separation over the parallax is the tangent of the turn. A separation of 6 and a
    // parallax of 30 give atan(0.1), about 5.71 degrees; with a toe-in of 1 the eyes turn by -6.71
    // and +6.71.
    const double angle = std::atan(interaxial / (KFbxPropertyNumber::Get(ZeroParallax) * 2.0)) * kStereoDegrees;
    rotation[1] = side * (angle + toeIn);
  }
  return KFbxAffineMat44(translation, rotation, scaling);
}

KFbxAffineMat44 KFbxCameraStereo::ComputeLeftCameraOffset() const { return ComputeCameraOffset(-1); }
KFbxAffineMat44 KFbxCameraStereo::ComputeRightCameraOffset() const { return ComputeCameraOffset(+1); }

KFbxAffineMat44 KFbxCameraStereo::EvaluateEyeGlobalMatrix(int side) const {
  const KFbxNode* node = GetNode(0);
  if (!node) return KFbxAffineMat44();
  const KFbxAffineMat44 global(node->EvaluateGlobalTransform());
  // The factors do not commute: the offset stands on the right so that it applies in the rig's own
  // axes and follows the node's rotation.
  return global * ComputeCameraOffset(side);
}

KFbxAffineMat44 KFbxCameraStereo::EvaluateLeftCameraGlobalMatrix() const { return EvaluateEyeGlobalMatrix(-1); }
KFbxAffineMat44 KFbxCameraStereo::EvaluateRightCameraGlobalMatrix() const { return EvaluateEyeGlobalMatrix(+1); }
