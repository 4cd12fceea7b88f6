// Camera: the property table in order with types, flags and defaults (for the
// first camera of a manager, which builds the class page, and a later one),
// the reset, the setters' clamps and format tables, the translator's setter
// sequence for one photo, and the projection and visibility computations.

#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using KitCameraTest = KitSceneTest;

// One expected property. The type name decides how value is read, and array elements a row leaves
// out are zero, so {0} also serves for links and switched-off flags.
struct CameraRow {
  const char* name;
  const char* type;
  double value[3];  // a vector's x, y, z; else value[0]
  bool animatable;
  int enumCount;
};

// Rows stand in the order in which the properties are iterated, and are matched by position, so a
// new property needs its row at the same place. Some defaults depend on each other:
// FilmAspectRatio is 0.816 / 0.612, and FocalLength is the lens that sees 40 degrees over the film
// height, 0.612 * 25.4 / 2 / tan(20 degrees), about 21.354.
const CameraRow kCameraTable[] = {
    {"Position", "Vector", {0, 0, -50}, true, 0},
    {"UpVector", "Vector", {0, 1, 0}, true, 0},
    {"InterestPosition", "Vector", {0, 0, 0}, true, 0},
    {"Roll", "Roll", {0}, true, 0},
    {"OpticalCenterX", "OpticalCenterX", {0}, true, 0},
    {"OpticalCenterY", "OpticalCenterY", {0}, true, 0},
    {"BackgroundColor", "Color", {0.63, 0.63, 0.63}, true, 0},
    {"TurnTable", "Number", {0}, true, 0},
    {"DisplayTurnTableIcon", "Bool", {0}, false, 0},
    {"UseMotionBlur", "Bool", {0}, false, 0},
    {"UseRealTimeMotionBlur", "Bool", {1}, false, 0},
    {"Motion Blur Intensity", "Number", {1}, true, 0},
    {"AspectRatioMode", "Enum", {0}, false, 5},
    {"AspectWidth", "Number", {320}, false, 0},
    {"AspectHeight", "Number", {200}, false, 0},
    {"PixelAspectRatio", "Number", {1}, false, 0},
    {"FilmOffsetX", "Number", {0}, true, 0},
    {"FilmOffsetY", "Number", {0}, true, 0},
    {"FilmWidth", "Number", {0.816}, false, 0},
    {"FilmHeight", "Number", {0.612}, false, 0},
    {"FilmAspectRatio", "Number", {1.3333333333333333}, false, 0},
    {"FilmSqueezeRatio", "Number", {1}, false, 0},
    {"FilmFormatIndex", "Enum", {0}, false, 12},
    {"PreScale", "Number", {1}, true, 0},
    {"FilmTranslateX", "Number", {0}, true, 0},
    {"FilmTranslateY", "Number", {0}, true, 0},
    {"FilmRollPivotX", "Number", {0}, true, 0},
    {"FilmRollPivotY", "Number", {0}, true, 0},
    {"FilmRollValue", "Number", {0}, true, 0},
    {"FilmRollOrder", "Enum", {0}, false, 2},
    {"ApertureMode", "Enum", {2}, false, 4},
    {"GateFit", "Enum", {0}, false, 6},
    {"FieldOfView", "FieldOfView", {40}, true, 0},
    {"FieldOfViewX", "FieldOfViewX", {1}, true, 0},
    {"FieldOfViewY", "FieldOfViewY", {1}, true, 0},
    {"FocalLength", "Number", {21.354493494969105}, true, 0},
    {"CameraFormat", "Enum", {0}, false, 11},
    {"UseFrameColor", "Bool", {0}, false, 0},
    {"FrameColor", "Color", {0.3, 0.3, 0.3}, false, 0},
    {"ShowName", "Bool", {1}, false, 0},
    {"ShowInfoOnMoving", "Bool", {1}, false, 0},
    {"ShowGrid", "Bool", {1}, false, 0},
    {"ShowOpticalCenter", "Bool", {0}, false, 0},
    {"ShowAzimut", "Bool", {1}, false, 0},
    {"ShowTimeCode", "Bool", {0}, false, 0},
    {"ShowAudio", "Bool", {0}, false, 0},
    {"AudioColor", "Vector3D", {0, 1, 0}, false, 0},
    {"NearPlane", "Number", {10}, false, 0},
    {"FarPlane", "Number", {4000}, false, 0},
    {"AutoComputeClipPanes", "Bool", {0}, false, 0},
    {"ViewCameraToLookAt", "Bool", {1}, false, 0},
    {"ViewFrustumNearFarPlane", "Bool", {0}, false, 0},
    {"ViewFrustumBackPlaneMode", "Enum", {2}, false, 3},
    {"BackPlaneDistance", "Number", {4000}, true, 0},
    {"BackPlaneDistanceMode", "Enum", {1}, false, 2},
    {"ViewFrustumFrontPlaneMode", "Enum", {2}, false, 3},
    {"FrontPlaneDistance", "Number", {10}, true, 0},
    {"FrontPlaneDistanceMode", "Enum", {1}, false, 2},
    {"LockMode", "Bool", {0}, false, 0},
    {"LockInterestNavigation", "Bool", {0}, false, 0},
    {"FitImage", "Bool", {0}, false, 0},
    {"Crop", "Bool", {0}, false, 0},
    {"Center", "Bool", {1}, false, 0},
    {"KeepRatio", "Bool", {1}, false, 0},
    {"BackgroundAlphaTreshold", "Number", {0.5}, false, 0},
    {"ShowBackplate", "Bool", {1}, false, 0},
    {"BackPlaneOffsetX", "Number", {0}, true, 0},
    {"BackPlaneOffsetY", "Number", {0}, true, 0},
    {"BackPlaneRotation", "Number", {0}, true, 0},
    {"BackPlaneScaleX", "Number", {1}, true, 0},
    {"BackPlaneScaleY", "Number", {1}, true, 0},
    {"Background Texture", "object", {0}, false, 0},
    {"FrontPlateFitImage", "Bool", {1}, false, 0},
    {"FrontPlateCrop", "Bool", {0}, false, 0},
    {"FrontPlateCenter", "Bool", {1}, false, 0},
    {"FrontPlateKeepRatio", "Bool", {1}, false, 0},
    {"Foreground Opacity", "Number", {1}, false, 0},
    {"ShowFrontplate", "Bool", {1}, false, 0},
    {"FrontPlaneOffsetX", "Number", {0}, true, 0},
    {"FrontPlaneOffsetY", "Number", {0}, true, 0},
    {"FrontPlaneRotation", "Number", {0}, true, 0},
    {"FrontPlaneScaleX", "Number", {1}, true, 0},
    {"FrontPlaneScaleY", "Number", {1}, true, 0},
    {"Foreground Texture", "object", {0}, false, 0},
    {"DisplaySafeArea", "Bool", {0}, false, 0},
    {"DisplaySafeAreaOnRender", "Bool", {0}, false, 0},
    {"SafeAreaDisplayStyle", "Enum", {1}, false, 2},
    {"SafeAreaAspectRatio", "Number", {1.33333333333333}, false, 0},
    {"Use2DMagnifierZoom", "Bool", {0}, false, 0},
    {"2D Magnifier Zoom", "Number", {100}, true, 0},
    {"2D Magnifier X", "Number", {50}, true, 0},
    {"2D Magnifier Y", "Number", {50}, true, 0},
    {"CameraProjectionType", "Enum", {0}, false, 2},
    {"OrthoZoom", "Number", {1}, false, 0},
    {"UseRealTimeDOFAndAA", "Bool", {0}, false, 0},
    {"UseDepthOfField", "Bool", {0}, false, 0},
    {"FocusSource", "Enum", {0}, false, 2},
    {"FocusAngle", "Number", {3.5}, false, 0},
    {"FocusDistance", "Number", {200}, false, 0},
    {"UseAntialiasing", "Bool", {0}, false, 0},
    {"AntialiasingIntensity", "Number", {0.77777}, false, 0},
    {"AntialiasingMethod", "Enum", {0}, false, 2},
    {"UseAccumulationBuffer", "Bool", {0}, false, 0},
    {"FrameSamplingCount", "Integer", {7}, false, 0},
    {"FrameSamplingType", "Enum", {1}, false, 2},
};
// Ties the table to the class at compile time, so a forgotten row stops the build before the test
// loop could read past the table.
static_assert(sizeof(kCameraTable) / sizeof(kCameraTable[0]) == KFbxCamera::kPropertyCount);

// Returns property handles, not values, in iteration order. Reading one later gives what the
// object holds at that time.
std::vector<KFbxProperty> PropertiesOf(const KFbxObject* object) {
  std::vector<KFbxProperty> properties;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    properties.push_back(it.property);
  return properties;
}

// The stored value of a row's property as the row gives it.
void ExpectRowValue(const CameraRow& row, const KFbxProperty& property) {
  // The named types have readers of their own; the rest, such as Number, Roll, OpticalCenterX and
  // FieldOfView, fall through to GetDouble at the end. A new type that isn't stored as a double
  // needs its own branch.
  const std::string type = row.type;
  if (type == "object") {
    // A link has no number to compare; its default is that nothing is connected.
    EXPECT_EQ(property.CountSourceObjects(), 0);
  } else if (type == "Vector" || type == "Vector3D" || type == "Color") {
    const KFbxVector4 v = KitVectorOf(property);
    // Exact comparison is right here, because the defaults are stored and read back without any
    // arithmetic. The fourth component is not looked at.
    EXPECT_EQ(v[0], row.value[0]);
    EXPECT_EQ(v[1], row.value[1]);
    EXPECT_EQ(v[2], row.value[2]);
  } else if (type == "Bool") {
    // The table keeps flags as numbers, and anything other than 0 means true.
    EXPECT_EQ(property.GetBool(), row.value[0] != 0.0);
  } else if (type == "Enum") {
    EXPECT_EQ(KFbxPropertyEnum::Get(property), int(row.value[0]));
  } else if (type == "Integer") {
    EXPECT_EQ(property.GetInt(), int(row.value[0]));
  } else {
    EXPECT_EQ(property.GetDouble(), row.value[0]);
  }
}

