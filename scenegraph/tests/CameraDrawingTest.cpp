// GL-free parts of the camera drawing: the distortion grid of an undistorted
// camera, the extended image mapping, the shot marker of a viewport pixel,
// the rectangle selection of camera icons, the texture release through a
// recording port, and the photo loader's life cycle.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnMarker.h"
#include "framework/CdnCacheManager.h"
#include "framework/qt/CoglPort.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

using namespace zp;

namespace camera_drawing_test {

using Vec = CdnVect3<double>;

// A camera looking through its own undistorted 640 x 480 photograph.
void MakeShotCamera(CsgCamera& camera, CsgDrawContext& ctx) {
  camera.SetAspectRatio(640.0 / 480.0);
  camera.SetFieldOfView(50);
  camera.GetTransform().SetTranslation({3, -2, 10});
  camera.GetTransform().SetRotation({0.2, -0.3, 0.4});
  ctx.SetViewportSize(640, 480);
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  camera.NearToImagePlane(l, r, b, t);
  camera.SetImageWindow(l, r, b, t);
  camera.SetImageSize(640, 480);
  CdnCamParam ideal;
  ideal.type = CsgCamera::kDefaultRecordType;
  camera.GetCamParam(ideal, 480);
  ideal.width = 640;
  ideal.height = 480;
  camera.SetCamParams(ideal);
}

TEST(CameraDrawing, UndistortedCameraHasARegularGrid) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  MakeShotCamera(camera, ctx);
  const double* grid = camera.GetDistortionGrid();
  ASSERT_TRUE(camera.HasDistortionGrid());
  for (int i = 0; i < 50; i += 7)
    for (int j = 0; j < 50; j += 7) {
      EXPECT_NEAR(grid[(i * 50 + j) * 2], j / 49.0, 1e-9) << i << "," << j;
      EXPECT_NEAR(grid[(i * 50 + j) * 2 + 1], i / 49.0, 1e-9) << i << "," << j;
    }
}

// With a window centred on the axis the extended mapping continues the
// ordinary one beyond the photo's border.
TEST(CameraDrawing, ExtendedImagePointContinuesThePhotoMapping) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  MakeShotCamera(camera, ctx);
  const CdnVect2<double> pixels[] = {{100, 50}, {320, 240}, {-300, 700}, {1200, -400}};
  for (const auto& p : pixels) {
    const Vec w = camera.ImagePointToWorld(p);
    const CdnVect2<double> normal = camera.WorldToImagePoint(w);
    const CdnVect2<double> extended = camera.WorldToExtendedImagePoint(w);
    EXPECT_NEAR(normal.x, p.x, 1e-6);
    EXPECT_NEAR(extended.x, p.x, 1e-6) << p.x << "," << p.y;
    EXPECT_NEAR(extended.y, p.y, 1e-6) << p.x << "," << p.y;
  }
}

// Looking through the shot's own camera, the marker of a viewport pixel is
// the pixel's viewing direction in vision axes (x right, y down, z forward).
TEST(CameraDrawing, ViewportPointToShotMarkerGivesTheViewingDirection) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  MakeShotCamera(camera, ctx);
  ctx.SetSceneCamera(&camera);
  CdnShot shot;
  shot.SetImageSize(640, 480);
  Vec c;
  ctx.ViewportPointToShotMarker({320, 240}, shot).GetPosition(c.x, c.y, c.z);
  EXPECT_NEAR(c.x, 0, 1e-9);
  EXPECT_NEAR(c.y, 0, 1e-9);
  EXPECT_NEAR(c.z, 1, 1e-9);
  // The pixel is taken with y down: right of and above the centre looks
  // right and up (vision y down).
  Vec d;
  ctx.ViewportPointToShotMarker({600, 100}, shot).GetPosition(d.x, d.y, d.z);
  EXPECT_GT(d.x, 0);
  EXPECT_LT(d.y, 0);
  EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-12);
}

TEST(CameraDrawing, RectangleSelectionTestsTheCentreOnly) {
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetViewportSize(200, 200);
  view.GetTransform().SetTranslation({0, 0, 10});
  CsgCamera other;  // at the origin: the viewport centre
  const CsgPickRect around{90, 90, 110, 110}, aside{0, 0, 50, 50};
  EXPECT_TRUE(other.IsInRect(around, &ctx, nullptr, nullptr));
  EXPECT_FALSE(other.IsInRect(aside, &ctx, nullptr, nullptr));
  // Never through the context whose camera it is, nor with cameras hidden,
  // nor as an uncalibrated shot camera.
  EXPECT_FALSE(view.IsInRect({0, 0, 200, 200}, &ctx, nullptr, nullptr));
  ctx.SetDrawCameras(false);
  EXPECT_FALSE(other.IsInRect(around, &ctx, nullptr, nullptr));
  ctx.SetDrawCameras(true);
  other.SetImage(CdnString("x.jpg"), -1, 1, -1, 1, 10, 10, 5, nullptr);
  EXPECT_FALSE(other.IsInRect(around, &ctx, nullptr, nullptr));
  other.SetCalibrated(true);
  EXPECT_TRUE(other.IsInRect(around, &ctx, nullptr, nullptr));
}

// A port that counts references per texture name.
class RecordingPort : public CoglPort {
public:
  void MakeCurrent() override {}
  bool IsCurrent() override { return true; }
  bool IsValid() override { return true; }
  int GetFontSize() override { return 12; }
  bool IsTexture(std::uint32_t name) override { return references[name] > 0; }
  bool ReleaseTexture(std::uint32_t name) override {
    if (references[name] <= 0) return false;
    --references[name];
    return true;
  }
  void RegisterTexture(std::uint32_t name, CdnImage*, std::int32_t, std::uint8_t) override { ++references[name]; }
  void ChooseTextureSize(int w, int h, std::uint32_t, int* ow, int* oh) override {
    *ow = w;
    *oh = h;
  }
  // Uploads into the name given, or into a new one for 0.
  std::uint32_t CreateTextureFromImage(CdnImage*, std::uint32_t name, std::uint8_t, std::uint32_t) override {
    if (name == 0) name = nextName++;
    uploadedInto.push_back(name);
    ++references[name];
    return name;
  }
  std::map<std::uint32_t, int> references;
  std::vector<std::uint32_t> uploadedInto;
  std::uint32_t nextName = 5000;
};

TEST(CameraDrawing, ReleaseTextureKeepsTheThumbnailItOnlyShows) {
  RecordingPort port;
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetPort(&port);
  CsgCamera camera;
  camera.SetImage(CdnString("photo.jpg"), -1, 1, -1, 1, 10, 10, 41, nullptr);
  const std::uint32_t own = camera.GetTexture();
  port.references[own] = 2;
  camera.ReleaseTexture(&ctx);
  EXPECT_EQ(port.references[own], 0);  // every reference dropped

  // Showing the thumbnail view's texture for the shot: it stays.
  CsgPhotoLoader::GetInstance().SetThumbnail(41, 9001);
  port.references[9001] = 1;
  port.references[own] = 1;
  camera.UpdateTexture(&ctx, nullptr);  // adopts the thumbnail, releases its own
  EXPECT_EQ(camera.GetTexture(), 9001u);
  EXPECT_EQ(port.references[own], 0);
  EXPECT_TRUE(camera.GetReloadImage());
  camera.ReleaseTexture(&ctx);
  EXPECT_EQ(port.references[9001], 1);
  CsgPhotoLoader::GetInstance().CancelAll();
  CsgPhotoLoader::GetInstance().Clear();
}

// A camera showing its shot's thumbnail neither deletes it nor writes into
// it: not when it is bound to another shot, not when a photo is uploaded
// into it directly.
TEST(CameraDrawing, ThumbnailShownSurvivesRebindingAndDirectUpload) {
  RecordingPort port;
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetPort(&port);
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  loader.SetThumbnail(43, 9003);
  port.references[9003] = 1;
  auto showThumbnail = [&](CsgCamera& camera) {
    camera.SetImage(CdnString("photo.jpg"), -1, 1, -1, 1, 10, 10, 43, &ctx);
    camera.UpdateTexture(&ctx, nullptr);
    ASSERT_EQ(camera.GetTexture(), 9003u);
  };

  CsgCamera rebound;
  showThumbnail(rebound);
  rebound.SetImage(CdnString("other.jpg"), -1, 1, -1, 1, 10, 10, 44, &ctx);
  EXPECT_EQ(port.references[9003], 1) << "the thumbnail of shot 43 stays";
  EXPECT_NE(rebound.GetTexture(), 9003u);

  CsgCamera direct;
  showThumbnail(direct);
  CdnImageT<CdnColor> photo(4, 4, 1);
  direct.UpdateTexture(&ctx, &photo);
  ASSERT_EQ(port.uploadedInto.size(), 1u);
  EXPECT_NE(port.uploadedInto[0], 9003u) << "the photo went into the thumbnail";
  EXPECT_EQ(direct.GetTexture(), port.uploadedInto[0]);
  EXPECT_EQ(port.references[9003], 1);
  EXPECT_FALSE(direct.GetReloadImage());
  loader.CancelAll();
  loader.Clear();
}

// Copies share the face cameras; re-creating them in one copy leaves the
// other's alive (they were deleted under it before).
TEST(CameraDrawing, CubicCameraCopiesKeepTheirFaceCameras) {
  CsgCubicCamera cubic;
  EXPECT_EQ(cubic.GetFaceCameraCount(), 0);
  cubic.CreateFaceCameras();
  ASSERT_EQ(cubic.GetFaceCameraCount(), 6);
  CsgCubicCamera copy(cubic);
  EXPECT_EQ(copy.GetFaceCamera(3), cubic.GetFaceCamera(3));
  cubic.CreateFaceCameras();
  EXPECT_NE(copy.GetFaceCamera(3), cubic.GetFaceCamera(3));
  copy.GetFaceCamera(3)->GetTransform().SetTranslation({1, 2, 3});  // still alive
  EXPECT_EQ(copy.GetFaceCamera(3)->GetTransform().GetTranslation().y, 2.0);
  CsgCamera pose;
  pose.GetTransform().SetRotation({0.1, 0.2, 0.3});
  copy.SetFirstFaceTransform(pose);
  EXPECT_EQ(copy.GetFaceCamera(0)->GetTransform().GetRotation().z, 0.3);
  EXPECT_EQ(copy.GetFaceCamera(6), nullptr);
  double degrees, x, y, z;
  CsgCubicCamera::GetFaceRotation(5, degrees, x, y, z);
  EXPECT_EQ(degrees, 270.0);
  EXPECT_EQ(x, 1.0);
}

class PhotoLoading : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("sg_loader_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CdnImageT<CdnColor> image(64, 48, 1);
    CdnPNGSaver saver;
    path = (dir / "p.png").string();
    ASSERT_TRUE(saver.Save(&image, CdnString::FromUtf8(path)));
  }
  void TearDown() override {
    CsgPhotoLoader::GetInstance().CancelAll();
    CsgPhotoLoader::GetInstance().Clear();
    std::filesystem::remove_all(dir);
  }
  static bool WaitReady(CsgPhotoLoader& loader, int shot) {
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000; ++i) {
      if (loader.IsImageReady(shot)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(PhotoLoading, LoadReleaseEvictAndRequestAgain) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  EXPECT_EQ(loader.GetImage(3), nullptr);  // never requested
  EXPECT_FALSE(loader.IsAnyLoading());
  loader.CancelAll();  // nothing to wait for
  ASSERT_TRUE(loader.RequestImage(3, CdnString::FromUtf8(path)));
  ASSERT_TRUE(WaitReady(loader, 3));
  EXPECT_FALSE(loader.RequestImage(3, CdnString::FromUtf8(path)));  // already there
  CdnImage* image = loader.GetImage(3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 64);
  GetCacheManager().Flush();  // locked: stays
  EXPECT_TRUE(loader.IsImageReady(3));
  loader.ReleaseImage(3);
  GetCacheManager().Flush();
  EXPECT_FALSE(loader.IsImageReady(3));  // evicted: the task is dropped
  EXPECT_FALSE(loader.IsAnyLoading());
  ASSERT_TRUE(loader.RequestImage(3, CdnString::FromUtf8(path)));
  EXPECT_TRUE(WaitReady(loader, 3));
}

// The main thread may see a photo ready, release and evict it while the
// worker is still reporting the task back to its manager; the task must
// outlive that report. Polling without sleeping makes the overlap likely.
TEST_F(PhotoLoading, EvictionRightAfterLoadingKeepsTheTaskForItsWorker) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  for (int round = 0; round < 300; ++round) {
    ASSERT_TRUE(loader.RequestImage(20, CdnString::FromUtf8(path)));
    bool ready = false;
    for (int spin = 0; spin < 20000000 && !ready; ++spin) {
      ready = loader.IsImageReady(20);
      if (!ready) std::this_thread::yield();
    }
    ASSERT_TRUE(ready) << "round " << round;
    loader.ReleaseImage(20);
    GetCacheManager().Flush();
    ASSERT_FALSE(loader.IsImageReady(20));  // evicted: the loader forgets the task
  }
  loader.Clear();
}

