// Tool property records: the defaults of every record, the slots each one
// overrides, the shared plane kind and integration axis, and the ruler texts.
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <string>

using namespace zp;

namespace {
// Base options 1-4, 6, 7, choices 1-3, alternatives 1-2, value, option 8,
// options 9-10, as a string of 0/1 plus the value.
std::string BaseDefaults(CfckToolProperties& r) {
  std::string s;
  // The order here fixes what each character means: six snap flags, three choices, two
  // alternatives, then snap distance, centres and angles. It has to match the expected strings in
  // the test below, so a new flag means changing all of them.
  for (bool b : {r.GetSnapFaces(), r.GetSnapEdges(), r.GetSnapVertices(), r.GetSnapLocators(), r.GetSnapAxes(),
                 r.GetSnapGrid(), r.GetChoice1(), r.GetChoice2(), r.GetChoice3(), r.GetAlternative1(),
                 r.GetAlternative2(), r.GetSnapDistance(), r.GetSnapCentres(), r.GetSnapAngles()})
    s += b ? '1' : '0';
  return s + "/" + std::to_string(r.GetValue());
}
}  // namespace

TEST(ToolProperties, EveryRecordStartsWithItsDefaults) {
  //                 o1..o4 o6 o7 c1..c3 a1 a2 o8 o9 o10
  const std::string base = "01110000010001/1.000000";
  // Read each string against base, which has edges, vertices, locators, alternative 1 and angles
  // on. "Working plane" differs in the first character alone, so it also snaps to faces, while
  // "reference distance" clears the second and third and keeps just locators of the first six.
  const struct {
    const char* name;
    std::function<CfckToolProperties*()> make;
    std::string defaults;
  } cases[] = {
      {"working plane", [] { return new CfckToolWorkingPlaneProperties; }, "11110000010001/1.000000"},
      {"create face", [] { return new CfckToolCreateFaceProperties; }, "01111000010001/1.000000"},
      {"pin", [] { return new CfckToolPinProperties; }, "11110000010001/1.000000"},
      {"primitives", [] { return new CfckToolPrimitivesObjectPlacementProperties; }, "11111000010001/1.000000"},
      {"create line", [] { return new CfckToolCreateLineProperties; }, "01111000010001/1.000000"},
      {"object placement", [] { return new CfckToolObjectPlacementProperties; }, "11110011110001/1.000000"},
      {"extrude", [] { return new CfckToolExtrudeProperties; }, "01100000010001/1.000000"},
      {"bevel", [] { return new CfckToolBevelProperties; }, "01100000010001/1.000000"},
      {"split", [] { return new CfckToolSplitProperties; }, "11111000010001/1.000000"},
      {"selection", [] { return new CfckSelectionToolProperties; }, "11110011110001/1.000000"},
      {"neighbours", [] { return new CfckToolNeighboursFaceSelectionProperties; }, "11000000010001/1.000000"},
      {"ruler", [] { return new CfckToolRulerProperties; }, "11111011110001/1.000000"},
      {"marker", [] { return new CfckToolMarkerProperties; }, "11110011110001/1.000000"},
      {"world space", [] { return new CfckToolWorldSpaceProperties; }, "11110011110001/1.000000"},
      {"snap", [] { return new CfckToolSnapProperties; }, "11111011110001/1.000000"},
      {"reference distance", [] { return new CfckToolRefDistanceProperties; }, "00010000010001/1.000000"},
      {"integration", [] { return new CfckToolIntegrationProperties; }, base},
      {"navigation", [] { return new CfckToolNavigationProperties; }, base},
      {"mono calibration", [] { return new CfckToolMonoCalibrationProperties; }, base},
      {"material capture", [] { return new CfckToolMaterialCaptureProperties; }, "01111011110001/1.000000"},
  };
  for (const auto& c : cases) {
    // The factory returns a new record and this pointer frees it. The getters are then called
    // through the base type, so the strings show what each class really answers there.
    std::unique_ptr<CfckToolProperties> record(c.make());
    EXPECT_EQ(BaseDefaults(*record), c.defaults) << c.name;
  }
}