TEST_F(KitCameraTest, NewCamerasCarryTheTableInOrderWithColorLast) {
  // The first camera of a manager builds the class page; the second reads it.
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    KFbxCamera* camera = KFbxCamera::Create(mManager, name);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetAttributeType(), eKFbxCamera);
    EXPECT_STREQ(camera->GetTypeName(), "Camera");
    ASSERT_EQ(camera->GetTypeFlags().GetCount(), 1);
    EXPECT_STREQ(camera->GetTypeFlags().GetStringAt(0), "Camera");
    const std::vector<KFbxProperty> properties = PropertiesOf(camera);
    // Has to be an ASSERT: the loop below indexes the vector up to kPropertyCount - 1. The extra
    // property is Color, which kPropertyCount leaves out.
    ASSERT_EQ(properties.size(), size_t(KFbxCamera::kPropertyCount + 1));
    for (int i = 0; i < KFbxCamera::kPropertyCount; ++i) {
      const CameraRow& row = kCameraTable[i];
      const KFbxProperty& property = properties[size_t(i)];
      SCOPED_TRACE(row.name);
      EXPECT_STREQ(property.GetName().Text(), row.name);
      EXPECT_STREQ(property.GetDataType().GetName(), row.type);
      EXPECT_EQ(property.HasFlag(0x01), row.animatable);
      // Non-enum rows carry 0, so this also checks that a plain property has no enumeration texts.
      EXPECT_EQ(property.GetEnumCount(), row.enumCount);
      ExpectRowValue(row, property);
    }
    EXPECT_STREQ(properties.back().GetName().Text(), "Color");
    // Compares handles, not names: the last property has to be the very one the Color member
    // refers to.
    EXPECT_EQ(properties.back(), camera->Color);
  }
}

TEST_F(KitCameraTest, LimitsAndEnumerationTexts) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
  struct Limit {
    // A pointer to member, so the table can name a property before any camera is involved.
    KFbxProperty KFbxCamera::*property;
    double minimum, maximum;
  };
  const Limit limits[] = {{&KFbxCamera::PixelAspectRatio, 0.05, 20}, {&KFbxCamera::FieldOfView, 1, 179},
                          {&KFbxCamera::FieldOfViewX, 1, 179},       {&KFbxCamera::FieldOfViewY, 1, 179},
                          {&KFbxCamera::NearPlane, 0.001, 600000},   {&KFbxCamera::FarPlane, 0.001, 600000}};
  for (const Limit& limit : limits) {
    // The member access binds tighter than ->*, so this takes limit.property first and then
    // applies it to the camera.
    const KFbxProperty& property = camera->*limit.property;
    SCOPED_TRACE(property.GetName().Text());
    // Both limits must exist before they are read in the two lines below.
    ASSERT_TRUE(property.HasMinLimit() && property.HasMaxLimit());
    EXPECT_EQ(property.GetMinLimit(), limit.minimum);
    EXPECT_EQ(property.GetMaxLimit(), limit.maximum);
  }
  // The counterpart to the table: the focal length carries no lower limit, although the field of
  // view does.
  EXPECT_FALSE(camera->FocalLength.HasMinLimit());
  // Position 11 is the last of the 12 film formats, so a text missing anywhere before it would
  // shift this one.
  EXPECT_STREQ(camera->FilmFormatIndex.GetEnumValue(11), "IMax");
  EXPECT_STREQ(camera->CameraFormat.GetEnumValue(9), "128 x 128");
  EXPECT_STREQ(camera->ApertureMode.GetEnumValue(3), "Focal Length");
  EXPECT_STREQ(camera->AntialiasingMethod.GetEnumValue(1), "Specific Distance");
  EXPECT_STREQ(camera->FrameSamplingType.GetEnumValue(1), "Stochastic");
}

