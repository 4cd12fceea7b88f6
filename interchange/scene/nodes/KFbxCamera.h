#pragma once
// KFbxCamera: the node attribute of a camera node. Its state is 105 typed
// properties (the camera vocabulary of FBX files, see KFbxCameraProperties.cpp
// for the table); the setters keep related properties consistent: near and
// far planes, film back and film format, render resolution and pixel ratio.
// Units: film sizes and offsets in inches, focal length in millimetres,
// angles in degrees, planes and distances in scene units.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/strings/KString.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"

// "ApertureMode".
enum KFbxCameraApertureMode {
  eKFbxApertureHorizAndVert = 0,
  eKFbxApertureHorizontal = 1,
  eKFbxApertureVertical = 2,
  eKFbxApertureFocalLength = 3
};
// "AspectRatioMode". Fixed ratio: width holds width/height, height 1; fixed
// width: height holds height/width; fixed height: width holds width/height;
// fixed resolution: both hold pixels.
enum KFbxCameraAspectRatioMode {
  eKFbxAspectWindowSize = 0,
  eKFbxAspectFixedRatio = 1,
  eKFbxAspectFixedResolution = 2,
  eKFbxAspectFixedWidth = 3,
  eKFbxAspectFixedHeight = 4
};
// "CameraProjectionType".
enum KFbxCameraProjectionType { eKFbxProjectionPerspective = 0, eKFbxProjectionOrthogonal = 1 };

class KFbxCamera : public KFbxNodeAttribute {
public:
  // Film formats of SetApertureFormat ("FilmFormatIndex").
  enum EApertureFormat {
    eCustomAperture = 0,
    e16mmTheatrical,
    eSuper16mm,
    e35mmAcademy,
    e35mmTVProjection,
    e35mmFullAperture,
    e35mm185Projection,
    e35mmAnamorphic,
    e70mmProjection,
    eVistaVision,
    eDynaVision,
    eIMAX
  };
  // Render formats of SetCameraFormat ("CameraFormat").
  enum ECameraFormat {
    eCustomFormat = 0,
    eD1NTSC,
    eNTSC,
    ePAL,
    eD1PAL,
    eHD,
    e640x480,
    e320x200,
    e320x240,
    e128x128,
    eFullScreen
  };

  static KFbxClassHandle ClassId();
  static KFbxCamera* Create(KFbxKitManager* manager, const char* name);
  // Null for a null container; the camera becomes a source of the container.
  static KFbxCamera* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // For a camera source: the object's copy (names, property values), then
  // the four name texts. Nothing for another class.
  void Copy(const KFbxObject& other) override;
  // "Camera".
  KStringList GetTypeFlags() const override;
  // The 105 properties in table order (defaults only for new properties, or
  // for all when firstOfClass), then the attribute base's "Color".
  bool ConstructProperties(bool firstOfClass) override { return ConstructCameraProperties(firstOfClass, false); }
  int GetAttributeType() const override { return eKFbxCamera; }

  // Every default again, then field of view 25.115 (40 horizontally and
  // vertically) and its focal length.
  void ResetProperties() { ConstructCameraProperties(true, true); }

  // Planes: clamped to the property's limits (0.001 to 600000); the other
  // plane follows so that near <= far.
  void SetNearPlane(double distance);
  double GetNearPlane() const;
  void SetFarPlane(double distance);
  double GetFarPlane() const;

  // Film back. The size and squeeze setters ignore the current value, raise
  // values to at least 0.0001 and then reset the film format to custom
  // (which recomputes "FilmAspectRatio").
  void SetApertureMode(int mode);
  int GetApertureMode() const;
  void SetApertureWidth(double width);
  double GetApertureWidth() const;
  void SetApertureHeight(double height);
  double GetApertureHeight() const;
  void SetSqueezeRatio(double ratio);
  double GetSqueezeRatio() const;
  // Formats 1 to 11 store their film size and squeeze; any other value
  // stores format 0 and keeps the sizes. Both recompute "FilmAspectRatio".
  void SetApertureFormat(int format);
  int GetApertureFormat() const;

  // Render resolution. Lower bounds per mode (see KFbxCameraAspectRatioMode),
  // then render format custom, then the mode (stored unchecked).
  void SetAspect(int mode, double width, double height);
  int GetAspectRatioMode() const;
  double GetAspectWidth() const;
  double GetAspectHeight() const;
  // Ignores the current value; clamped to 0.05 to 20; render format custom.
  void SetPixelRatio(double ratio);
  double GetPixelRatio() const;
  // A format of the table stores its resolution and pixel ratio and keeps
  // a fixed-ratio, fixed-width or fixed-height mode; others store format 0.
  void SetCameraFormat(int format);
  int GetCameraFormat() const;

  // Plain property accessors.
  void SetShowFrontPlate(bool show);
  bool GetShowFrontPlate() const;
  void SetViewFrustumFrontPlaneMode(int mode);
  int GetViewFrustumFrontPlaneMode() const;
  void SetFrontPlaneDistance(double distance);
  double GetFrontPlaneDistance() const;
  void SetFrontPlaneDistanceMode(int mode);
  int GetFrontPlaneDistanceMode() const;
  void SetForegroundOpacity(double opacity);
  double GetForegroundOpacity() const;
  void SetBackgroundAlphaTreshold(double treshold);
  double GetBackgroundAlphaTreshold() const;
  void SetBackPlaneDistanceMode(int mode);
  int GetBackPlaneDistanceMode() const;
  void SetViewCameraToLookAt(bool view);
  bool GetViewCameraToLookAt() const;
  void SetFitImage(bool fit);
  bool GetFitImage() const;
  void SetCrop(bool crop);
  bool GetCrop() const;
  void SetCenter(bool center);
  bool GetCenter() const;
  void SetKeepRatio(bool keep);
  bool GetKeepRatio() const;
  void SetFrontPlateFitImage(bool fit);
  bool GetFrontPlateFitImage() const;
  void SetFrontPlateCrop(bool crop);
  bool GetFrontPlateCrop() const;
  void SetFrontPlateCenter(bool center);
  bool GetFrontPlateCenter() const;
  void SetFrontPlateKeepRatio(bool keep);
  bool GetFrontPlateKeepRatio() const;
  void SetViewFrustumNearFarPlane(bool view);
  bool GetViewFrustumNearFarPlane() const;
  void SetViewFrustumBackPlaneMode(int mode);
  int GetViewFrustumBackPlaneMode() const;

  // Names of clips and textures that older files refer to by name; the
  // getters answer null for an empty text.
  void SetBackgroundMediaName(const char* name);
  const char* GetBackgroundMediaName() const;
  void SetBackgroundTextureName(const char* name);
  const char* GetBackgroundTextureName() const;
  void SetForegroundMediaName(const char* name);
  const char* GetForegroundMediaName() const;
  void SetForegroundTextureName(const char* name);
  const char* GetForegroundTextureName() const;
  // The files behind the background and foreground media names.
  void SetBackgroundFileName(const char* name);
  const char* GetBackgroundFileName() const;
  void SetForegroundFileName(const char* name);
  const char* GetForegroundFileName() const;

  // Connects the texture as a source of "Foreground Texture"; the getter
  // answers its first texture source, null when none.
  bool SetForegroundTexture(KFbxObject* texture);
  KFbxObject* GetForegroundTexture() const;

