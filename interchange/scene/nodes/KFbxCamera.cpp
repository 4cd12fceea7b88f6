/*
 * Keeps a camera's clipping planes, film back, render resolution and plate settings in properties,
 * and derives lens angles, projection matrices and visibility tests from them. Some settings
 * depend on each other, so their setters write several properties and mark a named film or render
 * format as custom once its numbers are changed by hand. Film sizes are in inches and focal
 * lengths in millimetres, while the projection works in centimetres. For visibility,
 * ComputeWorldToClipMatrix supplies the clip matrix, which goes to the frustum tests together with
 * the same world to camera matrix.
 */
#include "interchange/scene/nodes/KFbxCamera.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCameraMillimetresPerInch = 25.4;
constexpr double kCameraCentimetresPerInch = 2.54;
// Lower bound in SetFilmValue: a zero or negative size is stored as 0.0001, so a height set that
// way can be divided by.
constexpr double kCameraMinimumFilmValue = 0.0001;

// One film back. SetApertureFormat reads row format - 1, so the rows must keep the order of the
// formats from e16mmTheatrical to eIMAX. squeeze widens the film only in ApertureMillimetres; the
// film aspect ratio leaves it out.
struct CameraFilmFormat {
  double width, height, squeeze;  // inches
};
// Formats 1 to 11 of "FilmFormatIndex".
constexpr CameraFilmFormat kCameraFilmFormats[] = {{0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.63, 1.0},
                                                   {0.816, 0.612, 1.0}, {0.98, 0.735, 1.0},  {0.825, 0.446, 1.0},
                                                   {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0}, {1.485, 0.991, 1.0},
                                                   {2.08, 1.48, 1.0},   {2.772, 2.072, 1.0}};

// One render resolution. SetCameraFormat searches by the format field, so the order of the rows is
// free, and a format without a row ends up as custom.
struct CameraRenderFormat {
  int format;
  double width, height, pixelRatio;
};
// The pixel ratios are the exact doubles files carry (slightly below the
// plain values). Format 9 ("128 x 128") has no row.
constexpr CameraRenderFormat kCameraRenderFormats[] = {
    {KFbxCamera::eD1NTSC, 720, 486, 0.8999999999775},     {KFbxCamera::eNTSC, 640, 480, 0.999999999975},
    {KFbxCamera::ePAL, 570, 486, 1.1368421052347366},     {KFbxCamera::eD1PAL, 720, 576, 1.06666666664},
    {KFbxCamera::eHD, 1920, 1080, 0.99999999995625},      {KFbxCamera::e640x480, 640, 480, 0.999999999975},
    {KFbxCamera::e320x200, 320, 200, 0.8333333333124999}, {KFbxCamera::e320x240, 320, 240, 0.999999999975},
    {KFbxCamera::eFullScreen, 1280, 1024, 1.06666666664}};

void SetCameraNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }
void SetCameraEnum(KFbxProperty& property, int value) {
  // SetValue reads through an untyped address, so the int is first put into the 32-bit type used
  // for enums.
  const int32_t stored = value;
  property.SetValue(&stored, eKFbxEnum);
}
void SetCameraBool(KFbxProperty& property, bool value) { property.SetValue(&value, eKFbxBool); }

// value, raised to the minimum limit when below it, else lowered to the
// maximum limit when above it.
double ClampToCameraLimits(const KFbxProperty& property, double value) {
  if (property.HasMinLimit() && value < property.GetMinLimit()) return property.GetMinLimit();
  if (property.HasMaxLimit() && value > property.GetMaxLimit()) return property.GetMaxLimit();
  return value;
}

// A bound that a value not above it becomes.
double AtLeast(double value, double bound) { return value <= bound ? bound : value; }

// Lets the name getters report "not set" as null, although the members themselves hold an empty
// text.
const char* CameraTextOrNull(const KString& text) { return text.IsEmpty() ? nullptr : text.Text(); }

}  // namespace

KFbxClassHandle KFbxCamera::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCamera); }

KFbxCamera* KFbxCamera::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCamera>(ClassId(), manager, name);
}

