/*
 * Pins down what freshly built elements report and how document codes map to internal values. The
 * camera tests set up a device and read it back through its getters, where a pair of status
 * numbers comes out beside the focal, principal point and distortion. The entity tests cover
 * property lookup and flag bits. The stitch tests fill in shots and links by hand, then run
 * ComputeGroups, which writes a group number into the shots and collects the numbers in the
 * stitch.
 */
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnStrelmoRenderParams.h"
#include "database/elements/CdnXreference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace zp;

namespace {

TEST(CameraDevice, NewDeviceReportsItsDefaultsThroughTheInterface) {
  CdnCameraDevice device;
  const CdnCameraInfo_Itf& info = device;
  // The start values differ from the results checked below, so a getter that fails to write its
  // outputs is noticed.
  std::int32_t a = -1, b = -1;
  double aspect = 0, focal = 0, x = 0, y = 0, unused = 0;
  CdnVect3<double> k(9, 9, 9);
  EXPECT_DOUBLE_EQ(info.GetFilmBack(1), device.GetFilmBackWidth());
  info.GetAspect(a, b, aspect, unused);
  EXPECT_EQ(std::pair(a, b), std::pair(0, 0));
  EXPECT_DOUBLE_EQ(aspect, 1.5);
  info.GetFocal(a, b, focal);
  EXPECT_EQ(std::pair(a, b), std::pair(1, 1));
  // tan 25 degrees is about 0.4663, so 18 / 0.4663 gives 38.60.
  EXPECT_NEAR(focal, 18 / std::tan(25 * M_PI / 180), 1e-12);
  EXPECT_NEAR(focal, 38.6, 0.01);
  info.GetPrincipalPoint(a, b, x, y);
  EXPECT_EQ(std::pair(a, b), std::pair(0, 0));
  EXPECT_EQ(std::pair(x, y), std::pair(0.5, 0.5));
  info.GetDistortion(a, b, k);
  EXPECT_EQ(std::pair(a, b), std::pair(1, 1));
  EXPECT_EQ(k.x + k.y + k.z, 0.0);
  EXPECT_EQ(info.GetModel(), 0x31);

  // With an image size set, the focal in pixels uses half the width in place of 18: 1500 / 0.4663
  // = 3216.8.
  device.SetImageSize(3000, 2000);
  EXPECT_NEAR(device.GetFocalPixels(), 1500 / std::tan(25 * M_PI / 180), 1e-9);
  EXPECT_NEAR(device.GetFocalPixels(), 3216.8, 0.05);
}

// The same status goes to all three parameters, yet the pairs can differ: status 4 gives (2, 1)
// for field of view and distortion but (1, 1) for the principal point, and status 5 gives (2, 0)
// for field of view alone. Status 9, outside the run 0 to 5, reads like 1 and 3.
TEST(CameraDevice, StatusCodesPerParameter) {
  struct Case {
    int status;
    std::pair<int, int> fov, distortion, principal;
  } cases[] = {
      {0, {0, 0}, {0, 0}, {0, 0}}, {1, {1, 1}, {1, 1}, {1, 1}}, {2, {1, 0}, {1, 0}, {1, 0}},
      {3, {1, 1}, {1, 1}, {1, 1}}, {4, {2, 1}, {2, 1}, {1, 1}}, {5, {2, 0}, {1, 1}, {1, 1}},
      {9, {1, 1}, {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    // A new device per row keeps a status from leaking into the next case.
    CdnCameraDevice d;
    d.SetFieldOfViewStatus(c.status);
    d.SetDistortionStatus(c.status);
    d.SetPrincipalPoint(c.status, 0.5, 0.5);
    std::int32_t a, b;
    double v, x, y;
    CdnVect3<double> k;
    d.GetFocal(a, b, v);
    EXPECT_EQ(std::pair(a, b), c.fov) << c.status;
    d.GetDistortion(a, b, k);
    EXPECT_EQ(std::pair(a, b), c.distortion) << c.status;
    d.GetPrincipalPoint(a, b, x, y);
    EXPECT_EQ(std::pair(a, b), c.principal) << c.status;
  }
  // Codes 1 and 6 sit one above their status, but code 0 gives 2, so subtracting one is not
  // enough. The model codes follow no shift at all.
  EXPECT_EQ(CameraStatusFromCode(1), 0);  // "k"
  EXPECT_EQ(CameraStatusFromCode(6), 5);  // "s"
  EXPECT_EQ(CameraStatusFromCode(0), 2);
  EXPECT_EQ(CameraModelFromCode(3), 0);  // "fefs"
  EXPECT_EQ(CameraModelFromCode(2), 3);  // "feff"
}

TEST(Entity, PropertiesByCommandAndOwnedProperties) {
  CdnEntity entity;
  CdnIntProperty shown("Size");
  entity.AddProperty(&shown);
  // Command numbers are 15000000 plus the property's index. INT32_MIN is tried because taking the
  // base from it does not fit in 32 bits.
  EXPECT_EQ(entity.GetPropertyByCommand(15000000), &shown);
  EXPECT_EQ(entity.GetPropertyByCommand(15000001), nullptr);
  EXPECT_EQ(entity.GetPropertyByCommand(14999999), nullptr);
  EXPECT_EQ(entity.GetPropertyByCommand(INT32_MIN), nullptr);

  // These two are handed over to the entity and not deleted here, unlike the property on the stack
  // above. Both carry the same name, and the lookup returns the one added first.
  auto* first = new CdnDoubleProperty("Alpha");
  auto* second = new CdnBoolProperty("Alpha");
  entity.AddOwnedProperty(first, false);
  entity.AddOwnedProperty(second, true);
  EXPECT_EQ(entity.FindOwnedProperty("Alpha"), first);
  EXPECT_FALSE(first->IsSaved());
  EXPECT_EQ(entity.GetOwnedProperty(1), second);
  EXPECT_EQ(entity.GetOwnedProperty(2), nullptr);
  EXPECT_EQ(entity.GetOwnedProperty(-1), nullptr);
  EXPECT_EQ(entity.Clone(), nullptr);
}

TEST(Entity, FlagsAreThreeBitsAndABadBitThrowsWithoutChange) {
  CdnEntity entity;
  CdnMaterial material;
  EXPECT_TRUE(entity.TestFlag(FlagRemovedOnEmpty));
  EXPECT_TRUE(entity.TestFlag(FlagSaved));
  entity.SetFlag(FlagSaved, false);
  EXPECT_FALSE(entity.TestFlag(FlagSaved));
  // Valid bits are 0 to 2, so 3 is the first bad one. The throw has to come before any bit is
  // written, which the last two checks confirm on the flags still set.
  EXPECT_THROW(entity.SetFlag(3, false), std::out_of_range);
  EXPECT_THROW(material.TestFlag(3), std::out_of_range);
  EXPECT_TRUE(entity.TestFlag(FlagRemovedOnEmpty));
  EXPECT_TRUE(entity.TestFlag(FlagUnused));
}

TEST(ElementKinds, ConstructedDefaultsAndDocumentCodes) {
  CdnMappingGroup group;
  EXPECT_EQ(group.GetMeshId(), -1);
  EXPECT_EQ(group.GetMaterialId(), -1);
  EXPECT_EQ(group.GetVScale(), 1.0f);
  EXPECT_EQ(group.GetUVRatio(), 1.0f);

  CdnPointConstraint plane(CdnPointConstraint::AxisPlane);
  // Axis 2 is y, giving the normal (0, 1, 0). The plane stores its offset d with a negative sign,
  // while GetAxisValue returns the 4.5 that was passed in.
  plane.SetAxisPlane(2, 4.5);
  ASSERT_NE(plane.GetPlane(), nullptr);
  EXPECT_EQ(plane.GetPlane()->ny, 1.0);
  EXPECT_EQ(plane.GetPlane()->nx + plane.GetPlane()->nz, 0.0);
  EXPECT_TRUE(std::signbit(plane.GetPlane()->d));
  EXPECT_EQ(plane.GetAxisValue(), 4.5);
  // Adding a locator twice keeps both entries, so the list's size is not the number of distinct
  // locators.
  plane.AddLocator(7);
  plane.AddLocator(7);
  EXPECT_TRUE(plane.HasLocator(7));
  EXPECT_FALSE(plane.HasLocator(8));
  EXPECT_EQ(plane.GetLocators().size(), 2u);

  CdnCalibTriedron triedron;
  triedron.AddPoint(1, 2, 3);
  CdnVect3<double> p;
  EXPECT_TRUE(triedron.GetPoint(0, p));
  EXPECT_FALSE(triedron.GetPoint(1, p));
  EXPECT_EQ(triedron.GetElementType(), CdnCalibElement::Triedron);

  // Pairs of document code and expected kind. Codes 4 and 5 swap places on the way in, and the
  // codes 9 and 0 give 0.
  const int xrefCodes[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 4}, {9, 0}, {0, 0}};
  for (auto [code, kind] : xrefCodes)
    EXPECT_EQ(XreferenceKindFromCode(code), kind) << code;
  // Pairs of type and expected code: the code is the type plus one for 0 and 3, while 4 and -1
  // give code 0.
  const int locatorCodes[][2] = {{0, 1}, {3, 4}, {4, 0}, {-1, 0}};
  for (auto [type, code] : locatorCodes)
    EXPECT_EQ(LocatorTypeToCode(type), code) << type;
  EXPECT_EQ(LocatorTypeFromCode(2), 1);
  EXPECT_EQ(LocatorTypeFromCode(1), 0);
}

TEST(RenderParams, ResetAndCodeTables) {
  CdnStrelmoRenderParams params;
  EXPECT_EQ(params.quality, 1);
  EXPECT_TRUE(params.fxFlag);
  params.outputName = "pano";
  params.viewportWidth = 800;
  params.ResetRenderParams();
  EXPECT_TRUE(params.outputName.IsEmpty());
  EXPECT_EQ(params.viewportWidth, 0);
  // Document codes and internal values are numbered apart: panorama code 11 becomes 3, though 9
  // happens to stay 9. A code must go through its table and not be cast.
  EXPECT_EQ(PanoramaFormatFromCode(11), 3);  // "ivpcyl"
  EXPECT_EQ(PanoramaFormatFromCode(9), 9);   // "pln"
  EXPECT_EQ(PanoramaFormatFromCode(0), 9);
  EXPECT_EQ(ImageFormatFromCode(9), 2);  // "tif"
  EXPECT_EQ(ImageFormatFromCode(14), 1);
  EXPECT_EQ(InterpolationFromCode(5), 7);  // "lanczos3"
  EXPECT_EQ(InterpolationFromCode(8), 2);
  EXPECT_EQ(HotSpotLinkFromCode(2), 4);  // "mail"
  EXPECT_EQ(HotSpotTargetFromCode(6), 0);
}

// Holds the shots behind unique_ptr, so their addresses stay fixed while the vector grows and the
// pointers in the stitch and in the tests remain valid.
struct StitchFixture {
  CdnStitch stitch;
  std::vector<std::unique_ptr<CdnShot>> shots;
  CdnShot* Add(std::int32_t id) {
    shots.push_back(std::make_unique<CdnShot>());
    stitch.shots[id] = shots.back().get();
    return shots.back().get();
  }
};

TEST(Stitch, LoneShotsComeFirstThenEachLinkedSet) {
  StitchFixture f;
  CdnShot* s1 = f.Add(1);
  CdnShot* s2 = f.Add(2);
  CdnShot* s3 = f.Add(3);
  CdnShot* s4 = f.Add(4);
  CdnShot* s5 = f.Add(5);
  // Each row lists the shots one shot is linked to, itself included. Shot 3 names only itself, so
  // it is the lone one and takes group 1 ahead of the pairs {1, 2} and {4, 5}.
  f.stitch.links = {{1, {{1, true}, {2, true}}},
                    {2, {{1, true}, {2, true}}},
                    {
                        3,
                        {{3, true}},
                    },
                    {4, {{4, true}, {5, true}}},
                    {5, {{4, true}, {5, true}}}};
  f.stitch.ComputeGroups();
  EXPECT_EQ(s3->GetGroup(), 1);
  // ComputeGroups changes the links as well: this self link went in as true.
  EXPECT_FALSE(f.stitch.links[3][3]);
  EXPECT_EQ(s1->GetGroup(), 2);
  EXPECT_EQ(s2->GetGroup(), 2);
  EXPECT_EQ(s4->GetGroup(), 3);
  EXPECT_EQ(s5->GetGroup(), 3);
  EXPECT_EQ(f.stitch.groups, (std::set<std::int32_t>{1, 2, 3}));
}

TEST(Stitch, OneWayLinkEndsInsteadOfLoopingForever) {
  StitchFixture f;
  CdnShot* s1 = f.Add(1);
  CdnShot* s2 = f.Add(2);
  f.stitch.links = {{1, {{2, true}}}};  // shot 1 names 2, 2 names nobody
  f.stitch.ComputeGroups();
  // The link counts from one side only, and with no lone shot before it the pair gets number 1.
  EXPECT_EQ(s1->GetGroup(), 1);
  EXPECT_EQ(s2->GetGroup(), 1);
  EXPECT_EQ(f.stitch.panoramaCamera.focal, 250.0);
}

}  // namespace
