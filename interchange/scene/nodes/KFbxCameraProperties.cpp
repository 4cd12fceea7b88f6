// The camera's property table and its construction: the 105 properties in the
// order they exist on the object and are written to files.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cstring>

namespace {

// Every text list ends in a null pointer because a row carries only the pointer and no count. An
// enum property stores a position in its list, so a new text belongs just before the null; putting
// it earlier would change what the numbers already stored stand for.
const char* const kCameraAspectModes[] = {"Window Size", "Fixed Ratio",  "Fixed Resolution",
                                          "Fixed Width", "Fixed Height", nullptr};
// These are labels only: nothing in the table ties an entry to a film size. FilmFormatIndex starts
// at 0, "Aperture Format", while FilmWidth and FilmHeight take their defaults from their own rows.
const char* const kCameraFilmFormatTexts[] = {"Aperture Format",
                                              "16mm Theatrical",
                                              "Super 16mm",
                                              "35mm Academy",
                                              "35mm TV Projection",
                                              "35mm Full Aperture",
                                              "35mm 185 Projection",
                                              "35mm Anamorphic",
                                              "70mm Projection",
                                              "VistaVision",
                                              "DynaVision",
                                              "IMax",
                                              nullptr};
const char* const kCameraRollOrders[] = {"Rotate-Translate", "Translate-Rotate", nullptr};
// ApertureMode starts at 2, which counted from 0 is "Vertical".
const char* const kCameraApertureModes[] = {"Horizontal And Vertical", "Horizontal", "Vertical", "Focal Length",
                                            nullptr};
const char* const kCameraGateFits[] = {"No Fit",       "Vertical Fit", "Horizontal Fit", "Fill Fit",
                                       "Overscan Fit", "Stretch Fit",  nullptr};
const char* const kCameraRenderFormatTexts[] = {"Custom Format", "D1 NTSC",   "NTSC",        "PAL",
                                                "D1 PAL",        "HD",        "640 x 480",   "320 x 200",
                                                "320 x 240",     "128 x 128", "Full Screen", nullptr};
// The back plane and front plane mode rows share this list and both start at 2, "When Media", so
// an edit here reaches both properties.
const char* const kCameraPlaneModes[] = {"Disabled", "Always", "When Media", nullptr};
// Also shared by the back and front plane rows; their default of 1 selects "Absolute From Camera".
const char* const kCameraDistanceModes[] = {"Relative To Interest", "Absolute From Camera", nullptr};
const char* const kCameraSafeAreaStyles[] = {"Round", "Square", nullptr};
const char* const kCameraProjections[] = {"Perspective", "Orthogonal", nullptr};
const char* const kCameraFocusSources[] = {"Camera Interest", "Specific Distance", nullptr};
// FrameSamplingType starts at 1, "Stochastic".
const char* const kCameraSamplingTypes[] = {"Uniform", "Stochastic", nullptr};

// How a row's default is found.
enum ECameraDefault {
  eCameraValue,        // the row's value
  // Works only because the FilmWidth and FilmHeight rows stand before the FilmAspectRatio row:
  // their handles must be bound before the ratio is taken. With the table defaults it gives 0.816
  // / 0.612, about 1.3333.
  eCameraFilmAspect,   // "FilmWidth" / "FilmHeight" as they read now
  // The 40 degrees match the default in the FieldOfView row but are written separately in the
  // construction loop, so a change to one needs the same change to the other.
  eCameraFocalLength,  // the focal length of a 40 degree field of view
  // The property is set up with a null value pointer, and the 0 in the row's value column is not
  // used.
  eCameraNoValue       // object reference
};

// One property of the camera: where its handle lives, how it is named and typed, and how it
// starts. Row order is part of the data, since construction follows existing properties in this
// order. The table is sized by kPropertyCount: one row too many does not compile, but one too few
// does, and leaves a last row with a null member and a null name that the loop would then use.
struct CameraPropertyRow {
  // A pointer to member lets a single static table serve every camera: the loop applies it to the
  // camera under construction to reach that object's own handle.
  KFbxProperty KFbxCamera::*member;
  // Compared by strcmp, so case, spaces and spelling all count. It can differ from the member's
  // name: ProjectionType is "CameraProjectionType" and Magnifier2DZoom is "2D Magnifier Zoom".
  const char* name;
  // Selects both the property's data type and, through CameraValueCode, the C++ type in which the
  // default is handed over.
  EKFbxBuiltInDataType type;
  // Elements left out of a row's braces are zero, so {0.816} is stored as 0.816, 0, 0. Booleans,
  // integers and enums are kept as doubles too and converted during construction.
  double value[3];  // x, y, z of a vector; else value[0]
  bool animatable;
  // Set in the eDTEnum rows and null in the others.
  const char* const* enumTexts;
  double minimum, maximum;  // limits when minimum < maximum
  // Only four rows name a kind: the film aspect ratio, the focal length and the two textures. The
  // others stop after the limits and get this initializer, which is why the field has to stay
  // last.
  ECameraDefault kind = eCameraValue;
};

using KCam = KFbxCamera;
// Names for the animatable column, which construction turns into flag 0x01 or 0.
constexpr bool kCamAnim = true, kCamStill = false;
// Used for both limits of a row, so minimum equals maximum and the "minimum < maximum" test fails.
// A real range may still begin at 0, as long as its maximum is greater.
constexpr double kCamNoLimit = 0.0;

// clang-format off
const CameraPropertyRow kCameraRows[KFbxCamera::kPropertyCount] = {
    {&KCam::Position, "Position", eDTVector, {0, 0, -50}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UpVector, "UpVector", eDTVector, {0, 1, 0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::InterestPosition, "InterestPosition", eDTVector, {0, 0, 0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Roll, "Roll", eDTRoll, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::OpticalCenterX, "OpticalCenterX", eDTOpticalCenterX, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::OpticalCenterY, "OpticalCenterY", eDTOpticalCenterY, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackgroundColor, "BackgroundColor", eDTColor, {0.63, 0.63, 0.63}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::TurnTable, "TurnTable", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::DisplayTurnTableIcon, "DisplayTurnTableIcon", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UseMotionBlur, "UseMotionBlur", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UseRealTimeMotionBlur, "UseRealTimeMotionBlur", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::MotionBlurIntensity, "Motion Blur Intensity", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::AspectRatioMode, "AspectRatioMode", eDTEnum, {0}, kCamStill, kCameraAspectModes, kCamNoLimit, kCamNoLimit},
    {&KCam::AspectWidth, "AspectWidth", eDTNumber, {320}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::AspectHeight, "AspectHeight", eDTNumber, {200}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::PixelAspectRatio, "PixelAspectRatio", eDTNumber, {1}, kCamStill, nullptr, 0.05, 20.0},
    {&KCam::FilmOffsetX, "FilmOffsetX", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmOffsetY, "FilmOffsetY", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmWidth, "FilmWidth", eDTNumber, {0.816}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmHeight, "FilmHeight", eDTNumber, {0.612}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmAspectRatio, "FilmAspectRatio", eDTNumber, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit, eCameraFilmAspect},
    {&KCam::FilmSqueezeRatio, "FilmSqueezeRatio", eDTNumber, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmFormatIndex, "FilmFormatIndex", eDTEnum, {0}, kCamStill, kCameraFilmFormatTexts, kCamNoLimit, kCamNoLimit},
    {&KCam::PreScale, "PreScale", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmTranslateX, "FilmTranslateX", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmTranslateY, "FilmTranslateY", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmRollPivotX, "FilmRollPivotX", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmRollPivotY, "FilmRollPivotY", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmRollValue, "FilmRollValue", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FilmRollOrder, "FilmRollOrder", eDTEnum, {0}, kCamStill, kCameraRollOrders, kCamNoLimit, kCamNoLimit},
    {&KCam::ApertureMode, "ApertureMode", eDTEnum, {2}, kCamStill, kCameraApertureModes, kCamNoLimit, kCamNoLimit},
    {&KCam::GateFit, "GateFit", eDTEnum, {0}, kCamStill, kCameraGateFits, kCamNoLimit, kCamNoLimit},
    {&KCam::FieldOfView, "FieldOfView", eDTFieldOfView, {40}, kCamAnim, nullptr, 1.0, 179.0},
    {&KCam::FieldOfViewX, "FieldOfViewX", eDTFieldOfViewX, {1}, kCamAnim, nullptr, 1.0, 179.0},
    {&KCam::FieldOfViewY, "FieldOfViewY", eDTFieldOfViewY, {1}, kCamAnim, nullptr, 1.0, 179.0},
    {&KCam::FocalLength, "FocalLength", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit, eCameraFocalLength},
    {&KCam::CameraFormat, "CameraFormat", eDTEnum, {0}, kCamStill, kCameraRenderFormatTexts, kCamNoLimit, kCamNoLimit},
    {&KCam::UseFrameColor, "UseFrameColor", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrameColor, "FrameColor", eDTColor, {0.3, 0.3, 0.3}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowName, "ShowName", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowInfoOnMoving, "ShowInfoOnMoving", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowGrid, "ShowGrid", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowOpticalCenter, "ShowOpticalCenter", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowAzimut, "ShowAzimut", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowTimeCode, "ShowTimeCode", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowAudio, "ShowAudio", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::AudioColor, "AudioColor", eDTVector3D, {0, 1, 0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::NearPlane, "NearPlane", eDTNumber, {10}, kCamStill, nullptr, 0.001, 600000.0},
    {&KCam::FarPlane, "FarPlane", eDTNumber, {4000}, kCamStill, nullptr, 0.001, 600000.0},
    {&KCam::AutoComputeClipPanes, "AutoComputeClipPanes", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ViewCameraToLookAt, "ViewCameraToLookAt", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ViewFrustumNearFarPlane, "ViewFrustumNearFarPlane", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ViewFrustumBackPlaneMode, "ViewFrustumBackPlaneMode", eDTEnum, {2}, kCamStill, kCameraPlaneModes, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneDistance, "BackPlaneDistance", eDTNumber, {4000}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneDistanceMode, "BackPlaneDistanceMode", eDTEnum, {1}, kCamStill, kCameraDistanceModes, kCamNoLimit, kCamNoLimit},
    {&KCam::ViewFrustumFrontPlaneMode, "ViewFrustumFrontPlaneMode", eDTEnum, {2}, kCamStill, kCameraPlaneModes, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneDistance, "FrontPlaneDistance", eDTNumber, {10}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneDistanceMode, "FrontPlaneDistanceMode", eDTEnum, {1}, kCamStill, kCameraDistanceModes, kCamNoLimit, kCamNoLimit},
    {&KCam::LockMode, "LockMode", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::LockInterestNavigation, "LockInterestNavigation", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FitImage, "FitImage", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Crop, "Crop", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Center, "Center", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::KeepRatio, "KeepRatio", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackgroundAlphaTreshold, "BackgroundAlphaTreshold", eDTNumber, {0.5}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowBackplate, "ShowBackplate", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneOffsetX, "BackPlaneOffsetX", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneOffsetY, "BackPlaneOffsetY", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneRotation, "BackPlaneRotation", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneScaleX, "BackPlaneScaleX", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackPlaneScaleY, "BackPlaneScaleY", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::BackgroundTexture, "Background Texture", eDTObject, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit, eCameraNoValue},
    {&KCam::FrontPlateFitImage, "FrontPlateFitImage", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlateCrop, "FrontPlateCrop", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlateCenter, "FrontPlateCenter", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlateKeepRatio, "FrontPlateKeepRatio", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ForegroundOpacity, "Foreground Opacity", eDTNumber, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ShowFrontplate, "ShowFrontplate", eDTBool, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneOffsetX, "FrontPlaneOffsetX", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneOffsetY, "FrontPlaneOffsetY", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneRotation, "FrontPlaneRotation", eDTNumber, {0}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneScaleX, "FrontPlaneScaleX", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrontPlaneScaleY, "FrontPlaneScaleY", eDTNumber, {1}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ForegroundTexture, "Foreground Texture", eDTObject, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit, eCameraNoValue},
    {&KCam::DisplaySafeArea, "DisplaySafeArea", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::DisplaySafeAreaOnRender, "DisplaySafeAreaOnRender", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::SafeAreaDisplayStyle, "SafeAreaDisplayStyle", eDTEnum, {1}, kCamStill, kCameraSafeAreaStyles, kCamNoLimit, kCamNoLimit},
    // The decimal value as files carry it, not 4/3.
    {&KCam::SafeAreaAspectRatio, "SafeAreaAspectRatio", eDTNumber, {1.33333333333333}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Use2DMagnifierZoom, "Use2DMagnifierZoom", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Magnifier2DZoom, "2D Magnifier Zoom", eDTNumber, {100}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Magnifier2DX, "2D Magnifier X", eDTNumber, {50}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::Magnifier2DY, "2D Magnifier Y", eDTNumber, {50}, kCamAnim, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::ProjectionType, "CameraProjectionType", eDTEnum, {0}, kCamStill, kCameraProjections, kCamNoLimit, kCamNoLimit},
    {&KCam::OrthoZoom, "OrthoZoom", eDTNumber, {1}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UseRealTimeDOFAndAA, "UseRealTimeDOFAndAA", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UseDepthOfField, "UseDepthOfField", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FocusSource, "FocusSource", eDTEnum, {0}, kCamStill, kCameraFocusSources, kCamNoLimit, kCamNoLimit},
    {&KCam::FocusAngle, "FocusAngle", eDTNumber, {3.5}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FocusDistance, "FocusDistance", eDTNumber, {200}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::UseAntialiasing, "UseAntialiasing", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::AntialiasingIntensity, "AntialiasingIntensity", eDTNumber, {0.77777}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::AntialiasingMethod, "AntialiasingMethod", eDTEnum, {0}, kCamStill, kCameraFocusSources, kCamNoLimit, kCamNoLimit},
    {&KCam::UseAccumulationBuffer, "UseAccumulationBuffer", eDTBool, {0}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrameSamplingCount, "FrameSamplingCount", eDTInteger, {7}, kCamStill, nullptr, kCamNoLimit, kCamNoLimit},
    {&KCam::FrameSamplingType, "FrameSamplingType", eDTEnum, {1}, kCamStill, kCameraSamplingTypes, kCamNoLimit, kCamNoLimit},
};
// clang-format on

// The value type code a built-in data type stores.
int CameraValueCode(EKFbxBuiltInDataType type) {
  // The result has to agree with the pointer chosen in ConstructCameraProperties, because the
  // value travels as an untyped pointer: a wrong code would have the bytes read as another type. A
  // new data type that is not a double needs a case here and a matching pointer there.
  switch (type) {
    case eDTVector:
    case eDTVector3D:
    // The three vector-like types share one code and are read from all three doubles of the row.
    case eDTColor: return eKFbxVector;
    case eDTBool: return eKFbxBool;
    case eDTInteger: return eKFbxInteger;
    case eDTEnum: return eKFbxEnum;
    // Roll, the optical centers and the fields of view have data types of their own but hold a
    // single double, so they end up here.
    default: return eKFbxNumber;
  }
}

}  // namespace

// Binds the camera's handles row by row, then lets the base class add its own properties. With
// force, each row goes through KFbxInitProperty; without it, a row whose name matches the next
// existing child just takes that child. With reset, the fields of view and the focal length are
// overwritten afterwards, whether or not force is set. The result is the base class's alone;
// nothing in the loop contributes to it.
bool KFbxCamera::ConstructCameraProperties(bool force, bool reset) {
  const KFbxProperty root = RootProperty();
  // A camera after the first of its class finds the class's properties in
  // table order: it follows the children instead of looking names up. When
  // properties may be created or every default is stored, one name index
  // serves the 105 lookups.
  KFbxPropertyRef next = force ? KFbxPropertyRef() : root.GetRef().GetFirstChild();
  if (force) root.GetRef().BeginNameIndex();
  // The handles are filled in table order, so a default computed in one row can rely only on
  // handles of earlier rows.
  for (const CameraPropertyRow& row : kCameraRows) {
    // A reference to the camera's own member, so assigning to it, or passing it to
    // KFbxInitProperty, binds the camera's handle itself.
    KFbxProperty& handle = this->*row.member;
    // With force, next is the empty reference and is never advanced, so this test fails for each
    // row and the defaults go through the other branch. Without force, a missing or differently
    // named child sends just this row there.
    if (next.IsValid() && std::strcmp(next.GetName(), row.name) == 0) {
      handle = KFbxProperty(next);  // an existing property keeps its flags and value
    } else {
      const int code = CameraValueCode(row.type);
      // The starting point for every row; the two computed kinds replace it below, and other value
      // types ignore it.
      double number = row.value[0];
      // Reads the two properties, not the table, so existing film sizes on this camera give their
      // own ratio. A width of 2 and a height of 1 give 2, not 1.3333.
      if (row.kind == eCameraFilmAspect) number = FilmWidth.GetDouble() / FilmHeight.GetDouble();
      // Calls a member function on a camera that is only partly bound: rows below FocalLength,
      // such as CameraFormat or NearPlane, have not been reached in this pass.
      if (row.kind == eCameraFocalLength) number = ComputeFocalLength(40.0);
      const bool flag = row.value[0] != 0.0;
      // Exact for the integer and enum rows, whose defaults are small whole numbers such as 7 for
      // FrameSamplingCount. For a row such as FilmWidth it truncates 0.816 to 0, which does no
      // harm because the pointer then stays on number.
      const int32_t integer = int32_t(row.value[0]);
      // Starts at the double and is redirected by the tests below to storage of the type that code
      // announces. The locals it can point to live for one pass of the loop only, so the pointer
      // is good just for the call that follows.
      const void* value = &number;
      if (code == eKFbxVector) value = row.value;
      if (code == eKFbxBool) value = &flag;
      if (code == eKFbxInteger || code == eKFbxEnum) value = &integer;
      // Has to come after the other choices, so that null wins for object references.
      if (row.kind == eCameraNoValue) value = nullptr;
      KFbxInitProperty(handle, this, row.name, KFbxGetBuiltInDataType(row.type), code, value, force,
                       row.animatable ? 0x01u : 0u, row.enumTexts);
    }
    // Steps on from the handle just bound, not from the old position, so the walk recovers after a
    // mismatch. If a derived class has put properties of its own first, "Position" does not match
    // the first child and is looked up by name; its sibling is then compared with "UpVector", and
    // the walk is back in step.
    if (!force) next = handle.GetRef().GetSibling();
    // Limits belong to every camera; a page that has them already keeps them.
    const bool hasLimits = handle.HasMinLimit() && handle.HasMaxLimit() && handle.GetMinLimit() == row.minimum &&
                           handle.GetMaxLimit() == row.maximum;
    // Six rows pass the first test: the pixel aspect ratio with 0.05 to 20, the three fields of
    // view with 1 to 179, and the near and far planes with 0.001 to 600000. For all others 0 < 0
    // is false, and hasLimits does not matter.
    if (row.minimum < row.maximum && !hasLimits) handle.SetLimits(row.minimum, row.maximum);
  }
  // Placed after the loop because it needs the bound handles and must override the defaults just
  // stored: FieldOfView goes from 40 to about 25.115, FieldOfViewX and FieldOfViewY from 1 to 40.
  if (reset) {
    // The long decimal is 25.115 rounded to single precision and widened back to double. The focal
    // length below is computed from plain 25.115, so the two inputs differ by about 0.0000002
    // degrees.
    const double fieldOfView = 25.114999771118164, wide = 40.0;
    FieldOfView.SetValue(&fieldOfView, eKFbxNumber);
    FieldOfViewX.SetValue(&wide, eKFbxNumber);
    FieldOfViewY.SetValue(&wide, eKFbxNumber);
    const double focalLength = ComputeFocalLength(25.115);
    FocalLength.SetValue(&focalLength, eKFbxNumber);
  }
  // Runs after the camera's rows, so that properties it creates do not come between them, and
  // before the index is closed, so that its lookups fall within the indexed span too.
  const bool constructed = KFbxNodeAttribute::ConstructProperties(force);
  // Pairs with BeginNameIndex under the same condition. A return added between the two would leave
  // the index open.
  if (force) root.GetRef().EndNameIndex();
  return constructed;
}