// A reset does not bring back the state of a new camera in every respect. A new one has fields of
// view of 40, 1 and 1, while after the reset they are about 25.115, 40 and 40, and the focal
// length follows the narrower angle.
TEST_F(KitCameraTest, ResetPropertiesStoresTheDefaultsAndTheNarrowerView) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
  // Three different kinds of value are changed first: a film format, which also alters the film
  // size, a clamped plane and a vector.
  camera->SetApertureFormat(KFbxCamera::eIMAX);
  camera->SetNearPlane(100.0);
  KitSetVector(camera->Position, 1, 2, 3);
  camera->ResetProperties();
  // This is 25.115 rounded to a float and widened to double, so the exact comparison needs all the
  // digits.
  EXPECT_EQ(camera->FieldOfView.GetDouble(), 25.114999771118164);
  EXPECT_EQ(camera->FieldOfViewX.GetDouble(), 40.0);
  EXPECT_EQ(camera->FieldOfViewY.GetDouble(), 40.0);
  // The lens for 25.115 degrees over the film height: 0.612 * 25.4 / 2 / tan(12.5575 degrees),
  // about 34.893. It is a computed value, hence the comparison with a small tolerance.
  EXPECT_DOUBLE_EQ(camera->FocalLength.GetDouble(), 34.89327621672628);
  EXPECT_EQ(camera->GetApertureFormat(), 0);
  EXPECT_EQ(camera->GetApertureWidth(), 0.816);
  EXPECT_EQ(camera->GetApertureHeight(), 0.612);
  EXPECT_EQ(camera->GetNearPlane(), 10.0);
  EXPECT_EQ(KitVectorOf(camera->Position)[2], -50.0);
  EXPECT_EQ(PropertiesOf(camera).size(), size_t(KFbxCamera::kPropertyCount + 1));  // nothing added twice
  // A reset that added the enumeration texts again would give 8.
  EXPECT_EQ(camera->ApertureMode.GetEnumCount(), 4);
}

// A setter first brings its value within 0.001 to 600000 and then moves the other plane if the two
// would cross, so near never ends up beyond far.
TEST_F(KitCameraTest, PlanesStayWithinTheirLimitsAndInOrder) {
  struct Case {
    const char* label;
    bool nearFirst;
    double value;
    double nearPlane, farPlane;
  };
  // The starting planes are 10 and 4000. Near 5000 passes far, so far moves to 5000. Near 1e9 is
  // first cut to 600000, and far follows to that value, not to 1e9. Far -1 is raised to 0.001 and
  // pulls near down from 10 to 0.001.
  const Case cases[] = {
      {"near 0 is raised", true, 0.0, 0.001, 4000},        {"near beyond far pushes far", true, 5000, 5000, 5000},
      {"near above the limit", true, 1e9, 600000, 600000}, {"far above the limit", false, 1e9, 10, 600000},
      {"far below near pulls near", false, 5, 5, 5},       {"far below the limit", false, -1, 0.001, 0.001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new camera per case, since every row counts from the default planes.
    KFbxCamera* camera = KFbxCamera::Create(mManager, c.label);
    if (c.nearFirst)
      camera->SetNearPlane(c.value);
    else
      camera->SetFarPlane(c.value);
    EXPECT_EQ(camera->GetNearPlane(), c.nearPlane);
    EXPECT_EQ(camera->GetFarPlane(), c.farPlane);
  }
}

TEST_F(KitCameraTest, FilmBackSettersAndFilmFormats) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
  camera->SetApertureFormat(KFbxCamera::e35mmAnamorphic);
  EXPECT_EQ(camera->GetApertureFormat(), 7);
  EXPECT_EQ(camera->GetApertureWidth(), 0.864);
  EXPECT_EQ(camera->GetApertureHeight(), 0.732);
  EXPECT_EQ(camera->GetSqueezeRatio(), 2.0);
  // The ratio is width over height alone, about 1.18 here; the squeeze of 2 is not multiplied in.
  EXPECT_EQ(camera->FilmAspectRatio.GetDouble(), 0.864 / 0.732);

  // The current value changes nothing, not even the format.
  camera->SetApertureWidth(0.864);
  EXPECT_EQ(camera->GetApertureFormat(), 7);
  // A width below the lower bound is raised to 0.0001. As this is a real change, the format drops
  // to 0 and the ratio is computed anew from the raised width.
  camera->SetApertureWidth(-1.0);
  EXPECT_EQ(camera->GetApertureWidth(), 0.0001);
  EXPECT_EQ(camera->GetApertureFormat(), 0);
  EXPECT_EQ(camera->FilmAspectRatio.GetDouble(), 0.0001 / 0.732);
  camera->SetSqueezeRatio(0.0);
  EXPECT_EQ(camera->GetSqueezeRatio(), 0.0001);

  // Unknown formats keep the sizes and recompute the ratio.
  camera->SetApertureFormat(KFbxCamera::eIMAX);
  camera->SetApertureFormat(42);
  // The stored format is 0, not 42, so a number outside the list never reaches the property.
  EXPECT_EQ(camera->GetApertureFormat(), 0);
  EXPECT_EQ(camera->GetApertureWidth(), 2.772);
  EXPECT_EQ(camera->FilmAspectRatio.GetDouble(), 2.772 / 2.072);

  struct Format {
    int format;
    double width, height, squeeze;
  };
  const Format formats[] = {{1, 0.404, 0.295, 1}, {2, 0.493, 0.292, 1}, {3, 0.864, 0.63, 1},  {4, 0.816, 0.612, 1},
                            {5, 0.98, 0.735, 1},  {6, 0.825, 0.446, 1}, {7, 0.864, 0.732, 2}, {8, 2.066, 0.906, 1},
                            {9, 1.485, 0.991, 1}, {10, 2.08, 1.48, 1},  {11, 2.772, 2.072, 1}};
  // The rows share one camera, so each format must set all its values. Row 8 follows the
  // anamorphic row and has to bring the squeeze back from 2 to 1.
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    camera->SetApertureFormat(f.format);
    EXPECT_EQ(camera->GetApertureWidth(), f.width);
    EXPECT_EQ(camera->GetApertureHeight(), f.height);
    EXPECT_EQ(camera->GetSqueezeRatio(), f.squeeze);
    // Changing the width by itself sets the format to 0, so picking a format has to leave its
    // number in place after the sizes are written.
    EXPECT_EQ(camera->GetApertureFormat(), f.format);
    EXPECT_EQ(camera->FilmAspectRatio.GetDouble(), f.width / f.height);
  }
}

