// What each element class writes: attribute order, defaults left out,
// words, omission. One line of expected text per case.
#include "TestFiles.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/scene/generated/CdnmlWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace zp;

namespace {

// Each case builds a single element without a document around it and compares the whole text
// written for it. New creates the element and applies the setters, the row's build function holds
// that recipe, and the parameterised test runs it and writes the result. Because whole strings are
// compared, a changed default, a new attribute or a different attribute order shows up in the rows
// that touch it. The last test asks the word tables directly, from code to word and from word to
// code.
struct WriteCase {
  const char* name;
  std::function<std::unique_ptr<CxmlElement>()> build;
  const char* expected;  // "" when the element is omitted
};

// GoogleTest finds this overload through the namespace of WriteCase and uses it to print the
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// T has to be named by the caller, since it cannot be deduced from a lambda. That also lets the
// cases write their setters as lambdas taking auto&.
template <class T> std::unique_ptr<CxmlElement> New(std::function<void(T&)> set = nullptr) {
  auto e = std::make_unique<T>();
  // With no setters the element stays as constructed, which is what the New... rows test; calling
  // an empty std::function would throw.
  if (set) set(*e);
  return e;
}

// The rows hold recipes, not elements, so each element is built while its test runs, and an EXPECT
// inside a recipe is reported against that test.
const WriteCase kCases[] = {
    {"NewCameraInfo", [] { return New<CdnmlCameraInfo>(); }, "<CINF sw=\"0\" sh=\"0\"/>\n"},
    {"CameraInfoDefaultsLeftOut",
     [] {
       // The same code 2 is left out as fov status but written as "c" for the film back status, so
       // a default belongs to the attribute and not to the code. sw and sh are written even at
       // zero.
       return New<CdnmlCameraInfo>([](auto& c) {
         c.SetFov(50);
         c.SetFilmBackWidth(32);
         c.SetFovStatus(2);
         c.SetFilmBackStatus(2);
         c.SetPrincipalPointX(0.25);
       });
     },
     "<CINF sw=\"0\" sh=\"0\" fbs=\"c\" ppx=\"0.25\"/>\n"},
    {"UnknownStatusIsEmpty", [] { return New<CdnmlCameraInfo>([](auto& c) { c.SetDistortionStatus(0); }); },
     "<CINF sw=\"0\" sh=\"0\" ds=\"\"/>\n"},
    {"FunctionOfDimensionTwoWithoutSamples", [] { return New<CdnmlFunc>([](auto& f) { f.SetDimension(2); }); },
     "<FUNC dim=\"2\"/>\n"},
    {"ResponseWithOmittedFunction", [] { return New<CdnmlCameraResponse>([](auto& r) { r.AddFunc(); }); }, ""},
    {"ImageFrameUnknownFace", [] { return New<CdnmlImageFrame>([](auto& f) { f.SetFace(9); }); }, "<IFRM f=\"\"/>\n"},
    {"ShotWithOnlySize",
     [] {
       // Width and height do not count as defaults to leave out: the two rotation rows below never
       // set them and still write both as 0.
       return New<CdnmlShot>([](auto& s) {
         s.SetWidth(640);
         s.SetHeight(480);
       });
     },
     "<SHOT w=\"640\" h=\"480\"/>\n"},
    {"ShotRotationWord", [] { return New<CdnmlShot>([](auto& s) { s.SetRotation(4); }); },
     "<SHOT w=\"0\" h=\"0\" vup=\"r90ccw\"/>\n"},
    {"ShotRotationOutsideTable", [] { return New<CdnmlShot>([](auto& s) { s.SetRotation(7); }); },
     "<SHOT w=\"0\" h=\"0\" vup=\"\"/>\n"},
    {"NewCameraFrame", [] { return New<CdnmlCameraFrame>(); }, "<CFRM fovx=\"0\"/>\n"},
    {"ImagePlaneWithoutCurrentFrame", [] { return New<CdnmlImagePlane>(); }, "<IPLN/>\n"},
    {"NewPairFunction", [] { return New<CdnmlPairEqualizationFunc>([](auto& p) { p.SetDx(0.123456789); }); },
     "<EQPR i=\"0\" ml=\"-1\" w=\"0\" h=\"0\" x=\"0\" y=\"0\" dx=\"0.123457\" dy=\"0\"/>\n"},
    {"NewReferenceAxis", [] { return New<CdnmlReferenceAxis>(); }, "<RAXIS a=\"\"/>\n"},
    {"NewReferenceDistance", [] { return New<CdnmlReferenceDistance>(); }, "<RDST l1=\"0\" l2=\"0\"/>\n"},
    {"AutomaticLocatorWritesNoKind",
     [] {
       // Kind 3 is the locator's default, so no t attribute appears. The flag d is the reverse
       // case: false differs from its default and must be written.
       return New<CdnmlLocator>([](auto& l) {
         l.SetKind(3);
         l.SetD(false);
       });
     },
     "<L d=\"0\"/>\n"},
    {"AnimationPathWithKey",
     [] {
       // The key frame is written by the same rules as a frame on its own, so fovx="0" appears
       // although only its name was set.
       return New<CdnmlAnimationPath>([](auto& a) {
         a.SetName(u"Animation Path");
         a.AddCameraFrame()->SetName(u"Key");
       });
     },
     "<ANIM n=\"Animation Path\">\n<CFRM n=\"Key\" fovx=\"0\"/>\n</ANIM>\n"},
    {"DefaultTranslationOmitted", [] { return New<CdnmlTranslation>(); }, ""},
    {"DefaultScalingOmitted",
     [] {
       // The default of a scaling is 1 on each axis, not 0. With all three at 1 no attribute is
       // left to write, and the whole element is omitted.
       return New<CdnmlScaling>([](auto& s) {
         s.SetX(1);
         s.SetY(1);
         s.SetZ(1);
       });
     },
     ""},
    {"ScalingWithOneAxis", [] { return New<CdnmlScaling>([](auto& s) { s.SetZ(2); }); }, "<S z=\"2\"/>\n"},
    {"ScalingOfZero",
     [] {
       // Zero differs from the default of 1, so all three axes are written; leaving them out would
       // read back as no scaling.
       return New<CdnmlScaling>([](auto& s) {
         s.SetX(0);
         s.SetY(0);
         s.SetZ(0);
       });
     },
     "<S x=\"0\" y=\"0\" z=\"0\"/>\n"},
    {"RotationNotANumber",
     [] { return New<CdnmlRotation>([](auto& r) { r.SetX(std::numeric_limits<double>::quiet_NaN()); }); },
     "<R x=\"nan\"/>\n"},
    {"DefaultComponentWithUnknownAttributeIsKept",
     [] { return New<CdnmlTranslation>([](auto& t) { t.AddAttribute(u"w", u"1"); }); }, "<T w=\"1\"/>\n"},
    {"PositionWritesTFirst", [] { return New<CdnmlPosition>([](auto& p) { p.SetT(-1); }); },
     "<P t=\"-1\" x=\"0\" y=\"0\" z=\"0\"/>\n"},
    {"NewRectangle", [] { return New<CdnmlRectangle>(); }, "<RECT l=\"0\" r=\"0\" t=\"0\" b=\"0\"/>\n"},
    {"NewVertex", [] { return New<CdnmlVertex>(); }, "<V x=\"0\" y=\"0\" z=\"0\"/>\n"},
    {"NewTextureMap", [] { return New<CdnmlTextureMap>(); }, "<MAP img=\"\"/>\n"},
    {"NewFaceGroup", [] { return New<CdnmlFaceGroup>(); }, "<FG o=\"0\" f=\"\"/>\n"},
    {"MappingGroupWithDu", [] { return New<CdnmlMappingGroup>([](auto& g) { g.SetDu(2); }); }, "<MGRP du=\"2\"/>\n"},
    {"NewCompactMesh", [] { return New<CdnmlCompactMesh>(); }, "<CMESH q=\"0\"/>\n"},
    {"NewMarker", [] { return New<CdnmlMarker>(); }, "<M x=\"0\" y=\"0\" z=\"0\"/>\n"},
    {"MarkerThreeDAndRounded",
     [] {
       // Code 2 is the word "3d", and 12.3456789 is rounded to six significant digits, 12.3457.
       return New<CdnmlMarker>([](auto& m) {
         m.SetDimension(2);
         m.SetX(12.3456789);
         m.SetCf(false);
       });
     },
     "<M x=\"12.3457\" y=\"0\" z=\"0\" t=\"3d\" cf=\"0\"/>\n"},
    {"RoundedValuesTooLargeToScaleKeepTheirValue",
     [] {
       // Rounding by way of a scale factor would overflow here: 1e303 times a million is 1e309,
       // past the largest double of about 1.8e308, and infinity would be written. Such values must
       // come out with their own magnitude.
       return New<CdnmlMarker>([](auto& m) {
         m.SetX(1e303);
         m.SetY(-1.5e305);
         m.SetRe(std::numeric_limits<double>::max());
       });
     },
     "<M x=\"1e+303\" y=\"-1.5e+305\" z=\"0\" re=\"1.79769e+308\"/>\n"},
    {"MarkerAreaAfterPattern",
     [] {
       // With a pattern in front of it the area is written, yet GetTrackingArea gives null. An
       // element's presence in the output therefore does not mean that its typed getter finds it.
       return New<CdnmlMarker>([](auto& m) {
         m.AddTrackingPattern()->SetOption(3);
         m.AddTrackingArea();
         EXPECT_NE(m.GetTrackingPattern(), nullptr);
         EXPECT_EQ(m.GetTrackingArea(), nullptr);
       });
     },
     "<M x=\"0\" y=\"0\" z=\"0\">\n<TKP o=\"3\"/>\n<TKA/>\n</M>\n"},
    {"NewPointRelation", [] { return New<CdnmlPointRelation>(); }, "<PREL t=\"\"/>\n"},
    {"ConstraintFlagFalse", [] { return New<CdnmlCameraConstraint>([](auto& c) { c.SetEf(false); }); },
     "<CCSTR ef=\"0\"/>\n"},
    {"NewContour", [] { return New<CdnmlContourMask>(); }, "<CTR i=\"0\" t=\"\"/>\n"},
    {"NewTimeRange", [] { return New<CdnmlTimeRange>(); }, "<TRNG t=\"0\" f=\"24\"/>\n"},
    {"NewMaskPlaneOmitted", [] { return New<CdnmlMaskPlane>(); }, ""},
    {"MaskPlaneChannel", [] { return New<CdnmlMaskPlane>([](auto& m) { m.SetChannel(1); }); }, "<MPLN c=\"a\"/>\n"},
    {"NewPanorama", [] { return New<CdnmlPanorama>(); }, "<PAN vw=\"0\" vh=\"0\"/>\n"},
    {"PanoramaNamingAndFlag",
     [] {
       // Naming 3 has no word, so cx is written empty, whereas a new panorama leaves cx out
       // altogether.
       return New<CdnmlPanorama>([](auto& p) {
         p.SetNaming(3);
         p.SetFx(false);
       });
     },
     "<PAN fx=\"0\" vw=\"0\" vh=\"0\" cx=\"\"/>\n"},
    {"NewMosaic", [] { return New<CdnmlMosaic>(); }, "<MOSAIC/>\n"},
    {"NewStitching", [] { return New<CdnmlStitching>(); }, "<STITCH s1=\"0\"/>\n"},
    {"NewUrl", [] { return New<CdnmlURLAddress>(); }, "<URL t=\"\"/>\n"},
    {"NewXref", [] { return New<CdnmlXref>(); }, "<XREF url=\"\" t=\"\"/>\n"},
    {"NewHorizonOmitted", [] { return New<CdnmlHorizon>([](auto& h) { h.AddRotation(); }); }, ""},
    {"HorizonFlagFalse", [] { return New<CdnmlHorizon>([](auto& h) { h.SetEf(false); }); }, "<HZ ef=\"0\"/>\n"},
    {"HorizonRotated", [] { return New<CdnmlHorizon>([](auto& h) { h.AddRotation()->SetZ(5); }); },
     "<HZ>\n<R z=\"5\"/>\n</HZ>\n"},
    {"NewHotSpot", [] { return New<CdnmlHotSpot>(); }, "<HS/>\n"},
    {"ExportDefaults", [] { return New<CdnmlExportPreferences>(); }, "<EXPORT/>\n"},
    {"ExportWords",
     [] {
       // Unit 0 has no word but differs from the default, so ulin is written empty instead of
       // being dropped; dropping it would read back as the default unit.
       return New<CdnmlExportPreferences>([](auto& e) {
         e.SetUpAxis(3);
         e.SetLinearUnit(0);
       });
     },
     "<EXPORT ulin=\"\" upaxis=\"zvector\"/>\n"},
    {"ProjectPathAfterApplication", [] { return New<CdnmlProject>([](auto& p) { p.SetPath(u"a.3dp"); }); },
     "<DNML v=\"1.4.10\" app=\"BRINMARK\" path=\"a.3dp\"/>\n"},
    {"ChildrenInCreationOrder",
     [] {
       // Children keep the order of the Add calls and are not grouped by kind. GetShot counts
       // shots alone: the two shots have indices 0 and 1, and index 2 gives null even though the
       // project has three children.
       return New<CdnmlProject>([](auto& p) {
         p.AddShot();
         p.AddMaterial();
         p.AddShot();
         EXPECT_EQ(p.GetShot(p.GetShotCount()), nullptr);
       });
     },
     "<DNML v=\"1.4.10\" app=\"BRINMARK\">\n<SHOT w=\"0\" h=\"0\"/>\n<MTL/>\n<SHOT w=\"0\" h=\"0\"/>\n</DNML>\n"},
    {"MaterialColourThenMap",
     [] {
       // The map follows a colour, so its getter gives null while the map is still written, as
       // with the marker's area. Opacity 1.0 is the default and leaves no attribute.
       return New<CdnmlMaterial>([](auto& m) {
         m.AddColor();
         m.AddTextureMap();
         m.SetOpacity(1.0);
         EXPECT_NE(m.GetColor(), nullptr);
         EXPECT_EQ(m.GetTextureMap(), nullptr);
       });
     },
     "<MTL>\n<C r=\"0\" g=\"0\" b=\"0\"/>\n<MAP img=\"\"/>\n</MTL>\n"},
    {"FaceWithoutTextureCoordinates",
     [] {
       // The empty n is written even though no normal index was added, while missing texture
       // coordinates leave no trace.
       return New<CdnmlFace>([](auto& f) {
         f.AddVertexIndex(1);
         f.AddVertexIndex(2);
         f.AddVertexIndex(3);
       });
     },
     "<F v=\"1 2 3\" n=\"\"/>\n"},
};

class ElementWriting : public testing::TestWithParam<WriteCase> {};

TEST_P(ElementWriting, Writes) {
  // The element is owned here and must outlive the write. An omitted element yields no bytes at
  // all, which matches the expected "".
  auto e = GetParam().build();
  EXPECT_EQ(WriteElementBytes(*e, CxmlEncoding::Latin1), GetParam().expected);
}

// GoogleTest requires these names to be unique and made of letters, digits and underscores, so a
// new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Scene, ElementWriting, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(WordTables, CodesAndWords) {
  EXPECT_EQ(CdnmlWordOf(kCdnmlLocatorKindWords, 4), u"a");
  // The table ends at code 4; a code past the end gives an empty word, which is how rotation 7
  // above becomes vup="".
  EXPECT_EQ(CdnmlWordOf(kCdnmlLocatorKindWords, 5), u"");
  EXPECT_EQ(CdnmlCodeOf(kCdnmlLocatorKindWords, u"k", 3), 2);
  // Matching is case-sensitive: "k" has code 2, but "K" is no word of the table and gives the
  // fallback passed in, 3.
  EXPECT_EQ(CdnmlCodeOf(kCdnmlLocatorKindWords, u"K", 3), 3);
  EXPECT_EQ(CdnmlCodeOf(kCdnmlNamingWords, u"dn", 2), 2);
  // Empty text is not a word either and takes the fallback.
  EXPECT_EQ(CdnmlCodeOf(kCdnmlUpAxisWords, u"", 2), 2);
}

}  // namespace
