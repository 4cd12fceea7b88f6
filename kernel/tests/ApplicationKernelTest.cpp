// The application kernel: its parts' item ranges in connection order, the
// one action context, the undo depth, shot images through the cache, the
// project save with the texture-folder cleanup, and a session without a
// user interface from opening a project to saving it, undone back to the
// project as opened and reopened as saved.
#include "AppKernelHarness.h"

#include "calibration/tests/SyntheticScene.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/io/CdnWrittenTextures.h"
#include "framework/CdnCacheManager.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "imaging/model/CdnImage.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/meshes/CsgPrimitives.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <iostream>
#include <sstream>

using namespace zp;

namespace {

// Records the context the manager gives it.
class ContextProbe : public CdnAction {
public:
  explicit ContextProbe(CdnActionHandler** seen) : m_seen(seen) {}
  void Execute() override { *m_seen = GetContext(); }

private:
  CdnActionHandler** m_seen;
};

std::string RangeTable(const CfckKernel& kernel) {
  std::ostringstream out;
  for (const CfckKernel::ItemRange& r : kernel.GetItemRanges())
    out << r.first << '-' << r.last << ' ' << int(r.kind) << ' ' << r.part << '\n';
  return out.str();
}

TEST(ApplicationKernel, ItemRangesFollowTheConnectionOrderWithoutOverlap) {
  AppKernelHarness app;
  CfckKernel& k = app.K();
  std::cout << RangeTable(k);
  EXPECT_TRUE(k.GetOverlaps().empty());
  // Parts in connection order, each in its own block of ids.
  const struct {
    const char* part;
    std::int32_t block;
  } order[] = {{"preferences", 2}, {"main", 1},         {"progress", 3}, {"import and export", 18},
               {"shot", 4},        {"scene graph", 15}, {"locator", 21}, {"application", 8},
               {"animation", 24},  {"calibration", 10}};
  std::vector<std::string> parts;
  for (const CfckKernel::ItemRange& r : k.GetItemRanges()) {
    if (parts.empty() || parts.back() != r.part) parts.push_back(r.part);
    for (const auto& o : order)
      if (r.part == o.part) {
        EXPECT_EQ(r.first / 1000000, o.block) << r.part;
        EXPECT_EQ(r.last / 1000000, o.block) << r.part;
      }
    // Every id of the range is answered by its part.
    for (std::int32_t id : {r.first, r.last})
      EXPECT_EQ(k.PartName(k.FindPart(id)), r.part) << id;
  }
  std::vector<std::string> expected;
  for (const auto& o : order)
    if (std::find(parts.begin(), parts.end(), o.part) != parts.end()) expected.push_back(o.part);
  EXPECT_EQ(parts, expected);
  for (const auto& o : order)
    EXPECT_NE(std::find(parts.begin(), parts.end(), o.part), parts.end()) << o.part;
  // Texture and mapping register nothing; an unknown id has no part.
  EXPECT_EQ(k.FindPart(2999999), nullptr);
}

TEST(ApplicationKernel, EveryPartDoesItsActionsInTheOneContext) {
  AppKernelHarness app;
  CfckKernel& k = app.K();
  EXPECT_EQ(k.Main().GetActionManager().GetDepthLimit(), CfckKernel::kUndoDepth);
  EXPECT_EQ(k.Main().GetActionManager().GetContext(), k.GetActionContext());
  const std::vector<CdnSubKernel*> parts = {&k.Main(),        &k.Texture(),   &k.Mapping(),    &k.Progress(),
                                            &k.IO(),          &k.Shots(),     &k.SceneGraph(), &k.Locator(),
                                            &k.Application(), &k.Animation(), &k.Calibration()};
  for (CdnSubKernel* part : parts) {
    CdnActionHandler* seen = nullptr;
    part->DoAction(new ContextProbe(&seen));
    EXPECT_EQ(seen, k.GetActionContext());
  }
  // The context reaches every part by cast, as the actions do.
  EXPECT_EQ(dynamic_cast<CsgKernel*>(k.GetActionContext()), &k.SceneGraph());
  EXPECT_EQ(dynamic_cast<CdnTextureKernel*>(k.GetActionContext()), &k.Texture());
  // The depth limit is in force.
  for (int i = 0; i < 120; ++i) {
    CdnActionHandler* seen = nullptr;
    k.Main().DoAction(new ContextProbe(&seen));
  }
  EXPECT_EQ(k.Main().CanUndo(), 100);
}

TEST(ApplicationKernel, ShotImagesAreLockedAndReleasedThroughTheCache) {
  AppKernelHarness app;
  EXPECT_EQ(app.K().GetShotImage(424242, -1), nullptr);
  CdnImage* stranger = MakeRgbaImage(2, 2, 1, 2, 3);
  EXPECT_FALSE(app.K().ReleaseShotImage(stranger));
  delete stranger;
  EXPECT_FALSE(app.K().ReleaseShotImage(nullptr));

  ASSERT_TRUE(MakePhoto(app.work.FsPath("a.jpg"), 64, 48));
  std::int32_t device = -1;
  const std::int32_t shot =
      app.K().Application().AddShotFromFile(app.work.Path("a.jpg"), 0, nullptr, device, CdnString(u"Cam"), 60.0);
  ASSERT_NE(shot, -1);
  CdnImage* image = app.K().GetShotImage(shot, -1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64);
  // Locked: a flush of the cache keeps it.
  GetCacheManager().Flush();
  EXPECT_TRUE(app.K().ReleaseShotImage(image));
}

TEST(ApplicationKernel, NewShotsAcceptEveryPixelFormat) {
  AppKernelHarness app;
  CdnShot* shot = app.K().Main().CreateShot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetChannelCode(), 15);
  delete shot;
}

// A texture the program wrote for the project at an earlier save (in the
// folder's record, unchanged since) that no material uses any more: a failed
// save leaves the folder as it was, a successful one removes that texture
// only, never a file of the user's beside it.
TEST(ApplicationKernel, AFailedSaveKeepsTheTextureFolder) {
  AppKernelHarness app;
  const std::string project = app.work.FsPath("proj.3dp");
  QDir().mkpath(QString::fromStdString(app.work.FsPath("proj_TX")));
  std::ofstream(app.work.FsPath("proj_TX/stale.png")) << "old texture";
  std::ofstream(app.work.FsPath("proj_TX/note.txt")) << "the user's";
  ASSERT_TRUE(RecordWrittenTexture(app.work.FsPath("proj_TX"), "stale.png"));
  // The project path is a folder: the save fails and deletes nothing.
  QDir().mkpath(QString::fromStdString(project));
  app.K().Main().SetDocumentName(CdnString::FromUtf8(project));
  EXPECT_FALSE(app.K().SaveProject());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(app.work.FsPath("proj_TX/stale.png"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(app.work.FsPath("proj_TX/.dn-textures"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(app.work.FsPath("proj_TX/note.txt"))));
  QDir(QString::fromStdString(project)).removeRecursively();
  EXPECT_TRUE(app.K().SaveProject());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(app.work.FsPath("proj_TX/stale.png"))));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(app.work.FsPath("proj_TX/note.txt"))));
}

TEST(ApplicationKernel, LoadResetsTheApplicationModesFirst) {
  AppKernelHarness app;
  app.K().Application().SetStage(5);
  EXPECT_FALSE(app.K().Main().Load(CdnString::FromUtf8(app.work.FsPath("missing.3dp"))));
  EXPECT_EQ(app.K().Application().GetStage(), 1);
}

std::string Canonical(AppKernelHarness& app) { return DumpDatabase(app.Db()) + app.Dump(); }

// The project as its file carries it: the plain scene XML it exports.
QByteArray Exported(AppKernelHarness& app, const std::string& path) {
  if (!app.K().Main().ExportDocument(CdnString::FromUtf8(path), -1, nullptr, false)) return QByteArray();
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shots of a synthetic scene with known truth (two camera devices, five
// shots looking into a box of twelve points); the scene's observations are the
// markers a session places.
calibtest::SyntheticScene AddSyntheticShots(CdnDatabase& db, std::vector<std::int32_t>& shots) {
  calibtest::SceneOptions options;
  options.seed = 3;
  options.cameras = 5;
  options.points = 12;
  options.pixelNoise = 0.5;
  options.type = 0x31;
  const calibtest::SyntheticScene truth = calibtest::MakeSyntheticScene(options);
  std::int32_t devices[2];
  for (int d = 0; d < 2; ++d) {
    auto* device = new CdnCameraDevice;
    device->SetName(CdnString(d == 0 ? u"A" : u"B"));
    device->SetFilmBack(0, 36.0, 27.0);
    device->SetFieldOfView(2, 2.0 * std::atan(options.width / 2.0 / options.focal) * 180.0 / M_PI);
    device->SetPrincipalPoint(0, 0.5, 0.5);
    device->SetDistortion(0, 0.0, 0.0, 0.0);
    device->SetImageSize(options.width, options.height);
    device->SetLensType(0x31);
    devices[d] = db.AddCameraDevice(device, false);
  }
  for (int k = 0; k < options.cameras; ++k) {
    auto* shot = new CdnShot;
    shot->SetName(CdnString::FromUtf8("shot" + std::to_string(k)));
    shot->SetImageSize(options.width, options.height);
    CdnCamParam record;
    record.Init(0x31, options.width, options.height);
    shot->GetCamera().SetFrameParam(0, record);
    shot->GetCamera().SetCameraDeviceId(devices[k < options.cameras / 2 ? 0 : 1]);
    shots.push_back(db.AddShot(shot, false));
  }
  return truth;
}

// Every observation as a marker of a user locator, through the locator part
// (the first observation of a point creates its locator).
void PlaceMarkers(CfckKernel& kernel, const calibtest::SyntheticScene& truth, const std::vector<std::int32_t>& shots) {
  std::map<int, std::int32_t> nodes;
  for (const calibtest::Observation& obs : truth.observations) {
    CdnMarker marker;
    marker.SetPosition2D(obs.pixel.x, obs.pixel.y);
    auto node = nodes.find(obs.point);
    if (node == nodes.end())
      nodes[obs.point] = kernel.Locator().AddLocator(marker, shots[obs.camera], true);
    else
      kernel.Locator().AddMarker(marker, shots[obs.camera], node->second);
  }
}

// A saved project opened through slot 13 of the main kernel part, with its
// state as opened: a cube and either the synthetic shots or one shot of a
// photo made by `convert`.
struct OpenedProject {
  TempFolder files;
  std::vector<std::int32_t> shots;
  calibtest::SyntheticScene truth;
  AppKernelHarness app;
  std::string asOpened;

  explicit OpenedProject(bool synthetic, bool progressive = false) {
    const std::string opened = files.FsPath("opened.3dp");
    {
      AppKernelHarness first;
      if (synthetic) {
        truth = AddSyntheticShots(first.Db(), shots);
      } else {
        EXPECT_TRUE(MakePhoto(files.FsPath("a.jpg"), 80, 60));
        std::int32_t device = -1;
        first.K().Application().AddShotFromFile(files.Path("a.jpg"), 0, nullptr, device, CdnString(u"Cam"), 60);
      }
      first.Add(new CsgCube(2.0f, 1, 1, 1))->SetName(CdnString(u"Box"));
      first.K().Main().SetDocumentName(CdnString::FromUtf8(opened));
      EXPECT_TRUE(first.K().SaveProject());
    }
    app.preferences.GetPreferences().SetClearUndoBufferOnSave(false);
    app.preferences.GetPreferences().SetProgressiveCalibration(progressive);
    EXPECT_TRUE(app.K().Main().Load(CdnString::FromUtf8(opened)));
    asOpened = Canonical(app);
  }
  // Undoes every step; the state then (a new camera device's selection is
  // undone with it).
  std::string UndoAll() {
    while (app.K().Main().CanUndo() > 0)
      app.K().Main().UndoSteps(1);
    return Canonical(app);
  }
};

TEST(ApplicationKernel, SessionPlacesMarkersAndCalibratesThenUndoesToTheOpenedProject) {
  OpenedProject p(true);
  CfckKernel& k = p.app.K();
  ASSERT_TRUE(MakePhoto(p.files.FsPath("b.jpg"), 80, 60));
  std::int32_t device = -1;
  ASSERT_NE(k.Application().AddShotFromFile(p.files.Path("b.jpg"), 0, nullptr, device, CdnString(u"Cam"), 60), -1);
  const int stepsBefore = p.app.Steps();
  PlaceMarkers(k, p.truth, p.shots);
  EXPECT_EQ(p.app.Steps(), stepsBefore + int(p.truth.observations.size()));  // one step per marker
  CdnCalibrationResult result;
  testing::internal::CaptureStdout();
  k.Calibration().Calibrate(result, 0, false);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.accepted);
  EXPECT_LE(result.residual, 1.0);
  int valid = 0;
  for (std::int32_t shot : p.shots)
    valid += p.app.Db().GetShot(shot)->GetCamera().IsValid() ? 1 : 0;
  EXPECT_EQ(valid, int(p.shots.size()));
  EXPECT_LE(k.Main().CanUndo(), int(CfckKernel::kUndoDepth));
  EXPECT_EQ(p.UndoAll(), p.asOpened);
}

// A session on an opened project (photos, device, names, cameras, locators
// and markers, the scene): each undo gives back exactly the state and file
// before its step and each redo exactly those after it, over the whole
// history and a second time.
TEST(ApplicationKernel, UndoAndRedoRestoreEveryStepOfASessionExactly) {
  OpenedProject p(false);
  CfckKernel& k = p.app.K();
  ASSERT_TRUE(MakePhoto(p.files.FsPath("b.jpg"), 80, 60));
  const std::string file = p.files.FsPath("state.xml");
  auto state = [&] { return Canonical(p.app) + Exported(p.app, file).toStdString(); };
  auto shot = [&](int index) {
    auto it = p.app.Db().GetShotIterator();
    for (int i = 0; i < index && !it.IsDone(); ++i)
      it.Next();
    return it.IsDone() ? -1 : it.CurrentId();
  };
  auto device = [&] { return p.app.Db().GetShot(shot(0))->GetCamera().GetCameraDeviceId(); };
  auto marker = [](double x, double y) {
    CdnMarker m;
    m.SetPosition2D(x, y);
    return m;
  };
  std::int32_t node = -1;
  auto locator = [&] { return dynamic_cast<CsgLocator*>(p.app.Db().GetEntity(node)); };
  const std::vector<std::function<void()>> steps{
      [&] { k.Application().LoadImages({p.files.Path("b.jpg")}, 0, nullptr, device(), CdnString(u"Cam"), 60); },
      [&] { k.Main().NameElement(shot(0), CdnString(u"Front")); },
      [&] { k.Shots().ChangeFilmBackInfo(device(), 2, 23.5, 15.6); },
      [&] { k.Shots().ChangeFocalInfo(device(), 1, 48.0); },
      [&] { k.Shots().ChangeDistoInfo(device(), 1, 0.1, -0.02, 0.003); },
      [&] { k.Shots().ChangePPointInfo(device(), 1, 39.0, 29.5); },
      [&] {
        CdnCamParam camera;
        p.app.Db().GetShot(shot(1))->GetCamera().GetCamParam(camera, 0);
        camera.focal = 77.0;
        camera.position.x = 1.5;
        k.Shots().ChangeCamera(shot(1), 0, camera);
      },
      [&] { k.Shots().ChangeTransformation(shot(1), 1); },
      [&] { node = k.Locator().AddLocator(marker(10, 20), shot(0), true); },
      [&] { k.Locator().AddMarker(marker(30, 40), shot(1), node); },
      [&] { k.Locator().MoveMarker(marker(12, 22), shot(0), node); },
      [&] { k.Locator().DeleteMarkers({locator()}, shot(1)); },
      [&] { k.Main().NameElement(node, CdnString(u"Corner")); },
      [&] { k.Locator().DeleteLocators({locator()}); },
      [&] { k.Application().RemoveShots({shot(0)}); },
  };
  std::vector<std::string> states{state()};
  for (const auto& step : steps) {
    const int before = k.Main().CanUndo();
    step();
    ASSERT_GT(k.Main().CanUndo(), before) << "step " << states.size();
    states.push_back(state());
    ASSERT_NE(states.back(), states[states.size() - 2]) << "step " << states.size() - 1;
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first round" : "second round");
    for (std::size_t i = steps.size(); i > 0; --i) {
      ASSERT_GE(k.Main().UndoSteps(1), 1) << "undo of step " << i;
      EXPECT_EQ(state(), states[i - 1]) << "undo of step " << i;
    }
    EXPECT_EQ(k.Main().UndoSteps(1), 0);  // undo at the start does nothing
    EXPECT_EQ(state(), states[0]);
    for (std::size_t i = 1; i <= steps.size(); ++i) {
      ASSERT_GE(k.Main().RedoSteps(1), 1) << "redo of step " << i;
      EXPECT_EQ(state(), states[i]) << "redo of step " << i;
    }
    EXPECT_EQ(k.Main().RedoSteps(1), 0);
  }
}

// A loaded project whose shots have no photo files saves again, its shots
// and cameras unchanged.
TEST(ApplicationKernel, LoadedProjectWithoutPhotoFilesSavesAgain) {
  OpenedProject p(true);
  const std::string saved = p.files.FsPath("again.3dp");
  p.app.K().Main().SetDocumentName(CdnString::FromUtf8(saved));
  ASSERT_TRUE(p.app.K().SaveProject());
  AppKernelHarness reopened;
  ASSERT_TRUE(reopened.K().Main().Load(CdnString::FromUtf8(saved)));
  const QByteArray before = Exported(p.app, p.files.FsPath("export.dnml"));
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(Exported(reopened, p.files.FsPath("export.dnml")), before);
}

// With progressive calibration a marker's step carries the calibration's
// changes too, so the 100 kept actions hold fewer steps: the oldest whole
// steps go, and undoing everything gives the state after the steps that
// went (the opened project when none went).
TEST(ApplicationKernel, ProgressiveSessionUndoesToTheOldestKeptStep) {
  OpenedProject p(true, true);
  CfckKernel& k = p.app.K();
  std::vector<std::string> states = {p.asOpened};
  std::map<int, std::int32_t> nodes;
  testing::internal::CaptureStdout();
  for (const calibtest::Observation& obs : p.truth.observations) {
    CdnMarker marker;
    marker.SetPosition2D(obs.pixel.x, obs.pixel.y);
    auto node = nodes.find(obs.point);
    if (node == nodes.end())
      nodes[obs.point] = k.Locator().AddLocator(marker, p.shots[obs.camera], true);
    else
      k.Locator().AddMarker(marker, p.shots[obs.camera], node->second);
    states.push_back(Canonical(p.app));
  }
  testing::internal::GetCapturedStdout();
  int valid = 0;
  for (std::int32_t shot : p.shots)
    valid += p.app.Db().GetShot(shot)->GetCamera().IsValid() ? 1 : 0;
  EXPECT_EQ(valid, int(p.shots.size()));
  EXPECT_LE(k.Main().GetActionManager().GetUndoCount(), int(CfckKernel::kUndoDepth));
  const int gone = int(p.truth.observations.size()) - p.app.Steps();
  ASSERT_GE(gone, 0);
  ASSERT_LT(gone, int(states.size()));
  EXPECT_EQ(p.UndoAll(), states[std::size_t(gone)]);
}

TEST(ApplicationKernel, SessionTexturesAndSavesThenUndoesAndReopens) {
  OpenedProject p(true);
  CfckKernel& k = p.app.K();
  const std::string saved = p.files.FsPath("saved.3dp");
  // The cube comes back as a plain mesh.
  CsgMesh* cube = nullptr;
  for (CdnEntity* mesh : k.SceneGraph().CollectMeshes())
    if (mesh->GetName().ToUtf8() == "Box") cube = dynamic_cast<CsgMesh*>(mesh);
  ASSERT_NE(cube, nullptr);
  ASSERT_TRUE(MakePhoto(p.files.FsPath("b.jpg"), 80, 60));
  std::int32_t device = -1;
  ASSERT_NE(k.Application().AddShotFromFile(p.files.Path("b.jpg"), 0, nullptr, device, CdnString(u"Cam"), 60), -1);

  k.SceneGraph().CreateMappingGroup(cube, nullptr, cube->GetFaces(), 1.0f, 1.0f);
  CdnMappingTarget target;
  ASSERT_TRUE(target.Init(p.app.GroupOf(cube), &p.app.Db()));
  k.Mapping().ApplyCubicProjection(target, 1);
  k.Main().BeginActionGroup(CdnString(u"Reload Texture from PSD"));
  ASSERT_NE(k.Texture().CreateTextureForMappingGroup(target.groupId, MakeRgbaImage(8, 8, 200, 100, 50)), -1);
  k.Texture().DeleteUnusedMaterials();
  k.Main().EndActionGroup();
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(p.app.work.FsPath("Box_MG_TX.png"))));
  ASSERT_TRUE(k.Animation().AddKeyFrame(new CdnKeyFrame(0, {0, 0, 5}, 35.0, {0, 0, 0, 1})));
  ASSERT_TRUE(k.Animation().AddKeyFrame(new CdnKeyFrame(2000, {5, 0, 5}, 35.0, {0, 0, 0, 1})));
  k.Main().SetDocumentName(CdnString::FromUtf8(saved));
  ASSERT_TRUE(k.SaveProject());
  const QByteArray asSaved = Exported(p.app, p.files.FsPath("export.dnml"));
  ASSERT_FALSE(asSaved.isEmpty());

  EXPECT_EQ(p.UndoAll(), p.asOpened);

  AppKernelHarness reopened;
  ASSERT_TRUE(reopened.K().Main().Load(CdnString::FromUtf8(saved)));
  EXPECT_EQ(Exported(reopened, p.files.FsPath("export.dnml")), asSaved);
}

}  // namespace