KFbxCamera* KFbxCamera::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCamera>(ClassId(), container, name);
}

void KFbxCamera::Copy(const KFbxObject& other) {
  // Is also accepts a class derived from the camera, and it must hold before the cast below.
  if (&other == this || !other.Is(ClassId())) return;
  KFbxObject::Copy(other);
  const auto& source = static_cast<const KFbxCamera&>(other);
  mBackgroundMediaName = source.mBackgroundMediaName;
  mBackgroundTextureName = source.mBackgroundTextureName;
  mForegroundMediaName = source.mForegroundMediaName;
  mForegroundTextureName = source.mForegroundTextureName;
  mBackgroundFileName = source.mBackgroundFileName;
  mForegroundFileName = source.mForegroundFileName;
}

KStringList KFbxCamera::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Camera");
  return flags;
}

// ---- planes ----

void KFbxCamera::SetNearPlane(double distance) {
  const double value = ClampToCameraLimits(NearPlane, distance);
  SetCameraNumber(NearPlane, value);
  // Near may not pass far, so far is pushed along: with far at 100, a near plane of 500 moves both
  // to 500. ComputeProjectionMatrix gives no projection for equal planes.
  SetCameraNumber(FarPlane, std::max(FarPlane.GetDouble(), value));
}

void KFbxCamera::SetFarPlane(double distance) {
  const double value = ClampToCameraLimits(FarPlane, distance);
  SetCameraNumber(FarPlane, value);
  // The mirror case: a far plane set below near pulls near down to it.
  SetCameraNumber(NearPlane, std::min(NearPlane.GetDouble(), value));
}

double KFbxCamera::GetNearPlane() const { return NearPlane.GetDouble(); }
double KFbxCamera::GetFarPlane() const { return FarPlane.GetDouble(); }

// ---- film back ----

void KFbxCamera::SetApertureMode(int mode) { SetCameraEnum(ApertureMode, mode); }
int KFbxCamera::GetApertureMode() const { return KFbxPropertyEnum::Get(ApertureMode); }

void KFbxCamera::SetFilmValue(KFbxProperty& property, double value) {
  // Writing the current value again must not turn a named film format into a custom one.
  if (value == property.GetDouble()) return;
  SetCameraNumber(property, AtLeast(value, kCameraMinimumFilmValue));
  // Comes after the new value is stored, because this call also recomputes the film aspect ratio
  // from the stored sizes.
  SetApertureFormat(eCustomAperture);
}

void KFbxCamera::SetApertureWidth(double width) { SetFilmValue(FilmWidth, width); }
void KFbxCamera::SetApertureHeight(double height) { SetFilmValue(FilmHeight, height); }
void KFbxCamera::SetSqueezeRatio(double ratio) { SetFilmValue(FilmSqueezeRatio, ratio); }
double KFbxCamera::GetApertureWidth() const { return FilmWidth.GetDouble(); }
double KFbxCamera::GetApertureHeight() const { return FilmHeight.GetDouble(); }
double KFbxCamera::GetSqueezeRatio() const { return FilmSqueezeRatio.GetDouble(); }

void KFbxCamera::UpdateFilmAspectRatio() {
  // Width over height without the squeeze: format 5 gives 0.98 / 0.735, about 1.333.
  SetCameraNumber(FilmAspectRatio, FilmWidth.GetDouble() / FilmHeight.GetDouble());
}

void KFbxCamera::SetApertureFormat(int format) {
  // Formats count from 1 and rows from 0, so this range check is what keeps the index inside the
  // table.
  if (format >= e16mmTheatrical && format <= eIMAX) {
    const CameraFilmFormat& film = kCameraFilmFormats[format - 1];
    SetCameraEnum(FilmFormatIndex, format);
    SetCameraNumber(FilmWidth, film.width);
    SetCameraNumber(FilmHeight, film.height);
    SetCameraNumber(FilmSqueezeRatio, film.squeeze);
  } else {
    // Any other number becomes custom and leaves width, height and squeeze alone, which
    // SetFilmValue relies on.
    SetCameraEnum(FilmFormatIndex, eCustomAperture);
  }
  UpdateFilmAspectRatio();
}

