// Loading what the document holds beyond locators: the fixture project saved,
// loaded into an empty database and saved again; shots with their markers and
// version rules; camera devices and their distortion laws; the mosaic with
// its hot spots and render area; scene objects, groups, materials and mapping
// groups through a fake scene content; the locator ids that wait for the
// locator nodes; projected markers and the repairs of old documents.
#include "ProjectFixture.h"
#include "RecordingSceneContent.h"
#include "TestFolder.h"

#include "database/contours/CdnContour.h"
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/io/CdnLoadReaders.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSaveWriters.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"

#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

using namespace zp;

namespace database_load_content_test {
namespace {

namespace fs = std::filesystem;
using database_test::Project;
using database_test::ReadTestMesh;
using database_test::RecordingSceneContent;
using database_test::TestMaterial;
using database_test::TestNode;
using Content = CdnSceneContent_Itf;
using Folder = database_test::TempFolder;

CdnString S(const std::string& text) { return CdnString::FromUtf8(text); }

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The kernel's shot factory: every shot has a contour mask.
class ShotFactory : public CdnCreateShotHandler {
public:
  CdnShot* CreateShot() override {
    auto* shot = new CdnShot;
    shot->SetMask(new CdnMaskContour);
    return shot;
  }
};

// Stands for the kernel's search: the photo is taken as found beside the
// document (its path made absolute), keeping kind and frame range.
class ShotFinder : public CdnShotLoadedHandler {
public:
  bool ShotLoaded(CdnShot* shot, const CdnString& firstBase, const CdnString&, const CdnString& image) override {
    ++calls;
    lastImage = image;
    CdnShotImageDesc desc;
    desc.file = MakeAbsolutePath(image, firstBase);
    desc.kind = shot->GetKind();
    desc.first = shot->GetFirstFrame();
    desc.last = shot->GetLastFrame();
    desc.step = shot->GetFrameStep();
    desc.sequence = shot->HasSeveralFrames() ? 1 : 0;
    shot->SetImage(desc);
    return found;
  }
  bool found = true;
  int calls = 0;
  CdnString lastImage;
};

// An empty database with everything the loader reaches for installed.
struct Target {
  CdnDatabase db{true};
  RecordingSceneContent scene;
  ShotFactory shots;
  ShotFinder finder;
  Target() {
    scene.database = &db;
    db.SetSceneContent(&scene);
    db.SetSceneLink(reinterpret_cast<CsgMaterialMgr*>(&scene));
    db.SetMeshReader(&ReadTestMesh);
    db.SetCreateShotHandler(&shots);
    db.SetShotLoadedHandler(&finder);
  }
  bool Load(const std::string& path, std::int32_t mode = -1, CsgGroup* group = nullptr) {
    return db.LoadDocument(S(path), mode, group);
  }
  // What the scene does on the loaded notification: a node per locator that
  // has none, then the locator ids become node ids.
  void ShowLocators() {
    std::vector<std::int32_t> shown;
    for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
      if (scene.GetNodeKind(it.Current()) == Content::NodeLocator)
        shown.push_back(scene.GetShownLocatorId(it.Current()));
    std::vector<std::int32_t> missing;
    for (auto it = db.GetLocatorIterator(); !it.IsDone(); it.Next())
      if (std::find(shown.begin(), shown.end(), it.Current()->GetId()) == shown.end())
        missing.push_back(it.Current()->GetId());
    for (std::int32_t id : missing)
      db.AddEntity(scene.CreateLocatorNode(&db, id, nullptr), false);
    db.ResolveLocatorNodeIds();
  }
  CdnShot* Shot(std::size_t index) {
    auto it = db.GetShotIterator();
    for (std::size_t i = 0; i < index && !it.IsDone(); ++i)
      it.Next();
    return it.IsDone() ? nullptr : it.Current();
  }
};

// A document's text in UTF-8 with the scene root and its version.
std::string Document(const std::string& version, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DNML v=\"" + version + "\" app=\"Test\">\n" + body + "</DNML>\n";
}

// A fixture text file made UTF-16LE (no byte-order mark) by iconv.
std::string Utf16Fixture(const Folder& folder, const std::string& name) {
  const std::string target = folder / name;
  const std::string command =
      "iconv -f UTF-8 -t UTF-16LE '" + std::string(DN_TEST_DATA_DIR) + "/" + name + "' > '" + target + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return target;
}

TEST(DatabaseLoadContent, FixtureSavedLoadedAndSavedAgainIsByteIdentical) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  CdnString first;
  {
    Project p;
    // As loaded documents have them: a cube shot spans its six faces, and a
    // side file's url carries the storage prefix the loader gives it.
    ASSERT_TRUE(p.db.GetShot(p.cube)->SetFrameRange(0, 5, 1));
    p.db.GetXreference(kFirstElementId)->SetUrl(S("2.1.0/XREF/loc"));
    p.db.SetApplicationName(S("Test 2"));
    ASSERT_TRUE(p.Save(path, &first));
  }
  Target t;
  t.db.SetApplicationName(S("Test 2"));
  ASSERT_TRUE(t.Load(path));
  t.ShowLocators();
  CdnString second;
  ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(first.ToUtf8(), second.ToUtf8());
  for (const char* part : {"<CINF", "<SHOT", "<IFRM t=\"3\">", "<PREL", "<CCSTR", "<RSYS i=\"3\"", "<MTL",
                           "<SOBJ i=\"4\"", "<MGRP", "<ANIM", "<XREF", "<PREFS"})
    EXPECT_NE(second.ToUtf8().find(part), std::string::npos) << part;

  // What came back, beyond the text: the automatic locator with its colour,
  // which went into the locator side file for want of a colour reference.
  EXPECT_EQ(t.db.GetLocator(MakeElementId(KindLocator, 2))->origin, CdnLocator::AutoMatched);
  EXPECT_TRUE(t.db.GetLocator(MakeElementId(KindLocator, 2))->hasColour);
  EXPECT_EQ(t.db.GetLocator(MakeElementId(KindLocator, 2))->colour[2], 30);
  const CdnShot* walk = t.Shot(0);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->GetLastFrame(), 5);
  EXPECT_EQ(t.finder.calls, 2);
  EXPECT_TRUE(t.db.GetMarkerDatabase().HasEntry(4, 3, walk->GetId(), MakeElementId(KindLocator, 2)));
  EXPECT_EQ(t.scene.mappingGroups.size(), 1u);
}

// The fields of a shot, its image plane, its camera record and its device
// that the saver writes come back when the project is opened: saving again
// writes the same document. The image sequence's current frame and eb were
// lost (the current frame also for single photos: the search for the image
// points the shot at its file anew).
TEST(DatabaseLoadContent, ShotAndDeviceFieldsSurviveSaveAndOpen) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  CdnString first;
  {
    Project p;
    ASSERT_TRUE(p.db.GetShot(p.cube)->SetFrameRange(0, 5, 1));
    ASSERT_TRUE(p.db.GetShot(p.cube)->SetCurrentFrame(4));
    p.db.GetXreference(kFirstElementId)->SetUrl(S("2.1.0/XREF/loc"));
    p.db.SetApplicationName(S("Test 2"));
    CdnShot* walk = p.db.GetShot(p.sequence);
    walk->SetRotation(1);
    walk->SetTfFlag(false);
    walk->SetZ(2.5);
    walk->SetRowColumn(1.25, 3.5);
    walk->SetEb(0.75f);
    walk->SetImageHash(S("abc123"));
    walk->SetInterlaceMode(2);
    ASSERT_TRUE(walk->SetCurrentFrame(3));
    walk->SetEqualizationGain(1.5f);
    auto* table = new CdnEqualizationTable;
    (*table)[2].ml = 0.5;
    (*table)[2].x = 1.25;
    (*table)[2].dx = 0.125;
    (*table)[2].w = 7;
    (*table)[2].values = {1, 2, 3};
    walk->SetEqualization(table);
    CdnCameraDevice* body = p.db.GetCameraDevice(kFirstElementId);
    body->SetFilmBack(2, 36, 24);
    body->SetDistortion(1, 0.01, -0.002, 0.0003);
    body->SetPrincipalPoint(2, 0.45, 0.55);
    body->SetRadius(3, 12);
    body->SetHd(0.5);
    body->SetFunctionValues({0.5f, 0.25f, 1.0f});
    body->SetLensType(0x51);
    CdnCamParam camera = database_test::Camera(500, 640, 480);
    camera.k[0] = 0.1;
    camera.aspect = 1.1;
    camera.rotation = zp::database::cdn_load::RotationFromEulerDegrees(10, 20, 30);
    walk->GetCamera().SetFrameParam(0, camera);
    ASSERT_TRUE(p.Save(path, &first));
  }
  for (const char* part :
       {"cf=\"3\" im=\"o\" eb=\"0.75\"", "cf=\"4\"", "<EQPR i=\"2\" ml=\"0.5\"", "<RESP>", "distoType=\"disto35i\""})
    EXPECT_NE(first.ToUtf8().find(part), std::string::npos) << part;
  Target t;
  t.db.SetApplicationName(S("Test 2"));
  ASSERT_TRUE(t.Load(path));
  t.ShowLocators();
  EXPECT_EQ(t.Shot(0)->GetCurrentFrame(), 3);
  EXPECT_EQ(t.Shot(0)->GetEb(), 0.75f);
  EXPECT_EQ(t.Shot(1)->GetCurrentFrame(), 4);
  CdnString second;
  ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(first.ToUtf8(), second.ToUtf8());
}

