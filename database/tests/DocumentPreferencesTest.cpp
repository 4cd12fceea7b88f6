/*
 * Checks the document preferences as an in-memory store, through a write and re-read of a scene
 * document file, and as a carrier of camera views between cameras of different shapes. Integers,
 * reals, booleans, strings and cameras are kept by name. A fetched camera takes over the stored
 * position, rotation, horizontal angle and relative principal point, but keeps its own aspect
 * ratio and clipping planes. The tests therefore compare views, or a window recomputed for the
 * receiving camera, instead of the stored window itself.
 */
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "database/elements/CdnDocumentPreferences.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <fstream>
#include <ostream>
#include <vector>

using namespace zp;

namespace {

// Six significant digits in the file.
constexpr double kTolerance = 1e-5;

// The horizontal angle in radians, then the shares of the window's width left of the axis and of
// its height above it. These do not depend on the near plane's distance, so cameras with different
// planes can be compared.
struct View {
  double fovx, ppx, ppy;
};

// The width comes from the aspect ratio times the height, not from right minus left. For the
// off-centre camera below, the height is 0.075 and the width 0.1, so ppx = 0.06 / 0.1 = 0.6, ppy =
// 0.045 / 0.075 = 0.6 and fovx = 2 atan(0.5), about 0.927.
View ViewOf(const CdnDocumentCamera& c) {
  const CdnProjectionWindow& w = c.GetProjectionWindow();
  const double h = w.top - w.bottom;
  return {2 * std::atan(c.GetAspectRatio() * h / (2 * w.nearPlane)), -w.left / (c.GetAspectRatio() * h), w.top / h};
}

CdnDocumentCamera OffCentreCamera() {
  CdnDocumentCamera camera;
  camera.SetProjectionWindow({-0.06, 0.04, -0.03, 0.045, 0.1, 500});
  // Must match the window's own shape, 0.1 wide and 0.075 high, because the view is computed from
  // the ratio.
  camera.SetAspectRatio(0.1 / 0.075);
  camera.SetTranslation(1.5, -2.25, 10);
  camera.SetRotation(0.1, -0.2, 0.3);
  return camera;
}

// Writes the store into a scene document file and reads it back.
CdnDocumentPreferences RoundTrip(const CdnDocumentPreferences& store, const QString& path) {
  {
    // The enclosing block destroys the stream, and so flushes and closes the file, before the
    // parser opens it.
    CdnmlDocument document;
    CdnmlPreferences* prefs = document.CreateProject()->AddPreferences();
    // EXPECT is used throughout this function because the fatal ASSERT macros can only be used
    // where the function returns void.
    EXPECT_TRUE(store.Write(prefs));
    // Binary mode matters for UTF-16: newline translation would insert single bytes and shift the
    // two-byte units that follow.
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    CxmlFormatter formatter(out, CxmlEncoding::Utf16);
    formatter.WriteDocument(document);
  }
  CdnmlDocument document;
  CdnmlParser parser;
  EXPECT_TRUE(parser.ParseFile(CdnString(path), &document));
  CdnDocumentPreferences read;
  EXPECT_TRUE(read.Read(document.GetProject()->GetPreferences()));
  return read;
}

TEST(CdnDocumentPreferences, MapsAreIndependentAndKeepOneValuePerName) {
  CdnDocumentPreferences store;
  EXPECT_TRUE(store.IsEmpty());
  store.SetInteger(CdnString(u"step"), 1);
  store.SetInteger(CdnString(u"step"), 2);
  store.SetReal(CdnString(u"step"), 0.5);
  std::int32_t i = 0;
  double r = 0;
  // Starts as true to show that a failed fetch leaves the caller's variable alone.
  bool b = true;
  EXPECT_TRUE(store.GetInteger(CdnString(u"step"), i));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(store.GetReal(CdnString(u"step"), r));
  EXPECT_EQ(r, 0.5);
  EXPECT_FALSE(store.GetBoolean(CdnString(u"step"), b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(store.IsEmpty());
  store.Clear();
  EXPECT_TRUE(store.IsEmpty());
}

TEST(CdnDocumentPreferences, WrittenStoreReadsBackWithItsCameraViews) {
  QTemporaryDir dir;
  CdnDocumentPreferences store;
  store.SetInteger(CdnString(u"workflow"), 3);
  store.SetBoolean(CdnString(u"locked"), true);
  // 0.375 is exact in binary and short in decimal, so it can be compared for equality after the
  // file's rounding.
  store.SetReal(CdnString(u"split"), 0.375);
  // Covers an accented letter and a character beyond the 16-bit range, which takes a surrogate
  // pair in UTF-16.
  store.SetString(CdnString(u"shot"), CdnString(u"IMG_\u00e9\U0001F600"));
  store.SetCamera(CdnString(u"view1"), OffCentreCamera());
  const CdnDocumentPreferences read = RoundTrip(store, dir.path() + QStringLiteral("/doc.dnml"));

  std::int32_t i = 0;
  bool b = false;
  double r = 0;
  CdnString s;
  ASSERT_TRUE(read.GetInteger(CdnString(u"workflow"), i));
  ASSERT_TRUE(read.GetBoolean(CdnString(u"locked"), b));
  ASSERT_TRUE(read.GetReal(CdnString(u"split"), r));
  ASSERT_TRUE(read.GetString(CdnString(u"shot"), s));
  EXPECT_EQ(i, 3);
  EXPECT_TRUE(b);
  EXPECT_EQ(r, 0.375);
  EXPECT_EQ(s, CdnString(u"IMG_\u00e9\U0001F600"));

  CdnDocumentCamera camera;  // default clipping planes and aspect ratio
  const CdnDocumentCamera defaults = camera;
  ASSERT_TRUE(read.GetCamera(CdnString(u"view1"), camera));
  const View want = ViewOf(OffCentreCamera()), got = ViewOf(camera);
  EXPECT_NEAR(got.fovx, want.fovx, kTolerance);
  EXPECT_NEAR(got.ppx, want.ppx, kTolerance);
  EXPECT_NEAR(got.ppy, want.ppy, kTolerance);
  // Near plane and aspect ratio are compared exactly, since they must stay as the receiving camera
  // had them.
  EXPECT_EQ(camera.GetProjectionWindow().nearPlane, defaults.GetProjectionWindow().nearPlane);
  EXPECT_EQ(camera.GetAspectRatio(), defaults.GetAspectRatio());
  double x, y, z;
  camera.GetTranslation(x, y, z);
  EXPECT_NEAR(x, 1.5, kTolerance);
  EXPECT_NEAR(y, -2.25, kTolerance);
  EXPECT_NEAR(z, 10, kTolerance);
  camera.GetRotation(x, y, z);
  EXPECT_NEAR(x, 0.1, kTolerance);
  EXPECT_NEAR(y, -0.2, kTolerance);
  EXPECT_NEAR(z, 0.3, kTolerance);
}

TEST(CdnDocumentPreferences, CameraFetchedIntoAnotherShapeKeepsThatShape) {
  CdnDocumentPreferences store;
  CdnDocumentCamera fourByThree;
  store.SetCamera(CdnString(u"v"), fourByThree);
  CdnDocumentCamera wide;
  wide.SetAspectRatio(16.0 / 9.0);
  ASSERT_TRUE(store.GetCamera(CdnString(u"v"), wide));
  const CdnProjectionWindow& w = wide.GetProjectionWindow();
  EXPECT_NEAR((w.right - w.left) / (w.top - w.bottom), 16.0 / 9.0, 1e-12);
  // The horizontal angle is what carries over, so the wider camera shows less height instead of
  // more width.
  EXPECT_NEAR(ViewOf(wide).fovx, ViewOf(fourByThree).fovx, 1e-12);
  CdnDocumentCamera untouched;
  EXPECT_FALSE(store.GetCamera(CdnString(u"missing"), untouched));
}

TEST(CdnDocumentPreferences, FirstOfARepeatedNameWinsAndOtherNamesStay) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/dup.dnml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "<DNML><PREFS><VINT n=\"a\" v=\"1\"/><VINT n=\"a\" v=\"2\"/><VSTR n=\"a\" v=\"text\"/>"
      "<OTHER n=\"b\"/></PREFS></DNML>");
  // Flushes the buffered bytes so that the parser sees the whole file.
  file.close();
  CdnmlDocument document;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseFile(CdnString(path), &document));
  CdnDocumentPreferences store;
  store.SetInteger(CdnString(u"kept"), 9);
  store.SetInteger(CdnString(u"a"), 7);
  // Reading merges into the store: a goes from 7 to the file's first value 1, the second entry is
  // ignored, kept stays at 9, and the unknown element does not make the read fail.
  EXPECT_TRUE(store.Read(document.GetProject()->GetPreferences()));
  std::int32_t v = 0;
  EXPECT_TRUE(store.GetInteger(CdnString(u"a"), v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(store.GetInteger(CdnString(u"kept"), v));
  EXPECT_EQ(v, 9);
  CdnString s;
  EXPECT_TRUE(store.GetString(CdnString(u"a"), s));
  EXPECT_EQ(s, CdnString(u"text"));
}

}  // namespace

namespace {

// A camera of the scene graph as the document preferences see it, keeping
// what it is given; SetProjectionWindow derives the angle of view as the
// scene camera does.
class WindowCamera : public CdnCameraWindow {
public:
  // Sets the members directly, so windowsSet stays 0 and the angle unset until the preferences
  // call the setter.
  WindowCamera(const CdnProjectionWindow& window, double aspect) : m_window(window), m_aspect(aspect) {}
  CdnProjectionWindow GetProjectionWindow() const override { return m_window; }
  void SetProjectionWindow(const CdnProjectionWindow& window) override {
    m_window = window;
    // The factor is 180 / pi, so this angle is in degrees, unlike the one in View.
    angleOfView = 2 * std::atan(std::fabs(window.right - window.left) / (2 * window.nearPlane)) * 57.29577951308232;
    ++windowsSet;
  }
  double GetAspectRatio() const override { return m_aspect; }
  void GetTranslation(double& x, double& y, double& z) const override { x = t[0], y = t[1], z = t[2]; }
  void SetTranslation(double x, double y, double z) override { t[0] = x, t[1] = y, t[2] = z; }
  void GetRotation(double& x, double& y, double& z) const override { x = r[0], y = r[1], z = r[2]; }
  void SetRotation(double x, double y, double z) override { r[0] = x, r[1] = y, r[2] = z; }