int KFbxCamera::GetApertureFormat() const { return KFbxPropertyEnum::Get(FilmFormatIndex); }

// ---- render resolution ----

void KFbxCamera::SetAspect(int mode, double width, double height) {
  // Cleared for an unknown mode, so that its width and height are not stored.
  bool store = true;
  switch (mode) {
    // Window size takes both numbers as given, without a lower bound.
    case eKFbxAspectWindowSize: break;
    case eKFbxAspectFixedRatio:
      // The width holds the whole ratio and the height passed in is dropped: 1.5 and 7 are stored
      // as 1.5 and 1.
      width = AtLeast(width, 0.001);
      height = 1.0;
      break;
    case eKFbxAspectFixedResolution:
      width = AtLeast(width, 1.0);
      height = AtLeast(height, 1.0);
      break;
    case eKFbxAspectFixedWidth:
      // In the fixed width and fixed height modes one number is a size and the other a ratio to
      // it, hence the bounds of 1 and 0.001.
      width = AtLeast(width, 1.0);
      height = AtLeast(height, 0.001);
      break;
    case eKFbxAspectFixedHeight:
      width = AtLeast(width, 0.001);
      height = AtLeast(height, 1.0);
      break;
    default: store = false;
  }
  if (store) {
    SetCameraNumber(AspectWidth, width);
    SetCameraNumber(AspectHeight, height);
  }
  // Sizes set by hand no longer belong to a named format.
  SetCameraFormat(eCustomFormat);
  SetCameraEnum(AspectRatioMode, mode);
}

int KFbxCamera::GetAspectRatioMode() const { return KFbxPropertyEnum::Get(AspectRatioMode); }
double KFbxCamera::GetAspectWidth() const { return AspectWidth.GetDouble(); }
double KFbxCamera::GetAspectHeight() const { return AspectHeight.GetDouble(); }

void KFbxCamera::SetPixelRatio(double ratio) {
  // An equal ratio returns before the format is marked custom, so a named format survives it.
  if (ratio == PixelAspectRatio.GetDouble()) return;
  SetCameraNumber(PixelAspectRatio, ClampToCameraLimits(PixelAspectRatio, ratio));
  SetCameraFormat(eCustomFormat);
}

double KFbxCamera::GetPixelRatio() const { return PixelAspectRatio.GetDouble(); }

// Applies a named format but keeps the caller's aspect mode. The table sizes are first stored as a
// fixed resolution and then rewritten in the form the earlier mode uses.
void KFbxCamera::SetCameraFormat(int format) {
  const CameraRenderFormat* row = nullptr;
  for (const CameraRenderFormat& candidate : kCameraRenderFormats)
    if (candidate.format == format) row = &candidate;
  if (!row) {
    SetCameraEnum(CameraFormat, eCustomFormat);
    return;
  }
  // Must be read before the mode is overwritten below.
  const int previousMode = GetAspectRatioMode();
  SetCameraNumber(AspectWidth, row->width);
  SetCameraNumber(AspectHeight, AtLeast(row->height, 1.0));
  // eCustomFormat has no row in the table, so this inner call takes the short branch above and
  // does not recurse further.
  SetCameraFormat(eCustomFormat);
  SetCameraEnum(AspectRatioMode, eKFbxAspectFixedResolution);
  SetPixelRatio(row->pixelRatio);
  // Has to follow SetPixelRatio, which marks the format custom whenever the ratio changes.
  SetCameraEnum(CameraFormat, format);

  const double width = AspectWidth.GetDouble(), height = AspectHeight.GetDouble();
  switch (previousMode) {
    case eKFbxAspectFixedRatio:
      // Ratio of the picture as displayed, so the pixel shape counts: eD1NTSC gives 720 / 486 *
      // 0.9, about 1.333, over a height of 1.
      SetCameraNumber(AspectWidth, width / height * PixelAspectRatio.GetDouble());
      SetCameraNumber(AspectHeight, 1.0);
      break;
    // The width stays in pixels and the height becomes a ratio to it: eD1NTSC keeps 720 and stores
    // 486 / 720 = 0.675.
    case eKFbxAspectFixedWidth: SetCameraNumber(AspectHeight, height / width); break;
    // The other way round: eD1NTSC keeps the height 486 and stores a width of about 1.481. The
    // pixel ratio plays no part in these two modes.
    case eKFbxAspectFixedHeight: SetCameraNumber(AspectWidth, width / height); break;
    default: return;  // window size and fixed resolution stay fixed resolution
  }
  SetCameraEnum(AspectRatioMode, previousMode);
}

int KFbxCamera::GetCameraFormat() const { return KFbxPropertyEnum::Get(CameraFormat); }

// ---- plain accessors ----

void KFbxCamera::SetShowFrontPlate(bool show) { SetCameraBool(ShowFrontplate, show); }
bool KFbxCamera::GetShowFrontPlate() const { return ShowFrontplate.GetBool(); }
void KFbxCamera::SetViewFrustumFrontPlaneMode(int mode) { SetCameraEnum(ViewFrustumFrontPlaneMode, mode); }
// The mode setters in this group store the number unchecked, and the distance and opacity setters
// apply no limits, unlike those for the planes and the pixel ratio.
int KFbxCamera::GetViewFrustumFrontPlaneMode() const { return KFbxPropertyEnum::Get(ViewFrustumFrontPlaneMode); }
void KFbxCamera::SetFrontPlaneDistance(double distance) { SetCameraNumber(FrontPlaneDistance, distance); }
double KFbxCamera::GetFrontPlaneDistance() const { return FrontPlaneDistance.GetDouble(); }
void KFbxCamera::SetFrontPlaneDistanceMode(int mode) { SetCameraEnum(FrontPlaneDistanceMode, mode); }
int KFbxCamera::GetFrontPlaneDistanceMode() const { return KFbxPropertyEnum::Get(FrontPlaneDistanceMode); }
void KFbxCamera::SetForegroundOpacity(double opacity) { SetCameraNumber(ForegroundOpacity, opacity); }
double KFbxCamera::GetForegroundOpacity() const { return ForegroundOpacity.GetDouble(); }
void KFbxCamera::SetBackgroundAlphaTreshold(double treshold) { SetCameraNumber(BackgroundAlphaTreshold, treshold); }
double KFbxCamera::GetBackgroundAlphaTreshold() const { return BackgroundAlphaTreshold.GetDouble(); }
void KFbxCamera::SetBackPlaneDistanceMode(int mode) { SetCameraEnum(BackPlaneDistanceMode, mode); }
int KFbxCamera::GetBackPlaneDistanceMode() const { return KFbxPropertyEnum::Get(BackPlaneDistanceMode); }
void KFbxCamera::SetViewCameraToLookAt(bool view) { SetCameraBool(ViewCameraToLookAt, view); }
bool KFbxCamera::GetViewCameraToLookAt() const { return ViewCameraToLookAt.GetBool(); }
void KFbxCamera::SetFitImage(bool fit) { SetCameraBool(FitImage, fit); }
// Fit, crop, center and keep ratio exist twice: these unprefixed properties and the FrontPlate
// ones below are separate, and setting one leaves the other unchanged.
bool KFbxCamera::GetFitImage() const { return FitImage.GetBool(); }
void KFbxCamera::SetCrop(bool crop) { SetCameraBool(Crop, crop); }
bool KFbxCamera::GetCrop() const { return Crop.GetBool(); }
void KFbxCamera::SetCenter(bool center) { SetCameraBool(Center, center); }
bool KFbxCamera::GetCenter() const { return Center.GetBool(); }
void KFbxCamera::SetKeepRatio(bool keep) { SetCameraBool(KeepRatio, keep); }
bool KFbxCamera::GetKeepRatio() const { return KeepRatio.GetBool(); }
void KFbxCamera::SetFrontPlateFitImage(bool fit) { SetCameraBool(FrontPlateFitImage, fit); }
bool KFbxCamera::GetFrontPlateFitImage() const { return FrontPlateFitImage.GetBool(); }
void KFbxCamera::SetFrontPlateCrop(bool crop) { SetCameraBool(FrontPlateCrop, crop); }
bool KFbxCamera::GetFrontPlateCrop() const { return FrontPlateCrop.GetBool(); }
void KFbxCamera::SetFrontPlateCenter(bool center) { SetCameraBool(FrontPlateCenter, center); }
bool KFbxCamera::GetFrontPlateCenter() const { return FrontPlateCenter.GetBool(); }
void KFbxCamera::SetFrontPlateKeepRatio(bool keep) { SetCameraBool(FrontPlateKeepRatio, keep); }
bool KFbxCamera::GetFrontPlateKeepRatio() const { return FrontPlateKeepRatio.GetBool(); }
void KFbxCamera::SetViewFrustumNearFarPlane(bool view) { SetCameraBool(ViewFrustumNearFarPlane, view); }
bool KFbxCamera::GetViewFrustumNearFarPlane() const { return ViewFrustumNearFarPlane.GetBool(); }
void KFbxCamera::SetViewFrustumBackPlaneMode(int mode) { SetCameraEnum(ViewFrustumBackPlaneMode, mode); }
int KFbxCamera::GetViewFrustumBackPlaneMode() const { return KFbxPropertyEnum::Get(ViewFrustumBackPlaneMode); }

// Null is stored as an empty text, and the getter turns empty back into null, so a name set to ""
// also reads back as null. The same holds for the five names that follow.
void KFbxCamera::SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name ? name : ""; }
const char* KFbxCamera::GetBackgroundMediaName() const { return CameraTextOrNull(mBackgroundMediaName); }
void KFbxCamera::SetBackgroundTextureName(const char* name) { mBackgroundTextureName = name ? name : ""; }
const char* KFbxCamera::GetBackgroundTextureName() const { return CameraTextOrNull(mBackgroundTextureName); }
void KFbxCamera::SetForegroundMediaName(const char* name) { mForegroundMediaName = name ? name : ""; }
const char* KFbxCamera::GetForegroundMediaName() const { return CameraTextOrNull(mForegroundMediaName); }
void KFbxCamera::SetForegroundTextureName(const char* name) { mForegroundTextureName = name ? name : ""; }
const char* KFbxCamera::GetForegroundTextureName() const { return CameraTextOrNull(mForegroundTextureName); }
void KFbxCamera::SetBackgroundFileName(const char* name) { mBackgroundFileName = name ? name : ""; }
const char* KFbxCamera::GetBackgroundFileName() const { return CameraTextOrNull(mBackgroundFileName); }
void KFbxCamera::SetForegroundFileName(const char* name) { mForegroundFileName = name ? name : ""; }
const char* KFbxCamera::GetForegroundFileName() const { return CameraTextOrNull(mForegroundFileName); }

// The texture is held as a connection to the property and not as a pointer member; the result
// tells whether connecting worked.
bool KFbxCamera::SetForegroundTexture(KFbxObject* texture) { return ForegroundTexture.ConnectSourceObject(texture); }

KFbxObject* KFbxCamera::GetForegroundTexture() const {
  const KFbxClassHandle texture = KFbxKernelClassId(eKFbxClass_KFbxTexture);
  // The class filter skips sources that are not textures, and index 0 takes the first one left.
  return ForegroundTexture.GetSourceObject(&texture, 0);
}

// ---- computations ----

double KFbxCamera::ApertureMillimetres() const {
  // Only the vertical mode measures the film height; every other mode uses the width times the
  // squeeze. Format 7 gives 0.732 * 25.4 = 18.59 mm vertically and 0.864 * 25.4 * 2 = 43.89 mm
  // otherwise.
  if (GetApertureMode() == eKFbxApertureVertical) return FilmHeight.GetDouble() * kCameraMillimetresPerInch;
  return FilmWidth.GetDouble() * kCameraMillimetresPerInch * FilmSqueezeRatio.GetDouble();
}

double KFbxCamera::ComputeFieldOfView(double focalLength) const {
  // Keeps the division below away from zero; 0 comes back as the answer for "no lens".
  if (focalLength == 0.0) return 0.0;
  // Twice the angle whose tangent is half the aperture over the focal length, in degrees. An
  // aperture of 25.4 mm with a 12.7 mm lens gives 2 * atan(1) = 90.
  return 2.0 * std::atan(ApertureMillimetres() / focalLength * 0.5) * 57.29577951308232;
}

double KFbxCamera::ComputeFocalLength(double fieldOfView) const {
  if (fieldOfView == 0.0) return 0.0;
  // Inverse of ComputeFieldOfView under the same aperture mode: 90 degrees on 25.4 mm gives 25.4 /
  // tan(45) * 0.5 = 12.7 mm.
  return ApertureMillimetres() / std::tan(fieldOfView * 0.017453292519943295 * 0.5) * 0.5;
}

KFbxMat44 KFbxCamera::ComputeProjectionMatrix(int width, int height, bool applyFilmOffset) const {
  KFbxMat44 projection;
  const double filmWidth = FilmWidth.GetDouble(), filmHeight = FilmHeight.GetDouble();
  const double focalLength = FocalLength.GetDouble();
  const double n = NearPlane.GetDouble(), f = FarPlane.GetDouble();
  // Settings that allow no projection return the default matrix, which ComputeWorldToClipMatrix
  // recognises. The focal length is checked for orthogonal cameras too.
  if (height < 1 || filmWidth <= 0.0 || focalLength <= 0.0 || n <= 0.0 || n >= f) return projection;
  const double aspect = double(width) / double(height);
  double zoom = 1.0;
  switch (KFbxPropertyEnum::Get(ProjectionType)) {
    case eKFbxProjectionPerspective: {
      const double filmCm = filmWidth * kCameraCentimetresPerInch;
      const double focalCm = focalLength / 10.0;
      // width / filmCm is pixels per centimetre of film, which turns the focal length into pixels.
      // With 1 inch of film, a 25.4 mm lens and a 200 x 100 image this is atan(100 / 400), so c is
      // 4 and the horizontal scale 4 / 2 = 2. The film height is not used; the image shape sets
      // the vertical view.
      const double halfAngle = std::atan(double(height) / (2.0 * focalCm * (double(width) / filmCm)));
      const double c = 1.0 / std::tan(halfAngle);
      projection.Set(0, 0, c / aspect);
      projection.Set(1, 1, c);
      // The view runs along negative z, and near and far land on -1 and 1 after the division by w.
      // With n = 1 and f = 3 the terms are -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z = -3
      // gives (6 - 3) / 3 = 1.
      projection.Set(2, 2, (f + n) / (n - f));
      projection.Set(2, 3, -1.0);
      projection.Set(3, 2, 2.0 * f * n / (n - f));
      projection.Set(3, 3, 0.0);
      break;
    }
    case eKFbxProjectionOrthogonal:
      zoom = OrthoZoom.GetDouble();
      // The film size times the zoom is the visible area, so a larger OrthoZoom shows more. Image
      // width and height do not enter here.
      projection.Set(0, 0, 2.0 / (filmWidth * zoom * kCameraCentimetresPerInch));
      projection.Set(1, 1, 2.0 / (filmHeight * zoom * kCameraCentimetresPerInch));
      projection.Set(2, 2, -2.0 / (f - n));
      projection.Set(3, 2, -(f + n) / (f - n));
      break;
    default: return projection;
  }
  // zoom is still 1 for a perspective camera, so the offset below is scaled only for orthogonal
  // ones.
  if (!applyFilmOffset) return projection;
  const double widthCm = filmWidth * zoom * kCameraCentimetresPerInch;
  const double heightCm = filmHeight * zoom * kCameraCentimetresPerInch;
  const double offsetX = FilmOffsetX.GetDouble() * kCameraCentimetresPerInch * zoom;
  const double offsetY = FilmOffsetY.GetDouble() * kCameraCentimetresPerInch * zoom;
  KFbxMat44 offset;
  // Unit factor and zoom cancel, leaving -2 * offset / film size: 0.1 inch on a film 1 inch wide
  // shifts the picture by -0.2 in the range -1 to 1.
  offset.Set(3, 0, -2.0 * offsetX / widthCm);
  offset.Set(3, 1, -2.0 * offsetY / heightCm);
  // The right factor acts first, so the shift is applied to the projected point.
  return offset * projection;
}

