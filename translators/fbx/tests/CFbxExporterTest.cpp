// CFbxExporter in process: the fields of the ASCII FBX file for the fixture
// scene, the axis and unit table, time modes, names, and the locator rules.
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "translators/fbx/CFbxExporter.h"
#include "translators/fbx/tests/FbxTestSupport.h"

#include <cmath>

using namespace zp;

namespace {

using namespace fbx_test;

// The numbers of property name in the block that begins with header.
std::vector<double> FbxProperty(const std::string& text, const std::string& header, const std::string& name) {
  const size_t block = text.find(header);
  if (block == std::string::npos) return {};
  const size_t end = text.find("\n\t}", block);
  const size_t at = text.find("P: \"" + name + "\"", block);
  if (at == std::string::npos || at > end) return {};
  std::string line = text.substr(at, text.find('\n', at) - at);
  // Values follow the four quoted words.
  size_t pos = 0;
  for (int q = 0; q < 8; ++q)
    pos = line.find('"', pos) + 1;
  std::vector<double> values;
  std::istringstream in(line.substr(pos));
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) values.push_back(std::stod(item));
  return values;
}

class CFbxExporterTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    KFbxFbxWritersInitialize();
    KFbxObjReaderInitialize();
  }
  // Exports the document to dir/file (dir/name.fbx when name has no dot);
  // the file's text.
  std::string Export(CdnmlDocument& document, const std::string& name = "scene") {
    const std::string file = name.find('.') == std::string::npos ? name + ".fbx" : name;
    CFbxExporter exporter;
    const int result = exporter.Export(&document, CdnString::FromUtf8(dir / file), TranslatorContent{});
    EXPECT_EQ(result, 0) << exporter.GetErrorText().ToUtf8();
    return ReadAll(dir / file);
  }
  Scratch dir;
};

TEST_F(CFbxExporterTest, FixtureSceneFields) {
  CdnmlDocument document;
  BuildFixtureScene(document);
  WriteObjFixture(dir.Path());
  const std::string text = Export(document);
  EXPECT_EQ(FbxProperty(text, "GlobalSettings:", "TimeMode"), std::vector<double>{10});

  // Shot 1: the first camera attribute and the first model.
  const std::string camera = "NodeAttribute: 2, \"NodeAttribute::photo.jpg\", \"Camera\"";
  const std::vector<double> focal = FbxProperty(text, camera, "FocalLength");
  ASSERT_EQ(focal.size(), 1u);
  EXPECT_NEAR(focal[0], 36.0, 1e-3);
  EXPECT_NEAR(FbxProperty(text, camera, "FilmWidth").at(0), 36 / 25.4, 1e-12);
  EXPECT_NEAR(FbxProperty(text, camera, "FilmHeight").at(0), 24 / 25.4, 1e-12);
  EXPECT_EQ(FbxProperty(text, camera, "ApertureMode"), std::vector<double>{3});
  EXPECT_EQ(FbxProperty(text, camera, "AspectWidth"), std::vector<double>{4000});
  const std::string shot1 = "\"Model::Shot_1\", \"Camera\"";
  EXPECT_EQ(FbxProperty(text, shot1, "PostRotation"), (std::vector<double>{0, -90, 0}));
  EXPECT_EQ(FbxProperty(text, shot1, "Lcl Scaling"), (std::vector<double>(3, 0.100000001490116)));
  EXPECT_EQ(FbxProperty(text, shot1, "Lcl Translation"), (std::vector<double>{1, 2, 3}));
  const std::vector<double> rotation = FbxProperty(text, shot1, "Lcl Rotation");
  ASSERT_EQ(rotation.size(), 3u);
  EXPECT_NEAR(rotation[0], 10 * 3.14159265359 / 3.14159, 1e-9);
  // Multi-frame shots carry settings only.
  EXPECT_TRUE(FbxProperty(text, "\"Model::Cam\", \"Camera\"", "Lcl Translation").empty());
  EXPECT_NE(text.find("\"Model::Cam_3\", \"Camera\""), std::string::npos);

  const std::vector<double> colour = FbxProperty(text, "\"NodeAttribute::A\", \"Marker\"", "Color");
  ASSERT_EQ(colour.size(), 3u);
  EXPECT_EQ(colour[0], 1.0);
  EXPECT_NEAR(colour[1], 128.0 / 255, 1e-12);
  EXPECT_EQ(colour[2], 0.0);
  EXPECT_EQ(FbxProperty(text, "\"Model::A\", \"Marker\"", "Lcl Scaling"), (std::vector<double>(3, 0.100000001490116)));
  // Lines: two nodes without names, points 0 1 2 3 with the end point 3.
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("PointsIndex: *4 {\n\t\t\ta: 0,1,2,-4", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 2u);
}