// A project with a stitch (its cameras, panorama settings, horizon, hot spot,
// render area and gain correction) and 3D markers with their values saves,
// opens and saves again into the same document.
TEST(DatabaseLoadContent, StitchAndMarkerValuesSurviveSaveAndOpen) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  CdnString first;
  {
    Project p;
    ASSERT_TRUE(p.db.GetShot(p.cube)->SetFrameRange(0, 5, 1));
    p.db.GetXreference(kFirstElementId)->SetUrl(S("2.1.0/XREF/loc"));
    p.db.SetApplicationName(S("Test 2"));
    auto* stitch = new CdnStitch;
    stitch->SetName(S("Pano"));
    stitch->shots[p.sequence] = p.db.GetShot(p.sequence);
    stitch->shots[p.cube] = p.db.GetShot(p.cube);
    stitch->links[p.sequence][p.cube] = true;
    stitch->links[p.cube][p.sequence] = true;
    stitch->ComputeGroups();
    stitch->panoramaCamera = database_test::Camera(500, 640, 480);
    stitch->panoramaCamera.k[1] = 0.02;
    stitch->hd = 0.5;
    stitch->frameCameras[0] = database_test::Camera(400, 640, 480);
    stitch->horizonFlag = true;
    stitch->horizonRotation = zp::database::cdn_load::RotationFromEulerDegrees(5, 0, 0);
    stitch->renderAreaMode = 2;
    stitch->renderAreaIds[0] = 7;
    stitch->renderAreaIds[1] = 9;
    stitch->renderRect[0] = 1, stitch->renderRect[1] = 2, stitch->renderRect[2] = 3, stitch->renderRect[3] = 4;
    stitch->renderCamera = database_test::Camera(450, 640, 480);
    stitch->gcMode = 1;
    stitch->gcValue = 1.25f;
    p.db.AddStitch(stitch, false);
    CdnStrelmoRenderParams& params = p.db.GetStrelmoRenderParams();
    params.panoramaFormat = 5;
    params.imageFormat = 8;
    params.outputFolder = S(dir / "out");
    params.outputName = S("pano.png");
    params.nameMode = 1;
    params.fxFlag = false;
    params.viewportWidth = 800;
    params.viewportHeight = 600;
    params.outputWidth = 4000;
    params.outputHeight = 2000;
    params.cameraFlag = true;
    params.quality = 2;
    params.rmCode = 2;
    params.renderOrder = 1;
    params.secondFlag = true;
    params.brFlag = true;
    params.userDefinedViewport = true;
    params.interpolationCode = 7;
    auto* spot = new CdnHotSpot;
    spot->text1 = S("http://x");
    spot->text2 = S("Door");
    spot->text3 = S("target");
    spot->code1 = 2;
    spot->code2 = 3;
    spot->flag1 = 1;
    spot->flag2 = 1;
    spot->values[0] = 10, spot->values[1] = 20, spot->values[2] = 30;
    spot->AddNode({1, 2, 3});
    spot->AddNode({4, 5, 6});
    p.db.AddContour(spot, false);
    p.db.AddMarker(database_test::Marker2D(10, 20, CdnMarker::KindS), 4, 0, p.sequence, p.automatic2);
    CdnMarker m3(1.5, 2.5, 3.5, 0.5);
    m3.re = 0.25;
    m3.cs = 0.5;
    m3.sc = 2;
    m3.ls = 3;
    p.db.AddMarker(m3, 4, 0, p.cube, p.automatic2);
    ASSERT_TRUE(p.Save(path, &first));
  }
  Target t;
  t.db.SetApplicationName(S("Test 2"));
  ASSERT_TRUE(t.Load(path));
  t.ShowLocators();
  CdnString second;
  ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(first.ToUtf8(), second.ToUtf8());
  for (const char* part :
       {"<MOSAIC n=\"Pano_2\" sl=\"1 2\" gcl=\"1.25\">", "<STITCH s1=\"1\" s2=\"2\"/>",
        "<CFRM fovx=\"65.2385\" rd2=\"0.02\" hd=\"0.5\">", "<CFRM fovx=\"77.3196\">",
        "<PAN pf=\"ivpsph\" if=\"png\" sf=\"more\" rm=\"blnd\" int=\"lanczos3\" path=\"out/pano.png\"",
        "<HZ>\n<R x=\"5\"/>", "<HS d=\"Door\" tg=\"name\" tn=\"target\" qt=\"1\" c=\"1\" p=\"10\"",
        "<RDA w=\"7\" h=\"9\" k=\"cyl\">\n<RECT l=\"1\" r=\"3\" t=\"2\" b=\"4\"/>",
        "t=\"3d\" re=\"0.25\" cs=\"0.5\" sc=\"2\" ls=\"3\""})
    EXPECT_NE(first.ToUtf8().find(part), std::string::npos) << part;
}

// The automatic locators of a project that holds no reference to a locator
// side file (a document that carried them itself) stay in the document with
// their colours: they went to a side file that opening the project does not
// read, and a constraint on one of them then refused every later save.
TEST(DatabaseLoadContent, AutomaticLocatorsWithoutSideFileReferenceStayInTheDocument) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  CdnString first;
  {
    Project p;
    ASSERT_TRUE(p.db.GetShot(p.cube)->SetFrameRange(0, 5, 1));
    delete p.db.RemoveXreference(p.db.GetXreference(kFirstElementId)->GetId(), false);
    // The reference distance as a scene validates it: the distance between
    // its two locators, which opening measures again once both are read.
    for (auto it = p.db.GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* node = dynamic_cast<TestNode*>(it.Current()); node && node->kind == Content::NodeWorldSpace)
        node->space.referenceDistance = 1;
    ASSERT_TRUE(p.Save(path, &first));
  }
  const std::string text = first.ToUtf8();
  EXPECT_NE(text.find("<L i=\"2\" u=\"n\" a=\"1\">\n<P x=\"0\" y=\"0\" z=\"0\"/>\n<C r=\"30\" g=\"20\" b=\"10\"/>"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("<XREF"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "house/loc.tmp"));

  Target t;
  ASSERT_TRUE(t.Load(path));
  t.ShowLocators();
  const CdnLocator* automatic = t.db.GetLocator(MakeElementId(KindLocator, 2));
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(automatic->origin, CdnLocator::AutoMatched);
  ASSERT_TRUE(automatic->hasColour);
  EXPECT_EQ(automatic->colour[2], 30);
  ASSERT_NE(t.db.GetLocator(MakeElementId(KindLocator, 3)), nullptr);
  EXPECT_TRUE(t.db.GetMarkerDatabase().HasEntry(4, 3, t.Shot(0)->GetId(), MakeElementId(KindLocator, 2)));
  CdnString second;
  ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true)) << t.db.GetSaveFailure().ToUtf8();
  EXPECT_EQ(second.ToUtf8(), text);
}

TEST(DatabaseLoadContent, SecondDocumentShotsDevicesAndMarkersGoAboveTheFirst) {
  Folder dir;
  const std::string path = dir / "twice.3dp";
  {
    Project p;
    ASSERT_TRUE(p.Save(path));
  }
  Target t;
  ASSERT_TRUE(t.Load(path));
  ASSERT_TRUE(t.Load(path));
  std::vector<std::int32_t> shots, devices;
  for (auto it = t.db.GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.Current()->GetId() & kElementSerialMask);
  for (auto it = t.db.GetCameraDeviceIterator(); !it.IsDone(); it.Next())
    devices.push_back(it.Current()->GetId() & kElementSerialMask);
  EXPECT_EQ(shots, (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(devices, (std::vector<std::int32_t>{1, 2, 3, 4}));
  // The second copy of the sequence shot sees the shifted locators, through
  // its shifted camera device.
  const CdnShot* walk = t.db.GetShot(MakeElementId(KindShot, 3));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(const_cast<CdnShot*>(walk)->GetCamera().GetCameraDeviceId(), MakeElementId(KindCameraDevice, 3));
  EXPECT_TRUE(t.db.GetMarkerDatabase().HasEntry(4, 0, walk->GetId(), MakeElementId(KindLocator, 4)));
  EXPECT_TRUE(t.db.GetMarkerDatabase().HasEntry(4, 3, walk->GetId(), MakeElementId(KindLocator, 5)));
  // Its side file's locators too, beside the first document's.
  ASSERT_NE(t.db.GetLocator(MakeElementId(KindLocator, 5)), nullptr);
  EXPECT_EQ(t.db.GetLocator(MakeElementId(KindLocator, 5))->origin, CdnLocator::AutoMatched);
  EXPECT_EQ(t.db.GetLocator(MakeElementId(KindLocator, 2))->origin, CdnLocator::AutoMatched);
}

TEST(DatabaseLoadContent, MarkerFixturesAndTheFishEyeFailure) {
  struct Case {
    std::string file;
    bool loads;
    double x, y;
  };
  const Case cases[] = {
      {"version-1.0-marker.dnml", true, 20, 470},     // y measured from the bottom
      {"version-1.4.2-marker.dnml", true, 320, 120},  // percent of 640 x 480
      {"fisheye-in-kind-0.dnml", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Folder dir;
    Target t;
    EXPECT_EQ(t.Load(Utf16Fixture(dir, c.file)), c.loads);
    if (!c.loads) {
      EXPECT_EQ(t.db.GetCameraDevice(kFirstElementId), nullptr);
      continue;
    }
    CdnShot* shot = t.Shot(0);
    ASSERT_NE(shot, nullptr);
    const CdnMarker* marker = t.db.GetMarkerDatabase().Get(4, 0, shot->GetId(), MakeElementId(KindLocator, 1));
    ASSERT_NE(marker, nullptr);
    EXPECT_DOUBLE_EQ(marker->x, c.x);
    EXPECT_DOUBLE_EQ(marker->y, c.y);
    EXPECT_FALSE(marker->is3D);
    EXPECT_EQ(shot->GetLoadFlags() & 1u, 1u) << "an \"m\" marker flags the shot";
  }
}

TEST(DatabaseLoadContent, DistortionWordsGiveTheLawTheSaverWrote) {
  struct Case {
    const char* word;  // empty: no distoType
    const char* application;
    const char* version;
    std::int32_t law;
  };
  const Case cases[] = {
      {"disto3d", "", "1.4.9", 2},
      {"disto234d", "", "1.4.9", 6},
      {"disto35d", "", "1.4.9", 4},
      {"disto3i", "", "1.4.9", 3},
      {"disto234i", "", "1.4.9", 7},
      {"disto35i", "", "1.4.9", 5},
      {"", "", "1.4.9", 2},
      {"disto35d", "Facetor 2", "1.3.9", 3},
      {"disto35d", "Strelmo 4", "1.3.9", 7},
      {"disto35d", "Facetor 2", "1.4.0", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.application + " " + c.version);
    Folder dir;
    const std::string attribute = *c.word ? std::string(" distoType=\"") + c.word + "\"" : std::string();
    Write(dir / "d.dnml", Document(c.version, "<CINF i=\"1\" type=\"recti\"" + attribute + "/>\n"));
    Target t;
    t.db.SetApplicationName(S(c.application));
    ASSERT_TRUE(t.Load(dir / "d.dnml"));
    const CdnCameraDevice* device = t.db.GetCameraDevice(kFirstElementId);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetCameraType(), (c.law << 4) | 1);
  }
  // Every law the saver writes comes back through a save and a load.
  for (std::int32_t law = 2; law <= 7; ++law) {
    SCOPED_TRACE(law);
    Folder dir;
    CdnDatabase source(false);
    auto* device = new CdnCameraDevice;
    device->SetLensType((law << 4) | 1);
    source.AddCameraDevice(device, false);
    ASSERT_TRUE(source.SaveToFile(S(dir / "s.dnml"), TexturePng, -1, true, false, nullptr, false));
    Target t;
    ASSERT_TRUE(t.Load(dir / "s.dnml"));
    EXPECT_EQ(t.db.GetCameraDevice(kFirstElementId)->GetCameraType(), (law << 4) | 1);
  }
}

// Shots of a mosaic document; the first device 2000 pixels wide.
std::string MosaicDocument(const std::string& mosaic) {
  return Document("1.4.9",
                  "<CINF i=\"1\" type=\"recti\" sw=\"2000\" sh=\"1000\"/>\n"
                  "<SHOT i=\"3\" ci=\"1\" w=\"2000\" h=\"1000\"><IPLN img=\"a.jpg\"/></SHOT>\n"
                  "<SHOT i=\"5\" ci=\"1\" w=\"2000\" h=\"1000\"><IPLN img=\"b.jpg\"/></SHOT>\n"
                  "<MOSAIC n=\"Pano\" sl=\"3 5\">\n" +
                      mosaic + "</MOSAIC>\n");
}

TEST(DatabaseLoadContent, MosaicStitchHotSpotsAndRenderArea) {
  struct Case {
    const char* name;
    std::string mosaic;
    std::function<void(Target&, CdnStitch&)> check;
  };
  const std::int32_t s3 = MakeElementId(KindShot, 3), s5 = MakeElementId(KindShot, 5);
  const std::vector<Case> cases = {
      {"s1 alone links a shot to itself", "<STITCH s1=\"3\"/>\n",
       [&](Target&, CdnStitch& stitch) {
         EXPECT_EQ(stitch.shots.size(), 2u);
         EXPECT_EQ(stitch.links.size(), 1u);
         EXPECT_TRUE(stitch.links.count(s3));
       }},
      {"s1 and s2 link both ways; a panorama focal of 1000", "<STITCH s1=\"3\" s2=\"5\"/>\n<CFRM fovx=\"90\"/>\n",
       [&](Target&, CdnStitch& stitch) {
         EXPECT_TRUE(stitch.links[s3][s5]);
         EXPECT_TRUE(stitch.links[s5][s3]);
         EXPECT_NEAR(stitch.panoramaCamera.focal, 1000.0, 1e-9);
         EXPECT_EQ(stitch.GetName(), S("Pano"));
       }},
      {"hot spots without link or outline are skipped",
       "<STITCH s1=\"3\"/>\n<HS d=\"no url\"><CTR><V x=\"1\"/></CTR></HS>\n<HS d=\"no outline\"><URL a=\"x\"/></HS>\n"
       "<HS d=\"whole\"><URL a=\"http://x\"/><CTR><V x=\"1\" y=\"2\" z=\"3\"/><V/></CTR></HS>\n",
       [&](Target& t, CdnStitch&) {
         std::vector<CdnHotSpot*> spots;
         for (auto it = t.db.GetContourIterator(); !it.IsDone(); it.Next())
           if (auto* spot = dynamic_cast<CdnHotSpot*>(it.Current())) spots.push_back(spot);
         ASSERT_EQ(spots.size(), 1u);
         EXPECT_EQ(spots[0]->text1, S("http://x"));
         EXPECT_EQ(spots[0]->GetNodeCount(), 2);
       }},
      {"a render area without rectangle is skipped", "<STITCH s1=\"3\"/>\n<RDA w=\"4\" h=\"5\" k=\"sph\"/>\n",
       [&](Target&, CdnStitch& stitch) { EXPECT_EQ(stitch.renderAreaMode, 0); }},
      {"a render area with rectangle",
       "<STITCH s1=\"3\"/>\n<RDA w=\"4\" h=\"5\" k=\"sph\"><RECT l=\"1\" t=\"2\" r=\"3\" b=\"4\"/></RDA>\n",
       [&](Target&, CdnStitch& stitch) {
         EXPECT_EQ(stitch.renderAreaMode, 3);
         EXPECT_EQ(stitch.renderRect[3], 4.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    Write(dir / "m.dnml", MosaicDocument(c.mosaic));
    Target t;
    ASSERT_TRUE(t.Load(dir / "m.dnml"));
    std::int32_t count = 0;
    for (auto it = t.db.GetStitchIterator(); !it.IsDone(); it.Next())
      ++count;
    ASSERT_EQ(count, 1) << "the placeholder is replaced";
    CdnStitch* stitch = t.db.GetStitch(kFirstElementId);
    EXPECT_NE(stitch->GetName(), S("dummy_stitch_for_load"));
    c.check(t, *stitch);
  }
  // A sunex lens in a document whose kind is not 4: the device is accepted,
  // the placeholder stitch is not.
  Folder dir;
  std::string text = MosaicDocument("<STITCH s1=\"3\"/>\n<CFRM fovx=\"90\"/>\n");
  text.replace(text.find("recti"), 5, "sunex");
  Write(dir / "sunex.dnml", text);
  Target t;
  EXPECT_FALSE(t.Load(dir / "sunex.dnml"));
  EXPECT_NE(t.db.GetCameraDevice(kFirstElementId), nullptr);
}

// The mosaic's lens description carries a fish-eye image model's field of
// view in radians, as the loader reads it back: a project saved and opened
// again keeps the model's field of view.
TEST(DatabaseLoadContent, MosaicFishEyeFieldOfViewSurvivesSaveAndOpen) {
  Folder dir;
  const std::string path = dir / "dome.3dp";
  const double fieldOfView = 3.2463124087094526;  // 186 degrees
  {
    CdnDatabase db(true);
    auto* plain = new CdnCameraDevice;
    plain->SetImageSize(4000, 3000);
    db.AddCameraDevice(plain, false);
    auto* round = new CdnCameraDevice;
    round->SetImageSize(4000, 3000);
    round->SetLensType(kCameraTypeFishEye186);
    round->SetCameraModel(6);
    const std::int32_t roundId = db.AddCameraDevice(round, false);
    auto* shot = new CdnShot;
    shot->SetName(S("Dome"));
    shot->SetImageFile(S("/nowhere/dome.jpg"), ShotPlain);
    shot->SetImageSize(4000, 3000);
    shot->GetCamera().SetCameraDeviceId(roundId);
    CdnCamParam lens;
    lens.Init(kCameraTypeFishEye186, 4000, 3000);
    lens.valid = true;
    shot->GetCamera().SetFrameParam(0, lens);
    const std::int32_t shotId = db.AddShot(shot, false);
    auto* stitch = new CdnStitch;
    stitch->SetName(S("Sky"));
    stitch->shots[shotId] = shot;
    stitch->imageModel = lens;
    ASSERT_NEAR(stitch->imageModel.GetFishEyeFov(), fieldOfView, 1e-9);
    db.AddStitch(stitch, false);
    ASSERT_TRUE(db.SaveToFile(S(path), TexturePng, -1, false, true, nullptr, true));
  }
  // Read by an outside XML reader.
  const std::string xpath = dir / "fov.txt";
  const std::string command = "zcat '" + path +
                              "' | iconv -f UTF-16LE -t UTF-8 | sed '1s/UTF-16/UTF-8/' | "
                              "xmllint --xpath 'string(/DNML/MOSAIC/CINF/@fovx)' - > '" +
                              xpath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream written(xpath);
  double stored = 0;
  written >> stored;
  EXPECT_NEAR(stored, fieldOfView, 1e-5);

  Target t;
  ASSERT_TRUE(t.Load(path));
  CdnStitch* stitch = t.db.GetStitch(kFirstElementId);
  ASSERT_NE(stitch, nullptr);
  EXPECT_EQ(stitch->imageModel.type, kCameraTypeFishEye186);
  EXPECT_NEAR(stitch->imageModel.GetFishEyeFov(), fieldOfView, 1e-5);
}

TEST(DatabaseLoadContent, ShotFramesMasksExifAndEqualisation) {
  Folder dir;
  Write(
      dir / "s.dnml",
      Document(
          "1.4.9",
          "<L i=\"1\"/>\n"
          "<CINF i=\"1\" type=\"recti\" sw=\"100\" sh=\"50\"/>\n"
          "<SHOT i=\"1\" ci=\"1\" w=\"640\" h=\"480\">\n"
          "<CFRM fovx=\"90\" ppx=\"0.25\" cf=\"1\"><T x=\"1\" y=\"2\" z=\"3\"/></CFRM>\n"
          "<IPLN k=\"cube\" img=\"movie.MOV\">\n"
          "<IFRM f=\"d\"><M i=\"1\" k=\"s\" x=\"10\" y=\"10\"/>"
          "<CTR n=\"zone_inversepolygons\"><V x=\"1\" y=\"1\"/><V x=\"5\" y=\"1\"/><V x=\"5\" y=\"5\"/></CTR></IFRM>\n"
          "<EQLZ b=\"0.5\"><EQPR i=\"7\" ml=\"2\"><LUT>1 2 3</LUT></EQPR></EQLZ>\n"
          "<EXIF t=\"2\"><VREAL n=\"33437\" v=\"2.8\"/><VINT n=\"x9\" v=\"1\"/></EXIF>\n"
          "</IPLN>\n</SHOT>\n"));
  Target t;
  ASSERT_TRUE(t.Load(dir / "s.dnml"));
  CdnShot* shot = t.Shot(0);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetKind(), ShotCubeMovie);
  EXPECT_EQ(shot->GetLastFrame(), 5);
  // Face "d" is frame 5; an "s" marker is category 0 of the ranges.
  EXPECT_TRUE(t.db.GetMarkerDatabase().HasEntry(4, 5, shot->GetId(), MakeElementId(KindLocator, 1)));
  CdnLocatorRanges ranges;
  t.db.GetMarkerDatabase().GetLocatorRanges(shot->GetId(), ranges);
  EXPECT_FALSE(ranges.IsEmpty(CdnLocatorRanges::S));
  // The device's size follows the shot's.
  EXPECT_EQ(t.db.GetCameraDevice(kFirstElementId)->GetImageWidth(), 640);
  CdnCamParam camera;
  ASSERT_TRUE(shot->GetCamera().GetCamParam(camera, 0));
  EXPECT_NEAR(camera.focal, 320.0, 1e-9);
  EXPECT_NEAR(camera.principalX, 160.0, 1e-9);
  EXPECT_TRUE(camera.valid);
  EXPECT_EQ(camera.position.z, 3.0);
  EXPECT_NEAR(camera.rotation(1, 1), -1.0, 1e-12) << "no R gives diag(1, -1, -1)";
  auto* mask = dynamic_cast<CdnMaskContour*>(shot->GetMask());
  ASSERT_NE(mask, nullptr);
  ASSERT_NE(mask->ExistingFrameMap(0), nullptr);
  EXPECT_EQ(mask->ExistingFrameMap(0)->begin()->second->GetMaskMode(), 2);
  ASSERT_NE(shot->GetEqualization(), nullptr);
  EXPECT_EQ(shot->GetEqualization()->at(7).values, (std::vector<double>{1, 2, 3}));
  EXPECT_FLOAT_EQ(shot->GetEqualizationGain(), 0.5f);
  EXPECT_TRUE(shot->IsFrameMarked(2));
  double aperture = 0;
  ASSERT_NE(shot->GetFrameMetadata(2), nullptr);
  EXPECT_TRUE(GetExifReal(*shot->GetFrameMetadata(2), 33437, aperture));
  EXPECT_DOUBLE_EQ(aperture, 2.8);
  EXPECT_EQ(t.finder.lastImage, S("movie.MOV"));
}

TEST(DatabaseLoadContent, SceneObjectsGroupsMaterialsAndMappingGroups) {
  Folder dir;
  const std::string body =
      "<MTL i=\"7\" n=\"Red\" a=\"0.25\"><C r=\"255\"/></MTL>\n"
      "<MTL i=\"8\" n=\"My Default Material\"/>\n"
      "<SOBJ i=\"20\" n=\"Outer\"><VINT n=\"Floors\" v=\"3\"/><XF><R x=\"90\"/></XF>\n"
      "  <SOBJ i=\"21\" n=\"Inner\"><MESH><V/><V/><V/><F v=\"0 1 2\"/><F v=\"0 1 2\"/><F v=\"0 1 2\"/>"
      "<MG m=\"7\" f=\"0 1 3 4\"/></MESH></SOBJ>\n"
      "  <SOBJ i=\"22\" n=\"Edge\"><LINE><V/><V x=\"1\"/></LINE></SOBJ>\n"
      "</SOBJ>\n"
      "<SOBJ i=\"30\" n=\"Empty\"><MESH><V/></MESH></SOBJ>\n"
      "<SOBJ i=\"31\" n=\"Scan\"><CMESH xrefid=\"nothing\"/></SOBJ>\n"
      "<RULER n=\"Tape\"><V/><V x=\"2\"/></RULER>\n"
      "<MGRP n=\"Front\" m=\"7\" du=\"3\" dv=\"2\"><FG o=\"21\" f=\"2 1 3\"/><FG o=\"-1\" f=\"1\"/>"
      "<FG o=\"21\" f=\"3 9\"/><FG o=\"20\" f=\"1\"/></MGRP>\n";
  Write(dir / "o.dnml", Document("1.4.9", body));
  Target t;
  ASSERT_TRUE(t.Load(dir / "o.dnml"));
  auto* outer = dynamic_cast<TestNode*>(t.db.GetEntity(MakeElementId(KindEntity, 20)));
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->kind, Content::NodeGroup);
  ASSERT_EQ(outer->children.size(), 2u);
  EXPECT_EQ(outer->children[0]->kind, Content::NodeMesh);
  EXPECT_EQ(outer->children[1]->kind, Content::NodeLine);
  EXPECT_NEAR(outer->transform.rotation.x, M_PI / 2, 1e-12);
  EXPECT_EQ(outer->transform.rotationCompensation.x, 0.0);
  ASSERT_NE(outer->FindOwnedProperty(S("Floors")), nullptr);
  EXPECT_EQ(t.db.GetEntity(MakeElementId(KindEntity, 30)), nullptr) << "a mesh without faces makes nothing";
  EXPECT_EQ(t.db.GetEntity(MakeElementId(KindEntity, 31)), nullptr) << "no cross-reference, no compact mesh";

  auto* red = dynamic_cast<TestMaterial*>(t.db.GetMaterial(kFirstElementId));
  ASSERT_NE(red, nullptr);
  EXPECT_DOUBLE_EQ(red->colour.transparency, 0.75);
  EXPECT_EQ(red->colour.red, 255);
  std::int32_t materials = 0;
  for (auto it = t.db.GetMaterialIterator(); !it.IsDone(); it.Next())
    ++materials;
  EXPECT_EQ(materials, 1) << "the default material is removed";

  // The mesh's MG: faces 0 and 4 name no face of three; the MGRP walk stops
  // at 1 after 2; 9 owns nothing; o = -1 and a group node are skipped.
  const TestNode* inner = outer->children[0];
  std::vector<std::vector<std::int32_t>> owned;
  for (const auto& [group, faces] : inner->groupFaces)
    owned.push_back(faces);
  EXPECT_EQ(owned, (std::vector<std::vector<std::int32_t>>{{1, 3}, {2}, {3}}));
  ASSERT_EQ(t.scene.mappingGroups.size(), 3u);
  CdnMappingGroup* front = t.scene.mappingGroups[1];
  EXPECT_EQ(front->GetName(), S("Front"));
  EXPECT_FLOAT_EQ(front->GetUVRatio(), 1.5f);
  EXPECT_EQ(front->GetMode(), 2);
  EXPECT_EQ(front->GetMaterialId(), red->GetId());

  // Merged into a group a second time: scene objects keep their ids where
  // free and go into the group; no locators or shots are read.
  auto* group = new TestNode(Content::NodeGroup, u"Import");
  t.db.AddEntity(group, false);
  ASSERT_TRUE(t.Load(dir / "o.dnml", 1, reinterpret_cast<CsgGroup*>(group)));
  EXPECT_EQ(group->children.size(), 1u);
  EXPECT_NE(group->children[0]->GetId(), outer->GetId());

  // A texture found nowhere keeps its stored path, not the last candidate.
  Write(dir / "t.dnml", Document("1.4.9", "<MTL i=\"1\" n=\"Lost\"><MAP img=\"lost/brick.png\"/></MTL>\n"));
  Target u;
  ASSERT_TRUE(u.Load(dir / "t.dnml"));
  auto* lost = dynamic_cast<TestMaterial*>(u.db.GetMaterial(kFirstElementId));
  ASSERT_NE(lost, nullptr);
  ASSERT_TRUE(lost->colour.hasTexture);
  EXPECT_EQ(RecordingSceneContent::Texture(lost->colour.texture)->file, S("lost/brick.png"));
  EXPECT_NE(u.db.GetEntity(kFirstElementId), nullptr) << "the texture is a node of the scene";
}

// Lines and compact meshes inside groups, at any depth, are saved where the
// reader looks for them; free cameras made before and after the objects take
// none of the objects' stored ids on load, so the round trip is identical.
TEST(DatabaseLoadContent, NestedSceneObjectsAndFreeCamerasKeepTheirIds) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  fs::create_directories(dir / "house");
  Write(dir / "house/scan", "mesh");
  CdnString first;
  {
    Target s;
    auto* xref = new CdnXreference(1);
    xref->SetUrl(S("scan.cmesh"));
    xref->SetRefProject(S("m1"));
    const std::int32_t xrefId = s.db.AddXreference(xref, false);
    auto add = [&s](Content::NodeKind kind, const char16_t* name, TestNode* parent) {
      auto* node = new TestNode(kind, name);
      s.db.AddEntity(node, false);
      if (parent) {
        parent->children.push_back(node);
        node->parent = parent;
      }
      return node;
    };
    add(Content::NodeCamera, u"Early", nullptr)->fieldOfView = 30;
    TestNode* outer = add(Content::NodeGroup, u"Outer", nullptr);
    TestNode* inner = add(Content::NodeGroup, u"Inner", outer);
    TestNode* scan = add(Content::NodeCompactMesh, u"Scan", inner);
    scan->compact.xreferenceId = xrefId;
    scan->compact.quality = 2;
    scan->compact.baseName = S("base");
    scan->transform.translation = {1, 2, 3};
    add(Content::NodeLine, u"Edge", outer)->points = {{0, 0, 0}, {1, 0, 0}};
    add(Content::NodeCamera, u"Late", nullptr)->fieldOfView = 50;
    ASSERT_TRUE(s.db.SaveToFile(S(path), TexturePng, -1, false, true, &first, true));
  }
  const std::string text = first.ToUtf8();
  for (const char* part : {"<CMESH", "<LINE"}) {
    const std::size_t at = text.find(part);
    ASSERT_NE(at, std::string::npos) << part << " inside a group is saved";
    EXPECT_LT(at, text.rfind("</SOBJ>")) << part;
  }

  Target t;
  ASSERT_TRUE(t.Load(path));
  auto node = [&t](int serial) { return dynamic_cast<TestNode*>(t.db.GetEntity(MakeElementId(KindEntity, serial))); };
  const std::vector<std::pair<Content::NodeKind, std::string>> expected = {
      {Content::NodeCamera, "Early"},     {Content::NodeGroup, "Outer"}, {Content::NodeGroup, "Inner"},
      {Content::NodeCompactMesh, "Scan"}, {Content::NodeLine, "Edge"},   {Content::NodeCamera, "Late"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TestNode* n = node(static_cast<int>(i) + 1);
    ASSERT_NE(n, nullptr) << i + 1;
    EXPECT_EQ(n->kind, expected[i].first) << i + 1;
    EXPECT_EQ(n->GetName().ToUtf8(), expected[i].second) << i + 1;
  }
  EXPECT_EQ(node(4)->parent, node(3));
  EXPECT_EQ(node(5)->parent, node(2));
  EXPECT_EQ(node(4)->compact.quality, 2);
  EXPECT_EQ(node(4)->transform.translation.z, 3);
  EXPECT_EQ(node(6)->fieldOfView, 50);
  CdnString second;
  ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(text, second.ToUtf8());

  // An entity made with a new id while the document loads skips the stored
  // ids; once loaded, new ids follow the highest.
  auto* later = new TestNode(Content::NodeCamera, u"After");
  EXPECT_EQ(t.db.AddEntity(later, false), MakeElementId(KindEntity, 7));
}

TEST(DatabaseLoadContent, LocatorIdsWaitForTheLocatorNodes) {
  Folder dir;
  const std::string locators =
      "<L i=\"1\"><P/></L>\n<L i=\"2\"><P x=\"1\"/></L>\n<L i=\"3\"><P y=\"1\"/></L>\n<L i=\"4\"><P z=\"4\"/></L>\n";
  Write(dir / "w.dnml",
        Document("1.4.9", locators +
                              "<PREL n=\"Span\" t=\"d\" v=\"2\" ll=\"1 2\"/>\n"
                              "<RSYS i=\"9\" n=\"World\" l0=\"1\"><RAXIS a=\"x\" l1=\"2\"/><RAXIS a=\"y\" l1=\"3\"/>"
                              "<RDST d=\"7\" l1=\"1\" l2=\"4\"/></RSYS>\n"));
  Target t;
  ASSERT_TRUE(t.Load(dir / "w.dnml"));
  auto* space = dynamic_cast<TestNode*>(t.db.GetEntity(MakeElementId(KindEntity, 9)));
  ASSERT_NE(space, nullptr) << "kept until the nodes exist";
  EXPECT_EQ(space->space.origin, MakeElementId(KindLocator, 1));
  EXPECT_DOUBLE_EQ(space->space.referenceDistance, 4.0) << "measured between the document's locators";
  t.ShowLocators();
  ASSERT_EQ(t.db.GetEntity(MakeElementId(KindEntity, 9)), space);
  EXPECT_EQ(t.scene.GetShownLocatorId(t.db.GetEntity(space->space.origin)), MakeElementId(KindLocator, 1));
  EXPECT_EQ(t.scene.GetShownLocatorId(t.db.GetEntity(space->space.secondAxis[0])), MakeElementId(KindLocator, 3));
  auto* span = dynamic_cast<CdnPointConstraint*>(t.db.GetGeometricConstraint(kFirstElementId));
  ASSERT_NE(span, nullptr);
  for (std::int32_t entry : span->GetLocators())
    EXPECT_EQ(entry >> 24, KindEntity);
  // A second resolution leaves node ids alone.
  const std::vector<std::int32_t> before = span->GetLocators();
  t.db.ResolveLocatorNodeIds();
  EXPECT_EQ(span->GetLocators(), before);

  // A world space whose axis names a locator no node shows is deleted.
  Folder other;
  Write(other / "w.dnml", Document("1.4.9", locators + "<RSYS i=\"9\" l0=\"1\"><RAXIS a=\"x\" l1=\"2\"/>"
                                                       "<RAXIS a=\"y\" l1=\"8\"/></RSYS>\n"));
  Target u;
  ASSERT_TRUE(u.Load(other / "w.dnml"));
  ASSERT_NE(u.db.GetEntity(MakeElementId(KindEntity, 9)), nullptr);
  u.ShowLocators();
  EXPECT_EQ(u.db.GetEntity(MakeElementId(KindEntity, 9)), nullptr);

  // A space holding only a reference distance (no axes) is the scale alone:
  // kept with its pair naming the nodes, unless a point of the pair is gone
  // or both ends are one point.
  const struct {
    const char* distance;
    bool kept;
  } scales[] = {{"<RDST d=\"2.5\" l1=\"1\" l2=\"4\"/>", true},
                {"<RDST d=\"2.5\" l1=\"1\" l2=\"8\"/>", false},
                {"<RDST d=\"2.5\" l1=\"4\" l2=\"4\"/>", false}};
  for (const auto& scale : scales) {
    Folder folder;
    Write(folder / "w.dnml",
          Document("1.4.9", locators + "<RSYS i=\"9\">" + std::string(scale.distance) + "</RSYS>\n"));
    Target s;
    ASSERT_TRUE(s.Load(folder / "w.dnml")) << scale.distance;
    s.ShowLocators();
    auto* kept = dynamic_cast<TestNode*>(s.db.GetEntity(MakeElementId(KindEntity, 9)));
    ASSERT_EQ(kept != nullptr, scale.kept) << scale.distance;
    if (!kept) continue;
    EXPECT_EQ(s.scene.GetShownLocatorId(s.db.GetEntity(kept->space.referenceEntities[0])),
              MakeElementId(KindLocator, 1));
    EXPECT_EQ(s.scene.GetShownLocatorId(s.db.GetEntity(kept->space.referenceEntities[1])),
              MakeElementId(KindLocator, 4));
    EXPECT_DOUBLE_EQ(kept->space.referenceDistance, 4.0);
  }
}

TEST(DatabaseLoadContent, ProjectedMarkersAndRepairsOfOldDocuments) {
  Folder dir;
  // A camera at the origin looking down -z (no R), focal 320 over 640 x 480.
  const std::string shot =
      "<SHOT i=\"1\" w=\"640\" h=\"480\"><CFRM fovx=\"90\" cf=\"1\"/><IPLN img=\"a.jpg\"/></SHOT>\n"
      "<SHOT i=\"2\" w=\"640\" h=\"480\"><CFRM fovx=\"90\"><T x=\"5\"/><R x=\"10\"/></CFRM><IPLN "
      "img=\"b.jpg\"/></SHOT>\n";
  // A shot without camera frame has a default camera, which looks down +z.
  const std::string unframed = "<SHOT i=\"3\" w=\"640\" h=\"480\"><IPLN img=\"c.jpg\"/></SHOT>\n";
  Write(dir / "p.dnml", Document("1.4.9",
                                 "<L i=\"1\" a=\"1\" v=\"1\"><P x=\"1\" y=\"0\" z=\"-10\"/></L>\n"
                                 "<L i=\"2\" a=\"1\" v=\"1\"><P x=\"1000\" y=\"0\" z=\"-10\"/></L>\n"
                                 "<L i=\"3\" v=\"1\"><P x=\"1\" y=\"0\" z=\"-10\"/></L>\n"
                                 "<L i=\"4\" a=\"1\" v=\"3\"><P x=\"0\" y=\"0\" z=\"10\"/></L>\n" +
                                     shot + unframed));
  Target t;
  ASSERT_TRUE(t.Load(dir / "p.dnml"));
  const std::int32_t s1 = MakeElementId(KindShot, 1);
  const CdnMarker* marker = t.db.GetMarkerDatabase().Get(4, 0, s1, MakeElementId(KindLocator, 1));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->kind, CdnMarker::KindA);
  EXPECT_NEAR(marker->x, 320 + 32, 1e-6);
  EXPECT_NEAR(marker->y, 240, 1e-6);
  EXPECT_FALSE(t.db.GetMarkerDatabase().HasEntry(4, 0, s1, MakeElementId(KindLocator, 2))) << "outside the image";
  EXPECT_FALSE(t.db.GetMarkerDatabase().HasEntry(4, 0, s1, MakeElementId(KindLocator, 3))) << "made by hand";
  EXPECT_TRUE(t.db.GetLocator(MakeElementId(KindLocator, 1))->shots.empty());
  EXPECT_FALSE(t.db.GetMarkerDatabase().HasEntry(4, 0, MakeElementId(KindShot, 3), MakeElementId(KindLocator, 4)))
      << "no camera of the document";
  EXPECT_TRUE(t.db.GetLocator(MakeElementId(KindLocator, 4))->shots.empty());
  // Up to 1.4.9 an invalid first frame is put at the origin, unturned.
  CdnCamParam second;
  ASSERT_TRUE(t.db.GetShot(MakeElementId(KindShot, 2))->GetCamera().GetCamParam(second, 0));
  EXPECT_EQ(second.position.x, 0.0);
  EXPECT_EQ(second.rotation(1, 1), 1.0);
  EXPECT_TRUE(t.db.GetShot(MakeElementId(KindShot, 2))->IsPending()) << "invalid, at the origin: not processed yet";

  // From 1.4.10 the frame stays and the shot is flagged.
  Write(dir / "q.dnml", Document("1.4.10", shot));
  Target u;
  ASSERT_TRUE(u.Load(dir / "q.dnml"));
  EXPECT_EQ(u.db.GetShot(MakeElementId(KindShot, 2))->GetLoadFlags() & 2u, 2u);
  EXPECT_EQ(u.db.GetShot(MakeElementId(KindShot, 1))->GetLoadFlags() & 2u, 0u);
  EXPECT_FALSE(u.db.GetShot(MakeElementId(KindShot, 2))->IsPending()) << "located, so not pending";
  EXPECT_FALSE(u.db.GetShot(MakeElementId(KindShot, 1))->IsPending());
}

TEST(DatabaseLoadContent, NadirImagesFoundBesideTheDocument) {
  Folder dir;
  fs::create_directories(dir / "tmp");
  SetTempDirectory(S(dir / "tmp"));
  CdnImageColor ground(32, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ground.At(x, y) = {20, 10, 200};  // blue, green, red
  CdnPNGSaver png;
  ASSERT_TRUE(png.Save(&ground, S(dir / "ground.png")));
  const std::string shot =
      "<SHOT i=\"1\" ci=\"1\" w=\"64\" h=\"64\"><CFRM fovx=\"90\" cf=\"1\"/><IPLN k=\"nadir\" "
      "img=\"ground.png\"/></SHOT>\n";
  {
    SCOPED_TRACE("a rectilinear camera takes the found image as it is");
    Write(dir / "r.dnml", Document("1.4.9", "<CINF i=\"1\" type=\"recti\"/>\n" + shot));
    Target t;
    ASSERT_TRUE(t.Load(dir / "r.dnml"));
    CdnShot* nadir = t.Shot(0);
    ASSERT_NE(nadir, nullptr);
    EXPECT_EQ(nadir->GetKind(), ShotNadir);
    EXPECT_EQ(nadir->GetExportImageFile(), S(dir / "ground.png"));
  }
  {
    SCOPED_TRACE("a fish-eye camera gets the image warped into a private temporary TIFF");
    Write(dir / "f.dnml",
          Document("1.4.9", "<CINF i=\"1\" type=\"feff\" distoType=\"disto35d\" radius=\"30\"/>\n" + shot));
    Target t;
    t.db.SetDocumentKind(4);
    ASSERT_TRUE(t.Load(dir / "f.dnml"));
    CdnShot* nadir = t.Shot(0);
    ASSERT_NE(nadir, nullptr);
    EXPECT_EQ(nadir->GetExportImageFile(), S("ground.png"));
    const std::string rendered = t.finder.lastImage.ToUtf8();
    EXPECT_EQ(rendered.rfind(dir / "tmp/", 0), 0u) << rendered;
    CpdnLoaderList loaders;
    std::unique_ptr<CdnImage> image(loaders.Load(t.finder.lastImage));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 64);
    auto* rgba = dynamic_cast<CdnImageRGBA*>(image.get());
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->At(32, 32).red, 200);
    EXPECT_EQ(rgba->At(0, 0).alpha, 0) << "outside the fish-eye circle";
  }
  {
    SCOPED_TRACE("a shot too large for any image keeps its nadir image as stored, and the load goes on");
    Write(dir / "h.dnml", Document("1.4.9",
                                   "<CINF i=\"1\" type=\"sunex\"/>\n<SHOT i=\"1\" ci=\"1\" w=\"50000\" "
                                   "h=\"50000\"><CFRM/><IPLN k=\"nadir\" img=\"ground.png\"/></SHOT>\n"));
    Target t;
    bool loaded = false;
    EXPECT_NO_THROW(loaded = t.Load(dir / "h.dnml"));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(t.finder.lastImage, S("ground.png"));
  }
  SetTempDirectory(CdnString());
}

// Receives what the loader publishes about compact-mesh files.
// Answers the texture handler's question for a missing file with a fixed file.
class TextureLocator : public CdnSubscriber {
public:
  TextureLocator() { Subscribe(kFileNotFoundNotifierType); }
  void OnNotify(CdnNotifier* notifier) override {
    auto* missing = dynamic_cast<CdnFileNotFoundNotifier*>(notifier);
    if (!missing) return;
    ++asked;
    askedFor = missing->path.ToUtf8();
    missing->path = S(answer);
    missing->found = true;
  }
  std::string answer, askedFor;
  int asked = 0;
};

// A texture found nowhere is asked for through the texture handler: a file
// the user locates that decodes becomes the texture's; one that does not
// leaves the texture missing with its stored path.
TEST(DatabaseLoadContent, AMissingTextureIsAskedForAndTakesTheFileLocated) {
  Folder dir;
  Write(dir / "t.dnml", Document("1.4.9", "<MTL i=\"1\" n=\"Lost\"><MAP img=\"lost/brick.pgm\"/></MTL>\n"));
  Write(dir / "found.pgm", std::string("P5\n2 2\n255\n") + std::string(4, '\x80'));
  Write(dir / "broken.pgm", "not an image");
  for (const char* answer : {"found.pgm", "broken.pgm"}) {
    SCOPED_TRACE(answer);
    const bool decodes = std::string(answer) == "found.pgm";
    Target t;
    TextureLocator locator;
    locator.answer = dir / answer;
    ASSERT_TRUE(t.Load(dir / "t.dnml"));
    EXPECT_EQ(locator.asked, 1);
    EXPECT_EQ(locator.askedFor, dir / "brick.pgm") << "asked by name beside the document";
    auto* material = dynamic_cast<TestMaterial*>(t.db.GetMaterial(kFirstElementId));
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->colour.hasTexture);
    EXPECT_EQ(RecordingSceneContent::Texture(material->colour.texture)->file,
              decodes ? S(dir / answer) : S("lost/brick.pgm"));
    EXPECT_EQ(t.db.IsChangedWhileLoading(), decodes);
  }
}

class MeshFiles : public CdnSubscriber {
public:
  explicit MeshFiles(CdnDatabase& db) : db(db) {
    Subscribe(CdnFileUpdatedNotifier::Type);
    Subscribe(CdnGetFromS3Notifier::Type);
  }
  void OnNotify(CdnNotifier* notifier) override {
    if (auto* updated = dynamic_cast<CdnFileUpdatedNotifier*>(notifier)) {
      code = updated->code;
      for (const CdnString& file : updated->files)
        files.push_back(file.ToUtf8());
    } else if (auto* fetch = dynamic_cast<CdnGetFromS3Notifier*>(notifier)) {
      // The user cancels the whole load in the missing-mesh question.
      ++asked;
      fetch->answered = true;
      fetch->reply = 3;
      db.SetLoadContinue(false);
    }
  }
  CdnDatabase& db;
  std::vector<std::string> files;
  std::int32_t code = 0;
  int asked = 0;
};

TEST(DatabaseLoadContent, CompactMeshFilesAndCancellingTheLoad) {
  Folder dir;
  const std::string text = Document("1.4.9",
                                    "<XREF url=\"scan.cmesh\" t=\"mesh\" id=\"m1\"/>\n"
                                    "<SOBJ i=\"6\" n=\"Scan\"><CMESH xrefid=\"m1\" q=\"2\" b=\"base\"/></SOBJ>\n");
  Write(dir / "doc.dnml", text);
  fs::create_directories(dir / "doc");
  Write(dir / "doc/scan", "mesh");
  {
    Target t;
    MeshFiles files(t.db);
    ASSERT_TRUE(t.Load(dir / "doc.dnml"));
    auto* scan = dynamic_cast<TestNode*>(t.db.GetEntity(MakeElementId(KindEntity, 6)));
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->compact.quality, 2);
    EXPECT_EQ(scan->compact.baseName, S("base"));
    EXPECT_EQ(scan->compact.xreferenceId, t.db.GetXreference(kFirstElementId)->GetId());
    EXPECT_EQ(files.files, std::vector<std::string>{dir / "doc/scan"});
    EXPECT_EQ(files.code, 99);
  }
  fs::remove(dir / "doc/scan");
  Target t;
  MeshFiles files(t.db);
  EXPECT_FALSE(t.Load(dir / "doc.dnml"));
  EXPECT_EQ(files.asked, 1);
  EXPECT_EQ(t.db.GetLoadError(), 2);
  EXPECT_TRUE(t.db.IsLoadContinue());
}

// A scene content built before the loading operations existed: each missing
// one is reported once and the content it would make is not made.
TEST(DatabaseLoadContent, MissingLoadingOperationsAreReported) {
  struct SaveOnly : RecordingSceneContent {
    CdnEntity* CreateGroup() override { return CdnSceneContent_Itf::CreateGroup(); }
    CdnMaterial* CreateColorMaterial(const CdnColorMaterialDesc& desc) override {
      return CdnSceneContent_Itf::CreateColorMaterial(desc);
    }
  };
  Folder dir;
  Write(dir / "g.dnml", Document("1.4.9", "<SOBJ i=\"2\" n=\"Group\"/>\n"));
  Write(dir / "m.dnml", Document("1.4.9", "<MTL i=\"1\" n=\"Red\"/>\n"));
  const int before = CdnMissingHookReports("CdnSceneContent_Itf::CreateGroup");
  for (const char* name : {"g.dnml", "m.dnml", "g.dnml"}) {
    SCOPED_TRACE(name);
    Target t;
    SaveOnly content;
    content.database = &t.db;
    t.db.SetSceneContent(&content);
    EXPECT_FALSE(t.Load(dir / name));
    EXPECT_EQ(t.db.GetEntity(kFirstElementId), nullptr);
    EXPECT_EQ(t.db.GetMaterial(kFirstElementId), nullptr);
  }
  EXPECT_EQ(CdnMissingHookReports("CdnSceneContent_Itf::CreateGroup"), before + 2);
  EXPECT_GE(CdnMissingHookReports("CdnSceneContent_Itf::CreateColorMaterial"), 1);
}

// Outside input in every reader: loads or fails, never crashes (also under
// the sanitizers), with the scene content and the shot factory installed.
TEST(DatabaseLoadContent, HostileContentNeverCrashes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {Document("1.4.9", "<SHOT i=\"1\"/>\n"), false},
      {Document("1.4.9",
                "<SHOT i=\"1\" w=\"-5\" h=\"0\"><IPLN b=\"5\" e=\"2000000000\" s=\"0\"><IFRM t=\"2147483647\">"
                "<M i=\"-3\" x=\"nan\"/></IFRM></IPLN></SHOT>\n"),
       true},
      {Document("1.4.9",
                "<SHOT i=\"1\"><CFRM t=\"-2147483647\"/><IPLN k=\"nadir\" img=\"../../../../etc/passwd\"/></SHOT>\n"),
       true},
      {Document("1.4.9", "<MOSAIC sl=\"9\"><STITCH s1=\"9\"/></MOSAIC>\n"), false},
      {Document("1.4.9", "<SHOT i=\"1\"><IPLN/></SHOT><MOSAIC sl=\"1\"><STITCH/><CFRM/></MOSAIC>\n"), false},
      {Document("1.4.9", "<SOBJ><MESH><F/><MG m=\"-1\" f=\"-2147483648 0 2147483647\"/></MESH></SOBJ>\n"), true},
      {Document("1.4.9", "<MGRP><FG o=\"0\" f=\"1\"/><FG/></MGRP><MTL><MAP sl=\"1 2\" img=\"/\"/></MTL>\n"), true},
      {Document("1.4.9", "<RULER/>\n"), false},
      {Document("1.4.9",
                "<RSYS n=\"CalibSystem\" l0=\"5\"><RAXIS/></RSYS><CSYS><RAXIS/><RAXIS/><RAXIS/><RAXIS/></CSYS>\n"),
       true},
      {Document("1.4.9", "<PREL t=\"p\" ll=\"1-100000\"/><CCSTR/>\n"), true},
      {Document("1.4.9", "<SOBJ i=\"5\"><CMESH/><SOBJ><SOBJ><LINE><V/></LINE></SOBJ></SOBJ></SOBJ>\n"), true},
      // Every frame of a shot gets a camera record: the shots of one document
      // hold no more frames than the longest shot may.
      {Document("1.4.9",
                "<SHOT i=\"1\"><IPLN img=\"a%d.jpg\" b=\"0\" e=\"599999\"/></SHOT>"
                "<SHOT i=\"2\"><IPLN img=\"b%d.jpg\" b=\"0\" e=\"599999\"/></SHOT>\n"),
       false},
      // The shot's marker counter follows the highest rl: the last int.
      {Document("1.4.9", "<SHOT i=\"1\"><IPLN><IFRM rl=\"2147483647\"/></IPLN></SHOT>\n"), true},
  };
  Folder dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    Write(dir / "h.dnml", cases[i].first);
    Target t;
    EXPECT_EQ(t.Load(dir / "h.dnml"), cases[i].second);
    for (auto it = t.db.GetShotIterator(); !it.IsDone(); it.Next())
      EXPECT_GE(it.Current()->GetMarkerCounter(), 0);
  }
}

}  // namespace
}  // namespace database_load_content_test

namespace database_load_content_test {
namespace {

// Shots of documents without camera frames (older ones wrote none) get a
// camera for each frame when the project is opened: one with a device looks
// through the device's angle of view, and the project saves, opens and saves
// again into the same document.
TEST(DatabaseLoadContent, ShotsWithoutCameraFramesOpenWithACameraAndSave) {
  const struct {
    const char* name;
    const char* plane;
    std::int32_t first, last;
  } cases[] = {
      {"single photo", "<IPLN img=\"a.jpg\"/>", -1, -1},
      {"image sequence", "<IPLN img=\"walk_#.jpg\" b=\"1\" e=\"3\"><IFRM t=\"0\"/><IFRM t=\"1\"/></IPLN>", 1, 3},
      {"cube", "<IPLN k=\"cube\" img=\"c_#.jpg\"/>", 0, 5},
      {"cube movie", "<IPLN k=\"cube\" img=\"c.mov\"/>", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    const std::string body = std::string(
                                 "<CINF i=\"1\" type=\"recti\" fovx=\"50\" sw=\"640\" sh=\"480\"/>\n"
                                 "<SHOT i=\"1\" ci=\"1\" w=\"640\" h=\"480\">") +
                             c.plane + "</SHOT>\n";
    Write(dir / "old.dnml", Document("1.4.9", body));
    Target t;
    ASSERT_TRUE(t.Load(dir / "old.dnml"));
    CdnShot* shot = t.Shot(0);
    ASSERT_NE(shot, nullptr);
    for (std::int32_t f = c.first; f <= c.last; ++f)
      EXPECT_TRUE(shot->GetCamera().HasFrame(f)) << f;
    CdnCamParam camera;
    ASSERT_TRUE(shot->GetCamera().GetCamParam(camera, kFirstElementId));
    EXPECT_NEAR(std::atan(320.0 / camera.focal) * 2 * 57.29577951308232, 50.0, 1e-9);
    CdnString first, second;
    ASSERT_TRUE(t.db.SaveToFile(S(dir / "old.3dp"), TexturePng, -1, false, true, &first, true))
        << t.db.GetSaveFailure().ToUtf8();
    EXPECT_NE(first.ToUtf8().find("<CFRM fovx=\"50\""), std::string::npos) << first.ToUtf8();
    Target again;
    ASSERT_TRUE(again.Load(dir / "old.3dp"));
    ASSERT_TRUE(again.db.SaveToFile(S(dir / "old.3dp"), TexturePng, -1, false, true, &second, true));
    EXPECT_EQ(first.ToUtf8(), second.ToUtf8());
  }
}

}  // namespace
}  // namespace database_load_content_test

namespace database_load_content_test {
namespace {

// A photo of a mosaic that leaves the project (deleted, the undo list holding
// it) or that is not saved leaves the saved mosaic too: the mosaic named it,
// and the project could not be opened again. A mosaic left without photos
// opens with its stitch.
TEST(DatabaseLoadContent, MosaicOfAPhotoThatLeftTheProjectOpensAgain) {
  Folder dir;
  const std::string path = dir / "pano.dnml";
  std::string body = "<CINF i=\"1\" type=\"recti\" sw=\"640\" sh=\"480\"/>\n";
  for (const char* shot : {"1", "2", "3"})
    body += std::string("<SHOT i=\"") + shot + "\" ci=\"1\" w=\"640\" h=\"480\"><CFRM fovx=\"60\"/>" + "<IPLN img=\"" +
            shot + ".jpg\"/></SHOT>\n";
  body +=
      "<MOSAIC n=\"Pano\" sl=\"1-3\"><STITCH s1=\"1\" s2=\"2\"/><STITCH s1=\"2\" s2=\"3\"/><CFRM fovx=\"90\"/>"
      "</MOSAIC>\n";
  Write(path, Document("1.4.9", body));
  const struct {
    const char* name;
    std::vector<int> gone;
    bool deleted;  // else disabled
    const char* mosaic;
  } cases[] = {{"deleted", {2}, true, "<MOSAIC n=\"Pano\" sl=\"1 3\">"},
               {"not saved", {2}, false, "<MOSAIC n=\"Pano\" sl=\"1 3\">"},
               {"every shot deleted", {1, 2, 3}, true, "<MOSAIC n=\"Pano\">"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    ASSERT_TRUE(t.Load(path));
    std::vector<std::unique_ptr<CdnShot>> held;
    for (int gone : c.gone) {
      const std::int32_t id = MakeElementId(KindShot, gone);
      if (c.deleted)
        held.emplace_back(t.db.RemoveShot(id, true));
      else
        t.db.GetShot(id)->SetEnabled(false);
    }
    CdnString first, second;
    ASSERT_TRUE(t.db.SaveToFile(S(dir / "pano.3dp"), TexturePng, -1, false, true, &first, true));
    EXPECT_NE(first.ToUtf8().find(c.mosaic), std::string::npos) << first.ToUtf8();
    Target again;
    ASSERT_TRUE(again.Load(dir / "pano.3dp"));
    CdnStitch* stitch = again.db.GetStitch(kFirstElementId);
    ASSERT_NE(stitch, nullptr);
    EXPECT_EQ(stitch->shots.size(), 3 - c.gone.size());
    EXPECT_EQ(stitch->GetName(), S("Pano"));
    ASSERT_TRUE(again.db.SaveToFile(S(dir / "pano.3dp"), TexturePng, -1, false, true, &second, true));
    EXPECT_EQ(first.ToUtf8(), second.ToUtf8());
  }
}

}  // namespace
}  // namespace database_load_content_test

namespace database_load_content_test {
namespace {

// A document whose content does not load says why, for the message of the
// failed open; a load that succeeds leaves no reason.
TEST(DatabaseLoadContent, FailedLoadsSayWhy) {
  const std::string device = "<CINF i=\"1\" type=\"recti\"/>\n";
  const std::string shot = "<SHOT i=\"1\" n=\"a\" ci=\"1\"><CFRM/><IPLN img=\"a.jpg\"/></SHOT>\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<SHOT i=\"1\" n=\"Lost\"/>\n", "the photo \"Lost\" has no image plane"},
      {"<L i=\"7\"/><L i=\"7\"/>\n", "two locators have the id 7"},
      {device + "<CINF i=\"1\"/>\n", "two camera descriptions have the id 1"},
      {shot + shot, "two photos have the id 1"},
      {"<CINF i=\"1\" n=\"Fish\" type=\"fec\"/>\n", "the camera description \"Fish\" has a fish-eye lens"},
      {shot + "<MOSAIC sl=\"1 4\"/>\n", "the mosaic names the photo 4, which the project does not hold"},
      {"<SHOT i=\"1\"><IPLN/></SHOT><MOSAIC><CFRM/></MOSAIC>\n",
       "the mosaic has a camera but the project no camera description"},
      {"<RULER n=\"Tape\"><V/></RULER>\n", "the ruler \"Tape\" does not have 2 or 3 points (it has 1)"},
      {"<SHOT i=\"1\"><IPLN img=\"a%d.jpg\" b=\"0\" e=\"599999\"/></SHOT>"
       "<SHOT i=\"2\"><IPLN img=\"b%d.jpg\" b=\"0\" e=\"599999\"/></SHOT>\n",
       "the photos hold more than 1048576 frames together"},
      {device + shot, ""},
  };
  Folder dir;
  for (const auto& [body, reason] : cases) {
    SCOPED_TRACE(body);
    Write(dir / "f.dnml", Document("1.4.9", body));
    Target t;
    EXPECT_EQ(t.Load(dir / "f.dnml"), reason.empty());
    EXPECT_EQ(t.db.GetLoadFailure().ToUtf8().substr(0, reason.size()), reason);
    if (reason.empty()) {
      EXPECT_TRUE(t.db.GetLoadFailure().IsEmpty());
    }
  }
}

}  // namespace
}  // namespace database_load_content_test

namespace database_load_content_test {
namespace {

// Every placed marker of the database as (shot name, frame, locator, x).
using MarkerKey = std::tuple<std::string, std::int32_t, std::int32_t, double>;
std::set<MarkerKey> PlacedMarkers(CdnDatabase& db) {
  std::set<MarkerKey> out;
  for (auto shots = db.GetShotIterator(); !shots.IsDone(); shots.Next()) {
    CdnShot* shot = shots.Current();
    for (std::int32_t frame = -2; frame <= 8; ++frame) {
      CdnMarkerIterator it;
      db.GetMarkerDatabase().IterateDimension4(it, 4, frame, shot->GetId(), 0);
      for (; it.IsValid(); it.Next())
        out.insert({shot->GetName().ToUtf8(), frame, it.Key(DimLocator) & 0xffffff, it.Current().x});
    }
  }
  return out;
}

// The image frame of a marker is found again from its "t" plus the plane's
// first frame: a photo without image (first frame -1) and a sequence from
// frame 5 keep their frame-0 markers at frame 0, which the calibration reads,
// and every other frame's markers where they were, through two saves.
TEST(DatabaseLoadContent, MarkersKeepTheirFramesThroughSaveAndOpen) {
  Folder dir;
  const std::string path = dir / "house.3dp";
  std::set<MarkerKey> placed;
  CdnString first;
  {
    Project p;
    auto* still = new CdnShot;
    still->SetName(S("Still"));
    still->SetImageSize(640, 480);
    still->GetCamera().SetFrameParam(0, database_test::Camera(500, 640, 480));
    const std::int32_t stillId = p.db.AddShot(still, false);
    auto* late = new CdnShot;
    late->SetName(S("Late"));
    CdnShotImageDesc frames;
    frames.file = S("/nowhere/late/f%04d.jpg");
    frames.first = 5;
    frames.last = 7;
    frames.sequence = 1;
    late->SetImage(frames);
    late->SetImageSize(640, 480);
    for (std::int32_t f = 5; f <= 7; ++f)
      late->GetCamera().SetFrameParam(f, database_test::Camera(500, 640, 480));
    const std::int32_t lateId = p.db.AddShot(late, false);
    ASSERT_EQ(still->GetFirstFrame(), -1);
    p.db.AddMarker(database_test::Marker2D(64, 48), 4, 0, stillId, p.manual);
    p.db.AddMarker(database_test::Marker2D(32, 24), 4, 0, lateId, p.manual);
    p.db.AddMarker(database_test::Marker2D(96, 72), 4, 5, lateId, p.manual);
    p.db.AddMarker(database_test::Marker2D(128, 96), 4, 6, lateId, p.automatic);
    placed = PlacedMarkers(p.db);
    ASSERT_TRUE(p.Save(path, &first));
  }
  EXPECT_NE(first.ToUtf8().find("<IFRM t=\"-5\">"), std::string::npos) << first.ToUtf8();
  CdnString second, third;
  {
    Target t;
    ASSERT_TRUE(t.Load(path));
    t.ShowLocators();
    EXPECT_EQ(PlacedMarkers(t.db), placed);
    ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &second, true));
    ASSERT_TRUE(t.db.SaveToFile(S(path), TexturePng, -1, false, true, &third, true));
  }
  EXPECT_EQ(second.ToUtf8(), third.ToUtf8());
  Target again;
  ASSERT_TRUE(again.Load(path));
  EXPECT_EQ(PlacedMarkers(again.db), placed);
}

// A document of an older version wrote a photo's markers at "t" 0 whatever
// its first frame: they open at the first frame, as before, and stay there
// through a save.
TEST(DatabaseLoadContent, OlderDocumentMarkersOpenAtTheFirstFrameAndStay) {
  Folder dir;
  const std::string body =
      "<CINF i=\"1\" type=\"recti\" fovx=\"50\" sw=\"640\" sh=\"480\"/>\n"
      "<L i=\"1\" n=\"Corner\"/>\n"
      "<SHOT i=\"1\" ci=\"1\" w=\"640\" h=\"480\"><CFRM fovx=\"50\"/>"
      "<IPLN img=\"a.jpg\" b=\"-1\" e=\"-1\"><IFRM><M i=\"1\" x=\"50\" y=\"50\" t=\"2d\" k=\"m\"/></IFRM></IPLN>"
      "</SHOT>\n";
  Write(dir / "old.dnml", Document("1.4.9", body));
  Target t;
  ASSERT_TRUE(t.Load(dir / "old.dnml"));
  std::set<MarkerKey> loaded = PlacedMarkers(t.db);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(std::get<1>(*loaded.begin()), -1);
  ASSERT_TRUE(t.db.SaveToFile(S(dir / "old.3dp"), TexturePng, -1, false, true, nullptr, true))
      << t.db.GetSaveFailure().ToUtf8();
  Target again;
  ASSERT_TRUE(again.Load(dir / "old.3dp"));
  EXPECT_EQ(PlacedMarkers(again.db), loaded);
}

}  // namespace
}  // namespace database_load_content_test