KFbxMat44 KFbxCamera::ComputeWorldToClipMatrix(int width, int height, const KFbxMat44& worldToCamera) const {
  const KFbxMat44 projection = ComputeProjectionMatrix(width, height, true);
  // Without this check the turn and the camera matrix would be multiplied into a result that hides
  // the failure. Callers can compare with a default matrix in the same way.
  if (projection == KFbxMat44()) return KFbxMat44();
  KFbxAffineMat44 turn;
  // The camera looks along its own positive x axis, while the projection expects negative z; 90
  // degrees about y takes one to the other.
  turn.SetRotation(KFbxVector4(0.0, 90.0, 0.0));
  return projection * (KFbxMat44(turn) * worldToCamera);
}

bool KFbxCamera::IsPointInFrustum(const KFbxMat44& worldToClip, const KFbxMat44& worldToCamera,
                                  const KFbxVector4& point) const {
  // The fourth component of the caller's point is ignored; 1 makes the translations count.
  const KFbxVector4 p(point[0], point[1], point[2], 1.0);
  // Depth is the x component, as this matrix does not include the turn towards negative z. It is
  // compared in world units, so the clip z needs no test.
  const double depth = worldToCamera.MultiplyPoint(p)[0];
  if (depth < NearPlane.GetDouble() || depth > FarPlane.GetDouble()) return false;
  const KFbxVector4 clip = worldToClip.MultiplyPoint(p);
  // Points exactly on an edge count as inside.
  return clip[0] >= -1.0 && clip[0] <= 1.0 && clip[1] >= -1.0 && clip[1] <= 1.0;
}

bool KFbxCamera::IsBoxInFrustum(const KFbxMat44& worldToClip, const KFbxMat44& worldToCamera,
                                const KFbxVector4 corners[8]) const {
  // Rejects the box only when all eight corners lie beyond the same plane. A box reaching from
  // depth 1 to 500 passes planes at 10 and 100 although no corner is between them. The test is
  // conservative: a box near a frustum corner may pass without being visible.
  const double n = NearPlane.GetDouble(), f = FarPlane.GetDouble();
  bool beyondNear = false, beforeFar = false;
  for (int i = 0; i < 8; ++i) {
    const double depth = worldToCamera.MultiplyPoint(KFbxVector4(corners[i][0], corners[i][1], corners[i][2], 1.0))[0];
    beyondNear = beyondNear || depth >= n;
    beforeFar = beforeFar || depth <= f;
  }
  if (!beyondNear || !beforeFar) return false;
  bool right = false, left = false, below = false, above = false;
  for (int i = 0; i < 8; ++i) {
    const KFbxVector4 clip = worldToClip.MultiplyPoint(KFbxVector4(corners[i][0], corners[i][1], corners[i][2], 1.0));
    // Each flag means that some corner is on the inner side of one edge; the corners may differ,
    // so a box larger than the view still passes. Unlike in the point test, a corner exactly on
    // the edge does not count.
    right = right || clip[0] > -1.0;
    left = left || clip[0] < 1.0;
    below = below || clip[1] < 1.0;
    above = above || clip[1] > -1.0;
  }
  return right && left && below && above;
}

double KFbxCamera::ApplyInverseRatio(double x, int a, int b) {
  // Divides x by a / b, taking a zero term as 1: 1920 with 16 and 9 gives 1080. The casts matter,
  // since 16 / 9 in integers would be 1.
  return x / (double(a == 0 ? 1 : a) / double(b == 0 ? 1 : b));
}