// A render format fills width and height according to the aspect mode already set. The ratio modes
// 1, 3 and 4 stay as they are, while window size (0) turns into fixed resolution (2).
TEST_F(KitCameraTest, RenderFormatsKeepAFixedRatioMode) {
  struct Case {
    const char* label;
    int previousMode;
    int format;
    double width, height;
    int mode, cameraFormat;
    double pixelRatio;
  };
  // Mode 1 stores the ratio and a height of 1, with the pixel ratio multiplied in: 1920 / 1080 *
  // 0.99999999995625. Modes 3 and 4 leave the pixel ratio out: fixed width keeps 570 and stores
  // 486 / 570 as the height, fixed height keeps 486 and stores 720 / 486 as the width. The last
  // two rows expect every default to remain, with format 0.
  const Case cases[] = {
      {"HD over fixed ratio", 1, KFbxCamera::eHD, 1920.0 / 1080.0 * 0.99999999995625, 1, 1, 5, 0.99999999995625},
      {"HD over window size", 0, KFbxCamera::eHD, 1920, 1080, 2, 5, 0.99999999995625},
      {"PAL over fixed width", 3, KFbxCamera::ePAL, 570, 486.0 / 570.0, 3, 3, 1.1368421052347366},
      {"D1 NTSC over fixed height", 4, KFbxCamera::eD1NTSC, 720.0 / 486.0, 486, 4, 1, 0.8999999999775},
      {"full screen", 2, KFbxCamera::eFullScreen, 1280, 1024, 2, 10, 1.06666666664},
      {"320 x 200", 2, KFbxCamera::e320x200, 320, 200, 2, 7, 0.8333333333124999},
      {"128 x 128 sets nothing", 1, KFbxCamera::e128x128, 320, 200, 1, 0, 1},
      {"unknown format", 1, 99, 320, 200, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxCamera* camera = KFbxCamera::Create(mManager, c.label);
    const int32_t mode = c.previousMode;
    // The mode is written to the property directly, because SetAspect would change the width and
    // height as well, and the last two rows rely on 320 x 200 being untouched.
    camera->AspectRatioMode.SetValue(&mode, eKFbxEnum);
    camera->SetCameraFormat(c.format);
    EXPECT_EQ(camera->GetAspectWidth(), c.width);
    EXPECT_EQ(camera->GetAspectHeight(), c.height);
    EXPECT_EQ(camera->GetAspectRatioMode(), c.mode);
    EXPECT_EQ(camera->GetCameraFormat(), c.cameraFormat);
    EXPECT_EQ(camera->GetPixelRatio(), c.pixelRatio);
  }
}

TEST_F(KitCameraTest, AspectAndPixelRatioBoundsAndTheFormatReset) {
  struct Case {
    int mode;
    double width, height;
    double storedWidth, storedHeight;
  };
  // Mode 0 stores what it is given, even -5. Mode 1 fixes the height at 1, so 7 becomes 1, and
  // keeps the width at 0.001 or more. Mode 2 raises both sides to at least 1. Mode 3 bounds the
  // width by 1 and the height by 0.001, and mode 4 does the reverse. A mode outside 0 to 4 is
  // stored all the same.
  const Case cases[] = {{0, -5, 0, -5, 0},   {1, 0, 7, 0.001, 1},    {2, 0.5, 0, 1, 1},
                        {3, 0, 0, 1, 0.001}, {4, -1, 0.5, 0.001, 1}, {2, 4000, 3000, 4000, 3000},
                        {7, 9, 9, 640, 480}, {-1, 9, 9, 640, 480}};  // other modes keep the size
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
    // Gives the camera a known size of 640 x 480 and a format other than 0. Without it, neither
    // the kept size in the last two rows nor the format's return to 0 could be seen.
    camera->SetCameraFormat(KFbxCamera::eNTSC);
    camera->SetAspect(c.mode, c.width, c.height);
    EXPECT_EQ(camera->GetAspectWidth(), c.storedWidth);
    EXPECT_EQ(camera->GetAspectHeight(), c.storedHeight);
    EXPECT_EQ(camera->GetAspectRatioMode(), c.mode);
    // Any call of SetAspect here ends the named format, including the ones that leave the size
    // alone.
    EXPECT_EQ(camera->GetCameraFormat(), 0);
  }

  KFbxCamera* camera = KFbxCamera::Create(mManager, "pixels");
  camera->SetCameraFormat(KFbxCamera::eNTSC);
  // The early return depends on exact equality with the ratio the NTSC format stores; 1.0 would
  // count as a change and clear the format.
  camera->SetPixelRatio(0.999999999975);  // the current value: the format stays
  EXPECT_EQ(camera->GetCameraFormat(), KFbxCamera::eNTSC);
  camera->SetPixelRatio(100.0);
  // The setter cuts to the limits of the PixelAspectRatio property: 100 becomes 20, and 0 becomes
  // 0.05.
  EXPECT_EQ(camera->GetPixelRatio(), 20.0);
  EXPECT_EQ(camera->GetCameraFormat(), 0);
  camera->SetPixelRatio(0.0);
  EXPECT_EQ(camera->GetPixelRatio(), 0.05);
}