TEST_F(CFbxExporterTest, AxisAndUnitOfTheExportPreferences) {
  struct Case {
    int upAxis, linearUnit;  // 0: no value (upaxis) or no "EXPORT" at all (both 0)
    double fbxUp, scale;     // FBX "UpAxis": 0 X, 1 Y, 2 Z
  };
  const Case cases[] = {
      {0, 0, 1, 100},  {1, 1, 0, 0.1},   {2, 2, 1, 1},     {3, 3, 2, 100},      {4, 4, 0, 100000},
      {5, 5, 1, 2.54}, {6, 6, 2, 30.48}, {2, 7, 1, 91.44}, {2, 8, 1, 160934.4}, {9, 9, 1, 100},
  };
  for (const Case& c : cases) {
    CdnmlDocument document;
    CdnmlProject* p = document.CreateProject();
    if (c.upAxis || c.linearUnit) {
      CdnmlExportPreferences* preferences = p->AddExportPreferences();
      preferences->SetUpAxis(c.upAxis);
      preferences->SetLinearUnit(c.linearUnit);
    }
    const std::string text = Export(document, "axis" + std::to_string(c.upAxis) + std::to_string(c.linearUnit));
    EXPECT_EQ(FbxProperty(text, "GlobalSettings:", "UpAxis"), std::vector<double>{c.fbxUp}) << c.upAxis;
    EXPECT_EQ(FbxProperty(text, "GlobalSettings:", "UnitScaleFactor"), std::vector<double>{c.scale}) << c.linearUnit;
    EXPECT_EQ(CFbxExporter::UnitScaleOfDocument(c.linearUnit), c.scale);
  }
}

TEST(CFbxExporterRules, TimeModesAndNames) {
  const std::pair<double, int> rates[] = {{25, 10}, {29.97, 11}, {30, 6}, {50, 4}, {60, 3}, {24, 11}, {0, 11}};
  for (const auto& [rate, mode] : rates)
    EXPECT_EQ(CFbxExporter::TimeModeOfFrameRate(rate), mode) << rate;
  const std::pair<const char*, const char*> names[] = {
      {"3D Kamera-1", "_3D_Kamera_1"}, {"Shot 1", "Shot_1"}, {"", ""}, {"Z\xC3\xBCrich", "Z_rich"}, {"ok_9", "ok_9"}};
  for (const auto& [in, out] : names) {
    CdnString name = CdnString::FromUtf8(in);
    CFbxExporter::SanitizeName(name);
    EXPECT_EQ(name.ToUtf8(), out);
  }
}

TEST_F(CFbxExporterTest, TrackedLocatorsOnlyWithoutCameraFrames) {
  for (bool withCamera : {false, true}) {
    CdnmlDocument document;
    CdnmlProject* p = document.CreateProject();
    if (withCamera) {
      CdnmlShot* shot = p->AddShot();
      shot->SetName(CdnString(u"View"));
      shot->AddImagePlane();
      CdnmlCameraFrame* frame = shot->AddCameraFrame();
      frame->SetValid(true);
      frame->SetFov(40);
    }
    CdnmlSceneObject* group = p->AddSceneObject();
    group->SetName(CdnString(u"Tracks"));
    CdnmlLocator* tracked = AddLocatorAt(group->AddLocator(), "T", 0, 0, 0);
    tracked->AddPosition();
    tracked->AddPosition();
    const std::string text = Export(document, withCamera ? "with" : "without");
    EXPECT_NE(text.find("\"Model::Tracks\", \"Optical\""), std::string::npos) << withCamera;
    EXPECT_EQ(text.find("\"Model::T\", \"Marker\"") != std::string::npos, !withCamera);
  }
}

