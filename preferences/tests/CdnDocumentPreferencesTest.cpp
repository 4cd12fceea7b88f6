/*
 * Tests the store of named integers, reals, booleans, strings and cameras, both in memory and
 * through a scene document file. RoundTrip writes a store as UTF-16 and parses it into a second
 * one, while another test parses a handwritten file to pin down how repeated names and existing
 * values are merged. Cameras are compared through ViewOf, because fetching one adapts the stored
 * view to the near plane and aspect ratio of the camera it is fetched into.
 */
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "preferences/CdnDocumentPreferences.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <fstream>

namespace {

// Six significant digits in the file.
constexpr double kTolerance = 1e-5;

// A view independent of the scale of the projection window: the horizontal field of view in
// radians, and the principal point as fractions of the window's width from the left and of its
// height from the top.
struct View {
  double fovx, ppx, ppy;
};

View ViewOf(const CdnDocumentCamera& c) {
  const CdnProjectionWindow& w = c.GetProjectionWindow();
  const double h = w.top - w.bottom;
  return {2 * std::atan(c.GetAspectRatio() * h / (2 * w.nearPlane)), -w.left / (c.GetAspectRatio() * h), w.top / h};
}

CdnDocumentCamera OffCentreCamera() {
  CdnDocumentCamera camera;
  camera.SetProjectionWindow({-0.06, 0.04, -0.03, 0.045, 0.1, 500});
  // Matches the window, which is 0.1 wide and 0.075 high; ViewOf depends on the two agreeing.
  camera.SetAspectRatio(0.1 / 0.075);
  camera.SetTranslation(1.5, -2.25, 10);
  camera.SetRotation(0.1, -0.2, 0.3);
  return camera;
}

// Writes the store into a scene document file and reads it back.
CdnDocumentPreferences RoundTrip(const CdnDocumentPreferences& store, const QString& path) {
  {
    // This document, the formatter and the stream live in an inner scope, so the file is flushed
    // and closed before it is parsed below.
    CdnmlDocument document;
    CdnmlPreferences* prefs = document.CreateProject()->AddPreferences();
    EXPECT_TRUE(store.Write(prefs));
    // Binary mode keeps the two-byte characters free of newline translation.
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
  // The same name in another type is a separate entry: the real neither replaces the integer nor
  // is found as a boolean.
  store.SetReal(CdnString(u"step"), 0.5);
  std::int32_t i = 0;
  double r = 0;
  // Starts as true so that the failed lookup below can be seen to leave its argument untouched.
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
  store.SetReal(CdnString(u"split"), 0.375);
  // Holds an accented letter and a character that needs a surrogate pair in UTF-16.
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
  // 0.375 is exact in binary and fits into six digits, so equality holds even after the trip
  // through text.
  EXPECT_EQ(r, 0.375);
  EXPECT_EQ(s, CdnString(u"IMG_\u00e9\U0001F600"));

  CdnDocumentCamera camera;  // default clipping planes and aspect ratio
  const CdnDocumentCamera defaults = camera;
  ASSERT_TRUE(read.GetCamera(CdnString(u"view1"), camera));
  const View want = ViewOf(OffCentreCamera()), got = ViewOf(camera);
  EXPECT_NEAR(got.fovx, want.fovx, kTolerance);
  EXPECT_NEAR(got.ppx, want.ppx, kTolerance);
  EXPECT_NEAR(got.ppy, want.ppy, kTolerance);
  // The window comes back scaled to the near plane of the receiving camera and not to the stored
  // 0.1, which is why the views and not the raw windows are compared above.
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
  // The horizontal field of view is kept and the height follows the wider shape. Nothing passes
  // through a file here, so the tolerance can be far tighter than kTolerance.
  EXPECT_NEAR((w.right - w.left) / (w.top - w.bottom), 16.0 / 9.0, 1e-12);
  EXPECT_NEAR(ViewOf(wide).fovx, ViewOf(fourByThree).fovx, 1e-12);
  CdnDocumentCamera untouched;
  EXPECT_FALSE(store.GetCamera(CdnString(u"missing"), untouched));
}

TEST(CdnDocumentPreferences, FirstOfARepeatedNameWinsAndOtherNamesStay) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/dup.dnml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The integer "a" occurs twice, a string shares its name, and one element has a tag that is no
  // preference type; Read is expected to succeed all the same.
  file.write("<DNML><PREFS><VINT n=\"a\" v=\"1\"/><VINT n=\"a\" v=\"2\"/><VSTR n=\"a\" v=\"text\"/>"
             "<OTHER n=\"b\"/></PREFS></DNML>");
  file.close();
  CdnmlDocument document;
  CdnmlParser parser;
  ASSERT_TRUE(parser.ParseFile(CdnString(path), &document));
  CdnDocumentPreferences store;
  store.SetInteger(CdnString(u"kept"), 9);
  // Reading merges into the store: this 7 gives way to the file's first value, 1, while "kept",
  // which the file lacks, stays 9.
  store.SetInteger(CdnString(u"a"), 7);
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