// The translator's calls for one photo of 4000 x 3000 pixels on a 36 x 24 mm
// film back with a 35 mm lens.
TEST_F(KitCameraTest, PhotoSetterReplay) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "IMG_0001");
  // Film sizes are kept in inches, so millimetres are divided by 25.4: 36 mm is about 1.417 and 24
  // mm about 0.945.
  const double filmWidth = 36.0 / 25.4, filmHeight = 24.0 / 25.4;
  camera->SetApertureMode(eKFbxApertureHorizontal);
  camera->SetApertureWidth(filmWidth);
  camera->SetApertureHeight(filmHeight);
  camera->SetAspect(eKFbxAspectFixedResolution, 4000, 3000);
  camera->SetPixelRatio(1.0);
  camera->SetSqueezeRatio(1.0);
  // Both planes are deliberately out of range, and are expected back as 0.001 and 600000.
  camera->SetNearPlane(0.0001);
  camera->SetFarPlane(1e7);
  camera->SetFrontPlaneDistance(12.5);
  camera->SetFrontPlaneDistanceMode(1);
  // The mode is set a second time, and the last call counts. From here on the focal length
  // describes the lens.
  camera->SetApertureMode(eKFbxApertureFocalLength);
  const double focalLength = 35.0;
  // Written straight to the property, which bypasses any derivation: the stored FieldOfView stays
  // at its default of 40.
  camera->FocalLength.SetValue(&focalLength, eKFbxNumber);

  EXPECT_EQ(camera->GetApertureMode(), eKFbxApertureFocalLength);
  EXPECT_STREQ(camera->ApertureMode.GetEnumValue(camera->GetApertureMode()), "Focal Length");
  EXPECT_EQ(camera->GetApertureWidth(), filmWidth);
  EXPECT_EQ(camera->GetApertureHeight(), filmHeight);
  EXPECT_EQ(camera->GetSqueezeRatio(), 1.0);
  // The custom film width leaves no named film format, just as the custom aspect leaves no named
  // camera format.
  EXPECT_EQ(camera->GetApertureFormat(), 0);
  EXPECT_EQ(camera->FilmAspectRatio.GetDouble(), filmWidth / filmHeight);
  EXPECT_EQ(camera->GetAspectRatioMode(), eKFbxAspectFixedResolution);
  EXPECT_STREQ(camera->AspectRatioMode.GetEnumValue(camera->GetAspectRatioMode()), "Fixed Resolution");
  EXPECT_EQ(camera->GetAspectWidth(), 4000.0);
  EXPECT_EQ(camera->GetAspectHeight(), 3000.0);
  EXPECT_EQ(camera->GetPixelRatio(), 1.0);
  EXPECT_EQ(camera->GetCameraFormat(), 0);
  EXPECT_EQ(camera->GetNearPlane(), 0.001);
  EXPECT_EQ(camera->GetFarPlane(), 600000.0);
  EXPECT_EQ(camera->GetFrontPlaneDistance(), 12.5);
  EXPECT_EQ(camera->GetFrontPlaneDistanceMode(), 1);
  EXPECT_STREQ(camera->FrontPlaneDistanceMode.GetEnumValue(1), "Absolute From Camera");
  EXPECT_EQ(camera->FocalLength.GetDouble(), 35.0);
  EXPECT_EQ(camera->FieldOfView.GetDouble(), 40.0);  // stored as is, not derived
  // The field of view the film back and lens give, horizontally.
  EXPECT_NEAR(camera->ComputeFieldOfView(35.0), 2.0 * std::atan(18.0 / 35.0) * 180.0 / M_PI, 1e-9);
  // The two computations must undo each other in this aperture mode: 35 mm gives about 54.43
  // degrees, and that angle leads back to 35 mm.
  EXPECT_NEAR(camera->ComputeFocalLength(camera->ComputeFieldOfView(35.0)), 35.0, 1e-9);
}

TEST_F(KitCameraTest, NamesCopyAndForegroundTexture) {
  KFbxCamera* source = KFbxCamera::Create(mManager, "source");
  EXPECT_EQ(source->GetBackgroundMediaName(), nullptr);
  source->SetBackgroundMediaName("clip");
  source->SetForegroundTextureName("texture");
  source->SetFarPlane(123.0);
  KFbxCamera* target = KFbxCamera::Create(mManager, "target");
  target->Copy(*source);
  // Copy takes the name along with the values, so the target is no longer called "target".
  EXPECT_STREQ(target->GetName(), "source");
  EXPECT_STREQ(target->GetBackgroundMediaName(), "clip");
  EXPECT_STREQ(target->GetForegroundTextureName(), "texture");
  // A name that was never set stays null in the copy and does not become an empty string.
  EXPECT_EQ(target->GetBackgroundTextureName(), nullptr);
  EXPECT_EQ(target->GetFarPlane(), 123.0);

  KFbxMarker* marker = KFbxMarker::Create(mManager, "marker");
  KFbxCamera* untouched = KFbxCamera::Create(mManager, "untouched");
  // The source is not a camera, so nothing is taken over. Even the name stays, unlike in the copy
  // above.
  untouched->Copy(*marker);
  EXPECT_STREQ(untouched->GetName(), "untouched");

  // The foreground texture is the first texture among the property's sources.
  EXPECT_EQ(untouched->GetForegroundTexture(), nullptr);
  // The setter links any object and reports true; the class is looked at when reading. A marker is
  // therefore connected but never returned as the texture.
  EXPECT_TRUE(untouched->SetForegroundTexture(marker));
  EXPECT_EQ(untouched->GetForegroundTexture(), nullptr);
  KFbxObject* texture = mManager->CreateObject(KFbxKernelClassId(eKFbxClass_KFbxTexture), "plate");
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(untouched->SetForegroundTexture(texture));
  // The marker was linked first and is still among the sources, so the getter has to skip it to
  // reach the texture.
  EXPECT_EQ(untouched->GetForegroundTexture(), texture);
  EXPECT_EQ(untouched->BackgroundTexture.CountSourceObjects(), 0);
}

TEST_F(KitCameraTest, ProjectionAndWorldToClip) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
  // Near 10 and far 10: no projection.
  camera->SetFarPlane(10.0);
  // Equal planes make the depth range 0, which the projection divides by. The result is then a
  // default matrix, not infinities.
  EXPECT_EQ(camera->ComputeProjectionMatrix(640, 480), KFbxMat44());
  KFbxMat44 anywhere;
  anywhere.Set(3, 0, 25.0);
  // Without a projection the world matrix is left out too: the shift of 25 must not appear in the
  // result.
  EXPECT_EQ(camera->ComputeWorldToClipMatrix(640, 480, anywhere), KFbxMat44());
  EXPECT_EQ(camera->ComputeProjectionMatrix(640, 0), KFbxMat44());

  camera->SetFarPlane(1000.0);
  // Taken before the film offset is set and with the last argument false, so it serves as the
  // unshifted reference below.
  const KFbxMat44 projection = camera->ComputeProjectionMatrix(640, 480, false);
  // Points are row vectors here, with the translation in row 3. An entry of -1 at (2, 3) makes the
  // clip w equal to minus z, and the 0 at (3, 3) leaves nothing else in it.
  EXPECT_EQ(projection.Get(2, 3), -1.0);
  EXPECT_EQ(projection.Get(3, 3), 0.0);
  // Depth terms for near 10 and far 1000: (far + near) / (near - far) is 1010 / -990, about -1.02,
  // and 2 * far * near / (near - far) is 20000 / -990, about -20.2.
  EXPECT_DOUBLE_EQ(projection.Get(2, 2), 1010.0 / -990.0);
  EXPECT_DOUBLE_EQ(projection.Get(3, 2), 2.0 * 1000.0 * 10.0 / -990.0);
  // The vertical scale is larger by the picture's aspect, so that a square stays square in a 640 x
  // 480 image.
  EXPECT_DOUBLE_EQ(projection.Get(1, 1) / projection.Get(0, 0), 640.0 / 480.0);

  // A film offset moves the image by twice the offset over the film size.
  const double offset = 0.204;
  camera->FilmOffsetX.SetValue(&offset, eKFbxNumber);
  const KFbxMat44 shifted = camera->ComputeProjectionMatrix(640, 480, true);
  // 2 * 0.204 / 0.816 = 0.5, a quarter of the clip width of 2, just as 0.204 is a quarter of the
  // film width.
  EXPECT_DOUBLE_EQ(shifted.Get(2, 0) - projection.Get(2, 0), 2.0 * offset / 0.816);

  const int32_t orthogonal = eKFbxProjectionOrthogonal;
  camera->ProjectionType.SetValue(&orthogonal, eKFbxEnum);
  const KFbxMat44 ortho = camera->ComputeProjectionMatrix(640, 480, false);
  // The orthogonal view is as wide as the film in centimetres, 0.816 * 2.54 = 2.07264, which maps
  // to the clip width of 2, so the scale is about 0.965.
  EXPECT_DOUBLE_EQ(ortho.Get(0, 0), 2.0 / (0.816 * 2.54));
  EXPECT_DOUBLE_EQ(ortho.Get(2, 2), -2.0 / 990.0);
  // w stays 1, so there is no division by depth as in the perspective case.
  EXPECT_EQ(ortho.Get(3, 3), 1.0);
}

TEST_F(KitCameraTest, FrustumTests) {
  KFbxCamera* camera = KFbxCamera::Create(mManager, "camera");
  // Small enough that depth 1 lies inside and 0.25 in front of the plane. With identity matrices a
  // point's own coordinates serve directly as clip coordinates.
  camera->SetNearPlane(0.5);
  const KFbxMat44 identity;
  // Depth is the camera-space x; the clip square's border is inside.
  EXPECT_TRUE(camera->IsPointInFrustum(identity, identity, KFbxVector4(1.0, 0.5, 0.0)));
  EXPECT_FALSE(camera->IsPointInFrustum(identity, identity, KFbxVector4(1.0, 1.5, 0.0)));
  EXPECT_FALSE(camera->IsPointInFrustum(identity, identity, KFbxVector4(0.25, 0.0, 0.0)));

  // A real camera looking down its x axis.
  camera->SetNearPlane(10.0);
  camera->SetFarPlane(1000.0);
  const KFbxMat44 worldToClip = camera->ComputeWorldToClipMatrix(640, 480, identity);
  // A failed projection would also come back as the identity, and the checks below would then test
  // nothing useful.
  EXPECT_NE(worldToClip, identity);
  EXPECT_TRUE(camera->IsPointInFrustum(worldToClip, identity, KFbxVector4(100.0, 0.0, 0.0)));
  // At depth 100 a height of 500 lies far outside the opening, and the next point, at depth 2000,
  // is beyond the far plane of 1000.
  EXPECT_FALSE(camera->IsPointInFrustum(worldToClip, identity, KFbxVector4(100.0, 500.0, 0.0)));
  EXPECT_FALSE(camera->IsPointInFrustum(worldToClip, identity, KFbxVector4(2000.0, 0.0, 0.0)));

  auto box = [](double x0, double x1) {
    std::vector<KFbxVector4> corners;
    // The three low bits of i choose the side in x, y and z, which gives all eight corners. For i
    // = 5 the corner is (x1, -5, 5).
    for (int i = 0; i < 8; ++i)
      corners.emplace_back(i & 1 ? x1 : x0, i & 2 ? 5.0 : -5.0, i & 4 ? 5.0 : -5.0);
    return corners;
  };
  EXPECT_FALSE(camera->IsBoxInFrustum(worldToClip, identity, box(1.0, 5.0).data()));  // behind the near plane
  // The vector is a temporary; its data stays valid until the call returns, which is as long as
  // the check needs it. The function takes a bare pointer, so the caller must supply eight
  // corners.
  EXPECT_TRUE(camera->IsBoxInFrustum(worldToClip, identity, box(50.0, 60.0).data()));
  EXPECT_TRUE(camera->IsBoxInFrustum(worldToClip, identity, box(5.0, 60.0).data()));  // across the near plane
  EXPECT_FALSE(camera->IsBoxInFrustum(worldToClip, identity, box(2000.0, 3000.0).data()));

  // The value is multiplied by the third argument over the second: 8 * 2 / 4 = 4. With zeros the
  // value comes back unchanged, which avoids 0 / 0.
  EXPECT_EQ(KFbxCamera::ApplyInverseRatio(8.0, 4, 2), 4.0);
  EXPECT_EQ(KFbxCamera::ApplyInverseRatio(8.0, 0, 0), 8.0);
  // A focal length of 0 or an angle of 0 has no usable counterpart, and 0 is returned in both
  // directions instead of a division by zero.
  EXPECT_EQ(camera->ComputeFieldOfView(0.0), 0.0);
  EXPECT_EQ(camera->ComputeFocalLength(0.0), 0.0);
}

// A single SetNodeAttribute call sets up both directions: the node finds its camera, and the
// camera its node. The node's type name then comes from the attribute.
TEST_F(KitCameraTest, CameraOnANode) {
  KFbxNode* node = KFbxNode::Create(mManager, "shot");
  KFbxCamera* camera = KFbxCamera::Create(mManager, "lens");
  EXPECT_EQ(camera->GetNode(), nullptr);
  node->SetNodeAttribute(camera);
  EXPECT_EQ(node->GetCamera(), camera);
  EXPECT_EQ(camera->GetNode(), node);
  EXPECT_STREQ(node->GetTypeName(), "Camera");
}

}  // namespace