  // Field of view (degrees) and focal length (mm) over the aperture of the
  // current film back and aperture mode; 0 for an input of 0.
  double ComputeFieldOfView(double focalLength) const;
  double ComputeFocalLength(double fieldOfView) const;
  // The identity for an unusable camera (height < 1, no film width or focal
  // length, near <= 0 or near >= far, unknown projection type).
  KFbxMat44 ComputeProjectionMatrix(int width, int height, bool applyFilmOffset = true) const;
  // worldToCamera, then the camera's axis turn (0, 90, 0), then the
  // projection; the identity when the projection is the identity.
  KFbxMat44 ComputeWorldToClipMatrix(int width, int height, const KFbxMat44& worldToCamera) const;
  // Depth is the camera-space x. The box test is conservative.
  bool IsBoxInFrustum(const KFbxMat44& worldToClip, const KFbxMat44& worldToCamera, const KFbxVector4 corners[8]) const;
  bool IsPointInFrustum(const KFbxMat44& worldToClip, const KFbxMat44& worldToCamera, const KFbxVector4& point) const;
  // x / (a / b) with a and b of 0 taken as 1.
  static double ApplyInverseRatio(double x, int a, int b);

  // The properties, in construction order.
  KFbxProperty Position, UpVector, InterestPosition, Roll, OpticalCenterX, OpticalCenterY, BackgroundColor, TurnTable,
      DisplayTurnTableIcon, UseMotionBlur, UseRealTimeMotionBlur, MotionBlurIntensity, AspectRatioMode, AspectWidth,
      AspectHeight, PixelAspectRatio, FilmOffsetX, FilmOffsetY, FilmWidth, FilmHeight, FilmAspectRatio,
      FilmSqueezeRatio, FilmFormatIndex, PreScale, FilmTranslateX, FilmTranslateY, FilmRollPivotX, FilmRollPivotY,
      FilmRollValue, FilmRollOrder, ApertureMode, GateFit, FieldOfView, FieldOfViewX, FieldOfViewY, FocalLength,
      CameraFormat, UseFrameColor, FrameColor, ShowName, ShowInfoOnMoving, ShowGrid, ShowOpticalCenter, ShowAzimut,
      ShowTimeCode, ShowAudio, AudioColor, NearPlane, FarPlane, AutoComputeClipPanes, ViewCameraToLookAt,
      ViewFrustumNearFarPlane, ViewFrustumBackPlaneMode, BackPlaneDistance, BackPlaneDistanceMode,
      ViewFrustumFrontPlaneMode, FrontPlaneDistance, FrontPlaneDistanceMode, LockMode, LockInterestNavigation, FitImage,
      Crop, Center, KeepRatio, BackgroundAlphaTreshold, ShowBackplate, BackPlaneOffsetX, BackPlaneOffsetY,
      BackPlaneRotation, BackPlaneScaleX, BackPlaneScaleY, BackgroundTexture, FrontPlateFitImage, FrontPlateCrop,
      FrontPlateCenter, FrontPlateKeepRatio, ForegroundOpacity, ShowFrontplate, FrontPlaneOffsetX, FrontPlaneOffsetY,
      FrontPlaneRotation, FrontPlaneScaleX, FrontPlaneScaleY, ForegroundTexture, DisplaySafeArea,
      DisplaySafeAreaOnRender, SafeAreaDisplayStyle, SafeAreaAspectRatio, Use2DMagnifierZoom, Magnifier2DZoom,
      Magnifier2DX, Magnifier2DY, ProjectionType, OrthoZoom, UseRealTimeDOFAndAA, UseDepthOfField, FocusSource,
      FocusAngle, FocusDistance, UseAntialiasing, AntialiasingIntensity, AntialiasingMethod, UseAccumulationBuffer,
      FrameSamplingCount, FrameSamplingType;

  // Number of properties the camera creates itself ("Color" comes after them).
  static constexpr int kPropertyCount = 105;

  KFbxCamera(KFbxKitManager* manager, const char* name) : KFbxNodeAttribute(manager, name) {}

private:
  // force: every default is stored; reset: then the reset's view.
  bool ConstructCameraProperties(bool force, bool reset);
  // The aperture in millimetres for the focal length conversions.
  double ApertureMillimetres() const;
  void UpdateFilmAspectRatio();
  // Stores a film size or squeeze (see SetApertureWidth).
  void SetFilmValue(KFbxProperty& property, double value);

  KString mBackgroundMediaName, mBackgroundTextureName, mForegroundMediaName, mForegroundTextureName;
  KString mBackgroundFileName, mForegroundFileName;
};