// Frame slots: the reference shot (shot 0) gives each of its frame times its
// frame number; a synchronised shot maps its times onto the reference's
// timeline and takes the slot found there, leaving out a frame that falls
// between the reference frames; a shot not synchronised records its own
// times. A shot of several frames takes the focal length of the frame in its
// smallest slot.
TEST_F(CFbxExporterTest, SynchronisedShotsTakeTheReferenceShotsFrameSlots) {
  CdnmlDocument document;
  CdnmlProject* p = document.CreateProject();
  struct Frame {
    int time;
    double fov;
  };
  const auto addShot = [&](const char* image, bool sync, std::uint32_t start, double rate,
                           std::initializer_list<Frame> frames) {
    CdnmlShot* shot = p->AddShot();
    shot->SetName(CdnString::FromUtf8(image));
    shot->SetSync(sync);
    CdnmlTimeRange* range = shot->AddTimeRange();
    range->SetStart(start);
    range->SetRate(rate);
    shot->AddImagePlane()->SetImage(CdnString::FromUtf8(image));
    for (const Frame& f : frames) {
      CdnmlCameraFrame* frame = shot->AddCameraFrame();
      frame->SetValid(true);
      frame->SetTime(f.time);
      frame->SetFov(f.fov);
    }
  };
  addShot("ref.jpg", true, 0, 24, {{0, 60}, {10, 60}, {20, 60}});
  // Mapped: (t - 100) * 24 / 48 gives 5 (no reference frame), 10 and 0.
  addShot("synced.jpg", true, 100, 48, {{110, 40}, {120, 50}, {100, 90}});
  addShot("own.jpg", false, 0, 24, {{5, 30}, {7, 60}});

  CFbxExporter exporter;
  ASSERT_EQ(exporter.Export(&document, CdnString::FromUtf8(dir / "slots.fbx"), TranslatorContent{}), 0)
      << exporter.GetErrorText().ToUtf8();
  // 0, 10 and 20 of the reference, 5 and 7 of the shot not synchronised.
  EXPECT_EQ(exporter.GetFrameSlotCount(), 5u);
  const std::string text = ReadAll(dir / "slots.fbx");
  const auto focal = [&](const char* image) {
    const std::vector<double> v =
        FbxProperty(text, "\"NodeAttribute::" + std::string(image) + "\", \"Camera\"", "FocalLength");
    return v.size() == 1 ? v[0] : -1.0;
  };
  // No camera information: a film back 32 mm wide.
  const double radians = 3.14159265359 / 180.0;
  EXPECT_NEAR(focal("synced.jpg"), 16.0 / std::tan(45 * radians), 1e-9);
  EXPECT_NEAR(focal("own.jpg"), 16.0 / std::tan(15 * radians), 1e-9);
  EXPECT_NEAR(focal("ref.jpg"), 16.0 / std::tan(30 * radians), 1e-9);
  for (const char* name : {"\"Model::dnCamera\"", "\"Model::dnCamera_1\"", "\"Model::dnCamera_2\""})
    EXPECT_NE(text.find(name), std::string::npos) << name;

  // Without the reference shot's frames the synchronised shot finds no slot
  // and keeps the focal length of its first frame.
  CdnmlDocument alone;
  p = alone.CreateProject();
  addShot("ref.jpg", true, 0, 24, {});
  addShot("synced.jpg", true, 100, 48, {{110, 40}, {120, 50}, {100, 90}});
  CFbxExporter second;
  ASSERT_EQ(second.Export(&alone, CdnString::FromUtf8(dir / "alone.fbx"), TranslatorContent{}), 0)
      << second.GetErrorText().ToUtf8();
  EXPECT_EQ(second.GetFrameSlotCount(), 0u);
  const std::string aloneText = ReadAll(dir / "alone.fbx");
  const std::vector<double> v = FbxProperty(aloneText, "\"NodeAttribute::synced.jpg\", \"Camera\"", "FocalLength");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0], 16.0 / std::tan(20 * radians), 1e-9);

  // A synchronised shot whose times give no time on the reference's
  // timeline (a rate that is not positive, on either side, or a time far
  // past every frame time) keeps its own frame times and slots.
  const struct {
    const char* name;
    double referenceRate, rate, tick;
  } unmapped[] = {
      {"rate 0", 24, 0, 0}, {"negative rate", 24, -48, 0}, {"reference rate 0", 0, 48, 0}, {"tick 1e300", 24, 48, 1e300}};
  for (const auto& c : unmapped) {
    CdnmlDocument document3;
    p = document3.CreateProject();
    addShot("ref.jpg", true, 0, c.referenceRate, {{0, 60}, {10, 60}});
    addShot("synced.jpg", true, 100, c.rate, {{3, 40}, {4, 50}});
    p->GetShot(1)->SetTick(c.tick);
    CFbxExporter third;
    ASSERT_EQ(third.Export(&document3, CdnString::FromUtf8(dir / "unmapped.fbx"), TranslatorContent{}), 0)
        << c.name << ": " << third.GetErrorText().ToUtf8();
    EXPECT_EQ(third.GetFrameSlotCount(), 4u) << c.name;
  }
}