// These fields are extras of single record types, beyond the flags compared above. Most are read
// through slots which, in a record that does not override them, give a neutral answer.
TEST(ToolProperties, OwnFieldsStartWithTheirDefaults) {
  CfckToolCreateLineProperties line;
  EXPECT_TRUE(line.GetLineOption1());
  EXPECT_FALSE(line.GetLineOption2());
  EXPECT_EQ(line.GetCount1(), 12);
  EXPECT_EQ(line.GetCount2(), 5);
  CfckToolPinProperties pin;
  EXPECT_TRUE(pin.GetFaceOption1());
  EXPECT_FALSE(pin.GetFaceOption2());
  EXPECT_TRUE(pin.GetPinOption1());
  EXPECT_FALSE(pin.GetPinOption2());
  CfckToolPrimitivesObjectPlacementProperties primitives;
  EXPECT_EQ(primitives.GetSubdivisionCount(), 16);
  CfckToolObjectPlacementProperties placement;
  EXPECT_EQ(placement.GetPlacementChoice(), 1);
  CfckToolExtrudeProperties extrude;
  EXPECT_EQ(extrude.GetExtrudeAmount1(), 0.0);
  EXPECT_EQ(extrude.GetExtrudeAmount2(), 1.0);
  CfckToolSplitProperties split;
  EXPECT_FALSE(split.GetSplitFlag1());
  EXPECT_TRUE(split.GetSplitFlag2());
  CfckToolMarkerProperties marker;
  EXPECT_TRUE(marker.IsLineMatchingOn());
  CfckToolIntegrationProperties integration;
  EXPECT_EQ(integration.GetSize1(), 1.0);
  EXPECT_TRUE(integration.GetFaceOption3());   // secondary flag
  EXPECT_FALSE(integration.GetFaceOption1());  // its negation
  CfckColour3 colour;
  integration.GetColour(colour);
  // The integration record has a colour of its own; the base slot would give the grey (128, 128,
  // 128).
  EXPECT_EQ(colour, (CfckColour3{255, 128, 128}));
  CfckToolNavigationProperties navigation;
  EXPECT_EQ(navigation.viewAngle, 45.0);
  EXPECT_EQ(navigation.reals[0], -1.0);
  CfckToolMonoCalibrationProperties mono;
  EXPECT_EQ(mono.reals[1], 35.0);
  EXPECT_EQ(mono.reals[2], -1.0);
  CfckToolMaterialCaptureProperties capture;
  EXPECT_EQ(capture.captureSize, 128);
}

TEST(ToolProperties, BaseSlotsAnswerNeutrallyAndIgnoreSetters) {
  // The snap record overrides none of the slots used here, so the setters drop their values and
  // the getters give the neutral answers: false, 0, -1, null, the origin and mid grey.
  CfckToolSnapProperties snap;
  snap.SetLineOption1(true);
  snap.SetFaceOption2(true);
  snap.SetSubdivisionCount(3);
  snap.SetPosition(1, 2, 3);
  EXPECT_FALSE(snap.GetLineOption1());
  EXPECT_FALSE(snap.GetFaceOption2());
  EXPECT_EQ(snap.GetSubdivisionCount(), 0);
  EXPECT_EQ(snap.GetPlaneKind(), -1);
  EXPECT_EQ(snap.GetPlanePoint(0), nullptr);
  // Starting from 9s shows that GetPosition overwrites the caller's point and does not leave it
  // alone when the record has no position. The colour below is checked the same way.
  CfckPoint3 p{9, 9, 9};
  snap.GetPosition(p);
  EXPECT_EQ(p, (CfckPoint3{0, 0, 0}));
  CfckColour3 c{1, 2, 3};
  snap.GetColour(c);
  EXPECT_EQ(c, (CfckColour3{128, 128, 128}));
}

TEST(ToolProperties, WorkingPlaneFamilySharesThePlaneKindAndOwnsCopies) {
  CfckToolCreateFaceProperties face;
  CfckToolPinProperties pin;
  // The two records are of different classes and are not linked, yet a kind set through one is
  // read through the other. The value therefore lives outside both objects, and changing it
  // affects the whole family.
  face.SetPlaneKind(3);
  EXPECT_EQ(pin.GetPlaneKind(), 3);
  CfckPoint3 point{1, 2, 3};
  face.SetPlanePoint(1, &point);
  // Changing the caller's point afterwards must not reach the record: its x stays 1 because
  // SetPlanePoint stored a copy.
  point.x = 7;
  ASSERT_NE(face.GetPlanePoint(1), nullptr);
  EXPECT_EQ(face.GetPlanePoint(1)->x, 1);
  EXPECT_EQ(face.GetPlanePoint(3), nullptr);
  // Passing null clears the slot, so null from the getter means that no point is set.
  face.SetPlanePoint(1, nullptr);
  EXPECT_EQ(face.GetPlanePoint(1), nullptr);
  CfckPlaneRecord plane{0, 0, 1, 2};
  face.SetUserPlane(&plane);
  face.SetUserPlaneFlag(true);
  ASSERT_NE(face.GetUserPlane(), nullptr);
  // Reset drops the user plane and its flag, and it also returns the shared kind to 0. The last
  // check reads that through pin, so resetting one record changes what the others answer.
  face.Reset();
  EXPECT_EQ(face.GetUserPlane(), nullptr);
  EXPECT_FALSE(face.GetUserPlaneFlag());
  EXPECT_EQ(pin.GetPlaneKind(), 0);
}

TEST(ToolProperties, ObjectPlacementSettersNoteTheLastKindOfEdit) {
  // The mode holds just the latest kind of edit: 1 for flag 2, 2 for flag 1, 3 for a position and
  // 4 for the choice. A later setter replaces it, as when flag 1 brings it back from 4 to 2 at the
  // end.
  CfckToolObjectPlacementProperties r;
  r.SetPlacementFlag2(true);
  EXPECT_EQ(r.GetPlacementMode(), 1);
  // Setting flag 2 has a side effect: flag 3 reads true afterwards, though nobody set it directly.
  EXPECT_TRUE(r.GetPlacementFlag3());
  r.SetPlacementFlag1(false);
  // The mode records that flag 1 was edited, not its value: setting it to false gives 2, just as
  // setting it to true does further down.
  EXPECT_EQ(r.GetPlacementMode(), 2);
  r.SetPositionY(4.0);
  EXPECT_EQ(r.GetPlacementMode(), 3);
  CfckPoint3 p;
  r.GetPosition(p);
  // Setting y alone leaves x and z at 0.
  EXPECT_EQ(p, (CfckPoint3{0, 4, 0}));
  r.SetPlacementChoice(2);
  EXPECT_EQ(r.GetPlacementMode(), 4);
  r.SetPlacementFlag1True();
  EXPECT_TRUE(r.GetPlacementFlag1());
  EXPECT_EQ(r.GetPlacementMode(), 2);
}

TEST(ToolProperties, RulerTextsFollowTheUnitPreferences) {
  // Kind 1 is a length in metres and kind 2 an angle in radians: 1.0 reads as 39.37 inches, 1.5 as
  // 1500 mm and pi as 200 grads. An unknown distance unit (9) or another kind (3) leaves the
  // number unconverted, with "Unit" as its unit.
  const struct {
    std::int32_t kind;
    double value;
    std::int32_t distUnit, angleUnit, decimals;
    const char16_t* text;
    const char16_t* unit;
  } cases[] = {
      {1, 1.0, 4, 8, 2, u"39.37", u"inches"}, {2, std::numbers::pi, 2, 9, 2, u"200.00", u"grads"},
      {1, 1.5, 0, 8, 0, u"1500", u"mm"},      {2, std::numbers::pi, 2, 8, 1, u"180.0", u"degs"},
      {1, 2.0, 9, 8, 1, u"2.0", u"Unit"},     {3, 2.0, 2, 8, 1, u"2.0", u"Unit"},
  };
  for (const auto& c : cases) {
    CdnPreferences preferences;
    preferences.SetDistMeasurementUnits(c.distUnit);
    preferences.SetAngleMeasurementUnits(c.angleUnit);
    preferences.SetMeasurementNbDecimals(c.decimals);
    CfckToolRulerProperties ruler;
    // SetMeasure takes the value first and the kind second, the reverse of the table's columns.
    ruler.SetMeasure(c.value, c.kind);
    EXPECT_EQ(ruler.GetValueText(preferences), CdnString(c.text)) << c.kind << " " << c.value;
    EXPECT_EQ(ruler.GetUnitText(preferences), CdnString(c.unit)) << c.kind << " " << c.value;
  }
  CfckToolSnapProperties other;
  CdnPreferences preferences;
  // A record without a measure answers the word "Unit" even where a value text is asked for, not
  // an empty text or a number.
  EXPECT_EQ(other.GetValueText(preferences), CdnString(u"Unit"));
}