// An unreadable photo ends as failed: it holds up no later load, and asking
// again for the same file starts nothing; Cancel returns at once.
TEST_F(PhotoLoading, UnreadablePhotoEndsAsFailedAndCancelReturns) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  const CdnString missing = CdnString::FromUtf8((dir / "none.png").string());
  ASSERT_TRUE(loader.RequestImage(4, missing));
  // Polls of 5 ms for up to two minutes: only a hang ends the wait.
  for (int i = 0; i < 24000 && loader.IsAnyLoading(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(loader.IsAnyLoading());
  EXPECT_TRUE(loader.HasFailed(4));
  EXPECT_FALSE(loader.IsImageReady(4));
  EXPECT_FALSE(loader.RequestImage(4, missing)) << "the same file is not read again";
  EXPECT_FALSE(loader.IsAnyLoading());
  ASSERT_TRUE(loader.RequestImage(4, CdnString::FromUtf8(path))) << "a file found elsewhere is read";
  EXPECT_TRUE(WaitReady(loader, 4));
  EXPECT_FALSE(loader.HasFailed(4));

  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(loader.RequestImage(5 + i, CdnString::FromUtf8(path)));
  loader.CancelAll();
  EXPECT_FALSE(loader.IsAnyLoading()) << "cancelled loads have ended";
  EXPECT_FALSE(loader.HasFailed(5)) << "a cancelled load is not a failure";
}

class PhotoScene : public CsgScene {
public:
  using CsgScene::CsgScene;
};

// A shot deleted while its camera waits for the photo: the camera leaves the
// scene, and the photo, decoded or still being decoded, is not left locked
// in the memory cache (where it could never be evicted); the photo of a
// camera that stays is kept. Clearing the loader leaves no photo locked.
TEST_F(PhotoLoading, CameraLeavingTheSceneLeavesNoPhotoLocked) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  CdnCacheManager& cache = GetCacheManager();
  CdnProject project;
  CdnDatabase& db = *project.GetCurrentDatabase();
  PhotoScene scene(&project);
  const CdnString photo = CdnString::FromUtf8(path);
  auto* plain = new CsgCamera;
  plain->SetImage(photo, -1, 1, -1, 1, 64, 48, 70, nullptr);
  auto* cubic = new CsgCubicCamera;
  cubic->CreateFaceCameras();
  cubic->SetImage(photo, -1, 1, -1, 1, 64, 48, 71, nullptr);
  cubic->GetFaceCamera(2)->SetImage(photo, -1, 1, -1, 1, 64, 48, 72, nullptr);
  auto* kept = new CsgCamera;
  kept->SetImage(photo, -1, 1, -1, 1, 64, 48, 73, nullptr);
  for (CsgCamera* camera : {static_cast<CsgCamera*>(plain), static_cast<CsgCamera*>(cubic), kept})
    db.AddEntity(camera, false);
  auto leave = [&](CsgCamera* camera) {
    CsgBeforeRemoveEntityNotifier before;
    before.GetIds().insert(camera->GetId());
    CdnPublisher::Publish(&before);
    delete db.RemoveEntity(camera->GetId(), false);
  };
  cache.Flush();
  const int base = cache.GetObjectCount();
  const auto lockedPhotos = [&] {
    cache.Flush();
    return cache.GetObjectCount() - base;
  };

  struct Case {
    const char* name;
    std::vector<int> shots;  // photos asked for and decoded before the camera leaves
  };
  ASSERT_TRUE(loader.RequestImage(73, photo));
  ASSERT_TRUE(WaitReady(loader, 73));
  for (const Case& c : {Case{"decoded photo of a shot camera", {70}},
                        Case{"decoded photos of a cubic camera and its face", {71, 72}}}) {
    for (int shot : c.shots) {
      ASSERT_TRUE(loader.RequestImage(shot, photo)) << c.name;
      ASSERT_TRUE(WaitReady(loader, shot)) << c.name;
    }
    ASSERT_EQ(lockedPhotos(), int(c.shots.size()) + 1) << c.name;
    leave(c.shots.front() == 70 ? static_cast<CsgCamera*>(plain) : cubic);
    EXPECT_EQ(lockedPhotos(), 1) << c.name << ": only the staying camera's photo is locked";
    for (int shot : c.shots)
      EXPECT_FALSE(loader.IsImageReady(shot)) << c.name;
  }
  EXPECT_TRUE(loader.IsImageReady(73)) << "the staying camera's photo is still there";

  // Deleted while the photo is decoded: once the decode has ended, nothing
  // of it stays locked.
  for (int round = 0; round < 20; ++round) {
    auto* loading = new CsgCamera;
    loading->SetImage(photo, -1, 1, -1, 1, 64, 48, 74, nullptr);
    db.AddEntity(loading, false);
    ASSERT_TRUE(loader.RequestImage(74, photo));
    leave(loading);
    int left = lockedPhotos();
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && left != 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      left = lockedPhotos();
    }
    ASSERT_EQ(left, 1) << "round " << round;
    EXPECT_FALSE(loader.IsImageReady(74));
  }

  loader.Clear();
  EXPECT_EQ(lockedPhotos(), 0) << "a cleared loader keeps no photo locked";
}

// Two shot cameras showing their thumbnails: the first one's photo cannot be
// read; the second still gets its full photo once the first load has ended,
// and the first keeps showing its thumbnail.
TEST_F(PhotoLoading, OneUnreadablePhotoLeavesTheOtherCamerasLoading) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  RecordingPort port;
  CsgCamera view;
  CsgDrawContext ctx(&view);
  ctx.SetPort(&port);
  CsgCamera broken, fine;
  broken.SetImage(CdnString::FromUtf8((dir / "cut.png").string()), -1, 1, -1, 1, 64, 48, 61, nullptr);
  fine.SetImage(CdnString::FromUtf8(path), -1, 1, -1, 1, 64, 48, 62, nullptr);
  {
    std::ofstream cut(dir / "cut.png", std::ios::binary);
    cut << "\x89PNG\r\n\x1a\n";  // a signature and nothing more
  }
  loader.SetThumbnail(61, 7001);
  loader.SetThumbnail(62, 7002);
  port.references[7001] = port.references[7002] = 1;
  // Frames until the second camera has asked for its photo (a frame after
  // that would upload it, which needs GL).
  bool asked = false;
  // Polls of 5 ms for up to two minutes: only a hang ends the wait.
  for (int frame = 0; frame < 24000 && !asked; ++frame) {
    broken.UpdateTexture(&ctx, nullptr);
    fine.UpdateTexture(&ctx, nullptr);
    asked = loader.HasFailed(61) && (loader.IsAnyLoading() || loader.IsImageReady(62));
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(asked) << "the readable photo was asked for";
  EXPECT_TRUE(WaitReady(loader, 62));
  EXPECT_TRUE(loader.HasFailed(61));
  EXPECT_EQ(broken.GetTexture(), 7001u) << "the unreadable shot keeps its thumbnail";
  loader.ReleaseImage(62);
}

}  // namespace camera_drawing_test