// A single-frame camera's film and clipping settings: film squeeze from the
// camera information's pixel aspect, pixel aspect ratio from the frame's,
// the image size as a fixed resolution, and the clipping range from the
// distances along the viewing axis (widened by half the range on each side):
// near x 0.95, far x 2.1 and the front plane at 1.5 x far.
// Without anything to measure the range is 0 to 1e10 before the factors; a
// scene wholly behind the camera keeps the default range.
TEST_F(CFbxExporterTest, CameraFilmAndClippingSettings) {
  const struct {
    const char* name;
    std::vector<double> locatorDepths;  // z of the locators; the camera looks down -z
    double nearPlane, farPlane, front;
  } rows[] = {
      // Distances 20 and 30: the range 15 to 35.
      {"in front", {-20, -30}, 15 * 0.95, 35 * 2.1, 35 * 1.5},
      // 0 to 1e10: the far plane stops at the kit's limit, the near one at its least.
      {"nothing to measure", {}, 0.001, 600000, 1e10 * 1.5},
      {"behind", {10, 20}, 0.01, 1000, 100},
  };
  int file = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CdnmlDocument document;
    CdnmlProject* p = document.CreateProject();
    CdnmlCameraInfo* info = p->AddCameraInfo();
    info->SetId(1);
    info->SetName(CdnString(u"Body"));
    info->SetWidth(4000);
    info->SetHeight(3000);
    info->SetFilmBackWidth(36);
    info->SetFilmBackHeight(24);
    info->SetPixelRatio(1.5);
    document.RegisterCameraInfo(1, info);
    CdnmlShot* shot = p->AddShot();
    shot->SetName(CdnString(u"View"));
    shot->SetCameraInfoId(1);
    shot->AddImagePlane()->SetImage(CdnString(u"view.jpg"));
    CdnmlCameraFrame* frame = shot->AddCameraFrame();
    frame->SetValid(true);
    frame->SetFov(50);
    frame->SetPixelRatio(1.25);
    int n = 0;
    for (double z : row.locatorDepths)
      AddLocatorAt(p->AddLocator(), ("L" + std::to_string(++n)).c_str(), 1, 2, z);
    const std::string text = Export(document, "clip" + std::to_string(++file));
    const std::string camera = "\"NodeAttribute::view.jpg\", \"Camera\"";
    const auto value = [&](const char* property) {
      const std::vector<double> v = FbxProperty(text, camera, property);
      return v.size() == 1 ? v[0] : -1.0;
    };
    EXPECT_NEAR(value("NearPlane"), row.nearPlane, 1e-9);
    EXPECT_NEAR(value("FarPlane"), row.farPlane, 1e-9);
    EXPECT_NEAR(value("FrontPlaneDistance"), row.front, row.front * 1e-12);
    EXPECT_EQ(value("FilmSqueezeRatio"), 1.5);
    EXPECT_EQ(value("PixelAspectRatio"), 1.25);
    EXPECT_EQ(value("AspectRatioMode"), 2.0);
    EXPECT_EQ(value("AspectWidth"), 4000.0);
    EXPECT_EQ(value("AspectHeight"), 3000.0);
  }
}

TEST_F(CFbxExporterTest, MissingMeshFileIsSkippedARefusedOneFails) {
  CdnmlDocument document;
  document.CreateProject();
  Export(document, "plain");
  WriteAll(dir / "refused.obj", "v 1 2\n");
  CFbxExporter exporter;
  EXPECT_EQ(exporter.Export(&document, CdnString::FromUtf8(dir / "refused.fbx"), TranslatorContent{}), 5);
  EXPECT_FALSE(fs::exists(dir / "refused.fbx"));
  EXPECT_NE(exporter.GetErrorText().ToUtf8().find("refused.obj"), std::string::npos);
}

TEST_F(CFbxExporterTest, WritesExactlyTheGivenPathAndReadsTheMeshBesideIt) {
  CdnmlDocument document;
  document.CreateProject();
  WriteObjFixture(dir.Path(), "model");
  const std::string text = Export(document, "model.txt");
  EXPECT_FALSE(fs::exists(dir / "model.txt.fbx"));
  EXPECT_FALSE(fs::exists(dir / "model.fbx"));
  EXPECT_NE(text.find("\"Model::model_root\", \"Null\""), std::string::npos);
  EXPECT_NE(text.find("\"Model::Left_Arm\", \"Mesh\""), std::string::npos);
}

}  // namespace