  CdnProjectionWindow m_window;
  double m_aspect;
  double t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  double angleOfView = 0;
  int windowsSet = 0;
};

// The window that carrying the stored view over to a camera gives, computed
// step by step: the stored horizontal half angle u, the stored window's
// left share x0 and top share y1, and a film 24 units high.
CdnProjectionWindow ExpectedWindow(const CdnProjectionWindow& s, double a, const CdnProjectionWindow& g, double a2) {
  // For a stored window 0.8 by 0.6 at near plane 1, the half angle is atan(0.4) and both shares
  // are 0.5.
  const double h = s.top - s.bottom, w = a * h;
  const double u = std::atan(w / (2 * s.nearPlane)), x0 = -(s.left / w), y1 = s.top / h;
  // k is the distance at which a film of width w2 spans the stored angle. With an aspect of 16:9,
  // w2 is 42.667 and k is 42.667 / 0.8 = 53.333. The film height cancels out of the result.
  const double w2 = 24 * a2, k = w2 / (2 * std::tan(u)), n = g.nearPlane;
  // Scales the film from distance k to the near plane n. With n = 0.5 the example gives left and
  // right at -0.2 and 0.2, bottom and top at -0.1125 and 0.1125, which is 16:9 again.
  return {-(x0 * w2 * n / k), n * (w2 - x0 * w2) / k, -(n * (24 - 24 * y1) / k), n * 24 * y1 / k, n, g.farPlane};
}

struct CameraCase {
  const char* name;
  CdnProjectionWindow stored;
  double storedAspect;
  // Only its near and far planes enter the expected result, so the four sides need not agree with
  // givenAspect.
  CdnProjectionWindow given;
  double givenAspect;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class DocumentPreferencesCamera : public ::testing::TestWithParam<CameraCase> {};

TEST_P(DocumentPreferencesCamera, GivenCameraTakesTheStoredViewInItsOwnShape) {
  const CameraCase& c = GetParam();
  WindowCamera stored(c.stored, c.storedAspect);
  stored.SetTranslation(1, 2, 3);
  stored.SetRotation(0.1, 0.2, 0.3);
  CdnDocumentPreferences store;
  store.SetCamera(CdnString(u"view"), stored);
  stored.SetTranslation(9, 9, 9);  // the store keeps its own copy

  WindowCamera given(c.given, c.givenAspect);
  ASSERT_TRUE(store.GetCamera(CdnString(u"view"), given));
  const CdnProjectionWindow want = ExpectedWindow(c.stored, c.storedAspect, c.given, c.givenAspect);
  const CdnProjectionWindow got = given.GetProjectionWindow();
  EXPECT_NEAR(got.left, want.left, 1e-12);
  EXPECT_NEAR(got.right, want.right, 1e-12);
  EXPECT_NEAR(got.bottom, want.bottom, 1e-12);
  EXPECT_NEAR(got.top, want.top, 1e-12);
  EXPECT_EQ(got.nearPlane, c.given.nearPlane);
  EXPECT_EQ(got.farPlane, c.given.farPlane);
  // The window must be set in one call, as each call makes the camera derive its angle again.
  EXPECT_EQ(given.windowsSet, 1);
  // The given camera keeps its shape and takes the stored horizontal angle.
  EXPECT_NEAR((got.right - got.left) / (got.top - got.bottom), c.givenAspect, 1e-9);
  const double storedAngle =
      2 * std::atan(c.storedAspect * (c.stored.top - c.stored.bottom) / (2 * c.stored.nearPlane)) * 57.29577951308232;
  EXPECT_NEAR(given.angleOfView, storedAngle, 1e-9);
  EXPECT_EQ((std::vector<double>{given.t[0], given.t[1], given.t[2], given.r[0], given.r[1], given.r[2]}),
            (std::vector<double>{1, 2, 3, 0.1, 0.2, 0.3}));
}

// The cases cover a wider, a square and a narrower receiver. The off-centre one has shares of 0.6,
// so at near plane 2 the square camera expects -1.2 to 0.8 across and -0.8 to 1.2 upwards.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DocumentPreferencesCamera,
    ::testing::Values(
        CameraCase{"CentredFourByThreeIntoWide",
                   {-0.4, 0.4, -0.3, 0.3, 1, 100},
                   4.0 / 3.0,
                   {-1, 1, -1, 1, 0.5, 50},
                   16.0 / 9.0},
        CameraCase{
            "OffCentreIntoSquare", {-0.06, 0.04, -0.03, 0.045, 0.1, 500}, 0.1 / 0.075, {-1, 1, -1, 1, 2, 20}, 1.0},
        CameraCase{
            "WideIntoPortrait", {-1.6, 1.6, -0.9, 0.9, 1, 10}, 16.0 / 9.0, {-0.3, 0.3, -0.4, 0.4, 0.25, 1000}, 0.75}),
    [](const ::testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace
